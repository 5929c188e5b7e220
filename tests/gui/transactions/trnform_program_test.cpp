// The transaction entry window in the real program over the sample company, driven as a
// user drives it. Lists > Transactions, By Status > Unposted, a double click on sales
// invoice 1010 opens it with its line; a typed description makes closing ask, and "Don't
// Save" leaves the invoice as it was in the document. Sales order SO201 opens in the item
// layout. New on Payments: an account taxed at 15 % splits a gross of 115 into 100 and 15,
// and Return adds a line; New on Sales Invoices, By Item: two of an item extend to twice its
// price. Cells are read back through the cell editor's Select All, Copy and the clipboard.
// Closing either asks, and "Don't Save" leaves the document as it was. A new receipt shows
// the next receipt number and a bank; with the document's option set, duplicating an
// invoice asks about its reference. Pictures of both layouts with typed lines and of the
// questions land in the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "database/selection.h"
#include "database/session.h"
#include "gui/transactions/trnform_program.h"
#include "model/transactions/detail.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "posting/bookgenerator.h"
#include "transactions/list/transsettings.h"

namespace qs_program {
namespace trnform_program {
namespace {

// The transactions list's Duplicate tool, beside New.
constexpr int kDuplicateToolX = 340;
// A receipt's bank pop-up (item 11).
constexpr int kBankLeft = 504, kBankTop = 154, kBankRight = 680, kBankBottom = 176;
// The second reference field (item 12) and the post toggle (item 64).
constexpr int kTheirRefX = 597, kTheirRefY = 87;
constexpr int kPostToggleX = 512, kPostToggleY = 536;

}  // namespace

TEST_F(TrnFormProgram, ModifyOpensAnInvoiceAndDontSaveLeavesItAsItWas) {
  // Read from a copy: the program must find its document untouched.
  const std::string copy = home_ + "/Before.quillstack";
  std::filesystem::copy_file(document_, copy);
  const Stored before = StoredInvoice(copy, "1010");
  ASSERT_GE(before.lines, 1);
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(books.empty());
  const std::string list = OpenTransactions(*program, books);
  ASSERT_FALSE(list.empty()) << "Lists > Transactions opened no window";
  ASSERT_TRUE(ShowTab(list, kUnpostedRow, kUnposted)) << "Unposted shows " << RowsShown(list, kFirstRowY, 10);

  // The order: always the item layout.
  const std::string order = OpenRow(*program, list, kOrderRow);
  ASSERT_FALSE(order.empty()) << "a double click on the order opened no window";
  ASSERT_TRUE(GridDrawn(order));
  ShotOf(order, "trnform-order-item-layout");
  Keys(order, {"ctrl+w"});
  ASSERT_TRUE(Gone(*program, kEntryWindow)) << "the untouched order asked before closing";

  const std::string invoice = OpenRow(*program, list, kInvoiceRow);
  ASSERT_FALSE(invoice.empty()) << "a double click on the invoice opened no window";
  ASSERT_TRUE(GridDrawn(invoice));
  ShotOf(invoice, "trnform-invoice-account-layout");
  ClickContent(invoice, kDescriptionX, kDescriptionY);
  RunProgram({"xdotool", "key", "--delay", "60", "End", "space", "x", "y", "z"});
  CloseWithoutSaving(*program, invoice, "trnform-close-question");
  Quit(program);

  const Stored after = StoredInvoice(document_, "1010");
  EXPECT_EQ(after.description, before.description);
  EXPECT_EQ(after.description, "Small widgets");
  EXPECT_DOUBLE_EQ(after.gross, before.gross);
  EXPECT_EQ(after.lines, before.lines);
}

TEST_F(TrnFormProgram, ANewPaymentSplitsItsGrossByTheAccountsTaxAndDontSaveKeepsNothing) {
  const Books before = BooksBefore();
  auto program = StartOnDocument();
  const std::string payment = NewOnTab(*program, kPaymentsRow, kPayments);
  ASSERT_FALSE(payment.empty());
  EXPECT_EQ(LinesEnd(payment), 1);

  // Rent (6000) is taxed at the standard 15 %; Tab checks the code and moves on through
  // the description, net, tax code and tax to the gross.
  ClickContent(payment, kFirstCellX, kFirstLineY);
  RunProgram({"xdotool", "type", "--delay", "60", "6000"});
  EXPECT_EQ(CopiedCell(payment), "6000");
  Keys(payment, {"Tab", "Tab"});
  EXPECT_EQ(CopiedCell(payment), "0.00") << "the net";
  Keys(payment, {"Tab"});
  EXPECT_EQ(CopiedCell(payment), "G") << "the account's tax code";
  Keys(payment, {"Tab", "Tab"});
  TypeInCell(payment, "115");
  Keys(payment, {"shift+Tab"});
  EXPECT_EQ(CopiedCell(payment), "15.00") << "the tax";
  Keys(payment, {"shift+Tab", "shift+Tab"});
  EXPECT_EQ(CopiedCell(payment), "100.00") << "the net";
  Keys(payment, {"Tab", "Tab", "Tab"});
  EXPECT_EQ(CopiedCell(payment), "115.00") << "the gross";

  // Return in the last line adds one.
  Keys(payment, {"Return"});
  EXPECT_TRUE(SpinUntil([&] { return LinesEnd(payment) == 2; }, kLoadedSeconds))
      << "Return left " << LinesEnd(payment) << " lines";
  ShotOf(payment, "trnform-payment-account-layout-typed");
  CloseWithoutSaving(*program, payment);
  Quit(program);
  ExpectSameBooks(StoredBooks(document_), before);
}

TEST_F(TrnFormProgram, ANewInvoiceByItemExtendsTwoOfAnItemAndDontSaveKeepsNothing) {
  const Books before = BooksBefore();
  auto program = StartOnDocument();
  const std::string invoice = NewOnTab(*program, kSalesInvoicesRow, kSalesInvoices);
  ASSERT_FALSE(invoice.empty());

  // By Item: the first cell takes an item code, and Tab the quantity, which is 1 until
  // typed over. The small widget sells at 12.50.
  ClickContent(invoice, kByItemTabX, kTabsY);
  ClickContent(invoice, kFirstCellX, kFirstLineY);
  RunProgram({"xdotool", "type", "--delay", "60", "WID-S"});
  EXPECT_EQ(CopiedCell(invoice), "WID-S");
  Keys(invoice, {"Tab"});
  ASSERT_EQ(CopiedCell(invoice), "1") << "Tab from the item code reached no quantity";
  TypeInCell(invoice, "2");
  Keys(invoice, {"Tab"});
  EXPECT_EQ(CopiedCell(invoice), "Small widget");
  Keys(invoice, {"Tab"});
  EXPECT_EQ(CopiedCell(invoice), "12.50") << "the price";
  // Past the discount to the extension: 2 × 12.50.
  Keys(invoice, {"Tab"});
  EXPECT_EQ(CopiedCell(invoice), "0") << "the discount";
  Keys(invoice, {"Tab"});
  EXPECT_EQ(CopiedCell(invoice), "25.00") << "the extension";
  ShotOf(invoice, "trnform-invoice-item-layout-typed");
  CloseWithoutSaving(*program, invoice, "trnform-discard-question", true);
  Quit(program);
  ExpectSameBooks(StoredBooks(document_), before);
}

TEST_F(TrnFormProgram, EachTypeOpensUnderItsOwnTitle) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(books.empty());
  const std::string list = OpenTransactions(*program, books);
  ASSERT_FALSE(list.empty()) << "Lists > Transactions opened no window";

  // The sample's payments, receipts and journals are all posted, as are its first invoices.
  struct Posted {
    int sidebarRow, rows;
    const char* title;
    const char* shot;
  };
  const Posted posted[] = {
      {kPaymentsRow, kPayments, "Payment", "trnform-posted-payment"},
      {kReceiptsRow, kReceipts, "Receipt", "trnform-posted-receipt"},
      {kPurchaseInvoicesRow, kPurchaseInvoices, "Purchase Invoice", "trnform-posted-purchase-invoice"},
      {kSalesInvoicesRow, kSalesInvoices, "Sales Invoice", "trnform-posted-sales-invoice"},
      {kJournalsRow, kJournals, "Journal", "trnform-posted-journal"},
  };
  for (const Posted& tab : posted) {
    ASSERT_TRUE(ShowTab(list, tab.sidebarRow, tab.rows)) << tab.title;
    const std::string entry = OpenRow(*program, list, 0);
    ASSERT_FALSE(entry.empty()) << "a double click on the first " << tab.title << " opened no window";
    EXPECT_EQ(TitleBecomes(entry, tab.title), tab.title);
    ShotOf(entry, tab.shot);
    ASSERT_TRUE(CloseUntouched(*program, entry)) << tab.title;
  }

  // The unposted ones: two purchase invoices, a quote, a sales order, two sales invoices.
  ASSERT_TRUE(ShowTab(list, kUnpostedRow, kUnposted));
  std::multiset<std::string> titles;
  for (int row = 0; row < kUnposted; ++row) {
    const std::string entry = OpenRow(*program, list, row);
    ASSERT_FALSE(entry.empty()) << "a double click on unposted row " << row << " opened no window";
    titles.insert(TitleOf(entry));
    ShotOf(entry, ("trnform-unposted-" + std::to_string(row)).c_str());
    ASSERT_TRUE(CloseUntouched(*program, entry)) << row;
  }
  EXPECT_EQ(titles, (std::multiset<std::string>{"Purchase Invoice", "Purchase Invoice", "Quote", "Sales Order",
                                                "Sales Invoice", "Sales Invoice"}));
  Quit(program);
}

TEST_F(TrnFormProgram, ANewInvoiceShowsTheSameNextNumberAfterClosingUnsaved) {
  const Books before = BooksBefore();
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(books.empty());
  const std::string list = OpenTransactions(*program, books);
  ASSERT_FALSE(list.empty());
  // A new receipt takes the next of the company's receipt numbers, and takes it again once
  // the first is closed unsaved.
  ASSERT_TRUE(ShowTab(list, kReceiptsRow, kReceipts));
  for (int opened = 0; opened < 2; ++opened) {
    const std::string receipt = NewFromList(*program, list);
    ASSERT_FALSE(receipt.empty());
    EXPECT_EQ(TitleBecomes(receipt, "*Receipt"), "*Receipt");
    ClickContent(receipt, kReferenceX, kReferenceY);
    EXPECT_EQ(CopiedCell(receipt), "306") << "opened " << opened + 1 << " times";
    if (opened == 0) {
      ShotOf(receipt, "trnform-new-receipt");
      // The bank pop-up offers no copy and the program no other road to what it shows:
      // it must show a bank, the document's default one for receipts, as its picture shows.
      EXPECT_GT(Ink(receipt, kBankLeft, kBankTop, kBankRight, kBankBottom), 20) << "the bank pop-up is empty";
      int x = 0, y = 0;
      ASSERT_TRUE(ContentOrigin(receipt, x, y));
      ScreenshotOf("trnform-new-receipt-bank", x + kBankLeft - 100, y + kBankTop - 4, kBankRight - kBankLeft + 130,
                   kBankBottom - kBankTop + 8);
    }
    ASSERT_TRUE(CloseUntouched(*program, receipt)) << "the untouched receipt asked before closing";
  }

  ASSERT_TRUE(ShowTab(list, kSalesInvoicesRow, kSalesInvoices));
  std::string numbers[2];
  for (std::string& number : numbers) {
    const std::string invoice = NewFromList(*program, list);
    ASSERT_FALSE(invoice.empty());
    EXPECT_EQ(TitleBecomes(invoice, "*Sales Invoice"), "*Sales Invoice");
    ClickContent(invoice, kReferenceX, kReferenceY);
    number = CopiedCell(invoice);
    if (&number == &numbers[0]) ShotOf(invoice, "trnform-new-sales-invoice");
    ASSERT_TRUE(CloseUntouched(*program, invoice)) << "the untouched invoice asked before closing";
  }
  EXPECT_EQ(numbers[0], "1012") << "the company's next invoice number";
  EXPECT_EQ(numbers[1], numbers[0]) << "closing unsaved kept the number";
  Quit(program);
  ExpectSameBooks(StoredBooks(document_), before);
}

// A new purchase invoice: the supplier's number typed into the first reference field and
// our own number, drawn from the purchases series, in the second; a description typed over
// its whole selection. The post toggle names its
// action on OK and Next in words; a receipt's name and default-bank boxes say what they are.
TEST_F(TrnFormProgram, APurchaseInvoiceShowsTheSuppliersNumberAboveOursAndThePostToggleReadsInWords) {
  const Books before = BooksBefore();
  auto program = StartOnDocument();
  const std::string list = ListOnTab(*program, kPurchaseInvoicesRow, kPurchaseInvoices);
  ASSERT_FALSE(list.empty());
  const std::string invoice = NewFromList(*program, list);
  ASSERT_FALSE(invoice.empty());
  ClickContent(invoice, kTheirRefX, kTheirRefY);
  const std::string ours = CopiedCell(invoice);
  EXPECT_FALSE(ours.empty()) << "no number of ours drawn";
  const std::string supplier = "SUPPLIER-INV-4471";  // longer than our numbers run
  ClickContent(invoice, kReferenceX, kReferenceY);
  RunProgram({"xdotool", "type", "--delay", "60", supplier});
  Keys(invoice, {"Tab"});
  ClickContent(invoice, kReferenceX, kReferenceY);
  EXPECT_EQ(CopiedCell(invoice), supplier);
  ClickContent(invoice, kTheirRefX, kTheirRefY);
  EXPECT_EQ(CopiedCell(invoice), ours) << "the supplier's number reached our field";
  // A whole selection typed over with the character it holds is replaced once.
  ClickContent(invoice, kDescriptionX, kDescriptionY);
  RunProgram({"xdotool", "type", "--delay", "60", "9"});
  Keys(invoice, {"ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "60", "9100"});
  EXPECT_EQ(CopiedCell(invoice), "9100");
  ClickContent(invoice, kPostToggleX, kPostToggleY);
  qs_gui::SpinFor(0.5);
  ShotOf(invoice, "trnform-purchase-invoice-references");
  // A short new transaction closes without asking.
  Keys(invoice, {"ctrl+w"});
  ASSERT_TRUE(Gone(*program, kEntryWindow)) << "the purchase invoice stayed open";

  ASSERT_TRUE(ShowTab(list, kReceiptsRow, kReceipts));
  const std::string receipt = NewFromList(*program, list);
  ASSERT_FALSE(receipt.empty());
  ShotOf(receipt, "trnform-new-receipt-boxes");
  ASSERT_TRUE(CloseUntouched(*program, receipt));
  Quit(program);
  ExpectSameBooks(StoredBooks(document_), before);
}

TEST_F(TrnFormProgram, ADuplicateInvoiceAsksAboutItsReferenceWhenTheDocumentSaysSo) {
  ChangeStored(document_, [] {
    SetTransOption(tTransSettingId::kAskDuplicateReference, true);
    CSession::WriteGlobals(kDocGlobalsArea);
  });
  const Books before = BooksBefore();
  auto program = StartOnDocument();
  const std::string list = ListOnTab(*program, kSalesInvoicesRow, kSalesInvoices);
  ASSERT_FALSE(list.empty());
  const std::string original = OpenRow(*program, list, 0);
  ASSERT_FALSE(original.empty());
  ClickContent(original, kReferenceX, kReferenceY);
  const std::string reference = CopiedCell(original);
  ASSERT_TRUE(CloseUntouched(*program, original));

  // The row is highlighted by the double click; Duplicate asks first, and "New reference
  // number", the question's default, gives the copy the series' next number.
  ClickContent(list, kDuplicateToolX, kNewToolY);
  const std::string question = WaitForAlert(*program);
  ASSERT_FALSE(question.empty()) << "duplicating the invoice asked nothing";
  ShotOf(question, "trnform-duplicate-reference-question");
  Keys(question, {"Return"});
  const std::string copy = EntryWindow(*program);
  ASSERT_FALSE(copy.empty()) << "the answered question opened no window";
  EXPECT_EQ(TitleBecomes(copy, "*Sales Invoice"), "*Sales Invoice");
  ClickContent(copy, kReferenceX, kReferenceY);
  EXPECT_EQ(CopiedCell(copy), "1012") << "the original is " << reference;
  ShotOf(copy, "trnform-duplicate-invoice");
  CloseWithoutSaving(*program, copy);
  Quit(program);
  ExpectSameBooks(StoredBooks(document_), before);
}

TEST_F(TrnFormProgram, ACreditNoteAndAStockTransferOpenUnderTheirOwnTitles) {
  // Entered in the document before the program starts: a sales invoice for less than
  // nothing and a journal of parts used, its main line above the grid.
  ChangeStored(document_, [] {
    const tPeriod period = gPeriods.CurrentPeriod();
    const uint32_t note = qs_test::AddTransaction("CN1", "DI", period, "ACME", "1100", -20.0, {{"4000", period, 0, -20.0}});
    const uint32_t journal = qs_test::AddTransaction(
        "JN3", "JN", period, "", "", 0, {{"1200", period, 10.40, 0, "WID-S", "", "", 2}, {"5000", period, 0, 10.40}});
    StSessionTransaction write(33);
    CSelection* selection = CSelection::New(kTransactionFile, "entered");
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    for (const uint32_t sequence : {note, journal}) {
      selection->AllRecords();
      selection->Search(kSearchNarrow, 1, kRelEqual, int32_t(sequence));
      selection->FirstRecord();
      trans->ReadWithLock();
      Str255 status;
      StdToP("U", status);
      trans->WStatus(status);
      trans->WTransDate(gPeriods.REndDate(period));
      if (sequence == journal) trans->WFlags(trans->RFlags() | (1 << 8));
      trans->Write();
    }
    trans->Dispose();
    selection->Dispose();
    // The journal's main line: the parts used, shown above the grid.
    auto* lines = new CSubFile;
    lines->ISubFile(CSelection::New(kDetailFile, "stocktransferlines"), kDetailFile);
    lines->ReadSubRecords(journal);
    if (auto* main = dynamic_cast<CDetail*>(lines->NthRecord(1))) main->SetFlags(fDetail_stock_jn_line, fDetail_stock_jn_line);
    lines->WriteSubRecords(journal);
    lines->DisposeAll();
  });
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(books.empty());
  const std::string list = OpenTransactions(*program, books);
  ASSERT_FALSE(list.empty());
  ASSERT_TRUE(ShowTab(list, kUnpostedRow, kUnposted + 2));
  std::multiset<std::string> titles;
  for (int row = 0; row < kUnposted + 2; ++row) {
    ClickContent(list, kListX, kFirstRowY + row * kRowHeight, nullptr, 2);
    const std::string entry = EntryWindowByTitle(*program, {books, list});
    ASSERT_FALSE(entry.empty()) << "a double click on unposted row " << row << " opened no window";
    ASSERT_TRUE(GridDrawn(entry)) << row;
    const std::string title = TitleOf(entry);
    titles.insert(title);
    if (title == "Debtor’s Credit Note") ShotOf(entry, "trnform-credit-note");
    if (title == "Stock Transfer Journal") ShotOf(entry, "trnform-stock-transfer-journal");
    Keys(entry, {"ctrl+w"});
    ASSERT_TRUE(SpinUntil([&] { return EntryWindowByTitle(*program, {books, list}, 0).empty(); }, 20))
        << title << " asked before closing";
  }
  EXPECT_EQ(titles.count("Debtor’s Credit Note"), 1u);
  EXPECT_EQ(titles.count("Stock Transfer Journal"), 1u);
  Quit(program);
}

TEST_F(TrnFormProgram, TypingIntoAPostedInvoicesNameChangesNothing) {
  auto program = StartOnDocument();
  const std::string list = ListOnTab(*program, kSalesInvoicesRow, kSalesInvoices);
  ASSERT_FALSE(list.empty());
  const std::string books = WindowOf(*program, "^Dova Widgets$");
  const std::string invoice = OpenRow(*program, list, 0);
  ASSERT_FALSE(invoice.empty());
  EXPECT_EQ(TitleBecomes(invoice, "Sales Invoice"), "Sales Invoice");
  ClickContent(invoice, kNameX, kNameY);
  const std::string before = CopiedCell(invoice);
  ASSERT_NE(before, "<nothing copied>");
  ASSERT_FALSE(before.empty());
  // Each key typed is refused with a beep, and a few of them with the notice that the field
  // is read-only; the field keeps its text.
  const std::vector<std::string> shown = {books, list, invoice};
  const auto notice = [&] {
    for (const std::string& window : Lines(SearchWindows({"--onlyvisible", "--pid", program->Pid()}))) {
      int x = 0, y = 0, width = 0, height = 0;
      if (std::find(shown.begin(), shown.end(), window) == shown.end() &&
          WindowGeometry(window, x, y, width, height) && width > 150 && height > 60)
        return window;
    }
    return std::string();
  };
  Keys(invoice, {"End"});
  std::string told;
  for (int typed = 0; typed < 6 && told.empty(); ++typed) {
    Keys(invoice, {"Z"});
    SpinUntil([&] { return !(told = notice()).empty(); }, 2);
  }
  ASSERT_FALSE(told.empty()) << "typing into the posted name told nothing";
  ShotOf(invoice, "trnform-posted-invoice-typed-name");
  RunProgram({"xdotool", "windowfocus", "--sync", told});
  RunProgram({"xdotool", "key", "Return"});
  ASSERT_TRUE(SpinUntil([&] { return notice().empty(); }, 20)) << "the notice stayed up";
  ClickContent(invoice, kNameX, kNameY);
  EXPECT_EQ(CopiedCell(invoice), before);
  EXPECT_EQ(TitleOf(invoice), "Sales Invoice") << "typing marked the posted invoice changed";
  EXPECT_TRUE(CloseUntouched(*program, invoice)) << "the posted invoice asked before closing";
  Quit(program);
}

}  // namespace trnform_program
}  // namespace qs_program
