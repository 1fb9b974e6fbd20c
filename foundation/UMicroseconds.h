// foundation/UMicroseconds.h: time stamps in microseconds from the performance counter,
// and an accumulator of measured intervals.
#pragma once
#include <cstdint>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// UMicroseconds: microseconds since the performance counter's origin (the machine's
/// start), one signed 64-bit word.
/// Threads: a plain value, one thread at a time; reading the clock is safe on any thread.
class UMicroseconds {
public:
    /// Reads the current time.
    UMicroseconds() { ReadTime(); }
    /// Stores the value as it is (no reading).
    explicit UMicroseconds(int64_t microseconds) : mTime(microseconds) {}
    UMicroseconds(const UMicroseconds&) = default;
    UMicroseconds& operator=(const UMicroseconds&) = default;

    /// ReadTime: stores the current time: counter x 1000000.0 / frequency.
    UMicroseconds& ReadTime();
    double MicroSeconds() const { return static_cast<double>(mTime); }
    double MilliSeconds() const { return static_cast<double>(mTime) / 1000.0; }
    double Seconds() const { return static_cast<double>(mTime) / 1000000.0; }
    int64_t GetNativeTime() const { return mTime; }
    operator double() const { return MicroSeconds(); }
    operator unsigned long long() const { return static_cast<unsigned long long>(mTime); }
    UMicroseconds& operator+=(int64_t microseconds) {
        mTime += microseconds;
        return *this;
    }

private:
    int64_t mTime;
};

/// UMicrosecondsAccumulator: the sum and count of measured intervals.
/// Threads: one thread at a time, no internal lock.
class UMicrosecondsAccumulator {
public:
    /// All three fields 0; no time is read.
    UMicrosecondsAccumulator() : mStart(0) {}

    /// Start: reads the current time into the start stamp.
    void Start() { mStart.ReadTime(); }
    /// Stop: adds the time since the start stamp and counts one interval. The start stamp
    /// stays, so a further Stop() measures again from the same start.
    void Stop();
    /// Restart: Clear(), then Start().
    void Restart() {
        Clear();
        Start();
    }
    void Clear() {
        mStart = UMicroseconds(0);
        mAccumulated = 0;
        mCount = 0;
    }
    UMicroseconds GetAccumulatedTime() const { return UMicroseconds(mAccumulated); }
    /// Averages per interval; 0.0 when nothing was measured.
    double AverageMicroSeconds() const;
    double AverageMilliSeconds() const { return AverageMicroSeconds() / 1000.0; }
    double AverageSeconds() const { return AverageMicroSeconds() / 1000000.0; }
    /// operator+=: adds the other's accumulated time; the count stays as it is.
    UMicrosecondsAccumulator& operator+=(const UMicrosecondsAccumulator& other) {
        mAccumulated += other.mAccumulated;
        return *this;
    }

private:
    UMicroseconds mStart;
    int64_t mAccumulated = 0;
    int64_t mCount = 0;
};

KV_END_NAMESPACE
