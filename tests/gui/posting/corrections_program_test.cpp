// The correcting commands in the real program over a generated book in a document file,
// run from the navigator's Command menu as a user runs them: Cancel Transactions... opens
// the record chooser with Continue dim until a row is highlighted, and cancels the receipt
// chosen through its confirmation; Contra... settles a credit note against the one invoice
// of its debtor; Write-off... writes off an invoice; Return Cheque... refunds a debtor's
// credit note. The document read after the program quits holds each, its books sound.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "gui/transactions/trnform_program.h"
#include "model/document/docglobals.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/oracles.h"
#include "posting/receiptbook.h"
#include "schema/schema.h"

namespace qs_program {
namespace corrections_program {

using namespace trnform_program;

constexpr char kNavigator[] = "^Generated Books$";
// The navigator's Command menu, and its items' middles from the window's top.
constexpr int kCommandMenuX = 248;
constexpr int kCancelItemY = 137, kReturnChequeItemY = 213, kContraItemY = 263,
              kWriteOffItemY = 288;
// The chooser: its list's first row and the rows' height, Continue from the bottom right.
constexpr int kFirstRowY = 138, kRowHeight = 15;
constexpr int kContinueFromRight = 46, kContinueFromFoot = 25;

// What the test needs of a stored transaction.
struct TransactionSeen {
  std::string type, ourRef;
  double gross = 0, amtPaid = 0;
  int32_t flags = 0;
  bool posted = false;
};

class CorrectionsProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    document_ = home_ + "/Generated Books.quillstack";
    AskNoBackupAtQuit();
    MakeDocument(document_, [] { MakeBook(); });
  }

  // The receipt book's chart and names, and posted: two invoices of ACME that one receipt
  // pays in full; a credit note of BAKER and one invoice to set it against; an invoice of
  // CARTER to write off; a credit note of DAWSON to refund. Write-offs go to 6900.
  static void MakeBook() {
    // One open period: no year end falls inside the book.
    gPeriods.Data()->OpenCount = 1;
    CSession::WriteGlobals(kPeriodsArea);
    qs_test::MakeReceiptBook();
    for (const char* name : {"BAKER", "CARTER", "DAWSON"}) qs_test::AddCustomer(name, "1100", "");
    const uint32_t inv1 = qs_test::AddPostedInvoice({"INV1", "ACME", "1100", 60});
    const uint32_t inv2 = qs_test::AddPostedInvoice({"INV2", "ACME", "1100", 40});
    ASSERT_NE(inv1, 0u);
    ASSERT_NE(inv2, 0u);
    const uint32_t cash = qs_test::AddCashHeader("R1", "ACME", 100);
    {
      qs_test::Entry entry("R1", "ACME", 100);
      entry->AddAllocation(int32_t(inv1), 60, false);
      entry->AddAllocation(int32_t(inv2), 40, false);
      std::string refusal;
      ASSERT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, qs_test::ReceiptConf(), true,
                                              &refusal))
          << refusal;
    }
    ASSERT_NE(qs_test::AddPostedInvoice({"CNB", "BAKER", "1100", -30}), 0u);
    ASSERT_NE(qs_test::AddPostedInvoice({"INVB", "BAKER", "1100", 50}), 0u);
    ASSERT_NE(qs_test::AddPostedInvoice({"INVC", "CARTER", "1100", 70}), 0u);
    ASSERT_NE(qs_test::AddPostedInvoice({"CND", "DAWSON", "1100", -25}), 0u);
    {
      StSessionTransaction operation(25);
      StdToP("6900", gDocGlobals->debtorWriteOffAccount);
      gGlobals.ModelToSections();
      CSession::WriteGlobals(kDocGlobalsArea);
    }
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    EXPECT_EQ(qs_test::Joined(qs_test::PaymentFaults()), "");
  }

  std::unique_ptr<Program> StartOnBook() {
    auto program = Start({document_});
    navigator_ = WindowOf(*program, kNavigator);
    EXPECT_FALSE(navigator_.empty()) << "no navigator";
    CloseMessagesOfTheDay(*program);
    return program;
  }

  // An item of the Command menu of the navigator (or of the window given): the window of
  // that name it opens, or empty. With a name, a picture of the menu.
  std::string FromCommandMenu(Program& program, int itemY, const std::string& title,
                              const char* shot = nullptr, const std::string& from = {}) {
    return WindowFromMenu(program, from.empty() ? navigator_ : from, kCommandMenuX, itemY, title,
                          shot, "corrections-no-window");
  }

  // Whether the chooser's Continue title is drawn dim.
  static bool ContinueDim(const std::string& window) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(window, x, y, width, height)) return false;
    return TitleDim(window, width - kContinueFromRight - 25, height - kContinueFromFoot - 6, 50,
                    12);
  }

  // A click on row r (from 0) of the chooser's list.
  static void ClickRow(const std::string& window, int row) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(x + 120, y + kFirstRowY + row * kRowHeight);
  }

  // Row r of the chooser highlighted, its Continue lit, then Continue by the keyboard.
  void ChooseRow(Program& program, const std::string& chooser, int row,
                 const char* shot = nullptr) {
    ClickRow(chooser, row);
    EXPECT_TRUE(SpinUntil([&] { return !ContinueDim(chooser); }, 10)) << "Continue stayed dim";
    if (shot) {
      ASSERT_TRUE(Drawn(chooser));
      ShotOf(chooser, shot);
    }
    Keys(chooser, {"Return"});
    EXPECT_TRUE(Vanishes(program, chooser)) << "Continue left the chooser open";
  }

  // Whether that window of the instance leaves the screen within a few seconds.
  static bool Vanishes(Program& program, const std::string& window) {
    return SpinUntil(
        [&] {
          const std::string shown =
              "\n" +
              SearchWindows({"--all", "--onlyvisible", "--pid", program.Pid(), "--name", ".*"}) +
              "\n";
          const bool gone = shown.find("\n" + window + "\n") == std::string::npos;
          if (!gone) g_usleep(100'000);
          return gone;
        },
        kLoadedSeconds);
  }

  // The dialog accepted by the keyboard (Enter, its default button); no alert follows.
  void Accept(Program& program, const std::string& dialog, const std::string& title) {
    Keys(dialog, {"KP_Enter"});
    EXPECT_TRUE(Gone(program, title)) << "Enter left " << title << " open";
    qs_gui::SpinFor(0.5);
    const std::string alert = Alert(program);
    if (!alert.empty()) ShotOf(alert, "corrections-unexpected-alert");
    EXPECT_TRUE(alert.empty()) << "an alert followed " << title;
  }

  // Every transaction the document holds, by its reference.
  std::map<std::string, TransactionSeen> StoredTransactions() {
    std::map<std::string, TransactionSeen> stored;
    ReadStored(document_, [&] {
      qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& trans, CSelection&) {
        TransactionSeen s;
        Str255 text;
        s.type = PToStd(trans.RType(text));
        s.ourRef = PToStd(trans.ROurRef(text));
        s.gross = trans.RGross();
        s.amtPaid = trans.RAmtPaid();
        s.flags = trans.RFlags();
        s.posted = trans.IsPosted();
        std::string key = s.ourRef;
        while (stored.count(key)) key += "+";
        stored[key] = s;
      });
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
      EXPECT_EQ(qs_test::Joined(qs_test::PaymentFaults()), "");
      EXPECT_EQ(qs_test::Joined(qs_test::PaidAmountFaults()), "");
    });
    return stored;
  }

  std::string navigator_;
};

TEST_F(CorrectionsProgram, CancelContraWriteOffAndRefundRunFromTheCommandMenu) {
  auto program = StartOnBook();

  // Cancel Transactions...: the chooser, Continue dim until the receipt is highlighted.
  std::string chooser = FromCommandMenu(*program, kCancelItemY, "^Select transaction to cancel",
                                        "corrections-command-menu");
  ASSERT_FALSE(chooser.empty()) << "Command > Cancel Transactions... opened no chooser";
  ASSERT_TRUE(Drawn(chooser));
  ShotOf(chooser, "corrections-cancel-chooser");
  EXPECT_TRUE(ContinueDim(chooser)) << "Continue is lit with no row highlighted";
  ChooseRow(*program, chooser, 0, "corrections-cancel-chooser-highlighted");
  std::string dialog = WindowOf(*program, "^Cancel Transaction$");
  ASSERT_FALSE(dialog.empty()) << "no confirmation of the cancellation";
  ASSERT_TRUE(Drawn(dialog));
  ShotOf(dialog, "corrections-cancel-confirm");
  Accept(*program, dialog, "^Cancel Transaction$");

  // Contra...: the credit note, then its debtor's one invoice, highlighted already.
  chooser = FromCommandMenu(*program, kContraItemY, "^Contra Invoices\\.\\.\\.$");
  ASSERT_FALSE(chooser.empty()) << "Command > Contra... opened no chooser";
  ASSERT_TRUE(Drawn(chooser));
  ShotOf(chooser, "corrections-contra-note-chooser");
  ChooseRow(*program, chooser, 0);
  chooser = WindowOf(*program, "^Contra Invoices\\.\\.\\.$");
  ASSERT_FALSE(chooser.empty()) << "no chooser of the invoice";
  ASSERT_TRUE(Drawn(chooser));
  ShotOf(chooser, "corrections-contra-invoice-chooser");
  EXPECT_FALSE(ContinueDim(chooser)) << "the one invoice is not highlighted";
  Keys(chooser, {"Return"});
  EXPECT_TRUE(Vanishes(*program, chooser)) << "Continue left the chooser open";
  dialog = WindowOf(*program, "^Contra Invoices$");
  ASSERT_FALSE(dialog.empty()) << "no confirmation of the contra";
  ASSERT_TRUE(Drawn(dialog));
  ShotOf(dialog, "corrections-contra-confirm");
  Accept(*program, dialog, "^Contra Invoices$");

  // Write-off...: CARTER's invoice, the fourth open one (the cancelled receipt's two
  // invoices are open again).
  chooser = FromCommandMenu(*program, kWriteOffItemY, "^Write off\\.\\.\\.$");
  ASSERT_FALSE(chooser.empty()) << "Command > Write-off... opened no chooser";
  ASSERT_TRUE(Drawn(chooser));
  ShotOf(chooser, "corrections-writeoff-chooser");
  ChooseRow(*program, chooser, 3);
  dialog = WindowOf(*program, "^Write off Invoices$");
  ASSERT_FALSE(dialog.empty()) << "no write-off dialog";
  ASSERT_TRUE(Drawn(dialog));
  ShotOf(dialog, "corrections-writeoff-dialog");
  Accept(*program, dialog, "^Write off Invoices$");

  // Return Cheque...: DAWSON, the one debtor with a credit, and the refund form.
  chooser = FromCommandMenu(*program, kReturnChequeItemY, "^Send Refund to debtor");
  ASSERT_FALSE(chooser.empty()) << "Command > Return Cheque... opened no chooser";
  ASSERT_TRUE(Drawn(chooser));
  ShotOf(chooser, "corrections-refund-chooser");
  ChooseRow(*program, chooser, 0);
  dialog = WindowOf(*program, "^Send Refund to Debtor$");
  ASSERT_FALSE(dialog.empty()) << "no refund form";
  // The user types the cheque's number over the one the form proposes from 1000's series.
  Keys(dialog, {"ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "60", "500"});
  Keys(dialog, {"ctrl+a"});
  ASSERT_TRUE(Drawn(dialog));
  ShotOf(dialog, "corrections-refund-form");
  Accept(*program, dialog, "^Send Refund to Debtor$");
  Quit(program);

  const std::map<std::string, TransactionSeen> stored = StoredTransactions();
  auto at = [&](const std::string& ref) {
    auto found = stored.find(ref);
    EXPECT_NE(found, stored.end()) << "no transaction " << ref;
    return found == stored.end() ? TransactionSeen{} : found->second;
  };
  // The receipt cancelled by its posted reversal; its invoices open again.
  EXPECT_TRUE(at("R1").flags & fTrans_Cancelled);
  EXPECT_TRUE(at("R1-").posted);
  EXPECT_TRUE(at("R1-").flags & fTrans_Cancellation);
  EXPECT_DOUBLE_EQ(at("R1-").gross, -100);
  for (const char* invoice : {"INV1", "INV2"}) {
    EXPECT_EQ(at(invoice).type, "DII") << invoice;
    EXPECT_NEAR(at(invoice).amtPaid, 0, 1e-9) << invoice;
  }
  // The credit note set against BAKER's invoice.
  EXPECT_EQ(at("CNB").type, "DIC");
  EXPECT_NEAR(at("CNB").amtPaid, -30, 1e-9);
  EXPECT_EQ(at("INVB").type, "DII");
  EXPECT_NEAR(at("INVB").amtPaid, 30, 1e-9);
  // CARTER's invoice written off by a posted credit note.
  EXPECT_EQ(at("INVC").type, "DIC");
  EXPECT_TRUE(at("INVC").flags & fTrans_WrittenOff);
  EXPECT_TRUE(at("INVC-").posted);
  EXPECT_DOUBLE_EQ(at("INVC-").gross, -70);
  // DAWSON's credit note refunded by a posted cheque.
  EXPECT_EQ(at("CND").type, "DIC");
  bool refunded = false;
  for (const auto& [ref, s] : stored)
    if (s.type == "CPD" && (s.flags & fTrans_DebtorReimburse)) {
      refunded = true;
      EXPECT_TRUE(s.posted);
      EXPECT_EQ(ref, "500") << "not the cheque number typed";
      EXPECT_DOUBLE_EQ(s.gross, 25);
    }
  EXPECT_TRUE(refunded) << "no refund cheque";
}

// In the transactions list the commands take the highlighted transactions: Cancel with one
// receipt highlighted asks for its confirmation straight away; Write-off with nothing
// highlighted lets the user choose in its chooser.
TEST_F(CorrectionsProgram,
       TheTransactionsListCancelsItsHighlightedReceiptAndChoosesWhatToWriteOff) {
  auto program = StartOnBook();
  const std::string list = ListOnTab(*program, kReceiptsRow, 1, kNavigator);
  ASSERT_FALSE(list.empty());
  // The tab's one receipt highlighted (Select All).
  Keys(list, {"ctrl+a"});
  qs_gui::SpinFor(1);
  ShotOf(list, "corrections-translist-receipt");
  std::string dialog =
      FromCommandMenu(*program, kCancelItemY, "^Cancel Transaction$", nullptr, list);
  ASSERT_FALSE(dialog.empty())
      << "Cancel Transactions... with the receipt highlighted asked nothing";
  // Straight to the confirmation: a chooser would have come first, modal.
  ASSERT_TRUE(Drawn(dialog));
  ShotOf(dialog, "corrections-translist-cancel-confirm");
  Accept(*program, dialog, "^Cancel Transaction$");

  // The sales invoices, none highlighted: Write-off... opens the chooser; Cancel closes it.
  ASSERT_TRUE(ShowTab(list, kSalesInvoicesRow, 6));
  const std::string chooser =
      FromCommandMenu(*program, kWriteOffItemY, "^Write off\\.\\.\\.$", nullptr, list);
  ASSERT_FALSE(chooser.empty()) << "Write-off... with nothing highlighted opened no chooser";
  ASSERT_TRUE(Drawn(chooser));
  ShotOf(chooser, "corrections-translist-writeoff-chooser");
  Keys(chooser, {"Escape"});
  EXPECT_TRUE(Vanishes(*program, chooser)) << "Escape left the chooser open";
  Quit(program);

  const std::map<std::string, TransactionSeen> stored = StoredTransactions();
  ASSERT_TRUE(stored.count("R1") && stored.count("R1-"));
  EXPECT_TRUE(stored.at("R1").flags & fTrans_Cancelled);
  EXPECT_TRUE(stored.at("R1-").posted);
  EXPECT_FALSE(stored.at("INVC").flags & fTrans_WrittenOff) << "the chooser cancelled wrote off";
}

}  // namespace corrections_program
}  // namespace qs_program
