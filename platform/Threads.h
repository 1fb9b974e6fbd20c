// platform/Threads.h: threads with Windows handles, thread ids, priorities, names, sleeping
// and thread-local storage slots, over pthreads.
//
// A thread handle is a number of the layer (never 0, never all ones) that names a thread
// record: the pthread, its id, its priority, its exit code and whether it has ended. The
// record lives until the handle is closed and the thread has ended, whichever is later,
// so a handle may be waited on and asked for its exit code after the thread has ended.
// A handle that was never handed out or was closed is refused with kErrInvalidHandle (6).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvplat {

using ThreadHandleValue = uint64_t;

/// Windows values of WaitForThread and of thread priorities and exit codes.
enum : uint32_t {
    kWaitObject0 = 0,
    kWaitTimeout = 258,
    kWaitFailed = 0xFFFFFFFF,
    kInfinite = 0xFFFFFFFF,
    kStillActive = 259,
};
enum : int {
    kThreadPriorityIdle = -15,
    kThreadPriorityLowest = -2,
    kThreadPriorityBelowNormal = -1,
    kThreadPriorityNormal = 0,
    kThreadPriorityAboveNormal = 1,
    kThreadPriorityHighest = 2,
    kThreadPriorityTimeCritical = 15,
};
/// TLS_OUT_OF_INDEXES: what TlsAlloc returns when no slot is left.
constexpr uint32_t kTlsOutOfIndexes = 0xFFFFFFFF;

using ThreadFunction = uint32_t (*)(void* argument);

/// CreateThread: starts a thread that runs function(argument) at once, with the default
/// stack and normal priority; the function's result becomes the thread's exit code.
/// Returns the new handle, or 0 with the last error set (8 when the system has no room
/// for another thread). [any thread]
ThreadHandleValue CreateThread(ThreadFunction function, void* argument) noexcept;

/// WaitForThread: waits at most milliseconds (kInfinite: without limit) for the thread
/// to end. kWaitObject0 when it has ended, kWaitTimeout when the time ran out,
/// kWaitFailed with last error 6 for an invalid handle. [any thread but the thread itself]
uint32_t WaitForThread(ThreadHandleValue handle, uint32_t milliseconds) noexcept;

/// GetExitCodeThread: the function's result once the thread has ended, kStillActive
/// while it runs. False with last error 6 for an invalid handle; then exitCode is not
/// written. [any thread]
bool GetExitCodeThread(ThreadHandleValue handle, uint32_t* exitCode) noexcept;

/// TerminateThread: a thread cannot be stopped from outside here without leaving its
/// locks held and its objects half-destroyed, so this never stops it: it returns false
/// with last error 50 (not supported), or 6 for an invalid handle. The thread runs on
/// and can still be waited for. [any thread]
bool TerminateThread(ThreadHandleValue handle, uint32_t exitCode) noexcept;

/// CloseHandle: gives up the handle. A running thread goes on and frees its record
/// when it ends. False with last error 6 for an invalid handle. [any thread]
bool CloseHandle(ThreadHandleValue handle) noexcept;

/// SetThreadPriority: records the Windows priority of the thread and applies it to the
/// thread's scheduling where the system allows (a nice value relative to the process's);
/// a refusal by the system is ignored. False with last error 6 for an invalid handle,
/// 87 for a value that is no Windows priority. [any thread]
bool SetThreadPriority(ThreadHandleValue handle, int priority) noexcept;

/// GetThreadPriority: the Windows priority last set (normal for a new thread), or
/// 0x7FFFFFFF (THREAD_PRIORITY_ERROR_RETURN) with last error 6 for an invalid handle.
int GetThreadPriority(ThreadHandleValue handle) noexcept;

/// SetThreadName: names the thread for debuggers and system tools. The system keeps at
/// most 15 bytes; the layer keeps the whole name for GetThreadName. Does nothing for an
/// invalid handle or a thread that has ended. [any thread]
void SetThreadName(ThreadHandleValue handle, const char* name) noexcept;

/// GetThreadName: the system's name of the running thread (at most 15 bytes) copied into
/// out (capacity bytes, zero-terminated). False for an invalid handle, a thread that has
/// ended or a capacity of 0. [any thread]
bool GetThreadName(ThreadHandleValue handle, char* out, size_t capacity) noexcept;

/// GetThreadId: the id of the handle's thread (0 for an invalid handle, last error 6).
uint32_t GetThreadId(ThreadHandleValue handle) noexcept;

/// GetCurrentThreadId: the calling thread's id; never 0. [any thread]
uint32_t GetCurrentThreadId() noexcept;

/// GetActiveProcessorCount: the processors this process may run on (its affinity mask),
/// at least 1.
uint32_t GetActiveProcessorCount() noexcept;

/// Sleep: suspends the calling thread for milliseconds (0 gives up the rest of the
/// time slice, kInfinite sleeps for ever). [any thread]
void Sleep(uint32_t milliseconds) noexcept;

/// TestRecordSleeps: test hook for the calling thread only. With a log, every Sleep of
/// this thread appends its milliseconds to the log and returns at once; null turns
/// it off.
void TestRecordSleeps(std::vector<uint32_t>* log) noexcept;

/// TestFailThreadCreation: test hook. The next count CreateThread calls fail with last
/// error 8; 0 turns it off.
void TestFailThreadCreation(long count) noexcept;

// Thread-local storage: slots that hold one pointer per thread, null in every thread
// to begin with.

/// TlsAlloc: a new slot, or kTlsOutOfIndexes with last error 8 when none is left.
uint32_t TlsAlloc() noexcept;
/// TlsFree: frees the slot; false with last error 87 when it is not allocated.
bool TlsFree(uint32_t index) noexcept;
/// TlsGetValue: the calling thread's value; on success the last error is set to 0; for a
/// slot that is not allocated, null with last error 87.
void* TlsGetValue(uint32_t index) noexcept;
/// TlsSetValue: stores the calling thread's value; false with last error 87 for a slot
/// that is not allocated.
bool TlsSetValue(uint32_t index, void* value) noexcept;
/// TestFailTlsAlloc: test hook. The next count TlsAlloc calls fail as if no slot were
/// left; 0 turns it off.
void TestFailTlsAlloc(long count) noexcept;

}  // namespace kvplat
