// An allocation rule applied to a line of a statement: the grid's ApplySplit, which divides
// the line's group by the rule, Apply Rule, which finds the rule first, and the rule of a
// line an importer script adds while the statement loads.
#include "banking/statement/hotsplit.h"

#include <cmath>

#include "banking/statement/qiflist.h"
#include "banking/statement/statementline.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/tooltip.h"
#include "lists/grid/parseonecol.h"
#include "model/business/servicerecords.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/autosplit.h"
#include "receivables/minireceipt/statementreceipts.h"
#include "schema/schema.h"

namespace {

// What the statement's lines already pay, for allocating a line without a window.
class LinesBatch : public StatementBatch {
 public:
  explicit LinesBatch(CList* lines) : lines_(lines) {}
  double PaidAgainstInvoice(int32_t invoice) const override {
    return SumPaymentsInBatchListAgainstInvoice(lines_, invoice, nullptr);
  }

 private:
  CList* lines_;
};

// A rule that pays invoices: the whole amount goes to the name's invoices (or the one
// matched), when they take it; whether they did.
bool PayWithWholeLine(CStatementLine& line, ConstStringPtr name, int32_t invoice, uint16_t kind, CList* lines) {
  const double whole = line.AbsoluteAmount();
  LinesBatch batch(lines);
  CTempChqInfo* made = DoAutoReceiveForQIF(name, whole, line.date, line.reference, kind, invoice, &batch);
  if (!made) return false;
  line.lineAmount = whole;
  CopyPStringLL(name, line.name, sizeof line.name);
  line.SetAllocation(made);
  line.autoAllocated = 1;
  line.error = 0;
  return true;
}

// The name code of the invoice the rule matched; empty when it is gone.
void MatchedInvoiceName(const CSplit& rule, StringPtr name) {
  name[0] = 0;
  Held<CTransaction> invoice(kTransactionFile);
  if (invoice.Find(rule.matchedInvoice)) invoice->GetText(kTransNameCode, name);
}

}  // namespace

bool CQIFList::ApplySplit(CSplit* rule) {
  const int32_t row = CurrentRow();
  if (!rule || row < 0) return false;
  CForm* form = gridForm;
  if (form) DetectDisposal(form);
  if (!EndCellEdit() || (form && Disposed(form))) return false;
  const int32_t first = GroupFirst(row);
  CStatementLine* line = Line(first);
  if (!line) return false;
  RemoveContinuations(first);
  if (rule->TestFlags(CSplit::kSkip)) {
    line->skip = 1;
    RedrawFrom(first);
    TellOwner();
    return true;
  }
  line->skip = 0;
  if (line->name[0]) {
    line->name[0] = 0;
    RefreshCell(first, kNameColumn);
  }
  line->SetAllocation(nullptr);
  const double whole = line->AbsoluteAmount();
  const uint16_t kind = line->amount >= 0 ? kCR : kCP;
  const auto allocate = [&](ConstStringPtr name, int32_t invoice) {
    if (!PayWithWholeLine(*line, name, invoice, kind, List())) return false;
    RedrawFrom(first);
    TellOwner();
    return true;
  };
  if (rule->TestFlags(CSplit::kReceiveFromName)) {
    Str255 name;
    rule->RNameCode(name);
    if (allocate(name, 0)) return true;
  } else if (rule->TestFlags(CSplit::kMatchInvoice) && rule->matchedInvoice > 0) {
    Str255 name;
    MatchedInvoiceName(*rule, name);
    if (name[0] && allocate(name, rule->matchedInvoice)) return true;
    if (name[0]) {
      // The invoice no longer takes the amount: the line keeps the whole of it.
      line->lineAmount = whole;
      line->autoAllocated = 1;
      RedrawFrom(first);
      TellOwner();
      return true;
    }
  }
  const std::vector<tSplitPart> parts = rule->SplitThisAmount(whole);
  if (parts.empty()) return false;
  StoreFieldText(parts.front().account, line->account, sizeof line->account);
  line->lineAmount = parts.front().amount;
  line->error = 0;
  RefreshCell(first, kAccountColumn);
  RefreshCell(first, kAccountNameColumn);
  int32_t last = first;
  for (size_t n = 1; n < parts.size(); ++n) {
    // Each further part is the remainder line of the previous one, a part of 0 as well.
    AddContinuation(last, parts[n].account, parts[n].amount);
    ++last;
  }
  line->autoAllocated = 1;
  RedrawFrom(first);
  if (form) DetectDisposal(form);
  GoToCell(LongPoint{last, kAmountColumn});
  if (form && Disposed(form)) return true;
  TellOwner();
  return true;
}

bool ApplyHotSplit(CQIFList& grid, const std::string& bankAccount) {
  const int32_t row = grid.CurrentRow();
  const CStatementLine* line = row >= 0 ? grid.Line(grid.GroupFirst(row)) : nullptr;
  CSplit* rule = nullptr;
  if (line) {
    tSplitLine match;
    match.kind = line->type;
    match.memo = PToStd(line->memo);
    match.name = PToStd(line->payee);
    match.ref = PToStd(line->reference);
    match.contra = bankAccount;
    match.amount = line->AbsoluteAmount();
    rule = FindSplit(match);
  }
  if (!rule) {
    DisplayCoachTip(&grid, kNoRuleTip);
    return false;
  }
  if (!grid.ApplySplit(rule)) return false;  // the cell being edited kept the grid
  Str255 condition;
  rule->RSplitMatch(condition);
  std::string tip = kAppliedRuleTip;
  tip.replace(tip.find("%s"), 2, PToStd(condition));
  DisplayCoachTip(&grid, tip);
  return true;
}

void ApplyRuleWhileLoading(CSplit* rule, CStatementLine* line, CList* loading) {
  if (rule->TestFlags(CSplit::kReceiveFromName)) {
    Str255 name;
    rule->RNameCode(name);
    if (PayWithWholeLine(*line, name, 0, line->type, loading)) return;
  } else if (rule->TestFlags(CSplit::kMatchInvoice) && rule->matchedInvoice > 0) {
    Str255 name;
    MatchedInvoiceName(*rule, name);
    if (name[0] && PayWithWholeLine(*line, name, rule->matchedInvoice, line->type, loading)) return;
  }
  const std::vector<tSplitPart> parts = rule->SplitThisAmount(line->AbsoluteAmount());
  if (parts.empty()) return;
  StoreFieldText(parts.front().account, line->account, sizeof line->account);
  line->lineAmount = parts.front().amount;
  line->autoAllocated = 1;
  line->skip = parts.front().skip ? 1 : 0;
  if (line->skip) return;
  CStatementLine* previous = line;
  for (size_t n = 1; n < parts.size(); ++n) {
    auto* next = static_cast<CStatementLine*>(previous->Copy());
    next->splitIndex = int16_t(n);
    next->autoAllocated = 1;
    StoreFieldText(parts[n].account, next->account, sizeof next->account);
    next->lineAmount = parts[n].amount;
    loading->Append(next);
    previous = next;
  }
}
