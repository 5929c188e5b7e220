// Array keys and unique identifiers.
#include "parser/keys.h"

#include <uuid/uuid.h>

#include <bit>
#include <cstring>

#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "parser/identifiers.h"
#include "parser/values.h"

namespace {

// The first 16 bytes of a number's key, "%014d" as a P-string, made in two words in
// registers: the key is read back at once as words, which byte stores would stall.
// Little-endian: byte 0 of the key is the low byte of the first word. The 16th byte is 0.
struct NumberKeyWords {
  uint64_t first;
  uint64_t second;
};

static_assert(std::endian::native == std::endian::little);

NumberKeyWords MakeNumberKeyWords(int32_t number) {
  constexpr int kWidth = 14;
  uint64_t first = 0x3030303030303000ull | kWidth;
  uint64_t second = 0x0030303030303030ull;
  uint32_t magnitude = number < 0 ? 0u - uint32_t(number) : uint32_t(number);
  // The digits from the last, at byte 14 back toward byte 1.
  int at = kWidth;
  do {
    uint64_t digit = uint64_t('0' + magnitude % 10);
    if (at >= 8) {
      int shift = (at - 8) * 8;
      second = (second & ~(uint64_t(0xff) << shift)) | digit << shift;
    } else {
      int shift = at * 8;
      first = (first & ~(uint64_t(0xff) << shift)) | digit << shift;
    }
    magnitude /= 10;
    --at;
  } while (magnitude != 0);
  // The sign comes first, before the zeros.
  if (number < 0) first = (first & ~uint64_t(0xff00)) | uint64_t('-') << 8;
  return {first, second};
}

}  // namespace

// "%014d" without the formatter, which is most of the cost of reaching an element by a
// number: the sign first, then the digits, zero-padded to 14 characters in all.
void GetNumberKey(int32_t number, StringPtr key) {
  NumberKeyWords words = MakeNumberKeyWords(number);
  std::memcpy(key, &words.first, 8);
  std::memcpy(key + 8, &words.second, 8);
}

bool IsNumberKey(ConstStringPtr name, int32_t number) {
  NumberKeyWords words = MakeNumberKeyWords(number);
  uint64_t first, second;
  std::memcpy(&first, name, 8);
  std::memcpy(&second, name + 8, 8);
  // The name's 16th byte is past its end.
  return first == words.first && ((second ^ words.second) & 0x00ffffffffffffffull) == 0;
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
