// The list window of a table over the sample company, headless: the plain lists open from
// their commands read-only with their toolbar; typing ahead selects by code (and by a sorted
// text column); the search field narrows as it grows, re-reads as it shrinks, waits on "=",
// and Escape brings every record back; a filter that is gone applies none; colours beep
// where a table has none, colour a subclass's records and say when a lock was refused;
// deleting in a subclass leaves open records and takes everything back when one cannot be
// freed; pastes and drops need an importer, a CSV dropped reaches it and a PDF is refused;
// "\\" and a word choose a saved filter; credentials never show, copy or print; highlighted
// records add up; a record added is highlighted after at most one tab search.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/shell/appcommands.h"
#include "app/shell/appresources.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/files/textfile.h"
#include "framework/core/bartender.h"
#include "framework/core/importchore.h"
#include "framework/core/machineevent.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/rform.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "lists/listwindows.h"
#include "lists/panes/menutoolicon.h"
#include "lists/reclist.h"
#include "lists/filters/filters.h"
#include "lists/filters/filters_fixture.h"
#include "lists/listreport.h"
#include "lists/recordlist.h"
#include "lists/search/dosearch.h"
#include "lists/toolbar/toolbar.h"
#include "lists/windows/filelist.h"
#include "model/records/record.h"
#include "platform/alert.h"
#include "platform/pasteboard.h"
#include "schema/schema.h"
#include "app/sample_company.h"
#include "app/shell_fixture.h"
#include "lists/windows/filelist_fixture.h"
#include "support/tempfolder.h"

namespace {

constexpr int32_t kProductList = 10000 + kProductFile;
constexpr int16_t kTransactionColour = 32;

// A list window of the kind named lists derive: records open in forms, may be deleted and
// coloured.
class EditableList : public CFileList {
 public:
  template <typename List = EditableList>
  static List* Open(int16_t table, int16_t colour) {
    CSelection* selection = CSelection::New(table, "editable");
    selection->AllRecords();
    CRecord* record = MakeNativeRecord(table);
    record->IRecord(selection);
    auto* window = new List;
    window->colourField = colour;
    if (!window->IFileList(kPlainForm, 0, selection, EntryFormOfTable(table), -1, record)) return nullptr;
    return window;
  }
};

// Counts the tab searches a list makes.
class CountingList : public EditableList {
 public:
  void PerformTabSearch(CSelection* sel) override {
    ++tabSearches;
    EditableList::PerformTabSearch(sel);
  }
  int tabSearches = 0;
};

// The entry form of a table showing one record, as the table's own window will.
class OpenRecordForm : public CRForm {};

// What reached the importer, and the records handed to the export.
std::vector<std::string> gImported;
std::vector<std::string> gPrinted;
int32_t gExported = -1;

class PrintedLines : public ListReportDevice {
 public:
  void CompanyHeader() override {}
  void CentredHeader(const std::string&) override {}
  void RunningHeader(const std::string& text, int16_t) override { gPrinted.push_back(text); }
  void Line(const std::string& text, int16_t, int16_t) override { gPrinted.push_back(text); }
  void BlankLine() override {}
  bool Error() override { return false; }
  void Cancel() override {}
  void Close(bool, bool) override {}
};

class FileListTest : public qs_test::FileListFixture {
 protected:
  void SetUp() override {
    FileListFixture::SetUp();
    ASSERT_TRUE(qs_test::OpenSampleCompany(folder.Path("Dova.quillstack")));
  }
  void TearDown() override {
    gListPrintHooks = {};
    gRecordListHooks = {};
    gImported.clear();
    gPrinted.clear();
    gExported = -1;
    FileListFixture::TearDown();
  }

  CFileList* OpenProducts() {
    gApplication->DoCommand(kProductList);
    return dynamic_cast<CFileList*>(OpenListWindow(kProductList));
  }
  // The products' list, its rows the gopher, with text on the clipboard to paste.
  CFileList* OpenProductsToPaste() {
    CFileList* list = OpenProducts();
    if (!list) return nullptr;
    platform::Pasteboard::General().DeclareTypes({platform::kPasteboardTypeString});
    platform::Pasteboard::General().SetData(platform::kPasteboardTypeString, {'X', '\t', 'Y'});
    return list->pane->list->BecomeGopher() ? list : nullptr;
  }
  // The code (field 4) of each row, in the list's order.
  static std::vector<std::string> Codes(CFileList* list) {
    std::vector<std::string> codes;
    CSelection* selection = list->selection;
    for (int32_t row = 0; row < list->RowCount(); ++row) {
      selection->SeekToIndex(row);
      Str255 code;
      selection->FetchField(4, code, sizeof code);
      codes.push_back(PToStd(code));
    }
    return codes;
  }
  static std::vector<std::string> HighlightedCodes(CFileList* list) {
    std::vector<std::string> all = Codes(list), chosen;
    for (int32_t row = 0; row < int32_t(all.size()); ++row)
      if (list->pane->list->Highlight().Test(row)) chosen.push_back(all[size_t(row)]);
    return chosen;
  }
  // Types the keys over the list, `apart` ticks between them, and lets the wait run out.
  static void TypeAhead(CFileList* list, const std::string& keys, uint32_t apart) {
    uint32_t at = 1000;
    for (char key : keys) {
      list->KeyboardSelect(key, at);
      at += apart;
    }
    list->deadline = 1;  // the wait is over
    int32_t sleep = 60;
    list->Dawdle(sleep);
  }
  // Types the text into the search field and lets the idle time finish the search.
  static void Search(CFileList* list, const std::string& text) {
    list->bar->SetSearchText(text);
    list->ItemHit(CFileList::kSearchItem);
    for (int i = 0; i < 1000 && list->search; ++i) {
      int32_t sleep = 60;
      list->Dawdle(sleep);
    }
  }
  static void AddProduct(const char* code) {
    CSelection* selection = CSelection::New(kProductFile, "add");
    CRecord* record = MakeNativeRecord(kProductFile);
    record->IRecord(selection);
    record->New();
    Str255 text;
    StdToP(code, text);
    record->Stash(4, text);
    record->Write();
    record->Dispose();
    selection->Dispose();
  }
  static bool Enabled(int32_t command) { return gBartender->CmdIsEnabled(command); }

  qs_test::TempFolder folder;
};

TEST_F(FileListTest, APlainListOpensFromItsCommandReadOnlyWithItsToolbar) {
  CFileList* list = OpenProducts();
  ASSERT_NE(list, nullptr);
  Str255 title;
  list->window->GetTitle(title);
  EXPECT_EQ(PToStd(title), "Product");
  EXPECT_EQ(list->RowCount(), 4);
  EXPECT_EQ(FileListForFile(kProductFile), list);
  ASSERT_NE(list->bar, nullptr);
  EXPECT_NE(list->bar->searchField, nullptr);
  ASSERT_NE(list->filterPopup, nullptr);
  EXPECT_EQ(list->filterPopup->menuText, "No Filter;(-;Find by Field...;Find by Formula...;(-;Edit Filters...");
  // The common tools, without Find and Find All beside a search field.
  std::vector<std::string> labels;
  for (CXIconPane* tool : list->bar->Tools())
    if (tool != list->bar->filterPopup) labels.push_back(PToStd(tool->name));
  EXPECT_EQ(labels, (std::vector<std::string>{"New", "Modify", "Duplicate", "Delete", "Export", "List", "Related"}));

  list->pane->list->SetSelect(0, false, true);
  gBartender->UpdateAllMenus();
  // Modify opens the record in the generic record window; nothing else changes records.
  for (int32_t command : {3007, 3099, 3012, 3028, 3009}) EXPECT_TRUE(Enabled(command)) << command;
  for (int32_t command : {3008, 3010, 3011, 3030, 20}) EXPECT_FALSE(Enabled(command)) << command;
  // Page Setup and Print (the List tool) only where the list can be printed.
  for (int32_t command : {8, 9}) EXPECT_EQ(Enabled(command), ListPrintingAvailable()) << command;
  list->bar->SetIconEnabling();
  EXPECT_FALSE(list->bar->GetToolByCmd(3008)->IsEnabled()) << "New is dim";
  EXPECT_EQ(list->bar->GetToolByCmd(9)->IsEnabled(), ListPrintingAvailable()) << "List follows Print";

  // A second command brings the same window forward.
  EXPECT_EQ(OpenProducts(), list);
}

TEST_F(FileListTest, TypingAheadSelectsByCodeAndFallsBackToTheFirstLetter) {
  CFileList* list = OpenProducts();
  ASSERT_NE(list, nullptr);
  list->pane->SelectColumn(list->pane->FieldToColumn(4));  // by code
  struct Case {
    const char* keys;
    uint32_t apart;
    const char* selected;
  } cases[] = {
      {"g", 10, "GEAR-10"},
      {"wid-s", 10, "WID-S"},
      {"wx", 10, "WID-L"},   // no code starts "wx": the first that starts "w"
      {"re", 10, "REPAIR"},
      {"gr", 100, "REPAIR"},  // slow: "r" alone
  };
  for (const Case& c : cases) {
    TypeAhead(list, c.keys, c.apart);
    EXPECT_EQ(HighlightedCodes(list), std::vector<std::string>{c.selected}) << c.keys;
  }
}

TEST_F(FileListTest, ASortedTextColumnTakesTheTypingAndFallsBackToTheCode) {
  CFileList* list = OpenProducts();
  ASSERT_NE(list, nullptr);
  // Sorted by the description: "L" finds "Large widget".
  const int16_t description = list->pane->FieldToColumn(7);
  ASSERT_GE(description, 0);
  list->pane->SelectColumn(description);
  list->DoCommand(CRecList::kSortChanged);
  ASSERT_TRUE(list->sortColumnTypeAhead);
  TypeAhead(list, "l", 10);
  EXPECT_EQ(HighlightedCodes(list), std::vector<std::string>{"WID-L"});
  // No description starts "RE": the code does, and the code keeps the typing.
  TypeAhead(list, "re", 10);
  EXPECT_EQ(HighlightedCodes(list), std::vector<std::string>{"REPAIR"});
  EXPECT_FALSE(list->sortColumnTypeAhead);
}

TEST_F(FileListTest, TheSearchFieldNarrowsAsItGrowsAndRereadsAsItShrinks) {
  CFileList* list = OpenProducts();
  ASSERT_NE(list, nullptr);
  // The search reads the whole text: "Widget repair" is found beside the two widgets.
  Search(list, "wid");
  EXPECT_EQ(Codes(list).size(), 3u);
  // Growing searches what is shown: with the large widget no longer shown, "wid-" finds
  // the small one alone.
  const std::vector<std::string> found = Codes(list);
  list->selection->SeekToIndex(int32_t(std::find(found.begin(), found.end(), "WID-L") - found.begin()));
  list->selection->RemoveCurrentRecordFromSelection();
  Search(list, "wid-");
  EXPECT_EQ(Codes(list), std::vector<std::string>{"WID-S"});
  // Shrinking reads the tab again first.
  Search(list, "wi");
  EXPECT_EQ(list->RowCount(), 3) << testing::PrintToString(Codes(list));
  // A formula waits for Return.
  Search(list, "=1");
  EXPECT_EQ(list->RowCount(), 3);
  EXPECT_EQ(list->search, nullptr);
  // Escape in the field brings every record back.
  list->bar->SetSearchText("wid");
  list->ItemHit(CFileList::kSearchItem);
  ASSERT_TRUE(list->bar->searchField->BecomeGopher());
  CMachineEvent none;
  list->DoKeyDown(kEscapeChar, &none);
  EXPECT_EQ(list->RowCount(), 4);
  EXPECT_EQ(list->bar->SearchText(), "");
}

TEST_F(FileListTest, AFilterThatIsGoneAppliesNoneAndIsForgotten) {
  CFileList* list = OpenProducts();
  ASSERT_NE(list, nullptr);
  // The view remembers a filter by name; none of that name exists any more.
  list->StoreFilterName("Gadgets");
  gFileListFilterHooks.menuString = [](int16_t, int16_t, int16_t) { return std::string("Gadgets"); };
  list->BuildFilterPopup();
  ASSERT_EQ(list->checkedFilter, 3);
  ClearLastError();
  list->DoCommand(3099);
  EXPECT_EQ(list->RowCount(), 4) << "no other filter applied";
  EXPECT_EQ(list->checkedFilter, 1);
  EXPECT_EQ(list->filterPopup->PGetDfltItem(), 1);
  EXPECT_EQ(list->LoadPreferredFilterName(), "");
  EXPECT_NE(GetLastErrorFromLog().find("filter Gadgets not found for view"), std::string::npos) << GetLastErrorFromLog();
}

TEST_F(FileListTest, ColoursBeepWithoutAColourFieldAndColourASubclassesRecords) {
  CFileList* products = OpenProducts();
  ASSERT_NE(products, nullptr);
  products->pane->list->SetSelect(0, false, true);
  const int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  for (int32_t command = 6901; command <= 6908; ++command) products->DoCommand(command);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), beeps + 8);

  EditableList* transactions = EditableList::Open(kTransactionFile, kTransactionColour);
  ASSERT_NE(transactions, nullptr);
  ASSERT_GE(transactions->RowCount(), 3);
  transactions->pane->list->SetSelect(0, false, true);
  transactions->pane->list->SetSelect(2, true, false);
  transactions->DoCommand(6904);
  for (int32_t row : {0, 1, 2}) {
    transactions->pane->list->PrepareLine(row);
    EXPECT_EQ(transactions->pane->list->GetRowColour(row), row == 1 ? 0 : 3) << row;
  }
  EXPECT_TRUE(Alerts().empty());

  // A refused lock: the others are coloured and the user is told.
  static int32_t refused;
  transactions->selection->SeekToIndex(0);
  refused = transactions->selection->RecordNumber();
  SetLockGrant([](const CSelection*, int32_t record) { return record != refused; });
  transactions->DoCommand(6906);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].messageText, "Set Colour failed for some of the records");
  EXPECT_EQ(Alerts()[0].informativeText, "Another user had the record(s) locked for writing");
}

TEST_F(FileListTest, DeletingTakesEverythingBackWhenARecordCannotBeFreed) {
  for (const char* code : {"DEL-1", "DEL-2", "DEL-3"}) AddProduct(code);
  EditableList* list = EditableList::Open(kProductFile, 0);
  ASSERT_NE(list, nullptr);
  auto highlightDels = [&] {
    list->pane->list->SelectNone();
    std::vector<std::string> codes = Codes(list);
    for (int32_t row = 0; row < int32_t(codes.size()); ++row)
      if (codes[size_t(row)].rfind("DEL-", 0) == 0) list->pane->list->Highlight().Select(row);
  };
  highlightDels();
  ASSERT_EQ(list->HighlightedCount(), 3);
  gRecordStoreFault = [](int16_t table, tPRec) -> OSErr { return table == kProductFile ? OSErr(-36) : OSErr(noErr); };
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Delete
  list->DoCommand(3010);
  gRecordStoreFault = nullptr;
  EXPECT_EQ(list->RowCount(), 7) << "nothing deleted";
  ASSERT_FALSE(Alerts().empty());
  EXPECT_EQ(Alerts().back().messageText, "Delete Failed");

  highlightDels();
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Delete
  list->DoCommand(3010);
  EXPECT_EQ(list->RowCount(), 4);
  std::vector<std::string> left = Codes(list);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"GEAR-10", "REPAIR", "WID-L", "WID-S"}));
}

TEST_F(FileListTest, TheCountsShowUnderTheSearchFieldAndTheRecordToolsFollowTheHighlight) {
  EditableList* list = EditableList::Open(kProductFile, 0);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->bar, nullptr);
  ASSERT_NE(list->bar->status, nullptr);
  EXPECT_EQ(list->pane->status, list->bar->status) << "the pane keeps no status line of its own";
  char text[256] = {};
  list->bar->status->GetCString(text, sizeof text);
  EXPECT_EQ(std::string(text), StatusLineText(0, 4, 4, list->bar->status->width));

  CXIconPane* modify = list->bar->GetToolByCmd(3009);
  CXIconPane* remove = list->bar->GetToolByCmd(3010);
  ASSERT_NE(modify, nullptr);
  ASSERT_NE(remove, nullptr);
  list->bar->SetIconEnabling();
  EXPECT_FALSE(modify->IsEnabled());
  EXPECT_FALSE(remove->IsEnabled());
  // A row highlighted as a click does it: the tools follow without waiting for idle time.
  list->pane->list->SetSelect(1, false, true);
  list->pane->list->NotifyHighlight();
  EXPECT_TRUE(modify->IsEnabled());
  EXPECT_TRUE(remove->IsEnabled());
  list->bar->status->GetCString(text, sizeof text);
  EXPECT_EQ(std::string(text), StatusLineText(1, 4, 4, list->bar->status->width));
  list->pane->list->SelectNone();
  list->pane->list->NotifyHighlight();
  EXPECT_FALSE(modify->IsEnabled());
}

TEST_F(FileListTest, PastesAndDropsWaitForAnImporter) {
  CFileList* list = OpenProductsToPaste();
  ASSERT_NE(list, nullptr);
  gBartender->UpdateAllMenus();
  EXPECT_FALSE(Enabled(20)) << "no importer: Paste is dim";
  EXPECT_FALSE(list->AcceptsImports());
  EXPECT_EQ(list->ImportFile(folder.Path("rows.csv")), 1);
}

TEST_F(FileListTest, CredentialsNeverShowInAPlainList) {
  gApplication->DoCommand(10000 + kLoginFile);
  auto* list = dynamic_cast<CFileList*>(OpenListWindow(10000 + kLoginFile));
  ASSERT_NE(list, nullptr);
  for (int16_t column = 0; column < list->pane->ColumnCount(); ++column) {
    const int16_t field = list->pane->ColumnToField(column);
    EXPECT_FALSE(field >= 0 && IsSecretField(kLoginFile, field)) << "column " << column;
  }
}

// Each table's plain list opens from its command, however many fields the table has.
TEST_F(FileListTest, EveryTablesPlainListOpens) {
  for (int16_t table = 0; table < gSchema8.tableCount; ++table) {
    if (gSchema8.tables[table].fieldCount <= 0 || !gSchema8.tables[table].name) continue;
    SCOPED_TRACE(PToStd(gSchema8.tables[table].name));
    gApplication->DoCommand(10000 + table);
    auto* list = dynamic_cast<CFileList*>(OpenListWindow(10000 + table));
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->pane->ColumnCount(), 0);
    list->Close(false);
  }
}

TEST_F(FileListTest, HighlightedRecordsAddUpAndARecordOutsideTheViewGivesTheTip) {
  CFileList* list = OpenProducts();
  ASSERT_NE(list, nullptr);
  CSelection* selection = list->selection;
  selection->SeekToIndex(0);
  const int32_t first = selection->RecordNumber();
  selection->SeekToIndex(3);
  const int32_t last = selection->RecordNumber();
  list->HighlightRecord(first);
  list->HighlightRecord(last);
  EXPECT_EQ(list->HighlightedCount(), 2);

  // Filtered to "wid", GEAR-10 is not in view: one tab search, then the tip.
  list->restriction = "Code = `WID@`";
  list->DoCommand(3099);
  ASSERT_EQ(list->RowCount(), 2);
  CSelection* all = CSelection::New(kProductFile, "all");
  all->AllRecords();
  all->FirstRecord();
  int32_t gear = -1;
  for (; !all->EndSelection(); all->NextRecord()) {
    Str255 code;
    all->FetchField(4, code, sizeof code);
    if (PToStd(code) == "GEAR-10") gear = all->RecordNumber();
  }
  all->Dispose();
  ASSERT_GE(gear, 0);
  EXPECT_FALSE(list->RecordBelongsInView(gear, nullptr));
  list->SelectBySlot(gear);
  EXPECT_EQ(list->HighlightedCount(), 0);
  EXPECT_EQ(list->coachTip, "The record can't be displayed in the current tab view and/or filter");
}

TEST_F(FileListTest, ARecordOpenInItsFormIsNeverDeleted) {
  for (const char* code : {"DEL-1", "DEL-2", "DEL-3"}) AddProduct(code);
  EditableList* list = EditableList::Open(kProductFile, 0);
  ASSERT_NE(list, nullptr);
  // DEL-2 open in the products' entry form (its template not authored yet: another stands in).
  const BuiltInFormTemplate* stand = FindFormTemplateIn(kBuiltInFormTemplates, 3002);
  ASSERT_NE(stand, nullptr);
  const BuiltInFormTemplate entryForm[] = {{EntryFormOfTable(kProductFile), stand->bytes, stand->length, stand->source},
                                           {0, nullptr, 0, nullptr}};
  ASSERT_NE(entryForm[0].number, 0);
  CSelection* shown = CSelection::New(kProductFile, "open");
  shown->AllRecords();
  Str255 code;
  StdToP("DEL-2", code);
  shown->Search(kSearchNarrow | kSearchScanFlag, 4, kRelEqual, code);
  ASSERT_EQ(shown->RecordsInSelection(), 1);
  auto* form = new OpenRecordForm;
  form->selection = shown;
  form->record = MakeNativeRecord(kProductFile);
  form->record->IRecord(shown);
  gFormTemplateTable = entryForm;
  ASSERT_TRUE(form->IForm(entryForm[0].number, shown, nullptr));
  gFormTemplateTable = kBuiltInFormTemplates;

  std::vector<std::string> codes = Codes(list);
  for (int32_t row = 0; row < int32_t(codes.size()); ++row)
    if (codes[size_t(row)].rfind("DEL-", 0) == 0) list->pane->list->Highlight().Select(row);
  ASSERT_EQ(list->HighlightedCount(), 3);
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Delete
  list->DoCommand(3010);
  EXPECT_TRUE(std::none_of(Alerts().begin(), Alerts().end(),
                           [](const auto& alert) { return alert.messageText == "Delete Failed"; }));
  codes = Codes(list);
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"DEL-2", "GEAR-10", "REPAIR", "WID-L", "WID-S"}));
  form->Dispose();
}

// The first line of an imported file, after the road's name.
void RecordImport(const char* road, int16_t kind, CTextFile* file) {
  char line[64] = {};
  const int32_t read = file->ReadLine(line, sizeof line - 1, '\n');
  gImported.push_back(std::string(road) + " " + std::to_string(kind) + " " +
                      std::string(line, size_t(std::max<int32_t>(read, 0))));
}

TEST_F(FileListTest, ACsvDroppedReachesTheImporterAndAPdfIsRefused) {
  CFileList* list = OpenProductsToPaste();
  ASSERT_NE(list, nullptr);
  // The sample's products are imported through a configuration: the importer alone is no
  // road for them, so nothing is taken that would fail later.
  const bool configured = PlanImport(kProductFile, "csv", nullptr, 0, false, gDocGlobals->kindFlags).route ==
                          ImportRoute::kConfigurationForm;
  ASSERT_TRUE(configured);
  gImportHooks.runImporter = [](int16_t kind, CTextFile* file) {
    RecordImport("importer", kind, file);
    return true;
  };
  gBartender->UpdateAllMenus();
  EXPECT_FALSE(Enabled(20));
  EXPECT_EQ(list->ImportFile(folder.MakeFile("early.csv", "Code\n")), 1);
  EXPECT_EQ(gApplication->UrgentChoreCount(), 0);

  gImportHooks.importConfiguration = [](CTextFile* file, int16_t kind) {
    RecordImport("configured", kind, file);
    file->Dispose();  // taken over
  };
  gBartender->UpdateAllMenus();
  EXPECT_TRUE(Enabled(20)) << "an importer: Paste is offered";
  EXPECT_EQ(list->ImportFile(folder.MakeFile("rows.csv", "Code,Description\nBOLT,Bolt\n")), 0);
  EXPECT_EQ(list->ImportFile(folder.MakeFile("invoice.pdf", "%PDF-1.4\n")), 1);
  EXPECT_EQ(gApplication->UrgentChoreCount(), 1) << "the PDF is not queued";
  gApplication->PerformUrgentChores();
  EXPECT_EQ(gImported, std::vector<std::string>{"configured 13 Code,Description\n"});
}

TEST_F(FileListTest, ABackslashAndAWordChooseASavedFilter) {
  InstallSavedFilters();
  qs_test::AddFilter(kProductFile, 0, 0, "Widgets only", "Code = `WID@`");
  qs_test::AddFilter(kProductFile, 0, 0, "Gear", "Code = `GEAR@`");
  CFileList* list = OpenProducts();
  ASSERT_NE(list, nullptr);
  list->BuildFilterPopup();
  // Each saved name once, none empty.
  EXPECT_EQ(list->filterPopup->menuText.find(";;"), std::string::npos) << list->filterPopup->menuText;
  struct Case {
    const char* keys;
    int32_t rows;
    bool filtered;
  } cases[] = {
      {"\\widg", 2, true},  // "Widgets only"
      {"\\GEAR", 1, true},  // case ignored
      {"\\zz", 1, true},    // no item holds it: the filter stays
      {"\\(", 1, true},     // never a separator
      {"\\\\", 4, false},   // "\" alone: No Filter
  };
  for (const Case& c : cases) {
    TypeAhead(list, c.keys, 10);
    EXPECT_EQ(list->RowCount(), c.rows) << c.keys;
    EXPECT_EQ(list->FilterChosen(), c.filtered) << c.keys;
    EXPECT_TRUE(list->typed.empty()) << c.keys;
  }
  // The choice is the view's from now on.
  TypeAhead(list, "\\wid", 10);
  EXPECT_EQ(list->LoadPreferredFilterName(), "Widgets only");
}

TEST_F(FileListTest, ARecordAddedIsHighlightedAfterOneTabSearchOrGivesTheTip) {
  CountingList* list = EditableList::Open<CountingList>(kProductFile, 0);
  ASSERT_NE(list, nullptr);
  struct Case {
    const char* code;
    const char* restriction;
    bool shown;
  } cases[] = {
      {"WID-X", "Code = `WID@`", true},
      {"GEAR-20", "Code = `WID@`", false},  // outside the view
      {"BOLT", "", true},
  };
  for (const Case& c : cases) {
    list->restriction = c.restriction;
    list->DoCommand(3099);
    AddProduct(c.code);
    CSelection* all = CSelection::New(kProductFile, "added");
    all->AllRecords();
    Str255 code;
    StdToP(c.code, code);
    all->Search(kSearchNarrow | kSearchScanFlag, 4, kRelEqual, code);
    ASSERT_EQ(all->RecordsInSelection(), 1);
    all->FirstRecord();
    const int32_t slot = all->RecordNumber();
    all->Dispose();
    list->coachTip.clear();
    list->tabSearches = 0;
    list->SelectBySlot(slot);
    EXPECT_EQ(list->tabSearches, 1) << c.code;
    EXPECT_EQ(HighlightedCodes(list), c.shown ? std::vector<std::string>{c.code} : std::vector<std::string>{})
        << c.code;
    EXPECT_EQ(list->coachTip.empty(), c.shown) << c.code;
  }
}

TEST_F(FileListTest, APlainLoginListShowsCopiesAndPrintsNoPassword) {
  {
    CSelection* users = CSelection::New(kLoginFile, "users");
    CRecord* user = MakeNativeRecord(kLoginFile);
    user->IRecord(users);
    user->New();
    user->SetText(4, std::string_view("CLK"));
    user->SetText(6, std::string_view("s3cret-word"));
    user->Write();
    user->Dispose();
    users->Dispose();
  }
  gApplication->DoCommand(10000 + kLoginFile);
  auto* list = dynamic_cast<CFileList*>(OpenListWindow(10000 + kLoginFile));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(IsSecretField(kLoginFile, 6));
  // Stored column settings may name the password: its cells stay empty.
  CRecordList* rows = list->pane->list;
  tColumns password;
  password.field = 6;
  password.width = 120;
  password.align = 'L';
  password.title = std::string("Password");
  rows->MutableColumns().push_back(password);
  rows->columns = int16_t(rows->MutableColumns().size());
  rows->ColumnsChanged();
  int32_t clerk = -1;
  const int16_t initials = list->pane->FieldToColumn(4);
  ASSERT_GE(initials, 0);
  for (int32_t row = 0; row < rows->rows; ++row) {
    rows->PrepareLine(row);
    if (rows->CellText(row, initials) == "CLK") clerk = row;
  }
  ASSERT_GE(clerk, 0) << "the new user is listed";
  rows->PrepareLine(clerk);
  EXPECT_EQ(rows->CellText(clerk, int16_t(rows->columns - 1)), "");

  // Print: the report has the rows' texts.
  gListPrintHooks.readOptions = [](int16_t, ListPrintOptions&) { return true; };
  gListPrintHooks.writeOptions = [](int16_t, const ListPrintOptions&) {};
  gListPrintHooks.usablePageFormat = [](const ListPrintOptions&) { return true; };
  gListPrintHooks.pageSetup = [](ListPrintOptions&) { return false; };
  gListPrintHooks.printDialog = [](ListPrintOptions&, const std::string&) { return true; };
  gListPrintHooks.openReport = [](const ListPrintOptions&, const std::vector<ListReportTab>&) {
    return std::unique_ptr<ListReportDevice>(new PrintedLines);
  };
  rows->DoCommand(9);
  ASSERT_GT(gPrinted.size(), 1u);
  EXPECT_TRUE(std::any_of(gPrinted.begin(), gPrinted.end(),
                          [](const std::string& line) { return line.find("CLK") != std::string::npos; }));
  for (const std::string& line : gPrinted) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;

  // Copy: the highlighted user goes to the export of the selection alone, never as cells.
  gRecordListHooks.exportSelection = [](CRecord*, CSelection* chosen, bool, std::string& path) {
    gExported = chosen->RecordsInSelection();
    (void)path;
    return false;
  };
  rows->SetSelect(clerk, false, true);
  const int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  platform::Pasteboard::General().DeclareTypes({platform::kPasteboardTypeString});
  platform::Pasteboard::General().SetData(platform::kPasteboardTypeString, {'k', 'e', 'p', 't'});
  rows->DoCommand(19);
  EXPECT_EQ(gExported, 1);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), beeps + 1) << "nothing written: a beep";
  auto kept = platform::Pasteboard::General().DataForType(platform::kPasteboardTypeString);
  ASSERT_TRUE(kept);
  EXPECT_EQ(std::string(kept->begin(), kept->end()), "kept");
}

}  // namespace
