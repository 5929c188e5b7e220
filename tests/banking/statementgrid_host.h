// The statement grid's host window for the grid's tests (fixture form 170, standing in for
// the statement import window): it implements the grid's owner (its default accounts, bank
// account and reconcile switch, and the item hits it heard), runs Apply Rule for its
// command and holds the invoice locks taken before a commit. Beside it, what the tests
// build directly: statement lines, allocation rules and account names.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "banking/statement/hotsplit.h"
#include "banking/statement/qiflist.h"
#include "banking/statement/statementline.h"
#include "database/session.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/views/control.h"
#include "framework/views/window.h"
#include "lists/grid/edlist.h"
#include "model/business/servicerecords.h"
#include "posting/addrecord.h"
#include "posting/receiptbook.h"
#include "receivables/allocation/distributedlock.h"
#include "receivables/autosplit.h"
#include "schema/schema.h"

namespace qs_test {


constexpr int16_t kGridHostForm = 170;
enum : int16_t {
  kHostGridItem = 1, kHostReconcileItem = 2, kHostReceiptsItem = 4, kHostPaymentsItem = 7, kHostBankItem = 10,
};

// The window that holds the grid in the tests.
class StatementGridHost : public CForm, public QIFGridOwner, public MDistributedLock {
 public:
  void Setup(CObject*) override {
    frame = new CEdList;
    if (!frame->IEdList(this, CQIFList::kColumnList, kHostGridItem, false, 0)) {
      frame->Dispose();
      frame = nullptr;
      return;
    }
    frame->SetHeaderColour(RGBColor{224 * 257, 224 * 257, 255 * 257});
    SetFieldString(kHostReceiptsItem, "4000");
    SetFieldString(kHostPaymentsItem, "6000");
    SetFieldString(kHostBankItem, "1000");
  }
  CPane* MakeListPane(int16_t item, int16_t flags) override {
    if (item != kHostGridItem) return CForm::MakeListPane(item, flags);
    grid = new CQIFList;
    grid->SetOwner(this);
    return grid;
  }
  void ItemHit(int16_t item) override {
    CForm::ItemHit(item);
    if (item == kHostReconcileItem && grid) {
      auto* box = dynamic_cast<CControl*>(GetPane(kHostReconcileItem));
      grid->SetReconcileColumn(box && box->GetValue() != 0);
    }
  }
  void DoCommand(int32_t command) override {
    if (command == CQIFList::kApplyRuleCommand && grid) {
      ApplyHotSplit(*grid, BankAccount());
      return;
    }
    CForm::DoCommand(command);
  }

  std::string DefaultReceiptAccount() override { return GetFieldString(kHostReceiptsItem); }
  std::string DefaultPaymentAccount() override { return GetFieldString(kHostPaymentsItem); }
  std::string BankAccount() override { return GetFieldString(kHostBankItem); }
  void GridItemHit(int16_t item) override { hits.push_back(item); }

  // A new host window, its grid showing the lines (which it takes); null when it could not
  // be built.
  static StatementGridHost* Open(const std::vector<CStatementLine*>& lines) {
    auto* host = new StatementGridHost;
    if (!host->IForm(kGridHostForm, nullptr, nullptr) || !host->grid) return nullptr;
    auto* list = new CXList;
    list->IList();
    for (CStatementLine* line : lines) list->Append(line);
    host->grid->SetList(list);
    return host;
  }

  CEdList* frame = nullptr;
  CQIFList* grid = nullptr;
  std::vector<int16_t> hits;
};

// A statement line: money in for a positive amount, the whole amount on one line.
inline CStatementLine* StatementLine(double amount, const std::string& payee, const std::string& memo = "",
                                     const std::string& ref = "", const std::string& account = "",
                                     tDate date = 0) {
  auto* line = new CStatementLine;
  line->IStructure();
  line->type = amount >= 0 ? CStatementLine::kReceipt : CStatementLine::kPayment;
  line->amount = amount;
  line->lineAmount = std::fabs(amount);
  auto put = [](const std::string& text, unsigned char* to, size_t size) {
    Str255 p;
    StdToP(text.substr(0, size - 1), p);
    CopyPStringLL(p, to, int16_t(size));
  };
  put(payee, line->payee, sizeof line->payee);
  put(memo, line->memo, sizeof line->memo);
  put(ref, line->reference, sizeof line->reference);
  put(account.empty() ? (amount >= 0 ? "4000" : "6000") : account, line->account, sizeof line->account);
  line->date = date ? date : CurrentDate();
  return line;
}

// A rule of the AutoSplit table: condition, mode bits, accounts and shares, the name whose
// invoices it pays.
struct RuleSpec {
  RuleSpec(std::string match, int32_t mode = CSplit::kContains, std::vector<std::string> accounts = {},
           double first = 100, double second = 0, double third = 0, std::string name = "")
      : match(std::move(match)), mode(mode), accounts(std::move(accounts)), first(first), second(second),
        third(third), name(std::move(name)) {}
  std::string match;
  int32_t mode;
  std::vector<std::string> accounts;
  double first, second, third;
  std::string name;
  int16_t priority = 5;
};
inline void AddRule(const RuleSpec& spec) {
  StSessionTransaction operation(25);
  AddRecord<CSplit>(kAutoSplitFile, [&](CSplit& rule) {
    Str255 p;
    StdToP(spec.match, p);
    rule.WSplitMatch(p);
    rule.SetFlags(~0, spec.mode);
    for (size_t n = 0; n < spec.accounts.size() && n < 4; ++n) {
      StdToP(spec.accounts[n], p);
      rule.WSplitAcct(int(n + 1), p);
    }
    rule.WSplitPercent(spec.first);
    rule.WSplitAmt2(spec.second);
    rule.WSplitAmt3(spec.third);
    StdToP(spec.name, p);
    rule.WNameCode(p);
    rule.WPriority(spec.priority);
  });
  ForgetAutoSplitCaches();
}

inline void DescribeAccount(const std::string& code, const std::string& description) {
  ChangeAccount(code, [&](CAccount& account) {
    Str255 p;
    StdToP(description, p);
    account.WDescription(p);
  });
}

inline std::string TitleOf(CForm* form) {
  Str255 title = {0};
  if (form && form->window) form->window->GetTitle(title);
  return PToStd(title);
}

}  // namespace qs_test
