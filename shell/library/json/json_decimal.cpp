// shell/library/json/json_decimal.cpp: decimal significand and exponent to the nearest double.
#include "shell/library/json/json_decimal.h"

#include <cfloat>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shell/library/json/json_pow5_table.h"

KV_BEGIN_NAMESPACE
namespace jsonland {
namespace detail {

namespace {

struct product128 {
    uint64_t high;
    uint64_t low;
};

inline product128 multiply(uint64_t a, uint64_t b) noexcept {
#if defined(__SIZEOF_INT128__)
    __extension__ using wide = unsigned __int128;
    const wide r = static_cast<wide>(a) * b;
    return {static_cast<uint64_t>(r >> 64), static_cast<uint64_t>(r)};
#else
    const uint64_t a_lo = static_cast<uint32_t>(a), a_hi = a >> 32;
    const uint64_t b_lo = static_cast<uint32_t>(b), b_hi = b >> 32;
    const uint64_t lo_lo = a_lo * b_lo, hi_lo = a_hi * b_lo, lo_hi = a_lo * b_hi, hi_hi = a_hi * b_hi;
    const uint64_t cross = (lo_lo >> 32) + static_cast<uint32_t>(hi_lo) + lo_hi;
    return {hi_hi + (hi_lo >> 32) + (cross >> 32), (cross << 32) | static_cast<uint32_t>(lo_lo)};
#endif
}

inline double from_bits(uint64_t bits) noexcept {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

constexpr int kMantissaBits = 52;
constexpr uint64_t kSign = uint64_t(1) << 63;
constexpr uint64_t kInfinity = uint64_t(0x7FF) << kMantissaBits;

// The powers of ten that a double holds exactly.
constexpr double kExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// to_double: decimal_to_double, inline in the text conversion below.
inline bool to_double(uint64_t w, int64_t q, bool negative, double& out) noexcept {
    const uint64_t sign = negative ? kSign : 0;
#if FLT_EVAL_METHOD == 0
    // Both operands exact and one rounding: the result is the nearest double.
    if (w <= (uint64_t(1) << 53) && q >= -22 && q <= 22) {
        double v = static_cast<double>(w);
        v = q < 0 ? v / kExactPowers[-q] : v * kExactPowers[q];
        out = negative ? -v : v;
        return true;
    }
#endif
    if (w == 0 || q < pow5_smallest) {  // below half the smallest subnormal (w < 2^64)
        out = from_bits(sign);
        return true;
    }
    if (q > pow5_largest) {  // w >= 1: past the largest double
        out = from_bits(sign | kInfinity);
        return true;
    }
    const int e10 = static_cast<int>(q);
    const int lz = __builtin_clzll(w);
    w <<= lz;
    // w x 5^q to 64 bits and a little more: the first product gives the high word; when its
    // bits below the 55 that matter are all ones, a carry from the low half could still reach
    // them, so the second word of the power is multiplied in.
    const uint64_t* power = &pow5_128[2 * (e10 - pow5_smallest)];
    product128 p = multiply(w, power[0]);
    if ((p.high & 0x1FF) == 0x1FF) {
        const product128 second = multiply(w, power[1]);
        p.low += second.high;
        if (second.high > p.low) ++p.high;
    }
    // Still all ones below: the truncated power may be off by enough to change the rounding,
    // except where 5^q is exact in 128 bits or the error provably stays below it.
    if (p.low == ~uint64_t(0) && (e10 < -27 || e10 > 55)) return false;

    const int upper = static_cast<int>(p.high >> 63);
    const int shift = upper + 64 - kMantissaBits - 3;
    uint64_t mantissa = p.high >> shift;  // 54 bits: the 53 of the result and one to round on
    // The binary exponent: floor(q x log2(10)) + 63 for the product's scale, biased.
    int power2 = (((152170 + 65536) * e10) >> 16) + 63 + upper - lz + 1023;
    if (power2 <= 0) {  // a subnormal, or zero
        if (-power2 + 1 >= 64) {
            out = from_bits(sign);
            return true;
        }
        mantissa >>= -power2 + 1;
        mantissa += mantissa & 1;
        mantissa >>= 1;
        // Rounding up may have reached the smallest normal: its exponent field is then 1,
        // which is the bit the mantissa now holds at position 52.
        out = from_bits(sign | mantissa);
        return true;
    }
    // Exactly halfway between two doubles (possible only where 5^q is exact in the product):
    // round to the even one, i.e. down when the kept bits end in a 1 below the halfway bit.
    if (p.low <= 1 && e10 >= -4 && e10 <= 23 && (mantissa & 3) == 1 && (mantissa << shift) == p.high)
        mantissa &= ~uint64_t(1);
    mantissa += mantissa & 1;
    mantissa >>= 1;
    if (mantissa >= (uint64_t(2) << kMantissaBits)) {  // rounded up to the next power of two
        mantissa = uint64_t(1) << kMantissaBits;
        ++power2;
    }
    mantissa &= ~(uint64_t(1) << kMantissaBits);
    if (power2 >= 0x7FF) {
        out = from_bits(sign | kInfinity);
        return true;
    }
    out = from_bits(sign | (static_cast<uint64_t>(power2) << kMantissaBits) | mantissa);
    return true;
}

constexpr uint64_t kZeros = 0x3030303030303030ull;

inline bool is_digit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

// The powers of ten up to 10^19, which scale the digits gathered so far.
constexpr uint64_t kScale[20] = {1ull,
                                 10ull,
                                 100ull,
                                 1000ull,
                                 10000ull,
                                 100000ull,
                                 1000000ull,
                                 10000000ull,
                                 100000000ull,
                                 1000000000ull,
                                 10000000000ull,
                                 100000000000ull,
                                 1000000000000ull,
                                 10000000000000ull,
                                 100000000000000ull,
                                 1000000000000000ull,
                                 10000000000000000ull,
                                 100000000000000000ull,
                                 1000000000000000000ull,
                                 10000000000000000000ull};

// digits_end: the first byte in [s, last) that is not a digit, eight bytes at a time; fewer
// than eight left are read as the last eight bytes of [begin, last) when there are as many.
inline const char* digits_end(const char* s, const char* last, const char* begin) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (last - s >= 8) {
        uint64_t v;
        std::memcpy(&v, s, 8);
        const uint64_t other = non_digit_bytes(v);
        if (other) return s + (__builtin_ctzll(other) >> 3);
        s += 8;
    }
    if (s < last && last - begin >= 8) {
        uint64_t v;
        std::memcpy(&v, last - 8, 8);
        const uint64_t other = non_digit_bytes(v) & (~uint64_t(0) << (8 * (8 - (last - s))));
        return other ? last - 8 + (__builtin_ctzll(other) >> 3) : last;
    }
#endif
    while (s < last && is_digit(*s)) ++s;
    return s;
}

#if defined(__SSE2__)
// sixteen_digits: the value of the n digits (n at most 16) that end at end, read as the sixteen
// bytes before end with those before the digits dropped (so that zeros lead in their place).
inline uint64_t sixteen_digits(const char* end, size_t n) noexcept {
    alignas(16) static constexpr unsigned char kKeep[32] = {0,    0,    0,    0,    0,    0,    0,    0,
                                                            0,    0,    0,    0,    0,    0,    0,    0,
                                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + n));
    const __m128i t = _mm_and_si128(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), keep);
    // Each 16-bit lane holds two digits, the first in its low byte: 10 x first + second.
    const __m128i pairs = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(t, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
                                        _mm_srli_epi16(t, 8));
    const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));  // 100 x first + second pair
    const __m128i packed = _mm_packs_epi32(quads, quads);
    const __m128i eights = _mm_madd_epi16(packed, _mm_set1_epi32(0x00012710));  // 10000 x first + second
    const uint32_t high = static_cast<uint32_t>(_mm_cvtsi128_si32(eights));
    const uint32_t low = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
    return uint64_t{high} * 100000000u + low;
}
#endif

// digits_value: the value of the digits [first, end) (at most 19 of them), read as one group
// ending at end when the text [begin, ...) reaches back far enough, else eight at a time.
inline uint64_t digits_value(const char* first, const char* end, const char* begin) noexcept {
    const size_t n = static_cast<size_t>(end - first);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (n <= 8 && end - begin >= 8) return word_digits(end, n);
#endif
#if defined(__SSE2__)
    if (n <= 16 && end - begin >= 16) return sixteen_digits(end, n);
#endif
    uint64_t w = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; end - first >= 8; first += 8) {
        uint64_t v;
        std::memcpy(&v, first, 8);
        w = w * 100000000u + eight_digits(v - kZeros);
    }
#endif
    for (; first < end; ++first) w = w * 10 + static_cast<unsigned>(*first - '0');
    return w;
}

}  // namespace

bool number_text_to_double(const char* text, size_t size, double& out) noexcept {
    const char* s = text;
    const char* const last = text + size;
    if (s == last) return false;
    const bool negative = *s == '-';
    s += negative;
    if (s == last) return false;
    uint64_t w = 0;
    size_t digits = 0;
    if (*s == '0') {
        ++s;
    } else if (*s >= '1' && *s <= '9') {
        const char* const first = s;
        s = digits_end(s, last, text);
        digits = static_cast<size_t>(s - first);
        if (digits > static_cast<size_t>(max_exact_digits)) return false;
        w = digits_value(first, s, text);
    } else {
        return false;
    }
    int64_t exponent = 0;
    if (s < last && *s == '.') {
        const char* const first = ++s;
        s = digits_end(s, last, text);
        const size_t n = static_cast<size_t>(s - first);
        if (n == 0 || digits + n > static_cast<size_t>(max_exact_digits)) return false;
        w = w * kScale[n] + digits_value(first, s, text);
        digits += n;
        exponent = -static_cast<int64_t>(n);
    }
    if (s < last && (*s == 'e' || *s == 'E')) {
        ++s;
        bool exponent_negative = false;
        if (s < last && (*s == '+' || *s == '-')) exponent_negative = *s++ == '-';
        if (s == last || !is_digit(*s)) return false;
        int64_t e = 0;
        do {
            if (e < 1000000000) e = e * 10 + (*s - '0');  // beyond this the value is 0 or infinite
            ++s;
        } while (s < last && is_digit(*s));
        exponent += exponent_negative ? -e : e;
    }
    if (s != last) return false;
    return to_double(w, exponent, negative, out);
}

bool fraction_text_to_double(const char* text, size_t integer_digits, size_t fraction_digits, double& out) noexcept {
    const bool negative = *text == '-';
    const char* const first = text + negative;
    const char* const point = first + integer_digits;
    const char* const end = point + 1 + fraction_digits;
    uint64_t whole;
    switch (integer_digits) {  // short integer parts, the common case, without a loop
        case 1: whole = static_cast<uint64_t>(first[0] - '0'); break;
        case 2: whole = static_cast<uint64_t>((first[0] - '0') * 10 + (first[1] - '0')); break;
        case 3: whole = static_cast<uint64_t>((first[0] - '0') * 100 + (first[1] - '0') * 10 + (first[2] - '0')); break;
        default: whole = digits_value(first, point, text); break;
    }
    const uint64_t w = whole * kScale[fraction_digits] + digits_value(point + 1, end, text);
    return to_double(w, -static_cast<int64_t>(fraction_digits), negative, out);
}

bool decimal_to_double(uint64_t w, int64_t q, bool negative, double& out) noexcept {
    return to_double(w, q, negative, out);
}

}  // namespace detail
}  // namespace jsonland
KV_END_NAMESPACE
