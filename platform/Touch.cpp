// platform/Touch.cpp: touch windows and touch-input handles.
#include "platform/Touch.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/Errors.h"

namespace kvplat {
namespace {

// Holds all touch bookkeeping. The two maps and the handle counter change only under mutex, while
// withheld is atomic and is read without the lock.
struct State {
    std::mutex mutex;
    std::map<TouchInputHandle, std::vector<TouchInput>> handles;  // guarded by mutex
    std::map<uintptr_t, uint32_t> windows;                        // guarded by mutex
    // Handles count up from 0x7000, so a new handle is never 0. TestInjectTouch can therefore use
    // 0 to report failure.
    TouchInputHandle next = 0x7000;                               // guarded by mutex
    std::atomic<bool> withheld{false};
};

State& S() {
    // Allocated once on first use and never deleted, so calls made late in the process still find
    // it.
    static State* s = new State;
    return *s;
}

// Registrations are keyed by the window handle's integer value.
uintptr_t Key(WindowHandle h) { return reinterpret_cast<uintptr_t>(h); }

}  // namespace

bool RegisterTouchWindow(WindowHandle window, uint32_t flags) noexcept {
    // The window is checked before the lock is taken; an invalid window is never recorded.
    if (!IsWindow(window)) {
        SetLastError(kErrInvalidWindowHandle);
        return false;
    }
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        // Registering the same window again overwrites its flags and does not add a second entry.
        S().windows[Key(window)] = flags;
        return true;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

bool UnregisterTouchWindow(WindowHandle window) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    // erase returns the number of entries removed; 0 means the window was not registered.
    if (!S().windows.erase(Key(window))) {
        SetLastError(kErrInvalidWindowHandle);
        return false;
    }
    return true;
}

bool IsTouchWindow(WindowHandle window, uint32_t* flags) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().windows.find(Key(window));
    // A window that was registered but is no longer valid answers false, and its entry stays in
    // the map.
    if (it == S().windows.end() || !IsWindow(window))
        return false;
    if (flags)
        *flags = it->second;
    return true;
}

bool GetTouchInputInfo(TouchInputHandle handle, uint32_t count, TouchInput* inputs, int recordSize) noexcept {
    // A null buffer is allowed only when count is 0, which checks the handle without copying
    // anything.
    if (recordSize != static_cast<int>(sizeof(TouchInput)) || (!inputs && count)) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().handles.find(handle);
    if (it == S().handles.end()) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    // Copies the first min(count, held) records. For example, count 2 on a handle holding 5 inputs
    // copies 2 and still succeeds; the handle stays open.
    size_t n = std::min<size_t>(count, it->second.size());
    if (n)
        std::memcpy(inputs, it->second.data(), n * sizeof(TouchInput));
    return true;
}

bool CloseTouchInputHandle(TouchInputHandle handle) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    // Closing removes the handle, so a second close of the same handle fails with
    // kErrInvalidHandle.
    if (!S().handles.erase(handle)) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    return true;
}

void* GetUser32Function(const char* name) noexcept {
    if (!name)
        return nullptr;
    // Read once per call, so a single lookup answers consistently even if a test toggles
    // withholding meanwhile.
    const bool touch = !S().withheld.load();
    struct Entry {
        const char* name;
        void* function;
    };
    // Built once, on the first call, and shared by every call after it.
    static const Entry kTable[] = {
        {"RegisterTouchWindow", reinterpret_cast<void*>(&RegisterTouchWindow)},
        {"UnregisterTouchWindow", reinterpret_cast<void*>(&UnregisterTouchWindow)},
        {"GetTouchInputInfo", reinterpret_cast<void*>(&GetTouchInputInfo)},
        {"CloseTouchInputHandle", reinterpret_cast<void*>(&CloseTouchInputHandle)},
    };
    for (const Entry& e : kTable)
        if (std::strcmp(e.name, name) == 0)
            return touch ? e.function : nullptr;
    SetLastError(kErrProcNotFound);
    return nullptr;
}

void TestWithholdTouchFunctions(bool withhold) noexcept { S().withheld = withhold; }

TouchInputHandle TestInjectTouch(WindowHandle window, const std::vector<TouchInput>& inputs) noexcept {
    TouchInputHandle h = 0;
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        // The handle is stored before the message is posted, so the window can read it as soon as
        // the message arrives.
        h = S().next++;
        S().handles[h] = inputs;
    } catch (const std::exception&) {
        return 0;
    }
    // The post runs outside the lock, with wParam as the input count and lParam as the handle. On
    // failure the stored handle is removed, so TestOpenTouchHandles does not count it.
    if (!PostMessage(window, 0x0240 /* WM_TOUCH */, inputs.size(), static_cast<LParam>(h))) {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().handles.erase(h);
        return 0;
    }
    return h;
}

size_t TestOpenTouchHandles() noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().handles.size();
}

// next is not reset, so handles keep increasing across resets and an old handle never names a new
// one.
void TestResetTouch() noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().handles.clear();
    S().windows.clear();
    S().withheld = false;
}

}  // namespace kvplat
