// Texts of the set-up windows cut to the widths the document stores them in, never
// inside a UTF-8 character.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/text/textencoding.h"

// The text's first bytes, at most limit, ending on a whole character.
inline std::string CutOnCharacter(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  uint32_t length = uint32_t(limit);
  UTF8TruncatePartial(text.data(), length);
  return text.substr(0, length);
}
