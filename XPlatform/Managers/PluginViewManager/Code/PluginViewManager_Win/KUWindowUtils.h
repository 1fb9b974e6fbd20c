// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KUWindowUtils.h: small
// operations on windows, focus, the keyboard state and rectangles that the view
// manager's dialogs and keyboards use and that plug-in views are offered.
//
// Threads: the window operations belong to the thread that owns the window unless they
// only read. Errors: the view manager's codes (-1 for a missing window or child, -9 for
// a missing parent, -13011 when enabling does not take), Windows errors mapped.
#pragma once
#include <cstdint>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "foundation/KURect.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

/// SetWindowEnabled: enables or disables *window; 0 when it then is as asked, else -13011.
int SetWindowEnabled(bool enable, HWND* window);

/// KCDisabledWindows: the process whose windows a modal dialog disables, and the
/// windows it disabled (to be enabled again when the dialog ends).
struct KCDisabledWindows {
    uint32_t processId = 0;
    std::vector<HWND> windows;
};
/// DisableProcessWindowsProc: an EnumWindows procedure (param: a KCDisabledWindows):
/// each enabled and visible window of the process is disabled and listed. Always true.
bool DisableProcessWindowsProc(HWND window, kvplat::LParam param);

/// ResizeWindowAndChild: the normal-placement size of the window and then of its first
/// child; -1 for a null window or one without a child.
int ResizeWindowAndChild(HWND window, uint16_t width, uint16_t height);

/// ToggleModifierKey: kind 0 Control, 1 left Windows key, 2 Shift, 3 Alt (other: -1).
/// A key that is down is released (for Alt and Control both sides first); a key that is
/// up is pressed. *pressed = the key was up. -1 when the last input fails.
int ToggleModifierKey(int kind, bool* pressed);
/// IsModifierKeyDown: kind as for ToggleModifierKey; false for other kinds.
bool IsModifierKeyDown(int kind);

/// SetRedrawWindowAndChild: WM_SETREDRAW (not suspend) to the window and its first
/// child; -1 for a null window or one without a child.
int SetRedrawWindowAndChild(HWND window, bool suspend);

/// GetWindowScale: the window's DPI / 96. GetDefaultScale: 1.
float GetWindowScale(HWND* window);
float GetDefaultScale();

/// GetParentOf: the parent (or owner) of the window; -9 when the window or it is null.
int GetParentOf(HWND window, HWND* out);

/// GetWindowTextUTF8: the window's text in UTF-8, cut to length - 1 bytes at a
/// character boundary and always terminated (nothing is written for length 0).
void GetWindowTextUTF8(HWND window, char* destination, uint32_t length);

/// GetWindowThreadID: the id of the thread that owns the window into *out; returns out.
uint64_t* GetWindowThreadID(uint64_t* out, HWND window);

/// GetWindowOrigin: left and top of the window's normal-placement rectangle.
void GetWindowOrigin(HWND window, KCShortPoint* out);

/// IsRectEmpty: left >= right or top >= bottom.
bool IsRectEmpty(const KURect<int>& rect);

/// IsRootWindowFullScreen: *out = the root window is at least as wide and high as its
/// monitor (false when either cannot be found). Always 0.
int IsRootWindowFullScreen(HWND* window, bool* out);

/// IsViewTextEntryFocused: the focus window's class is exactly "Edit" and its parent is
/// *window; without a window, its parent is a view ("Korvel OpenGL Window Class").
bool IsViewTextEntryFocused(HWND* window);

/// DropParentTopmost: the window's parent leaves the topmost band (not moved, sized or
/// activated).
void DropParentTopmost(HWND* window);

/// ReleaseMouse: ends the mouse capture; the mapped error on failure.
int ReleaseMouse();
/// ClearFocus: takes the focus from every window of the thread; the mapped last error.
int ClearFocus();
/// RedrawNow: paints the window and its children at once; 0.
int RedrawNow(HWND* window);
/// RedrawChildView: the first child's view skips its next two invalidations and is
/// painted at once; -1 without a child.
int RedrawChildView(HWND window);
/// ResizeClientForDpi: resizes the window so that its client area is width x height at
/// its DPI (not moved); 0.
int ResizeClientForDpi(HWND window, int32_t width, int32_t height);

/// ScaleShortPoint: each coordinate lround(value x factor).
KCShortPoint ScaleShortPoint(KCShortPoint point, double factor);

/// SetWindowPosition: moves the window to the point (no activation, no z-order change,
/// no resize).
bool SetWindowPosition(HWND window, KCShortPoint point);

/// MakeResizable: adds WS_THICKFRAME to a window with any caption, frame or box style
/// bit (0x00FF0000); -1 when that fails; a plain window is left alone. 0.
int MakeResizable(HWND window);

}  // namespace PluginViewManager
KV_END_NAMESPACE
