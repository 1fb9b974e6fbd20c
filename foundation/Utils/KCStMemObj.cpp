// foundation/Utils/KCStMemObj.cpp: owned heap blocks.
#include "foundation/Utils/KCStMemObj.h"

#include <cstring>
#include <utility>

#include "foundation/KUValidatable.h"
#include "platform/Errors.h"
#include "platform/Heap.h"

KV_BEGIN_NAMESPACE
namespace Utils {

// A zero size asks the heap for nothing and yields null; NewKTPtrClear below differs only in the
// flag passed to HeapAlloc.
KTPtr NewKTPtr(size_t n) { return n ? kvplat::HeapAlloc(n, false) : nullptr; }

KTPtr NewKTPtrClear(size_t n) { return n ? kvplat::HeapAlloc(n, true) : nullptr; }

// Takes the pointer by reference and nulls it after freeing, so a second call on the same variable
// frees nothing.
void DisposeKTPtr(KTPtr& p) {
    if (p) {
        kvplat::HeapFree(p);
        p = nullptr;
    }
}

int ResizeKTPtr(KTPtr& p, size_t n) {
    // The last error is cleared first so that the ConvertErrorWIN at the end reports only what
    // HeapReAlloc set, not an error left over from earlier calls.
    kvplat::SetLastError(kvplat::kErrSuccess);
    if (p == nullptr) {
        // A null block with size 0 stays null and succeeds; a null block with a size gets a fresh
        // allocation instead of a reallocation.
        if (n == 0)
            return eNoErr;
        KTPtr fresh = kvplat::HeapAlloc(n, false);
        if (!fresh)
            return eMemOutOfMemory;
        p = fresh;
        return eNoErr;
    }
    // The heap reports exhaustion by a null result alone, not by the last error:
    // a null block is a failure whatever the last error says.
    KTPtr moved = kvplat::HeapReAlloc(p, n);
    // On failure p is left untouched, so the caller still owns the old block and its contents.
    if (!moved)
        return eMemOutOfMemory;
    p = moved;
    return ConvertErrorWIN(kvplat::GetLastError());
}

// Always returns eNoErr: a failed allocation, a null source or a zero size shows only as out being
// null, which is why the callers derive their size from the pointer.
int DuplicateKTPtr(const void* src, size_t n, KTPtr& out) {
    out = nullptr;
    if (n > 0 && src != nullptr) {
        out = NewKTPtrClear(n);
        if (out)
            std::memcpy(out, src, n);
    }
    return eNoErr;
}

// ---- KCStConstMemObj ----

KCStConstMemObj::KCStConstMemObj(size_t n) : mPtr(NewKTPtr(n)), mSize(mPtr ? n : 0) {}

KCStConstMemObj::KCStConstMemObj(const void* data, size_t n) {
    (void)DuplicateKTPtr(data, n, mPtr);
    mSize = mPtr ? n : 0;
}

KCStConstMemObj::KCStConstMemObj(const KCStConstMemObj& other) {
    (void)DuplicateKTPtr(other.mPtr, other.mSize, mPtr);
    mSize = mPtr ? other.mSize : 0;
}

KCStConstMemObj::~KCStConstMemObj() { DisposeKTPtr(mPtr); }

void KCStConstMemObj::Memset(char c) {
    if (mPtr)
        std::memset(mPtr, c, mSize);
}

// Orders by size first, then by bytes; zero size or the same pointer compares equal without
// reading memory, and a null block sorts below a non-null one of the same size.
int KCStConstMemObj::Compare(const KCStConstMemObj& a, const KCStConstMemObj& b) {
    if (a.mSize != b.mSize)
        return static_cast<int>(a.mSize - b.mSize);
    if (a.mSize == 0 || a.mPtr == b.mPtr)
        return 0;
    if (!a.mPtr || !b.mPtr)
        return a.mPtr ? 1 : -1;
    return std::memcmp(a.mPtr, b.mPtr, a.mSize);
}

// ---- KCStMemObj ----

KCStMemObj::KCStMemObj(size_t n) : KCStConstMemObj(n) { mAllocated = mSize; }

KCStMemObj::KCStMemObj(const void* data, size_t n) : KCStConstMemObj(data, n) { mAllocated = mSize; }

KCStMemObj::KCStMemObj(const KCStMemObj& other) : KCStConstMemObj(static_cast<const KCStConstMemObj&>(other)) {
    mAllocated = mSize;
}

KCStMemObj::KCStMemObj(const KCStConstMemObj& other) : KCStConstMemObj(other) { mAllocated = mSize; }

// The source is emptied with Forget rather than DisposePtr, so its destructor frees nothing and
// the block has exactly one owner.
KCStMemObj::KCStMemObj(KCStMemObj&& other) noexcept {
    mPtr = other.mPtr;
    mSize = other.mSize;
    mAllocated = other.mAllocated;
    other.Forget();
}

KCStMemObj& KCStMemObj::operator=(KCStMemObj&& other) noexcept {
    if (this != &other)
        TakeOver(other);
    return *this;
}

KCStMemObj& KCStMemObj::operator=(const KCStMemObj& other) {
    return *this = static_cast<const KCStConstMemObj&>(other);
}

KCStMemObj& KCStMemObj::operator=(const KCStConstMemObj& other) {
    if (this == &other)
        return *this;
    uint64_t n = other.GetPtrSize();
    // The block only ever grows here: copying 4 bytes into an object holding 16 keeps the 16-byte
    // block and sets mSize to 4.
    if (EnsureAllocated(n) != eNoErr)
        return *this;  // no block for the copy: the object keeps what it had
    mSize = n;
    if (n)
        std::memcpy(mPtr, other.GetPtr(), n);
    return *this;
}

bool KCStMemObj::operator==(const KCStMemObj& other) const {
    return mSize == other.mSize && (mSize == 0 || std::memcmp(mPtr, other.mPtr, mSize) == 0);
}

// Grows only when needed and records the new capacity only on success, so after a failure mPtr and
// mAllocated still describe the old block.
int KCStMemObj::EnsureAllocated(uint64_t n) {
    if (mAllocated >= n)
        return eNoErr;
    int err = ResizeKTPtr(mPtr, n);
    if (err == eNoErr)
        mAllocated = n;
    return err;
}

// Doubles the request to leave room for later appends: mSize 10, appending 6, capacity 12 asks for
// 32. Its result is ignored because the following EnsureAllocated retries the exact size.
void KCStMemObj::GrowForAppend(uint64_t needed) {
    if (mAllocated < needed)
        (void)EnsureAllocated(needed * 2);
}

// Where data lies inside the object's own block, its offset there: growing the block
// moves or frees it, so the source is found again by offset afterwards.
bool KCStMemObj::OffsetInOwnBlock(const void* data, uint64_t& offset) const {
    if (mPtr == nullptr)
        return false;
    auto begin = reinterpret_cast<uintptr_t>(mPtr);
    auto at = reinterpret_cast<uintptr_t>(data);
    if (at < begin || at - begin >= mAllocated)
        return false;
    offset = at - begin;
    return true;
}

int KCStMemObj::Append(const void* data, size_t n) {
    if (n == 0 || data == nullptr)
        return eNoErr;
    uint64_t offset = 0;
    // The offset is taken before growing, since the reallocation may move the block and leave data
    // pointing at freed memory.
    bool own = OffsetInOwnBlock(data, offset);
    uint64_t needed = mSize + n;
    int err = EnsureAllocated(needed);
    if (err != eNoErr)
        return err;
    const void* src = own ? static_cast<const char*>(mPtr) + offset : data;
    // memmove tolerates a source that overlaps the destination inside the same block.
    std::memmove(static_cast<char*>(mPtr) + mSize, src, n);
    mSize = needed;
    return eNoErr;
}

int KCStMemObj::Append(const KCStConstMemObj& other) {
    if (other.Empty())
        return eNoErr;
    return Append(other.GetPtr(), other.GetPtrSize());
}

int KCStMemObj::AppendAndReserve(const void* data, size_t n) {
    if (n == 0 || data == nullptr)
        return eNoErr;
    uint64_t offset = 0;
    bool own = OffsetInOwnBlock(data, offset);
    GrowForAppend(mSize + n);
    return Append(own ? static_cast<const char*>(mPtr) + offset : data, n);
}

int KCStMemObj::AppendAndReserve(const KCStConstMemObj& other) {
    if (other.Empty())
        return eNoErr;
    return AppendAndReserve(other.GetPtr(), other.GetPtrSize());
}

// Returns the start of n new bytes at the old end, unwritten, for the caller to fill; on failure
// returns null with mSize unchanged.
void* KCStMemObj::InPlaceAppendAndReserve(size_t n) {
    uint64_t needed = mSize + n;
    GrowForAppend(needed);
    if (EnsureAllocated(needed) != eNoErr)
        return nullptr;
    void* oldEnd = static_cast<char*>(mPtr) + mSize;
    mSize = needed;
    return oldEnd;
}

int KCStMemObj::Assign(const void* begin, const void* end) {
    // An empty or reversed range empties the object but keeps its block and capacity.
    if (begin == nullptr || end <= begin) {
        mSize = 0;
        return eNoErr;
    }
    return Assign(begin, static_cast<size_t>(static_cast<const char*>(end) - static_cast<const char*>(begin)));
}

int KCStMemObj::Assign(const void* data, size_t n) {
    if (data == nullptr || n == 0) {
        mSize = 0;
        return eNoErr;
    }
    int err = EnsureAllocated(n);
    if (err != eNoErr)
        return err;
    mSize = n;
    std::memmove(mPtr, data, n);  // the source may lie inside the block itself
    return eNoErr;
}

int KCStMemObj::ReserveHeadroom(size_t n) {
    // Ensures n free bytes past the current size: size 10, capacity 12, n 8 grows the block to 18.
    if (mAllocated - mSize >= n)
        return eNoErr;
    return EnsureAllocated(mSize + n);
}

int KCStMemObj::ReservePtr(size_t n) { return EnsureAllocated(n); }

int KCStMemObj::ResizePtr(size_t n) {
    int err = EnsureAllocated(n);
    if (err == eNoErr)
        mSize = n;
    return err;
}

int KCStMemObj::ResizePtrDelta(ptrdiff_t d) { return ResizePtr(static_cast<size_t>(static_cast<ptrdiff_t>(mSize) + d)); }

// Pads up to the next multiple of align with fill: size 10, align 8 gives rest 2 and pad 6, so
// bytes 10 to 15 become fill and the size becomes 16.
int KCStMemObj::ResizePtrAlign(size_t align, char fill) {
    if (align == 0)
        return eOutOfRangeNumber;
    size_t rest = mSize % align;
    if (rest == 0)
        return eNoErr;
    size_t pad = align - rest;
    uint64_t oldSize = mSize;
    int err = ResizePtr(mSize + pad);
    if (err != eNoErr)
        return err;
    std::memset(static_cast<char*>(mPtr) + oldSize, fill, pad);
    return eNoErr;
}

void KCStMemObj::DisposePtr() {
    DisposeKTPtr(mPtr);
    mSize = 0;
    mAllocated = 0;
}

// Drops the block without freeing it; used once its ownership has passed elsewhere.
void KCStMemObj::Forget() {
    mPtr = nullptr;
    mSize = 0;
    mAllocated = 0;
}

// After the call the caller holds the block and this object is empty.
void KCStMemObj::GiveAway(KTPtr& p, uint64_t& size) {
    p = mPtr;
    size = mSize;
    Forget();
}

void KCStMemObj::TakeOver(KCStMemObj& other) {
    if (this == &other)
        return;
    // The object's own block is freed first, since the other's fields overwrite the only pointer
    // to it.
    DisposePtr();
    mPtr = other.mPtr;
    mSize = other.mSize;
    mAllocated = other.mAllocated;
    other.Forget();
}

// Exchanges all three fields, so each block stays with its recorded size and capacity and nothing
// is allocated or freed.
void KCStMemObj::Swap(KCStMemObj& a, KCStMemObj& b) {
    std::swap(a.mPtr, b.mPtr);
    std::swap(a.mSize, b.mSize);
    std::swap(a.mAllocated, b.mAllocated);
}

}  // namespace Utils
KV_END_NAMESPACE
