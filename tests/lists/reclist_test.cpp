// The record list pane over a real document's Log table, headless: the columns of a list
// of every field, choosing a sort column (secondary keys with Option, pseudo columns, an
// unsorted fall-back, calculated columns by text, number and date, an unparsable one),
// the first sort marking a calculated column without sorting, the status texts, the sort
// box's commands keeping the highlight, the stored sort coming back, and the fields a
// stored set may name that the table lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xwindow.h"
#include "framework/view_fixture.h"
#include "framework/views/panorama.h"
#include "lists/columns.h"
#include "lists/columnsoverride.h"
#include "lists/heading.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/sortbox.h"
#include "model/records/record.h"
#include "parser/intrinsics/queryfns.h"
#include "parser/intrinsics/registry.h"
#include "platform/alert.h"
#include "platform/events.h"
#include "posting/checks/doclog.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

constexpr int16_t kReclistSet = -2601;        // pushed: fields, calculations, a pseudo field
constexpr int16_t kReclistPseudoFirst = -2602;  // pushed: the sentence first
constexpr int16_t kLogSet = 977;

// Seq:  1       2        3      4        5
const char* const kReclistInfo1[] = {"pear", "apple", "fig", "apple", "kiwi"};
const char* const kReclistInfo2[] = {"x", "b", "x", "a", "x"};

const _tColsColumnDecl kReclistColumns[] = {
    {40, 1, 'R', "#", nullptr},
    {80, 6, 'L', "Info1", nullptr},
    {80, 7, 'L', "Info2", nullptr},
    {80, kCalculatedField, 'L', "Text", "Info1"},
    {80, kCalculatedField, 'D', "Number", "0 - SequenceNumber"},
    {80, kCalculatedField, 'L', "When", "Date(20 - SequenceNumber, 1, 2020)"},
    {80, kCalculatedField, 'L', "Broken", "Info1 +* ("},
    {120, -1, 'L', "Sentence", nullptr},
    {60, 200, 'L', "Gone", nullptr},
    {60, 6, 'L', "Info1 again", nullptr},
    {80, kCalculatedField, 'L', "Shown", "Info1;\"<\" & _value & \">\""},
};
const _tColsColumnDecl kReclistPseudoColumns[] = {
    {120, -1, 'L', "Sentence", nullptr},
    {80, 6, 'L', "Info1", nullptr},
};
enum ReclistColumn : int16_t { kSeq, kInfo1, kInfo2, kText, kNumber, kWhen, kBroken, kSentence, kGone, kInfo1Again, kFormatted };

class ReclistTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    platform::HeadlessAlerts::Instance().Reset();
    platform::SetCurrentEvent(nullptr);
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
    CSelection* selection = CSelection::New(kLogFile, "fill");
    auto* record = new CLogEntry;
    record->IRecord(selection);
    for (int i = 0; i < 5; ++i) {
      record->New();
      record->WEvent(MakeFourCC("Memo"));
      Str255 text;
      StdToP(kReclistInfo1[i], text);
      record->Stash(logfield::kInfo1, text);
      StdToP(kReclistInfo2[i], text);
      record->Stash(logfield::kInfo2, text);
      record->Write();
    }
    record->Dispose();
    _tColsDecl set{uint16_t(kReclistSet), 0x40, 0, int16_t(std::size(kReclistColumns)), -1, kReclistColumns,
                   uint16_t(kLogFile), nullptr};
    ASSERT_TRUE(Push_Columns_Defn(set));
    gToolTipText.clear();
    ClearLastError();
  }
  void TearDown() override {
    if (form && !Disposed(form)) form->Close(false);
    ForgetDisposal(form);
    if (DocumentIsOpenHere()) CloseOpenDocument();
    platform::SetCurrentEvent(nullptr);
    platform::HeadlessAlerts::Instance().Reset();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }

  void MakeForm(int16_t formNumber) {
    if (form) return;
    form = new CForm;
    EXPECT_TRUE(form->IForm(formNumber, nullptr, nullptr));
    DetectDisposal(form);
  }
  // The log window's form with a record list pane in its list's place, over every Log record.
  CRecList* Build(int16_t id, bool status = true, int16_t formNumber = 13223, int16_t item = 1) {
    MakeForm(formNumber);
    CSelection* selection = CSelection::New(kLogFile, "shown");
    selection->AllRecords();
    auto* record = new CLogEntry;
    record->IRecord(selection);
    return BuildOver(id, record, status, item);
  }
  // The pane over the record's selection, which it takes.
  CRecList* BuildOver(int16_t id, CRecord* record, bool status = true, int16_t item = 1) {
    MakeForm(13223);
    CSelection* selection = record->Selection();
    pane = new CRecList;
    pane->IRecList(form, id, selection, item, status, false, true, record);
    return pane;
  }
  // The window closed (the pane storing its settings) and the pane built anew in another.
  CRecList* Rebuild(int16_t id) {
    form->Close(false);
    ForgetDisposal(form);
    form = nullptr;
    pane = nullptr;
    return Build(id);
  }
  // The rows top to bottom, each as the place its record was written in (from 1).
  std::vector<uint32_t> Order() {
    std::vector<uint32_t> order;
    CRecord* record = pane->list->Record();
    for (int32_t row = 0; row < pane->selection->RecordsInSelection(); ++row) {
      EXPECT_TRUE(record->ReadAtIndex(row));
      order.push_back(pane->selection->SequenceNumber());
    }
    if (!order.empty()) {
      const uint32_t first = *std::min_element(order.begin(), order.end());
      for (uint32_t& place : order) place = place - first + 1;
    }
    return order;
  }
  std::string Cell(int32_t row, int16_t column) {
    Str255 text;
    pane->list->PrepareLine(row);
    pane->list->GetText(row, column, text);
    return PToStd(text);
  }
  std::string Status() { return pane->status ? pane->status->GetString() : ""; }
  int Sent(int32_t command) { return int(std::count(app->commands.begin(), app->commands.end(), command)); }
  void HoldOption(bool held) {
    platform::SetCurrentEvent(held ? platform::MakeModifierEvent(platform::kOptionKeyFlag) : nullptr);
  }

  TempFolder folder{"reclist"};
  CForm* form = nullptr;
  CRecList* pane = nullptr;
};

TEST(ReclistStatus, TextsByWidthAndFiltering) {
  struct Case {
    int32_t highlighted, found, total, width;
    const char* text;
  } cases[] = {
      {0, 1, 5, 200, "1 of 5; 0 h/l"},
      {2, 5, 5, 200, "5 records; 2 h/l"},
      {0, 1, 1, 200, "1 record; 0 h/l"},
      {0, 1, 1, 300, "1 record; 0 highlighted"},
      {3, 4, 9, 300, "found 4 out of 9; 3 highlighted"},
      {0, 7, 7, 201, "7 records; 0 highlighted"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StatusLineText(c.highlighted, c.found, c.total, c.width), c.text) << c.width << " " << c.found;
}

TEST_F(ReclistTest, AListOfEveryFieldLeavesOutFREEAndCredentialsAndSizesByType) {
  CSelection* logins = CSelection::New(29, "logins");
  const ColumnSet columns = ColumnsOfTable(*logins);
  struct Expected {
    int16_t field, width;
    char align;
  };
  // Slot, SequenceNumber, LastModifiedTime, Initials (4 bytes), Name (32), the password
  // left out, SecurityLevel (short), Privileges (66), Email (64), Flags, Category (32).
  const Expected expected[] = {{0, 80, 'L'}, {1, 80, 'L'}, {2, 160, 'L'}, {4, 24, 'L'},
                               {5, 192, 'L'}, {7, 50, 'L'}, {8, 200, 'L'}, {9, 200, 'L'},
                               {10, 50, 'L'}, {11, 192, 'L'}};
  ASSERT_GE(columns.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(columns[i].field, expected[i].field) << i;
    EXPECT_EQ(columns[i].width, expected[i].width) << i;
    EXPECT_EQ(columns[i].align, expected[i].align) << i;
    EXPECT_EQ(columns[i].title, PToStd(logins->FieldNamePtr(expected[i].field))) << i;
  }
  for (const tColumns& column : columns) EXPECT_NE(column.field, 6) << "the password is offered";
  logins->Dispose();

  // Numbers sit on the decimal point; over the Log table: every field but FREE.
  Build(0);
  EXPECT_EQ(pane->ColumnCount(), pane->selection->NumFields() - 1);
  EXPECT_EQ(pane->list->Columns()[0].field, 0);
  EXPECT_EQ(pane->list->Columns()[3].field, 4);
  EXPECT_EQ(pane->list->StretchColumn(), -1);
  // The heading scrolls sideways in its own scroll pane, wide enough for every column.
  ASSERT_NE(pane->headingScroll, nullptr);
  EXPECT_EQ(pane->heading->GetEnclosure(), pane->headingScroll);
  LongRect bounds;
  pane->heading->GetBounds(bounds);
  EXPECT_GE(bounds.right, pane->list->ColumnLeft(pane->list->columns));
  ASSERT_NE(pane->listScroll->hBar, nullptr);
}

TEST_F(ReclistTest, ATitleSortsByItsFieldAndOptionKeepsThePreviousAsSecondKey) {
  Build(kReclistSet);
  app->commands.clear();
  EXPECT_EQ(pane->SelectColumn(kInfo1), 6);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{2, 4, 3, 5, 1}));
  EXPECT_EQ(pane->heading->selColumn, kInfo1);
  EXPECT_EQ(Sent(CRecList::kSortChanged), 1);

  // Info2 descending, then Info1 with Option: Info1 first, Info2 descending among equals.
  pane->DoCommand(CSortBox::kSortDescending);
  pane->SelectColumn(kInfo2);
  HoldOption(true);
  pane->SelectColumn(kInfo2);  // the same title keeps no second key
  EXPECT_EQ(pane->secondColumn, -1);
  pane->SelectColumn(kInfo1);
  HoldOption(false);
  EXPECT_EQ(pane->secondColumn, kInfo2);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 5, 3, 2, 4}));
  // Reversed through the sort box: the second key stays as it was.
  pane->DoCommand(CSortBox::kSortAscending);
  EXPECT_EQ(pane->secondColumn, kInfo2);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{2, 4, 3, 5, 1}));
  EXPECT_TRUE(pane->sortBox->ascending);
  // Another title without Option drops it.
  pane->SelectColumn(kSeq);
  EXPECT_EQ(pane->secondColumn, -1);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

TEST_F(ReclistTest, ColumnsThatCannotBeSortedGiveTheCoachTipOrFallBackToUnsorted) {
  Build(kReclistSet);
  pane->SelectColumn(kInfo1);
  const std::vector<uint32_t> before = Order();
  // The sentence, a field the table lacks: the tip, the order as it was.
  for (int16_t column : {kSentence, kGone}) {
    gToolTipText.clear();
    EXPECT_EQ(pane->SelectColumn(column), -1) << column;
    EXPECT_EQ(gToolTipText, "Sorry, you can't sort by that column.") << column;
    EXPECT_EQ(Order(), before) << column;
    // The heading marks, and the pane stores, the column the rows are still sorted by.
    EXPECT_EQ(pane->sortColumn, kInfo1) << column;
    EXPECT_EQ(pane->heading->selColumn, kInfo1) << column;
  }
  EXPECT_EQ(Cell(0, kGone), "bad field # 200");

  _tColsDecl set{uint16_t(kReclistPseudoFirst), 0x40, 0, 2, -1, kReclistPseudoColumns, uint16_t(kLogFile), nullptr};
  ASSERT_TRUE(Push_Columns_Defn(set));
  Rebuild(kReclistPseudoFirst);
  gToolTipText.clear();
  EXPECT_EQ(pane->SelectColumn(0), -1);
  EXPECT_EQ(pane->sortColumn, kUnsorted);
  EXPECT_EQ(pane->heading->selColumn, kUnsorted);
  EXPECT_TRUE(gToolTipText.empty());
}

TEST_F(ReclistTest, CalculatedColumnsSortByTheirTextNumberOrDateValue) {
  Build(kReclistSet);
  struct Case {
    int16_t column;
    std::vector<uint32_t> order;
  } cases[] = {
      {kText, {2, 4, 3, 5, 1}},
      {kNumber, {5, 4, 3, 2, 1}},
      {kWhen, {5, 4, 3, 2, 1}},
      {kFormatted, {2, 4, 3, 5, 1}},  // by the value, not by the text shown
  };
  for (const Case& c : cases) {
    pane->SelectColumn(kSeq);
    EXPECT_EQ(pane->SelectColumn(c.column), kCalculatedField) << c.column;
    EXPECT_EQ(Order(), c.order) << c.column;
    EXPECT_EQ(pane->list->noThrottling, 0) << "the slow-column watch stays off";
    EXPECT_FALSE(gSuppressUnsafeFuncs);
  }
  // An unparsable calculation leaves the order.
  pane->SelectColumn(kInfo1);
  const std::vector<uint32_t> before = Order();
  ClearLastError();
  pane->SelectColumn(kBroken);
  EXPECT_EQ(Order(), before);
}

TEST_F(ReclistTest, TheStoredSortComesBackAndACalculatedOneIsOnlyMarkedAtFirst) {
  Build(kLogSet);
  EXPECT_EQ(pane->SelectColumn(1), 2);  // Date
  pane->DoCommand(CSortBox::kSortDescending);
  Rebuild(kLogSet);
  EXPECT_EQ(pane->sortColumn, 1);
  EXPECT_EQ(pane->sortDirection, kSortDescending);
  EXPECT_EQ(pane->heading->selColumn, 1);
  EXPECT_FALSE(pane->sortBox->ascending);

  // Stored under the pushed set's id: the number calculation, descending, would reverse
  // the rows; at building the column is marked and the rows keep their key order.
  form->Close(false);
  ForgetDisposal(form);
  form = nullptr;
  StoreSortColumns(kReclistSet, kNumber, kSortAscending, -1, 0);
  Build(kReclistSet);
  EXPECT_EQ(pane->sortColumn, kNumber);
  EXPECT_EQ(pane->heading->selColumn, kNumber);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  pane->DoCommand(CRecList::kContentsChanged);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{5, 4, 3, 2, 1}));
}

TEST_F(ReclistTest, TheSortBoxReversesKeepingTheHighlightAndTheStatusCounts) {
  Build(kLogSet);
  EXPECT_EQ(Status(), pane->status->width < 201 ? "5 records; 0 h/l" : "5 records; 0 highlighted");
  pane->SelectColumn(0);
  pane->list->SetSelect(1, false, true);  // sequence 2
  pane->list->SetSelect(4, true, false);  // sequence 5
  pane->list->NotifyHighlight();          // as a click ends
  EXPECT_NE(Status().find("; 2 h"), std::string::npos) << Status();
  pane->DoCommand(CSortBox::kSortDescending);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(pane->list->SelectedRows(), (std::vector<int32_t>{0, 3}));
  // 1999 shows the selection's own order, unsorted.
  pane->DoCommand(CRecList::kShowUnsorted);
  EXPECT_EQ(pane->sortColumn, kUnsorted);
  // Customising and copying columns are offered.
  std::vector<int32_t> enabled;
  static std::vector<int32_t>* sink;
  sink = &enabled;
  gListHooks.enableCommand = [](int32_t command) { sink->push_back(command); };
  pane->UpdateMenus();
  gListHooks.enableCommand = nullptr;
  EXPECT_NE(std::find(enabled.begin(), enabled.end(), CRecList::kCopyColumns), enabled.end());
  EXPECT_NE(std::find(enabled.begin(), enabled.end(), CRecList::kCustomiseColumns), enabled.end());
}

// A credential (a login's password) shows nothing and sorts nothing; nothing is written.
TEST_F(ReclistTest, ACredentialColumnShowsNothingAndCannotBeSorted) {
  static const _tColsColumnDecl columns[] = {{80, 5, 'L', "Name", nullptr}, {80, 6, 'L', "Password", nullptr}};
  _tColsDecl set{uint16_t(-2603), 0x40, 0, 2, -1, columns, 29, nullptr};
  ASSERT_TRUE(Push_Columns_Defn(set));
  CSelection* logins = CSelection::New(29, "logins");
  auto* record = new CGenericRecord(29);
  record->IRecord(logins);
  for (const char* name : {"zed", "amy"}) {
    record->New();
    Str255 text;
    StdToP(name, text);
    record->Stash(4, text);  // the initials: a login's key
    record->Stash(5, text);
    StdToP(std::string("secret-") + name, text);
    record->Stash(6, text);
    record->Write();
  }
  logins->AllRecords();
  BuildOver(-2603, record);
  ASSERT_EQ(pane->list->rows, 2);
  EXPECT_EQ(pane->SelectColumn(0), 5);
  EXPECT_EQ(Cell(0, 0), "amy");
  EXPECT_EQ(Cell(0, 1), "");
  EXPECT_EQ(pane->SelectColumn(1), -1);
  EXPECT_EQ(gToolTipText, "Sorry, you can't sort by that column.");
  EXPECT_EQ(Cell(0, 0), "amy");
  EXPECT_EQ(pane->sortColumn, 0);
}

// The update list's window (its list stretches sideways): five lines of the list stay, and
// the stretch column may give up its width.
TEST_F(ReclistTest, TheWindowShrinksToFiveLinesAndTheStretchColumnsWidth) {
  Build(kLogSet, true, 9839, 4);
  auto* window = dynamic_cast<CXWindow*>(form->xwindow);
  ASSERT_NE(window, nullptr);
  LongRect content;
  window->GetInterior(content);
  pane->SetWindowMaxShrink(false);
  const int32_t stretchWidth = pane->list->Columns()[size_t(pane->list->StretchColumn())].width;
  EXPECT_EQ(window->sizeLimits.left, content.right - content.left - (stretchWidth - pane->hLocation));
  const int32_t fiveLines = pane->list->height - 5 * pane->list->vScale + 1;
  EXPECT_NEAR(window->sizeLimits.top, content.bottom - content.top - fiveLines, pane->list->vScale);
  const LongRect limits = window->sizeLimits;
  pane->noWindowShrinkLimit = 1;
  pane->list->MutableColumns()[size_t(pane->list->StretchColumn())].width = 10;
  pane->SetWindowMaxShrink(false);
  EXPECT_EQ(window->sizeLimits.left, limits.left);
}

TEST_F(ReclistTest, TheStatusLineDrawsAProgressBarBehindItsText) {
  Build(kLogSet);
  CStatusText* status = pane->status;
  ASSERT_NE(status, nullptr);
  status->SetProgress(40);
  EXPECT_TRUE(status->IsVisible());
  EXPECT_FLOAT_EQ(status->progress, 40);
  status->SetProgress(250);
  EXPECT_FLOAT_EQ(status->progress, 100);
}

}  // namespace
}  // namespace qs_test
