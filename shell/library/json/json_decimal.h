// shell/library/json/json_decimal.h: correctly rounded conversion of a decimal significand and exponent to a double.
//
// The parser gathers a number's digits into a 64-bit significand w and a decimal exponent q
// while it scans them (up to 19 digits, so that w is exact); reading the number then turns
// w x 10^q into the nearest double without looking at the text again. Exact products of at
// most 2^53 and a power of ten up to 10^22 are one floating multiplication or division
// (Clinger's fast path); every other value goes through a 64 x 128-bit product with a
// table of powers of five (the Eisel-Lemire method), which decides the rounding for all but
// a vanishing few inputs. Those few, and texts of more than 19 digits, are converted from
// their text by the caller.
#pragma once
#include <cstdint>
#include <cstddef>
#include <cstring>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace jsonland {
namespace detail {

/// max_exact_digits: the most decimal digits whose value a 64-bit significand always holds.
inline constexpr int max_exact_digits = 19;

/// decimal_to_double: the double nearest to w x 10^q, ties to the even one, negated when
/// negative (a zero w gives -0 then); values past the largest double give infinity, values
/// below half the smallest subnormal give zero. Returns false, and leaves out alone, when
/// the products cannot decide the rounding: the caller then converts the number's text.
bool decimal_to_double(uint64_t w, int64_t q, bool negative, double& out) noexcept;

/// eight_digits: the value of eight decimal digits, the first in the lowest byte of v, each
/// byte already less '0'; bytes of value 0 count as leading zeros.
inline uint32_t eight_digits(uint64_t v) noexcept {
    v = v * 10 + (v >> 8);  // pairs of digits in every other byte
    v = (((v & 0x000000FF000000FFull) * 0x000F424000000064ull) +
         (((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >> 32;
    return static_cast<uint32_t>(v);
}

/// non_digit_bytes: non-zero bits in every byte of v that is not an ASCII digit.
inline uint64_t non_digit_bytes(uint64_t v) noexcept {
    const uint64_t high = 0xF0F0F0F0F0F0F0F0ull;
    return ((v & high) | (((v + 0x0606060606060606ull) & high) >> 4)) ^ 0x3333333333333333ull;
}

inline constexpr uint64_t kPowersOfTen[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

/// gather_digits: the first byte in [s, last) that is not a digit; the digits stepped over are
/// appended to w (w x 10^n + their value; it wraps past 19 digits, which the caller counts).
/// Eight at a time while eight bytes are left: a group that ends early is shifted so that the
/// bytes after its digits drop out and zeros lead in their place. Fewer than eight bytes left
/// are read as the last eight bytes of the text, begin to last, when it has as many, with the
/// bytes before s masked off.
inline const char* gather_digits(const char* s, const char* last, const char* begin, uint64_t& w) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t kZeros = 0x3030303030303030ull;
    while (last - s >= 8) {
        uint64_t v;
        std::memcpy(&v, s, 8);
        const uint64_t values = v - kZeros;  // borrows reach only bytes after a non-digit
        const uint64_t other = non_digit_bytes(v);
        if (!other) {
            w = w * 100000000u + eight_digits(values);
            s += 8;
            continue;
        }
        const unsigned n = static_cast<unsigned>(__builtin_ctzll(other)) >> 3;  // the digits before it
        if (n) w = w * kPowersOfTen[n] + eight_digits(values << (64 - 8 * n));
        return s + n;
    }
    if (s < last && last - begin >= 8) {
        const unsigned left = static_cast<unsigned>(last - s);  // 1 to 7: the top bytes of the word
        uint64_t v;
        std::memcpy(&v, last - 8, 8);
        const uint64_t keep = ~uint64_t(0) << (8 * (8 - left));
        const uint64_t other = non_digit_bytes(v) & keep;
        const unsigned n = other ? (static_cast<unsigned>(__builtin_ctzll(other)) >> 3) - (8 - left) : left;
        if (n) {
            const uint64_t values = (v & keep) - (kZeros & keep);  // the bytes before s stay 0
            w = w * kPowersOfTen[n] + eight_digits(values << (8 * (left - n)));
        }
        return s + n;
    }
#endif
    while (s < last && static_cast<unsigned char>(*s - '0') < 10) {
        w = w * 10 + static_cast<unsigned>(*s - '0');
        ++s;
    }
    return s;
}

/// number_text_to_double: the value of text when it is a JSON number as a whole (an optional
/// '-', an integer part without leading zeros, an optional fraction and exponent) of at most
/// 19 digits, a lone leading "0" not counted: gathers its digits and converts them with
/// decimal_to_double. Returns false, leaving out alone, for any other text and when the
/// conversion cannot decide; the caller then converts the text by other means.
bool number_text_to_double(const char* text, size_t size, double& out) noexcept;

}  // namespace detail
}  // namespace jsonland
KV_END_NAMESPACE
