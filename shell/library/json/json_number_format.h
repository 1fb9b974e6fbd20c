// shell/library/json/json_number_format.h: number formatting shared by the tree's dump and the JSON writer.
#pragma once
#include <cstddef>
#include <cstdio>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace jsonland {
namespace detail {

/// number_buffer_size: numbers are formatted into 127 characters plus the terminating zero.
inline constexpr size_t number_buffer_size = 128;

/// clamp_formatted: the length snprintf reported, cut to what the buffer holds.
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
