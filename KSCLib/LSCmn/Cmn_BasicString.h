// KSCLib/LSCmn/Cmn_BasicString.h: the support library's narrow text, shared between copies.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

/// Cmn_BasicString<char>: a text whose buffer is shared between copies and copied only
/// when one of them changes (copy on write). The object is one pointer to the first
/// character of a heap block {reference count, block size, length, characters, zero};
/// a null pointer is the empty string.
/// Errors:  null text arguments raise a Verify report (Cmn_Failure.h) and are treated as
///          the operation says; nothing throws except std::bad_alloc.
/// Threads: the reference count is atomic, so copies of one text may be released on
///          different threads; one string object is changed by one thread at a time.
template <typename T>
class Cmn_BasicString;

template <>
class Cmn_BasicString<char> {
public:
    Cmn_BasicString() noexcept = default;
    Cmn_BasicString(const char* inString, int inMinCapacity = 0);
    Cmn_BasicString(const Cmn_BasicString& inOther) noexcept;
    Cmn_BasicString(Cmn_BasicString&& inOther) noexcept : mChars(inOther.mChars) { inOther.mChars = nullptr; }
    ~Cmn_BasicString();

    Cmn_BasicString& operator=(const Cmn_BasicString& inOther) noexcept;
    Cmn_BasicString& operator=(Cmn_BasicString&& inOther) noexcept;
    Cmn_BasicString& operator=(const char* inString);
    /// Copies at most inLength characters of inBuffer, stopping at the first zero.
    Cmn_BasicString& Assign(const char* inBuffer, int inLength);

    Cmn_BasicString& operator+=(const Cmn_BasicString& inOther);
    Cmn_BasicString& operator+=(const char* inString);
    Cmn_BasicString& operator+=(char inChar);
    Cmn_BasicString operator+(const char* inRHS) const;

    bool operator==(const char* inString) const;
    bool operator!=(const char* inString) const { return !(*this == inString); }
    bool Equals(const char* inString, bool inCaseSensitive) const;
    bool EndsWith(const char* inSuffix, bool inCaseSensitive) const;

    void Insert(int inPosition, char inChar, int inCount = 1);
    /// Index of inChar searching backwards from inFrom (negative or past the end: from
    /// the last character); -1 when absent.
    int LastIndexOf(char inChar, int inFrom = -1) const;
    char LastChar() const;
    char RemoveLastChar();
    void SetLength(int inLength, char inFill = ' ');
    void RemoveFirst(int inCount);
    /// A writable buffer of at least inCapacity characters; FixLength() afterwards.
    char* AsArray(int inCapacity);
    void FixLength();
    /// printf rules; returns *this.
    Cmn_BasicString& Format(const char* inFormat, ...) __attribute__((format(printf, 2, 3)));
    Cmn_BasicString& FormatV(const char* inFormat, va_list inArgs);
    int ToInt() const;

    const char* c_str() const { return mChars ? mChars : ""; }
    operator const char*() const { return c_str(); }
    int Length() const;
    int Capacity() const;
    bool IsEmpty() const { return Length() == 0; }
    /// How many strings share the block (0 for the empty string); for tests.
    uint32_t ShareCount() const;

private:
    struct Header {
        std::atomic<uint32_t> refs;
        uint32_t size;
        uint32_t length;
    };
    static constexpr int kOverhead = 13;  // header and the terminating zero
    Header* Head() const { return mChars ? reinterpret_cast<Header*>(mChars - sizeof(Header)) : nullptr; }
    static char* NewBlock(int inCapacity);
    void Release() noexcept;
    /// Makes the block unique and able to hold inCapacity characters, keeping the text.
    void Prepare(int inCapacity);
    void SetLengthRaw(int inLength);
    void AppendRaw(const char* inText, int inLength);

    char* mChars = nullptr;
};

using Cmn_String = Cmn_BasicString<char>;

/// Cmn_CompareNoCase: compares at most inCount bytes without regard to ASCII case (as
/// strncasecmp); negative, 0 or positive.
int Cmn_CompareNoCase(const char* inA, const char* inB, size_t inCount = static_cast<size_t>(-1));

/// The shared empty string that failed reads assign.
const Cmn_String& Cmn_EmptyString();
