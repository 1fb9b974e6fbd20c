// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCKeyboards.cpp: the
// on-screen and touch keyboards (see KCKeyboards.h).
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCKeyboards.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PVMCodes.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCDialogs.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeControls.h"
#include "foundation/KUValidatable.h"
#include "platform/Controls.h"
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Text.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

using namespace kvplat;

namespace {

// These are the negative codes the keyboard functions return, alongside the converted Windows
// errors.
constexpr int kErrNoKeyboard = -4003, kErrNotInTime = -15, kErrNoLocation = -24;
constexpr const char* kOskTitle = "On-Screen Keyboard";
constexpr const char* kOskClass = "OSKMainClass";
constexpr const char* kTouchClass = "IPTip_Main_Window";
constexpr uint32_t kWmSysCommand = 0x0112, kScClose = 0xF060;
// The desktop's own keyboards, tried in this order when the registry names none.
constexpr const char* kDesktopKeyboards[] = {"onboard", "florence"};

// Records which registry key a start belongs to, so that TerminateKeyboardProcesses stops only the
// programs of that key.
struct Started {
    std::string key;
    Process* process = nullptr;  // null: started by the test launcher
};

// Guards gStarted, gLauncher and both search-path globals. gTouch is read and written without this
// lock.
std::mutex gLock;
std::vector<Started> gStarted;
KTKeyboardLauncher gLauncher = nullptr;
bool gSearchPathSet = false;
std::string gSearchPath;

// The touch keyboard's state (one field at a time).
struct TouchState {
    // Watch state: the field the keyboard does not cover, and the root window that owns the 100 ms
    // watch timer.
    HWND watchedField = nullptr, watchRoot = nullptr;
    bool watchTimer = false;
    // Overlay state: the field moved above the keyboard, and the root window that owns the overlay
    // timer.
    HWND movedField = nullptr, overlayRoot = nullptr;
    // The moved field's original rect in its parent's client coordinates, which is what EndOverlay
    // passes to MoveWindow.
    Rect savedRect;
    bool overlayTimer = false;
    KCTextEntryControl* label = nullptr;
};
TouchState gTouch;

HWND FindTopWindow(const char* title, const char* cls) {
    struct Search {
        const char* title;
        const char* cls;
        HWND found;
    } s{title, cls, nullptr};
    // Stops at the first top-level window whose title matches, or else whose class matches; a null
    // criterion is skipped, and returning false ends the enumeration.
    EnumWindows(
        [](HWND w, LParam lp) {
            auto* s = reinterpret_cast<Search*>(lp);
            std::string text;
            if (s->title && GetWindowText(w, text) && text == s->title) {
                s->found = w;
                return false;
            }
            if (s->cls && GetClassName(w, text) && text == s->cls) {
                s->found = w;
                return false;
            }
            return true;
        },
        reinterpret_cast<LParam>(&s));
    return s.found;
}

HWND FindOnScreenKeyboard() {
    // Tries the title first, then the class name.
    HWND w = FindTopWindow(kOskTitle, nullptr);
    return w ? w : FindTopWindow(nullptr, kOskClass);
}
HWND FindTouchKeyboard() { return FindTopWindow(nullptr, kTouchClass); }

// Starts the keyboard program of the key: 0, kErrNoKeyboard when there is none to start,
// or the mapped error of a failed start. *process: the process started (null with the
// test launcher).
int StartKeyboard(const char* key, const char* valueName, Process** process) {
    *process = nullptr;
    uint32_t error = 0;
    const std::string named = ReadRegistryPath(key, valueName, &error);
    // A non-empty registry value is the only candidate; otherwise the desktop keyboards are tried
    // in order.
    std::vector<std::string> candidates;
    if (!named.empty())
        candidates.push_back(named);
    else
        candidates.assign(std::begin(kDesktopKeyboards), std::end(kDesktopKeyboards));
    // Copies the settings under the lock and releases it, so no start runs while the lock is held.
    KTKeyboardLauncher launcher;
    std::string searchPath;
    bool searchPathSet;
    {
        std::lock_guard<std::mutex> lock(gLock);
        launcher = gLauncher;
        searchPath = gSearchPath;
        searchPathSet = gSearchPathSet;
    }
    // Launcher failures leave this at file-not-found, so when every launcher attempt fails the
    // result is kErrNoKeyboard.
    uint32_t lastError = kErrFileNotFound;
    for (const std::string& program : candidates) {
        const std::string commandLine = JoinCommandLine({program});
        if (launcher) {
            if (!launcher(commandLine))
                continue;
            std::lock_guard<std::mutex> lock(gLock);
            gStarted.push_back({key, nullptr});
            return 0;
        }
        ProcessStart start;
        start.commandLine = commandLine.c_str();
        // A null path value lets the new process use the default search path.
        start.pathValue = searchPathSet ? searchPath.c_str() : nullptr;
        start.noOutput = true;
        if (Process* p = CreateProcess(start)) {
            *process = p;
            std::lock_guard<std::mutex> lock(gLock);
            gStarted.push_back({key, p});
            return 0;
        }
        lastError = GetLastError();
    }
    // Nothing installed is "no keyboard"; a program that exists but cannot start is its error.
    return (lastError == kErrFileNotFound || lastError == kErrPathNotFound) ? kErrNoKeyboard
                                                                             : ConvertErrorWIN(lastError);
}

// A started program that ended by itself is forgotten.
void Forget(Process* p) {
    // A null process, as recorded for launcher starts, has nothing to forget.
    if (!p)
        return;
    {
        std::lock_guard<std::mutex> lock(gLock);
        gStarted.erase(std::remove_if(gStarted.begin(), gStarted.end(), [p](const Started& s) { return s.process == p; }),
                       gStarted.end());
    }
    // The handle is closed after the entries are erased, so no gStarted entry is left pointing at
    // a closed handle.
    CloseProcess(p);
}

bool StillRunning(Process* p) {
    uint32_t code = 0;
    // A process whose exit code is kStillActive counts as running; a null process or a failed
    // query counts as ended.
    return p && GetExitCodeProcess(p, &code) && code == kStillActive;
}

// Milliseconds from a monotonic clock, used for the one-second polling deadlines.
uint64_t TickCount64() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool IsZero(const Rect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

void DestroyLabel() {
    if (gTouch.label) {
        DestroyTextEntry(gTouch.label);
        delete gTouch.label;
        gTouch.label = nullptr;
    }
}

// Puts the moved field back and forgets the overlay state.
void EndOverlay(bool escape) {
    // The timer is killed only if it was actually set, and on the root window that owns it.
    if (gTouch.overlayTimer && gTouch.overlayRoot)
        KillTimer(gTouch.overlayRoot, kKeyboardOverlayTimer);
    gTouch.overlayTimer = false;
    if (gTouch.movedField && IsWindow(gTouch.movedField)) {
        const Rect& r = gTouch.savedRect;
        MoveWindow(gTouch.movedField, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
        // The Escape key-down is posted only for a dismissal found by the timer; closing through
        // CloseTouchKeyboard passes false.
        if (escape)
            PostMessage(gTouch.movedField, kWmKeyDown, kVkEscape, 0);
    }
    gTouch.movedField = nullptr;
    gTouch.overlayRoot = nullptr;
    DestroyLabel();
}

// Whether the touch keyboard was dismissed: its window is there, without a place.
bool Dismissed() {
    // A missing window does not count as dismissed.
    HWND kb = FindTouchKeyboard();
    if (!kb)
        return false;
    int error = 0;
    bool shown = false;
    // True only when the window has a non-zero rect but is hidden or disabled:
    // TouchKeyboardLocation then returns an empty rect with no error, whereas a zero rect sets
    // kErrNoLocation.
    return IsZero(TouchKeyboardLocation(kb, &error, &shown)) && error == 0;
}

// Follows parents up to the topmost one; a window without a parent is its own root.
HWND RootOf(HWND w) {
    HWND root = w;
    for (HWND p = GetParent(w); p; p = GetParent(p))
        root = p;
    return root;
}

// Completion callback that ignores the result; the temporary entry in ShowTouchKeyboard is torn
// down here once it has been created.
void NoCompletion(void*, KCTextEntryResult*) {}

}  // namespace

std::string ReadRegistryPath(const char* key, const char* valueName, uint32_t* windowsError) {
    uint32_t ignored = 0;
    // Callers may pass null; the error is then written to a local variable so that the rest of the
    // code can set it unconditionally.
    uint32_t& error = windowsError ? *windowsError : ignored;
    error = 0;
    RegKey* k = nullptr;
    // Only HKEY_LOCAL_MACHINE is read, with read access.
    if ((error = RegOpenKey(RegHive::LocalMachine, key, kKeyRead, &k)) != 0)
        return {};
    char buffer[260] = {};
    uint32_t size = sizeof buffer;
    uint32_t type = 0;
    error = RegQueryValue(k, valueName, &type, buffer, &size);
    RegCloseKey(k);
    // Values of any type other than string or expandable string give an empty result, with error
    // left at 0.
    if (error != 0 || (type != kRegSz && type != kRegExpandSz))
        return {};
    // Forces termination in case the stored value fills the whole buffer without a trailing zero.
    buffer[sizeof buffer - 1] = '\0';
    const std::u16string expanded = ExpandEnvironmentStrings(ToUtf16(buffer));
    // The expanded path must fit in 259 UTF-16 units. A longer one sets the insufficient-buffer
    // error both in *windowsError and as the thread's last error.
    if (expanded.size() > 259) {
        error = kErrInsufficientBuffer;
        SetLastError(error);
        return {};
    }
    std::string out;
    Utf16ToUtf8(expanded, out);
    return out;
}

int TerminateKeyboardProcesses(const char* key, const char* /*valueName*/) {
    std::vector<Started> mine;
    {
        std::lock_guard<std::mutex> lock(gLock);
        // Matching entries are moved out under the lock, and the processes are terminated after
        // the lock is released.
        for (auto it = gStarted.begin(); it != gStarted.end();) {
            if (it->key == key) {
                mine.push_back(*it);
                it = gStarted.erase(it);
            } else {
                ++it;
            }
        }
    }
    bool standIn = false;
    for (Started& s : mine) {
        if (s.process) {
            // The terminated programs exit with code 99.
            TerminateProcess(s.process, 99);
            CloseProcess(s.process);
        } else {
            // Entries with a null process were started by the test launcher, so there is no handle
            // to terminate.
            standIn = true;
        }
    }
    // A stand-in keyboard lives in this process: its window is closed instead.
    if (standIn) {
        // The key decides which keyboard window is closed. The function returns 0 whatever
        // happens.
        const bool touch = std::string_view(key) == kTabTipKey;
        if (HWND w = touch ? FindTouchKeyboard() : FindOnScreenKeyboard())
            PostMessage(w, kWmClose, 0, 0);
    }
    return 0;
}

int ShowOnScreenKeyboard(const KTPoint* position, const KCPoint2D<short>* size) {
    Process* process = nullptr;
    if (const int code = StartKeyboard(kOskKey, "StartExe", &process))
        return code;
    // Polls every 10 ms for at most one second for the keyboard window to appear.
    const uint64_t until = TickCount64() + 1000;
    HWND w = nullptr;
    while (!(w = FindOnScreenKeyboard()) && TickCount64() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!w) {
        // A started process without a window may be showing its window through another process, so
        // this counts as success and the process is remembered.
        if (StillRunning(process))
            return 0;  // another process's window cannot be placed
        Forget(process);
        return kErrNoKeyboard;
    }
    // The window is moved only when both a position and a size are given.
    if (position && size && !MoveWindow(w, static_cast<int32_t>(position->h), static_cast<int32_t>(position->v),
                                        size->h, size->v, true))
        return ConvertLastErrorWIN();
    return 0;
}

int CloseOnScreenKeyboard() { return TerminateKeyboardProcesses(kOskKey, "StartExe"); }

// Sets *shown whenever the window has a non-zero rect, even a hidden one; a hidden or disabled
// window gives an empty rect with no error.
Rect TouchKeyboardLocation(HWND keyboardWindow, int* error, bool* shown) {
    Rect r{};
    if (keyboardWindow && GetWindowRect(keyboardWindow, &r) && !IsZero(r)) {
        if (shown)
            *shown = true;
        if (!IsWindowVisible(keyboardWindow) ||
            (static_cast<uint32_t>(GetWindowLongPtr(keyboardWindow, kGwlStyle)) & kWsDisabled))
            return {};
        return r;
    }
    // The input pane of Windows that would know its place does not exist here.
    if (error)
        *error = kErrNoLocation;
    return {};
}

int ShowTouchKeyboard(HWND viewWindow, HWND fieldWindow, bool keepField, const std::u16string& label, double scale,
                      bool* textEntered, const std::u16string& initialText) {
    (void)viewWindow;
    // Earlier instances of this keyboard are always stopped first, so each call starts a fresh
    // one.
    if (const int code = TerminateKeyboardProcesses(kTabTipKey, ""))
        return code;
    Process* process = nullptr;
    if (const int code = StartKeyboard(kTabTipKey, "", &process))
        return code;
    uint64_t until = TickCount64() + 1000;
    HWND kb = nullptr;
    while (!(kb = FindTouchKeyboard()) && TickCount64() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!kb) {
        if (process && !StillRunning(process))
            Forget(process);
        return kErrNotInTime;
    }
    Rect field{};
    GetWindowRect(fieldWindow, &field);
    int error = 0;
    bool shown = false;
    Rect keyboard = TouchKeyboardLocation(kb, &error, &shown);
    // After the window appears, a second one-second wait follows for it to get a location; it
    // stops early if the location lookup fails.
    until = TickCount64() + 1000;
    while (IsZero(keyboard) && error == 0 && TickCount64() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        keyboard = TouchKeyboardLocation(kb, &error, &shown);
    }
    if (IsZero(keyboard))
        return kErrNotInTime;
    HWND root = RootOf(fieldWindow);
    const int32_t screenWidth = GetSystemMetrics(kSmCxScreen), screenHeight = GetSystemMetrics(kSmCyScreen);
    const int32_t keyboardHeight = keyboard.bottom - keyboard.top;
    // Everything below this screen line is covered. For a 1080-high screen and a 300-high
    // keyboard, limit is 780: a field at 700..740 is only watched, while one at 760..800 is
    // overlaid.
    const int32_t limit = screenHeight - keyboardHeight;
    if (field.top <= limit && field.bottom <= limit) {
        // The field stays visible: watch for the keyboard's dismissal.
        if (gTouch.watchTimer && gTouch.watchRoot)
            KillTimer(gTouch.watchRoot, kKeyboardWatchTimer);
        gTouch.watchedField = fieldWindow;
        gTouch.watchRoot = root;
        // Checks every 100 ms for dismissal, and then posts Escape to the field (see
        // OnKeyboardWatchTimer).
        gTouch.watchTimer = SetTimer(root, kKeyboardWatchTimer, 100, &OnKeyboardWatchTimer) != 0;
        return 0;
    }
    // Any earlier overlay is undone before a new one is built.
    EndOverlay(false);
    // The line above the keyboard is the field's height, capped at 40.
    const int32_t lineHeight = std::min(field.bottom - field.top, 40);
    Point line{0, limit - lineHeight};
    ScreenToClient(root, &line);
    std::string label8, initial8;
    Utf16ToUtf8(label, label8);
    Utf16ToUtf8(initialText, initial8);
    int32_t labelWidth = 0, labelHeight = 0;
    MeasureControlText(label8.c_str(), &labelWidth, &labelHeight);
    // Adds 8 of padding to the measured text; an empty label takes no width.
    labelWidth = label8.empty() ? 0 : labelWidth + 8;
    HWND rootHolder = root;
    // Creates the label in the root window at x, within the line; if creation fails the label is
    // destroyed at once.
    auto makeLabel = [&](int32_t x) {
        gTouch.label = new KCTextEntryControl;
        KURect<short> r(static_cast<short>(line.y), static_cast<short>(x), static_cast<short>(line.y + lineHeight),
                        static_cast<short>(x + labelWidth));
        if (CreateStaticText(&rootHolder, r, label8.c_str(), gTouch.label) != 0)
            DestroyLabel();
    };
    // Without keepField, a label at the left and a temporary entry over the rest of the line are
    // placed above the keyboard.
    if (!keepField) {
        makeLabel(line.x);
        std::string allowed;
        // The allowed characters are the printable ASCII range from '!' to '~', so space is not
        // accepted.
        for (char c = '!'; c <= '~'; ++c)
            allowed.push_back(c);
        KCTextEntryControl* entry = nullptr;
        const int code = CreateTextEntryField(
            &rootHolder, static_cast<int16_t>(line.x + labelWidth), static_cast<int16_t>(line.y),
            static_cast<int16_t>(screenWidth - labelWidth), static_cast<int16_t>(lineHeight), 0.0f, initial8.c_str(), 1,
            allowed.c_str(), 0, scale != 0.0 ? 1.0 / scale : 1.0, &NoCompletion, nullptr, nullptr, nullptr, &entry);
        // On success the entry, the label and the keyboard are all closed before returning, and
        // textEntered reports the success.
        if (code == 0 && entry) {
            if (textEntered)
                *textEntered = true;
            DestroyTextEntry(entry);
            delete entry;
            DestroyLabel();
            CloseTouchKeyboard();
        } else {
            DestroyLabel();
        }
        return code;
    }
    // The field itself moves onto the line above the keyboard until the keyboard goes.
    Rect saved{};
    // The original rect is saved in the parent's client coordinates so that EndOverlay can move
    // the field back exactly.
    GetWindowRect(fieldWindow, &saved);
    Point topLeft{saved.left, saved.top}, bottomRight{saved.right, saved.bottom};
    HWND fieldParent = GetParent(fieldWindow);
    if (fieldParent) {
        ScreenToClient(fieldParent, &topLeft);
        ScreenToClient(fieldParent, &bottomRight);
    }
    gTouch.savedRect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    gTouch.movedField = fieldWindow;
    gTouch.overlayRoot = root;
    SetWindowLongPtr(fieldWindow, kGwlStyle, GetWindowLongPtr(fieldWindow, kGwlStyle) | 1);
    Point fieldLine = line;
    // The line is in root client coordinates; it is converted through screen coordinates when the
    // field's parent is a different window.
    if (fieldParent && fieldParent != root) {
        ClientToScreen(root, &fieldLine);
        ScreenToClient(fieldParent, &fieldLine);
    }
    // The field spans the full screen width from x 0 of its parent, on the line above the
    // keyboard.
    MoveWindow(fieldWindow, 0, fieldLine.y, screenWidth, lineHeight, true);
    // The label goes at the right end of the line, over the field's last labelWidth pixels.
    makeLabel(line.x + screenWidth - labelWidth);
    if (gTouch.label && gTouch.label->window)
        SendMessage(fieldWindow, kWmSetFont, SendMessage(gTouch.label->window, kWmGetFont, 0, 0), 1);
    // The label is kept only when there is initial text.
    if (initialText.empty())
        DestroyLabel();
    // The overlay timer checks every 100 ms; on dismissal EndOverlay restores the field and posts
    // Escape to it.
    gTouch.overlayTimer = SetTimer(root, kKeyboardOverlayTimer, 100, &OnKeyboardOverlayTimer) != 0;
    return 0;
}

void OnKeyboardWatchTimer(HWND /*window*/, uint32_t /*message*/, uintptr_t id, uint32_t /*time*/) {
    // The timer stops only once the keyboard is dismissed; until then it keeps firing.
    if (id != kKeyboardWatchTimer || !Dismissed())
        return;
    if (gTouch.watchedField)
        PostMessage(gTouch.watchedField, kWmKeyDown, kVkEscape, 0);
    if (gTouch.watchRoot)
        KillTimer(gTouch.watchRoot, kKeyboardWatchTimer);
    gTouch.watchTimer = false;
    gTouch.watchedField = nullptr;
    gTouch.watchRoot = nullptr;
}

void OnKeyboardOverlayTimer(HWND /*window*/, uint32_t /*message*/, uintptr_t id, uint32_t /*time*/) {
    // Same dismissal test as the watch timer, but it ends the overlay, which restores the field
    // and sends Escape.
    if (id != kKeyboardOverlayTimer || !Dismissed())
        return;
    EndOverlay(true);
}

int CloseTouchKeyboard() {
    int result = 0;
    bool hadRect = false;
    if (HWND kb = FindTouchKeyboard()) {
        // Asks the keyboard window to close; only a failure to post this message sets the result.
        if (!PostMessage(kb, kWmSysCommand, kScClose, 0))
            result = ConvertLastErrorWIN();
        int error = 0;
        bool shown = false;
        // Only the shown flag matters here: it records whether the keyboard had a non-zero rect.
        TouchKeyboardLocation(kb, &error, &shown);
        hadRect = shown;
    }
    // Local overlay and watch state are cleared even when no keyboard window was found.
    if (gTouch.overlayTimer)
        EndOverlay(false);
    if (gTouch.watchedField && IsWindow(gTouch.watchedField) && gTouch.watchTimer) {
        KillTimer(gTouch.watchRoot, kKeyboardWatchTimer);
        gTouch.watchTimer = false;
        gTouch.watchedField = nullptr;
        gTouch.watchRoot = nullptr;
    }
    // The keyboard processes are stopped only if the window had a non-zero rect.
    if (hadRect)
        TerminateKeyboardProcesses(kTabTipKey, "");
    return result;
}

int MakeKeyboardRequest(const KCKeyboardPlacement& placement, KCKeyboardRequest* out) {
    if (!out)
        return kPVMErrNoView;
    const double scale = placement.scale;
    // The base size is 700 by 300, scaled; a scale of 1.5 gives 1050 by 450.
    const auto width = static_cast<int16_t>(std::lround(700 * scale));
    const auto height = static_cast<int16_t>(std::lround(300 * scale));
    Point field{placement.fieldX, placement.fieldY};
    int code = 0;
    if (!placement.viewWindow) {
        code = kPVMErrNoView;
        field = {0, 0};
    } else if (!ClientToScreen(*placement.viewWindow, &field)) {
        code = ConvertLastErrorWIN();
        field = {0, 0};
    }
    int correction = 0;
    // Correction applies only below a scale of 0.55 and truncates toward zero; a scale of 0.5
    // gives 33.333 + 104.667 - 161.92 = -23.92, so -23.
    if (scale < 0.55)
        correction = static_cast<int>(133.333 * scale * scale + 209.333 * scale - 161.92);
    float x = 1.0f, y = 1.0f;
    // Places the keyboard below the field if it fits on screen; otherwise the position stays at
    // 1,1.
    if (GetSystemMetrics(kSmCyScreen) > height + field.y + placement.fieldHeight) {
        y = static_cast<float>(placement.fieldHeight + field.y + correction);
        x = static_cast<float>(field.x - 10);
    }
    // Room above the field overrides the placement below. A field at y 500 and 40 high, on a 1080
    // screen at scale 1, gets y 540 first, then 200.
    if (field.y > height) {
        y = static_cast<float>(field.y - height + correction);
        x = static_cast<float>(field.x - 10);
    }
    out->show = placement.show;
    out->x = x;
    out->y = y;
    out->hasPosition = true;
    out->width = width;
    out->height = height;
    out->hasSize = true;
    out->viewWindow = placement.viewWindow ? *placement.viewWindow : nullptr;
    // keepField is always set, and out is filled even when an error code is returned.
    out->keepField = true;
    return code;
}

int HandleKeyboardRequest(KCKeyboardRequest* request) {
    // A null or disabled request does nothing and returns 0.
    if (!request || !request->enabled)
        return 0;
    if (request->show) {
        if (request->classicKeyboard) {
            const KTPoint position{request->x, request->y};
            const KCPoint2D<short> size{request->width, request->height};
            return ShowOnScreenKeyboard(request->hasPosition ? &position : nullptr, request->hasSize ? &size : nullptr);
        }
        return ShowTouchKeyboard(request->viewWindow, request->fieldWindow, request->keepField, request->label,
                                 request->scale, &request->textEntered, request->initialText);
    }
    // A hide request closes the same kind of keyboard that the request would show.
    return request->classicKeyboard ? CloseOnScreenKeyboard() : CloseTouchKeyboard();
}

// A non-null launcher replaces process creation, and its starts are recorded with a null process.
void TestSetKeyboardLauncher(KTKeyboardLauncher launcher) {
    std::lock_guard<std::mutex> lock(gLock);
    gLauncher = launcher;
}

// A null path clears the override, so started processes use the default search path again.
void TestSetKeyboardSearchPath(const char* pathValue) {
    std::lock_guard<std::mutex> lock(gLock);
    gSearchPathSet = pathValue != nullptr;
    gSearchPath = pathValue ? pathValue : "";
}

// Reads gTouch without a lock, like the rest of the touch state.
HWND TestWatchedField() { return gTouch.watchedField; }
HWND TestOverlayField() { return gTouch.movedField; }

}  // namespace PluginViewManager
KV_END_NAMESPACE
