// platform/SendInput.h: synthesized keyboard input and the asynchronous key state.
//
// SendInput plays keyboard inputs as the keyboard would make them on the calling
// thread (TestPressKey of Input.h: the key state changes, the thread's keyboard hooks
// run, and the key message goes to the focus window unless a hook swallows it).
//
// Errors: kErrInvalidParameter for a bad record size or a kind of input other than the
// keyboard's; kErrAccessDenied while a test blocks input (TestBlockSendInput).
// Threads: any thread.
#pragma once
#include <cstdint>

namespace kvplat {

enum : uint32_t { kInputMouse = 0, kInputKeyboard = 1, kInputHardware = 2 };
enum : uint32_t { kKeyEventfExtendedKey = 0x0001, kKeyEventfKeyUp = 0x0002, kKeyEventfUnicode = 0x0004 };

/// KEYBDINPUT inside INPUT (40 bytes on 64-bit Windows, 28 on 32-bit: the union is as
/// large as its mouse member).
struct KeyboardInput {
    uint16_t virtualKey = 0;
    uint16_t scanCode = 0;
    uint32_t flags = 0;
    uint32_t time = 0;
    uintptr_t extraInfo = 0;
};
struct InputRecord {
    uint32_t type = kInputKeyboard;
    union {
        KeyboardInput keyboard{};
        uint8_t mouse[sizeof(void*) == 8 ? 32 : 24];
    };
};
static_assert(sizeof(InputRecord) == (sizeof(void*) == 8 ? 40 : 28));

/// SendInput: plays count keyboard inputs in order; the number played (0 on failure).
uint32_t SendInput(uint32_t count, const InputRecord* inputs, int size) noexcept;

/// GetAsyncKeyState: negative while the key is down (bit 15).
int16_t GetAsyncKeyState(int virtualKey) noexcept;

/// TestBlockSendInput: while blocked, SendInput plays nothing and fails.
void TestBlockSendInput(bool blocked) noexcept;

}  // namespace kvplat
