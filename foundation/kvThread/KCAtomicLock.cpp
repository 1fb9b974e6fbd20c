// foundation/kvThread/KCAtomicLock.cpp: taking the spin flag with coarse retries.
#include "foundation/kvThread/KCAtomicLock.h"

#include "foundation/kvThread/ThreadHandle.h"

KV_BEGIN_NAMESPACE
namespace kvThread {

bool KCAtomicLock::obtain(unsigned attempts) {
    // A count of 0 used to wrap around to 2^32 - 1 retries a second apart, so a caller
    // that meant "just try" could hang for ever: 0 now tries once, like 1.
    unsigned left = attempts == 0 ? 1 : attempts;
    for (;;) {
        uint32_t expected = 0;
        if (mWord.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            return true;
        if (--left == 0)
            return false;
        sleep_milliseconds(1000);
    }
}

}  // namespace kvThread
KV_END_NAMESPACE
