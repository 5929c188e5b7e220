// The reconciliation window's texts, read from their compiled-in string list.
#include "banking/bankrec/bankrectexts.h"

#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"

namespace {
constexpr int16_t kBankRecTexts = 162;
}

std::string BankRecText(tBankRecText item) {
  Str255 p;
  GetIndStringFromResource(p, kBankRecTexts, int16_t(item));
  return PToStd(p);
}
