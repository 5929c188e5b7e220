// The list view options dialog: headings split and joined, the stretch row through drags,
// which columns may go, alignment by field type, the columns pane's texts, and the columns
// travelling from a list through the dialog into the stored override and back.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/document/docfile.h"
#include "app/document/document.h"
#include "app/sample_company.h"
#include "app/scripted_runloop.h"
#include "app/shell/appresources.h"
#include "app/shell_fixture.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "framework/bridges/qsview.h"
#include "framework/forms/form.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/views/panorama.h"
#include "lists/columns.h"
#include "lists/columnsoverride.h"
#include "lists/fielddialog.h"
#include "lists/fieldlist.h"
#include "lists/heading.h"
#include "lists/listviewoptions.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/nativeview.h"
#include "posting/checks/doclog.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace {

// What the list's scroll view shows beside its scroller.
int32_t ViewOptionsShownWidth(CListPane* list) {
  auto* scroll = dynamic_cast<CScrollPane*>(list->enclosure);
  return scroll ? int32_t(scroll->ScrollView()->ContentView()->Frame().width) : -1;
}

struct ViewOptionsHeadingCase {
  const char* text;
  const char* title;
  const char* calculation;
};

TEST(ListViewOptionsRules, HeadingsSplitAtTheFirstBracketLessOneFinalBracket) {
  const ViewOptionsHeadingCase cases[] = {
      {"Total", "", ""},
      {"", "", ""},
      {"Outstanding [Gross - AmtPaid]", "Outstanding", "Gross - AmtPaid"},
      {"Net   [Amount]", "Net", "Amount"},
      {"[Amount * 2]", "", "Amount * 2"},
      {"A [b [c]]", "A", "b [c]"},
      {"A [b]]", "A", "b]"},
      {"A [b", "A", "b"},
      {"!Heading [\"your calculation here\"]", "!Heading", "\"your calculation here\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string title = "old", calculation = "old";
    ParseHeading(c.text, title, calculation);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(calculation, c.calculation);
  }
}

TEST(ListViewOptionsRules, ALongTitleGivesWayToTheCalculationWhenJoined) {
  EXPECT_EQ(ComposeCalculatedTitle("Due", "Gross - AmtPaid"), "Due [Gross - AmtPaid]");
  // The calculation editor allows 31 bytes of title and 223 of calculation: 257 together.
  const std::string title(31, 't'), calculation(223, 'c');
  const std::string joined = ComposeCalculatedTitle(title, calculation);
  ASSERT_EQ(joined.size(), 255u);
  std::string splitTitle, splitCalculation;
  ParseHeading(joined, splitTitle, splitCalculation);
  EXPECT_EQ(splitCalculation, calculation);
  EXPECT_EQ(splitTitle, std::string(29, 't'));
  // A title is never cut inside a character.
  const std::string accented = std::string(28, 'e') + "\xC3\xA9";  // 30 bytes ending in é
  ParseHeading(ComposeCalculatedTitle(accented, calculation), splitTitle, splitCalculation);
  EXPECT_EQ(splitTitle, std::string(28, 'e'));
  EXPECT_EQ(splitCalculation, calculation);
}

struct ViewOptionsMoveCase {
  int16_t stretch, from, to, expected;
};

// Rows A B S D E with S, the stretch row, at 2; positions from 1.
TEST(ListViewOptionsRules, TheStretchRowFollowsItsColumnThroughDrags) {
  const ViewOptionsMoveCase cases[] = {
      {2, 1, 4, 1},   // A dragged below S: S moves up
      {2, 2, 4, 1},   // B dragged below S
      {2, 3, 5, 4},   // S itself dragged down
      {2, 3, 1, 0},   // S itself dragged to the top
      {2, 5, 1, 3},   // E dragged above S: S moves down
      {2, 4, 3, 3},   // D dragged just above S
      {2, 1, 2, 2},   // A and B swap: S stays
      {2, 5, 4, 2},   // D and E swap: S stays
      {-1, 1, 3, -1}, // no stretch row stays none
      {-1, 3, 1, -1},
      {0, 1, 5, 4},
      {4, 5, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "stretch " << c.stretch << " from " << c.from << " to " << c.to);
    EXPECT_EQ(StretchRowAfterMove(c.stretch, c.from, c.to), c.expected);
  }
}

TEST(ListViewOptionsRules, NewColumnsAlignByTheirFieldsType) {
  const char expected[] = {'L', 'R', 'L', 'L', 'C', 'R', 'C', 'D', 'D', 'C', 'D', 'C', 'L', 'C', 'L', 'L'};
  for (int type = 0; type <= 15; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(AlignmentForFieldType(type), expected[type]);
  }
  // The pop-up's items and the letters.
  const char letters[] = {'L', 'C', 'R', 'D'};
  for (int16_t item = 1; item <= 4; ++item) {
    EXPECT_EQ(AlignmentMenuItem(letters[item - 1]), item);
    EXPECT_EQ(AlignmentOfMenuItem(item), letters[item - 1]);
  }
}

TEST(ListViewOptionsRules, StretchAndPseudoColumnsAreNotRemovable) {
  struct Case {
    int16_t field;
    bool stretch;
    int16_t table;
    bool removable;
  } cases[] = {
      {2, false, kLogFile, true},          {0, false, kLogFile, true},
      {kCalculatedField, false, kLogFile, true},
      {2, true, kLogFile, false},          // the stretch row
      {kCalculatedField, true, kLogFile, false},
      {-1, false, kLogFile, false},        // the log's sentence, a pseudo field
      {-4, false, kLogFile, false},
      {-4, false, kDetailFile, true},      // Transaction field 4 of a Detail list
      {-3, false, kDetailFile, false},     // the Detail list's own pseudo fields
      {-1, false, kDetailFile, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << " stretch " << c.stretch << " table " << c.table);
    EXPECT_EQ(ColumnRemovable(c.field, c.stretch, c.table), c.removable);
  }
}

TEST(ListViewOptionsRules, TheColumnsPaneNamesEachColumnsField) {
  struct Case {
    ViewColumnEntry entry;
    int16_t table;
    const char* shown;
    bool grey;
  } cases[] = {
      {{"Date", 'L', 2, 138}, kLogFile, "Date [LastModifiedTime]", false},
      {{"", 'L', 6, 90}, kLogFile, "[Info1]", false},
      {{"Description", 'L', -1, 138}, kLogFile, "Description [\t<special>]", true},
      {{"", 'L', -2, 138}, kLogFile, "[\t<special>]", true},
      {{"Due [Gross - AmtPaid]", 'D', kCalculatedField, 80}, kLogFile, "Due [Gross - AmtPaid]", false},
      {{"Date", 'L', -5, 90}, kDetailFile, "Date [TransDate]", false},
      {{"", 'L', -4, 90}, kDetailFile, "[OurRef]", false},
      {{"Far", 'L', 300, 90}, kLogFile, "Far [bad field # 300]", false},
      {{"Beyond", 'L', 301, 90}, kLogFile, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(ViewColumnText(c.entry, c.table), c.shown);
    EXPECT_EQ(ViewColumnIsPseudo(c.entry.field, c.table), c.grey);
  }
}

TEST(ListViewOptionsRules, EntriesAndColumnsConvertBothWays) {
  tColumns calculated;
  calculated.width = 80;
  calculated.field = kCalculatedField;
  calculated.align = 'D';
  calculated.title = "Due";
  calculated.calculation = "Gross - AmtPaid";
  ViewColumnEntry entry = EntryForColumn(calculated);
  EXPECT_EQ(entry.text, "Due [Gross - AmtPaid]");
  EXPECT_EQ(entry.align, 'D');
  EXPECT_EQ(entry.width, 80);
  tColumns back = ColumnForEntry(entry);
  EXPECT_EQ(back.title, "Due");
  EXPECT_EQ(back.calculation, "Gross - AmtPaid");
  EXPECT_EQ(back.field, kCalculatedField);

  // A plain column keeps brackets in its title; an empty title comes back as none.
  tColumns plain = ColumnForEntry({"To [From]", 'L', 17, 69});
  EXPECT_EQ(plain.title, "To [From]");
  EXPECT_FALSE(plain.calculation);
  EXPECT_FALSE(ColumnForEntry({"", 'R', 1, 34}).title);
}

}  // namespace

// ---- The dialog, over the sample company's audit log ---------------------------------

constexpr int16_t kViewOptionsLogSet = 977;  // #, Date, Description (-1); stretch 2

class ListViewOptionsDialog : public qs_test::DocumentAppTest {
 protected:
  void SetUp() override {
    DocumentAppTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    ASSERT_TRUE(folder.Made());
    ASSERT_TRUE(qs_test::OpenSampleCompany(path));
    params = LogParams();
  }
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    InstallAppResources(nullptr, 0);
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ResetModalStack();
    gClicks = 0;
    DocumentAppTest::TearDown();
  }

  static ListViewOptionsParams LogParams() {
    ListViewOptionsParams log;
    uint8_t flags = 0;
    int16_t count = 0;
    LoadCols(kViewOptionsLogSet, flags, log.stretch, count, log.columns);
    log.table = kLogFile;
    log.listId = kViewOptionsLogSet;
    return log;
  }

  // Runs the dialog over the parameters with the user's steps, the first inside it.
  bool Run(std::vector<std::function<void()>> steps) {
    loop.steps = std::move(steps);
    return RunListViewOptions(nullptr, params);
  }
  static CListViewOptions* Dialog() { return dynamic_cast<CListViewOptions*>(ModalStackForm(0)); }
  static void Hit(CForm* form, int16_t item) { form->DoCommand(kItemMessage | item); }
  static bool Enabled(CForm* form, int16_t item) { return form->GetPane(item)->IsEnabled(); }

  // Highlights the available field of that name and adds it, by the button or a double click.
  static void AddField(CListViewOptions* dialog, const std::string& name, bool doubleClick = false) {
    const int32_t row = dialog->available->FindString(Pascal(name).data()) - 1;
    ASSERT_GE(row, 0) << name;
    dialog->fieldsPane->SetSelect(row, false, true);
    if (doubleClick) {
      gClicks = 2;  // and left so, as the last click leaves it
      Hit(dialog, CListViewOptions::kFieldsItem);
    } else {
      Hit(dialog, CListViewOptions::kFieldsItem);
      Hit(dialog, CListViewOptions::kAddItem);
    }
  }
  static void ChooseColumn(CListViewOptions* dialog, int32_t row) {
    dialog->columnsPane->SetSelect(row, false, true);
    Hit(dialog, CListViewOptions::kColumnsItem);
  }
  static std::vector<std::string> Texts(CListViewOptions* dialog) {
    std::vector<std::string> texts;
    for (int32_t row = 0; row < dialog->columnsPane->ViewColumnCount(); ++row)
      texts.push_back(dialog->columnsPane->ColumnAt(row)->Text());
    return texts;
  }
  static std::array<unsigned char, 256> Pascal(const std::string& text) {
    std::array<unsigned char, 256> out{};
    StdToP(text, out.data());
    return out;
  }

  qs_test::ScriptedRunLoop loop;
  qs_test::TempFolder folder{"viewoptions"};
  std::string path = folder.Path("Dova Widgets.quillstack");
  ListViewOptionsParams params;
};

TEST_F(ListViewOptionsDialog, OffersTheTablesFieldsWithTheTemplateLastAndTransactionFieldsApart) {
  EXPECT_FALSE(Run({[] {
    CListViewOptions* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    CFieldList* fields = dialog->available;
    ASSERT_GT(fields->Count(), 2);
    EXPECT_EQ(fields->Text(fields->Count()), "!Heading [\"your calculation here\"]");
    EXPECT_EQ(fields->GetNumber(fields->Count()), kCalculatedField);
    EXPECT_GT(fields->FindString(Pascal("Info1").data()), 0);
    EXPECT_EQ(fields->FindString(Pascal("FREE").data()), -1) << "a hidden field";
    // The columns as the list has them, the stretch row kept.
    EXPECT_EQ(Texts(dialog), (std::vector<std::string>{"#", "Date", "Description"}));
    EXPECT_EQ(dialog->columnsPane->stretchRow, 2);
    EXPECT_TRUE(Enabled(dialog, CListViewOptions::kOKItem));
    EXPECT_FALSE(Enabled(dialog, CListViewOptions::kTitleItem)) << "no column chosen";
    EXPECT_FALSE(Enabled(dialog, CListViewOptions::kAlignItem));
    dialog->HitCancel();
  }}));
  EXPECT_EQ(params.columns.size(), 3u) << "a cancelled dialog changes nothing";

  // A Detail list: its own fields, then the Transaction fields from 4 on, negated.
  params = {};
  params.table = kDetailFile;
  params.columns.resize(1);
  params.columns[0].field = 5;
  params.columns[0].title = "Sort";
  EXPECT_FALSE(Run({[] {
    CListViewOptions* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    CFieldList* fields = dialog->available;
    const int32_t separator = fields->FindString(Pascal("(-").data());
    ASSERT_GT(separator, 1);
    for (int32_t n = 1; n <= fields->Count(); ++n) {
      SCOPED_TRACE(fields->Text(n));
      EXPECT_LT(fields->GetNumber(n), CListViewOptions::kFirstFieldNotOffered);
      if (n > separator && n < fields->Count()) EXPECT_LE(fields->GetNumber(n), -4);
      if (n < separator) EXPECT_GE(fields->GetNumber(n), 0);
    }
    // A separator is no field to add.
    dialog->fieldsPane->SetSelect(separator - 1, false, true);
    Hit(dialog, CListViewOptions::kFieldsItem);
    EXPECT_FALSE(Enabled(dialog, CListViewOptions::kAddItem));
    dialog->HitCancel();
  }}));
}

TEST_F(ListViewOptionsDialog, AddedColumnsAlignByTypeAndTakeTheTitleAndAlignmentEdited) {
  EXPECT_TRUE(Run({[] {
    CListViewOptions* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    AddField(dialog, "Info1");
    AddField(dialog, "SequenceNumber");
    AddField(dialog, "Description", true);
    ASSERT_EQ(dialog->columnsPane->ViewColumnCount(), 6);
    // A field chosen afterwards by typing is no second double click.
    dialog->fieldsPane->SetSelect(0, false, true);
    Hit(dialog, CListViewOptions::kFieldsItem);
    ASSERT_EQ(dialog->columnsPane->ViewColumnCount(), 6);
    const char aligned[] = {'L', 'R', 'C'};  // string, long, four characters
    for (int32_t row = 3; row < 6; ++row) {
      const ViewColumnEntry entry = dialog->columnsPane->ColumnAt(row)->Entry();
      EXPECT_EQ(entry.width, CListViewOptions::kNewColumnWidth);
      EXPECT_EQ(entry.align, aligned[row - 3]) << entry.text;
    }
    // The new column is chosen and its editors loaded.
    EXPECT_EQ(dialog->ChosenRow(), 5);
    EXPECT_EQ(dialog->GetFieldString(CListViewOptions::kTitleItem), "Description");
    EXPECT_TRUE(Enabled(dialog, CListViewOptions::kTitleItem));
    EXPECT_FALSE(Enabled(dialog, CListViewOptions::kCalculationItem));
    EXPECT_EQ(dialog->SelectedMenuItem(CListViewOptions::kAlignItem), 2);

    ChooseColumn(dialog, 3);
    dialog->SetFieldString(CListViewOptions::kTitleItem, "First note");
    Hit(dialog, CListViewOptions::kTitleItem);
    dialog->SelectMenuItem(CListViewOptions::kAlignItem, 4);
    Hit(dialog, CListViewOptions::kAlignItem);
    Str255 shown;
    dialog->columnsPane->GetText(3, 0, shown);
    EXPECT_EQ(PToStd(shown), "First note [Info1]");
    dialog->HitDefault();
  }}));
  ASSERT_EQ(params.columns.size(), 6u);
  EXPECT_EQ(params.columns[3].title, "First note");
  EXPECT_EQ(params.columns[3].field, 6);
  EXPECT_EQ(params.columns[3].align, 'D');
  EXPECT_EQ(params.columns[4].field, 1);
  EXPECT_EQ(params.stretch, 2);
}

TEST_F(ListViewOptionsDialog, TheStretchAndPseudoColumnsStayAndTheStretchFollowsItsColumn) {
  EXPECT_TRUE(Run({[] {
    CListViewOptions* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    const int before = platform::HeadlessAlerts::Instance().BeepCount();
    ChooseColumn(dialog, 2);  // Description: the stretch row and the log's own sentence
    EXPECT_FALSE(Enabled(dialog, CListViewOptions::kRemoveItem));
    Hit(dialog, CListViewOptions::kRemoveItem);
    EXPECT_EQ(dialog->columnsPane->ViewColumnCount(), 3);
    EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), before + 1);

    // Dragged to the top it stays the stretch row, and as a pseudo field it still stays.
    dialog->columnsPane->Swap(3, 1);
    EXPECT_EQ(dialog->columnsPane->stretchRow, 0);
    ChooseColumn(dialog, 1);  // # is removable; the stretch row is just before it
    EXPECT_TRUE(Enabled(dialog, CListViewOptions::kRemoveItem));
    dialog->columnsPane->Swap(1, 3);  // Description back to the end
    EXPECT_EQ(dialog->columnsPane->stretchRow, 2);

    // Removing a column before the stretch row keeps the same column stretching.
    ChooseColumn(dialog, 0);
    EXPECT_TRUE(Enabled(dialog, CListViewOptions::kRemoveItem));
    Hit(dialog, CListViewOptions::kRemoveItem);
    EXPECT_EQ(Texts(dialog), (std::vector<std::string>{"Date", "Description"}));
    EXPECT_EQ(dialog->columnsPane->stretchRow, 1);
    EXPECT_FALSE(Enabled(dialog, CListViewOptions::kTitleItem)) << "nothing chosen after a removal";
    dialog->HitDefault();
  }}));
  ASSERT_EQ(params.columns.size(), 2u);
  EXPECT_EQ(params.columns[1].field, -1);
  EXPECT_EQ(params.stretch, 1);
}

TEST_F(ListViewOptionsDialog, RevertPutsBackTheDeclaredColumnsDroppingAddedCalculatedOnes) {
  // The list comes with the user's columns: the stretch moved and a column gone.
  params.columns.erase(params.columns.begin());
  params.stretch = 0;
  EXPECT_TRUE(Run({[] {
    CListViewOptions* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    AddField(dialog, "!Heading [\"your calculation here\"]");
    EXPECT_FALSE(Enabled(dialog, CListViewOptions::kTitleItem)) << "a calculation's heading";
    EXPECT_TRUE(Enabled(dialog, CListViewOptions::kCalculationItem));
    AddField(dialog, "Info2");
    Hit(dialog, CListViewOptions::kRevertItem);
    EXPECT_EQ(Texts(dialog), (std::vector<std::string>{"#", "Date", "Description"}));
    EXPECT_EQ(dialog->columnsPane->stretchRow, 2);
    dialog->HitDefault();
  }}));
  const ListViewOptionsParams declared = LogParams();
  ASSERT_EQ(params.columns.size(), declared.columns.size());
  for (size_t i = 0; i < declared.columns.size(); ++i) {
    EXPECT_EQ(params.columns[i].field, declared.columns[i].field);
    EXPECT_EQ(params.columns[i].width, declared.columns[i].width);
    EXPECT_EQ(params.columns[i].title, declared.columns[i].title);
  }
  EXPECT_EQ(params.stretch, declared.stretch);
}

// The calculation written in the editor survives the dialog, the stored override and the
// list built again from it after the document is reopened: also a 31-byte title with a
// 223-byte calculation, whose heading would pass 255 bytes.
TEST_F(ListViewOptionsDialog, ACalculatedColumnSurvivesTheDialogTheStoredOverrideAndAReopenedList) {
  struct Case {
    std::string title, calculation, kept;
  };
  const std::string literal = "\"" + std::string(221, 'x') + "\"";
  const Case cases[] = {
      {"Who and what", "Info1 + \" \" + Info2", "Who and what"},
      {std::string(31, 't'), literal, std::string(29, 't')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    params = LogParams();
    ASSERT_TRUE(Run({[&] {
                       CListViewOptions* dialog = Dialog();
                       ASSERT_NE(dialog, nullptr);
                       AddField(dialog, "!Heading [\"your calculation here\"]");
                       Hit(dialog, CListViewOptions::kCalculationItem);
                       EXPECT_EQ(dialog->GetFieldString(CListViewOptions::kTitleItem),
                                 c.kept + " [" + c.calculation + "]");
                       dialog->HitDefault();
                     },
                     [&] {
                       auto* editor = dynamic_cast<CFieldDialog*>(ModalStackForm(1));
                       ASSERT_NE(editor, nullptr);
                       // The template's heading, split.
                       EXPECT_EQ(editor->GetFieldString(CFieldDialog::kNameItem), "!Heading");
                       EXPECT_EQ(editor->GetFieldString(CFieldDialog::kExpressionItem),
                                 "\"your calculation here\"");
                       editor->SetFieldString(CFieldDialog::kNameItem, c.title);
                       editor->SetFieldString(CFieldDialog::kExpressionItem, c.calculation);
                       editor->HitDefault();
                     }}));
    ASSERT_EQ(params.columns.size(), 4u);
    EXPECT_EQ(params.columns[3].calculation, c.calculation);

    ASSERT_TRUE(StoreColsOverride(kViewOptionsLogSet, params.columns, params.stretch, true, nullptr));
    ASSERT_EQ(CloseOpenDocument(), noErr);
    ASSERT_EQ(::OpenDocumentFile(path), noErr);
    uint8_t flags = 0;
    int16_t stretch = -1, count = 0;
    ColumnSet reopened;
    LoadCols(kViewOptionsLogSet, flags, stretch, count, reopened);
    ASSERT_TRUE(ApplyColumnOverride(kViewOptionsLogSet, flags, stretch, count, reopened));
    ASSERT_EQ(reopened.size(), 4u);
    EXPECT_EQ(reopened[3].field, kCalculatedField);
    EXPECT_EQ(reopened[3].title, c.kept);
    EXPECT_EQ(reopened[3].calculation, c.calculation);
    EXPECT_EQ(reopened[3].width, CListViewOptions::kNewColumnWidth);
    EXPECT_EQ(stretch, 2);
  }
}

// Command 3100 of a record list pane over the sample company's log: the accepted columns
// are shown, marked changed and stored; a cancelled dialog changes nothing; without a
// selection the command beeps.
TEST_F(ListViewOptionsDialog, CustomisingARecordListShowsAndStoresTheAcceptedColumns) {
  auto* form = new CForm;
  ASSERT_TRUE(form->IForm(13223, nullptr, nullptr));
  CSelection* selection = CSelection::New(kLogFile, "shown");
  selection->AllRecords();
  ASSERT_GT(selection->RecordsInSelection(), 0);
  auto* record = new CLogEntry;
  record->IRecord(selection);
  auto* pane = new CRecList;
  pane->IRecList(form, kViewOptionsLogSet, selection, 1, true, false, true, record);
  ASSERT_EQ(pane->list->columns, 3);

  loop.steps = {[] { Dialog()->HitCancel(); }};
  pane->DoCommand(CRecList::kCustomiseColumns);
  EXPECT_EQ(pane->list->columns, 3);
  EXPECT_FALSE(pane->heading->changed);

  loop.steps = {[] {
    CListViewOptions* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Texts(dialog), (std::vector<std::string>{"#", "Date", "Description"}));
    AddField(dialog, "Info1");
    dialog->HitDefault();
  }};
  pane->DoCommand(CRecList::kCustomiseColumns);
  ASSERT_EQ(pane->list->columns, 4);
  EXPECT_EQ(pane->list->Columns()[3].field, 6);
  EXPECT_EQ(pane->list->Columns()[3].title, "Info1");
  EXPECT_EQ(pane->list->StretchColumn(), 2);
  // The stretch column gave up the new column's width: the columns still fill what the
  // view shows beside its scroller.
  EXPECT_EQ(pane->list->ColumnLeft(4), ViewOptionsShownWidth(pane->list));
  EXPECT_TRUE(pane->heading->changed);
  EXPECT_NE(gDataFile->GetObject('COLS', kViewOptionsLogSet), nullptr);
  // The new column shows each record's Info1.
  record->ReadAtIndex(0);
  Str255 info1, cell;
  record->Fetch(logfield::kInfo1, info1);
  pane->list->PrepareLine(0);
  pane->list->GetText(0, 3, cell);
  EXPECT_EQ(PToStd(cell), PToStd(info1));

  const int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  pane->selection = nullptr;
  loop.steps = {[] { ADD_FAILURE() << "no dialog without a selection"; }};
  pane->DoCommand(CRecList::kCustomiseColumns);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), beeps + 1);
  pane->selection = selection;
  loop.steps.clear();

  // A list built again from a stored set whose stretch column is wider than its view (a
  // larger window stored it) fills the view.
  ColumnSet wide = pane->list->Columns();
  wide[2].width = 900;
  ASSERT_TRUE(StoreColsOverride(kViewOptionsLogSet, wide, 2, true, nullptr));
  form->Close(false);
  form = new CForm;
  ASSERT_TRUE(form->IForm(13223, nullptr, nullptr));
  record = new CLogEntry;
  record->IRecord(selection);
  pane = new CRecList;
  pane->IRecList(form, kViewOptionsLogSet, selection, 1, true, false, true, record);
  ASSERT_EQ(pane->list->columns, 4);
  EXPECT_EQ(pane->list->ColumnLeft(4), ViewOptionsShownWidth(pane->list));
  form->Close(false);
  selection->Dispose();
}
