// platform/SendInput.cpp: synthesized keyboard input.
#include "platform/SendInput.h"

#include <atomic>

#include "platform/Errors.h"
#include "platform/Input.h"

namespace kvplat {

namespace {
// Set only by TestBlockSendInput; while it is true, every SendInput call fails with
// kErrAccessDenied before any record is played.
std::atomic<bool> gBlocked{false};
}

uint32_t SendInput(uint32_t count, const InputRecord* inputs, int size) noexcept {
    // The caller must pass sizeof(InputRecord), which is 40 on 64-bit and 28 on 32-bit; any other
    // size fails before any record is played.
    if (!inputs || size != static_cast<int>(sizeof(InputRecord))) {
        SetLastError(kErrInvalidParameter);
        return 0;
    }
    if (gBlocked.load()) {
        SetLastError(kErrAccessDenied);
        return 0;
    }
    uint32_t played = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The first non-keyboard or Unicode record stops the loop. For example, with three records
        // whose second is a mouse record, the call returns 1 and the first key has already been
        // played.
        if (inputs[i].type != kInputKeyboard || (inputs[i].keyboard.flags & kKeyEventfUnicode)) {
            SetLastError(kErrInvalidParameter);
            return played;
        }
        // The key goes down unless the key-up flag is set. The scan code, time and extra info are
        // ignored.
        TestPressKey(inputs[i].keyboard.virtualKey, !(inputs[i].keyboard.flags & kKeyEventfKeyUp));
        ++played;
    }
    return played;
}

int16_t GetAsyncKeyState(int virtualKey) noexcept {
    // Only bit 15 of GetKeyState survives, so the result is 0x8000 (negative) while the key is
    // down and 0 otherwise.
    return static_cast<int16_t>(GetKeyState(virtualKey) & static_cast<int16_t>(0x8000));
}

void TestBlockSendInput(bool blocked) noexcept { gBlocked = blocked; }

}  // namespace kvplat
