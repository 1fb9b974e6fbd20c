// KSCLib/LSCmn/Cmn_Time.cpp: locale 1033 date and time pictures, the millisecond counter.
#include "KSCLib/LSCmn/Cmn_Time.h"

#include <cstring>
#include <ctime>
#include <string>

#include "KSCLib/LSCmn/Cmn_Failure.h"
#include "platform/Time.h"

namespace {

// Indexed by month minus one through (month + 11) % 12 in Picture, so month 1 gives January and a
// zero month gives December.
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
// Indexed by dayOfWeek % 7, with 0 as Sunday to match tm_wday, which Cmn_LocalTime copies
// unchanged.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Pads with leading zeros up to width but never cuts: 7 with width 2 gives "07", while 2024 with
// width 2 stays "2024".
void Number(std::string& out, unsigned value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    out += digits;
}

// Writes one picture; the letters it knows are given in `letters`.
std::string Picture(const char* format, const Cmn_SystemTime& t, bool date) {
    // Every character of format ends up in the output either as a field value, as quoted text, or
    // copied literally.
    std::string out;
    for (const char* p = format; *p;) {
        // Text between single quotes is copied without its quotes; an unclosed quote copies the
        // rest of the picture.
        if (*p == '\'') {
            ++p;
            while (*p && *p != '\'')
                out += *p++;
            if (*p)
                ++p;
            continue;
        }
        const char c = *p;
        // n counts the run of one letter, so "dddd" is one field with n = 4 and not four separate
        // day fields.
        int n = 0;
        while (p[n] == c)
            ++n;
        // Only the letters of the picture's own kind are fields; for example an 'h' in a date
        // picture, or '/' and ':' anywhere, are copied as they stand.
        const bool known = date ? (c == 'd' || c == 'M' || c == 'y') : (c == 'h' || c == 'H' || c == 'm' || c == 's' || c == 't');
        if (!known) {
            out.append(p, static_cast<size_t>(n));
            p += n;
            continue;
        }
        p += n;
        switch (c) {
        case 'd':
            // d and dd give the day number; ddd gives the first three letters of the name ("Wed");
            // four or more give the full name.
            if (n <= 2)
                Number(out, t.day, n);
            else
                out += n == 3 ? std::string(kDays[t.dayOfWeek % 7], 3) : kDays[t.dayOfWeek % 7];
            break;
        case 'M':
            if (n <= 2)
                Number(out, t.month, n);
            else
                out += n == 3 ? std::string(kMonths[(t.month + 11) % 12], 3) : kMonths[(t.month + 11) % 12];
            break;
        case 'y':
            // y and yy give the last two digits, so 2005 gives "5" and "05"; three or more letters
            // always give the full year with four digits.
            if (n <= 2)
                Number(out, t.year % 100, n);
            else
                Number(out, t.year, 4);
            break;
        case 'h':
            // Converts to 12-hour time: hour 0 gives 12, 13 gives 1, 12 stays 12. Any run longer
            // than one letter pads to two digits.
            Number(out, t.hour % 12 == 0 ? 12 : t.hour % 12, n > 1 ? 2 : 1);
            break;
        case 'H':
            Number(out, t.hour, n > 1 ? 2 : 1);
            break;
        case 'm':
            Number(out, t.minute, n > 1 ? 2 : 1);
            break;
        case 's':
            Number(out, t.second, n > 1 ? 2 : 1);
            break;
        case 't':
            // t gives "A" or "P" and tt or longer gives "AM" or "PM", with noon and later counted
            // as PM.
            out += n > 1 ? (t.hour < 12 ? "AM" : "PM") : (t.hour < 12 ? "A" : "P");
            break;
        }
    }
    return out;
}

}  // namespace

Cmn_SystemTime Cmn_LocalTime() {
    std::tm tm{};
    Cmn_SystemTime t{};
    // When the conversion fails, the all-zero time is returned and no error is reported.
    if (!kvplat::LocalTime64(kvplat::Time64(), tm))
        return t;
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1;
    // milliseconds stays 0.
    t.year = static_cast<uint16_t>(tm.tm_year + 1900);
    t.month = static_cast<uint16_t>(tm.tm_mon + 1);
    t.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    t.day = static_cast<uint16_t>(tm.tm_mday);
    t.hour = static_cast<uint16_t>(tm.tm_hour);
    t.minute = static_cast<uint16_t>(tm.tm_min);
    t.second = static_cast<uint16_t>(tm.tm_sec);
    return t;
}

Cmn_String FormatDateTime(const char* inDateFormat, const char* inTimeFormat, const char* inSeparator,
                          const Cmn_SystemTime* inTime) {
    const Cmn_SystemTime t = inTime ? *inTime : Cmn_LocalTime();
    std::string out;
    if (inDateFormat) {
        out = Picture(inDateFormat, t, true);
        // The separator is added only when it, the date picture and the time picture are all
        // present.
        if (inSeparator && inTimeFormat)
            out += inSeparator;
    }
    if (inTimeFormat)
        out += Picture(inTimeFormat, t, false);
    // The text is capped at 199 characters before it is copied into the Cmn_String.
    if (out.size() > 199)
        out.resize(199);
    return Cmn_String(out.c_str(), 200);
}

uint64_t GetMilliseconds() {
    // The ticks per millisecond are computed once, on the first call, and reused by later calls.
    static int64_t sTicksPerMs = 0;
    if (sTicksPerMs == 0) {
        const int64_t perSecond = kvplat::QueryPerformanceFrequency();
        // A frequency below 1000 ticks per second would make the integer quotient 0, so that case
        // is reported through both failure macros.
        if (perSecond / 1000 == 0) {
            VERIFY_FAILED("QueryPerformanceFrequency(&perSecond) && perSecond.QuadPart != 0");
            ASSERT_FAILED("false");
        }
        sTicksPerMs = perSecond / 1000;
    }
    // Integer division drops the remainder: at 10,000,000 ticks per second, sTicksPerMs is 10,000
    // and a counter of 25,004,000 gives 2500.
    return static_cast<uint64_t>(kvplat::QueryPerformanceCounter() / sTicksPerMs);
}
