// New Rule from a statement line.
#include "banking/rules/newrule.h"

#include <cctype>
#include <cmath>

#include "app/document/sessionstate.h"
#include "banking/rules/splitform5.h"
#include "banking/statement/statementline.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "model/business/servicerecords.h"
#include "posting/engine/tempchqinfo.h"
#include "schema/schema.h"

namespace {

constexpr tPrivilege kAutoAllocationsPrivilege = 40;
// At most this much of a statement amount counts as none: the rule gives the first account all.
constexpr double kNoAmount = 0.005;
constexpr double kWholeLineShare = 100;

// The share of letters among the text's non-blank characters; -1 without one.
double LetterShare(const std::string& text) {
  // An example: "INV 12a" has six non-blank characters, four of them letters, so its share is
  // about 0.67. A text of digits alone scores 0 and still beats a blank one, which scores -1.
  size_t letters = 0, shown = 0;
  for (unsigned char c : text) {
    if (std::isspace(c)) continue;
    ++shown;
    if (std::isalpha(c)) ++letters;
  }
  return shown == 0 ? -1 : double(letters) / double(shown);
}

}  // namespace

// The result refers to one of the two arguments, so both must outlive its use.
const std::string& BestKeyValue(const std::string& a, const std::string& b) {
  return LetterShare(a) > LetterShare(b) ? a : b;
}

bool MakeRuleFromLine(const std::vector<CStatementLine*>& lines, size_t current, const std::string& selected,
                      CSplit* rule) {
  if (!rule || current >= lines.size() || !lines[current]) return false;
  // Walks back from the current line to the line that opens its group. The walk also ends at index
  // 0 or at an empty entry, and for an empty entry the current line stands in as the head.
  size_t first = current;
  while (first > 0 && lines[first] && !lines[first]->IsFirst()) --first;
  const CStatementLine* line = lines[current];
  const CStatementLine* head = lines[first] ? lines[first] : line;
  rule->New();
  const std::string memo = PToStd(line->memo), payee = PToStd(line->payee);
  std::string match = selected.empty() ? BestKeyValue(memo, payee) : selected;
  Str255 text;
  StdToP(match, text);
  rule->WSplitMatch(text);
  rule->SetFlags(CSplit::kContains, CSplit::kContains);
  // The line's own allocation goes before the one on the group's head.
  if (const CStatementLine* allocated = line->allocation ? line : head->allocation ? head : nullptr) {
    rule->SetFlags(CSplit::kReceiveFromName, CSplit::kReceiveFromName);
    const CTempChqInfo* allocation = allocated->allocation;
    // The first byte is the length: an allocation without a name code falls back to the statement
    // line's name.
    rule->WNameCode(allocation->nameCode[0] ? allocation->nameCode : allocated->name);
    return true;
  }
  rule->WSplitAcct1(head->account);
  const double whole = head->AbsoluteAmount();
  // A line amount of 30 in a whole of 120 gives 25 percent. The test for a tiny whole also keeps
  // the division away from zero.
  rule->WSplitPercent(whole <= kNoAmount ? kWholeLineShare : head->lineAmount / whole * kWholeLineShare);
  const size_t second = first + 1;
  // A next line that is itself a first line belongs to another group, so its account must not be
  // taken.
  if (second < lines.size() && lines[second] && !lines[second]->IsFirst()) rule->WSplitAcct2(lines[second]->account);
  return true;
}

bool NewRuleFromLine(const std::vector<CStatementLine*>& lines, size_t current, const std::string& selected) {
  if (!Allowed(kAutoAllocationsPrivilege, true)) return false;
  auto* prepared = new CSplit;
  prepared->IRecord(nullptr);
  const bool made = MakeRuleFromLine(lines, current, selected, prepared);
  // The hand-over copies the fields, so the prepared record can be disposed of right after. It
  // must come before the window opens, because the window takes the rule while loading its record.
  if (made) CSplitForm5::HandOverRule(*prepared);
  prepared->Dispose();
  if (!made) return false;
  CSelection* rules = CSelection::New(kAutoSplitFile, "");
  auto* form = new CSplitForm5;
  form->selection = rules;
  form->record = MakeNativeRecord(kAutoSplitFile);
  form->record->IRecord(rules);
  const bool saved = ModalForm(form, CSplitForm5::kForm, rules, nullptr);
  // A window that did not open leaves the rule for no other.
  CSplitForm5::ForgetHandedOverRule();
  return saved;
}
