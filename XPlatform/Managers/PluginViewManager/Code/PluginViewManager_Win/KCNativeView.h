// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h: the
// view record, the floating-window records, the view and window operations of the entry
// table, and the view manager's start and stop.
#pragma once
#include <cstdint>

#include "XPlatform/Managers/PluginViewManager/Code/KCDispatcherAbs.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCDispatcherWIN.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "platform/Com.h"
#include "platform/Modules.h"
#include "platform/Windows.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

using HWND = kvplat::WindowHandle;
class KCTDropTarget;

/// KCLongPressState: the last touch that went down in a view (hundredths of a pixel).
struct KCLongPressState {
    HWND window = nullptr;
    int32_t x = 0, y = 0;
    uint32_t touchId = 0;
};

/// KCNativeView: one plug-in view: its "OpenGL" class window and its dispatcher.
/// Threads: every operation belongs to the thread that created the view (creatingThread).
/// Owner:   made by CreateOpenGLView, freed by DestroyView; owns its dispatcher and its
///          drop target.
struct KCNativeView {
    HWND window = nullptr;
    bool passThroughInput = false;
    KCLongPressState longPress;
    KCTDropTarget* dropTarget = nullptr;
    KCDispatcherWIN* dispatcher = nullptr;
    uint64_t creatingThread = 0;
    int16_t textHeight = 0;
    int16_t skipInvalidateCount = 0;
};

/// KCViewCreationOptions: what CreateOpenGLView reads.
struct KCViewCreationOptions {
    int32_t flags = 0;  // bit 0 centre horizontally, bit 1 vertically, bit 3 hidden
    HWND parent = nullptr;
    int16_t x = 0, y = 0, width = 0, height = 0;
    KTEventCallback callback = nullptr;
    void* context = nullptr;
    int32_t pixelFormat = 0;
    bool passThroughInput = false;
};

/// KTWindowCallback: a native window's callback: (selector, user, window or argument,
/// data, out) → integer.
using KTWindowCallback = intptr_t (*)(int selector, void* user, void* windowOrArgument, void* data, void* out);

/// KCFloatingWindowOptions: what CreateFloatingWindow (and CreateMessageWindow) read.
struct KCFloatingWindowOptions {
    HWND owner = nullptr;
    int16_t width = 0, height = 0, x = 0, y = 0;  // the client rectangle on the screen
    KCFixedString<127> title;
    bool visible = false;
    void* userData = nullptr;
    KTWindowCallback callback = nullptr;
    const char* iconFile = nullptr;  // UTF-8 Windows path, or null
};

/// KCWindowCallbackRecord: handed to a floating or message-only window at creation;
/// freed when the window is destroyed.
struct KCWindowCallbackRecord {
    void* userData = nullptr;
    KTWindowCallback callback = nullptr;
};

/// The point of two int16 handed to MoveView and SetWindowOrigin.
struct KCShortPoint {
    int16_t x = 0, y = 0;
};

// ---- start and stop [host thread] --------------------------------------------------------

/// Initialize: binds the view manager to the module and registers its three window
/// classes. 0, or -2000 for the first class that could not be registered (the module
/// stays bound).
int Initialize(kvplat::ModuleHandle module);
/// Terminate: releases what Initialize and later calls made: the classes, the Alt
/// keyboard hook. 0, or -2000 when a class cannot be unregistered.
int Terminate();
/// GetPlatformKind: 5.
int GetPlatformKind();
int FlushView(KCNativeView* view);
int StopViewIdle(KCNativeView* view);
int StartViewIdle(KCNativeView* view);

/// The class names (empty while not initialised) and whether the dictionary offers its
/// key-value interface.
const KCFixedString<63>& NativeClassName();
const KCFixedString<63>& OpenGLClassName();
const KCFixedString<63>& MessageClassName();
bool IsKeyValueDictionaryAvailable();
kvplat::ModuleHandle BoundModule();

// ---- views [the view's thread] -------------------------------------------------------------

int CreateOpenGLView(const KCViewCreationOptions* options, KCNativeView** out);
int DestroyView(KCNativeView* view);
int GetViewWindowHandle(KCNativeView* view, HWND* out);
uint64_t* GetViewThreadID(uint64_t* out, KCNativeView* view);
/// GetViewClientRect: {top, left, bottom, right}. [the view's thread or its render thread]
int GetViewClientRect(KCNativeView* view, int32_t out[4]);
int ShowView(KCNativeView* view);
int HideView(KCNativeView* view);
int InvalidateViewRect(KCNativeView* view, const int32_t rect[4]);
int PaintViewNow(KCNativeView* view);
int MoveView(KCNativeView* view, KCShortPoint point, bool centreHorizontally, bool centreVertically, bool repaint);
int ResizeView(KCNativeView* view, uint16_t width, uint16_t height);
kvplat::HResult RegisterViewDropTarget(KCNativeView* view);
void RevokeViewDropTarget(KCNativeView* view);
int CaptureMouse(KCNativeView* view);
/// PostViewSizeChanged: [any thread] posts 1027 to the window.
bool PostViewSizeChanged(HWND* window);
/// ScreenToViewPoint: a screen point in the view's client coordinates (16-bit each).
int ScreenToViewPoint(KCNativeView* view, const float screen[2], float out[2]);

// ---- floating windows ---------------------------------------------------------------------

int CreateFloatingWindow(const KCFloatingWindowOptions* options, HWND* out);
int CreateMessageWindow(const KCFloatingWindowOptions* options, HWND* out);
int DestroyNativeWindow(HWND window);
void SetWindowTitle(HWND window, const char* text);
bool SetWindowOrigin(HWND window, KCShortPoint point);
int GetParentWindow(HWND* window, HWND* out);

}  // namespace PluginViewManager
KV_END_NAMESPACE
