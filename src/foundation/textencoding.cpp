// UTF-8 validity, repair and conversion. The system encoding is Mac OS Roman; strict
// decoding (which rejects overlong forms, surrogates and cut sequences) decides whether
// bytes are read as UTF-8 or as the system encoding, as the platform's string service
// would.
#include "foundation/textencoding.h"

#include <cstring>

#include "foundation/macroman.h"
#include "foundation/pstring.h"

namespace {

// Strict UTF-8 decoding; false on any byte sequence that is not well-formed UTF-8.
bool DecodeUTF8Strict(const unsigned char* p, size_t n, std::u32string& out) {
  out.clear();
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int extra;
    uint32_t cp, min;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (i + extra >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char c = p[i + k];
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.push_back(cp);
    i += extra + 1;
  }
  return true;
}

}  // namespace

void UTF8TruncatePartial(const void* bytes, uint32_t& length) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  uint32_t n = length;
  if (n == 0 || p[n - 1] < 0x80) return;
  if (p[n - 1] >= 0xC0) {
    length = n - 1;
  } else if (n >= 3 && p[n - 2] >= 0xE0) {
    length = n - 2;
  } else if (n >= 4 && p[n - 3] >= 0xF0) {
    length = n - 3;
  }
}

void UTF8TruncatePartialPstr(StringPtr s) {
  uint32_t length = s[0];
  UTF8TruncatePartial(s + 1, length);
  s[0] = static_cast<unsigned char>(length);
}

std::string ConvertUTF8ToSystemEncoding(const void* bytes, int32_t length) {
  if (length <= 0) return {};
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::u32string codePoints;
  if (!DecodeUTF8Strict(p, size_t(length), codePoints)) return std::string(reinterpret_cast<const char*>(p), size_t(length));
  std::string out;
  out.reserve(codePoints.size());
  for (char32_t cp : codePoints) {
    int byte = MacRomanFromUnicode(cp);
    out.push_back(byte < 0 ? '?' : char(byte));
  }
  return out;
}

void ToPasswordEncoding(StringPtr s) {
  std::string system = ConvertUTF8ToSystemEncoding(s + 1, s[0]);
  CopyCtoPstr(system.c_str(), s, 255);
}
