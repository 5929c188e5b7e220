// Descriptor storage and the coercions between text, doubles and integers. A coercion
// that would lose the value (a fraction or an out-of-range number to 'long', data of
// the wrong size) fails rather than guessing.
#include "platform/aedesc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {

template <typename T>
bool ReadScalar(const AEDesc& desc, T& value) {
  if (desc.data.size() != sizeof(T)) return false;
  std::memcpy(&value, desc.data.data(), sizeof(T));
  return true;
}

template <typename T>
bool ReadInteger(const AEDesc& desc, int64_t& integer) {
  T value;
  if (!ReadScalar(desc, value)) return false;
  integer = int64_t(value);
  return true;
}

// Integers exactly; floating point as is.
bool ReadNumber(const AEDesc& desc, double& number, bool& integral, int64_t& integer) {
  integral = true;
  bool ok = true;
  switch (desc.descriptorType) {
    case typeSInt16:
      ok = ReadInteger<int16_t>(desc, integer);
      break;
    case typeSInt32:
      ok = ReadInteger<int32_t>(desc, integer);
      break;
    case typeUInt32:
      ok = ReadInteger<uint32_t>(desc, integer);
      break;
    case typeSInt64:
      ok = ReadInteger<int64_t>(desc, integer);
      break;
    case typeBoolean:
      ok = ReadInteger<uint8_t>(desc, integer);
      integer = integer != 0;
      break;
    case typeTrue:
      integer = 1;
      break;
    case typeFalse:
      integer = 0;
      break;
    case typeIEEE32BitFloatingPoint: {
      float value;
      integral = false;
      if (!ReadScalar(desc, value)) return false;
      number = value;
      return true;
    }
    case typeIEEE64BitFloatingPoint:
      integral = false;
      return ReadScalar(desc, number);
    default:
      return false;
  }
  number = double(integer);
  return ok;
}

bool ToLong(const AEDesc& desc, int32_t& out) {
  double number;
  bool integral;
  int64_t integer;
  if (!ReadNumber(desc, number, integral, integer)) return false;
  if (!integral) {
    if (!std::isfinite(number) || number != std::trunc(number)) return false;
    if (number < -2147483648.0 || number > 2147483647.0) return false;
    integer = int64_t(number);
  }
  if (integer < INT32_MIN || integer > INT32_MAX) return false;
  out = int32_t(integer);
  return true;
}

void AppendUTF8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Unpaired surrogates become U+FFFD so the text stays valid UTF-8.
bool UnicodeToText(const AEDesc& desc, std::string& out) {
  if (desc.data.size() % 2 != 0) return false;
  size_t count = desc.data.size() / 2;
  std::vector<uint16_t> units(count);
  if (count) std::memcpy(units.data(), desc.data.data(), count * 2);
  for (size_t i = 0; i < count; ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUTF8(out, c);
  }
  return true;
}

}  // namespace

OSErr AECreateDesc(DescType type, const void* data, Size size, AEDesc* result) {
  if (!result || size < 0 || (size > 0 && !data)) return errAENotAEDesc;
  const auto* bytes = static_cast<const unsigned char*>(data);
  result->descriptorType = type;
  result->data.assign(bytes, bytes + size);
  return noErr;
}

OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result) {
  if (!desc || !result) return errAENotAEDesc;
  AEDesc coerced;
  coerced.descriptorType = toType;
  bool ok = false;
  // Numbers go through ReadNumber even to their own type, which checks the data size.
  if (toType == typeIEEE64BitFloatingPoint) {
    double number;
    bool integral;
    int64_t integer;
    ok = ReadNumber(*desc, number, integral, integer);
    if (ok) AECreateDesc(toType, &number, sizeof number, &coerced);
  } else if (toType == typeSInt32) {
    int32_t integer;
    ok = ToLong(*desc, integer);
    if (ok) AECreateDesc(toType, &integer, sizeof integer, &coerced);
  } else if (desc->descriptorType == toType) {
    coerced.data = desc->data;
    ok = true;
  } else if (toType == typeChar && desc->descriptorType == typeUnicodeText) {
    std::string text;
    ok = UnicodeToText(*desc, text);
    coerced.data.assign(text.begin(), text.end());
  }
  if (!ok) {
    *result = AEDesc();
    return errAECoercionFail;
  }
  *result = std::move(coerced);
  return noErr;
}

Size AEGetDescDataSize(const AEDesc* desc) {
  return desc ? Size(desc->data.size()) : 0;
}

OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize) {
  if (!desc || (maximumSize > 0 && !dataPtr)) return errAENotAEDesc;
  size_t n = std::min(desc->data.size(), size_t(maximumSize < 0 ? 0 : maximumSize));
  if (n) std::memcpy(dataPtr, desc->data.data(), n);
  return noErr;
}

OSErr AEDisposeDesc(AEDesc* desc) {
  if (desc) *desc = AEDesc();
  return noErr;
}
