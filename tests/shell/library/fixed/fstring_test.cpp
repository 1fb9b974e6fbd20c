// Tests of the small fixed strings and their handle.
#include "shell/library/fixed/fstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

using kvKorvel::fixed::fstring_base;
using kvKorvel::fixed::fstring_ref_base;
using header = fstring_base<0, char>;

// Copies size() characters, so embedded zero bytes are kept and the comparison does not stop at a
// zero.
std::string Text(const header& s) { return std::string(s.data(), s.size()); }

// One non-template function serving every capacity, as the serializer and the writer do.
void AppendThrough(header& s, std::string_view piece) { s << piece; }

// fstring_base<4> holds four characters plus a terminating zero, and all five bytes start as zero.
TEST(fstring, ConstructionAndHeader) {
    fstring_base<4, char> s;
    EXPECT_EQ(s.capacity(), 4u);
    EXPECT_EQ(s.max_size(), 4u);
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.vacancy(), 4u);
    for (size_t i = 0; i <= 4; ++i) EXPECT_EQ(s.data()[i], 0);
    EXPECT_EQ(s.end(), s.begin());

    header empty;
    EXPECT_EQ(empty.capacity(), 0u);
    EXPECT_STREQ(empty.c_str(), "");
    // A capacity of zero leaves no room, so the append is dropped without an error.
    empty.append("abc");  // no room at all
    EXPECT_EQ(empty.size(), 0u);

    // The constructor appends each argument in order, whether it is a C string, a string_view or a
    // std::string.
    fstring_base<63, char> pieces("Set", std::string_view("Chunk"), std::string("!"));
    EXPECT_EQ(Text(pieces), "SetChunk!");
    fstring_base<63, char> copy(pieces);
    EXPECT_EQ(Text(copy), "SetChunk!");
    fstring_base<63, char> assigned;
    assigned = pieces;
    EXPECT_EQ(Text(assigned), "SetChunk!");
    EXPECT_EQ(assigned.capacity(), 63u);
    fstring_base<63, char> moved;
    moved = std::move(copy);
    EXPECT_EQ(Text(moved), "SetChunk!");
}

// Appends past the capacity are cut silently; once the string is full, further appends do nothing
// and the terminator stays after the last character.
TEST(fstring, AppendsCutAtCapacity) {
    fstring_base<4, char> s;
    s.append("abcdef");
    EXPECT_EQ(Text(s), "abcd");
    EXPECT_EQ(s.vacancy(), 0u);
    s.append("x");
    s << "yz";
    s.__append__("q", 1);
    EXPECT_EQ(Text(s), "abcd");
    EXPECT_EQ(s.data()[4], 0);

    // Each case writes through header& into a capacity of 6, so the base's own limit applies:
    // "12345678" is cut to "123456" and "hello world" to "hello ".
    struct Case {
        const char* name;
        std::function<void(header&)> write;
        const char* expected;
    } cases[] = {
        {"null", [](header& h) { h.append(static_cast<const char*>(nullptr)); }, ""},
        {"raw count", [](header& h) { h.__append__("abcdef", 2); }, "ab"},
        {"raw null", [](header& h) { h.__append__(nullptr, 3); }, ""},
        {"raw zero count", [](header& h) { h.__append__("ab", 0); }, ""},
        {"view keeps zero bytes", [](header& h) { h.append(std::string_view("a\0b", 3)); }, nullptr},
        {"through the header", [](header& h) { AppendThrough(h, "12345678"); }, "123456"},
        {"long head kept", [](header& h) { h << "hello" << " world"; }, "hello "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fstring_base<6, char> t;
        c.write(t);
        if (c.expected) {
            EXPECT_EQ(Text(t), c.expected);
        } else {
            // A text with an embedded zero cannot be given as a C string, so only its length of 3
            // is checked.
            EXPECT_EQ(t.size(), 3u);
        }
        // After every edit a zero follows the last character.
        EXPECT_EQ(t.data()[t.size()], 0);
    }
}

TEST(fstring, ComparingAndCase) {
    fstring_base<15, char> abc("abc"), ABC("ABC");
    EXPECT_TRUE(abc == "abc");
    EXPECT_FALSE(abc == "ab");
    EXPECT_TRUE(abc < "abd");
    EXPECT_FALSE(abc < "ab");
    // A mismatch gives the difference of the differing characters, here 'C' - 'D' = -1; a longer
    // string with an equal head gives 1.
    EXPECT_LT(ABC.icompare("abd"), 0);
    EXPECT_EQ(ABC.icompare("abd"), 'C' - 'D');
    EXPECT_EQ(abc.icompare("ab"), 1);
    EXPECT_EQ(abc.icompare("ABC"), 0);
    EXPECT_TRUE(abc.ends_with("bc"));
    EXPECT_TRUE(abc.ends_with(""));
    EXPECT_FALSE(abc.ends_with("xabc"));
    // tolower changes only the ASCII letters; the byte 0xC9 is kept.
    fstring_base<15, char> mixed("AbC\xC9");
    mixed.tolower();
    EXPECT_EQ(Text(mixed), "abc\xC9");
    EXPECT_EQ(abc.sv(), "abc");
}

// A position past the size throws std::out_of_range, and a result longer than the capacity of 4
// throws std::length_error; in both cases "ab" is left unchanged.
TEST(fstring, InsertChecksAndLeavesStringOnFailure) {
    struct Case {
        const char* name;
        std::function<void(header&)> edit;
        const char* expected;
        const char* error;
    } cases[] = {
        {"too many", [](header& h) { h.insert(0, "xyz", 3); }, "ab", "too many chars to insert"},
        {"beyond size", [](header& h) { h.insert(3, "x", 1); }, "ab", "index out of range"},
        {"at size appends", [](header& h) { h.insert(2, "xy", 2); }, "abxy", nullptr},
        {"front", [](header& h) { h.insert(0, std::string_view("x")); }, "xab", nullptr},
        {"middle chars", [](header& h) { h.insert(1, 2, '-'); }, "a--b", nullptr},
        {"too many chars", [](header& h) { h.insert(1, 3, '-'); }, "ab", "too many chars to insert"},
        {"another string",
         [](header& h) {
             fstring_base<8, char> o("Z");
             h.insert(1, o);
         },
         "aZb", nullptr},
        {"from itself", [](header& h) { h.insert(0, h.data(), 2); }, "abab", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fstring_base<4, char> s("ab");
        // Only these two exception types are caught; any other escapes and fails the test.
        if (c.error) {
            try {
                c.edit(s);
                ADD_FAILURE() << "no exception";
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), c.error);
            } catch (const std::length_error& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        } else {
            c.edit(s);
        }
        EXPECT_EQ(Text(s), c.expected);
        EXPECT_EQ(s.data()[s.size()], 0);
    }
}

// A longer replacement shifts the tail and cuts at the capacity of 8: "abcdef" with "WXYZ" at 1
// becomes "aWXYZcdef", which is cut to "aWXYZcde".
TEST(fstring, Replace) {
    struct Case {
        const char* name;
        const char* start;
        size_t pos, count;
        const char* with;
        const char* expected;
    } cases[] = {
        {"same length", "abcdef", 1, 2, "XY", "aXYdef"},
        {"shorter", "abcdef", 1, 3, "X", "aXef"},
        {"longer, tail cut", "abcdef", 1, 1, "WXYZ", "aWXYZcde"},
        {"count past end", "abcdef", 4, 99, "Q", "abcdQ"},
        {"new text cut", "abc", 1, 1, "0123456789", "a0123456"},
        {"empty new text", "abc", 0, 1, "", "bc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fstring_base<8, char> s(c.start);
        s.replace(c.pos, c.count, c.with);
        EXPECT_EQ(Text(s), c.expected);
        EXPECT_EQ(s.data()[s.size()], 0);
    }
    fstring_base<4, char> ab("ab");
    // Unlike insert, where the size is a valid position that appends, replace needs a position
    // inside the text.
    EXPECT_THROW(ab.replace(2, 1, "x"), std::out_of_range);  // pos must lie inside the text
    EXPECT_EQ(Text(ab), "ab");
    fstring_base<8, char> self("abcd");
    // "abcd" with its first character replaced by "bcd" gives "bcdbcd", so the source is read
    // before it is overwritten.
    self.replace(0, 1, self.sv().substr(1));  // the new text lies in the string itself
    EXPECT_EQ(Text(self), "bcdbcd");
}

// Growing past the capacity throws std::length_error and keeps the text; growing within it pads
// with zero characters.
TEST(fstring, ResizeAndSetNewSize) {
    fstring_base<4, char> s("ab");
    try {
        s.resize(5);
        ADD_FAILURE() << "no exception";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "cannot resize count too long");
    }
    EXPECT_EQ(Text(s), "ab");
    s.resize(4);
    EXPECT_EQ(s.size(), 4u);
    EXPECT_EQ(Text(s), std::string("ab\0\0", 4));
    s.resize(1);
    EXPECT_EQ(Text(s), "a");

    // set_new_size takes characters written straight into data() as the content, caps at the
    // capacity (99 becomes 4) and writes the terminator.
    std::memcpy(s.data(), "wxy", 3);
    s.set_new_size(3);
    EXPECT_EQ(Text(s), "wxy");
    s.set_new_size(99);  // taken as the capacity
    EXPECT_EQ(s.size(), 4u);
    EXPECT_EQ(s.data()[4], 0);
    s.clear();
    EXPECT_EQ(s.size(), 0u);
    EXPECT_STREQ(s.c_str(), "");
}

// A ref copied by value still acts on s, so the append lands in s and is cut at its capacity of 8:
// "ab" plus "cdefgh".
TEST(fstring_ref, ActsOnTheString) {
    fstring_base<8, char> s("ab");
    fstring_ref_base<char> ref(s);
    auto byValue = [](fstring_ref_base<char> r) { r << "cdefghij"; };
    byValue(ref);
    EXPECT_EQ(Text(s), "abcdefgh");
    EXPECT_STREQ(ref.c_str(), "abcdefgh");
    EXPECT_TRUE(ref.ends_with("gh"));
    EXPECT_FALSE(ref.ends_with("g"));
    EXPECT_EQ(&ref.get(), static_cast<header*>(&s));
}

}  // namespace
