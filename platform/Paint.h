// platform/Paint.h: invalidation and painting of windows, and their device contexts.
//
// Each window keeps an update rectangle (the union of what was invalidated). When it
// becomes non-empty a WM_PAINT is posted to the window once; BeginPaint (or ValidateRect)
// empties it. A device context is a number that names its window; it carries the pixel
// format set on that window and the text metrics of the default font (16 pixels high).
//
// Errors: kErrInvalidWindowHandle for a window that does not exist; kErrInvalidHandle
// for a device context that names none.
// Threads: any thread. Locks: one mutex of this file guards the update rectangles and
// the pixel formats; nothing is called with it held.
#pragma once
#include <cstdint>

#include "platform/Windows.h"

namespace kvplat {

enum : uint32_t { kWmPaint = 0x000F, kWmEraseBkgnd = 0x0014 };

using DeviceContext = uintptr_t;  // 0 is none

/// InvalidateRect: adds the rectangle (null: the whole client area) to the update
/// rectangle. RedrawWindow with kRdwInvalidate does the same (for the children too with
/// kRdwAllChildren); kRdwUpdateNow then sends the WM_PAINT at once. kRdwInternalPaint
/// asks for a WM_PAINT even when nothing is invalid: sent at once with kRdwUpdateNow,
/// else posted (to the children too with kRdwAllChildren). kRdwNoFrame changes nothing
/// here, as windows have no frame.
bool InvalidateRect(WindowHandle window, const Rect* rect, bool erase) noexcept;
bool ValidateRect(WindowHandle window, const Rect* rect) noexcept;
enum : uint32_t {
    kRdwInvalidate = 0x0001,
    kRdwInternalPaint = 0x0002,
    kRdwAllChildren = 0x0080,
    kRdwUpdateNow = 0x0100,
    kRdwNoFrame = 0x0800,
};
bool RedrawWindow(WindowHandle window, const Rect* rect, void* region, uint32_t flags);
/// UpdateWindow: sends WM_PAINT when the update rectangle is not empty.
bool UpdateWindow(WindowHandle window);

/// GetUpdateRect: true when the update rectangle is not empty; it is written to *rect.
bool GetUpdateRect(WindowHandle window, Rect* rect, bool erase) noexcept;

struct PaintStruct {
    DeviceContext dc = 0;
    bool erase = false;
    Rect paint;
};
/// BeginPaint: the update rectangle into ps->paint, empties it; a device context.
DeviceContext BeginPaint(WindowHandle window, PaintStruct* ps) noexcept;
bool EndPaint(WindowHandle window, const PaintStruct* ps) noexcept;

/// GetDC / ReleaseDC: the window's device context (0 for an invalid window).
DeviceContext GetDC(WindowHandle window) noexcept;
int ReleaseDC(WindowHandle window, DeviceContext dc) noexcept;
/// WindowFromDC: the window of a device context.
WindowHandle WindowFromDC(DeviceContext dc) noexcept;

/// SetPixelFormat: a window's pixel format is set once (a second, different one fails
/// with kErrInvalidPixelFormat); formats run from 1 to TestPixelFormatCount().
/// GetPixelFormat: the format, 0 when unset.
bool SetPixelFormat(DeviceContext dc, int format, const void* descriptor) noexcept;
int GetPixelFormat(DeviceContext dc) noexcept;

struct TextMetrics {
    int32_t height = 0, ascent = 0, descent = 0, averageCharWidth = 0;
};
/// GetTextMetrics: the default font's metrics.
bool GetTextMetrics(DeviceContext dc, TextMetrics* metrics) noexcept;

/// The number of pixel formats offered.
int TestPixelFormatCount() noexcept;

}  // namespace kvplat
