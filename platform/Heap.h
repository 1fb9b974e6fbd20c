// platform/Heap.h: the process's default heap.
//
// One heap for the whole process: a block allocated by one module may be freed by
// another. Like the Windows heap, allocation failures return null without touching
// the last error. Tests can make allocations fail on purpose.
#pragma once
#include <cstddef>

namespace kvplat {

/// HeapAlloc: a block of size bytes (zero-filled when zero is set); null when the heap
/// is exhausted. A size of 0 gives a valid, unique block. [any thread]
void* HeapAlloc(size_t size, bool zero) noexcept;

/// HeapReAlloc: the block moved or grown to size bytes, its contents kept up to the
/// smaller size; null on failure, and then the old block is untouched and still owned
/// by the caller. block must not be null. [any thread]
void* HeapReAlloc(void* block, size_t size) noexcept;

/// HeapFree: frees a block of this heap; null does nothing. [any thread]
void HeapFree(void* block) noexcept;

/// TestFailAllocations: test hook. The next `after` allocations succeed, then the
/// following `count` allocations (HeapAlloc and HeapReAlloc) fail. (0, 0) turns it off.
void TestFailAllocations(long after, long count) noexcept;

}  // namespace kvplat
