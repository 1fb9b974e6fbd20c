// Tests of the UTF-8 and UTF-16 conversion, against Python's codecs as a peer.
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/Errors.h"
#include "tests/platform/PythonPeer.h"

namespace {

using namespace kvplat;

std::string Hex(const void* data, size_t size) {
    static const char d[] = "0123456789abcdef";
    std::string out;
    auto p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(d[p[i] >> 4]);
        out.push_back(d[p[i] & 15]);
    }
    return out;
}

std::string Bytes(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// UTF-8 inputs, as hexadecimal bytes: valid text of every length, and every kind of
// ill-formed sequence.
const char* const kUtf8Cases[] = {
    "",                  // empty
    "41",                // A
    "00",                // a zero byte is a character
    "c3a9",              // é
    "e282ac",            // €
    "f09f9880",          // U+1F600, a surrogate pair in UTF-16
    "f48fbfbf",          // U+10FFFF
    "efbbbf41",          // byte-order mark kept as a character
    "ff",                // never valid
    "80",                // stray continuation byte
    "c0af",              // overlong '/'
    "c1bf",              // overlong
    "e080af",            // overlong three-byte form
    "eda080",            // UTF-8 for the surrogate D800
    "edbfbf",            // UTF-8 for DFFF
    "f4908080",          // above U+10FFFF
    "f5808080",          // lead byte out of range
    "c3",                // truncated at the end
    "e282",              // truncated three-byte sequence
    "f09f98",            // truncated four-byte sequence
    "e28241",            // truncated before an ASCII byte
    "41ff42c3a9e2",      // mixture
    "f09f9880f09f",      // valid then truncated
    "e0a080",            // smallest three-byte form
    "fe",                // never valid
};

// UTF-16 inputs, as hexadecimal little-endian code units.
const char* const kUtf16Cases[] = {
    "",              // empty
    "4100",          // A
    "0000",          // zero unit
    "e900",          // é
    "ac20",          // €
    "3dd800de",      // U+1F600 as a pair
    "ffdbffdf",      // U+10FFFF
    "00d8",          // lone high surrogate at the end
    "00dc",          // lone low surrogate
    "00d84100",      // high surrogate before a letter
    "00dc00d8",      // pair in the wrong order
    "4100 00d8 00d8 00dc",  // two highs, then a low
    "fffe",          // U+FEFF-like noncharacter stays
    "fdff",          // U+FFFD itself
};

std::string NoBlanks(std::string s) {
    std::erase(s, ' ');
    return s;
}

TEST(PlatformText, Utf8ToUtf16MatchesPython) {
    std::vector<std::string> args;
    for (auto c : kUtf8Cases)
        args.push_back(std::string("x") + c);  // never an empty argument
    const char* script = R"(
import sys
for a in sys.argv[1:]:
    b = bytes.fromhex(a[1:])
    rep = b.decode('utf-8', 'replace').encode('utf-16-le').hex()
    try:
        strict = b.decode('utf-8').encode('utf-16-le').hex()
    except UnicodeDecodeError:
        strict = 'ERR'
    print('x' + rep, 'x' + strict)
)";
    std::string out;
    if (!kvtest::RunPython(script, args, out))
        GTEST_SKIP() << "python3 is not available";
    auto lines = kvtest::Lines(out);
    ASSERT_EQ(lines.size(), std::size(kUtf8Cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(kUtf8Cases[i]);
        const std::string input = Bytes(kUtf8Cases[i]);
        const size_t blank = lines[i].find(' ');
        const std::string expectReplace = lines[i].substr(1, blank - 1);
        const std::string expectStrict = lines[i].substr(blank + 2);

        std::u16string replaced;
        ASSERT_TRUE(Utf8ToUtf16(input, replaced, InvalidInput::Replace));
        EXPECT_EQ(Hex(replaced.data(), replaced.size() * 2), expectReplace);

        // The two-argument form: always the repaired text, and whether it was valid.
        std::u16string both;
        SetLastError(kErrAccessDenied);
        EXPECT_EQ(Utf8ToUtf16(input, both), expectStrict != "ERR");
        EXPECT_EQ(both, replaced);
        EXPECT_EQ(GetLastError(), kErrAccessDenied);  // left alone

        std::u16string strict = u"untouched";
        SetLastError(kErrSuccess);
        const bool ok = Utf8ToUtf16(input, strict, InvalidInput::Refuse);
        if (expectStrict == "ERR") {
            EXPECT_FALSE(ok);
            EXPECT_EQ(GetLastError(), kErrNoUnicodeTranslation);
            EXPECT_EQ(strict, u"untouched");
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(Hex(strict.data(), strict.size() * 2), expectStrict);
        }
    }
}

TEST(PlatformText, Utf16ToUtf8MatchesPython) {
    std::vector<std::string> args;
    for (auto c : kUtf16Cases)
        args.push_back("x" + NoBlanks(c));
    const char* script = R"(
import sys
for a in sys.argv[1:]:
    b = bytes.fromhex(a[1:])
    rep = b.decode('utf-16-le', 'replace').encode('utf-8').hex()
    try:
        strict = b.decode('utf-16-le').encode('utf-8').hex()
    except UnicodeDecodeError:
        strict = 'ERR'
    print('x' + rep, 'x' + strict)
)";
    std::string out;
    if (!kvtest::RunPython(script, args, out))
        GTEST_SKIP() << "python3 is not available";
    auto lines = kvtest::Lines(out);
    ASSERT_EQ(lines.size(), std::size(kUtf16Cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(kUtf16Cases[i]);
        const std::string raw = Bytes(NoBlanks(kUtf16Cases[i]));
        std::u16string input(raw.size() / 2, u'\0');
        std::memcpy(input.data(), raw.data(), raw.size());
        const size_t blank = lines[i].find(' ');
        const std::string expectReplace = lines[i].substr(1, blank - 1);
        const std::string expectStrict = lines[i].substr(blank + 2);

        std::string replaced;
        ASSERT_TRUE(Utf16ToUtf8(input, replaced, InvalidInput::Replace));
        EXPECT_EQ(Hex(replaced.data(), replaced.size()), expectReplace);

        std::string both;
        EXPECT_EQ(Utf16ToUtf8(input, both), expectStrict != "ERR");
        EXPECT_EQ(both, replaced);

        std::string strict = "untouched";
        const bool ok = Utf16ToUtf8(input, strict, InvalidInput::Refuse);
        if (expectStrict == "ERR") {
            EXPECT_FALSE(ok);
            EXPECT_EQ(GetLastError(), kErrNoUnicodeTranslation);
            EXPECT_EQ(strict, "untouched");
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(Hex(strict.data(), strict.size()), expectStrict);
        }
    }
}

TEST(PlatformText, RoundTripOfEveryScalarValue) {
    // Every Unicode scalar value survives UTF-8 -> UTF-16 -> UTF-8.
    std::u16string all;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        if (c < 0x10000) {
            all.push_back(static_cast<char16_t>(c));
        } else {
            all.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    std::string utf8;
    ASSERT_TRUE(Utf16ToUtf8(all, utf8, InvalidInput::Refuse));
    std::u16string back;
    ASSERT_TRUE(Utf8ToUtf16(utf8, back, InvalidInput::Refuse));
    EXPECT_TRUE(back == all);
    EXPECT_EQ(ToUtf8(ToUtf16(utf8)), utf8);
}

}  // namespace
