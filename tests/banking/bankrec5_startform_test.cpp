// The reconciliation's start form beside the window: "Include unposted transactions" can't
// be on while a transaction window is open (it opens cleared, and ticking it is undone with
// a tip), and clearing from an old statement shows its progress ("Clearing...").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banking/bankrec5_fixture.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/form.h"
#include "receivables/banking/bankprerec.h"

namespace qs_test {
namespace {

using BankRec5StartFormTest = BankRec5Fixture;

TEST_F(BankRec5StartFormTest, IncludeUnpostedStaysOffWhileATransactionWindowIsOpen) {
  Start(Block("1000", 0, 0));
  static std::vector<std::string> tips;
  tips.clear();
  gFormHooks.displayCoachTipAsync = [](const std::string& text, int16_t) { tips.push_back(text); };
  // Remembered on from an earlier reconciliation.
  auto* first = new CBankPreRec;
  tReconPB firstBlock;
  ASSERT_TRUE(first->IForm(CBankPreRec::kForm, &firstBlock, nullptr));
  first->SetCheck(CBankPreRec::kUnposted, true);
  first->HitDefault();

  // A transaction window stands open (a small window in its place).
  double amount = 0;
  auto* holder = new CBankRecAmount;
  holder->amount = &amount;
  auto* standIn = new CBankRecChangeO;
  ASSERT_TRUE(standIn->IForm(CBankRecChangeO::kForm, holder, nullptr));
  standIn->formNumber = 20745;
  auto* form = new CBankPreRec;
  tReconPB secondBlock;
  ASSERT_TRUE(form->IForm(CBankPreRec::kForm, &secondBlock, nullptr));
  EXPECT_FALSE(form->IsSet(CBankPreRec::kUnposted)) << "opens cleared";
  form->SetCheck(CBankPreRec::kUnposted, true);
  form->ItemHit(CBankPreRec::kUnposted);
  EXPECT_FALSE(form->IsSet(CBankPreRec::kUnposted));
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0], "Please close any open transaction windows if you wish to include unposted in the reconciliation");

  // Closed: the check box stays as ticked.
  standIn->formNumber = CBankRecChangeO::kForm;
  standIn->Dispose();
  holder->Dispose();
  form->SetCheck(CBankPreRec::kUnposted, true);
  form->ItemHit(CBankPreRec::kUnposted);
  EXPECT_TRUE(form->IsSet(CBankPreRec::kUnposted));
  form->Dispose();
  gFormHooks.displayCoachTipAsync = nullptr;
}

TEST_F(BankRec5StartFormTest, ClearingFromAnOldStatementShowsItsProgress) {
  const BankRecLineMade a = Line("A", "1000-", 100), b = Line("B", "1000-", 20);
  Start(Block("1000", 0, 120));
  ASSERT_NE(Open(), nullptr);
  window->TickLine(uint32_t(a.line), true);
  window->TickLine(uint32_t(b.line), true);
  window->HitDefault();
  ASSERT_TRUE(Disposed(window));
  int32_t finalised = 0;
  Walk<CBankRecInfo>(kBankRecsFile, [&](CBankRecInfo& r, CSelection& s) {
    if (r.RReconciledTime() != 0) finalised = int32_t(s.SequenceNumber());
  });
  ASSERT_GT(finalised, 0);
  static std::vector<int16_t> opened;
  static int steps = 0;
  opened.clear();
  steps = 0;
  const ProgressHooks saved = gProgressHooks;
  gProgressHooks.open = [](int16_t message, int32_t) { opened.push_back(message); };
  gProgressHooks.update = [] { ++steps; };
  gProgressHooks.setValue = [](int32_t) { ++steps; };
  gProgressHooks.close = [] {};
  tReconPB clear = Block("1000", 0, 0);
  clear.oldStatement = finalised;
  ClearBankRecs(clear);
  gProgressHooks = saved;
  EXPECT_EQ(opened, std::vector<int16_t>{66});
  EXPECT_GE(steps, 2);
  EXPECT_EQ(MarkOf(a.line), 0);
  EXPECT_EQ(MarkOf(b.line), 0);
}

}  // namespace
}  // namespace qs_test
