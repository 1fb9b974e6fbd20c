// Tests of the microsecond time stamps and the interval accumulator, against a pinned
// performance counter (ticks of a nanosecond).
#include "foundation/UMicroseconds.h"

#include <gtest/gtest.h>

#include "platform/Time.h"

using namespace kvKorvel;

namespace {

/// Pins the performance counter for the lifetime of the object; Set moves it.
struct PinnedCounter {
    explicit PinnedCounter(int64_t nanoseconds) { Set(nanoseconds); }
    ~PinnedCounter() { kvplat::TestPinClock(nullptr); }
    void Set(int64_t nanoseconds) {
        kvplat::TestClockPins p;
        p.pinCounter = true;
        p.counter = nanoseconds;
        kvplat::TestPinClock(&p);
    }
};

TEST(UMicroseconds, ReadingAndUnits) {
    PinnedCounter clock(1500000000);  // 1.5 s
    UMicroseconds now;
    EXPECT_EQ(now.GetNativeTime(), 1500000);
    EXPECT_DOUBLE_EQ(now.MicroSeconds(), 1500000.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(now), 1500000.0);
    EXPECT_DOUBLE_EQ(now.MilliSeconds(), 1500.0);
    EXPECT_DOUBLE_EQ(now.Seconds(), 1.5);
    EXPECT_EQ(static_cast<unsigned long long>(now), 1500000ull);

    clock.Set(1999);  // fractions of a microsecond are cut
    EXPECT_EQ(now.ReadTime().GetNativeTime(), 1);
    now += 41;
    EXPECT_EQ(now.GetNativeTime(), 42);

    UMicroseconds stored(-5);  // stored as it is, no reading
    EXPECT_EQ(stored.GetNativeTime(), -5);
    EXPECT_EQ(static_cast<unsigned long long>(stored), 0xFFFFFFFFFFFFFFFBull);
    UMicroseconds copy = stored;
    EXPECT_EQ(copy.GetNativeTime(), -5);
}

TEST(UMicroseconds, RunningClockGoesForward) {
    UMicroseconds a;
    UMicroseconds b;
    EXPECT_GT(a.GetNativeTime(), 0);
    EXPECT_GE(b.GetNativeTime(), a.GetNativeTime());
}

TEST(UMicrosecondsAccumulator, IntervalsAndAverages) {
    PinnedCounter clock(10000000);  // 10 ms
    UMicrosecondsAccumulator acc;
    // Never stopped: no division by zero.
    EXPECT_EQ(acc.GetAccumulatedTime().GetNativeTime(), 0);
    EXPECT_EQ(acc.AverageMicroSeconds(), 0.0);
    EXPECT_EQ(acc.AverageMilliSeconds(), 0.0);
    EXPECT_EQ(acc.AverageSeconds(), 0.0);

    acc.Start();                 // at 10000 us
    clock.Set(10000000 + 1000000);
    acc.Stop();                  // 1000 us
    clock.Set(10000000 + 3000000);
    acc.Stop();                  // 3000 us, from the same start
    EXPECT_EQ(acc.GetAccumulatedTime().GetNativeTime(), 4000);
    EXPECT_DOUBLE_EQ(acc.AverageMicroSeconds(), 2000.0);  // two intervals
    EXPECT_DOUBLE_EQ(acc.AverageMilliSeconds(), 2.0);
    EXPECT_DOUBLE_EQ(acc.AverageSeconds(), 0.002);

    UMicrosecondsAccumulator other;
    other.Start();
    clock.Set(10000000 + 3000000 + 6000000);
    other.Stop();                // 6000 us, one interval
    acc += other;                // time added, count kept at two
    EXPECT_EQ(acc.GetAccumulatedTime().GetNativeTime(), 10000);
    EXPECT_DOUBLE_EQ(acc.AverageMicroSeconds(), 5000.0);

    acc.Restart();               // cleared and started at 19000 us
    EXPECT_EQ(acc.AverageMicroSeconds(), 0.0);
    clock.Set(19000000 + 500000);
    acc.Stop();
    EXPECT_EQ(acc.GetAccumulatedTime().GetNativeTime(), 500);
    acc.Clear();
    EXPECT_EQ(acc.GetAccumulatedTime().GetNativeTime(), 0);
    EXPECT_EQ(acc.AverageSeconds(), 0.0);
}

}  // namespace
