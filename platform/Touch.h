// platform/Touch.h: touch input: touch windows, touch-input handles and the functions of
// the system's user library looked up by name.
//
// A touch message (kWmTouch) carries the number of inputs in wParam and a touch-input
// handle in lParam; GetTouchInputInfo reads the inputs and CloseTouchInputHandle frees
// the handle. Tests make touch messages with TestInjectTouch and check with
// TestOpenTouchHandles that every handle was closed.
//
// Errors: kErrInvalidHandle for a touch-input handle that names nothing,
// kErrInsufficientBuffer when fewer records are asked for than the handle holds is not
// an error (the first ones are given), kErrInvalidParameter for a wrong record size.
// Threads: any thread. Locks: one mutex of this file guards the handle table and the
// registered windows.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Windows.h"

namespace kvplat {

/// One touch input, laid out as the system's record (48 bytes; 40 in 32-bit processes). x and y are screen
/// coordinates in hundredths of a pixel.
struct TouchInput {
    int32_t x = 0, y = 0;
    uintptr_t source = 0;
    uint32_t id = 0;
    uint32_t flags = 0;
    uint32_t mask = 0;
    uint32_t time = 0;
    uintptr_t extraInfo = 0;
    uint32_t contactWidth = 0, contactHeight = 0;
};
static_assert(sizeof(TouchInput) == (sizeof(void*) == 8 ? 48 : 40));

enum : uint32_t {
    kTouchEventMove = 0x0001,
    kTouchEventDown = 0x0002,
    kTouchEventUp = 0x0004,
    kTouchEventInRange = 0x0008,
    kTouchEventPrimary = 0x0010,
    kTouchEventNoCoalesce = 0x0020,
    kTouchEventPalm = 0x0080,
};
enum : uint32_t { kTwfFineTouch = 1, kTwfWantPalm = 2 };
using TouchInputHandle = uintptr_t;

bool RegisterTouchWindow(WindowHandle window, uint32_t flags) noexcept;
bool UnregisterTouchWindow(WindowHandle window) noexcept;
/// IsTouchWindow: whether registered, and its flags.
bool IsTouchWindow(WindowHandle window, uint32_t* flags) noexcept;
/// GetTouchInputInfo: copies min(count, held) inputs; recordSize must be 48.
bool GetTouchInputInfo(TouchInputHandle handle, uint32_t count, TouchInput* inputs, int recordSize) noexcept;
bool CloseTouchInputHandle(TouchInputHandle handle) noexcept;

/// GetUser32Function: the named function of the system's user library ("user32.dll")
/// as the loader would give it: "RegisterTouchWindow", "UnregisterTouchWindow",
/// "GetTouchInputInfo", "CloseTouchInputHandle"; null for any other name and for the
/// touch functions while a test withholds them.
void* GetUser32Function(const char* name) noexcept;

// ----- Test hooks -----

/// TestWithholdTouchFunctions: makes GetUser32Function answer null for the touch
/// functions (as on a system without touch support) or gives them back.
void TestWithholdTouchFunctions(bool withhold) noexcept;
/// TestInjectTouch: stores the inputs under a new handle and posts kWmTouch (count,
/// handle) to the window; the handle, or 0 when the window is invalid.
TouchInputHandle TestInjectTouch(WindowHandle window, const std::vector<TouchInput>& inputs) noexcept;
/// TestOpenTouchHandles: how many touch-input handles are not closed yet.
size_t TestOpenTouchHandles() noexcept;
/// TestResetTouch: forgets every handle and registration.
void TestResetTouch() noexcept;

}  // namespace kvplat
