// Tests of touch input in views: touch lists, the active touches and the long press,
// whose half second the tests let pass by running the timer's expiry themselves.
#include <gtest/gtest.h>

#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/ViewWindowProcs.h"
#include "platform/Touch.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"

namespace {

using namespace kvtest;
using namespace kvplat;
namespace KV = KV_NAMESPACE;
namespace Utils = KV::Utils;

// Builds one raw touch input with its position in hundredths of a screen pixel. The fixed source
// 0xABC lets the tests check that the source is passed through.
TouchInput Input(uint32_t id, uint32_t flags, int32_t x, int32_t y) {
    TouchInput in;
    in.id = id;
    in.flags = flags;
    in.x = x;
    in.y = y;
    in.source = 0xABC;
    return in;
}

class ViewTouch : public ViewManagerTest {
protected:
    void SetUp() override {
        ViewManagerTest::SetUp();
        view = MakeView(nullptr, 0, 100, 50);  // client origin (100, 50) on the screen
        recorder.events.clear();
    }
    void TearDown() override {
        EXPECT_EQ(TestOpenTouchHandles(), 0u);  // every touch handle was closed
        ViewManagerTest::TearDown();
    }
    // The touch lists the view received for these inputs.
    std::vector<SeenEvent> Touch(const std::vector<TouchInput>& inputs) {
        recorder.events.clear();
        // Injected touches are posted to the view's window, so Pump must run before the recorder
        // holds the lists.
        TestInjectTouch(view->window, inputs);
        Pump();
        return recorder.events;
    }
    // Lets the long-press time pass.
    bool Expire() {
        Utils::KTTimerRef* timer = PVM::LongPressTimer();
        // No timer means no long press is pending. Otherwise its callback runs now with its own
        // userData, as the elapsed timer would run it.
        if (!timer)
            return false;
        timer->callback(timer->userData);
        return true;
    }
    PVM::KCNativeView* view = nullptr;
};

TEST_F(ViewTouch, ATapIsADownListThenAnUpListAndNoLongPress) {
    // 11050 and 6020 are hundredths of a pixel, so the touch is at (110, 60) on the screen. Minus
    // the client origin (100, 50), that gives (10, 10) in the view.
    auto down = Touch({Input(5, kTouchEventDown | kTouchEventPrimary | kTouchEventInRange | 0x100, 11050, 6020)});
    ASSERT_EQ(down.size(), 1u);
    ASSERT_EQ(down[0].code, PVM::ePVMTouch);
    ASSERT_EQ(down[0].touches.size(), 1u);
    const KV::PluginTouchPoint& p = down[0].touches[0];
    EXPECT_EQ(p.flags, 0x1Au);  // the unknown bit is dropped
    EXPECT_EQ(p.id, 5);
    EXPECT_EQ(p.x, 10.0f);  // 110 on the screen
    EXPECT_EQ(p.y, 10.0f);
    EXPECT_EQ(p.source, 0xABCu);
    EXPECT_EQ(p.kind, 2u);
    EXPECT_EQ(p.scale, 1.0);
    // A down touch stays among the dispatcher's active touches until its up arrives, and it starts
    // a long-press timer of 500 ms.
    EXPECT_EQ(view->dispatcher->ActiveTouches().count(5), 1u);
    uint32_t elapse = 0;
    ASSERT_NE(PVM::LongPressTimer(), nullptr);
    EXPECT_TRUE(TestTimerElapse(PVM::LongPressTimer()->window, PVM::LongPressTimer()->timerId, &elapse));
    EXPECT_EQ(elapse, 500u);

    // The up list carries only the up flag. It removes the touch from the active set and stops the
    // timer.
    auto up = Touch({Input(5, kTouchEventUp, 11050, 6020)});
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].touches[0].flags, kTouchEventUp);
    EXPECT_TRUE(view->dispatcher->ActiveTouches().empty());
    EXPECT_EQ(PVM::LongPressTimer(), nullptr);
}

TEST_F(ViewTouch, AFingerHeldStillBecomesALongPress) {
    Touch({Input(9, kTouchEventDown, 15000, 9000)});
    ASSERT_TRUE(Expire());
    EXPECT_EQ(PVM::LongPressTimer(), nullptr);  // it fires once
    recorder.events.clear();
    // The long press reaches the view as a posted message, hence the pump. Its point carries the
    // touch id, kind and scale but no position or source.
    Pump();
    ASSERT_EQ(recorder.events.size(), 1u);
    ASSERT_EQ(recorder.events[0].touches.size(), 1u);
    const KV::PluginTouchPoint& p = recorder.events[0].touches[0];
    EXPECT_EQ(p.flags, 0x20u);
    EXPECT_EQ(p.id, 9);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.source, 0u);
    EXPECT_EQ(p.kind, 2u);
    EXPECT_EQ(p.scale, 1.0);
    EXPECT_EQ(view->dispatcher->ActiveTouches().count(9), 1u);
}

TEST_F(ViewTouch, MovingMoreThanSixPixelsCancelsTheLongPress) {
    struct Case {
        int32_t dx, dy;
        bool longPress;
    } cases[] = {{700, 0, false}, {0, -700, false}, {500, 500, true}, {601, 0, false}, {600, 0, true}};
    // Movement is compared per axis in hundredths. A change of more than 600 on either axis
    // cancels the long press, and exactly 600 does not. (500, 500) keeps it, although its
    // straight-line distance is about 707.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx * 10000 + c.dy);
        Touch({Input(1, kTouchEventDown, 20000, 20000)});
        Touch({Input(1, kTouchEventMove, 20000 + c.dx, 20000 + c.dy)});
        EXPECT_EQ(PVM::LongPressTimer() != nullptr, c.longPress);
        // Lifting the finger ends each case, so the next case starts with no active touch and no
        // timer.
        Touch({Input(1, kTouchEventUp, 20000, 20000)});
    }
}

TEST_F(ViewTouch, ASecondFingerUpdatesTheStateWithoutRestartingTheTimer) {
    Touch({Input(1, kTouchEventDown, 20000, 20000)});
    Utils::KTTimerRef* first = PVM::LongPressTimer();
    // The second finger leaves the timer running, but the pending long press now follows touch 2,
    // with its raw x of 30000 in hundredths.
    auto both = Touch({Input(1, kTouchEventMove, 20000, 20000), Input(2, kTouchEventDown, 30000, 30000)});
    ASSERT_EQ(both[0].touches.size(), 2u);
    EXPECT_EQ(PVM::LongPressTimer(), first);
    EXPECT_EQ(view->longPress.touchId, 2u);
    EXPECT_EQ(view->longPress.x, 30000);
    EXPECT_EQ(view->dispatcher->ActiveTouches().size(), 2u);
}

TEST_F(ViewTouch, CoordinatesAreTruncatedTowardZeroBeforeConversion) {
    // The y of 5099 truncates to 50 rather than rounding up to 51.
    auto e = Touch({Input(3, kTouchEventDown, -150, 5099)});
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].touches[0].x, -1.0f - 100.0f);  // -150 / 100 = -1, then into the view at 100
    EXPECT_EQ(e[0].touches[0].y, 0.0f);            // 50 is the view's top
}

TEST_F(ViewTouch, DestroyingTheViewStopsItsLongPressTimer) {
    Touch({Input(4, kTouchEventDown, 15000, 9000)});
    ASSERT_NE(PVM::LongPressTimer(), nullptr);
    PVM::DestroyView(view);
    // views is cleared because the view has already been destroyed here.
    views.clear();
    EXPECT_EQ(PVM::LongPressTimer(), nullptr);
}

TEST_F(ViewTouch, ListsForAWindowWithoutAViewAreFreedAndEmptyListsStillArrive) {
    // An empty touch message still posts an (empty) list.
    auto e = Touch({});
    ASSERT_EQ(e.size(), 1u);
    EXPECT_TRUE(e[0].touches.empty());
    // A list that reaches the window after its view let go of it is freed, not leaked.
    auto* list = new KV::Utils::KCStMemObj;
    // Zeroing the user data detaches the view from its window, so both the list and the long press
    // for touch 7 arrive with no view to take them.
    SetWindowLongPtr(view->window, kGwlpUserData, 0);
    PostMessage(view->window, PVM::kPVMMsgTouchList, 0, reinterpret_cast<LParam>(list));
    PostMessage(view->window, PVM::kPVMMsgLongPress, 0, 7);
    recorder.events.clear();
    Pump();
    EXPECT_TRUE(recorder.events.empty());
    // The view is attached again so that TearDown can destroy it normally.
    SetWindowLongPtr(view->window, kGwlpUserData, reinterpret_cast<intptr_t>(view));
}

TEST(TouchPoints, ListsGrowByDoublingAndKeepTheirPoints) {
    KV::Utils::KCStMemObj list;
    // Each point takes 72 bytes. Reserving 3 allocates room for exactly 3 points and leaves the
    // count at 0.
    ASSERT_EQ(KV::ReserveTouchPoints(list, 3), 0);
    EXPECT_EQ(list.GetAllocatedPtrSize(), 3u * 72);
    EXPECT_EQ(KV::TouchPointCount(list), 0u);
    for (int i = 0; i < 4; ++i) {
        KV::PluginTouchPoint p;
        p.id = i;
        // The fourth append goes past the capacity of 3, so the list grows and keeps the points
        // already stored.
        ASSERT_EQ(KV::AppendTouchPoint(list, p), 0);
    }
    EXPECT_EQ(list.GetAllocatedPtrSize(), 6u * 72);  // max(4, twice 3)
    EXPECT_EQ(KV::TouchPointCount(list), 4u);
    auto* points = static_cast<const KV::PluginTouchPoint*>(list.GetPtr());
    EXPECT_EQ(points[3].id, 3);
    // points[2].kind is 2 although the test never set it, so a new PluginTouchPoint starts with
    // kind 2.
    EXPECT_EQ(points[2].kind, 2u);
    ASSERT_EQ(KV::ReserveTouchPoints(list, 2), 0);  // already room: nothing changes
    EXPECT_EQ(list.GetAllocatedPtrSize(), 6u * 72);
    // A reserve larger than twice the capacity is met exactly: 20 points rather than 12, and the
    // stored points survive the move.
    ASSERT_EQ(KV::ReserveTouchPoints(list, 20), 0);
    EXPECT_EQ(list.GetAllocatedPtrSize(), 20u * 72);
    EXPECT_EQ(static_cast<const KV::PluginTouchPoint*>(list.GetPtr())[1].id, 1);
}

}  // namespace
