// Tests of the condition with its own mutex: time-outs, signals nobody waits for, no lost
// wake-ups between a predicate test and the wait, and broadcasts that wake every waiter.
#include "foundation/kvThread/ThreadConditionSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace kvKorvel::kvThread;

namespace {

/// A condition with a counter as its predicate, guarded by the condition's mutex.
class Counter : public ThreadConditionSignal {
public:
    using ThreadConditionSignal::obtain_mutex;
    using ThreadConditionSignal::release_mutex;
    using ThreadConditionSignal::tryobtain_mutex;
    int value = 0;  // guarded by the condition's mutex
};

// Generous limit for waits that must be woken: a lost wake-up shows as a false result
// instead of a hung test.
constexpr int kMustWake = 5 * 1000 * 1000;

TEST(ThreadConditionSignal, TimeOutsAndSignalsWithoutWaiters) {
    Counter c;
    c.signal_condition_single();     // nobody waits: nothing happens
    c.signal_condition_broadcast();  // returns at once

    c.obtain_mutex();
    // The signals above left nothing behind: a poll finds no signal.
    EXPECT_FALSE(c.await_condition(0));
    EXPECT_FALSE(c.await_condition(-5));
    EXPECT_FALSE(c.await_condition(1999));  // 2 ms
    // The mutex is held again after a time-out: another thread cannot take it.
    bool otherGot = true;
    std::thread([&] { otherGot = c.tryobtain_mutex(); }).join();
    EXPECT_FALSE(otherGot);
    c.release_mutex();
    std::thread([&] {
        otherGot = c.tryobtain_mutex();
        if (otherGot)
            c.release_mutex();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(ThreadConditionSignal, MutexBelongsToItsOwner) {
    Counter c;
    c.obtain_mutex();
    c.obtain_mutex();  // recursive
    std::thread([&] { c.release_mutex(); }).join();  // refused: not the owner
    bool otherGot = true;
    std::thread([&] { otherGot = c.tryobtain_mutex(); }).join();
    EXPECT_FALSE(otherGot);
    c.release_mutex();
    c.release_mutex();
    c.release_mutex();  // one too many: refused, harmless
    std::thread([&] {
        otherGot = c.tryobtain_mutex();
        if (otherGot)
            c.release_mutex();
    }).join();
    EXPECT_TRUE(otherGot);
}

// Two threads hand a turn back and forth many times; each tests the predicate and
// waits under the mutex, while the other signals one waiter as soon as it can, then
// comes round and waits itself. Every wait here must end by a signal: a signal lost
// between a predicate test and the wait, or one taken by the signaller's own next wait
// (the fault of a wake-up semaphore that any later waiter may take), ends in a time-out.
TEST(ThreadConditionSignal, PingPongLosesNoWakeUp) {
    Counter c;
    constexpr int kRounds = 2000;
    std::atomic<int> timeOuts{0};
    auto player = [&](int parity) {
        for (int round = parity; round < kRounds; round += 2) {
            c.obtain_mutex();
            while (c.value != round) {
                if (!c.await_condition(kMustWake))
                    ++timeOuts;
            }
            ++c.value;
            c.release_mutex();
            c.signal_condition_single();
        }
    };
    std::thread even(player, 0), odd(player, 1);
    even.join();
    odd.join();
    EXPECT_EQ(timeOuts.load(), 0);
    EXPECT_EQ(c.value, kRounds);
}

TEST(ThreadConditionSignal, ProducerWakesConsumerEveryTime) {
    Counter c;
    constexpr int kItems = 3000;
    std::atomic<int> consumed{0};
    std::atomic<int> timeOuts{0};
    std::thread consumer([&] {
        for (int i = 0; i < kItems; ++i) {
            c.obtain_mutex();
            while (c.value == 0) {
                if (!c.await_condition(kMustWake))
                    ++timeOuts;
            }
            --c.value;
            c.release_mutex();
            ++consumed;
        }
    });
    for (int i = 0; i < kItems; ++i) {
        c.obtain_mutex();
        ++c.value;
        c.signal_condition_single();  // signalled with the mutex held
        c.release_mutex();
    }
    consumer.join();
    EXPECT_EQ(consumed.load(), kItems);
    EXPECT_EQ(timeOuts.load(), 0);
}

TEST(ThreadConditionSignal, BroadcastWakesEveryWaiter) {
    for (int waiters : {1, 2, 8}) {
        SCOPED_TRACE(waiters);
        Counter c;
        std::atomic<int> woken{0};
        std::atomic<int> signalled{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < waiters; ++i) {
            threads.emplace_back([&] {
                c.obtain_mutex();
                ++c.value;  // counted as waiting; the mutex is given up only in the wait
                while (c.value >= 0) {
                    if (c.await_condition(kMustWake))
                        ++signalled;
                }
                ++woken;
                c.release_mutex();
            });
        }
        // Wait until every thread is inside its wait.
        for (;;) {
            c.obtain_mutex();
            if (c.value == waiters)
                break;
            c.release_mutex();
            std::this_thread::yield();
        }
        c.value = -1;
        c.signal_condition_broadcast();  // returns once all have woken
        c.release_mutex();
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(woken.load(), waiters);
        EXPECT_EQ(signalled.load(), waiters);
    }
}

}  // namespace
