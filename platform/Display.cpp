// platform/Display.cpp: the choice of a display, and the queries of Display.h.
#include "platform/Display.h"

#include <atomic>
#include <mutex>

#include "platform/DisplayBackend.h"

namespace kvplat {

namespace {
std::atomic<DisplayBackend* (*)()> gOpener{nullptr};
std::atomic<DisplayBackend*> gBackend{nullptr};
std::once_flag gOnce;
std::atomic<bool> gDecided{false};
}  // namespace

void SetDisplayOpener(DisplayBackend* (*opener)()) noexcept { gOpener.store(opener); }

DisplayBackend* ActiveDisplay() noexcept {
    std::call_once(gOnce, [] {
        if (auto opener = gOpener.load())
            gBackend.store(opener());
        gDecided.store(true);
    });
    return gBackend.load();
}

DisplayBackend* ActiveDisplayIfOpened() noexcept { return gDecided.load() ? gBackend.load() : nullptr; }

bool IsDisplayed() noexcept { return ActiveDisplay() != nullptr; }

void* NativeDisplay() noexcept {
    DisplayBackend* b = ActiveDisplay();
    return b ? b->Display() : nullptr;
}

uintptr_t NativeWindowOf(WindowHandle window) noexcept {
    DisplayBackend* b = ActiveDisplayIfOpened();
    return b ? b->NativeOf(window) : 0;
}

WindowHandle WindowFromNative(uintptr_t native) noexcept {
    DisplayBackend* b = ActiveDisplayIfOpened();
    return b ? b->FromNative(native) : nullptr;
}

}  // namespace kvplat
