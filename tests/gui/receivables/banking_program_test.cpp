// Banking and the start of a bank reconciliation in the real program over a generated book
// saved as a document, with receipts of 100.00 (a cheque) and 50.00 (cash) held in the
// "Receipts-for Banking" account 1090 and finalised statements 1 to 3 of the bank 1000
// (each with bank lines reconciled on it), driven as a user drives them. Command > Banking...: 20.00 of the cash kept back, a fee of
// 2.50 to 6200, Bank, the confirmation's OK: the journal is posted and the receipts banked.
// Command > Bank Reconciliation...: Reconcile saves the current statement (4) with the
// closing balance typed; opened again, Load Old... offers the finalised statements and shows
// the one chosen (2), and Clear in its pop-up, after the question, makes statement 2 current
// again, the later ones gone and their lines no longer reconciled. The document read after
// the program quit holds all of it, its books sound.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "gui/transactions/trnform_program.h"
#include "model/business/bankrec.h"
#include "model/ledgers/periods.h"
#include "model/records/subfile.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "platform/mactypes.h"
#include "posting/bookgenerator.h"
#include "posting/checks/doclog.h"
#include "posting/engine/posting.h"
#include "posting/oracles.h"
#include "receivables/banking/bankrecs.h"
#include "receivables/banking_book.h"
#include "schema/schema.h"

namespace qs_program {
namespace banking_program {

using namespace trnform_program;

constexpr char kNavigator[] = "^Generated Books$";
constexpr char kBankingWindow[] = "^Banking$";
constexpr char kConfirmWindow[] = "^Confirm Banking$";
constexpr char kPreRecWindow[] = "^Bank Reconciliation$";
constexpr char kRecWindow[] = "^Reconcile Bank Account$";
// The navigator's Command menu and its items, from the window's top left.
constexpr int kCommandMenuX = 248, kBankRecItemY = 113, kBankingItemY = 185;
// Places in the banking window (its form's items), which keep their distance from its foot:
// the two check boxes, the Bank button.
constexpr int kTransferCashX = 30, kTransferCashFromFoot = 168, kFeesX = 30, kFeesFromFoot = 136, kBankX = 660,
              kBankFromFoot = 25;
// Places in the reconciliation's window: the closing balance, Load Old..., Reconcile..., the
// old statement's pop-up.
constexpr int kClosingX = 210, kClosingY = 179, kLoadOldX = 76, kReconcileX = 428, kButtonsY = 273, kClearX = 317,
              kClearY = 233;
// Its pop-up of two items and a line is smaller than the menu bar's menus.
constexpr int kPopUpLeastHeight = 40;

struct StoredBanking {
  int journals = 0;
  bool posted = false;
  std::map<std::string, double> lines;  // account: debit less credit
  int banked = 0;                       // receipts naming 1000 and the journal
};

struct StoredStatement {
  uint32_t sequence = 0;
  int16_t number = 0;
  double closing = 0;
  bool current = false;
};

class BankingProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    document_ = home_ + "/Generated Books.quillstack";
    AskNoBackupAtQuit();
    MakeDocument(document_, [&] {
      gPeriods.Data()->OpenCount = 1;
      CSession::WriteGlobals(kPeriodsArea);
      qs_test::BookOptions options;
      options.transactions = 10;
      options.names = 3;
      qs_test::Book book = qs_test::GenerateBook(options);
      CSelection* all = CSelection::New(kTransactionFile, "");
      all->AllRecords();
      EXPECT_TRUE(PostTransactions(all, 0, -1));
      all->Dispose();
      qs_test::AddBankingBook(&book);
      qs_test::AddHeldReceipt("R1", 100, 2, "Acme Ltd", "", "CHQ 881");
      qs_test::AddHeldReceipt("R2", 50, 1, "Till");
      std::vector<uint32_t> finalised;
      for (int16_t n = 1; n <= 3; ++n) {
        tReconPB block;
        StdToP("1000", block.account);
        block.statement = n;
        block.date = gPeriods.ClampedCurrentDate();
        block.opening = 100.0 * (n - 1);
        block.closing = 100.0 * n;
        finalised.push_back(SaveBankRecDetails(block, true));
      }
      reconciled_ = qs_test::ReconcileLines("1000-", finalised);
      EXPECT_GE(reconciled_.size(), 3u) << "the book has a bank line for each statement";
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    });
  }

  std::unique_ptr<Program> StartOnBook() {
    auto program = Start({document_});
    navigator_ = WindowOf(*program, kNavigator);
    EXPECT_FALSE(navigator_.empty()) << "no navigator";
    CloseMessagesOfTheDay(*program);
    return program;
  }
  static void ClickIn(const std::string& window, int atX, int atY) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(x + atX, y + atY);
    qs_gui::SpinFor(0.3);
  }
  static void ClickFromFoot(const std::string& window, int atX, int fromFoot) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    ClickIn(window, atX, height - fromFoot);
  }
  static void Type(const std::string& text) { RunProgram({"xdotool", "type", "--delay", "60", text}); }

  StoredBanking StoredBankings() {
    StoredBanking found;
    ReadStored(document_, [&] {
      uint32_t journal = 0;
      qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
        if (!(t.RFlags() & fTrans_BankingJournal)) return;
        ++found.journals;
        found.posted = t.IsPosted();
        journal = s.SequenceNumber();
      });
      qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
        Str255 text;
        if (journal && uint32_t(t.GetLong(kTransBankJNSeq)) == journal && PToStd(t.RContra(text)) == "1000")
          ++found.banked;
      });
      qs_test::Walk<CDetail>(kDetailFile, [&](CDetail& line, CSelection&) {
        if (journal == 0 || uint32_t(line.GetLong(CDetail::kParentSeq)) != journal) return;
        Str255 account;
        line.RAccount(account);
        found.lines[PToStd(account)] += line.RDebit() - line.RCredit();
      });
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()) + qs_test::Joined(qs_test::PaymentFaults()), "");
    });
    return found;
  }

  // keep: the document stays for the program to open again (a plain read discards it).
  // Also, when asked, the lines reconciled (statement by line) and the last clearing logged
  // (account and statement).
  std::vector<StoredStatement> StoredStatements(bool keep = false, std::map<int32_t, int32_t>* lines = nullptr,
                                                std::string* cleared = nullptr) {
    std::vector<StoredStatement> found;
    OpenStored(document_, [&] {
      qs_test::Walk<CBankRecInfo>(kBankRecsFile, [&](CBankRecInfo& r, CSelection& s) {
        found.push_back({uint32_t(s.SequenceNumber()), r.RStatement(), r.RClosing(), r.RReconciledTime() == 0});
      });
      if (lines) *lines = qs_test::ReconciledLines();
      if (cleared) {
        Str255 code, number, unused;
        *cleared = gLog->GetLastLogInfo(MakeFourCC("clBR"), code, number, unused)
                       ? PToStd(code) + " " + PToStd(number)
                       : "";
      }
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    }, keep);
    std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.number < b.number; });
    return found;
  }

  std::string navigator_;
  std::map<int32_t, int32_t> reconciled_;  // the statement of each line marked, by record number
};

TEST_F(BankingProgram, CashKeptBackAndAFeeAreBankedThroughTheConfirmation) {
  auto program = StartOnBook();
  const std::string window = WindowFromMenu(*program, navigator_, kCommandMenuX, kBankingItemY, kBankingWindow,
                                            "banking-command-menu", "banking-no-window");
  ASSERT_FALSE(window.empty()) << "Command > Banking... opened no window";
  ASSERT_TRUE(Drawn(window));
  ShotOf(window, "banking-opened");
  // Cash kept back: the check box takes the keys to the amount.
  ClickFromFoot(window, kTransferCashX, kTransferCashFromFoot);
  Keys(window, {"ctrl+a"});
  Type("20");
  // Fees: the amount, then the account.
  ClickFromFoot(window, kFeesX, kFeesFromFoot);
  Keys(window, {"ctrl+a"});
  Type("2.50");
  Keys(window, {"Tab"});
  Type("6200");
  Keys(window, {"Tab"});
  qs_gui::SpinFor(0.5);
  ShotOf(window, "banking-typed");
  ClickFromFoot(window, kBankX, kBankFromFoot);
  const std::string confirm = WindowOf(*program, kConfirmWindow);
  ASSERT_FALSE(confirm.empty()) << "Bank showed no confirmation";
  ASSERT_TRUE(Drawn(confirm));
  ShotOf(confirm, "banking-confirm");
  Keys(confirm, {"KP_Enter"});
  ASSERT_TRUE(Gone(*program, kBankingWindow)) << "the banking window stayed open";
  EXPECT_TRUE(Alert(*program).empty()) << "the banking told of a failure";
  Quit(program);

  StoredBanking stored = StoredBankings();
  ASSERT_EQ(stored.journals, 1);
  EXPECT_TRUE(stored.posted);
  EXPECT_EQ(stored.banked, 2);
  EXPECT_NEAR(stored.lines["1090"], -150, 1e-9);
  EXPECT_NEAR(stored.lines["6200"], 2.5, 1e-9);
  // The cash went to the account the cash pop-up showed (the default bank unless chosen).
  double debits = 0;
  for (const auto& [account, amount] : stored.lines)
    if (account != "1090") debits += amount;
  EXPECT_NEAR(debits, 150, 1e-9);
  EXPECT_NEAR(stored.lines["1000"] + stored.lines["1050"], 147.5, 1e-9);
}

TEST_F(BankingProgram, ReconcileSavesTheCurrentStatementAndClearUndoesFromAnOldOne) {
  auto program = StartOnBook();
  std::string window = WindowFromMenu(*program, navigator_, kCommandMenuX, kBankRecItemY, kPreRecWindow,
                                      "bankprerec-command-menu", "bankprerec-no-window");
  ASSERT_FALSE(window.empty()) << "Command > Bank Reconciliation... opened no window";
  ASSERT_TRUE(Drawn(window));
  ShotOf(window, "bankprerec-opened");
  ClickIn(window, kClosingX, kClosingY);
  Keys(window, {"ctrl+a"});
  Type("450");
  Keys(window, {"Tab"});
  ClickIn(window, kReconcileX, kButtonsY);
  ASSERT_TRUE(Gone(*program, kPreRecWindow)) << "Reconcile left the window open";
  // Reconcile goes on to the reconciliation window; nothing ticked, so Cancel asks nothing.
  const std::string reconciliation = WindowOf(*program, kRecWindow);
  ASSERT_FALSE(reconciliation.empty()) << "Reconcile opened no reconciliation window";
  ASSERT_TRUE(Drawn(reconciliation));
  Keys(reconciliation, {"Escape"});
  ASSERT_TRUE(Gone(*program, kRecWindow)) << "Cancel asked or stayed";
  Quit(program);
  std::vector<StoredStatement> statements = StoredStatements(true);
  ASSERT_EQ(statements.size(), 4u);
  EXPECT_TRUE(statements.back().current);
  EXPECT_EQ(statements.back().number, 4);
  EXPECT_NEAR(statements.back().closing, 450, 1e-9) << "Reconcile saved the typed closing balance";

  // Again: Load Old... offers the finalised statements; the second row (statement 2) is chosen.
  program = StartOnBook();
  window = WindowFromMenu(*program, navigator_, kCommandMenuX, kBankRecItemY, kPreRecWindow, nullptr,
                          "bankprerec-no-window-again");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(Drawn(window));
  ClickIn(window, kLoadOldX, kButtonsY);
  qs_gui::SpinFor(1);
  Screenshot("bankprerec-load-old", 1280, 800);
  // The list of old statements has the keys, no row lit: the second row, and accept it.
  RunProgram({"xdotool", "key", "--delay", "150", "Down", "Down", "Return"});
  qs_gui::SpinFor(1);
  ShotOf(window, "bankprerec-old");
  // Clear, the old statement's pop-up's last item, then Clear in the question.
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
  RunProgram({"xdotool", "windowfocus", "--sync", window});
  const std::string menu = ClickForMenu(*program, x + kClearX, y + kClearY, false, 1, kPopUpLeastHeight);
  ASSERT_FALSE(menu.empty()) << "the old statement's pop-up did not open";
  ShotOf(menu, "bankprerec-clear-menu");
  ASSERT_TRUE(ChooseInMenu(menu, {"Up"})) << "Up lit no item of the pop-up";
  ASSERT_TRUE(MenuGone(*program, kPopUpLeastHeight)) << "the pop-up stayed up";
  const std::string question = WaitForAlert(*program);
  ASSERT_FALSE(question.empty()) << "Clear asked nothing";
  ShotOf(question, "bankprerec-clear-question");
  Keys(question, {"Return"});
  ASSERT_TRUE(SpinUntil([&] { return Alert(*program).empty(); }, 20)) << "the question stayed up";
  qs_gui::SpinFor(1);
  EXPECT_TRUE(Alert(*program).empty()) << "the clearing told of a failure";
  ShotOf(window, "bankprerec-cleared");
  Keys(window, {"Escape"});
  ASSERT_TRUE(Gone(*program, kPreRecWindow)) << "Cancel left the window open";
  Quit(program);

  // Statement 2 current again, 3 and 4 gone; only the lines of statement 1 still reconciled.
  std::map<int32_t, int32_t> lines;
  std::string cleared;
  statements = StoredStatements(false, &lines, &cleared);
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[0].number, 1);
  EXPECT_FALSE(statements[0].current);
  EXPECT_NEAR(statements[0].closing, 100, 1e-9);
  EXPECT_EQ(statements[1].number, 2);
  EXPECT_TRUE(statements[1].current);
  EXPECT_NEAR(statements[1].closing, 200, 1e-9);
  std::map<int32_t, int32_t> expected;
  for (const auto& [slot, statement] : reconciled_)
    if (uint32_t(statement) == statements[0].sequence) expected[slot] = statement;
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(cleared, "1000 2");
}

}  // namespace banking_program
}  // namespace qs_program
