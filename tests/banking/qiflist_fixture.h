// The statement grid in its host window (fixture form 170, standing in for the statement
// import window) over the receipt tests' book: ACME a customer, SUPP a supplier, the bank
// 1000, posted invoices made to order. The window implements the grid's owner: its default
// accounts, bank account, reconcile switch and the item hits it heard; its Apply Rule
// command runs ApplyHotSplit and Import-time locks are taken by it as holder. Statement
// lines are built directly. Keys and clicks reach the grid through the window as the user
// gives them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "banking/statement/hotsplit.h"
#include "banking/statement/qiflist.h"
#include "banking/statement/statementline.h"
#include "foundation/core/objects.h"
#include "framework/form_fixture.h"
#include "framework/views/control.h"
#include "lists/choice/chooserecs.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/edlist.h"
#include "platform/events.h"
#include "platform/nativeview.h"
#include "posting/addrecord.h"
#include "receivables/allocation/distributedlock.h"
#include "receivables/autosplit.h"
#include "receivables/minireceipt_fixture.h"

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

// A rule of the AutoSplit table: condition, mode bits, accounts and shares.
struct RuleSpec {
  std::string match;
  int32_t mode = CSplit::kContains;
  std::vector<std::string> accounts;
  double first = 100, second = 0, third = 0;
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

class QIFListFixture : public MiniReceiptFixture {
 protected:
  void SetUp() override {
    MiniReceiptFixture::SetUp();
    gFormTemplateTable = WithBuiltInForms(CompiledFixtureForms("banking", {"170-statementgrid.txt"}));
    InstallChoiceLists();
    gTabbed = false;
    for (const auto& [code, text] : {std::pair<const char*, const char*>{"4000", "Sales"}, {"6000", "Expenses"},
                                     {"6100", "Power"}})
      Describe(code, text);
  }
  static void Describe(const std::string& code, const std::string& description) {
    ChangeAccount(code, [&](CAccount& account) {
      Str255 p;
      StdToP(description, p);
      account.WDescription(p);
    });
  }
  void TearDown() override {
    if (host && !Disposed(host)) host->Close(false);
    if (host) ForgetDisposal(host);
    host = nullptr;
    gTabbed = false;
    gFormTemplateTable = kBuiltInFormTemplates;
    ForgetAutoSplitCaches();
    MiniReceiptFixture::TearDown();
  }

  // Opens the host over the lines (the grid takes them), closing one opened before.
  void Open(const std::vector<CStatementLine*>& made) {
    if (host && !Disposed(host)) host->Close(false);
    if (host) ForgetDisposal(host);
    host = new StatementGridHost;
    ASSERT_TRUE(host->IForm(kGridHostForm, nullptr, nullptr));
    DetectDisposal(host);
    grid = host->grid;
    ASSERT_NE(grid, nullptr);
    auto* list = new CXList;
    list->IList();
    for (CStatementLine* line : made) list->Append(line);
    grid->SetList(list);
  }

  CStatementLine* L(int32_t row) const { return grid->Line(row); }
  std::string Cell(int32_t row, int16_t column) const {
    Str255 text;
    grid->GetText(row, column, text);
    return PToStd(text);
  }
  // Each row: split index, account and line amount.
  std::vector<std::string> Groups() const {
    std::vector<std::string> shown;
    char text[128];
    for (int32_t row = 0; row < grid->rows; ++row) {
      const CStatementLine* line = L(row);
      std::snprintf(text, sizeof text, "%d %s %.2f", line->splitIndex, PToStd(line->account).c_str(),
                    line->lineAmount);
      shown.push_back(text);
    }
    return shown;
  }

  // A key pressed in the window, as the user types it.
  void Press(const std::string& characters, uint16_t keyCode = 0, uint32_t modifiers = 0) {
    host->window->GetNativeWindow()->SendEvent(platform::MakeKeyEvent(platform::kKeyDown, keyCode, characters,
                                                                      modifiers));
  }
  void TypeKeys(const std::string& text) {
    for (char c : text) Press(std::string(1, c));
  }
  void Tab() { Press("\t", platform::kTabKeyCode); }
  void Return() { Press("\r", platform::kReturnKeyCode); }
  // Replaces the text of the cell's editor as the user would by selecting it all and typing.
  void TypeInCell(int32_t row, int16_t column, const std::string& text) {
    grid->GoToCell(LongPoint{row, column});
    CAdHocText* editor = grid->CurrentEditor();
    ASSERT_NE(editor, nullptr) << row << "," << column;
    ASSERT_EQ(grid->ActiveCell().v, row);
    ASSERT_EQ(grid->ActiveCell().h, column);
    if (text.empty()) {
      editor->SetTextPtr("", 0);
      editor->SetChanged(true);
      grid->DoCommand(kItemMessage | grid->itemNumber);
      return;
    }
    editor->SelectAll();
    TypeKeys(text);
  }
  // A click in the middle of the cell, released where it began unless told otherwise; a
  // click the grid does not follow (tracks false) gets no release queued.
  void ClickCell(int32_t row, int16_t column, const LongPoint* releaseAt = nullptr, bool tracks = true) {
    LongRect rect;
    grid->CellToRect(LongPoint{row, column}, rect);
    LongPoint down{(rect.top + rect.bottom) / 2, (rect.left + rect.right) / 2};
    LongPoint up = releaseAt ? *releaseAt : down;
    grid->FrameToWind(down);
    grid->FrameToWind(up);
    if (tracks) platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseUp, up.h, up.v, 0));
    host->window->GetNativeWindow()->SendEvent(platform::MakeMouseEvent(platform::kLeftMouseDown, down.h, down.v, 0));
  }
  static std::string TitleOf(CForm* form) {
    Str255 title = {0};
    if (form && form->window) form->window->GetTitle(title);
    return PToStd(title);
  }
  int Beeps() const { return platform::HeadlessAlerts::Instance().BeepCount(); }

  StatementGridHost* host = nullptr;
  CQIFList* grid = nullptr;
};

}  // namespace qs_test
