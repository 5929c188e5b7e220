// Shared steps of the contra and write-off commands.
#include "posting/settlement.h"

#include "foundation/alerts.h"
#include "posting/posting.h"

// Joins the non-empty texts of the last posting's reports, one per line, or gives the fallback
// when there are none. PostOrRefuse throws that text as a SettlementRefusal, and
// ShowSettlementRefusal displays such a text under the command's title.
std::string PostingRefusalText(const std::string& fallback) {
  std::string text;
  for (const PostingReport& message : LastPostingMessages())
    if (!message.text.empty()) text += (text.empty() ? "" : "\n") + message.text;
  return text.empty() ? fallback : text;
}

void PostOrRefuse(CSelection* selection, const std::string& what) {
  if (!PostTransactions(selection, 0, -1))
    throw SettlementRefusal{PostingRefusalText(what + " could not be posted.")};
}

void ShowSettlementRefusal(const char* title, const std::string& text) {
  SimpleAlert(title, text.c_str(), 2);
}
