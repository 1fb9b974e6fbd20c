// shell/library/json/json_number_format.h: number formatting shared by the tree's dump and the JSON writer.
#pragma once
#include <cstddef>
#include <cstdio>
#include <limits>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace jsonland {
namespace detail {

/// longest_fixed_double: the longest text "%f" (or "%Lf" of a double's value) gives: a sign,
/// the 309 digits of the largest double, the point and six decimals. Integers ("%lli",
/// "%llu") are far shorter.
inline constexpr size_t longest_fixed_double = 1 + (std::numeric_limits<double>::max_exponent10 + 1) + 1 + 6;

/// number_buffer_size: the buffer every number is formatted into: room for the longest
/// number text, the terminating zero and one spare character, so that a number is never cut.
inline constexpr size_t number_buffer_size = longest_fixed_double + 2;

/// clamp_formatted: the length snprintf reported, cut to what the buffer holds (a guard: the
/// buffer holds every number text).
inline size_t clamp_formatted(int n) noexcept {
    if (n < 0) return 0;
    return static_cast<size_t>(n) < number_buffer_size - 1 ? static_cast<size_t>(n) : number_buffer_size - 2;
}

/// trim_float: drops the trailing zeros of a formatted floating value when a '.' lies among
/// all but its last character, leaving one zero after a final '.': "2.000000" -> "2.0",
/// "1.500000" -> "1.5". Texts shorter than 2 characters stay as they are. Returns the new
/// length; the text is not re-terminated.
inline size_t trim_float(const char* text, size_t n) noexcept {
    if (n < 2) return n;
    bool has_dot = false;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (text[i] == '.') {
            has_dot = true;
            break;
        }
    }
    if (!has_dot) return n;
    while (n > 0 && text[n - 1] == '0') --n;
    if (n > 0 && text[n - 1] == '.') ++n;  // keep one zero after the point
    return n;
}

}  // namespace detail
}  // namespace jsonland
KV_END_NAMESPACE
