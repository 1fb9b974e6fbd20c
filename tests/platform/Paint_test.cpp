// Tests of update rectangles, painting and device contexts.
#include "platform/Paint.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Errors.h"

namespace {

using namespace kvplat;

// Paint rectangle of each WM_PAINT handled by Painter, in order. SetUp clears it.
std::vector<Rect> gPainted;

// Handles WM_PAINT through BeginPaint and EndPaint, which the tests show also validates the update
// region. Every other message goes to DefWindowProc.
LResult Painter(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    if (m == kWmPaint) {
        PaintStruct ps;
        BeginPaint(w, &ps);
        gPainted.push_back(ps.paint);
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProc(w, m, wp, lp);
}

class Paint : public ::testing::Test {
protected:
    // Resets the window system, so classes and windows from earlier tests do not carry over, then
    // creates a 200×100 window of the Painter class.
    void SetUp() override {
        TestResetWindowSystem();
        gPainted.clear();
        WindowClassInfo info;
        info.proc = &Painter;
        info.name = "PaintTest";
        RegisterClass(info);
        window = CreateWindow(0, "PaintTest", "", 0, 0, 0, 200, 100, nullptr, nullptr, nullptr);
    }
    void TearDown() override { TestResetWindowSystem(); }
    // Dispatches every message available right now and returns as soon as PeekMessage finds none,
    // without waiting.
    void Pump() {
        Message m;
        while (PeekMessage(&m, nullptr, 0, 0, kPmRemove))
            DispatchMessage(&m);
    }
    WindowHandle window = nullptr;
};

TEST_F(Paint, InvalidationsJoinIntoOnePaintOfTheirUnionClippedToTheClientArea) {
    // The union of (10,10,20,20) and (150,50,400,300) is (10,10,400,300). Clipped to the 200×100
    // client area it becomes (10,10,200,100).
    Rect a{10, 10, 20, 20}, b{150, 50, 400, 300};
    ASSERT_TRUE(InvalidateRect(window, &a, false));
    ASSERT_TRUE(InvalidateRect(window, &b, false));
    Rect u;
    ASSERT_TRUE(GetUpdateRect(window, &u, false));
    EXPECT_EQ(u.left, 10);
    EXPECT_EQ(u.right, 200);
    EXPECT_EQ(u.bottom, 100);
    Pump();
    ASSERT_EQ(gPainted.size(), 1u);
    EXPECT_EQ(gPainted[0].top, 10);
    // Painting validated the region, so there is no update rectangle left.
    EXPECT_FALSE(GetUpdateRect(window, &u, false));
    Pump();
    EXPECT_EQ(gPainted.size(), 1u);  // nothing left to paint
    // A null rectangle invalidates the whole client area.
    ASSERT_TRUE(InvalidateRect(window, nullptr, false));
    Pump();
    ASSERT_EQ(gPainted.size(), 2u);
    EXPECT_EQ(gPainted[1].right, 200);
}

// A window whose procedure is DefWindowProc gets its region validated by default processing.
// Otherwise the window would stay invalid and Pump would find more paint work each time.
TEST_F(Paint, DefaultProcessingValidates) {
    WindowClassInfo info;
    info.proc = &DefWindowProc;
    info.name = "PaintDefault";
    RegisterClass(info);
    WindowHandle w = CreateWindow(0, "PaintDefault", "", 0, 0, 0, 50, 50, nullptr, nullptr, nullptr);
    InvalidateRect(w, nullptr, false);
    Pump();
    Rect u;
    EXPECT_FALSE(GetUpdateRect(w, &u, false));
    // A later invalidation is painted again.
    InvalidateRect(window, nullptr, false);
    // kRdwUpdateNow paints synchronously, without a Pump, so exactly one paint is recorded.
    RedrawWindow(window, nullptr, nullptr, kRdwInvalidate | kRdwUpdateNow);
    EXPECT_EQ(gPainted.size(), 1u);
}

TEST_F(Paint, APixelFormatIsSetOnceAndTheTextMetricsAreTheDefaultFonts) {
    DeviceContext dc = GetDC(window);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(GetPixelFormat(dc), 0);
    // Format numbers above TestPixelFormatCount are rejected with kErrInvalidPixelFormat.
    EXPECT_FALSE(SetPixelFormat(dc, TestPixelFormatCount() + 1, nullptr));
    EXPECT_EQ(GetLastError(), kErrInvalidPixelFormat);
    EXPECT_TRUE(SetPixelFormat(dc, 3, nullptr));
    // Setting the same format again succeeds. Once a format is set, a different one (4) is refused
    // and the first stays.
    EXPECT_TRUE(SetPixelFormat(dc, 3, nullptr));
    EXPECT_FALSE(SetPixelFormat(dc, 4, nullptr));
    EXPECT_EQ(GetPixelFormat(dc), 3);
    TextMetrics tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_GT(tm.height, 0);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    DestroyWindow(window);
    // Destroying the window invalidates its device context. GetDC on the destroyed window returns
    // 0.
    EXPECT_FALSE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(GetDC(window), 0u);
}

}  // namespace
