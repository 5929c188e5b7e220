// New entries to the sample company's names in the real program, as a user trying it out
// makes them: a purchase invoice to a sample creditor and a sales invoice to a sample debtor
// typed with Post on are posted to the name's control account, the name's balance and the
// control account's ledger moving by the invoice; a supplier payment over its invoice keeps
// the excess in suspense, a receipt over its invoice records an overpayment, the quote and
// the order are edited by their items, and the US dollar invoice is posted and receipted.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "gui/transactions/trnform_program.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/transactions/detail.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "posting/bookgenerator.h"
#include "posting/engine/posting.h"
#include "posting/oracles.h"

namespace qs_program {
namespace sample_program {
namespace {

using namespace trnform_program;

// The entry window's OK button and Post toggle at its foot.
constexpr int kSaveX = 755, kSaveY = 536;
constexpr int kPostBoxX = 512, kPostBoxY = 536;
// A payment's or receipt's name box, the first row of its invoice grid (its outstanding
// amount, clicked to pay it) and its amount.
constexpr int kWithNameX = 18, kWithNameY = 61;
constexpr int kInvoiceRowY = 284, kOutstandingX = 600, kPayX = 680;
constexpr int kAmountX = 577, kAmountY = 509;
// The suspense dialog's agreement box, account field and OK, from the top of its form.
constexpr int kAgreeX = 30, kAgreeY = 86, kSuspenseAccountX = 200, kSuspenseAccountY = 121, kDialogOKX = 420,
              kDialogOKY = 203, kDialogHeight = 228;
constexpr char kSuspense[] = "^Creditor Overpayment$";
// The item grid's quantity column; the unposted US dollar invoice's row.
constexpr int kQuantityX = 120;
constexpr int kUSDInvoiceRow = 5;
// A purchase's own reference, below the supplier's invoice number.
constexpr int kOurPurchaseRefX = 597, kOurPurchaseRefY = 86;

struct NameBalances {
  double debtor = 0, creditor = 0;
};

struct Entered {
  bool found = false, posted = false;
  std::string type, contra;
  double gross = 0;
};

class SampleProgram : public TrnFormProgram {
 protected:
  static NameBalances BalancesOf(const std::string& code) {
    NameBalances balances;
    Str255 p;
    StdToP(code, p);
    Records().ReadName(p, [&](CName& name) {
      balances.debtor = name.RDTotalBal();
      balances.creditor = name.RCCurrent();
    });
    return balances;
  }
  // The balance of the account's ledger (it has no departments) in the current period.
  static double ControlBalance(const std::string& account) {
    return qs_test::LedgerBalance(account + "-", gPeriods.CurrentPeriod());
  }
  static Entered EnteredNow(const std::string& reference, const std::string& type) {
    Entered entered;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& trans, CSelection&) {
      Str255 text;
      if (entered.found || PToStd(trans.ROurRef(text)) != reference) return;
      if (PToStd(trans.RType(text)).substr(0, 2) != type) return;
      entered.found = true;
      entered.posted = trans.IsPosted();
      entered.type = PToStd(trans.RType(text));
      entered.contra = PToStd(trans.RContra(text));
      entered.gross = trans.RGross();
    });
    return entered;
  }

  // A new invoice from the list's tab (showing that many rows) to the name, one line typed
  // (account, net, tax code), Post turned on and OK: what OK led to. The reference the
  // window gave it is read first from the field at the point given.
  std::string EnterInvoice(Program& program, const std::string& list, int sidebarRow, int rows,
                           const std::string& name, const std::string& account, const std::string& net,
                           const std::string& taxCode, const std::string& shot, int referenceX, int referenceY,
                           std::string* reference) {
    if (!ShowTab(list, sidebarRow, rows)) return "the tab shows " + std::to_string(RowsShown(list, kFirstRowY, rows + 1));
    const std::string invoice = NewFromList(program, list);
    if (invoice.empty()) return "no entry window";
    ClickContent(invoice, referenceX, referenceY);
    *reference = CopiedCell(invoice);
    ClickContent(invoice, kNameX, kNameY);
    RunProgram({"xdotool", "type", "--delay", "60", name});
    Keys(invoice, {"Tab"});
    ClickContent(invoice, kFirstCellX, kFirstLineY);
    RunProgram({"xdotool", "type", "--delay", "60", account});
    Keys(invoice, {"Tab", "Tab"});
    TypeInCell(invoice, net.c_str());
    Keys(invoice, {"Tab"});
    TypeInCell(invoice, taxCode.c_str());
    Keys(invoice, {"Tab"});
    ClickContent(invoice, kDescriptionX, kDescriptionY);
    ClickContent(invoice, kPostBoxX, kPostBoxY);
    qs_gui::SpinFor(0.5);
    ShotOf(invoice, (shot + "-typed").c_str());
    ClickContent(invoice, kSaveX, kSaveY);
    return AfterOK(program, (shot + "-alert").c_str());
  }

  // A new payment or receipt from the list's tab to the name, its first invoice paid in full
  // and the amount typed, then OK: the entry window, or empty.
  std::string PayFirstInvoice(Program& program, const std::string& list, int sidebarRow, int rows,
                              const std::string& name, const std::string& amount, const std::string& shot) {
    if (!ShowTab(list, sidebarRow, rows)) {
      ADD_FAILURE() << "the tab shows " << RowsShown(list, kFirstRowY, rows + 1) << " rows, not " << rows;
      return {};
    }
    const std::string entry = NewFromList(program, list);
    if (entry.empty()) return {};
    ClickContent(entry, kWithNameX, kWithNameY);
    ClickContent(entry, kNameX, kNameY);
    RunProgram({"xdotool", "type", "--delay", "60", name});
    Keys(entry, {"Tab"});
    if (!SpinUntil([&] { return Ink(entry, kPayX - 40, kInvoiceRowY - 7, kPayX + 30, kInvoiceRowY + 7) > 10; },
                   kLoadedSeconds)) {
      ShotOf(entry, (shot + "-no-invoice").c_str());
      ADD_FAILURE() << "the grid shows no invoice of " << name;
      return {};
    }
    ClickContent(entry, kOutstandingX, kInvoiceRowY);
    ClickContent(entry, kAmountX, kAmountY);
    TypeInCell(entry, amount.c_str());
    Keys(entry, {"Tab"});
    qs_gui::SpinFor(0.5);
    ShotOf(entry, (shot + "-typed").c_str());
    ClickContent(entry, kSaveX, kSaveY);
    return entry;
  }
  // The unposted row whose window has the title, opened once drawn, trying the rows from the
  // one given; a window of another title is closed again.
  std::string OpenUnposted(Program& program, const std::string& list, const std::string& title, int first = 0) {
    for (int n = 0; n < kUnposted; ++n) {
      const std::string entry = OpenRow(program, list, (first + n) % kUnposted);
      if (entry.empty()) return {};
      // The window is found by its title, so the title it has is the one it shows.
      if (TitleOf(entry) == title) return GridDrawn(entry) ? entry : std::string();
      if (!CloseUntouched(program, entry)) return {};
    }
    ADD_FAILURE() << "no unposted " << title;
    return {};
  }
  // A click on the dialog's point: it has no menu bar, its form fills it from the bottom.
  static void ClickDialog(const std::string& window, int atX, int atY) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(x + atX, y + height - kDialogHeight + atY);
  }
  // The posted payments or receipts of the name and their gross.
  static std::vector<Entered> PaymentsOf(const std::string& name, const std::string& type) {
    std::vector<Entered> found;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& trans, CSelection&) {
      Str255 text;
      if (PToStd(trans.RDebtorCreditor(text)) != name || PToStd(trans.RType(text)).substr(0, 2) != type) return;
      Entered entered;
      entered.found = true;
      entered.posted = trans.IsPosted();
      entered.type = PToStd(trans.RType(text));
      entered.contra = PToStd(trans.RContra(text));
      entered.gross = trans.RGross();
      found.push_back(entered);
    });
    return found;
  }
  // The payment of the gross among them; a default one when there is none.
  static Entered OfGross(const std::vector<Entered>& payments, double gross) {
    for (const Entered& payment : payments)
      if (std::fabs(payment.gross - gross) < 0.005) return payment;
    return {};
  }
  // The names' balances and the control accounts' before the program changes the document,
  // read from a copy: the program starts on the document as it was made.
  struct Before {
    std::map<std::string, NameBalances> names;
    double payables = 0, receivables = 0, bank = 0;
  };
  Before BalancesBefore(const std::vector<std::string>& codes) {
    const std::string copy = home_ + "/Before.quillstack";
    std::filesystem::copy_file(document_, copy, std::filesystem::copy_options::overwrite_existing);
    Before before;
    ReadStored(copy, [&] {
      for (const std::string& code : codes) before.names[code] = BalancesOf(code);
      before.payables = ControlBalance("2000");
      before.receivables = ControlBalance("1100");
      before.bank = ControlBalance("1000");
    });
    return before;
  }
};

TEST_F(SampleProgram, InvoicesToTheSamplesNamesPostToTheirControlAccounts) {
  Before before = BalancesBefore({"BOLT", "ACME"});
  auto program = StartOnDocument();
  const std::string list = ListOnTab(*program, kPurchaseInvoicesRow, kPurchaseInvoices);
  ASSERT_FALSE(list.empty());
  std::string purchase, sale;
  // Bank fees, exempt: 40.00 owed to the creditor. A purchase shows our number beside the
  // supplier's invoice number.
  EXPECT_EQ(EnterInvoice(*program, list, kPurchaseInvoicesRow, kPurchaseInvoices, "BOLT", "6300", "40.00", "E",
                         "sample-purchase-invoice", kOurPurchaseRefX, kOurPurchaseRefY, &purchase),
            "");
  EXPECT_EQ(purchase, "508");
  // Widget sales at the standard rate: 100.00 and 15.00 tax owed by the debtor.
  EXPECT_EQ(EnterInvoice(*program, list, kSalesInvoicesRow, kSalesInvoices, "ACME", "4000", "100.00", "G",
                         "sample-sales-invoice", kReferenceX, kReferenceY, &sale),
            "");
  EXPECT_EQ(sale, "1012");
  Quit(program);

  ReadStored(document_, [&] {
    const Entered bought = EnteredNow(purchase, "CI"), sold = EnteredNow(sale, "DI");
    ASSERT_TRUE(bought.found) << purchase;
    ASSERT_TRUE(sold.found) << sale;
    EXPECT_TRUE(bought.posted);
    EXPECT_TRUE(sold.posted);
    EXPECT_EQ(bought.contra, "2000");
    EXPECT_EQ(sold.contra, "1100");
    EXPECT_NEAR(bought.gross, 40, 0.005);
    EXPECT_NEAR(sold.gross, 115, 0.005);
    EXPECT_NEAR(BalancesOf("BOLT").creditor - before.names["BOLT"].creditor, 40, 0.005);
    EXPECT_NEAR(BalancesOf("ACME").debtor - before.names["ACME"].debtor, 115, 0.005);
    EXPECT_NEAR(ControlBalance("2000") - before.payables, -40, 0.005) << "payables are a credit";
    EXPECT_NEAR(ControlBalance("1100") - before.receivables, 115, 0.005);
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
  });
}

// BOLT owes 141.50 on 503. A payment of 200.00 pays it and books the 58.50 over it to the
// suspense account; the payment posts, taking the 200.00 off the creditor's balance, the
// payables and the bank.
TEST_F(SampleProgram, ASupplierPaymentOverTheInvoiceKeepsTheExcessInSuspenseAndPosts) {
  Before before = BalancesBefore({"BOLT"});
  auto program = StartOnDocument();
  const std::string list = ListOnTab(*program, kPaymentsRow, kPayments);
  ASSERT_FALSE(list.empty());
  const std::string entry = PayFirstInvoice(*program, list, kPaymentsRow, kPayments, "BOLT", "200.00", "sample-payment");
  ASSERT_FALSE(entry.empty());
  const std::string dialog = WindowOf(*program, kSuspense);
  if (dialog.empty()) ShotOf(entry, "sample-payment-no-dialog");
  ASSERT_FALSE(dialog.empty()) << "no suspense dialog: " << ShownTitles() << " " << Alert(*program);
  ASSERT_TRUE(Drawn(dialog));
  ClickDialog(dialog, kAgreeX, kAgreeY);
  ClickDialog(dialog, kSuspenseAccountX, kSuspenseAccountY);
  TypeInCell(dialog, "2900");
  Keys(dialog, {"Tab"});
  qs_gui::SpinFor(0.5);
  ShotOf(dialog, "sample-payment-suspense");
  ClickDialog(dialog, kDialogOKX, kDialogOKY);
  ASSERT_TRUE(Gone(*program, kSuspense)) << "OK left the dialog open";
  EXPECT_EQ(AfterOK(*program, "sample-payment-alert"), "");
  Quit(program);

  ReadStored(document_, [&] {
    const Entered payment = OfGross(PaymentsOf("BOLT", "CP"), 200);
    ASSERT_TRUE(payment.found) << "no payment of 200.00 to BOLT";
    EXPECT_TRUE(payment.posted);
    EXPECT_EQ(payment.contra, "1000");
    EXPECT_NEAR(BalancesOf("BOLT").creditor - before.names["BOLT"].creditor, -200, 0.005);
    EXPECT_NEAR(ControlBalance("2000") - before.payables, 200, 0.005);
    EXPECT_NEAR(ControlBalance("1000") - before.bank, -200, 0.005);
    bool suspense = false;
    qs_test::Walk<CDetail>(kDetailFile, [&](CDetail& line, CSelection&) {
      Str255 account;
      line.RAccount(account);
      if (PToStd(account).rfind("2900", 0) == 0)
        suspense = suspense || std::fabs(line.RDebit() - 58.5) < 0.005 || std::fabs(line.RCredit() - 58.5) < 0.005;
    });
    EXPECT_TRUE(suspense) << "the 58.50 excess is on the suspense account";
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
  });
}

// CORA owes 82.80 on 1008. A receipt of 100.00 pays it and, once asked, keeps the 17.20 over
// it as an overpayment; the receipt posts.
TEST_F(SampleProgram, AReceiptOverTheInvoiceIsRecordedAsAnOverpaymentAndPosts) {
  Before before = BalancesBefore({"CORA"});
  auto program = StartOnDocument();
  const std::string list = ListOnTab(*program, kReceiptsRow, kReceipts);
  ASSERT_FALSE(list.empty());
  const std::string entry = PayFirstInvoice(*program, list, kReceiptsRow, kReceipts, "CORA", "100.00", "sample-receipt");
  ASSERT_FALSE(entry.empty());
  const std::string question = WaitForAlert(*program);
  ASSERT_FALSE(question.empty()) << "the overpayment was not asked about";
  ShotOf(question, "sample-receipt-overpayment-question");
  Keys(question, {"Return"});
  EXPECT_EQ(AfterOK(*program, "sample-receipt-alert"), "");
  Quit(program);

  ReadStored(document_, [&] {
    const Entered receipt = OfGross(PaymentsOf("CORA", "CR"), 100);
    ASSERT_TRUE(receipt.found) << "no receipt of 100.00 from CORA";
    EXPECT_TRUE(receipt.posted);
    EXPECT_NEAR(BalancesOf("CORA").debtor - before.names["CORA"].debtor, -100, 0.005) << "the invoice and the overpayment";
    EXPECT_NEAR(ControlBalance("1100") - before.receivables, -100, 0.005);
    EXPECT_NEAR(ControlBalance("1000") - before.bank, 100, 0.005);
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
  });
}

// The quote and the order are by item: a line's quantity changed in the window is saved with
// the amounts it makes.
TEST_F(SampleProgram, TheQuoteAndTheOrderAreEditedByTheirItems) {
  auto program = StartOnDocument();
  const std::string list = ListOnTab(*program, kUnpostedRow, kUnposted);
  ASSERT_FALSE(list.empty());
  struct Edit {
    const char* title;
    const char* quantity;
    const char* shot;
  };
  for (const Edit& edit : {Edit{"Quote", "40", "sample-quote-edited"}, Edit{"Sales Order", "10", "sample-order-edited"}}) {
    const std::string entry = OpenUnposted(*program, list, edit.title);
    ASSERT_FALSE(entry.empty());
    ClickContent(entry, kQuantityX, kFirstLineY);
    TypeInCell(entry, edit.quantity);
    Keys(entry, {"Tab"});
    ClickContent(entry, kDescriptionX, kDescriptionY);
    qs_gui::SpinFor(0.5);
    ShotOf(entry, edit.shot);
    ClickContent(entry, kSaveX, kSaveY);
    EXPECT_EQ(AfterOK(*program, (std::string(edit.shot) + "-alert").c_str()), "");
  }
  Quit(program);

  // 40 and 10 large widgets at 24.00, with 15 % tax.
  ReadStored(document_, [] {
    EXPECT_NEAR(EnteredNow("Q101", "QU").gross, 1104, 0.005);
    EXPECT_NEAR(EnteredNow("SO201", "SO").gross, 276, 0.005);
  });
}

// HARB buys in US dollars: its invoice 1011, posted, is offered to a receipt from it, which
// goes into the US dollar bank, pays it and posts. The invoice carries its control account
// at the period's rate in the delta ledger and the receipt takes that off again, so the
// currency check has nothing to say.
TEST_F(SampleProgram, TheUSDollarInvoiceIsPostedAndReceipted) {
  double deltaBefore = 0, salesBefore = 0, bankBefore = 0;
  ReadStoredCopy([&] {
    deltaBefore = qs_test::LedgerBalance("1110-~~DEL", gPeriods.CurrentPeriod());
    salesBefore = ControlBalance("4200");
    bankBefore = ControlBalance("1010") + qs_test::LedgerBalance("1010-~~DEL", gPeriods.CurrentPeriod());
  });
  auto program = StartOnDocument();
  const std::string list = ListOnTab(*program, kUnpostedRow, kUnposted);
  ASSERT_FALSE(list.empty());
  const std::string invoice = OpenUnposted(*program, list, "Sales Invoice", kUSDInvoiceRow);
  ASSERT_FALSE(invoice.empty());
  ClickContent(invoice, kPostBoxX, kPostBoxY);
  qs_gui::SpinFor(0.5);
  ShotOf(invoice, "sample-usd-invoice");
  ClickContent(invoice, kSaveX, kSaveY);
  ASSERT_EQ(AfterOK(*program, "sample-usd-invoice-alert"), "");
  ASSERT_TRUE(ShowTab(list, kReceiptsRow, kReceipts));
  const std::string receipt = PayFirstInvoice(*program, list, kReceiptsRow, kReceipts, "HARB", "540.00", "sample-usd-receipt");
  ASSERT_FALSE(receipt.empty());
  EXPECT_EQ(AfterOK(*program, "sample-usd-receipt-alert"), "");
  EXPECT_TRUE(NoAlert(*program, 2)) << "posting the receipt put up an alert";
  ScreenshotOf("sample-usd-receipt-saved", 0, 0, 1280, 800);
  Quit(program);

  ReadStored(document_, [&] {
    const Entered usd = EnteredNow("1011", "DI");
    EXPECT_TRUE(usd.posted);
    const Entered paid = OfGross(PaymentsOf("HARB", "CR"), 540);
    ASSERT_TRUE(paid.found) << "no receipt of 540.00 from HARB";
    EXPECT_TRUE(paid.posted);
    EXPECT_EQ(paid.contra, "1010") << "the US dollar bank";
    EXPECT_NEAR(BalancesOf("HARB").debtor, 0, 0.005);
    // 540.00 US dollars at 0.6 are 900.00: the sale in the base currency, the receipt's
    // delta line taking off the 360.00 the invoice's put on.
    EXPECT_NEAR(ControlBalance("4200") - salesBefore, -900, 0.005);
    EXPECT_NEAR(ControlBalance("1110"), 0, 0.005);
    EXPECT_NEAR(qs_test::LedgerBalance("1110-~~DEL", gPeriods.CurrentPeriod()) - deltaBefore, 0, 0.005);
    EXPECT_NEAR(ControlBalance("1010") + qs_test::LedgerBalance("1010-~~DEL", gPeriods.CurrentPeriod()) - bankBefore,
                900, 0.005)
        << "the US dollar bank at its base value";
    EXPECT_EQ(CheckCurrencyDeltas(nullptr), 0);
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
  });
}

}  // namespace
}  // namespace sample_program
}  // namespace qs_program
