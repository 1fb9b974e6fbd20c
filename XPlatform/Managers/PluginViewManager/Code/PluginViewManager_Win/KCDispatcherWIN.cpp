// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCDispatcherWIN.cpp:
// Windows messages to view events.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCDispatcherWIN.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "XPlatform/Managers/PluginViewManager/Code/PVMCodes.h"
#include "platform/Paint.h"
#include "platform/WindowExtras.h"
#include "shell/api/PluginTouchPoint.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

namespace {

// The key codes of the Windows virtual keys.
struct KeyTable {
    // Indexed by Windows virtual-key code; entries the constructor leaves unset stay 0, which
    // callers receive as "no key code".
    int32_t codes[256] = {};
    KeyTable() {
        codes[27] = ePVMKeyEscape;
        codes[8] = ePVMKeyBackspace;
        codes[9] = ePVMKeyTab;
        codes[13] = ePVMKeyEnter;
        codes[12] = ePVMKeyClear;
        codes[38] = ePVMKeyArrowUp;
        codes[40] = ePVMKeyArrowDown;
        codes[37] = ePVMKeyArrowLeft;
        codes[39] = ePVMKeyArrowRight;
        codes[47] = ePVMKeyHelp;
        codes[36] = ePVMKeyHome;
        codes[33] = ePVMKeyPageUp;
        codes[34] = ePVMKeyPageDown;
        codes[46] = ePVMKeyDelete;
        codes[35] = ePVMKeyEnd;
        // Fills 15 consecutive slots starting at 112 with consecutive key codes starting at
        // ePVMKeyF1, so this relies on the ePVMKeyF constants being contiguous.
        for (int i = 0; i < 15; ++i)
            codes[112 + i] = ePVMKeyF1 + i;
        // The same for the 10 keypad digits at 96..105, which relies on ePVMKeyPad0 onward being
        // contiguous.
        for (int i = 0; i < 10; ++i)
            codes[96 + i] = ePVMKeyPad0 + i;
        codes[32] = ePVMKeySpace;
    }
};
// Built once during static initialization and only read afterwards, through
// MapVirtualKeyToKeyCode.
const KeyTable kWindowsKeys;

// Holds the Alt keyboard hook handle, 0 when no hook is installed; it is read by the hook
// procedure itself and cleared by exchange, so the hook is unhooked at most once.
std::atomic<kvplat::HookHandle> gAltHook{0};

// Sign-extends the low word so that negative coordinates stay negative; for lParam 0x0005FFFE,
// Low16 gives -2 and High16 gives 5.
float Low16(int64_t v) { return static_cast<float>(static_cast<int16_t>(v & 0xFFFF)); }
float High16(int64_t v) { return static_cast<float>(static_cast<int16_t>((v >> 16) & 0xFFFF)); }

}  // namespace

// The list is a count byte, then count entries of a 4-byte length followed by that many bytes,
// then one trailing byte. For count 2 with lengths 3 and 5, the size is 1 + 7 + 9 + 1 = 18.
size_t GetDropListSize(const uint8_t* list) {
    if (!list || list[0] == 0)
        return 0;
    size_t size = 1;
    for (unsigned i = 0; i < list[0]; ++i) {
        uint32_t length;
        // Uses memcpy because the length fields sit at arbitrary, unaligned offsets.
        std::memcpy(&length, list + size, 4);
        size += 4 + static_cast<size_t>(length);
    }
    return size + 1;
}

int32_t MapVirtualKeyToKeyCode(uint32_t virtualKey, int selector) {
    // Selector 0 is the only table, and the check on the key also keeps the index inside the 256
    // entries.
    if (selector != 0 || virtualKey > 255)
        return 0;
    return kWindowsKeys.codes[virtualKey];
}

// ---- keyboard hook ---------------------------------------------------------------------

kvplat::LResult AltKeyHookProc(int code, kvplat::WParam wParam, kvplat::LParam lParam) {
    // Only Alt (menu key) messages that the hook is allowed to act on are handled here; all other
    // keys pass straight down the hook chain.
    if ((code == kvplat::kHcAction || code == kvplat::kHcNoRemove) && wParam == kvplat::kVkMenu) {
        // Bit 31 of a keyboard hook's lParam is the transition state, so a clear bit means
        // key-down; returning nonzero swallows it.
        if (!(static_cast<uint32_t>(lParam) & 0x80000000u))
            return 1;  // an Alt key-down goes to nobody
        // At the Alt key-up the hook removes itself. The exchange ensures that a concurrent
        // RemoveAltKeyHook cannot unhook the same handle a second time.
        kvplat::HookHandle h = gAltHook.exchange(0);
        if (h)
            kvplat::UnhookWindowsHookEx(h);
        // Passes the key-up on using the handle that was just taken out, so the key-up itself is
        // not swallowed.
        return kvplat::CallNextHookEx(h, code, wParam, lParam);
    }
    return kvplat::CallNextHookEx(gAltHook.load(), code, wParam, lParam);
}

void InstallAltKeyHook() {
    // Installs at most once; while a hook exists, further system key-downs do nothing here.
    if (gAltHook.load())
        return;
    // Called from the WM_SYSKEYDOWN path in HandleNativeMessage, so the hook starts swallowing Alt
    // key-downs only after the first one has already been dispatched.
    gAltHook = kvplat::SetWindowsHookEx(kvplat::kWhKeyboard, &AltKeyHookProc, nullptr, 0);
}

void RemoveAltKeyHook() {
    if (kvplat::HookHandle h = gAltHook.exchange(0))
        kvplat::UnhookWindowsHookEx(h);
}

bool IsAltKeyHookInstalled() { return gAltHook.load() != 0; }

// ---- the dispatcher ---------------------------------------------------------------------

bool KCDispatcherWIN::OnFocusLost() { return Event(ePVMFocusLost); }

// Updates the set of active touch ids even when no callback is registered, because MouseDown
// consults that set to refuse mouse presses while a finger is down.
bool KCDispatcherWIN::HandleTouchList(Utils::KCStMemObj& touchList) {
    const size_t n = TouchPointCount(touchList);
    const auto* points = static_cast<const PluginTouchPoint*>(touchList.GetPtr());
    for (size_t i = 0; i < n; ++i) {
        // A down or long-press adds the id, and an up removes it; inserting an id that is already
        // present changes nothing.
        if (points[i].flags & (kTouchDown | kTouchLongPress))
            mActiveTouches.insert(points[i].id);
        else if (points[i].flags & kTouchUp)
            mActiveTouches.erase(points[i].id);
    }
    if (!mCallback)
        return false;
    return Call(ePVMTouch, &touchList);
}

void KCDispatcherWIN::SetButtons(bool right, uint8_t value) {
    // Clears first so that only one button is ever marked: index 2 for the right button and index
    // 0 for the left.
    mEvent.ClearButtons();
    mEvent.SetMouseButton(right ? 2 : 0, value);
}

void KCDispatcherWIN::SetPositionFromLParam(int64_t lParam) { mEvent.SetMousePosition(Low16(lParam), High16(lParam)); }

// Builds a complete mouse-down event from the message, and may turn it into an immediate mouse-up
// if the handler asks for a release.
bool KCDispatcherWIN::MouseDown(KCNativeMessage& m, bool right) {
    const uint8_t* b = mEvent.GetMouseButtons();
    // Refuses the press while any touch is active, or while the other button is already held (b[2]
    // is right and b[0] is left, as written by SetButtons).
    if (!mActiveTouches.empty() || (!right && b[2]) || (right && b[0]))
        return false;
    mEvent.SetClickCount(1);
    SetPositionFromLParam(m.lParam);
    KTPoint p = mEvent.GetMousePosition();
    mEvent.SetMouseDownPosition(p.h, p.v);
    mEvent.ReadModifiers();
    mEvent.SetSecondaryDelta(0, 0);
    SetButtons(right, 1);
    mEvent.SetKeyCode(0);
    bool handled = Event(ePVMMouseDown);
    // The handler may have destroyed the window; the release request is honoured only if the
    // window still exists, and it is cleared first so that it cannot fire twice.
    if (kvplat::IsWindow(m.window) && mEvent.GetReleaseRequest()) {
        mEvent.SetReleaseRequest(false);
        return MouseUp(m, right);
    }
    return handled;
}

bool KCDispatcherWIN::MouseUp(KCNativeMessage& m, bool) {
    mEvent.SetKeyCode(0);
    SetPositionFromLParam(m.lParam);
    mEvent.ReadModifiers();
    mEvent.SetSecondaryDelta(0, 0);
    bool handled = Event(ePVMMouseUp);
    // Resetting the click count and the buttons after the event means that later mouse moves carry
    // no button.
    mEvent.SetClickCount(0);
    mEvent.ClearButtons();
    return handled;
}

// Skips the touch and held-button checks made by MouseDown, and reports the second click as
// another mouse-down with a click count of 2.
bool KCDispatcherWIN::DoubleClick(KCNativeMessage& m, bool right) {
    mEvent.SetClickCount(2);
    SetPositionFromLParam(m.lParam);
    KTPoint p = mEvent.GetMousePosition();
    mEvent.SetMouseDownPosition(p.h, p.v);
    mEvent.ReadModifiers();
    SetButtons(right, 1);
    return Event(ePVMMouseDown);
}

bool KCDispatcherWIN::Cancel(KCNativeMessage&) {
    const uint8_t* b = mEvent.GetMouseButtons();
    // With no button held there is nothing to cancel, so no mouse-up is sent.
    if (!b[0] && !b[1] && !b[2])
        return false;
    // Replaces the stored lParam with the largest 16-bit coordinates and sets the event position
    // to kNoPosition, so handlers cannot read a real location from this mouse-up.
    mEvent.NativeMessage().lParam = (32767 << 16) | 32767;
    mEvent.SetKeyCode(0);
    mEvent.SetMousePosition(kNoPosition, kNoPosition);
    mEvent.ReadModifiers();
    mEvent.SetSecondaryDelta(0, 0);
    bool handled = Event(ePVMMouseUp);
    mEvent.SetClickCount(0);
    mEvent.ClearButtons();
    return handled;
}

bool KCDispatcherWIN::Wheel(KCNativeMessage& m) {
    // Stays 3 if SystemParametersInfo fails to write a value.
    uint32_t lines = 3;
    kvplat::SystemParametersInfo(kvplat::kSpiGetWheelScrollLines, 0, &lines, 0);
    // One notch is 120 units and the division truncates: a high word of 0xFF88 (-120) gives -1,
    // and a partial delta of 60 gives 0.
    int32_t delta = static_cast<int16_t>((m.wParam >> 16) & 0xFFFF) / 120;
    // All-ones is the page-scroll setting, which is reported as 10 times the notch count.
    if (lines == 0xFFFFFFFFu)
        delta *= 10;
    // Wheel messages carry screen coordinates; they are converted to client coordinates, and the
    // point falls back to 0,0 if that fails.
    kvplat::Point p{static_cast<int32_t>(Low16(m.lParam)), static_cast<int32_t>(High16(m.lParam))};
    if (!kvplat::ScreenToClient(m.window, &p))
        p = {0, 0};
    mEvent.SetWheelDelta(delta);
    mEvent.SetMousePosition(static_cast<float>(p.x), static_cast<float>(p.y));
    mEvent.SetSecondaryDelta(0, 0);
    mEvent.ReadModifiers();
    // A set modifier at index 2 makes the wheel horizontal (0); otherwise it is vertical (1).
    mEvent.SetWheelVertical(mEvent.GetModifiers()[2] ? 0 : 1);
    return Event(ePVMWheel);
}

bool KCDispatcherWIN::Key(KCNativeMessage& m, int32_t code) {
    const uint32_t vk = static_cast<uint32_t>(m.wParam & 0xFFFF);
    mEvent.ReadModifiers();
    mEvent.SetKeyCode(MapVirtualKeyToKeyCode(vk, 0));
    // Only the low byte of the mapped character is kept, so characters above 255 are truncated.
    mEvent.SetCharacter(static_cast<uint8_t>(kvplat::MapVirtualKey(vk, kvplat::kMapVkVkToChar) & 0xFF));
    return Event(code);
}

bool KCDispatcherWIN::Paint(KCNativeMessage& m) {
    kvplat::Rect r;
    // The rect must be read before BeginPaint, which validates the update region. With no update
    // region, the previous rect is kept.
    if (kvplat::GetUpdateRect(m.window, &r, false))
        mEvent.Rect().Set(static_cast<short>(r.top), static_cast<short>(r.left), static_cast<short>(r.bottom),
                          static_cast<short>(r.right));
    kvplat::PaintStruct ps;
    kvplat::BeginPaint(m.window, &ps);
    bool handled = Event(ePVMPaint);
    kvplat::EndPaint(m.window, &ps);
    return handled;
}

// Lets the handler adjust the proposed client size, then rewrites the proposed window rect from
// the result, anchored at the current top-left corner.
bool KCDispatcherWIN::Sizing(KCNativeMessage& m) {
    auto* proposed = reinterpret_cast<kvplat::Rect*>(m.lParam);
    if (!proposed)
        return false;
    const auto style = static_cast<uint32_t>(kvplat::GetWindowLongPtr(m.window, kvplat::kGwlStyle));
    const auto exStyle = static_cast<uint32_t>(kvplat::GetWindowLongPtr(m.window, kvplat::kGwlExStyle));
    kvplat::Rect current;
    kvplat::GetWindowRect(m.window, &current);
    KURect<short>& r = mEvent.Rect();
    // Keeps the event rect's own top and left and applies only the proposed size; a proposal 400
    // wide gives r.right = r.left + 400.
    r.bottom = static_cast<short>(r.top + static_cast<short>(proposed->bottom - proposed->top));
    r.right = static_cast<short>(r.left + static_cast<short>(proposed->right - proposed->left));
    bool handled = Event(ePVMSizing);
    // Uses r after the handler has run, so any change the handler made to r decides the final
    // size. AdjustWindowRectEx then grows the client size by the frame size for this style.
    kvplat::Rect grown{0, 0, r.Width(), r.Height()};
    kvplat::AdjustWindowRectEx(&grown, style, false, exStyle);
    *proposed = {current.left, current.top, current.left + (grown.right - grown.left),
                 current.top + (grown.bottom - grown.top)};
    return handled;
}

bool KCDispatcherWIN::DragOver(KCNativeMessage& m) {
    const auto* list = reinterpret_cast<const uint8_t*>(m.wParam);
    mEvent.SetKeyCode(0);
    SetPositionFromLParam(m.lParam);
    mEvent.ReadModifiers();
    mEvent.SetSecondaryDelta(0, 0);
    // Zeroed so that the accept flag in the last byte starts cleared; the list is copied only up
    // to kDragReplyAcceptOffset, so the copy never reaches that flag.
    auto* reply = static_cast<uint8_t*>(std::calloc(1, kDragReplySize));
    if (!reply)
        return false;
    // The list never reaches the accept flag: a well-formed one is at most 130,431 bytes.
    const size_t size = std::min(GetDropListSize(list), kDragReplyAcceptOffset);
    if (size)
        std::memcpy(reply, list, size);
    // The payload holds the reply pointer itself (sizeof reply is the size of a pointer), so the
    // handler writes into the same block.
    mEvent.SetPayloadKind(1);
    (void)mEvent.Payload().Assign(&reply, sizeof reply);
    bool handled = Event(ePVMDragOver);
    if (handled) {
        // When the message is handled, the block is handed to the sender through the result and is
        // not freed here.
        m.result = reinterpret_cast<int64_t>(reply);
    } else {
        std::free(reply);  // nobody would read or free it
        m.result = 0;
    }
    mEvent.SetClickCount(0);
    mEvent.ClearButtons();
    return handled;
}

bool KCDispatcherWIN::Drop(KCNativeMessage& m) {
    const auto* list = reinterpret_cast<const uint8_t*>(m.wParam);
    mEvent.SetKeyCode(0);
    // Unlike DragOver, Drop copies the whole list into the payload; a null list gives a size of 0.
    SetPositionFromLParam(m.lParam);
    mEvent.ReadModifiers();
    mEvent.SetSecondaryDelta(0, 0);
    (void)mEvent.Payload().Assign(list, GetDropListSize(list));
    mEvent.SetPayloadKind(1);
    bool handled = Event(ePVMDrop);
    mEvent.SetClickCount(0);
    mEvent.ClearButtons();
    return handled;
}

bool KCDispatcherWIN::HandleNativeMessage(KCNativeMessage& m) {
    if (!mCallback)
        return false;
    // The event carries a copy of the raw message, which handlers and Cancel read or modify
    // instead of the caller's message.
    KCNativeMessage& copy = mEvent.NativeMessage();
    copy.window = m.window;
    copy.message = m.message;
    copy.wParam = m.wParam;
    copy.lParam = m.lParam;
    using namespace kvplat;
    // Only the low 16 bits select the case, so the private kPVMMsg codes must fit in 16 bits.
    switch (m.message & 0xFFFF) {
    case kWmSize:
        // A size message is reported as handled without any event being sent.
        return true;
    case kWmActivate:
        // A low word of 0 means deactivation. Activation is not reported and returns false.
        return (m.wParam & 0xFFFF) == 0 ? Event(ePVMDeactivated) : false;
    case kWmKillFocus:
        return OnFocusLost();
    case kWmPaint:
        return Paint(m);
    case kWmClose:
        return Event(ePVMClose);
    case kWmCancelMode:
        return Cancel(m);
    case kWmKeyDown:
        return Key(m, ePVMKeyDown);
    case kWmKeyUp:
    case kWmSysKeyUp:
        return Key(m, ePVMKeyUp);
    case kWmSysKeyDown:
        // Installed before the key event so that the following Alt key-downs are swallowed until
        // Alt is released.
        InstallAltKeyHook();
        return Key(m, ePVMKeyDown);
    case kWmCommand:
        // A nonzero high word comes from a control notification or an accelerator and is left to
        // default handling; only menu commands become events.
        if ((m.wParam >> 16) & 0xFFFF)
            return false;
        mEvent.ReadModifiers();
        mEvent.SetCommandID(static_cast<int16_t>(m.wParam & 0xFFFF));
        return Event(ePVMMenuCommand);
    case kWmInitMenuPopup:
        mEvent.SetNativeHandle(reinterpret_cast<void*>(m.wParam));
        return Event(ePVMMenuPopup);
    case kWmMouseMove:
        SetPositionFromLParam(m.lParam);
        mEvent.ReadModifiers();
        mEvent.SetSecondaryDelta(0, 0);
        return Event(ePVMMouseMove);
    case kWmLButtonDown:
    case kWmRButtonDown:
        // Focus moves to the window before the press is dispatched, even if MouseDown then refuses
        // it.
        SetFocus(m.window);
        return MouseDown(m, (m.message & 0xFFFF) == kWmRButtonDown);
    case kWmLButtonUp:
    case kWmRButtonUp:
        return MouseUp(m, (m.message & 0xFFFF) == kWmRButtonUp);
    case kWmLButtonDblClk:
    case kWmRButtonDblClk:
        return DoubleClick(m, (m.message & 0xFFFF) == kWmRButtonDblClk);
    case kWmMouseWheel:
        return Wheel(m);
    case kWmSizing:
        return Sizing(m);
    case kWmDeviceChange:
        return Event(ePVMDeviceChange);
    case kWmDpiChanged: {
        // The high word of wParam is the new DPI, taken relative to 96; for example, 144 gives a
        // factor of 1.5.
        double factor = static_cast<double>((m.wParam >> 16) & 0xFFFF) / 96.0;
        return Call(ePVMDpiChanged, &factor);
    }
    case kPVMMsgUser:
        return Event(ePVMUserMessage);
    case kPVMMsgViewSizeChanged:
        return Event(ePVMViewSizeNotice);
    case kPVMMsgDragOver:
        return DragOver(m);
    case kPVMMsgDrop:
        return Drop(m);
    default:
        return false;
    }
}

}  // namespace PluginViewManager
KV_END_NAMESPACE
