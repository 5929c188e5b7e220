// What the transaction entry window asks of the auto-allocation rules: the rule that
// matches what has been typed (Apply Rule), and a name's own split of a typed amount.
#include <cmath>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/business/servicerecords.h"
#include "receivables/autosplit.h"
#include "receivables/splitwindows.h"
#include "transactions/entry/trnentryhooks.h"

namespace {

// The name's SplitMode: the rule flags its split tab keeps.
constexpr int16_t kNameSplitMode = 45;

std::vector<TrnSplitPart> EntryParts(const std::vector<tSplitPart>& parts) {
  std::vector<TrnSplitPart> out;
  out.reserve(parts.size());
  for (const tSplitPart& part : parts) out.push_back({part.account, part.amount});
  return out;
}

TrnSplitMatch FindEntrySplit(const TrnSplitQuery& query) {
  tSplitLine line;
  line.kind = query.type;
  line.memo = query.description;
  line.name = query.toFrom;
  line.ref = query.reference;
  line.contra = query.bank;
  line.amount = query.amount;
  TrnSplitMatch match;
  CSplit* rule = FindSplit(line);
  if (!rule) return match;
  match.found = true;
  match.refused = rule->TestFlags(CSplit::kSkip);
  if (!match.refused) match.parts = EntryParts(rule->SplitThisAmount(query.amount));
  return match;
}

// The name's percentage, mode and two accounts made into a rule for the moment.
std::vector<TrnSplitPart> SplitByName(CName& name, double amount) {
  auto* rule = new CSplit;
  rule->IRecord(nullptr);
  rule->New();
  rule->WSplitPercent(name.RSplitPercent());
  // A name splits what is typed for it: its mode never skips the amount.
  rule->SetFlags(~CSplit::kSkip, uint16_t(name.GetShort(kNameSplitMode)));
  Str255 code;
  name.RSplitAcct1(code);
  rule->WSplitAcct1(code);
  name.RSplitAcct2(code);
  rule->WSplitAcct2(code);
  std::vector<TrnSplitPart> parts = EntryParts(rule->SplitThisAmount(amount));
  rule->Dispose();
  return parts;
}

}  // namespace

void InstallAutoSplitHooks() {
  gTrnEntryHooks.findSplit = FindEntrySplit;
  gTrnEntryHooks.splitAmount = SplitByName;
  InstallSplitWindows();
}
