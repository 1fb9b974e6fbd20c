// Tests of the decimal-to-double conversion of the JSON tree: edge values, and random texts
// and significands compared bit for bit with the C++ library's conversion (the C library's on
// i386, whose C++ library rounds through the x87 unit), directly and through parse and
// get_double. KV_JSON_DECIMAL_CASES raises the number of random cases for a longer run.
#include "shell/library/json/json_decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "shell/library/json/json_node.h"

namespace {

using namespace kvKorvel::jsonland;

uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// The reference: the library's correctly rounded conversion of the whole text.
double Reference(const std::string& text) {
#if !defined(__i386__)
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return v;
#endif
    return std::strtod(text.c_str(), nullptr);  // out of range: +-HUGE_VAL, or 0 with its sign
}

size_t RandomCases() {
    if (const char* n = std::getenv("KV_JSON_DECIMAL_CASES")) return std::strtoull(n, nullptr, 10);
    if (const char* e = std::getenv("KV_UNDER_EMULATOR"); e && std::string(e) == "1") return 20000;
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
    return 100000;
#else
    return 1000000;
#endif
}

// A random number text of one of several shapes, each one a JSON number.
class TextMaker {
public:
    explicit TextMaker(uint64_t seed) : m_rng(seed) {}

    std::string Next() {
        switch (Pick(6)) {
            case 0: return Digits(1 + Pick(19), true);
            case 1: return Digits(1 + Pick(26), true);  // past 19 digits: converted from the text
            case 2: return Printed();
            case 3: return Halfway();
            case 4: return Digits(1 + Pick(19), false) + "e" + std::to_string(static_cast<int>(Pick(40)) - 345);
            default: return Digits(1 + Pick(19), false) + "e" + std::to_string(static_cast<int>(Pick(30)) + 290);
        }
    }

private:
    uint64_t Pick(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(m_rng); }

    // n digits with a point somewhere (or none), a sign and an exponent now and then.
    std::string Digits(size_t n, bool exponent) {
        std::string t;
        if (Pick(2)) t += '-';
        std::string digits;
        for (size_t i = 0; i < n; ++i) digits += static_cast<char>('0' + Pick(10));
        const size_t point = Pick(n + 1);  // digits before the point
        std::string whole = digits.substr(0, point);
        while (whole.size() > 1 && whole[0] == '0') whole.erase(0, 1);
        if (whole.empty()) whole = "0";
        t += whole;
        if (point < n) t += "." + digits.substr(point);
        if (exponent && Pick(3) == 0) {
            t += Pick(2) ? "e" : "E";
            const int e = static_cast<int>(Pick(700)) - 350;
            if (e >= 0 && Pick(2)) t += '+';
            t += std::to_string(e);
        }
        return t;
    }

    // A random double (any finite bit pattern, subnormals included) printed with 15 to 17
    // significant digits, which lands near or on the boundaries between doubles.
    std::string Printed() {
        double d;
        do {
            const uint64_t bits = m_rng();
            std::memcpy(&d, &bits, sizeof d);
        } while (!std::isfinite(d));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*g", 15 + static_cast<int>(Pick(3)), d);
        return buf;
    }

    // Exactly halfway between two doubles, or one unit in the last digit beside it: an odd
    // m in (2^53, 2^54) scaled by 10^k or divided by 2^j (written as m x 5^j x 10^-j).
    std::string Halfway() {
        uint64_t m = (uint64_t(1) << 53) + (m_rng() & ((uint64_t(1) << 53) - 1));
        m |= 1;
        std::string t;
        const int j = static_cast<int>(Pick(4));
        uint64_t w = m;
        for (int i = 0; i < j; ++i) w *= 5;
        const int nudge = static_cast<int>(Pick(3)) - 1;
        w = static_cast<uint64_t>(static_cast<int64_t>(w) + nudge);
        t = std::to_string(w);
        if (j) t += "e-" + std::to_string(j);
        else if (Pick(2)) t += "e" + std::to_string(Pick(4));
        return t;
    }

    std::mt19937_64 m_rng;
};

TEST(JsonDecimal, EdgeValuesMatchTheLibrary) {
    const char* texts[] = {
        "0", "-0", "0.0", "-0.0", "0e999999999", "-0e-999999999", "0.000e+5", "1", "-1", "12", "0.5e-3", "1E+2",
        "1e-400", "-1e-400", "1e400", "-1e400", "1e308", "1e309", "1e-324", "1e-323", "1e-342", "1e-343",
        "4.9406564584124654e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "2.47032822920623272e-324",
        "2.2250738585072009e-308", "2.2250738585072011e-308", "2.2250738585072014e-308",
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "-1.7976931348623159e308",
        "9007199254740991", "9007199254740992", "9007199254740993", "9007199254740994", "9007199254740995",
        "-9007199254740993", "18014398509481985", "18014398509481987", "9007199254740993e3", "90071992547409935e-1",
        "9007199254740993.0000000001", "1.00000000000000011102230246251565404236316680908203125",
        "1.000000000000000111", "1.000000000000000112", "0.1", "0.2", "0.3", "1e23", "8.98846567431158e307",
        "9999999999999999999", "99999999999999999999", "18446744073709551615", "18446744073709551616",
        "123456789012345678901234567890", "0.000000000000000000000000001", "-65.613616999999977",
        "43.420273000000009", "1e-7", "-2.5e-3", "7.2057594037927933e16", "3.0517578125e-05", "1e22", "1e-22",
        "4503599627370496.5", "4503599627370497.5", "2.0000000000000004", "0.30000000000000004",
        "5e-324", "2e-323", "1.5e-323", "2.5e-324", "7.4109846876186982e-324",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const double expected = Reference(text);
        double got = -12345;
        if (detail::number_text_to_double(text, std::strlen(text), got)) {
            EXPECT_EQ(Bits(got), Bits(expected));
        }
        // Through the tree: a parsed number read as a double, and its text written unchanged.
        json_document doc;
        ASSERT_EQ(doc.parse(std::string("[") + text + "]"), 0);
        EXPECT_EQ(Bits(doc[0].get_double(-1)), Bits(expected));
        EXPECT_EQ(doc.dump(), std::string("[") + text + "]");
    }
}

TEST(JsonDecimal, TextsTheFastPathLeavesToTheLibrary) {
    // Not a JSON number as a whole, or too many digits: the conversion declines and the tree
    // reads the text as the C library's atof does.
    const char* texts[] = {"", "-", " 1", "+1", "01", "1.", ".5", "1e", "1e+", "-x", "1.5abc", "inf",
                           "nan", "1 ", "12345678901234567890", "0.00000000000000000001"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        double got = -12345;
        EXPECT_FALSE(detail::number_text_to_double(text, std::strlen(text), got));
        EXPECT_EQ(got, -12345);
        // A parsed number given another text by assign reads that text.
        json_document doc;
        ASSERT_EQ(doc.parse("[7]"), 0);
        doc[0].assign(number_t, json_text(std::string_view(text)));
        const double atof_value = std::atof(text);
        if (std::isnan(atof_value))
            EXPECT_TRUE(std::isnan(doc[0].get_double(0)));
        else
            EXPECT_EQ(Bits(doc[0].get_double(0)), Bits(atof_value));
    }
}

TEST(JsonDecimal, ParsedIntegersReadAsTheirText) {
    // Integers of up to nine digits keep their value from the parse; the others are read from
    // their text. Each text stands alone (few bytes before it) and inside a longer document.
    const char* texts[] = {"0",         "-0",         "7",          "-7",         "10",        "12345678",
                           "-12345678", "123456789",  "-999999999", "999999999",  "1000000000",
                           "-1000000000", "4294967295", "9223372036854775807", "-9223372036854775808",
                           "18446744073709551615", "9007199254740993", "123456789012345678901"};
    for (const char* text : texts) {
        for (const std::string& doc_text : {std::string(text), "[1,2,3,4,5,6,7," + std::string(text) + "]",
                                            "{\"padding bytes\":" + std::string(text) + "}"}) {
            SCOPED_TRACE(doc_text);
            json_document doc;
            ASSERT_EQ(doc.parse(doc_text), 0);
            const json_node& n = doc.type() == array_t ? doc[7] : doc.type() == object_t ? doc["padding bytes"] : doc;
            EXPECT_EQ(n.flags(), integer_flag | text_flag);
            EXPECT_EQ(Bits(n.get_double(0)), Bits(Reference(text)));
            EXPECT_EQ(n.get_int64(0), std::strtoll(text, nullptr, 10));
            const uint64_t as_unsigned = text[0] == '-' ? static_cast<uint64_t>(std::strtoll(text, nullptr, 10))
                                                        : std::strtoull(text, nullptr, 10);
            EXPECT_EQ(n.get_uint64(0), as_unsigned);
            EXPECT_EQ(doc.dump(), doc_text);
            // A copy reads the same; a new text given by assign is read, not the parsed value.
            json_document copy(doc);
            const json_node& c = copy.type() == array_t ? copy[7] : copy.type() == object_t ? copy["padding bytes"] : copy;
            EXPECT_EQ(c.get_int64(0), n.get_int64(0));
            json_node& m = doc.type() == array_t ? doc[7] : doc.type() == object_t ? doc["padding bytes"] : doc;
            m.assign(number_t, json_text(std::string_view("-42")));
            EXPECT_EQ(m.get_int64(0), -42);
            EXPECT_EQ(m.get_double(0), -42.0);
            EXPECT_EQ(m.get_uint64(0), static_cast<uint64_t>(-42));
        }
    }
}

TEST(JsonDecimal, ParsedFractionsReadAsTheirText) {
    // A fraction without an exponent keeps the digit counts of its parts from the parse; a new
    // text given by assign is read by its own.
    const char* texts[] = {"0.5", "-0.0", "0.0000001", "1.5", "-65.613616999999977", "43.420273000000009",
                           "123456789.123456789", "1234567890123456789.0", "0.1234567890123456789",
                           "1.0000000000000000001", "9007199254740993.0", "-9007199254740995.00"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        json_document doc;
        ASSERT_EQ(doc.parse(std::string("[") + text + "," + text + "]"), 0);
        EXPECT_EQ(doc[0].flags(), text_flag);
        EXPECT_EQ(Bits(doc[0].get_double(0)), Bits(Reference(text)));
        EXPECT_EQ(doc[1].get_int64(0), std::strtoll(text, nullptr, 10));
        json_document copy(doc);
        EXPECT_EQ(Bits(copy[1].get_double(0)), Bits(Reference(text)));
        doc[1].assign(number_t, json_text(std::string_view("2.25e1")));
        EXPECT_EQ(doc[1].get_double(0), 22.5);
    }
}

TEST(JsonDecimal, RandomTextsMatchTheLibrary) {
    const size_t cases = RandomCases();
    TextMaker maker(0x4b6f7276656c31ull);
    size_t undecided = 0;
    size_t mismatches = 0;
    std::string batch = "[";
    std::vector<double> expected_batch;
    for (size_t i = 0; i < cases; ++i) {
        const std::string text = maker.Next();
        const double expected = Reference(text);
        double got = 0;
        if (!detail::number_text_to_double(text.data(), text.size(), got)) {
            ++undecided;
        } else if (Bits(got) != Bits(expected) && ++mismatches <= 10) {
            ADD_FAILURE() << text << " gave " << got << " expected " << expected;
        }
        // Every 64th text also goes through a parse and get_double, a thousand to a document.
        if (i % 64 == 0) {
            if (expected_batch.size()) batch += ',';
            batch += text;
            expected_batch.push_back(expected);
            if (expected_batch.size() == 1000 || i + 64 >= cases) {
                batch += ']';
                json_document doc;
                ASSERT_EQ(doc.parse(batch), 0);
                for (size_t k = 0; k < expected_batch.size(); ++k)
                    ASSERT_EQ(Bits(doc[static_cast<int>(k)].get_double(0)), Bits(expected_batch[k])) << doc[static_cast<int>(k)].get_text();
                batch = "[";
                expected_batch.clear();
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
    // The texts of more than 19 digits are declined (about a quarter of one shape of six).
    EXPECT_LT(undecided, cases / 10);
}

TEST(JsonDecimal, RandomSignificandsMatchTheLibrary) {
    // Any 64-bit significand (twenty digits too) with any exponent the table covers and beyond.
    const size_t cases = RandomCases();
    std::mt19937_64 rng(0x6a736f6e646563ull);
    size_t mismatches = 0;
    for (size_t i = 0; i < cases; ++i) {
        uint64_t w = rng();
        w >>= rng() % 64;  // every length of significand
        const int64_t q = static_cast<int64_t>(rng() % 720) - 370;
        const bool negative = rng() & 1;
        const std::string text = (negative ? "-" : "") + std::to_string(w) + "e" + std::to_string(q);
        const double expected = Reference(text);
        double got = 0;
        if (!detail::decimal_to_double(w, q, negative, got)) continue;  // undecided: the caller reads the text
        if (Bits(got) != Bits(expected) && ++mismatches <= 10)
            ADD_FAILURE() << text << " gave " << got << " expected " << expected;
    }
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
