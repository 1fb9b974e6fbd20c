// Tests of the window system on an X11 display (Xvfb): windows appear as X11 windows,
// and what the X server reports (pointer, buttons, wheel, keys, exposure, size, close)
// comes back as the messages of the window system. Input is made with xdotool through
// the server (XTEST), as a user's would be.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "platform/Input.h"
#include "platform/Paint.h"
#include "platform/WindowExtras.h"
#include "platform/Windows.h"
#include "tests/display/XvfbDisplay.h"

namespace {

using namespace kvplat;
using kvtest::Geometry;
using kvtest::PumpUntil;
using kvtest::RunTool;

// One message seen by Record, or one hook call, which CountingHook logs with a null window and
// message 0xFFFF.
struct Seen {
    WindowHandle window;
    uint32_t message;
    WParam wParam;
    LParam lParam;
};
// Every message and hook call in order; SetUp clears it, and tests clear it or keep an index to
// look only at later entries.
std::vector<Seen> gSeen;

// Window procedure of both test classes: logs each message, answers paints with BeginPaint and
// EndPaint, and returns 0 for close so DefWindowProc never sees it.
LResult Record(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    gSeen.push_back({w, m, wp, lp});
    if (m == kWmPaint) {
        PaintStruct ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        return 0;
    }
    if (m == kWmClose)
        return 0;  // the test decides
    return DefWindowProc(w, m, wp, lp);
}

// Signed low and high 16 bits, so positions left of or above a window come out negative;
// 0x001E0014 gives X 20 and Y 30.
int X(LParam lp) { return static_cast<int16_t>(lp & 0xFFFF); }
int Y(LParam lp) { return static_cast<int16_t>((lp >> 16) & 0xFFFF); }

// Both classes use Record; DisplayTestClicks adds the double-click style, so the button cases can
// compare the two.
class DisplayedWindows : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_DISPLAY();
        ASSERT_TRUE(IsDisplayed());
        gSeen.clear();
        WindowClassInfo info;
        info.proc = &Record;
        info.name = "DisplayTestPlain";
        RegisterClass(info);
        info.name = "DisplayTestClicks";
        info.style = 0x0008;  // double clicks
        RegisterClass(info);
    }
    // Only top-level windows are kept in made; see Make.
    void TearDown() override {
        for (WindowHandle w : made)
            DestroyWindow(w);
        UnregisterClass("DisplayTestPlain", nullptr);
        UnregisterClass("DisplayTestClicks", nullptr);
        TestResetInput();
    }
    // Creates a window with the test title; top-level ones are remembered for TearDown, children
    // are not.
    WindowHandle Make(const char* cls, WindowHandle parent, uint32_t style, int x, int y, int w, int h) {
        WindowHandle window = CreateWindow(0, cls, "Korvel test", style, x, y, w, h, parent, nullptr, nullptr);
        if (!parent)
            made.push_back(window);
        return window;
    }
    // The first message of a kind to a window after index `from` of the log, or null.
    const Seen* Find(WindowHandle w, uint32_t message, size_t from = 0) {
        for (size_t i = from; i < gSeen.size(); ++i)
            if (gSeen[i].window == w && gSeen[i].message == message)
                return &gSeen[i];
        return nullptr;
    }
    // Pumps messages until Find sees the message after from; false if PumpUntil gives up.
    bool Await(WindowHandle w, uint32_t message, size_t from = 0) {
        return PumpUntil([&] { return Find(w, message, from) != nullptr; });
    }
    // True once the X server reports the window's X11 window viewable.
    bool Viewable(WindowHandle w) {
        return PumpUntil([&] {
            Geometry g;
            return kvtest::QueryGeometry(NativeWindowOf(w), g) && g.viewable;
        });
    }
    std::vector<WindowHandle> made;
};

TEST_F(DisplayedWindows, ATopLevelWindowAppearsWhenShownWhereItIsAndFollowsMovesAndHiding) {
    WindowHandle w = Make("DisplayTestPlain", nullptr, kWsPopup, 120, 80, 300, 200);
    EXPECT_EQ(NativeWindowOf(w), 0u);  // not shown yet: no X11 window
    ShowWindow(w, kSwShow);
    // Showing creates the X11 window, and WindowFromNative must map it back to the same handle.
    const uintptr_t xid = NativeWindowOf(w);
    ASSERT_NE(xid, 0u);
    EXPECT_EQ(WindowFromNative(xid), w);
    ASSERT_TRUE(Viewable(w));
    Geometry g;
    ASSERT_TRUE(kvtest::QueryGeometry(xid, g));
    EXPECT_EQ(g.x, 120);
    EXPECT_EQ(g.y, 80);
    EXPECT_EQ(g.width, 300);
    EXPECT_EQ(g.height, 200);
    EXPECT_TRUE(Await(w, kWmPaint)) << "exposure becomes WM_PAINT";

    // The move and resize reach the server asynchronously, so the geometry is polled.
    SetWindowPos(w, nullptr, 200, 150, 320, 240, kSwpNoZOrder);
    EXPECT_TRUE(PumpUntil([&] { return kvtest::QueryGeometry(xid, g) && g.x == 200 && g.width == 320; }));
    EXPECT_EQ(g.y, 150);
    EXPECT_EQ(g.height, 240);

    ShowWindow(w, kSwHide);
    EXPECT_TRUE(PumpUntil([&] { return kvtest::QueryGeometry(xid, g) && !g.viewable; }));
    // made is cleared so TearDown does not destroy it again; xwininfo must then fail on the old
    // id.
    DestroyWindow(w);
    made.clear();
    EXPECT_EQ(WindowFromNative(xid), nullptr);
    EXPECT_NE(RunTool({"xwininfo", "-id", std::to_string(xid)}, nullptr), 0) << "the X11 window is gone";
}

TEST_F(DisplayedWindows, ChildWindowsAreX11ChildWindowsAndGetTheirOwnMouseInput) {
    // early is made before its parent is shown and late after, and both must get X11 windows;
    // hidden gets one that is not viewable.
    WindowHandle top = Make("DisplayTestPlain", nullptr, kWsPopup, 100, 100, 400, 300);
    WindowHandle early = Make("DisplayTestPlain", top, kWsChild | kWsVisible, 10, 10, 100, 100);
    ShowWindow(top, kSwShow);
    WindowHandle late = Make("DisplayTestPlain", top, kWsChild | kWsVisible, 200, 50, 150, 120);
    WindowHandle hidden = Make("DisplayTestPlain", top, kWsChild, 200, 200, 50, 50);
    ASSERT_NE(NativeWindowOf(early), 0u);
    ASSERT_NE(NativeWindowOf(late), 0u);
    ASSERT_TRUE(Viewable(late));
    Geometry g;
    ASSERT_TRUE(kvtest::QueryGeometry(NativeWindowOf(late), g));
    // Geometry is on the screen: late at 200,50 in the parent at 100,100 is at 300,150.
    EXPECT_EQ(g.x, 300);
    EXPECT_EQ(g.y, 150);
    ASSERT_TRUE(kvtest::QueryGeometry(NativeWindowOf(hidden), g));
    EXPECT_FALSE(g.viewable);

    // A click inside the late child reaches it in its own coordinates.
    ASSERT_TRUE(kvtest::MovePointer(330, 180));
    ASSERT_EQ(RunTool({"xdotool", "click", "1"}), 0);
    ASSERT_TRUE(Await(late, kWmLButtonUp));
    const Seen* down = Find(late, kWmLButtonDown);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(X(down->lParam), 30);
    EXPECT_EQ(Y(down->lParam), 30);
    // Bit 0 of wParam is the left button: set while pressed, clear in the release.
    EXPECT_EQ(down->wParam & 1, 1u) << "MK_LBUTTON while pressed";
    EXPECT_EQ(Find(late, kWmLButtonUp)->wParam & 1, 0u);
    EXPECT_NE(Find(late, kWmMouseMove), nullptr);
    EXPECT_EQ(Find(top, kWmLButtonDown), nullptr);

    // Moving a child moves its X11 window relative to the parent.
    MoveWindow(early, 20, 30, 100, 100, true);
    // early moved to 20,30 in the parent at 100,100 must be at 120,130 on the screen.
    EXPECT_TRUE(PumpUntil([&] { return kvtest::QueryGeometry(NativeWindowOf(early), g) && g.x == 120; }));
    EXPECT_EQ(g.y, 130);
}

TEST_F(DisplayedWindows, ButtonsWheelAndDoubleClicksAsWindowsGivesThem) {
    struct Case {
        const char* cls;
        std::vector<std::string> input;
        std::vector<uint32_t> messages;  // button and wheel messages in order
        int wheel;                       // the wheel message's delta
    };
    const Case cases[] = {
        {"DisplayTestClicks", {"click", "--repeat", "2", "--delay", "50", "1"},
         {kWmLButtonDown, kWmLButtonUp, kWmLButtonDblClk, kWmLButtonUp}, 0},
        {"DisplayTestPlain", {"click", "--repeat", "2", "--delay", "50", "1"},
         {kWmLButtonDown, kWmLButtonUp, kWmLButtonDown, kWmLButtonUp}, 0},
        {"DisplayTestClicks", {"click", "3"}, {kWmRButtonDown, kWmRButtonUp}, 0},
        {"DisplayTestPlain", {"click", "2"}, {kWmMButtonDown, kWmMButtonUp}, 0},
        {"DisplayTestPlain", {"click", "4"}, {kWmMouseWheel}, 120},
        {"DisplayTestPlain", {"click", "5"}, {kWmMouseWheel}, -120},
    };
    // Each case makes a fresh window at 50,60, puts the pointer at 110,90 and waits for its move,
    // then clears the log so only the input's own messages are compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.back());

        WindowHandle w = Make(c.cls, nullptr, kWsPopup | kWsVisible, 50, 60, 200, 150);
        ASSERT_TRUE(Viewable(w));
        ASSERT_TRUE(kvtest::MovePointer(110, 90));
        ASSERT_TRUE(Await(w, kWmMouseMove));
        gSeen.clear();
        std::vector<std::string> args{"xdotool"};
        args.insert(args.end(), c.input.begin(), c.input.end());
        ASSERT_EQ(RunTool(args), 0);
        std::vector<uint32_t> got;
        // Moves, paints and leaves are left out since their count depends on timing; the wait's
        // result is not asserted, the comparison below shows any shortfall.
        PumpUntil([&] {
            got.clear();
            for (const Seen& s : gSeen)
                if (s.window == w && s.message != kWmMouseMove && s.message != kWmPaint &&
                    s.message != kWmMouseLeave)
                    got.push_back(s.message);
            return got.size() >= c.messages.size();
        });
        EXPECT_EQ(got, c.messages);
        // A wheel message carries its delta in the high word of wParam, 120 a notch, and the
        // screen position 110,90; button messages carry the client position 60,30.
        if (c.wheel) {
            const Seen* wheel = Find(w, kWmMouseWheel);
            ASSERT_NE(wheel, nullptr);
            EXPECT_EQ(static_cast<int16_t>(wheel->wParam >> 16), c.wheel);
            EXPECT_EQ(X(wheel->lParam), 110) << "wheel positions are on the screen";
            EXPECT_EQ(Y(wheel->lParam), 90);
        } else {
            EXPECT_EQ(X(Find(w, c.messages[0])->lParam), 60);
            EXPECT_EQ(Y(Find(w, c.messages[0])->lParam), 30);
        }
        // made is cleared so TearDown does not destroy the window again.
        DestroyWindow(w);
        made.clear();
    }
}

TEST_F(DisplayedWindows, FocusFollowsTheDesktopAndThePointerLeavingIsReported) {
    WindowHandle a = Make("DisplayTestPlain", nullptr, kWsPopup | kWsVisible, 20, 20, 150, 100);
    WindowHandle b = Make("DisplayTestPlain", nullptr, kWsPopup | kWsVisible, 300, 20, 150, 100);
    ASSERT_TRUE(Viewable(a));
    ASSERT_TRUE(Viewable(b));
    // Focus is moved by the desktop through xdotool; GetFocus must follow, with SetFocus on a, and
    // after mark KillFocus on a and SetFocus on b.
    ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", std::to_string(NativeWindowOf(a))}), 0);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == a; }));
    EXPECT_NE(Find(a, kWmSetFocus), nullptr);
    const size_t mark = gSeen.size();
    ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", std::to_string(NativeWindowOf(b))}), 0);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == b; }));
    EXPECT_NE(Find(a, kWmKillFocus, mark), nullptr);
    EXPECT_NE(Find(b, kWmSetFocus, mark), nullptr);

    // Entering gives a move at the entry point; leaving is reported once the pointer is out.
    ASSERT_TRUE(kvtest::MovePointer(60, 50));
    ASSERT_TRUE(Await(a, kWmMouseMove));
    // Only a leave logged after the pointer has moved out counts.
    const size_t before = gSeen.size();
    ASSERT_TRUE(kvtest::MovePointer(600, 500));
    EXPECT_TRUE(Await(a, kWmMouseLeave, before));
}

// Logs each keyboard hook call as a 0xFFFF entry and passes it on.
LResult CountingHook(int code, WParam wParam, LParam lParam) {
    gSeen.push_back({nullptr, 0xFFFF, wParam, lParam});
    return CallNextHookEx(0, code, wParam, lParam);
}

TEST_F(DisplayedWindows, KeysReachTheFocusWindowThroughTheKeyboardHooksAsVirtualKeys) {
    WindowHandle w = Make("DisplayTestPlain", nullptr, kWsPopup | kWsVisible, 50, 60, 200, 150);
    ASSERT_TRUE(Viewable(w));
    // The window gets the focus before the hook is set, so the keys go to it.
    SetFocus(w);
    HookHandle hook = SetWindowsHookEx(kWhKeyboard, &CountingHook, nullptr, 0);
    ASSERT_NE(hook, 0u);
    ASSERT_TRUE(kvtest::MovePointer(100, 100));
    // Four keys give ten key messages: a, shift with F5, Left and Return each down and up; F5 is
    // kVkF1 + 4.
    ASSERT_EQ(RunTool({"xdotool", "key", "a", "shift+F5", "Left", "Return"}), 0);
    std::vector<std::pair<uint32_t, WParam>> keys;
    PumpUntil([&] {
        keys.clear();
        for (const Seen& s : gSeen)
            if (s.window == w && (s.message == kWmKeyDown || s.message == kWmKeyUp))
                keys.push_back({s.message, s.wParam});
        return keys.size() >= 10;
    });
    const std::vector<std::pair<uint32_t, WParam>> expected{
        // xdotool lets go of a chord's keys in the order it pressed them.
        {kWmKeyDown, 'A'},        {kWmKeyUp, 'A'},          {kWmKeyDown, kVkShift},   {kWmKeyDown, kVkF1 + 4},
        {kWmKeyUp, kVkShift},     {kWmKeyUp, kVkF1 + 4},    {kWmKeyDown, kVkLeft},    {kWmKeyUp, kVkLeft},
        {kWmKeyDown, kVkReturn},  {kWmKeyUp, kVkReturn}};
    EXPECT_EQ(keys, expected);
    // Each of the ten key messages must also have passed through the hook.
    const auto hooked = std::count_if(gSeen.begin(), gSeen.end(), [](const Seen& s) { return s.message == 0xFFFF; });
    EXPECT_EQ(hooked, 10);
    // Bit 31 of a release, bit 30 of a key that was down.
    const Seen* up = Find(w, kWmKeyUp);
    ASSERT_NE(up, nullptr);
    EXPECT_NE(static_cast<uint32_t>(up->lParam) & 0xC0000000u, 0u);
    UnhookWindowsHookEx(hook);
    // A non-negative state means shift is no longer held.
    EXPECT_GE(GetKeyState(kVkShift), 0) << "the key state follows the release";
}

TEST_F(DisplayedWindows, ResizingAndClosingFromOutsideBecomeSizeAndCloseMessages) {
    WindowHandle w = Make("DisplayTestPlain", nullptr, kWsPopup | kWsVisible, 40, 40, 200, 150);
    ASSERT_TRUE(Viewable(w));
    const std::string xid = std::to_string(NativeWindowOf(w));
    // A resize from outside must change the client rect to 260 by 190 and send a size message with
    // the width in the low word and the height in the high.
    ASSERT_EQ(RunTool({"xdotool", "windowsize", "--sync", xid, "260", "190"}), 0);
    ASSERT_TRUE(PumpUntil([&] {
        Rect r{};
        GetClientRect(w, &r);
        return r.right == 260 && r.bottom == 190;
    }));
    const Seen* size = Find(w, kWmSize);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(X(size->lParam), 260);
    EXPECT_EQ(Y(size->lParam), 190);

    // A move from outside must show in GetWindowRect and as a move message.
    ASSERT_EQ(RunTool({"xdotool", "windowmove", "--sync", xid, "300", "200"}), 0);
    ASSERT_TRUE(PumpUntil([&] {
        Rect r{};
        GetWindowRect(w, &r);
        return r.left == 300 && r.top == 200;
    }));
    EXPECT_NE(Find(w, kWmMove), nullptr);

    // Record does not pass the close on, so after the close message the window must still exist.
    ASSERT_EQ(RunTool({KV_X11_PEER, "close", xid}), 0);
    EXPECT_TRUE(Await(w, kWmClose));
    EXPECT_TRUE(IsWindow(w)) << "closing is the window's own decision";
}

}  // namespace
