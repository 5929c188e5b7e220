// The creditor overpayment suspense dialog in the real program over a generated book in a
// document file: a new payment to the supplier SUPP pays its one open invoice of 80.00 in
// full through the grid with an amount of 100.00; OK opens the dialog over the 20.00
// excess; the agreement ticked and the account 6960 typed, OK saves the payment. The
// document read after the program quit holds the excess on 6960 and its books are sound.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/document/document.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "gui/transactions/trnform_program.h"
#include "model/ledgers/periods.h"
#include "model/transactions/detail.h"
#include "model/transactions/payments.h"
#include "posting/engine/posting.h"
#include "posting/oracles.h"
#include "posting/receiptbook.h"
#include "transactions/list/transsettings.h"

namespace qs_program {
namespace opsuspense_program {

using namespace trnform_program;

constexpr char kNavigator[] = "^Generated Books$";
constexpr char kSuspense[] = "^Creditor Overpayment$";
// The payment window: its "with name" box and its invoice grid, as for a receipt.
constexpr int kWithNameX = 18, kWithNameY = 61;
constexpr int kGridFirstRowY = 284;
constexpr int kOutstandingX = 600, kPayX = 680;
constexpr int kOKX = 755, kOKY = 536;
constexpr int kAmountX = 577, kAmountY = 509;
// The dialog's agreement box, account field and OK.
constexpr int kAgreeX = 30, kAgreeY = 86, kAccountX = 200, kAccountY = 121, kDialogOKX = 420, kDialogOKY = 203;
constexpr int kDialogHeight = 228;

class OPSuspenseProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    document_ = home_ + "/Generated Books.quillstack";
    AskNoBackupAtQuit();
    MakeDocument(document_, [this] {
      gPeriods.Data()->OpenCount = 1;
      CSession::WriteGlobals(kPeriodsArea);
      const qs_test::Book book = qs_test::MakeReceiptBook(10);
      CSelection* all = CSelection::New(kTransactionFile, "all");
      all->AllRecords();
      EXPECT_TRUE(PostTransactions(all, 0, -1));
      all->Dispose();
      for (const qs_test::BookTransaction& t : book.transactions) payments_ += t.type.rfind("CP", 0) == 0;
      invoice_ = qs_test::AddPostedInvoice({"S1", "SUPP", "2100", 80, 0, true});
      StSessionTransaction remember(25);
      Str255 text;
      StdToP("1000", text);
      WriteTransText(tTransSettingId::kPreferredBank, text);
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    });
  }
  static void Type(const std::string& text) { RunProgram({"xdotool", "type", "--delay", "60", text}); }
  // A click on the dialog's point: it has no menu bar, its form fills it from the bottom.
  static void ClickDialog(const std::string& window, int atX, int atY) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(x + atX, y + height - kDialogHeight + atY);
  }

  int payments_ = 0;
  uint32_t invoice_ = 0;
};

TEST_F(OPSuspenseProgram, AnOverpaidSupplierPaymentAsksForTheSuspenseAccountAndKeepsTheExcessThere) {
  auto program = Start({document_});
  ASSERT_FALSE(WindowOf(*program, kNavigator).empty()) << "no navigator";
  CloseMessagesOfTheDay(*program);
  const std::string list = ListOnTab(*program, kPaymentsRow, payments_, kNavigator);
  ASSERT_FALSE(list.empty());
  const std::string entry = NewFromList(*program, list);
  ASSERT_FALSE(entry.empty()) << "New opened no payment";
  ClickContent(entry, kWithNameX, kWithNameY);
  ClickContent(entry, kNameX, kNameY);
  Type("SUPP");
  Keys(entry, {"Tab"});
  if (!SpinUntil([&] { return Ink(entry, kPayX - 40, kGridFirstRowY - 7, kPayX + 30, kGridFirstRowY + 7) > 10; },
                 kLoadedSeconds)) {
    ShotOf(entry, "opsuspense-grid-missing");
    FAIL() << "the grid shows no invoice";
  }
  ClickContent(entry, kOutstandingX, kGridFirstRowY);
  ClickContent(entry, kAmountX, kAmountY);
  Keys(entry, {"ctrl+a"});
  Type("100");
  Keys(entry, {"Tab"});
  qs_gui::SpinFor(0.5);
  ShotOf(entry, "opsuspense-payment-typed");
  ClickContent(entry, kOKX, kOKY);

  const std::string dialog = WindowOf(*program, kSuspense);
  if (dialog.empty()) ShotOf(entry, "opsuspense-no-dialog");
  ASSERT_FALSE(dialog.empty()) << "the suspense dialog did not open: " << ShownTitles() << " " << Alert(*program);
  ASSERT_TRUE(Drawn(dialog));
  ShotOf(dialog, "opsuspense-opened");
  ClickDialog(dialog, kAgreeX, kAgreeY);
  ClickDialog(dialog, kAccountX, kAccountY);
  Keys(dialog, {"ctrl+a"});
  Type("6960");
  Keys(dialog, {"Tab"});
  qs_gui::SpinFor(0.5);
  ShotOf(dialog, "opsuspense-agreed");
  ClickDialog(dialog, kDialogOKX, kDialogOKY);
  ASSERT_TRUE(Gone(*program, kSuspense)) << "OK left the dialog open";
  ASSERT_TRUE(Gone(*program, kEntryWindow)) << "the payment was not saved; alert: " << Alert(*program);
  Quit(program);

  ReadStored(document_, [&] {
    double paid = 0;
    qs_test::ReadRecord<CTransaction>(kTransactionFile, invoice_, [&](CTransaction& t) { paid = t.RAmtPaid(); });
    EXPECT_DOUBLE_EQ(paid, 80);
    bool suspense = false;
    qs_test::Walk<CDetail>(kDetailFile, [&](CDetail& line, CSelection&) {
      Str255 account;
      line.RAccount(account);
      if (PToStd(account).rfind("6960", 0) == 0)
        suspense = suspense || std::fabs(line.RDebit() - 20) < 0.005 || std::fabs(line.RCredit() - 20) < 0.005;
    });
    EXPECT_TRUE(suspense) << "the 20.00 excess is on the suspense account";
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    EXPECT_EQ(qs_test::Joined(qs_test::PaymentFaults()), "");
  });
}

}  // namespace opsuspense_program
}  // namespace qs_program
