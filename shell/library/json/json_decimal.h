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

/// number_text_to_double: the value of text when it is a JSON number as a whole (an optional
/// '-', an integer part without leading zeros, an optional fraction and exponent) of at most
/// 19 digits, a lone leading "0" not counted: gathers its digits and converts them with
/// decimal_to_double. Returns false, leaving out alone, for any other text and when the
/// conversion cannot decide; the caller then converts the text by other means.
bool number_text_to_double(const char* text, size_t size, double& out) noexcept;

}  // namespace detail
}  // namespace jsonland
KV_END_NAMESPACE
