// foundation/kvThread/ThreadConditionSignal.cpp: the condition: counted waiters, wake-ups
// by generation, and an owned mutex, as a Windows mutex is.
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

}  // namespace

// A wake-up is a release that only threads already waiting when it was given may take:
// each waiter notes the generation at which it began, and every signal starts a new
// generation. A thread that starts waiting after a signal (typically the signaller
// itself, coming round again) cannot take that signal from the thread it was meant for.
struct ThreadConditionSignal::Record {
    std::mutex lock;              // guards every field below but mutex
    std::condition_variable wake; // paired with lock: releases and broadcast ends
    int waiters = 0;              // threads inside a wait
    int released = 0;             // wake-ups given and not yet taken
    unsigned long long generation = 0;
    bool broadcast = false;       // set while a broadcast waits for its waiters
    OwnedMutex mutex;             // the condition's mutex (the caller's predicate)
};

ThreadConditionSignal::ThreadConditionSignal() : mRecord(new (std::nothrow) Record()) {}

ThreadConditionSignal::~ThreadConditionSignal() { delete mRecord; }

bool ThreadConditionSignal::Wait(unsigned milliseconds) {
    Record* r = mRecord;
    if (r == nullptr)
        return false;
    std::unique_lock<std::mutex> lock(r->lock);
    ++r->waiters;
    const unsigned long long myGeneration = r->generation;
    // The waiter is counted before the condition's mutex is released, so a signal given
    // from now on finds it and leaves a wake-up that it may take.
    r->mutex.Release();
    auto mine = [&] { return r->released > 0 && r->generation != myGeneration; };
    bool signalled;
    if (milliseconds == kInfinite) {
        r->wake.wait(lock, mine);
        signalled = true;
    } else {
        // A wake-up that arrives with the time-out is taken, not left for a later waiter.
        signalled = r->wake.wait_for(lock, std::chrono::milliseconds(milliseconds), mine);
    }
    if (signalled)
        --r->released;
    --r->waiters;
    if (r->broadcast && r->released == 0)
        r->wake.notify_all();  // the last of a broadcast: let the broadcaster return
    lock.unlock();
    (void)r->mutex.Wait(kInfinite);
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
    std::lock_guard<std::mutex> lock(r->lock);
    if (r->waiters > r->released) {
        ++r->released;
        ++r->generation;
        r->wake.notify_all();  // only a thread of an earlier generation may take it
    }
}

void ThreadConditionSignal::signal_condition_broadcast() {
    Record* r = mRecord;
    if (r == nullptr)
        return;
    std::unique_lock<std::mutex> lock(r->lock);
    if (r->waiters == 0)
        return;
    r->released = r->waiters;
    ++r->generation;
    r->broadcast = true;
    r->wake.notify_all();
    // Every thread that was waiting takes one wake-up, whether it wakes by it or by its
    // time-out; the broadcast returns when all are taken.
    r->wake.wait(lock, [&] { return r->released == 0; });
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
