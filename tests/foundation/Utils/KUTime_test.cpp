// Tests of the clock readings and the date-and-time text of each build, against a pinned
// clock.
#include "foundation/Utils/KUTime.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/KCFixedString.h"
#include "platform/Time.h"
#include "tests/support/TestSupport.h"

using namespace kvKorvel;

namespace {

struct PinnedClock {
    explicit PinnedClock(const kvplat::TestClockPins& pins) { kvplat::TestPinClock(&pins); }
    ~PinnedClock() { kvplat::TestPinClock(nullptr); }
};

kvplat::TestClockPins WallClock(int64_t t, int32_t offset = 0) {
    kvplat::TestClockPins p;
    p.pinWallClock = true;
    p.unixSeconds = t;
    p.utcOffsetSeconds = offset;
    return p;
}

constexpr int64_t kTuesday = 1709647629;  // 2024-03-05 14:07:09 UTC

TEST(UtilsTime, SecondsAndTicks) {
    kvplat::TestClockPins p;
    p.pinCounter = true;
    p.counter = 2500000000;  // 2.5 s
    p.pinTickCount = true;
    p.tickCount = 1000;
    PinnedClock pin(p);
    EXPECT_DOUBLE_EQ(Utils::GetSecondsCount(), 2.5);
    EXPECT_DOUBLE_EQ(Utils::GetTickExact(), 150.0);
    EXPECT_EQ(Utils::GetTickCount(), 58.0);  // 1000 / 17 with integer division

    p.tickCount = 0xFFFFFFFFu;  // the largest tick count
    kvplat::TestPinClock(&p);
    EXPECT_EQ(Utils::GetTickCount(), 252645135.0);
}

template <size_t N>
std::string DateText(int64_t t, int32_t offset = 0) {
    PinnedClock pin(WallClock(t, offset));
    KCFixedString<N> text;
    text = "old text";
    EXPECT_EQ(Utils::GetCurrentDateAndTimeString(text), 0);
    return std::string(text.c_str(), text.size());
}

TEST(UtilsTime, DateAndTimeText) {
    if (kvtest::BuildUnderTest() == 13) {
        EXPECT_EQ(DateText<31>(kTuesday), "2024/03/05_14:07:09");
        EXPECT_EQ(DateText<255>(kTuesday, -15 * 3600), "2024/03/04_23:07:09");
        EXPECT_EQ(DateText<20>(kTuesday), "2024/03/05_14:07:09");
        // The capacity is strftime's limit with the zero counted: too small, nothing.
        EXPECT_EQ(DateText<19>(kTuesday), "");
        EXPECT_EQ(DateText<15>(kTuesday), "");
        EXPECT_EQ(DateText<4>(kTuesday), "");
    } else {
        EXPECT_EQ(DateText<31>(kTuesday), "Tue Mar 05 14:07:09 2024");  // day padded with 0
        EXPECT_EQ(DateText<255>(kTuesday, -15 * 3600), "Mon Mar 04 23:07:09 2024");
        EXPECT_EQ(DateText<25>(kTuesday), "Tue Mar 05 14:07:09 2024");
        // Cut at the capacity, then the last character goes, as in the original form.
        EXPECT_EQ(DateText<24>(kTuesday), "Tue Mar 05 14:07:09 202");
        EXPECT_EQ(DateText<4>(kTuesday), "Tue");
    }
    // A time the system cannot convert leaves the text empty.
    EXPECT_EQ(DateText<31>(-1), "");
}

TEST(UtilsTime, RunningClockText) {
    KCFixedString<63> text;
    EXPECT_EQ(Utils::GetCurrentDateAndTimeString(text), 0);
    EXPECT_EQ(text.size(), kvtest::BuildUnderTest() == 13 ? 19u : 24u);
}

}  // namespace
