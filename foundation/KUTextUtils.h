// foundation/KUTextUtils.h: text and number conversions without exceptions, text checks,
// name shortening and the stepping of four-character codes.
//
// Errors:  number parsers return eNoErr, eNotANumber (-12), eNotJustANumber (-13),
//          eNegativeNumber (-14) or eOutOfRangeNumber (-19) and always write their output;
//          checks return false or a code; shorteners cannot fail. Nothing throws.
// Threads: every function is reentrant and touches only its arguments.
// Owner:   the caller owns every text passed in.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"

#if KV_BUILD == 15
#include "shell/library/fixed/fstring.h"
#endif

KV_BEGIN_NAMESPACE

/// The character code that build 13's KUIsAcceptableCharacters reports for bytes outside
/// printable ASCII (the code has no name).
inline constexpr int kUnacceptableCharacters = -13557;

// ---- Text to number -------------------------------------------------------------------

/// KUAtoi: blanks and tabs skipped, one optional sign, decimal digits; the value is
/// always written. Returns 0, -12 (no digit), -13 (more text after the digits) or, for
/// the 8-, 16- and 32-bit forms, -19 (outside the type's range; the value is then the
/// number cut to the type). A null text counts as empty.
int KUAtoi(const char* text, signed char& value);
int KUAtoi(const char* text, short& value);
int KUAtoi(const char* text, int& value);
int KUAtoi(const char* text, long long& value);

/// KUAtou: as KUAtoi for unsigned outputs; additionally -14 when a '-' was read (the
/// digits are written without negation). The 64-bit form has no range check.
int KUAtou(const char* text, unsigned char& value);
int KUAtou(const char* text, unsigned short& value);
int KUAtou(const char* text, unsigned int& value);
int KUAtou(const char* text, unsigned long long& value);

/// KUAtol: the leading number of the text (32-bit accumulator), no error reporting.
int KUAtol(const char* text);
/// KUStod: the standard string-to-double conversion; 0.0 for no number or out of range.
double KUStod(const char* text);
/// KUAtof_Obsolete: the library's old decimal parser (spaces, sign, digits, fraction,
/// exponent), no error reporting.
double KUAtof_Obsolete(const char* text);

// ---- Number to text -------------------------------------------------------------------

/// KUUtoa: appends value in base 2 to 36 (digits 0-9, then A-Z); any other base leaves
/// the text unchanged. The fixed-string form keeps the leading digits when room runs out.
std::string& KUUtoa(unsigned int value, std::string& text, unsigned int base);
KCFixedStringBase& KUUtoa(unsigned int value, KCFixedStringBase& text, unsigned int base);
/// KULtoa: "-" for a negative value (whatever the base), then KUUtoa of the magnitude.
std::string& KULtoa(int value, std::string& text, unsigned int base);
KCFixedStringBase& KULtoa(int value, KCFixedStringBase& text, unsigned int base);

// ---- Text checks and copies -----------------------------------------------------------

/// KUSafeStrcpy: with both pointers set and 1 <= size <= 255, strncpy with size and a
/// zero at destination[size - 1]; otherwise nothing.
void KUSafeStrcpy(char* destination, const char* source, unsigned int size);
#if KV_BUILD == 15
/// KUIsAcceptableCharacters: true when every byte is printable ASCII (space to tilde)
/// or the view is empty.
bool KUIsAcceptableCharacters(std::string_view text);
#else
/// KUIsAcceptableCharacters: 0 when every byte is printable ASCII (space to tilde) or the
/// text is empty (or null), else -13557.
int KUIsAcceptableCharacters(const char* text);
#endif
/// stringRemoveNonAlphaNum: removes in place every byte that is no ASCII letter or digit.
void stringRemoveNonAlphaNum(char* text);
/// IsValidGUID: the whole text is 8-4-4-4-12 hexadecimal digits joined by '-'.
bool IsValidGUID(const std::string& text);
/// IsValidKorvelURL: the whole text is an address on the maker's web domain
/// (kKorvelWebDomain): build 13 http or https with an optional "www." prefix, build 15
/// https only with an optional "dev", "www" or "test" prefix (with optional digits) and
/// its '.'. The host ends at the domain: only a port, a '/' and a path, or the end of
/// the text may follow it.
bool IsValidKorvelURL(const std::string& text);
/// The maker's web domain name.
inline constexpr const char* kKorvelWebDomain = "korvelaudio.com";

// ---- Names and shortening -------------------------------------------------------------

/// FormatShortName: shortens name in place to at most maxLength characters: word
/// abbreviations, then separators from the front, then vowels from the back, then a cut
/// in the middle. A name of at most maxLength characters is not changed. UTF-8
/// characters are never cut in half.
void FormatShortName(size_t maxLength, std::string& name);
/// FormatFixedName: FormatShortName, then blanks appended up to maxLength bytes.
void FormatFixedName(size_t maxLength, std::string& name);
/// FormatLongName: blanks appended up to maxLength bytes; never shortens.
void FormatLongName(size_t maxLength, std::string& name);
/// StrShortenWithMdlDots: -30 eValueWrongSize when maxLength < minLength; otherwise 0,
/// a text longer than maxLength bytes becoming its head, "..", and its tail (exactly
/// maxLength bytes). maxLength below 2 is outside its range.
int StrShortenWithMdlDots(size_t maxLength, std::string& text, size_t minLength);

// ---- Four-character codes -------------------------------------------------------------

/// OffsetOSTypeAlphanumerically: every character of the code moved steps places in the
/// order 0-9, A-Z, a-z (wrapping); the index form moves only the character at index
/// (0 is the most significant byte; indexes above 3 change nothing).
KCFourCC OffsetOSTypeAlphanumerically(KCFourCC code, int steps);
KCFourCC OffsetOSTypeAlphanumerically(KCFourCC code, unsigned int index, int steps);

#if KV_BUILD == 15
// ---- Build 15 only --------------------------------------------------------------------

/// MakeNameUnique: changes name until it equals none of takenNames: a trailing number is
/// raised by one, otherwise " 1" is appended; writing is cut at the name's capacity.
/// Returns true when the name changed. When the capacity keeps the name from ever
/// becoming unique it stops after takenNames.size() + 1 changes.
bool MakeNameUnique(KCFixedStringBase& name, const std::vector<std::string_view>& takenNames);
/// MakeNameUnique: copies source into name (cut at its capacity), then as above.
bool MakeNameUnique(std::string_view source, fixed::fstring_base<0, char>& name,
                    const std::vector<std::string_view>& takenNames);
/// CountUTF8Chars: UTF-8 characters before the first zero byte or invalid sequence.
size_t CountUTF8Chars(const char* text);
/// IsValidUTF8String: the length bytes decode completely as UTF-8 without a zero
/// character; an empty text is valid.
bool IsValidUTF8String(const char* text, size_t length);
/// SplitUTF8StringInHalf: first gets the first n / 2 characters (n = CountUTF8Chars),
/// second the rest; both zero-terminated. The caller gives each room for the source.
void SplitUTF8StringInHalf(const char* source, char* first, char* second);
/// RemoveFirstUTF8Char: removes the first character in place; a text that does not
/// begin with a valid character is left as it is.
void RemoveFirstUTF8Char(char* text);
/// RemoveLastUTF8Char: cuts the text before its last counted character; a text without
/// a counted character is left as it is.
void RemoveLastUTF8Char(char* text);
/// AbbreviateAudioIONames: the audio input and output abbreviations ("Mic/Line" "ML"...),
/// each applied to its first occurrence.
void AbbreviateAudioIONames(std::string& name);
#endif

KV_END_NAMESPACE
