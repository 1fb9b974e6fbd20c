// Tests of the fixed-capacity strings, four-character codes and the formatting helpers.
#include "foundation/KCFixedString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace {

// size() bounds the copy, so a stored zero character counts as text instead of ending it.
std::string Text(const KCFixedStringBase& s) { return std::string(s.c_str(), s.size()); }

// The capacity excludes the terminator, so a KCFixedString<15> has 16 bytes, all zero after
// default construction. The two-part constructors join their parts, treat a null part as empty and
// cut at the capacity.
TEST(KCFixedString, ConstructionZeroesBufferAndCopiesText) {
    KCFixedString<15> a;
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.capacity(), 15u);
    for (size_t i = 0; i <= 15; ++i) EXPECT_EQ(a.c_str()[i], 0);
    KCFixedString<15> b("abc", "def");
    EXPECT_EQ(Text(b), "abcdef");
    KCFixedString<15> c(b, "!");
    EXPECT_EQ(Text(c), "abcdef!");
    KCFixedString<15> d(b);
    EXPECT_EQ(Text(d), "abcdef");
    EXPECT_NE(d.c_str(), b.c_str());  // the text is copied, never the pointers
    KCFixedString<15> e(nullptr, "x");
    EXPECT_EQ(Text(e), "x");
    // A string_view is read only up to its first zero byte, so "hi\0there" keeps "hi".
    KCFixedString<63> f(std::string_view("hi\0there", 8));
    EXPECT_EQ(Text(f), "hi");
    KCFixedString<4> g("abcdef", 3);
    EXPECT_EQ(Text(g), "abc");
    KCFixedString<1023> h(f, "!");  // any KCFixedStringBase for 15 and 1023
    EXPECT_EQ(Text(h), "hi!");
    // "abcdefgh" does not fit four characters and is cut to the first four.
    KCFixedString<4> cut("abcdefgh");
    EXPECT_EQ(Text(cut), "abcd");
}

// Each form replaces the whole text and is cut at the capacity of 4. A null pointer clears, and a
// string_view stops at its first zero byte.
TEST(KCFixedString, AssignmentForms) {
    KCFixedString<4> s("ab");
    s = 'x';
    EXPECT_EQ(Text(s), "x");
    s = "hello";
    EXPECT_EQ(Text(s), "hell");
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(Text(s), "");
    s = std::string_view("q\0r", 3);
    EXPECT_EQ(Text(s), "q");
    KCFixedString<63> other("wxyz12");
    // The source has capacity 63; only its first four characters fit.
    s = static_cast<const KCFixedStringBase&>(other);
    EXPECT_EQ(Text(s), "wxyz");
    s = s;  // the same object: unchanged
    EXPECT_EQ(Text(s), "wxyz");
    s.assign("abcdef", 2);
    EXPECT_EQ(Text(s), "ab");
    const char* t = "0123";
    // The pointer pair is half-open: t+1 up to t+3 copies "12".
    s.assign(t + 1, t + 3);
    EXPECT_EQ(Text(s), "12");
    // clear returns the string itself, so it can be passed straight on.
    EXPECT_EQ(Text(s.clear()), "");
}

// Once size equals the capacity, character, insert and number writes all leave the text alone, and
// the terminator at index 4 stays in place.
TEST(KCFixedString, WritingRuleStopsAtCapacity) {
    KCFixedString<4> s("abcd");
    s << 'e';
    EXPECT_EQ(Text(s), "abcd");
    s.insert('!', 0);
    EXPECT_EQ(Text(s), "abcd");
    s << 12;
    EXPECT_EQ(Text(s), "abcd");
    EXPECT_EQ(s.c_str()[4], 0);

    KCFixedString<5> two("abc");
    // Only two places are free. The digits that survive are the last ones, "45", not the first.
    two.append_uint(12345, 10);
    EXPECT_EQ(Text(two), "abc45");  // the least significant digits that fitted
    KCFixedString<4> one("abc");
    // One free place takes the minus sign and drops the digit.
    one << -7;
    EXPECT_EQ(Text(one), "abc-");

    KCFixedString<8> n;
    n.append(static_cast<const char*>(nullptr));
    n << static_cast<const char*>(nullptr);
    EXPECT_EQ(Text(n), "");
    // The zero character is stored and counted, so size is 3 even though c_str() would read as
    // "a".
    n << 'a' << '\0' << 'b';  // a zero character is stored
    EXPECT_EQ(n.size(), 3u);
    n.clear();
    // The count of 20 is cut to the 8 places that exist.
    n.append('z', 20);
    EXPECT_EQ(Text(n), "zzzzzzzz");
    n.clear();
    n.append_with_limit("abcdef", 3);
    // The view stops at its zero byte, so only "gh" follows "abc".
    n.append(std::string_view("gh\0ij", 5));
    EXPECT_EQ(Text(n), "abcgh");
}

// Each writer runs on a fresh KCFixedString<63>. The table covers the 64-bit extremes, bases from
// 1 to 36, a float with five decimals and a double with ten, booleans as words, and four-character
// codes that stop at a zero byte.
TEST(KCFixedString, NumbersAndValues) {
    struct Case {
        const char* name;
        std::function<void(KCFixedStringBase&)> write;
        const char* expected;
    } cases[] = {
        {"int", [](KCFixedStringBase& s) { s << 42; }, "42"},
        {"negative", [](KCFixedStringBase& s) { s << -42L; }, "-42"},
        {"most negative", [](KCFixedStringBase& s) { s << static_cast<long long>(INT64_MIN); },
         "-9223372036854775808"},
        {"short", [](KCFixedStringBase& s) { s << static_cast<short>(-3); }, "-3"},
        {"unsigned max", [](KCFixedStringBase& s) { s << UINT64_MAX; }, "18446744073709551615"},
        {"zero", [](KCFixedStringBase& s) { s << 0u; }, "0"},
        {"hex", [](KCFixedStringBase& s) { s.append_uint(0xBEEF, 16); }, "BEEF"},
        {"base 36", [](KCFixedStringBase& s) { s.append_uint(35, 36); }, "Z"},
        {"base 1 writes nothing", [](KCFixedStringBase& s) { s.append_uint(7, 1); }, ""},
        {"float", [](KCFixedStringBase& s) { s << 1.5f; }, "1.50000"},
        {"float half", [](KCFixedStringBase& s) { s << 0.5f; }, "0.50000"},
        {"double", [](KCFixedStringBase& s) { s << 2.0; }, "2.0000000000"},
        {"bool", [](KCFixedStringBase& s) { s << true << false; }, "truefalse"},
        {"hex binary",
         [](KCFixedStringBase& s) {
             // Bytes are written from the last to the first, two uppercase hex digits each, so 01
             // 00 AB 12 gives "12AB0001" and the zero byte keeps its "00".
             const unsigned char b[] = {0x01, 0x00, 0xAB, 0x12};
             s.append_hex_binary(b, 4);
         },
         "12AB0001"},
        {"precision object", [](KCFixedStringBase& s) { s << PDoubleWithPrecision(3.14159, 2); }, "3.14"},
        {"four cc", [](KCFixedStringBase& s) { s << KCFourCC(0x6E616461u); }, "nada"},
        {"four cc with zero bytes", [](KCFixedStringBase& s) { s << KCFourCC(0x61620000u); }, "ab"},
        {"string view", [](KCFixedStringBase& s) { s << std::string_view("sv"); }, "sv"},
        {"stream",
         [](KCFixedStringBase& s) {
             std::stringstream ss;
             ss << "x=" << 5;
             // The stream's whole contents so far are appended, not a single token.
             s << ss;
         },
         "x=5"},
        {"self", [](KCFixedStringBase& s) { s << "ab"; s << s; }, "abab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KCFixedString<63> s;
        c.write(s);
        EXPECT_EQ(Text(s), c.expected);
    }
}

// The result tells whether the whole number text was written. Trimming drops trailing zeros only
// after a '.', so 10 with no decimals keeps its zero. With precision -1 the case expects twenty
// decimals of 0.1, and -2.25 at one decimal is expected as -2.2.
TEST(KCFixedString, DoubleWithPrecision) {
    struct Case {
        double value;
        int precision;
        bool trim;
        const char* expected;
        bool whole;
    } cases[] = {
        {3.0, 2, true, "3", true},
        {1.5, 3, true, "1.5", true},
        {1.5, 3, false, "1.500", true},
        {10.0, 0, true, "10", true},  // no '.', the zeros stay
        {0.1, -1, false, "0.10000000000000000555", true},
        {-2.25, 1, false, "-2.2", true},
        // Fault mended: a number whose text is longer than 31 characters used to be
        // written cut, reading as another number; now nothing is written.
        {1e40, 2, false, "", false},
        {1.0, 40, true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        KCFixedString<63> s;
        EXPECT_EQ(s.append_double_with_precision(c.value, c.precision, c.trim), c.whole);
        EXPECT_EQ(Text(s), c.expected);
    }
    KCFixedString<3> small;
    // Here the number text fits, but the string does not: "3.1416" is cut to the capacity of 3,
    // and the result is false.
    EXPECT_FALSE(small.append_double_with_precision(3.14159, 4, false));  // cut by the capacity
    EXPECT_EQ(Text(small), "3.1");
    KCFixedString<31> s;
    s << 1e300;  // too long for a number text: nothing written
    EXPECT_EQ(Text(s), "");
}

// Leading blanks are skipped and reading stops at the first non-digit. Text with no number yields
// 0.
TEST(KCFixedString, Parsing) {
    KCFixedString<31> s("  -123xyz");
    int i = 9;
    s >> i;
    EXPECT_EQ(i, -123);
    s = "abc";
    long l = 9;
    s >> l;
    EXPECT_EQ(l, 0);  // always assigned
    s = "18446744073709551615";
    unsigned long long u = 0;
    s >> u;
    EXPECT_EQ(u, UINT64_MAX);
    s = "2.5";
    double d = 0;
    float f = 0;
    // Reading does not consume the text, so d and f both read "2.5".
    s >> d >> f;
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(f, 2.5f);

    // "yes", "true" and "1" in any case give true, and "no", "false" and "0" give false. Any other
    // text, including the empty one and "yes " with its trailing blank, leaves the variable at its
    // start value.
    struct Case {
        const char* text;
        bool start;
        bool expected;
    } cases[] = {
        {"YES", false, true}, {"no", true, false},   {"True", false, true}, {"FALSE", true, false},
        {"1", false, true},   {"0", true, false},    {"maybe", true, true}, {"maybe", false, false},
        {"", true, true},     {"yes ", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        s = c.text;
        bool b = c.start;
        s >> b;
        EXPECT_EQ(b, c.expected);
    }
}

TEST(KCFixedString, Access) {
    KCFixedString<8> s("abc");
    EXPECT_EQ(s[1], 'b');
    s[2] = 'C';
    EXPECT_EQ(Text(s), "abC");
    // Index 8 is the last byte of the nine-byte buffer, the one that any larger index reaches.
    s.peek()[8] = 0;
    EXPECT_EQ(&s[8 + 5], s.c_str() + 8);  // an index past the capacity gives the last byte
    EXPECT_TRUE(static_cast<bool>(s));
    EXPECT_FALSE(s.empty());
    EXPECT_EQ(std::string_view(s), "abC");

    char out[3] = {'x', 'x', 'x'};
    // At most n - 1 characters and a terminator are written: 3 gives "ab". A size of 0 or a null
    // buffer writes nothing.
    s.copy_to_buffer(3, out);
    EXPECT_STREQ(out, "ab");
    s.copy_to_buffer(0, out);  // nothing
    EXPECT_STREQ(out, "ab");
    s.copy_to_buffer(3, nullptr);
    char big[10];
    s.copy_to_buffer(10, big);
    EXPECT_STREQ(big, "abC");
}

// An empty or null needle gives npos, also for rfind. A start position past the text, or equal to
// its size, gives npos as well.
TEST(KCFixedString, Searching) {
    const size_t npos = KCFixedStringBase::npos;
    KCFixedString<31> abc("abc"), abab("abab"), hello("Hello World");
    struct Case {
        const char* name;
        size_t got;
        size_t expected;
    } cases[] = {
        {"find char", abab.find('b'), 1},
        {"rfind char", abab.rfind('b'), 3},
        {"find absent char", abc.find('z'), npos},
        {"find empty", abc.find(""), npos},
        {"find null", abc.find(static_cast<const char*>(nullptr)), npos},
        {"find longer", abc.find("abcd"), npos},
        {"find from beyond", abc.find("b", 5), npos},
        {"find from start", abab.find("ab", 1), 2},
        {"rfind", abab.rfind("ab"), 2},
        {"rfind empty", abab.rfind(""), npos},
        {"case insensitive", hello.find_case_insensitive("WORLD"), 6},
        {"case insensitive from", hello.find_case_insensitive("o", 5), 7},
        {"first of", hello.find_first_of("ol"), 2},
        {"first of from size", hello.find_first_of("o", 11), npos},
        {"first not of", hello.find_first_not_of("Hel"), 4},
        {"last of from 2", abab.find_last_of("a", 2), 2},
        {"last of from 3", abab.find_last_of("a", 3), npos},
        {"last not of", abab.find_last_not_of("b"), 2},
        {"last not of none", abab.find_last_not_of("ab"), npos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
    // The empty text is a prefix and a suffix of any string.
    EXPECT_TRUE(abc.begins_with(""));
    EXPECT_TRUE(abc.ends_with(""));
    EXPECT_TRUE(abc.begins_with("ab"));
    EXPECT_FALSE(abc.begins_with("b"));
    EXPECT_TRUE(abc.ends_with("bc"));
    EXPECT_FALSE(abc.ends_with("ab"));
    // The size minus a longer text's length wraps to npos; that is no match.
    EXPECT_FALSE(abc.ends_with("zabc"));
#if KV_BUILD == 15
    // The zero byte written at index 1 is part of the text, so string_view searches can find and
    // end on it. An empty view still gives npos.
    KCFixedString<15> z;
    z << 'a' << '\0' << 'b';
    EXPECT_EQ(z.find(std::string_view("\0b", 2)), 1u);
    EXPECT_TRUE(z.ends_with(std::string_view("\0b", 2)));
    EXPECT_EQ(z.find(std::string_view()), npos);
#endif
}

// compare returns -1, 0 or 1 and treats null as less than any text. compare and operator< disagree
// on bytes from 0x80 up: "\xE9" is greater under compare and less under <.
TEST(KCFixedString, Comparing) {
    KCFixedString<15> abc("abc"), high("\xE9"), a("a");
    EXPECT_EQ(abc.compare("abc"), 0);
    EXPECT_EQ(abc.compare("abd"), -1);
    EXPECT_EQ(abc.compare("ab"), 1);
    EXPECT_EQ(abc.compare(static_cast<const char*>(nullptr)), 1);
    EXPECT_EQ(high.compare(a), 1);  // unsigned bytes
    EXPECT_TRUE(high < a);          // signed bytes
    EXPECT_FALSE(a < high);
    EXPECT_TRUE(KCFixedString<15>("ab") < abc);  // a proper prefix is less
    EXPECT_LT(abc.case_insensitive_compare("ABD"), 0);
    EXPECT_EQ(abc.case_insensitive_compare(KCFixedString<15>("ABC")), 0);
    EXPECT_EQ(abc.case_insensitive_compare(static_cast<const char*>(nullptr)), 1);
    // A proper prefix is less here too, so "abc" against "ABCD" is -1.
    EXPECT_EQ(abc.icompare("ABCD"), -1);
    EXPECT_EQ(KCFixedString<15>("abd").icompare("ABC"), 1);
    EXPECT_TRUE(abc == std::string("abc"));
    EXPECT_TRUE(abc != std::string("abcd"));
    std::ostringstream os;
    os << abc;
    EXPECT_EQ(os.str(), "abc");
#if KV_BUILD == 15
    // Comparisons with string_view let a map with std::less<> look keys up without building a
    // fixed string first.
    EXPECT_TRUE(std::string_view("\xE9") < a);
    EXPECT_TRUE(abc < std::string_view("abd"));
    std::map<KCFixedString<63>, int, std::less<>> m{{KCFixedString<63>("k"), 1}};
    EXPECT_EQ(m.find(std::string_view("k"))->second, 1);
#endif
}

// The edits run on KCFixedString<8>. Negative positions count from the end, so -1 is the last
// character. An erase or insert past the size, or further back than the start, changes nothing,
// while an insert at the size appends. Case changes touch only ASCII letters. resize is capped at
// the capacity and returns the new size.
TEST(KCFixedString, Editing) {
    struct Case {
        const char* name;
        const char* start;
        std::function<void(KCFixedStringBase&)> edit;
        const char* expected;
    } cases[] = {
        {"erase from the end", "hello", [](KCFixedStringBase& s) { s.erase(-1, 5); }, "hell"},
        {"erase middle", "hello", [](KCFixedStringBase& s) { s.erase(1, 2); }, "hlo"},
        {"erase beyond", "hello", [](KCFixedStringBase& s) { s.erase(5, 1); }, "hello"},
        {"erase too negative", "hello", [](KCFixedStringBase& s) { s.erase(-9, 1); }, "hello"},
        {"insert from the end", "hi", [](KCFixedStringBase& s) { s.insert('!', -1); }, "h!i"},
        {"insert at size", "hi", [](KCFixedStringBase& s) { s.insert('!', 2); }, "hi!"},
        {"insert beyond", "hi", [](KCFixedStringBase& s) { s.insert('!', 3); }, "hi"},
        {"erase all of", "a-b-c", [](KCFixedStringBase& s) { s.erase_all_of("-"); }, "abc"},
        {"erase all not of", "a-b-c", [](KCFixedStringBase& s) { s.erase_all_not_of("-"); }, "--"},
        {"replace set", "a-b_c", [](KCFixedStringBase& s) { s.replace("-_", '.'); }, "a.b.c"},
        {"replace not of", "a-b", [](KCFixedStringBase& s) { s.replace_all_not_of("-", '*'); }, "*-*"},
        {"trim front", "  ab  ", [](KCFixedStringBase& s) { s.trim_front(" "); }, "ab  "},
        {"trim back", "  ab  ", [](KCFixedStringBase& s) { s.trim_back(" "); }, "  ab"},
        {"trim", " \tab \t", [](KCFixedStringBase& s) { s.trim(" \t"); }, "ab"},
        {"strip", "xxabxx", [](KCFixedStringBase& s) { s.strip("x"); }, "ab"},
        {"trim all", "xxxx", [](KCFixedStringBase& s) { s.trim("x"); }, ""},
        {"lower", "AbC\xC9", [](KCFixedStringBase& s) { s.to_lower(); }, "abc\xC9"},
        {"upper", "AbC\xE9", [](KCFixedStringBase& s) { s.to_upper(); }, "ABC\xE9"},
        {"reverse", "abc", [](KCFixedStringBase& s) { s.reverse(); }, "cba"},
        {"pop back", "abc", [](KCFixedStringBase& s) { s.pop_back(); }, "ab"},
        {"pop back empty", "", [](KCFixedStringBase& s) { s.pop_back(); }, ""},
        {"resize down", "abcdef", [](KCFixedStringBase& s) { EXPECT_EQ(s.resize(2), 2u); }, "ab"},
        {"resize past capacity", "ab", [](KCFixedStringBase& s) { EXPECT_EQ(s.resize(99), 8u); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KCFixedString<8> s(c.start);
        c.edit(s);
        // A null expectation leaves only the returned size and the terminator to check.
        if (c.expected) {
            EXPECT_EQ(Text(s), c.expected);
        }
        // Every edit must leave a zero byte right after the text.
        EXPECT_EQ(s.c_str()[s.size()], 0);
    }
}

TEST(KCFixedString, ReplaceCharByText) {
    KCFixedString<8> s("a,b,c");
    // The return value is the number of characters that matched.
    EXPECT_EQ(s.replace(',', ", "), 2u);
    EXPECT_EQ(Text(s), "a, b, c");
    s = "a,b,c,d";
    // "a--b--c" already fills 7 of 8 places, so the third comma gets only one '-', "d" is lost,
    // and the count is still 3.
    EXPECT_EQ(s.replace(',', "--"), 3u);  // counts the one that no longer fitted
    EXPECT_EQ(Text(s), "a--b--c-");
    s = "a,b";
    // A null replacement text removes the matched characters.
    EXPECT_EQ(s.replace(',', static_cast<const char*>(nullptr)), 1u);
    EXPECT_EQ(Text(s), "ab");
    EXPECT_EQ(s.replace('a', 'A'), 1u);
    EXPECT_EQ(Text(s), "Ab");
}

// A negative length ends that many characters before the end: substr(1, -1) of "hello" is "ell". A
// start past the size gives the empty text, and a length past the end stops at the end. The result
// keeps the source's capacity.
TEST(KCFixedString, Substr) {
    KCFixedString<15> s("hello");
    EXPECT_EQ(Text(s.substr(1, -1)), "ell");
    EXPECT_EQ(Text(s.substr(10, 3)), "");
    EXPECT_EQ(Text(s.substr(1, 2)), "el");
    EXPECT_EQ(Text(s.substr(0, -5)), "");
    EXPECT_EQ(Text(s.substr(2, 100)), "llo");
    EXPECT_EQ(s.substr(0, 1).capacity(), 15u);
}

TEST(KCFixedString, RepositionEnd) {
    KCFixedString<4> s;
    // Three bytes copy the terminator as well, so reposition_end finds the size 2 at the first
    // zero.
    std::memcpy(s.peek(), "ab", 3);
    s.reposition_end();
    EXPECT_EQ(Text(s), "ab");
    // Filled to the capacity through peek(): the whole buffer is the text and the
    // string stays terminated.
    std::memcpy(s.peek(), "wxyz", 4);
    s.reposition_end();
    EXPECT_EQ(Text(s), "wxyz");
    EXPECT_EQ(s.c_str()[4], 0);
}

#if KV_BUILD == 15
// replace_first changes only the first match. The case-insensitive replace_all works left to right
// on non-overlapping matches, so "aaaa" with "aa" replaced by "a" gives "aa". Results are cut at
// the capacity of 15, and bytes from 0x80 up must match exactly.
TEST(KCFixedString, ReplaceFirstAndAllCaseInsensitive) {
    struct Case {
        const char* name;
        const char* start;
        const char* what;
        const char* with;
        bool all;
        const char* expected;
    } cases[] = {
        {"first", "a.b.c", ".", "::", false, "a::b.c"},
        {"first absent", "abc", "x", "y", false, "abc"},
        {"first empty what", "abc", "", "y", false, "abc"},
        {"first null with", "abc", "b", nullptr, false, "ac"},
        {"all mixed case", "Foo fOO bar", "foo", "x", true, "x x bar"},
        {"all shorter", "aaaa", "aa", "a", true, "aa"},
        {"all removes", "abab", "AB", "", true, ""},
        // Fault mended: a replacement that contains the searched text used to be
        // searched again forever; the search now goes on after the inserted text.
        {"with contains what", "a-a", "a", "aa", true, "aa-aa"},
        {"with contains what, other case", "xAx", "a", "bAb", true, "xbAbx"},
        // Fault mended: an empty searched text never ended; it now inserts before every
        // character and at the end.
        {"empty what", "ab", "", "-", true, "-a-b-"},
        {"empty what and with", "ab", "", "", true, "ab"},
        {"cut at capacity", "aaaaaaaaaaaaaaa", "a", "bb", true, "bbbbbbbbbbbbbbb"},
        {"high bytes", "\xC9t\xC9", "\xC9", "E", true, "EtE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KCFixedString<15> s(c.start);
        if (c.all)
            s.replace_all_case_insensitive(c.what, c.with);
        else
            s.replace_first(c.what, c.with);
        EXPECT_EQ(Text(s), c.expected);
    }
}
#endif

// Only a text of exactly four characters is taken, first character in the high byte. Any other
// length, the empty text and null all give the same fallback value.
TEST(KCFourCC, TextAndValue) {
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"nada", 0x6E616461u}, {"nad", 0x3F3F3F3Fu}, {"nadas", 0x3F3F3F3Fu},
        {"", 0x3F3F3F3Fu},     {nullptr, 0x3F3F3F3Fu}, {"\xFF\x01\x02\x03", 0xFF010203u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(static_cast<uint32_t>(KCFourCC(c.text)), c.value);
    }
    KCFourCC zero(0);
    EXPECT_EQ(zero.Value(), 0u);
#if KV_BUILD == 15
    EXPECT_STREQ(KCFourCC("kppi").ToFixedString().c_str(), "kppi");
    // The text stops at the first zero byte, so only "a" is left.
    EXPECT_STREQ(KCFourCC(0x61000000u).ToFixedString().c_str(), "a");
#endif
}

// A pointer is written as "(*", sixteen zero-padded uppercase hex digits and ")". Since the date
// changes, only its length and separator positions are checked, and these differ between the
// builds.
TEST(KCFixedString, AddressAndDate) {
    KCFixedString<63> s;
    s << reinterpret_cast<const void*>(uintptr_t{0x1234ABCD});
    EXPECT_EQ(Text(s), "(*000000001234ABCD)");

    KCFixedString<63> now;
    now << PCurrentDateAndTime();
#if KV_BUILD == 15
    EXPECT_EQ(now.size(), 24u);
    EXPECT_EQ(now[3], ' ');
    EXPECT_EQ(now[7], ' ');
#else
    EXPECT_EQ(now.size(), 19u);
    EXPECT_EQ(now[4], '/');
    EXPECT_EQ(now[10], '_');
#endif
}

// Only the count and the character set are checked, since the characters themselves are random.
TEST(KCFixedString, RandomChars) {
    KCFixedString<63> s;
    s.append_random_chars(40);
    EXPECT_EQ(s.size(), 40u);
    EXPECT_EQ(s.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
              KCFixedStringBase::npos);
}

}  // namespace
