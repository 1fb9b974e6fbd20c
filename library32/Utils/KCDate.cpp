// library32/Utils/KCDate.cpp: calendar dates over Boost.Date_Time.
#include "library32/Utils/KCDate.h"

#include <climits>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <string>

#include <boost/date_time/gregorian/gregorian.hpp>

#include "platform/Time.h"

KV_BEGIN_NAMESPACE
namespace Utils {

namespace greg = boost::gregorian;

namespace {

constexpr int kDateError = -2009;

// The day numbers of the first and the last day that a date may hold.
greg::date::date_int_type FirstDay() { return greg::date(1400, 1, 1).day_number(); }
greg::date::date_int_type LastDay() { return greg::date(9999, 12, 31).day_number(); }

// A count of days or weeks may stand for one of the special values.
bool SpecialCount(int n, boost::date_time::special_values& special) {
    // Three int values are taken as markers rather than counts: INT_MAX means +infinity, INT_MIN
    // means -infinity, and INT_MAX - 1 means not-a-date-time. Adding such a count turns any
    // ordinary date into that special value.
    if (n == INT_MAX)
        special = boost::date_time::pos_infin;
    else if (n == INT_MIN)
        special = boost::date_time::neg_infin;
    else if (n == INT_MAX - 1)
        special = boost::date_time::not_a_date_time;
    else
        return false;
    return true;
}

// The result of an arithmetic step: a special value as it is, an ordinary day inside
// the years the class supports, else Boost's bad_year.
greg::date Checked(const greg::date& d) {
    // Special values pass through unchecked. An ordinary day outside 1400-01-01 to 9999-12-31
    // throws greg::bad_year.
    if (!d.is_special() && (d.day_number() < FirstDay() || d.day_number() > LastDay()))
        throw greg::bad_year();
    return d;
}

greg::date AddDayCount(const greg::date& d, long long n) {
    // Counts wider than the whole supported span can never land inside it and are rejected first.
    // This also keeps the long long sum below far from overflow.
    if (n < static_cast<long long>(FirstDay()) - static_cast<long long>(LastDay()) ||
        n > static_cast<long long>(LastDay()) - static_cast<long long>(FirstDay()))
        throw greg::bad_year();
    // The sum is formed on the day numbers, so that no count wider than Boost's duration
    // is ever handed to it.
    const long long day = static_cast<long long>(d.day_number()) + n;
    if (day < static_cast<long long>(FirstDay()) || day > static_cast<long long>(LastDay()))
        throw greg::bad_year();
    return greg::date(static_cast<greg::date::date_int_type>(day));
}

// add_years passes 12 × n here, which can exceed int. For n = 200000000, 2400000000 is above
// INT_MAX and throws bad_year instead of being truncated.
greg::date AddMonthCount(const greg::date& d, long long n) {
    if (n < INT_MIN || n > INT_MAX)
        throw greg::bad_year();
    // Boost's month arithmetic settles the day within the target month. Checked then rejects any
    // result outside the supported years.
    return Checked(d + greg::months(static_cast<int>(n)));
}

greg::date Today() {
    std::tm local{};
    // Throws when the platform cannot convert the current time, so the default constructor can
    // fail.
    if (!kvplat::LocalTime64(kvplat::Time64(), local))
        throw std::runtime_error("could not convert calendar time to local time");
    // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900. Boost's field types
    // throw if a value is out of range.
    const greg::greg_day day(static_cast<unsigned short>(local.tm_mday));
    const greg::greg_month month(static_cast<unsigned short>(local.tm_mon + 1));
    const greg::greg_year year(static_cast<unsigned short>(local.tm_year + 1900));
    return greg::date(year, month, day);
}

}  // namespace

KCDate::KCDate() : mDate(new greg::date(Today())) {}

KCDate::KCDate(const KCDate& other) : KUValidatable(other), XML::KCXMLable(other), mDate(new greg::date(*other.mDate)) {}

// Each field type throws when its value is out of range. mDate is then never allocated, and the
// constructor fails with no object made.
KCDate::KCDate(unsigned short year, unsigned char month, unsigned char day) : mDate(nullptr) {
    // Checked field by field in this order, whatever order the compiler would pick for
    // the arguments of Boost's constructor.
    const greg::greg_day d(day);
    const greg::greg_month m(month);
    const greg::greg_year y(year);
    mDate = new greg::date(y, m, d);
}

KCDate::KCDate(const greg::date& date) : mDate(new greg::date(date)) {}

KCDate::~KCDate() { delete mDate; }

KCDate& KCDate::operator=(const KCDate& other) {
    // An assignment between equal days does nothing. Otherwise the new date is allocated before
    // the old one is freed, so a failed allocation keeps the old value and records kDateError.
    if (this == &other || mDate->day_number() == other.mDate->day_number())
        return *this;
    try {
        greg::date* replacement = new greg::date(*other.mDate);
        delete mDate;
        mDate = replacement;
    } catch (const std::exception&) {
        SetError(kDateError);
    }
    return *this;
}

// All comparisons go through the day numbers that Boost assigns, which also order the special
// values.
bool KCDate::operator==(const KCDate& other) const { return DayNumber() == other.DayNumber(); }
bool KCDate::operator<(const KCDate& other) const { return DayNumber() < other.DayNumber(); }
bool KCDate::operator<=(const KCDate& other) const { return DayNumber() <= other.DayNumber(); }
bool KCDate::operator>(const KCDate& other) const { return DayNumber() > other.DayNumber(); }
bool KCDate::operator>=(const KCDate& other) const { return DayNumber() >= other.DayNumber(); }

unsigned int KCDate::DayNumber() const { return mDate->day_number(); }

bool KCDate::IsValidSelf() const { return !mDate->is_special(); }

// Day, Month and Year answer 0 for any special value.
unsigned char KCDate::Day() const { return mDate->is_special() ? 0 : static_cast<unsigned char>(mDate->day()); }

unsigned char KCDate::Month() const {
    return mDate->is_special() ? 0 : static_cast<unsigned char>(mDate->month().as_number());
}

unsigned short KCDate::Year() const { return mDate->is_special() ? 0 : static_cast<unsigned short>(mDate->year()); }

KCDate KCDate::add_days(int n) const {
    // A special date stays as it is under any count. For ordinary dates, bad_year from the range
    // checks propagates to the caller.
    if (mDate->is_special())
        return *this;
    boost::date_time::special_values special;
    if (SpecialCount(n, special))
        return KCDate(*mDate + greg::date_duration(special));
    return KCDate(AddDayCount(*mDate, n));
}

KCDate KCDate::add_weeks(int n) const {
    if (mDate->is_special())
        return *this;
    boost::date_time::special_values special;
    if (SpecialCount(n, special))
        return KCDate(*mDate + greg::date_duration(special));
    // Weeks become days; 7LL × n cannot overflow for any int n.
    return KCDate(AddDayCount(*mDate, 7LL * n));
}

KCDate KCDate::add_months(int n) const {
    if (mDate->is_special())
        return *this;
    boost::date_time::special_values special;
    if (SpecialCount(n, special))
        return KCDate(*mDate + greg::date_duration(special));
    return KCDate(AddMonthCount(*mDate, n));
}

KCDate KCDate::add_years(int n) const {
    if (mDate->is_special())
        return *this;
    boost::date_time::special_values special;
    if (SpecialCount(n, special))
        return KCDate(*mDate + greg::date_duration(special));
    // Years become months, so a year added to Feb 29 follows the same month arithmetic.
    return KCDate(AddMonthCount(*mDate, 12LL * n));
}

int KCDate::fromString(const char* text) {
    try {
        // On any failure, mDate is left unchanged, the error is recorded and kDateError is
        // returned.
        if (!text)
            throw std::invalid_argument("no text");
        // Four digits of year, two of month, two of day; whatever follows is ignored.
        for (int i = 0; i < 8; ++i)
            if (text[i] < '0' || text[i] > '9')
                throw std::invalid_argument("not an undelimited date");
        // The digit loop stops at the first non-digit, including the terminating NUL of a short
        // text, so no byte past the end is read. "20240131" parses; "20241301" throws on month 13.
        greg::date parsed = greg::from_undelimited_string(std::string(text, 8));
        if (parsed.is_special())
            throw std::invalid_argument("not a date");
        *mDate = parsed;
        return eNoErr;
    } catch (const std::exception&) {
        SetError(kDateError);
        return kDateError;
    }
}

// Special values get fixed words; the longest, "not-a-date-time", is exactly the 15 characters the
// string holds.
KCFixedString<15> KCDate::toString(char separator) const {
    KCFixedString<15> text;
    if (mDate->is_special()) {
        if (mDate->is_not_a_date())
            text = "not-a-date-time";
        else if (mDate->is_pos_infinity())
            text = "+infinity";
        else
            text = "-infinity";
        return text;
    }
    const greg::date::ymd_type ymd = mDate->year_month_day();
    // Years in range always have four digits, and the month and day are zero-padded. So '-' gives
    // "2024-03-05", and 0 gives "20240305", which fromString reads back.
    text.append_uint(static_cast<unsigned short>(ymd.year));
    const unsigned month = ymd.month.as_number();
    const unsigned day = ymd.day;
    if (separator != 0)
        text.append(separator, 1);
    if (month < 10)
        text.append("0");
    text.append_uint(month);
    if (separator != 0)
        text.append(separator, 1);
    if (day < 10)
        text.append("0");
    text.append_uint(day);
    return text;
}

// A missing or malformed text leaves the date unchanged and sets the error.
void KCDate::ReadFromXML(pugi::xml_node node) { fromString(node.text().get()); }

pugi::xml_node KCDate::WriteToXML(pugi::xml_node node) const {
    // Written without separators, matching the form that ReadFromXML parses.
    node.text().set(toString(0).c_str());
    return node;
}

}  // namespace Utils
KV_END_NAMESPACE
