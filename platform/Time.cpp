// platform/Time.cpp: clocks over clock_gettime, local time over localtime_r, and the
// Windows date text written field by field.
#include "platform/Time.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace kvplat {

namespace {

// Readers check this flag before taking gPinMutex, so unpinned clocks never lock. TestPinClock
// writes gPins under the lock before storing true with release, and Pins loads it with acquire.
std::atomic<bool> gPinned{false};
std::mutex gPinMutex;
TestClockPins gPins;  // guarded by gPinMutex

/// The pins in force, or false when none is: a copy taken under the lock.
bool Pins(TestClockPins& out) {
    // No pins in force: return without locking, and leave out as it was.
    if (!gPinned.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> lock(gPinMutex);
    // Copying the whole struct under the lock gives the caller one consistent set of pins, even
    // while TestPinClock runs on another thread.
    out = gPins;
    return true;
}

int64_t MonotonicNanoseconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Folds seconds and nanoseconds into one nanosecond count. For example, 3 s and 250 ns give
    // 3000000250.
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Windows accepts times from 1970 up to 3000-12-31 23:59:59 UTC.
constexpr int64_t kLastTime64 = 32535215999LL;

}  // namespace

int64_t QueryPerformanceCounter() noexcept {
    TestClockPins p;
    if (Pins(p) && p.pinCounter)
        return p.counter;
    // Unpinned, the counter is the nanosecond count, which matches the frequency of 1000000000
    // reported below.
    return MonotonicNanoseconds();
}

int64_t QueryPerformanceFrequency() noexcept { return 1000000000LL; }

uint32_t GetTickCount() noexcept {
    TestClockPins p;
    if (Pins(p) && p.pinTickCount)
        return p.tickCount;
    // Nanoseconds divided by 1000000 give milliseconds, and the cast to 32 bits makes the wrap.
    // For example, 4294967296 ms becomes 0 and 4294967297 ms becomes 1.
    return static_cast<uint32_t>(static_cast<uint64_t>(MonotonicNanoseconds() / 1000000LL));
}

int64_t Time64() noexcept {
    TestClockPins p;
    if (Pins(p) && p.pinWallClock)
        return p.unixSeconds;
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

bool LocalTime64(int64_t t, std::tm& out) noexcept {
    // The range test runs before any conversion, so out stays unchanged for times outside 0 to
    // kLastTime64.
    if (t < 0 || t > kLastTime64)
        return false;
    TestClockPins p;
    std::tm result{};
    if (Pins(p) && p.pinWallClock) {
        // With a pinned wall clock, the shifted time is read as UTC, giving a fixed zone. For
        // example, t = 0 with an offset of 3600 gives 01:00:00 on 1 January 1970.
        time_t shifted = static_cast<time_t>(t + p.utcOffsetSeconds);
        if (::gmtime_r(&shifted, &result) == nullptr)
            return false;
        result.tm_isdst = 0;
    } else {
        time_t tt = static_cast<time_t>(t);
        if (::localtime_r(&tt, &result) == nullptr)
            return false;
    }
    // out is written only here, after a conversion that succeeded.
    out = result;
    return true;
}

bool CTime64(int64_t t, char (&out)[26]) noexcept {
    static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    if (!LocalTime64(t, tm))
        return false;
    // Guards the table lookups below, so kDays and kMonths are never indexed out of range.
    if (tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 || tm.tm_mon > 11)
        return false;
    char text[64];
    // %02d pads the day of the month with a zero, as Windows does.
    int n = std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d\n", kDays[tm.tm_wday],
                          kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
    // The text must be exactly 25 characters. "Tue Mar 05 14:07:09 2024\n" is 3+1+3+1+2+1+8+1+4
    // characters plus the line end; any other length leaves out untouched.
    if (n != 25)
        return false;
    // i runs up to n inclusive, so the terminating zero is copied too, filling all 26 bytes.
    for (int i = 0; i <= n; ++i)
        out[i] = text[i];
    return true;
}

void TestPinClock(const TestClockPins* pins) noexcept {
    std::lock_guard<std::mutex> lock(gPinMutex);
    // Null resets every field to its default and drops the flag, releasing all pins together.
    if (pins == nullptr) {
        gPins = TestClockPins{};
        gPinned.store(false, std::memory_order_release);
        return;
    }
    // The pins are stored before the flag is raised, so a reader that sees true finds them in
    // place.
    gPins = *pins;
    gPinned.store(true, std::memory_order_release);
}

}  // namespace kvplat
