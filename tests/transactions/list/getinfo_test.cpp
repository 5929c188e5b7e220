// The Get Info window over a real document, headless: a posted journal (no check box, the
// reconciliation line), a posting time of 0, the special flags, an invoice's payment rows
// and a receipt's window cut above them, the modal window's Cancel, the check box stored
// and kept through a reopening, and a transaction deleted while its window stood.
#include "transactions/list/getinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/core/appdelegate.h"
#include "framework/views/window.h"
#include "transactions/transhooks.h"
#include "model/transactions/transaction.h"
#include "platform/alert.h"
#include "schema/schema.h"
#include "transactions/list/transforms_fixture.h"

namespace getinfo_test {

using namespace qs_test;

class GetInfoTest : public TransFormsTest {
 protected:
  void SetUp() override {
    TransFormsTest::SetUp();
    InstallGetInfo();
  }
  void TearDown() override {
    if (form && !Disposed(form)) form->Dispose();
    ForgetDisposal(form);
    gTransListHooks.bankRecString = nullptr;
    gModal = false;
    TransFormsTest::TearDown();
  }

  static CSelection* Selected(uint32_t sequence) { return SelectedTransaction(sequence); }
  static int32_t FlagsOf(uint32_t sequence) { return TransactionFlags(sequence); }
  // The window as the list opens it: by its form number, over a selection it does not keep.
  CGetInfo* Open(uint32_t sequence) {
    form = dynamic_cast<CGetInfo*>(new_by_form(CGetInfo::kForm));
    EXPECT_NE(form, nullptr);
    if (!form) return nullptr;
    CSelection* selection = Selected(sequence);
    if (!form->IForm(CGetInfo::kForm, selection, nullptr)) form = nullptr;
    selection->Dispose();
    DetectDisposal(form);
    return form;
  }
  std::string Text(int16_t item) {
    Str255 text;
    form->GetTextString(item, text, 255);
    return PToStd(text);
  }
  bool Shown(int16_t item) { return form->GetPane(item)->IsVisible(); }
  LongRect Interior() {
    LongRect interior;
    form->window->GetInterior(interior);
    return interior;
  }
  static void Posted(CTransaction* trans, uint32_t when, const char* by) {
    Str255 text;
    StdToP("P", text);
    trans->WStatus(text);
    trans->WDateTimePosted(when);
    StdToP(by, text);
    trans->WPostedBy(text);
  }

  CGetInfo* form = nullptr;
};

TEST_F(GetInfoTest, APostedJournalShowsItsReconciliationAndNoCheckBox) {
  const tDate when = MakeDate(14, 3, 2021) + 10 * 3600 + 30 * 60;
  const uint32_t sequence = Make("JN", [&](CTransaction* trans) { Posted(trans, when, "AB"); });
  gTransListHooks.bankRecString = [](CRecord*) { return std::string("1000 not reconciled"); };
  ASSERT_TRUE(Open(sequence));
  EXPECT_FALSE(Shown(CGetInfo::kNotOnStatementItem));
  EXPECT_EQ(Text(CGetInfo::kBankRecItem), "1000 not reconciled");
  Str255 date;
  NumberFormatter().FmtDtoP(-3, when, date);
  EXPECT_EQ(Text(CGetInfo::kPostedItem), PToStd(date) + " (AB)");
  EXPECT_EQ(Text(CGetInfo::kChangedItem), "No");
  EXPECT_EQ(Text(CGetInfo::kSequenceItem), std::to_string(sequence));
  EXPECT_EQ(Text(CGetInfo::kOurRefItem), "REF-JN");
  EXPECT_EQ(Text(CGetInfo::kFlagsItem), "None");  // as the template has it
  // Not an invoice: no payment rows, the window ends above them; modeless, no Cancel.
  EXPECT_FALSE(Shown(CGetInfo::kPaidItem));
  EXPECT_FALSE(Shown(CGetInfo::kCancelItem));
  EXPECT_TRUE(Shown(CGetInfo::kOurRefItem));
  CPane* rule = form->GetPane(CGetInfo::kPaymentRuleItem);
  const LongRect interior = Interior();
  EXPECT_EQ(interior.bottom - interior.top, rule->vLocation);
  EXPECT_EQ(interior.right - interior.left, rule->hLocation + rule->width);
}

TEST_F(GetInfoTest, AnInvoicePostedBeforePostingTimesWereKeptShowsItsPaymentRows) {
  const uint32_t sequence = Make("DI", [&](CTransaction* trans) {
    Posted(trans, 0, "AB");
    trans->WAmtPaid(15);
    trans->WFlags(fTrans_Cancelled | fTrans_WrittenOff | fTrans_ChangedAfterPosting);
  });
  ASSERT_TRUE(Open(sequence));
  EXPECT_EQ(Text(CGetInfo::kPostedItem), " <not known - posted prior to v3>");
  EXPECT_EQ(Text(CGetInfo::kFlagsItem), "Cancelled, Written Off");
  EXPECT_EQ(Text(CGetInfo::kChangedItem), "Yes");
  EXPECT_TRUE(Shown(CGetInfo::kPaidItem));
  EXPECT_TRUE(Shown(CGetInfo::kNotOnStatementItem));
  Str255 amount;
  NumberFormatter().FmtFtoP(1, 15, amount);
  EXPECT_EQ(Text(CGetInfo::kPaidItem), PToStd(amount));
  NumberFormatter().FmtFtoP(1, 100, amount);
  EXPECT_EQ(Text(CGetInfo::kOutstandingItem), PToStd(amount));
  const LongRect interior = Interior();
  EXPECT_EQ(interior.bottom - interior.top, 420);  // the whole template
  // Modal, from an entry window: the payment rows stay, the transaction's own rows go and
  // the window is that much shorter.
  form->Dispose();
  ForgetDisposal(form);
  gModal = true;
  ASSERT_TRUE(Open(sequence));
  EXPECT_TRUE(Shown(CGetInfo::kPaidItem));
  EXPECT_EQ(form->GetPane(CGetInfo::kPaidItem)->vLocation, 320 - (70 - 12));
  EXPECT_EQ(Interior().bottom - Interior().top, 420 - (70 - 12));
}

TEST(GetInfoFlags, TheSpecialFlagsAreNamedInOrder) {
  const struct {
    int32_t flags;
    const char* text;
  } cases[] = {
      {0, ""},
      {fTrans_NotOnStatement | fTrans_HasScan, ""},
      {fTrans_Cancelled | fTrans_WrittenOff, "Cancelled, Written Off"},
      {fTrans_IsJobInvoice | fTrans_Cancellation, "Cancellation, Job Invoice"},
      {fTrans_CreditorReimburse | fTrans_DebtorReimburse | fTrans_WriteOffDummy | fTrans_ContraDummy,
       "Reimbursement from Creditor, Reimbursement to Debtor, Writeoff Dummy, Contra Dummy"},
  };
  for (const auto& c : cases) EXPECT_EQ(SpecialFlagsText(c.flags), c.text) << c.flags;
}

TEST_F(GetInfoTest, TheModalWindowHidesTheTransactionAndOffersCancel) {
  const uint32_t sequence = Make("CR", [](CTransaction*) {});
  ASSERT_TRUE(Open(sequence));
  const int32_t checkBoxTop = form->GetPane(CGetInfo::kNotOnStatementItem)->vLocation;
  form->Dispose();
  ForgetDisposal(form);
  gModal = true;
  ASSERT_TRUE(Open(sequence));
  EXPECT_TRUE(Shown(CGetInfo::kCancelItem));
  EXPECT_FALSE(Shown(CGetInfo::kOurRefItem));
  EXPECT_FALSE(Shown(CGetInfo::kGrossItem));
  // No empty band where they stood: the sequence row moved up to where the transaction's
  // first row was, the rest with it, and the window ends above the payment rows as before.
  const int32_t band = 70 - 12;
  EXPECT_EQ(form->GetPane(CGetInfo::kSequenceItem)->vLocation, 12);
  EXPECT_EQ(form->GetPane(CGetInfo::kNotOnStatementItem)->vLocation, checkBoxTop - band);
  EXPECT_EQ(Interior().bottom - Interior().top, 308 - band);
  // Unposted: no posting line.
  EXPECT_EQ(Text(CGetInfo::kPostedItem), "");
  // The entry window stores the choice with its own record.
  form->SetCheck(CGetInfo::kNotOnStatementItem, true);
  form->ItemHit(CGetInfo::kNotOnStatementItem);
  EXPECT_TRUE(CGetInfo::notOnStatement);
  EXPECT_EQ(FlagsOf(sequence) & fTrans_NotOnStatement, 0);
}

TEST_F(GetInfoTest, TheCheckBoxIsStoredAndKeptThroughAReopening) {
  const uint32_t sequence = Make("CR", [](CTransaction*) {});
  ASSERT_TRUE(Open(sequence));
  EXPECT_FALSE(form->IsSet(CGetInfo::kNotOnStatementItem));
  form->SetCheck(CGetInfo::kNotOnStatementItem, true);
  form->ItemHit(CGetInfo::kNotOnStatementItem);
  EXPECT_NE(FlagsOf(sequence) & fTrans_NotOnStatement, 0);
  form->Dispose();
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(::OpenDocumentFile(path), noErr);
  ASSERT_TRUE(Open(sequence));
  EXPECT_TRUE(form->IsSet(CGetInfo::kNotOnStatementItem));
  form->SetCheck(CGetInfo::kNotOnStatementItem, false);
  form->ItemHit(CGetInfo::kNotOnStatementItem);
  EXPECT_EQ(FlagsOf(sequence) & fTrans_NotOnStatement, 0);
}

TEST_F(GetInfoTest, ATransactionDeletedMeanwhileIsReportedAndNothingChanges) {
  const uint32_t sequence = Make("CP", [](CTransaction*) {});
  const uint32_t other = Make("CR", [](CTransaction*) {});
  ASSERT_TRUE(Open(sequence));
  CSelection* gone = Selected(sequence);
  ASSERT_TRUE(gone->TryDeleteRecord());
  gone->Dispose();
  platform::HeadlessAlerts::Instance().Reset();
  form->SetCheck(CGetInfo::kNotOnStatementItem, true);
  form->ItemHit(CGetInfo::kNotOnStatementItem);
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].messageText, "Transaction no longer exists");
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  EXPECT_EQ(all->RecordsInSelection(), 1);
  all->Dispose();
  EXPECT_EQ(FlagsOf(other) & fTrans_NotOnStatement, 0);
}

}  // namespace getinfo_test
