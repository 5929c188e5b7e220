// Variant values built from native data or from script descriptors, their text forms,
// and the ordering of version strings.
#include "foundation/text/value.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <utility>

#include "foundation/core/fail.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "platform/aedesc.h"

namespace {

// Dates are written as the number formatter writes them (empty for the null date).
std::string DateValueText(uint32_t date) {
  Str255 text;
  NumberFormatter().DtoP(date, text);
  return PToStd(text);
}

bool IsVersionDigit(char c) {
  return c >= '0' && c <= '9';
}

// Two runs of decimal digits compared by the numbers they write, however long.
int CompareDigitRuns(std::string_view a, std::string_view b) {
  // Drops leading zeros. A run of zeros alone becomes empty, so "0", "000" and a missing number
  // all compare as equal.
  auto significant = [](std::string_view run) {
    size_t zeros = run.find_first_not_of('0');
    return zeros == std::string_view::npos ? std::string_view() : run.substr(zeros);
  };
  a = significant(a);
  b = significant(b);
  // With the zeros gone, a longer run is the larger number, and runs of equal length order as text
  // just as they do as numbers. Nothing is converted to an integer, so long runs cannot overflow.
  // "010" against "9" becomes "10" against "9": two digits against one, so 1.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int order = a.compare(b);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// from may equal the length, which gives an empty run, but must not exceed it, or substr throws.
std::string_view DigitRun(std::string_view text, size_t from) {
  size_t end = from;
  while (end < text.size() && IsVersionDigit(text[end])) ++end;
  return text.substr(from, end - from);
}

// The numeric parts, digits and '.': digit runs compare as numbers, other bytes as
// bytes; a part that is a prefix of the other is older.
int CompareNumericParts(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Whole runs are consumed at a time, so i and j stand at the start of a run here. For "9.10"
    // and "9.9" the 9s and the dots match, then 10 against 9 returns 1.
    if (IsVersionDigit(a[i]) && IsVersionDigit(b[j])) {
      std::string_view runA = DigitRun(a, i), runB = DigitRun(b, j);
      if (int order = CompareDigitRuns(runA, runB)) return order;
      // Each side advances by its own run length, because equal numbers can differ in length, as
      // "01" and "1" do.
      i += runA.size();
      j += runB.size();
    } else if (a[i] != b[j]) {
      // Usually a dot against a digit. The dot has the lower byte value, so "1..2" is older than
      // "1.0".
      return (unsigned char)a[i] < (unsigned char)b[j] ? -1 : 1;
    } else {
      ++i;
      ++j;
    }
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// No stage ranks 0, between 'b' and 'r', so "1.0b3" is older than "1.0" and "1.0" older than
// "1.0r1". The test is case-sensitive: 'B' ranks as no stage.
int StageRank(std::string_view stage) {
  if (stage.empty()) return 0;
  switch (stage[0]) {
    case 'd':
      return -3;
    case 'a':
      return -2;
    case 'b':
      return -1;
    case 'r':
      return 1;
    case 'x':
      return 2;
    default:
      return 0;
  }
}

}  // namespace

Value::Value(int64_t integer) : kind_(kValueInteger), integer_(integer) {}

Value::Value(double number) : kind_(kValueNumber), number_(number) {}

Value::Value(std::string text) : kind_(kValueText), text_(std::move(text)) {}

Value::Value(ConstStringPtr text) : kind_(kValueText) {
  if (text) text_ = PToStd(text);
}

Value::Value(CSelection* selection) : kind_(kValueSelection), selection_(selection) {}

Value::Value(CAssociativeArray* array) : kind_(kValueArray), array_(array) {}

// Fields that a case does not set keep their defaults from the class, so a failed coercion still
// leaves a usable value: empty text, or 0.
Value::Value(const AEDesc& descriptor) {
  DescType type = descriptor.descriptorType;
  AEDesc coerced;
  switch (type) {
    case typeChar:
    case typeUnicodeText:
      kind_ = kValueText;
      if (AECoerceDesc(&descriptor, typeChar, &coerced) == noErr) {
        const auto& bytes = coerced.data;
        // The text ends at the first NUL, or at the end of the data when there is none.
        text_.assign(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
      }
      break;
    case typeSInt64:
    case typeIEEE64BitFloatingPoint:
    // An unsigned 32-bit value can exceed the signed range used in the default case; a double
    // holds it exactly.
    case typeUInt32:
    case typeIEEE32BitFloatingPoint:
      kind_ = kValueNumber;
      if (AECoerceDesc(&descriptor, typeIEEE64BitFloatingPoint, &coerced) == noErr)
        AEGetDescData(&coerced, &number_, sizeof number_);
      break;
    case typeTrue:
      kind_ = kValueInteger;
      integer_ = 1;
      break;
    case typeFalse:
    case typeNull:
      kind_ = kValueInteger;
      break;
    default: {
      // Integer data that cannot be read (the wrong size, say) counts as 0.
      kind_ = kValueInteger;
      int32_t integer = 0;
      if (AECoerceDesc(&descriptor, typeSInt32, &coerced) == noErr)
        AEGetDescData(&coerced, &integer, sizeof integer);
      integer_ = integer;
      break;
    }
  }
}

Value Value::FromDate(uint32_t date) {
  Value value;
  value.kind_ = kValueDate;
  value.date_ = date;
  return value;
}

std::string Value::GetString() const {
  switch (kind_) {
    case kValueText:
      return text_;
    case kValueNumber: {
      // "%f" with a '.' whatever the process locale.
      char text[400];
      // The largest double needs a sign, 309 digits, the point and 6 decimals, 317 characters, so
      // the buffer suffices and the error code goes untested. to_chars writes no NUL, hence the
      // string built from the range. 2.5 gives "2.500000".
      auto result = std::to_chars(text, text + sizeof text, number_, std::chars_format::fixed, 6);
      return std::string(text, result.ptr);
    }
    case kValueDate:
      return DateValueText(date_);
    case kValueInteger:
      return std::to_string(integer_);
    default:
      QS_FAIL("Value: illegal conversion");
  }
}

int CompareVersions(const std::string& a, const std::string& b) {
  std::string_view textA(a), textB(b);
  // The first character that is neither digit nor dot starts the stage: "1.2b3" splits into "1.2"
  // and "b3".
  size_t numericA = textA.find_first_not_of("0123456789.");
  size_t numericB = textB.find_first_not_of("0123456789.");
  if (numericA == std::string_view::npos) numericA = textA.size();
  if (numericB == std::string_view::npos) numericB = textB.size();
  if (int order = CompareNumericParts(textA.substr(0, numericA), textB.substr(0, numericB)))
    return order;

  std::string_view stageA = textA.substr(numericA), stageB = textB.substr(numericB);
  int rankA = StageRank(stageA), rankB = StageRank(stageB);
  if (rankA != rankB) return rankA < rankB ? -1 : 1;
  // Position 1 skips the stage letter. A missing number counts as 0, so "1.0b" equals "1.0b0", and
  // whatever follows the digits is ignored.
  std::string_view numberA = stageA.empty() ? stageA : DigitRun(stageA, 1);
  std::string_view numberB = stageB.empty() ? stageB : DigitRun(stageB, 1);
  return CompareDigitRuns(numberA, numberB);
}
