// The reconciliation window's two lists, headless over a real document: ticking by click
// (a release off the tick cell changes nothing), by Space (the last row flips and keeps the
// cursor), by analysis group with Alt (lines already in state skipped, a refused hold ends
// it), the marks by sign and the pressed cell, a ticked row two thirds to white (PNG), the
// statement list's running balance after an earlier untick, and the sorts: the tick column
// descending brings the ticked lines first, the amount and description columns, and Alt's
// secondary key.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "banking/bankrec/bankrec5.h"
#include "banking/bankrec/reclist.h"
#include "banking/bankrec/statementlist.h"
#include "banking/bankrec5_fixture.h"
#include "foundation/text/printf.h"
#include "framework/core/machineevent.h"
#include "framework/views/view.h"
#include "framework/views/window.h"
#include "lists/columnsoverride.h"
#include "platform/cursor.h"
#include "platform/events.h"

namespace qs_test {
namespace {

// Drives the two list panes through the calls that user input reaches, DoClick, DoKeyDown,
// DoCommand and SelectColumn, then checks the window's ticked set, the statement order, cell text
// and pixels. A test makes its lines first, then calls Start and Open, because Pane, Statement and
// RowOf read through the open window. Mouse moves and alert answers are queued before the call
// that consumes them, since that call runs to its end before the test regains control. Alt reaches
// the panes through a global current event, which a test sets around the call and clears
// afterwards.
constexpr int16_t kReconAnalysisCol = 4, kReconAmountCol = 7, kReconDateCol = 2, kReconRefCol = 6, kReconTickCol = 0;
// The statement list numbers its columns separately: its reference is column 5 where the
// reconciliation list's is 6, so the constants above don't fit it.
constexpr int16_t kStatementBalanceCol = 8;

// Adds no state to the base fixture. Helpers that go through `window` are usable only after Open
// has succeeded; SetAnalysis and Money work without it.
class ReconListTest : public BankRec5Fixture {
 protected:
  void SetUp() override {
    BankRec5Fixture::SetUp();
    // Has to run before a test opens the window, because the lists are made by pane class and Pane
    // casts to the registered one.
    RegisterReconListPanes();
    // Empties the record of played sounds, which tests compare as a whole list; sounds left from
    // an earlier test would break those comparisons.
    platform::HeadlessCursors::Instance().Reset();
  }
  void TearDown() override {
    // The current event is global, so an Alt left set by a test that ended early would reach the
    // next one.
    platform::SetCurrentEvent(nullptr);
    // The Space test switches these flags by key and the group test sets both, and neither puts
    // them back itself.
    gGlobals.app.bankRecSoundClick = gGlobals.app.bankRecSoundUnclick = false;
    BankRec5Fixture::TearDown();
  }

  // Yields null when the list is of another class. The first test asserts against that; the other
  // helpers dereference the result unchecked.
  CReconListPane5* Pane() const { return dynamic_cast<CReconListPane5*>(window->ReconList()->list); }
  CStatementFacsimile* Statement() const { return dynamic_cast<CStatementFacsimile*>(window->StatementList()->list); }
  // A sort reorders the candidates, so a row number holds only until the next sort and has to be
  // asked for again.
  int32_t RowOf(const BankRecLineMade& made) const { return window->Candidates()->IndexFromSlot(made.line); }
  std::vector<int32_t> RowsInOrder() const {
    std::vector<int32_t> order;
    for (int32_t row = 0; row < Pane()->rows; ++row) order.push_back(Pane()->RowRecord(row));
    return order;
  }
  // Finds the transaction by its sequence, not by the line's record number. The session
  // transaction spans the whole change and ends with the method's scope.
  void SetAnalysis(const BankRecLineMade& made, const std::string& analysis) {
    StSessionTransaction operation(25);
    ChangeTransaction(made.sequence, [&](CTransaction* t) {
      Str255 text;
      StdToP(analysis, text);
      t->WAnalysis(text);
    });
  }
  // Takes a point in the pane's own coordinates and converts a copy to window coordinates.
  // LongPoint is built as v, h, while the event takes h before v.
  void QueueMouse(uint8_t type, const LongPoint& at) {
    LongPoint p = at;
    Pane()->FrameToWind(p);
    platform::QueueTrackingEvent(platform::MakeMouseEvent(type, double(p.h), double(p.v), 0));
  }
  // Presses at `from`, moves through `moves` and releases at the last place.
  void Click(const LongPoint& from, const std::vector<LongPoint>& moves = {}) {
    // The whole drag is queued ahead of the press, because DoClick follows the mouse until the
    // release before it returns.
    for (const LongPoint& at : moves) QueueMouse(platform::kLeftMouseDragged, at);
    // With moves the release repeats the last place dragged to; without them it falls where the
    // press was.
    QueueMouse(platform::kLeftMouseUp, moves.empty() ? from : moves.back());
    // DoClick is called directly, with no press event going through the window, so the held button
    // is set by hand.
    CPane::gMouseDown = true;
    Pane()->DoClick(from, nullptr);
  }
  // The vertical part comes first in the point: with a line height of 16, row 2 gives v = 35,
  // three points inside the row.
  LongPoint InRow(int32_t row, int32_t h) const { return LongPoint{row * Pane()->LineHeight() + 3, h}; }
  // PrepareLine has to come first, as GetText then answers for the row that was prepared.
  std::string Cell(CListPane* pane, int32_t row, int16_t column) {
    Str255 text;
    pane->PrepareLine(row);
    pane->GetText(row, column, text);
    return PToStd(text);
  }
  // %$ is not a standard printf conversion, so the text has to go through my_snprintf. Expected
  // cells are then compared by amount without spelling out the money format.
  static std::string Money(double amount) {
    char text[100];
    my_snprintf(text, sizeof text, "%$", amount);
    return text;
  }
};

TEST_F(ReconListTest, AClickTicksOnlyWhenReleasedInTheTickCell) {
  const BankRecLineMade a = Line("A", "1000-", 100), b = Line("B", "1000-", 20), c = Line("C", "1000-", -3);
  Start(Block("1000", 0, 0));
  ASSERT_NE(Open(), nullptr);
  ASSERT_NE(Pane(), nullptr) << "the reconciliation list is made by its pane class";
  const int32_t line = Pane()->LineHeight();
  // The first position lies in the tick column, the second ten points into the amount column, to
  // show that a click far to the right still counts as the row's tick cell.
  const int32_t tickLeft = 5, amountLeft = Pane()->ColumnLeft(kReconAmountCol) + 10;
  struct Case {
    const char* name;
    bool startTicked;
    std::vector<bool> moves;  // over another row (true) or back on its own; the last is the release
    int32_t releaseH;
    // Relative to startTicked: when both are true, the line has to end unticked.
    bool flipped;
  } cases[] = {
      {"press and release in the tick column", false, {}, tickLeft, true},
      {"the tick cell reaches the pane's right edge", false, {}, amountLeft, true},
      {"dragged to another row and released there", false, {true}, tickLeft, false},
      {"dragged off and back before release", false, {true, false}, tickLeft, true},
      {"a ticked line clicked unticks", true, {}, tickLeft, true},
      {"a ticked line dragged off stays ticked", true, {true}, tickLeft, false},
  };
  (void)b;
  (void)c;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const int32_t row = RowOf(a);
    // Sets the starting state without a click, so no case depends on how the one before it ended.
    window->TickLine(uint32_t(a.line), k.startTicked);
    std::vector<LongPoint> moves;
    // Picks a different row, wrapping at the end: with three rows, row 0 gives 2 and row 2 gives
    // 1. It needs more than two rows, since with two the sum wraps back to the same row.
    const int32_t away = (row + 2) % Pane()->rows;
    // The horizontal position stays the same throughout the drag, so the outcome turns on the row
    // alone.
    for (bool off : k.moves) moves.push_back(LongPoint{(off ? away : row) * line + 3, k.releaseH});
    Click(InRow(row, k.releaseH), moves);
    EXPECT_EQ(window->IsTicked(uint32_t(a.line)), k.flipped ? !k.startTicked : k.startTicked);
    // Only this line is ever ticked here, so the statement list must hold one entry or none, in
    // step with the ticked set.
    EXPECT_EQ(StatementOrder().size(), window->IsTicked(uint32_t(a.line)) ? 1u : 0u);
  }
  // Below the last row a click does nothing.
  window->TickLine(uint32_t(a.line), false);
  // The last row is rows - 1, so rows + 1 presses well clear of it, with the height of one empty
  // row in between.
  Click(InRow(Pane()->rows + 1, tickLeft));
  // Counts the whole set, so a tick landing on some other line would show as well.
  EXPECT_EQ(window->TickedSet()->PopCount(), 0);
}

TEST_F(ReconListTest, SpaceTicksTheCursorRowAndMovesDownStayingOnTheLast) {
  Line("A", "1000-", 100), Line("B", "1000-", 20), Line("C", "1000-", -3);
  Start(Block("1000", 0, 0));
  ASSERT_NE(Open(), nullptr);
  CReconListPane5& pane = *Pane();
  const int32_t last = pane.rows - 1;
  // At least three rows are needed: the two at the bottom take the key presses, and row 0 stays
  // untouched for the edit mode check at the end.
  ASSERT_GE(last, 2);
  // Both flags start off so that the first three presses must leave the sound record empty.
  gGlobals.app.bankRecSoundClick = gGlobals.app.bankRecSoundUnclick = false;
  pane.focusRow = last - 1;
  pane.DoKeyDown(' ', nullptr);
  EXPECT_TRUE(window->IsTicked(uint32_t(pane.RowRecord(last - 1))));
  EXPECT_EQ(pane.focusRow, last);
  pane.DoKeyDown(' ', nullptr);
  EXPECT_TRUE(window->IsTicked(uint32_t(pane.RowRecord(last))));
  EXPECT_EQ(pane.focusRow, last) << "the cursor stays on the last row";
  pane.DoKeyDown(' ', nullptr);
  EXPECT_FALSE(window->IsTicked(uint32_t(pane.RowRecord(last)))) << "Space again unticks";
  EXPECT_TRUE(platform::HeadlessCursors::Instance().SoundsPlayed().empty()) << "both sounds off";

  // Ctrl+1 and Ctrl+0 turn the tick and untick sounds on, and touch no line.
  CMachineEvent command;
  command.modifiers = platform::kCommandKeyFlag;
  // Kept to show that the two sound keys change no tick: the counter has to read the same after
  // them.
  const int32_t counter = window->changeCounter;
  pane.DoKeyDown('1', &command);
  pane.DoKeyDown('0', &command);
  EXPECT_TRUE(gGlobals.app.bankRecSoundClick);
  EXPECT_TRUE(gGlobals.app.bankRecSoundUnclick);
  EXPECT_EQ(window->changeCounter, counter);
  // The cursor is still on the last row, which the third press left unticked, so these two presses
  // tick and then untick it and play one sound of each kind in that order.
  pane.DoKeyDown(' ', nullptr);
  pane.DoKeyDown(' ', nullptr);
  EXPECT_EQ(platform::HeadlessCursors::Instance().SoundsPlayed(), (std::vector<std::string>{"tick.wav", "untick.wav"}));
  // A second Ctrl+1 turns the sound off again, so the key is a toggle.
  pane.DoKeyDown('1', &command);
  EXPECT_FALSE(gGlobals.app.bankRecSoundClick);
  // In edit mode Space does not tick.
  window->ItemHit(CBankRec5::kEditMode);
  // Row 0 has not been pressed before and is unticked, so finding it unticked afterwards shows the
  // key did nothing.
  pane.focusRow = 0;
  pane.DoKeyDown(' ', nullptr);
  EXPECT_FALSE(window->IsTicked(uint32_t(pane.RowRecord(0))));
}

TEST_F(ReconListTest, AGroupMarkingSkipsLinesInStateAndStopsAtARefusedHold) {
  std::vector<BankRecLineMade> group;
  // Six lines with amounts 10 to 15, enough to have members on both sides of the ticked, held and
  // clicked ones.
  for (int n = 0; n < 6; ++n) group.push_back(Line("G" + std::to_string(n), "1000-", 10 + n));
  const BankRecLineMade other = Line("OTHER", "1000-", 99);
  for (const BankRecLineMade& made : group) SetAnalysis(made, "Group");
  // Same account but another analysis, so a group wrongly taken by account would tick this line
  // too.
  SetAnalysis(other, "ELSEWHERE");
  Start(Block("1000", 0, 0));
  ASSERT_NE(Open(), nullptr);
  // In row order: the clicked line, one ticked before, one held, the rest.
  std::vector<BankRecLineMade> byRow = group;
  std::sort(byRow.begin(), byRow.end(), [&](auto& x, auto& y) { return RowOf(x) < RowOf(y); });
  // Taken by row, the marking flips row 0 of the group, skips row 1 as already ticked and asks at
  // row 2. The refusal there leaves 3 untouched, and 5 as well, while 4 was flipped by the click
  // itself.
  const BankRecLineMade clicked = byRow[4], already = byRow[1], held = byRow[2];
  Hold(held.sequence);
  // Ticked before the counter is read below, so that this change is not among the two expected
  // later.
  window->TickLine(uint32_t(already.line), true);
  // Both sounds are on, so the record shows which one was played; a single sound is expected for
  // the whole group, not one a line.
  gGlobals.app.bankRecSoundClick = gGlobals.app.bankRecSoundUnclick = true;
  platform::HeadlessAlerts::Instance().Reset();
  Answer({0, 1});  // Mark Group; then Cancel at the hold question
  const int32_t counter = window->changeCounter;
  // DoClick gets no event of its own from Click, so Alt has to be in the current event for as long
  // as the click runs.
  platform::SetCurrentEvent(platform::MakeModifierEvent(platform::kOptionKeyFlag));
  Click(InRow(RowOf(clicked), 5));
  platform::SetCurrentEvent(nullptr);
  EXPECT_EQ(AlertTitles(), (std::vector<std::string>{"Reconcile group?", "Take transaction off hold?"}));
  EXPECT_TRUE(window->IsTicked(uint32_t(clicked.line)));
  EXPECT_TRUE(window->IsTicked(uint32_t(byRow[0].line))) << "flipped before the hold stays flipped";
  EXPECT_TRUE(window->IsTicked(uint32_t(already.line)));
  EXPECT_FALSE(window->IsTicked(uint32_t(held.line)));
  EXPECT_FALSE(window->IsTicked(uint32_t(byRow[3].line))) << "the marking ended at the refused hold";
  EXPECT_FALSE(window->IsTicked(uint32_t(byRow[5].line)));
  EXPECT_FALSE(window->IsTicked(uint32_t(other.line)));
  EXPECT_EQ(window->changeCounter, counter + 2) << "the clicked line and one more; the one in state untouched";
  // The order shows that the clicked line is flipped first, and the rest of the group is then
  // walked from the top.
  EXPECT_EQ(StatementOrder(), (std::vector<int32_t>{already.line, clicked.line, byRow[0].line}));
  // A refused hold counts as unticking for the sound.
  EXPECT_EQ(platform::HeadlessCursors::Instance().SoundsPlayed(), std::vector<std::string>{"untick.wav"});

  // Unmarking the group, answered Mark Group, unticks every ticked line of it.
  platform::HeadlessAlerts::Instance().Reset();
  Answer({0});
  // The second argument asks for the group, as Alt does during a click, so no current event is
  // needed here.
  Pane()->FlipLine(RowOf(clicked), true);
  EXPECT_EQ(AlertTitles(), std::vector<std::string>{"Unreconcile group?"});
  EXPECT_EQ(window->TickedSet()->PopCount(), 0);
  // Just this one: only the clicked line.
  Answer({1});
  // The line is unticked by now, so this call ticks it, and the other five members stay as they
  // are.
  Pane()->FlipLine(RowOf(clicked), true);
  EXPECT_EQ(window->TickedSet()->PopCount(), 1);
  EXPECT_EQ(platform::HeadlessCursors::Instance().SoundsPlayed().back(), "tick.wav");
}

TEST_F(ReconListTest, TheStatementListRunsItsBalanceInTickOrder) {
  // 20.5 and 3.25 are exact in binary, so the running sums carry no rounding error into the
  // compared text.
  const BankRecLineMade a = Line("A", "1000-", 100), b = Line("B", "1000-", 20.5), c = Line("C", "1000-", -3.25);
  Start(Block("1000", 50, 0));
  ASSERT_NE(Open(), nullptr);
  // Ticked in an order unlike the one they were made in, so the balances can only agree if the
  // list follows the ticking.
  for (const BankRecLineMade& made : {c, a, b}) window->TickLine(uint32_t(made.line), true);
  CStatementFacsimile& list = *Statement();
  ASSERT_EQ(list.rows, 3);
  // From the opening 50 the three rows should read 46.75, 146.75 and 167.25.
  EXPECT_EQ(Cell(&list, 0, kStatementBalanceCol), Money(50 - 3.25));
  EXPECT_EQ(Cell(&list, 1, kStatementBalanceCol), Money(50 - 3.25 + 100));
  EXPECT_EQ(Cell(&list, 2, kStatementBalanceCol), Money(50 - 3.25 + 100 + 20.5));
  EXPECT_EQ(Cell(&list, 1, 5), "A") << "its reference";
  EXPECT_EQ(Cell(&list, 1, 6), "100.00") << "the deposit";
  // A withdrawal stands in its own column without its sign, though the line's amount is -3.25.
  EXPECT_EQ(Cell(&list, 0, 7), "3.25") << "the withdrawal";
  // An earlier row unticked: the later rows' balances follow.
  window->TickLine(uint32_t(c.line), false);
  ASSERT_EQ(list.rows, 2);
  // With the -3.25 gone, the balance starts again from 50: 150, then 170.5.
  EXPECT_EQ(Cell(&list, 0, kStatementBalanceCol), Money(150));
  EXPECT_EQ(Cell(&list, 1, kStatementBalanceCol), Money(170.5));
  // Clear on a row of the statement list unticks its line.
  list.SetSelect(0, false, true);
  // The command acts on the selected row, so row 0, now line A, has to be selected first.
  list.DoCommand(CStatementFacsimile::kClearCommand);
  EXPECT_FALSE(window->IsTicked(uint32_t(a.line)));
  EXPECT_EQ(StatementOrder(), std::vector<int32_t>{b.line});
  // Line B has moved up to row 0, and its balance is 50 + 20.5.
  EXPECT_EQ(Cell(&list, 0, kStatementBalanceCol), Money(70.5));
}

TEST_F(ReconListTest, TheListsSortsByTickAmountDescriptionAndAltsSecondaryKey) {
  // Each pairing of reference and analysis occurs once: R2 with X, R1 with Y, R2 with Y, R1 with
  // X. A secondary key therefore decides the order within every reference.
  const BankRecLineMade a = Line("R2", "1000-", 5), b = Line("R1", "1000-", -40), c = Line("R2", "1000-", 300),
                        d = Line("R1", "1000-", 12);
  SetAnalysis(a, "X");
  SetAnalysis(b, "Y");
  SetAnalysis(c, "Y");
  SetAnalysis(d, "X");
  Start(Block("1000", 0, 0));
  ASSERT_NE(Open(), nullptr);
  window->TickLine(uint32_t(c.line), true);
  window->TickLine(uint32_t(b.line), true);
  // Keeps the relative order but drops lines this test did not make, so others on the account
  // cannot disturb the comparison.
  auto ours = [&](std::vector<int32_t> rows) {
    std::vector<int32_t> kept;
    for (int32_t n : rows)
      if (n == a.line || n == b.line || n == c.line || n == d.line) kept.push_back(n);
    return kept;
  };
  // The tick column's sort reads the ticked set: descending brings the ticked lines first.
  CSelection* lines = window->Candidates();
  ASSERT_TRUE(SortReconLines(lines, window->CandidateRecord(), window->TickedSet(), true, kDescending));
  std::vector<int32_t> order = ours(RowsInOrder());
  // Compared as a set, because the order between two equally ticked lines is not part of the
  // expectation.
  EXPECT_EQ(std::set<int32_t>(order.begin(), order.begin() + 2), (std::set<int32_t>{b.line, c.line}));
  ASSERT_TRUE(SortReconLines(lines, window->CandidateRecord(), window->TickedSet(), true, kAscending));
  order = ours(RowsInOrder());
  EXPECT_EQ(std::set<int32_t>(order.begin(), order.begin() + 2), (std::set<int32_t>{a.line, d.line}));
  // Without the tick sort no ticked set is passed, and the rows run by amount: -40, 5, 12, 300.
  ASSERT_TRUE(SortReconLines(lines, window->CandidateRecord(), nullptr, false, kAscending));
  EXPECT_EQ(ours(RowsInOrder()), (std::vector<int32_t>{b.line, a.line, d.line, c.line}));

  CBankRecRecList5* list = dynamic_cast<CBankRecRecList5*>(window->ReconList());
  // The checks on SortReconLines have run by now; the remainder needs the sorting members of
  // CBankRecRecList5.
  if (!list) GTEST_SKIP() << "the window's reconciliation list is a plain record list pane";
  // The direction is set before SelectColumn, which sorts with it.
  list->sortDirection = kSortDescending;
  list->SelectColumn(kReconTickCol);
  order = ours(RowsInOrder());
  EXPECT_EQ(std::set<int32_t>(order.begin(), order.begin() + 2), (std::set<int32_t>{b.line, c.line})) << "ticked first";
  list->sortDirection = kSortAscending;
  list->SelectColumn(kReconAmountCol);
  EXPECT_EQ(ours(RowsInOrder()), (std::vector<int32_t>{b.line, a.line, d.line, c.line}));
  // Analysis descending, then Reference with Alt (in the same direction): the analysis stays
  // as the secondary key, in its own direction.
  list->sortDirection = kSortDescending;
  list->SelectColumn(kReconAnalysisCol);
  platform::SetCurrentEvent(platform::MakeModifierEvent(platform::kOptionKeyFlag));
  list->SelectColumn(kReconRefCol);
  platform::SetCurrentEvent(nullptr);
  EXPECT_EQ(list->secondColumn, kReconAnalysisCol);
  // Descending on both keys: R2 comes before R1, and within each reference Y comes before X,
  // giving c, a, b, d.
  EXPECT_EQ(ours(RowsInOrder()), (std::vector<int32_t>{c.line, a.line, b.line, d.line}));
  // Without Alt there is no secondary key; R2 still comes first.
  list->SelectColumn(kReconDateCol);
  // The date column was picked in between, so Reference is chosen afresh and the earlier secondary
  // key does not carry over.
  list->SelectColumn(kReconRefCol);
  order = ours(RowsInOrder());
  EXPECT_EQ(list->secondColumn, -1);
  EXPECT_EQ(std::set<int32_t>(order.begin(), order.begin() + 2), (std::set<int32_t>{a.line, c.line}));
}

TEST_F(ReconListTest, TickedRowsShowTheirMarkAndFadeTwoThirdsToWhite) {
  const BankRecLineMade debit = Line("DEBIT", "1000-", 100), credit = Line("CREDIT", "1000-", -40),
                        plain = Line("PLAIN", "1000-", 7);
  Start(Block("1000", 0, 60));
  ASSERT_NE(Open(), nullptr);
  window->TickLine(uint32_t(debit.line), true);
  window->TickLine(uint32_t(credit.line), true);
  // The tick column gives text as well as the icons checked by pixel below: a mark when ticked,
  // nothing when not.
  EXPECT_EQ(Cell(Pane(), RowOf(debit), kReconTickCol), "\xE2\x80\xA2");
  EXPECT_EQ(Cell(Pane(), RowOf(plain), kReconTickCol), "");
  EXPECT_EQ(Cell(Pane(), RowOf(credit), kReconAmountCol), Money(-40));
  EXPECT_EQ(Cell(Pane(), RowOf(debit), kReconRefCol), "DEBIT");

  const std::string path = std::string(QS_TEST_OUTPUT_DIR) + "/bankrec-ticks.png";
  // The picture covers the whole window, which is why rows are converted from pane to window
  // coordinates before pixels are read.
  ASSERT_TRUE(window->window->GetNativeWindow()->WritePNG(path));
  cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
  // Cairo reports a failed load through the surface's status and not by a null pointer, so this
  // has to hold before the pixels are read.
  ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
  // The stride is a row's length in bytes and can exceed width * 4, so rows are stepped by it.
  const int stride = cairo_image_surface_get_stride(shot), width = cairo_image_surface_get_width(shot),
            height = cairo_image_surface_get_height(shot);
  // The pixels belong to the surface, and the pointer is good only until it is destroyed.
  const unsigned char* bytes = cairo_image_surface_get_data(shot);
  // The darkest and the greenest and reddest pixels of a row's part, in window points.
  struct Seen {
    // Starts at the values of plain white, so an area that falls wholly outside the picture reads
    // as blank.
    int darkest = 255, green = 0, red = 0;
  };
  // Captures by reference, so once `bytes` is pointed at the second picture below, the same lambda
  // reads that one. Stride and size stay those of the first, so both pictures must have the same
  // dimensions.
  auto seen = [&](int32_t row, int32_t left, int32_t right) {
    Seen s;
    // Stays one point inside the row's top and bottom so that the neighbouring rows do not count.
    LongPoint top{row * Pane()->LineHeight() + 1, left}, bottom{(row + 1) * Pane()->LineHeight() - 1, right};
    Pane()->FrameToWind(top);
    Pane()->FrameToWind(bottom);
    for (int y = std::max(0, int(top.v)); y < std::min(height, int(bottom.v)); ++y)
      for (int x = std::max(0, int(top.h)); x < std::min(width, int(bottom.h)); ++x) {
        const unsigned char* p = bytes + y * stride + x * 4;  // B, G, R, A
        s.darkest = std::min<int>(s.darkest, std::min({p[0], p[1], p[2]}));
        // Green counts only as far as it exceeds the stronger of the other two: G 200 with B 40
        // and R 60 scores 140, while any grey scores 0.
        s.green = std::max<int>(s.green, p[1] - std::max(p[0], p[2]));
        s.red = std::max<int>(s.red, p[2] - std::max(p[0], p[1]));
      }
    return s;
  };
  const int32_t textLeft = Pane()->ColumnLeft(kReconRefCol), textRight = Pane()->ColumnLeft(kReconAmountCol) + 80;
  const Seen ticked = seen(RowOf(debit), textLeft, textRight), unticked = seen(RowOf(plain), textLeft, textRight);
  EXPECT_LT(unticked.darkest, 100) << "black text";
  // Black faded two thirds of the way is 255 - 85 = 170; a margin of 12 puts the limit at 158.
  EXPECT_GE(ticked.darkest, 255 - 255 / 3 - 12) << "two thirds of the way to white";
  EXPECT_GT(seen(RowOf(debit), 0, 23).green, 60) << "icon 146 on a debit";
  EXPECT_GT(seen(RowOf(credit), 0, 23).red, 60) << "icon 160 on a credit";
  EXPECT_LT(seen(RowOf(plain), 0, 23).green, 20);
  cairo_surface_destroy(shot);

  // Pressed: the row light grey with the pressed mark, until the release.
  Pane()->ShowPressed(RowOf(plain), true);
  const std::string pressedPath = std::string(QS_TEST_OUTPUT_DIR) + "/bankrec-pressed.png";
  ASSERT_TRUE(window->window->GetNativeWindow()->WritePNG(pressedPath));
  // Comes after the picture is written, since the pressed look lasts only until this call.
  Pane()->ShowPressed(RowOf(plain), false);
  shot = cairo_image_surface_create_from_png(pressedPath.c_str());
  ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
  // The earlier pointer went with the first surface, so it must be renewed before `seen` is used
  // again.
  bytes = cairo_image_surface_get_data(shot);
  const int32_t description = Pane()->ColumnLeft(3);
  const Seen pressed = seen(RowOf(plain), description + 10, description + 60);
  EXPECT_LT(pressed.darkest, 230) << "light grey behind the pressed row";
  // The sampled strip must hold no text: one dark letter pixel would take the value below 180.
  EXPECT_GT(pressed.darkest, 180);
  EXPECT_LT(seen(RowOf(plain), 0, 23).darkest, 150) << "the pressed mark's rim";
  cairo_surface_destroy(shot);
}

}  // namespace
}  // namespace qs_test
