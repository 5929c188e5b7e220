// Modal windows in the real program over the sample company: while one is up, the windows
// behind it take no clicks, keys or menu commands, and the keyboard reaches the menu bar
// (F10, Alt and a title's letter). Pictures of each step land in the build folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/transactions/trnform_program.h"

namespace qs_program {
namespace modality_program {

using namespace trnform_program;

constexpr char kNavigator[] = "^Dova Widgets$";
constexpr char kNamesList[] = "^Names$";
// Lists > Names; Lists > Tax Rates… (its fourteenth row, below one rule); Edit > Replace…
// (Edit's tenth row, below one rule).
constexpr int kNamesItemY = 99, kTaxRatesItemY = 339;
// Command > New Transaction, its first row.
constexpr int kCommandMenuX = 248, kNewTransactionItemY = 41;
constexpr int kEditMenuX = 140, kReplaceItemY = 240;
// The names list: its first row and the heading of its first column, in the content.
constexpr int kNamesRowX = 450, kNamesFirstRowY = 86, kHeadingX = 260, kHeadingY = 70;
// The account chooser (form 13223): its rows from the window's top; 5000 is the 13th.
constexpr int kChooserRowX = 60, kChooserFirstRowY = 86, kChooserRowHeight = 15, kChooserCostOfSalesRow = 12;
// The entry window's grid: its description, net and tax code cells.
constexpr int kDescriptionLeft = 195, kDescriptionRight = 500, kNetLeft = 506, kNetRight = 580;
constexpr int kTaxCodeLeft = 586, kTaxCodeRight = 612;
// The entry window's OK, in its content.
constexpr int kEntryOKX = 755, kEntryOKY = 536;
// The find dialog in its replace mode (form 15520).
constexpr char kReplaceDialog[] = "^(Find|Replace)";
// The tax code list (form 9246), run modally.
constexpr char kTaxRates[] = "^Tax Rates$";
// File > Bank Transfer File…'s dialog (form 15447).
constexpr char kBankTransferDialog[] = "^Electronic Payments$";

class ModalityProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    SteadyCaret();
  }
  // Lists > Names from the navigator, its first row highlighted: the list, or empty.
  std::string NamesWithARow(Program& program) {
    const std::string navigator = WindowOf(program, kNavigator);
    if (navigator.empty()) return {};
    const std::string names =
        WindowFromMenu(program, navigator, kListsMenuX, kNamesItemY, kNamesList, nullptr, "modality-no-names");
    if (names.empty()) return {};
    ClickContent(names, kNamesRowX, kNamesFirstRowY);
    qs_gui::SpinFor(0.5);
    return names;
  }
  // Keys typed with the window given the keyboard focus, as far as the program lets it have
  // it: a window behind a modal one gives it back at once.
  static void KeysAimedAt(const std::string& window, const std::vector<std::string>& keys) {
    RunProgram({"xdotool", "windowfocus", window});
    qs_gui::SpinFor(0.3);
    std::vector<std::string> words = {"xdotool", "key", "--delay", "60"};
    words.insert(words.end(), keys.begin(), keys.end());
    RunProgram(words);
  }
  // A click at a point of the window's content without a focus change first.
  static void ClickAimedAt(const std::string& window, int atX, int atY) {
    int x = 0, y = 0;
    ASSERT_TRUE(ContentOrigin(window, x, y));
    ClickScreen(x + atX, y + atY);
  }
  // The window that has the keyboard focus, as xdotool names it.
  static std::string Focused() {
    std::string focused;
    RunProgram({"xdotool", "getwindowfocus"}, &focused);
    return Lines(focused).empty() ? std::string() : Lines(focused)[0];
  }
  // A window of the program that is none of those given, once one is up (empty after the
  // seconds).
  static std::string NewWindow(Program& program, const std::vector<std::string>& known,
                               double seconds = kLoadedSeconds, int minHeight = 100) {
    std::string found;
    SpinUntil(
        [&] {
          for (const std::string& window : Lines(SearchWindows({"--onlyvisible", "--pid", program.Pid()}))) {
            int x = 0, y = 0, width = 0, height = 0;
            if (std::find(known.begin(), known.end(), window) == known.end() &&
                WindowGeometry(window, x, y, width, height) && width > 100 && height > minHeight)
              found = window;
          }
          if (found.empty()) g_usleep(100'000);
          return !found.empty();
        },
        seconds);
    return found;
  }
  // How many windows of that title the program shows.
  static int Shown(Program& program, const char* title) {
    int count = 0;
    const std::regex pattern(title);
    for (const std::string& window : Lines(SearchWindows({"--onlyvisible", "--pid", program.Pid()})))
      count += std::regex_search(TitleOf(window), pattern);
    return count;
  }
  // A new purchase invoice whose first line's account is chosen from the chooser by a
  // double click on the row of 5000: the entry, or empty. The windows before the chooser
  // opened go into before. Unless asked to wait, the entry comes back as soon as the
  // chooser is clicked.
  std::string PurchaseWithAChosenAccount(Program& program, std::vector<std::string>& before, bool waitGone = true) {
    const std::string purchase = NewOnTab(program, kPurchaseInvoicesRow, kPurchaseInvoices);
    if (purchase.empty()) return {};
    // A code of no account and Tab: the chooser.
    before = Lines(SearchWindows({"--onlyvisible", "--pid", program.Pid()}));
    ClickContent(purchase, kFirstCellX, kFirstLineY);
    RunProgram({"xdotool", "type", "--delay", "60", "9"});
    Keys(purchase, {"Tab"});
    const std::string chooser = NewWindow(program, before);
    EXPECT_FALSE(chooser.empty()) << "a code of no account opened no chooser";
    if (chooser.empty() || !Drawn(chooser)) return {};
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(chooser, x, y, width, height)) return {};
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kChooserRowX),
                std::to_string(y + kChooserFirstRowY + kChooserCostOfSalesRow * kChooserRowHeight)});
    RunProgram({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
    if (!waitGone) return purchase;
    const bool gone = SpinUntil([&] { return !WindowGeometry(chooser, x, y, width, height); }, kLoadedSeconds);
    EXPECT_TRUE(gone) << "the double click left the chooser up";
    return gone ? purchase : std::string();
  }
  // The description, Tab, the amount, Tab typed after the chooser gave the line its
  // account (once it went, or at once): each lands in its own cell and no window opens.
  void TypeOnAfterTheChooser(bool waitGone, const char* shot) {
    auto program = StartOnDocument();
    std::vector<std::string> before;
    const std::string purchase = PurchaseWithAChosenAccount(*program, before, waitGone);
    ASSERT_FALSE(purchase.empty()) << ShownTitles();
    if (waitGone) qs_gui::SpinFor(1);
    RunProgram({"xdotool", "type", "--delay", "60", "Office chairs"});
    RunProgram({"xdotool", "key", "Tab"});
    RunProgram({"xdotool", "type", "--delay", "60", "100"});
    RunProgram({"xdotool", "key", "Tab"});
    qs_gui::SpinFor(1);
    ShotOf(purchase, shot);
    EXPECT_TRUE(NewWindow(*program, before, 1).empty()) << "a window opened over the entry";
    // The tax code cell keeps the account's one letter.
    const int top = kFirstLineY - kLineHeight / 2 + 2, bottom = kFirstLineY + kLineHeight / 2 - 2;
    EXPECT_GT(Ink(purchase, kDescriptionLeft, top, kDescriptionRight, bottom), 40) << "the description stayed empty";
    EXPECT_GT(Ink(purchase, kNetLeft, top, kNetRight, bottom), 20) << "the net amount is empty";
    EXPECT_LT(Ink(purchase, kTaxCodeLeft, top, kTaxCodeRight, bottom), 40) << "the amount went into the tax code";
    // The program is ended with the test: the entry holds an invoice nobody saves.
  }
};

TEST_F(ModalityProgram, TheWindowsBehindAModalDialogTakeNoInputUntilItEnds) {
  auto program = StartOnDocument();
  const std::string names = NamesWithARow(*program);
  ASSERT_FALSE(names.empty()) << "no names list: " << ShownTitles();
  const std::string replace = WindowFromMenu(*program, names, kEditMenuX, kReplaceItemY, kReplaceDialog,
                                             "modality-edit-menu", "modality-no-replace");
  ASSERT_FALSE(replace.empty()) << "Edit > Replace… opened nothing: " << ShownTitles();
  ASSERT_TRUE(Drawn(replace));
  ASSERT_TRUE(Drawn(names));
  const std::string before = WindowPixels(names);
  ShotOf(names, "modality-names-before");

  // A click on a heading, Ctrl+W and a menu title, each aimed at the list behind.
  ClickAimedAt(names, kHeadingX, kHeadingY);
  qs_gui::SpinFor(1);
  ShotOf(names, "modality-names-clicked");
  EXPECT_TRUE(WindowPixels(names) == before) << "a heading's click changed the list behind the dialog";
  KeysAimedAt(names, {"ctrl+w"});
  qs_gui::SpinFor(1);
  EXPECT_EQ(Shown(*program, kNamesList), 1) << "Ctrl+W closed the list behind the dialog";
  EXPECT_EQ(Focused(), replace) << "the list behind the dialog kept the keyboard";
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(names, x, y, width, height));
  ClickScreen(x + kListsMenuX, y + 12);
  EXPECT_FALSE(MenuComesUp(*program)) << "the list's menu bar opened behind the dialog";
  if (!MenuUp(*program).empty()) {
    ClickScreen(x + kListsMenuX + 40, y + kNamesItemY);  // Lists > Names
    qs_gui::SpinFor(1);
  }
  EXPECT_EQ(Shown(*program, kNamesList), 1) << "a second names list opened behind the dialog";
  EXPECT_EQ(Focused(), replace) << "the menu bar behind the dialog took the keyboard";
  EXPECT_FALSE(ShownWindow(kReplaceDialog).empty()) << "the dialog went";
  ScreenshotOf("modality-replace-over-names", 0, 0, 1280, 800);

  // Cancelled, the dialog lets the list have its keys again.
  Keys(replace, {"Escape"});
  ASSERT_TRUE(SpinUntil([&] { return ShownWindow(kReplaceDialog).empty(); }, kLoadedSeconds))
      << "Escape left the dialog up";
  qs_gui::SpinFor(0.5);
  Keys(names, {"ctrl+w"});
  EXPECT_TRUE(SpinUntil([&] { return Shown(*program, kNamesList) == 0; }, kLoadedSeconds))
      << "Ctrl+W did not close the list once the dialog went";
  Quit(program);
}

TEST_F(ModalityProgram, TheMenuBarOpensFromTheKeyboard) {
  auto program = StartOnDocument();
  const std::string navigator = WindowOf(*program, kNavigator);
  ASSERT_FALSE(navigator.empty());
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(navigator, x, y, width, height));

  // F10 opens the bar's first menu; Escape twice puts it away and leaves the bar.
  Keys(navigator, {"F10"});
  ASSERT_TRUE(MenuComesUp(*program)) << "F10 opened no menu";
  ScreenshotOf("modality-f10-menu", x, y, 500, 400);
  Keys(navigator, {"Escape", "Escape"});
  EXPECT_TRUE(MenuGone(*program)) << "Escape left the menu up";

  // Alt+L opens Lists, its first item lit: Down twice and Return choose Names.
  Keys(navigator, {"alt+l"});
  ASSERT_TRUE(MenuComesUp(*program)) << "Alt+L opened no menu";
  qs_gui::SpinFor(0.3);
  ScreenshotOf("modality-alt-lists-menu", x, y, 500, 400);
  Keys(navigator, {"Down", "Down", "Return"});
  EXPECT_FALSE(WindowOf(*program, kNamesList, 20).empty()) << "Alt+L, Down, Down, Return opened no names list";
  Quit(program);
}

TEST_F(ModalityProgram, TypingGoesOnInTheNextCellOnceAnAccountIsChosenFromTheChooser) {
  TypeOnAfterTheChooser(true, "modality-purchase-after-chooser");
}

// As a quick user goes on: the keys come while the chooser is still going away.
TEST_F(ModalityProgram, TypingRightAfterTheDoubleClickGoesOnInTheNextCell) {
  TypeOnAfterTheChooser(false, "modality-purchase-typed-at-once");
}

TEST_F(ModalityProgram, TheEntryTakesItsKeyEquivalentsAgainOnceTheChooserCloses) {
  auto program = StartOnDocument();
  std::vector<std::string> before;
  const std::string purchase = PurchaseWithAChosenAccount(*program, before);
  ASSERT_FALSE(purchase.empty()) << ShownTitles();
  qs_gui::SpinFor(1);
  // Ctrl+W reaches the entry, which asks in a sheet (a short window) about the line it holds.
  RunProgram({"xdotool", "key", "ctrl+w"});
  const bool answered = !NewWindow(*program, before, kLoadedSeconds, 40).empty();
  ScreenshotOf("modality-ctrl-w-after-chooser", 0, 0, 1280, 800);
  EXPECT_TRUE(answered) << "Ctrl+W did nothing in the entry once the chooser went";
}

// OK over a line whose tax code is of no rate: the entry asks about what it holds, and the
// tax code's own chooser never opens over the question, nor while it is up.
TEST_F(ModalityProgram, NoChooserOpensOverTheQuestionOKAsks) {
  auto program = StartOnDocument();
  const std::string purchase = NewOnTab(*program, kPurchaseInvoicesRow, kPurchaseInvoices);
  ASSERT_FALSE(purchase.empty()) << ShownTitles();
  ASSERT_TRUE(GridDrawn(purchase));
  ClickContent(purchase, kNameX, kNameY);
  RunProgram({"xdotool", "type", "--delay", "60", "BOLT"});
  Keys(purchase, {"Tab"});
  qs_gui::SpinFor(1);
  ClickContent(purchase, kDescriptionX, kDescriptionY);
  qs_gui::SpinFor(0.5);
  const std::vector<std::string> before = Lines(SearchWindows({"--onlyvisible", "--pid", program->Pid()}));
  ClickContent(purchase, kFirstCellX, kFirstLineY);
  qs_gui::SpinFor(0.5);
  RunProgram({"xdotool", "type", "--delay", "60", "5000"});
  RunProgram({"xdotool", "key", "Tab"});
  RunProgram({"xdotool", "type", "--delay", "60", "Office chairs"});
  RunProgram({"xdotool", "key", "Tab"});
  RunProgram({"xdotool", "type", "--delay", "60", "100"});
  RunProgram({"xdotool", "key", "Tab"});
  qs_gui::SpinFor(0.5);
  TypeInCell(purchase, "QQ");
  ShotOf(purchase, "modality-unknown-tax-code");
  ClickContent(purchase, kEntryOKX, kEntryOKY);
  // Whatever comes first, a question or the chooser, comes alone.
  const std::string first = NewWindow(*program, before);
  ASSERT_FALSE(first.empty()) << "OK over an unknown tax code showed nothing";
  qs_gui::SpinFor(1.5);
  ScreenshotOf("modality-ok-over-unknown-tax-code", 0, 0, 1280, 800);
  std::vector<std::string> up = before;
  up.push_back(first);
  const std::string second = NewWindow(*program, up, 1);
  EXPECT_TRUE(second.empty()) << "\"" << TitleOf(second) << "\" opened over \"" << TitleOf(first) << "\"";
  // The program is ended with the test: the entry holds an invoice nobody saves.
}

// File > Bank Transfer File… over a posted payment: Escape is the dialog's Cancel, and
// leaves nothing behind it, no file asked for and the payment as it was.
TEST_F(ModalityProgram, EscapeCancelsTheBankTransferDialog) {
  auto program = StartOnDocument();
  const std::string list = ListOnTab(*program, kPaymentsRow, kPayments);
  ASSERT_FALSE(list.empty()) << ShownTitles();
  ClickContent(list, kListX, kFirstRowY);
  qs_gui::SpinFor(0.5);
  const std::string rows = WindowPixels(list);
  const std::vector<std::string> before = Lines(SearchWindows({"--onlyvisible", "--pid", program->Pid()}));
  std::string dialog;
  for (int attempt = 0; attempt < 3 && dialog.empty(); ++attempt) {
    Keys(list, {"alt+f"});
    ASSERT_TRUE(MenuComesUp(*program)) << "Alt+F opened no File menu";
    const std::string menu = MenuUp(*program);
    if (attempt == 0) ScreenshotOf("modality-file-menu", 0, 0, 1280, 800);
    ASSERT_TRUE(ChooseInMenu(menu, {"Up"})) << "Up lit no item of the File menu";  // its last
    dialog = WindowOf(*program, kBankTransferDialog);
  }
  ASSERT_FALSE(dialog.empty()) << "Bank Transfer File… opened no dialog: " << ShownTitles();
  ASSERT_TRUE(Drawn(dialog));
  ShotOf(dialog, "modality-bank-transfer");
  Keys(dialog, {"Escape"});
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow(kBankTransferDialog).empty(); }, kLoadedSeconds))
      << "Escape left the dialog up";
  EXPECT_TRUE(NoAlert(*program, 2)) << "Escape asked something";
  EXPECT_TRUE(NewWindow(*program, before, 1).empty()) << "a window opened after Escape";
  ScreenshotOf("modality-bank-transfer-escaped", 0, 0, 1280, 800);
  ClickContent(list, kListX, kFirstRowY);
  qs_gui::SpinFor(0.5);
  EXPECT_TRUE(WindowPixels(list) == rows) << "the payments changed";
  Quit(program);
}

TEST_F(ModalityProgram, EscapeClosesAPostedTransactionShownReadOnly) {
  auto program = StartOnDocument();
  const std::string list = ListOnTab(*program, kPurchaseInvoicesRow, kPurchaseInvoices);
  ASSERT_FALSE(list.empty());
  const std::string invoice = OpenRow(*program, list, 0);
  ASSERT_FALSE(invoice.empty()) << ShownTitles();
  ASSERT_TRUE(Drawn(invoice));
  ShotOf(invoice, "modality-posted-invoice");
  Keys(invoice, {"Escape"});
  int x = 0, y = 0, width = 0, height = 0;
  EXPECT_TRUE(SpinUntil([&] { return !WindowGeometry(invoice, x, y, width, height); }, kLoadedSeconds))
      << "Escape left the posted invoice up";
  ScreenshotOf("modality-escape-posted", 0, 0, 1280, 800);
  Quit(program);
}


TEST_F(ModalityProgram, NothingOpensBehindTheModalTaxRatesListUntilItEnds) {
  auto program = StartOnDocument();
  const std::string list = ListOnTab(*program, kPaymentsRow, kPayments);
  ASSERT_FALSE(list.empty());
  ClickContent(list, kListX, kFirstRowY);
  // Lists > Tax Rates… from the transactions list's own menu bar: the list lies right behind.
  const std::string rates =
      WindowFromMenu(*program, list, kListsMenuX, kTaxRatesItemY, kTaxRates, "modality-lists-menu", "modality-no-tax-rates");
  ASSERT_FALSE(rates.empty()) << "Lists > Tax Rates… opened nothing: " << ShownTitles();
  ASSERT_TRUE(Drawn(rates));
  const std::vector<std::string> up = Lines(SearchWindows({"--onlyvisible", "--pid", program->Pid()}));
  const auto nothingNew = [&](const char* what) {
    qs_gui::SpinFor(0.5);
    const std::string shown = NewWindow(*program, up, 1.5, 40);
    if (!shown.empty()) {
      ScreenshotOf((std::string("modality-tax-rates-") + what).c_str(), 0, 0, 1280, 800);
      ADD_FAILURE() << what << " opened " << TitleOf(shown) << " behind the tax rates";
      RunProgram({"xdotool", "windowfocus", "--sync", shown});
      RunProgram({"xdotool", "key", "Escape"});
    }
    EXPECT_FALSE(ShownWindow(kTaxRates).empty()) << what << " ended the tax rates";
    EXPECT_EQ(Focused(), rates) << what << " took the keyboard from the tax rates";
  };

  // The list's New tool, a double click on its payment, its sidebar.
  ClickAimedAt(list, kNewToolX, kNewToolY);
  nothingNew("new-tool");
  int x = 0, y = 0;
  ASSERT_TRUE(ContentOrigin(list, x, y));
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kListX), std::to_string(y + kFirstRowY)});
  RunProgram({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
  nothingNew("double-click");
  // Command > New Transaction from the list's menu bar, with the mouse and from the keyboard.
  int width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(list, x, y, width, height));
  ClickScreen(x + kCommandMenuX, y + 12);
  EXPECT_FALSE(MenuComesUp(*program)) << "the list's menu bar opened behind the tax rates";
  if (!MenuUp(*program).empty()) ClickScreen(x + kCommandMenuX + 40, y + kNewTransactionItemY);
  nothingNew("command-menu");
  KeysAimedAt(list, {"alt+c"});
  EXPECT_FALSE(MenuComesUp(*program)) << "Alt+C opened the list's Command menu behind the tax rates";
  if (!MenuUp(*program).empty()) RunProgram({"xdotool", "key", "Return"});
  nothingNew("alt-c");
  // Key equivalents aimed at the list and the navigator: Ctrl+N a new document, Ctrl+O a
  // document, Ctrl+W closes the window. (Keys the focus gives to the tax rates are theirs:
  // Return would be their OK.)
  const std::string navigator = WindowOf(*program, kNavigator);
  for (const std::string& behind : {list, navigator})
    for (const char* key : {"ctrl+n", "ctrl+o", "ctrl+w"}) {
      KeysAimedAt(behind, {key});
      nothingNew(key);
    }
  EXPECT_EQ(Shown(*program, "^Transactions for "), 1) << "the list behind the tax rates went";
  EXPECT_EQ(Shown(*program, kNavigator), 1) << "the navigator behind the tax rates went";
  ScreenshotOf("modality-tax-rates-over-list", 0, 0, 1280, 800);

  // Cancelled, the list's New opens a payment.
  Keys(rates, {"Escape"});
  ASSERT_TRUE(SpinUntil([&] { return ShownWindow(kTaxRates).empty(); }, kLoadedSeconds)) << "Escape left the tax rates up";
  qs_gui::SpinFor(0.5);
  const std::string payment = NewFromList(*program, list);
  ASSERT_FALSE(payment.empty()) << "New opened no payment once the tax rates went";
  EXPECT_EQ(TitleBecomes(payment, "*Payment"), "*Payment");
  ShotOf(payment, "modality-payment-after-tax-rates");
  EXPECT_TRUE(CloseUntouched(*program, payment));
  Quit(program);
}

}  // namespace modality_program
}  // namespace qs_program
