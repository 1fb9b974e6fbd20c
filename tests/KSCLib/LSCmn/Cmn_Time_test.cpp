// tests/KSCLib/LSCmn/Cmn_Time_test.cpp: date and time pictures and the millisecond counter.
#include "KSCLib/LSCmn/Cmn_Time.h"

#include <gtest/gtest.h>

#include "platform/Time.h"

// The fields are year, month, weekday, day, hour, minute, second and milliseconds, so 5 reads as
// Friday and 6 as Sat. A null picture leaves that part out, quoted text is literal, h is 12-hour
// (hour 0 shows as 12), tt gives AM/PM and t its first letter.
TEST(Cmn_Time, Pictures) {
    const Cmn_SystemTime jan5{2024, 1, 5, 5, 14, 7, 9, 0};
    const Cmn_SystemTime dec25{1999, 12, 6, 25, 0, 30, 59, 0};
    const struct {
        const char *date, *time, *separator;
        const Cmn_SystemTime* t;
        const char* expected;
    } cases[] = {
        {"MMM d yyyy", "H:mm:ss", " @ ", &jan5, "Jan 5 2024 @ 14:07:09"},
        {"MMM d yyyy", "H:mm:ss", " @ ", &dec25, "Dec 25 1999 @ 0:30:59"},
        {" MMM-dd-yy", " HH-mm", nullptr, &jan5, " Jan-05-24 14-07"},
        {"dddd, MMMM dd", nullptr, " @ ", &jan5, "Friday, January 05"},
        {"ddd M/d/y", nullptr, nullptr, &dec25, "Sat 12/25/99"},
        {nullptr, "h:mm tt", " @ ", &jan5, "2:07 PM"},
        {nullptr, "hh t", nullptr, &dec25, "12 A"},
        {"'day' d", nullptr, nullptr, &jan5, "day 5"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FormatDateTime(c.date, c.time, c.separator, c.t).c_str(), c.expected) << c.expected;
}

TEST(Cmn_Time, MillisecondsFollowTheCounter) {
    kvplat::TestClockPins pins;
    pins.pinCounter = true;
    pins.counter = 5'123'456'789;  // nanoseconds
    kvplat::TestPinClock(&pins);
    // GetMilliseconds truncates nanoseconds to milliseconds: 5,123,456,789 ns gives 5123, and
    // adding 1,000,000 ns gives 5124.
    EXPECT_EQ(GetMilliseconds(), 5123u);
    pins.counter += 1'000'000;
    kvplat::TestPinClock(&pins);
    EXPECT_EQ(GetMilliseconds(), 5124u);
    // Unpins the clock so later tests see the real counter.
    kvplat::TestPinClock(nullptr);
}
