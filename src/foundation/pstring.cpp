// P-string and text helpers.
#include "foundation/pstring.h"

#include <algorithm>
#include <cstring>

#include "foundation/textencoding.h"

// maximum counts the text without its length byte, so dest needs room for one byte more. A zero or
// negative maximum still writes an empty string.
void CopyCtoPstr(const char* source, StringPtr dest, int16_t maximum) {
  int limit = std::min<int>(maximum, 255);
  if (limit < 1) {
    dest[0] = 0;
    return;
  }
  int n = 0;
  while (n < limit && source[n] != '\0') ++n;
  std::memmove(dest + 1, source, size_t(n));
  dest[0] = static_cast<unsigned char>(n);
  // Only a copy that filled the limit may have been cut inside a UTF-8 character.
  if (n == limit) UTF8TruncatePartialPstr(dest);
}

std::string PToStd(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

void StdToP(std::string_view text, StringPtr dest) {
  size_t n = std::min<size_t>(text.size(), 255);
  std::memmove(dest + 1, text.data(), n);
  dest[0] = static_cast<unsigned char>(n);
}
