// Amounts, dates and texts of statement files.
#include "banking/import/statementvalues.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"

namespace {

// Turns the raw text of statement fields into amounts, dates and clean UTF-8. QIF amounts pass
// through LocaliseNumber into the document's strict number reader, while OFX amounts go through
// TakeSign and ReadPlain, which ignore the document's separators. Both report a tAmountRead beside
// the value. The date readers check the shape of the text themselves, leave the calendar to
// MakeExactDate and answer 0 for a refusal.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Sign, digits and at most one decimal mark ("."), as the cleaned text of either format.
tAmountRead ReadPlain(bool negative, const std::string& digits, size_t decimals, double& amount) {
  if (digits.empty()) return kAmountUnreadable;
  // The last decimals digits followed the mark: "1234" with decimals 2 splits into "12" and "34".
  const size_t whole = digits.size() - decimals;
  size_t lead = 0;
  while (lead < whole && digits[lead] == '0') ++lead;
  // Leading zeros are not counted among the twelve whole digits, so the thirteen digits
  // "0000000000001" still read as 1.
  if (whole - lead > 12) return kAmountTooLarge;
  std::string number = digits.substr(0, whole) + "." + digits.substr(whole);
  if (whole == 0) number.insert(0, "0");
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return kAmountUnreadable;
  value = std::round(value * 100) / 100;
  // Tested after rounding: 999999999999.996 has become 1000000000000 and is refused.
  if (value > kLargestStatementAmount) return kAmountTooLarge;
  // Zero never takes the minus sign, so "-0.00" gives 0 and not a negative zero.
  amount = negative && value != 0 ? -value : value;
  return kAmountRead;
}

// The sign and the rest, blanks dropped.
bool TakeSign(std::string_view text, bool& negative, std::string& rest) {
  negative = false;
  rest.clear();
  bool signSeen = false;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    // Only one sign, ahead of everything else, is taken. In "--5" the second stays in rest, where
    // ReadOFXAmount refuses it.
    if ((c == '-' || c == '+') && rest.empty() && !signSeen) {
      negative = c == '-';
      signSeen = true;
      continue;
    }
    rest.push_back(c);
  }
  return !rest.empty();
}

}  // namespace

std::string LocaliseNumber(std::string_view text) {
  std::string value(text);
  const size_t length = value.size();
  const bool decimalPoint = length >= 4 && value[length - 3] == '.';
  if (decimalPoint) value[length - 3] = gDecimalSeparator;
  // The first byte holds the separator's length. It may be longer than the comma it replaces,
  // which is why the text is rebuilt below and not changed in place.
  const std::string_view grouping(reinterpret_cast<const char*>(gThousandsSeparator + 1), gThousandsSeparator[0]);
  if (length < 8 || grouping.empty()) return value;
  // Each "," three digits and a mark before the last: length - 6, - 10, ... from 1.
  std::string made;
  for (size_t at = 0; at < length; ++at) {
    const size_t position = at + 1;
    // In "1,234,567.89" the length is 12, so commas at positions 6 and 2 are replaced; one
    // standing elsewhere is kept for the strict reader to judge.
    if (value[at] == ',' && position >= 2 && position + 6 <= length && (length - 6 - position) % 4 == 0)
      made += grouping;
    else
      made += value[at];
  }
  return made;
}

tAmountRead ReadQIFAmount(std::string_view text, double& amount) {
  bool finer = false;
  switch (ReadAmountStrictly(LocaliseNumber(text), amount, finer)) {
    case kStrictRead:
      return kAmountRead;
    case kStrictTooLarge:
      return kAmountTooLarge;
    default:
      return kAmountUnreadable;
  }
}

tAmountRead ReadOFXAmount(std::string_view text, double& amount) {
  bool negative = false;
  std::string rest;
  if (!TakeSign(text, negative, rest)) return kAmountUnreadable;
  std::string digits;
  size_t decimals = 0;
  bool marked = false;
  for (char c : rest) {
    if (IsDigit(c)) {
      digits.push_back(c);
      if (marked) ++decimals;
    } else if ((c == '.' || c == ',') && !marked) {
      // Either character is the decimal mark, never a thousands mark: "1,234" reads as 1.23 after
      // rounding, and "1,234.56" is refused at its second mark.
      marked = true;
    } else {
      return kAmountUnreadable;
    }
  }
  return ReadPlain(negative, digits, decimals, amount);
}

tDate ReadQIFDate(std::string_view text, bool monthFirst) {
  int32_t numbers[3] = {0, 0, 0};
  int widths[3] = {0, 0, 0};
  int count = 0;
  bool apostrophe = false;  // before the last number
  bool inNumber = false;
  for (char c : text) {
    if (IsDigit(c)) {
      if (!inNumber) {
        if (count == 3) return 0;
        ++count;
        inNumber = true;
      }
      // The limit of four digits also keeps every number within the int16_t casts at the end.
      if (++widths[count - 1] > 4) return 0;
      numbers[count - 1] = numbers[count - 1] * 10 + (c - '0');
    } else if (c == '/' || c == '-' || c == '.' || c == ' ' || c == '\'') {
      inNumber = false;
      // An apostrophe counts only after the second number. Blanks may follow it, as in "3/15' 4",
      // but any other separator after it refuses the text.
      if (c == '\'')
        apostrophe = count == 2;
      else if (c != ' ' && apostrophe)
        return 0;
    } else {
      return 0;
    }
  }
  if (count != 3) return 0;
  int32_t day, month, year;
  if (widths[0] == 4) {
    year = numbers[0], month = numbers[1], day = numbers[2];
    if (widths[2] > 2 || widths[1] > 2 || apostrophe) return 0;
  } else {
    if (widths[0] > 2 || widths[1] > 2 || (widths[2] != 2 && widths[2] != 4 && widths[2] != 1))
      return 0;
    day = monthFirst ? numbers[1] : numbers[0];
    month = monthFirst ? numbers[0] : numbers[1];
    year = numbers[2];
    // "3/15'24" gives 2024; without the apostrophe a short year goes to MakeExactDate as it
    // stands.
    if (widths[2] <= 2 && apostrophe) year += 2000;
  }
  return MakeExactDate(int16_t(day), int16_t(month), int16_t(year));
}

tDate ReadOFXDate(std::string_view text) {
  if (text.size() < 8) return 0;
  // The number lambda does not check its characters, so the digits are proved here first. Whatever
  // follows them is ignored: "20240315120000" is 15 March 2024.
  for (size_t n = 0; n < 8; ++n)
    if (!IsDigit(text[n])) return 0;
  auto number = [&](size_t from, size_t count) {
    int32_t value = 0;
    for (size_t n = from; n < from + count; ++n) value = value * 10 + (text[n] - '0');
    return int16_t(value);
  };
  const int16_t year = number(0, 4);
  if (year < 1904) return 0;
  return MakeExactDate(number(6, 2), number(4, 2), year);
}

bool DocumentMonthFirst() {
  Str255 text;
  // Formats 30 November 2012 and looks for a leading "11". The day, 30, cannot be mistaken for the
  // month, and a year written first also answers false.
  NumberFormatter().FmtDtoP(0, MakeDate(30, 11, 2012), text);
  return text[0] >= 2 && text[1] == '1' && text[2] == '1';
}

std::string StatementText(std::string_view bytes, bool windows1252) {
  std::string text;
  if (!windows1252 && IsValidUTF8(bytes.data(), int32_t(bytes.size())))
    text.assign(bytes);
  else
    text = Windows1252ToUTF8(bytes.data(), int32_t(bytes.size()));
  // Bytes of a multi-byte UTF-8 character are all 128 or above, so this bytewise pass cannot
  // damage one.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return text;
}

std::string LastBytes(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  // The cut may land inside a character; its remaining bytes are then skipped, so the result can
  // be shorter than max. "aé" with max 1 gives an empty string.
  size_t from = text.size() - max;
  while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
  return text.substr(from);
}

std::string DecodeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t n = 0; n < text.size();) {
    if (text[n] != '&') {
      out.push_back(text[n++]);
      continue;
    }
    const size_t semi = text.find(';', n);
    // With no semicolon within ten bytes the "&" is plain text, as in "AT&T", and scanning resumes
    // right after it.
    if (semi == std::string_view::npos || semi - n > 10) {
      out.push_back(text[n++]);
      continue;
    }
    const std::string_view name = text.substr(n + 1, semi - n - 1);
    const char* named = name == "amp"    ? "&"
                        : name == "lt"   ? "<"
                        : name == "gt"   ? ">"
                        : name == "quot" ? "\""
                        : name == "apos" ? "'"
                                         : nullptr;
    if (named) {
      out += named;
      // Moving past the semicolon means decoded text is not decoded again: "&amp;lt;" becomes
      // "&lt;".
      n = semi + 1;
      continue;
    }
    if (name.size() >= 2 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      uint32_t code = 0;
      auto [end, ec] =
          std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      // The whole of digits must parse; "&#12x;" fails the end test and stays as written.
      if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size()) {
        if (code < 32 || code == 127 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
          out.push_back(' ');
        } else {
          const UTF32Char one[2] = {code, 0};
          char bytes[8] = {0};
          convertLongStrToUtf8(one, bytes);
          out += bytes;
        }
        n = semi + 1;
        continue;
      }
    }
    out.push_back(text[n++]);
  }
  return out;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes must match first, because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool StartsIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && SameIgnoringCase(text.substr(0, start.size()), start);
}
