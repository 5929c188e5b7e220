// Reading the values of a bank's statement file: amounts by the file format's own rule
// (never the document's separators), dates, and texts made valid UTF-8 without control
// characters. A bank's file is untrusted: a value that does not read is refused, never
// made up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/core/dates.h"

// The largest amount a statement line takes, either way.
constexpr double kLargestStatementAmount = 999999999999.99;

enum tAmountRead : int8_t { kAmountRead = 0, kAmountUnreadable = 1, kAmountTooLarge = 2 };

// QIF: made local, then read strictly in the document's number format and rounded to the
// cent. A value whose third character from the end is "." has that as its decimal mark;
// with two decimals written so, its "," every three digits before are thousands marks.
std::string LocaliseNumber(std::string_view text);
tAmountRead ReadQIFAmount(std::string_view text, double& amount);
// OFX: at most one "." or ",", the decimal mark; a sign may lead. Rounded to the cent.
tAmountRead ReadOFXAmount(std::string_view text, double& amount);

// QIF: three numbers in the document's order (day and month swap by monthFirst), a year
// of four digits first giving year, month, day; separated by "/", "-", ".", blanks, and
// "'" before a year, which puts a two-digit year in 2000 onwards. 0 when the text names no
// day of the calendar.
tDate ReadQIFDate(std::string_view text, bool monthFirst);
// OFX: the first 8 characters as the digits of year, month and day; 0 otherwise.
tDate ReadOFXDate(std::string_view text);
// Whether the document writes dates month first.
bool DocumentMonthFirst();

// Valid UTF-8 as it is, else (or when the file says so) read as Windows-1252; control
// characters become blanks.
std::string StatementText(std::string_view bytes, bool windows1252);
// The last max bytes, never cutting a character (the first: CutAtUtf8Boundary).
std::string LastBytes(const std::string& text, size_t max);
// ASCII letter case ignored.
bool SameIgnoringCase(std::string_view a, std::string_view b);
bool StartsIgnoringCase(std::string_view text, std::string_view start);
// "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and numeric character references decoded; a
// reference to a control character or to no character is a blank; anything else stays.
std::string DecodeEntities(std::string_view text);
