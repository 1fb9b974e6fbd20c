// foundation/KUArrayText.cpp: number lists to text and back.
#include "foundation/KUArrayText.h"

#include <cstdio>
#include <type_traits>

#include "foundation/KTErrCodes.h"

KV_BEGIN_NAMESPACE

namespace {

// Routes on per_line: 0 gives one unbroken joined line, and any other value hands off to
// JoinStringsWithLineBreaks. The texts are appended to out; nothing in out is cleared.
void Join(const std::vector<KCFixedString<31>>& texts, const char* separator, std::string& out,
          size_t per_line) {
    if (per_line == 0)
        JoinStrings(texts, separator, out);
    else
        JoinStringsWithLineBreaks(texts, separator, out, per_line);
}

// Formats an integer in decimal without locale or printf. It collects the digits least significant
// first, then copies them back in reverse. For example, -45 collects '5','4' and yields "-45".
template <typename T>
KCFixedString<31> IntText(T value) {
    using U = std::make_unsigned_t<T>;
    // 32 bytes is more than the 20 digits of the largest 64-bit value.
    char digits[32];
    size_t n = 0;
    U magnitude = static_cast<U>(value);
    const bool negative = std::is_signed_v<T> && value < 0;
    // Negating in the unsigned type keeps the most negative value exact. For signed char -128,
    // magnitude is 128 as unsigned char, and 0 - 128 cast back to unsigned char is again 128, so
    // no signed overflow occurs.
    if (negative) magnitude = static_cast<U>(U(0) - magnitude);
    do {
        // The do-while emits one digit even for 0, so 0 becomes "0" and not an empty text.
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude = static_cast<U>(magnitude / 10);
    } while (magnitude != 0);
    KCFixedString<31> text;
    if (negative) text << '-';
    while (n > 0) text << digits[--n];
    return text;
}

bool IsDigitOrSign(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-'; }

}  // namespace

template <typename T>
void FloatArrayToString(const T* values, size_t count, const char* separator, std::string& out,
                        size_t per_line) {
    // One fixed text per value is built first, then all are joined in one pass. reserve avoids
    // regrowth for count entries.
    std::vector<KCFixedString<31>> texts;
    texts.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char buffer[32];
        // 32 bytes holds any double at 20 significant digits, sign and exponent included. The
        // float is widened, so the printed digits are those of the exact double value.
        std::snprintf(buffer, sizeof buffer, "%.20g", static_cast<double>(values[i]));
        texts.emplace_back(buffer, nullptr);
    }
    Join(texts, separator, out, per_line);
}

template <typename T>
void FloatVectorToString(const std::vector<T>& values, const char* separator, std::string& out,
                         size_t per_line) {
    FloatArrayToString(values.data(), values.size(), separator, out, per_line);
}

template <typename T>
void IntArrayToString(const T* values, size_t count, const char* separator, std::string& out,
                      size_t per_line) {
    std::vector<KCFixedString<31>> texts;
    texts.reserve(count);
    // The integer types go through IntText, not snprintf.
    for (size_t i = 0; i < count; ++i) texts.push_back(IntText(values[i]));
    Join(texts, separator, out, per_line);
}

template <typename T>
void IntVectorToString(const std::vector<T>& values, const char* separator, std::string& out,
                       size_t per_line) {
    IntArrayToString(values.data(), values.size(), separator, out, per_line);
}

void JoinStrings(const std::vector<KCFixedString<31>>& items, const char* separator, std::string& out) {
    // A null separator joins the items with nothing between them.
    const char* sep = separator ? separator : "";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += sep;
        out += items[i].c_str();
    }
}

void JoinStringsWithLineBreaks(const std::vector<KCFixedString<31>>& items, const char* separator,
                               std::string& out, size_t per_line) {
    const char* sep = separator ? separator : "";
    size_t n = 0;
    for (const KCFixedString<31>& item : items) {
        // n counts the items already on the current line. 0 means a new line starts, and its first
        // item gets no separator before it.
        if (n == 0) {
            out += item.c_str();
            n = 1;
        } else {
            out += sep;
            out += item.c_str();
            // Once a line holds per_line items, a line feed ends it. Since n is 1 after the first
            // item, per_line 1 and 2 both put two items on a line.
            if (n + 1 < per_line) {
                ++n;
            } else {
                out += '\n';
                n = 0;
            }
        }
    }
    // When the last line was exactly full, the loop has just appended a line feed. It is removed
    // so the text never ends in one. For 4 items with per_line 2 the result is "a,b\nc,d".
    if (!items.empty() && n == 0 && !out.empty() && out.back() == '\n') out.pop_back();
}

// Built for scanning a list item by item: end is where the next call should start. For "12, -3",
// the first call gives 12 with end at '-', and a call from there gives -3 with end at the
// terminator.
template <typename T>
int str_to_int(const char* text, const char*& end, T& value) {
    value = 0;
    end = text;
    if (text == nullptr) return eNotANumber;
    const char* p = text;
    while (*p && !IsDigitOrSign(*p)) ++p;
    bool negative = false;
    // Every sign in a run is consumed, and each '-' flips the result, so "--5" reads as 5.
    while (*p == '+' || *p == '-') {
        if (*p == '-') negative = !negative;
        ++p;
    }
    using U = std::make_unsigned_t<T>;
    U acc = 0;
    bool digits = false;
    while (*p >= '0' && *p <= '9') {
        // The accumulator wraps modulo the range of the unsigned type, so too many digits give a
        // wrapped value and no error.
        acc = static_cast<U>(acc * 10u + static_cast<U>(*p - '0'));
        digits = true;
        ++p;
    }
    while (*p && !IsDigitOrSign(*p)) ++p;
    end = p;
    if (!digits) return eNotANumber;
    // The negation is done in the unsigned type and then narrowed to T, so a negative result wraps
    // the same way as the digits do.
    value = static_cast<T>(negative ? static_cast<U>(U(0) - acc) : acc);
    return eNoErr;
}

template void FloatArrayToString<float>(const float*, size_t, const char*, std::string&, size_t);
template void FloatArrayToString<double>(const double*, size_t, const char*, std::string&, size_t);
template void FloatVectorToString<float>(const std::vector<float>&, const char*, std::string&, size_t);
template void FloatVectorToString<double>(const std::vector<double>&, const char*, std::string&, size_t);
template void IntArrayToString<signed char>(const signed char*, size_t, const char*, std::string&, size_t);
template void IntArrayToString<short>(const short*, size_t, const char*, std::string&, size_t);
template void IntArrayToString<int>(const int*, size_t, const char*, std::string&, size_t);
template void IntArrayToString<unsigned int>(const unsigned int*, size_t, const char*, std::string&, size_t);
template void IntArrayToString<long long>(const long long*, size_t, const char*, std::string&, size_t);
template void IntVectorToString<signed char>(const std::vector<signed char>&, const char*, std::string&, size_t);
template void IntVectorToString<short>(const std::vector<short>&, const char*, std::string&, size_t);
template void IntVectorToString<int>(const std::vector<int>&, const char*, std::string&, size_t);
template void IntVectorToString<unsigned int>(const std::vector<unsigned int>&, const char*, std::string&, size_t);
template void IntVectorToString<long long>(const std::vector<long long>&, const char*, std::string&, size_t);
template int str_to_int<signed char>(const char*, const char*&, signed char&);
template int str_to_int<short>(const char*, const char*&, short&);
template int str_to_int<int>(const char*, const char*&, int&);

KV_END_NAMESPACE
