// foundation/kvThread/ThreadHandle.h: thread handles and identities, starting threads
// with a priority, joining, naming and sleeping.
#pragma once
#include <cstdint>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace kvThread {

/// ThreadHandle: the native handle of a started thread, one 64-bit word. The default
/// value is Invalid (all ones); 0 is invalid as well.
/// Owner:   the handle is closed with Close() by whoever started the thread; join and
///          kill leave it open.
class ThreadHandle {
public:
    static const ThreadHandle Invalid;

    constexpr ThreadHandle() = default;
    constexpr explicit ThreadHandle(uint64_t native) : mNative(native) {}

    bool is_invalid() const { return mNative == 0 || mNative == ~uint64_t(0); }
    void set_invalid() { mNative = ~uint64_t(0); }
    uint64_t native_handle() const { return mNative; }
    bool operator==(const ThreadHandle& other) const { return mNative == other.mNative; }
    bool operator!=(const ThreadHandle& other) const { return mNative != other.mNative; }

private:
    uint64_t mNative = ~uint64_t(0);
};

/// KCThreadRef: the identity of a thread (the system's thread id); 0 = invalid, the
/// default. Compared and ordered as unsigned numbers.
class KCThreadRef {
public:
    constexpr KCThreadRef() = default;
    constexpr explicit KCThreadRef(uint64_t id) : mId(id) {}

    bool is_invalid() const { return mId == 0; }
    operator uint64_t() const { return mId; }
    bool operator==(const KCThreadRef& o) const { return mId == o.mId; }
    bool operator!=(const KCThreadRef& o) const { return mId != o.mId; }
    bool operator<(const KCThreadRef& o) const { return mId < o.mId; }
    bool operator>(const KCThreadRef& o) const { return mId > o.mId; }

private:
    uint64_t mId = 0;
};

/// ThreadPriority: the priority a started thread gets: 0 normal, 1 below normal, 2 left
/// as created, 3 above normal, 4 time critical; any other value normal.
class ThreadPriority {
public:
    constexpr ThreadPriority(int value = 0) : mValue(value) {}
    constexpr int value() const { return mValue; }

private:
    int mValue;
};

/// StartThread: starts a thread that runs function(argument) at once and returns its
/// result as the thread's exit code, then applies the priority. Returns
/// ThreadHandle::Invalid when the thread could not be created. [any thread]
ThreadHandle StartThread(int (*function)(void*), void* argument, ThreadPriority priority);

/// JoinThread: waits at most milliseconds (0xFFFFFFFF: without limit) for the thread to
/// end. True when it ended; then the exit code is stored in *exitCode when exitCode is
/// given. On false (time-out, invalid handle) *exitCode is not written. The handle stays
/// open. [any thread but the thread itself]
bool JoinThread(ThreadHandle handle, int* exitCode, unsigned milliseconds);

/// KillThread: a thread cannot be stopped from outside here without leaving its locks
/// held and its objects half-built, so this never stops it and returns false; the thread
/// runs on to its end and can be joined. Ask the thread to end by other means.
bool KillThread(ThreadHandle handle);

/// Close: closes the handle; a running thread goes on. [any thread]
void Close(ThreadHandle handle);

/// SetThreadName: names the thread for debuggers and system tools (which show the
/// first 15 bytes); no other effect. A null name or an invalid handle does nothing.
void SetThreadName(ThreadHandle handle, const char* name);

/// GetCurrentThreadRef: the calling thread's identity; never invalid. [any thread]
KCThreadRef GetCurrentThreadRef();

/// sleep: does nothing for 0 or less; else sleeps (microseconds + 499) / 1000
/// milliseconds (so 1 to 500 microseconds give up the time slice only).
void sleep(int microseconds);

/// sleep_milliseconds: sleeps milliseconds (0 gives up the time slice).
void sleep_milliseconds(unsigned milliseconds);

}  // namespace kvThread

namespace Utils {
/// Sleep: the same as kvThread::sleep_milliseconds.
void Sleep(unsigned milliseconds);
}  // namespace Utils

KV_END_NAMESPACE
