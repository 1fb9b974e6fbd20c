// platform/Paint.cpp: update rectangles, painting and device contexts.
#include "platform/Paint.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/Errors.h"

namespace kvplat {
namespace {

// Valid pixel formats run from 1 to this count. SetPixelFormat rejects anything outside that
// range, and TestPixelFormatCount reports the count.
constexpr int kPixelFormats = 8;

// Paint state kept for one window, stored under its handle value. The update rectangle has meaning
// only while dirty is true.
struct WindowPaint {
    Rect update;
    bool dirty = false;
    // Makes sure only one WM_PAINT is queued for each stretch of invalidation. BeginPaint and
    // ValidateRect clear it, so the next invalidation after them posts again.
    bool posted = false;  // a WM_PAINT waits in the queue
    // 0 means no format has been set yet; the valid values are 1..kPixelFormats.
    int pixelFormat = 0;
};

struct Tables {
    std::mutex mutex;
    std::unordered_map<uintptr_t, WindowPaint> windows;  // guarded by mutex
};

// The table is created once on first use and is not destroyed, so calls made late in the program's
// exit still find it.
Tables& T() {
    static Tables* t = new Tables;
    return *t;
}

uintptr_t Key(WindowHandle h) { return reinterpret_cast<uintptr_t>(h); }

// Bounding box of two rectangles. It is only used when both are non-empty. Example: {0,0,10,10}
// and {5,5,20,8} give {0,0,20,10}.
Rect Union(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Both zero-width and inverted rectangles count as empty. Example: {5,0,5,10} is empty.
bool Empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The entry of a live window; pruned of destroyed windows now and then. Mutex held.
WindowPaint& Entry(WindowHandle window) {
    // Stale entries are swept only when the map holds more than 64 windows and this window is new.
    // Each live window is checked with IsWindow, and entries of destroyed windows are erased.
    auto& map = T().windows;
    if (map.size() > 64 && !map.count(Key(window)))
        for (auto it = map.begin(); it != map.end();)
            it = IsWindow(reinterpret_cast<WindowHandle>(it->first)) ? std::next(it) : map.erase(it);
    // operator[] inserts a default (clean, unposted, format 0) entry for a window seen for the
    // first time.
    return map[Key(window)];
}

}  // namespace

// The erase flag is ignored; BeginPaint always reports erase as false.
bool InvalidateRect(WindowHandle window, const Rect* rect, bool) noexcept {
    Rect client;
    if (!GetClientRect(window, &client))
        return false;
    Rect r = rect ? *rect : client;
    // Clips to the client area. Example: client {0,0,100,50} and rect {-10,20,200,80} give
    // {0,20,100,50}. A rectangle wholly outside the client area clips to empty and succeeds
    // without posting anything.
    r = {std::max(r.left, client.left), std::max(r.top, client.top), std::min(r.right, client.right),
         std::min(r.bottom, client.bottom)};
    if (Empty(r))
        return true;
    bool post = false;
    // The map insertion in Entry can throw bad_alloc; here that becomes kErrNotEnoughMemory.
    try {
        std::lock_guard<std::mutex> lock(T().mutex);
        WindowPaint& p = Entry(window);
        // While dirty, the new rectangle grows the pending one. Example: pending {0,0,10,10} plus
        // {20,0,30,5} gives {0,0,30,10}.
        p.update = p.dirty ? Union(p.update, r) : r;
        p.dirty = true;
        post = !p.posted;
        p.posted = true;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
    // The message is posted outside the lock. If posting fails, posted is reset so the next
    // invalidation tries again.
    if (post && !PostMessage(window, kWmPaint, 0, 0)) {
        std::lock_guard<std::mutex> lock(T().mutex);
        T().windows[Key(window)].posted = false;
    }
    return true;
}

bool ValidateRect(WindowHandle window, const Rect*) noexcept {
    if (!IsWindow(window)) {
        SetLastError(kErrInvalidWindowHandle);
        return false;
    }
    std::lock_guard<std::mutex> lock(T().mutex);
    auto it = T().windows.find(Key(window));
    if (it != T().windows.end()) {
        it->second.dirty = false;
        it->second.posted = false;
    }
    return true;
}

// The region argument is ignored. The results of the InvalidateRect calls are not checked.
bool RedrawWindow(WindowHandle window, const Rect* rect, void*, uint32_t flags) {
    if (!IsWindow(window)) {
        SetLastError(kErrInvalidWindowHandle);
        return false;
    }
    if (flags & kRdwInvalidate) {
        InvalidateRect(window, rect, false);
        if (flags & kRdwAllChildren)
            EnumChildWindows(
                window,
                [](WindowHandle child, LParam) {
                    InvalidateRect(child, nullptr, false);
                    return true;
                },
                0);
    }
    // WM_PAINT goes out whether or not anything is invalid. This branch returns before the final
    // step, so here kRdwUpdateNow means a direct SendMessage to each window, not UpdateWindow.
    if (flags & kRdwInternalPaint) {
        std::vector<WindowHandle> windows{window};
        if (flags & kRdwAllChildren)
            EnumChildWindows(
                window,
                [](WindowHandle child, LParam l) {
                    // The LParam carries a pointer to the local vector, which outlives the
                    // enumeration.
                    reinterpret_cast<std::vector<WindowHandle>*>(l)->push_back(child);
                    return true;
                },
                reinterpret_cast<LParam>(&windows));
        for (WindowHandle w : windows) {
            if (flags & kRdwUpdateNow)
                SendMessage(w, kWmPaint, 0, 0);
            else
                PostMessage(w, kWmPaint, 0, 0);
        }
        return true;
    }
    if (flags & kRdwUpdateNow)
        UpdateWindow(window);
    return true;
}

bool UpdateWindow(WindowHandle window) {
    Rect r;
    if (!IsWindow(window)) {
        SetLastError(kErrInvalidWindowHandle);
        return false;
    }
    // The message is sent only when the window is dirty; a clean window returns true without
    // painting.
    if (GetUpdateRect(window, &r, false))
        SendMessage(window, kWmPaint, 0, 0);
    return true;
}

bool GetUpdateRect(WindowHandle window, Rect* rect, bool) noexcept {
    if (!IsWindow(window)) {
        SetLastError(kErrInvalidWindowHandle);
        return false;
    }
    std::lock_guard<std::mutex> lock(T().mutex);
    auto it = T().windows.find(Key(window));
    // A window with no entry counts as clean, and *rect then receives an empty Rect.
    bool dirty = it != T().windows.end() && it->second.dirty;
    if (rect)
        *rect = dirty ? it->second.update : Rect{};
    return dirty;
}

DeviceContext BeginPaint(WindowHandle window, PaintStruct* ps) noexcept {
    if (!IsWindow(window) || !ps) {
        // A null ps reports kErrInvalidParameter even when the window is also invalid.
        SetLastError(ps ? kErrInvalidWindowHandle : kErrInvalidParameter);
        return 0;
    }
    std::lock_guard<std::mutex> lock(T().mutex);
    auto it = T().windows.find(Key(window));
    // Reset first, so a clean or unknown window gets an empty paint rectangle.
    ps->paint = {};
    ps->erase = false;
    if (it != T().windows.end()) {
        if (it->second.dirty)
            ps->paint = it->second.update;
        // Clearing posted here lets the next InvalidateRect post a fresh WM_PAINT.
        it->second.dirty = false;
        it->second.posted = false;
    }
    // The device context is simply the window handle's numeric value.
    ps->dc = Key(window);
    return ps->dc;
}

// Only validates its arguments; BeginPaint already emptied the update rectangle.
bool EndPaint(WindowHandle window, const PaintStruct* ps) noexcept { return IsWindow(window) && ps; }

DeviceContext GetDC(WindowHandle window) noexcept {
    if (!IsWindow(window)) {
        SetLastError(kErrInvalidWindowHandle);
        return 0;
    }
    return Key(window);
}

// Returns 1 only when dc is the value GetDC gives for this window, otherwise 0.
int ReleaseDC(WindowHandle window, DeviceContext dc) noexcept { return IsWindow(window) && dc == Key(window); }

WindowHandle WindowFromDC(DeviceContext dc) noexcept {
    // Reverses Key. Any number that names no live window gives nullptr.
    WindowHandle w = reinterpret_cast<WindowHandle>(dc);
    return IsWindow(w) ? w : nullptr;
}

bool SetPixelFormat(DeviceContext dc, int format, const void*) noexcept {
    WindowHandle w = WindowFromDC(dc);
    if (!w) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    if (format < 1 || format > kPixelFormats) {
        SetLastError(kErrInvalidPixelFormat);
        return false;
    }
    std::lock_guard<std::mutex> lock(T().mutex);
    WindowPaint& p = Entry(w);
    // Setting the same format again succeeds; a different one after the first fails.
    if (p.pixelFormat && p.pixelFormat != format) {
        SetLastError(kErrInvalidPixelFormat);
        return false;
    }
    p.pixelFormat = format;
    return true;
}

int GetPixelFormat(DeviceContext dc) noexcept {
    WindowHandle w = WindowFromDC(dc);
    if (!w) {
        SetLastError(kErrInvalidHandle);
        return 0;
    }
    std::lock_guard<std::mutex> lock(T().mutex);
    // dc equals Key(w), so it can serve as the map key directly.
    auto it = T().windows.find(dc);
    return it == T().windows.end() ? 0 : it->second.pixelFormat;
}

bool GetTextMetrics(DeviceContext dc, TextMetrics* metrics) noexcept {
    // Every valid context gets the same fixed metrics: height 16 = ascent 13 + descent 3.
    if (!WindowFromDC(dc) || !metrics) {
        SetLastError(metrics ? kErrInvalidHandle : kErrInvalidParameter);
        return false;
    }
    *metrics = {16, 13, 3, 7};
    return true;
}

int TestPixelFormatCount() noexcept { return kPixelFormats; }

}  // namespace kvplat
