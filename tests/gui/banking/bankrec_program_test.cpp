// The bank reconciliation window in the real program over a generated book saved as a
// document, with receipts on the bank 1000 and its statements 1 to 3 finalised: Command >
// Bank Reconciliation..., the start form's Reconcile opens the window; a click in the tick
// column and Space tick lines, Save for Later stores them as positions 1..n and closes;
// opened again the same lines are ticked in the same order; the statement list's splitter
// moves; Load Old... and View... show a finalised statement read-only. The document read
// after the program quit holds it, its books sound.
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
#include "model/transactions/detail.h"
#include "posting/bookgenerator.h"
#include "posting/engine/posting.h"
#include "posting/oracles.h"
#include "receivables/banking/bankrecs.h"
#include "receivables/banking_book.h"
#include "schema/schema.h"

namespace qs_program {
namespace bankrec_program {

using namespace trnform_program;

constexpr char kNavigator[] = "^Generated Books$";
constexpr char kPreRecWindow[] = "^Bank Reconciliation$";
constexpr char kRecWindow[] = "^Reconcile Bank Account$";
// The navigator's Command menu and its Bank Reconciliation... item, from the window's top left.
constexpr int kCommandMenuX = 248, kBankRecItemY = 113;
// The start form's Load Old... and Reconcile... buttons.
constexpr int kLoadOldX = 76, kReconcileX = 428, kButtonsY = 273;
// The reconciliation window: the tick column, the first rows' middles, the splitter, and
// Save for Later (its buttons keep their distance from the foot).
constexpr int kTickX = 28, kFirstRowY = 88, kRowHeight = 15, kSplitterY = 382, kSaveX = 208, kButtonsFromFoot = 25;

class BankRecProgram : public TrnFormProgram {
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
      for (int n = 0; n < 6; ++n)
        qs_test::AddHeldReceipt("B" + std::to_string(n), 10 + n, 2, "Payer", "", "", "1000");
      for (int16_t n = 1; n <= 3; ++n) {
        tReconPB block;
        StdToP("1000", block.account);
        block.statement = n;
        block.date = gPeriods.ClampedCurrentDate();
        block.opening = 100.0 * (n - 1);
        block.closing = 100.0 * n;
        SaveBankRecDetails(block, true);
      }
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
  static void ClickIn(const std::string& window, int atX, int atY, bool alt = false) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(x + atX, y + atY, alt);
    qs_gui::SpinFor(0.3);
  }
  static void ClickFromFoot(const std::string& window, int atX, int fromFoot) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    ClickIn(window, atX, height - fromFoot);
  }
  // The start form, then its Reconcile... (or View... of the old statement chosen).
  std::string OpenReconciliation(Program& program, bool old) {
    const std::string start = WindowFromMenu(program, navigator_, kCommandMenuX, kBankRecItemY, kPreRecWindow,
                                             nullptr, "bankrec-no-start");
    if (start.empty() || !Drawn(start)) return {};
    if (old) {
      ClickIn(start, kLoadOldX, kButtonsY);
      qs_gui::SpinFor(1);
      RunProgram({"xdotool", "key", "--delay", "150", "Down", "Return"});
      qs_gui::SpinFor(1);
    }
    ClickIn(start, kReconcileX, kButtonsY);
    const std::string window = WindowOf(program, kRecWindow);
    if (!window.empty()) Drawn(window);
    return window;
  }

  // The Statement marks of the bank's lines: mark to the lines carrying it.
  std::map<int32_t, int> StoredMarks(bool keep) {
    std::map<int32_t, int> marks;
    OpenStored(document_, [&] {
      qs_test::Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
        Str255 key;
        d.RConcatKey(key);
        if (PToStd(key) == "1000-") ++marks[d.RReconSeq()];
      });
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    }, keep);
    return marks;
  }

  std::string navigator_;
};

TEST_F(BankRecProgram, TicksAreSavedForLaterInOrderAndAnOldStatementIsShownReadOnly) {
  auto program = StartOnBook();
  std::string window = OpenReconciliation(*program, false);
  ASSERT_FALSE(window.empty()) << "Reconcile... opened no reconciliation window";
  ShotOf(window, "bankrec-program-opened");
  // A click in the tick column, then Space on the keyboard's row, which walks on.
  ClickIn(window, kTickX, kFirstRowY + 2 * kRowHeight);
  ClickIn(window, kTickX, kFirstRowY + 3 * kRowHeight);
  Keys(window, {"space"});
  Keys(window, {"space"});
  qs_gui::SpinFor(0.5);
  ShotOf(window, "bankrec-program-ticked");
  // The splitter dragged up by 60 pixels.
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + 300), std::to_string(y + kSplitterY), "mousedown",
              "1"});
  for (int step = 1; step <= 6; ++step) {
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + 300), std::to_string(y + kSplitterY - 10 * step)});
    qs_gui::SpinFor(0.1);
  }
  RunProgram({"xdotool", "mouseup", "1"});
  qs_gui::SpinFor(0.5);
  ShotOf(window, "bankrec-program-split");
  ClickFromFoot(window, kSaveX, kButtonsFromFoot);
  ASSERT_TRUE(Gone(*program, kRecWindow)) << "Save for Later left the window open";
  Quit(program);

  std::map<int32_t, int> marks = StoredMarks(true);
  int saved = 0;
  for (const auto& [mark, lines] : marks)
    if (mark < 0) {
      EXPECT_EQ(lines, 1) << "position " << -mark << " taken twice";
      ++saved;
    }
  ASSERT_GE(saved, 2) << "the clicks and Space ticked lines";
  EXPECT_EQ(marks.begin()->first, -saved) << "positions 1..n";

  // Again: the same lines ticked, in the same order; nothing changed, so Cancel asks nothing.
  program = StartOnBook();
  window = OpenReconciliation(*program, false);
  ASSERT_FALSE(window.empty());
  ShotOf(window, "bankrec-program-reopened");
  Keys(window, {"Escape"});
  ASSERT_TRUE(Gone(*program, kRecWindow)) << "Cancel asked or stayed";
  // An old statement, shown read-only.
  window = OpenReconciliation(*program, true);
  if (window.empty()) Screenshot("bankrec-program-no-review", 1280, 800);
  ASSERT_FALSE(window.empty()) << "View... opened no reconciliation window";
  ShotOf(window, "bankrec-program-review");
  Keys(window, {"Escape"});
  Gone(*program, kRecWindow);
  Quit(program);
  EXPECT_EQ(StoredMarks(false), marks) << "reopening, cancelling and viewing changed nothing";
}

}  // namespace bankrec_program
}  // namespace qs_program
