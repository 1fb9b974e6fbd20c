// On-screen and touch keyboards: started through a stand-in launcher that makes the
// keyboard's window in-process, placed, watched and closed; the failure without any
// keyboard program; the request arithmetic.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCKeyboards.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PVMCodes.h"
#include "platform/Controls.h"
#include "platform/Input.h"
#include "platform/Registry.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"

namespace kvtest {
namespace {

using namespace kvplat;
using PVM::HWND;
using KV_NAMESPACE::KURect;

// Tests the keyboard code with a launcher function set through TestSetKeyboardLauncher. Launch
// records each command line in gLaunched and makes a popup window in this process, so the keyboard
// code can find, move, watch and close it with ordinary window calls. SetUp clears the globals,
// writes the registry paths the keyboard code reads, then sets the launcher. TearDown closes the
// touch keyboard before it clears the launcher and search path. The tests cover placement from a
// request, the -4003 failure when no program is found, registry reads, the touch keyboard's two
// timers, and a real child process found through a search path.
std::vector<std::string> gLaunched;
// Reset in SetUp. Tests expect exactly 1 where the keyboard code must send one close command to
// the touch keyboard's window.
int gCloseCommands = 0;

// Answers the close system command by counting it and hiding the window. It returns 0, so
// DefWindowProc does not get that message. Every other message goes to DefWindowProc.
LResult StandInProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    // The low four bits of wParam are masked off before the comparison, so a close command
    // carrying values in those bits still counts.
    if (m == 0x0112 /* WM_SYSCOMMAND */ && (wp & 0xFFF0) == 0xF060) {
        ++gCloseCommands;
        ShowWindow(w, kSwHide);
        return 0;
    }
    return DefWindowProc(w, m, wp, lp);
}

// The stand-in keyboard: a window of the class and title the keyboards are found by.
bool Launch(const std::string& commandLine) {
    gLaunched.push_back(commandLine);
    // A command line containing tabtip gets the touch keyboard's class with an empty title. Any
    // other command line gets the on-screen keyboard's class and title. These are the classes
    // FindByClass looks for in the tests.
    const bool touch = commandLine.find("tabtip") != std::string::npos;
    WindowClassInfo info;
    info.proc = &StandInProc;
    info.name = touch ? "IPTip_Main_Window" : "OSKMainClass";
    RegisterClass(info);
    // Fixed geometry: left 0, top 780, 1920 by 300. The unsized test expects 0,780 to remain. The
    // hidden-field test expects the moved field's bottom at 780.
    WindowHandle w = CreateWindow(0, info.name.c_str(), touch ? "" : "On-Screen Keyboard", kWsPopup | kWsVisible, 0,
                                  780, 1920, 300, nullptr, nullptr, nullptr);
    return w != nullptr;
}

// Returns the first top-level window, in EnumWindows order, whose class is cls, or null. The
// callback is a captureless lambda, so the class and the result travel through the LParam as a
// pointer to the local struct.
WindowHandle FindByClass(const char* cls) {
    struct S {
        const char* cls;
        WindowHandle found;
    } s{cls, nullptr};
    EnumWindows(
        [](WindowHandle w, LParam lp) {
            auto* s = reinterpret_cast<S*>(lp);
            std::string c;
            if (GetClassName(w, c) && c == s->cls) {
                s->found = w;
                // Returning false stops the enumeration at the first match, so a later window of
                // the same class is not returned.
                return false;
            }
            return true;
        },
        reinterpret_cast<LParam>(&s));
    return s.found;
}

// On failure, an ASSERT in a void helper returns only from this helper, not from the calling test.
// The byte count passed includes the terminating null (strlen + 1).
void SetRegistryPath(const char* key, const char* name, const char* value) {
    RegKey* k = nullptr;
    ASSERT_EQ(RegCreateKey(RegHive::LocalMachine, key, kKeyAllAccess, &k), 0u);
    ASSERT_EQ(RegSetValue(k, name, kRegSz, value, static_cast<uint32_t>(std::strlen(value) + 1)), 0u);
    RegCloseKey(k);
}

class KeyboardsTest : public ViewManagerTest {
protected:
    void SetUp() override {
        ViewManagerTest::SetUp();
        gLaunched.clear();
        gCloseCommands = 0;
        // The on-screen keyboard's path is the StartExe value. The touch keyboard's path is its
        // key's unnamed value. NoKeyboardProgramFailsWithItsCode and the desktop test delete or
        // rewrite these.
        SetRegistryPath(PVM::kOskKey, "StartExe", "C:\\Windows\\System32\\osk.exe");
        SetRegistryPath(PVM::kTabTipKey, "", "C:\\Program Files\\Common Files\\tabtip.exe");
        PVM::TestSetKeyboardLauncher(&Launch);
    }
    void TearDown() override {
        // Runs while the launcher is still set, so a touch keyboard or watch left by a test is
        // closed before the hooks are removed.
        PVM::CloseTouchKeyboard();
        PVM::TestSetKeyboardLauncher(nullptr);
        PVM::TestSetKeyboardSearchPath(nullptr);
        ViewManagerTest::TearDown();
    }
};

TEST_F(KeyboardsTest, OnScreenKeyboardStartsIsPlacedAndCloses) {
    PVM::KCKeyboardRequest r;
    r.enabled = true;
    r.show = true;
    r.classicKeyboard = true;
    // The fractional position 100.7, 50.2 is expected back as 100, 50, so the request's
    // coordinates are truncated, not rounded.
    r.x = 100.7f;
    r.y = 50.2f;
    r.hasPosition = true;
    r.width = 600;
    r.height = 250;
    r.hasSize = true;
    ASSERT_EQ(PVM::HandleKeyboardRequest(&r), 0);
    ASSERT_EQ(gLaunched.size(), 1u);
    EXPECT_NE(gLaunched[0].find("osk.exe"), std::string::npos);
    WindowHandle osk = FindByClass("OSKMainClass");
    ASSERT_NE(osk, nullptr);
    Rect rect{};
    GetWindowRect(osk, &rect);
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right - rect.left, 600);
    EXPECT_EQ(rect.bottom - rect.top, 250);

    // The same request with show false closes the keyboard. Pump lets queued messages run before
    // IsWindow is checked.
    r.show = false;
    EXPECT_EQ(PVM::HandleKeyboardRequest(&r), 0);
    Pump();
    EXPECT_FALSE(IsWindow(osk));
}

TEST_F(KeyboardsTest, WithoutASizeNothingMovesAndDisabledRequestsDoNothing) {
    PVM::KCKeyboardRequest r;
    r.show = true;
    r.classicKeyboard = true;
    EXPECT_EQ(PVM::HandleKeyboardRequest(&r), 0);  // not enabled
    EXPECT_TRUE(gLaunched.empty());
    // A position without a size leaves the window where Launch made it. The checks expect left 0
    // and top 780, not 300,300.
    const PVM::KTPoint position(300, 300);
    ASSERT_EQ(PVM::ShowOnScreenKeyboard(&position, nullptr), 0);
    Rect rect{};
    GetWindowRect(FindByClass("OSKMainClass"), &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 780);
    EXPECT_EQ(PVM::CloseOnScreenKeyboard(), 0);
}

TEST_F(KeyboardsTest, NoKeyboardProgramFailsWithItsCode) {
    // No registry value, no stand-in, and a PATH in which nothing is found.
    PVM::TestSetKeyboardLauncher(nullptr);
    PVM::TestSetKeyboardSearchPath("");
    RegKey* k = nullptr;
    ASSERT_EQ(RegOpenKey(RegHive::LocalMachine, PVM::kOskKey, kKeyAllAccess, &k), 0u);
    RegDeleteValue(k, "StartExe");
    RegCloseKey(k);
    // The same -4003 comes back here and when the registry names a missing file, so the code does
    // not tell a caller which case happened.
    EXPECT_EQ(PVM::ShowOnScreenKeyboard(nullptr, nullptr), -4003);
    // A registry value naming a program that does not exist fails the same way.
    SetRegistryPath(PVM::kOskKey, "StartExe", "C:\\nowhere\\osk.exe");
    EXPECT_EQ(PVM::ShowOnScreenKeyboard(nullptr, nullptr), -4003);
    SetRegistryPath(PVM::kTabTipKey, "", "C:\\nowhere\\tabtip.exe");
    // The touch keyboard reads its key's unnamed value rather than StartExe, and fails with the
    // same code when that file is missing.
    EXPECT_EQ(PVM::ShowTouchKeyboard(nullptr, nullptr, true, u"", 1.0, nullptr, u""), -4003);
}

TEST_F(KeyboardsTest, RegistryPathsAreExpandedAndBounded) {
    uint32_t error = 0;
    EXPECT_EQ(PVM::ReadRegistryPath(PVM::kOskKey, "StartExe", &error), "C:\\Windows\\System32\\osk.exe");
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(PVM::ReadRegistryPath("SOFTWARE\\NoSuchKey", "x", &error), "");
    // A missing key gives an empty string and sets error to 2. After the successful read above,
    // error is 0.
    EXPECT_EQ(error, 2u);
    RegKey* k = nullptr;
    ASSERT_EQ(RegCreateKey(RegHive::LocalMachine, "SOFTWARE\\KeyboardTest", kKeyAllAccess, &k), 0u);
    // A value of 258 characters is expected back whole, so long values are not cut short.
    const std::string longValue(258, 'x');
    RegSetValue(k, "Long", kRegSz, longValue.c_str(), static_cast<uint32_t>(longValue.size() + 1));
    // The value is written as kRegExpandSz so that the reader expands environment references. The
    // expanded root differs between machines, so the test checks only that no percent sign remains
    // and that the file name survives.
    RegSetValue(k, "Env", kRegExpandSz, "%SystemRoot%\\osk.exe", 22);
    RegCloseKey(k);
    EXPECT_EQ(PVM::ReadRegistryPath("SOFTWARE\\KeyboardTest", "Long", &error), longValue);
    const std::string expanded = PVM::ReadRegistryPath("SOFTWARE\\KeyboardTest", "Env", &error);
    EXPECT_EQ(expanded.find('%'), std::string::npos) << expanded;
    EXPECT_NE(expanded.find("osk.exe"), std::string::npos);
}

TEST_F(KeyboardsTest, TouchKeyboardOverAVisibleFieldWatchesForItsDismissal) {
    PVM::KCNativeView* view = MakeView(MakePlainWindow(nullptr, 0, 0, 1920, 1080), 0, 0, 0, 800, 600);
    ASSERT_NE(view, nullptr);
    PVM::HWND field = MakePlainWindow(view->window, 10, 100, 200, 24);
    std::vector<uint32_t> seen;
    // The window procedure below is a captureless lambda turned into a function pointer by the
    // unary plus. It cannot capture, so it reaches the vector through this static pointer.
    static std::vector<uint32_t>* sSeen;
    sSeen = &seen;
    SetWindowLongPtr(field, kGwlpWndProc,
                     reinterpret_cast<intptr_t>(+[](WindowHandle w, uint32_t m, WParam wp, LParam lp) -> LResult {
                         if (m == kWmKeyDown)
                             sSeen->push_back(static_cast<uint32_t>(wp));
                         return DefWindowProc(w, m, wp, lp);
                     }));
    bool entered = false;
    // The field starts at y 100, above the keyboard's top at 780, so it is not moved. The keyboard
    // code records it as the watched field instead.
    ASSERT_EQ(PVM::ShowTouchKeyboard(view->window, field, true, u"Name", 1.0, &entered, u""), 0);
    EXPECT_EQ(PVM::TestWatchedField(), field);
    uint32_t elapse = 0;
    // The watch timer is set on the view window's parent with an elapse of 100.
    EXPECT_TRUE(TestTimerElapse(GetParent(view->window), PVM::kKeyboardWatchTimer, &elapse));
    EXPECT_EQ(elapse, 100u);
    // Still shown: the timer does nothing. Dismissed (hidden): the field gets Escape.
    PVM::OnKeyboardWatchTimer(nullptr, kWmTimer, PVM::kKeyboardWatchTimer, 0);
    Pump();
    EXPECT_TRUE(seen.empty());
    ShowWindow(FindByClass("IPTip_Main_Window"), kSwHide);
    PVM::OnKeyboardWatchTimer(nullptr, kWmTimer, PVM::kKeyboardOverlayTimer, 0);  // another timer: ignored
    Pump();
    EXPECT_TRUE(seen.empty());
    // With the keyboard hidden, the watch timer's own id sends Escape to the field, clears the
    // watched field and removes the timer.
    PVM::OnKeyboardWatchTimer(nullptr, kWmTimer, PVM::kKeyboardWatchTimer, 0);
    Pump();
    EXPECT_EQ(seen, std::vector<uint32_t>{kVkEscape});
    EXPECT_EQ(PVM::TestWatchedField(), nullptr);
    EXPECT_FALSE(TestTimerElapse(GetParent(view->window), PVM::kKeyboardWatchTimer, &elapse));
}

TEST_F(KeyboardsTest, TouchKeyboardOverAHiddenFieldMovesItAboveAndBack) {
    PVM::HWND root = MakePlainWindow(nullptr, 0, 0, 1920, 1080);
    PVM::HWND field = MakePlainWindow(root, 30, 900, 200, 60);  // under the keyboard's top (780)
    ASSERT_EQ(PVM::ShowTouchKeyboard(root, field, true, u"Name", 1.0, nullptr, u"abc"), 0);
    EXPECT_EQ(PVM::TestOverlayField(), field);
    Rect moved{};
    GetWindowRect(field, &moved);
    // The moved field spans the whole width, 0 to 1920, with its bottom on the keyboard's top at
    // 780. It is 40 high because its own 60 exceeds the cap.
    EXPECT_EQ(moved.left, 0);
    EXPECT_EQ(moved.right, 1920);
    EXPECT_EQ(moved.bottom, 780);
    EXPECT_EQ(moved.bottom - moved.top, 40);  // at most 40 high
    EXPECT_EQ(GetWindowLongPtr(field, kGwlStyle) & 1, 1);
    ShowWindow(FindByClass("IPTip_Main_Window"), kSwHide);
    // With the keyboard hidden, the overlay timer puts the field back at 30,900 to 230,960, its
    // rectangle before the move, and clears the overlay field.
    PVM::OnKeyboardOverlayTimer(nullptr, kWmTimer, PVM::kKeyboardOverlayTimer, 0);
    Rect back{};
    GetWindowRect(field, &back);
    EXPECT_EQ(back.left, 30);
    EXPECT_EQ(back.top, 900);
    EXPECT_EQ(back.bottom, 960);
    EXPECT_EQ(PVM::TestOverlayField(), nullptr);
}

TEST_F(KeyboardsTest, TouchKeyboardWithoutKeepingTheFieldEntersAndCloses) {
    PVM::HWND root = MakePlainWindow(nullptr, 0, 0, 1920, 1080);
    PVM::HWND field = MakePlainWindow(root, 30, 900, 200, 30);
    SetForegroundWindow(root);
    bool entered = false;
    // keepField is false and the scale is 2.0. The call sets entered through the out-parameter and
    // closes the keyboard at once, which StandInProc counts after Pump.
    ASSERT_EQ(PVM::ShowTouchKeyboard(root, field, false, u"Name", 2.0, &entered, u"x"), 0);
    EXPECT_TRUE(entered);
    Pump();
    EXPECT_EQ(gCloseCommands, 1);  // closed at once
    // Nothing of the entry line is left in the root window.
    EXPECT_EQ(GetWindow(field, kGwChild), nullptr);
    int children = 0;
    // The comma operator increments the counter and yields true, so the enumeration goes on over
    // every child.
    EnumChildWindows(root, [](WindowHandle, LParam lp) { return ++*reinterpret_cast<int*>(lp), true; },
                     reinterpret_cast<LParam>(&children));
    EXPECT_EQ(children, 1);
}

TEST_F(KeyboardsTest, CloseTouchKeyboardEndsTheWatchAndTheStandIn) {
    PVM::HWND root = MakePlainWindow(nullptr, 0, 0, 1920, 1080);
    PVM::HWND field = MakePlainWindow(root, 30, 100, 200, 30);
    ASSERT_EQ(PVM::ShowTouchKeyboard(root, field, true, u"", 1.0, nullptr, u""), 0);
    WindowHandle kb = FindByClass("IPTip_Main_Window");
    // The watch is cleared as soon as CloseTouchKeyboard returns. The close command and the
    // window's end are seen only after Pump.
    EXPECT_EQ(PVM::CloseTouchKeyboard(), 0);
    EXPECT_EQ(PVM::TestWatchedField(), nullptr);
    Pump();
    EXPECT_EQ(gCloseCommands, 1);
    EXPECT_FALSE(IsWindow(kb));
}

// Whether the process is gone or a zombie waiting to be reaped.
bool Ended(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const size_t paren = line.rfind(')');
    // A line too short to hold a state after the parenthesis counts as still running.
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

TEST_F(KeyboardsTest, TheDesktopsKeyboardIsStartedWithoutAShellAndEndedByItsId) {
    // A keyboard program of the desktop, found in PATH when the registry names none: a
    // stand-in that writes its process id and waits.
    const std::filesystem::path bin = root.DriveC() / "kbbin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path pidFile = bin / "pid";
    {
        std::ofstream script(bin / "florence");
        // The script writes its own process id, then exec replaces the shell with sleep. The
        // recorded id is therefore the sleeping process that CloseOnScreenKeyboard must end.
        script << "#!/bin/sh\necho $$ > '" << pidFile.string() << "'\nexec /bin/sleep 30\n";
    }
    // Gives the script its execute bit; without it the program could not be started.
    std::filesystem::permissions(bin / "florence", std::filesystem::perms::owner_all);
    PVM::TestSetKeyboardLauncher(nullptr);
    PVM::TestSetKeyboardSearchPath(bin.string().c_str());
    RegKey* k = nullptr;
    ASSERT_EQ(RegOpenKey(RegHive::LocalMachine, PVM::kOskKey, kKeyAllAccess, &k), 0u);
    RegDeleteValue(k, "StartExe");
    RegCloseKey(k);
    // Its window is not one of this process: it counts as shown while it runs.
    ASSERT_EQ(PVM::ShowOnScreenKeyboard(nullptr, nullptr), 0);
    std::string pid;
    std::ifstream(pidFile) >> pid;
    ASSERT_FALSE(pid.empty());
    EXPECT_FALSE(Ended(pid));
    EXPECT_EQ(PVM::CloseOnScreenKeyboard(), 0);
    bool ended = false;
    // Polls up to 200 times at 10 ms, about two seconds, because the child's end is checked
    // through /proc rather than waited for here.
    for (int i = 0; i < 200 && !(ended = Ended(pid)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ended);
    // A program that ends at once is no keyboard.
    {
        std::ofstream script(bin / "florence");
        script << "#!/bin/sh\nexit 1\n";
    }
    // The rewritten script exits at once, so the show fails with the same -4003 as a missing
    // program.
    EXPECT_EQ(PVM::ShowOnScreenKeyboard(nullptr, nullptr), -4003);
}

TEST(KeyboardRequest, PlacedBelowOrAboveTheFieldWithTheSmallScaleCorrection) {
    // This plain TEST has no fixture. It resets the window system itself, before creating its
    // window and again at the end.
    kvplat::TestResetWindowSystem();
    WindowClassInfo info;
    info.proc = &DefWindowProc;
    info.name = "KeyboardRequestPlain";
    RegisterClass(info);
    PVM::HWND view = CreateWindow(0, "KeyboardRequestPlain", "", 0, 100, 50, 800, 900, nullptr, nullptr, nullptr);
    // The field's screen y is the view's top, 50, plus fieldY. If that exceeds the keyboard's
    // height, the keyboard goes above: y is the screen y minus the height (650 - 300 = 350, 950 -
    // 600 = 350). Otherwise it goes below, at the screen y plus the 20-high field (150 + 20 =
    // 170). Width and height are 700 and 300 times the scale.
    struct Case {
        int16_t fieldY;
        double scale;
        float x, y;
        int16_t w, h;
    } cases[] = {
        {100, 1.0, 90.0f, 170.0f, 700, 300},    // below: field height + screen y
        {600, 1.0, 90.0f, 350.0f, 700, 300},    // above wins: screen y 650 > 300
        {100, 0.5, 90.0f, 147.0f, 350, 150},    // correction -23
        {900, 2.0, 90.0f, 350.0f, 1400, 600},   // above
    };
    for (const Case& c : cases) {
        PVM::KCKeyboardPlacement p;
        p.show = true;
        p.viewWindow = &view;
        p.fieldX = 0;
        p.fieldY = c.fieldY;
        p.fieldHeight = 20;
        p.scale = c.scale;
        PVM::KCKeyboardRequest r;
        ASSERT_EQ(PVM::MakeKeyboardRequest(p, &r), 0);
        EXPECT_EQ(r.x, c.x) << c.fieldY << " " << c.scale;
        EXPECT_EQ(r.y, c.y) << c.fieldY << " " << c.scale;
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
        // Every request made from a placement asks to show, with a position and a size, and keeps
        // the field.
        EXPECT_TRUE(r.show && r.hasPosition && r.hasSize && r.keepField);
        EXPECT_EQ(r.viewWindow, view);
    }
    PVM::KCKeyboardPlacement none;
    PVM::KCKeyboardRequest r;
    // A default placement has no view window, so it fails with kPVMErrNoView.
    EXPECT_EQ(PVM::MakeKeyboardRequest(none, &r), PVM::kPVMErrNoView);
    kvplat::TestResetWindowSystem();
}

}  // namespace
}  // namespace kvtest
