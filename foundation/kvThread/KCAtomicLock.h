// foundation/kvThread/KCAtomicLock.h: a lock-free flag taken by compare-and-swap, with
// retries a second apart.
#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace kvThread {

/// KCAtomicLock: one 32-bit word, 0 = free, 1 = held.
/// Errors:  obtain() returns false when every attempt failed.
/// Threads: [any thread]; any thread may release (no owner is kept). Not recursive: a
///          thread that holds the lock and obtains it again fails like any other.
/// Locks:   the word itself: a compare-and-swap from 0 to 1 takes it, a store of 0 gives
///          it back.
/// Owner:   a plain value; copying copies the word (a copy of a held lock is held).
class KCAtomicLock {
public:
    KCAtomicLock() = default;
    KCAtomicLock(const KCAtomicLock& other) : mWord(other.mWord.load()) {}
    KCAtomicLock& operator=(const KCAtomicLock& other) {
        mWord.store(other.mWord.load());
        return *this;
    }

    /// obtain: tries to take the lock; when it is held, tries again after a sleep of one
    /// second, up to attempts tries in all. attempts 0 and 1 both try once: 0 never
    /// means "wait for ever". True when taken.
    bool obtain(unsigned attempts);
    /// release: frees the lock.
    void release() { mWord.store(0, std::memory_order_release); }

private:
    std::atomic<uint32_t> mWord{0};
};

static_assert(sizeof(KCAtomicLock) == 4, "KCAtomicLock is one 32-bit word");

}  // namespace kvThread
KV_END_NAMESPACE
