// The account window in the real program over the sample company, opened as a user meets
// it before the accounts list: a journal's account cell given a code no account has, New
// in the list of accounts the check offers, and the window on the fly. A code typed with a
// blank shows "_"; a description, Expense from the type menu, OK: the cell takes the new
// code. A second new account is made a bank account on its Bank tab, its cheque numbers
// padded to six digits. Every tab is pictured. Quit, and the document read afterwards holds
// both accounts as typed.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "gui/transactions/trnform_program.h"
#include "model/ledgers/accounts.h"
#include "posting/oracles.h"

namespace qs_program {
namespace account_program {

using namespace trnform_program;

// The choice list of accounts (form 13223) and the account window (form 3114): dialogs
// without a menu bar, their items where the forms put them.
constexpr char kChoiceWindow[] = "^Accounts?$";
constexpr char kAccountWindow[] = "^\\*?(New Account|Account [^ ]+)$";
// The list's New… button.
constexpr int kNewButtonX = 70, kNewButtonFromFoot = 27;
constexpr int kCodeX = 190, kCodeY = 25, kDescriptionX = 360, kDescriptionY = 55;
constexpr int kTypeX = 270, kTypeY = 85;
constexpr int kTabY = 121;
constexpr int kTabX[] = {0, 42, 111, 191, 288};
constexpr int kOKX = 545, kOKY = 431;
constexpr int kEditChequesX = 100, kEditChequesY = 156;
constexpr int kPrintedX = 260, kPrintedY = 281, kPrintedDigitsX = 410, kPrintedDigitsY = 281;

struct StoredAccount {
  bool found = false;
  std::string type, system, description, printed;
  int printedDigits = 0;
};

class AccountProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    AskNoBackupAtQuit();
  }

  static void ClickIn(const std::string& window, int atX, int atY) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(x + atX, y + atY);
  }
  static void Type(const std::string& text) { RunProgram({"xdotool", "type", "--delay", "60", text}); }
  // The field at the point: its text through Select All, Copy and the clipboard.
  static std::string FieldAt(const std::string& window, int atX, int atY) {
    ClickIn(window, atX, atY);
    return CopiedCell(window);
  }
  // After the new account is saved the check offers the list again with it highlighted:
  // OK takes it into the cell.
  void TakeNewAccount(Program& program) {
    const std::string choice = WindowOf(program, kChoiceWindow, 8);
    ASSERT_FALSE(choice.empty()) << "the list of accounts did not come back; the windows shown:\n" << ShownTitles();
    ShotOf(choice, "account-choice-list-after");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(choice, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", choice});
    ClickScreen(x + width - 56, y + height - kNewButtonFromFoot);
    EXPECT_TRUE(Gone(program, kChoiceWindow));
  }
  // A code no account has, typed into the journal's first account cell and left: the
  // account window that New in the offered list opens, or empty.
  std::string NewAccountFromJournal(Program& program, const std::string& journal, const std::string& code,
                                    const char* shot) {
    ClickContent(journal, kFirstCellX, kFirstLineY);
    Type(code);
    Keys(journal, {"Tab"});
    // The check offers the list of accounts, or with no account near the code goes
    // straight to a new one.
    std::string window = WindowOf(program, kAccountWindow, 2);
    if (window.empty()) {
      const std::string choice = WindowOf(program, kChoiceWindow, 4);
      if (choice.empty()) {
        ADD_FAILURE() << "no list of accounts; the windows shown:\n" << ShownTitles();
        return {};
      }
      if (shot) ShotOf(choice, shot);
      int x = 0, y = 0, width = 0, height = 0;
      if (!WindowGeometry(choice, x, y, width, height)) return {};
      RunProgram({"xdotool", "windowfocus", "--sync", choice});
      ClickScreen(x + kNewButtonX, y + height - kNewButtonFromFoot);
      window = WindowOf(program, kAccountWindow, 8);
    }
    if (window.empty()) ADD_FAILURE() << "no account window; the windows shown:\n" << ShownTitles();
    return window;
  }
  // The type menu's entry moved to by the arrow keys from the one shown.
  void ChooseType(Program& program, const std::string& window, const std::vector<std::string>& moves) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    const std::string menu = ClickForMenu(program, x + kTypeX, y + kTypeY);
    ASSERT_FALSE(menu.empty()) << "the type menu did not come up";
    ASSERT_TRUE(ChooseInMenu(menu, moves));
    ASSERT_TRUE(MenuGone(program));
  }
  void ShootTabs(const std::string& window, const std::string& prefix) {
    for (int tab = 1; tab <= 4; ++tab) {
      ClickIn(window, kTabX[tab], kTabY);
      qs_gui::SpinFor(0.6);
      ShotOf(window, (prefix + std::to_string(tab)).c_str());
    }
    ClickIn(window, kTabX[1], kTabY);
  }
  StoredAccount Stored(const std::string& code) {
    StoredAccount found;
    ReadStored(document_, [&] {
      qs_test::Walk<CAccount>(kAccountFile, [&](CAccount& a, CSelection&) {
        Str255 text;
        a.RCode(text);
        if (PToStd(text) != code) return;
        found.found = true;
        found.type = {char(a.RType() >> 8), char(a.RType() & 0xFF)};
        found.system = {char(a.RSystem() >> 8), char(a.RSystem() & 0xFF)};
        a.RDescription(text);
        found.description = PToStd(text);
        a.RPrintedChequeNumber(text);
        found.printed = PToStd(text);
        found.printedDigits = a.RPrintedChequeNumDigits();
      });
    });
    return found;
  }
};

TEST_F(AccountProgram, NewAccountsMadeOnTheFlyStandAfterTheProgramQuits) {
  auto program = StartOnDocument();
  const std::string journal = NewOnTab(*program, kJournalsRow, kJournals);
  ASSERT_FALSE(journal.empty());

  // An expense account: the blank typed in the code shows as "_".
  std::string window = NewAccountFromJournal(*program, journal, "77 1", "account-choice-list");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(Drawn(window));
  EXPECT_EQ(FieldAt(window, kCodeX, kCodeY), "77_1");
  ClickIn(window, kDescriptionX, kDescriptionY);
  Type("Travel and parking");
  ChooseType(*program, window, {"Down", "Down"});  // from Income to Expense
  ShootTabs(window, "account-expense-tab");
  ClickIn(window, kOKX, kOKY);
  if (!Gone(*program, kAccountWindow)) ScreenshotOf("account-expense-not-saved", 0, 0, 1280, 800);
  ASSERT_TRUE(Gone(*program, kAccountWindow)) << "OK left the account window open";
  TakeNewAccount(*program);
  CloseWithoutSaving(*program, journal);
  Quit(program);
  const StoredAccount expense = Stored("77_1");
  ASSERT_TRUE(expense.found) << LogText();
  EXPECT_EQ(expense.type, "EX");
  EXPECT_EQ(expense.system, "  ");
  EXPECT_EQ(expense.description, "Travel and parking");
}

TEST_F(AccountProgram, ABankAccountsChequeNumbersArePaddedAndStand) {
  auto program = StartOnDocument();
  const std::string journal = NewOnTab(*program, kJournalsRow, kJournals);
  ASSERT_FALSE(journal.empty());
  std::string window;

  // A bank account: Bank from the type menu shows its tab; cheque numbers padded to six.
  window = NewAccountFromJournal(*program, journal, "1090", nullptr);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(Drawn(window));
  ClickIn(window, kDescriptionX, kDescriptionY);
  Type("Petty cash");
  // Income to Bank: the nine plain types, the line, five system types, Bank.
  ChooseType(*program, window, std::vector<std::string>(15, "Down"));
  ClickIn(window, kEditChequesX, kEditChequesY);
  ClickIn(window, kPrintedX, kPrintedY);
  Type("42");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
  const std::string digits = ClickForMenu(*program, x + kPrintedDigitsX, y + kPrintedDigitsY);
  ASSERT_FALSE(digits.empty()) << "the digits menu did not come up";
  ASSERT_TRUE(ChooseInMenu(digits, {"Down", "Down", "Down", "Down"}));  // 6 digits
  EXPECT_EQ(FieldAt(window, kPrintedX, kPrintedY), "000042");
  ShootTabs(window, "account-bank-tab");
  ClickIn(window, kOKX, kOKY);
  ASSERT_TRUE(Gone(*program, kAccountWindow)) << "OK left the bank account window open";
  TakeNewAccount(*program);

  CloseWithoutSaving(*program, journal);
  Quit(program);

  const StoredAccount bank = Stored("1090");
  ASSERT_TRUE(bank.found);
  EXPECT_EQ(bank.system, "BK");
  EXPECT_EQ(bank.printed, "000042");
  EXPECT_EQ(bank.printedDigits, 4);
}

}  // namespace account_program
}  // namespace qs_program
