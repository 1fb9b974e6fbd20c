// foundation/UMicroseconds.cpp: reading the performance counter, and the accumulator.
#include "foundation/UMicroseconds.h"

#include <atomic>

#include "platform/Time.h"

KV_BEGIN_NAMESPACE

namespace {

/// The counter's frequency, read on the first reading and kept for the process. It is
/// read and written atomically: concurrent first readings store the same value.
std::atomic<int64_t> gFrequency{0};

int64_t Frequency() {
    int64_t f = gFrequency.load(std::memory_order_relaxed);
    if (f == 0) {
        f = kvplat::QueryPerformanceFrequency();
        gFrequency.store(f, std::memory_order_relaxed);
    }
    return f;
}

}  // namespace

UMicroseconds& UMicroseconds::ReadTime() {
    double us = static_cast<double>(kvplat::QueryPerformanceCounter()) * 1000000.0 / static_cast<double>(Frequency());
    // Through the unsigned range, so values from 2^63 up wrap as they did on Windows;
    // a negative reading cannot happen with the monotonic counter.
    unsigned long long u;
    if (us < 9223372036854775808.0)
        u = static_cast<unsigned long long>(static_cast<long long>(us < 0 ? 0 : us));
    else if (us < 18446744073709551616.0)
        u = static_cast<unsigned long long>(us);
    else
        u = ~0ull;
    mTime = static_cast<int64_t>(u);
    return *this;
}

void UMicrosecondsAccumulator::Stop() {
    UMicroseconds now;
    mAccumulated += now.GetNativeTime() - mStart.GetNativeTime();
    ++mCount;
}

double UMicrosecondsAccumulator::AverageMicroSeconds() const {
    return mCount == 0 ? 0.0 : static_cast<double>(mAccumulated) / static_cast<double>(mCount);
}

KV_END_NAMESPACE
