// foundation/KCFixedString.cpp: text operations of the fixed-capacity strings, four-character
// codes and the formatting helpers.
#include "foundation/KCFixedString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>

namespace {

// Character classification goes through unsigned char, so bytes of 0x80 and above are
// never passed as negative values.
inline char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
inline char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// A zero byte is never part of a set.
inline bool InSet(const char* set, char c) { return set && c != 0 && std::strchr(set, c) != nullptr; }

// A null text counts as length zero, so every search and test below treats a null argument like an
// empty one.
size_t SafeLen(const char* text) { return text ? std::strlen(text) : 0; }

// The result of strcmp is folded to -1, 0 or 1, comparing bytes as unsigned values.
int CompareBytes(const char* a, const char* b) {
    const int r = std::strcmp(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Lowers both sides through Lower and compares the results as unsigned bytes. The zero test comes
// after the mismatch test, so it is reached only when both texts end together, which means they
// are equal.
int CompareLower(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(Lower(*a));
        const unsigned char cb = static_cast<unsigned char>(Lower(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

// Orders bytes as signed char, so bytes of 0x80 and above sort before every ASCII character.
// compare() uses strcmp's unsigned order, so for a string holding 0xE9 against "z", operator< says
// less while compare() says greater.
bool SignedLess(const char* a, size_t na, const char* b, size_t nb) {
    return std::lexicographical_compare(a, a + na, b, b + nb, [](char x, char y) {
        return static_cast<signed char>(x) < static_cast<signed char>(y);
    });
}

}  // namespace

// A null buffer gives capacity zero, so every later append finds no room. The first byte is zeroed
// so a new string reads as empty.
KCFixedStringBase::KCFixedStringBase(char* buffer, size_t capacity)
    : mBegin(buffer), mCapacity(buffer ? capacity : 0), mEnd(buffer) {
    if (buffer) buffer[0] = 0;
}

// ---------------------------------------------------------------- assignment

KCFixedStringBase& KCFixedStringBase::operator=(const KCFixedStringBase& other) {
    // Without this guard, clear() would empty the source before it is appended back.
    if (this == &other) return *this;
    clear();
    return *this << other;
}

KCFixedStringBase& KCFixedStringBase::operator=(char c) {
    clear();
    Put(c);
    Seal();
    return *this;
}

KCFixedStringBase& KCFixedStringBase::operator=(const char* text) {
    clear();
    append(text);
    return *this;
}

KCFixedStringBase& KCFixedStringBase::operator=(std::string_view text) {
    clear();
    append(text);
    return *this;
}

void KCFixedStringBase::assign(const char* text) {
    clear();
    append(text);
}

void KCFixedStringBase::assign(const char* first, const char* last) {
    clear();
    append(first, last);
}

void KCFixedStringBase::assign(const char* text, size_t count) {
    clear();
    append(text, count);
}

KCFixedStringBase& KCFixedStringBase::clear() {
    mEnd = mBegin;
    Seal();
    return *this;
}

// ---------------------------------------------------------------- appending

void KCFixedStringBase::AppendBytes(const char* text, size_t count) {
    // Copying stops at count bytes, at the first zero byte or when Room() reports no space,
    // whichever comes first. Longer input is cut silently: with capacity 5 and "abc" held,
    // appending "hello" gives "abche". A string_view with an inner zero stops there too.
    if (!text || !mBegin) return;
    for (size_t i = 0; i < count && text[i] != 0 && Room(); ++i) *mEnd++ = text[i];
    Seal();
}

void KCFixedStringBase::append(char c, size_t count) {
    for (size_t i = 0; i < count && Room(); ++i) *mEnd++ = c;
    Seal();
}

void KCFixedStringBase::append(const char* text) {
    if (!text) return;
    // A count of size_t(-1) means only the terminating zero or the capacity ends the copy.
    AppendBytes(text, static_cast<size_t>(-1));
}

void KCFixedStringBase::append(const char* first, const char* last) {
    // An empty, reversed or null range appends nothing but still reseals the end.
    if (!first || !last || last <= first) {
        Seal();
        return;
    }
    AppendBytes(first, static_cast<size_t>(last - first));
}

void KCFixedStringBase::append(const char* text, size_t count) { AppendBytes(text, count); }

void KCFixedStringBase::append(std::string_view text) { AppendBytes(text.data(), text.size()); }

void KCFixedStringBase::append_with_limit(const char* text, size_t limit) {
    if (!text) return;
    // The text is measured in full before the limit is applied.
    AppendBytes(text, std::min(std::strlen(text), limit));
}

// A base below 2 writes nothing. Digits above 9 become uppercase letters. Digits come out least
// significant first and are reversed in place afterwards.
void KCFixedStringBase::append_uint(unsigned long long value, int base) {
    if (base < 2 || !mBegin) {
        Seal();
        return;
    }
    char* const first = mEnd;
    const unsigned long long b = static_cast<unsigned long long>(base);
    // For 10 in base 2 the loop puts 0, 1, 0, 1; the reversal from first to mEnd turns this into
    // "1010". For 255 in base 16 it puts F twice, giving "FF".
    do {
        const unsigned d = static_cast<unsigned>(value % b);
        value /= b;
        Put(static_cast<char>(d <= 9 ? '0' + d : 'A' + d - 10));
    } while (value != 0);
    reverse(first, mEnd);
    Seal();
}

void KCFixedStringBase::AppendSigned(long long value) {
    if (value < 0) {
        Put('-');
        // Negating in unsigned arithmetic yields the magnitude even for the most negative long
        // long, whose signed negation would overflow.
        append_uint(0ULL - static_cast<unsigned long long>(value), 10);
    } else {
        append_uint(static_cast<unsigned long long>(value), 10);
    }
}

void KCFixedStringBase::append_hex_binary(const unsigned char* data, size_t count) {
    static const char kHex[] = "0123456789ABCDEF";
    if (data) {
        // Bytes are written from the last one to the first, two uppercase digits each. {0x34,
        // 0x12} becomes "1234".
        for (size_t i = count; i-- > 0;) {
            Put(kHex[data[i] >> 4]);
            Put(kHex[data[i] & 0xF]);
        }
    }
    Seal();
}

void KCFixedStringBase::append_random_chars(size_t count) {
    static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Each character is one of the 62 in kChars, chosen by std::rand, so the sequence follows the
    // process's srand seed.
    for (size_t i = 0; i < count && Room(); ++i) *mEnd++ = kChars[std::rand() % 62];
    Seal();
}

bool KCFixedStringBase::append_double_with_precision(double value, int precision, bool trim_zeros) {
    char scratch[32];
    // A precision of -1 selects %.20g. Any other precision selects fixed notation with that many
    // decimals.
    const int n = precision == -1 ? std::snprintf(scratch, sizeof scratch, "%.20g", value)
                                  : std::snprintf(scratch, sizeof scratch, "%.*f", precision, value);
    // snprintf returns the full length it wanted, so anything above 31 means the text was cut. For
    // example, 1e30 at precision 10 needs 42 characters.
    if (n < 0 || n > 31) {
        // A cut number text would read as another number: write nothing.
        Seal();
        return false;
    }
    size_t len = static_cast<size_t>(n);
    // Trimming happens only when a '.' is present, so "100" stays as it is. "2.5000" becomes
    // "2.5", and "3.000" becomes "3." and then "3".
    if (trim_zeros && len > 1 && std::memchr(scratch, '.', len)) {
        while (len > 0 && scratch[len - 1] == '0') --len;
        if (len > 0 && scratch[len - 1] == '.') --len;
    }
    const size_t before = size();
    AppendBytes(scratch, len);
    // Returns true only when every character fitted within the capacity.
    return size() - before == len;
}

KCFixedStringBase& KCFixedStringBase::operator<<(const KCFixedStringBase& other) {
    // A source with no buffer appends nothing.
    if (!other.mBegin) return *this;
    AppendBytes(other.mBegin, other.size());
    return *this;
}

KCFixedStringBase& KCFixedStringBase::operator<<(char c) {
    Put(c);
    Seal();
    return *this;
}

KCFixedStringBase& KCFixedStringBase::operator<<(short value) {
    AppendSigned(value);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator<<(int value) {
    AppendSigned(value);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator<<(long value) {
    AppendSigned(value);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator<<(long long value) {
    AppendSigned(value);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator<<(unsigned int value) {
    append_uint(value, 10);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator<<(unsigned long value) {
    append_uint(value, 10);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator<<(unsigned long long value) {
    append_uint(value, 10);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator<<(float value) {
    // Floats get five fixed decimals and keep their zeros, so 1.5 gives "1.50000".
    append_double_with_precision(value, 5, false);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator<<(double value) {
    // Doubles get ten fixed decimals, so 1.5 gives "1.5000000000".
    append_double_with_precision(value, 10, false);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator<<(const char* text) {
    append(text);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator<<(bool value) {
    append(value ? "true" : "false");
    return *this;
}

// ---------------------------------------------------------------- parsing

namespace {
// A string without a buffer parses and compares as empty text.
const char* TextOf(const KCFixedStringBase& s) { return s.c_str() ? s.c_str() : ""; }
}  // namespace

KCFixedStringBase& KCFixedStringBase::operator>>(int& value) {
    // strtol reads base 10 up to the first non-digit and reports no error. "12ab" gives 12 and ""
    // gives 0, and the target is always overwritten.
    value = static_cast<int>(std::strtol(TextOf(*this), nullptr, 10));
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator>>(long& value) {
    value = std::strtol(TextOf(*this), nullptr, 10);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator>>(unsigned int& value) {
    value = static_cast<unsigned int>(std::strtoul(TextOf(*this), nullptr, 10));
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator>>(unsigned long& value) {
    value = std::strtoul(TextOf(*this), nullptr, 10);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator>>(long long& value) {
    value = std::strtoll(TextOf(*this), nullptr, 10);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator>>(unsigned long long& value) {
    value = std::strtoull(TextOf(*this), nullptr, 10);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator>>(float& value) {
    value = std::strtof(TextOf(*this), nullptr);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator>>(double& value) {
    value = std::strtod(TextOf(*this), nullptr);
    return *this;
}
KCFixedStringBase& KCFixedStringBase::operator>>(bool& value) {
    const char* t = TextOf(*this);
    // yes, true, no and false match in any case; 1 and 0 must match exactly. Any other text leaves
    // value unchanged.
    if (CompareLower(t, "yes") == 0 || CompareLower(t, "true") == 0 || std::strcmp(t, "1") == 0)
        value = true;
    else if (CompareLower(t, "no") == 0 || CompareLower(t, "false") == 0 || std::strcmp(t, "0") == 0)
        value = false;
    return *this;
}

// ---------------------------------------------------------------- access

void KCFixedStringBase::copy_to_buffer(size_t count, char* destination) const {
    // count is the size of destination including its terminator, so at most count-1 characters are
    // copied. With count 4, "hello" becomes "hel".
    if (count == 0 || !destination) return;
    const size_t n = std::min(count - 1, size());
    if (n) std::memcpy(destination, mBegin, n);
    destination[n] = 0;
}

// ---------------------------------------------------------------- searching

size_t KCFixedStringBase::find(char c) const {
    // memchr is called only on a non-empty text.
    const void* p = size() ? std::memchr(mBegin, c, size()) : nullptr;
    return p ? static_cast<size_t>(static_cast<const char*>(p) - mBegin) : npos;
}

size_t KCFixedStringBase::rfind(char c) const {
    for (size_t i = size(); i-- > 0;)
        if (mBegin[i] == c) return i;
    return npos;
}

size_t KCFixedStringBase::find(const char* text, size_t start) const {
    const size_t n = SafeLen(text);
    const size_t sz = size();
    // An empty search text returns npos, not start. begins_with and ends_with test for empty
    // first.
    if (n == 0 || n > sz || start >= sz) return npos;
    for (size_t i = start; i + n <= sz; ++i)
        if (std::memcmp(mBegin + i, text, n) == 0) return i;
    return npos;
}

size_t KCFixedStringBase::rfind(const char* text) const {
    const size_t n = SafeLen(text);
    const size_t sz = size();
    if (n == 0 || n > sz) return npos;
    // i starts one past the last possible match and is decremented before use. For size 5 and a
    // text of 2 it checks positions 3, 2, 1 and 0.
    for (size_t i = sz - n + 1; i-- > 0;)
        if (std::memcmp(mBegin + i, text, n) == 0) return i;
    return npos;
}

size_t KCFixedStringBase::find_case_insensitive(const char* text, size_t start) const {
    const size_t n = SafeLen(text);
    const size_t sz = size();
    if (n == 0 || n > sz || start >= sz) return npos;
    for (size_t i = start; i + n <= sz; ++i) {
        size_t k = 0;
        while (k < n && Lower(mBegin[i + k]) == Lower(text[k])) ++k;
        if (k == n) return i;
    }
    return npos;
}

size_t KCFixedStringBase::find_first_of(const char* set, size_t start) const {
    // A null set holds nothing, so the "not of" searches match at start and the "of" searches
    // never match.
    for (size_t i = start; i < size(); ++i)
        if (InSet(set, mBegin[i])) return i;
    return npos;
}

size_t KCFixedStringBase::find_first_not_of(const char* set, size_t start) const {
    for (size_t i = start; i < size(); ++i)
        if (!InSet(set, mBegin[i])) return i;
    return npos;
}

size_t KCFixedStringBase::find_last_of(const char* set, size_t start) const {
    // Here start is the lower bound of a backward scan from the end. With size 5 and start 2,
    // positions 4, 3 and 2 are checked.
    for (size_t i = size(); i-- > start;)
        if (InSet(set, mBegin[i])) return i;
    return npos;
}

size_t KCFixedStringBase::find_last_not_of(const char* set, size_t start) const {
    for (size_t i = size(); i-- > start;)
        if (!InSet(set, mBegin[i])) return i;
    return npos;
}

bool KCFixedStringBase::begins_with(const char* text) const {
    // An empty or null prefix always matches.
    if (SafeLen(text) == 0) return true;
    return find(text, 0) == 0;
}

bool KCFixedStringBase::ends_with(const char* text) const {
    const size_t n = SafeLen(text);
    if (n == 0) return true;
    // Checked directly: size() - n would wrap when text is longer than the string.
    return n <= size() && std::memcmp(mEnd - n, text, n) == 0;
}

#if KV_BUILD == 15
size_t KCFixedStringBase::find(std::string_view text, size_t start) const {
    const size_t n = text.size();
    const size_t sz = size();
    if (n == 0 || n > sz || start >= sz) return npos;
    for (size_t i = start; i + n <= sz; ++i)
        if (std::memcmp(mBegin + i, text.data(), n) == 0) return i;
    return npos;
}

bool KCFixedStringBase::ends_with(std::string_view text) const {
    const size_t n = text.size();
    if (n == 0) return true;
    return n <= size() && std::memcmp(mEnd - n, text.data(), n) == 0;
}
#endif

// ---------------------------------------------------------------- comparing

ptrdiff_t KCFixedStringBase::compare(const KCFixedStringBase& other) const { return compare(other.mBegin); }

ptrdiff_t KCFixedStringBase::compare(const char* text) const {
    // A null text counts as smaller than any string, including an empty one.
    if (!text) return 1;
    return CompareBytes(TextOf(*this), text);
}

ptrdiff_t KCFixedStringBase::case_insensitive_compare(const KCFixedStringBase& other) const {
    return case_insensitive_compare(other.mBegin);
}

ptrdiff_t KCFixedStringBase::case_insensitive_compare(const char* text) const {
    if (!text) return 1;
    return CompareLower(TextOf(*this), text);
}

// Compares through toupper and returns the difference of the first unequal bytes, or else the
// difference in length. case_insensitive_compare lowers instead, so '_' sorts after 'a' here but
// before it there.
int KCFixedStringBase::icompare(std::string_view text) const {
    const size_t n = std::min(size(), text.size());
    for (size_t i = 0; i < n; ++i) {
        const int a = std::toupper(static_cast<unsigned char>(mBegin[i]));
        const int b = std::toupper(static_cast<unsigned char>(text[i]));
        if (a != b) return a - b;
    }
    return static_cast<int>(static_cast<ptrdiff_t>(size()) - static_cast<ptrdiff_t>(text.size()));
}

// ---------------------------------------------------------------- changing the text

void KCFixedStringBase::insert(char c, ptrdiff_t position) {
    const ptrdiff_t sz = static_cast<ptrdiff_t>(size());
    if (!Room()) return;
    // Negative positions count from the end. With size 5, -1 becomes 4 and the character goes
    // before the last one. Position sz appends.
    if (position < 0) position += sz;
    if (position < 0 || position > sz) return;
    // The tail of sz-position bytes moves one place right. Room() was checked first, so the
    // shifted text stays within the capacity.
    std::memmove(mBegin + position + 1, mBegin + position, static_cast<size_t>(sz - position));
    mBegin[position] = c;
    ++mEnd;
    Seal();
}

void KCFixedStringBase::erase(ptrdiff_t position, size_t count) {
    const ptrdiff_t sz = static_cast<ptrdiff_t>(size());
    if (position < 0) position += sz;
    // Positions out of range and zero counts leave the text unchanged.
    if (position < 0 || position >= sz || count == 0) return;
    // The count is clipped to what remains. With size 5, erase(-2, 10) starts at 3 and removes two
    // characters.
    const size_t n = std::min(count, static_cast<size_t>(sz - position));
    std::memmove(mBegin + position, mBegin + position + n, static_cast<size_t>(sz - position) - n);
    mEnd -= n;
    Seal();
}

void KCFixedStringBase::erase_all_of(const char* set) {
    if (!mBegin) return;
    // remove_if keeps the order of the remaining characters, and its result becomes the new end.
    mEnd = std::remove_if(mBegin, mEnd, [set](char c) { return InSet(set, c); });
    Seal();
}

void KCFixedStringBase::erase_all_not_of(const char* set) {
    if (!mBegin) return;
    mEnd = std::remove_if(mBegin, mEnd, [set](char c) { return !InSet(set, c); });
    Seal();
}

size_t KCFixedStringBase::replace(char from, char to) {
    size_t count = 0;
    for (char* p = mBegin; p != mEnd; ++p)
        if (*p == from) {
            *p = to;
            ++count;
        }
    return count;
}

size_t KCFixedStringBase::replace(char from, const char* to) {
    // Returning early when from is absent avoids the heap copy.
    if (find(from) == npos) return 0;
    const size_t sz = size();
    // The copy has room for the full capacity plus one byte. The string is then rebuilt from the
    // copy, so a longer replacement is cut at the capacity.
    std::unique_ptr<char[]> copy(new char[mCapacity + 1]);
    std::memcpy(copy.get(), mBegin, sz);
    clear();
    size_t count = 0;
    // count includes occurrences whose replacement did not fit. A null to appends nothing, so
    // those characters are simply removed: replacing '-' with "--" in "a-b" gives "a--b".
    for (size_t i = 0; i < sz; ++i) {
        if (copy[i] == from) {
            append(to);
            ++count;
        } else {
            Put(copy[i]);
        }
    }
    Seal();
    return count;
}

size_t KCFixedStringBase::replace(const char* set, char to) {
    size_t count = 0;
    for (char* p = mBegin; p != mEnd; ++p)
        if (InSet(set, *p)) {
            *p = to;
            ++count;
        }
    return count;
}

size_t KCFixedStringBase::replace_all_not_of(const char* set, char to) {
    size_t count = 0;
    for (char* p = mBegin; p != mEnd; ++p)
        if (!InSet(set, *p)) {
            *p = to;
            ++count;
        }
    return count;
}

void KCFixedStringBase::trim_front(const char* set) {
    // If every character is in the set, the whole text is cleared.
    const size_t run = find_first_not_of(set, 0);
    if (run == npos)
        clear();
    else
        erase(0, run);
}

void KCFixedStringBase::trim_back(const char* set) {
    // The search is bounded below by 0, so it scans the whole text. resize then cuts just after
    // the last kept character.
    const size_t last = find_last_not_of(set, 0);
    if (last == npos)
        clear();
    else
        resize(last + 1);
}

void KCFixedStringBase::trim(const char* set) {
    // trim and strip differ only in the order of the two steps; both leave the same text.
    trim_back(set);
    trim_front(set);
}

void KCFixedStringBase::strip(const char* set) {
    trim_front(set);
    trim_back(set);
}

void KCFixedStringBase::to_lower() {
    for (char* p = mBegin; p != mEnd; ++p) *p = Lower(*p);
}

void KCFixedStringBase::to_upper() {
    for (char* p = mBegin; p != mEnd; ++p) *p = Upper(*p);
}

void KCFixedStringBase::reverse() { reverse(mBegin, mEnd); }

void KCFixedStringBase::reverse(char* first, char* last) {
    if (first && last && first < last) std::reverse(first, last);
}

void KCFixedStringBase::pop_back() {
    if (mEnd != mBegin) {
        --mEnd;
        Seal();
    }
}

size_t KCFixedStringBase::resize(size_t count) {
    if (!mBegin) return 0;
    // The end may move forward only up to the capacity. Growing it exposes the bytes already
    // stored there as text.
    mEnd = mBegin + std::min(count, mCapacity);
    Seal();
    return size();
}

void KCFixedStringBase::reposition_end() {
    if (!mBegin) return;
    // Finds the first zero within the capacity, for use after writing directly into the buffer.
    const void* zero = std::memchr(mBegin, 0, mCapacity);
    // A buffer filled to the capacity through peek() holds capacity characters; the
    // byte behind them is the terminating one.
    mEnd = zero ? static_cast<char*>(const_cast<void*>(zero)) : mBegin + mCapacity;
    Seal();
}

#if KV_BUILD == 15
void KCFixedStringBase::replace_first(const char* what, const char* with) {
    const size_t n = SafeLen(what);
    if (n == 0) return;
    // The edit happens on a std::string copy, and assigning it back cuts the result at the
    // capacity. A null with removes the match.
    std::string text(mBegin, size());
    const size_t at = text.find(what, 0, n);
    if (at == std::string::npos) return;
    text.replace(at, n, with ? with : "");
    *this = std::string_view(text);
}

void KCFixedStringBase::replace_all_case_insensitive(const char* what, const char* with) {
    const size_t n = SafeLen(what);
    const size_t w = SafeLen(with);
    // An empty what with a non-empty with inserts with at every position.
    if (n == 0 && w == 0) return;
    std::string needle(what ? what : "");
    for (char& c : needle) c = Lower(c);
    std::string insertion(with ? with : "");
    std::string lowerInsertion(insertion);
    for (char& c : lowerInsertion) c = Lower(c);

    std::string text(mBegin, size());
    std::string lower(text);
    for (char& c : lower) c = Lower(c);
    size_t start = 0;
    // Every step moves start past the inserted text (and one more character for an
    // empty what), so the loop ends even when with contains what. Matches that begin
    // at or after the capacity cannot change the result, which is cut there.
    while (start <= lower.size() && start <= mCapacity) {
        // lower is a lowercase mirror of text, edited at the same positions, so the offsets it
        // finds stay valid for text.
        const size_t at = lower.find(needle, start);
        if (at == std::string::npos || at > mCapacity) break;
        // With "ab", an empty what and "-" as with, matches are found at positions 0, 2 and 4,
        // giving "-a-b-".
        text.replace(at, n, insertion);
        lower.replace(at, n, lowerInsertion);
        // Skipping the inserted text keeps a match from being found inside it.
        start = at + w + (n == 0 ? 1 : 0);
    }
    *this = std::string_view(text);
}
#endif

// ---------------------------------------------------------------- four-character codes

KCFourCC::KCFourCC(const char* text) : mValue(0x3F3F3F3F) {
    // Any text that is not exactly four characters keeps the initial value. The first character
    // goes to the top byte, so "abcd" gives 0x61626364.
    if (text && SafeLen(text) == 4) {
        const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
        mValue = static_cast<uint32_t>(t[0]) << 24 | static_cast<uint32_t>(t[1]) << 16 |
                 static_cast<uint32_t>(t[2]) << 8 | static_cast<uint32_t>(t[3]);
    }
}

#if KV_BUILD == 15
KCFixedString<4> KCFourCC::ToFixedString() const {
    // The capacity of four holds every byte of the code, and output stops at a zero byte.
    KCFixedString<4> s;
    s << *this;
    return s;
}
#endif

// ---------------------------------------------------------------- helpers

KCFixedStringBase& PDoubleWithPrecision::operator()(KCFixedStringBase& s) const {
    s.append_double_with_precision(value, precision, false);
    return s;
}

KCFixedStringBase& PCurrentDateAndTime::operator()(KCFixedStringBase& s) const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
#if KV_BUILD == 15
    // The ctime form without its newline, independent of the locale.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // %3d right-aligns the day of the month in three columns, so a single-digit day is preceded by
    // two spaces.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[local.tm_wday % 7],
                  kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
#else
    // strftime returns 0 when the text does not fit; the buffer is then set to empty.
    if (std::strftime(text, sizeof text, "%Y/%m/%d_%H:%M:%S", &local) == 0) text[0] = 0;
#endif
    s.append(text);
    return s;
}

// ---------------------------------------------------------------- free operators

std::ostream& operator<<(std::ostream& os, const KCFixedStringBase& s) {
    if (s.c_str()) os << s.c_str();
    return os;
}

KCFixedStringBase& operator<<(KCFixedStringBase& s, std::stringstream& stream) {
    // The whole stream contents are copied first, then cut at the first zero byte or at the
    // capacity.
    s.append(std::string_view(stream.str()));
    return s;
}

KCFixedStringBase& operator<<(KCFixedStringBase& s, std::string_view text) {
    s.append(text);
    return s;
}

KCFixedStringBase& operator<<(KCFixedStringBase& s, const void* address) {
    static const char kHex[] = "0123456789ABCDEF";
    const uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
    s << "(*";
    // Always writes all 16 uppercase hex digits of the 64-bit value, so 0x1F prints as
    // "(*000000000000001F)".
    for (int shift = 60; shift >= 0; shift -= 4) s << kHex[(v >> shift) & 0xF];
    s << ")";
    return s;
}

KCFixedStringBase& operator<<(KCFixedStringBase& s, const KCFourCC& code) {
    const uint32_t v = code;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((v >> shift) & 0xFF);
        // Output stops at the first zero byte from the top, so 0x61620000 prints as "ab".
        if (c == 0) break;
        s << c;
    }
    return s;
}

KCFixedStringBase& operator<<(KCFixedStringBase& s, const PDoubleWithPrecision& number) { return number(s); }

KCFixedStringBase& operator<<(KCFixedStringBase& s, const PCurrentDateAndTime& now) { return now(s); }

bool operator==(const KCFixedStringBase& a, const std::string& b) {
    // A string without a buffer equals an empty std::string. strcmp reads b only up to its first
    // zero byte.
    return std::strcmp(a.c_str() ? a.c_str() : "", b.c_str()) == 0;
}

bool operator!=(const KCFixedStringBase& a, const std::string& b) { return !(a == b); }

bool operator<(const KCFixedStringBase& a, const KCFixedStringBase& b) {
    // Compares the whole held range of each string using signed byte order.
    return SignedLess(a.begin(), a.size(), b.begin(), b.size());
}

#if KV_BUILD == 15
bool operator<(std::string_view a, const KCFixedStringBase& b) {
    return SignedLess(a.data(), a.size(), b.begin(), b.size());
}

bool operator<(const KCFixedStringBase& a, std::string_view b) {
    return SignedLess(a.begin(), a.size(), b.data(), b.size());
}
#endif
