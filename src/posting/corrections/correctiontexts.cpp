// The correcting commands' texts, read from their compiled-in string list.
#include "posting/corrections/correctiontexts.h"

#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"

namespace {
constexpr int16_t kCorrectionTexts = 161;
}

std::string CorrectionText(tCorrectionText item, std::string_view p0) {
  Str255 p;
  GetIndStringFromResource(p, kCorrectionTexts, int16_t(item));
  std::string text = PToStd(p);
  const size_t at = text.find("^0");
  if (at != std::string::npos) text.replace(at, 2, p0);
  return text;
}
