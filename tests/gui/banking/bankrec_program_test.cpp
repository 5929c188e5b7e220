// The bank reconciliation window in the real program over a generated book saved as a
// document, with receipts on the bank 1000 (three of them in one analysis group) and its
// statements 1 to 3 finalised: Command > Bank Reconciliation..., the start form's Reconcile
// opens the window; a click in the tick column and Space tick lines, Alt-click marks the
// group after its question, Save for Later stores them as positions 1..n and closes; opened
// again the same lines are ticked in the same order; the statement list's splitter moves;
// Load Old... and View... show a finalised statement read-only. Then the start form's
// Change... (its opening-balance dialog), edit mode's New saving a payment that is then
// selected, Modify's tip on a ticked line, and Finalise through its questions: the document
// read after the program quit holds the statement finalised, its books sound.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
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
#include "model/transactions/transaction.h"
#include "schema/schema.h"
#include "transactions/transaction_lookup.h"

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
// The start form's Change... button and include-unposted check box; the opening-balance
// dialog.
constexpr int kChangeX = 327, kChangeY = 151, kUnpostedX = 24, kUnpostedY = 206;
constexpr char kChangeWindow[] = "^Change Opening Balance$";
// The reconciliation window's mode icons, edit mode's toolbar (New, Modify) and where its
// rows begin below it, and Finalise from the foot.
constexpr int kTickModeX = 818, kEditModeX = 866, kModeY = 28, kNewToolX = 33, kModifyToolX = 88, kToolY = 90;
constexpr int kEditFirstRowY = kFirstRowY + 60, kFinaliseX = 830;
// The entry window's OK.
constexpr int kPaymentOKX = 755, kPaymentOKY = 536;
// The receipts of the analysis group, and the payment New saves.
constexpr char kGroup[] = "GRP";
constexpr double kNewPayment = 25;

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
      for (int n = 0; n < 6; ++n) {
        const qs_test::HeldReceipt receipt =
            qs_test::AddHeldReceipt("B" + std::to_string(n), 10 + n, 2, "Payer", "", "", "1000");
        if (n < 3) continue;
        StSessionTransaction operation(25);
        qs_test::ChangeTransaction(receipt.sequence, [](CTransaction* t) {
          Str255 analysis;
          StdToP(kGroup, analysis);
          t->WAnalysis(analysis);
        });
      }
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
      qs_test::Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
        Str255 key;
        d.RConcatKey(key);
        if (PToStd(key) != "1000-") return;
        ++bankLines_;
        bankTotal_ += d.RDebit() - d.RCredit();
      });
      // Statement 4 under way, closing at what every line comes to.
      tReconPB current;
      StdToP("1000", current.account);
      current.statement = 4;
      current.date = gPeriods.ClampedCurrentDate();
      current.opening = 300;
      current.closing = bankTotal_;
      SaveBankRecDetails(current, false);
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
  // The start form, then its Reconcile... (or View... of old statement n, the n-th that
  // Load Old... offers, when n is given).
  std::string OpenReconciliation(Program& program, int old) {
    const std::string start = WindowFromMenu(program, navigator_, kCommandMenuX, kBankRecItemY, kPreRecWindow,
                                             nullptr, "bankrec-no-start");
    if (start.empty() || !Drawn(start)) return {};
    if (old > 0) {
      ClickIn(start, kLoadOldX, kButtonsY);
      qs_gui::SpinFor(1);
      std::vector<std::string> keys = {"xdotool", "key", "--delay", "150"};
      for (int n = 0; n < old; ++n) keys.push_back("Down");
      keys.push_back("Return");
      RunProgram(keys);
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

  // The Statement marks of the bank's lines by their transactions' references.
  std::map<std::string, int32_t> StoredMarksByReference() {
    std::map<std::string, int32_t> marks;
    OpenStored(document_, [&] {
      qs_test::Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
        Str255 key;
        d.RConcatKey(key);
        if (PToStd(key) != "1000-") return;
        qs_test::ReadTransaction(uint32_t(d.GetLong(CDetail::kParentSeq)), [&](CTransaction& t) {
          Str255 reference;
          marks[PToStd(t.ROurRef(reference))] = d.RReconSeq();
        });
      });
    }, true);
    return marks;
  }
  // The window's pixels along y from left to right; the window has no menu bar.
  static std::vector<uint8_t> RowOf(const std::string& window, int y, int left, int right) {
    return Pixels(window, left, y - kMenuBarHeight, right, y - kMenuBarHeight + 1);
  }
  // Whether the window shows the splitter's bar across at y: a dark rule from side to side.
  static bool BarAt(const std::string& window, int y) {
    constexpr int kLeft = 100, kRight = 700;
    const std::vector<uint8_t> row = RowOf(window, y, kLeft, kRight);
    int dark = 0;
    for (size_t at = 0; at + 2 < row.size(); at += 3) dark += row[at] < 190 && row[at + 1] < 190 && row[at + 2] < 190;
    return dark > (kRight - kLeft) * 9 / 10;
  }
  // Whether the list's row through y is drawn highlighted: its ground neither white nor the
  // pale stripe of alternate rows (the highlight is yellow in the front window, grey behind).
  static bool Highlighted(const std::string& window, int y) {
    constexpr int kLeft = 200, kRight = 580;
    const std::vector<uint8_t> row = RowOf(window, y, kLeft, kRight);
    int marked = 0;
    for (size_t at = 0; at + 2 < row.size(); at += 3) marked += std::min({row[at], row[at + 1], row[at + 2]}) < 225;
    return marked > (kRight - kLeft) / 2;
  }
  // The program's windows on the screen now.
  static std::vector<std::string> Shown(Program& program) {
    return Lines(SearchWindows({"--onlyvisible", "--pid", program.Pid()}));
  }

  std::string navigator_;
  int bankLines_ = 0;
  double bankTotal_ = 0;
};

TEST_F(BankRecProgram, TicksAreSavedForLaterInOrderAndAnOldStatementIsShownReadOnly) {
  auto program = StartOnBook();
  std::string window = OpenReconciliation(*program, 0);
  ASSERT_FALSE(window.empty()) << "Reconcile... opened no reconciliation window";
  ShotOf(window, "bankrec-program-opened");
  // A click in the tick column, then Space on the keyboard's row, which walks on.
  ClickIn(window, kTickX, kFirstRowY + 2 * kRowHeight);
  ClickIn(window, kTickX, kFirstRowY + 3 * kRowHeight);
  Keys(window, {"space"});
  Keys(window, {"space"});
  qs_gui::SpinFor(0.5);
  ShotOf(window, "bankrec-program-spaced");
  // Alt-click on B3 asks to mark its analysis group; Mark Group ticks B4 and B5 too.
  ClickIn(window, kTickX, kFirstRowY + 7 * kRowHeight, true);
  const std::string group = WaitForAlert(*program);
  ASSERT_FALSE(group.empty()) << "Alt-click asked nothing";
  ShotOf(group, "bankrec-program-group-question");
  Keys(group, {"Return"});
  ASSERT_TRUE(SpinUntil([&] { return Alert(*program).empty(); }, 20)) << "the group question stayed up";
  qs_gui::SpinFor(0.5);
  ShotOf(window, "bankrec-program-ticked");
  // The splitter dragged up by 60 pixels.
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
  EXPECT_TRUE(BarAt(window, kSplitterY)) << "no splitter where the form puts it";
  EXPECT_FALSE(BarAt(window, kSplitterY - 60));
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + 300), std::to_string(y + kSplitterY), "mousedown",
              "1"});
  for (int step = 1; step <= 6; ++step) {
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + 300), std::to_string(y + kSplitterY - 10 * step)});
    qs_gui::SpinFor(0.1);
  }
  RunProgram({"xdotool", "mouseup", "1"});
  qs_gui::SpinFor(0.5);
  ShotOf(window, "bankrec-program-split");
  EXPECT_TRUE(SpinUntil([&] { return BarAt(window, kSplitterY - 60); }, kLoadedSeconds)) << "the splitter did not move";
  EXPECT_FALSE(BarAt(window, kSplitterY)) << "the splitter is still where it was";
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
  const std::map<std::string, int32_t> byReference = StoredMarksByReference();
  for (const char* member : {"B3", "B4", "B5"}) {
    ASSERT_EQ(byReference.count(member), 1u) << member;
    EXPECT_LT(byReference.at(member), 0) << member << " of the group is not ticked";
  }
  EXPECT_EQ(byReference.at("B2"), 0) << "outside the group";

  // Again: the same lines ticked, in the same order; nothing changed, so Cancel asks nothing.
  program = StartOnBook();
  window = OpenReconciliation(*program, 0);
  ASSERT_FALSE(window.empty());
  ShotOf(window, "bankrec-program-reopened");
  Keys(window, {"Escape"});
  ASSERT_TRUE(Gone(*program, kRecWindow)) << "Cancel asked or stayed";
  // An old statement, shown read-only.
  window = OpenReconciliation(*program, 1);
  if (window.empty()) Screenshot("bankrec-program-no-review", 1280, 800);
  ASSERT_FALSE(window.empty()) << "View... opened no reconciliation window";
  ShotOf(window, "bankrec-program-review");
  Keys(window, {"Escape"});
  Gone(*program, kRecWindow);
  Quit(program);
  EXPECT_EQ(StoredMarks(false), marks) << "reopening, cancelling and viewing changed nothing";
}

TEST_F(BankRecProgram, ANewPaymentIsSelectedAndTheStatementFinalisedWithEveryOtherLine) {
  auto program = StartOnBook();
  const std::string start = WindowFromMenu(*program, navigator_, kCommandMenuX, kBankRecItemY, kPreRecWindow, nullptr,
                                           "bankrec-no-start");
  ASSERT_FALSE(start.empty());
  ASSERT_TRUE(Drawn(start));
  // Unposted transactions included and the opening balance changed to 0 through Change...;
  // the closing balance is the statement's as it was left.
  ClickIn(start, kUnpostedX, kUnpostedY);
  ClickIn(start, kChangeX, kChangeY);
  const std::string change = WindowOf(*program, kChangeWindow);
  ASSERT_FALSE(change.empty()) << "Change... opened no window";
  ASSERT_TRUE(Drawn(change));
  ShotOf(change, "bankrec-program-7002");
  Keys(change, {"ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "60", "0"});
  Keys(change, {"Return"});
  ASSERT_TRUE(Gone(*program, kChangeWindow)) << "the opening-balance dialog stayed";
  ShotOf(start, "bankrec-program-start");
  ClickIn(start, kReconcileX, kButtonsY);
  const std::string window = WindowOf(*program, kRecWindow);
  ASSERT_FALSE(window.empty()) << "Reconcile... opened no reconciliation window";
  ASSERT_TRUE(Drawn(window));

  // Every line ticked: a click on the first, then Space down the rest.
  ClickIn(window, kTickX, kFirstRowY);
  Keys(window, {"Down"});
  for (int n = 1; n < bankLines_; ++n) Keys(window, {"space"});
  qs_gui::SpinFor(0.5);

  // Edit mode: the toolbar; Modify on the ticked first line only tells why not.
  ClickIn(window, kEditModeX, kModeY);
  qs_gui::SpinFor(0.5);
  ClickIn(window, 300, kEditFirstRowY);
  const std::vector<std::string> before = Shown(*program);
  ClickIn(window, kModifyToolX, kToolY);
  std::string tip;
  SpinUntil(
      [&] {
        for (const std::string& shown : Shown(*program))
          if (std::find(before.begin(), before.end(), shown) == before.end()) tip = shown;
        if (tip.empty()) g_usleep(100'000);
        return !tip.empty();
      },
      kLoadedSeconds);
  Screenshot("bankrec-program-modify-tip", 1280, 800);
  EXPECT_FALSE(tip.empty()) << "Modify on a ticked line showed no tip";
  EXPECT_TRUE(EntryWindowByTitle(*program, {}, 1).empty()) << "Modify opened the ticked line's transaction";

  // New: the entry window over a payment from the bank; saved, its line is selected.
  ClickIn(window, kNewToolX, kToolY);
  const std::string payment = EntryWindow(*program);
  ASSERT_FALSE(payment.empty()) << "New opened no entry window";
  ASSERT_TRUE(GridDrawn(payment));
  ClickContent(payment, kFirstCellX, kFirstLineY);
  RunProgram({"xdotool", "type", "--delay", "60", "4000"});
  Keys(payment, {"Tab", "Tab", "Tab", "Tab", "Tab"});
  char gross[16];
  std::snprintf(gross, sizeof gross, "%.2f", kNewPayment);
  TypeInCell(payment, gross);
  Keys(payment, {"Tab"});
  ClickContent(payment, kDescriptionX, kDescriptionY);
  ShotOf(payment, "bankrec-program-new-payment");
  ClickContent(payment, kPaymentOKX, kPaymentOKY);
  ASSERT_TRUE(Gone(*program, kEntryWindow)) << "the payment was not saved";
  qs_gui::SpinFor(1);
  ShotOf(window, "bankrec-program-edit");
  // The payment's row, first as the list sorts on the tick column, is the one highlighted.
  EXPECT_TRUE(Highlighted(window, kEditFirstRowY)) << "the new payment is not selected";
  EXPECT_FALSE(Highlighted(window, kEditFirstRowY + kRowHeight)) << "the line clicked before is still selected";

  // Tick mode; the payment, not on the statement, stays unticked. Finalise and its question.
  ClickIn(window, kTickModeX, kModeY);
  qs_gui::SpinFor(0.5);
  ShotOf(window, "bankrec-program-all-ticked");
  ClickFromFoot(window, kFinaliseX, kButtonsFromFoot);
  const std::string question = WaitForAlert(*program);
  ASSERT_FALSE(question.empty()) << "Finalise asked nothing";
  qs_gui::SpinFor(0.3);
  ShotOf(question, "bankrec-program-finalise-question");
  Keys(question, {"Return"});  // Finalise
  ASSERT_TRUE(SpinUntil([&] { return Alert(*program) != question; }, 20)) << "the question stayed up";
  qs_gui::SpinFor(1);
  if (const std::string more = Alert(*program); !more.empty()) {
    ShotOf(more, "bankrec-program-unexpected-alert");
    ADD_FAILURE() << "Finalise asked more";
    Keys(more, {"Return"});
  }
  const bool finalised = Gone(*program, kRecWindow);
  if (!finalised) Screenshot("bankrec-program-not-finalised", 1280, 800);
  ASSERT_TRUE(finalised) << "Finalise left the window open";
  Quit(program);

  // The document holds statement 4 finalised, the ticked lines carrying it, the payment's not.
  OpenStored(document_, [&] {
    std::vector<std::pair<int16_t, bool>> statements;
    uint32_t finalised = 0;
    qs_test::Walk<CBankRecInfo>(kBankRecsFile, [&](CBankRecInfo& r, CSelection& s) {
      Str255 account;
      if (PToStd(r.RAccount(account)) != "1000") return;
      statements.emplace_back(r.RStatement(), r.RReconciledTime() == 0);
      if (r.RStatement() == 4) finalised = uint32_t(s.SequenceNumber());
    });
    const std::vector<std::pair<int16_t, bool>> expected = {{1, false}, {2, false}, {3, false}, {4, false}, {5, true}};
    EXPECT_EQ(statements, expected) << "statement 4 stamped, one current record after it";
    ASSERT_NE(finalised, 0u);
    int carrying = 0, lines = 0;
    qs_test::Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
      Str255 key;
      d.RConcatKey(key);
      if (PToStd(key) != "1000-") return;
      ++lines;
      carrying += d.RReconSeq() == int32_t(finalised);
    });
    EXPECT_EQ(lines, bankLines_ + 1) << "the payment's bank line";
    EXPECT_EQ(carrying, bankLines_) << "every ticked line carries the statement, the payment's line none";
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
  }, true);

  // Reopened, the finalised statement shown read-only with its lines ticked.
  program = StartOnBook();
  const std::string review = OpenReconciliation(*program, 4);
  ASSERT_FALSE(review.empty()) << "View... opened no reconciliation window";
  ShotOf(review, "bankrec-program-review-finalised");
  Keys(review, {"Escape"});
  Gone(*program, kRecWindow);
  Quit(program);
}


// The reconciliation of the sample company's cheque account, its first line ticked: Modify
// on that line, by each of a user's roads, only tells why not in a coach tip. The tip
// belongs to the modal reconciliation window (a window manager keeps a window's transients
// above it, a plain window it would stack behind the modal one), is drawn over it, and goes
// at the next click, as coach tips do.
class BankRecOnSample : public TrnFormProgram {
 protected:
  // Where the contextual menu's Modify Transaction... lies below its top.
  static constexpr int kMenuModifyFromTop = 116;

  static void ClickIn(const std::string& window, int atX, int atY, int clicks = 1) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + atX), std::to_string(y + atY)});
    RunProgram({"xdotool", "click", "--repeat", std::to_string(clicks), "--delay", "80", "1"});
    qs_gui::SpinFor(0.3);
  }
  // A window of the program shown that is none of those given, once one is (empty after the
  // seconds).
  static std::string NewShown(Program& program, const std::vector<std::string>& known, double seconds) {
    std::string found;
    SpinUntil(
        [&] {
          for (const std::string& window : Lines(SearchWindows({"--onlyvisible", "--pid", program.Pid()})))
            if (std::find(known.begin(), known.end(), window) == known.end()) found = window;
          if (found.empty()) g_usleep(100'000);
          return !found.empty();
        },
        seconds);
    return found;
  }
  // The window (xdotool's decimal id) in hexadecimal, as xprop and xwininfo name it.
  static std::string Hex(const std::string& window) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", std::stoul(window));
    return text;
  }
  // The window the window is transient for, in hexadecimal; empty when none.
  static std::string TransientFor(const std::string& window) {
    std::string property;
    RunProgram({"xprop", "-id", window, "WM_TRANSIENT_FOR"}, &property);
    const size_t at = property.find("# ");
    if (at == std::string::npos) return {};
    std::string id = property.substr(at + 2);
    while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
    return id;
  }
  // Whether the X server stacks the first window above the second (xwininfo lists the
  // root's children from the top).
  static bool StackedAbove(const std::string& upper, const std::string& lower) {
    std::string tree;
    RunProgram({"xwininfo", "-root", "-children"}, &tree);
    const size_t up = tree.find(Hex(upper) + " "), down = tree.find(Hex(lower) + " ");
    return up != std::string::npos && down != std::string::npos && up < down;
  }
  // How much of the window's stretch of the screen shows the tips' pale yellow: what of it
  // is on top.
  static double YellowShare(const std::string& window) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(window, x, y, width, height) || width <= 0 || height <= 0) return 0;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
    if (!shot) return 0;
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* base = gdk_pixbuf_get_pixels(shot);
    int yellow = 0;
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column) {
        const guchar* p = base + row * stride + column * channels;
        yellow += p[0] > 240 && p[1] > 240 && p[2] > 170 && p[2] < 200;
      }
    g_object_unref(shot);
    return double(yellow) / (width * height);
  }
  // The tip that the road to Modify shows: over the reconciliation window and its own, and
  // opening no entry window; a click in the list puts it away.
  void ExpectTipOver(Program& program, const std::string& window, const std::function<void()>& modify,
                     const char* shot) {
    SCOPED_TRACE(shot);
    const std::vector<std::string> before = Lines(SearchWindows({"--onlyvisible", "--pid", program.Pid()}));
    modify();
    const std::string tip = NewShown(program, before, kLoadedSeconds);
    Screenshot(shot, 1280, 800);
    ASSERT_FALSE(tip.empty()) << "Modify on the ticked line showed no tip";
    qs_gui::SpinFor(0.5);
    EXPECT_EQ(TransientFor(tip), Hex(window)) << "the tip does not belong to the modal window";
    EXPECT_TRUE(StackedAbove(tip, window)) << "the tip lies under the modal window";
    EXPECT_GT(YellowShare(tip), 0.6) << "the tip is not seen on the screen";
    int x = 0, y = 0, width = 0, height = 0, wx = 0, wy = 0, wwidth = 0, wheight = 0;
    ASSERT_TRUE(WindowGeometry(tip, x, y, width, height));
    ASSERT_TRUE(WindowGeometry(window, wx, wy, wwidth, wheight));
    EXPECT_TRUE(x >= wx && y >= wy && x + width <= wx + wwidth && y + height <= wy + wheight)
        << "the tip stands outside the window it tells about";
    EXPECT_TRUE(EntryWindowByTitle(program, {}, 1).empty()) << "Modify opened the ticked line's transaction";
    ClickIn(window, 300, kEditFirstRowY + 5 * kRowHeight);
    EXPECT_TRUE(SpinUntil([&] { return !WindowGeometry(tip, x, y, width, height); }, kLoadedSeconds))
        << "a click left the tip up";
    // The ticked line again, elsewhere along it: a move to where the pointer is never ends.
    ClickIn(window, 420, kEditFirstRowY);
  }
};

TEST_F(BankRecOnSample, ModifyOnATickedLineTellsWhyNotInATipOverTheModalWindow) {
  auto program = StartOnDocument();
  const std::string navigator = WindowOf(*program, "^Dova Widgets$");
  const std::string start = WindowFromMenu(*program, navigator, kCommandMenuX, kBankRecItemY, kPreRecWindow, nullptr,
                                           "bankrec-sample-no-start");
  ASSERT_FALSE(start.empty());
  ASSERT_TRUE(Drawn(start));
  ClickIn(start, kReconcileX, kButtonsY);
  const std::string window = WindowOf(*program, kRecWindow);
  ASSERT_FALSE(window.empty()) << "Reconcile... opened no reconciliation window";
  ASSERT_TRUE(Drawn(window));
  ClickIn(window, kTickX, kFirstRowY);
  ClickIn(window, kEditModeX, kModeY);
  qs_gui::SpinFor(0.5);
  ClickIn(window, 300, kEditFirstRowY);
  ShotOf(window, "bankrec-sample-ticked");

  ExpectTipOver(*program, window, [&] { ClickIn(window, kModifyToolX, kToolY); }, "bankrec-sample-tip-tool");
  ExpectTipOver(*program, window, [&] { ClickIn(window, 300, kEditFirstRowY, 2); }, "bankrec-sample-tip-double-click");
  ExpectTipOver(
      *program, window,
      [&] {
        int x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
        const std::string menu = ClickForMenu(*program, x + 300, y + kEditFirstRowY, false, 3);
        ASSERT_FALSE(menu.empty()) << "a right click on the line showed no menu";
        qs_gui::SpinFor(0.3);
        ShotOf(menu, "bankrec-sample-line-menu");
        int mx = 0, my = 0, mwidth = 0, mheight = 0;
        ASSERT_TRUE(WindowGeometry(menu, mx, my, mwidth, mheight));
        ClickScreen(mx + 60, my + kMenuModifyFromTop);
      },
      "bankrec-sample-tip-menu");

  // Cancel asks whether to drop the tick; its default does.
  Keys(window, {"Escape"});
  std::string question;
  int x = 0, y = 0, width = 0, height = 0;
  SpinUntil([&] { return !(question = Alert(*program)).empty() || !WindowGeometry(window, x, y, width, height); },
            kLoadedSeconds);
  if (!question.empty()) Keys(question, {"Return"});
  EXPECT_TRUE(Gone(*program, kRecWindow)) << "Cancel left the reconciliation window up";
  Quit(program);
}

}  // namespace bankrec_program
}  // namespace qs_program
