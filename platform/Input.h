// platform/Input.h: keyboard and mouse input state: key states, virtual-key
// translation, thread keyboard hooks, the extra information of the current message and
// the wheel setting, with the hooks through which tests press keys.
//
// Input comes from tests (and, with a display, from the X11 backend): TestPressKey runs
// the calling thread's keyboard hooks and, unless one swallows the key, posts the key
// message to the focus window; the key state follows every press and release.
//
// Errors: kErrInvalidHookFilter for a hook kind other than the keyboard's,
// kErrHookNotInstalled for a handle that names no hook.
// Threads: any thread. Locks: one mutex of this file guards the key states and the hook
// list; no hook procedure is called with it held.
#pragma once
#include <cstdint>

#include "platform/Windows.h"

namespace kvplat {

/// Keyboard and mouse messages (Windows numbering).
enum : uint32_t {
    kWmActivate = 0x0006,
    kWmActivateApp = 0x001C,
    kWmCancelMode = 0x001F,
    kWmGetMinMaxInfo = 0x0024,
    kWmDrawItem = 0x002B,
    kWmMeasureItem = 0x002C,
    kWmSetIcon = 0x0080,
    kWmKeyDown = 0x0100,
    kWmKeyUp = 0x0101,
    kWmChar = 0x0102,
    kWmSysKeyDown = 0x0104,
    kWmSysKeyUp = 0x0105,
    kWmCommand = 0x0111,
    kWmInitMenuPopup = 0x0117,
    kWmCtlColorEdit = 0x0133,
    kWmMouseMove = 0x0200,
    kWmLButtonDown = 0x0201,
    kWmLButtonUp = 0x0202,
    kWmLButtonDblClk = 0x0203,
    kWmRButtonDown = 0x0204,
    kWmRButtonUp = 0x0205,
    kWmRButtonDblClk = 0x0206,
    kWmMButtonDown = 0x0207,
    kWmMButtonUp = 0x0208,
    kWmMouseWheel = 0x020A,
    kWmMouseHWheel = 0x020E,
    kWmSizing = 0x0214,
    kWmDeviceChange = 0x0219,
    kWmTouch = 0x0240,
    kWmMouseHover = 0x02A1,
    kWmMouseLeave = 0x02A3,
    kWmDpiChanged = 0x02E0,
    kWmGetDpiScaledSize = 0x02E4,
};

/// Virtual keys used by the system (Windows numbering).
enum : int {
    kVkBack = 0x08,
    kVkTab = 0x09,
    kVkClear = 0x0C,
    kVkReturn = 0x0D,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkMenu = 0x12,
    kVkEscape = 0x1B,
    kVkSpace = 0x20,
    kVkPrior = 0x21,
    kVkNext = 0x22,
    kVkEnd = 0x23,
    kVkHome = 0x24,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkDelete = 0x2E,
    kVkHelp = 0x2F,
    kVkLWin = 0x5B,
    kVkRWin = 0x5C,
    kVkNumpad0 = 0x60,
    kVkF1 = 0x70,
    kVkF13 = 0x7C,
    kVkF15 = 0x7E,
};

/// GetKeyState: negative while the key is down (bit 15), bit 0 its toggle.
int16_t GetKeyState(int virtualKey) noexcept;

enum : uint32_t { kMapVkVkToVsc = 0, kMapVkVscToVk = 1, kMapVkVkToChar = 2 };
/// MapVirtualKey: kMapVkVkToChar gives the unshifted character of a key of the US layout
/// ('A'-'Z' upper case, digits, space, the keypad digits and operators, the OEM
/// punctuation, 8, 9, 13 and 27 for Backspace, Tab, Enter and Escape), 0 for others.
uint32_t MapVirtualKey(uint32_t code, uint32_t mapType) noexcept;

// ----- Keyboard hooks -----

enum : int { kWhKeyboard = 2, kWhCbt = 5 };
enum : int { kHcAction = 0, kHcNoRemove = 3 };
/// CBT hook codes: a window is about to be activated (wParam the window).
enum : int { kHcbtActivate = 5 };
using HookHandle = uintptr_t;  // 0 is none
/// A keyboard hook: code, virtual key, key-stroke flags (bit 31 set for a release).
using HookProc = LResult (*)(int code, WParam wParam, LParam lParam);

/// SetWindowsHookEx: a keyboard (kWhKeyboard) or computer-based-training (kWhCbt) hook
/// for the thread (0: the calling thread); the newest hook of a kind runs first. 0 with
/// kErrInvalidHookFilter for other kinds.
HookHandle SetWindowsHookEx(int kind, HookProc proc, const void* module, uint32_t threadId) noexcept;
/// UnhookWindowsHookEx: removes it; false with kErrHookNotInstalled when there is none.
bool UnhookWindowsHookEx(HookHandle hook) noexcept;
/// CallNextHookEx: inside a hook, runs the next hook of the chain as it stood when the key
/// stroke began (the handle is not needed, as on Windows); 0 after the last.
LResult CallNextHookEx(HookHandle hook, int code, WParam wParam, LParam lParam);
/// RunCbtHooks: runs the calling thread's CBT hooks with an event (the window system
/// does, e.g. kHcbtActivate before it activates a message box); their answer (non-zero:
/// prevent it).
LResult RunCbtHooks(int code, WParam wParam, LParam lParam);
/// The number of keyboard hooks of a thread (0: the calling one).
int TestKeyboardHookCount(uint32_t threadId = 0) noexcept;

// ----- Current message information and settings -----

/// GetMessageExtraInfo: the extra information of the calling thread's current input
/// message (0 unless a test set it).
intptr_t GetMessageExtraInfo() noexcept;
/// TestSetMessageExtraInfo: sets it; returns the previous value.
intptr_t TestSetMessageExtraInfo(intptr_t value) noexcept;

enum : uint32_t { kSpiGetWheelScrollLines = 0x0068, kSpiSetWheelScrollLines = 0x0069 };
/// SystemParametersInfo: kSpiGetWheelScrollLines writes the wheel setting (3 by default;
/// 0xFFFFFFFF scrolls by pages) to *out as a uint32; kSpiSetWheelScrollLines sets it from
/// uiParam. False (kErrInvalidParameter) for other actions.
bool SystemParametersInfo(uint32_t action, uint32_t uiParam, void* out, uint32_t winIni) noexcept;

// ----- Input from the desktop -----

/// KeyStroke: a key stroke as the keyboard makes it on the calling thread: the key state
/// changes, the thread's keyboard hooks run with kHcAction, and unless one answers
/// non-zero the message (kWmKeyDown/kWmKeyUp, or the system forms when Alt is down or the
/// key is Alt) is posted to the focus window. Returns whether the key was delivered.
bool KeyStroke(int virtualKey, bool down) noexcept;

/// MouseKeyFlags: the MK_ flags of a mouse message from the key states (Shift 4,
/// Control 8) and the given button bits (left 1, right 2, middle 0x10).
uint32_t MouseKeyFlags(uint32_t buttons) noexcept;

// ----- Test input -----

/// TestSetKeyDown: sets a key's down state without any message (0 for all keys up).
void TestSetKeyDown(int virtualKey, bool down) noexcept;
void TestReleaseAllKeys() noexcept;

/// TestPressKey: KeyStroke, for tests.
bool TestPressKey(int virtualKey, bool down) noexcept;

/// TestResetInput: all keys up, no hooks, extra information 0, wheel setting 3.
void TestResetInput() noexcept;

}  // namespace kvplat
