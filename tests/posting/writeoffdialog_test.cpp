// The write-off dialog over a real document: it starts from the document's last write-off
// accounts, shows their names, enables OK only for accounts that exist, and its OK writes
// the invoices off. A PNG of it is left in the build folder for people to look at.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/forms/modal.h"
#include "framework/forms/xwindow.h"
#include "framework/views/window.h"
#include "model/document/docglobals.h"
#include "model/transactions/payments.h"
#include "platform/alert.h"
#include "platform/nativeview.h"
#include "posting/corrections/contra.h"
#include "posting/dialog_fixture.h"
#include "posting/corrections/writeoff.h"
#include "posting/corrections/writeoffform.h"
#include "support/pstr.h"

namespace qs_test {
namespace {

// Drives modal forms from inside the call that opens them. Each test queues a closure in
// loop.steps, then calls the posting function; the closure works on the form at the top of the
// modal stack and presses a button, which lets the call return. The test then checks the result
// and the stored records. SetUp gives account 6900 the description that the dialog must show as
// its debtor name.
class WriteOffDialog : public CorrectionDialogTest {
 protected:
  void SetUp() override {
    CorrectionDialogTest::SetUp();
    StSessionTransaction operation(25);
    Records().UpdateAccount(P("6900"), [](CAccount& account) { account.SetText(CAccount::kDescription, P("Bad debts")); });
  }
};

TEST_F(WriteOffDialog, StartsFromTheLastAccountsAndItsOKWritesTheInvoicesOff) {
  const uint32_t sale = AddPostedInvoice({"IN1", "ACME", "1100", 115, 15});
  ASSERT_NE(sale, 0u);
  StdToP("6900", gDocGlobals->debtorWriteOffAccount);
  StdToP("9999", gDocGlobals->creditorWriteOffAccount);  // no such account: no creditor invoice needs it
  // Both flags start at the opposite of what is expected, so a step that never ran fails the
  // checks below.
  bool okEnabled = false, creditorEnabled = true;
  std::string debtorName, period;
  int16_t periodItem = 0;
  // Queued before the call because WriteOffInvoices returns only once the form is answered. The
  // locals are captured by reference and checked after that.
  loop.steps.push_back([&] {
    auto* form = ModalStackForm(stateTOS - 1);
    ASSERT_NE(form, nullptr);
    okEnabled = form->GetPane(CWriteOffConf::kOK)->IsEnabled();
    creditorEnabled = form->GetPane(CWriteOffConf::kCreditorAccount)->IsEnabled();
    debtorName = form->GetFieldString(CWriteOffConf::kDebtorName);
    period = form->SelectedMenuItemStr(CWriteOffConf::kPeriod);
    periodItem = form->SelectedMenuItem(CWriteOffConf::kPeriod);
    cairo_surface_t* shot = form->xwindow->nativeWindow->RenderContent();
    cairo_surface_write_to_png(shot, (std::string(QS_TEST_OUTPUT_DIR) + "/writeoff-dialog.png").c_str());
    cairo_surface_destroy(shot);
    // Comes last: everything wanted from the form is read before OK ends it.
    form->DoCommand(kItemMessage | CWriteOffConf::kOK);
  });
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->Search(kSearchNew, 1, kRelEqual, int32_t(sale));
  EXPECT_TRUE(WriteOffInvoices(selection));
  selection->Dispose();
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_TRUE(okEnabled);
  EXPECT_FALSE(creditorEnabled);
  EXPECT_EQ(debtorName, "Bad debts");
  EXPECT_FALSE(period.empty()) << periodItem << " current " << gPeriods.CurrentPeriod();
  bool written = false;
  // The write-off is found by its reference, the invoice's IN1 with a dash added. The "or" keeps a
  // match once found, whatever records follow.
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 p;
    written = written || (PText(t.ROurRef(p)) == "IN1-" && t.IsPosted());
  });
  EXPECT_TRUE(written);
  EXPECT_EQ(Joined(BookFaults()), "");
}

TEST_F(WriteOffDialog, TheContraIsMadeOnlyOnceItsQuestionIsAnswered) {
  const uint32_t credit = AddPostedInvoice({"CN1", "ACME", "1100", -50});
  const uint32_t invoice = AddPostedInvoice({"IN1", "ACME", "1100", 80});
  CSelection* selection = CSelection::New(kTransactionFile, "");
  // The credit note was added first, so the range from its number to the invoice's takes in both;
  // the count confirms it.
  selection->Search(kSearchNew, 1, kRelRange, int32_t(credit), int32_t(invoice));
  ASSERT_EQ(selection->RecordsInSelection(), 2);
  loop.steps.push_back([] { ModalStackForm(stateTOS - 1)->DoCommand(kItemMessage | 2); });  // Cancel
  EXPECT_FALSE(ContraTransactions(selection));
  // The false return alone would not show that nothing was stored.
  EXPECT_TRUE(PaymentsByInvoice(int32_t(invoice)).empty());
  loop.steps.push_back([] {
    auto* form = ModalStackForm(stateTOS - 1);
    cairo_surface_t* shot = form->xwindow->nativeWindow->RenderContent();
    cairo_surface_write_to_png(shot, (std::string(QS_TEST_OUTPUT_DIR) + "/contra-confirm.png").c_str());
    cairo_surface_destroy(shot);
    form->DoCommand(kItemMessage | 1);  // Contra
  });
  // The same selection goes in again, so the cancelled call must have left it usable.
  EXPECT_TRUE(ContraTransactions(selection));
  selection->Dispose();
  EXPECT_EQ(PaymentsByInvoice(int32_t(invoice)).size(), 1u);
  EXPECT_EQ(Joined(BookFaults()), "");
}

}  // namespace
}  // namespace qs_test
