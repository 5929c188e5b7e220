// The transaction entry window in the real program over the sample company, driven as a
// user drives it. Lists > Transactions, By Status > Unposted, a double click on sales
// invoice 1010 opens it with its line; a typed description makes closing ask, and "Don't
// Save" leaves the invoice as it was in the document. Sales order SO201 opens in the item
// layout. New on Payments: an account taxed at 15 % splits a gross of 115 into 100 and 15,
// and Return adds a line; New on Sales Invoices, By Item: two of an item extend to twice its
// price. Cells are read back through the cell editor's Select All, Copy and the clipboard.
// Closing either asks, and "Don't Save" leaves the document as it was. Pictures of both
// layouts with typed lines and of the question land in the build folder.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/pstring.h"
#include "gui/transactions/transactions_program.h"
#include "posting/bookgenerator.h"
#include "model/detail.h"
#include "model/periods.h"
#include "model/subfile.h"
#include "model/transaction.h"
#include "schema/schema.h"

namespace qs_program {
namespace trnform_program {

// The transactions list: its sidebar's rows (By Type: Payments, ..., Sales Invoices; By
// Status: Unposted), its rows and its toolbar's New tool.
constexpr int kSidebarX = 90, kSidebarTop = 64, kSidebarRow = 16;
constexpr int kPaymentsRow = 1, kReceiptsRow = 2, kPurchaseInvoicesRow = 3, kSalesInvoicesRow = 4, kJournalsRow = 5,
              kUnpostedRow = 7;
constexpr int kListX = 420, kFirstRowY = 87, kRowHeight = 15;
constexpr int kNewToolX = 234, kNewToolY = 30;
// The sample's payments, sales invoices and unposted transactions.
constexpr int kPayments = 5, kReceipts = 5, kPurchaseInvoices = 7, kSalesInvoices = 11, kJournals = 2, kUnposted = 6;
// Unposted rows in the sample: purchase 506, quote Q101, order SO201, invoice 1010, ...
constexpr int kOrderRow = 2, kInvoiceRow = 3;
// The entry window (form 20745): its description field (item 17), the By Item tab, and the
// grid's first cell and lines; a dark rule runs below the last line.
constexpr int kDescriptionX = 200, kDescriptionY = 140;
// The reference field (item 8) and the name field (item 7).
constexpr int kReferenceX = 559, kReferenceY = 61;
constexpr int kNameX = 164, kNameY = 61;
constexpr int kByItemTabX = 147, kTabsY = 245;
constexpr int kFirstCellX = 55, kFirstLineY = 284, kLineHeight = 18;
constexpr int kRuleLeft = 250, kRuleRight = 480;

// The entry window is titled by the transaction it shows, marked "*" while it holds changes
// (a new one from the start).
constexpr char kEntryWindow[] =
    "^\\*?(Payment|Receipt|Purchase Invoice|Sales Invoice|Journal|Quote|Sales Order|Purchase Order|Payment Reversal|"
    "Receipt Reversal|Creditor’s Credit Note|Debtor’s Credit Note|Sales Order \\(Return\\)|"
    "Purchase Order \\(Return\\)|Stock [A-Za-z ]+ Journal)$";

class TrnFormProgram : public TransactionsProgram {
 protected:
  // The titles of the program's windows on the screen, one a line, for a failure to say
  // what was there instead of the window looked for.
  static std::string ShownTitles() {
    std::string titles;
    for (const std::string& window : Lines(SearchWindows({"--onlyvisible", "--class", "^quillstack$"}))) {
      std::string property;
      RunProgram({"xprop", "-id", window, "_NET_WM_NAME", "WM_NAME"}, &property);
      titles += window + ": " + property;
    }
    return titles.empty() ? "no window of the program is shown\n" : titles;
  }
  // The entry window once it is on the screen; a failure lists the windows there are.
  std::string EntryWindow(Program& program) {
    const std::string entry = WindowOf(program, kEntryWindow);
    if (entry.empty()) ADD_FAILURE() << "no entry window; the windows shown:\n" << ShownTitles();
    return entry;
  }
  // The program's entry window by the title it shows (_NET_WM_NAME), or empty: a title
  // outside Latin-1, as a credit note's "’", leaves the window without the WM_NAME that a
  // search by name reads.
  static std::string EntryWindowByTitle(Program& program, const std::vector<std::string>& others,
                                        double seconds = kLoadedSeconds) {
    const std::regex titles(kEntryWindow);
    std::string entry;
    SpinUntil(
        [&] {
          for (const std::string& window : Lines(SearchWindows({"--onlyvisible", "--pid", program.Pid()}))) {
            if (std::find(others.begin(), others.end(), window) != others.end()) continue;
            int x = 0, y = 0, width = 0, height = 0;
            if (WindowGeometry(window, x, y, width, height) && std::regex_search(TitleOf(window), titles)) {
              entry = window;
              return true;
            }
          }
          g_usleep(100'000);
          return false;
        },
        seconds);
    return entry;
  }
  // The entry window opened by a double click on the row, or empty.
  std::string OpenRow(Program& program, const std::string& list, int row) {
    ClickContent(list, kListX, kFirstRowY + row * kRowHeight, nullptr, 2);
    return EntryWindow(program);
  }
  // The list's sidebar row clicked, once the list shows that many rows.
  static bool ShowTab(const std::string& list, int sidebarRow, int rows) {
    ClickContent(list, kSidebarX, kSidebarTop + sidebarRow * kSidebarRow + kSidebarRow / 2);
    return SpinUntil([&] { return RowsShown(list, kFirstRowY, rows + 1) == rows; }, kLoadedSeconds);
  }
  // The entry window that the list's New opens, once its grid is drawn, or empty. The
  // window opens over the list's toolbar, so New is never clicked twice.
  std::string NewFromList(Program& program, const std::string& list) {
    ClickContent(list, kNewToolX, kNewToolY);
    const std::string entry = EntryWindow(program);
    if (entry.empty()) {
      ScreenshotOf("trnform-new-missing", 0, 0, 1280, 800);
    } else if (!GridDrawn(entry)) {
      ShotOf(entry, "trnform-new-undrawn");
      ADD_FAILURE() << "the entry window's grid shows no line";
      return {};
    }
    return entry;
  }
  // Lists > Transactions, the sidebar row once it shows its rows, then New: the entry
  // window, or empty.
  std::string NewOnTab(Program& program, int sidebarRow, int rows) {
    const std::string books = WindowOf(program, "^Dova Widgets$");
    const std::string list = books.empty() ? std::string() : OpenTransactions(program, books);
    if (list.empty()) {
      ADD_FAILURE() << "Lists > Transactions opened no window";
      return {};
    }
    if (!ShowTab(list, sidebarRow, rows)) {
      ADD_FAILURE() << "the tab shows " << RowsShown(list, kFirstRowY, rows + 1) << " rows, not " << rows;
      return {};
    }
    return NewFromList(program, list);
  }
  // Whether the window's grid shows its lines ruled off, within the time a loaded machine
  // may take.
  static bool GridDrawn(const std::string& entry) {
    return SpinUntil([&] { return LinesEnd(entry) > 0; }, kLoadedSeconds);
  }
  // The number of lines above the grid's closing rule, 0 when none is seen.
  static int LinesEnd(const std::string& entry) {
    int x = 0, y = 0;
    if (!ContentOrigin(entry, x, y)) return 0;
    constexpr int kLines = 8, kTop = kFirstLineY - kLineHeight / 2;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + kRuleLeft, y + kTop,
                                                 kRuleRight - kRuleLeft, kLines * kLineHeight + 4);
    if (!shot) return 0;
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const int height = gdk_pixbuf_get_height(shot), width = gdk_pixbuf_get_width(shot);
    const guchar* base = gdk_pixbuf_get_pixels(shot);
    int lines = 0;
    for (int dy = 0; dy < height && lines == 0; ++dy) {
      int dark = 0;
      for (int dx = 0; dx < width; ++dx) {
        const guchar* p = base + dy * stride + dx * channels;
        dark += p[0] < 0x70 && p[1] < 0x70 && p[2] < 0x70;
      }
      // The rule sits on the bottom edge of the last line, crossed by the columns' borders.
      if (dark > width * 9 / 10 && dy > kLineHeight / 2) lines = (dy + kLineHeight / 2) / kLineHeight;
    }
    g_object_unref(shot);
    return lines;
  }
  // The window's title as the window system has it.
  static std::string TitleOf(const std::string& window) {
    std::string title;
    RunProgram({"xdotool", "getwindowname", window}, &title);
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
    return title;
  }
  // The window's title once it reads the expected one (the changed mark comes with a later
  // update of the window), or the last one read when it never does.
  static std::string TitleBecomes(const std::string& window, const std::string& expected) {
    std::string title;
    SpinUntil([&] { return (title = TitleOf(window)) == expected; }, kLoadedSeconds);
    return title;
  }
  // Closes an untouched entry window with the keyboard; whether it went without asking.
  bool CloseUntouched(Program& program, const std::string& entry) {
    Keys(entry, {"ctrl+w"});
    return Gone(program, kEntryWindow);
  }
  // Keys (xdotool's names) typed into the window.
  static void Keys(const std::string& window, const std::vector<std::string>& keys) {
    std::vector<std::string> words = {"xdotool", "key", "--delay", "60"};
    words.insert(words.end(), keys.begin(), keys.end());
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram(words);
  }
  // Text typed into the cell being edited, in place of what it holds.
  static void TypeInCell(const std::string& window, const char* text) {
    Keys(window, {"ctrl+a"});
    RunProgram({"xdotool", "type", "--delay", "60", text});
  }
  // The text of the grid's cell being edited, through the cell editor's Select All and
  // Copy and the clipboard; "<nothing copied>" when no copy came.
  static std::string CopiedCell(const std::string& window) {
    static const char kNothing[] = "<nothing copied>";
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, kNothing, -1);
    Keys(window, {"ctrl+a", "ctrl+c"});
    std::string copied = kNothing;
    SpinUntil(
        [&] {
          gchar* text = gtk_clipboard_wait_for_text(clipboard);
          copied = text ? text : "";
          g_free(text);
          if (copied == kNothing) g_usleep(100'000);
          return copied != kNothing;
        },
        kLoadedSeconds);
    return copied;
  }
  // Closing the window asks; "Don't Save", the first of the question's three buttons along
  // its foot, closes it. A transaction that could not be saved as it stands (an invoice
  // without a name) is asked only whether to discard it: Return, its default, does.
  void CloseWithoutSaving(Program& program, const std::string& entry, const char* shot = nullptr,
                          bool onlyDiscard = false) {
    Keys(entry, {"ctrl+w"});
    const std::string question = WaitForAlert(program);
    ASSERT_FALSE(question.empty()) << "closing the changed window asked nothing";
    if (shot) ShotOf(question, shot);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(question, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", question});
    if (onlyDiscard)
      Keys(question, {"Return"});
    else
      ClickScreen(x + width / 6, y + height - 16);
    EXPECT_TRUE(Gone(program, kEntryWindow)) << "Don't Save left the window open";
  }

  // The document opened without windows for a look at what it holds, then closed.
  void ReadStored(const std::string& file, const std::function<void()>& read) { OpenStored(file, read, false); }
  // The document opened without windows, changed and saved, before the program starts on it.
  void ChangeStored(const std::string& file, const std::function<void()>& change) { OpenStored(file, change, true); }
  void OpenStored(const std::string& file, const std::function<void()>& work, bool save) {
    const bool wasNoGUI = gNoGUI;
    gNoGUI = true;
    ischema(gSchema8);
    InstallSessionHooks();
    if (::OpenDocumentFile(file) != noErr) {
      ADD_FAILURE() << "the document did not open";
    } else {
      work();
      EXPECT_EQ(save ? CloseOpenDocument() : DiscardOpenDocument(), noErr);
    }
    gNoGUI = wasNoGUI;
  }
  // The invoice's description, gross and number of lines as the document holds them.
  struct Stored {
    std::string description;
    double gross = 0;
    int lines = -1;
  };
  Stored StoredInvoice(const std::string& file, const std::string& ref) {
    Stored stored;
    ReadStored(file, [&] {
      CSelection* selection = CSelection::New(kTransactionFile, "stored");
      auto* record = new CTransaction;
      record->IRecord(selection);
      selection->AllRecords();
      for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
        record->Read();
        Str255 text;
        if (PToStd(record->ROurRef(text)) != ref) continue;
        stored.description = record->RLongFieldString(kTransDescription);
        stored.gross = record->RGross();
        auto* lines = new CSubFile;
        lines->ISubFile(CSelection::New(kDetailFile, "storedlines"), kDetailFile);
        lines->ReadSubRecords(selection->SequenceNumber());
        stored.lines = int(lines->GetNumItems());
        lines->DisposeAll();
        break;
      }
      record->Dispose();
      selection->Dispose();
    });
    return stored;
  }
  // How many transactions and detail lines the document holds, and the transactions' gross.
  struct Books {
    int transactions = -1;
    int lines = -1;
    double gross = 0;
  };
  Books StoredBooks(const std::string& file) {
    Books books;
    ReadStored(file, [&] {
      CSelection* selection = CSelection::New(kTransactionFile, "books");
      auto* record = new CTransaction;
      record->IRecord(selection);
      selection->AllRecords();
      books.transactions = int(selection->RecordsInSelection());
      for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
        record->Read();
        books.gross += record->RGross();
      }
      record->Dispose();
      selection->Dispose();
      CSelection* lines = CSelection::New(kDetailFile, "bookslines");
      lines->AllRecords();
      books.lines = int(lines->RecordsInSelection());
      lines->Dispose();
    });
    return books;
  }
  // A copy of the document as the program starts on it, for what it holds before.
  Books BooksBefore() {
    const std::string copy = home_ + "/Before.quillstack";
    std::filesystem::copy_file(document_, copy);
    const Books before = StoredBooks(copy);
    EXPECT_GT(before.transactions, 0);
    EXPECT_GT(before.lines, 0);
    return before;
  }
  static void ExpectSameBooks(const Books& after, const Books& before) {
    EXPECT_EQ(after.transactions, before.transactions);
    EXPECT_EQ(after.lines, before.lines);
    EXPECT_NEAR(after.gross, before.gross, 0.005);
  }
};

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
    if (opened == 0) ShotOf(receipt, "trnform-new-receipt");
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
  const std::string books = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(books.empty());
  const std::string list = OpenTransactions(*program, books);
  ASSERT_FALSE(list.empty());
  ASSERT_TRUE(ShowTab(list, kSalesInvoicesRow, kSalesInvoices));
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
