// The allocation grid in the real program over a generated book in a document file: a new
// receipt from the transactions list, the debtor ACME typed with its three open invoices
// listed in the grid, a pay amount typed into one row and another paid in full by a click
// on its outstanding amount, the amount typed and OK. The receipt is saved and posted, as
// the document read after the program quit shows, and the books are sound.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "gui/transactions/trnform_program.h"
#include "model/ledgers/periods.h"
#include "model/transactions/payments.h"
#include "model/transactions/transaction.h"
#include "posting/engine/posting.h"
#include "posting/oracles.h"
#include "posting/receiptbook.h"
#include "transactions/list/transsettings.h"

namespace qs_program {
namespace allocation_program {

using namespace trnform_program;

constexpr char kNavigator[] = "^Generated Books$";
// The receipt window: its "with name" box, and its invoice grid (item 4, below its
// header): the rows, the pay and outstanding columns.
constexpr int kWithNameX = 18, kWithNameY = 61;
constexpr int kGridFirstRowY = 284, kGridRowHeight = 18;
constexpr int kOutstandingX = 600, kPayX = 680;
constexpr int kOKX = 755, kOKY = 536;
constexpr int kAmountX = 577, kAmountY = 509;

class AllocationProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    document_ = home_ + "/Generated Books.quillstack";
    AskNoBackupAtQuit();
    MakeDocument(document_, [this] { FillBook(); });
  }

  // The receipt book's chart and names over generated transactions, all posted, and
  // ACME's open invoices of 60.00, 100.00 and 40.00, oldest first.
  void FillBook() {
    gPeriods.Data()->OpenCount = 1;
    CSession::WriteGlobals(kPeriodsArea);
    const qs_test::Book book = qs_test::MakeReceiptBook(10);
    CSelection* all = CSelection::New(kTransactionFile, "all");
    all->AllRecords();
    EXPECT_TRUE(PostTransactions(all, 0, -1));
    all->Dispose();
    for (const qs_test::BookTransaction& t : book.transactions) receipts_ += t.type.rfind("CR", 0) == 0;
    const tDate today = CurrentDate();
    invoices_[0] = qs_test::AddPostedInvoice({"A1", "ACME", "1100", 60, 0, false, "", 0, today - 2 * 86400});
    invoices_[1] = qs_test::AddPostedInvoice({"B1", "ACME", "1100", 100, 0, false, "", 0, today - 86400});
    invoices_[2] = qs_test::AddPostedInvoice({"C1", "ACME", "1100", 40, 0, false, "", 0, today});
    StSessionTransaction remember(25);
    Str255 text;
    StdToP("1000", text);
    WriteTransText(tTransSettingId::kBankForReceipts, text);
    WriteTransText(tTransSettingId::kPreferredBank, text);
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
  }

  static int RowY(int row) { return kGridFirstRowY + row * kGridRowHeight; }
  static void Type(const std::string& text) { RunProgram({"xdotool", "type", "--delay", "60", text}); }

  int receipts_ = 0;
  uint32_t invoices_[3] = {};
};

TEST_F(AllocationProgram, AReceiptPaysInvoicesThroughTheGridAndIsSavedAndPosted) {
  auto program = Start({document_});
  ASSERT_FALSE(WindowOf(*program, kNavigator).empty()) << "no navigator";
  CloseMessagesOfTheDay(*program);
  const std::string list = ListOnTab(*program, kReceiptsRow, receipts_, kNavigator);
  ASSERT_FALSE(list.empty());
  const std::string entry = NewFromList(*program, list);
  ASSERT_FALSE(entry.empty()) << "New opened no receipt";
  ClickContent(entry, kWithNameX, kWithNameY);
  ClickContent(entry, kNameX, kNameY);
  Type("ACME");
  Keys(entry, {"Tab"});
  // The grid lists the three invoices: the third row shows its pay amount.
  if (!SpinUntil([&] { return Ink(entry, kPayX - 40, RowY(2) - 7, kPayX + 30, RowY(2) + 7) > 10; }, kLoadedSeconds)) {
    ShotOf(entry, "allocation-grid-missing");
    FAIL() << "the grid shows no third invoice";
  }
  ShotOf(entry, "allocation-grid-listed");
  // 25.00 typed on the first invoice; the second paid in full by a click on what it owes.
  ClickContent(entry, kPayX, RowY(0));
  Keys(entry, {"ctrl+a"});
  Type("25");
  Keys(entry, {"Tab"});
  ClickContent(entry, kOutstandingX, RowY(1));
  qs_gui::SpinFor(0.5);
  ShotOf(entry, "allocation-grid-paid");
  ClickContent(entry, kAmountX, kAmountY);
  Keys(entry, {"ctrl+a"});
  Type("125");
  Keys(entry, {"Tab"});
  qs_gui::SpinFor(0.5);
  ShotOf(entry, "allocation-grid-amount");
  ClickContent(entry, kOKX, kOKY);
  ASSERT_TRUE(Gone(*program, kEntryWindow)) << "OK left the receipt open; alert: " << Alert(*program);
  Quit(program);

  ReadStored(document_, [&] {
    double paid[3] = {};
    for (int n = 0; n < 3; ++n)
      qs_test::ReadRecord<CTransaction>(kTransactionFile, invoices_[n], [&](CTransaction& t) { paid[n] = t.RAmtPaid(); });
    EXPECT_DOUBLE_EQ(paid[0], 25);
    EXPECT_DOUBLE_EQ(paid[1], 100);
    EXPECT_DOUBLE_EQ(paid[2], 0);
    EXPECT_EQ(PaymentsByInvoice(int32_t(invoices_[1])).size(), 1u);
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    EXPECT_EQ(qs_test::Joined(qs_test::PaymentFaults()), "");
  });
}

}  // namespace allocation_program
}  // namespace qs_program
