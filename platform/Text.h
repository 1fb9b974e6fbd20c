// platform/Text.h: conversion between UTF-8 and UTF-16 text.
//
// UTF-16 is char16_t (wchar_t is 32 bits here). Every code page of the system (ANSI,
// OEM, file system) is UTF-8, so these two functions are the whole of the code-page
// service. Invalid input is either refused or repaired, as the caller asks.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kvplat {

/// What a conversion does with input that is not valid in its encoding.
enum class InvalidInput {
    Refuse,   // fail with kErrNoUnicodeTranslation (1113), output untouched
    Replace,  // put U+FFFD in place of each maximal ill-formed part and go on
};

/// Utf8ToUtf16: text (UTF-8 bytes, zero bytes included as characters) as UTF-16.
/// Ill-formed sequences (stray continuation bytes, overlong forms, surrogates encoded
/// in UTF-8, values above U+10FFFF, truncated sequences) are refused or replaced per
/// maximal subpart, as Unicode recommends and Python's "replace" handler does.
/// Returns true and assigns out; false with the last error set (out untouched) when
/// invalid is Refuse and the text is ill-formed. [any thread]
bool Utf8ToUtf16(std::string_view text, std::u16string& out, InvalidInput invalid) noexcept;

/// Utf16ToUtf8: text (UTF-16 code units) as UTF-8. An unpaired surrogate is refused
/// or replaced by U+FFFD. Same result convention as Utf8ToUtf16. [any thread]
bool Utf16ToUtf8(std::u16string_view text, std::string& out, InvalidInput invalid) noexcept;

/// Utf8ToUtf16: out = text in UTF-16, ill-formed parts replaced as above. True when
/// text was well-formed UTF-8; false when something was replaced. out is always
/// written; the last error is left alone. [any thread]
bool Utf8ToUtf16(std::string_view text, std::u16string& out) noexcept;

/// Utf16ToUtf8: out = text in UTF-8, unpaired surrogates replaced by U+FFFD. True when
/// text was well-formed UTF-16; false when something was replaced. out is always
/// written; the last error is left alone. [any thread]
bool Utf16ToUtf8(std::u16string_view text, std::string& out) noexcept;

/// Convenience forms that always replace and never fail (out of memory aside, which
/// gives an empty result). [any thread]
std::u16string ToUtf16(std::string_view text) noexcept;
std::string ToUtf8(std::u16string_view text) noexcept;

/// EqualsAsciiNoCase: the two texts are equal when ASCII letters are compared without
/// case (the comparison of registry key and value names); other bytes compare as they are.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b) noexcept;
/// AsciiLower: the ASCII letter in lower case; every other byte as it is.
inline char AsciiLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace kvplat
