// Array keys and unique identifiers.
#include "parser/keys.h"

#include <uuid/uuid.h>

#include <cstring>

#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "parser/identifiers.h"
#include "parser/values.h"

// "%014d" without the formatter, which is most of the cost of reaching an element by a
// number: the sign first, then the digits, zero-padded to 14 characters in all.
void GetNumberKey(int32_t number, StringPtr key) {
  constexpr int kWidth = 14;
  uint32_t magnitude = number < 0 ? 0u - uint32_t(number) : uint32_t(number);
  char digits[10];
  int count = 0;
  do {
    digits[count++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int at = 1;
  if (number < 0) key[at++] = '-';
  while (at + count <= kWidth) key[at++] = '0';
  while (count > 0) key[at++] = digits[--count];
  key[0] = uint8_t(at - 1);
}

void GetArrayKey(const tValue* index, StringPtr key) {
  switch (index->kind) {
    case VTEXT: {
      std::string_view text = TextOf(index);
      bool cut = text.size() > size_t(kMaxIdentifierLength);
      StdToP(text.substr(0, kMaxIdentifierLength), key);
      if (cut) UTF8TruncatePartialPstr(key);
      break;
    }
    case VNUMBER:
      GetNumberKey(TruncateToInt32(index->number), key);
      break;
    case VDATE:
      FixedDateTimeText(index->date, key);
      break;
    case VINT:
      psprintf(key, "%020lld", static_cast<long long>(index->integer));
      break;
    default:
      StdToP("noname", key);
      break;
  }
}

int32_t base32encode(const uint8_t* bytes, size_t length, char* output) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  int32_t written = 0;
  uint32_t buffer = 0;  // bits not yet written, at the low end
  int bits = 0;
  for (size_t i = 0; i < length; ++i) {
    buffer = (buffer << 8) | bytes[i];
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      output[written++] = kAlphabet[(buffer >> bits) & 31];
    }
  }
  // A last partial group is padded with zero bits on the right.
  if (bits > 0) output[written++] = kAlphabet[(buffer << (5 - bits)) & 31];
  return written;
}

void MakeUniqueIdentifier(StringPtr identifier) {
  uuid_t uuid;
  uuid_generate(uuid);
  char text[32];
  text[0] = '_';
  int32_t length = 1 + base32encode(uuid, sizeof uuid, text + 1);
  identifier[0] = uint8_t(length);
  std::memcpy(identifier + 1, text, size_t(length));
}

void FixedDateTimeText(uint32_t date, StringPtr out) {
  FmtDtoP_Fixed(-7, date, out);
}
