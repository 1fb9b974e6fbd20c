// Tests of thread handles and identities, thread start with priorities, join, kill,
// naming and sleeping.
#include "foundation/kvThread/ThreadHandle.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/Threads.h"

using namespace kvKorvel::kvThread;

namespace {

using kvtest::RecordSleeps;

using kvtest::Gate;

// Shared between a test and the thread it starts: Body counts its calls, stores the thread's ref,
// then blocks on the gate until the test opens it, so the test must open the gate before any join
// that waits for the end.
struct ThreadRun {
    Gate gate;
    std::atomic<int> calls{0};
    std::atomic<uint64_t> ref{0};
    int result = 0;
};

// The function each test hands to StartThread; whatever it returns is the exit code that
// JoinThread reports, here run->result.
int Body(void* p) {
    auto* run = static_cast<ThreadRun*>(p);
    run->calls++;
    run->ref = GetCurrentThreadRef();
    run->gate.Wait();
    return run->result;
}

// A default handle, ThreadHandle::Invalid, zero and all ones each count as invalid, while an
// ordinary value such as 0x104 does not.
TEST(ThreadHandle, InvalidValues) {
    struct Case {
        const char* name;
        ThreadHandle handle;
        bool invalid;
    } cases[] = {
        {"default", ThreadHandle(), true},
        {"Invalid", ThreadHandle::Invalid, true},
        {"zero", ThreadHandle(0), true},
        {"all ones", ThreadHandle(0xFFFFFFFFFFFFFFFFull), true},
        {"a handle", ThreadHandle(0x104), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.handle.is_invalid(), c.invalid);
    }
    EXPECT_EQ(ThreadHandle::Invalid.native_handle(), 0xFFFFFFFFFFFFFFFFull);
    ThreadHandle h(0x104);
    // After set_invalid a handle compares equal to Invalid, whose native value is all ones.
    h.set_invalid();
    EXPECT_EQ(h, ThreadHandle::Invalid);
    static_assert(sizeof(ThreadHandle) == 8 && sizeof(KCThreadRef) == 8);
}

TEST(KCThreadRef, ComparesAsUnsignedNumbers) {
    // A default-constructed ref is the invalid one, while 5 is valid.
    KCThreadRef none, small(5), big(0x8000000000000000ull);
    EXPECT_TRUE(none.is_invalid());
    EXPECT_FALSE(small.is_invalid());
    EXPECT_TRUE(small < big);  // unsigned: the top bit makes it larger, not negative
    EXPECT_TRUE(big > small);
    EXPECT_TRUE(small != big);
    EXPECT_TRUE(small == KCThreadRef(5));
    EXPECT_EQ(static_cast<uint64_t>(big), 0x8000000000000000ull);

    KCThreadRef me = GetCurrentThreadRef();
    EXPECT_FALSE(me.is_invalid());
    EXPECT_EQ(me, GetCurrentThreadRef());
    KCThreadRef other;
    // A ref read on another thread must differ from this thread's, though reading it twice on one
    // thread gives the same value.
    std::thread([&] { other = GetCurrentThreadRef(); }).join();
    EXPECT_NE(me, other);
}

TEST(StartThread, RunsOnceAndJoinsWithItsExitCode) {
    ThreadRun run;
    run.result = -7;
    // ThreadPriority(2) leaves the priority the thread was created with, as the Priorities test
    // shows.
    ThreadHandle h = StartThread(&Body, &run, ThreadPriority(2));
    ASSERT_FALSE(h.is_invalid());

    int code = 12345;
    // The gate is still shut, so Body is blocked and joins with timeouts of 0 and 10 both fail.
    EXPECT_FALSE(JoinThread(h, &code, 0));
    EXPECT_FALSE(JoinThread(h, &code, 10));
    EXPECT_EQ(code, 12345);  // untouched by a join that timed out

    run.gate.Open();
    // 0xFFFFFFFF is the largest timeout; the gate is open, so this join returns once Body ends.
    EXPECT_TRUE(JoinThread(h, &code, 0xFFFFFFFF));
    EXPECT_EQ(code, -7);
    EXPECT_TRUE(JoinThread(h, nullptr, 0));  // the handle stays open after a join
    EXPECT_EQ(run.calls.load(), 1);
    // The ref Body stored differs from the test thread's, so Body ran on a thread of its own.
    EXPECT_NE(KCThreadRef(run.ref.load()), GetCurrentThreadRef());
    Close(h);
    EXPECT_FALSE(JoinThread(h, &code, 0));  // closed
}

// Many threads started at once: each function runs exactly once, on its own thread,
// and every start record is freed once (the sanitizer builds catch a double free).
TEST(StartThread, ManyStartsEachRunOnce) {
    // Each gate opens before its start, so every Body returns at once; priorities cycle through 0
    // to 5.
    constexpr int kThreads = 32;
    std::vector<ThreadRun> runs(kThreads);
    std::vector<ThreadHandle> handles;
    for (int i = 0; i < kThreads; ++i) {
        runs[i].result = i;
        runs[i].gate.Open();
        handles.push_back(StartThread(&Body, &runs[i], ThreadPriority(i % 6)));
        ASSERT_FALSE(handles.back().is_invalid());
    }
    // 32 distinct refs in the set mean that no two bodies reported the same thread.
    std::set<uint64_t> refs;
    for (int i = 0; i < kThreads; ++i) {
        int code = -1;
        ASSERT_TRUE(JoinThread(handles[i], &code, 0xFFFFFFFF));
        EXPECT_EQ(code, i);
        EXPECT_EQ(runs[i].calls.load(), 1);
        refs.insert(runs[i].ref.load());
        Close(handles[i]);
    }
    EXPECT_EQ(refs.size(), static_cast<size_t>(kThreads));
}

// Priority 1 maps to below normal, 3 to above normal and 4 to time critical, while 0, 2, 7 and -1
// all end up normal; 5 is not in the table.
TEST(StartThread, Priorities) {
    struct Case {
        int priority;
        int expected;  // the Windows priority the thread has
    } cases[] = {
        {0, kvplat::kThreadPriorityNormal},       {1, kvplat::kThreadPriorityBelowNormal},
        {2, kvplat::kThreadPriorityNormal},       // left as created
        {3, kvplat::kThreadPriorityAboveNormal},  {4, kvplat::kThreadPriorityTimeCritical},
        {7, kvplat::kThreadPriorityNormal},       {-1, kvplat::kThreadPriorityNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority);
        ThreadRun run;
        ThreadHandle h = StartThread(&Body, &run, c.priority);
        ASSERT_FALSE(h.is_invalid());
        // The priority is read while Body waits on the gate, so the thread still exists.
        EXPECT_EQ(kvplat::GetThreadPriority(h.native_handle()), c.expected);
        run.gate.Open();
        JoinThread(h, nullptr, 0xFFFFFFFF);
        Close(h);
    }
}

// TestFailThreadCreation(1) makes the platform refuse to create threads. Body must then never run,
// and a null function is refused as well. The last line turns creation back on, so that later
// tests are not affected.
TEST(StartThread, FailureGivesInvalidAndFreesTheRecord) {
    kvplat::TestFailThreadCreation(1);
    ThreadRun run;
    ThreadHandle h = StartThread(&Body, &run, 0);
    EXPECT_TRUE(h.is_invalid());
    EXPECT_EQ(run.calls.load(), 0);
    EXPECT_TRUE(StartThread(nullptr, &run, 0).is_invalid());
    kvplat::TestFailThreadCreation(0);
}

TEST(KillThread, RefusesAndTheThreadRunsOn) {
    ThreadRun run;
    run.result = 3;
    ThreadHandle h = StartThread(&Body, &run, 2);
    ASSERT_FALSE(h.is_invalid());
    // KillThread refuses a live thread, and the thread still runs to the end and returns its
    // result of 3.
    EXPECT_FALSE(KillThread(h));
    run.gate.Open();
    int code = 0;
    EXPECT_TRUE(JoinThread(h, &code, 0xFFFFFFFF));
    EXPECT_EQ(code, 3);
    Close(h);
    EXPECT_FALSE(KillThread(ThreadHandle::Invalid));
}

// The 12-character name fits the 16-byte buffer along with its terminator. Calls with a null name
// or an invalid handle only have to return.
TEST(SetThreadName, NamesTheThread) {
    ThreadRun run;
    ThreadHandle h = StartThread(&Body, &run, 2);
    ASSERT_FALSE(h.is_invalid());
    SetThreadName(h, "KorvelRender");
    char name[16] = {};
    ASSERT_TRUE(kvplat::GetThreadName(h.native_handle(), name, sizeof name));
    EXPECT_STREQ(name, "KorvelRender");
    SetThreadName(h, nullptr);  // ignored
    SetThreadName(ThreadHandle::Invalid, "nobody");
    run.gate.Open();
    JoinThread(h, nullptr, 0xFFFFFFFF);
    Close(h);
}

// Values of zero or less make no sleep call. Positive values round to the nearest millisecond,
// with an exact half rounding down: 500 gives 0 and 501 gives 1, 1500 gives 1 and 1501 gives 2.
// 2147483647 µs is 2147483.647 ms, which gives 2147484. Even 1 µs makes one sleep call, of 0 ms.
TEST(Sleep, MicrosecondsRoundToMilliseconds) {
    struct Case {
        int microseconds;
        std::vector<uint32_t> sleeps;
    } cases[] = {
        {0, {}},     {-5, {}},    {1, {0}},     {499, {0}},           {500, {0}},
        {501, {1}},  {1500, {1}}, {1501, {2}},  {2147483647, {2147484}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.microseconds);
        // A fresh recorder for each case; the test expects its log to hold only the sleeps made
        // after it was created.
        RecordSleeps sleeps;
        sleep(c.microseconds);
        EXPECT_EQ(sleeps.log, c.sleeps);
    }
    RecordSleeps sleeps;
    // Unlike sleep(0), sleep_milliseconds(0) does log a call of 0 ms.
    sleep_milliseconds(0);
    sleep_milliseconds(25);
    kvKorvel::Utils::Sleep(40);
    EXPECT_EQ(sleeps.log, (std::vector<uint32_t>{0, 25, 40}));
}

}  // namespace
