// platform/Heap.cpp: the process heap over the C library's allocator.
#include "platform/Heap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kvplat {

namespace {
std::atomic<long> gSucceedBeforeFailing{0};
std::atomic<long> gFailCount{0};

// True when the fault hook says that this allocation fails.
bool InjectedFailure() noexcept {
    if (gFailCount.load(std::memory_order_relaxed) <= 0)
        return false;
    if (gSucceedBeforeFailing.fetch_sub(1, std::memory_order_relaxed) > 0)
        return false;
    return gFailCount.fetch_sub(1, std::memory_order_relaxed) > 0;
}
}  // namespace

void* HeapAlloc(size_t size, bool zero) noexcept {
    if (InjectedFailure())
        return nullptr;
    size_t n = size ? size : 1;
    return zero ? std::calloc(1, n) : std::malloc(n);
}

void* HeapReAlloc(void* block, size_t size) noexcept {
    if (InjectedFailure())
        return nullptr;
    return std::realloc(block, size ? size : 1);
}

void HeapFree(void* block) noexcept { std::free(block); }

void TestFailAllocations(long after, long count) noexcept {
    gSucceedBeforeFailing.store(after, std::memory_order_relaxed);
    gFailCount.store(count, std::memory_order_relaxed);
}

}  // namespace kvplat
