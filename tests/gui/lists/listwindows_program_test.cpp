// The list windows of the real program over the sample company, at a 1280 x 800 screen,
// opened by their menu commands as a user chooses them, and read back from the screen:
// the figures of the names and products lists and of a name's Balances tab against the
// records', typing in every list's search field, Show Related from every list whose
// table leads somewhere, no text cut short at the default column widths, and the messages
// of the day destroyed from outside the program. Pictures land in the build folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "gui/lists/debuglist_program.h"
#include "gui/support/text_marks.h"
#include "model/business/jobs.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/ledgers/currency.h"
#include "model/transactions/transaction.h"
#include "posting/addrecord.h"
#include "schema/schema.h"
#include "support/pstr.h"

namespace qs_program {
namespace listwindows_program {

// The record lists' rows in a list window's own pixels (menu bar included), 15 apart.
constexpr int kRowsTop = 104, kRowHeight = 15, kScrollBarWidth = 20;
// The search field's text, from the window's right edge, in its toolbar.
constexpr int kFieldFromRight = 75, kFieldTextLeft = 112, kFieldTextRight = 32, kFieldTop = 33, kFieldBottom = 50;
constexpr int kToolY = 55;

struct ListWindowCase {
  const char* command;
  const char* title;
  const char* shot;
  int listLeft;      // the record list's left edge in the window
  const char* find;  // a search that finds one record of the sample, and more by its first letter
  std::vector<int> views;  // the y of the sidebar rows whose views show columns of their own
};

const ListWindowCase kAccounts{"12503", "^Accounts$", "listwindows-accounts", 232, "1200", {33}};
const ListWindowCase kNames{"12514", "^Names$", "listwindows-names", 252, "POWR", {33, 49, 81, 97, 129}};
const ListWindowCase kProducts{"12520", "^Products$", "listwindows-products", 232, "WID-L", {33}};
const ListWindowCase kJobs{"12521", "^Jobs$", "listwindows-jobs", 232, "KIOSK", {33}};
const ListWindowCase kTransactions{"2007", "^Transactions", "listwindows-transactions", 203, "BOLT",
                                        {113, 129, 145, 161, 177, 289}};
const ListWindowCase* const kLists[] = {&kAccounts, &kNames, &kProducts, &kJobs, &kTransactions};

qs_gui::Darkness DarknessOf(const WindowPicture& picture) {
  return [&picture](int x, int y) {
    const uint32_t p = picture.At(x, y);
    return 255 - int((p >> 16 & 0xFF) * 299 + (p >> 8 & 0xFF) * 587 + (p & 0xFF) * 114) / 1000;
  };
}

// The tall glyphs shown in the box: the runs of inked columns at least 5 pixels high (the
// digits of a figure, not its points and commas).
int GlyphsIn(const WindowPicture& picture, int left, int top, int right, int bottom) {
  int glyphs = 0;
  for (const qs_gui::InkRun& run : qs_gui::InkRuns(DarknessOf(picture), left, top, right, bottom))
    glyphs += run.Height() >= 5;
  return glyphs;
}

// The glyphs of row r of a record list between two x.
int RowGlyphs(const WindowPicture& picture, int row, int left, int right, int rowsTop = kRowsTop) {
  return GlyphsIn(picture, left + 2, rowsTop + row * kRowHeight + 1, right - 1, rowsTop + (row + 1) * kRowHeight);
}

// The separators of a record list's columns down its first row, right of x.
std::vector<int> Columns(const WindowPicture& picture, int from, int rowsTop = kRowsTop) {
  std::vector<int> found;
  for (int x : picture.SeparatorsAt(rowsTop + 3))
    if (x > from) found.push_back(x);
  return found;
}

// The rows of the list showing any text.
int RowsShown(const WindowPicture& picture, int left, int rows = 12) {
  int shown = 0;
  for (int row = 0; row < rows; ++row)
    shown += RowGlyphs(picture, row, left, picture.Width() - kScrollBarWidth) > 0;
  return shown;
}

// A figure's tall glyphs: its characters but spaces, points and commas.
int Glyphs(const std::string& text) {
  int count = 0;
  for (char c : text) count += c != ' ' && c != '.' && c != ',';
  return count;
}

std::string Figure(int16_t format, double value) {
  Str255 text;
  NumberFormatter().FmtFtoP(format, value, text);
  return PToStd(text);
}

class ListWindowsProgram : public DebugListProgram {
 protected:
  void SetUp() override {
    DebugListProgram::SetUp();
    SteadyCaret();
    InstallSessionHooks();
    ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
    // The sample has no job: one, for the jobs list's rows.
    qs_test::AddRecord<CJob>(kJobFile, [](CJob& job) {
      job.WCode(qs_test::P("KIOSK").data());
      job.WMarkup(10);
    });
    ReadExpected();
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }

  // What the records hold, as the lists should show it.
  void ReadExpected() {
    CSelection* names = CSelection::New(kNameFile, "names");
    names->AllRecords();
    names->SortByField(1, int(CName::kCode), int(kAscending));
    for (names->FirstRecord(); !names->EndSelection(); names->NextRecord()) {
      auto* name = new CName;
      name->IRecord(names);
      name->Read();
      Str255 code, currency;
      name->RCode(code);
      name->RCurrency(currency);
      // A customer owes its debtor balance; the books owe any other name its creditor balance.
      const double owing = name->RCustType() > 0 ? name->RDTotalBal() : name->RCCurrent();
      owingByName.push_back({PToStd(code), FormatCurrency(owing, currency, 1)});
      name->Dispose();
    }
    names->Dispose();
    CSelection* cora = CSelection::New(kTransactionFile, "CORA's");
    cora->Search(kSearchNew, kTransNameCode, kRelEqual, qs_test::P("CORA").data());
    for (int32_t n = 0; n < cora->RecordsInSelection(); ++n) {
      cora->SeekToIndex(n);
      auto* trans = new CTransaction;
      trans->IRecord(cora);
      trans->Read();
      Str255 reference;
      trans->GetText(kTransOurRef, reference);
      const double outstanding = trans->GetMoney(kTransGross) - trans->GetMoney(kTransAmtPaid);
      coraOutstanding.push_back({PToStd(reference), Figure(1, outstanding)});
      trans->Dispose();
    }
    cora->Dispose();
    CSelection* products = CSelection::New(kProductFile, "products");
    products->AllRecords();
    products->SortByField(1, int(CProduct::kCode), int(kAscending));
    for (products->FirstRecord(); !products->EndSelection(); products->NextRecord()) {
      auto* product = new CProduct;
      product->IRecord(products);
      product->Read();
      stock.push_back({Figure(11, product->RSOHCurrent()), Figure(11, product->RCount())});
      product->Dispose();
    }
    products->Dispose();
  }

  // The list of the command, opened in the running program from the command line.
  std::string OpenList(Program& program, const ListWindowCase& list) {
    std::string opened;
    for (int attempt = 0; attempt < 5 && opened.empty(); ++attempt) {
      auto command = Start({"--command", list.command});
      opened = WindowOf(program, list.title, 20);
      command->Wait(30);
    }
    if (!opened.empty()) {
      RunProgram({"xdotool", "windowraise", opened});
      RunProgram({"xdotool", "windowfocus", "--sync", opened});
    }
    return opened;
  }
  void Settled(const std::string& window, const std::string& name) {
    qs_gui::SpinFor(0.8);
    Shot(window, name);
  }
  // Whether the window comes to show n rows within a few seconds.
  bool ComesToShow(const std::string& window, int left, int rows) {
    return SpinUntil(
        [&] {
          g_usleep(100'000);
          WindowPicture picture(window);
          return picture.Valid() && RowsShown(picture, left) == rows;
        },
        10);
  }

  struct Owing {
    std::string code, text;
  };
  std::vector<Owing> owingByName;
  std::vector<Owing> coraOutstanding;
  struct Stock {
    std::string onHand, count;
  };
  std::vector<Stock> stock;
};

TEST_F(ListWindowsProgram, ListFiguresAreTheRecordsFigures) {
  ASSERT_EQ(owingByName.size(), 7u) << "the sample's names";
  auto program = StartOnDocument();

  // The names list under All: Owing, the last column, as each name's record holds it.
  const std::string names = OpenList(*program, kNames);
  ASSERT_FALSE(names.empty());
  ASSERT_TRUE(ComesToShow(names, kNames.listLeft, int(owingByName.size())));
  Settled(names, "listwindows-names-owing");
  {
    WindowPicture picture(names);
    const std::vector<int> columns = Columns(picture, kNames.listLeft);
    ASSERT_FALSE(columns.empty());
    for (size_t row = 0; row < owingByName.size(); ++row)
      EXPECT_EQ(RowGlyphs(picture, int(row), columns.back(), picture.Width() - kScrollBarWidth),
                Glyphs(owingByName[row].text))
          << owingByName[row].code << " owes " << owingByName[row].text;
  }

  // CORA's window, its Balances tab: each transaction's Outstanding, the last column.
  ClickIn(names, 300, kRowsTop + 2 * kRowHeight + kRowHeight / 2, 0.3);
  ClickIn(names, 300, kRowsTop + 2 * kRowHeight + kRowHeight / 2, 0.1);
  RunProgram({"xdotool", "click", "1"});
  const std::string cora = WindowOf(*program, "^\\*?Name( .*)?$", 30);
  ASSERT_FALSE(cora.empty()) << "a double-click on CORA opened no window";
  ClickIn(cora, 251, 115, 0.3);  // the Balances tab
  constexpr int kBalancesLeft = 336, kBalancesRowsTop = 186;
  Settled(cora, "listwindows-name-balances");
  {
    WindowPicture picture(cora);
    // Reference | Type | Date | Description | Gross | Outstanding
    const std::vector<int> columns = Columns(picture, kBalancesLeft + 2, kBalancesRowsTop);
    ASSERT_GE(columns.size(), 5u);
    const int outstanding = columns[4], end = columns.size() > 5 ? columns[5] : columns[4] + 110;
    ASSERT_FALSE(coraOutstanding.empty());
    for (size_t row = 0; row < coraOutstanding.size(); ++row)
      EXPECT_EQ(RowGlyphs(picture, int(row), outstanding, end, kBalancesRowsTop),
                Glyphs(coraOutstanding[row].text))
          << coraOutstanding[row].code << " outstanding " << coraOutstanding[row].text;
  }
  RunProgram({"xdotool", "key", "Escape"});
  ASSERT_TRUE(Gone(*program, "^\\*?Name( .*)?$"));

  // The products list: On Hand and Count, the fifth and sixth columns.
  const std::string products = OpenList(*program, kProducts);
  ASSERT_FALSE(products.empty());
  ASSERT_TRUE(ComesToShow(products, kProducts.listLeft, int(stock.size())));
  Settled(products, "listwindows-products-stock");
  {
    WindowPicture picture(products);
    const std::vector<int> columns = Columns(picture, kProducts.listLeft);
    ASSERT_GE(columns.size(), 6u);
    for (size_t row = 0; row < stock.size(); ++row) {
      EXPECT_EQ(RowGlyphs(picture, int(row), columns[3], columns[4]), Glyphs(stock[row].onHand)) << "row " << row;
      EXPECT_EQ(RowGlyphs(picture, int(row), columns[4], columns[5]), Glyphs(stock[row].count)) << "row " << row;
    }
  }
  Quit(program);
}

TEST_F(ListWindowsProgram, TextTypedInEveryListsSearchFieldShowsThereAndSearches) {
  auto program = StartOnDocument();
  for (const ListWindowCase* list : kLists) {
    SCOPED_TRACE(list->title);
    const std::string window = OpenList(*program, *list);
    ASSERT_FALSE(window.empty());
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    ClickIn(window, width - kFieldFromRight, (kFieldTop + kFieldBottom) / 2, 0.3);
    RunProgram({"xdotool", "type", "--delay", "120", list->find});
    EXPECT_TRUE(ComesToShow(window, list->listLeft, 1)) << "the search for " << list->find << " did not find one row";
    Settled(window, std::string(list->shot) + "-search");
    WindowPicture picture(window);
    // Its letters (two may touch), and the caret after them.
    EXPECT_GE(GlyphsIn(picture, width - kFieldTextLeft, kFieldTop + 4, width - kFieldTextRight, kFieldBottom - 4),
              Glyphs(list->find) - 1)
        << "the field does not show what was typed";
  }
  Quit(program);
}

TEST_F(ListWindowsProgram, ShowRelatedOpensFromEveryListOfATableWithRelatedTables) {
  auto program = StartOnDocument();
  for (const ListWindowCase* list : kLists) {
    SCOPED_TRACE(list->title);
    const std::string window = OpenList(*program, *list);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(ComesToShow(window, list->listLeft, RowsShown(WindowPicture(window), list->listLeft)));
    ClickIn(window, list->listLeft + 60, kRowsTop + kRowHeight / 2, 0.5);
    // The Related tool, the seventh of the toolbar.
    ClickIn(window, list->listLeft + 344, kToolY, 0);
    const std::string related = WindowOf(*program, "^Show Related$", 20);
    if (related.empty()) Shot(window, std::string(list->shot) + "-no-related");
    ASSERT_FALSE(related.empty()) << "the Related tool opened nothing";
    Settled(related, std::string(list->shot) + "-related");
    RunProgram({"xdotool", "key", "Escape"});
    EXPECT_TRUE(Gone(*program, "^Show Related$"));
  }
  Quit(program);
}

TEST_F(ListWindowsProgram, TheSamplesListsShowTheirTextsWholeAtTheDefaultWidths) {
  auto program = StartOnDocument();
  for (const ListWindowCase* list : kLists) {
    SCOPED_TRACE(list->title);
    const std::string window = OpenList(*program, *list);
    ASSERT_FALSE(window.empty());
    for (int view : list->views) {
      SCOPED_TRACE("the sidebar's row at " + std::to_string(view));
      ClickIn(window, 90, view, 0.8);
      Settled(window, std::string(list->shot) + "-whole-" + std::to_string(view));
      WindowPicture picture(window);
      std::vector<int> edges = Columns(picture, list->listLeft);
      edges.insert(edges.begin(), list->listLeft);
      edges.push_back(picture.Width() - kScrollBarWidth);
      for (int row = 0; row < 25; ++row)
        for (size_t column = 0; column + 1 < edges.size(); ++column)
          EXPECT_FALSE(qs_gui::ShowsEllipsis(DarknessOf(picture), edges[column] + 1, kRowsTop + row * kRowHeight + 1,
                                             edges[column + 1], kRowsTop + (row + 1) * kRowHeight))
              << "row " << row << ", column " << column << " is cut short";
    }
  }
  Quit(program);
}

TEST_F(ListWindowsProgram, TheMessagesOfTheDayDestroyedFromOutsideOpenAgain) {
  auto program = StartOnDocument();
  const auto open = [&] {
    std::string window;
    for (int attempt = 0; attempt < 3 && window.empty(); ++attempt) {
      auto command = Start({"--command", "2002"});
      window = WindowOf(*program, "^Messages for ", 20);
      command->Wait(30);
    }
    return window;
  };
  const std::string messages = open();
  ASSERT_FALSE(messages.empty()) << "the messages of the day did not open";
  Settled(messages, "listwindows-messages");
  // A window manager's kill: the window destroyed by another client.
  EXPECT_EQ(RunProgram({"xdotool", "windowclose", messages}), 0);
  ASSERT_TRUE(Gone(*program, "^Messages for "));
  const std::string again = open();
  ASSERT_FALSE(again.empty()) << "the messages of the day did not open again";
  // The arrow keys move it a day on, as it shows the messages of that day.
  RunProgram({"xdotool", "windowfocus", "--sync", again});
  RunProgram({"xdotool", "key", "Right"});
  Settled(again, "listwindows-messages-again");
  EXPECT_FALSE(program->Ended()) << "the program ended";
  Quit(program);
}

// File > Import > Load Bank Statement... while the transactions list shows its payments:
// the accounts for the lines typed, Load of a statement of a deposit and a payment, Import;
// the list shows the payment imported.
TEST_F(ListWindowsProgram, ImportedPaymentsShowInTheOpenTransactionsList) {
  const std::string statement = home_ + "/statement.qif";
  ASSERT_TRUE(g_file_set_contents(statement.c_str(),
                                  "!Type:Bank\nD2026-08-10\nT250.00\nNST1\nPCora's Cafe\nMWidget order\n^\n"
                                  "D2026-08-11\nT-80.00\nNST2\nPPort Power\nMPower, this month\n^\n",
                                  -1, nullptr));
  auto program = StartOnDocument();
  const std::string list = OpenList(*program, kTransactions);
  ASSERT_FALSE(list.empty());
  constexpr int kPaymentsRowY = 113;
  ClickIn(list, 90, kPaymentsRowY, 0.8);
  const int payments = RowsShown(WindowPicture(list), kTransactions.listLeft);
  ASSERT_GT(payments, 0);

  std::string window;
  for (int attempt = 0; attempt < 3 && window.empty(); ++attempt) {
    auto command = Start({"--command", "6411"});
    window = WindowOf(*program, "^Load Bank Statement$", 20);
    command->Wait(30);
  }
  ASSERT_FALSE(window.empty()) << "no import window";
  qs_gui::SpinFor(2);
  // The receipts and payments accounts, each left by Tab, which checks it.
  constexpr int kReceiptsX = 184, kPaymentsX = 684, kAccountsY = 80, kLoadX = 854, kLoadY = 48;
  for (const auto& [atX, code] : {std::pair<int, const char*>{kReceiptsX, "4000"}, {kPaymentsX, "6100"}}) {
    ClickIn(window, atX, kAccountsY, 0.3);
    RunProgram({"xdotool", "key", "ctrl+a"});
    RunProgram({"xdotool", "type", "--delay", "60", code});
    RunProgram({"xdotool", "key", "Tab"});
    qs_gui::SpinFor(0.5);
  }
  // Load asks for the statement file: its path typed into the chooser.
  ClickIn(window, kLoadX, kLoadY, 1.5);
  RunProgram({"xdotool", "key", "ctrl+l"});
  qs_gui::SpinFor(0.5);
  RunProgram({"xdotool", "type", "--delay", "30", statement});
  qs_gui::SpinFor(1);  // the location's completion settles
  RunProgram({"xdotool", "key", "Return"});
  qs_gui::SpinFor(1);
  if (!ShownWindow("^(Open|Choose|Select|Load).*[^t]$").empty()) RunProgram({"xdotool", "key", "Return"});
  qs_gui::SpinFor(1.5);
  Settled(window, "listwindows-statement");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
  ClickIn(window, width - 66, height - 29, 0);  // Import
  ASSERT_TRUE(Closes(*program, "^Load Bank Statement$")) << "Import left the window open\n" << LogText();
  // The Import's summary, closed by its default button.
  std::string summary;
  SpinUntil([&] { return !(summary = Alert(*program)).empty(); }, 20);
  ASSERT_FALSE(summary.empty()) << "the Import ended without its summary";
  RunProgram({"xdotool", "windowfocus", "--sync", summary});
  RunProgram({"xdotool", "key", "Return"});
  EXPECT_TRUE(SpinUntil([&] { return Alert(*program).empty(); }, 20)) << "the summary stayed up";
  EXPECT_TRUE(SpinUntil(
      [&] {
        g_usleep(100'000);
        return RowsShown(WindowPicture(list), kTransactions.listLeft) > payments;
      },
      10))
      << "the payments imported are not listed";
  Settled(list, "listwindows-transactions-imported");
  Quit(program);
}

}  // namespace listwindows_program
}  // namespace qs_program
