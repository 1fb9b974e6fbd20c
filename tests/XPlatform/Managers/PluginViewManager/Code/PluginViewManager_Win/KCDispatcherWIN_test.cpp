// Tests of the translation of window messages into view events, the key codes and the
// Alt keyboard hook.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCDispatcherWIN.h"

#include <gtest/gtest.h>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/ViewWindowProcs.h"
#include "platform/Paint.h"
#include "platform/WindowExtras.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"

namespace {

using namespace kvtest;
using namespace kvplat;

// Packs x into the low 16 bits and y into the high 16 bits. Negative values keep their 16-bit
// two's-complement form, so -3 becomes 0xFFFD, and the test expects the dispatcher to read it back
// as -3.
LParam Pos(int x, int y) {
    return static_cast<LParam>(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                                                    static_cast<uint16_t>(x)));
}
// Puts a signed 16-bit value in the high word of a WParam, as the wheel delta and the DPI cases
// need.
WParam High(int16_t v) { return static_cast<WParam>(static_cast<uint16_t>(v)) << 16; }

class Dispatcher : public ViewManagerTest {
protected:
    void SetUp() override {
        ViewManagerTest::SetUp();
        view = MakeView(nullptr, 0, 100, 50);
        ASSERT_NE(view, nullptr);
        // Events recorded while the view was being created are dropped, so each test counts only
        // its own.
        recorder.events.clear();
    }
    LResult Send(uint32_t m, WParam w = 0, LParam l = 0) { return SendMessage(view->window, m, w, l); }
    PVM::KCNativeView* view = nullptr;
};

// The steps run in order and share button state. A right button pressed while the left is held
// gives no event, and its release reports mouse up with left still set to 1. A double click gives
// clickCount 2. Middle-button and horizontal-wheel messages give no event.
TEST_F(Dispatcher, MouseMessagesBecomeDownMoveAndUpEvents) {
    struct Step {
        uint32_t message;
        int x, y;
        int32_t code;  // -1: no event
        int32_t clickCount;
        uint8_t left, right;
    } steps[] = {
        {kWmLButtonDown, 10, 20, PVM::ePVMMouseDown, 1, 1, 0},
        {kWmMouseMove, -3, 25, PVM::ePVMMouseMove, 1, 1, 0},
        {kWmRButtonDown, 11, 21, -1, 0, 0, 0},  // a second button while one is held
        {kWmRButtonUp, 11, 21, PVM::ePVMMouseUp, 1, 1, 0},  // shows the held left button
        {kWmLButtonUp, 12, 22, PVM::ePVMMouseUp, 0, 0, 0},
        {kWmLButtonDblClk, 5, 6, PVM::ePVMMouseDown, 2, 1, 0},
        {kWmLButtonUp, 5, 6, PVM::ePVMMouseUp, 2, 1, 0},
        {kWmRButtonDown, 7, 8, PVM::ePVMMouseDown, 1, 0, 1},
        {kWmRButtonUp, 7, 8, PVM::ePVMMouseUp, 1, 0, 1},
        {kWmMButtonDown, 1, 1, -1, 0, 0, 0},
        {kWmMouseHWheel, 1, 1, -1, 0, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.message);
        recorder.events.clear();
        Send(s.message, 0, Pos(s.x, s.y));
        if (s.code < 0) {
            EXPECT_TRUE(recorder.events.empty());
            continue;
        }
        ASSERT_EQ(recorder.events.size(), 1u);
        const SeenEvent& e = recorder.events[0];
        EXPECT_EQ(e.code, s.code);
        EXPECT_EQ(e.x, static_cast<float>(s.x));
        EXPECT_EQ(e.y, static_cast<float>(s.y));
        EXPECT_EQ(e.clickCount, s.clickCount);
        EXPECT_EQ(e.left, s.left);
        EXPECT_EQ(e.right, s.right);
    }
    EXPECT_EQ(GetFocus(), view->window);  // a button down takes the focus
}

TEST_F(Dispatcher, AReleaseRequestDeliversTheUpAtOnce) {
    // The recorder asks for a release while handling the down, and the dispatcher is expected to
    // deliver the up at once. Afterwards no button is held and the click count is 0.
    recorder.requestRelease = true;
    Send(kWmLButtonDown, 0, Pos(4, 4));
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[1].code, PVM::ePVMMouseUp);
    EXPECT_EQ(recorder.events[1].clickCount, 1);
    EXPECT_EQ(recorder.events[1].left, 1);
    const uint8_t* b = view->dispatcher->EventData().GetMouseButtons();
    EXPECT_EQ(b[0] + b[1] + b[2], 0);
    EXPECT_EQ(view->dispatcher->EventData().GetClickCount(), 0);
}

TEST_F(Dispatcher, CancelModeReleasesAHeldButtonAtTheNoPositionValue) {
    // With no button held, the cancel message returns 0 and gives no event.
    EXPECT_EQ(Send(kWmCancelMode), 0);
    EXPECT_TRUE(recorder.events.empty());
    Send(kWmLButtonDown, 0, Pos(1, 2));
    Send(kWmCancelMode);
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[1].code, PVM::ePVMMouseUp);
    EXPECT_EQ(recorder.events[1].x, 32767.0f);
    EXPECT_EQ(recorder.events[1].y, 32767.0f);
    // The stored native message's LParam is also rewritten to the packed 32767, 32767 position.
    EXPECT_EQ(view->dispatcher->EventData().NativeMessage().lParam, (32767 << 16) | 32767);
}

// Once a touch is recorded as down, mouse button downs are expected to be dropped without any
// event.
TEST_F(Dispatcher, MouseDownsAreIgnoredWhileATouchIsDown) {
    KV_NAMESPACE::Utils::KCStMemObj list;
    KV_NAMESPACE::PluginTouchPoint p;
    p.flags = KV_NAMESPACE::kTouchDown;
    p.id = 3;
    ASSERT_EQ(KV_NAMESPACE::AppendTouchPoint(list, p), 0);
    view->dispatcher->HandleTouchList(list);
    recorder.events.clear();
    Send(kWmLButtonDown, 0, Pos(1, 1));
    EXPECT_TRUE(recorder.events.empty());
}

// Traces: a delta of 120 gives 1 and 60 gives 0. -240 gives -2. With the all-ones line setting,
// 240 gives 20. Shift moves the event to axis 0.
TEST_F(Dispatcher, WheelNotchesFollowTheSystemSetting) {
    struct Case {
        int16_t delta;
        uint32_t lines;
        bool shift;
        int32_t expected, axis;
    } cases[] = {
        {120, 3, false, 1, 1}, {60, 3, false, 0, 1}, {-240, 3, false, -2, 1},
        {240, 0xFFFFFFFFu, false, 20, 1}, {120, 3, true, 1, 0},
    };
    Rect r;
    // The wheel position is given in screen coordinates, and the event reports it relative to the
    // view, so left + 7 becomes x = 7.
    GetWindowRect(view->window, &r);  // the wheel position is on the screen
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        SystemParametersInfo(kSpiSetWheelScrollLines, c.lines, nullptr, 0);
        TestSetKeyDown(kVkShift, c.shift);
        recorder.events.clear();
        Send(kWmMouseWheel, High(c.delta), Pos(r.left + 7, r.top + 9));
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.events[0].code, PVM::ePVMWheel);
        EXPECT_EQ(recorder.events[0].wheelDelta, c.expected);
        EXPECT_EQ(recorder.events[0].wheelAxis, c.axis);
        EXPECT_EQ(recorder.events[0].x, 7.0f);
        EXPECT_EQ(recorder.events[0].y, 9.0f);
    }
}

// F13 maps to key code 29 with no character. 'Q' has no key code but keeps 'Q' as its character.
// The 0x10000 bit above the escape key is ignored.
TEST_F(Dispatcher, KeysCarryTheirCodeAndCharacter) {
    struct Case {
        uint32_t message;
        WParam vk;
        int32_t code, keyCode;
        uint8_t character;
    } cases[] = {
        {kWmKeyDown, kVkF13, PVM::ePVMKeyDown, 29, 0},
        {kWmKeyDown, 'Q', PVM::ePVMKeyDown, 0, 'Q'},
        {kWmKeyUp, kVkReturn, PVM::ePVMKeyUp, PVM::ePVMKeyEnter, 13},
        {kWmSysKeyUp, kVkSpace, PVM::ePVMKeyUp, PVM::ePVMKeySpace, ' '},
        {kWmKeyDown, 0x10000 | kVkEscape, PVM::ePVMKeyDown, PVM::ePVMKeyEscape, 27},  // high bits ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        recorder.events.clear();
        Send(c.message, c.vk, 1);
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.events[0].code, c.code);
        EXPECT_EQ(recorder.events[0].keyCode, c.keyCode);
        EXPECT_EQ(recorder.events[0].character, c.character);
    }
}

// In the cases, 112 (F1) maps to 17 and 126 to 31, and 96 through 105 map to 32 through 41. A
// nonzero second argument makes even 27 map to 0.
TEST_F(Dispatcher, TheKeyTableMapsWindowsVirtualKeys) {
    struct Case {
        uint32_t vk;
        int32_t code;
    } cases[] = {{27, 1},  {8, 2},   {9, 3},   {13, 4},  {12, 5},  {38, 7},   {40, 8},  {37, 9},  {39, 10},
                 {47, 11}, {36, 12}, {33, 13}, {34, 14}, {46, 15}, {35, 16},  {112, 17}, {126, 31}, {96, 32},
                 {105, 41}, {32, 42}, {'A', 0}, {127, 0}, {255, 0}, {256, 0}, {0x1B1B, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        EXPECT_EQ(PVM::MapVirtualKeyToKeyCode(c.vk, 0), c.code);
    }
    EXPECT_EQ(PVM::MapVirtualKeyToKeyCode(27, 1), 0);
}

TEST_F(Dispatcher, OtherMessagesAndTheirEvents) {
    struct Case {
        uint32_t message;
        WParam w;
        int32_t code;  // -1: unhandled
    } cases[] = {
        {kWmCommand, 0x00000042, PVM::ePVMMenuCommand},
        {kWmCommand, 0x00010042, -1},  // from an accelerator
        {kWmActivate, 0, PVM::ePVMDeactivated},
        {kWmActivate, 1, -1},
        {kWmInitMenuPopup, 0x1234, PVM::ePVMMenuPopup},
        {kWmDeviceChange, 7, PVM::ePVMDeviceChange},
        {PVM::kPVMMsgUser, 0, PVM::ePVMUserMessage},
        {PVM::kPVMMsgViewSizeChanged, 0, PVM::ePVMViewSizeNotice},
        {kWmKillFocus, 0, PVM::ePVMFocusLost},
        {PVM::kPVMMsgKillFocus, 0, PVM::ePVMFocusLost},
        {kWmDpiChanged, High(120) | 120, PVM::ePVMDpiChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        recorder.events.clear();
        Send(c.message, c.w, 0);
        if (c.code < 0) {
            EXPECT_TRUE(recorder.events.empty());
            continue;
        }
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.events[0].code, c.code);
    }
    recorder.events.clear();
    Send(kWmCommand, 0x42);
    EXPECT_EQ(recorder.events[0].commandId, 0x42);
    recorder.events.clear();
    // A DPI of 120 in both words gives the factor 120 / 96 = 1.25.
    Send(kWmDpiChanged, High(120) | 120);
    EXPECT_DOUBLE_EQ(recorder.events[0].factor, 1.25);
}

TEST_F(Dispatcher, APaintCarriesTheUpdateRectangle) {
    // The rectangle is given in the order top, left, bottom, right. The paint event is expected to
    // carry it in the same order, and no update region is left behind afterwards.
    const int32_t rect[4] = {5, 10, 15, 30};  // top, left, bottom, right
    ASSERT_EQ(PVM::InvalidateViewRect(view, rect), 0);
    Pump();
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].code, PVM::ePVMPaint);
    EXPECT_EQ(recorder.events[0].rect[0], 5);
    EXPECT_EQ(recorder.events[0].rect[1], 10);
    EXPECT_EQ(recorder.events[0].rect[2], 15);
    EXPECT_EQ(recorder.events[0].rect[3], 30);
    Rect left;
    EXPECT_FALSE(GetUpdateRect(view->window, &left, false));
}

// A dispatcher with no callback handles nothing and reports itself as not connected.
TEST_F(Dispatcher, WithoutACallbackNothingIsHandled) {
    PVM::KCDispatcherWIN d;
    PVM::KCNativeMessage m{view->window, kWmLButtonDown, 0, Pos(1, 1), 0};
    EXPECT_FALSE(d.HandleNativeMessage(m));
    EXPECT_FALSE(d.IsConnected());
}

TEST_F(Dispatcher, SystemKeysInstallTheAltHookWhichSwallowsAltDownsUntilAltGoesUp) {
    SetFocus(view->window);
    ASSERT_FALSE(PVM::IsAltKeyHookInstalled());
    Send(kWmSysKeyDown, kVkMenu, 1 << 29);
    EXPECT_TRUE(PVM::IsAltKeyHookInstalled());
    EXPECT_EQ(TestKeyboardHookCount(), 1);
    Send(kWmSysKeyDown, 'F', 1 << 29);
    // A second system key leaves the count at one: the process has a single hook.
    EXPECT_EQ(TestKeyboardHookCount(), 1);  // one hook for the process
    // While Alt is held, its repeat downs are swallowed. The Alt up is passed on and removes the
    // hook.
    EXPECT_FALSE(TestPressKey(kVkMenu, true));  // swallowed
    EXPECT_TRUE(TestPressKey(kVkMenu, false));  // passed on, and the hook goes
    EXPECT_FALSE(PVM::IsAltKeyHookInstalled());
    EXPECT_EQ(TestKeyboardHookCount(), 0);
    // Terminate removes a hook that is still there.
    Send(kWmSysKeyDown, kVkMenu, 1 << 29);
    ASSERT_EQ(TestKeyboardHookCount(), 1);
    // The views are destroyed before Terminate, and Terminate must remove a hook that is still
    // installed.
    for (auto* v : views)
        PVM::DestroyView(v);
    views.clear();
    EXPECT_EQ(PVM::Terminate(), 0);
    EXPECT_EQ(TestKeyboardHookCount(), 0);
    EXPECT_FALSE(PVM::IsAltKeyHookInstalled());
}

}  // namespace
