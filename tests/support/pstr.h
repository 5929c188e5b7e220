// A P-string made from text (cut at 255 bytes) that converts to the P-string pointer the
// functions under test take; it lives until the end of the full expression that made it.
#pragma once

#include <string>
#include <string_view>

#include "foundation/text/pstring.h"

namespace qs_test {

struct P {
  explicit P(std::string_view text = {}) { StdToP(text, bytes); }
  operator ConstStringPtr() const { return bytes; }
  operator StringPtr() { return bytes; }
  const unsigned char* data() const { return bytes; }
  std::string str() const { return PToStd(bytes); }
  Str255 bytes;
};

}  // namespace qs_test
