// Tests of the platform layer's clocks, local time and Windows ctime text, against a
// pinned clock.
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/// Pins the clocks for the lifetime of the object.
struct PinnedClock {
    // Pins the clocks on construction and unpins them on destruction. Because of this, a failed
    // assertion that leaves the scope still restores the running clocks.
    explicit PinnedClock(const kvplat::TestClockPins& pins) { kvplat::TestPinClock(&pins); }
    ~PinnedClock() { kvplat::TestPinClock(nullptr); }
};

// Builds pins that fix only the wall clock, with Unix seconds and a UTC offset in seconds.
kvplat::TestClockPins WallClock(int64_t t, int32_t offset) {
    kvplat::TestClockPins p;
    p.pinWallClock = true;
    p.unixSeconds = t;
    p.utcOffsetSeconds = offset;
    return p;
}

// The frequency is 1000000000 counts per second, so the pinned counter of 1500000000 stands for
// 1.5 s. After the pin is dropped, the counter must be at or past the earlier live reading b.
TEST(PlatformTime, CounterAndTickCount) {
    EXPECT_EQ(kvplat::QueryPerformanceFrequency(), 1000000000);
    int64_t a = kvplat::QueryPerformanceCounter();
    int64_t b = kvplat::QueryPerformanceCounter();
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);

    kvplat::TestClockPins p;
    p.pinCounter = true;
    p.counter = 1500000000;
    p.pinTickCount = true;
    p.tickCount = 1000;
    {
        PinnedClock pin(p);
        EXPECT_EQ(kvplat::QueryPerformanceCounter(), 1500000000);
        EXPECT_EQ(kvplat::GetTickCount(), 1000u);
    }
    EXPECT_GE(kvplat::QueryPerformanceCounter(), b);  // running again
}

// The text is Windows ctime form: the day of the month padded with a zero, the time shifted by the
// offset, and a closing newline. For example, 946684799 is 23:59:59 on 31 Dec 1999 UTC, and one
// hour of offset makes it 00:59:59 on 1 Jan 2000. Times before 1970 or after the last second of
// 3000 are refused.
TEST(PlatformTime, CTimeIsTheWindowsText) {
    struct Case {
        const char* name;
        int64_t t;
        int32_t offset;
        const char* expected;  // null: refused
    } cases[] = {
        {"day padded with a zero", 1709647629, 0, "Tue Mar 05 14:07:09 2024\n"},
        {"local offset applied", 1709647629, 3600, "Tue Mar 05 15:07:09 2024\n"},
        {"offset crosses midnight", 946684799, 3600, "Sat Jan 01 00:59:59 2000\n"},
        {"origin", 0, 0, "Thu Jan 01 00:00:00 1970\n"},
        {"last second Windows accepts", 32535215999, 0, "Wed Dec 31 23:59:59 3000\n"},
        {"before 1970", -1, 0, nullptr},
        {"after 3000", 32535216000, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PinnedClock pin(WallClock(c.t, c.offset));
        EXPECT_EQ(kvplat::Time64(), c.t);
        // 26 bytes hold 24 characters, the newline and the zero. The "untouched" text lets a
        // refusal show that the buffer was not written.
        char text[26] = "untouched";
        bool ok = kvplat::CTime64(kvplat::Time64(), text);
        if (c.expected == nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_STREQ(text, "untouched");
        } else {
            ASSERT_TRUE(ok);
            EXPECT_STREQ(text, c.expected);
        }
    }
}

// At an offset of -5 hours, 14:07:09 UTC becomes 09:07:09. tm_year counts from 1900 (124 is 2024),
// tm_mon counts from 0 (2 is March), and tm_wday counts from Sunday (2 is Tuesday).
TEST(PlatformTime, LocalTimeFields) {
    PinnedClock pin(WallClock(1709647629, -5 * 3600));
    std::tm tm{};
    ASSERT_TRUE(kvplat::LocalTime64(kvplat::Time64(), tm));
    EXPECT_EQ(tm.tm_year, 124);
    EXPECT_EQ(tm.tm_mon, 2);
    EXPECT_EQ(tm.tm_mday, 5);
    EXPECT_EQ(tm.tm_hour, 9);
    EXPECT_EQ(tm.tm_min, 7);
    EXPECT_EQ(tm.tm_sec, 9);
    EXPECT_EQ(tm.tm_wday, 2);
    std::tm untouched{};
    untouched.tm_year = 42;
    // A negative time is refused and leaves the struct's fields as they were.
    EXPECT_FALSE(kvplat::LocalTime64(-5, untouched));
    EXPECT_EQ(untouched.tm_year, 42);
}

TEST(PlatformTime, UnpinnedWallClockRuns) {
    int64_t now = kvplat::Time64();
    EXPECT_GT(now, 1700000000);  // after the clock of this code's writing
    char text[26];
    ASSERT_TRUE(kvplat::CTime64(now, text));
    EXPECT_EQ(std::string(text).size(), 25u);
    EXPECT_EQ(text[24], '\n');
}

}  // namespace
