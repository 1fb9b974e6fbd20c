// KSCLib/IPC/IPC_LockGuard.cpp: the recursive lock guard and the light mutex.
#include "KSCLib/IPC/IPC_LockGuard.h"

#include <boost/interprocess/sync/spin/semaphore.hpp>
#include <exception>

#include "KSCLib/LSCmn/Cmn_DefaultLog.h"
#include "KSCLib/LSCmn/Cmn_Failure.h"
#include "platform/Threads.h"

using SpinSemaphore = boost::interprocess::ipcdetail::spin_semaphore;

// The thread id is narrowed to int so it fits the owner field. The header relies on it never being
// 0, the value that marks a free lock.
int IPC_CurrentThreadId() { return static_cast<int>(kvplat::GetCurrentThreadId()); }

// Re-entry is found by comparing the stored owner with the caller. Only the owning thread can see
// its own id there, so only it skips the mutex and bumps the count: a nested second guard turns
// count 1 into 2.
IPC_LockGuard::IPC_LockGuard(IPC_RecursiveLock& inLock) : mLock(&inLock) {
    try {
        const int self = IPC_CurrentThreadId();
        if (mLock->mOwner.load() != self) {
            mLock->mMutex.lock();
            mLock->mOwner.store(self);
            mLock->mCount = 1;
        } else {
            ++mLock->mCount;
        }
        // This is set only after the lock or the increment has succeeded. If lock() throws,
        // mLocked stays false and the destructor releases nothing.
        mLocked = true;
    } catch (const std::exception& e) {
        LogPrintf("Caught exception %s while locking mutex.\n", e.what());
        VERIFY_FAILED("!\"exception while locking mutex\"");
    }
}

IPC_LockGuard::~IPC_LockGuard() {
    if (!mLocked)
        return;
    try {
        // The owner is cleared before the unlock. Clearing it after could overwrite the id that
        // the next thread stores once it gets the mutex.
        if (--mLock->mCount == 0) {
            mLock->mOwner.store(0);
            mLock->mMutex.unlock();
        }
    } catch (const std::exception& e) {
        LogPrintf("Caught exception %s while unlocking mutex.\n", e.what());
        VERIFY_FAILED("!\"exception while unlocking mutex\"");
    }
}

IPC_LightMutex::IPC_LightMutex() : mSemaphore(new SpinSemaphore(0)) {}

IPC_LightMutex::~IPC_LightMutex() { delete static_cast<SpinSemaphore*>(mSemaphore); }

// The first locker sees the count go from 0 to 1 and takes the mutex without touching the
// semaphore. Every later locker waits on the semaphore.
void IPC_LightMutex::Lock() {
    if (mCount.fetch_add(1) + 1 == 1)
        return;
    static_cast<SpinSemaphore*>(mSemaphore)->wait();
}

// A count above 0 after the decrement means a locker is waiting. One post wakes one of them: with
// three lockers the count goes from 3 to 2 and one waiter wakes.
void IPC_LightMutex::Unlock() {
    if (mCount.fetch_sub(1) - 1 > 0)
        static_cast<SpinSemaphore*>(mSemaphore)->post();
}
