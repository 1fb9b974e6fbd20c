// platform/Text.cpp: UTF-8 and UTF-16 conversion with refusal or repair of bad input.
#include "platform/Text.h"

#include <cstdint>
#include <new>

#include "platform/Errors.h"

namespace kvplat {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at text[i]. On success returns the code point and sets len to
// the number of bytes used. On failure returns -1 and sets len to the length of the
// maximal subpart of an ill-formed sequence (at least 1), which the caller replaces
// by one U+FFFD.
long DecodeUtf8(std::string_view text, size_t i, size_t& len) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        len = 1;
        return b0;
    }
    int need;
    char32_t cp;
    // Only the first continuation byte gets a narrowed range; later ones always take 0x80..0xBF.
    // For example, E0 needs A0..BF, so "E0 80 80" (an overlong U+0000) fails at the first
    // continuation with len 1.
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;  // no overlong forms
        if (b0 == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;  // nothing above U+10FFFF
    } else {
        len = 1;  // 0x80..0xC1, 0xF5..0xFF never start a character
        return -1;
    }
    size_t k = 1;
    for (int n = 0; n < need; ++n, ++k) {
        // A sequence cut off by the end of the text counts its lead byte and the valid
        // continuations read so far as one part: a trailing "E2 82" gives len 2 and so one U+FFFD.
        if (i + k >= text.size()) {
            len = k;
            return -1;
        }
        const auto b = static_cast<unsigned char>(text[i + k]);
        const unsigned char l = n == 0 ? lo : 0x80, h = n == 0 ? hi : 0xBF;
        // len = k stops before the offending byte, so it is decoded afresh as the start of the
        // next character: "E2 41" gives U+FFFD followed by 'A'.
        if (b < l || b > h) {
            len = k;
            return -1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    len = k;
    return static_cast<long>(cp);
}

// Code points above the BMP become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving 0xD800
// + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

bool Utf8ToUtf16(std::string_view text, std::u16string& out, InvalidInput invalid) noexcept {
    try {
        std::u16string result;
        // Each UTF-8 byte yields at most one UTF-16 unit (a four-byte sequence gives two), so the
        // input length is an upper bound.
        result.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            size_t len = 0;
            const long cp = DecodeUtf8(text, i, len);
            if (cp < 0) {
                if (invalid == InvalidInput::Refuse) {
                    SetLastError(kErrNoUnicodeTranslation);
                    return false;
                }
                AppendUtf16(result, kReplacement);
            } else {
                AppendUtf16(result, static_cast<char32_t>(cp));
            }
            i += len;
        }
        // The result is built locally and moved in only on success, which keeps out untouched on a
        // refusal or out-of-memory.
        out = std::move(result);
        return true;
    } catch (const std::bad_alloc&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

bool Utf16ToUtf8(std::u16string_view text, std::string& out, InvalidInput invalid) noexcept {
    try {
        std::string result;
        // A BMP unit can need three bytes, so this reservation is only a starting size and the
        // string may still grow.
        result.reserve(text.size() * 3 / 2);
        for (size_t i = 0; i < text.size(); ++i) {
            char32_t cp = text[i];
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF) {
                // A high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 +
                // (0x3D << 10) + 0x200 = 0x1F600, and i skips the low unit.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                if (invalid == InvalidInput::Refuse) {
                    SetLastError(kErrNoUnicodeTranslation);
                    return false;
                }
                cp = kReplacement;
            }
            AppendUtf8(result, cp);
        }
        out = std::move(result);
        return true;
    } catch (const std::bad_alloc&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

bool Utf8ToUtf16(std::string_view text, std::u16string& out) noexcept {
    // The refusing pass sets kErrNoUnicodeTranslation on ill-formed text; the saved value is put
    // back so this form never changes the last error.
    const uint32_t before = GetLastError();
    bool ok = Utf8ToUtf16(text, out, InvalidInput::Refuse);
    // The replacing pass runs only after a refusal and can fail only for lack of memory, in which
    // case out is emptied.
    if (!ok && !Utf8ToUtf16(text, out, InvalidInput::Replace))
        out.clear();  // out of memory
    SetLastError(before);
    return ok;
}

bool Utf16ToUtf8(std::u16string_view text, std::string& out) noexcept {
    const uint32_t before = GetLastError();
    bool ok = Utf16ToUtf8(text, out, InvalidInput::Refuse);
    if (!ok && !Utf16ToUtf8(text, out, InvalidInput::Replace))
        out.clear();
    SetLastError(before);
    return ok;
}

std::u16string ToUtf16(std::string_view text) noexcept {
    std::u16string out;
    // The result is ignored: after an allocation failure out was never assigned and the empty
    // string is returned.
    Utf8ToUtf16(text, out, InvalidInput::Replace);
    return out;
}

std::string ToUtf8(std::u16string_view text) noexcept {
    std::string out;
    Utf16ToUtf8(text, out, InvalidInput::Replace);
    return out;
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

}  // namespace kvplat
