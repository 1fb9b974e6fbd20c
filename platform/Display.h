// platform/Display.h: the desktop behind the window system, when there is one.
//
// When DISPLAY is set and the X server answers (checked once, the first time a window
// is made or shown, or when a caller asks), the window system shows its windows there:
// a top-level window gets an X11 window when it is first shown, its child windows
// become X11 child windows, and what the X server reports (pointer, buttons, wheel,
// keys, focus, exposure, size, closing, XDND drops) comes back as the Windows messages
// of the window system, handled by the owning thread's message loop. Without a display
// nothing of this happens and the window system stays in-process.
//
// Threads: any thread. A reader thread of this layer takes the events from the X server
// and hands each to the thread that owns its window.
#pragma once
#include <cstdint>

#include "platform/Windows.h"

namespace kvplat {

/// IsDisplayed: whether windows appear on an X11 display (DISPLAY set and reachable).
bool IsDisplayed() noexcept;

/// NativeDisplay: the Xlib display connection (a Display*), null without a display.
void* NativeDisplay() noexcept;

/// NativeWindowOf: the X11 window of a window, 0 when it has none (no display, or a
/// top-level window that was never shown, or a child of one).
uintptr_t NativeWindowOf(WindowHandle window) noexcept;

/// WindowFromNative: the window of an X11 window of this process, null when none.
WindowHandle WindowFromNative(uintptr_t native) noexcept;

}  // namespace kvplat
