// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.cpp: start
// and stop, views and floating windows.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCWebView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <ctime>
#include <memory>
#include <new>

#include "XPlatform/Managers/PluginViewManager/Code/PVMCodes.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManagerFunctionTable.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCTDropTarget.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/ViewWindowProcs.h"
#include "foundation/FM/KCStPath.h"
#include "foundation/KTErrCodes.h"
#include "foundation/KUValidatable.h"
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"
#include "foundation/Utils/KUSystemUtils.h"
#include "platform/Cursors.h"
#include "platform/Errors.h"
#include "platform/Input.h"
#include "platform/Paint.h"
#include "platform/Threads.h"
#include "platform/WindowExtras.h"

// Binds the plugin view manager to a module, registers its three window classes, and creates and
// drives views and floating windows on the host's window system. Initialize and Terminate fill and
// clear the shared ModuleState, and every view and window creation uses the class names and module
// stored there, so Initialize must run first. Most operations run their body through Guarded,
// where Fail throws a Failure that becomes the returned error code. The function table at the end
// exposes these functions to callers in a fixed order.
KV_BEGIN_NAMESPACE
namespace PluginViewManager {

namespace {

// Module-wide state: written only by Initialize, Terminate and the operations on the
// host's user-interface thread; not guarded.
struct ModuleState {
    // The module the classes are registered for. Initialize compares against it, and it is null
    // before Initialize and after Terminate.
    kvplat::ModuleHandle module = nullptr;
    KCFixedString<63> nativeName, openGLName, messageName;
    // A zero atom means the class is not registered, and Terminate skips those entries.
    uint16_t nativeAtom = 0, openGLAtom = 0, messageAtom = 0;
    bool keyValueAvailable = false;
};
ModuleState gState;

// An operation's failure: raised inside, turned back into its code at the boundary.
struct Failure {
    int code;
};
// Only Guarded may be on the stack above a Fail call, since it catches the Failure and turns it
// back into the code.
[[noreturn]] void Fail(int code) { throw Failure{code}; }

template <typename F>
int Guarded(F&& body) {
    try {
        return body();
    } catch (const Failure& f) {
        // A Failure carrying 0 still reports eGenericErr, so a failed body never returns success.
        // Memory exhaustion maps to eMemOutOfMemory, and any other exception maps to eGenericErr.
        return f.code != 0 ? f.code : eGenericErr;
    } catch (const std::bad_alloc&) {
        return eMemOutOfMemory;
    } catch (...) {
        return eGenericErr;
    }
}

// The full class name is prefix + " Korvel " + kind + " Window Class", kept in a 63-character
// string, and the returned atom is zero on failure.
int RegisterViewClass(const KCFixedStringBase& prefix, const char* kind, uint32_t style, kvplat::WindowProc proc,
                      KCFixedString<63>& name, uint16_t& atom) {
    name = prefix;
    name.append(" Korvel ");
    name.append(kind);
    name.append(" Window Class");
    kvplat::WindowClassInfo info;
    info.style = style;
    info.proc = proc;
    info.module = gState.module;
    info.name = name.c_str();
    atom = kvplat::RegisterClass(info);
    return atom ? 0 : eGenericSystemError;
}

// The class-name prefix: the module's file name, shortened (at a character boundary) so
// that the longest class name still ends in its kind, then the digits. A name cut inside
// the kind would give the three classes one name, and only the first could be made.
void MakePrefix(const KCFixedStringBase& leaf, int digits, KCFixedString<255>& prefix) {
    KCFixedString<15> number;
    number << digits;
    // The longest suffix uses the kind "Message": 28 characters. With the 4 digits of 1234, room =
    // 63 - 28 - 4 = 31 bytes of file name.
    const size_t longest = std::strlen(" Korvel Message Window Class");
    const size_t room = 63 - longest - number.size();
    std::string_view text = leaf;
    size_t keep = std::min(text.size(), room);
    // The cut steps back over UTF-8 continuation bytes (10xxxxxx), so it falls on a lead byte and
    // no multi-byte character is split.
    while (keep > 0 && keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
        --keep;
    prefix = text.substr(0, keep);
    prefix.append(number.c_str());
}

// A view may only be shown, invalidated or painted from the thread that created it.
bool OnViewThread(const KCNativeView* view) { return view->creatingThread == kvplat::GetCurrentThreadId(); }

int MappedLastError() {
    int code = ConvertErrorWIN(kvplat::GetLastError());
    // If the error has no mapping, eGenericErr is reported instead, so a failure never reads as 0.
    return code ? code : eGenericErr;
}

}  // namespace

// ---- start and stop -----------------------------------------------------------------------

int Initialize(kvplat::ModuleHandle module) {
    return Guarded([&] {
        // Binding the same module again does nothing. A different module first unbinds the old
        // one.
        if (module == gState.module)
            return 0;
        if (gState.module)
            Terminate();
        gState.module = module;
        char file[261] = {};
        kvplat::GetModuleFileName(module, file, sizeof file);
        FM::KCStPath path(file, false);
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        KCFixedString<255> prefix;
        // The digits are a time-seeded random number from 0 to 9999, added after the file-name
        // prefix.
        MakePrefix(path.GetLeaf(), std::rand() % 10000, prefix);
        int err = RegisterViewClass(prefix, "Native", 0x28, &NativeWindowProc, gState.nativeName, gState.nativeAtom);
        // Registration stops at the first failed class. The key-value check below still runs, and
        // the first error is what is returned.
        if (!err)
            err = RegisterViewClass(prefix, "OpenGL", 0x08, &OpenGLViewProc, gState.openGLName, gState.openGLAtom);
        if (!err)
            err = RegisterViewClass(prefix, "Message", 0, &NativeWindowProc, gState.messageName, gState.messageAtom);
        Utils::KCInnerProcessDictionaryClient dictionary;
        gState.keyValueAvailable = dictionary.IsValid() && dictionary.IsInterfaceAvailable("KCIPDKeyValue");
        return err;
    });
}

int Terminate() {
    return Guarded([&] {
        // The Alt hook points into this module: it must not outlive it.
        RemoveAltKeyHook();
        ReleaseEmbeddedWebView();
        StopLongPressTimer();
        struct Entry {
            uint16_t& atom;
            const KCFixedString<63>& name;
        } entries[] = {{gState.openGLAtom, gState.openGLName},
                       {gState.nativeAtom, gState.nativeName},
                       {gState.messageAtom, gState.messageName}};
        for (auto& e : entries) {
            if (!e.atom)
                continue;
            // The error is cleared first, so a failed unregistration only counts when the system
            // reports a nonzero error. The first such failure ends the loop, and later atoms stay
            // set.
            kvplat::SetLastError(0);
            if (!kvplat::UnregisterClass(e.name.c_str(), gState.module) && kvplat::GetLastError() != 0)
                return static_cast<int>(eGenericSystemError);
            e.atom = 0;
        }
        gState.openGLAtom = 0;
        gState.module = nullptr;
        return 0;
    });
}

// These calls always succeed here, and the platform kind is always 5.
int GetPlatformKind() { return 5; }
int FlushView(KCNativeView*) { return 0; }
int StopViewIdle(KCNativeView*) { return 0; }
int StartViewIdle(KCNativeView*) { return 0; }

const KCFixedString<63>& NativeClassName() { return gState.nativeName; }
const KCFixedString<63>& OpenGLClassName() { return gState.openGLName; }
const KCFixedString<63>& MessageClassName() { return gState.messageName; }
bool IsKeyValueDictionaryAvailable() { return gState.keyValueAvailable; }
kvplat::ModuleHandle BoundModule() { return gState.module; }

// ---- views ----------------------------------------------------------------------------------

int CreateOpenGLView(const KCViewCreationOptions* options, KCNativeView** out) {
    if (!options || !out)
        return eMemNullPointer;
    auto view = std::make_unique<KCNativeView>();
    HWND window = nullptr;
    // Any Fail or exception in this body ends in the cleanup below instead of a half-made view.
    int err = Guarded([&] {
        view->dispatcher = new KCDispatcherWIN;
        if (int e = view->dispatcher->SetEventCallback(view.get(), options->context, options->callback))
            Fail(e);
        const bool child = options->parent != nullptr;
        // The style depends only on whether options give a parent window.
        const uint32_t style = child ? 0x56000000u : 0x02000000u;
        kvplat::DpiAwarenessContext saved = 0;
        // A child window is created under its parent's DPI awareness, and the thread's previous
        // context is restored afterwards when there was one.
        if (child)
            saved = kvplat::SetThreadDpiAwarenessContext(kvplat::GetWindowDpiAwarenessContext(options->parent));
        // The view is passed as the creation parameter, so the window procedure can reach it
        // during creation.
        window = kvplat::CreateWindow(0, gState.openGLName.c_str(), "", style, options->x, options->y, options->width,
                                      options->height, options->parent, gState.module, view.get());
        if (saved)
            kvplat::SetThreadDpiAwarenessContext(saved);
        if (!window)
            Fail(kPVMErrWindowNotCreated);
        view->window = window;
        kvplat::DeviceContext dc = kvplat::GetDC(window);
        if (!dc)
            Fail(eGenericSystemError);
        // A positive pixel format is applied to the window's device context, and the context is
        // released on both the failure and success paths.
        if (options->pixelFormat > 0 && !kvplat::SetPixelFormat(dc, options->pixelFormat, nullptr)) {
            kvplat::ReleaseDC(window, dc);
            Fail(eGMNoPixelFormat);
        }
        kvplat::TextMetrics metrics;
        const bool measured = kvplat::GetTextMetrics(dc, &metrics);
        kvplat::ReleaseDC(window, dc);
        if (!measured)
            Fail(eGenericSystemError);
        // The text height from the window's default font is stored in the view, and a nonpositive
        // height is treated as failure.
        if (metrics.height <= 0)
            Fail(eGenericErr);
        view->textHeight = static_cast<int16_t>(metrics.height);
        view->passThroughInput = options->passThroughInput;
        view->creatingThread = kvplat::GetCurrentThreadId();
        // Flag bits 1 and 2 centre the view in its parent horizontally and vertically, and bit 8
        // creates it hidden.
        if (options->flags & 3)
            if (int e = MoveView(view.get(), {options->x, options->y}, options->flags & 1, options->flags & 2, true))
                Fail(e);
        kvplat::ShowWindow(window, (options->flags & 8) ? kvplat::kSwHide : kvplat::kSwShow);
        return 0;
    });
    if (err) {
        // Nothing half-made is handed out or left behind.
        if (window && kvplat::IsWindow(window)) {
            // The user data is cleared before destruction so the window procedure no longer finds
            // the view being discarded.
            kvplat::SetWindowLongPtr(window, kvplat::kGwlpUserData, 0);
            kvplat::DestroyWindow(window);
        }
        delete view->dispatcher;
        return err;
    }
    *out = view.release();
    return 0;
}

int DestroyView(KCNativeView* view) {
    if (!view)
        return 0;
    return Guarded([&] {
        if (view->dropTarget)
            RevokeViewDropTarget(view);
        StopLongPressTimerFor(&view->longPress);
        if (view->window && kvplat::IsWindow(view->window)) {
            for (HWND child = kvplat::GetTopWindow(view->window); child;
                 child = kvplat::GetNextWindow(child, kvplat::kGwHwndNext)) {
                // Each child edit box subclassed under the "EditBoxSubClassing" property gets its
                // saved window procedure back before the parent is destroyed.
                if (void* saved = kvplat::GetProp(child, "EditBoxSubClassing")) {
                    kvplat::SetWindowLongPtr(child, kvplat::kGwlpWndProc, reinterpret_cast<intptr_t>(saved));
                    kvplat::RemoveProp(child, "EditBoxSubClassing");
                }
            }
            // The window forgets its view first, so nothing reaches the view while it goes.
            kvplat::SetWindowLongPtr(view->window, kvplat::kGwlpUserData, 0);
            kvplat::DestroyWindow(view->window);
        }
        // The dispatcher and view are freed whether or not a window still existed.
        delete view->dispatcher;
        delete view;
        return 0;
    });
}

int GetViewWindowHandle(KCNativeView* view, HWND* out) {
    if (!view || !out)
        return eUninitalized;
    *out = view->window;
    return 0;
}

uint64_t* GetViewThreadID(uint64_t* out, KCNativeView* view) {
    if (out)
        *out = view ? view->creatingThread : 0;
    return out;
}

int GetViewClientRect(KCNativeView* view, int32_t out[4]) {
    if (!out)
        return eMemNullPointer;
    // The output is zeroed first, so a null view gives an empty rectangle and 0.
    out[0] = out[1] = out[2] = out[3] = 0;
    if (!view)
        return 0;
    kvplat::Rect r;
    if (!kvplat::GetClientRect(view->window, &r))
        return kPVMErrViewCallFailed;
    // The order written is top, left, bottom, right, the same order InvalidateViewRect reads.
    out[0] = r.top;
    out[1] = r.left;
    out[2] = r.bottom;
    out[3] = r.right;
    return 0;
}

int ShowView(KCNativeView* view) {
    if (!view)
        return kPVMErrNoView;
    if (!OnViewThread(view))
        return eGMWrongThread;
    kvplat::SetLastError(0);
    // A false return with no recorded error still counts as success.
    if (!kvplat::ShowWindowAsync(view->window, kvplat::kSwShowNormal) && kvplat::GetLastError() != 0)
        return eGenericErr;
    return 0;
}

int HideView(KCNativeView* view) {
    if (view && OnViewThread(view))
        kvplat::ShowWindowAsync(view->window, kvplat::kSwHide);
    return 0;
}

int InvalidateViewRect(KCNativeView* view, const int32_t rect[4]) {
    if (!view)
        return kPVMErrNoView;
    if (!OnViewThread(view))
        return eGMWrongThread;
    // Each pending skip swallows one invalidation without touching the window, for example a count
    // of 2 ignores the next two calls.
    if (view->skipInvalidateCount != 0) {
        view->skipInvalidateCount--;
        return 0;
    }
    kvplat::Rect r{};
    if (rect)
        r = {rect[1], rect[0], rect[3], rect[2]};
    if (!kvplat::InvalidateRect(view->window, rect ? &r : nullptr, false))
        return eGenericSystemError;
    return 0;
}

int PaintViewNow(KCNativeView* view) {
    if (!view)
        return kPVMErrNoView;
    if (!OnViewThread(view))
        return eGMWrongThread;
    kvplat::LResult result = 0;
    // The paint message is sent synchronously, but the call gives up after 1000 ms or if the
    // window is hung.
    if (!kvplat::SendMessageTimeout(view->window, kvplat::kWmPaint, 0, 0, kvplat::kSmtoAbortIfHung, 1000, &result))
        return eGenericSystemError;
    return 0;
}

int MoveView(KCNativeView* view, KCShortPoint point, bool centreHorizontally, bool centreVertically, bool repaint) {
    if (!view || !view->window)
        return kPVMErrNoView;
    return Guarded([&] {
        kvplat::Rect r;
        if (!kvplat::GetWindowRect(view->window, &r))
            Fail(MappedLastError());
        // The size stays as it is, and only the position changes.
        const auto width = static_cast<int16_t>(r.right - r.left), height = static_cast<int16_t>(r.bottom - r.top);
        int32_t x = point.x, y = point.y;
        if (centreHorizontally || centreVertically) {
            HWND parent = kvplat::GetParent(view->window);
            if (!parent)
                Fail(kPVMErrNoParentToCentre);
            kvplat::Rect p;
            if (!kvplat::GetWindowRect(parent, &p))
                Fail(MappedLastError());
            if (centreHorizontally)
                x = static_cast<int>((p.right - width - p.left) * 0.5);
            if (centreVertically)
                y = static_cast<int>((p.bottom - height - p.top) * 0.5);
        }
        if (!kvplat::MoveWindow(view->window, x, y, width, height, repaint))
            Fail(MappedLastError());
        return 0;
    });
}

int ResizeView(KCNativeView* view, uint16_t width, uint16_t height) {
    if (!view || !view->window)
        return kPVMErrNoView;
    kvplat::WindowPlacement placement;
    if (!kvplat::GetWindowPlacement(view->window, &placement))
        return kPVMErrViewCallFailed;
    // The left and top edges of the normal position stay fixed, and the size is set from them.
    placement.normalPosition.right = placement.normalPosition.left + width;
    placement.normalPosition.bottom = placement.normalPosition.top + height;
    placement.flags |= kvplat::kWpfAsyncWindowPlacement;
    if (!kvplat::SetWindowPlacement(view->window, &placement))
        return kPVMErrViewCallFailed;
    return 0;
}

kvplat::HResult RegisterViewDropTarget(KCNativeView* view) {
    if (!view || !view->window)
        return kvplat::kEInvalidArg;
    if (view->dropTarget)
        return kvplat::kDragDropEAlreadyRegistered;
    // OLE initialisation is counted here and undone once in RevokeViewDropTarget, or at once if
    // allocation fails.
    kvplat::OleInitialize(nullptr);
    auto* target = new (std::nothrow) KCTDropTarget(view);
    if (!target) {
        kvplat::OleUninitialize();
        return kvplat::kEOutOfMemory;
    }
    view->dropTarget = target;
    // The external lock keeps the target object alive while it is registered, and
    // RevokeViewDropTarget releases it before deleting.
    kvplat::CoLockObjectExternal(target, true, false);
    return kvplat::RegisterDragDrop(view->window, target);
}

void RevokeViewDropTarget(KCNativeView* view) {
    if (!view || !view->dropTarget)
        return;
    kvplat::RevokeDragDrop(view->window);
    kvplat::CoLockObjectExternal(view->dropTarget, false, true);
    delete view->dropTarget;
    view->dropTarget = nullptr;
    kvplat::OleUninitialize();
}

int CaptureMouse(KCNativeView* view) {
    if (!view)
        return eMemNullPointer;
    kvplat::SetCapture(view->window);
    return 0;
}

bool PostViewSizeChanged(HWND* window) {
    return window && kvplat::PostMessage(*window, kPVMMsgViewSizeChanged, 0, 0);
}

int ScreenToViewPoint(KCNativeView* view, const float screen[2], float out[2]) {
    if (!view)
        return kPVMErrNoView;
    kvplat::Point p{static_cast<int32_t>(screen[0]), static_cast<int32_t>(screen[1])};
    if (!kvplat::ScreenToClient(view->window, &p)) {
        int code = ConvertErrorWIN(kvplat::GetLastError());
        return code;
    }
    // Each coordinate keeps only its low 16 bits, read as signed. For example, -5 stays -5, while
    // 70000 becomes 4464.
    out[0] = static_cast<float>(static_cast<int16_t>(p.x & 0xFFFF));
    out[1] = static_cast<float>(static_cast<int16_t>(p.y & 0xFFFF));
    return 0;
}

// ---- floating windows ---------------------------------------------------------------------

namespace {

int CreateNativeWindow(const KCFloatingWindowOptions* options, HWND* out, bool messageOnly) {
    if (!options || !out)
        return eMemNullPointer;
    return Guarded([&] {
        // A message-only window gets no style, no size and no owner.
        const uint32_t style = messageOnly ? 0u : (0x00C00000u | 0x00080000u | (options->visible ? 0x10000000u : 0u));
        kvplat::Rect r{options->x, options->y, options->x + options->width, options->y + options->height};
        if (messageOnly)
            r = {};
        else if (!kvplat::AdjustWindowRect(&r, style, false))
            Fail(eGenericErr);
        kvplat::DpiAwarenessContext saved = 0;
        // A per-monitor-aware thread is switched to per-monitor V2 for the creation, then
        // restored.
        if (kvplat::AreDpiAwarenessContextsEqual(kvplat::GetThreadDpiAwarenessContext(),
                                                 kvplat::kDpiContextPerMonitorAware))
            saved = kvplat::SetThreadDpiAwarenessContext(kvplat::kDpiContextPerMonitorAwareV2);
        // The callback record is passed as the creation parameter and deleted here only if the
        // window was not created.
        auto* record = new KCWindowCallbackRecord{options->userData, options->callback};
        std::u16string title;
        HWND owner = messageOnly ? nullptr : options->owner;
        HWND window = kvplat::CreateWindow(0, messageOnly ? gState.messageName.c_str() : gState.nativeName.c_str(),
                                           messageOnly ? "" : options->title.c_str(), style, options->x, options->y,
                                           r.right - r.left, r.bottom - r.top, owner, gState.module, record);
        if (saved)
            kvplat::SetThreadDpiAwarenessContext(saved);
        if (!window) {
            delete record;
            Fail(kPVMErrWindowNotCreated);
        }
        if (owner)
            kvplat::SetWindowSubclass(owner, &OwnerSubclassProc, reinterpret_cast<uintptr_t>(window), 0);
        if (!messageOnly && options->iconFile)
            if (kvplat::CursorHandle icon = kvplat::LoadImage(nullptr, options->iconFile, kvplat::kImageIcon, 64, 64,
                                                              kvplat::kLrShared | kvplat::kLrLoadFromFile))
                kvplat::SendMessage(window, kvplat::kWmSetIcon, 0 /* ICON_SMALL */, reinterpret_cast<kvplat::LParam>(icon));
        if (!messageOnly)
            kvplat::SetWindowPos(window, kvplat::kHwndTopmost, 0, 0, 0, 0, kvplat::kSwpNoMove | kvplat::kSwpNoSize);
        *out = window;
        return 0;
    });
}

}  // namespace

int CreateFloatingWindow(const KCFloatingWindowOptions* options, HWND* out) {
    return CreateNativeWindow(options, out, false);
}

int CreateMessageWindow(const KCFloatingWindowOptions* options, HWND* out) {
    return CreateNativeWindow(options, out, true);
}

int DestroyNativeWindow(HWND window) {
    kvplat::DestroyWindow(window);
    return 0;
}

void SetWindowTitle(HWND window, const char* text) {
    std::u16string wide;
    // The UTF-8 text is only converted to check it, and the original text is still what gets set.
    // An empty conversion result leaves an empty title.
    Utils::UTF8ToUTF16(text, wide);  // an invalid text shows as an empty title
    kvplat::SetWindowText(window, wide.empty() ? "" : text);
}

bool SetWindowOrigin(HWND window, KCShortPoint point) {
    kvplat::WindowPlacement placement;
    if (!kvplat::GetWindowPlacement(window, &placement))
        return false;
    placement.normalPosition.left = point.x;
    placement.normalPosition.top = point.y;
    // Only the normal-position origin changes, and the right and bottom edges keep their values.
    return kvplat::SetWindowPlacement(window, &placement);
}

int GetParentWindow(HWND* window, HWND* out) {
    if (!window || !out)
        return eUninitalized;
    *out = kvplat::GetParent(*window);
    // A window with no parent also reports eUninitalized, with out null.
    return *out ? 0 : eUninitalized;
}

}  // namespace PluginViewManager

// ---- the table ------------------------------------------------------------------------------

const PluginViewManagerFunctionTable& GetPluginViewManagerFunctionTable() {
    namespace P = PluginViewManager;
    // Aggregate initialisation fills the table's members in declaration order, so this list must
    // match the struct's layout entry for entry.
    static const PluginViewManagerFunctionTable table{
        &P::GetViewClientRect, &P::CreateFloatingWindow, &P::DestroyNativeWindow, &P::SetWindowTitle,
        &P::SetWindowOrigin,   &P::GetParentWindow,      &P::Initialize,          &P::Terminate,
        &P::CreateOpenGLView,  &P::DestroyView,          &P::GetViewWindowHandle, &P::GetPlatformKind,
        &P::GetViewThreadID,   &P::ShowView,             &P::HideView,            &P::FlushView,
        &P::StopViewIdle,      &P::StartViewIdle,        &P::InvalidateViewRect,  &P::PaintViewNow,
        &P::MoveView,          &P::ResizeView,           &P::RegisterViewDropTarget, &P::RevokeViewDropTarget,
        &P::CaptureMouse,      &P::PostViewSizeChanged,
    };
    return table;
}

KV_END_NAMESPACE
