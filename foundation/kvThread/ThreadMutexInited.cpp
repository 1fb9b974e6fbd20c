// foundation/kvThread/ThreadMutexInited.cpp: the recursive mutex created by init().
#include "foundation/kvThread/ThreadMutexInited.h"

#include <new>

KV_BEGIN_NAMESPACE
namespace kvThread {

void ThreadMutexInited::init() {
    // A second init() keeps the existing lock; a failed allocation leaves mLock null, so the mutex
    // stays a no-op.
    if (mLock == nullptr)
        mLock = new (std::nothrow) std::recursive_mutex();
}

void ThreadMutexInited::uninit() {
    delete mLock;
    mLock = nullptr;
}

void ThreadMutexInited::obtain() {
    if (mLock)
        mLock->lock();
}

void ThreadMutexInited::release() {
    if (mLock)
        mLock->unlock();
}

// An uninited mutex reports success, and the matching release() then does nothing.
bool ThreadMutexInited::tryobtain() { return mLock ? mLock->try_lock() : true; }

}  // namespace kvThread
KV_END_NAMESPACE
