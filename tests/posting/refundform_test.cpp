// The debtor refund form over a real document, headless: a click toggles a credit row, the
// total follows and OK is dim while no row is chosen; the cheque reference the form holds,
// drawn from the bank's cheque series, is given back when the form is cancelled and spent
// when the refund is made. A PNG of the
// form with every row deselected is left in the build folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/forms/modal.h"
#include "framework/forms/xwindow.h"
#include "framework/views/window.h"
#include "lists/clistpane.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "platform/nativeview.h"
#include "posting/corrections/refundform.h"
#include "posting/corrections/refunds.h"
#include "posting/correctionscrash_book.h"
#include "posting/correctionscrash_commands.h"
#include "posting/dialog_fixture.h"

namespace qs_test {
namespace {

constexpr int16_t kOK = 1, kCancel = 2, kReference = 4, kRows = 7, kTotal = 8;

class RefundForm : public CorrectionDialogTest {
 protected:
  void SetUp() override {
    CorrectionDialogTest::SetUp();
    RefundCreditsBook();  // RCR: the overpayment of 20 on RO, then the credit note CN1 of -30
    names = CSelection::New(kNameFile, "");
    Str255 code;
    StdToP("RCR", code);
    names->Search(kSearchNew, CName::kCode, kRelEqual, code);
    ASSERT_EQ(names->RecordsInSelection(), 1);
  }
  void TearDown() override {
    if (names) names->Dispose();
    CorrectionDialogTest::TearDown();
  }

  // The form's credit rows: the list pane inside the placeholder of item 7.
  static CCListPane* Rows(CView* view) {
    if (auto* pane = dynamic_cast<CCListPane*>(view)) return pane;
    for (int32_t n = 1; view && n <= view->CountSubviews(); ++n)
      if (CCListPane* found = Rows(view->NthSubview(n))) return found;
    return nullptr;
  }
  // A click in the middle of the row, as the user toggles it.
  static void Click(CCListPane* rows, int32_t row) {
    const int32_t line = rows->LineHeight();
    rows->DoClick(LongPoint{row * line + line / 2, 20}, nullptr);
  }
  // The next number of bank 1000's cheque series, the one bank in RCR's currency.
  static std::string NextCheque() {
    Str255 reference = {0}, bank;
    StdToP("1000", bank);
    NumberService::Int_GetNextReferenceNumber(kCP, reference, bank);
    return PToStd(reference);
  }

  CSelection* names = nullptr;
};

TEST_F(RefundForm, AClickTogglesARowAndOKIsDimWhileNoneIsChosen) {
  std::vector<bool> ok;
  std::vector<std::string> totals;
  loop.steps.push_back([&] {
    CForm* form = ModalStackForm(stateTOS - 1);
    ASSERT_NE(form, nullptr);
    CCListPane* rows = Rows(form->GetPane(kRows));
    ASSERT_NE(rows, nullptr);
    auto seen = [&] {
      ok.push_back(form->GetPane(kOK)->IsEnabled());
      totals.push_back(form->GetFieldString(kTotal));
    };
    seen();          // both rows, as the form opens
    Click(rows, 0);  // the overpayment off
    seen();
    Click(rows, 1);  // the credit note off: none left
    seen();
    EXPECT_TRUE(form->xwindow->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/refund-none-chosen.png"));
    Click(rows, 0);  // the overpayment on again
    seen();
    form->DoCommand(kItemMessage | kOK);
  });
  EXPECT_TRUE(ReturnChequeToDebtor(names));
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(ok, (std::vector<bool>{true, true, false, true}));
  EXPECT_EQ(totals, (std::vector<std::string>{"50.00", "30.00", "0.00", "20.00"}));
  // Only the row chosen at OK was refunded: the credit note is still there to refund.
  const std::vector<tCreditRow> left = GatherCredits(tRefundKind::kToDebtor, "RCR");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].text, "CN1");
  EXPECT_EQ(Joined(BookFaults()), "");
  EXPECT_EQ(Joined(PaymentFaults()), "");
}

TEST_F(RefundForm, CancellingGivesTheReservedChequeReferenceBack) {
  {
    StSessionTransaction operation(25);
    Str255 first, bank;
    StdToP("CQ100", first);
    StdToP("1000", bank);
    ASSERT_TRUE(NumberService::ChangeSequence(kCP, first, bank));
  }
  const std::vector<int16_t> tables = {kTransactionFile, kDetailFile, kPaymentsFile, kLedgerFile, kNameFile};
  const std::string before = TablesDigest(tables);
  std::vector<std::string> shown, during;
  auto answer = [&](int16_t item) {
    loop.steps.push_back([&, item] {
      CForm* form = ModalStackForm(stateTOS - 1);
      ASSERT_NE(form, nullptr);
      shown.push_back(form->GetFieldString(kReference));
      during.push_back(NextCheque());
      form->DoCommand(kItemMessage | item);
    });
  };
  answer(kCancel);
  EXPECT_FALSE(ReturnChequeToDebtor(names));
  EXPECT_EQ(NextCheque(), "CQ100") << "the reference is the series' next again";
  EXPECT_TRUE(TablesDigest(tables) == before) << "a cancelled form writes nothing";

  answer(kOK);
  EXPECT_TRUE(ReturnChequeToDebtor(names));
  EXPECT_TRUE(loop.steps.empty());
  // Each time the form showed CQ100 and held it: the series stood at the next one.
  EXPECT_EQ(shown, (std::vector<std::string>{"CQ100", "CQ100"}));
  EXPECT_EQ(during, (std::vector<std::string>{"CQ101", "CQ101"}));
  EXPECT_NE(TransactionByReference("CQ100"), 0);
  EXPECT_EQ(NextCheque(), "CQ101") << "a refund made spends its reference";
  EXPECT_EQ(Joined(BookFaults()), "");
}

}  // namespace
}  // namespace qs_test
