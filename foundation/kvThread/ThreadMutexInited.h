// foundation/kvThread/ThreadMutexInited.h: the recursive mutex that exists only after
// init(), and its scoped locker.
#pragma once
#include <mutex>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace kvThread {

/// ThreadMutexInited: a recursive mutex (the same thread may obtain it again) whose
/// lock is created by init(). Before init() and after uninit() every operation is a
/// harmless no-op: obtain() and release() do nothing and tryobtain() returns true.
/// Errors:  none; when the lock cannot be allocated, init() leaves the mutex uninited.
/// Threads: obtain(), release(), tryobtain() [any thread]; init() and uninit() are not
///          locked: call init() before a second thread can reach the mutex, and uninit()
///          after the last one has left it.
/// Owner:   the mutex owns its lock and frees it in uninit() or its destructor. The
///          constructor is constant, so a mutex at namespace scope exists (uninited)
///          before any static initialiser runs.
class ThreadMutexInited {
public:
    constexpr ThreadMutexInited() noexcept = default;
    ~ThreadMutexInited() { uninit(); }
    ThreadMutexInited(const ThreadMutexInited&) = delete;
    ThreadMutexInited& operator=(const ThreadMutexInited&) = delete;

    /// init: creates the lock unless one exists.
    void init();
    /// uninit: frees the lock; the mutex becomes a no-op again.
    void uninit();
    bool is_init() const { return mLock != nullptr; }

    void obtain();
    void release();
    /// tryobtain: true when the lock was taken (or the mutex is not inited).
    bool tryobtain();
    /// is_locked_by_cur_thread: always false; this mutex does not track its owner.
    bool is_locked_by_cur_thread() const { return false; }

private:
    std::recursive_mutex* mLock = nullptr;
};

/// ThreadMutexInitedLocker: obtains the mutex for its lifetime.
/// Threads: a local object of the thread that locks; not shared.
class ThreadMutexInitedLocker {
public:
    explicit ThreadMutexInitedLocker(ThreadMutexInited* mutex) : mMutex(mutex) {
        if (mMutex)
            mMutex->obtain();
    }
    explicit ThreadMutexInitedLocker(ThreadMutexInited& mutex) : ThreadMutexInitedLocker(&mutex) {}
    ~ThreadMutexInitedLocker() {
        if (mMutex)
            mMutex->release();
    }
    ThreadMutexInitedLocker(const ThreadMutexInitedLocker&) = delete;
    ThreadMutexInitedLocker& operator=(const ThreadMutexInitedLocker&) = delete;

private:
    ThreadMutexInited* mMutex;
};

}  // namespace kvThread
KV_END_NAMESPACE
