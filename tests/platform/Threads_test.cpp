// Tests of the platform layer's threads, sleeping and thread-local storage slots.
#include "platform/Threads.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Errors.h"

namespace {

using kvtest::Gate;

// State shared between a test and the thread it starts. The gate holds the thread until the test
// opens it. tid and runs are atomic because the thread writes them while the test reads them.
// result is set before the thread is created, and the thread hands it back as its exit code.
struct GatedRun {
    Gate gate;
    std::atomic<uint32_t> tid{0};
    std::atomic<int> runs{0};
    uint32_t result = 0;
};

// Records the calling thread's id and counts one run, then blocks on the gate. It returns the
// preset result, which the tests later read as the thread's exit code.
uint32_t GatedThread(void* p) {
    auto* run = static_cast<GatedRun*>(p);
    run->tid = kvplat::GetCurrentThreadId();
    run->runs++;
    run->gate.Wait();
    return run->result;
}

TEST(PlatformThreads, WaitTimesOutThenReportsExitCode) {
    GatedRun run;
    run.result = 0xFFFFFFF9u;  // -7 as the thread's int result
    kvplat::ThreadHandleValue h = kvplat::CreateThread(&GatedThread, &run);
    ASSERT_NE(h, 0u);
    EXPECT_NE(h, ~uint64_t(0));

    // Both the zero wait and the 20 ms wait time out because the gate is still closed. While the
    // thread is blocked, its exit code reads kStillActive.
    EXPECT_EQ(kvplat::WaitForThread(h, 0), kvplat::kWaitTimeout);
    EXPECT_EQ(kvplat::WaitForThread(h, 20), kvplat::kWaitTimeout);
    uint32_t code = 0;
    ASSERT_TRUE(kvplat::GetExitCodeThread(h, &code));
    EXPECT_EQ(code, kvplat::kStillActive);

    run.gate.Open();
    // Once the gate is open, the infinite wait ends with kWaitObject0. The exit code is then the
    // preset 0xFFFFFFF9, and GetThreadId matches the id the thread recorded about itself.
    EXPECT_EQ(kvplat::WaitForThread(h, kvplat::kInfinite), kvplat::kWaitObject0);
    EXPECT_EQ(kvplat::WaitForThread(h, 0), kvplat::kWaitObject0);  // stays ended
    ASSERT_TRUE(kvplat::GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 0xFFFFFFF9u);
    EXPECT_EQ(run.runs.load(), 1);
    EXPECT_EQ(kvplat::GetThreadId(h), run.tid.load());
    EXPECT_NE(run.tid.load(), kvplat::GetCurrentThreadId());
    EXPECT_TRUE(kvplat::CloseHandle(h));
}

// The first handle is closed only after its thread has ended, so it becomes a stale value. The
// loop then checks every call against four values: 0, all bits set, 12345 (which CreateThread
// never returned here), and that closed handle.
TEST(PlatformThreads, InvalidAndClosedHandlesAreRefused) {
    GatedRun run;
    run.gate.Open();
    kvplat::ThreadHandleValue closed = kvplat::CreateThread(&GatedThread, &run);
    ASSERT_NE(closed, 0u);
    ASSERT_EQ(kvplat::WaitForThread(closed, kvplat::kInfinite), kvplat::kWaitObject0);
    ASSERT_TRUE(kvplat::CloseHandle(closed));

    for (kvplat::ThreadHandleValue h : {kvplat::ThreadHandleValue(0), ~kvplat::ThreadHandleValue(0),
                                        kvplat::ThreadHandleValue(12345), closed}) {
        SCOPED_TRACE(h);
        kvplat::SetLastError(0);
        EXPECT_EQ(kvplat::WaitForThread(h, 0), kvplat::kWaitFailed);
        EXPECT_EQ(kvplat::GetLastError(), kvplat::kErrInvalidHandle);
        // The code is preset to 77 so the test can show that a failed GetExitCodeThread leaves its
        // output unwritten.
        uint32_t code = 77;
        EXPECT_FALSE(kvplat::GetExitCodeThread(h, &code));
        EXPECT_EQ(code, 77u);
        EXPECT_FALSE(kvplat::CloseHandle(h));
        EXPECT_EQ(kvplat::GetLastError(), kvplat::kErrInvalidHandle);
        EXPECT_FALSE(kvplat::SetThreadPriority(h, kvplat::kThreadPriorityNormal));
        // On a bad handle, GetThreadPriority reports failure by returning 0x7FFFFFFF.
        EXPECT_EQ(kvplat::GetThreadPriority(h), 0x7FFFFFFF);
        EXPECT_EQ(kvplat::GetThreadId(h), 0u);
        // SetThreadName returns nothing, so a bad handle is only seen through GetThreadName
        // failing afterwards.
        kvplat::SetThreadName(h, "nobody");
        char name[16];
        EXPECT_FALSE(kvplat::GetThreadName(h, name, sizeof name));
    }
    // A null thread function is refused with kErrInvalidParameter, and no handle is returned.
    EXPECT_EQ(kvplat::CreateThread(nullptr, nullptr), 0u);
    EXPECT_EQ(kvplat::GetLastError(), kvplat::kErrInvalidParameter);
}

// started tells the test that the thread is running before its handle is closed. finished lets the
// test wait for the end once no handle is left to wait on.
struct DetachedRun {
    Gate gate;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
};

uint32_t DetachedThread(void* p) {
    auto* run = static_cast<DetachedRun*>(p);
    run->started = true;
    run->gate.Wait();
    run->finished = true;
    return 0;
}

TEST(PlatformThreads, ClosingARunningThreadLetsItFinish) {
    static DetachedRun run;  // outlives the thread, which nobody joins
    kvplat::ThreadHandleValue h = kvplat::CreateThread(&DetachedThread, &run);
    ASSERT_NE(h, 0u);
    // The test spins until the thread is running so that CloseHandle meets a live thread rather
    // than an ended one.
    while (!run.started)
        kvplat::Sleep(1);
    ASSERT_TRUE(kvplat::CloseHandle(h));
    // After the close, the handle value is refused even though its thread has not ended yet.
    EXPECT_EQ(kvplat::WaitForThread(h, 0), kvplat::kWaitFailed);
    run.gate.Open();  // the thread ends on its own and frees its record
    while (!run.finished)
        kvplat::Sleep(1);
}

// Every priority constant that is set is read back unchanged. A value of 7 is refused with
// kErrInvalidParameter and leaves the recorded priority at Normal, the last value that was set.
TEST(PlatformThreads, PrioritiesAreRecorded) {
    GatedRun run;
    kvplat::ThreadHandleValue h = kvplat::CreateThread(&GatedThread, &run);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(kvplat::GetThreadPriority(h), kvplat::kThreadPriorityNormal);
    for (int p : {kvplat::kThreadPriorityBelowNormal, kvplat::kThreadPriorityAboveNormal,
                  kvplat::kThreadPriorityTimeCritical, kvplat::kThreadPriorityIdle, kvplat::kThreadPriorityNormal}) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(kvplat::SetThreadPriority(h, p));  // a refusal by the system is ignored
        EXPECT_EQ(kvplat::GetThreadPriority(h), p);
    }
    EXPECT_FALSE(kvplat::SetThreadPriority(h, 7));
    EXPECT_EQ(kvplat::GetLastError(), kvplat::kErrInvalidParameter);
    EXPECT_EQ(kvplat::GetThreadPriority(h), kvplat::kThreadPriorityNormal);
    run.gate.Open();
    kvplat::WaitForThread(h, kvplat::kInfinite);
    kvplat::CloseHandle(h);
}

// Names keep at most 15 bytes: the 25-byte name comes back cut after its 15th byte, and an empty
// name reads back as empty.
TEST(PlatformThreads, NamesKeepTheFirstFifteenBytes) {
    GatedRun run;
    kvplat::ThreadHandleValue h = kvplat::CreateThread(&GatedThread, &run);
    ASSERT_NE(h, 0u);
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {{"Render", "Render"}, {"Korvel instance messaging", "Korvel instance"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvplat::SetThreadName(h, c.name);
        char name[32] = {};
        ASSERT_TRUE(kvplat::GetThreadName(h, name, sizeof name));
        EXPECT_STREQ(name, c.expected);
    }
    // A 4-byte buffer holds three characters and the terminator, so "Render" reads back as "Ren".
    char small[4];
    kvplat::SetThreadName(h, "Render");
    ASSERT_TRUE(kvplat::GetThreadName(h, small, sizeof small));
    EXPECT_STREQ(small, "Ren");
    kvplat::SetThreadName(h, nullptr);  // ignored
    run.gate.Open();
    kvplat::WaitForThread(h, kvplat::kInfinite);
    // Once the thread has ended, setting a name has no effect and GetThreadName fails.
    kvplat::SetThreadName(h, "too late");  // an ended thread is left alone
    EXPECT_FALSE(kvplat::GetThreadName(h, small, sizeof small));
    kvplat::CloseHandle(h);
}

// TerminateThread is refused with kErrNotSupported. The thread still runs to its own return and
// exits with 5.
TEST(PlatformThreads, TerminateIsRefusedAndTheThreadRunsOn) {
    GatedRun run;
    run.result = 5;
    kvplat::ThreadHandleValue h = kvplat::CreateThread(&GatedThread, &run);
    ASSERT_NE(h, 0u);
    EXPECT_FALSE(kvplat::TerminateThread(h, 0xFFFFFFFF));
    EXPECT_EQ(kvplat::GetLastError(), kvplat::kErrNotSupported);
    run.gate.Open();
    ASSERT_EQ(kvplat::WaitForThread(h, kvplat::kInfinite), kvplat::kWaitObject0);
    uint32_t code = 0;
    kvplat::GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 5u);
    kvplat::CloseHandle(h);
}

// TestFailThreadCreation(1) makes the next single creation fail with kErrNotEnoughMemory. The gate
// is opened beforehand so that the thread from the second creation ends without help. runs being 1
// shows that the failed creation never entered the thread function.
TEST(PlatformThreads, CreationFailureHook) {
    kvplat::TestFailThreadCreation(1);
    GatedRun run;
    run.gate.Open();
    EXPECT_EQ(kvplat::CreateThread(&GatedThread, &run), 0u);
    EXPECT_EQ(kvplat::GetLastError(), kvplat::kErrNotEnoughMemory);
    kvplat::ThreadHandleValue h = kvplat::CreateThread(&GatedThread, &run);  // the hook is spent
    ASSERT_NE(h, 0u);
    kvplat::WaitForThread(h, kvplat::kInfinite);
    kvplat::CloseHandle(h);
    EXPECT_EQ(run.runs.load(), 1);
}

// While a log is set, Sleep appends each duration to it. kInfinite is recorded without sleeping.
// After TestRecordSleeps(nullptr), Sleep(1) adds nothing, so the log stays at three entries.
TEST(PlatformThreads, SleepLogIsPerThread) {
    std::vector<uint32_t> log;
    kvplat::TestRecordSleeps(&log);
    kvplat::Sleep(0);
    kvplat::Sleep(1000);
    kvplat::Sleep(kvplat::kInfinite);  // recorded, not slept
    kvplat::TestRecordSleeps(nullptr);
    EXPECT_EQ(log, (std::vector<uint32_t>{0, 1000, kvplat::kInfinite}));
    kvplat::Sleep(1);  // real again
    EXPECT_EQ(log.size(), 3u);
}

// seenBefore starts non-null and lastError starts at 99. A null read and a zero error therefore
// show that the thread itself wrote them.
struct TlsRun {
    uint32_t index;
    void* seenBefore = reinterpret_cast<void*>(1);
    void* seenAfter = nullptr;
    uint32_t lastError = 99;
};

// Reads the slot in the new thread and records the error left by that read. It then stores the
// thread's own record pointer in the slot and reads it back.
uint32_t TlsThread(void* p) {
    auto* run = static_cast<TlsRun*>(p);
    run->seenBefore = kvplat::TlsGetValue(run->index);
    run->lastError = kvplat::GetLastError();
    kvplat::TlsSetValue(run->index, run);
    run->seenAfter = kvplat::TlsGetValue(run->index);
    return 0;
}

// The main thread's value stays &mine after the new thread stores its own pointer, which shows
// that each thread holds its own value in the slot.
TEST(PlatformTls, SlotsHoldOneValuePerThread) {
    uint32_t index = kvplat::TlsAlloc();
    ASSERT_NE(index, kvplat::kTlsOutOfIndexes);
    int mine = 0;
    ASSERT_TRUE(kvplat::TlsSetValue(index, &mine));

    TlsRun run{index};
    kvplat::ThreadHandleValue h = kvplat::CreateThread(&TlsThread, &run);
    ASSERT_NE(h, 0u);
    kvplat::WaitForThread(h, kvplat::kInfinite);
    kvplat::CloseHandle(h);
    EXPECT_EQ(run.seenBefore, nullptr);  // null in every new thread
    EXPECT_EQ(run.lastError, 0u);        // a successful read clears the last error
    EXPECT_EQ(run.seenAfter, &run);

    // The last error is set to 5 before the read so that its reset to 0 by a successful
    // TlsGetValue can be seen.
    kvplat::SetLastError(5);
    EXPECT_EQ(kvplat::TlsGetValue(index), &mine);
    EXPECT_EQ(kvplat::GetLastError(), 0u);

    // Once the slot is freed, a read returns null with kErrInvalidParameter. Setting the slot,
    // freeing it again and freeing kTlsOutOfIndexes all fail.
    ASSERT_TRUE(kvplat::TlsFree(index));
    EXPECT_EQ(kvplat::TlsGetValue(index), nullptr);
    EXPECT_EQ(kvplat::GetLastError(), kvplat::kErrInvalidParameter);
    EXPECT_FALSE(kvplat::TlsSetValue(index, &mine));
    EXPECT_FALSE(kvplat::TlsFree(index));
    EXPECT_FALSE(kvplat::TlsFree(kvplat::kTlsOutOfIndexes));
    EXPECT_EQ(kvplat::GetLastError(), kvplat::kErrInvalidParameter);
}

// TestFailTlsAlloc(2) makes the next two allocations fail. The third allocation succeeds, and its
// slot is freed so that it is not left taken.
TEST(PlatformTls, AllocationFailureHook) {
    kvplat::TestFailTlsAlloc(2);
    EXPECT_EQ(kvplat::TlsAlloc(), kvplat::kTlsOutOfIndexes);
    EXPECT_EQ(kvplat::GetLastError(), kvplat::kErrNotEnoughMemory);
    EXPECT_EQ(kvplat::TlsAlloc(), kvplat::kTlsOutOfIndexes);
    uint32_t index = kvplat::TlsAlloc();
    ASSERT_NE(index, kvplat::kTlsOutOfIndexes);
    kvplat::TlsFree(index);
}

}  // namespace
