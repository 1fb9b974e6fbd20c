// KSCLib/LSCmn/Cmn_BasicString.cpp: the copy-on-write text.
#include "KSCLib/LSCmn/Cmn_BasicString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "KSCLib/LSCmn/Cmn_Failure.h"

// The header is three 4-byte fields, 12 bytes. kOverhead (13) is that plus the terminating zero,
// so this layout needs a 4-byte atomic.
static_assert(sizeof(std::atomic<uint32_t>) == 4);

char* Cmn_BasicString<char>::NewBlock(int inCapacity) {
    // The block size rounds capacity plus overhead up to a multiple of 8. For a capacity of 5:
    // (5+13+7) & ~7 = 24 bytes, so Capacity() later reports 24-13 = 11, more than was asked.
    size_t size = (static_cast<size_t>(std::max(inCapacity, 0)) + kOverhead + 7) & ~size_t(7);
    auto* raw = static_cast<char*>(std::malloc(size));
    if (!raw)
        throw std::bad_alloc();
    // The header is built in the raw malloc memory with one reference for the new owner. The zero
    // written at the first character makes a fresh block read as "".
    auto* h = new (raw) Header;
    h->refs.store(1);
    h->size = static_cast<uint32_t>(size);
    h->length = 0;
    char* chars = raw + sizeof(Header);
    chars[0] = 0;
    return chars;
}

// fetch_sub returns the old value, so 1 means this was the last reference and only then is the
// block freed. mChars is nulled in every case, leaving this object empty.
void Cmn_BasicString<char>::Release() noexcept {
    if (Header* h = Head()) {
        if (h->refs.fetch_sub(1) == 1) {
            h->~Header();
            std::free(h);
        }
    }
    mChars = nullptr;
}

// This returns early only when the block is unshared and already big enough. Otherwise the new
// block is sized to at least the current length so the text fits. Releasing the old reference
// leaves a shared block alive for its other copies.
void Cmn_BasicString<char>::Prepare(int inCapacity) {
    Header* h = Head();
    const int length = Length();
    if (h && h->refs.load() == 1 && Capacity() >= inCapacity)
        return;
    char* fresh = NewBlock(std::max(inCapacity, length));
    // Skipped for an empty text, where mChars may be null. NewBlock has already written the zero.
    if (length)
        std::memcpy(fresh, mChars, static_cast<size_t>(length) + 1);
    reinterpret_cast<Header*>(fresh - sizeof(Header))->length = static_cast<uint32_t>(length);
    Release();
    mChars = fresh;
}

// Precondition: mChars is non-null and unshared (Prepare first), and inLength is at most
// Capacity(). The terminating zero is rewritten here.
void Cmn_BasicString<char>::SetLengthRaw(int inLength) {
    Head()->length = static_cast<uint32_t>(inLength);
    mChars[inLength] = 0;
}

void Cmn_BasicString<char>::AppendRaw(const char* inText, int inLength) {
    if (inLength <= 0)
        return;
    const int length = Length();
    const int want = length + inLength;
    // Grown geometrically, so that a run of appends copies the text only a few times.
    Prepare(Capacity() < want ? std::max(want, Capacity() * 2) : want);
    // memmove because the source may overlap our own unshared block when Prepare kept it in place.
    // Growth example: capacity 11, length 10, append 3: want is 13, so Prepare is asked for
    // max(13, 22) = 22.
    std::memmove(mChars + length, inText, static_cast<size_t>(inLength));
    SetLengthRaw(length + inLength);
}

// A null text raises a Verify and leaves the string empty, allocating only when a minimum capacity
// is asked. An empty text without a minimum capacity stays a null pointer.
Cmn_BasicString<char>::Cmn_BasicString(const char* inString, int inMinCapacity) {
    if (!inString) {
        VERIFY_FAILED("inString != 0");
        if (inMinCapacity > 0)
            mChars = NewBlock(inMinCapacity);
        return;
    }
    const int length = static_cast<int>(std::strlen(inString));
    if (length == 0 && inMinCapacity <= 0)
        return;
    mChars = NewBlock(std::max(length, inMinCapacity));
    std::memcpy(mChars, inString, static_cast<size_t>(length) + 1);
    Head()->length = static_cast<uint32_t>(length);
}

// A copy only shares the block and raises its count; nothing is duplicated until one of them
// changes.
Cmn_BasicString<char>::Cmn_BasicString(const Cmn_BasicString& inOther) noexcept : mChars(inOther.mChars) {
    if (Header* h = Head())
        h->refs.fetch_add(1);
}

Cmn_BasicString<char>::~Cmn_BasicString() { Release(); }

// Strings that already share the block are left alone. Otherwise the other block's count is raised
// before our own reference is dropped.
Cmn_BasicString<char>& Cmn_BasicString<char>::operator=(const Cmn_BasicString& inOther) noexcept {
    if (inOther.mChars != mChars) {
        if (Header* h = inOther.Head())
            h->refs.fetch_add(1);
        Release();
        mChars = inOther.mChars;
    }
    return *this;
}

// The source is left as the null empty string. A self-move changes nothing.
Cmn_BasicString<char>& Cmn_BasicString<char>::operator=(Cmn_BasicString&& inOther) noexcept {
    if (this != &inOther) {
        Release();
        mChars = inOther.mChars;
        inOther.mChars = nullptr;
    }
    return *this;
}

Cmn_BasicString<char>& Cmn_BasicString<char>::operator=(const char* inString) {
    if (!inString) {
        VERIFY_FAILED("inString != 0");
        Release();
        return *this;
    }
    return Assign(inString, static_cast<int>(std::strlen(inString)));
}

// The scan stops at inLength or at the first zero: ("abc\0de", 6) gives length 3. A length of 0
// leaves the null empty string. `keep` holds the old block until return, so an inBuffer pointing
// into it stays readable during the memcpy into the new, exactly sized block.
Cmn_BasicString<char>& Cmn_BasicString<char>::Assign(const char* inBuffer, int inLength) {
    if (!inBuffer) {
        VERIFY_FAILED("inBuffer != 0");
        inBuffer = "";
        inLength = 0;
    }
    int length = 0;
    while (length < inLength && inBuffer[length])
        ++length;
    if (length == 0) {
        Release();
        return *this;
    }
    // The source may lie inside our own block: copy it out first.
    Cmn_BasicString keep(*this);
    Release();
    mChars = NewBlock(length);
    std::memcpy(mChars, inBuffer, static_cast<size_t>(length));
    SetLengthRaw(length);
    return *this;
}

Cmn_BasicString<char>& Cmn_BasicString<char>::operator+=(const Cmn_BasicString& inOther) {
    // Because `keep` raises the share count, Prepare always moves our text to a new block. The
    // source that AppendRaw reads then stays in the old block.
    Cmn_BasicString keep(inOther);  // appending a string to itself
    AppendRaw(keep.c_str(), keep.Length());
    return *this;
}

Cmn_BasicString<char>& Cmn_BasicString<char>::operator+=(const char* inString) {
    if (!inString) {
        VERIFY_FAILED("inString != 0");
        return *this;
    }
    const int n = static_cast<int>(std::strlen(inString));
    // The range check includes the terminating zero's position. The same `keep` trick as above
    // keeps a pointer into our own text valid while Prepare moves the block.
    if (mChars && inString >= mChars && inString <= mChars + Length()) {
        Cmn_BasicString keep(*this);  // a part of our own text: keep it while the block moves
        AppendRaw(inString, n);
    } else {
        AppendRaw(inString, n);
    }
    return *this;
}

Cmn_BasicString<char>& Cmn_BasicString<char>::operator+=(char inChar) {
    AppendRaw(&inChar, 1);
    return *this;
}

// `out` shares the block with *this until += makes it unique, so *this is never changed.
Cmn_BasicString<char> Cmn_BasicString<char>::operator+(const char* inRHS) const {
    Cmn_BasicString out(*this);
    if (!inRHS) {
        VERIFY_FAILED("inRHS != 0");
        return out;
    }
    out += inRHS;
    return out;
}

// A null argument is never equal, not even to the empty string, which compares as "".
bool Cmn_BasicString<char>::operator==(const char* inString) const {
    if (!inString)
        return false;
    return std::strcmp(c_str(), inString) == 0;
}

bool Cmn_BasicString<char>::Equals(const char* inString, bool inCaseSensitive) const {
    if (!inString)
        return false;
    if (inCaseSensitive)
        return *this == inString;
    return Cmn_CompareNoCase(c_str(), inString) == 0;
}

// A null suffix raises a Verify and counts as a match. Example: "run.LOG" with ".log" and no case:
// n = 4, so the comparison starts at index 3.
bool Cmn_BasicString<char>::EndsWith(const char* inSuffix, bool inCaseSensitive) const {
    if (!inSuffix) {
        VERIFY_FAILED("inSuffix != 0");
        return true;
    }
    const size_t n = std::strlen(inSuffix);
    const size_t length = static_cast<size_t>(Length());
    if (n > length)
        return false;
    const char* tail = c_str() + (length - n);
    return inCaseSensitive ? std::memcmp(tail, inSuffix, n) == 0 : Cmn_CompareNoCase(tail, inSuffix, n) == 0;
}

void Cmn_BasicString<char>::Insert(int inPosition, char inChar, int inCount) {
    if (inCount <= 0)
        return;
    const int length = Length();
    // Out-of-range positions are clamped: -3 becomes 0, and 99 on a length of 5 becomes 5 (an
    // append). Only the tail after the position is moved; SetLengthRaw writes the new zero.
    inPosition = std::clamp(inPosition, 0, length);
    Prepare(length + inCount);
    std::memmove(mChars + inPosition + inCount, mChars + inPosition, static_cast<size_t>(length - inPosition));
    std::memset(mChars + inPosition, inChar, static_cast<size_t>(inCount));
    SetLengthRaw(length + inCount);
}

// "a/b/c" with '/' starts from index 4 and returns 3. An empty string gives inFrom -1, so the loop
// never runs and -1 is returned.
int Cmn_BasicString<char>::LastIndexOf(char inChar, int inFrom) const {
    const int length = Length();
    if (inFrom < 0 || inFrom >= length)
        inFrom = length - 1;
    for (int i = inFrom; i >= 0; --i)
        if (mChars[i] == inChar)
            return i;
    return -1;
}

char Cmn_BasicString<char>::LastChar() const {
    const int length = Length();
    return length ? mChars[length - 1] : 0;
}

char Cmn_BasicString<char>::RemoveLastChar() {
    const int length = Length();
    if (!length)
        return 0;
    const char c = mChars[length - 1];
    // Prepare(length) only unshares the block without growing it, so other copies keep their last
    // character.
    Prepare(length);
    SetLengthRaw(length - 1);
    return c;
}

// A negative length counts as 0. Growing fills with inFill: "ab" set to 4 gives "ab" plus two
// spaces.
void Cmn_BasicString<char>::SetLength(int inLength, char inFill) {
    inLength = std::max(inLength, 0);
    const int length = Length();
    if (inLength == length)
        return;
    Prepare(inLength);
    if (inLength > length)
        std::memset(mChars + length, inFill, static_cast<size_t>(inLength - length));
    SetLengthRaw(inLength);
}

void Cmn_BasicString<char>::RemoveFirst(int inCount) {
    const int length = Length();
    if (inCount <= 0)
        return;
    // Removing all characters, or more, returns to the null empty string rather than keeping a
    // block.
    if (inCount >= length) {
        Release();
        return;
    }
    Prepare(length);
    std::memmove(mChars, mChars + inCount, static_cast<size_t>(length - inCount));
    SetLengthRaw(length - inCount);
}

char* Cmn_BasicString<char>::AsArray(int inCapacity) {
    // At least 1, so even an empty string gets a real writable block. The length stays unchanged
    // until FixLength.
    Prepare(std::max(inCapacity, 1));
    return mChars;
}

void Cmn_BasicString<char>::FixLength() {
    if (!mChars)
        return;
    Prepare(Length());
    const int cap = Capacity();
    // A zero at Capacity() keeps strlen inside the block even when the caller filled all of it.
    // The new length is the position of the first zero.
    mChars[cap] = 0;
    SetLengthRaw(static_cast<int>(std::strlen(mChars)));
}

Cmn_BasicString<char>& Cmn_BasicString<char>::Format(const char* inFormat, ...) {
    va_list args;
    va_start(args, inFormat);
    FormatV(inFormat, args);
    va_end(args);
    return *this;
}

Cmn_BasicString<char>& Cmn_BasicString<char>::FormatV(const char* inFormat, va_list inArgs) {
    if (!inFormat) {
        VERIFY_FAILED("inFormat != 0");
        Release();
        return *this;
    }
    // Straight into our own block when it is ours and not tiny.
    if ((!Head() || Head()->refs.load() == 1) && Capacity() > 9) {
        va_list copy;
        va_copy(copy, inArgs);
        const int n = std::vsnprintf(mChars, static_cast<size_t>(Capacity()) + 1, inFormat, copy);
        va_end(copy);
        if (n >= 0 && n <= Capacity()) {
            SetLengthRaw(n);
            return *this;
        }
    }
    // Capacities under 1024 try a stack buffer first; output up to 1023 characters is assigned
    // from it, and a negative result leaves the string empty.
    int capacity = 1024;
    if (Capacity() < 1024) {
        char local[1024];
        va_list copy;
        va_copy(copy, inArgs);
        const int n = std::vsnprintf(local, sizeof local, inFormat, copy);
        va_end(copy);
        if (n < 0) {
            Release();
            return *this;
        }
        if (n < static_cast<int>(sizeof local)) {
            Assign(local, n);
            return *this;
        }
    } else {
        capacity = Capacity();
    }
    // Each pass doubles the capacity, drops the text and formats into a fresh block, with va_copy
    // because a va_list can be walked only once. For 3000 characters: 1024 fails locally, 2048
    // gives a capacity of 2055 and fails, and 4096 succeeds.
    for (;;) {
        capacity *= 2;
        Release();
        mChars = NewBlock(capacity);
        va_list copy;
        va_copy(copy, inArgs);
        const int n = std::vsnprintf(mChars, static_cast<size_t>(Capacity()) + 1, inFormat, copy);
        va_end(copy);
        if (n < 0) {
            Release();
            return *this;
        }
        if (n <= Capacity()) {
            SetLengthRaw(n);
            return *this;
        }
    }
}

int Cmn_BasicString<char>::ToInt() const { return mChars ? std::atoi(mChars) : 0; }

int Cmn_BasicString<char>::Length() const { return mChars ? static_cast<int>(Head()->length) : 0; }

// Header and terminating zero are excluded: a 24-byte block gives 11.
int Cmn_BasicString<char>::Capacity() const { return mChars ? static_cast<int>(Head()->size) - kOverhead : 0; }

uint32_t Cmn_BasicString<char>::ShareCount() const { return mChars ? Head()->refs.load() : 0; }

// Only A-Z are folded. A zero in either text stops the loop, returning 0 if both end there or the
// difference otherwise. The default count is effectively unlimited.
int Cmn_CompareNoCase(const char* inA, const char* inB, size_t inCount) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    for (size_t i = 0; i < inCount; ++i) {
        const int a = lower(static_cast<unsigned char>(inA[i])), b = lower(static_cast<unsigned char>(inB[i]));
        if (a != b || a == 0)
            return a - b;
    }
    return 0;
}

// A local static exists from its first use; it is the null empty string and never allocates.
const Cmn_String& Cmn_EmptyString() {
    static const Cmn_String sEmpty;
    return sEmpty;
}
