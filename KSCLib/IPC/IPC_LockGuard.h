// KSCLib/IPC/IPC_LockGuard.h: the recursive lock with its guard, and the light mutex.
#pragma once
#include <atomic>
#include <boost/thread/mutex.hpp>

/// IPC_RecursiveLock: owner thread id (0 when free), recursion count and a mutex. The
/// owner may take it again; other threads wait on the mutex.
/// Threads: [any thread], taken and released only through IPC_LockGuard.
struct IPC_RecursiveLock {
    std::atomic<int> mOwner{0};
    int mCount = 0;  // guarded by mMutex
    boost::mutex mMutex;
};

/// IPC_LockGuard: holds an IPC_RecursiveLock for its scope. An exception while locking
/// or unlocking is logged and reported as a Verify; the guard then does not hold it.
class IPC_LockGuard {
public:
    explicit IPC_LockGuard(IPC_RecursiveLock& inLock);
    ~IPC_LockGuard();
    IPC_LockGuard(const IPC_LockGuard&) = delete;
    IPC_LockGuard& operator=(const IPC_LockGuard&) = delete;
    bool IsLocked() const { return mLocked; }

private:
    IPC_RecursiveLock* mLock;
    bool mLocked = false;
};

/// The calling thread's id as the locks record it (never 0).
int IPC_CurrentThreadId();

/// IPC_LightMutex: a count of holders and waiters with a spinning semaphore, for short
/// sections. Not recursive: a thread that locks it twice waits for itself.
/// Owner: created on the heap by its owner and deleted with it.
class IPC_LightMutex {
public:
    IPC_LightMutex();
    ~IPC_LightMutex();
    IPC_LightMutex(const IPC_LightMutex&) = delete;
    IPC_LightMutex& operator=(const IPC_LightMutex&) = delete;
    void Lock();
    void Unlock();

private:
    std::atomic<int> mCount{0};
    void* mSemaphore;  // boost::interprocess spin semaphore, kept out of this header
};

/// Holds an IPC_LightMutex for its scope.
class IPC_LightGuard {
public:
    explicit IPC_LightGuard(IPC_LightMutex& inMutex) : mMutex(inMutex) { mMutex.Lock(); }
    ~IPC_LightGuard() { mMutex.Unlock(); }
    IPC_LightGuard(const IPC_LightGuard&) = delete;
    IPC_LightGuard& operator=(const IPC_LightGuard&) = delete;

private:
    IPC_LightMutex& mMutex;
};
