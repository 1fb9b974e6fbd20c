// foundation/KUTextUtils.cpp: text and number conversions, text checks, name shortening
// and four-character code stepping.
#include "foundation/KUTextUtils.h"

#include <utf8proc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <regex>
#include <stdexcept>

#include "foundation/KTErrCodes.h"

KV_BEGIN_NAMESPACE

namespace {

// ---- Integer parsing ------------------------------------------------------------------

struct ScannedNumber {
    // The digits of the text, taken modulo 2^64.
    uint64_t accumulator = 0;
    bool negative = false;
    // Set only when the sign read was '-'. ParseUnsigned uses it to refuse negative input, while
    // negative drives the negation in ParseSigned.
    bool minusRead = false;
    bool hadDigits = false;
    // Any byte after the digits counts, blanks included, so "12 " is not just a number.
    bool trailing = false;  // characters after the digits
};

// Blanks and tabs, one sign, decimal digits into a wrapping 64-bit accumulator.
ScannedNumber ScanDecimal(const char* text) {
    ScannedNumber n;
    // A null text leaves every field at its default, which callers report as eNotANumber.
    if (text == nullptr) return n;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+' || *p == '-') {
        n.negative = n.minusRead = (*p == '-');
        ++p;
    }
    while (*p >= '0' && *p <= '9') {
        n.accumulator = n.accumulator * 10u + static_cast<uint64_t>(*p - '0');
        n.hadDigits = true;
        ++p;
    }
    n.trailing = (*p != 0);
    return n;
}

template <typename T>
int ParseSigned(const char* text, T& value) {
    const ScannedNumber n = ScanDecimal(text);
    // The negation is two's complement in 64 bits, so the cast to int64_t below recovers the
    // signed value. For "-5", bits is 2^64-5, and asSigned is -5.
    const uint64_t bits = n.negative ? (0u - n.accumulator) : n.accumulator;
    // value is stored before any check, so on eNotJustANumber or eOutOfRangeNumber the caller
    // still receives the wrapped value. For example, "300" into signed char gives 44.
    value = static_cast<T>(bits);
    if (!n.hadDigits) return eNotANumber;
    if (n.trailing) return eNotJustANumber;
    // For long long no range check is possible: the accumulator has already wrapped in 64 bits.
    if constexpr (sizeof(T) < sizeof(long long)) {
        const auto asSigned = static_cast<int64_t>(bits);
        if (asSigned < std::numeric_limits<T>::min() || asSigned > std::numeric_limits<T>::max())
            return eOutOfRangeNumber;
    }
    return eNoErr;
}

template <typename T>
int ParseUnsigned(const char* text, T& value) {
    const ScannedNumber n = ScanDecimal(text);
    if (!n.hadDigits) {
        value = 0;
        return eNotANumber;
    }
    value = static_cast<T>(n.accumulator);
    if (n.trailing) return eNotJustANumber;
    // Trailing bytes are reported before the sign, so "-5x" is eNotJustANumber. "-0" is
    // eNegativeNumber even though its value is zero.
    if (n.minusRead) return eNegativeNumber;
    if constexpr (sizeof(T) < sizeof(unsigned long long)) {
        if (n.accumulator > std::numeric_limits<T>::max()) return eOutOfRangeNumber;
    }
    return eNoErr;
}

// ---- Number to text -------------------------------------------------------------------

bool IsValidBase(unsigned int base) { return base >= 2 && base <= 36; }

// Digits above 9 are upper-case letters: 10 is 'A' and 35 is 'Z'.
char DigitChar(unsigned int d) { return static_cast<char>(d <= 9 ? '0' + d : 'A' + d - 10); }

// ---- UTF-8 ----------------------------------------------------------------------------

// Length in bytes of the valid UTF-8 character at p (before limit), 0 when the bytes
// there are no valid character or a zero byte.
size_t Utf8CharLength(const char* p, const char* limit) {
    if (p >= limit || *p == 0) return 0;
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(p),
                                                limit - p, &cp);
    // A zero code point ends the text just as a zero byte does.
    if (n <= 0 || cp == 0) return 0;
    return static_cast<size_t>(n);
}

// Byte offsets of the starts of the counted characters of text[0, length), plus the end
// of the last one: boundaries.size() - 1 characters.
std::vector<size_t> Utf8Boundaries(const char* text, size_t length) {
    // The leading 0 lets the result be indexed by character number: b[k] is the byte offset of
    // character k. For "aé" (3 bytes) it is {0,1,3}.
    std::vector<size_t> b{0};
    size_t pos = 0;
    while (pos < length) {
        const size_t n = Utf8CharLength(text + pos, text + length);
        // Scanning stops at the first byte that does not start a valid character. Everything from
        // there on is not counted.
        if (n == 0) break;
        pos += n;
        b.push_back(pos);
    }
    return b;
}

size_t CountChars(const std::string& s) { return Utf8Boundaries(s.data(), s.size()).size() - 1; }

// ---- Name shortening ------------------------------------------------------------------

bool IsVowel(char c) {
    switch (c) {
        case 'A': case 'E': case 'I': case 'O': case 'U':
        case 'a': case 'e': case 'i': case 'o': case 'u':
            return true;
        default:
            return false;
    }
}

// '-' counts as a separator too, so hyphens are removed along with white space in step 4.
bool IsSeparator(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '-'; }

// A whole-word substitution, matched case-sensitively by std::string::find.
struct Abbreviation {
    const char* word;
    const char* shortForm;
};

#if KV_BUILD == 15
// The table is applied in order, so the order of entries decides what each later entry can still
// find.
constexpr Abbreviation kNameAbbreviations[] = {
    {"Microphone", "Mic"}, {"Stomp", "Stmp"},    {"Frequency", "Frq"}, {"SideChain", "SC"},
    {"FenDrop", "FnDp"},   {"DorvaLen", "DorLn"}, {"Channel", "Chn"},  {"channel", "chn"},
    {"Group", "Grp"},      {"group", "grp"},     {"Thresh", "Thr"},
};
#else
constexpr Abbreviation kNameAbbreviations[] = {
    {"Microphone", "Mic"}, {"Stomp", "Stmp"},    {"Frequency", "Frq"}, {"SideChain", "SC"},
    {"FenDrop", "FnDp"},   {"DorvaLen", "DorLn"}, {"Channel", "Chn"},  {"Group", "Grp"},
    {"channel", "chn"},    {"group", "grp"},     {"Thresh", "Thr"},
};
#endif

template <size_t N>
void ApplyAbbreviations(const Abbreviation (&table)[N], std::string& name) {
    // Only the first occurrence of each word is replaced. A later entry sees the text as changed
    // by the earlier ones.
    for (const Abbreviation& a : table) {
        const size_t at = name.find(a.word);
        if (at != std::string::npos) name.replace(at, std::strlen(a.word), a.shortForm);
    }
}

// Removes vowels from the back of text until it has at most limit bytes.
void RemoveVowelsFromBack(std::string& text, size_t limit) {
    // A single pass from the end toward the front stops as soon as the text fits. If too few
    // vowels remain, it can still be longer than limit. For "Delay" with limit 4, 'y' stays and
    // 'a' goes, leaving "Dely".
    for (size_t i = text.size(); i > 0 && text.size() > limit; --i) {
        if (IsVowel(text[i - 1])) text.erase(i - 1, 1);
    }
}

#if KV_BUILD == 15
// The middle cut in UTF-16 code units: invalid UTF-8 is dropped on the way in and
// unpaired surrogates on the way out.
void ShortenStringInMiddle(size_t maxLength, std::string& name) {
    std::u16string units;
    size_t pos = 0;
    while (pos < name.size()) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(
            reinterpret_cast<const utf8proc_uint8_t*>(name.data() + pos), name.size() - pos, &cp);
        // A byte that does not decode is skipped one at a time.
        if (n <= 0) {
            ++pos;
            continue;
        }
        pos += static_cast<size_t>(n);
        // Code points above the basic plane become a high and a low surrogate, so they count as
        // two units in the length test.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    if (units.size() <= maxLength) return;
    // For maxLength 5 the front keeps 2 units and the back keeps 3.
    const size_t head = maxLength / 2;
    const size_t tail = maxLength - head;
    const std::u16string cut = units.substr(0, head) + units.substr(units.size() - tail);
    std::string out;
    for (size_t i = 0; i < cut.size(); ++i) {
        char32_t cp = cut[i];
        // The cut can separate a surrogate pair. Either half left alone is skipped here, so the
        // result may be one unit shorter than maxLength.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 < cut.size() && cut[i + 1] >= 0xDC00 && cut[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (cut[i + 1] - 0xDC00);
                ++i;
            } else {
                continue;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            continue;
        }
        utf8proc_uint8_t buf[4];
        const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
        out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    }
    name.swap(out);
}
#else
// The middle cut in UTF-8 characters.
void ShortenStringInMiddle(size_t maxLength, std::string& name) {
    // Lengths here are characters, not bytes, so a multi-byte character is never split.
    const std::vector<size_t> b = Utf8Boundaries(name.data(), name.size());
    const size_t n = b.size() - 1;
    if (n <= maxLength) return;
    const size_t head = maxLength / 2;
    const size_t tail = maxLength - head;
    // For 7 characters and maxLength 4, this keeps characters 0 and 1 plus 5 and 6. The back part
    // runs from that boundary to the end of the bytes.
    name = name.substr(0, b[head]) + name.substr(b[n - tail]);
}
#endif

// Regular expressions never throw out of here: any failure of the matcher is no match.
bool WholeMatch(const std::string& text, const char* pattern) {
    try {
        // The pattern is compiled anew on each call.
        const std::regex re(pattern, std::regex::ECMAScript);
        // regex_match succeeds only when the whole text matches, not a part of it.
        return std::regex_match(text, re);
    } catch (...) {
        return false;
    }
}

}  // namespace

// ---- Text to number -------------------------------------------------------------------

int KUAtoi(const char* text, signed char& value) { return ParseSigned(text, value); }
// Each overload narrows through ParseSigned, which range-checks against the limits of the target
// type.
int KUAtoi(const char* text, short& value) { return ParseSigned(text, value); }
int KUAtoi(const char* text, int& value) { return ParseSigned(text, value); }
int KUAtoi(const char* text, long long& value) { return ParseSigned(text, value); }

// Every unsigned overload reads through ParseUnsigned, which refuses signs, trailing bytes and
// out-of-range values in that order.
int KUAtou(const char* text, unsigned char& value) { return ParseUnsigned(text, value); }
int KUAtou(const char* text, unsigned short& value) { return ParseUnsigned(text, value); }
int KUAtou(const char* text, unsigned int& value) { return ParseUnsigned(text, value); }
int KUAtou(const char* text, unsigned long long& value) { return ParseUnsigned(text, value); }

// Never reports an error. Digits wrap in 32 bits and anything after them is ignored, so "  -12x"
// gives -12 and a null text gives 0.
int KUAtol(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    uint32_t acc = 0;
    while (*p >= '0' && *p <= '9') acc = acc * 10u + static_cast<uint32_t>(*p++ - '0');
    return static_cast<int>(negative ? 0u - acc : acc);
}

// std::stod skips leading white space and reads the longest number prefix. Text it cannot read, or
// a value out of range, gives 0.0 instead of an exception.
double KUStod(const char* text) {
    if (text == nullptr) return 0.0;
    try {
        return std::stod(std::string(text));
    } catch (const std::invalid_argument&) {
        return 0.0;
    } catch (const std::out_of_range&) {
        return 0.0;
    }
}

double KUAtof_Obsolete(const char* text) {
    if (text == nullptr) return 0.0;
    // Digits are taken into acc only while it is below 2^56. Past that, an integer digit only
    // raises the decimal exponent, and a fraction digit is dropped.
    constexpr double kLimit = 72057594037927936.0;  // 2^56
    // The entries are 5 raised to 1, 2, 4, 8, 16 and 32, so bit k of the exponent's magnitude
    // selects 5^(2^k).
    static const double kPowersOf5[] = {5.0, 25.0, 625.0, 390625.0, 152587890625.0,
                                        23283064365386962890625.0};
    const char* p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    double acc = 0.0;
    int exponent = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (acc < kLimit)
            acc = acc * 10.0 + (*p - '0');
        else
            ++exponent;
    }
    if (*p == '.') {
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            if (acc < kLimit) {
                acc = acc * 10.0 + (*p - '0');
                // Each fraction digit taken moves the decimal exponent down by one. "1.5" gives
                // acc 15 with exponent -1.
                --exponent;
            }
        }
    }
    if (*p == 'E' || *p == 'e') {
        ++p;
        bool expNegative = false;
        if (*p == '+' || *p == '-') {
            expNegative = (*p == '-');
            ++p;
        }
        int e = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            // Exponent digits stop being taken once e reaches 100000, which keeps e within int.
            if (e < 100000) e = e * 10 + (*p - '0');
        }
        exponent += expNegative ? -e : e;
    }
    // A decimal exponent is applied as 10^e = 5^e · 2^e: the power of 5 here, the power of 2 by
    // ldexp below.
    const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    double scale = 1.0;
    if (magnitude < 64) {
        // For magnitude 3 this multiplies 5 and 25, giving 125.
        for (unsigned bit = 0; bit < 6; ++bit)
            if (magnitude & (1u << bit)) scale *= kPowersOf5[bit];
    } else {
        scale = std::pow(5.0, static_cast<double>(magnitude));
    }
    acc = exponent >= 0 ? acc * scale : acc / scale;
    // Trace for "1.5e2": acc 15 and exponent 1, then scale 5 gives 75, and ldexp doubles it to
    // 150.
    acc = std::ldexp(acc, exponent);
    return negative ? -acc : acc;
}

// ---- Number to text -------------------------------------------------------------------

std::string& KUUtoa(unsigned int value, std::string& text, unsigned int base) {
    // A base outside 2 to 36 leaves text unchanged.
    if (!IsValidBase(base)) return text;
    const size_t at = text.size();
    do {
        // Each digit is inserted at the old end of text, in front of the digits already inserted.
        // The number therefore reads most significant first after the existing text. For 26 in
        // base 16, 'A' goes in first, then '1' before it, giving "1A".
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), DigitChar(value % base));
        value /= base;
    } while (value != 0);
    return text;
}

KCFixedStringBase& KUUtoa(unsigned int value, KCFixedStringBase& text, unsigned int base) {
    if (!IsValidBase(base)) return text;
    // 40 bytes covers the 32 digits of the largest unsigned int in base 2.
    char digits[40];
    size_t n = 0;
    do {
        digits[n++] = DigitChar(value % base);
        value /= base;
    } while (value != 0);
    KCFixedString<63> number;
    while (n > 0) number << digits[--n];
    text << number;
    return text;
}

std::string& KULtoa(int value, std::string& text, unsigned int base) {
    unsigned int magnitude = static_cast<unsigned int>(value);
    if (value < 0) {
        text += '-';
        // Negating in unsigned arithmetic keeps the most negative int exact: 0u - 2147483648u is
        // 2147483648u.
        magnitude = 0u - magnitude;
    }
    return KUUtoa(magnitude, text, base);
}

KCFixedStringBase& KULtoa(int value, KCFixedStringBase& text, unsigned int base) {
    unsigned int magnitude = static_cast<unsigned int>(value);
    if (value < 0) {
        text << "-";
        magnitude = 0u - magnitude;
    }
    return KUUtoa(magnitude, text, base);
}

// ---- Text checks and copies -----------------------------------------------------------

void KUSafeStrcpy(char* destination, const char* source, unsigned int size) {
    // Only sizes 1 to 255 are accepted. Any other size, or a null pointer, copies nothing.
    if (destination == nullptr || source == nullptr || size < 1 || size > 255) return;
    std::strncpy(destination, source, size);
    // strncpy leaves no terminator when the source is too long. Forcing one keeps at most size-1
    // bytes, so "abcdef" with size 4 becomes "abc".
    destination[size - 1] = 0;
}

#if KV_BUILD == 15
bool KUIsAcceptableCharacters(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Only printable ASCII, from space to '~', is accepted. Tabs, line ends and every byte at
        // or above 0x80 (so any non-ASCII UTF-8) are refused.
        if (u < 0x20 || u > 0x7E) return false;
    }
    return true;
}
#else
int KUIsAcceptableCharacters(const char* text) {
    // A null text counts as acceptable.
    if (text == nullptr) return eNoErr;
    for (const char* p = text; *p; ++p) {
        const auto u = static_cast<unsigned char>(*p);
        if (u < 0x20 || u > 0x7E) return kUnacceptableCharacters;
    }
    return eNoErr;
}
#endif

void stringRemoveNonAlphaNum(char* text) {
    if (text == nullptr) return;
    // The text is compacted in place. The write position never passes the read position, so no
    // byte is overwritten before it is read. "a-b 1" becomes "ab1".
    char* out = text;
    for (const char* p = text; *p; ++p) {
        const auto u = static_cast<unsigned char>(*p);
        const bool alnum = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (alnum) *out++ = *p;
    }
    *out = 0;
}

bool IsValidGUID(const std::string& text) {
    // The text must be exactly five hexadecimal groups of 8, 4, 4, 4 and 12, with hyphens between
    // them and no braces or blanks. Either letter case is accepted.
    return WholeMatch(text,
                      "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
}

bool IsValidKorvelURL(const std::string& text) {
    // The whole text must be: scheme and host prefix (a regular expression), the domain,
    // an optional port, then the end of the text or '/' and any characters but line
    // ends. So the host ends at the domain: a host that merely begins with the domain
    // ("korvelaudio.com.example.net") is refused. Only the short part before the domain
    // goes through the regular expression; the path, which may be long, is checked by
    // hand, so no text can exhaust the matcher's stack.
    // A host prefix is a label of its own: it ends in a literal '.', so that look-alike
    // hosts such as "akorvelaudio.com" or "testkorvelaudio.com" are refused.
#if KV_BUILD == 15
    const char* prefixPattern = "https://(?:(?:dev|www|test)[0-9]*\\.)?";
#else
    const char* prefixPattern = "(?:http|https)://(?:www\\.)?";
#endif
    // Only occurrences of the domain starting within this many bytes are tried, which bounds the
    // text that the regular expression must match.
    constexpr size_t kLongestPrefix = 4096;
    const std::string domain = kKorvelWebDomain;
    // Each occurrence is tried in turn, since an earlier one may fail the port, path or prefix
    // check while a later one passes.
    for (size_t at = text.find(domain); at != std::string::npos && at <= kLongestPrefix;
         at = text.find(domain, at + 1)) {
        size_t end = at + domain.size();
        if (end < text.size() && text[end] == ':') {
            size_t digits = end + 1;
            while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
            // A port is taken only when at least one digit follows the ':'. A bare ':' leaves end
            // on it, and the '/' test then refuses it.
            if (digits > end + 1) end = digits;
        }
        if (end < text.size()) {
            if (text[end] != '/') continue;
            // A line end anywhere after the host refuses this occurrence.
            if (text.find_first_of("\r\n", end) != std::string::npos) continue;
        }
        if (WholeMatch(text.substr(0, at), prefixPattern)) return true;
    }
    return false;
}

// ---- Names and shortening -------------------------------------------------------------

void FormatShortName(size_t maxLength, std::string& name) {
    // 1, 2: names that already fit are left alone.
    if (maxLength >= CountChars(name)) return;

    // 3: word abbreviations.
    ApplyAbbreviations(kNameAbbreviations, name);

    // 4: separators from the front; the byte that moves into a removed one's place is
    // not examined.
    for (size_t pos = 0; pos < name.size(); ++pos) {
        // Step 1 compares characters, but from here on byte lengths are compared, so multi-byte
        // names are shortened further than their character count alone needs.
        if (IsSeparator(name[pos])) name.erase(pos, 1);
        if (name.size() <= maxLength) break;
    }

    // 5: vowels from the back; a leading vowel stays. The rest is taken up to its byte
    // length, so a multi-byte character is never cut and no tail is lost.
    if (!name.empty() && IsVowel(name[0])) {
        // The rest gets one byte less of room to make up for the kept first character.
        std::string rest = name.substr(1);
        RemoveVowelsFromBack(rest, maxLength > 0 ? maxLength - 1 : 0);
        name.resize(1);
        name += rest;
    } else {
        RemoveVowelsFromBack(name, maxLength);
    }

    // 6: cut in the middle.
    ShortenStringInMiddle(maxLength, name);
}

// The name is shortened, then padded with spaces. Both length tests count bytes except the first
// test in FormatShortName, which counts characters.
void FormatFixedName(size_t maxLength, std::string& name) {
    FormatShortName(maxLength, name);
    FormatLongName(maxLength, name);
}

void FormatLongName(size_t maxLength, std::string& name) {
    // Only names shorter than maxLength bytes are padded; a longer name is left as it is.
    if (name.size() < maxLength) name.append(maxLength - name.size(), ' ');
}

int StrShortenWithMdlDots(size_t maxLength, std::string& text, size_t minLength) {
    // The size check comes first, so when maxLength is below minLength, eValueWrongSize is
    // returned and text is left unchanged.
    if (maxLength < minLength) return eValueWrongSize;
    if (text.size() <= maxLength || maxLength < 2) return eNoErr;
    // Two bytes are kept for the "..". For maxLength 7, "abcdefghij" keeps 2 bytes in front and 3
    // behind, giving "ab..hij". Lengths are bytes, so a multi-byte character can be split.
    const size_t head = (maxLength - 2) / 2;
    const size_t tail = maxLength - 2 - head;
    text = text.substr(0, head) + ".." + text.substr(text.size() - tail);
    return eNoErr;
}

// ---- Four-character codes -------------------------------------------------------------

namespace {

bool IsAlnumAscii(unsigned c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

unsigned char StepCharacter(unsigned char c, int steps) {
    unsigned v = c;
    if (steps > 0) {
        for (int i = 0; i < steps; ++i) {
            do {
                // Forward steps cycle through 32 to 127 and skip anything not alphanumeric. So 'z'
                // goes on to '0', and '9' goes on to 'A'.
                v = (v >= 127) ? 32 : v + 1;
            } while (!IsAlnumAscii(v));
        }
    } else {
        // steps is widened before negation, so the most negative int is negated without overflow.
        for (int i = 0; i < -static_cast<long long>(steps); ++i) {
            // Backward steps jump over the gaps between the three alphanumeric runs: '0' to 'z',
            // 'A' to '9', and 'a' to 'Z'.
            if (v == '0')
                v = 'z';
            else if (v == 'A')
                v = '9';
            else if (v == 'a')
                v = 'Z';
            else
                v = (v - 1) & 0xFF;
        }
    }
    return static_cast<unsigned char>(v);
}

}  // namespace

KCFourCC OffsetOSTypeAlphanumerically(KCFourCC code, int steps) {
    // Every one of the four characters is stepped by the same amount, each independently and with
    // no carry between them.
    for (unsigned int index = 0; index < 4; ++index)
        code = OffsetOSTypeAlphanumerically(code, index, steps);
    return code;
}

KCFourCC OffsetOSTypeAlphanumerically(KCFourCC code, unsigned int index, int steps) {
    if (index > 3 || steps == 0) return code;
    const uint32_t value = static_cast<uint32_t>(code);
    // Index 0 is the most significant byte, the first character of the code.
    const unsigned shift = 8 * (3 - index);
    const auto c = static_cast<unsigned char>((value >> shift) & 0xFF);
    const uint32_t stepped = StepCharacter(c, steps);
    // Only the selected byte is replaced; the other three keep their values.
    return KCFourCC((value & ~(0xFFu << shift)) | (stepped << shift));
}

#if KV_BUILD == 15
// ---- Build 15 only --------------------------------------------------------------------

namespace {

// A linear search with exact comparison, so the cost grows with the number of taken names.
bool IsTaken(std::string_view name, const std::vector<std::string_view>& takenNames) {
    for (const std::string_view t : takenNames)
        if (t == name) return true;
    return false;
}

// One step of making a name unique: the trailing number of text (the digits after its
// last non-digit) plus one, or " 1". Returns where the name is cut (the new size before
// the suffix) and the suffix.
size_t NextUniqueSuffix(std::string_view text, char* suffix, size_t room) {
    // start backs up over the trailing digits. A name made only of digits, or with none at the
    // end, gets " 1" appended instead.
    size_t start = text.size();
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
    if (start < text.size() && start > 0) {
        uint32_t number = 0;
        for (size_t i = start; i < text.size(); ++i)
            number = number * 10u + static_cast<uint32_t>(text[i] - '0');
        // "Track 9" gives cut 6 and suffix "10", making "Track 10". The number is read modulo 2^32
        // and printed as an int.
        std::snprintf(suffix, room, "%i", static_cast<int>(number + 1u));
        return start;
    }
    std::snprintf(suffix, room, " 1");
    return text.size();
}

}  // namespace

bool MakeNameUnique(KCFixedStringBase& name, const std::vector<std::string_view>& takenNames) {
    bool changed = false;
    // There are at most takenNames.size()+1 rounds, so the loop always ends. The result is true
    // when the name was changed, even if the last name is still taken.
    for (size_t round = 0; round <= takenNames.size(); ++round) {
        if (!IsTaken(std::string_view(name), takenNames)) break;
        char suffix[16];
        // Each round builds on the previous result: with "A" and "A 1" taken, "A" becomes "A 1"
        // and then "A 2".
        const size_t cut = NextUniqueSuffix(std::string_view(name), suffix, sizeof suffix);
        name.resize(cut);
        name.append(suffix);
        changed = true;
    }
    return changed;
}

bool MakeNameUnique(std::string_view source, fixed::fstring_base<0, char>& name,
                    const std::vector<std::string_view>& takenNames) {
    // The source is copied into name first, and the same suffix loop as above then runs on the
    // copy.
    name.clear();
    name.append(source);
    bool changed = false;
    for (size_t round = 0; round <= takenNames.size(); ++round) {
        if (!IsTaken(name.sv(), takenNames)) break;
        char suffix[16];
        const size_t cut = NextUniqueSuffix(name.sv(), suffix, sizeof suffix);
        name.set_new_size(cut);
        name.append(std::string_view(suffix));
        changed = true;
    }
    return changed;
}

size_t CountUTF8Chars(const char* text) {
    if (text == nullptr) return 0;
    // Only characters before the first invalid byte are counted.
    return Utf8Boundaries(text, std::strlen(text)).size() - 1;
}

bool IsValidUTF8String(const char* text, size_t length) {
    // An empty range is valid even when text is null.
    if (length == 0) return true;
    if (text == nullptr) return false;
    size_t pos = 0;
    while (pos < length) {
        const size_t n = Utf8CharLength(text + pos, text + length);
        // A zero byte inside the range also fails, since Utf8CharLength returns 0 for it.
        if (n == 0) return false;
        pos += n;
    }
    return true;
}

void SplitUTF8StringInHalf(const char* source, char* first, char* second) {
    if (source == nullptr || first == nullptr || second == nullptr) return;
    const size_t length = std::strlen(source);
    const std::vector<size_t> b = Utf8Boundaries(source, length);
    // The cut falls at the character boundary with index count/2, so for 5 characters first gets 2
    // and second gets 3. Bytes after an invalid byte all go to second. first needs room for cut+1
    // bytes and second for length-cut+1.
    const size_t cut = b[(b.size() - 1) / 2];
    std::memmove(first, source, cut);
    first[cut] = 0;
    std::memmove(second, source + cut, length - cut);
    second[length - cut] = 0;
}

void RemoveFirstUTF8Char(char* text) {
    if (text == nullptr) return;
    const size_t length = std::strlen(text);
    const size_t n = Utf8CharLength(text, text + length);
    if (n == 0) return;
    // The terminator is moved along with the rest of the text. A text that does not start with a
    // valid character is left unchanged.
    std::memmove(text, text + n, length - n + 1);
}

void RemoveLastUTF8Char(char* text) {
    if (text == nullptr) return;
    const std::vector<size_t> b = Utf8Boundaries(text, std::strlen(text));
    if (b.size() < 2) return;
    // The cut is at the start of the last valid character, so any bytes after it, including bytes
    // that do not decode, are dropped as well.
    text[b[b.size() - 2]] = 0;
}

void AbbreviateAudioIONames(std::string& name) {
    // Order matters here: "Mic/Line" comes before "Line" and "Mic", so it becomes "ML" and not
    // "Mic/LN".
    static constexpr Abbreviation kAudioIO[] = {
        {"Mic/Line", "ML"}, {"Line", "LN"},     {"Mic", "MC"},    {"ASIO", "AS"},   {"Core Audio", "CA"},
        {"AES", "AE"},      {"Phones", "PH"},   {"MADI", "MD"},   {"EXP", "EX"},    {"ML/DI", "MI"},
        {"Recorder", "RC"}, {"ADAT", "AD"},     {"Player", "PB"},
    };
    ApplyAbbreviations(kAudioIO, name);
}
#endif

KV_END_NAMESPACE
