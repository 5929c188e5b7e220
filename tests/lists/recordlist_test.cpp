// The record list over the sample company's document: cell texts of field, pseudo-field and
// calculated columns, damaged column settings (fields the table lacks, side-effect
// functions, credentials), the slow-column watch on the test clock, row colours, the
// highlight kept by record across a re-sort, read faults, double clicks, menu enabling,
// and the user's list font.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "app/document/appdata.h"
#include "app/document/apppreferences.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell/appresources.h"
#include "app/sample_company.h"
#include "app/shell_fixture.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/core/clipboard.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "framework/view_fixture.h"
#include "framework/views/listbase.h"
#include "framework/views/panorama.h"
#include "lists/columns.h"
#include "lists/columnsoverride.h"
#include "lists/listreport.h"
#include "lists/recordlist.h"
#include "lists/recordlist_fixture.h"
#include "model/records/record.h"
#include "parser/formularoot.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"
#include "parser/values.h"
#include "platform/alert.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/nativeview.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// Table numbers, as CSelection::New and MakeNativeRecord take them.
constexpr int16_t kTransactions = 5;
constexpr int16_t kTaxRates = 8;
constexpr int16_t kLogins = 29;
// Field numbers count within one table: these and kLastModified are used on kTransactions,
// kLoginPassword on kLogins.
constexpr int16_t kTransDate = 5, kGross = 14, kAmtPaid = 21, kColour = 32, kTimePosted = 35;
constexpr int16_t kLastModified = 2;
constexpr int16_t kLoginPassword = 6;
// The item number the list is made with. A double click the list reports itself reaches the owner
// as kItemMessage | 7.
constexpr int16_t kRecordListItem = 7;

// The pane that holds the list: it records the commands and keys that reach it, answers a
// sort column and list id, and enables Modify like a list window with a record chosen.
class RecordListTestOwner : public RecordingDirector, public RecordListOwner {
 public:
  int16_t OwnerSortColumn() override { return sortColumn; }
  int16_t OwnerListId() override { return 953; }
  void EnableHeading(bool enabled) override { headingEnabled.push_back(enabled); }
  // The base runs first, then 3009 is enabled on top. With modifyEnabled false the command stays
  // off, and a double click must then send nothing.
  void UpdateMenus() override {
    RecordingDirector::UpdateMenus();
    if (modifyEnabled && gBartender) gBartender->EnableCmd(3009);
  }

  int16_t sortColumn = -1;
  bool modifyEnabled = false;
  std::vector<bool> headingEnabled;
};

// The heading is made from the number, so field 4 is headed "F4"; the subtotal test looks for that
// text.
tColumns FieldColumn(int16_t field, char align = 'L') { return {90, field, align, "F" + std::to_string(field), std::nullopt}; }
// A null calculation becomes an absent one, not an empty string, and its cell reads "calculation
// missing". Text after a semicolon is a second expression that formats the result, which it sees
// as _value.
tColumns CalcColumn(const char* calculation, char align = 'L') {
  return {90, kCalculatedField, align, std::string("Calc"), calculation ? std::optional<std::string>(calculation) : std::nullopt};
}

// The hook is given a free function, which has no test object to write to, so the commands gather
// here. TearDown empties the vector for the next test.
std::vector<int32_t> RecordListEnabled;
void RecordListRecordEnabled(int32_t command) { RecordListEnabled.push_back(command); }

class RecordListTest : public DocumentAppTest {
 protected:
  // A failed assertion here skips the test body, but TearDown still runs; that is why it checks
  // owner, selection and the open document before touching them.
  void SetUp() override {
    DocumentAppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    ASSERT_TRUE(OpenSampleCompany(folder.Path("Dova Widgets.quillstack")));
  }
  void TearDown() override {
    // The window goes first, with the list and the record that reads through the selection; then
    // the selection, and the document last. A test that closes these itself must set the pointers
    // to null, or they would be closed twice.
    if (owner) owner->Close(false);
    if (selection) selection->Dispose();
    if (DocumentIsOpenHere()) CloseOpenDocument();
    InstallAppResources(nullptr, 0);
    // The hooks are globals that outlive the test, so what one test installs would otherwise act
    // in the next.
    gListHooks = {};
    gRecordListHooks = {};
    gAppPrefsHooks = {};
    RecordListEnabled.clear();
    // The slow clock lives on a test's stack. The fixture's clock goes back in before the base
    // class tears down, so that nothing reads a clock that is gone.
    platform::SetClock(&clock);
    DocumentAppTest::TearDown();
  }

  // A list over every record of the table in a window of its own.
  void Make(int16_t table, ColumnSet columns, int width = 600, int height = 300, CForm* form = nullptr) {
    selection = CSelection::New(table, "record list test");
    selection->AllRecords();
    owner = new RecordListTestOwner;
    owner->IDirector(app);
    CScrollPane* scroll = RecordListWindow(*owner, width, height);
    // The list and the tests share this record: PrepareLine(row) brings a row into it, and the
    // tests then read its fields through list->Record().
    CRecord* record = MakeNativeRecord(table);
    record->IRecord(selection);
    list = new CRecordList;
    // Counted before the call, because arguments are evaluated in no fixed order and the set could
    // already have been moved from.
    const auto count = int16_t(columns.size());
    list->IRecordList(scroll, owner, form, std::move(columns), count, -1, 0, selection->RecordsInSelection(),
                      kRecordListItem, record);
    owner->window->Show();
  }

  // This also moves the shared record to the row, so a test that goes on to read fields from the
  // record gets this row's values.
  std::string Cell(int32_t row, int16_t column) {
    list->PrepareLine(row);
    Str255 text;
    list->GetText(row, column, text);
    return PToStd(text);
  }

  // What the expression gives standing alone, the built-ins only.
  static std::string Evaluate(const char* expression) {
    CParser parser;
    parser.IParser();
    tValue value;
    parser.Parse(expression, &value, FormulaRoot());
    // The text is taken while the value is still whole; KillOperand comes after.
    std::string text = parser.ValueToString(&value);
    KillOperand(&value);
    return text;
  }

  // Expected texts come from the formatter itself, so a case states which format number a cell
  // uses and not the exact characters.
  static std::string Formatted(int16_t format, double number) {
    Str255 text;
    NumberFormatter().FmtFtoP(format, number, text);
    return PToStd(text);
  }

  // The picture is thrown away; what matters is that every visible cell is drawn. Drawing is also
  // when old slow-column marks are dropped, so the slow-column test renders after moving the
  // clock.
  void Render() {
    cairo_surface_t* shot = owner->window->nativeWindow->RenderContent();
    if (shot) cairo_surface_destroy(shot);
  }

  TempFolder folder;
  // Null until Make has run, and again once a test has disposed of it.
  CSelection* selection = nullptr;
  RecordListTestOwner* owner = nullptr;
  CRecordList* list = nullptr;
};

TEST_F(RecordListTest, CellTextsOfFieldAndCalculatedColumns) {
  // The cases below go by position, from 0: 2 is 12.5, 5 the formatted third, 6 the missing
  // calculation, 8 to 10 the bad field numbers, 11 the date and 12 the doubled Gross. A column put
  // in the middle shifts all that follow.
  Make(kTransactions, {FieldColumn(kGross, 'D'), FieldColumn(kAmtPaid, 'D'), CalcColumn("12.5", 'D'),
                       CalcColumn("1/3", 'D'), CalcColumn("Gross - AmtPaid", 'D'),
                       CalcColumn("1/3;NumToText(_value, 11)"), CalcColumn(nullptr), CalcColumn("1/3", 'L'),
                       FieldColumn(-11), FieldColumn(-129), FieldColumn(256), FieldColumn(kTransDate),
                       CalcColumn("Gross * 2;NumToText(_value, 1)", 'D')});
  ASSERT_GT(list->rows, 0);
  CRecord* record = list->Record();
  list->PrepareLine(0);
  // Copied out while row 0 is in the record; the expected texts below are built from these,
  // whatever row is loaded later.
  const double gross = record->GetMoney(kGross), paid = record->GetMoney(kAmtPaid);

  struct Case {
    int16_t column;
    std::string expected;
  } cases[] = {
      {2, Formatted(1, 12.5)},                       // at most two decimals: format 1
      {3, Formatted(9, 1.0 / 3)},                    // more: format 9
      {4, Formatted(1, gross - paid)},               // fields of the row's record
      {5, Evaluate("NumToText(1/3, 11)")},           // the format expression over _value
      {6, "calculation missing"},
      {7, Evaluate("1/3")},                          // not a decimal column: the value as text
      {8, "bad field # -11"},
      {9, "bad field # -129"},
      {10, "bad field # 256"},
      {12, Evaluate(("NumToText(" + std::to_string(gross * 2) + ", 1)").c_str())},
  };
  for (const Case& c : cases) EXPECT_EQ(Cell(0, c.column), c.expected) << "column " << c.column;
  // The two expected texts differ, so columns 2 and 3 cannot both pass by showing the same thing.
  EXPECT_NE(Formatted(1, 12.5), Formatted(9, 1.0 / 3));
  // Each row's format sees that row's value.
  list->PrepareLine(1);
  // The record now holds row 1. Column 12 was already formatted for row 0, so a _value left over
  // from that row would show here.
  const double gross1 = record->GetMoney(kGross);
  EXPECT_EQ(Cell(1, 12), Evaluate(("NumToText(" + std::to_string(gross1 * 2) + ", 1)").c_str()));
  EXPECT_FALSE(Cell(0, 11).empty());  // the transaction's date
}

TEST_F(RecordListTest, DatesInDateFormZeroAndTimeStampsWithTheirTime) {
  Make(kTransactions, {FieldColumn(kTransDate), FieldColumn(kTimePosted), FieldColumn(kLastModified)});
  // A posted transaction's stamp carries a time of day; the date field shows the date alone.
  CRecord* record = list->Record();
  // Looks for the first stamp that is not exactly midnight. Stamps count seconds and a day has
  // 86400, so 3 * 86400 + 3600 leaves 3600 and stops the loop, while a zero stamp leaves 0 and is
  // passed over.
  int32_t row = 0;
  for (; row < list->rows; ++row) {
    list->PrepareLine(row);
    if (record->GetStamp(kTimePosted) % 86400 != 0) break;
  }
  ASSERT_LT(row, list->rows) << "no posted transaction in the sample";
  Str255 date, stamp;
  // Form 0 writes the day alone and form -3 the day with its time. The columns must choose between
  // them by the kind of field.
  NumberFormatter().FmtDtoP(0, record->GetDate(kTransDate), date);
  NumberFormatter().FmtDtoP(-3, record->GetStamp(kTimePosted), stamp);
  EXPECT_EQ(Cell(row, 0), PToStd(date));
  EXPECT_EQ(Cell(row, 1), PToStd(stamp));
  Str255 dayOnly;
  // The same stamp in the date-only form. The row was chosen to have a time of day, so a cell
  // equal to this text would have dropped it.
  NumberFormatter().FmtDtoP(0, record->GetStamp(kTimePosted), dayOnly);
  EXPECT_NE(Cell(row, 1), PToStd(dayOnly)) << "the time of day was lost";
  EXPECT_FALSE(Cell(row, 2).empty());  // the header's modification stamp
}

TEST_F(RecordListTest, StoredColumnsNamingAFieldTheTableLacksDrawAndRunOn) {
  // A stored override from another program or a damaged paste: field 200 of Transaction.
  ColumnSet stored{FieldColumn(4), FieldColumn(200), CalcColumn("Gross")};
  std::vector<uint8_t> blob = WriteColsOverride(stored, -1, 1.0f);
  Handle data = NewHandle(Size(blob.size()));
  std::copy(blob.begin(), blob.end(), *data);
  // LoadColsAtScale takes its columns from this handle while it is set. The global is cleared
  // before the handle is disposed of, or a later load would read freed memory.
  gStuffCOLSOverride = data;
  uint8_t flags = 0;
  int16_t stretch = -1, count = 0;
  ColumnSet loaded;
  ASSERT_TRUE(LoadColsAtScale(953, 1.0f, flags, stretch, count, loaded));
  gStuffCOLSOverride = nullptr;
  DisposeHandle(data);
  // Loading keeps the unknown field as it stands: three columns go in and three come out. It is
  // the drawing that has to cope with field 200.
  ASSERT_EQ(loaded.size(), 3u);
  ASSERT_EQ(loaded[1].field, 200);

  Make(kTransactions, loaded);
  EXPECT_EQ(Cell(0, 1), "bad field # 200");
  Render();  // draws every row without stopping the program
  // A field the table has gives its name; the pseudo-field -4 has none here and gives its number
  // after an at sign.
  EXPECT_EQ(list->PseudoFieldExpr(kGross), "Gross");
  EXPECT_EQ(list->PseudoFieldExpr(-4), "@-4");
}

TEST_F(RecordListTest, ASideEffectFunctionInACalculatedColumnIsRefused) {
  // Static, because the writer below captures nothing and so cannot reach an ordinary local. It is
  // set to zero apart from its definition, since a static keeps its count if the test is run again
  // in the same process.
  static int written = 0;
  written = 0;
  auto* saved = gAuditLogWriter;
  gAuditLogWriter = [](uint32_t, ConstStringPtr, ConstStringPtr, ConstStringPtr) { ++written; };
  // The fixture can see the fault: unguarded, the function writes.
  Evaluate("LogMemoImmutable(\"drawn\")");
  ASSERT_EQ(written, 1);
  written = 0;

  // The function stands once as the calculation and once as the format expression after the
  // semicolon, since each part is evaluated and either could write.
  Make(kTransactions, {CalcColumn("LogMemoImmutable(\"drawn\")"), CalcColumn("1;LogMemoImmutable(\"fmt\")"),
                       FieldColumn(4)});
  const std::string refused = Cell(0, 0);
  Cell(0, 1);
  Render();
  EXPECT_EQ(written, 0);
  EXPECT_FALSE(refused.empty());  // the error value as text
  // The flag is on only around a column's evaluation. Left on, it would also refuse these
  // functions to formulas that have nothing to do with the list.
  EXPECT_FALSE(gSuppressUnsafeFuncs) << "the guard outlived the drawing";
  gAuditLogWriter = saved;
}

TEST_F(RecordListTest, ACredentialShowsAnEmptyCell) {
  {
    // The test writes its own login, so it need not know what the sample holds. This is done
    // before Make, whose AllRecords then takes the new record in.
    CSelection* logins = CSelection::New(kLogins, "logins");
    CRecord* login = MakeNativeRecord(kLogins);
    login->IRecord(logins);
    login->New();
    login->SetText(4, std::string_view("CLK"));
    login->SetText(kLoginPassword, std::string_view("s3cret-hash"));
    login->Write();
    login->Dispose();
    logins->Dispose();
  }
  Make(kLogins, {FieldColumn(4), FieldColumn(kLoginPassword), CalcColumn("Password"), CalcColumn("Password;_value")});
  ASSERT_GE(list->rows, 1);
  // The row is found by its text in column 0, because neither the number of logins nor their order
  // is assumed.
  int32_t row = 0;
  while (row < list->rows && Cell(row, 0) != "CLK") ++row;
  ASSERT_LT(row, list->rows);
  // The plain field must be blank. For the two calculations the test asks only that the stored
  // text does not appear, whatever they show in its place; the second also hands the value on
  // through _value.
  EXPECT_EQ(Cell(row, 1), "");
  EXPECT_EQ(Cell(row, 2).find("s3cret"), std::string::npos);
  EXPECT_EQ(Cell(row, 3).find("s3cret"), std::string::npos);
  Render();
}

// A clock that moves 50 ms at every reading: each calculation takes too long.
class RecordListSlowClock : public platform::Clock {
 public:
  explicit RecordListSlowClock(platform::TestClock& base) : base_(base) {}
  // Time moves before the reading is taken, so two readings around a calculation are at least 50
  // ms apart. It is the fixture's own clock that moves, so AdvanceTicks later carries on from the
  // same time.
  uint64_t MonotonicNanoseconds() override {
    base_.AdvanceNanoseconds(50'000'000);
    return base_.MonotonicNanoseconds();
  }
  platform::WallClockTime WallClockNow() override { return base_.WallClockNow(); }

 private:
  platform::TestClock& base_;
};

TEST_F(RecordListTest, TenSlowColumnsStopEveryCalculationUntilTenTicksPass) {
  ColumnSet columns;
  // Eleven columns, "Gross + 0" to "Gross + 10": ten to be marked slow, and one that never is, to
  // show that the stop reaches it too.
  for (int n = 0; n < 11; ++n) columns.push_back(CalcColumn(("Gross + " + std::to_string(n)).c_str()));
  Make(kTransactions, columns);
  // Read on the fixture's own clock, before anything is slow, and kept to compare with the cell
  // once the marks have gone.
  const std::string fresh = Cell(0, 10);
  ASSERT_NE(fresh, ">calc too slow<");

  RecordListSlowClock slow(clock);
  platform::SetClock(&slow);
  for (int16_t column = 0; column < 10; ++column) Cell(0, column);  // each one marked slow
  // The steady clock returns before the checks, so that looking at the cells does not itself push
  // time on.
  platform::SetClock(&clock);
  // Column 10 is not marked, yet the loop below finds it stopped as well: at ten marks the whole
  // list stops calculating.
  EXPECT_EQ(list->SlowColumnCount(), 10);
  for (int16_t column = 0; column < 11; ++column) EXPECT_EQ(Cell(0, column), ">calc too slow<") << column;

  // Eight ticks are fewer than ten, so the marks stay through this drawing. Three more make
  // eleven, and the next drawing clears them.
  AdvanceTicks(8);
  Render();
  EXPECT_EQ(Cell(0, 10), ">calc too slow<");
  AdvanceTicks(3);
  Render();  // ten ticks since the last marking: the marks go
  EXPECT_EQ(list->SlowColumnCount(), 0);
  EXPECT_EQ(Cell(0, 10), fresh);

  // One slow column stops only itself; with throttling off none is ever marked.
  platform::SetClock(&slow);
  Cell(0, 3);
  platform::SetClock(&clock);
  EXPECT_EQ(Cell(0, 3), ">calc too slow<");
  EXPECT_NE(Cell(0, 4), ">calc too slow<");
  // Drops the mark on column 3 at once, so that the count of 0 below speaks for noThrottling
  // alone.
  list->ClearSlowColumns();
  list->noThrottling = 1;
  platform::SetClock(&slow);
  for (int16_t column = 0; column < 11; ++column) Cell(0, column);
  platform::SetClock(&clock);
  EXPECT_EQ(list->SlowColumnCount(), 0);
  EXPECT_NE(Cell(0, 10), ">calc too slow<");
}

TEST_F(RecordListTest, RowColoursComeFromTheColourField) {
  Make(kTransactions, {FieldColumn(4), FieldColumn(kTransDate), FieldColumn(kGross, 'D'),
                       CalcColumn("Gross - AmtPaid", 'D'), FieldColumn(200)});
  ASSERT_GT(list->rows, 1);
  CRecord* record = list->Record();
  list->PrepareLine(1);
  record->SetShort(kColour, 3);
  record->Write();
  // The row is loaded again after the write, so the colour comes from the stored record and not
  // from the edit still in memory.
  list->PrepareLine(1);
  EXPECT_EQ(list->GetRowColour(1), 3);
  EXPECT_TRUE(owner->window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/recordlist-colours.png"));
  // Make overwrites owner and selection, so the first pair is closed here, window before
  // selection. The nulls keep TearDown from closing them again should the second Make stop early.
  owner->Close(false);
  owner = nullptr;
  selection->Dispose();
  selection = nullptr;

  Make(kTaxRates, {FieldColumn(4)});  // no colour field
  ASSERT_GT(list->rows, 0);
  list->PrepareLine(0);
  EXPECT_EQ(list->GetRowColour(0), 0);
}

TEST_F(RecordListTest, TheHighlightFollowsItsRecordsAcrossAReSort) {
  Make(kTransactions, {FieldColumn(4), FieldColumn(kGross)});
  // Rows 0, 3 and 7 must exist, and the cases below highlight ten rows that must not be all the
  // rows, as that is a case of its own.
  ASSERT_GE(list->rows, 12);
  CRecord* record = list->Record();
  // Names a record by the text of its field 1, which stays the same when the record moves to
  // another row.
  auto sequenceAt = [&](int32_t row) {
    list->PrepareLine(row);
    Str255 sequence;
    record->TryFetch(1, sequence);
    return PToStd(sequence);
  };
  std::vector<std::string> chosen{sequenceAt(0), sequenceAt(3), sequenceAt(7)};
  for (int32_t row : {0, 3, 7}) list->Highlight().Select(row);

  FlatSet kept;
  // Taken before the sort, while the row numbers still point to the chosen records; afterwards
  // rows 0, 3 and 7 may be others.
  list->GetHighlight(kept);
  ASSERT_EQ(kept.Count(), 3);
  const int16_t fields[] = {kGross};
  const tDirection directions[] = {kDescending};
  selection->VSortByField(1, fields, directions);
  list->ReapplyHighlight(kept);

  std::vector<std::string> now;
  for (int32_t row : list->SelectedRows()) now.push_back(sequenceAt(row));
  // The rows come back in their new order, so both lists are sorted and only the set of records is
  // compared.
  std::sort(chosen.begin(), chosen.end());
  std::sort(now.begin(), now.end());
  EXPECT_EQ(now, chosen);

  // Every row, or as many rows as the threshold, keeps nothing.
  struct Case {
    int32_t highlighted;
    int16_t threshold;
    bool keeps;
  } cases[] = {{list->rows, 0, false}, {10, 0, false}, {9, 0, true}, {4, 5, true}, {5, 5, false}};
  for (const Case& c : cases) {
    gGlobals.app.highlightRetentionThresh = c.threshold;
    list->Highlight().SelectNone();
    for (int32_t row = 0; row < c.highlighted; ++row) list->Highlight().Select(row);
    // The same set is used for each case, so GetHighlight must empty it when it keeps nothing, or
    // the rows of an earlier case would still be there.
    list->GetHighlight(kept);
    EXPECT_EQ(!kept.Empty(), c.keeps) << c.highlighted << " of " << list->rows << ", threshold " << c.threshold;
  }
  gGlobals.app.highlightRetentionThresh = 0;

  // A record gone from the selection drops out; the list's rows follow the selection.
  list->Highlight().SelectNone();
  list->Highlight().Select(0);
  list->Highlight().Select(1);
  // Named before the removal: the record at row 0 is taken out, and this one is then found by its
  // text wherever it lands.
  const std::string stays = sequenceAt(1);
  list->GetHighlight(kept);
  const int32_t gone = selection->RecordsInSelection();
  selection->SeekToIndex(0);
  selection->RemoveCurrentRecordFromSelection();
  ASSERT_EQ(selection->RecordsInSelection(), gone - 1);
  // The list takes its new row count before the highlight is put back, so rows are looked up in
  // the shortened selection. ChangedListSize, further down, clears the highlight instead.
  list->ChangedListSize_RetainHighlight();
  EXPECT_EQ(list->rows, gone - 1);
  list->ReapplyHighlight(kept);
  ASSERT_EQ(list->SelectedRows().size(), 1u);
  EXPECT_EQ(sequenceAt(list->SelectedRows()[0]), stays);
  list->ChangedListSize();
  EXPECT_TRUE(list->SelectedRows().empty());
}

TEST_F(RecordListTest, AReadFaultIsLoggedAndTheWindowToldToRefresh) {
  Make(kTransactions, {FieldColumn(4)});
  ClearLastError();
  // Five rows past the end there is no record to read. The last error was cleared first, so the
  // text found can only come from this fault.
  list->PrepareLine(list->rows + 5);
  EXPECT_NE(GetLastErrorFromLog().find("CRecordList::ReadFault"), std::string::npos);
  EXPECT_EQ(std::count(owner->commands.begin(), owner->commands.end(), 90100), 1);

  list->readFaultsQuiet = 1;
  list->PrepareLine(list->rows + 5);
  // Still one, the command from the first fault: with readFaultsQuiet set, the second sends the
  // owner nothing.
  EXPECT_EQ(std::count(owner->commands.begin(), owner->commands.end(), 90100), 1);
}

TEST_F(RecordListTest, DoubleClickAcceptsOpensOrNotifies) {
  Make(kTransactions, {FieldColumn(4)});
  CMachineEvent event;
  // Accepting wins over the list's own double click: with both bits set, key 3 goes out. With
  // kOwnDoubleClick alone the owner gets the item message. With neither, 3009 is sent only if
  // exactly one row is highlighted and the menu has the command enabled.
  struct Case {
    uint16_t mode;
    int highlighted;
    bool modifyEnabled;
    int32_t command;  // reaching the owner; 0 none
    int key;          // reaching the form; 0 none
  } cases[] = {
      {CListPane::kSelectable | CListPane::kOwnDoubleClick | CListPane::kDoubleClickAccepts, 1, true, 0, 3},
      {CListPane::kSelectable | CListPane::kOwnDoubleClick, 1, true, kItemMessage | kRecordListItem, 0},
      {CListPane::kSelectable | CListPane::kDoubleClickAccepts, 1, true, 0, 3},
      {CListPane::kSelectable, 1, true, 3009, 0},
      {CListPane::kSelectable, 2, true, 0, 0},
      {CListPane::kSelectable, 1, false, 0, 0},
  };
  list->BecomeGopher();
  for (const Case& c : cases) {
    owner->commands.clear();
    owner->keys.clear();
    owner->modifyEnabled = c.modifyEnabled;
    list->SetSelectionMode(c.mode);
    list->Highlight().SelectNone();
    for (int32_t row = 0; row < c.highlighted; ++row) list->Highlight().Select(row);
    list->DoDoubleClick(&event);
    const bool sent = std::find(owner->commands.begin(), owner->commands.end(), c.command) != owner->commands.end();
    if (c.command) EXPECT_TRUE(sent) << "mode " << c.mode;
    // Where no command is expected only 3009 is ruled out; other commands may pass through the
    // owner.
    if (!c.command) EXPECT_EQ(std::count(owner->commands.begin(), owner->commands.end(), 3009), 0) << "mode " << c.mode;
    EXPECT_EQ(owner->keys, c.key ? std::vector<int>{c.key} : std::vector<int>{}) << "mode " << c.mode;
  }
}

TEST_F(RecordListTest, MenusOfferPasteColumnsCopyReplaceAndJoin) {
  Make(kTransactions, {FieldColumn(4), FieldColumn(kGross)});
  gListHooks.enableCommand = RecordListRecordEnabled;
  // Starts from an empty vector each time, so the answer holds what one UpdateMenus enabled and
  // nothing from the look before.
  auto enabled = [&] {
    RecordListEnabled.clear();
    list->UpdateMenus();
    return RecordListEnabled;
  };
  auto has = [](const std::vector<int32_t>& commands, int32_t command) {
    return std::find(commands.begin(), commands.end(), command) != commands.end();
  };
  list->joinAllowed = 1;
  std::vector<int32_t> now = enabled();
  EXPECT_FALSE(has(now, 19));
  EXPECT_FALSE(has(now, 80104));
  EXPECT_FALSE(has(now, 3034));  // nothing highlighted to replace in

  list->Highlight().Select(0);
  // Two things have changed by the second look: a row is highlighted, and the clipboard holds
  // columns that can be pasted.
  list->DoCommand(80103);  // the columns go to the clipboard as 'UBLO'
  ASSERT_TRUE(gClipboard->TypeAvailable('UBLO'));
  now = enabled();
  EXPECT_TRUE(has(now, 19));
  EXPECT_TRUE(has(now, 80104));
  EXPECT_TRUE(has(now, 3034));
  EXPECT_TRUE(has(now, 3098));  // join allowed, a row highlighted

  // Copying records waits for the export writers: without them, a beep.
  const int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  list->DoCommand(19);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), beeps + 1);
}

TEST_F(RecordListTest, TheSortedColumnNamesThePrintedSubtotals) {
  Make(kTransactions, {FieldColumn(4), {90, kGross, 'D', std::nullopt, std::nullopt}});
  Str255 name;
  // Column 1 exists but has no heading, -1 is no column, and 5 lies past the two there are; all
  // three give the same placeholder.
  struct Case {
    int16_t column;
    const char* expected;
  } cases[] = {{0, "F4"}, {1, "<none>"}, {-1, "<none>"}, {5, "<none>"}};
  for (const Case& c : cases) {
    owner->sortColumn = c.column;
    list->GetSortedColumnName(name);
    EXPECT_EQ(PToStd(name), c.expected) << c.column;
  }
}

TEST_F(RecordListTest, TheListFontFollowsThePreferences) {
  Make(kTransactions, {FieldColumn(4)});
  InitUserFonts();
  ASSERT_NE(gAppPrefsHooks.listFontChanged, nullptr);
  // The size is held by the class and the change reaches a list already open. Heights are compared
  // with each other, since the exact pixels depend on the font.
  gAppPrefsHooks.listFontChanged("", 11);
  const int16_t small = list->LineHeight();
  gAppPrefsHooks.listFontChanged("", 24);
  EXPECT_GT(list->LineHeight(), small);
  EXPECT_EQ(CRecordList::fontSize, 24);
  gAppPrefsHooks.listFontChanged("", 11);
  EXPECT_EQ(list->LineHeight(), small);
  list->Enable();
  list->Disable();
  // Enabling and disabling the list is passed on to the owner's heading, once each and in that
  // order.
  EXPECT_EQ(owner->headingEnabled, (std::vector<bool>{true, false}));
}

TEST_F(RecordListTest, TakingTheKeyboardMakesTheListTheFormsListForFinding) {
  auto* finder = new CForm;
  finder->IDirector(app);
  Make(kTransactions, {FieldColumn(4)}, 600, 300, finder);
  list->focusBorderWanted = 1;
  list->BecomeGopher();
  EXPECT_EQ(finder->findingList, nullptr);  // not a search context
  // The list gives the keyboard up, so that the second BecomeGopher is a real change and runs with
  // formSearchContext set.
  list->UnbecomeGopher();
  owner->BecomeGopher();

  list->formSearchContext = 1;
  list->BecomeGopher();
  // The form keeps the list's owner, not the list itself, along with the selection and the id that
  // OwnerListId answers.
  EXPECT_EQ(finder->findingList, owner);
  EXPECT_EQ(finder->findingSelection, selection);
  EXPECT_EQ(finder->findingListId, 953);
  // The list was given this form, so its window closes before the form is disposed of.
  owner->Close(false);
  owner = nullptr;
  finder->Dispose();
}

// The report engine's part as the print path sees it: options by number, the
// highlighted-only flag, and the lines written.
struct RecordListPrintRecorder {
  std::vector<int16_t> numbers;
  bool highlightedOnly = false;
  std::vector<std::string> lines;
};
// The hooks below capture nothing, so they reach the recorder through this pointer. It points into
// the test's stack and is good only while that test runs.
RecordListPrintRecorder* gRecordListPrint = nullptr;

class RecordListPrintDevice : public ListReportDevice {
 public:
  void CompanyHeader() override {}
  void CentredHeader(const std::string&) override {}
  void RunningHeader(const std::string&, int16_t) override {}
  void Line(const std::string& text, int16_t attribute, int16_t) override {
    // The rows arrive with attribute 0; lines with other attributes are left out, so that the
    // count below is a count of rows.
    if (attribute == 0) gRecordListPrint->lines.push_back(text);
  }
  void BlankLine() override {}
  bool Error() override { return false; }
  void Cancel() override {}
  void Close(bool, bool) override {}
};

TEST_F(RecordListTest, PrintingTakesTheRecordListsOptionsAndOnlyTheHighlightedRows) {
  RecordListPrintRecorder recorder;
  gRecordListPrint = &recorder;
  gListPrintHooks.readOptions = [](int16_t number, ListPrintOptions&) {
    gRecordListPrint->numbers.push_back(number);
    return true;
  };
  gListPrintHooks.writeOptions = [](int16_t number, const ListPrintOptions&) { gRecordListPrint->numbers.push_back(number); };
  gListPrintHooks.usablePageFormat = [](const ListPrintOptions&) { return true; };
  gListPrintHooks.pageSetup = [](ListPrintOptions&) { return true; };
  gListPrintHooks.printDialog = [](ListPrintOptions&, const std::string&) { return true; };
  gListPrintHooks.openReport = [](const ListPrintOptions&, const std::vector<ListReportTab>&) {
    return std::unique_ptr<ListReportDevice>(new RecordListPrintDevice);
  };
  gListPrintHooks.setHighlightedOnly = [](ListPrintOptions&, bool on) { gRecordListPrint->highlightedOnly = on; };
  // Answers with the flag that setHighlightedOnly stored, so the choice made by the command comes
  // back to the code that picks the rows.
  gListPrintHooks.listChoices = [](const ListPrintOptions&, bool& highlighted, bool& subtotal) {
    highlighted = gRecordListPrint->highlightedOnly;
    subtotal = false;
  };

  Make(kTransactions, {FieldColumn(1)});
  list->Highlight().Select(0);
  list->Highlight().Select(2);
  list->DoCommand(9);
  EXPECT_TRUE(recorder.highlightedOnly);
  // Rows 0 and 2 are highlighted, so two lines are written, however many records the list holds.
  EXPECT_EQ(recorder.lines.size(), 2u);
  list->DoCommand(8);
  // The two commands together read or write the options four times, each time under the record
  // list's own number.
  EXPECT_EQ(recorder.numbers, (std::vector<int16_t>{199, 199, 199, 199}));
  // TearDown does not reset these hooks, and they would go on writing through a pointer to a
  // recorder that is gone.
  gListPrintHooks = {};
  gRecordListPrint = nullptr;
}

}  // namespace
}  // namespace qs_test
