// shell/library/json/json_decimal.h: correctly rounded conversion of decimal number texts to doubles.
//
// A number's text is read as a 64-bit significand w and a decimal exponent q (up to 19
// digits, so that w is exact; eight or sixteen digits at a time), and w x 10^q becomes the
// nearest double: exact products of at most 2^53 and a power of ten up to 10^22 are one
// floating multiplication or division (Clinger's fast path); every other value goes through
// a 64 x 128-bit product with a table of powers of five (the Eisel-Lemire method), which
// decides the rounding for all but a vanishing few inputs. Those few, texts of more than 19
// digits and texts that are not plain JSON numbers are left to the caller.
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

/// word_digits: the value of the n digits (1 to 8) that end at end, read as the eight bytes
/// before end (which must be readable) with those before the digits dropped, so that zeros
/// lead in their place. Little-endian only.
inline uint32_t word_digits(const char* end, size_t n) noexcept {
    constexpr uint64_t zeros = 0x3030303030303030ull;
    uint64_t v;
    std::memcpy(&v, end - 8, 8);
    const uint64_t keep = ~uint64_t(0) << (8 * (8 - n));  // the top n bytes
    return eight_digits((v & keep) - (zeros & keep));
}

/// non_digit_bytes: non-zero bits in every byte of v that is not an ASCII digit (a byte is a
/// digit when its high half is 3 and adding 6 keeps it so).
inline uint64_t non_digit_bytes(uint64_t v) noexcept {
    const uint64_t high = 0xF0F0F0F0F0F0F0F0ull;
    return ((v & high) | (((v + 0x0606060606060606ull) & high) >> 4)) ^ 0x3333333333333333ull;
}

/// fraction_text_to_double: as number_text_to_double for a text known to be an optional '-',
/// integer_digits digits, a '.' and fraction_digits digits, at most 19 digits in all.
bool fraction_text_to_double(const char* text, size_t integer_digits, size_t fraction_digits, double& out) noexcept;

/// number_text_to_double: the value of text when it is a JSON number as a whole (an optional
/// '-', an integer part without leading zeros, an optional fraction and exponent) of at most
/// 19 digits, a lone leading "0" not counted: gathers its digits and converts them with
/// decimal_to_double. Returns false, leaving out alone, for any other text and when the
/// conversion cannot decide; the caller then converts the text by other means.
bool number_text_to_double(const char* text, size_t size, double& out) noexcept;

}  // namespace detail
}  // namespace jsonland
KV_END_NAMESPACE
