// Tests of the geometry value types: rectangle extents in their own type and the
// scaling of 16-bit rectangles.
#include "foundation/KURect.h"

#include <gtest/gtest.h>

using namespace kvKorvel;

namespace {

TEST(KURect, ExtentsInOwnType) {
    KURect<short> r;
    EXPECT_EQ(r, KURect<short>(0, 0, 0, 0));
    // The arguments are top, left, bottom, right, so height is 5 - 10 = -5 and width is 25 - 20 =
    // 5. Edges in reverse order are kept as given.
    r.Set(10, 20, 5, 25);
    EXPECT_EQ(r.Height(), -5);
    EXPECT_EQ(r.Width(), 5);
    // 16-bit extents wrap.
    r.Set(-30000, -30000, 30000, 30000);
    // 60000 does not fit in a short; the expected value is the same number cast to short.
    EXPECT_EQ(r.Width(), static_cast<short>(60000));
    KURect<double> d(0.5, 1.0, 2.0, 4.5);
    EXPECT_DOUBLE_EQ(d.Width(), 3.5);
    EXPECT_DOUBLE_EQ(d.Height(), 1.5);
}

// Scale rounds the top-left edges and the extents separately, with halves going away from zero.
// The far edge is the rounded edge plus the rounded extent: {1,1,2,2} scaled by 1.4 gives edge 1
// and extent 1, so 2 rather than round(2.8) = 3. h scales widths and v scales heights.
TEST(KURect, ScaleShort) {
    struct Case {
        const char* name;
        KURect<short> in;
        double h, v;
        KURect<short> out;
    } cases[] = {
        {"double size", {10, 20, 110, 220}, 2.0, 2.0, {20, 40, 220, 440}},
        {"halves round away from zero", {1, 1, 4, 4}, 1.5, 1.5, {2, 2, 7, 7}},  // 1.5 -> 2, 3*1.5=4.5 -> 5
        {"negative edges", {-3, -3, 0, 0}, 0.5, 0.5, {-2, -2, 0, 0}},           // -1.5 -> -2, 1.5 -> 2
        {"separate factors", {0, 0, 100, 100}, 1.25, 0.5, {0, 0, 50, 125}},
        {"extent rounded on its own", {1, 1, 2, 2}, 1.4, 1.4, {1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KURect<short> r = c.in;
        EXPECT_EQ(r.Scale(c.h, c.v), c.out);
    }
}

TEST(KCPointAndSize, Fields) {
    KCPoint2D<int> p(3, 4);
    EXPECT_EQ(p.h, 3);
    EXPECT_EQ(p.v, 4);
    KCSize2D<unsigned int> s(5, 6);
    // Width() returns a reference, so assigning through it changes the size.
    s.Width() = 7;
    EXPECT_EQ(s.Width(), 7u);
    EXPECT_EQ(s.Height(), 6u);
}

}  // namespace
