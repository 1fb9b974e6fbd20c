// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/ViewWindowProcs.h: the
// window procedures of the view manager's classes, the owner subclass of floating
// windows, the posting functions of the private messages, and touch input with its long
// press.
#pragma once
#include <cstdint>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "platform/Windows.h"
#include "platform/WindowExtras.h"
#include "shell/library/Utils/KUWindowTimer.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

/// OpenGLViewProc: the "OpenGL" class: messages to the view's dispatcher, touch input,
/// pass-through to the parent.
kvplat::LResult OpenGLViewProc(HWND window, uint32_t message, kvplat::WParam wParam, kvplat::LParam lParam);
/// NativeWindowProc: the "Native" and "Message" classes: window events to the window's
/// callback record.
kvplat::LResult NativeWindowProc(HWND window, uint32_t message, kvplat::WParam wParam, kvplat::LParam lParam);
/// OwnerSubclassProc: on the owner of a floating window (id = the floating window).
kvplat::LResult OwnerSubclassProc(HWND window, uint32_t message, kvplat::WParam wParam, kvplat::LParam lParam,
                                  uintptr_t id, uintptr_t refData);
/// ForwardToParent: the message re-sent to the parent; positions are moved into the
/// parent's client coordinates for mouse messages, other messages go unchanged.
kvplat::LResult ForwardToParent(HWND window, uint32_t message, kvplat::WParam wParam, kvplat::LParam lParam);

bool PostSelector17Message(HWND window, kvplat::LParam lParam, kvplat::WParam wParam);
bool PostSelector16Message(HWND window, void* userData, kvplat::WParam wParam, double value);
bool PostSelector18Message(HWND window, kvplat::LParam lParam, kvplat::WParam wParam);
bool PostSelector37Message(HWND window, kvplat::LParam lParam, uint8_t flag);
bool PostSelector114Message(HWND window, kvplat::LParam lParam);
/// PostRunOnViewThread / SendRunOnViewThread: function(argument) on the window's thread.
using KTViewThreadFunction = void (*)(void* argument);
bool PostRunOnViewThread(HWND window, KTViewThreadFunction function, void* argument);
kvplat::LResult SendRunOnViewThread(HWND window, KTViewThreadFunction function, void* argument);

/// The long-press delay in seconds and the largest move (hundredths of a pixel) that
/// still counts as holding still.
inline constexpr double kLongPressSeconds = 0.5;
inline constexpr int32_t kLongPressSlop = 600;

/// OnLongPressTimer: the timer's callback (argument: the long-press state).
void OnLongPressTimer(void* state);
/// StopLongPressTimer: stops the process-wide long-press timer if it runs.
void StopLongPressTimer();
/// StopLongPressTimerFor: stops it when its argument is that state (a view going away).
void StopLongPressTimerFor(const KCLongPressState* state);
/// LongPressTimer: the running timer, or null (tests make it expire by calling its
/// callback).
Utils::KTTimerRef* LongPressTimer();

/// The user32 touch functions, looked up once by name.
struct KCTouchFunctions {
    bool (*registerTouchWindow)(HWND, uint32_t) = nullptr;
    bool (*unregisterTouchWindow)(HWND) = nullptr;
    bool (*getTouchInputInfo)(uintptr_t, uint32_t, void*, int) = nullptr;
    bool (*closeTouchInputHandle)(uintptr_t) = nullptr;
};
const KCTouchFunctions& TouchFunctions();

}  // namespace PluginViewManager
KV_END_NAMESPACE
