// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KUWindowUtils.cpp: the
// window, focus, keyboard and rectangle helpers.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KUWindowUtils.h"

#include <cmath>
#include <cstring>
#include <string>

#include "XPlatform/Managers/PluginViewManager/Code/PVMCodes.h"
#include "foundation/KTErrCodes.h"
#include "foundation/KUValidatable.h"
#include "platform/Errors.h"
#include "platform/Input.h"
#include "platform/Paint.h"
#include "platform/SendInput.h"
#include "platform/Text.h"
#include "platform/WindowExtras.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

namespace {

// The Win32 values of WM_SETREDRAW, WS_THICKFRAME and SWP_ASYNCWINDOWPOS, written here as numbers.
constexpr uint32_t kWmSetRedraw = 0x000B;
constexpr uint32_t kWsThickFrame = 0x00040000u;
constexpr uint32_t kFrameStyleBits = 0x00FF0000u;  // caption, frame and box bits
constexpr uint32_t kSwpAsyncWindowPos = 0x4000u;
// The left and right Control and Alt virtual keys, released one by one before the generic key is
// released.
constexpr int kVkLControl = 162, kVkRControl = 163, kVkLMenu = 164, kVkRMenu = 165;

int ModifierKey(int kind) {
    switch (kind) {
    case 0: return kvplat::kVkControl;
    case 1: return kvplat::kVkLWin;
    case 2: return kvplat::kVkShift;
    case 3: return kvplat::kVkMenu;
    default: return 0;
    }
}

bool SendKey(int vk, bool down) {
    kvplat::InputRecord input;
    input.type = kvplat::kInputKeyboard;
    input.keyboard.virtualKey = static_cast<uint16_t>(vk);
    input.keyboard.flags = down ? 0u : uint32_t{kvplat::kKeyEventfKeyUp};
    // True only when the system reports that it inserted the one event.
    return kvplat::SendInput(1, &input, sizeof input) == 1;
}

int ResizePlacement(HWND window, uint16_t width, uint16_t height) {
    kvplat::WindowPlacement placement;
    if (!kvplat::GetWindowPlacement(window, &placement))
        return -1;
    // Left and top stay; the size is added to them, so left 100 with width 640 gives right 740.
    placement.normalPosition.right = placement.normalPosition.left + width;
    placement.normalPosition.bottom = placement.normalPosition.top + height;
    // Lets the placement be applied without waiting when the window belongs to another thread's
    // input queue.
    placement.flags |= kvplat::kWpfAsyncWindowPlacement;
    return kvplat::SetWindowPlacement(window, &placement) ? 0 : -1;
}

}  // namespace

int SetWindowEnabled(bool enable, HWND* window) {
    if (!window)
        return kPVMErrViewCallFailed;
    kvplat::EnableWindow(*window, enable);
    // EnableWindow returns the previous state, so success is judged by reading the state back; a
    // window destroyed meanwhile also fails.
    return kvplat::IsWindowEnabled(*window) == enable && kvplat::IsWindow(*window) ? 0 : kPVMErrViewCallFailed;
}

bool DisableProcessWindowsProc(HWND window, kvplat::LParam param) {
    auto* record = reinterpret_cast<KCDisabledWindows*>(param);
    // A null record still returns true, so the enumeration goes on over the remaining windows.
    if (!record)
        return true;
    uint32_t pid = 0;
    kvplat::GetWindowThreadProcessId(window, &pid);
    if (pid == record->processId && kvplat::IsWindowEnabled(window) && kvplat::IsWindowVisible(window)) {
        kvplat::EnableWindow(window, false);
        try {
            // push_back may throw, for example on allocation failure; the catch keeps the
            // enumeration going.
            record->windows.push_back(window);
        } catch (const std::exception&) {
            kvplat::EnableWindow(window, true);  // not listed, so not left disabled
        }
    }
    return true;
}

int ResizeWindowAndChild(HWND window, uint16_t width, uint16_t height) {
    if (!window)
        return -1;
    int err = ResizePlacement(window, width, height);
    // On failure the child is not touched; when the child is missing, the parent has already been
    // resized.
    if (err != 0)
        return err;
    HWND child = kvplat::GetWindow(window, kvplat::kGwChild);
    if (!child)
        return -1;
    return ResizePlacement(child, width, height);
}

int ToggleModifierKey(int kind, bool* pressed) {
    const int vk = ModifierKey(kind);
    if (!vk)
        return -1;
    // A negative async state, its high bit set, means the key is down at this moment.
    const bool down = kvplat::GetAsyncKeyState(vk) < 0;
    if (pressed)
        *pressed = !down;
    bool ok;
    if (down) {
        if (vk == kvplat::kVkMenu) {
            SendKey(kVkLMenu, false);
            SendKey(kVkRMenu, false);
        } else if (vk == kvplat::kVkControl) {
            SendKey(kVkLControl, false);
            SendKey(kVkRControl, false);
        }
        // The side keys' results are ignored; only the generic key's release decides the return.
        ok = SendKey(vk, false);
    } else {
        ok = SendKey(vk, true);
    }
    return ok ? 0 : -1;
}

bool IsModifierKeyDown(int kind) {
    const int vk = ModifierKey(kind);
    return vk && kvplat::GetAsyncKeyState(vk) < 0;
}

int SetRedrawWindowAndChild(HWND window, bool suspend) {
    if (!window)
        return -1;
    HWND child = kvplat::GetWindow(window, kvplat::kGwChild);
    if (!child)
        return -1;
    // wParam 0 stops redrawing and 1 resumes it; the child is checked first, so neither window
    // changes when it is missing.
    kvplat::SendMessage(window, kWmSetRedraw, suspend ? 0 : 1, 0);
    kvplat::SendMessage(child, kWmSetRedraw, suspend ? 0 : 1, 0);
    return 0;
}

float GetWindowScale(HWND* window) {
    // A window at 144 DPI gives 1.5; a null pointer passes a null window.
    return static_cast<float>(kvplat::GetDpiForWindow(window ? *window : nullptr)) / 96.0f;
}

float GetDefaultScale() { return 1.0f; }

int GetParentOf(HWND window, HWND* out) {
    if (!out)
        return eUninitalized;
    *out = window ? kvplat::GetParent(window) : nullptr;
    return *out ? 0 : eUninitalized;
}

void GetWindowTextUTF8(HWND window, char* destination, uint32_t length) {
    if (!destination || length == 0)
        return;
    destination[0] = '\0';
    std::string text;
    if (!kvplat::GetWindowText(window, text))
        return;
    // As GetWindowTextW gives it: at most length - 1 UTF-16 units, never half a pair.
    std::u16string wide = kvplat::ToUtf16(text);
    // With length 4, "ab" plus one emoji is four UTF-16 units; keep starts at 3, the third unit is
    // a high surrogate, so keep drops to 2 and "ab" remains.
    if (wide.size() > length - 1) {
        size_t keep = length - 1;
        if (keep > 0 && wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF)
            --keep;
        wide.resize(keep);
    }
    std::string utf8 = kvplat::ToUtf8(wide);
    size_t n = utf8.size();
    // One UTF-16 unit can need three UTF-8 bytes: "é€x" is 3 units but 6 bytes, so with length 4,
    // n = 3 lands inside "€", steps back to its lead byte at 2, and only "é" is copied.
    if (n > length - 1) {  // cut at a character boundary
        n = length - 1;
        while (n > 0 && (static_cast<uint8_t>(utf8[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(destination, utf8.data(), n);
    destination[n] = '\0';
}

uint64_t* GetWindowThreadID(uint64_t* out, HWND window) {
    if (out)
        *out = kvplat::GetWindowThreadProcessId(window, nullptr);
    return out;
}

void GetWindowOrigin(HWND window, KCShortPoint* out) {
    if (!out)
        return;
    kvplat::WindowPlacement placement;
    if (!kvplat::GetWindowPlacement(window, &placement))
        return;
    // The normal placement is the restored rectangle, so a minimised or maximised window reports
    // where it would be restored; on failure *out is left as it was.
    out->x = static_cast<int16_t>(placement.normalPosition.left);
    out->y = static_cast<int16_t>(placement.normalPosition.top);
}

bool IsRectEmpty(const KURect<int>& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

int IsRootWindowFullScreen(HWND* window, bool* out) {
    if (!out)
        return 0;
    *out = false;
    HWND root = window ? kvplat::GetAncestor(*window, kvplat::kGaRoot) : nullptr;
    // Only a monitor the root window touches counts; a window off every monitor reads as not full
    // screen.
    const kvplat::MonitorHandle monitor = kvplat::MonitorFromWindow(root, kvplat::kMonitorDefaultToNull);
    kvplat::MonitorInfo info;
    kvplat::Rect r;
    // Size alone decides: a root window at least the monitor's full width and height counts even
    // when offset from it.
    if (!root || !monitor || !kvplat::GetMonitorInfo(monitor, &info) || !kvplat::GetWindowRect(root, &r))
        return 0;
    *out = r.right - r.left >= info.monitor.right - info.monitor.left &&
           r.bottom - r.top >= info.monitor.bottom - info.monitor.top;
    return 0;
}

bool IsViewTextEntryFocused(HWND* window) {
    HWND focus = kvplat::GetFocus();
    std::string name;
    if (!focus || !kvplat::GetClassName(focus, name) || name != "Edit")
        return false;
    HWND parent = kvplat::GetParent(focus);
    // With a window given, only its direct child qualifies; without one, any direct child of a
    // window whose class name contains the view class text does.
    if (window && *window)
        return parent == *window;
    std::string parentName;
    return parent && kvplat::GetClassName(parent, parentName) &&
           parentName.find("Korvel OpenGL Window Class") != std::string::npos;
}

void DropParentTopmost(HWND* window) {
    if (!window)
        return;
    HWND parent = kvplat::GetParent(*window);
    if (parent)
        kvplat::SetWindowPos(parent, kvplat::kHwndNoTopmost, 0, 0, 0, 0,
                             kvplat::kSwpNoMove | kvplat::kSwpNoSize | kvplat::kSwpNoActivate);
}

int ReleaseMouse() { return kvplat::ReleaseCapture() ? 0 : ConvertLastErrorWIN(); }

int ClearFocus() {
    // SetFocus returns the previous focus, which may be null, so the last error is cleared first
    // and read afterwards.
    kvplat::SetLastError(0);
    kvplat::SetFocus(nullptr);
    return ConvertLastErrorWIN();
}

int RedrawNow(HWND* window) {
    // Pending paints of the window and all its children are done before the call returns, with the
    // frame left out.
    if (window)
        kvplat::RedrawWindow(*window, nullptr, nullptr,
                             kvplat::kRdwInternalPaint | kvplat::kRdwUpdateNow | kvplat::kRdwAllChildren |
                                 kvplat::kRdwNoFrame);
    return 0;
}

int RedrawChildView(HWND window) {
    HWND child = window ? kvplat::GetWindow(window, kvplat::kGwChild) : nullptr;
    if (!child)
        return -1;
    std::string name;
    // Only a view's window carries a view record as its user data.
    if (kvplat::GetClassName(child, name) && name == OpenGLClassName().c_str())
        if (auto* view = reinterpret_cast<KCNativeView*>(kvplat::GetWindowLongPtr(child, kvplat::kGwlpUserData)))
            view->skipInvalidateCount = 2;
    return RedrawNow(&child);
}

int ResizeClientForDpi(HWND window, int32_t width, int32_t height) {
    kvplat::Rect r{0, 0, width, height};
    const auto style = static_cast<uint32_t>(kvplat::GetWindowLongPtr(window, kvplat::kGwlStyle));
    const auto exStyle = static_cast<uint32_t>(kvplat::GetWindowLongPtr(window, kvplat::kGwlExStyle));
    // Grows the client rectangle by the frame for the window's styles at its DPI; false means no
    // menu bar is counted.
    kvplat::AdjustWindowRectExForDpi(&r, style, false, exStyle, kvplat::GetDpiForWindow(window));
    // Only the adjusted width and height are used, e.g. 800 x 600 with an 8-pixel frame and a
    // 31-pixel caption becomes 816 x 639.
    kvplat::SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                         kSwpAsyncWindowPos | kvplat::kSwpNoMove);
    return 0;
}

KCShortPoint ScaleShortPoint(KCShortPoint point, double factor) {
    // lround rounds halves away from zero: (3, -3) by 1.5 gives 4.5 to 5 and -4.5 to -5.
    return KCShortPoint{static_cast<int16_t>(std::lround(point.x * factor)),
                        static_cast<int16_t>(std::lround(point.y * factor))};
}

bool SetWindowPosition(HWND window, KCShortPoint point) {
    return kvplat::SetWindowPos(window, nullptr, point.x, point.y, 0, 0,
                                kvplat::kSwpNoActivate | kvplat::kSwpNoZOrder | kvplat::kSwpNoSize);
}

int MakeResizable(HWND window) {
    kvplat::SetLastError(0);
    const auto style = static_cast<uint32_t>(kvplat::GetWindowLongPtr(window, kvplat::kGwlStyle));
    // A real style may read as 0, so the cleared last error is what tells a failure.
    if (kvplat::GetLastError() != 0)
        return -1;
    // A window with none of the caption, frame or box bits, such as a bare popup, is left
    // unchanged and counts as success.
    if (!(style & kFrameStyleBits))
        return 0;
    kvplat::SetWindowLongPtr(window, kvplat::kGwlStyle, static_cast<intptr_t>(style | kWsThickFrame));
    // SetWindowLongPtr returns the old style, which may be 0, so the last error decides again.
    return kvplat::GetLastError() == 0 ? 0 : -1;
}

}  // namespace PluginViewManager
KV_END_NAMESPACE
