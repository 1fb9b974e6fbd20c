// KSCLib/LSCmn/Cmn_Time.h: date and time texts in the English (United States) locale and
// the millisecond counter.
#pragma once
#include <cstdint>

#include "KSCLib/LSCmn/Cmn_BasicString.h"

/// Cmn_SystemTime: a calendar time (the fields of SYSTEMTIME).
struct Cmn_SystemTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

/// Cmn_LocalTime: the current local time.
Cmn_SystemTime Cmn_LocalTime();

/// FormatDateTime: the date written with the date picture (d, dd, ddd, dddd, M, MM, MMM,
/// MMMM, y, yy, yyyy, 'quoted text'), the separator when both pictures are given, and
/// the time with the time picture (h, hh, H, HH, m, mm, s, ss, t, tt); null pictures
/// leave their part out; a null time means now.
Cmn_String FormatDateTime(const char* inDateFormat, const char* inTimeFormat, const char* inSeparator,
                          const Cmn_SystemTime* inTime = nullptr);

/// GetMilliseconds: the performance counter in milliseconds.
uint64_t GetMilliseconds();
