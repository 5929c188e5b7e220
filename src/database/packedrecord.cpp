// The packed image's tagged values, written field by field and read back with every tag
// and length checked against the values' end. Value texts are fixed and locale-independent:
// numbers and dates by std::to_chars, which gives the C library's "%f", "%e" and "%g" texts
// with a point whatever the process locale; they are read back by the field codecs' safe form.
#include "database/packedrecord.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "database/blockfile.h"
#include "database/byteorder.h"
#include "foundation/core/dates.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"
#include "platform/files.h"

static_assert(kPackedRecordErr == kBlockStructureErr);

namespace {

constexpr int kPieceSize = 256;
constexpr int kLargeStringPieces = 4;
constexpr int16_t kLargeStringLimit = kPieceSize * kLargeStringPieces;
constexpr int kFirstValueField = 4;  // fields 0 to 3 live in the header or nowhere
constexpr uint32_t kMaxTextTag = 6;  // "65535:"
// schm_scan_safe refuses numeric texts this long as a broken program; from a file they are
// damage.
constexpr uint8_t kMaxNumericText = 61;

template <class T>
T Load(const void* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

bool IsLargeString(const tFieldSchema& field) {
  return field.type == kString && field.length > kPieceSize;
}

bool IsHidden(const tFieldSchema& field) {
  return field.name != nullptr && field.name[0] > 0 && field.name[1] == '#';
}

void SetText(StringPtr out, std::string_view text) {
  size_t n = std::min<size_t>(text.size(), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, text.data(), n);
}

// Stops at the first character that is not "0", so 5 keeps its point: "5.".
std::string_view TrimZeros(std::string_view text) {
  size_t end = text.find_last_not_of('0');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// The C library's "%.<precision>f" ("e", "g"), cut to 255 bytes.
void PrintReal(double x, std::chars_format form, int precision, bool trimZeros, StringPtr out) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, form, precision);
  std::string_view text(buffer, ec == std::errc() ? size_t(end - buffer) : 0);
  SetText(out, trimZeros ? TrimZeros(text) : text);
}

// "%.2f" of an amount, from its count of hundredths: the amount (the double nearest
// hundredths / 100, within 2^-13 of it below 2^47 hundredths) prints as those digits.
void PrintHundredths(int64_t hundredths, StringPtr out) {
  char buffer[24];
  char* at = buffer;
  uint64_t magnitude = hundredths < 0 ? 0 - uint64_t(hundredths) : uint64_t(hundredths);
  if (hundredths < 0) *at++ = '-';
  at = std::to_chars(at, buffer + sizeof buffer - 3, magnitude / 100).ptr;
  *at++ = '.';
  *at++ = char('0' + magnitude % 100 / 10);
  *at++ = char('0' + magnitude % 10);
  SetText(out, std::string_view(buffer, size_t(at - buffer)));
}

void PrintInt(int64_t value, StringPtr out) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  SetText(out, std::string_view(buffer, size_t(end - buffer)));
}

// "%04d%02d%02d", with "%02d%02d%02d" of the time of day for a time stamp.
void PrintDate(tDate date, bool withTime, StringPtr out) {
  int16_t day, month, year, hour, minute, second;
  GetDMYHMS(date, day, month, year, hour, minute, second);
  const int parts[] = {year, month, day, hour, minute, second};
  std::string text;
  for (int i = 0; i < (withTime ? 6 : 3); ++i) {
    char digits[8];
    int width = i == 0 ? 4 : 2;
    auto end = std::to_chars(digits, digits + sizeof digits, parts[i]).ptr;
    text.append(size_t(std::max<ptrdiff_t>(0, width - (end - digits))), '0');
    text.append(digits, end);
  }
  SetText(out, text);
}

bool Negligible(double x) {
  return x > -0.0001 && x < 0.0001;
}

// The value text of one field value (a large string's piece counts as a string); false
// when the value is left out.
bool FormValue(uint16_t format, const tFieldSchema& field, const unsigned char* value, StringPtr out) {
  bool isUnsigned = (field.flags & kFieldUnsigned) != 0;
  switch (field.type) {
    case kLong: {
      int64_t n = isUnsigned ? int64_t(Load<uint32_t>(value)) : int64_t(Load<int32_t>(value));
      if (n == 0) return false;
      PrintInt(n, out);
      return true;
    }
    case kShort: {
      int64_t n = isUnsigned ? int64_t(Load<uint16_t>(value)) : int64_t(Load<int16_t>(value));
      if (n == 0) return false;
      PrintInt(n, out);
      return true;
    }
    case kByte: {
      int8_t n = Load<int8_t>(value);
      if (n == 0) return false;
      PrintInt(n, out);
      return true;
    }
    case kDate:
    case kTime: {
      tDate date = Load<uint32_t>(value);
      if (date == 0) return false;
      if (format & kPackedBinaryDates) {
        out[0] = 4;
        StoreLittleEndian32(out + 1, date);
      } else {
        PrintDate(date, field.type == kTime, out);
      }
      return true;
    }
    case kCharLong: {
      uint32_t code = Load<uint32_t>(value);
      out[0] = 4;
      for (int i = 0; i < 4; ++i) out[1 + i] = uint8_t(code >> (24 - 8 * i));
      return true;
    }
    case kCharShort: {
      uint16_t code = Load<uint16_t>(value);
      out[0] = 2;
      out[1] = uint8_t(code >> 8);
      out[2] = uint8_t(code);
      return true;
    }
    case kDecimal: {
      const int48 amount = Load<int48>(value);
      const int64_t hundredths = int64_t(amount.high) * (int64_t(1) << 32) + int64_t(amount.low);
      if (hundredths == 0) return false;  // any other amount is a hundredth at least
      PrintHundredths(hundredths, out);
      return true;
    }
    case kDouble: {
      double x = Load<double>(value);
      if (x == 0) return false;
      if (std::isinf(x))
        SetText(out, x < 0 ? "-inf" : "inf");
      else if (std::fabs(x) >= 1e13)
        PrintReal(x, std::chars_format::scientific, 16, false, out);
      else if (std::fabs(x) >= 1)
        PrintReal(x, std::chars_format::fixed, 8, true, out);
      else
        PrintReal(x, std::chars_format::fixed, 16, true, out);
      if (out[0] > 30) out[0] = 30;
      return true;
    }
    case kBoolean:
      if (Load<uint16_t>(value) == 0) return false;
      SetText(out, "1");
      return true;
    case kFloat: {
      double x = Load<float>(value);
      if (Negligible(x)) return false;
      if (std::fabs(x) >= 1e13)
        PrintReal(x, std::chars_format::general, 6, false, out);
      else
        PrintReal(x, std::chars_format::fixed, 8, true, out);
      return true;
    }
    case kChar:
      if (value[0] == 0) return false;
      out[0] = 1;
      out[1] = value[0];
      return true;
    case kString:
      if (value[0] == 0) return false;
      std::memcpy(out, value, size_t(value[0]) + 1);
      return true;
    default:
      return false;
  }
}

unsigned char* PutTaggedValue(uint16_t format, int field, ConstStringPtr text, unsigned char* at) {
  if (format & kPackedTextTags) {
    auto* tag = reinterpret_cast<char*>(at);
    at += std::to_chars(tag, tag + kMaxTextTag, field).ptr - tag;
    *at++ = ':';
  } else if (format & kPacked16BitTags) {
    StoreLittleEndian16(at, uint16_t(field));
    at += 2;
  } else {
    if (field > 255) QS_FAIL("field number does not fit a one-byte tag");
    *at++ = uint8_t(field);
  }
  std::memcpy(at, text, size_t(text[0]) + 1);
  return at + text[0] + 1;
}

// One tagged value of the values being read.
struct TaggedValue {
  int field;
  const unsigned char* text;  // P-string, wholly inside the values
};

enum class Step { kValue, kEnd, kDamaged };

enum class Tags { kOneByte, kSixteenBit, kText };

Tags TagsOf(uint16_t format) {
  return (format & kPackedTextTags) ? Tags::kText : (format & kPacked16BitTags) ? Tags::kSixteenBit : Tags::kOneByte;
}

// Reads the tagged value at *at, which stays inside [*at, end); a zero byte where a tag
// begins, or the end of the values, ends them.
template <Tags kTags>
[[gnu::always_inline]] inline Step NextTagged(const unsigned char*& at, const unsigned char* end, TaggedValue& value) {
  if (at >= end || *at == 0) return Step::kEnd;
  if constexpr (kTags == Tags::kText) {
    uint32_t field = 0;
    for (;; ++at) {
      if (at >= end) return Step::kDamaged;
      if (*at == ':') break;
      if (*at < '0' || *at > '9') return Step::kDamaged;
      field = field * 10 + uint32_t(*at - '0');
      if (field > 0xFFFF) return Step::kDamaged;
    }
    ++at;
    value.field = int(field);
  } else if constexpr (kTags == Tags::kSixteenBit) {
    if (end - at < 2) return Step::kDamaged;
    value.field = LoadLittleEndian16(at);
    at += 2;
  } else {
    value.field = *at++;
  }
  if (at >= end || end - at - 1 < *at) return Step::kDamaged;
  value.text = at;
  at += *at + 1;
  return Step::kValue;
}

Step NextTaggedValue(uint16_t format, const unsigned char*& at, const unsigned char* end, TaggedValue& value) {
  switch (TagsOf(format)) {
    case Tags::kText: return NextTagged<Tags::kText>(at, end, value);
    case Tags::kSixteenBit: return NextTagged<Tags::kSixteenBit>(at, end, value);
    default: return NextTagged<Tags::kOneByte>(at, end, value);
  }
}

bool IsNumeric(tType type) {
  return type == kLong || type == kShort || type == kByte || type == kDecimal || type == kDouble ||
         type == kFloat;
}

enum class Place { kStore, kSkip, kDamaged };

// Where one tagged value goes in the fields: its offset and the bytes that piece takes.
// Checks everything the store relies on, so that a value can be judged without decoding it.
// Inline: a scan judges every value of every record it reads.
[[gnu::always_inline]] inline Place PlaceValue(uint16_t format, const tFieldSchema& schema, int piece,
                                               ConstStringPtr text, uint32_t fieldsLength, uint32_t& at,
                                               uint16_t& length) {
  if (schema.offset < kPackedHeaderLength) return Place::kDamaged;
  at = schema.offset - kPackedHeaderLength;
  length = schema.length;
  if ((format & kPackedBinaryDates) && (schema.type == kDate || schema.type == kTime))
    return text[0] == 4 && at + 4 <= fieldsLength ? Place::kStore : Place::kDamaged;
  if (piece > 0) {
    // Only a large string continues in later pieces; any other repeat is ignored.
    if (schema.type != kString || kPieceSize * piece >= schema.length) return Place::kSkip;
    at += uint32_t(kPieceSize * piece);
    length = uint16_t(std::min(kPieceSize, schema.length - kPieceSize * piece));
  } else if (schema.type == kString) {
    length = uint16_t(std::min<int>(kPieceSize, schema.length));
  }
  if (uint64_t(at) + length > fieldsLength) return Place::kDamaged;
  if (IsNumeric(schema.type) && text[0] > kMaxNumericText) return Place::kDamaged;
  return Place::kStore;
}

// The stored forms of integers and money are plain: an optional "-", then digits, and for
// money a point and up to two decimals. Those are read here straight into the field; any
// other text goes to the field codecs. Both roads store the same bytes: an integer beyond
// its field stays zero, and money is read as whole hundredths, which is what rounding the
// nearest double gives for every amount a record holds (below 2^47 hundredths).
// An integer field of `bits` bits (32, 16 or 8).
[[gnu::always_inline]] inline bool StorePlainIntegerOf(int bits, bool isUnsigned, ConstStringPtr text,
                                                      unsigned char* out) {
  const unsigned char* at = text + 1;
  const unsigned char* end = at + text[0];
  bool negative = at < end && *at == '-';
  if (negative) ++at;
  if (at == end || end - at > 10) return false;
  int64_t magnitude = 0;
  for (; at < end; ++at) {
    if (*at < '0' || *at > '9') return false;
    magnitude = magnitude * 10 + (*at - '0');
  }
  int64_t value = negative ? -magnitude : magnitude;
  int64_t low = isUnsigned ? 0 : -(int64_t(1) << (bits - 1));
  int64_t high = isUnsigned ? (int64_t(1) << bits) - 1 : (int64_t(1) << (bits - 1)) - 1;
  if (value < low || value > high) return true;  // left as it was cleared, as the codec does
  if (bits == 32) {
    auto n = uint32_t(value);
    std::memcpy(out, &n, 4);
  } else if (bits == 16) {
    auto n = uint16_t(value);
    std::memcpy(out, &n, 2);
  } else {
    *out = uint8_t(value);
  }
  return true;
}

inline int IntegerBits(const tFieldSchema& schema) {
  return schema.type == kLong ? 32 : schema.type == kShort ? 16 : 8;
}

[[gnu::always_inline]] inline bool StorePlainInteger(const tFieldSchema& schema, ConstStringPtr text,
                                                    unsigned char* out) {
  return StorePlainIntegerOf(IntegerBits(schema), (schema.flags & kFieldUnsigned) != 0, text, out);
}

// The form a pack writes amounts in ("%.2f": "-", up to eight digits, a point and two
// decimals) read eight bytes at a time, with no branch on the digits; false for any other
// text, or when the eight bytes before the point begin before `readable` (the values'
// start: before a short amount they hold its tag and the values before it).
[[gnu::always_inline]] inline bool HundredthsOfPrinted(ConstStringPtr text, const unsigned char* readable,
                                                      int64_t* hundredths) {
  constexpr uint64_t kZeros = 0x3030303030303030ull, kHighNibbles = 0xF0F0F0F0F0F0F0F0ull;
  const unsigned n = text[0];
  if (n < 4 || size_t(text - readable) + n < 10 || text[n - 2] != '.') return false;
  const bool negative = text[1] == '-';
  const unsigned whole = n - 3 - (negative ? 1 : 0);
  if (whole < 1 || whole > 8) return false;
  uint64_t chunk;
  std::memcpy(&chunk, text + n - 10, 8);  // the eight bytes before the point
  // The whole part's digits kept in the top bytes, zeros ("0") before them.
  const uint64_t kept = ~uint64_t(0) << (8 * (8 - whole));
  chunk = (chunk & kept) | (kZeros & ~kept);
  const unsigned tenths = unsigned(text[n - 1]) - '0', hundredth = unsigned(text[n]) - '0';
  if ((chunk & kHighNibbles) != kZeros || ((chunk + 0x0606060606060606ull) & kHighNibbles) != kZeros || tenths > 9 ||
      hundredth > 9)
    return false;
  // Eight digits to a number: pairs, then fours, then the eight.
  uint64_t digits = chunk - kZeros;
  digits = digits * 10 + (digits >> 8);
  digits = ((digits & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  digits = ((digits & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
  const int64_t value = int64_t(digits) * 100 + tenths * 10 + hundredth;
  *hundredths = negative ? -value : value;
  return true;
}

// `readable`, when given, lets the printed form be read eight bytes at a time.
[[gnu::always_inline]] inline bool StorePlainMoney(ConstStringPtr text, unsigned char* out,
                                                  const unsigned char* readable = nullptr) {
  constexpr int64_t kMaxHundredths = (int64_t(1) << 47) - 1;
  int64_t printed = 0;
  if (readable != nullptr && HundredthsOfPrinted(text, readable, &printed)) {
    auto high = int16_t(printed >> 32);
    auto low = uint32_t(printed);
    std::memcpy(out, &high, sizeof high);
    std::memcpy(out + sizeof high, &low, sizeof low);
    return true;
  }
  const unsigned char* at = text + 1;
  const unsigned char* end = at + text[0];
  bool negative = at < end && *at == '-';
  if (negative) ++at;
  int64_t hundredths = 0;
  int digits = 0;
  int decimals = -1;  // none until a point
  for (; at < end; ++at) {
    if (*at >= '0' && *at <= '9') {
      if (++digits > 15 || decimals == 2) return false;
      hundredths = hundredths * 10 + (*at - '0');
      if (decimals >= 0) ++decimals;
    } else if (*at == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  for (int d = decimals < 0 ? 0 : decimals; d < 2; ++d) hundredths *= 10;
  if (hundredths > kMaxHundredths) return false;
  if (negative) hundredths = -hundredths;
  // Its two parts stored in the widths its readers load them: a load that spans two stores
  // waits for both to land, and a scan loads the amount just after storing it.
  auto high = int16_t(hundredths >> 32);
  auto low = uint32_t(hundredths);
  std::memcpy(out, &high, sizeof high);
  std::memcpy(out + sizeof high, &low, sizeof low);
  return true;
}

// Puts one tagged value into the fields; false when the image is damaged.
[[gnu::always_inline]] inline bool StoreValue(uint16_t format, const tFieldSchema& schema, int piece, ConstStringPtr text,
                unsigned char* fields, uint32_t fieldsLength) {
  uint32_t at = 0;
  uint16_t length = 0;
  Place place = PlaceValue(format, schema, piece, text, fieldsLength, at, length);
  if (place != Place::kStore) return place == Place::kSkip;
  if ((format & kPackedBinaryDates) && (schema.type == kDate || schema.type == kTime)) {
    uint32_t date = LoadLittleEndian32(text + 1);
    std::memcpy(fields + at, &date, 4);
    return true;
  }
  if (schema.type == kLong || schema.type == kShort || schema.type == kByte) {
    if (StorePlainInteger(schema, text, fields + at)) return true;
  } else if (schema.type == kDecimal) {
    if (StorePlainMoney(text, fields + at)) return true;
  }
  if (length == schema.length) {
    schm_scan_safe(schema, text, fields + at);
  } else {
    tFieldSchema piece = schema;  // a string read as the piece it is
    piece.length = length;
    schm_scan_safe(piece, text, fields + at);
  }
  return true;
}

// The fields a decode stores: every one, or only those listed.
struct FieldChoice {
  const int16_t* listed = nullptr;
  int count = -1;  // negative: every field

  bool Takes(int field) const {
    if (count < 0) return true;
    for (int i = 0; i < count; ++i)
      if (listed[i] == field) return true;
    return false;
  }
};

// Clears the listed fields' bytes of fields, as far as they lie inside it.
[[gnu::always_inline]] inline void ClearChosen(const tFileSchema& table, FieldChoice choice, unsigned char* fields,
                                             uint32_t fieldsLength) {
  for (int i = 0; i < choice.count; ++i) {
    const tFieldSchema& schema = table.fields[choice.listed[i]];
    if (schema.offset < kPackedHeaderLength) continue;
    uint32_t at = schema.offset - kPackedHeaderLength;
    if (at >= fieldsLength) continue;
    uint32_t length = std::min<uint32_t>(schema.length, fieldsLength - at);
    // The usual numeric widths cleared in place: a scan clears its fields for every record.
    switch (length) {
      case 2: std::memset(fields + at, 0, 2); break;
      case 4: std::memset(fields + at, 0, 4); break;
      case 6: std::memset(fields + at, 0, 6); break;
      case 8: std::memset(fields + at, 0, 8); break;
      default: std::memset(fields + at, 0, length); break;
    }
  }
}

// Decodes the tagged values into fields, which the caller has cleared; with a choice, stores
// the chosen fields alone and merely checks the others, so that damage is found all the same.
// A scan decodes a few fields of every record this way, so the tag form is fixed per loop.
// With stored, every byte a store may have written is added to it.
template <Tags kTags>
OSErr UnpackValuesWith(uint16_t format, const tFileSchema& table, const unsigned char* at, const unsigned char* end,
                       unsigned char* fields, uint32_t fieldsLength, FieldChoice choice, tStoredSpans* stored) {
  int previous = -1;
  int piece = 0;
  TaggedValue value;
  for (;;) {
    Step step = NextTagged<kTags>(at, end, value);
    if (step == Step::kEnd) return noErr;
    if (step == Step::kDamaged) return kPackedRecordErr;
    piece = value.field == previous ? piece + 1 : 0;
    previous = value.field;
    if (value.field < kFirstValueField) return kPackedRecordErr;
    if (value.field >= table.fieldCount) continue;
    const tFieldSchema& schema = table.fields[value.field];
    bool sound = false;
    if (choice.Takes(value.field)) {
      sound = StoreValue(format, schema, piece, value.text, fields, fieldsLength);
      if (sound && stored != nullptr) {
        // A text's piece is stored as a P-string no longer than the value; any other value
        // may set its whole field (a binary date's four bytes at least).
        uint32_t from = schema.offset - kPackedHeaderLength;
        uint32_t to = from + std::max<uint32_t>(schema.length, 4);
        if (schema.type == kString) {
          from += uint32_t(kPieceSize * piece);
          to = std::min<uint32_t>(to, from + 1 + value.text[0]);
        }
        stored->Add(std::min(from, fieldsLength), std::min(to, fieldsLength));
      }
    } else {
      uint32_t place = 0;
      uint16_t length = 0;
      sound = PlaceValue(format, schema, piece, value.text, fieldsLength, place, length) != Place::kDamaged;
    }
    if (!sound) return kPackedRecordErr;
  }
}

OSErr UnpackValues(uint16_t format, const tFileSchema& table, const void* values, uint32_t valuesLength,
                   unsigned char* fields, uint32_t fieldsLength, FieldChoice choice, tStoredSpans* stored = nullptr) {
  bool savedIsoDates = schm_scan_use_iso_dates;
  schm_scan_use_iso_dates = true;
  const auto* at = static_cast<const unsigned char*>(values);
  const unsigned char* end = at + valuesLength;
  OSErr result = noErr;
  switch (TagsOf(format)) {
    case Tags::kText:
      result = UnpackValuesWith<Tags::kText>(format, table, at, end, fields, fieldsLength, choice, stored);
      break;
    case Tags::kSixteenBit:
      result = UnpackValuesWith<Tags::kSixteenBit>(format, table, at, end, fields, fieldsLength, choice, stored);
      break;
    default:
      result = UnpackValuesWith<Tags::kOneByte>(format, table, at, end, fields, fieldsLength, choice, stored);
      break;
  }
  schm_scan_use_iso_dates = savedIsoDates;
  return result;
}

}  // namespace

bool IsStoredMoneyText(ConstStringPtr text) {
  unsigned char amount[sizeof(int48)];
  return text[0] <= kMaxNumericText && StorePlainMoney(text, amount);
}

CTaggedValueWalker::CTaggedValueWalker(uint16_t formatWord, const void* values, uint32_t valuesLength)
    : format(formatWord),
      at(static_cast<const unsigned char*>(values)),
      end(static_cast<const unsigned char*>(values) + valuesLength) {}

bool CTaggedValueWalker::Next(tTaggedValue& value) {
  if (damaged) return false;
  TaggedValue found;
  Step step = NextTaggedValue(format, at, end, found);
  if (step == Step::kDamaged) damaged = true;
  if (step != Step::kValue) return false;
  value.field = found.field;
  value.text = found.text;
  return true;
}

uint32_t PackedValuesBound(const tFileSchema& table) {
  uint32_t bound = 3;  // padding
  for (int f = kFirstValueField; f < table.fieldCount; ++f) {
    const tFieldSchema& field = table.fields[f];
    int pieces = IsLargeString(field) ? kLargeStringPieces : 1;
    bound += uint32_t(pieces) * (kMaxTextTag + kPieceSize);
  }
  return bound;
}

namespace {

using Empty = CPackPlan::Empty;

// The bytes of a value of the type that are all zero when it is empty; kNever for a type
// whose values are not told empty so (codes, raw bytes).
constexpr Empty EmptyBytes(tType type) {
  switch (type) {
    case kString:
    case kChar:
    case kByte: return Empty::kFirstByte;
    case kShort:
    case kBoolean: return Empty::kTwoBytes;
    case kLong:
    case kDate:
    case kTime:
    case kFloat: return Empty::kFourBytes;
    case kDecimal: return Empty::kSixBytes;
    case kDouble: return Empty::kEightBytes;
    default: return Empty::kNever;
  }
}

constexpr int WidthOf(Empty empty) {
  constexpr int kWidths[] = {0, 1, 2, 4, 6, 8};
  return kWidths[int(empty)];
}

// Whether the value's bytes that tell it empty are all zero; never for kNever.
[[gnu::always_inline]] inline bool ZeroBytes(const unsigned char* value, Empty empty) {
  switch (empty) {
    case Empty::kNever: return false;
    case Empty::kFirstByte: return value[0] == 0;
    case Empty::kTwoBytes: return Load<uint16_t>(value) == 0;
    case Empty::kFourBytes: return Load<uint32_t>(value) == 0;
    case Empty::kSixBytes: return Load<uint32_t>(value) == 0 && Load<uint16_t>(value + 4) == 0;
    case Empty::kEightBytes: return Load<uint64_t>(value) == 0;
  }
  return false;
}

// Whether a value is one FormValue writes nothing for, told from its bytes alone: most of a
// record's fields are empty, and a pack need not copy and form each to find so.
[[gnu::always_inline]] inline bool PlainlyEmpty(const tFieldSchema& field, const unsigned char* value) {
  const Empty empty = EmptyBytes(field.type);
  if (field.length >= WidthOf(empty)) return ZeroBytes(value, empty);
  if (empty == Empty::kFirstByte) return false;  // a text or byte of no length
  // A field narrower than its type (a damaged or odd schema) is read as its bytes and zeros.
  for (int i = 0; i < field.length; ++i)
    if (value[i] != 0) return false;
  return true;
}

// The bytes FormValue reads of a value of the type; more than any field has for a type it
// does not know.
constexpr int TypeWidth(tType type) {
  switch (type) {
    case kByte:
    case kChar: return 1;
    case kShort:
    case kBoolean:
    case kCharShort: return 2;
    case kLong:
    case kDate:
    case kTime:
    case kFloat:
    case kCharLong: return 4;
    case kDecimal: return 6;
    case kDouble: return 8;
    default: return kPieceSize + 1;
  }
}

// One field's tagged values as a whole pack writes them, its value not plainly empty and
// the field not hidden.
[[gnu::always_inline]] inline unsigned char* PackValue(uint16_t format, const tFileSchema& table, int f,
                                                      const unsigned char* record, unsigned char* at) {
  const tFieldSchema& field = table.fields[f];
  const unsigned char* value = record + (field.offset - kPackedHeaderLength);
  if (IsLargeString(field)) {
    unsigned char pieces[kLargeStringLimit] = {};
    schm_copy(field, value, pieces, kLargeStringLimit);
    for (int i = 0; i < kLargeStringPieces && pieces[kPieceSize * i] != 0; ++i)
      at = PutTaggedValue(format, f, pieces + kPieceSize * i, at);
    return at;
  }
  if (field.type == kBinary) {
    // Raw bytes live only in fixed-slot documents of the previous format and are never
    // packed; any that are not empty are lost, which must not go unnoticed.
    if (std::any_of(value, value + field.length, [](unsigned char b) { return b != 0; }))
      ConsoleOutput("[ERROR] raw bytes of field %d are not kept in a packed record", f);
    return at;
  }
  if (field.length > kPieceSize) return at;  // never written
  // A text that fits its field is written as it stands, and a number is read where it lies
  // when its field is as wide as its type; any other value is read from a copy cut to the
  // field, zeros past a field narrower than its type, which FormValue reads at its width.
  if (field.type == kString && value[0] < field.length) return PutTaggedValue(format, f, value, at);
  unsigned char copy[kPieceSize];
  const unsigned char* source = value;
  if (field.type == kString || field.length < TypeWidth(field.type)) {
    std::memset(copy, 0, sizeof(double));
    schm_copy(field, value, copy, kPieceSize);
    source = copy;
  }
  Str255 text;
  if (FormValue(format, field, source, text)) at = PutTaggedValue(format, f, text, at);
  return at;
}

// One field's tagged values as a whole pack writes them (none for an empty value, a hidden
// field or one never packed).
[[gnu::always_inline]] inline unsigned char* PackField(uint16_t format, const tFileSchema& table, int f,
                                                      const unsigned char* record, unsigned char* at) {
  const tFieldSchema& field = table.fields[f];
  const unsigned char* value = record + (field.offset - kPackedHeaderLength);
  // An empty value packs as nothing, hidden or not: told first from its bytes alone, so that
  // most fields cost no look at their name. A long text whose first piece is empty has none.
  if (IsLargeString(field) ? value[0] == 0 : PlainlyEmpty(field, value)) return at;
  if (IsHidden(field)) return at;
  return PackValue(format, table, f, record, at);
}

}  // namespace

uint32_t PackRecordTaggedPStrings(uint16_t format, const tFileSchema& table, const void* fields,
                                  void* out) {
  const auto* record = static_cast<const unsigned char*>(fields);
  auto* start = static_cast<unsigned char*>(out);
  unsigned char* at = start;
  for (int f = kFirstValueField; f < table.fieldCount; ++f) at = PackField(format, table, f, record, at);
  while ((at - start) % 4 != 0) *at++ = 0;
  return uint32_t(at - start);
}

CPackPlan::CPackPlan(const tFileSchema& table) {
  for (int f = kFirstValueField; f < table.fieldCount; ++f) {
    const tFieldSchema& field = table.fields[f];
    if (IsHidden(field)) continue;
    // As PlainlyEmpty tells it. A field narrower than its type, or one placed in the header
    // (a damaged schema), is left to the pack as it is.
    const bool inHeader = field.offset < kPackedHeaderLength;
    Empty empty = EmptyBytes(field.type);
    if (inHeader || field.length < WidthOf(empty)) empty = Empty::kNever;
    steps.push_back({uint16_t(f), inHeader ? uint16_t(0) : uint16_t(field.offset - kPackedHeaderLength), empty});
  }
}

uint32_t PackRecordTaggedPStrings(uint16_t format, const tFileSchema& table, const CPackPlan& plan,
                                  const void* fields, void* out) {
  const auto* record = static_cast<const unsigned char*>(fields);
  auto* start = static_cast<unsigned char*>(out);
  unsigned char* at = start;
  for (const CPackPlan::Step& step : plan.Steps()) {
    // A step whose emptiness its bytes tell needs no other look: its field is not hidden.
    if (step.empty == Empty::kNever)
      at = PackField(format, table, step.field, record, at);
    else if (!ZeroBytes(record + step.at, step.empty))
      at = PackValue(format, table, step.field, record, at);
  }
  while ((at - start) % 4 != 0) *at++ = 0;
  return uint32_t(at - start);
}

uint32_t RepackTaggedPStrings(const tFileSchema& table, const void* stored, uint32_t storedLength,
                              const void* fields, const int16_t* changed, int count, void* out,
                              uint32_t bound) {
  constexpr uint16_t kFormat = kPackedWriteFormat;
  const auto* record = static_cast<const unsigned char*>(fields);
  const auto* from = static_cast<const unsigned char*>(stored);
  const unsigned char* end = from + storedLength;
  auto* start = static_cast<unsigned char*>(out);
  unsigned char* at = start;
  if (bound == 0) bound = PackedValuesBound(table);
  const unsigned char* limit = start + bound - 3;
  int next = 0;  // the next changed field to write
  int previous = kFirstValueField - 1;
  // Values kept as they stand are copied a run at a time, up to the next value written.
  const unsigned char* run = from;
  auto flush = [&](const unsigned char* upTo) {
    const size_t length = size_t(upTo - run);
    if (at + length > limit) return false;
    std::memcpy(at, run, length);
    at += length;
    return true;
  };
  for (;;) {
    const unsigned char* tag = from;
    TaggedValue value{};
    const Step step = NextTagged<Tags::kOneByte>(from, end, value);
    if (step == Step::kDamaged) return 0;
    const int field = step == Step::kEnd ? table.fieldCount : value.field;
    // Only values in the order a pack writes them are kept as they stand.
    if (step == Step::kValue && field >= table.fieldCount) return 0;
    if (field < previous || field < kFirstValueField) return 0;
    if (step == Step::kValue && field == previous && !IsLargeString(table.fields[field])) return 0;
    previous = field;
    if ((next < count && changed[next] <= field) || step == Step::kEnd) {
      if (!flush(tag)) return 0;
      run = tag;
    }
    while (next < count && changed[next] < field) {
      if (changed[next] < kFirstValueField || changed[next] >= table.fieldCount ||
          (next > 0 && changed[next] <= changed[next - 1]))
        return 0;
      at = PackField(kFormat, table, changed[next], record, at);
      if (at > limit) return 0;
      ++next;
    }
    if (step == Step::kEnd) break;
    if (next < count && changed[next] == field) run = from;  // replaced by the new value
  }
  while ((at - start) % 4 != 0) *at++ = 0;
  return uint32_t(at - start);
}

OSErr UnpackRecordTaggedPStrings(uint16_t format, const tFileSchema& table, const void* values,
                                 uint32_t valuesLength, void* fields, uint32_t fieldsLength) {
  auto* out = static_cast<unsigned char*>(fields);
  std::memset(out, 0, fieldsLength);
  return UnpackValues(format, table, values, valuesLength, out, fieldsLength, FieldChoice());
}

OSErr UnpackRecordOverTaggedPStrings(uint16_t format, const tFileSchema& table, const void* values,
                                     uint32_t valuesLength, void* fields, uint32_t fieldsLength, tStoredSpans* set) {
  auto* out = static_cast<unsigned char*>(fields);
  if (set->count < 0) {
    std::memset(out, 0, std::min(set->end, fieldsLength));
  } else {
    for (int i = 0; i < set->count; ++i) {
      const uint32_t to = std::min(set->to[i], fieldsLength);
      if (set->from[i] < to) std::memset(out + set->from[i], 0, to - set->from[i]);
    }
  }
  set->Clear();
  OSErr error = UnpackValues(format, table, values, valuesLength, out, fieldsLength, FieldChoice(), set);
  if (error != noErr) {
    // A store cut short may have gone anywhere.
    set->count = -1;
    set->end = fieldsLength;
  }
  return error;
}

OSErr UnpackOneTaggedPString(uint16_t format, const tFileSchema& table, const void* values,
                             uint32_t valuesLength, int field, void* fields, uint32_t fieldsLength) {
  if (field < kFirstValueField || field >= table.fieldCount) return paramErr;
  auto only = int16_t(field);
  return UnpackSomeTaggedPStrings(format, table, values, valuesLength, &only, 1, fields, fieldsLength);
}

OSErr UnpackSomeTaggedPStrings(uint16_t format, const tFileSchema& table, const void* values,
                               uint32_t valuesLength, const int16_t* wanted, int count, void* fields,
                               uint32_t fieldsLength) {
  for (int i = 0; i < count; ++i)
    if (wanted[i] < kFirstValueField || wanted[i] >= table.fieldCount) return paramErr;
  auto* out = static_cast<unsigned char*>(fields);
  FieldChoice choice{wanted, count};
  ClearChosen(table, choice, out, fieldsLength);
  return UnpackValues(format, table, values, valuesLength, out, fieldsLength, choice);
}

CPackedFieldsDecoder::CPackedFieldsDecoder(const tFileSchema& tableSchema, const int16_t* wantedFields,
                                           int wantedCount, uint32_t length)
    : table(tableSchema), wanted(wantedFields, wantedFields + std::max(0, wantedCount)), fieldsLength(length) {
  int count = int(wanted.size());
  for (int16_t field : wanted)
    if (field < kFirstValueField || field >= table.fieldCount) valid = false;
  if (!valid) return;
  for (int16_t field : wanted) {
    const tFieldSchema& schema = table.fields[field];
    if (schema.offset < kPackedHeaderLength) continue;
    uint32_t at = schema.offset - kPackedHeaderLength;
    if (at < fieldsLength) clears.push_back({at, std::min<uint32_t>(schema.length, fieldsLength - at)});
  }
  for (int binaryDates = 0; binaryDates < 2; ++binaryDates) {
    for (int f = 0; f < 256; ++f) {
      tAction& action = actions[binaryDates][f];
      if (f < kFirstValueField) {
        action.act = Act::kDamaged;
        continue;
      }
      if (f >= table.fieldCount) {
        action.act = Act::kCheck;  // ignored: any length passes
        continue;
      }
      const tFieldSchema& schema = table.fields[f];
      if (FieldChoice{wanted.data(), count}.Takes(f)) {
        action.act = Act::kTake;
        // An integer or money field that lies inside the fields, placed and sized once here.
        bool integer = schema.type == kLong || schema.type == kShort || schema.type == kByte;
        bool inside = schema.offset >= kPackedHeaderLength &&
                      uint64_t(schema.offset - kPackedHeaderLength) + schema.length <= fieldsLength;
        if (integer && inside) {
          action.act = Act::kTakeInteger;
          action.bits = uint8_t(IntegerBits(schema));
          action.isUnsigned = (schema.flags & kFieldUnsigned) != 0;
          action.at = schema.offset - kPackedHeaderLength;
        } else if (schema.type == kDecimal && inside) {
          action.act = Act::kTakeMoney;
          action.at = schema.offset - kPackedHeaderLength;
        } else if (schema.type == kDouble && schema.length == sizeof(double) && inside) {
          action.act = Act::kTakeReal;
          action.at = schema.offset - kPackedHeaderLength;
        } else if (schema.type == kString && inside && schema.length > 0 && schema.length <= kPieceSize) {
          action.act = Act::kTakeText;
          action.longest = uint8_t(schema.length - 1);
          action.at = schema.offset - kPackedHeaderLength;
        }
        continue;
      }
      // As PlaceValue judges a first value it would place.
      uint64_t at = schema.offset >= kPackedHeaderLength ? schema.offset - kPackedHeaderLength : UINT64_MAX;
      uint32_t bytes = schema.type == kString ? std::min<uint32_t>(kPieceSize, schema.length) : schema.length;
      bool date = schema.type == kDate || schema.type == kTime;
      if (at == UINT64_MAX) {
        action.act = Act::kDamaged;
      } else if (binaryDates && date) {
        action.act = at + 4 <= fieldsLength ? Act::kCheck : Act::kDamaged;
        action.shortest = action.longest = 4;
      } else if (at + bytes > fieldsLength) {
        action.act = Act::kDamaged;
      } else {
        action.act = Act::kCheck;
        action.longest = IsNumeric(schema.type) ? kMaxNumericText : 255;
      }
    }
    for (int f = 0; f < 256; ++f) {
      const tAction& action = actions[binaryDates][f];
      tLengths& allowed = lengths[binaryDates][f];
      if (action.act == Act::kDamaged) {
        allowed.lo = 256;
        allowed.span = 0;
      } else if (action.act == Act::kCheck) {
        allowed.lo = action.shortest;
        allowed.span = uint16_t(action.longest - action.shortest);
      }
    }
  }
  for (int16_t field : wanted)
    if (field < 256) placed.push_back(field);
}

void CPackedFieldsDecoder::ClearWanted(unsigned char* out) const {
  // The usual numeric widths cleared in place: a scan clears its fields for every record.
  for (const tClear& clear : clears) {
    switch (clear.length) {
      case 2: std::memset(out + clear.at, 0, 2); break;
      case 4: std::memset(out + clear.at, 0, 4); break;
      case 6: std::memset(out + clear.at, 0, 6); break;
      case 8: std::memset(out + clear.at, 0, 8); break;
      default: std::memset(out + clear.at, 0, clear.length); break;
    }
  }
}

// Stores a wanted field's first value as StoreValue would; false when the image is damaged.
[[gnu::always_inline]] inline bool CPackedFieldsDecoder::Take(const tAction& action, uint16_t format, int field,
                                                              ConstStringPtr text, const unsigned char* values,
                                                              unsigned char* out) const {
  // Dates are read in ISO form by the codecs; the flag is set only around them, since most
  // values a scan takes are integers read here.
  auto store = [&] {
    bool savedIsoDates = schm_scan_use_iso_dates;
    schm_scan_use_iso_dates = true;
    bool stored = StoreValue(format, table.fields[field], 0, text, out, fieldsLength);
    schm_scan_use_iso_dates = savedIsoDates;
    return stored;
  };
  switch (action.act) {
    case Act::kIgnore: return true;
    case Act::kCheck: return text[0] >= action.shortest && text[0] <= action.longest;
    case Act::kDamaged: return false;
    case Act::kTake: return store();
    case Act::kTakeInteger:
      // As StoreValue judges and stores it; a text that is not plain goes the codecs' way.
      if (text[0] > kMaxNumericText) return false;
      return StorePlainIntegerOf(action.bits, action.isUnsigned, text, out + action.at) || store();
    case Act::kTakeReal: {
      // A plain number read as the codecs read it first; any other text goes their way.
      if (text[0] > kMaxNumericText) return false;
      double real = 0;
      if (!ReadPlainDecimal(std::string_view(reinterpret_cast<const char*>(text) + 1, text[0]), real)) return store();
      std::memcpy(out + action.at, &real, sizeof real);
      return true;
    }
    case Act::kTakeText:
      // A text that fits is copied as it stands; a longer one is cut at a whole character.
      if (text[0] > action.longest) return store();
      std::memcpy(out + action.at, text, size_t(text[0]) + 1);
      return true;
    case Act::kTakeMoney:
      if (text[0] > kMaxNumericText) return false;
      return StorePlainMoney(text, out + action.at, values) || store();
  }
  return false;
}

OSErr CPackedFieldsDecoder::Decode(uint16_t format, const void* valuesStart, uint32_t valuesLength, void* fields) {
  seenValues = nullptr;
  seenPlace = kPlaceUnknown;
  auto* out = static_cast<unsigned char*>(fields);
  if (!valid) return paramErr;
  ClearWanted(out);
  const auto* values = static_cast<const unsigned char*>(valuesStart);
  // The one-byte tags the table object writes; any other form goes the general way.
  if (TagsOf(format) != Tags::kOneByte)
    return UnpackValues(format, table, values, valuesLength, out, fieldsLength,
                        FieldChoice{wanted.data(), int(wanted.size())});
  const int dates = (format & kPackedBinaryDates) != 0 ? 1 : 0;
  // The walk: tag and length alone, with no branch but the loop's, so that the next value's
  // place (the one chain through the record) is all that waits on the loads.
  const tLengths* allowed = lengths[dates];
  if (++pass == 0) {
    for (tPlace& place : places) place.pass = 0;
    pass = 1;
  }
  uint32_t bad = 0;
  size_t at = 0;
  while (at + 1 < valuesLength) {
    const uint32_t field = values[at];
    if (field == 0) break;
    const uint32_t length = values[at + 1];
    bad |= uint32_t(length - allowed[field].lo) > allowed[field].span ? 1u : 0u;
    // A field met twice (a long text's pieces, or damage) is read value by value.
    bad |= places[field].pass == pass ? 1u : 0u;
    places[field] = {values + at + 1, pass};
    at += length + 2;
  }
  // The values end at their end or at a zero byte; a tag or value running past it is damage.
  if (at > valuesLength || (at + 1 == valuesLength && values[at] != 0)) bad = 1;
  if (bad != 0) return DecodeStepwise(format, values, valuesLength, out);
  const tAction* act = actions[dates];
  for (int16_t field : placed) {
    if (places[field].pass != pass) continue;  // not among the values: zero
    if (!Take(act[field], format, field, places[field].text, values, out)) {
      ClearWanted(out);
      return DecodeStepwise(format, values, valuesLength, out);
    }
  }
  seenValues = values;
  seenLength = valuesLength;
  seenFormat = format;
  if (wanted.size() == 1 && placed.size() == 1)
    seenPlace =
        places[placed[0]].pass == pass ? uint32_t(places[placed[0]].text - values) : kPlaceAbsent;
  return noErr;
}

OSErr CPackedFieldsDecoder::DecodeAt(uint16_t format, const void* valuesStart,
                                     uint32_t valuesLength, void* fields, uint32_t place) {
  const auto* values = static_cast<const unsigned char*>(valuesStart);
  // A place no Decode of these values could have told is not trusted: they are walked.
  if (!valid || placed.size() != 1 || wanted.size() != 1 || TagsOf(format) != Tags::kOneByte ||
      (place != kPlaceAbsent &&
       (place >= valuesLength || place + 1 + values[place] > valuesLength)))
    return Decode(format, valuesStart, valuesLength, fields);
  seenValues = nullptr;
  seenPlace = kPlaceUnknown;
  auto* out = static_cast<unsigned char*>(fields);
  ClearWanted(out);
  if (place != kPlaceAbsent) {
    const int field = placed[0];
    const tAction& action = actions[(format & kPackedBinaryDates) != 0 ? 1 : 0][field];
    if (!Take(action, format, field, values + place, values, out)) {
      ClearWanted(out);
      return DecodeStepwise(format, values, valuesLength, out);
    }
  }
  seenValues = values;
  seenLength = valuesLength;
  seenFormat = format;
  seenPlace = place;
  return noErr;
}

// The decode value by value, into fields cleared where wanted: where it meets damage
// decides what is left decoded.
OSErr CPackedFieldsDecoder::DecodeStepwise(uint16_t format, const unsigned char* values, uint32_t valuesLength,
                                           unsigned char* out) {
  FieldChoice choice{wanted.data(), int(wanted.size())};
  const tAction* act = actions[(format & kPackedBinaryDates) != 0 ? 1 : 0];
  const unsigned char* at = values;
  const unsigned char* end = at + valuesLength;
  int previous = -1;
  TaggedValue value;
  for (;;) {
    Step step = NextTagged<Tags::kOneByte>(at, end, value);
    if (step == Step::kEnd) break;
    if (step == Step::kDamaged) return kPackedRecordErr;
    // A field's second piece, or a repeat, goes the general way from the start.
    if (value.field == previous) {
      ClearChosen(table, choice, out, fieldsLength);
      return UnpackValues(format, table, values, valuesLength, out, fieldsLength, choice);
    }
    previous = value.field;
    if (!Take(act[value.field], format, value.field, value.text, values, out)) return kPackedRecordErr;
  }
  // Not seen whole for DecodeSeen: a field met twice apart is stored twice over, which only
  // the general reader gives again.
  return noErr;
}

bool CPackedFieldsDecoder::DecodeSeen(int16_t field, void* fields, OSErr* error) const {
  if (seenValues == nullptr || field < kFirstValueField || field >= table.fieldCount) return false;
  auto* out = static_cast<unsigned char*>(fields);
  FieldChoice choice{&field, 1};
  ClearChosen(table, choice, out, fieldsLength);
  *error = noErr;
  // The field's value, found again among the values the decode found sound; this field had
  // only the one, else the decode went the general way.
  const unsigned char* at = seenValues;
  const unsigned char* end = at + seenLength;
  const unsigned char* text = nullptr;
  TaggedValue value;
  while (NextTagged<Tags::kOneByte>(at, end, value) == Step::kValue)
    if (value.field == field) text = value.text;
  if (text == nullptr) return true;  // not among the values: zero
  bool savedIsoDates = schm_scan_use_iso_dates;
  schm_scan_use_iso_dates = true;
  if (!StoreValue(seenFormat, table.fields[field], 0, text, out, fieldsLength)) *error = kPackedRecordErr;
  schm_scan_use_iso_dates = savedIsoDates;
  return true;
}

std::string GetStringsFromPackedRecord(const tFileSchema& table, const void* image,
                                       uint32_t valuesLength) {
  std::string listing;
  if (valuesLength < 1) return listing;
  const auto* bytes = static_cast<const unsigned char*>(image);
  uint16_t format = LoadLittleEndian16(bytes + kPackedFormatAt);
  const unsigned char* at = bytes + kPackedHeaderLength;
  const unsigned char* end = at + valuesLength;
  TaggedValue value;
  while (NextTaggedValue(format, at, end, value) == Step::kValue) {
    if (value.field >= table.fieldCount) continue;
    tType type = table.fields[value.field].type;
    if ((format & kPackedBinaryDates) && (type == kDate || type == kTime) && value.text[0] == 4) {
      Str255 date;
      NumberFormatter().FmtDtoP(type == kDate ? 0 : -3, LoadLittleEndian32(value.text + 1), date);
      listing.append(reinterpret_cast<const char*>(date + 1), date[0]);
    } else {
      listing.append(reinterpret_cast<const char*>(value.text + 1), value.text[0]);
    }
    listing += ';';
  }
  return listing;
}
