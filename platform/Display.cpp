// platform/Display.cpp: the choice of a display, and the queries of Display.h.
#include "platform/Display.h"

#include <atomic>
#include <mutex>

#include "platform/DisplayBackend.h"
#include "platform/Paint.h"

namespace kvplat {

namespace {
// The opener is read only on the first ActiveDisplay call, so registering one after that has no
// effect.
std::atomic<DisplayBackend* (*)()> gOpener{nullptr};
std::atomic<DisplayBackend*> gBackend{nullptr};
std::once_flag gOnce;
std::atomic<bool> gDecided{false};
}  // namespace

void SetDisplayOpener(DisplayBackend* (*opener)()) noexcept { gOpener.store(opener); }

DisplayBackend* ActiveDisplay() noexcept {
    // call_once runs the opener at most once, even when it returns null, so a failed open is never
    // retried. gDecided is stored after gBackend, so once it reads true the backend pointer is
    // final.
    std::call_once(gOnce, [] {
        if (auto opener = gOpener.load())
            gBackend.store(opener());
        gDecided.store(true);
    });
    return gBackend.load();
}

// This never runs the opener: before the decision it returns null even when an opener is
// registered.
DisplayBackend* ActiveDisplayIfOpened() noexcept { return gDecided.load() ? gBackend.load() : nullptr; }

void DisplayFill(WindowHandle w, const Rect& r, uint32_t rgb) {
    if (DisplayBackend* d = ActiveDisplayIfOpened())
        d->FillRect(w, r, rgb);
}

void DisplayText(WindowHandle w, int32_t x, int32_t y, const std::string& text, uint32_t rgb) {
    if (DisplayBackend* d = ActiveDisplayIfOpened())
        d->DrawText(w, x, y, text, rgb);
}

// Four one-pixel strips just inside r, with the corners painted twice: for r {0, 0, 10, 5} the
// rows y 0 and y 4 and the columns x 0 and x 9.
void DisplayFrame(WindowHandle w, const Rect& r, uint32_t rgb) {
    DisplayFill(w, {r.left, r.top, r.right, r.top + 1}, rgb);
    DisplayFill(w, {r.left, r.bottom - 1, r.right, r.bottom}, rgb);
    DisplayFill(w, {r.left, r.top, r.left + 1, r.bottom}, rgb);
    DisplayFill(w, {r.right - 1, r.top, r.right, r.bottom}, rgb);
}

void DisplayPaintFlat(WindowHandle w, uint32_t rgb) {
    PaintStruct ps;
    // BeginPaint and EndPaint run even with no display open; only the fill depends on an opened
    // backend.
    BeginPaint(w, &ps);
    Rect r{};
    GetClientRect(w, &r);
    DisplayFill(w, r, rgb);
    EndPaint(w, &ps);
}

// IsDisplayed and NativeDisplay may open the display; NativeWindowOf and WindowFromNative never
// do.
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
