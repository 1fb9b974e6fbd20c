// foundation/Utils/KCStMemObj.h: owned heap blocks: the raw block functions and the two
// classes that own a block, KCStConstMemObj (fixed size) and KCStMemObj (grows).
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace Utils {

using KTPtr = void*;

/// NewKTPtr: a block of n bytes from the process's default heap, contents undefined;
/// null for n = 0 or when the heap is exhausted. Freed with DisposeKTPtr.
KTPtr NewKTPtr(size_t n);
/// NewKTPtrClear: as NewKTPtr, zero-filled.
KTPtr NewKTPtrClear(size_t n);
/// DisposeKTPtr: frees the block and sets p to null; a null p does nothing.
void DisposeKTPtr(KTPtr& p);
/// ResizeKTPtr: the block reallocated to n bytes (contents kept up to the smaller size);
/// a null p gets a new block of n bytes (none for n = 0). Returns 0, or -4009
/// eMemOutOfMemory when the heap is exhausted; then p and its block stay as they were.
[[nodiscard]] int ResizeKTPtr(KTPtr& p, size_t n);
/// DuplicateKTPtr: out = a zero-filled copy of the n bytes at src, or null when n is 0,
/// src is null or the heap is exhausted. Always returns 0.
int DuplicateKTPtr(const void* src, size_t n, KTPtr& out);

/// KCStConstMemObj: an owned heap block of a fixed size.
/// Errors:  a constructor that cannot get a block leaves the object empty (null, 0).
/// Threads: one thread at a time, no internal lock; the block may be handed to another
///          thread or module and freed there with DisposeKTPtr.
/// Owner:   the object frees its block in its destructor; copies are deep.
class KCStConstMemObj {
public:
    explicit KCStConstMemObj(size_t n);
    KCStConstMemObj(const void* data, size_t n);
    KCStConstMemObj(const KCStConstMemObj& other);
    KCStConstMemObj& operator=(const KCStConstMemObj&) = delete;
    ~KCStConstMemObj();

    void* GetPtr() const { return mPtr; }
    uint64_t GetPtrSize() const { return mSize; }
    /// GetPtrEnd: one past the last byte.
    void* GetPtrEnd() const { return static_cast<char*>(mPtr) + mSize; }
    /// Empty: true when the size is 0 or there is no block.
    bool Empty() const { return mSize == 0 || mPtr == nullptr; }
    /// Memset: fills all size bytes with c.
    void Memset(char c);
    /// Compare: a.size - b.size when the sizes differ, else memcmp of the bytes.
    static int Compare(const KCStConstMemObj& a, const KCStConstMemObj& b);

protected:
    KCStConstMemObj() = default;

    KTPtr mPtr = nullptr;
    uint64_t mSize = 0;
};

/// KCStMemObj: an owned heap block that grows and keeps spare capacity.
/// Errors:  int results are 0 or the error of ResizeKTPtr (-4009); a failed operation
///          leaves block, size and allocated size as they were and copies nothing.
/// Threads: one thread at a time, no internal lock.
/// Owner:   the object frees its block in its destructor; GiveAway and Forget hand the
///          block to the caller, who frees it with DisposeKTPtr. The block never shrinks.
class KCStMemObj : public KCStConstMemObj {
public:
    KCStMemObj() = default;
    explicit KCStMemObj(size_t n);
    KCStMemObj(const void* data, size_t n);
    KCStMemObj(const KCStMemObj& other);
    KCStMemObj(const KCStConstMemObj& other);
    KCStMemObj(KCStMemObj&& other) noexcept;
    ~KCStMemObj() = default;

    KCStMemObj& operator=(KCStMemObj&& other) noexcept;
    KCStMemObj& operator=(const KCStMemObj& other);
    KCStMemObj& operator=(const KCStConstMemObj& other);

    bool operator==(const KCStMemObj& other) const;
    bool operator!=(const KCStMemObj& other) const { return !(*this == other); }

    uint64_t GetAllocatedPtrSize() const { return mAllocated; }

    /// Append: the bytes behind the current end, growing to exactly the needed size.
    /// The source may be the object's own block (or a part of it).
    [[nodiscard]] int Append(const void* data, size_t n);
    [[nodiscard]] int Append(const KCStConstMemObj& other);
    /// AppendAndReserve: as Append, but a block that is too small first grows to twice
    /// the needed size, so repeated appends grow geometrically.
    [[nodiscard]] int AppendAndReserve(const void* data, size_t n);
    [[nodiscard]] int AppendAndReserve(const KCStConstMemObj& other);
    /// InPlaceAppendAndReserve: grows like AppendAndReserve, adds n to the size and
    /// returns the old end, where the caller writes the n bytes; null when it cannot.
    void* InPlaceAppendAndReserve(size_t n);
    /// Assign: the block holds exactly the given bytes; null data or no bytes sets
    /// size 0 and keeps the block.
    [[nodiscard]] int Assign(const void* begin, const void* end);
    [[nodiscard]] int Assign(const void* data, size_t n);
    /// ReserveHeadroom: allocated - size >= n afterwards; the size is unchanged.
    [[nodiscard]] int ReserveHeadroom(size_t n);
    /// ReservePtr: allocated >= n afterwards; the size is unchanged.
    [[nodiscard]] int ReservePtr(size_t n);
    /// ResizePtr: allocated >= n, then size = n (a smaller n only lowers the size).
    [[nodiscard]] int ResizePtr(size_t n);
    /// ResizePtrDelta: ResizePtr(size + d).
    [[nodiscard]] int ResizePtrDelta(ptrdiff_t d);
    /// ResizePtrAlign: pads the size up to a multiple of align (> 0) with fill bytes.
    [[nodiscard]] int ResizePtrAlign(size_t align, char fill);
    /// DisposePtr: frees the block; the object becomes empty.
    void DisposePtr();
    /// Forget: empties the object without freeing: the block belongs to whoever took it.
    void Forget();
    /// GiveAway: hands out pointer and size and empties the object as Forget does.
    void GiveAway(KTPtr& p, uint64_t& size);
    /// TakeOver: frees its own block, takes other's and empties other.
    void TakeOver(KCStMemObj& other);
    /// Swap: exchanges pointer, size and allocated size of a and b.
    static void Swap(KCStMemObj& a, KCStMemObj& b);

private:
    // Grows the block to exactly n bytes when it holds fewer; the size is unchanged.
    [[nodiscard]] int EnsureAllocated(uint64_t n);
    // Grows to twice needed when the block holds fewer than needed; a failure is ignored.
    void GrowForAppend(uint64_t needed);
    // True, with the offset, when data points into the object's own block.
    bool OffsetInOwnBlock(const void* data, uint64_t& offset) const;

    uint64_t mAllocated = 0;
};

}  // namespace Utils
KV_END_NAMESPACE
