// Tests of the raw heap blocks and the memory objects that own them.
#include "foundation/Utils/KCStMemObj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/KUValidatable.h"
#include "platform/Heap.h"

using namespace kvKorvel::Utils;

namespace {

// Makes the next allocations fail for the lifetime of the object.
struct FailAllocations {
    // Exercises the raw heap functions on KTPtr blocks and the KCStConstMemObj and KCStMemObj
    // objects that own such blocks: copies, comparison, growth, alignment, moves and ownership
    // transfer. A KCStMemObj keeps a used size within an allocated size, and the tests check both,
    // since the growth rules differ between calls. FailAllocations turns on the platform heap's
    // failing mode for its own lifetime and off again in its destructor, so the out-of-memory
    // paths can be shown to return eMemOutOfMemory and leave the object unchanged;
    // FailAllocations(0, 1) fails only the first allocation. Bytes returns an object's used bytes
    // as a string, empty for an empty object.
    explicit FailAllocations(long after = 0, long count = 1000000) { kvplat::TestFailAllocations(after, count); }
    ~FailAllocations() { kvplat::TestFailAllocations(0, 0); }
};

std::string Bytes(const KCStConstMemObj& m) {
    return m.Empty() ? std::string() : std::string(static_cast<const char*>(m.GetPtr()), m.GetPtrSize());
}

TEST(KTPtr, RawBlocks) {
    // A request for zero bytes gives null, not a block.
    EXPECT_EQ(NewKTPtr(0), nullptr);
    EXPECT_EQ(NewKTPtrClear(0), nullptr);
    KTPtr p = nullptr;
    // Disposing null does nothing and leaves the pointer null.
    DisposeKTPtr(p);
    EXPECT_EQ(p, nullptr);

    p = NewKTPtrClear(16);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<char*>(p)[i], 0);
    std::memcpy(p, "0123456789abcdef", 16);
    // Growing to 4096 keeps the old 16 bytes at the front.
    ASSERT_EQ(ResizeKTPtr(p, 4096), eNoErr);
    EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);
    DisposeKTPtr(p);
    EXPECT_EQ(p, nullptr);

    ASSERT_EQ(ResizeKTPtr(p, 0), eNoErr);  // null block, no size: stays null
    EXPECT_EQ(p, nullptr);
    // Resizing a null block to a non-zero size allocates one.
    ASSERT_EQ(ResizeKTPtr(p, 8), eNoErr);
    EXPECT_NE(p, nullptr);
    DisposeKTPtr(p);

    KTPtr out = reinterpret_cast<KTPtr>(1);
    // DuplicateKTPtr answers eNoErr with null for a zero length or a null source, overwriting
    // whatever the out pointer held.
    EXPECT_EQ(DuplicateKTPtr("abc", 0, out), eNoErr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DuplicateKTPtr(nullptr, 3, out), eNoErr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DuplicateKTPtr("abc", 3, out), eNoErr);
    EXPECT_EQ(std::memcmp(out, "abc", 3), 0);
    DisposeKTPtr(out);
}

// A failed reallocation used to pass for success because the heap does not set the
// last error: it must report -4009 and leave the block untouched.
TEST(KTPtr, FailedResizeReportsOutOfMemoryAndKeepsBlock) {
    KTPtr p = NewKTPtr(8);
    std::memcpy(p, "abcdefgh", 8);
    KTPtr before = p;
    {
        FailAllocations fail;
        // The 1 << 20 bytes cannot be had, and p must keep both its address and its bytes.
        EXPECT_EQ(ResizeKTPtr(p, 1 << 20), eMemOutOfMemory);
        KTPtr q = nullptr;
        EXPECT_EQ(ResizeKTPtr(q, 10), eMemOutOfMemory);
        EXPECT_EQ(q, nullptr);
        KTPtr d = nullptr;
        EXPECT_EQ(DuplicateKTPtr("x", 1, d), eNoErr);  // never reports, yields null
        EXPECT_EQ(d, nullptr);
    }
    EXPECT_EQ(p, before);
    EXPECT_EQ(std::memcmp(p, "abcdefgh", 8), 0);
    DisposeKTPtr(p);
}

// A copy of a KCStConstMemObj gets its own block with equal bytes.
TEST(KCStConstMemObj, CopyCompareAndEmpty) {
    KCStConstMemObj a("hello", 5);
    KCStConstMemObj b(a);
    EXPECT_NE(a.GetPtr(), b.GetPtr());
    EXPECT_EQ(Bytes(b), "hello");
    EXPECT_EQ(KCStConstMemObj::Compare(a, b), 0);
    // GetPtrEnd points one past the last used byte.
    EXPECT_EQ(static_cast<char*>(a.GetPtrEnd()) - static_cast<char*>(a.GetPtr()), 5);

    KCStConstMemObj three("abc", 3), five("abcde", 5);
    // abc against abcde gives -2; objects of equal size are ordered by their bytes, abc before
    // abd.
    EXPECT_EQ(KCStConstMemObj::Compare(three, five), -2);
    KCStConstMemObj abd("abd", 3);
    EXPECT_LT(KCStConstMemObj::Compare(three, abd), 0);
    EXPECT_GT(KCStConstMemObj::Compare(abd, three), 0);

    KCStConstMemObj m(4);
    m.Memset('z');
    EXPECT_EQ(Bytes(m), "zzzz");
    EXPECT_TRUE(KCStConstMemObj(0).Empty());
}

// A copy allocates only the used size, 10 bytes, although the source had reserved 40.
TEST(KCStMemObj, CopyHasExactSize) {
    KCStMemObj m;
    ASSERT_EQ(m.ReservePtr(40), eNoErr);
    ASSERT_EQ(m.Assign("0123456789", 10), eNoErr);
    EXPECT_EQ(m.GetAllocatedPtrSize(), 40u);
    KCStMemObj c(m);
    EXPECT_EQ(c.GetPtrSize(), 10u);
    EXPECT_EQ(c.GetAllocatedPtrSize(), 10u);
    EXPECT_NE(c.GetPtr(), m.GetPtr());
    EXPECT_TRUE(c == m);
}

// AppendAndReserve doubles when the block is too small: 8 + 5 = 13 passes the 10 reserved, so the
// block becomes 2 × 13 = 26.
TEST(KCStMemObj, GrowthPolicy) {
    KCStMemObj m;
    ASSERT_EQ(m.ReservePtr(10), eNoErr);
    ASSERT_EQ(m.Assign("12345678", 8), eNoErr);
    ASSERT_EQ(m.AppendAndReserve("abcde", 5), eNoErr);
    EXPECT_EQ(m.GetPtrSize(), 13u);
    EXPECT_EQ(m.GetAllocatedPtrSize(), 26u);
    void* block = m.GetPtr();
    // 13 + 5 = 18 fits within 26, so the block stays where it is.
    ASSERT_EQ(m.AppendAndReserve("fghij", 5), eNoErr);
    EXPECT_EQ(m.GetPtr(), block);  // no resize needed
    EXPECT_EQ(Bytes(m), "12345678abcdefghij");

    ASSERT_EQ(m.Append("!", 1), eNoErr);  // still fits
    EXPECT_EQ(m.GetAllocatedPtrSize(), 26u);
    // Plain Append grows only to the exact size: 3, then 5.
    KCStMemObj exact;
    ASSERT_EQ(exact.Append("abc", 3), eNoErr);
    ASSERT_EQ(exact.Append("de", 2), eNoErr);
    EXPECT_EQ(exact.GetAllocatedPtrSize(), 5u);
    EXPECT_EQ(exact.Append(nullptr, 0), eNoErr);

    // InPlaceAppendAndReserve grows the used size by 3 and returns where to write; 5 + 3 = 8
    // doubled gives 16.
    char* w = static_cast<char*>(exact.InPlaceAppendAndReserve(3));
    ASSERT_NE(w, nullptr);
    std::memcpy(w, "xyz", 3);
    EXPECT_EQ(Bytes(exact), "abcdexyz");
    EXPECT_EQ(exact.GetAllocatedPtrSize(), 16u);
}

TEST(KCStMemObj, ResizeAndAlign) {
    KCStMemObj m("0123456789", 10);
    // Shrinking the used size to 2 keeps the 10 allocated bytes, and ResizePtrDelta then adds 4,
    // giving 6.
    ASSERT_EQ(m.ResizePtr(2), eNoErr);
    EXPECT_EQ(m.GetPtrSize(), 2u);
    EXPECT_EQ(m.GetAllocatedPtrSize(), 10u);
    ASSERT_EQ(m.ResizePtrDelta(4), eNoErr);
    EXPECT_EQ(m.GetPtrSize(), 6u);

    // 6 is padded with the fill byte up to 8, the next multiple of 4; at 8 a second align adds
    // nothing.
    ASSERT_EQ(m.ResizePtrAlign(4, 0), eNoErr);
    EXPECT_EQ(m.GetPtrSize(), 8u);
    EXPECT_EQ(static_cast<char*>(m.GetPtr())[6], 0);
    EXPECT_EQ(static_cast<char*>(m.GetPtr())[7], 0);
    ASSERT_EQ(m.ResizePtrAlign(4, 'x'), eNoErr);
    EXPECT_EQ(m.GetPtrSize(), 8u);
    EXPECT_NE(m.ResizePtrAlign(0, 'x'), eNoErr);  // no alignment of 0

    // ReserveHeadroom allocates room past the used size: 8 + 100 = 108, with the used size still
    // 8.
    ASSERT_EQ(m.ReserveHeadroom(100), eNoErr);
    EXPECT_EQ(m.GetAllocatedPtrSize(), 108u);
    EXPECT_EQ(m.GetPtrSize(), 8u);
}

// Assigning zero bytes empties the object but keeps its block; both the pointer-and-count and the
// begin-end forms of Assign are used.
TEST(KCStMemObj, AssignEmptyKeepsBlock) {
    KCStMemObj m("abc", 3);
    void* block = m.GetPtr();
    ASSERT_EQ(m.Assign("x", size_t(0)), eNoErr);
    EXPECT_TRUE(m.Empty());
    EXPECT_EQ(m.GetPtr(), block);
    ASSERT_EQ(m.Assign(nullptr, nullptr), eNoErr);
    EXPECT_EQ(m.GetPtrSize(), 0u);
    const char* text = "hello";
    ASSERT_EQ(m.Assign(text, text + 5), eNoErr);
    EXPECT_EQ(Bytes(m), "hello");
}

// GiveAway hands the block and its size to the caller, who must dispose of it. Forget drops the
// block without freeing it, so the test frees it through the saved pointer.
TEST(KCStMemObj, OwnershipTransfers) {
    KCStMemObj a("abc", 3);
    KTPtr p = nullptr;
    uint64_t size = 0;
    a.GiveAway(p, size);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(a.GetPtr(), nullptr);
    EXPECT_EQ(a.GetAllocatedPtrSize(), 0u);
    DisposeKTPtr(p);

    KCStMemObj b("xyz", 3);
    void* raw = b.GetPtr();
    b.Forget();
    EXPECT_TRUE(b.Empty());
    KTPtr rawp = raw;
    DisposeKTPtr(rawp);

    KCStMemObj c("one", 3), d("three", 5);
    c = std::move(d);  // releases c's old block (checked by the sanitizer build)
    EXPECT_EQ(Bytes(c), "three");
    EXPECT_EQ(d.GetPtr(), nullptr);
    // A self-move keeps the contents.
    c = std::move(c);
    EXPECT_EQ(Bytes(c), "three");

    KCStMemObj e(std::move(c));
    EXPECT_EQ(Bytes(e), "three");
    // The moved-from object is left empty.
    EXPECT_TRUE(c.Empty());

    KCStMemObj f("f", 1);
    // TakeOver puts e's block into f and leaves e empty.
    f.TakeOver(e);
    EXPECT_EQ(Bytes(f), "three");
    EXPECT_TRUE(e.Empty());

    KCStMemObj g("g", 1);
    KCStMemObj::Swap(f, g);
    EXPECT_EQ(Bytes(f), "g");
    EXPECT_EQ(Bytes(g), "three");
}

// Copy assignment into an object with a large enough block reuses it: only the used size changes,
// and the 10 allocated bytes stay.
TEST(KCStMemObj, CopyAssignmentReusesBlock) {
    KCStMemObj big("0123456789", 10);
    void* block = big.GetPtr();
    KCStMemObj small("ab", 2);
    big = small;
    EXPECT_EQ(big.GetPtr(), block);
    EXPECT_EQ(Bytes(big), "ab");
    EXPECT_EQ(big.GetAllocatedPtrSize(), 10u);
    small = big;
    EXPECT_EQ(Bytes(small), "ab");
    KCStConstMemObj c("constant", 8);
    // "constant" needs 8 bytes against the 2 allocated, so the block is reallocated to exactly 8.
    small = c;
    EXPECT_EQ(Bytes(small), "constant");
    EXPECT_EQ(small.GetAllocatedPtrSize(), 8u);
    EXPECT_TRUE(small != big);
}

// With allocations failing, each growing call reports eMemOutOfMemory and leaves m as it was,
// while copies, which return no error, come out empty.
TEST(KCStMemObj, FailuresLeaveObjectAsItWas) {
    KCStMemObj m("abc", 3);
    {
        FailAllocations fail;
        EXPECT_EQ(m.Append("defg", 4), eMemOutOfMemory);
        EXPECT_EQ(m.AppendAndReserve("defg", 4), eMemOutOfMemory);
        EXPECT_EQ(m.InPlaceAppendAndReserve(4), nullptr);
        EXPECT_EQ(m.ResizePtrAlign(8, 'x'), eMemOutOfMemory);
        KCStMemObj copyTarget;
        copyTarget = m;
        EXPECT_TRUE(copyTarget.Empty());
        KCStMemObj copy(m);
        EXPECT_TRUE(copy.Empty());
    }
    EXPECT_EQ(Bytes(m), "abc");
    EXPECT_EQ(m.GetAllocatedPtrSize(), 3u);

    // Doubling fails but the exact size still fits: the append goes through.
    {
        // abc + de needs 5 bytes: the doubled request for 10 fails, and the exact request for 5,
        // the second allocation, is not failed.
        FailAllocations fail(0, 1);
        EXPECT_EQ(m.AppendAndReserve("de", 2), eNoErr);
    }
    EXPECT_EQ(Bytes(m), "abcde");
    EXPECT_EQ(m.GetAllocatedPtrSize(), 5u);
}

// The source of an append may be the object's own block: growing the block moves or
// frees it, and the bytes must still come from where they were.
TEST(KCStMemObj, AppendFromOwnBlock) {
    struct Case {
        const char* name;
        bool reserve;   // AppendAndReserve in place of Append
        bool whole;     // the object itself in place of a raw part of its block
        size_t from, n; // the raw part
        const char* expected;
    };
    const Case cases[] = {
        {"Append(self)", false, true, 0, 0, "0123456789abcdef0123456789abcdef"},
        {"AppendAndReserve(self)", true, true, 0, 0, "0123456789abcdef0123456789abcdef"},
        {"Append(part)", false, false, 4, 8, "0123456789abcdef456789ab"},
        {"AppendAndReserve(part)", true, false, 10, 6, "0123456789abcdefabcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KCStMemObj m("0123456789abcdef", 16);  // exactly full: any append must grow
        ASSERT_EQ(m.GetAllocatedPtrSize(), 16u);
        int err = 0;
        if (c.whole)
            err = c.reserve ? m.AppendAndReserve(m) : m.Append(m);
        else {
            const char* part = static_cast<const char*>(m.GetPtr()) + c.from;
            err = c.reserve ? m.AppendAndReserve(part, c.n) : m.Append(part, c.n);
        }
        ASSERT_EQ(err, eNoErr);
        EXPECT_EQ(Bytes(m), c.expected);
    }
    // With room to spare nothing moves, and the appended bytes are still the old ones.
    KCStMemObj roomy;
    ASSERT_EQ(roomy.ReservePtr(64), eNoErr);
    ASSERT_EQ(roomy.Assign("abc", 3), eNoErr);
    // 3 + 3 = 6, then 6 + 6 = 12 bytes, all within the 64 reserved, so nothing moves.
    ASSERT_EQ(roomy.Append(roomy), eNoErr);
    ASSERT_EQ(roomy.AppendAndReserve(roomy), eNoErr);
    EXPECT_EQ(Bytes(roomy), "abcabcabcabc");
}

}  // namespace
