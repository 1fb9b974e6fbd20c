// foundation/KUArrayText.h: number lists to text and back: floats and integers joined
// by a separator with a number of values a line, and the integer scanner.
//
// Errors:  str_to_int returns eNoErr or eNotANumber (-12); the others cannot fail.
// Threads: reentrant; touches only its arguments.
// Owner:   the caller owns every text; outputs are APPENDED to, never cleared.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// FloatArrayToString<T> (float, double): each value printed with "%.20g" (a float as
/// the double it converts to); joined by separator, or with JoinStringsWithLineBreaks
/// when per_line is not 0.
template <typename T>
void FloatArrayToString(const T* values, size_t count, const char* separator, std::string& out,
                        size_t per_line);
template <typename T>
void FloatVectorToString(const std::vector<T>& values, const char* separator, std::string& out,
                         size_t per_line);

/// IntArrayToString<T> (signed char, short, int, unsigned int, long long): each value in
/// decimal, a leading '-' for negative ones; joined as FloatArrayToString.
template <typename T>
void IntArrayToString(const T* values, size_t count, const char* separator, std::string& out,
                      size_t per_line);
template <typename T>
void IntVectorToString(const std::vector<T>& values, const char* separator, std::string& out,
                       size_t per_line);

/// JoinStrings: the items joined by separator; an empty list appends nothing.
void JoinStrings(const std::vector<KCFixedString<31>>& items, const char* separator, std::string& out);
/// JoinStringsWithLineBreaks: per_line items a line (per_line 1 behaves as 2), the
/// items of a line joined by separator, lines ended by a line feed; no line feed after
/// the last line.
void JoinStringsWithLineBreaks(const std::vector<KCFixedString<31>>& items, const char* separator,
                               std::string& out, size_t per_line);

/// str_to_int<T> (signed char, short, int): value = 0; skips to the first digit or sign;
/// a run of signs ('-' flips), then digits (wrapping in T); end = the next digit or sign
/// after them (or the end). Returns 0, or -12 with value 0 when there was no digit.
template <typename T>
int str_to_int(const char* text, const char*& end, T& value);

KV_END_NAMESPACE
