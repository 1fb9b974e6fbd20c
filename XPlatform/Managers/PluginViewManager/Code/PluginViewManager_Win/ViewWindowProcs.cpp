// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/ViewWindowProcs.cpp: the
// view manager's window procedures, private messages and touch input.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/ViewWindowProcs.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PVMCodes.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCPopupMenu.h"
#include "platform/Errors.h"
#include "platform/Input.h"
#include "platform/Paint.h"
#include "platform/Touch.h"
#include "shell/api/PluginTouchPoint.h"

// Window procedures for the view manager's window classes, with touch and long-press handling and
// the private messages posted to those windows. Each window keeps a pointer in its user-data slot
// from creation on: a KCNativeView for OpenGLViewProc, and a KCWindowCallbackRecord for
// NativeWindowProc, which deletes it at non-client destroy. OpenGLViewProc hands most messages to
// the view's dispatcher and forwards input to the parent when pass-through is set. It also turns
// WM_TOUCH into a heap touch list that it posts back to the same window. One process-wide timer,
// guarded by a mutex, posts a long-press message once the delay passes. The PostSelector functions
// queue messages that NativeWindowProc turns into numbered callback calls, and OwnerSubclassProc
// keeps a floating window's z-order, enabled state and visibility in step with its owner.
KV_BEGIN_NAMESPACE
namespace PluginViewManager {

namespace {

// Reads the user-data slot as a view; this is meaningful only for windows whose slot
// OpenGLViewProc filled at WM_CREATE.
KCNativeView* ViewOf(HWND window) {
    return reinterpret_cast<KCNativeView*>(kvplat::GetWindowLongPtr(window, kvplat::kGwlpUserData));
}

// Reads the same slot as a callback record, for windows whose slot NativeWindowProc filled at
// WM_NCCREATE.
KCWindowCallbackRecord* RecordOf(HWND window) {
    return reinterpret_cast<KCWindowCallbackRecord*>(kvplat::GetWindowLongPtr(window, kvplat::kGwlpUserData));
}

// A null record, a null callback or null user data all count as having no callback.
bool HasCallback(const KCWindowCallbackRecord* r) { return r && r->callback && r->userData; }

// The process-wide long-press timer and the state it was started for.
std::mutex gLongPressMutex;
// Only one long-press timer exists for the whole process, so starting one for any view cancels the
// pending long press of every other view.
Utils::KTTimerRef* gLongPressTimer = nullptr;        // guarded by gLongPressMutex
// Used only for identity comparison in StopLongPressTimerFor and never dereferenced here.
const KCLongPressState* gLongPressState = nullptr;   // guarded by gLongPressMutex

// Stops any earlier timer first, then records the new timer and its state under the lock only when
// StartWindowTimer returns 0; on a nonzero return the globals stay null and no long press is
// delivered.
void StartLongPressTimer(KCLongPressState* state) {
    StopLongPressTimer();
    Utils::KTTimerRef* timer = nullptr;
    if (Utils::StartWindowTimer(kLongPressSeconds, &OnLongPressTimer, state, timer) == 0) {
        std::lock_guard<std::mutex> lock(gLongPressMutex);
        gLongPressTimer = timer;
        gLongPressState = state;
    }
}

// Mouse move, hover, and the range from left-button-down up to 0x020D: these are the messages
// whose lParam carries a client position that ForwardToParent must translate.
bool IsMouseMessage(uint32_t m) {
    return m == kvplat::kWmMouseMove || m == kvplat::kWmMouseHover || (m >= kvplat::kWmLButtonDown && m <= 0x020D);
}

// Dispatch: the view's dispatcher, or default processing when it does not handle it.
kvplat::LResult Dispatch(KCNativeView* view, HWND window, uint32_t message, kvplat::WParam wParam,
                         kvplat::LParam lParam) {
    // Returns the dispatcher's result when it reports the message handled; a null view, a missing
    // dispatcher or a false return falls through to default processing.
    if (view && view->dispatcher) {
        // The result field starts at 0, so a dispatcher that handles the message without setting
        // it returns 0.
        KCNativeMessage m{window, message, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam), 0};
        if (view->dispatcher->HandleNativeMessage(m))
            return static_cast<kvplat::LResult>(m.result);
    }
    return kvplat::DefWindowProc(window, message, wParam, lParam);
}

// WM_TOUCH: the inputs become a touch list, delivered as 1124 on a later turn.
kvplat::LResult HandleTouch(KCNativeView* view, HWND window, kvplat::WParam wParam, kvplat::LParam lParam) {
    // The functions are looked up once, and any of them may be null, so each use below checks its
    // pointer.
    const KCTouchFunctions& f = TouchFunctions();
    // The low 32 bits of wParam give the input count; with a count of 0 no points are built, but
    // an empty list is still posted.
    const uint32_t n = static_cast<uint32_t>(wParam & 0xFFFFFFFFu);
    std::vector<kvplat::TouchInput> inputs;
    // The list is on the heap because it outlives this call: the posted message carries ownership
    // to HandleTouchList.
    auto list = std::make_unique<Utils::KCStMemObj>();
    bool read = false;
    // An allocation failure inside this block leaves read false, so no points are added, but the
    // handle is still closed and the list still posted.
    try {
        inputs.resize(n);
        // Also false when GetTouchInputInfo could not be found.
        read = f.getTouchInputInfo && f.getTouchInputInfo(static_cast<uintptr_t>(lParam), n, inputs.data(),
                                                          static_cast<int>(sizeof(kvplat::TouchInput)));
        (void)ReserveTouchPoints(*list, n);
    } catch (const std::bad_alloc&) {
        read = false;
    }
    // Points are built only when the inputs were read and a view exists to hold the long-press
    // anchor.
    if (read && view) {
        for (uint32_t i = 0; i < n; ++i) {
            const kvplat::TouchInput& in = inputs[i];
            PluginTouchPoint point;
            // Only the low five bits of the input flags are carried into the point.
            point.flags = in.flags & 0x1F;
            point.id = static_cast<int32_t>(in.id);
            if (in.flags & kvplat::kTouchEventDown) {
                // Every down contact overwrites the anchor with its window, raw screen position
                // and id, but only the first input of the batch starts the timer; the timer holds
                // a pointer to view->longPress, so it sees any later overwrite.
                view->longPress = {window, in.x, in.y, in.id};
                if (i == 0)
                    StartLongPressTimer(&view->longPress);
            }
            // Any contact lifting cancels the pending long press, not only the anchored contact.
            if (in.flags & kvplat::kTouchEventUp)
                StopLongPressTimer();
            // Uses the larger of the x and y distances from the anchor, in raw hundredths of a
            // pixel: with a slop of 600, a move of 700 in x and 100 in y cancels, while 500 in
            // both does not.
            if ((in.flags & kvplat::kTouchEventMove) &&
                std::max(std::abs(in.x - view->longPress.x), std::abs(in.y - view->longPress.y)) > kLongPressSlop)
                StopLongPressTimer();
            // Touch positions are in hundredths of a screen pixel, so 123456 becomes pixel 1234
            // before conversion to client coordinates.
            kvplat::Point p{in.x / 100, in.y / 100};
            kvplat::ScreenToClient(window, &p);
            // Keeps only the low 16 bits, read as signed, so a client coordinate lands in
            // -32768..32767 before becoming a float.
            point.x = static_cast<float>(static_cast<int16_t>(p.x & 0xFFFF));
            point.y = static_cast<float>(static_cast<int16_t>(p.y & 0xFFFF));
            point.source = static_cast<uint64_t>(in.source);
            // A nonzero result stops the loop early; the points appended so far are still posted.
            if (AppendTouchPoint(*list, point) != 0)
                break;
        }
    }
    // Closed whether or not reading succeeded, since this message owns the handle.
    if (f.closeTouchInputHandle)
        f.closeTouchInputHandle(static_cast<uintptr_t>(lParam));
    // Released before posting because the receiver deletes it; when the post fails no one else
    // holds the pointer, so it is freed here.
    Utils::KCStMemObj* raw = list.release();
    if (!kvplat::PostMessage(window, kPVMMsgTouchList, 0, reinterpret_cast<kvplat::LParam>(raw)))
        delete raw;
    return 0;
}

// Serves two messages: the posted touch list, whose lParam owns a heap list that must be freed on
// every path, and the long-press message, whose lParam is a touch id.
kvplat::LResult HandleTouchList(KCNativeView* view, HWND window, uint32_t message, kvplat::WParam wParam,
                                kvplat::LParam lParam) {
    // Without a dispatcher, the touch list is deleted here before default processing; the
    // long-press message needs no cleanup.
    if (!view || !view->dispatcher) {
        // Nobody takes the list; it is still ours to free.
        if (message == kPVMMsgTouchList)
            delete reinterpret_cast<Utils::KCStMemObj*>(lParam);
        return kvplat::DefWindowProc(window, message, wParam, lParam);
    }
    if (message == kPVMMsgTouchList) {
        // unique_ptr frees the list once the dispatcher returns, whatever its answer.
        std::unique_ptr<Utils::KCStMemObj> list(reinterpret_cast<Utils::KCStMemObj*>(lParam));
        // A null list pointer is answered with 0 and goes to no one.
        if (!list)
            return 0;
        return view->dispatcher->HandleTouchList(*list) ? 1 : 0;
    }
    // The long-press message becomes a one-point list on the stack, flagged kTouchLongPress, with
    // the id that OnLongPressTimer put in lParam and the point's default position.
    Utils::KCStMemObj list;
    PluginTouchPoint point;
    point.flags = kTouchLongPress;
    point.id = static_cast<int32_t>(lParam);
    if (AppendTouchPoint(list, point) != 0)
        return 0;
    return view->dispatcher->HandleTouchList(list) ? 1 : 0;
}

}  // namespace

// ---- touch functions and the long press -----------------------------------------------------

const KCTouchFunctions& TouchFunctions() {
    // A function-local static, so the lookup runs once, thread-safely under C++11 rules; each
    // pointer stays null when GetUser32Function finds nothing.
    static const KCTouchFunctions functions = [] {
        KCTouchFunctions f;
        f.registerTouchWindow = reinterpret_cast<bool (*)(HWND, uint32_t)>(kvplat::GetUser32Function("RegisterTouchWindow"));
        f.unregisterTouchWindow = reinterpret_cast<bool (*)(HWND)>(kvplat::GetUser32Function("UnregisterTouchWindow"));
        f.getTouchInputInfo =
            reinterpret_cast<bool (*)(uintptr_t, uint32_t, void*, int)>(kvplat::GetUser32Function("GetTouchInputInfo"));
        f.closeTouchInputHandle =
            reinterpret_cast<bool (*)(uintptr_t)>(kvplat::GetUser32Function("CloseTouchInputHandle"));
        return f;
    }();
    return functions;
}

// Clears the global timer before posting, so LongPressTimer reads null afterwards; the message
// reaches HandleTouchList on the window's thread carrying the anchored touch id.
void OnLongPressTimer(void* argument) {
    auto* state = static_cast<KCLongPressState*>(argument);
    StopLongPressTimer();
    if (state)
        kvplat::PostMessage(state->window, kPVMMsgLongPress, 0, static_cast<kvplat::LParam>(state->touchId));
}

// Takes the timer out under the lock and stops it only after unlocking, so StopWindowTimer runs
// without the mutex held; when no timer runs, nothing is stopped.
void StopLongPressTimer() {
    Utils::KTTimerRef* timer = nullptr;
    {
        std::lock_guard<std::mutex> lock(gLongPressMutex);
        timer = gLongPressTimer;
        gLongPressTimer = nullptr;
        gLongPressState = nullptr;
    }
    if (timer)
        Utils::StopWindowTimer(timer);
}

// Stops the timer only when it was started for this state, so a view going away leaves another
// view's long press alone.
void StopLongPressTimerFor(const KCLongPressState* state) {
    bool mine;
    {
        std::lock_guard<std::mutex> lock(gLongPressMutex);
        mine = gLongPressTimer && gLongPressState == state;
    }
    if (mine)
        StopLongPressTimer();
}

// Returns the pointer without keeping the lock, so another thread can stop that timer right after
// the call.
Utils::KTTimerRef* LongPressTimer() {
    std::lock_guard<std::mutex> lock(gLongPressMutex);
    return gLongPressTimer;
}

// ---- forwarding and posting -----------------------------------------------------------------

kvplat::LResult ForwardToParent(HWND window, uint32_t message, kvplat::WParam wParam, kvplat::LParam lParam) {
    // Non-mouse messages, including the touch-list and long-press messages, are sent with lParam
    // unchanged.
    HWND parent = kvplat::GetParent(window);
    if (!IsMouseMessage(message))
        return kvplat::SendMessage(parent, message, wParam, lParam);  // lParam holds no position
    // The client position is two signed 16-bit halves; lParam 0xFFF6000A gives x 10, y -10.
    kvplat::Point p{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
    // The point goes through screen coordinates so it keeps its place on screen: a child at
    // (50,20) inside a borderless parent turns client (10,10) into parent client (60,30).
    kvplat::ClientToScreen(window, &p);
    kvplat::ScreenToClient(parent, &p);
    // Repacked with y in the high half and x in the low 16 bits; the cast through int32
    // sign-extends, so a negative y stays negative in a 64-bit LParam.
    const auto packed = static_cast<kvplat::LParam>(static_cast<int32_t>((static_cast<uint32_t>(p.y) << 16) |
                                                                         (static_cast<uint32_t>(p.x) & 0xFFFF)));
    return kvplat::SendMessage(parent, message, wParam, packed);
}

// NativeWindowProc passes lParam as the callback's user data and wParam as its third argument; a
// null lParam sends the message to default processing.
bool PostSelector17Message(HWND window, kvplat::LParam lParam, kvplat::WParam wParam) {
    return kvplat::PostMessage(window, kPVMMsgSelector17, wParam, lParam);
}

// A double does not fit a message parameter, so userData and value travel in a heap block that
// NativeWindowProc's kPVMMsgSelector16 case deletes; when allocation or posting fails, the block
// is freed here and false is returned.
bool PostSelector16Message(HWND window, void* userData, kvplat::WParam wParam, double value) {
    // Must keep the same layout as the struct of the same name in NativeWindowProc, which
    // reinterprets the posted pointer.
    struct Posted {
        void* userData;
        double value;
    };
    auto* p = new (std::nothrow) Posted{userData, value};
    if (!p)
        return false;
    if (!kvplat::PostMessage(window, kPVMMsgSelector16, wParam, reinterpret_cast<kvplat::LParam>(p))) {
        delete p;
        return false;
    }
    return true;
}

bool PostSelector18Message(HWND window, kvplat::LParam lParam, kvplat::WParam wParam) {
    return kvplat::PostMessage(window, kPVMMsgSelector18, wParam, lParam);
}

// The flag travels in wParam, and the receiver reduces any nonzero value to 1.
bool PostSelector37Message(HWND window, kvplat::LParam lParam, uint8_t flag) {
    return kvplat::PostMessage(window, kPVMMsgSelector37, flag, lParam);
}

// Sends 0 in wParam, and the receiver passes 0 as the callback's third argument.
bool PostSelector114Message(HWND window, kvplat::LParam lParam) {
    return kvplat::PostMessage(window, kPVMMsgSelector114, 0, lParam);
}

// The function pointer rides in wParam; only OpenGLViewProc runs it, since in NativeWindowProc
// this message gets default processing. Posting returns at once, so the argument must stay valid
// until the message is handled.
bool PostRunOnViewThread(HWND window, KTViewThreadFunction function, void* argument) {
    return kvplat::PostMessage(window, kPVMMsgRunOnViewThread, reinterpret_cast<kvplat::WParam>(function),
                               reinterpret_cast<kvplat::LParam>(argument));
}

// Blocks until the window's thread has run the function, then returns what default processing
// answers.
kvplat::LResult SendRunOnViewThread(HWND window, KTViewThreadFunction function, void* argument) {
    return kvplat::SendMessage(window, kPVMMsgRunOnViewThread, reinterpret_cast<kvplat::WParam>(function),
                               reinterpret_cast<kvplat::LParam>(argument));
}

// ---- the OpenGL view procedure ----------------------------------------------------------------

kvplat::LResult OpenGLViewProc(HWND window, uint32_t message, kvplat::WParam wParam, kvplat::LParam lParam) {
    using namespace kvplat;
    // At WM_CREATE the slot is not yet filled, so the view is taken as null.
    KCNativeView* view = message == kWmCreate ? nullptr : ViewOf(window);
    // Pass-through only affects the message cases below that check it.
    const bool pass = view && view->passThroughInput;
    switch (message) {
    case kWmCreate: {
        auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
        // createParams becomes the view that ViewOf returns for every later message; a null
        // CreateStruct stores null.
        SetWindowLongPtr(window, kGwlpUserData, reinterpret_cast<intptr_t>(cs ? cs->createParams : nullptr));
        // Touch registration is skipped silently when user32 has no such function.
        if (TouchFunctions().registerTouchWindow)
            TouchFunctions().registerTouchWindow(window, kTwfWantPalm);
        return DefWindowProc(window, message, wParam, lParam);
    }
    case kWmSize:
    case kWmSizing:
    case kWmCtlColorEdit:
        return DefWindowProc(window, message, wParam, lParam);
    case kWmKillFocus:
        return Dispatch(view, window, message, wParam, lParam);
    case kPVMMsgKillFocus:
        // A text-entry control that ends asks the view to act as if it lost the focus.
        return Dispatch(view, window, kWmKillFocus, wParam, lParam);
    // The dispatcher sees WM_CLOSE first. Touch registration is dropped either way, and if no one
    // handles the message the thread is asked to quit. Default processing is skipped, so the
    // window is not destroyed here.
    case kWmClose: {
        KCNativeMessage m{window, message, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam), 0};
        bool handled = view && view->dispatcher && view->dispatcher->HandleNativeMessage(m);
        if (TouchFunctions().unregisterTouchWindow)
            TouchFunctions().unregisterTouchWindow(window);
        if (!handled)
            PostQuitMessage(0);
        return static_cast<LResult>(m.result);
    }
    case kWmDrawItem:  // owner-drawn items of the view's popup menus
        OnMenuDrawItem(window, reinterpret_cast<const DrawItemStruct*>(lParam));
        // Returns 1 to report the item handled.
        return 1;
    case kWmMeasureItem:
        OnMenuMeasureItem(window, reinterpret_cast<MeasureItemStruct*>(lParam));
        return 1;
    case kWmKeyDown:
    case kWmKeyUp:
    case kWmLButtonDown:
    case kWmLButtonDblClk: {
        // A null view skips both pass-through and the dispatcher.
        if (view) {
            if (pass)
                return ForwardToParent(window, message, wParam, lParam);
            KCNativeMessage m{window, message, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam), 0};
            if (view->dispatcher && view->dispatcher->HandleNativeMessage(m))
                return static_cast<LResult>(m.result);
        }
        // Key messages the view leaves unhandled are also sent to the root ancestor, so the
        // top-level window sees them; clicks get only default processing.
        if (message == kWmKeyDown || message == kWmKeyUp)
            SendMessage(GetAncestor(window, kGaRoot), message, wParam, lParam);
        return DefWindowProc(window, message, wParam, lParam);
    }
    case kWmMouseMove:
    case kWmMouseHover:
        if (pass)
            return ForwardToParent(window, message, wParam, lParam);
        // Messages whose extra info has every bit of the 0xFF515700 mask set skip the dispatcher.
        if ((static_cast<uint64_t>(GetMessageExtraInfo()) & 0xFF515700u) == 0xFF515700u)
            return DefWindowProc(window, message, wParam, lParam);
        return view && view->dispatcher ? Dispatch(view, window, message, wParam, lParam)
                                        : DefWindowProc(window, message, wParam, lParam);
    case kWmTouch:
        if (pass)
            return ForwardToParent(window, message, wParam, lParam);
        // Without pass-through, touch input is converted into a posted list; a null view still
        // gets the handle closed and an empty list posted.
        return HandleTouch(view, window, wParam, lParam);
    case kPVMMsgRunOnViewThread:
        // A null function pointer is skipped; default processing runs after the call either way.
        if (auto function = reinterpret_cast<KTViewThreadFunction>(wParam))
            function(reinterpret_cast<void*>(lParam));
        return DefWindowProc(window, message, wParam, lParam);
    case kPVMMsgTouchList:
    case kPVMMsgLongPress:
        // With pass-through, the heap list pointer goes to the parent unchanged and is not freed
        // here.
        if (pass)
            return ForwardToParent(window, message, wParam, lParam);
        return HandleTouchList(view, window, message, wParam, lParam);
    // Without a view or dispatcher, every other message gets default processing, including the
    // right-button messages checked below.
    default:
        if (!view || !view->dispatcher)
            return DefWindowProc(window, message, wParam, lParam);
        // Left-up and right-button messages are forwarded only under pass-through; everything else
        // goes to the dispatcher.
        if (pass && (message == kWmLButtonUp || message == kWmRButtonDown || message == kWmRButtonUp ||
                     message == kWmRButtonDblClk))
            return ForwardToParent(window, message, wParam, lParam);
        return Dispatch(view, window, message, wParam, lParam);
    }
}

// ---- the native window procedure ----------------------------------------------------------------

kvplat::LResult NativeWindowProc(HWND window, uint32_t message, kvplat::WParam wParam, kvplat::LParam lParam) {
    using namespace kvplat;
    // WM_NCCREATE arrives before the other creation messages, so the record is in place before any
    // case below reads it.
    if (message == kWmNcCreate) {
        SetLastError(0);
        EnableNonClientDpiScaling(window);
        auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
        SetWindowLongPtr(window, kGwlpUserData, reinterpret_cast<intptr_t>(cs ? cs->createParams : nullptr));
        return DefWindowProc(window, message, wParam, lParam);
    }
    KCWindowCallbackRecord* record = RecordOf(window);
    const bool callback = HasCallback(record);
    switch (message) {
    case kWmDestroy:
        // The owner subclass was installed with this window's handle as its id, so removing it by
        // that id detaches only this floating window's subclass.
        if (HWND owner = GetWindow(window, kGwOwner))
            RemoveWindowSubclass(owner, &OwnerSubclassProc, reinterpret_cast<uintptr_t>(window));
        return DefWindowProc(window, message, wParam, lParam);
    case kWmNcDestroy:
        // The record lives as long as the window.
        SetWindowLongPtr(window, kGwlpUserData, 0);
        // Deleting a null record does nothing; the slot is cleared first so no later message reads
        // a freed record.
        delete record;
        return DefWindowProc(window, message, wParam, lParam);
    case kWmMove:
        if (callback) {
            // Selector 101 receives the new client position as signed x and y halves.
            int16_t xy[2] = {static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
            record->callback(101, record->userData, window, xy, nullptr);
        }
        // The window and all its children are redrawn on every move, with or without a callback.
        RedrawWindow(window, nullptr, nullptr, kRdwInvalidate | kRdwAllChildren);
        return DefWindowProc(window, message, wParam, lParam);
    case kWmSize:
        if (callback) {
            Rect r;
            GetClientRect(window, &r);
            // The order is top, left, bottom, right, not the Rect's left-first order: a 300 by 200
            // client area passes {0, 0, 200, 300}.
            int16_t rect[4] = {static_cast<int16_t>(r.top), static_cast<int16_t>(r.left),
                               static_cast<int16_t>(r.bottom), static_cast<int16_t>(r.right)};
            record->callback(112, record->userData, window, rect, nullptr);
            // When the callback took the size, 0 is returned without default processing.
            return 0;
        }
        return DefWindowProc(window, message, wParam, lParam);
    case kWmActivate:
        // Low-word states 1 and 2 (active, or activated by a click) put the window topmost.
        if ((wParam & 0xFFFF) == 1 || (wParam & 0xFFFF) == 2)
            SetWindowPos(window, kHwndTopmost, 0, 0, 0, 0, 0x13);
        return DefWindowProc(window, message, wParam, lParam);
    case kWmClose: {
        // Focus returns to the owner first; when a callback exists it gets selector 95, and the
        // default close, which would destroy the window, is skipped.
        if (HWND owner = GetWindow(window, kGwOwner))
            SetFocus(owner);
        if (callback) {
            record->callback(95, record->userData, window, nullptr, nullptr);
            return 0;
        }
        return DefWindowProc(window, message, wParam, lParam);
    }
    case kWmActivateApp:
        // Topmost while the app is active and this window enabled, otherwise sent to the bottom.
        if (wParam && IsWindowEnabled(window))
            SetWindowPos(window, kHwndTopmost, 0, 0, 0, 0, 0x13);
        else
            SetWindowPos(window, kHwndBottom, 0, 0, 0, 0, 0x213);
        return DefWindowProc(window, message, wParam, lParam);
    case kWmGetMinMaxInfo:
        if (lParam) {
            // MINMAXINFO: reserved, maximum size, maximum position, minimum and maximum
            // tracking sizes, five points of two 32-bit values.
            auto* points = reinterpret_cast<Point*>(lParam);
            // Entry 4 is the maximum tracking size, set to the largest int32 in both directions so
            // dragging imposes no upper limit.
            points[4] = {0x7FFFFFFF, 0x7FFFFFFF};
        }
        return DefWindowProc(window, message, wParam, lParam);
    case kWmKeyDown:
    case kWmKeyUp: {
        // Keys go to the first child's first child only when it answers kPVMMsgTakesKeys with
        // nonzero, and are otherwise posted to the owner; both paths return 0, so default key
        // processing never runs here.
        HWND first = GetWindow(window, kGwChild);
        HWND inner = first ? GetWindow(first, kGwChild) : nullptr;
        if (inner && SendMessage(inner, kPVMMsgTakesKeys, 0, 0) != 0) {
            SendMessage(inner, message, wParam, lParam);
            return 0;
        }
        if (HWND owner = GetWindow(window, kGwOwner))
            PostMessage(owner, message, wParam, lParam);
        return 0;
    }
    case kWmSizing: {
        if (!callback || !lParam)
            return DefWindowProc(window, message, wParam, lParam);
        auto* drag = reinterpret_cast<Rect*>(lParam);
        const auto style = static_cast<uint32_t>(GetWindowLongPtr(window, kGwlStyle));
        const auto exStyle = static_cast<uint32_t>(GetWindowLongPtr(window, kGwlExStyle));
        // An empty rect adjusted by the styles yields the frame insets. For example, with an
        // 8-pixel border and a 31-pixel caption the insets are {-8, -31, 8, 8}, and a drag rect of
        // {100, 100, 516, 439} becomes client top 131, left 108, bottom 431, right 508.
        Rect insets{};
        AdjustWindowRectEx(&insets, style, false, exStyle);
        int16_t client[4] = {static_cast<int16_t>(drag->top - insets.top), static_cast<int16_t>(drag->left - insets.left),
                             static_cast<int16_t>(drag->bottom - insets.bottom),
                             static_cast<int16_t>(drag->right - insets.right)};
        // The callback may rewrite client and sets flag nonzero to accept; with flag 0 the drag
        // rect is reset to the current window rect, refusing the resize.
        uint8_t flag = 0;
        record->callback(113, record->userData, window, client, &flag);
        if (flag == 0) {
            GetWindowRect(window, drag);
        } else {
            // Puts the callback's top, left, bottom, right back into Rect order and grows it by
            // the frame; only the resulting width and height are kept, anchored at the drag rect's
            // top-left corner.
            Rect grown{client[1], client[0], client[3], client[2]};
            AdjustWindowRectEx(&grown, style, false, exStyle);
            *drag = {drag->left, drag->top, drag->left + (grown.right - grown.left),
                     drag->top + (grown.bottom - grown.top)};
        }
        return 0;
    }
    case kWmDpiChanged: {
        // The new DPI is in wParam's high word, with 96 as 1.0, so 144 gives a scale of 1.5.
        double scale = static_cast<double>((wParam >> 16) & 0xFFFF) / 96.0;
        // The system's suggested rect is applied before the callback hears the new scale.
        if (auto* suggested = reinterpret_cast<const Rect*>(lParam))
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, kSwpNoZOrder | kSwpNoActivate);
        if (callback)
            record->callback(102, record->userData, window, &scale, nullptr);
        return 1;
    }
    case kWmGetDpiScaledSize: {
        if (callback) {
            // wParam is the prospective DPI, so the scale is its ratio to the current DPI: going
            // from 96 to 120 gives 1.25.
            double scale = static_cast<double>(static_cast<float>(wParam)) / GetDpiForWindow(window);
            int16_t size[2] = {0, 0};
            // The callback fills the client width and height; both stay 0 if it writes nothing.
            record->callback(106, record->userData, window, &scale, size);
            Rect r{0, 0, size[0], size[1]};
            AdjustWindowRectExForDpi(&r, static_cast<uint32_t>(GetWindowLongPtr(window, kGwlStyle)), false,
                                     static_cast<uint32_t>(GetWindowLongPtr(window, kGwlExStyle)),
                                     static_cast<uint32_t>(wParam));
            // Answers with the whole window size for the new DPI, width then height, in lParam's
            // two int32s; without a callback nothing is written, though 1 is still returned.
            if (auto* answer = reinterpret_cast<int32_t*>(lParam)) {
                answer[0] = r.right - r.left;
                answer[1] = r.bottom - r.top;
            }
        }
        return 1;
    }
    case kPVMMsgSelector17:
    case kPVMMsgSelector18:
    case kPVMMsgSelector37:
    case kPVMMsgSelector114: {
        // Here lParam, not the record's own userData, is the callback's user data, so a null
        // lParam gets default processing.
        if (!(record && record->callback && lParam))
            return DefWindowProc(window, message, wParam, lParam);
        const int selector = message == kPVMMsgSelector17   ? 17
                             : message == kPVMMsgSelector18 ? 18
                             : message == kPVMMsgSelector37 ? 37
                                                            : 114;
        // Selector 37 reduces wParam to 0 or 1, selector 114 always passes 0, and selectors 17 and
        // 18 pass it unchanged.
        WParam w = message == kPVMMsgSelector37 ? (wParam ? 1 : 0) : message == kPVMMsgSelector114 ? 0 : wParam;
        record->callback(selector, reinterpret_cast<void*>(lParam), reinterpret_cast<void*>(w), nullptr, nullptr);
        return 0;
    }
    case kPVMMsgSelector16: {
        struct Posted {
            void* userData;
            double value;
        };
        // Reinterprets the block allocated by PostSelector16Message.
        auto* posted = reinterpret_cast<Posted*>(lParam);
        bool handled = false;
        if (posted && record && record->callback && posted->userData) {
            // Copied to a local so the callback's pointer does not point into the block deleted
            // below.
            double value = posted->value;
            record->callback(16, posted->userData, reinterpret_cast<void*>(wParam), &value, nullptr);
            handled = true;
        }
        // Freed on every path, handled or not, since the poster gave up ownership; deleting null
        // does nothing.
        delete posted;
        return handled ? 0 : DefWindowProc(window, message, wParam, lParam);
    }
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

// ---- the owner subclass ----------------------------------------------------------------------------

kvplat::LResult OwnerSubclassProc(HWND window, uint32_t message, kvplat::WParam wParam, kvplat::LParam lParam,
                                  uintptr_t id, uintptr_t) {
    using namespace kvplat;
    // The subclass id is the floating window's handle, set when the subclass was installed.
    HWND floating = reinterpret_cast<HWND>(id);
    if (message == kWmEnable) {
        // The floating window follows its owner's enabling: topmost when enabled, bottom when
        // disabled, and its own enabled state is copied only while this window is still its owner.
        SetWindowPos(floating, wParam ? kHwndTopmost : kHwndBottom, 0, 0, 0, 0, 0x213);
        if (GetWindow(floating, kGwOwner) == window)
            EnableWindow(floating, wParam != 0);
    } else if (message == kWmShowWindow && GetWindow(floating, kGwOwner) == window) {
        // Showing or hiding the owner shows or hides the floating window with it.
        ShowWindow(floating, wParam ? kSwShow : kSwHide);
    }
    // The owner's own handling always proceeds after these side effects.
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace PluginViewManager
KV_END_NAMESPACE
