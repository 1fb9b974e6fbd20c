// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCKeyboards.h: the
// system's on-screen keyboard and touch keyboard, brought up next to a text field of a
// view and closed again.
//
// The keyboard programs are the ones the registry names (HKLM
// "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Accessibility\ATs\osk" "StartExe" and the
// default value of "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\TabTip.exe");
// without a registry value the desktop's own on-screen keyboard ("onboard", then
// "florence") is looked up in PATH. Programs are started without a shell and ended only
// when this module started them (by their process id). Their windows are looked up in
// the window system ("On-Screen Keyboard" or "OSKMainClass"; "IPTip_Main_Window"); a
// program of another process whose window is not there counts as shown while it runs,
// and cannot be placed.
//
// Errors:  -4003 no keyboard program or window, -15 the touch keyboard or its place not
//          there in time, -24 its place unknown, -13010 no view window; other failures
//          through ConvertErrorWIN.
// Threads: the user-interface thread; the touch keyboard's state is process-wide (one
//          field at a time), its timers run on the thread of the field's root window.
#pragma once
#include <cstdint>
#include <string>

#include "XPlatform/Managers/PluginViewManager/Code/KCEventData.h"
#include "foundation/KVBuild.h"
#include "platform/Windows.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

using HWND = kvplat::WindowHandle;

inline constexpr const char* kOskKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Accessibility\\ATs\\osk";
inline constexpr const char* kTabTipKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\TabTip.exe";
inline constexpr uintptr_t kKeyboardOverlayTimer = 28257;
inline constexpr uintptr_t kKeyboardWatchTimer = 28258;

struct KCKeyboardRequest {
    bool show = false;
    float x = 0.0f, y = 0.0f;
    bool hasPosition = false;
    int16_t width = 0, height = 0;
    bool hasSize = false;
    bool enabled = false;
    bool classicKeyboard = false;
    HWND fieldWindow = nullptr;
    HWND viewWindow = nullptr;
    bool keepField = false;
    std::u16string label;
    std::u16string initialText;
    double scale = 1.0;
    bool textEntered = false;  // out
};

struct KCKeyboardPlacement {
    bool show = false;
    HWND* viewWindow = nullptr;
    int16_t fieldX = 0, fieldY = 0;  // view client coordinates
    int16_t fieldHeight = 0;
    double scale = 1.0;
};

int HandleKeyboardRequest(KCKeyboardRequest* request);
/// MakeKeyboardRequest: a touch-keyboard request placed below the field (above it when
/// there is room there); -13010 without a view window.
int MakeKeyboardRequest(const KCKeyboardPlacement& placement, KCKeyboardRequest* out);
int ShowOnScreenKeyboard(const KTPoint* position, const KCPoint2D<short>* size);
int CloseOnScreenKeyboard();
int ShowTouchKeyboard(HWND viewWindow, HWND fieldWindow, bool keepField, const std::u16string& label, double scale,
                      bool* textEntered, const std::u16string& initialText);
int CloseTouchKeyboard();
/// TouchKeyboardLocation: the keyboard window's screen rectangle (all zero when it is
/// hidden or disabled); shown tells whether it has one.
kvplat::Rect TouchKeyboardLocation(HWND keyboardWindow, int* error, bool* shown);
/// ReadRegistryPath: a value under HKLM with its environment variables expanded; empty
/// and the Windows error on failure.
std::string ReadRegistryPath(const char* key, const char* valueName, uint32_t* windowsError);
/// TerminateKeyboardProcesses: ends the keyboard programs this module started for the
/// key (exit code 99); 0.
int TerminateKeyboardProcesses(const char* key, const char* valueName);

void OnKeyboardWatchTimer(HWND window, uint32_t message, uintptr_t id, uint32_t time);
void OnKeyboardOverlayTimer(HWND window, uint32_t message, uintptr_t id, uint32_t time);

/// Test hooks. A launcher stands in for starting a program: it gets the command line
/// and answers whether it started; the PATH value replaces the one the desktop's
/// keyboards are looked up in (empty: none is found).
using KTKeyboardLauncher = bool (*)(const std::string& commandLine);
void TestSetKeyboardLauncher(KTKeyboardLauncher launcher);
void TestSetKeyboardSearchPath(const char* pathValue);  // null: the process's PATH
/// The touch keyboard's watched and moved field windows (for tests).
HWND TestWatchedField();
HWND TestOverlayField();

}  // namespace PluginViewManager
KV_END_NAMESPACE
