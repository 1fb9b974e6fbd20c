// foundation/kvThread/ThreadConditionSignal.cpp: the condition built from a counted
// semaphore, an all-woken event and an owned mutex, as Windows condition signals are.
#include "foundation/kvThread/ThreadConditionSignal.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

KV_BEGIN_NAMESPACE
namespace kvThread {

namespace {

constexpr unsigned kInfinite = 0xFFFFFFFFu;

/// An owned, recursive mutex: only the owning thread can release it, and a release by
/// another thread is refused, as with a Windows mutex.
class OwnedMutex {
public:
    /// Wait: takes the mutex within milliseconds (kInfinite: without limit).
    bool Wait(unsigned milliseconds) {
        std::unique_lock<std::mutex> lock(mMutex);
        const std::thread::id me = std::this_thread::get_id();
        if (mCount > 0 && mOwner == me) {
            ++mCount;
            return true;
        }
        auto free = [&] { return mCount == 0; };
        if (milliseconds == kInfinite)
            mFreed.wait(lock, free);
        else if (!mFreed.wait_for(lock, std::chrono::milliseconds(milliseconds), free))
            return false;
        mOwner = me;
        mCount = 1;
        return true;
    }
    bool Release() {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mCount == 0 || mOwner != std::this_thread::get_id())
            return false;
        if (--mCount == 0) {
            mOwner = std::thread::id();
            mFreed.notify_one();
        }
        return true;
    }

private:
    std::mutex mMutex;
    std::condition_variable mFreed;  // paired with mMutex
    std::thread::id mOwner;          // guarded by mMutex
    unsigned mCount = 0;             // guarded by mMutex: recursion depth, 0 = free
};

/// A counted semaphore whose count never exceeds its maximum.
class Semaphore {
public:
    explicit Semaphore(long maximum) : mMaximum(maximum) {}
    bool Release(long n) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (n <= 0 || n > mMaximum - mCount)
            return false;
        mCount += n;
        if (n == 1)
            mAvailable.notify_one();
        else
            mAvailable.notify_all();
        return true;
    }
    bool Wait(unsigned milliseconds) {
        std::unique_lock<std::mutex> lock(mMutex);
        auto available = [&] { return mCount > 0; };
        if (milliseconds == kInfinite)
            mAvailable.wait(lock, available);
        else if (!mAvailable.wait_for(lock, std::chrono::milliseconds(milliseconds), available))
            return false;
        --mCount;
        return true;
    }

private:
    std::mutex mMutex;
    std::condition_variable mAvailable;  // paired with mMutex
    long mCount = 0;                     // guarded by mMutex
    const long mMaximum;
};

/// An auto-reset event: one waiter consumes each setting.
class AutoResetEvent {
public:
    void Set() {
        std::lock_guard<std::mutex> lock(mMutex);
        mSignalled = true;
        mSet.notify_one();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mMutex);
        mSet.wait(lock, [&] { return mSignalled; });
        mSignalled = false;
    }

private:
    std::mutex mMutex;
    std::condition_variable mSet;  // paired with mMutex
    bool mSignalled = false;       // guarded by mMutex
};

}  // namespace

struct ThreadConditionSignal::Record {
    int waiters = 0;                    // guarded by lock
    std::mutex lock;                    // guards waiters and broadcast
    Semaphore wake{0x100000};           // wakes waiters
    AutoResetEvent allWoken;            // set by the last waiter woken by a broadcast
    OwnedMutex mutex;                   // the condition's mutex (the caller's predicate)
    bool broadcast = false;             // guarded by lock
};

ThreadConditionSignal::ThreadConditionSignal() : mRecord(new (std::nothrow) Record()) {}

ThreadConditionSignal::~ThreadConditionSignal() { delete mRecord; }

bool ThreadConditionSignal::Wait(unsigned milliseconds) {
    Record* r = mRecord;
    if (r == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> lock(r->lock);
        ++r->waiters;
    }
    // The waiter is counted before the mutex is released, so a signal given from now on
    // finds it and leaves a count in the semaphore that the wait below takes.
    r->mutex.Release();
    const bool signalled = r->wake.Wait(milliseconds);

    bool lastOfBroadcast;
    {
        std::lock_guard<std::mutex> lock(r->lock);
        --r->waiters;
        lastOfBroadcast = r->waiters == 0 && r->broadcast;
    }
    if (lastOfBroadcast)
        r->allWoken.Set();
    r->mutex.Wait(kInfinite);
    return signalled;
}

void ThreadConditionSignal::await_condition() { (void)Wait(kInfinite); }

bool ThreadConditionSignal::await_condition(int microseconds) {
    // (t + 499) / 1000 in 64 bits, so that large limits do not overflow; negative
    // limits only poll.
    long long ms = microseconds <= 0 ? 0 : (static_cast<long long>(microseconds) + 499) / 1000;
    return Wait(static_cast<unsigned>(ms));
}

void ThreadConditionSignal::signal_condition_single() {
    Record* r = mRecord;
    if (r == nullptr)
        return;
    bool haveWaiters;
    {
        std::lock_guard<std::mutex> lock(r->lock);
        haveWaiters = r->waiters > 0;
    }
    if (haveWaiters)
        (void)r->wake.Release(1);
}

void ThreadConditionSignal::signal_condition_broadcast() {
    Record* r = mRecord;
    if (r == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(r->lock);
        if (r->waiters == 0)
            return;
        r->broadcast = true;
        (void)r->wake.Release(r->waiters);
    }
    r->allWoken.Wait();
    std::lock_guard<std::mutex> lock(r->lock);
    r->broadcast = false;
}

void ThreadConditionSignal::obtain_mutex() {
    if (mRecord)
        (void)mRecord->mutex.Wait(kInfinite);
}

void ThreadConditionSignal::release_mutex() {
    if (mRecord)
        (void)mRecord->mutex.Release();
}

bool ThreadConditionSignal::tryobtain_mutex() { return mRecord ? mRecord->mutex.Wait(0) : false; }

}  // namespace kvThread
KV_END_NAMESPACE
