// platform/WindowExtras.h: what views and floating windows need of the window system
// beyond its core: window properties, subclassing, placement, ancestry and sibling
// order, DPI awareness contexts and frame sizes, sends with a time limit, asynchronous
// show, and the mouse capture.
//
// Windows here have no frame (the client area is the whole window), so the frame of
// every style is empty: AdjustWindowRect and its siblings leave the rectangle as it is.
//
// Errors: failures set the thread's last error as the window system does
// (kErrInvalidWindowHandle for a handle that names no window).
// Threads: every function may be called on any thread unless it says otherwise.
// Locks: one mutex of this file guards the property and subclass tables; no procedure is
// called with it held.
#pragma once
#include <cstdint>

#include "platform/Windows.h"

namespace kvplat {

// ----- Properties -----

/// SetProp: attaches a value to the window under a name (case-insensitive, as Windows
/// compares atom names); replaces an earlier value. False for an invalid window.
bool SetProp(WindowHandle window, const char* name, void* value) noexcept;
/// GetProp: the value, or null when there is none.
void* GetProp(WindowHandle window, const char* name) noexcept;
/// RemoveProp: removes the value and returns it (null when there was none).
void* RemoveProp(WindowHandle window, const char* name) noexcept;

// ----- Subclassing -----

/// A subclass procedure: the window's messages pass through it before the window's own
/// procedure; it hands a message on with DefSubclassProc.
using SubclassProc = LResult (*)(WindowHandle, uint32_t message, WParam, LParam, uintptr_t id,
                                 uintptr_t refData);

/// SetWindowSubclass: [owning thread] installs (or updates the reference data of) the
/// pair {proc, id}; the newest pair sees messages first. False for an invalid window or
/// another thread (kErrAccessDenied).
bool SetWindowSubclass(WindowHandle window, SubclassProc proc, uintptr_t id, uintptr_t refData) noexcept;
/// RemoveWindowSubclass: removes the pair; false when it is not installed. When the last
/// pair goes, the window's own procedure is put back.
bool RemoveWindowSubclass(WindowHandle window, SubclassProc proc, uintptr_t id) noexcept;
/// GetWindowSubclass: whether the pair is installed, and its reference data.
bool GetWindowSubclass(WindowHandle window, SubclassProc proc, uintptr_t id, uintptr_t* refData) noexcept;
/// DefSubclassProc: inside a subclass procedure, hands the message to the next one, or to
/// the window's own procedure after the last. Outside one: the window's own procedure.
LResult DefSubclassProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);

// ----- Placement, ancestry, order -----

struct WindowPlacement {
    uint32_t length = sizeof(WindowPlacement);
    uint32_t flags = 0;
    uint32_t showCommand = 0;
    Point minPosition, maxPosition;
    Rect normalPosition;  // relative to the parent for a child, else on the screen
};
enum : uint32_t { kWpfAsyncWindowPlacement = 4 };

/// GetWindowPlacement / SetWindowPlacement: the show state and normal rectangle. Setting
/// moves and sizes the window (WM_MOVE and WM_SIZE as for SetWindowPos).
bool GetWindowPlacement(WindowHandle window, WindowPlacement* placement) noexcept;
bool SetWindowPlacement(WindowHandle window, const WindowPlacement* placement) noexcept;

enum : uint32_t { kGaParent = 1, kGaRoot = 2, kGaRootOwner = 3 };
/// GetAncestor: the parent, the top-level window at the root of the parent chain, or that
/// root followed up its owner chain. Null for an invalid window.
WindowHandle GetAncestor(WindowHandle window, uint32_t flags) noexcept;

enum : uint32_t { kGwHwndNext = 2, kGwHwndPrev = 3 };
/// GetTopWindow: the child at the top of the window's children (null window: the top
/// top-level window). GetNextWindow: the sibling below (kGwHwndNext) or above.
WindowHandle GetTopWindow(WindowHandle window) noexcept;
WindowHandle GetNextWindow(WindowHandle window, uint32_t direction) noexcept;

// ----- DPI -----

/// DPI awareness contexts, the pseudo handles of Windows.
using DpiAwarenessContext = intptr_t;
enum : intptr_t {
    kDpiContextUnaware = -1,
    kDpiContextSystemAware = -2,
    kDpiContextPerMonitorAware = -3,
    kDpiContextPerMonitorAwareV2 = -4,
    kDpiContextUnawareGdiScaled = -5,
};
/// GetThreadDpiAwarenessContext: the calling thread's context (system aware until set).
DpiAwarenessContext GetThreadDpiAwarenessContext() noexcept;
/// SetThreadDpiAwarenessContext: sets it and returns the previous one; 0 for a value that
/// is no context (kErrInvalidParameter).
DpiAwarenessContext SetThreadDpiAwarenessContext(DpiAwarenessContext context) noexcept;
/// GetWindowDpiAwarenessContext: the context the window was created under (0 for an
/// invalid window).
DpiAwarenessContext GetWindowDpiAwarenessContext(WindowHandle window) noexcept;
/// AreDpiAwarenessContextsEqual: whether two values name the same context.
bool AreDpiAwarenessContextsEqual(DpiAwarenessContext a, DpiAwarenessContext b) noexcept;
/// EnableNonClientDpiScaling: accepted for any window; true.
bool EnableNonClientDpiScaling(WindowHandle window) noexcept;

/// AdjustWindowRect / AdjustWindowRectEx / AdjustWindowRectExForDpi: the window rectangle
/// for a client rectangle. Windows here have no frame: the rectangle stays as it is.
/// False only for a null rectangle.
bool AdjustWindowRect(Rect* rect, uint32_t style, bool menu) noexcept;
bool AdjustWindowRectEx(Rect* rect, uint32_t style, bool menu, uint32_t exStyle) noexcept;
bool AdjustWindowRectExForDpi(Rect* rect, uint32_t style, bool menu, uint32_t exStyle, uint32_t dpi) noexcept;

// ----- Sending, showing, capture -----

enum : uint32_t { kSmtoNormal = 0, kSmtoBlock = 1, kSmtoAbortIfHung = 2 };
/// SendMessageTimeout: SendMessage that gives up after timeoutMs when the window's thread
/// does not answer (then 0 with kErrTimeout). Returns non-zero on success and the
/// procedure's answer in *result.
LResult SendMessageTimeout(WindowHandle window, uint32_t message, WParam wParam, LParam lParam,
                           uint32_t flags, uint32_t timeoutMs, LResult* result);

/// ShowWindowAsync: ShowWindow without waiting for the window's thread: the state changes
/// at once (its WM_SHOWWINDOW notice runs on the calling thread). False
/// (kErrInvalidWindowHandle) for an invalid window.
bool ShowWindowAsync(WindowHandle window, int command) noexcept;

/// SetCapture: [owning thread] the mouse goes to the window; the previous capture window.
/// GetCapture: the capture window of the process (null: none). ReleaseCapture: ends it.
WindowHandle SetCapture(WindowHandle window) noexcept;
WindowHandle GetCapture() noexcept;
bool ReleaseCapture() noexcept;

}  // namespace kvplat
