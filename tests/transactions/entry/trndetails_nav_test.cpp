// Moving through the detail grid over the sample company: Return and Tab at the end of the
// lines, zooming from the account cell, the lines an order keeps, sorting that asks before
// it loses the lines' order, the balance tip of a journal, and the order-line commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "framework/forms/rform.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "lists/choice/chooserecs.h"
#include "model/ledgers/accounts.h"
#include "transactions/entry/trnowner_fixture.h"
#include "app/scripted_runloop.h"

namespace trndetails_nav_test {

using namespace qs_test;
using D = CDetail;

// A record form that notes what it was opened for and opens nothing.
struct DrillNote {
  int16_t formNumber = 0;
  std::string code;
  int count = 0;
};
DrillNote gDrill;

class DrillRecorder : public CRForm {
 public:
  bool IForm(int16_t formNumber, CObject*, CBureaucrat*) override {
    gDrill.formNumber = formNumber;
    ++gDrill.count;
    auto* account = dynamic_cast<CAccount*>(record);
    if (selection && account && selection->RecordsInSelection() == 1 && account->ReadAtIndex(0)) {
      Str255 code;
      account->RCode(code);
      gDrill.code = PToStd(code);
    }
    Dispose();
    return false;
  }
};

class TrnNavTest : public TrnGridTest {
 protected:
  void TearDown() override {
    ClearClassMakers();
    gDrill = {};
    TrnGridTest::TearDown();
  }
  int Alerts() const { return int(platform::HeadlessAlerts::Instance().Shown().size()); }
};

TEST_F(TrnNavTest, ReturnInTheLastLineAndTabFromItsLastCellAddLines) {
  Open(kDI, 198, true);
  grid->AddLine(1, -1);
  ASSERT_EQ(grid->rows, 1);
  ASSERT_EQ(grid->ActiveCell().v, 0);
  Key(kReturnChar);
  EXPECT_EQ(grid->rows, 2);
  EXPECT_EQ(grid->ActiveCell().v, 1);
  EXPECT_EQ(grid->ActiveCell().h, 0);
  // Tab along the line: from its last editable cell a new line comes.
  grid->GoToCell(LongPoint{1, 7});
  Key(kTabChar);
  EXPECT_EQ(grid->rows, 3);
  EXPECT_EQ(grid->ActiveCell().v, 2);
  // With Tab always wrapping the focus leaves the lines instead.
  gGlobals.app.tabAlwaysWraps = true;
  grid->GoToCell(LongPoint{2, 7});
  Key(kTabChar);
  EXPECT_EQ(grid->rows, 3);
}

TEST_F(TrnNavTest, ZoomOffersTheChoiceInAnEmptyAccountCellAndOpensAFilledOnesAccount) {
  ASSERT_TRUE(RegisterClassMaker(0, [] { return new DrillRecorder; }));
  // The account check's choice list is the program's own window.
  gFormTemplateTable = WithBuiltInForms(gFormTemplateTable);
  InstallChoiceLists();
  ScriptedRunLoop loop;
  platform::QSApplication::Shared().SetRunLoopBackend(&loop);
  int16_t listed = 0;
  loop.steps.push_back([&] {
    for (int n = kModalStackSize - 1; n >= 0; --n)
      if (auto* list = dynamic_cast<CChooseRecs*>(ModalStackForm(n))) {
        listed = list->formNumber;
        list->HitCancel();
        return;
      }
  });
  Open(kCP, 200, false);
  Line();
  grid->GoToCell(LongPoint{0, 0});
  ASSERT_NE(grid->CurrentEditor(), nullptr);
  grid->CurrentEditor()->SetChanged(false);
  grid->DoCommand(kZoomCellCommand);
  // Re-entered as if tabbed into: the empty code's check offers the accounts' list.
  platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
  EXPECT_EQ(listed, CEscapeList::kForm);
  EXPECT_EQ(gDrill.count, 0);

  grid->CurrentEditor()->SetTextPtr("6000", 4);
  grid->DoCommand(kZoomCellCommand);
  EXPECT_EQ(gDrill.count, 1);
  EXPECT_EQ(gDrill.formNumber, 3114);
  EXPECT_EQ(gDrill.code, "6000");

  // A code that names no account beeps.
  const int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  grid->CurrentEditor()->SetTextPtr("9999", 4);
  grid->DoCommand(kZoomCellCommand);
  EXPECT_EQ(gDrill.count, 1);
  EXPECT_GT(platform::HeadlessAlerts::Instance().BeepCount(), beeps);
}

TEST_F(TrnNavTest, APartlyShippedOrderLineStaysWithACoachTip) {
  Open(kSO, 212, true);
  CDetail* shipped = Line();
  Text(shipped, D::kStockCode, "WID-S");
  shipped->WOrderQty(10);
  shipped->WPrevShipQty(4);
  Text(Line(), D::kStockCode, "WID-L");
  grid->GoToCell(LongPoint{0, 1});
  gToolTipText.clear();
  grid->DoCommand(kDeleteLineCommand);
  EXPECT_EQ(grid->rows, 2);
  EXPECT_EQ(gToolTipText, "Can't delete a processed or partially processed line item");
  // The other line goes, with its item hits.
  owner.hits.clear();
  grid->GoToCell(LongPoint{1, 1});
  grid->DoCommand(kDeleteLineCommand);
  EXPECT_EQ(grid->rows, 1);
  EXPECT_EQ(std::vector<int16_t>(owner.hits.end() - 2, owner.hits.end()), (std::vector<int16_t>{3, 47}));
  // A row without a line is refused and logged, never a failure.
  grid->DeleteLine(5);
  EXPECT_EQ(grid->rows, 1);
}

TEST_F(TrnNavTest, SortingAsksOnceAndAgainAfterAChange) {
  Open(kDI, 198, true);
  for (const char* code : {"WID-S", "GEAR-10", "REPAIR"}) Text(Line(), D::kStockCode, code);
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // Cancel
  form->edList->SelectColumn(0);
  EXPECT_EQ(Alerts(), 1);
  EXPECT_EQ(Cell(0, 0), "WID-S");
  EXPECT_EQ(form->edList->sortColumn, -1);
  form->edList->SelectColumn(0);  // Sort, the default
  EXPECT_EQ(Alerts(), 2);
  EXPECT_EQ(Cell(0, 0), "GEAR-10");
  form->edList->SelectColumn(0);  // the other way, without asking
  EXPECT_EQ(Alerts(), 2);
  EXPECT_EQ(Cell(0, 0), "WID-S");
  // A cell left changes the lines: the next sort asks again.
  grid->GoToCell(LongPoint{0, 1});
  Key(kTabChar);
  form->edList->SelectColumn(0);
  EXPECT_EQ(Alerts(), 3);
  EXPECT_EQ(owner.changes, 3);
}

TEST_F(TrnNavTest, AJournalOutOfBalanceTipsWhatItsLastLineNeeds) {
  Open(kJN, 199, false, 0);
  CDetail* debit = Line();
  Text(debit, D::kAccount, "6000");
  debit->WDebit(100);
  CDetail* credit = Line();
  Text(credit, D::kAccount, "1000");
  credit->WCredit(60);
  owner.debits = 100;
  owner.credits = 60;
  gToolTipText.clear();
  grid->GoToCell(LongPoint{0, 4});
  EXPECT_EQ(gToolTipText, "");  // not the last line
  grid->GoToCell(LongPoint{1, 4});
  EXPECT_EQ(gToolTipText, "This journal requires a credit of 40.00 to balance");
  owner.credits = 130;
  grid->GoToCell(LongPoint{1, 3});
  EXPECT_EQ(gToolTipText, "This journal requires a debit of 30.00 to balance");
}

TEST_F(TrnNavTest, OrderLinesAreSplitAndMergedByTheirWindowAndAPostedOneOnlyMoves) {
  Open(kSO, 212, true);
  CDetail* line = Line();
  line->WStockQty(6);
  Line();
  grid->GoToCell(LongPoint{0, 1});
  const int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  grid->DoCommand(kSplitOrderLineCommand);
  ASSERT_EQ(owner.splits.size(), 1u);
  EXPECT_EQ(owner.splits[0], (std::pair<int32_t, double>{0, 6}));
  grid->DoCommand(kMergeOrderLinesCommand);
  EXPECT_EQ(owner.merges, (std::vector<int32_t>{0}));
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), beeps + 2);  // both refused
  // Posted: New Line moves on rather than adding, and Tab from the last cell leaves.
  grid->cellMode = kCellReadOnly;
  grid->GoToCell(LongPoint{1, 1});
  grid->DoCommand(kAddLineCommand);
  EXPECT_EQ(grid->rows, 2);
  grid->GoToCell(LongPoint{1, 11});
  Key(kTabChar);
  EXPECT_EQ(grid->rows, 2);
}

}  // namespace trndetails_nav_test
