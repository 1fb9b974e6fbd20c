// foundation/KCFixedString.h: fixed-capacity strings, four-character codes and the
// formatting helpers written into them.
//
// KCFixedStringBase carries every text operation over a buffer it does not own;
// KCFixedString<N> adds an inline buffer of N characters plus the terminating zero.
// These basic types live in the global namespace, in both builds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/KVBuild.h"

/// KCFixedStringBase: a text of at most capacity() characters in a buffer of
/// capacity() + 1 bytes that belongs to someone else (usually a KCFixedString<N>).
/// Writing rule: characters are written one at a time while there is room; the first
/// one that does not fit is dropped together with the rest of the operation, and the
/// byte at end() is zero after every operation. Nothing reports truncation, except
/// append_double_with_precision, whose result says whether the whole number was written.
/// Errors:  none; a null C string adds nothing, compares as greater than any text.
/// Threads: one thread at a time, no internal lock.
/// Owner:   the buffer's owner; the object must not outlive the buffer.
class KCFixedStringBase {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    /// Makes an empty text over buffer (capacity + 1 bytes); only buffer[0] is written.
    KCFixedStringBase(char* buffer, size_t capacity);
    KCFixedStringBase(const KCFixedStringBase&) = delete;

    // ---- assignment
    /// Copies the other's text (nothing happens when other is this string).
    KCFixedStringBase& operator=(const KCFixedStringBase& other);
    KCFixedStringBase& operator=(char c);
    KCFixedStringBase& operator=(const char* text);
    KCFixedStringBase& operator=(std::string_view text);
    void assign(const char* text);
    void assign(const char* first, const char* last);
    void assign(const char* text, size_t count);
    KCFixedStringBase& clear();

    // ---- appending
    void append(char c, size_t count);
    void append(const char* text);
    void append(const char* first, const char* last);
    void append(const char* text, size_t count);
    void append(std::string_view text);
    void append_with_limit(const char* text, size_t limit);
    /// Digits from the least significant up; when room runs out the least significant
    /// digits that fitted are kept. A base below 2 writes nothing.
    void append_uint(unsigned long long value, int base = 10);
    void append_hex_binary(const unsigned char* data, size_t count);
    void append_random_chars(size_t count);
    /// Precision -1 formats with "%.20g", any other with "%.*f". Returns true when the
    /// whole text of the number was written. A number whose text is longer than 31
    /// characters writes nothing and returns false, so no cut text passes for a number;
    /// a text cut by the string's capacity stays (writing rule) and returns false.
    bool append_double_with_precision(double value, int precision, bool trim_zeros);

    KCFixedStringBase& operator<<(const KCFixedStringBase& other);
    KCFixedStringBase& operator<<(char c);  // stored even when zero
    KCFixedStringBase& operator<<(short value);
    KCFixedStringBase& operator<<(int value);
    KCFixedStringBase& operator<<(long value);
    KCFixedStringBase& operator<<(long long value);
    KCFixedStringBase& operator<<(unsigned int value);
    KCFixedStringBase& operator<<(unsigned long value);
    KCFixedStringBase& operator<<(unsigned long long value);
    KCFixedStringBase& operator<<(float value);   // precision 5
    KCFixedStringBase& operator<<(double value);  // precision 10
    KCFixedStringBase& operator<<(const char* text);
    KCFixedStringBase& operator<<(bool value);

    // ---- parsing the whole text (the output is always assigned)
    KCFixedStringBase& operator>>(int& value);
    KCFixedStringBase& operator>>(long& value);
    KCFixedStringBase& operator>>(unsigned int& value);
    KCFixedStringBase& operator>>(unsigned long& value);
    KCFixedStringBase& operator>>(long long& value);
    KCFixedStringBase& operator>>(unsigned long long& value);
    KCFixedStringBase& operator>>(float& value);
    KCFixedStringBase& operator>>(double& value);
    /// yes/no, true/false, 1/0 without regard to case; any other text leaves value.
    KCFixedStringBase& operator>>(bool& value);

    // ---- access
    const char* begin() const { return mBegin; }
    const char* c_str() const { return mBegin; }
    const char* data() const { return mBegin; }
    char* peek() { return mBegin; }
    char* end() const { return mEnd; }
    size_t size() const { return static_cast<size_t>(mEnd - mBegin); }
    size_t length() const { return size(); }
    size_t capacity() const { return mCapacity; }
    size_t max_size() const { return mCapacity; }
    bool empty() const { return mEnd == mBegin; }
    explicit operator bool() const { return mEnd != mBegin; }
    operator std::string_view() const { return std::string_view(mBegin, size()); }
    /// The character at i, or at position capacity() when i is not below the capacity.
    char& operator[](size_t i) { return mBegin[i < mCapacity ? i : mCapacity]; }
    const char& operator[](size_t i) const { return mBegin[i < mCapacity ? i : mCapacity]; }
    /// Copies min(count - 1, size()) characters and a zero; nothing for count 0 or null.
    void copy_to_buffer(size_t count, char* destination) const;

    // ---- searching (positions from begin, npos when not found)
    size_t find(char c) const;
    size_t rfind(char c) const;
    size_t find(const char* text, size_t start = 0) const;
    size_t rfind(const char* text) const;
    size_t find_case_insensitive(const char* text, size_t start = 0) const;
    size_t find_first_of(const char* set, size_t start = 0) const;
    size_t find_first_not_of(const char* set, size_t start = 0) const;
    size_t find_last_of(const char* set, size_t start = 0) const;
    size_t find_last_not_of(const char* set, size_t start = 0) const;
    bool begins_with(const char* text) const;
    bool ends_with(const char* text) const;
#if KV_BUILD == 15
    size_t find(std::string_view text, size_t start = 0) const;
    bool ends_with(std::string_view text) const;
#endif

    // ---- comparing
    /// -1, 0 or 1 over unsigned bytes up to the terminating zero; 1 for a null text.
    ptrdiff_t compare(const KCFixedStringBase& other) const;
    ptrdiff_t compare(const char* text) const;
    /// Sign of the comparison of the lower-case forms; 1 for a null text.
    ptrdiff_t case_insensitive_compare(const KCFixedStringBase& other) const;
    ptrdiff_t case_insensitive_compare(const char* text) const;
    int icompare(std::string_view text) const;

    // ---- changing the text
    void insert(char c, ptrdiff_t position);
    void erase(ptrdiff_t position, size_t count);
    void erase_all_of(const char* set);
    void erase_all_not_of(const char* set);
    size_t replace(char from, char to);
    /// Replaces every from by to (a null to removes them); returns the number of from
    /// characters met, including replacements that no longer fitted.
    size_t replace(char from, const char* to);
    size_t replace(const char* set, char to);
    size_t replace_all_not_of(const char* set, char to);
    void trim_front(const char* set);
    void trim_back(const char* set);
    void trim(const char* set);
    void strip(const char* set);
    void to_lower();
    void to_upper();
    void reverse();
    static void reverse(char* first, char* last);
    void pop_back();
    size_t resize(size_t count);
    /// Sets end to the first zero among the first capacity() bytes; when there is none
    /// the buffer is taken as full (end at capacity(), zero written there).
    void reposition_end();
#if KV_BUILD == 15
    /// Replaces the first exact occurrence of what by with; an empty what changes nothing.
    void replace_first(const char* what, const char* with);
    /// Replaces every occurrence of what, found without regard to case, by with. The
    /// search goes on after the inserted text, so it ends for every input; an empty what
    /// inserts with before every character and at the end.
    void replace_all_case_insensitive(const char* what, const char* with);
#endif

protected:
    ~KCFixedStringBase() {}

private:
    bool Room() const { return mEnd < mBegin + mCapacity; }
    void Put(char c) {
        if (Room()) *mEnd++ = c;
    }
    void Seal() {
        if (mEnd) *mEnd = 0;
    }
    void AppendBytes(const char* text, size_t count);  // stops at a zero byte
    void AppendSigned(long long value);

    char* mBegin;
    size_t mCapacity;
    char* mEnd;
};

/// KCFixedString<N>: a KCFixedStringBase with its own buffer of N + 1 bytes, all zeroed
/// by every constructor. Copies copy the text, never the pointers.
/// Threads: one thread at a time, no internal lock.
template <size_t N>
class KCFixedString : public KCFixedStringBase {
public:
    KCFixedString() : KCFixedStringBase(mBuffer, N) { Zero(); }
    /// other's text, then suffix when not null; with no suffix this is the copy.
    KCFixedString(const KCFixedString& other, const char* suffix = nullptr) : KCFixedStringBase(mBuffer, N) {
        Zero();
        if (other.begin()) *this << other;
        append(suffix);
    }
    KCFixedString(const KCFixedStringBase& other, const char* suffix = nullptr)
        requires(N == 15 || N == 1023)
        : KCFixedStringBase(mBuffer, N) {
        Zero();
        if (other.begin()) *this << other;
        append(suffix);
    }
    KCFixedString(const char* first, const char* second = nullptr) : KCFixedStringBase(mBuffer, N) {
        Zero();
        append(first);
        append(second);
    }
    KCFixedString(std::string_view text)
        requires(N == 63)
        : KCFixedStringBase(mBuffer, N) {
        Zero();
        append(text);
    }
    KCFixedString(const char* text, size_t count)
        requires(N == 4)
        : KCFixedStringBase(mBuffer, N) {
        Zero();
        KCFixedStringBase::append(text, count);
    }
    ~KCFixedString() {}

    KCFixedString& operator=(const KCFixedString& other) {
        KCFixedStringBase::operator=(other);
        return *this;
    }
    KCFixedString& operator=(const KCFixedStringBase& other) {
        KCFixedStringBase::operator=(other);
        return *this;
    }
    KCFixedString& operator=(char c) {
        KCFixedStringBase::operator=(c);
        return *this;
    }
    KCFixedString& operator=(const char* text) {
        KCFixedStringBase::operator=(text);
        return *this;
    }
    KCFixedString& operator=(std::string_view text) {
        KCFixedStringBase::operator=(text);
        return *this;
    }

    /// The text from position (limited to the size): count >= 0 takes up to count
    /// characters, a negative count all but the last -count (none when that is not
    /// positive). Copying stops at a zero byte.
    KCFixedString substr(size_t position, ptrdiff_t count) const {
        KCFixedString result;
        const size_t sz = size();
        if (position > sz) position = sz;
        const size_t rest = sz - position;
        size_t take;
        if (count >= 0) {
            take = static_cast<size_t>(count) < rest ? static_cast<size_t>(count) : rest;
        } else {
            const ptrdiff_t t = static_cast<ptrdiff_t>(rest) + count;
            take = t > 0 ? static_cast<size_t>(t) : 0;
        }
        result.KCFixedStringBase::append(begin() + position, take);
        return result;
    }

private:
    void Zero() {
        for (size_t i = 0; i <= N; ++i) mBuffer[i] = 0;
    }
    char mBuffer[N + 1];
};

/// KCFourCC: four characters in a 32-bit value, the first one in the most significant
/// byte ('nada' is 0x6E616461). Converts freely to and from the integer.
class KCFourCC {
public:
    constexpr KCFourCC() : mValue(0) {}
    template <typename T>
        requires std::is_integral_v<T>
    constexpr KCFourCC(T value) : mValue(static_cast<uint32_t>(value)) {}
    /// A text of exactly four characters gives its code; any other text (null included)
    /// gives '????' (0x3F3F3F3F).
    KCFourCC(const char* text);
    constexpr operator uint32_t() const { return mValue; }
    constexpr uint32_t Value() const { return mValue; }
#if KV_BUILD == 15
    /// The text form (up to the first zero byte) as a string.
    KCFixedString<4> ToFixedString() const;
#endif

private:
    uint32_t mValue;
};

/// PDoubleWithPrecision: a number and the precision it is written with.
struct PDoubleWithPrecision {
    PDoubleWithPrecision(double value, int precision) : value(value), precision(precision) {}
    KCFixedStringBase& operator()(KCFixedStringBase& s) const;
    double value;
    int precision;
};

/// PCurrentDateAndTime: writes the current local date and time: "2026/12/12_21:09:05"
/// in build 13, "Sat Dec 12 21:09:05 2026" in build 15.
struct PCurrentDateAndTime {
    KCFixedStringBase& operator()(KCFixedStringBase& s) const;
};

std::ostream& operator<<(std::ostream& os, const KCFixedStringBase& s);
KCFixedStringBase& operator<<(KCFixedStringBase& s, std::stringstream& stream);
KCFixedStringBase& operator<<(KCFixedStringBase& s, std::string_view text);
/// "(*", the address as 16 upper-case hexadecimal digits, ")".
KCFixedStringBase& operator<<(KCFixedStringBase& s, const void* address);
KCFixedStringBase& operator<<(KCFixedStringBase& s, const KCFourCC& code);
KCFixedStringBase& operator<<(KCFixedStringBase& s, const PDoubleWithPrecision& number);
KCFixedStringBase& operator<<(KCFixedStringBase& s, const PCurrentDateAndTime& now);
/// Equality of the two texts as C strings (up to the first zero byte of either).
bool operator==(const KCFixedStringBase& a, const std::string& b);
bool operator!=(const KCFixedStringBase& a, const std::string& b);
/// Byte order over [begin, end) with bytes taken as signed characters; a proper prefix
/// is less.
bool operator<(const KCFixedStringBase& a, const KCFixedStringBase& b);
#if KV_BUILD == 15
bool operator<(std::string_view a, const KCFixedStringBase& b);
bool operator<(const KCFixedStringBase& a, std::string_view b);
#endif
