// foundation/Utils/KUTime.h: clock readings in seconds and sixtieths of a second, and the
// current local date and time as text.
#pragma once
#include <cstddef>

#include "foundation/KVBuild.h"

class KCFixedStringBase;

KV_BEGIN_NAMESPACE
namespace Utils {

/// GetSecondsCount: a fresh UMicroseconds reading in seconds (since the counter's origin).
double GetSecondsCount();
/// GetTickExact: GetSecondsCount() x 60: sixtieths of a second, with fractions.
double GetTickExact();
/// GetTickCount: the system's millisecond tick count / 17 (integer division): coarse
/// sixtieths of a second.
double GetTickCount();

/// GetCurrentDateAndTimeString: replaces the text with the current local date and time
/// and returns 0.
/// Build 13: "%Y/%m/%d_%H:%M:%S" (19 characters, "2024/03/05_14:07:09"), written only when
///           it fits in the text's capacity with its terminating zero counted (so a text
///           of capacity 19 or less becomes empty).
/// Build 15: the Windows ctime text without its line end (24 characters,
///           "Tue Mar 05 14:07:09 2024"), cut at the text's capacity, and then its last
///           character removed.
/// The text is empty when the clock gives a time the system cannot convert.
int GetCurrentDateAndTimeString(KCFixedStringBase& text);

/// FormatCurrentDateAndTime: the work of GetCurrentDateAndTimeString over a raw buffer
/// of capacity characters plus a terminating zero; returns the number of characters
/// written (the zero is always written). For the library's own text types.
size_t FormatCurrentDateAndTime(char* buffer, size_t capacity);

}  // namespace Utils
KV_END_NAMESPACE
