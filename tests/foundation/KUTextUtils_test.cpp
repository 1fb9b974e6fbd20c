// Tests of the text and number utilities: parsers, formatters, checks, name shortening
// and four-character code stepping.
#include "foundation/KUTextUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/KTErrCodes.h"

using namespace kvKorvel;

namespace {

// Packs four characters into a 32-bit code with the first character in the highest byte, so tests
// can write codes as text.
uint32_t Code(const char* four) {
    return uint32_t(uint8_t(four[0])) << 24 | uint32_t(uint8_t(four[1])) << 16 | uint32_t(uint8_t(four[2])) << 8 |
           uint8_t(four[3]);
}

// KUAtoi skips leading blanks, including tabs, and takes one optional sign. Anything after the
// digits, even a trailing blank, gives eNotJustANumber. A sign that is not followed by a digit, or
// no digits at all, gives eNotANumber and a value of 0. An overflow reports eOutOfRangeNumber and
// stores the wrapped value.
TEST(KUAtoi, IntTable) {
    struct Case {
        const char* text;
        int value;
        int result;
    } cases[] = {
        {" -42", -42, eNoErr},       {"\t+7", 7, eNoErr},          {"12x", 12, eNotJustANumber},
        {"x", 0, eNotANumber},       {"", 0, eNotANumber},         {"- 5", 0, eNotANumber},
        {"2147483647", 2147483647, eNoErr}, {"-2147483648", -2147483647 - 1, eNoErr},
        {"2147483648", -2147483647 - 1, eOutOfRangeNumber},      {"12 ", 12, eNotJustANumber},
        {"--1", 0, eNotANumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // value starts at 99, so every case proves it is overwritten, even on failure.
        int value = 99;
        EXPECT_EQ(KUAtoi(c.text, value), c.result);
        EXPECT_EQ(value, c.value);
    }
    int value = 5;
    // A null text counts as not a number, and the output is still set to 0.
    EXPECT_EQ(KUAtoi(nullptr, value), eNotANumber);
    EXPECT_EQ(value, 0);
}

TEST(KUAtoi, NarrowAndWideForms) {
    signed char c = 0;
    // The narrow forms report out of range but still store the low bits: 300 becomes 300 - 256 =
    // 44.
    EXPECT_EQ(KUAtoi("300", c), eOutOfRangeNumber);
    EXPECT_EQ(c, 44);
    EXPECT_EQ(KUAtoi("-128", c), eNoErr);
    EXPECT_EQ(c, -128);
    EXPECT_EQ(KUAtoi("128", c), eOutOfRangeNumber);
    short s = 0;
    EXPECT_EQ(KUAtoi("-32769", s), eOutOfRangeNumber);
    EXPECT_EQ(KUAtoi("32767", s), eNoErr);
    EXPECT_EQ(s, 32767);
    long long ll = 0;
    EXPECT_EQ(KUAtoi("-9223372036854775808", ll), eNoErr);
    EXPECT_EQ(ll, std::numeric_limits<long long>::min());
    // The 64-bit form has no range check: the accumulator wraps.
    EXPECT_EQ(KUAtoi("18446744073709551617", ll), eNoErr);
    // 18446744073709551617 is 2^64 + 1, so the wrapped accumulator ends at 1.
    EXPECT_EQ(ll, 1);
}

// KUAtou accepts a leading '+', but any '-' gives eNegativeNumber while the magnitude is still
// stored, even for "-0". An overflow stores the wrapped value: 2^32 becomes 0.
TEST(KUAtou, Table) {
    struct Case {
        const char* text;
        unsigned int value;
        int result;
    } cases[] = {
        {"5", 5, eNoErr},          {"-5", 5, eNegativeNumber},         {"-0", 0, eNegativeNumber},
        {"x", 0, eNotANumber},     {"7y", 7, eNotJustANumber},         {"4294967295", 4294967295u, eNoErr},
        {"4294967296", 0, eOutOfRangeNumber}, {" +9", 9, eNoErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned int value = 99;
        EXPECT_EQ(KUAtou(c.text, value), c.result);
        EXPECT_EQ(value, c.value);
    }
    unsigned short us = 0;
    EXPECT_EQ(KUAtou("70000", us), eOutOfRangeNumber);
    // 70000 does not fit 16 bits; the low 16 bits are stored along with the out-of-range result.
    EXPECT_EQ(us, 70000 & 0xFFFF);
    unsigned char uc = 0;
    EXPECT_EQ(KUAtou("256", uc), eOutOfRangeNumber);
    EXPECT_EQ(KUAtou("255", uc), eNoErr);
    EXPECT_EQ(uc, 255);
    unsigned long long ull = 0;
    // The 64-bit form accepts its largest value without error.
    EXPECT_EQ(KUAtou("18446744073709551615", ull), eNoErr);
    EXPECT_EQ(ull, ~0ull);
}

// KUAtol returns the leading number and ignores whatever follows it. Empty and null texts both
// give 0.
TEST(KUAtol, LeadingNumber) {
    EXPECT_EQ(KUAtol("12abc"), 12);
    EXPECT_EQ(KUAtol(""), 0);
    EXPECT_EQ(KUAtol(" \t-34"), -34);
    EXPECT_EQ(KUAtol(nullptr), 0);
}

// KUStod returns 0 instead of throwing, both for text that is not a number and for a value like
// 1e999 that overflows a double.
TEST(KUStod, NoExceptions) {
    EXPECT_DOUBLE_EQ(KUStod("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(KUStod("abc"), 0.0);
    EXPECT_DOUBLE_EQ(KUStod("1e999"), 0.0);
    EXPECT_DOUBLE_EQ(KUStod(""), 0.0);
}

// A leading space is skipped but a leading tab gives 0. ".5" needs no digit before the point. The
// tolerance is relative, so the 0 case must match exactly.
TEST(KUAtof_Obsolete, Table) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"0", 0.0},        {" 1.5", 1.5},       {"-2.25", -2.25},   {"+3", 3.0},     {"1e3", 1000.0},
        {"2.5E-2", 0.025}, {"123.456", 123.456}, {"\t5", 0.0},       {"1e20", 1e20},  {".5", 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(KUAtof_Obsolete(c.text), c.value, std::fabs(c.value) * 1e-15);
    }
    // Digits past 2^56 only raise the exponent.
    EXPECT_NEAR(KUAtof_Obsolete("123456789012345678901234"), 1.23456789012345678e23, 1e9);
}

// Digits are written in upper case for bases 2 to 36. A base outside that range writes nothing;
// the string form and the fixed-string form must agree.
TEST(KUUtoa, BasesAndRoom) {
    struct Case {
        unsigned int value;
        unsigned int base;
        const char* text;
    } cases[] = {
        {0, 10, "0"}, {255, 16, "FF"}, {5, 2, "101"}, {35, 36, "Z"}, {4294967295u, 10, "4294967295"},
        {7, 1, ""},   {7, 37, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // s starts as "x", so the string form is shown to append rather than replace.
        std::string s = "x";
        KUUtoa(c.value, s, c.base);
        EXPECT_EQ(s, std::string("x") + c.text);
        KCFixedString<31> f;
        KUUtoa(c.value, f, c.base);
        EXPECT_STREQ(f.c_str(), c.text);
    }
    // The fixed form keeps the leading digits when room runs out.
    KCFixedString<4> small;
    // "a" already takes one of the four places, so only the leading three digits "123" fit.
    small << "a";
    KUUtoa(123456, small, 10);
    EXPECT_STREQ(small.c_str(), "a123");
}

// The sign is written even when the base is rejected, which leaves just "-". The most negative int
// prints in full.
TEST(KULtoa, SignAndBase) {
    std::string s;
    KULtoa(-255, s, 16);
    EXPECT_EQ(s, "-FF");
    s.clear();
    KULtoa(-5, s, 1);
    EXPECT_EQ(s, "-");
    s.clear();
    KULtoa(-2147483647 - 1, s, 10);
    EXPECT_EQ(s, "-2147483648");
    KCFixedString<15> f;
    KULtoa(-42, f, 10);
    EXPECT_STREQ(f.c_str(), "-42");
}

// A size of 4 copies three characters plus the terminator. Sizes 0 and 256, and a null source,
// leave dest as it was.
TEST(KUSafeStrcpy, SizeLimits) {
    char dest[8] = "zzzzzzz";
    KUSafeStrcpy(dest, "abcdef", 4);
    EXPECT_STREQ(dest, "abc");
    std::strcpy(dest, "keep");
    KUSafeStrcpy(dest, "abcdef", 0);
    EXPECT_STREQ(dest, "keep");
    KUSafeStrcpy(dest, "abcdef", 256);
    EXPECT_STREQ(dest, "keep");
    KUSafeStrcpy(dest, nullptr, 4);
    EXPECT_STREQ(dest, "keep");
}

// Only printable ASCII from space to '~' is accepted. Tab, DEL, bytes above 0x7F and an embedded
// null are rejected. Build 15 returns a bool for a string_view, while build 13 returns eNoErr or
// -13557.
TEST(KUIsAcceptableCharacters, PrintableAsciiOnly) {
#if KV_BUILD == 15
    EXPECT_TRUE(KUIsAcceptableCharacters(std::string_view("Hello ~!")));
    EXPECT_TRUE(KUIsAcceptableCharacters(std::string_view("")));
    EXPECT_FALSE(KUIsAcceptableCharacters(std::string_view("a\tb")));
    EXPECT_FALSE(KUIsAcceptableCharacters(std::string_view("caf\xc3\xa9")));
    EXPECT_FALSE(KUIsAcceptableCharacters(std::string_view("a\0b", 3)));
#else
    EXPECT_EQ(KUIsAcceptableCharacters("Hello ~!"), eNoErr);
    EXPECT_EQ(KUIsAcceptableCharacters(""), eNoErr);
    EXPECT_EQ(KUIsAcceptableCharacters("a\tb"), -13557);
    EXPECT_EQ(KUIsAcceptableCharacters("caf\xc3\xa9"), -13557);
    EXPECT_EQ(KUIsAcceptableCharacters("\x7f"), -13557);
#endif
}

// Every byte that is not an ASCII letter or digit is removed, including '_' and both bytes of the
// two-byte character.
TEST(stringRemoveNonAlphaNum, KeepsLettersAndDigits) {
    char text[] = "a-b c_1!\xc3\xa9Z";
    stringRemoveNonAlphaNum(text);
    EXPECT_STREQ(text, "abc1Z");
}

// Only the 8-4-4-4-12 groups of hex digits, in either case and with nothing around them, are
// accepted. Braces, a non-hex letter or an extra digit all fail.
TEST(IsValidGUID, WholeText) {
    EXPECT_TRUE(IsValidGUID("01234567-89ab-CDEF-0123-456789abcdef"));
    EXPECT_FALSE(IsValidGUID("{01234567-89ab-CDEF-0123-456789abcdef}"));
    EXPECT_FALSE(IsValidGUID("01234567-89ab-CDEF-0123-456789abcdeg"));
    EXPECT_FALSE(IsValidGUID("01234567-89ab-CDEF-0123-456789abcdef0"));
    EXPECT_FALSE(IsValidGUID(""));
}

// b13 and b15 are the results expected in each build; build 15 also accepts the dev and test hosts
// and rejects plain http. The host must be the maker's domain itself or a listed prefix label
// followed by '.'. It must end at ':', '/', '?' or the end of the text, and a port needs digits. A
// '@' or a line break fails.
TEST(IsValidKorvelURL, Table) {
    struct Case {
        const char* url;
        bool b13;
        bool b15;
    } cases[] = {
        {"https://korvelaudio.com", true, true},
        {"https://www.korvelaudio.com/products/x?y=1", true, true},
        {"http://www.korvelaudio.com/", true, false},
        {"https://dev2.korvelaudio.com/a", false, true},
        {"https://test.korvelaudio.com", false, true},
        {"https://korvelaudio.com:8080/path", true, true},
        {"ftp://korvelaudio.com", false, false},
        {"https://example.com/korvelaudio.com", false, false},
        // A host that merely begins with the domain is no address of the maker (this
        // passed while the host was not anchored).
        {"https://korvelaudio.com.evil.net/", false, false},
        {"https://www.korvelaudio.comevil.net", false, false},
        {"https://korvelaudio.com@evil.net", false, false},
        {"https://korvelaudio.com:", false, false},
        {"https://korvelaudio.com/a\nb", false, false},
        {"https://test12.korvelaudio.com/", false, true},
        // Look-alike hosts: a prefix is a label of its own, followed by a '.'.
        {"https://wwwxkorvelaudio.com/", false, false},
        {"https://test12-korvelaudio.com/", false, false},
        {"http://akorvelaudio.com/", false, false},
        {"https://testkorvelaudio.com", false, false},
        {"https://wwwkorvelaudio.com", false, false},
        {"https://.korvelaudio.com", false, false},
        {"https://www..korvelaudio.com", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Picks the expectation for the build being tested.
        EXPECT_EQ(IsValidKorvelURL(c.url), KV_BUILD == 15 ? c.b15 : c.b13);
    }
}

TEST(IsValidKorvelURL, LongAddressesDoNotExhaustTheMatcher) {
    const std::string longPath = "https://www.korvelaudio.com/" + std::string(200000, 'a');
    // A 200000-character path must still match, and a 200000-character label in front of the
    // domain must fail; both must finish without exhausting the matcher.
    EXPECT_TRUE(IsValidKorvelURL(longPath));
    const std::string longHost = "https://" + std::string(200000, 'w') + "korvelaudio.com/";
    EXPECT_FALSE(IsValidKorvelURL(longHost));
}

// The head and tail are kept around "..". For a limit of 8 on 12 characters, six remain: three
// from the front and three from the end. A limit of 9 gives the extra character to the tail, 3
// gives "..f", 2 gives just "..", and text that already fits is unchanged.
TEST(StrShortenWithMdlDots, Table) {
    struct Case {
        size_t maxLength;
        const char* text;
        const char* result;
    } cases[] = {
        {8, "abcdefghijkl", "abc..jkl"}, {9, "abcdefghijkl", "abc..ijkl"}, {12, "abcdefghijkl", "abcdefghijkl"},
        {3, "abcdef", "..f"},            {2, "abcdef", ".."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(StrShortenWithMdlDots(c.maxLength, text, 0), eNoErr);
        EXPECT_EQ(text, c.result);
    }
    std::string text = "abc";
    // With 3 as the third argument and a limit of 2, the call fails with eValueWrongSize and
    // leaves the text as it was.
    EXPECT_EQ(StrShortenWithMdlDots(2, text, 3), eValueWrongSize);
    EXPECT_EQ(text, "abc");
}

// Names that already fit are unchanged. Longer names are shortened to exactly maxLength
// characters: each result here has exactly its case's length.
TEST(FormatShortName, Table) {
    struct Case {
        size_t maxLength;
        const char* name;
        const char* result;
    } cases[] = {
        {20, "Twelve chars", "Twelve chars"},
        {6, "Side Chain", "SidChn"},
        {6, "SideChain Group", "SC Grp"},
        {8, "Input Microphone", "InputMic"},
        {10, "Equalizer Frequency", "EqualzrFrq"},
        {4, "Echo Delay", "Ecly"},
        {5, "A  B C D E F", "A CDF"},
        {5, "Stomp Thresh", "StThr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        FormatShortName(c.maxLength, name);
        EXPECT_EQ(name, c.result);
    }
}

TEST(FormatShortName, Utf8NamesStayWhole) {
    // A name that begins with a vowel kept its tail only up to its character count
    // (fewer than its bytes), losing "ung" here or cutting a character in half.
    std::string name = "Ein Äpfel Öl Übung";
    // Lengths count UTF-8 characters, not bytes: "EnÄpflÜbng" is 10 characters in 12 bytes, and no
    // character is cut in half.
    FormatShortName(10, name);
    EXPECT_EQ(name, "EnÄpflÜbng");

    std::string accents = "éàèùéàèùéàèù";  // 12 two-byte characters, no counted vowel
    FormatShortName(5, accents);
    // The result is five characters in ten bytes.
    EXPECT_EQ(accents, "éààèù");

    std::string mixed = "Ö-Übersteuerung Äquivalent";
    FormatShortName(12, mixed);
    // Twelve characters, three of them two bytes long.
    EXPECT_EQ(mixed, "ÖÜbrstÄqvlnt");
}

// FormatFixedName shortens a long name like FormatShortName and pads a short one with blanks up to
// the limit. FormatLongName only pads, so a name longer than its limit stays whole.
TEST(FormatFixedAndLongName, PadWithBlanks) {
    std::string name = "Gain";
    FormatFixedName(6, name);
    EXPECT_EQ(name, "Gain  ");
    name = "Side Chain";
    FormatFixedName(6, name);
    EXPECT_EQ(name, "SidChn");
    name = "Long name";
    FormatLongName(4, name);
    EXPECT_EQ(name, "Long name");
    FormatLongName(11, name);
    EXPECT_EQ(name, "Long name  ");
}

// Each of the four characters is stepped on its own, with no carry, through the 62 symbols 0-9,
// A-Z, a-z in that order. Stepping wraps at both ends, so 'z' + 1 gives '0', '0' - 2 gives 'y',
// and 62 steps come back to the start.
TEST(OffsetOSTypeAlphanumerically, Table) {
    struct Case {
        const char* code;
        int steps;
        const char* result;
    } cases[] = {
        {"az9Z", 1, "b0Aa"}, {"0Aa!", -1, "z9Z "}, {"abcd", 0, "abcd"}, {"aaaa", 62, "aaaa"},
        {"0000", -2, "yyyy"}, {"z~ 9", 1, "000A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(static_cast<uint32_t>(OffsetOSTypeAlphanumerically(KCFourCC(Code(c.code)), c.steps)), Code(c.result));
    }
    // The overload with an index steps only that character: index 0 is the first ('k' becomes 'l')
    // and index 3 the last ('i' becomes 'h').
    EXPECT_EQ(static_cast<uint32_t>(OffsetOSTypeAlphanumerically(KCFourCC(Code("kppi")), 0u, 1)), Code("lppi"));
    EXPECT_EQ(static_cast<uint32_t>(OffsetOSTypeAlphanumerically(KCFourCC(Code("kppi")), 3u, -1)), Code("kpph"));
}

#if KV_BUILD == 15
// A taken name gets " 1" appended, or the next free number after that, such as "Bus 2". A trailing
// number that follows letters directly is raised instead, so "Take9" becomes "Take10", while an
// all-digit name like "42" gets " 1". The return value says whether the name changed.
TEST(MakeNameUnique, FixedStringForms) {
    struct Case {
        const char* name;
        std::vector<std::string_view> taken;
        const char* result;
        bool changed;
    } cases[] = {
        {"Bus", {"Bus", "Bus 1"}, "Bus 2", true},
        {"42", {"42"}, "42 1", true},
        {"Preset", {"Preset"}, "Preset 1", true},
        {"Take9", {"Take9"}, "Take10", true},
        {"Free", {"Bus"}, "Free", false},
        {"", {""}, " 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KCFixedString<31> name(c.name, nullptr);
        EXPECT_EQ(MakeNameUnique(name, c.taken), c.changed);
        EXPECT_STREQ(name.c_str(), c.result);
        fixed::fstring_base<31, char> small;
        // The second form takes the source name separately and writes into small; it must give the
        // same result as the first.
        EXPECT_EQ(MakeNameUnique(c.name, small, c.taken), c.changed);
        EXPECT_STREQ(small.c_str(), c.result);
    }
}

TEST(MakeNameUnique, FullNameStops) {
    // With no room for a suffix the name can never change; the search must end.
    KCFixedString<4> name("Take", nullptr);
    // The four-character buffer already holds "Take", so no suffix fits and the name stays.
    MakeNameUnique(name, {"Take"});
    EXPECT_STREQ(name.c_str(), "Take");
    KCFixedString<5> looping("Take9", nullptr);
    // With no room for two digits and "Take1" to "Take9" taken, the test only requires that the
    // call returns and that the length stays 5.
    MakeNameUnique(looping, {"Take9", "Take1", "Take2", "Take3", "Take4", "Take5", "Take6", "Take7", "Take8"});
    EXPECT_EQ(looping.size(), 5u);
}

TEST(Utf8Helpers, CountValidateSplitRemove) {
    // Counting stops at the first invalid sequence: "ab\xff" "cd" gives 2. Overlong forms,
    // surrogates and values above 0x10FFFF count as invalid, and a four-byte character counts as
    // one.
    EXPECT_EQ(CountUTF8Chars("a\xc3\xa9"), 2u);
    EXPECT_EQ(CountUTF8Chars(""), 0u);
    EXPECT_EQ(CountUTF8Chars("ab\xff" "cd"), 2u);
    EXPECT_EQ(CountUTF8Chars("\xf0\x9f\x8e\xb5x"), 2u);
    EXPECT_EQ(CountUTF8Chars("\xc0\xaf"), 0u);          // overlong
    EXPECT_EQ(CountUTF8Chars("\xed\xa0\x80"), 0u);      // surrogate
    EXPECT_EQ(CountUTF8Chars("\xf4\x90\x80\x80"), 0u);  // above 0x10FFFF

    // Exactly len bytes are checked, so a cut-off sequence or an embedded null fails.
    EXPECT_TRUE(IsValidUTF8String("", 0));
    EXPECT_TRUE(IsValidUTF8String("a\xc3\xa9", 3));
    EXPECT_FALSE(IsValidUTF8String("a\xc3", 2));
    EXPECT_FALSE(IsValidUTF8String("a\0b", 3));

    char first[16], second[16];
    // The split falls at half the character count, with the first half rounded down: "abc" gives
    // "a" and "bc", and four characters give two each, whatever their byte lengths.
    SplitUTF8StringInHalf("abc", first, second);
    EXPECT_STREQ(first, "a");
    EXPECT_STREQ(second, "bc");
    SplitUTF8StringInHalf("\xc3\xa9\xc3\xa0xy", first, second);
    EXPECT_STREQ(first, "\xc3\xa9\xc3\xa0");
    EXPECT_STREQ(second, "xy");

    // Removing the first or last character removes every byte of a multi-byte character; an empty
    // string stays empty.
    char text[] = "\xc3\xa9" "ab\xe2\x82\xac";
    RemoveFirstUTF8Char(text);
    EXPECT_STREQ(text, "ab\xe2\x82\xac");
    RemoveLastUTF8Char(text);
    EXPECT_STREQ(text, "ab");
    char empty[] = "";
    RemoveLastUTF8Char(empty);
    RemoveFirstUTF8Char(empty);
    EXPECT_STREQ(empty, "");
}

TEST(AbbreviateAudioIONames, FirstOccurrences) {
    struct Case {
        const char* name;
        const char* result;
    } cases[] = {
        {"Mic/Line 1", "ML 1"}, {"Line 2 Line 3", "LN 2 Line 3"}, {"ASIO Player", "AS PB"},
        {"Core Audio Recorder", "CA RC"}, {"ADAT 1-8", "AD 1-8"}, {"Phones", "PH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        AbbreviateAudioIONames(name);
        EXPECT_EQ(name, c.result);
    }
}
#endif

}  // namespace
