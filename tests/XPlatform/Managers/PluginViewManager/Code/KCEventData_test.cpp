// Tests of the view event record and its geometry.
#include "XPlatform/Managers/PluginViewManager/Code/KCEventData.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/Input.h"

namespace {

namespace PVM = KV_NAMESPACE::PluginViewManager;
using KV_NAMESPACE::KURect;

// Simulated key states are cleared before and after each test, so the keys held down in the first
// test do not leak into others.
class EventData : public ::testing::Test {
protected:
    void SetUp() override { kvplat::TestResetInput(); }
    void TearDown() override { kvplat::TestResetInput(); }
};

// Modifiers are read from the keyboard at construction. Shift and the left Windows key are down,
// so command and shift read 1.
TEST_F(EventData, ANewRecordHasItsDefaultsAndTheKeyboardsModifiers) {
    kvplat::TestSetKeyDown(kvplat::kVkShift, true);
    kvplat::TestSetKeyDown(kvplat::kVkLWin, true);
    PVM::KCEventData e;
    EXPECT_EQ(e.GetWheelVertical(), 2);
    EXPECT_EQ(e.GetScale(), 1.0);
    EXPECT_EQ(e.Touch().flags, -1);
    EXPECT_EQ(e.Touch().id, -1);
    EXPECT_EQ(e.Touch().x, -1.0f);
    EXPECT_EQ(e.Touch().y, -1.0f);
    EXPECT_EQ(e.GetClickCount(), 0);
    EXPECT_EQ(e.GetKeyCode(), 0);
    EXPECT_EQ(e.GetPayloadKind(), 0u);
    EXPECT_TRUE(e.Payload().Empty());
    EXPECT_EQ(e.NativeMessage().message, 0u);
    const uint8_t* m = e.GetModifiers();
    EXPECT_EQ(m[0], 0);  // control
    EXPECT_EQ(m[1], 1);  // command
    EXPECT_EQ(m[2], 1);  // shift
    EXPECT_EQ(m[3], 0);  // alt
}

// The rectangle was scaled twice before Reset, from (1,2,3,4) to (2,4,6,8). Reset keeps that
// scaled rectangle but sets the scale back to 1.0, clears the mouse position and payload, and
// restores the wheel default of 2.
TEST_F(EventData, ResetKeepsRectangleCommandMouseDownAndSecondaryDelta) {
    PVM::KCEventData e;
    e.Rect().Set(1, 2, 3, 4);
    e.SetCommandID(9);
    e.SetMouseDownPosition(5, 6);
    e.SetSecondaryDelta(7, 8);
    e.SetMousePosition(10, 11);
    e.SetWheelVertical(1);
    e.SetClickCount(2);
    e.SetMouseButton(0, 1);
    e.SetPayloadKind(1);
    // Assign reports success as 0.
    ASSERT_EQ(e.Payload().Assign("abc", 3), 0);
    e.ScaleCoordinates(2.0, false);
    e.Reset();
    EXPECT_EQ(e.Rect(), KURect<short>(2, 4, 6, 8));
    EXPECT_EQ(e.GetCommandID(), 9);
    EXPECT_EQ(e.GetMouseDownPosition().h, 5.0f);
    EXPECT_EQ(e.GetSecondaryDelta().v, 8.0f);
    EXPECT_EQ(e.GetMousePosition().h, 0.0f);
    EXPECT_EQ(e.GetWheelVertical(), 2);
    EXPECT_EQ(e.GetClickCount(), 0);
    EXPECT_EQ(e.GetMouseButtons()[0], 0);
    EXPECT_EQ(e.GetPayloadKind(), 0u);
    EXPECT_EQ(e.Payload().GetPtrSize(), 0u);
    EXPECT_EQ(e.GetScale(), 1.0);
}

// kNoPosition passes through scaling unchanged. The other positions are multiplied and rounded:
// (3,4) becomes (6,8), and (1.25, -2.5) becomes (3, -5).
TEST_F(EventData, ScalingLeavesTheNoPositionValueAndTheMouseDownUnlessAsked) {
    PVM::KCEventData e;
    e.SetMousePosition(3.0f, 4.0f);
    e.SetMousePosition(PVM::kNoPosition, PVM::kNoPosition);  // previous: (3, 4)
    e.SetSecondaryPosition(1.25f, -2.5f);
    e.SetMouseDownPosition(10, 10);
    e.ScaleCoordinates(2.0, false);
    EXPECT_EQ(e.GetMousePosition().h, PVM::kNoPosition);
    EXPECT_EQ(e.GetPreviousMousePosition().h, 6.0f);
    EXPECT_EQ(e.GetPreviousMousePosition().v, 8.0f);
    EXPECT_EQ(e.GetSecondaryPosition().h, 3.0f);  // 2.5 rounds away from zero
    EXPECT_EQ(e.GetSecondaryPosition().v, -5.0f);
    EXPECT_EQ(e.GetMouseDownPosition().h, 10.0f);
    EXPECT_EQ(e.GetScale(), 2.0);
    // The mouse-down point was skipped by the first scaling, so here it goes from 10 to 5.
    e.ScaleCoordinates(0.5, true);
    EXPECT_EQ(e.GetMouseDownPosition().h, 5.0f);
}

// The corner and the extent are scaled and rounded half away from zero, each on its own. For
// (-3,-3,3,3) at 1.5, -4.5 rounds to -5 and the extent 6 × 1.5 = 9, so the far edge is -5 + 9 = 4.
TEST_F(EventData, RectanglesScaleCornerAndExtentSeparately) {
    struct Case {
        KURect<short> in;
        double factor;
        KURect<short> out;
    } cases[] = {
        {{1, 1, 4, 4}, 1.5, {2, 2, 7, 7}},
        {{0, 0, 100, 200}, 0.5, {0, 0, 50, 100}},
        {{-3, -3, 3, 3}, 1.5, {-5, -5, 4, 4}},
    };
    for (const Case& c : cases) {
        KURect<short> r = c.in;
        r.Scale(c.factor, c.factor);
        EXPECT_EQ(r, c.out);
    }
    KURect<short> r(10, 20, 0, 0);
    // The first argument of RectSetSize and RectOffset moves the second and fourth members, and
    // the second argument the first and third. So 20 + 5 = 25 and 10 + 6 = 16, then 20 - 20 = 0
    // and 10 + 1 = 11.
    PVM::RectSetSize(r, 5, 6);
    EXPECT_EQ(r, KURect<short>(10, 20, 16, 25));
    PVM::RectOffset(r, -20, 1);
    EXPECT_EQ(r, KURect<short>(11, 0, 17, 5));
    // 3 × 1.5 = 4.5 rounds to 5, and -4.5 rounds to -5.
    EXPECT_EQ(PVM::ShortPointScaled({3, -3}, 1.5).h, 5);
    EXPECT_EQ(PVM::ShortPointScaled({3, -3}, 1.5).v, -5);
}

// Each SetMousePosition keeps the prior point as previous. The drag distance is current minus
// mouse-down: (5-2, 7-2) = (3, 5).
TEST_F(EventData, PositionsDeltasAndOffsets) {
    PVM::KCEventData e;
    e.SetMousePosition(1, 2);
    e.SetMousePosition(5, 7);
    EXPECT_EQ(e.GetPreviousMousePosition().h, 1.0f);
    e.SetMouseDownPosition(2, 2);
    EXPECT_EQ(e.GetDragDistance().h, 3.0f);
    EXPECT_EQ(e.GetDragDistance().v, 5.0f);
    e.UpdateMouseDelta();
    EXPECT_EQ(e.GetMouseDelta().h, 4.0f);
    EXPECT_EQ(e.GetMouseDelta().v, -5.0f);  // y flipped: previous - current
    // UpdateMouseDelta also makes the current point the previous one.
    EXPECT_EQ(e.GetPreviousMousePosition().h, 5.0f);
    e.Rect().Set(0, 0, 10, 10);
    // The offset moves the mouse by (+3, -4) and the rectangle (0,0,10,10) to (-4,3,6,13),
    // following the same member order as RectOffset.
    e.OffsetCoordinates(3, -4);
    EXPECT_EQ(e.GetMousePosition().h, 8.0f);
    EXPECT_EQ(e.GetMouseDownPosition().v, -2.0f);
    EXPECT_EQ(e.Rect(), KURect<short>(-4, 3, 6, 13));
    EXPECT_TRUE(PVM::PointsEqual({1, 2}, {1, 2}));
    // NaN never compares equal, so identical NaN points are not equal.
    EXPECT_FALSE(PVM::PointsEqual({NAN, 2}, {NAN, 2}));
}

TEST_F(EventData, ModifiersButtonsAndCopies) {
    PVM::KCEventData e;
    const uint8_t all[4] = {1, 1, 1, 1}, mixed[4] = {1, 0, 1, 1};
    // HasModifiers is true only when all four flags are set.
    EXPECT_TRUE(PVM::KCEventData::HasModifiers(all));
    EXPECT_FALSE(PVM::KCEventData::HasModifiers(mixed));
    e.SetModifiers(mixed);
    // Index -1 is ignored: otherwise the control flag would drop to 0 and the check below would
    // fail.
    e.SetModifier(-1, 0);
    e.SetModifier(1, 1);
    uint8_t out[4];
    e.GetModifiers(out);
    EXPECT_TRUE(PVM::KCEventData::HasModifiers(out));
    e.SetMouseButton(2, 1);
    e.SetMouseButton(3, 1);  // out of range: nothing
    EXPECT_EQ(e.GetMouseButtons()[2], 1);
    e.NativeMessage().message = 0x201;
    // The copy gets its own native message, so changing the copy leaves the original's 0x201.
    PVM::KCEventData copy(e);
    EXPECT_NE(&copy.NativeMessage(), &e.NativeMessage());
    EXPECT_EQ(copy.NativeMessage().message, 0x201u);
    copy.NativeMessage().message = 0;
    EXPECT_EQ(e.NativeMessage().message, 0x201u);
}

}  // namespace
