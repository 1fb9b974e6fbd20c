// library32/Utils/KCDate.h: a calendar date of the Gregorian calendar, without a time
// of day, over Boost.Date_Time's date.
#pragma once
#include <pugixml.hpp>

#include "foundation/KCFixedString.h"
#include "foundation/KUValidatable.h"
#include "foundation/KVBuild.h"
#include "foundation/XML/KCXMLable.h"

namespace boost::gregorian {
class date;
}

KV_BEGIN_NAMESPACE
namespace Utils {

/// KCDate: one day of the proleptic Gregorian calendar, held as Boost's day number in a
/// block of its own. Dates are built for the years 1400 to 9999.
/// \code
///   Utils::KCDate d(2024, 1, 31);
///   Utils::KCDate e = d.add_months(1);   // 2024-02-29
///   e.toString('-');                     // "2024-02-29"
/// \endcode
/// Errors:  constructors and arithmetic throw Boost's bad_day_of_month, bad_month or
///          bad_year (std::out_of_range) with Boost's texts, the default constructor
///          std::runtime_error when today cannot be read. fromString and assignment never
///          throw: a failure sets the error code -2009, which stays. A date holding one of
///          Boost's special values (not a date, plus or minus infinity) is not valid.
/// Threads: one thread at a time; no internal lock.
/// Owner:   the object owns its day number; copies are deep.
class KCDate : public KUValidatable, public XML::KCXMLable {
public:
    /// Today, as the local calendar date.
    KCDate();
    KCDate(const KCDate& other);
    /// The date of year, month (1-12) and day (1-31), checked in the order day, month,
    /// year, then the day against the month's length.
    KCDate(unsigned short year, unsigned char month, unsigned char day);
    ~KCDate() override;

    KCDate& operator=(const KCDate& other);

    bool operator==(const KCDate& other) const;
    bool operator<(const KCDate& other) const;
    bool operator<=(const KCDate& other) const;
    bool operator>(const KCDate& other) const;
    bool operator>=(const KCDate& other) const;

    /// Day, Month, Year: the fields of a valid date; 0 for a special value.
    unsigned char Day() const;
    unsigned char Month() const;
    unsigned short Year() const;

    /// The date n days, weeks, months or years away. The largest int, the smallest int
    /// and the largest int minus 1 stand for plus infinity, minus infinity and not a date,
    /// as Boost's durations count them on every platform; a special date stays what it is.
    /// Months and years keep the day of month, or take the target month's last day when
    /// it is shorter or when this date is the last day of its month. A result outside
    /// the years 1400 to 9999 throws bad_year.
    KCDate add_days(int n) const;
    KCDate add_weeks(int n) const;
    KCDate add_months(int n) const;
    KCDate add_years(int n) const;

    /// fromString: reads "YYYYMMDD" from the first eight characters (the rest is
    /// ignored). Returns 0; or -2009, which also becomes the error code, with the date
    /// unchanged, for a short, non-numeric or impossible date.
    int fromString(const char* text);
    /// toString: year, month (2 digits) and day (2 digits), the separator between them
    /// unless it is 0: 2024-01-05, 20240105. A special value gives "not-a-date-time",
    /// "+infinity" or "-infinity".
    KCFixedString<15> toString(char separator) const;

    /// The node's text is the eight-digit form; reading takes it back with fromString.
    void ReadFromXML(pugi::xml_node node) override;
    pugi::xml_node WriteToXML(pugi::xml_node node) const override;

    /// DayNumber: Boost's day number (0, 0xFFFFFFFE and 0xFFFFFFFF are the specials).
    unsigned int DayNumber() const;

protected:
    bool IsValidSelf() const override;

private:
    explicit KCDate(const boost::gregorian::date& date);

    boost::gregorian::date* mDate;  // owned
};

}  // namespace Utils
KV_END_NAMESPACE
