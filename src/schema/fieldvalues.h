// The field codecs: what can be done with one field value of a record image knowing only
// its field description. Values compare in the field's order (keys, sorting, searching),
// copy, and go to and from text in two forms: the user's form, which follows the number
// formatter's country settings, and the safe form, fixed and locale-independent, in which
// the record store keeps values. Also the index quicksort that lists and loaders share.
//
// Values are raw bytes in the machine's byte order at any alignment; texts are P-strings
// written whole into 256-byte buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "foundation/core/dates.h"
#include "platform/mactypes.h"

struct tFieldSchema;

// Process-wide reading switches, off at start-up; whoever turns one on puts the previous
// setting back when done.
// Money, double and float texts are read in the C locale instead of the user's format.
extern bool schm_scan_use_c_locale;
// Dates are read as "YYYYMMDD[hhmmss]" and printed in the 14-digit safe form.
extern bool schm_scan_use_iso_dates;

// -1, 0 or 1 as a is before, equal to or after b. For strings b may hold "@" patterns;
// a maxLength of 1,024 or more lets a large string compare beyond its first piece.
// A NaN sorts after every number and equal to another NaN.
int16_t schm_cmp(const tFieldSchema& field, const void* a, const void* b, int16_t maxLength);
// schm_cmp between two stored values: "@" and "?" are letters, never patterns, so that
// stored values sort in a true order ("@" of one would otherwise equal anything).
int16_t schm_cmp_stored(const tFieldSchema& field, const void* a, const void* b, int16_t maxLength);

// Two large strings, each of that many 256-byte P-string pieces whose texts joined are
// the string's text, compared as CompPStrings compares. When b's first piece is "@text@",
// b is only that piece: 0 when the text occurs in a, letter case ignored, else 1.
int16_t CompareLargeString(const unsigned char* a, const unsigned char* b, int16_t pieces = 4);

// Bitwise and of two long or short values; 0 for any other type.
int32_t schm_bitwise_and(const tFieldSchema& field, const void* a, const void* b);

// Strings are copied as a P-string of at most min(field length, limit) bytes, or raw when
// that is 257 bytes or more; any other value by the field's length.
void schm_copy(const tFieldSchema& field, const void* source, void* dest, int16_t limit);

// Reads the user's form. False when the text was not taken whole: an integer that does
// not fit the field (the destination is then left alone), a char_long or char_short
// longer than the field (its first characters are kept) or a malformed binary text (the
// bytes read before the fault are kept).
bool schm_scan(const tFieldSchema& field, ConstStringPtr text, void* dest);
// Reads the safe form; other types as schm_scan.
bool schm_scan_safe(const tFieldSchema& field, ConstStringPtr text, void* dest);
// Digits, a point and an optional exponent; other characters are skipped. Always true.
bool scan_decimal_force_safe(ConstStringPtr text, double& out);
// The plain form of a stored number (an optional minus, at most 15 digits and one point),
// read as scan_decimal_force_safe reads it; false, out untouched, for any other text.
bool ReadPlainDecimal(std::string_view view, double& out);

void schm_print(const tFieldSchema& field, StringPtr text, const void* value);
void schm_print_safe(const tFieldSchema& field, StringPtr text, const void* value);
// "0x" and two upper-case digits a byte; at most 126 bytes.
void print_hex(StringPtr text, int16_t count, const void* bytes);
// A date with its time of day, for the tab-delimited export.
void print_time(StringPtr text, tDate stamp);

// Sorts items 0 to n - 1, addressed by index, in the order compare gives (negative,
// zero, positive); equal items end in no particular order. The stack stays logarithmic
// whatever the input. Always true.
bool quicksort(int32_t n, const std::function<int(int32_t i, int32_t j)>& compare,
               const std::function<void(int32_t i, int32_t j)>& swap);
