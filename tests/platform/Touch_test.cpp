// Tests of touch windows and touch-input handles.
#include "platform/Touch.h"

#include <gtest/gtest.h>

#include "platform/Errors.h"

namespace {

using namespace kvplat;

// Sends every message to DefWindowProc, so the class has a procedure without handling anything
// itself.
LResult Plain(WindowHandle w, uint32_t m, WParam wp, LParam lp) { return DefWindowProc(w, m, wp, lp); }

// The window and touch state are both reset first, so the open-handle count starts at zero.
TEST(Touch, InjectedInputsArriveAsATouchMessageWithAHandleToClose) {
    TestResetWindowSystem();
    TestResetTouch();
    WindowClassInfo info;
    info.proc = &Plain;
    info.name = "TouchTest";
    RegisterClass(info);
    WindowHandle w = CreateWindow(0, "TouchTest", "", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr);
    ASSERT_TRUE(RegisterTouchWindow(w, kTwfWantPalm));
    uint32_t flags = 0;
    EXPECT_TRUE(IsTouchWindow(w, &flags));
    EXPECT_EQ(flags, kTwfWantPalm);

    TouchInput a, b;
    a.x = 1234;
    a.id = 7;
    a.flags = kTouchEventDown | kTouchEventPrimary;
    b.id = 8;
    // Injection posts one message with the input count in wParam (2 here) and the touch handle in
    // lParam.
    TouchInputHandle h = TestInjectTouch(w, {a, b});
    ASSERT_NE(h, 0u);
    Message m;
    ASSERT_TRUE(PeekMessage(&m, w, 0, 0, kPmRemove));
    EXPECT_EQ(m.message, 0x0240u);
    EXPECT_EQ(m.wParam, 2u);
    TouchInput got[3];
    // An element size 8 bytes smaller than TouchInput is refused with kErrInvalidParameter. With
    // the right size and room for three inputs, the two injected inputs are copied out.
    EXPECT_FALSE(GetTouchInputInfo(static_cast<TouchInputHandle>(m.lParam), 2, got, sizeof(TouchInput) - 8));
    EXPECT_EQ(GetLastError(), kErrInvalidParameter);
    ASSERT_TRUE(GetTouchInputInfo(static_cast<TouchInputHandle>(m.lParam), 3, got, sizeof(TouchInput)));
    EXPECT_EQ(got[0].x, 1234);
    EXPECT_EQ(got[1].id, 8u);
    EXPECT_EQ(TestOpenTouchHandles(), 1u);
    // A handle closes once: the second close fails, and the open count goes from 1 to 0.
    EXPECT_TRUE(CloseTouchInputHandle(h));
    EXPECT_FALSE(CloseTouchInputHandle(h));
    EXPECT_EQ(TestOpenTouchHandles(), 0u);
    EXPECT_TRUE(UnregisterTouchWindow(w));
    EXPECT_FALSE(IsTouchWindow(w, nullptr));
    TestResetWindowSystem();
}

// Each of the four functions is found by name until TestWithholdTouchFunctions(true) hides it.
// They are offered again before the next name is checked. An unknown name yields null and
// kErrProcNotFound.
TEST(Touch, TheUserLibraryOffersTheTouchFunctionsByNameUnlessWithheld) {
    TestResetTouch();
    for (const char* name : {"RegisterTouchWindow", "UnregisterTouchWindow", "GetTouchInputInfo", "CloseTouchInputHandle"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(GetUser32Function(name), nullptr);
        TestWithholdTouchFunctions(true);
        EXPECT_EQ(GetUser32Function(name), nullptr);
        TestWithholdTouchFunctions(false);
    }
    EXPECT_EQ(GetUser32Function("NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), kErrProcNotFound);
}

}  // namespace
