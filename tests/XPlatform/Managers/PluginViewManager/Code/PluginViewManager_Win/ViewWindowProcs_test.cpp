// Tests of the view manager's window procedures and private messages.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/ViewWindowProcs.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Input.h"
#include "platform/Paint.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"

namespace {

using namespace kvtest;
using namespace kvplat;

// Packs x into the low 16 bits and y into the high 16 bits, each cut to 16 bits, then sign-extends
// the 32-bit word; Pos(-2, 3) gives 0x0003FFFE and Pos(5, 6) gives 0x00060005.
LParam Pos(int x, int y) {
    return static_cast<LParam>(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                                                    static_cast<uint16_t>(x)));
}

// What the parent or root windows of the tests receive.
std::vector<Message> gParentLog;
// Logs every message numbered kWmKeyDown or above, except paint and show-window, so the tests see
// only the input and private messages forwarded to this window; all messages then get default
// handling.
LResult ParentProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    if (m >= kWmKeyDown && m != kWmPaint && m != kWmShowWindow)
        gParentLog.push_back({w, m, wp, lp, 0});
    return DefWindowProc(w, m, wp, lp);
}

// One call of Callback; values holds the numbers read from data, and which numbers depend on the
// selector.
struct Call {
    int selector;
    void* user;
    void* argument;
    std::vector<double> values;
};
std::vector<Call> gCalls;
// Byte that Callback writes to the out pointer for selector 113; the sizing test expects 0 to snap
// the window back and 1 to take the callback's size.
uint8_t gSizingFlag = 0;

// Reads two int16 for selector 101, four int16 for 112 and 113, and one double for 102, 16 and
// 106, then records the call; it always returns 0.
intptr_t Callback(int selector, void* user, void* argument, void* data, void* out) {
    Call c{selector, user, argument, {}};
    if (selector == 101)
        for (int i = 0; i < 2; ++i)
            c.values.push_back(static_cast<int16_t*>(data)[i]);
    if (selector == 112 || selector == 113)
        for (int i = 0; i < 4; ++i)
            c.values.push_back(static_cast<int16_t*>(data)[i]);
    if (selector == 102 || selector == 16 || selector == 106)
        c.values.push_back(*static_cast<double*>(data));
    if (selector == 113) {
        // Adds 50 to the fourth of the four values; in the sizing test the callback sees {120,
        // 150, 370, 550}, so right becomes 600, which is 150 + 400 + 50.
        static_cast<int16_t*>(data)[3] = static_cast<int16_t>(static_cast<int16_t*>(data)[3] + 50);
        *static_cast<uint8_t*>(out) = gSizingFlag;
    }
    if (selector == 106) {
        // The 300 by 200 reported here is what the kWmGetDpiScaledSize test expects to find in its
        // size array.
        static_cast<int16_t*>(out)[0] = 300;
        static_cast<int16_t*>(out)[1] = 200;
    }
    gCalls.push_back(c);
    return 0;
}

// Each test gets the base fixture's fresh view manager plus the "ProcsParent" class, whose windows
// log into gParentLog; the globals are cleared so no test sees another's calls.
class Procs : public ViewManagerTest {
protected:
    void SetUp() override {
        ViewManagerTest::SetUp();
        gParentLog.clear();
        gCalls.clear();
        gSizingFlag = 0;
        WindowClassInfo info;
        info.proc = &ParentProc;
        info.name = "ProcsParent";
        RegisterClass(info);
    }
    PVM::HWND Parent(int x, int y) {
        return CreateWindow(0, "ProcsParent", "", kWsVisible, x, y, 600, 400, nullptr, nullptr, nullptr);
    }
    // A visible 300 by 200 floating window at (100, 100) whose callback is Callback; gCalls is
    // cleared afterwards, so calls made during creation are not counted by the tests.
    PVM::HWND Floating(PVM::HWND owner) {
        PVM::KCFloatingWindowOptions o;
        o.owner = owner;
        o.x = 100;
        o.y = 100;
        o.width = 300;
        o.height = 200;
        o.visible = true;
        o.userData = &gCalls;
        o.callback = &Callback;
        PVM::HWND w = nullptr;
        EXPECT_EQ(PVM::CreateFloatingWindow(&o, &w), 0);
        gCalls.clear();
        return w;
    }
    // Drains every waiting message without dispatching it and reports whether any of them was a
    // quit.
    bool QuitPosted() {
        Message m;
        bool quit = false;
        while (PeekMessage(&m, nullptr, 0, 0, kPmRemove))
            quit = quit || m.message == kWmQuit;
        return quit;
    }
};

// recorder.answer is the view callback's return: with 0 the close is left unhandled and a quit is
// posted, with 1 the view gets ePVMClose and no quit follows; the window survives both.
TEST_F(Procs, CloseOfAViewPostsQuitOnlyWhenTheViewDoesNotHandleIt) {
    PVM::KCNativeView* view = MakeView();
    recorder.answer = 0;
    EXPECT_EQ(SendMessage(view->window, kWmClose, 0, 0), 0);
    EXPECT_TRUE(QuitPosted());
    EXPECT_TRUE(IsWindow(view->window));  // not destroyed here
    EXPECT_FALSE(IsTouchWindow(view->window, nullptr));
    recorder.answer = 1;
    recorder.events.clear();
    SendMessage(view->window, kWmClose, 0, 0);
    EXPECT_FALSE(QuitPosted());
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].code, PVM::ePVMClose);
}

// The parent is at (1000, 500) and the view at (40, 30) inside it, so the view's (5, 6) reaches
// the parent as (45, 36) and (-2, 3) as (38, 33); the middle button is not forwarded, and the key
// is forwarded with its lParam untouched.
TEST_F(Procs, PassThroughSendsClicksToTheParentInItsCoordinates) {
    PVM::HWND parent = Parent(1000, 500);
    PVM::KCNativeView* view = MakeView(parent, 0, 40, 30, 100, 100, true);
    recorder.events.clear();
    SendMessage(view->window, kWmLButtonDown, 1, Pos(5, 6));
    SendMessage(view->window, kWmRButtonUp, 0, Pos(-2, 3));
    SendMessage(view->window, kWmMButtonDown, 0, Pos(1, 1));  // still the view's
    SendMessage(view->window, kWmKeyDown, 'A', 0x1E0001);      // no position to move
    ASSERT_EQ(gParentLog.size(), 3u);
    EXPECT_EQ(gParentLog[0].message, kWmLButtonDown);
    EXPECT_EQ(gParentLog[0].wParam, 1u);
    EXPECT_EQ(gParentLog[0].lParam, Pos(45, 36));
    EXPECT_EQ(gParentLog[1].lParam, Pos(38, 33));
    EXPECT_EQ(gParentLog[2].lParam, 0x1E0001);
    EXPECT_TRUE(recorder.events.empty());  // the middle button makes no event, but reached the view
}

// The touch handle is forwarded as it is, without being read into points, so the parent receives
// the same handle and the test has to close it.
TEST_F(Procs, TouchMessagesArePassedThroughUnconverted) {
    PVM::HWND parent = Parent(0, 0);
    PVM::KCNativeView* view = MakeView(parent, 0, 10, 10, 100, 100, true);
    TouchInput in;
    in.flags = kTouchEventDown;
    TouchInputHandle h = TestInjectTouch(view->window, {in});
    Pump();
    ASSERT_EQ(gParentLog.size(), 1u);
    EXPECT_EQ(gParentLog[0].message, kWmTouch);
    EXPECT_EQ(static_cast<TouchInputHandle>(gParentLog[0].lParam), h);  // the parent's to read and close
    EXPECT_TRUE(CloseTouchInputHandle(h));
}

// With the first extra-info value the move raises no event, and with 0x12345678 it raises
// ePVMMouseMove; the value is set back to 0 at the end.
TEST_F(Procs, PenAndTouchMouseMovesAreNotDispatched) {
    PVM::KCNativeView* view = MakeView();
    recorder.events.clear();
    TestSetMessageExtraInfo(static_cast<intptr_t>(0xFF515780));
    SendMessage(view->window, kWmMouseMove, 0, Pos(3, 3));
    EXPECT_TRUE(recorder.events.empty());
    TestSetMessageExtraInfo(0x12345678);
    SendMessage(view->window, kWmMouseMove, 0, Pos(3, 3));
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].code, PVM::ePVMMouseMove);
    TestSetMessageExtraInfo(0);
}

// The view sits in a child window of root; an unhandled key goes straight to root, which is why
// the log holds exactly one entry and that entry is root's.
TEST_F(Procs, UnhandledKeysReachTheRootWindowUnchanged) {
    PVM::HWND root = Parent(0, 0);
    PVM::HWND middle = CreateWindow(0, "ProcsParent", "", kWsChild | kWsVisible, 0, 0, 300, 300, root, nullptr, nullptr);
    PVM::KCNativeView* view = MakeView(middle);
    recorder.answer = 0;
    SendMessage(view->window, kWmKeyDown, kVkF1, 0x3B0001);
    ASSERT_EQ(gParentLog.size(), 1u);
    EXPECT_EQ(gParentLog[0].window, root);
    EXPECT_EQ(gParentLog[0].message, kWmKeyDown);
    EXPECT_EQ(gParentLog[0].wParam, static_cast<WParam>(kVkF1));
    EXPECT_EQ(gParentLog[0].lParam, 0x3B0001);
    recorder.answer = 1;
    SendMessage(view->window, kWmKeyUp, kVkF1, 0x3B0001);
    EXPECT_EQ(gParentLog.size(), 1u);  // handled: it stays with the view
}

int gRuns = 0;
// Adds the int that argument points to, so each run raises gRuns by 3 in the test below.
void CountRun(void* argument) { gRuns += *static_cast<int*>(argument); }

// A posted run happens only when Pump dispatches it, so gRuns stays 0 until then; a sent run
// happens before the call returns, taking gRuns from 3 to 6.
TEST_F(Procs, FunctionsRunOnTheViewsThread) {
    PVM::KCNativeView* view = MakeView();
    gRuns = 0;
    int step = 3;
    EXPECT_TRUE(PVM::PostRunOnViewThread(view->window, &CountRun, &step));
    EXPECT_EQ(gRuns, 0);
    Pump();
    EXPECT_EQ(gRuns, 3);
    PVM::SendRunOnViewThread(view->window, &CountRun, &step);
    EXPECT_EQ(gRuns, 6);
}

// A move that keeps the size reports only selector 101 with the position; a size change reports
// 112 with {0, 0, 220, 310}; a DPI of 144 reports a factor of 1.5 and moves the window to the
// suggested rectangle; a request at 192 reports 2.0 and copies the callback's 300 by 200 into
// size.
TEST_F(Procs, FloatingWindowsReportMovesSizesAndDpiToTheirCallback) {
    PVM::HWND w = Floating(nullptr);
    MoveWindow(w, -50, 60, 300, 200, true);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].selector, 101);
    EXPECT_EQ(gCalls[0].values, (std::vector<double>{-50, 60}));
    gCalls.clear();
    MoveWindow(w, -50, 60, 310, 220, true);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].selector, 112);
    EXPECT_EQ(gCalls[0].values, (std::vector<double>{0, 0, 220, 310}));
    gCalls.clear();
    Rect suggested{10, 20, 460, 320};
    EXPECT_EQ(SendMessage(w, kWmDpiChanged, static_cast<WParam>(144) << 16 | 144,
                          reinterpret_cast<LParam>(&suggested)), 1);
    ASSERT_FALSE(gCalls.empty());
    EXPECT_EQ(gCalls.back().selector, 102);
    EXPECT_DOUBLE_EQ(gCalls.back().values[0], 1.5);
    Rect r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 460);
    gCalls.clear();
    int32_t size[2] = {0, 0};
    EXPECT_EQ(SendMessage(w, kWmGetDpiScaledSize, 192, reinterpret_cast<LParam>(size)), 1);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_DOUBLE_EQ(gCalls[0].values[0], 2.0);
    EXPECT_EQ(size[0], 300);
    EXPECT_EQ(size[1], 200);
}

// The callback sees the drag rectangle as {top, left, bottom, right} = {120, 150, 370, 550}. With
// flag 0 the rectangle is reset to the window's current one; with flag 1 it keeps the drag's left
// and top, and the callback's width of 400 + 50 is applied.
TEST_F(Procs, SizingAFloatingWindowAsksTheCallback) {
    PVM::HWND w = Floating(nullptr);
    Rect current;
    GetWindowRect(w, &current);
    struct Case {
        uint8_t flag;
        Rect expected;
    } cases[] = {
        {0, current},                                         // snapped back
        {1, {150, 120, 150 + 400 + 50, 120 + 250}},           // the callback's size at the drag's corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        gSizingFlag = c.flag;
        gCalls.clear();
        Rect drag{150, 120, 550, 370};
        EXPECT_EQ(SendMessage(w, kWmSizing, 8, reinterpret_cast<LParam>(&drag)), 0);
        ASSERT_EQ(gCalls.size(), 1u);
        EXPECT_EQ(gCalls[0].selector, 113);
        EXPECT_EQ(gCalls[0].values, (std::vector<double>{120, 150, 370, 550}));
        EXPECT_EQ(drag.left, c.expected.left);
        EXPECT_EQ(drag.top, c.expected.top);
        EXPECT_EQ(drag.right, c.expected.right);
        EXPECT_EQ(drag.bottom, c.expected.bottom);
    }
}

// Five of the seven posts reach the callback, in posting order: the selector-16 post with no user
// data is dropped, and so is the selector-17 post with argument 0. The selector-37 post's argument
// 9 arrives as 1, and the selector-114 post carries none.
TEST_F(Procs, PostedSelectorsReachTheCallback) {
    PVM::HWND w = Floating(nullptr);
    int user = 0;
    EXPECT_TRUE(PVM::PostSelector17Message(w, reinterpret_cast<LParam>(&user), 4));
    EXPECT_TRUE(PVM::PostSelector18Message(w, reinterpret_cast<LParam>(&user), 5));
    EXPECT_TRUE(PVM::PostSelector37Message(w, reinterpret_cast<LParam>(&user), 9));
    EXPECT_TRUE(PVM::PostSelector114Message(w, reinterpret_cast<LParam>(&user)));
    EXPECT_TRUE(PVM::PostSelector16Message(w, &user, 6, 2.75));
    EXPECT_TRUE(PVM::PostSelector16Message(w, nullptr, 6, 1.0));  // no user data: freed, not called
    EXPECT_TRUE(PVM::PostSelector17Message(w, 0, 4));               // no argument: ignored
    Pump();
    ASSERT_EQ(gCalls.size(), 5u);
    struct Expected {
        int selector;
        uintptr_t argument;
    } expected[] = {{17, 4}, {18, 5}, {37, 1}, {114, 0}, {16, 6}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gCalls[i].selector, expected[i].selector);
        EXPECT_EQ(gCalls[i].user, &user);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(gCalls[i].argument), expected[i].argument);
    }
    EXPECT_EQ(gCalls[4].values, (std::vector<double>{2.75}));
}

// This floating window has no callback: its keys are posted to the owner, so they arrive only
// after Pump, and a close destroys the window and gives the focus back to the owner.
TEST_F(Procs, KeysOfAFloatingWindowGoToItsOwnerAndClosingWithoutCallbackCloses) {
    PVM::HWND owner = Parent(0, 0);
    PVM::KCFloatingWindowOptions o;
    o.owner = owner;
    o.width = o.height = 100;
    PVM::HWND w = nullptr;
    ASSERT_EQ(PVM::CreateFloatingWindow(&o, &w), 0);
    EXPECT_EQ(SendMessage(w, kWmKeyDown, 'K', 7), 0);
    Pump();
    ASSERT_EQ(gParentLog.size(), 1u);
    EXPECT_EQ(gParentLog[0].message, kWmKeyDown);
    EXPECT_EQ(gParentLog[0].wParam, static_cast<WParam>('K'));
    SendMessage(w, kWmClose, 0, 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(GetFocus(), owner);
}

}  // namespace
