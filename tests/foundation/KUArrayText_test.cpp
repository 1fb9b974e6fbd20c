// Tests of number lists as text: float and integer joining with line breaks, and the
// integer scanner.
#include "foundation/KUArrayText.h"

#include <gtest/gtest.h>

#include <limits>

#include "foundation/KTErrCodes.h"

using namespace kvKorvel;

namespace {

// Builds a list of KCFixedString<31> from literals for the join tests.
std::vector<KCFixedString<31>> Items(std::initializer_list<const char*> texts) {
    std::vector<KCFixedString<31>> v;
    for (const char* t : texts) v.emplace_back(t, nullptr);
    return v;
}

// The separator goes between items, and after every per_line items a line feed takes its place.
// The output never ends with a line feed, and per_line = 1 acts like 2: three items give "a b\nc".
TEST(JoinStrings, SeparatorsAndLines) {
    struct Case {
        const char* name;
        std::vector<KCFixedString<31>> items;
        size_t per_line;
        const char* out;
    } cases[] = {
        {"empty", {}, 2, ""},
        {"five by two", Items({"a", "b", "c", "d", "e"}), 2, "a b\nc d\ne"},
        {"four by two ends without a line feed", Items({"a", "b", "c", "d"}), 2, "a b\nc d"},
        {"six by three", Items({"1", "2", "3", "4", "5", "6"}), 3, "1 2 3\n4 5 6"},
        {"per line one behaves as two", Items({"a", "b", "c"}), 1, "a b\nc"},
        {"one item", Items({"x"}), 3, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "";
        JoinStringsWithLineBreaks(c.items, " ", out, c.per_line);
        EXPECT_EQ(out, c.out);
    }
    // out starts as ">" to show that JoinStrings appends to what is already there, and that an
    // empty list leaves it unchanged.
    std::string out = ">";
    JoinStrings(Items({"a", "b", "c"}), ", ", out);
    EXPECT_EQ(out, ">a, b, c");
    JoinStrings({}, ", ", out);
    EXPECT_EQ(out, ">a, b, c");
}

TEST(ArrayToString, FloatsAndInts) {
    std::string out;
    const float f[] = {0.1f, 0.5f};
    // Values print with up to 20 significant digits, so the binary value of 0.1f shows in full
    // while exact values such as 0.5 stay short. The last argument is the number of items per
    // line, and 0 keeps everything on one line.
    FloatArrayToString(f, 2, ",", out, 0);
    EXPECT_EQ(out, "0.10000000149011611938,0.5");
    out.clear();
    FloatVectorToString(std::vector<double>{1.0, -2.5, 1e300}, " ", out, 0);
    EXPECT_EQ(out, "1 -2.5 1.0000000000000000525e+300");

    out.clear();
    // The extremes of each integer width print exactly as numbers: the minimum long long, signed
    // char -128 and 127, and the largest unsigned 32-bit value.
    const long long ll[] = {std::numeric_limits<long long>::min(), 0, 42};
    IntArrayToString(ll, 3, " ", out, 0);
    EXPECT_EQ(out, "-9223372036854775808 0 42");
    out.clear();
    IntVectorToString(std::vector<signed char>{-128, 127}, ";", out, 0);
    EXPECT_EQ(out, "-128;127");
    out.clear();
    IntVectorToString(std::vector<unsigned int>{4294967295u}, " ", out, 0);
    EXPECT_EQ(out, "4294967295");
    out.clear();
    std::vector<int> twelve(12, 7);
    // With 10 items per line, twelve items break after the tenth.
    IntVectorToString(twelve, " ", out, 10);
    EXPECT_EQ(out, "7 7 7 7 7 7 7 7 7 7\n7 7");
}

// str_to_int skips non-digit text before the number, and each '-' among the skipped characters
// flips the sign: "--3" gives 3 and "+-+7" gives -7. end is left at the start of the next number
// or at the end of the text, so for "1, -2;3" it is 3, on the '-'.
TEST(str_to_int, Table) {
    struct Case {
        const char* text;
        int value;
        int result;
        size_t end;
    } cases[] = {
        {"x-5y", -5, eNoErr, 4},  {"abc", 0, eNotANumber, 3}, {"--3", 3, eNoErr, 3}, {"12 34", 12, eNoErr, 3},
        {"1, -2;3", 1, eNoErr, 3}, {"", 0, eNotANumber, 0},    {"+-+7", -7, eNoErr, 4}, {"3.7", 3, eNoErr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        // value starts at 99, so the failing cases prove it is set to 0.
        int value = 99;
        EXPECT_EQ(str_to_int(c.text, end, value), c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.end);
    }
    const char* end = nullptr;
    signed char narrow = 0;
    EXPECT_EQ(str_to_int("300", end, narrow), eNoErr);
    // The narrow form wraps with no error: 300 - 256 = 44.
    EXPECT_EQ(narrow, 44);
}

}  // namespace
