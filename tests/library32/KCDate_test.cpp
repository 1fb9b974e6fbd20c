// Tests of calendar dates: construction checks, arithmetic and day numbers against
// Python's datetime, the special values, the text and XML forms.
#include "library32/Utils/KCDate.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "tests/library32/Library32TestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using kvKorvel::Utils::KCDate;

// The code that fromString returns and GetError then reports when a text is refused.
constexpr int kDateError = -2009;

// A separator of 0 gives the compact eight-digit form.
std::string Text(const KCDate& d, char separator = '-') { return d.toString(separator).c_str(); }

// The exception text of a construction, or "" when it succeeds.
std::string ConstructionError(unsigned short y, unsigned char m, unsigned char d) {
    // Only std::out_of_range is caught, so any other exception escapes and fails the test.
    try {
        KCDate date(y, m, d);
        return "";
    } catch (const std::out_of_range& e) {
        return e.what();
    }
}

// The checks run in this order: day range, month range, year range, then the month's length. So
// 1399-13-32 reports the day, 1399-13-1 reports the month, and 1399-2-30 reports the year rather
// than the length. 1900 is divisible by 100 but not by 400, so it has no 29 February, while 2000
// does.
TEST(KCDate, ConstructionChecksDayMonthYearThenTheMonthLength) {
    const std::string kDay = "Day of month value is out of range 1..31";
    const std::string kMonth = "Month number is out of range 1..12";
    const std::string kYear = "Year is out of valid range: 1400..9999";
    const std::string kLength = "Day of month is not valid for year";
    struct Case {
        unsigned short y;
        unsigned char m, d;
        std::string error;
    } cases[] = {
        {2024, 2, 29, ""},       {2023, 2, 29, kLength}, {2000, 2, 29, ""},      {1900, 2, 29, kLength},
        {2024, 4, 31, kLength},  {1400, 1, 1, ""},       {9999, 12, 31, ""},     {1399, 12, 31, kYear},
        {10000, 1, 1, kYear},    {2024, 0, 1, kMonth},   {2024, 13, 1, kMonth},  {2024, 1, 0, kDay},
        {2024, 1, 32, kDay},     {1399, 13, 32, kDay},   {1399, 13, 1, kMonth},  {1399, 2, 30, kYear},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstructionError(c.y, c.m, c.d), c.error) << c.y << "-" << int(c.m) << "-" << int(c.d);

    KCDate leap(2024, 2, 29);
    EXPECT_TRUE(leap.IsValid());
    EXPECT_EQ(leap.Year(), 2024);
    EXPECT_EQ(leap.Month(), 2);
    EXPECT_EQ(leap.Day(), 29);
}

// Arithmetic and day numbers of many dates, compared with Python's datetime.
TEST(KCDate, ArithmeticMatchesPythonDatetime) {
    struct Case {
        int y, m, d;
        const char* op;
        int n;
    };
    // The fixed cases cover month ends (31 January plus one month), 29 February plus years, single
    // steps past 1400-01-01 and 9999-12-31, and year counts right at the edges. 2024+7975 is 9999
    // and stays in range, but +7976 is 10000; 2024-624 is 1400, but -625 is 1399. Each expected
    // answer comes from date_peer.py.
    std::vector<Case> cases = {
        {2024, 1, 31, "months", 1},    {2024, 4, 30, "months", 1},    {2024, 2, 29, "years", 1},
        {2024, 2, 29, "years", 4},     {2024, 2, 29, "years", -100},  {2023, 2, 28, "months", 12},
        {2023, 2, 28, "months", 1},    {2024, 1, 30, "months", 1},    {2024, 3, 31, "months", -1},
        {2024, 5, 31, "months", -13},  {1999, 12, 31, "days", 1},     {2000, 2, 28, "days", 1},
        {1900, 2, 28, "days", 1},      {2038, 1, 19, "days", 1},      {2106, 2, 7, "days", 1},
        {1400, 1, 1, "days", -1},      {9999, 12, 31, "days", 1},     {1400, 1, 1, "days", 3000000},
        {9999, 12, 31, "days", -3000000}, {9999, 12, 1, "months", 1}, {1400, 1, 31, "months", -1},
        {2024, 6, 15, "weeks", 52},    {2024, 6, 15, "weeks", -104},  {1400, 1, 1, "weeks", 600000},
        {2024, 6, 15, "weeks", 400000000}, {2024, 6, 15, "days", -2000000000},
        {2024, 6, 15, "years", 7975},  {2024, 6, 15, "years", 7976},  {2024, 6, 15, "years", -624},
        {2024, 6, 15, "years", -625},  {2024, 6, 15, "years", 200000000}, {2024, 6, 15, "months", -2000000000},
        {1600, 2, 29, "years", 100},   {1600, 2, 29, "years", 400},   {2100, 2, 28, "months", 1},
    };
    // A reproducible spread over the whole range.
    std::mt19937 gen(20240229);
    // The fixed seed gives the same cases on every run. Years fall in 1400..9999 and days in
    // 1..28, plus 3 on every fourth case, which is always a "days" case, so days up to 31 occur.
    // Combinations that fail construction, such as 30 February, are dropped.
    const char* ops[] = {"days", "weeks", "months", "years"};
    for (int i = 0; i < 400; ++i) {
        const int y = std::uniform_int_distribution<int>(1400, 9999)(gen);
        const int m = std::uniform_int_distribution<int>(1, 12)(gen);
        const int d = std::uniform_int_distribution<int>(1, 28)(gen) + (i % 4 == 0 ? 3 : 0);
        const char* op = ops[i % 4];
        // For "days" the count lies in -40000..40000. Weeks, months and years use a tenth of that,
        // -4000..4000.
        const int n = std::uniform_int_distribution<int>(-40000, 40000)(gen) / (op[0] == 'd' ? 1 : 10);
        if (ConstructionError(static_cast<unsigned short>(y), static_cast<unsigned char>(m),
                              static_cast<unsigned char>(d)) == "")
            cases.push_back({y, m, d, op, n});
    }

    // Each line in the cases file is "y m d op n". The peer must write exactly one answer line per
    // case, in the same order.
    kvtest::TempDir dir;
    const auto input = dir.path() / "cases.txt";
    const auto output = dir.path() / "answers.txt";
    {
        std::ofstream in(input);
        for (const Case& c : cases)
            in << c.y << ' ' << c.m << ' ' << c.d << ' ' << c.op << ' ' << c.n << '\n';
    }
    // The shell's '>' sends the peer's output to the answers file, and a nonzero exit stops the
    // test.
    ASSERT_EQ(kvtest::RunProgram(std::string(KV_PYTHON) + " " + KV_LIBRARY32_TEST_DIR "/date_peer.py " +
                                 input.string() + " > " + output.string()),
              0);
    std::ifstream answers(output);
    for (const Case& c : cases) {
        std::string line;
        // If the peer wrote fewer lines than there are cases, the test stops here.
        ASSERT_TRUE(std::getline(answers, line));
        const KCDate start(static_cast<unsigned short>(c.y), static_cast<unsigned char>(c.m),
                           static_cast<unsigned char>(c.d));
        std::string got;
        try {
            const std::string op = c.op;
            const KCDate r = op == "days"     ? start.add_days(c.n)
                             : op == "weeks"  ? start.add_weeks(c.n)
                             : op == "months" ? start.add_months(c.n)
                                              : start.add_years(c.n);
            std::ostringstream s;
            // This matches the peer's line: year, month, day, day number and compact text.
            s << r.Year() << ' ' << int(r.Month()) << ' ' << int(r.Day()) << ' ' << r.DayNumber() << ' ' << Text(r, 0);
            got = s.str();
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "Year is out of valid range: 1400..9999");
            got = "error";
        }
        EXPECT_EQ(got, line) << c.y << "-" << c.m << "-" << c.d << " " << c.op << " " << c.n;
    }
}

// Only these exact counts give special values. Other huge counts, such as -2000000000 days, throw
// instead, as the cases above show. A special value has error code 0 but still is not valid, reads
// as year, month and day 0, and keeps its day number under any later addition.
TEST(KCDate, SpecialCountsGiveSpecialDatesThatStaySpecial) {
    const KCDate d(2024, 6, 15);
    struct Case {
        KCDate date;
        const char* text;
    } cases[] = {
        {d.add_days(INT_MAX), "+infinity"},           {d.add_days(INT_MIN), "-infinity"},
        {d.add_days(INT_MAX - 1), "not-a-date-time"}, {d.add_weeks(INT_MAX), "+infinity"},
        {d.add_weeks(INT_MIN), "-infinity"},          {d.add_weeks(INT_MAX - 1), "not-a-date-time"},
        {d.add_months(INT_MAX), "+infinity"},         {d.add_years(INT_MIN), "-infinity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(c.date.IsValid());
        EXPECT_EQ(c.date.GetError(), 0);  // not valid by its value alone
        EXPECT_EQ(Text(c.date), c.text);
        EXPECT_EQ(c.date.Year(), 0);
        EXPECT_EQ(c.date.Month(), 0);
        EXPECT_EQ(c.date.Day(), 0);
        // Adding to a special value keeps it.
        EXPECT_EQ(c.date.add_days(1).DayNumber(), c.date.DayNumber());
        EXPECT_EQ(c.date.add_weeks(-3).DayNumber(), c.date.DayNumber());
        EXPECT_EQ(c.date.add_months(5).DayNumber(), c.date.DayNumber());
        EXPECT_EQ(c.date.add_years(-2).DayNumber(), c.date.DayNumber());
    }
    // The day numbers are 0 for minus infinity, 0xFFFFFFFE for not-a-date-time and 0xFFFFFFFF for
    // plus infinity, which gives the order checked below.
    EXPECT_EQ(d.add_days(INT_MIN).DayNumber(), 0u);
    EXPECT_EQ(d.add_days(INT_MAX - 1).DayNumber(), 0xFFFFFFFEu);
    EXPECT_EQ(d.add_days(INT_MAX).DayNumber(), 0xFFFFFFFFu);
    // Ordered by day number: minus infinity, ordinary days, not a date, plus infinity.
    EXPECT_LT(d.add_days(INT_MIN), KCDate(1400, 1, 1));
    EXPECT_LT(KCDate(9999, 12, 31), d.add_days(INT_MAX - 1));
    EXPECT_LT(d.add_days(INT_MAX - 1), d.add_days(INT_MAX));
}

// All comparisons use the day number, so dates one day apart differ by exactly 1.
TEST(KCDate, ComparisonsFollowTheDayNumber) {
    const KCDate a(2023, 12, 31), b(2024, 1, 1), b2(2024, 1, 1);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a <= b);
    EXPECT_FALSE(a > b);
    EXPECT_FALSE(a >= b);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(b == b2);
    EXPECT_TRUE(b <= b2);
    EXPECT_TRUE(b >= b2);
    EXPECT_FALSE(b < b2);
    EXPECT_EQ(b.DayNumber() - a.DayNumber(), 1u);
    // The day number of 2000-01-01 is 2451545.
    EXPECT_EQ(KCDate(2000, 1, 1).DayNumber(), 2451545u);  // the Julian day number
}

// The year always has four digits and the month and day two each, zero-padded. Any character can
// serve as the separator.
TEST(KCDate, TextFormsWithAndWithoutSeparator) {
    EXPECT_EQ(Text(KCDate(2024, 1, 5), '-'), "2024-01-05");
    EXPECT_EQ(Text(KCDate(2024, 1, 5), 0), "20240105");
    EXPECT_EQ(Text(KCDate(2030, 3, 1), '/'), "2030/03/01");
    EXPECT_EQ(Text(KCDate(1400, 12, 31), '.'), "1400.12.31");
}

// Only the first eight characters are read, and all of them must be digits, so trailing text is
// ignored. A sign, a leading space, dashes, fewer than eight digits, an impossible date, a year
// before 1400 or all zeros are refused. A refusal leaves the date as it was.
TEST(KCDate, FromStringReadsEightDigitsOrLeavesTheDateAndSetsTheCode) {
    struct Case {
        const char* text;
        const char* result;  // null: refused
    } cases[] = {
        {"20240105", "2024-01-05"}, {"20240105abc", "2024-01-05"}, {"14000101", "1400-01-01"},
        {"99991231", "9999-12-31"}, {"2024-01-05", nullptr},       {"2024010", nullptr},
        {"", nullptr},              {"20241301", nullptr},         {"20240230", nullptr},
        {"13991231", nullptr},      {"+2024010", nullptr},         {" 20240105", nullptr},
        {"2024+1+5", nullptr},      {"00000000", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from 2001-02-03, so an unchanged date can be checked after a refusal.
        KCDate d(2001, 2, 3);
        const int result = d.fromString(c.text);
        if (c.result) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(d.IsValid());
            EXPECT_EQ(Text(d), c.result);
        } else {
            EXPECT_EQ(result, kDateError);
            EXPECT_EQ(d.GetError(), kDateError);
            EXPECT_FALSE(d.IsValid());
            EXPECT_EQ(Text(d), "2001-02-03");
        }
    }
    KCDate d(2001, 2, 3);
    EXPECT_EQ(d.fromString(nullptr), kDateError);
    // The code stays after a later success.
    EXPECT_EQ(d.fromString("20200101"), 0);
    EXPECT_EQ(Text(d), "2020-01-01");
    EXPECT_EQ(d.GetError(), kDateError);
}

// WriteToXML returns the node it was given and stores the compact eight-digit text. Bad text on
// reading sets the error code and keeps the previous date.
TEST(KCDate, XmlFormIsTheEightDigitTextAndReadsBack) {
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("Date");
    const KCDate written(2030, 3, 1);
    EXPECT_EQ(written.WriteToXML(node), node);
    EXPECT_STREQ(node.text().get(), "20300301");

    KCDate read(1999, 9, 9);
    read.ReadFromXML(node);
    EXPECT_TRUE(read == written);
    EXPECT_EQ(read.GetError(), 0);

    pugi::xml_node bad = doc.append_child("Bad");
    bad.text().set("1st of March");
    read.ReadFromXML(bad);
    EXPECT_EQ(read.GetError(), kDateError);
    EXPECT_TRUE(read == written);
}

// The copy constructor takes the error code with it, while assignment leaves the target's code as
// it was. Later changes to the source affect neither of them, and self-assignment keeps the value.
TEST(KCDate, CopiesAreIndependentAndAssignmentReplacesTheDay) {
    KCDate a(2024, 1, 31);
    a.fromString("bad");
    KCDate copy(a);
    EXPECT_EQ(copy.GetError(), kDateError);  // the copy takes the code along
    EXPECT_TRUE(copy == a);

    KCDate b(2020, 5, 5);
    b = a;
    EXPECT_TRUE(b == a);
    EXPECT_EQ(b.GetError(), 0);  // assignment carries the day only
    EXPECT_EQ(a.fromString("20250101"), 0);
    EXPECT_EQ(Text(b), "2024-01-31");
    EXPECT_EQ(Text(copy), "2024-01-31");
    b = b;
    EXPECT_EQ(Text(b), "2024-01-31");
}

TEST(KCDate, TodayIsPythonsLocalDate) {
    kvtest::TempDir dir;
    const auto before = dir.path() / "before.txt";
    const auto after = dir.path() / "after.txt";
    // Python's '%Y%m%d' gives the same eight digits as Text(today, 0), and print adds the newline
    // that the comparison appends.
    const std::string script = std::string(KV_PYTHON) +
                               " -c \"import datetime; print(datetime.date.today().strftime('%Y%m%d'))\" > ";
    ASSERT_EQ(kvtest::RunProgram(script + before.string()), 0);
    const KCDate today;
    ASSERT_EQ(kvtest::RunProgram(script + after.string()), 0);
    const std::string text = Text(today, 0);
    // Midnight may pass between the questions.
    EXPECT_TRUE(text + "\n" == kvtest::ReadWholeFile(before) || text + "\n" == kvtest::ReadWholeFile(after)) << text;
    EXPECT_TRUE(today.IsValid());
}

}  // namespace
