// platform/Text.h: UTF-8 and UTF-16 conversion, the layer's only code page.
//
// Every Windows code page (ANSI, OEM, file system) is UTF-8 here, and UTF-16 text is
// char16_t. The conversions never throw: malformed input is replaced by U+FFFD and
// reported through the result, so callers decide whether a lossy text is an error.
#pragma once
#include <string>
#include <string_view>

namespace kvplat {

/// Utf8ToUtf16: out = text in UTF-16. True when text was well-formed UTF-8; false when
/// some bytes were malformed (each replaced by U+FFFD). out is always written. [any thread]
bool Utf8ToUtf16(std::string_view text, std::u16string& out);

/// Utf16ToUtf8: out = text in UTF-8. True when text was well-formed UTF-16; false when
/// it held an unpaired surrogate (replaced by U+FFFD). out is always written. [any thread]
bool Utf16ToUtf8(std::u16string_view text, std::string& out);

}  // namespace kvplat
