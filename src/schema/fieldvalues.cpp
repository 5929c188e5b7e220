// The field codecs, type by type. The user's forms go through the number formatter; the
// safe forms are written and read here with std::to_chars / std::from_chars so that a
// stored value never depends on the locale:
//   integers   "%d", or "%u" for a field flagged unsigned
//   dates      "YYYYMMDDhhmmss", cut to "YYYYMMDD" at midnight
//   money      the amount in currency units with two decimals
//   reals      ten decimals with trailing zeros and point dropped below 1e20, else "%g"
#include "schema/fieldvalues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "foundation/core/fail.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "schema/schema.h"

bool schm_scan_use_c_locale = false;
bool schm_scan_use_iso_dates = false;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// A safe numeric text this long never comes from the record store.
constexpr size_t kMaxSafeNumericLength = 62;
constexpr int kPieceSize = 256;
constexpr int16_t kLargeStringLimit = 1024;
constexpr int kMaxHexBytes = 126;  // "0x" and two digits a byte fill a P-string

template <class T>
T Load(const void* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <class T>
void Store(void* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

template <class T>
int16_t Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int16_t Sign(int value) {
  return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// NaN after every number, so that keys and sorts keep a consistent order.
int16_t RealOrder(double a, double b) {
  bool aNaN = std::isnan(a);
  bool bNaN = std::isnan(b);
  if (aNaN || bNaN) return aNaN == bNaN ? 0 : (aNaN ? 1 : -1);
  return Order(a, b);
}

std::string_view View(ConstStringPtr text) {
  return {reinterpret_cast<const char*>(text + 1), text[0]};
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsUnsigned(const tFieldSchema& field) {
  return (field.flags & kFieldUnsigned) != 0;
}

// A long, short, byte or char value widened, signed unless the field says unsigned.
int64_t IntegerValue(const tFieldSchema& field, const void* value) {
  bool isUnsigned = IsUnsigned(field);
  switch (field.type) {
    case kLong:
    case kCharLong:
      return isUnsigned ? int64_t(Load<uint32_t>(value)) : int64_t(Load<int32_t>(value));
    case kShort:
    case kCharShort:
      return isUnsigned ? int64_t(Load<uint16_t>(value)) : int64_t(Load<int16_t>(value));
    default:
      return isUnsigned ? int64_t(Load<uint8_t>(value)) : int64_t(Load<int8_t>(value));
  }
}

int IntegerBits(tType type) {
  return type == kLong ? 32 : (type == kShort ? 16 : 8);
}

// Stores a long, short or byte when the value fits the field; otherwise false and the
// destination is left alone rather than given a wrapped-around value.
bool StoreIfFits(const tFieldSchema& field, int64_t value, bool overflow, void* dest) {
  int bits = IntegerBits(field.type);
  int64_t low = IsUnsigned(field) ? 0 : -(int64_t(1) << (bits - 1));
  int64_t high = IsUnsigned(field) ? (int64_t(1) << bits) - 1 : (int64_t(1) << (bits - 1)) - 1;
  if (overflow || value < low || value > high) return false;
  switch (field.type) {
    case kLong:
      Store(dest, uint32_t(value));
      break;
    case kShort:
      Store(dest, uint16_t(value));
      break;
    default:
      Store(dest, uint8_t(value));
      break;
  }
  return true;
}

// The digits of the text as one number, every other character skipped; negative when
// the text begins with "-". Stops at the user's decimal separator when asked.
bool ScanInteger(const tFieldSchema& field, std::string_view text, bool stopAtDecimal,
                 void* dest) {
  constexpr uint64_t kBeyondAnyField = uint64_t(1) << 40;
  NumberFormatter();  // the locale's separators are read with the first formatter
  const char decimal = gDecimalSeparator;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : text) {
    if (stopAtDecimal && c == decimal) break;
    if (!IsDigit(c)) continue;
    magnitude = magnitude * 10 + uint64_t(c - '0');
    if (magnitude >= kBeyondAnyField) {
      overflow = true;
      break;
    }
  }
  int64_t value = int64_t(magnitude);
  if (!text.empty() && text[0] == '-') value = -value;
  return StoreIfFits(field, value, overflow, dest);
}

// The first width characters, blank-padded, the first in the highest byte.
bool PackChars(std::string_view text, size_t width, void* dest) {
  uint32_t packed = 0;
  for (size_t i = 0; i < width; ++i)
    packed = packed << 8 | (i < text.size() ? uint8_t(text[i]) : uint8_t(' '));
  if (width == 4)
    Store(dest, packed);
  else
    Store(dest, uint16_t(packed));
  return text.size() <= width;
}

// A zero byte is padding too: a field never written holds zeros, not blanks.
void PrintChars(uint32_t packed, int width, StringPtr out) {
  char chars[4];
  for (int i = 0; i < width; ++i) chars[i] = char(packed >> (8 * (width - 1 - i)));
  std::string_view text(chars, size_t(width));
  size_t end = text.find_last_not_of(std::string_view(" \0", 2));
  StdToP(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1), out);
}

// What the C library's "%lg" would read at the start of the text, in the C locale.
double ReadCNumber(std::string_view text) {
  size_t start = text.find_first_not_of(" \t\n\v\f\r");
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the double's range: infinity, or zero for a too-small magnitude.
    std::string_view read(text.data(), size_t(end - text.data()));
    size_t exponent = read.find_first_of("eE");
    bool tiny = exponent != std::string_view::npos && read.substr(exponent + 1).starts_with('-');
    value = tiny ? 0.0 : kInfinity;
    if (text.starts_with('-')) value = -value;
  } else if (ec != std::errc()) {
    value = 0;
  }
  return value;
}

float NarrowToFloat(double x) {
  if (std::isnan(x)) return std::numeric_limits<float>::quiet_NaN();
  if (x > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (x < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return float(x);
}

void StoreMoney(void* dest, double amount) {
  int48 value;
  Num2Fi48(amount, value);
  Store(dest, value);
}

double LoadMoney(const void* value) {
  double amount;
  Fi482Num(Load<int48>(value), amount);
  return amount;
}

double LoadReal(const tFieldSchema& field, const void* value) {
  return field.type == kFloat ? double(Load<float>(value)) : Load<double>(value);
}

void StoreReal(const tFieldSchema& field, void* dest, double x) {
  if (field.type == kFloat)
    Store(dest, NarrowToFloat(x));
  else
    Store(dest, x);
}

tFmtIndex FormatOf(const tFieldSchema& field, tFmtIndex fallback) {
  return field.format == kDefaultFormat ? fallback : tFmtIndex(field.format);
}

bool ScanHex(const tFieldSchema& field, std::string_view text, void* dest) {
  bool marked = (text.size() >= 1 && text[0] == '0') || (text.size() >= 2 && text[1] == 'x');
  if (!marked) return false;
  auto* out = static_cast<unsigned char*>(dest);
  for (size_t i = 0; i < field.length; ++i) {
    size_t at = 2 + 2 * i;
    if (at + 1 >= text.size()) return false;
    int high = HexDigit(text[at]);
    int low = HexDigit(text[at + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = uint8_t(high * 16 + low);
  }
  return true;
}

// A string scan or print stays within one 256-byte piece: the record reader scans a large
// string piece by piece into the same field description.
int16_t PieceLimit(const tFieldSchema& field) {
  return int16_t(std::min<int>(field.length, kPieceSize));
}

void CheckSafeNumeric(ConstStringPtr text) {
  if (text[0] >= kMaxSafeNumericLength) QS_FAIL("oversized network numeric");
}

void PrintSafeDate(tDate date, StringPtr out) {
  FmtDtoP_Fixed(-7, date, out);
  if (out[0] == 14 && View(out).substr(8) == "000000") out[0] = 8;
}

void PrintInteger(int64_t value, StringPtr out) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  StdToP(std::string_view(buffer, size_t(end - buffer)), out);
}

void PrintSafeReal(double x, StringPtr out) {
  char buffer[400];
  if (std::fabs(x) < 1e20) {
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 10);
    std::string_view text(buffer, size_t(end - buffer));
    text = text.substr(0, text.find_last_not_of('0') + 1);
    if (text.ends_with('.')) text.remove_suffix(1);
    return StdToP(text, out);
  }
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 6);
  StdToP(std::string_view(buffer, size_t(end - buffer)), out);
}

void SortRange(int32_t lo, int32_t hi, const std::function<int(int32_t, int32_t)>& compare,
               const std::function<void(int32_t, int32_t)>& swap) {
  while (hi - lo >= 2) {
    const int32_t p = lo;
    int32_t i = lo;
    int32_t j = hi;
    for (;;) {
      do ++i;
      while (i < hi && compare(i, p) < 0);
      do --j;
      while (j > p && compare(j, p) > 0);
      if (i >= j) break;
      swap(i, j);
    }
    if (j == p) {  // everything else is after the pivot
      ++lo;
      continue;
    }
    swap(p, j);
    // Recursing into the smaller part keeps the stack logarithmic.
    if (j - lo < hi - (j + 1)) {
      SortRange(lo, j, compare, swap);
      lo = j + 1;
    } else {
      SortRange(j + 1, hi, compare, swap);
      hi = j;
    }
  }
}

}  // namespace

// A stored number is nearly always plain: an optional minus, digits and at most one
// point. With no more than 15 digits the digits are an exact integer and the power of ten
// exact too, so one division rounds once, to the double the general reading finds.
// False leaves anything else to that reading.
bool ReadPlainDecimal(std::string_view view, double& out) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  bool negative = view.starts_with('-');
  uint64_t digits = 0;
  int count = 0;
  int decimals = -1;  // none until a point
  for (size_t i = negative ? 1 : 0; i < view.size(); ++i) {
    char c = view[i];
    if (IsDigit(c)) {
      if (++count > 15) return false;
      digits = digits * 10 + uint64_t(c - '0');
      if (decimals >= 0) ++decimals;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return false;
    }
  }
  double value = double(digits);
  if (decimals > 0) value /= kPowersOfTen[decimals];
  out = negative ? -value : value;
  return true;
}

int16_t schm_cmp(const tFieldSchema& field, const void* a, const void* b, int16_t maxLength) {
  switch (field.type) {
    case kLong:
    case kCharLong:
    case kShort:
    case kCharShort:
    case kByte:
    case kChar:
      return Order(IntegerValue(field, a), IntegerValue(field, b));
    case kDate:
    case kTime:
      return Order(Load<uint32_t>(a), Load<uint32_t>(b));
    case kDecimal:
      return RealOrder(LoadMoney(a), LoadMoney(b));
    case kDouble:
    case kFloat:
      return RealOrder(LoadReal(field, a), LoadReal(field, b));
    case kBoolean:
      return Order(Load<uint16_t>(a) != 0, Load<uint16_t>(b) != 0);
    case kString: {
      auto* text = static_cast<const unsigned char*>(a);
      auto* pattern = static_cast<const unsigned char*>(b);
      if (maxLength >= kLargeStringLimit && field.length > kPieceSize)
        return CompareLargeString(text, pattern, int16_t(field.length / kPieceSize));
      // A stored length byte beyond the field would read past it.
      Str255 cut = {0};
      int room = std::max(0, int(PieceLimit(field)) - 1);
      if (field.length == 0) {
        text = cut;
      } else if (text[0] > room) {
        cut[0] = uint8_t(room);
        std::memcpy(cut + 1, text + 1, size_t(room));
        text = cut;
      }
      return Sign(GrepModeEnabled() ? CompPStrings_Q(text, pattern) : CompPStrings(text, pattern));
    }
    case kBinary: {
      int c = std::memcmp(a, b, field.length);
      return Sign(c);
    }
    default:
      QS_FAIL("schm_cmp: unknown type");
  }
}

int16_t schm_cmp_stored(const tFieldSchema& field, const void* a, const void* b, int16_t maxLength) {
  if (field.type != kString) return schm_cmp(field, a, b, maxLength);
  auto* x = static_cast<const unsigned char*>(a);
  auto* y = static_cast<const unsigned char*>(b);
  int pieces = maxLength >= kLargeStringLimit && field.length > kPieceSize ? field.length / kPieceSize : 1;
  // A stored length byte beyond the field would read past it.
  int room = std::max(0, int(PieceLimit(field)) - 1);
  for (int k = 0; k < pieces; ++k) {
    const unsigned char* pieceA = x + k * kPieceSize;
    const unsigned char* pieceB = y + k * kPieceSize;
    // A piece within the room is compared where it lies: sorts call this for every pair.
    Str255 cutA, cutB;
    auto within = [&](const unsigned char* piece, unsigned char* cut) -> const unsigned char* {
      if (field.length > 0 && piece[0] <= room) return piece;
      cut[0] = uint8_t(field.length > 0 ? room : 0);
      std::memcpy(cut + 1, piece + 1, cut[0]);
      return cut;
    };
    int16_t c = Sign(MatchPStrings(within(pieceA, cutA), within(pieceB, cutB)));
    if (c != 0 || pieceA[0] < 255 || pieceB[0] < 255) return c;
  }
  return 0;
}


namespace {

// A large string's text: its pieces joined. A writer may end a piece short of 255 bytes
// (at a character boundary) and go on in the next, so every piece counts.
std::string JoinedPieces(const unsigned char* pieces, int16_t count) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    const unsigned char* piece = pieces + k * kPieceSize;
    text.append(reinterpret_cast<const char*>(piece + 1), piece[0]);
  }
  return text;
}

}  // namespace

int16_t CompareLargeString(const unsigned char* a, const unsigned char* b, int16_t pieces) {
  pieces = std::max<int16_t>(pieces, 1);
  const std::string text = JoinedPieces(a, pieces);
  if (b[0] >= 3 && b[1] == '@' && b[b[0]] == '@') {
    BoyerMooreSearch search(b + 2, uint32_t(b[0] - 2), true);
    return search.Find(text.data(), uint32_t(text.size())) >= 0 ? 0 : 1;
  }
  return Sign(CompTextToPattern(text, JoinedPieces(b, pieces)));
}

int32_t schm_bitwise_and(const tFieldSchema& field, const void* a, const void* b) {
  switch (field.type) {
    case kLong:
      return Load<int32_t>(a) & Load<int32_t>(b);
    case kShort:
      return Load<int16_t>(a) & Load<int16_t>(b);
    default:
      return 0;
  }
}

void schm_copy(const tFieldSchema& field, const void* source, void* dest, int16_t limit) {
  if (field.type == kString) {
    int n = std::min<int>(field.length, limit);
    if (n > kPieceSize)
      std::memmove(dest, source, size_t(n));
    else
      CopyPStringLL(static_cast<ConstStringPtr>(source), static_cast<StringPtr>(dest), int16_t(n));
    return;
  }
  std::memmove(dest, source, field.length);
}

bool schm_scan(const tFieldSchema& field, ConstStringPtr text, void* dest) {
  std::string_view view = View(text);
  switch (field.type) {
    case kLong:
      return ScanInteger(field, view, true, dest);
    case kShort:
    case kByte:
      if (view.size() == 4 && view[0] == '\'')
        return StoreIfFits(field, uint8_t(view[1]) * 256 + uint8_t(view[2]), false, dest);
      return ScanInteger(field, view, false, dest);
    case kCharLong:
      return PackChars(view, 4, dest);
    case kCharShort:
      return PackChars(view, 2, dest);
    case kDate:
      Store(dest, schm_scan_use_iso_dates ? ParseYMDDateNoSep(text) : NumberFormatter().PtoD(text));
      return true;
    case kTime:
      Store(dest, NumberFormatter().FmtPtoD(-6, text));
      return true;
    case kDecimal:
      StoreMoney(dest, schm_scan_use_c_locale ? ReadCNumber(view) : NumberFormatter().FmtPtoF(1, text));
      return true;
    case kDouble:
    case kFloat: {
      double x = 0;
      if (schm_scan_use_c_locale)
        scan_decimal_force_safe(text, x);
      else
        x = NumberFormatter().FmtPtoF(9, text);
      StoreReal(field, dest, x);
      return true;
    }
    case kBoolean: {
      bool isFalse = view.empty() || CompPCStrings(text, "F@") == 0 ||
                     CompPCStrings(text, "0") == 0 || CompPCStrings(text, "N@") == 0;
      Store(dest, uint16_t(isFalse ? 0 : 1));
      return true;
    }
    case kChar:
      Store(dest, uint8_t(view.empty() ? 0 : view[0]));
      return true;
    case kString:
      if (field.length > 0) CopyPStringLL(text, static_cast<StringPtr>(dest), PieceLimit(field));
      return true;
    case kBinary:
      return ScanHex(field, view, dest);
    default:
      QS_FAIL("schm_scan:unknown type");
  }
}

bool schm_scan_safe(const tFieldSchema& field, ConstStringPtr text, void* dest) {
  switch (field.type) {
    case kLong:
    case kShort:
    case kByte:
      CheckSafeNumeric(text);
      return schm_scan(field, text, dest);
    case kDecimal: {
      CheckSafeNumeric(text);
      double amount;
      scan_decimal_force_safe(text, amount);
      StoreMoney(dest, amount);
      return true;
    }
    case kDouble:
    case kFloat: {
      CheckSafeNumeric(text);
      double x;
      scan_decimal_force_safe(text, x);
      StoreReal(field, dest, x);
      return true;
    }
    case kDate:
    case kTime:
      Store(dest, ParseYMDDateNoSep(text));
      return true;
    default:
      return schm_scan(field, text, dest);
  }
}

// The digits before and after the first point are read as one decimal number (rounded
// once, so "0.3" is the double nearest 0.3); an "e" hands the whole text to the C
// conversion and an "i" before the point means infinity.
bool scan_decimal_force_safe(ConstStringPtr text, double& out) {
  std::string_view view = View(text);
  if (ReadPlainDecimal(view, out)) return true;
  bool negative = view.starts_with('-');
  std::string digits = "0";
  bool point = false;
  for (char c : view) {
    if (c == 'e') {
      out = ReadCNumber(view);
      return true;
    }
    if (!point && c == 'i') {
      out = negative ? -kInfinity : kInfinity;
      return true;
    }
    if (!point && c == '.') {
      point = true;
      digits += '.';
    } else if (IsDigit(c)) {
      digits += c;
    }
  }
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                   std::chars_format::fixed);
  // 255 characters cannot leave the double's range.
  if (ec != std::errc()) value = 0;
  out = negative ? -value : value;
  return true;
}

void schm_print(const tFieldSchema& field, StringPtr text, const void* value) {
  CNumFormatter& format = NumberFormatter();
  switch (field.type) {
    case kLong:
    case kShort:
    case kByte:
      format.FmtFtoP(0, double(IntegerValue(field, value)), text);
      return;
    case kDate:
      if (schm_scan_use_iso_dates)
        PrintSafeDate(Load<uint32_t>(value), text);
      else
        format.FmtDtoP(0, Load<uint32_t>(value), text);
      return;
    case kTime:
      PrintSafeDate(Load<uint32_t>(value), text);
      return;
    case kCharLong:
      PrintChars(Load<uint32_t>(value), 4, text);
      return;
    case kCharShort:
      PrintChars(Load<uint16_t>(value), 2, text);
      return;
    case kDecimal:
      format.FmtFtoP(FormatOf(field, 1), LoadMoney(value), text);
      return;
    case kDouble:
    case kFloat:
      format.FmtFtoP(FormatOf(field, 9), LoadReal(field, value), text);
      return;
    case kBoolean:
      StdToP(Load<uint16_t>(value) != 0 ? "True" : "False", text);
      return;
    case kChar:
      text[0] = 1;
      text[1] = Load<uint8_t>(value);
      return;
    case kString:
      if (field.length == 0) {
        text[0] = 0;
        return;
      }
      CopyPStringLL(static_cast<ConstStringPtr>(value), text, PieceLimit(field));
      return;
    case kBinary:
      print_hex(text, int16_t(std::min<int>(field.length, INT16_MAX)), value);
      return;
    default:
      QS_FAIL("schm_print:unknown type");
  }
}

void schm_print_safe(const tFieldSchema& field, StringPtr text, const void* value) {
  switch (field.type) {
    case kLong:
    case kShort:
    case kByte:
      PrintInteger(IntegerValue(field, value), text);
      return;
    case kDate:
    case kTime:
      PrintSafeDate(Load<uint32_t>(value), text);
      return;
    case kDecimal: {
      char buffer[64];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, LoadMoney(value),
                                     std::chars_format::fixed, 2);
      StdToP(std::string_view(buffer, size_t(end - buffer)), text);
      return;
    }
    case kDouble:
    case kFloat:
      PrintSafeReal(LoadReal(field, value), text);
      return;
    default:
      schm_print(field, text, value);
      return;
  }
}

void print_hex(StringPtr text, int16_t count, const void* bytes) {
  if (count < 0 || count > kMaxHexBytes) QS_FAIL("hex too int");
  static constexpr char kDigits[] = "0123456789ABCDEF";
  auto* in = static_cast<const unsigned char*>(bytes);
  text[0] = uint8_t(2 + 2 * count);
  text[1] = '0';
  text[2] = 'x';
  for (int i = 0; i < count; ++i) {
    text[3 + 2 * i] = uint8_t(kDigits[in[i] >> 4]);
    text[4 + 2 * i] = uint8_t(kDigits[in[i] & 15]);
  }
}

void print_time(StringPtr text, tDate stamp) {
  NumberFormatter().FmtDtoP(-3, stamp, text);
}

bool quicksort(int32_t n, const std::function<int(int32_t i, int32_t j)>& compare,
               const std::function<void(int32_t i, int32_t j)>& swap) {
  SortRange(0, n, compare, swap);
  return true;
}
