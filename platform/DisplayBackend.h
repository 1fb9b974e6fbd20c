// platform/DisplayBackend.h: the seam between the window system and the desktop that
// shows its windows (the X11 backend). Internal to the platform layer.
//
// The window system calls the backend after each change of a window, never with its own
// lock held, except WindowForgotten (called while the window leaves the tables, lock
// held: the backend must not call back into the window system from it). The backend
// calls into the window system only without its own lock held.
#pragma once
#include <cstdint>
#include <string>

#include "platform/OleDrag.h"
#include "platform/Windows.h"

namespace kvplat {

class DisplayBackend {
public:
    virtual void WindowCreated(WindowHandle window) = 0;
    virtual void WindowShown(WindowHandle window, bool visible) = 0;
    virtual void WindowMoved(WindowHandle window, const Rect& rect) = 0;  // parent-relative
    virtual void WindowTextChanged(WindowHandle window, const std::string& text) = 0;
    virtual void WindowForgotten(WindowHandle window) = 0;
    /// Serve: handles the calling thread's waiting display events (message loop).
    virtual void Serve() = 0;
    virtual void* Display() = 0;
    /// Drawing of the controls the window system draws itself (message boxes): a filled
    /// rectangle, a line of text whose cell starts at (x, y), both in client coordinates
    /// of a displayed window, colours as 0xRRGGBB; and the size of a line of text in the
    /// font they are drawn with.
    virtual void FillRect(WindowHandle window, const Rect& rect, uint32_t rgb) = 0;
    virtual void DrawText(WindowHandle window, int32_t x, int32_t y, const std::string& text, uint32_t rgb) = 0;
    virtual void MeasureText(const std::string& text, int32_t& width, int32_t& height) = 0;
    /// PutPixels: shows a window's own bitmap (rows top-down, 0x00RRGGBB, width x height)
    /// at its client origin.
    virtual void PutPixels(WindowHandle window, const uint32_t* pixels, int32_t width, int32_t height) = 0;
    /// GrabInput: sends the pointer and the keyboard to a displayed window (its events go
    /// to the windows of this process under the pointer, else to it), or lets them go.
    /// Whether the grab was had.
    virtual bool GrabInput(WindowHandle window, bool grab) = 0;
    virtual uintptr_t NativeOf(WindowHandle window) = 0;
    virtual WindowHandle FromNative(uintptr_t native) = 0;

protected:
    ~DisplayBackend() = default;
};

/// ActiveDisplay: the backend when windows are displayed, else null. Decided once.
DisplayBackend* ActiveDisplay() noexcept;
/// ActiveDisplayIfOpened: the backend when it was already decided and exists, else null
/// (never opens the display; for paths that must stay cheap).
DisplayBackend* ActiveDisplayIfOpened() noexcept;
/// DisplayFill, DisplayText, DisplayFrame: drawing of the controls the window system draws
/// itself through the opened backend (a filled rectangle, a line of text, a one-pixel
/// frame inside the rectangle); nothing when no display was opened.
void DisplayFill(WindowHandle window, const Rect& rect, uint32_t rgb);
void DisplayText(WindowHandle window, int32_t x, int32_t y, const std::string& text, uint32_t rgb);
void DisplayFrame(WindowHandle window, const Rect& rect, uint32_t rgb);
/// DisplayPaintFlat: a window's whole answer to WM_PAINT when it shows one colour: its
/// client area filled between BeginPaint and EndPaint.
void DisplayPaintFlat(WindowHandle window, uint32_t rgb);
/// SetDisplayOpener: the X11 backend registers the function that opens it.
void SetDisplayOpener(DisplayBackend* (*opener)()) noexcept;

/// DragLocalTargets: the drop targets of this process during a drag on the display (the
/// windows of the process under the pointer get OLE's calls, not XDND messages).
class DragLocalTargets {
public:
    /// Over: the pointer is at a screen point over a window of the process: DragEnter or
    /// DragOver of its target (DragLeave of the one before); the effect allowed (none
    /// without a target).
    virtual uint32_t Over(PointL screen, uint32_t keyState) = 0;
    /// Drop: dropped at a screen point: false when no target of the process is there;
    /// *effect: the target's answer.
    virtual bool Drop(PointL screen, uint32_t keyState, uint32_t* effect) = 0;
    /// Leave: the pointer left the process's windows (or the drag was cancelled).
    virtual void Leave() = 0;

protected:
    ~DragLocalTargets() = default;
};
/// DisplayDragFunction: runs a drag with the display's pointer and keyboard (the X11
/// backend's XDND source); results as DoDragDrop's.
using DisplayDragFunction = HResult (*)(IDataObject* data, IDropSource* source, uint32_t allowedEffects,
                                        uint32_t* effect, DragLocalTargets& local);
/// SetDisplayDrag: the X11 backend registers its drag (OleDrag.cpp keeps it).
void SetDisplayDrag(DisplayDragFunction drag) noexcept;

// Services of the window system for the backend (Windows.cpp).
/// WakeThread: makes the thread's message loop look at its queue (and the backend) again.
void WakeThread(uint32_t threadId) noexcept;
/// SetThreadPump: another event loop of the calling thread (the web view's GLib main
/// context), run by the thread's message loop at each turn; null removes it. While it is
/// set, a waiting message loop looks at it again every few milliseconds.
void SetThreadPump(void (*pump)()) noexcept;
/// ClassStyleOf: the class style of a window's class (0 for an invalid window).
uint32_t ClassStyleOf(WindowHandle window) noexcept;
/// IsTopLevel: the window has no parent (it may have an owner).
bool IsTopLevel(WindowHandle window) noexcept;

}  // namespace kvplat
