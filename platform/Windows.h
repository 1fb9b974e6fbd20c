// platform/Windows.h: the in-process window system: window classes and procedures,
// windows with parents, rectangles, styles and visibility, per-thread message queues,
// timers, focus, the clipboard and the monitors.
//
// No display is needed: windows are records in one process-wide table, and messages go
// through queues kept per thread, as on Windows (with an X11 display, windows also
// appear there and its events come back as messages: see Display.h):
// - A window belongs to the thread that created it. Posted messages wait in that
//   thread's queue; sent messages run the window procedure on that thread, directly
//   when the sender is that thread, else when the owner next looks at its queue
//   (GetMessage, PeekMessage, or while it waits in a SendMessage of its own).
// - A thread's queue is made the first time the thread calls a function of this file.
//   When the thread ends, its windows and timers go with it (without messages), and
//   senders still waiting on it get 0.
// - Timers belong to the thread that owns their window (or that set them, for timers
//   without a window) and are seen only by that thread's GetMessage and PeekMessage,
//   which make a WM_TIMER when no posted message is waiting; the earliest due timer
//   comes first. DispatchMessage calls a timer's procedure when it has one.
// - Coordinates are in pixels; windows have no frame, so the client area is the whole
//   window. Monitors are a configured list (one 1920 x 1080 monitor at 96 DPI unless a
//   test sets others).
//
// Errors: failures set the thread's last error: kErrInvalidWindowHandle (1400) for a
// handle that names no window (handles are never reused), kErrAccessDenied (5) for an
// operation that only the owning thread may do, kErrClassDoesNotExist (1411),
// kErrClassAlreadyExists (1410), kErrClassHasWindows (1412), kErrInvalidIndex (1413),
// kErrClipboardNotOpen (1418), kErrInvalidThreadId (1444).
// Threads: every function may be called on any thread unless it says otherwise. Thread
// ids are the kernel's thread ids, the same as the thread service's GetCurrentThreadId.
// Locks: one process-wide mutex guards the tables and queues; no window procedure,
// timer procedure or enumeration callback is ever called with it held, so they may call
// back into this file freely.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kvplat {

struct WindowTag;
using WindowHandle = WindowTag*;  // an opaque number; null is no window
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

/// A window procedure, and a timer procedure (called with WM_TIMER, the timer id and
/// the tick count).
using WindowProc = LResult (*)(WindowHandle, uint32_t message, WParam, LParam);
using TimerProc = void (*)(WindowHandle, uint32_t message, uintptr_t id, uint32_t time);

struct Point {
    int32_t x = 0, y = 0;
};
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

/// Messages (Windows numbering).
enum : uint32_t {
    kWmNull = 0x0000,
    kWmCreate = 0x0001,
    kWmDestroy = 0x0002,
    kWmMove = 0x0003,
    kWmSize = 0x0005,
    kWmSetFocus = 0x0007,
    kWmKillFocus = 0x0008,
    kWmEnable = 0x000A,
    kWmClose = 0x0010,
    kWmQuit = 0x0012,
    kWmShowWindow = 0x0018,
    kWmNcCreate = 0x0081,
    kWmNcDestroy = 0x0082,
    kWmTimer = 0x0113,
    kWmUser = 0x0400,
};

/// Styles (Windows numbering).
enum : uint32_t {
    kWsPopup = 0x80000000u,
    kWsChild = 0x40000000u,
    kWsVisible = 0x10000000u,
    kWsDisabled = 0x08000000u,
    kWsOverlappedWindow = 0x00CF0000u,
    kWsExTopmost = 0x00000008u,
    kCsGlobalClass = 0x4000u,
};

/// Indexes of GetWindowLongPtr and SetWindowLongPtr; 0 and up are the window's extra bytes.
enum : int {
    kGwlpWndProc = -4,
    kGwlpInstance = -6,
    kGwlpHwndParent = -8,
    kGwlpId = -12,
    kGwlStyle = -16,
    kGwlExStyle = -20,
    kGwlpUserData = -21,
};

/// ShowWindow commands, GetWindow relations, SetWindowPos flags and insert-after values.
enum : int { kSwHide = 0, kSwShowNormal = 1, kSwShow = 5, kSwShowNa = 8, kSwShowDefault = 10 };
enum : uint32_t { kGwOwner = 4, kGwChild = 5 };
enum : uint32_t {
    kSwpNoSize = 0x0001,
    kSwpNoMove = 0x0002,
    kSwpNoZOrder = 0x0004,
    kSwpNoActivate = 0x0010,
    kSwpShowWindow = 0x0040,
    kSwpHideWindow = 0x0080,
};
extern const WindowHandle kHwndTop;        // 0
extern const WindowHandle kHwndBottom;     // 1
extern const WindowHandle kHwndTopmost;    // -1
extern const WindowHandle kHwndNoTopmost;  // -2

/// PeekMessage flags.
enum : uint32_t { kPmNoRemove = 0, kPmRemove = 1 };

/// A message as GetMessage hands it out.
struct Message {
    WindowHandle window = nullptr;
    uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    uint32_t time = 0;
};

/// What RegisterClass records. The name is copied.
struct WindowClassInfo {
    uint32_t style = 0;
    WindowProc proc = nullptr;
    int classExtra = 0;
    int windowExtra = 0;  // bytes of extra data per window, zeroed at creation
    const void* module = nullptr;
    std::string name;
};

/// What WM_NCCREATE and WM_CREATE receive through their LParam.
struct CreateStruct {
    void* createParams;
    const void* module;
    WindowHandle parent;
    int32_t height, width, y, x;
    uint32_t style;
    const char* name;
    const char* className;
    uint32_t exStyle;
};

// ----- Window classes -----

/// RegisterClass: a non-zero class atom, or 0 (name empty or no procedure:
/// kErrInvalidParameter; the name already registered for that module:
/// kErrClassAlreadyExists). Class names compare without regard to ASCII case.
uint16_t RegisterClass(const WindowClassInfo& info) noexcept;

/// UnregisterClass: removes a class of the module; fails while windows of the class
/// exist. A null module stands for the executable: it finds the one class of that
/// name whatever module registered it.
bool UnregisterClass(const char* name, const void* module) noexcept;

/// GetClassInfo: the class registered under name for the module (null module as for
/// UnregisterClass; a global class is found for any module).
bool GetClassInfo(const void* module, const char* name, WindowClassInfo* out) noexcept;

/// GetClassName: the class name of a window; false for an invalid handle.
bool GetClassName(WindowHandle window, std::string& name) noexcept;

// ----- Windows -----

/// CreateWindow: a window of the class, owned by the calling thread. With kWsChild,
/// parent is its parent and x, y are relative to the parent; else parent (which may be
/// null) becomes the owner and the window is top-level. The procedure gets
/// WM_NCCREATE (0 cancels) and WM_CREATE (-1 cancels); a cancelled window is destroyed
/// and null is returned with the last error left as the procedure set it.
WindowHandle CreateWindow(uint32_t exStyle, const char* className, const char* windowName,
                          uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                          WindowHandle parent, const void* module, void* createParams) noexcept;

/// DestroyWindow: [owning thread] sends WM_DESTROY to the window and then to its
/// children and owned windows, then WM_NCDESTROY from the last to the first; kills
/// their timers, drops their posted messages and takes the focus from them.
bool DestroyWindow(WindowHandle window) noexcept;

/// IsWindow: whether the handle names an existing window.
bool IsWindow(WindowHandle window) noexcept;

/// GetWindowThreadProcessId: the owning thread's id (0 for an invalid handle); *pid the
/// process id when pid is not null.
uint32_t GetWindowThreadProcessId(WindowHandle window, uint32_t* pid) noexcept;

/// GetParent: a child window's parent, a popup's owner; null otherwise.
WindowHandle GetParent(WindowHandle window) noexcept;

/// SetParent: [owning thread] makes the window a child of newParent (null: top-level);
/// the previous parent, or null with the last error on failure.
WindowHandle SetParent(WindowHandle window, WindowHandle newParent) noexcept;

/// GetWindow: kGwOwner (the owner) or kGwChild (the topmost child).
WindowHandle GetWindow(WindowHandle window, uint32_t relation) noexcept;

/// EnumWindows: calls back for every top-level window from the top of the z-order down
/// until the callback returns false. The list is taken before the first call.
bool EnumWindows(bool (*callback)(WindowHandle, LParam), LParam param);

/// EnumChildWindows: calls back for every descendant of parent, depth first.
bool EnumChildWindows(WindowHandle parent, bool (*callback)(WindowHandle, LParam), LParam param);

/// GetWindowRect: the window's rectangle in screen coordinates.
bool GetWindowRect(WindowHandle window, Rect* rect) noexcept;

/// GetClientRect: {0, 0, width, height}.
bool GetClientRect(WindowHandle window, Rect* rect) noexcept;

/// ClientToScreen / ScreenToClient: converts a point in place.
bool ClientToScreen(WindowHandle window, Point* point) noexcept;
bool ScreenToClient(WindowHandle window, Point* point) noexcept;

/// MoveWindow: new position (relative to the parent for a child) and size; sends WM_MOVE
/// and WM_SIZE when they change.
bool MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height,
                bool repaint) noexcept;

/// SetWindowPos: position, size, z-order (kHwndTop, kHwndBottom, kHwndTopmost,
/// kHwndNoTopmost or a window to go behind) and visibility, as the flags say.
bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int32_t x, int32_t y,
                  int32_t width, int32_t height, uint32_t flags) noexcept;

/// ShowWindow: kSwHide hides, any other command shows; sends WM_SHOWWINDOW when the state
/// changes. Returns whether the window was visible before.
bool ShowWindow(WindowHandle window, int command) noexcept;

/// IsWindowVisible: the window and every ancestor have kWsVisible.
bool IsWindowVisible(WindowHandle window) noexcept;

/// EnableWindow: enables or disables; sends WM_ENABLE on change. Returns whether the
/// window was disabled before.
bool EnableWindow(WindowHandle window, bool enable) noexcept;
bool IsWindowEnabled(WindowHandle window) noexcept;

/// GetWindowLongPtr / SetWindowLongPtr: the fields named by the kGwl... indexes, or 8
/// bytes of extra data at a non-negative offset. Set returns the previous value; both
/// return 0 with the last error set on failure (and clear it on success, so a previous
/// value of 0 can be told from a failure).
intptr_t GetWindowLongPtr(WindowHandle window, int index) noexcept;
intptr_t SetWindowLongPtr(WindowHandle window, int index, intptr_t value) noexcept;

/// GetWindowText / SetWindowText: the window's name (UTF-8).
bool GetWindowText(WindowHandle window, std::string& text) noexcept;
bool SetWindowText(WindowHandle window, const char* text) noexcept;

/// DefWindowProc: the default handling: WM_CLOSE destroys the window, WM_NCCREATE
/// answers 1, everything else 0.
LResult DefWindowProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) noexcept;

/// CallWindowProc: calls proc with the message (for windows whose procedure was replaced).
LResult CallWindowProc(WindowProc proc, WindowHandle window, uint32_t message, WParam wParam,
                       LParam lParam);

// ----- Messages -----

/// PostMessage: queues a message for the window's thread and returns at once; a null
/// window posts to the calling thread's queue.
bool PostMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) noexcept;

/// PostThreadMessage: queues a message without a window for a thread; fails with
/// kErrInvalidThreadId when that thread has no queue.
bool PostThreadMessage(uint32_t threadId, uint32_t message, WParam wParam, LParam lParam) noexcept;

/// SendMessage: runs the window's procedure on its thread and returns its result; from
/// another thread, waits (handling messages sent to the caller meanwhile). 0 when the
/// window is invalid or its thread ends before answering.
LResult SendMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);

/// PeekMessage: handles waiting sent messages, then looks for a posted message, WM_QUIT
/// or a due timer that fits the filter (window: null for any of the thread's windows and
/// thread messages; minimum and maximum message: 0 and 0 for all). True when one was
/// found; kPmRemove takes it out of the queue.
bool PeekMessage(Message* message, WindowHandle window, uint32_t minMessage, uint32_t maxMessage,
                 uint32_t removeFlags);

/// GetMessage: waits for a message as PeekMessage would find it and removes it: 1, or 0
/// for WM_QUIT, or -1 for an invalid window filter.
int GetMessage(Message* message, WindowHandle window, uint32_t minMessage, uint32_t maxMessage);

/// WaitMessage: waits until the calling thread's queue has something new.
bool WaitMessage();

/// TranslateMessage: keyboard translation; nothing to translate yet, so false.
bool TranslateMessage(const Message* message) noexcept;

/// DispatchMessage: calls the window procedure for a message (or the timer procedure of
/// a WM_TIMER whose LParam holds one) and returns its result.
LResult DispatchMessage(const Message* message);

/// PostQuitMessage: makes the calling thread's GetMessage return 0 once its posted
/// messages are handled.
void PostQuitMessage(int exitCode) noexcept;

// ----- Timers -----

/// SetTimer: a timer firing every elapseMs (raised to 10 ms at least, as on Windows).
/// With a window ([owning thread]): id names the timer, an existing one is replaced, and
/// id is returned (1 for id 0, so that success is never 0). Without: a new id is made (or id, when it names one of the calling
/// thread's timers, is replaced) and returned. 0 on failure.
uintptr_t SetTimer(WindowHandle window, uintptr_t id, uint32_t elapseMs, TimerProc proc) noexcept;

/// KillTimer: removes a timer; no WM_TIMER for it arrives afterwards. kErrNotFound when
/// there is none.
bool KillTimer(WindowHandle window, uintptr_t id) noexcept;

// ----- Focus and foreground -----

/// SetFocus: gives the keyboard focus to a window of the calling thread (null: to none),
/// sending WM_KILLFOCUS and WM_SETFOCUS; the window that had it, or null.
WindowHandle SetFocus(WindowHandle window) noexcept;

/// GetFocus: the calling thread's focus window.
WindowHandle GetFocus() noexcept;

/// SetForegroundWindow / GetForegroundWindow: the process's foreground window.
bool SetForegroundWindow(WindowHandle window) noexcept;
WindowHandle GetForegroundWindow() noexcept;

// ----- Clipboard -----

/// Clipboard formats (Windows numbering). Text in kCfText is UTF-8 (the ANSI code page)
/// and in kCfUnicodeText UTF-16; each is made from the other when only one was set.
/// Text data include the terminating zero.
enum : uint32_t { kCfText = 1, kCfUnicodeText = 13 };

/// OpenClipboard: opens the clipboard for the calling thread; fails with
/// kErrAccessDenied while another thread has it open.
bool OpenClipboard(WindowHandle owner) noexcept;
/// CloseClipboard, EmptyClipboard, SetClipboardData, GetClipboardData: need the
/// clipboard open on the calling thread (else kErrClipboardNotOpen).
bool CloseClipboard() noexcept;
bool EmptyClipboard() noexcept;
bool SetClipboardData(uint32_t format, const void* data, size_t size) noexcept;
bool GetClipboardData(uint32_t format, std::string& data) noexcept;
/// IsClipboardFormatAvailable: whether the format can be had (no need to open).
bool IsClipboardFormatAvailable(uint32_t format) noexcept;

// ----- Monitors -----

/// A monitor of the configured list.
struct MonitorInfo {
    Rect monitor{0, 0, 1920, 1080};
    Rect work{0, 0, 1920, 1080};
    bool primary = false;
    uint32_t dpi = 96;
};
using MonitorHandle = uintptr_t;  // 1 for the first monitor of the list, 0 for none

enum : uint32_t { kMonitorDefaultToNull = 0, kMonitorDefaultToPrimary = 1, kMonitorDefaultToNearest = 2 };
enum : int {
    kSmCxScreen = 0,
    kSmCyScreen = 1,
    kSmXVirtualScreen = 76,
    kSmYVirtualScreen = 77,
    kSmCxVirtualScreen = 78,
    kSmCyVirtualScreen = 79,
    kSmCMonitors = 80,
    kSmCyMenu = 15,
    kSmCxMenuCheck = 71,
    kSmCyMenuCheck = 72,
};

/// EnumDisplayMonitors: calls back for every monitor in list order until false.
bool EnumDisplayMonitors(bool (*callback)(MonitorHandle, const Rect&, LParam), LParam param);
/// GetMonitorInfo: the monitor's description.
bool GetMonitorInfo(MonitorHandle monitor, MonitorInfo* info) noexcept;
/// MonitorFromPoint / MonitorFromWindow: the monitor holding the point (the one sharing
/// most area with the window), else as the flags say.
MonitorHandle MonitorFromPoint(Point point, uint32_t flags) noexcept;
MonitorHandle MonitorFromWindow(WindowHandle window, uint32_t flags) noexcept;
/// GetDpiForWindow: the DPI of the window's monitor (96 for an invalid window, with the
/// last error set).
uint32_t GetDpiForWindow(WindowHandle window) noexcept;
/// GetSystemMetrics: the screen sizes, the monitor count and the menu sizes (kSm...
/// indexes); 0 for others.
int GetSystemMetrics(int index) noexcept;

// ----- Test hooks -----

/// TestSetMonitors: replaces the monitor list (empty: the default single monitor). The
/// first monitor marked primary is the primary one (the first of the list when none is).
void TestSetMonitors(const std::vector<MonitorInfo>& monitors);

/// TestTimerElapse: the elapse that SetTimer was asked for (before the 10 ms minimum is
/// applied) for the window's timer id; false when there is no such timer.
bool TestTimerElapse(WindowHandle window, uintptr_t id, uint32_t* elapseMs) noexcept;

/// TestResetWindowSystem: forgets every window, class, timer, posted message, focus,
/// the clipboard and the monitor list, without calling any procedure.
void TestResetWindowSystem();

}  // namespace kvplat
