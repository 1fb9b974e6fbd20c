// platform/Time.h: the performance counter, the millisecond tick count and the wall
// clock with local time and the Windows ctime text, with a hook that pins them.
#pragma once
#include <cstdint>
#include <ctime>

namespace kvplat {

/// QueryPerformanceCounter: ticks of the monotonic clock since an arbitrary origin (the
/// machine's start); never goes back. [any thread]
int64_t QueryPerformanceCounter() noexcept;

/// QueryPerformanceFrequency: ticks of QueryPerformanceCounter per second (1000000000).
int64_t QueryPerformanceFrequency() noexcept;

/// GetTickCount: milliseconds since the machine started, wrapping at 2^32. [any thread]
uint32_t GetTickCount() noexcept;

/// Time64: seconds since 1970-01-01 00:00:00 UTC (the value of _time64). [any thread]
int64_t Time64() noexcept;

/// LocalTime64: t as local calendar time (the fields of _localtime64: tm_year since
/// 1900, tm_mon 0-11, tm_wday 0 = Sunday). False, with out untouched, for times before
/// 1970 or after the year 3000, which Windows refuses. [any thread]
bool LocalTime64(int64_t t, std::tm& out) noexcept;

/// CTime64: the Windows _ctime64 text of t in local time, 24 characters, a line end and
/// a zero: "Tue Mar 05 14:07:09 2024\n". Unlike the C library here, Windows writes the
/// day of the month with two digits ("05", not " 5"). False, with out untouched, where
/// LocalTime64 fails. [any thread]
bool CTime64(int64_t t, char (&out)[26]) noexcept;

/// TestClockPins: what TestPinClock fixes. Fields not pinned keep running.
struct TestClockPins {
    uint32_t version = 1;
    bool pinCounter = false;
    int64_t counter = 0;        // QueryPerformanceCounter's value
    bool pinTickCount = false;
    uint32_t tickCount = 0;     // GetTickCount's value
    bool pinWallClock = false;
    int64_t unixSeconds = 0;    // Time64's value
    int32_t utcOffsetSeconds = 0;  // local time = UTC + this, no daylight saving
};

/// TestPinClock: test hook for the whole process. Pins the clocks as given; null
/// releases every pin. A pinned wall clock also fixes the local time zone.
void TestPinClock(const TestClockPins* pins) noexcept;

}  // namespace kvplat
