// The list panes' benchmark: a transactions list (column set 1005 under its column heading
// and sort box, in a window) over a generated document of 10^5 and 10^6 transactions, with
// an SQLite twin holding the same rows and the same indexes.
//
//   - the first page drawn after the list is opened (its selection, record, window, heading
//     and pane made, the window rendered once);
//   - a page scrolled and a jump to the end, each with its frame rendered, counting the rows
//     prepared (read from the document) per frame;
//   - select all, invert, and a Shift-click from the first row to the last, each with its frame;
//   - a click on a column's title, sorted by a bench-side supervisor by that column's field,
//     against SQLite's ORDER BY on the same column stepped to its last row;
//   - type-ahead for the last row's reference (the reference column dragged first), against
//     the same first match found by SQLite;
//   - the record list pane (CRecList, as list windows build it: heading, sort box, record
//     list and status line) over the same transactions with a calculated column ("Gross * 2"):
//     built to its first page; a page of it scrolled with the calculated column drawn; a
//     title click sorting by a field with 9 rows highlighted and kept, against SQLite's
//     ORDER BY stepped to its end; a title click on the calculated column, against SQLite's
//     ORDER BY on the same expression;
//   - the transactions list's own pane (CTrnRecList with its CTransListPane, as the transactions
//     window builds it): opening on "All" (set 1494) and on "Receipts" (set 955, the tab's
//     search Type = "CR@"), each the tab search, the sort by date and the first page's cell
//     texts, and switching between the two tabs on the open pane, against SQLite's same
//     search and order stepped to its last row; a page down of 40 rows with every mark drawn
//     (status icons, italic types, the no-bank-account image); the sum of 10^5 highlighted
//     transactions (gross and outstanding) against SQLite's SUM over the same rows; and the
//     pane's heap per listed row once the database cache is warm;
//   - the transaction entry window's detail grid over an invoice of 10, 100 and 1,000 item
//     lines with long descriptions, no document needed: every visible cell's text, a
//     headless redraw of the grid, and a sort of the lines by item code (the descriptions
//     going with them);
//   - under GTK (a display needed, else skipped): the first page and the jump to the end,
//     each drawn through the toolkit, the transactions pane's page down, and the detail
//     grid redrawn.
//   - the messages of the day over 10^4 reminders due: opened and its first page painted
//     (budget 100 ms), and a day's step with the arrow key.
// The process's peak memory is reported as a counter after the largest size.
//
// Each size's document is made once and kept in QS_LISTS_BENCH_DATA (default
// ./lists-bench-data), then reused by later runs; the rows are generated again from the
// same seed to check what both sides answer. QS_LISTS_BENCH_SIZES lists the sizes (default
// "100000,1000000"), QS_LISTS_BENCH_REPEATS the timed runs of the SQLite comparisons
// (default 5), QS_LISTS_BENCH_LINE a fixed line height in points (default: measured from the
// list font). The frames are headless renders of the whole window's content; the toolkit's
// cases need a display (`xvfb-run -a build-bench/bench/bench_lists_bench`).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/core/dates.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "framework/bridges/qsview.h"  // gClicks
#include "framework/core/application.h"
#include "framework/core/director.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/views/desktop.h"
#include "framework/views/panorama.h"
#include "framework/views/window.h"
#include "lists/clistpane.h"
#include "lists/columns.h"
#include "lists/columnsoverride.h"
#include "lists/heading.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/sortbox.h"
#include "lists/typesellistpane.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "parser/formulasearch.h"
#include "parser/intrinsics/expressionhooks.h"
#include "platform/application.h"
#include "platform/events.h"
#include "posting/corrections/recordchooser.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/nativeview.h"
#include "schema/schema.h"
#include "database/fssearch.h"
#include "lists/search/sumwindow.h"
#include "transactions/list/translist.h"
#include "transactions/list/transpane.h"
#include "transactions/list/transsum.h"
#include "transactions/entry/trndetails.h"
#include "lists/grid/edlist.h"
#include "model/transactions/detail.h"
#include "model/transactions/transactiontypes.h"
#include <malloc.h>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The process's resident megabytes now.
double ResidentMB() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

// Bumped whenever the generated rows change, so that kept documents are made again.
constexpr int kGeneration = 2;
constexpr int16_t kColumnSet = 1005;  // "Transactions by Status"
constexpr int kWidth = 760, kHeight = 560;
int gRepeats = 5;
// The lists' line height; 0 measures it from the standard list font, as forms' lists do.
int16_t gLineHeight = 0;
std::string gDataFolder = "lists-bench-data";

// A new empty document at path, replacing any there, opened as the current file system;
// null when it cannot be made.
CFileSys* NewBenchDocument(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::remove(path);
  CFileSpec spec;
  spec.Specify(path.c_str());
  auto* fs = new CFileSys;
  fs->IFileSys(&gSchema8, true, 64u << 20);
  if (fs->New(&spec) != noErr) return fs->Dispose(), nullptr;
  fs->Open(true);
  if (fs->Error() != noErr) return fs->Dispose(), nullptr;
  gIFS = fs;
  return fs;
}

// ---- The generated rows ----------------------------------------------------------------

struct Row {
  std::string ourRef;  // unique, in random order
  std::string type;
  std::string status;
  std::string toFrom;
  int16_t period;
  tDate date;
  int64_t grossCents;
};

const char* const kTypes[] = {"DI", "CI", "CR", "CP", "JN"};
const char* const kParties[] = {"Acme Supplies", "Bright Foods", "Harbour Timber", "Kestrel Print",
                                "Northwind Traders", "Orchard Dental", "Riverside Motors", "Summit Legal"};

std::vector<Row> Generate(int32_t n) {
  std::mt19937 random(uint32_t(20260000 + n));
  std::vector<int32_t> refs(static_cast<size_t>(n));
  std::iota(refs.begin(), refs.end(), 0);
  std::shuffle(refs.begin(), refs.end(), random);
  std::vector<Row> rows(static_cast<size_t>(n));
  char text[32];
  for (int32_t i = 0; i < n; ++i) {
    Row& row = rows[size_t(i)];
    std::snprintf(text, sizeof text, "R%07d", int(refs[size_t(i)]));
    row.ourRef = text;
    row.type = kTypes[random() % 5];
    row.status = random() % 4 ? "P" : "U";
    std::snprintf(text, sizeof text, "%s %04u", kParties[random() % 8], unsigned(random() % 10000));
    row.toFrom = text;
    const int month = 1 + int(random() % 12);
    row.period = int16_t(300 + month);
    row.date = MakeDate(int16_t(1 + random() % 28), int16_t(month), 2026);
    row.grossCents = 1 + int64_t(random() % 10000000);
  }
  return rows;
}

// ---- The document and its SQLite twin ------------------------------------------------------

uint64_t CacheBytes(int32_t n) { return std::min<uint64_t>(uint64_t(n) * 1500 + kMinCacheBytes, 3000000000u); }

std::string PathFor(int32_t n, const char* suffix) {
  return gDataFolder + "/transactions-" + std::to_string(n) + suffix;
}

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", message);
    sqlite3_free(message);
  }
}

// The SQLite twin indexes the fields the engine's Transaction table indexes.
const char* const kSQLiteIndexes[] = {"ourref", "transdate", "period", "type", "status", "namecode"};

bool MakeDocuments(int32_t n, const std::vector<Row>& rows) {
  std::fprintf(stderr, "making the documents of %d transactions in %s\n", int(n), gDataFolder.c_str());
  const std::string document = PathFor(n, ".qsd"), twin = PathFor(n, ".sqlite");
  std::filesystem::remove(PathFor(n, ".made"));
  std::filesystem::remove(document);
  std::filesystem::remove(twin);
  CFileSpec spec;
  spec.Specify(document.c_str());
  auto* fs = new CFileSys;
  fs->IFileSys(&gSchema8, true, uint32_t(CacheBytes(n)));
  if (fs->New(&spec) != noErr) return fs->Dispose(), false;
  fs->Open(true);
  if (fs->Error() != noErr) return fs->Dispose(), false;
  gIFS = fs;
  CLFile* table = fs->File(kTransactionFile);
  CRecord* record = MakeNativeRecord(kTransactionFile);
  record->IRecord(nullptr);
  bool written = true;
  for (int32_t i = 0; i < n && written; ++i) {
    const Row& row = rows[size_t(i)];
    record->CRecord::New();  // a clear image, without a new transaction's defaults
    record->SetText(kTransOurRef, std::string_view(row.ourRef));
    record->SetText(kTransType, std::string_view(row.type));
    record->SetText(kTransStatus, std::string_view(row.status));
    record->SetText(kTransToFrom, std::string_view(row.toFrom));
    record->SetText(kTransNameCode, std::string_view(row.toFrom).substr(0, 4));
    record->SetShort(kTransPeriod, row.period);
    record->SetDate(kTransTransDate, row.date);
    record->SetMoney(kTransGross, double(row.grossCents) / 100);
    // The sequence number is the row's number from 1, as SQLite's rowid.
    written = table->Write(record->ImageBuffer(), kWriteAllocate, false, 0, uint32_t(i + 1)) == noErr;
  }
  record->Dispose();
  gIFS = nullptr;
  written = written && fs->Close(true) == noErr;
  fs->Dispose();
  if (!written) return false;

  sqlite3* db = nullptr;
  if (sqlite3_open(twin.c_str(), &db) != SQLITE_OK) return false;
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  // The engine compares texts with ASCII letters folded, as NOCASE does.
  Exec(db, "CREATE TABLE t (ourref TEXT COLLATE NOCASE, transdate INTEGER, period INTEGER, "
           "type TEXT COLLATE NOCASE, namecode TEXT COLLATE NOCASE, tofrom TEXT COLLATE NOCASE, "
           "gross INTEGER, status TEXT COLLATE NOCASE)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t (rowid, ourref, transdate, period, type, namecode, tofrom, gross, status) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
  for (int32_t i = 0; i < n; ++i) {
    const Row& row = rows[size_t(i)];
    sqlite3_bind_int64(insert, 1, i + 1);
    sqlite3_bind_text(insert, 2, row.ourRef.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 3, row.date);
    sqlite3_bind_int64(insert, 4, row.period);
    sqlite3_bind_text(insert, 5, row.type.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 6, row.toFrom.c_str(), 4, SQLITE_STATIC);
    sqlite3_bind_text(insert, 7, row.toFrom.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 8, row.grossCents);
    sqlite3_bind_text(insert, 9, row.status.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  for (const char* column : kSQLiteIndexes)
    Exec(db, std::string("CREATE INDEX t_") + column + " ON t(" + column + ")");
  Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
  std::ofstream(PathFor(n, ".made")) << kGeneration << "\n";
  return true;
}

bool DocumentsKept(int32_t n) {
  std::ifstream stamp(PathFor(n, ".made"));
  int generation = 0;
  return stamp >> generation && generation == kGeneration && std::filesystem::exists(PathFor(n, ".qsd")) &&
         std::filesystem::exists(PathFor(n, ".sqlite"));
}

// ---- The list window -------------------------------------------------------------------

class BenchApplication : public CApplication {
 public:
  void DoCommand(int32_t) override {}
  void OpenDocument(CFileSpec*) override {}
};

// The transactions list: each row read from the selection's record when it is prepared.
class TransactionPane : public CTypeSelListPane, public HeadingListView {
 public:
  void PrepareLine(int32_t row) override {
    if (row == current) return;
    ++prepared;
    lastPrepared = row;
    selection->SeekToIndex(row);
    record->Read();
    current = row;
  }
  void GetText(int32_t row, int16_t column, StringPtr text) override {
    text[0] = 0;
    if (column < 0 || column >= columns) return;
    PrepareLine(row);
    record->Fetch(cols[size_t(column)].field, text);
  }
  void ClearRowCache() override { current = -1; }
  CSelection* RowSelection() override { return selection; }

  CListBase* HeadingPane() override { return this; }
  ColumnSet& HeadingColumns() override { return cols; }
  int16_t HeadingColumnCount() override { return columns; }
  int16_t HeadingStretch() override { return stretchColumn; }
  void SetHeadingStretch(int16_t column) override { stretchColumn = column; }
  const ColumnDrag& HeadingDrag() override { return drag; }
  void SetHeadingDrag(const ColumnDrag& next) override {
    drag = next;
    Refresh();
  }

  CSelection* selection = nullptr;
  CRecord* record = nullptr;
  int32_t current = -1;
  int64_t prepared = 0;
  int32_t lastPrepared = -1;
  ColumnDrag drag;
};

// The pane that owns the heading, the sort box and the list: it sorts the selection by the
// clicked column's field, as a record list does.
class ListOwner : public CPane, public HeadingSupervisor {
 public:
  HeadingListView* HeadingList() override { return pane; }
  CSortBox* HeadingSortBox() override { return sortBox; }
  int16_t SelectColumn(int16_t column) override {
    if (column < 0 || column >= pane->columns) return -1;
    const int16_t field = pane->Columns()[size_t(column)].field;
    if (field < 0) return -1;
    sortField = field;
    Sort();
    heading->ChangeSelColumn(column);
    return column;
  }
  void SetWindowMaxShrink(bool) override {}
  void GetHighlight() override {}
  void ReapplyHighlight() override {}
  void DoCommand(int32_t command) override {
    if ((command == CSortBox::kSortAscending || command == CSortBox::kSortDescending) && sortField >= 0) {
      Sort();
      return;
    }
    CPane::DoCommand(command);
  }
  void Sort() {
    pane->selection->SortByField(1, int(sortField), int(sortBox->ascending ? kAscending : kDescending));
    pane->ClearRowCache();
    pane->Refresh();
  }
  // Back to the record order, nothing sorted or highlighted.
  void Unsort() {
    pane->selection->AllRecords();
    pane->selection->SortByKey(0, kAscending);
    sortField = -1;
    sortBox->SetAscending(true);
    heading->ChangeSelColumn(-1);
    pane->ClearRowCache();
    pane->SelectNone();
    pane->Refresh();
  }

  TransactionPane* pane = nullptr;
  CHeading* heading = nullptr;
  CSortBox* sortBox = nullptr;
  int16_t sortField = -1;
};

CDesktop* gBenchDesktop = nullptr;

// The record list pane's columns: set 1005's and a calculated one.
constexpr int16_t kRecListSet = -2701;
constexpr int16_t kCalculatedColumn = 7;
const _tColsColumnDecl kRecListColumns[] = {
    {40, kTransStatus, 'L', "Status", nullptr},    {40, kTransType, 'L', "Type", nullptr},
    {80, kTransOurRef, 'L', "Reference", nullptr}, {160, kTransToFrom, 'L', "To/From (Description)", nullptr},
    {50, kTransPeriod, 'R', "Period", nullptr},    {80, kTransTransDate, 'L', "Date", nullptr},
    {90, kTransGross, 'D', "Gross", nullptr},      {90, kCalculatedField, 'D', "Twice", "Gross * 2"},
};
// The log window's form: its item 1 is the place of a list.
constexpr int16_t kHostForm = 13223;

void PushRecListColumns() {
  const _tColsDecl set{uint16_t(kRecListSet), 0x40, 0, int16_t(std::size(kRecListColumns)), 3, kRecListColumns,
                       uint16_t(kTransactionFile), nullptr};
  Push_Columns_Defn(set);
}

void SetUpApplication() {
  static bool done = false;
  if (done) return;
  done = true;
  platform::SetScreens({});
  auto* app = new BenchApplication;
  app->IApplication();
  gApplication = app;
  gBenchDesktop = new CDesktop;
  gBenchDesktop->IDesktop(app);
  gDesktop = gBenchDesktop;
  // What the record list pane needs: its form, the formulas of calculated columns and the
  // sort by them.
  gFormTemplateTable = kBuiltInFormTemplates;
  InstallFormItemMakers();
  InstallExpressionHooks();
  InstallFormulaSearchHooks();
  PushRecListColumns();
}

// A click in the middle of the column's title, released where it was pressed.
void ClickHeading(CHeading* heading, int16_t column) {
  const LongRect cell = heading->CellRect(column);
  LongPoint at{(cell.top + cell.bottom) / 2, (cell.left + cell.right) / 2};
  LongPoint inWindow = at;
  heading->FrameToWind(inWindow);
  platform::QueueTrackingEvent(
      platform::MakeMouseEvent(platform::kLeftMouseUp, double(inWindow.h), double(inWindow.v), 0));
  CPane::gMouseDown = true;
  heading->DoClick(at, nullptr);
  CPane::gMouseDown = false;
}

int32_t ShownRows(CListPane* pane) {
  return (pane->frame.bottom - pane->frame.top) / std::max<int16_t>(pane->LineHeight(), 1);
}
void PrepareShownRows(CListPane* pane) {
  const int32_t first = pane->FirstVisibleRow();
  for (int32_t row = first; row <= first + ShownRows(pane) && row < pane->rows; ++row) pane->PrepareLine(row);
}

struct ListWindow {
  CDirector* director = nullptr;
  CWindow* window = nullptr;
  ListOwner* owner = nullptr;
  CScrollPane* scroll = nullptr;
  TransactionPane* pane = nullptr;

  // As the program opens a list: the selection of every transaction, its record, the
  // columns, the window and its panes.
  void Open() {
    CSelection* selection = CSelection::New(kTransactionFile, "");
    selection->AllRecords();
    CRecord* record = MakeNativeRecord(kTransactionFile);
    record->IRecord(selection);
    uint8_t flags = 0;
    int16_t stretch = -1, count = 0;
    ColumnSet columns;
    LoadCols(kColumnSet, flags, stretch, count, columns);

    director = new CDirector;
    director->IDirector(gApplication);
    window = new CWindow;
    window->IWindow(1, false, gBenchDesktop, director);
    window->AttachNativeWindow(new platform::NativeWindow(
        {60, 60, double(kWidth), double(kHeight)},
        platform::kTitledWindow | platform::kClosableWindow | platform::kResizableWindow));
    director->window = window;
    owner = new ListOwner;
    owner->IPane(window, director, kWidth, kHeight, 0, 0, sizeELASTIC, sizeELASTIC);
    owner->heading = new CHeading;
    owner->heading->IHeading(owner, owner, owner, sizeELASTIC, false);
    scroll = new CScrollPane;
    scroll->IScrollPane(owner, owner, kWidth, int16_t(kHeight - CHeading::kHeight), 0, CHeading::kHeight,
                        sizeELASTIC, sizeELASTIC, false, true, false);
    pane = new TransactionPane;
    pane->selection = selection;
    pane->record = record;
    owner->pane = pane;
    pane->IListPane(scroll, owner, nullptr, std::move(columns), count, stretch, gLineHeight, selection->RecordsInSelection(), 1);
    owner->sortBox = new CSortBox;
    owner->sortBox->ISortBox(owner, owner, owner->frame, true, false);
    window->Show();
    window->Activate();
  }

  void Close() {
    CSelection* selection = pane->selection;
    CRecord* record = pane->record;
    director->Dispose();
    record->Dispose();
    selection->Dispose();
    *this = {};
  }

  // One frame: the window's content rendered as the screen would show it.
  void Render() { cairo_surface_destroy(window->nativeWindow->RenderContent()); }

  int16_t ColumnTitled(const char* title) {
    for (int16_t c = 0; c < pane->columns; ++c)
      if (pane->Columns()[size_t(c)].title == std::string(title)) return c;
    return -1;
  }
  void ClickTitle(int16_t column) { ClickHeading(owner->heading, column); }
  void ClickRow(int32_t row, uint32_t modifiers) {
    CMachineEvent event;
    event.modifiers = modifiers;
    gClicks = 1;
    pane->DoClick(LongPoint{row * pane->LineHeight() + 3, 20}, &event);
  }
  // The rows the next frame shows read, as drawing reads them.
  void PrepareVisibleRows() { PrepareShownRows(pane); }
  int32_t VisibleRows() { return ShownRows(pane); }
};

// ---- The record list pane --------------------------------------------------------------

// A record list pane of that class in the host form's list place, shown, over the record's
// selection (the record owns the selection and the list the record); null, the record gone,
// when the form could not be made.
template <class Pane>
Pane* OpenInHostForm(CForm*& form, CRecord* record, int16_t listId, bool status) {
  form = new CForm;
  if (!form->IForm(kHostForm, nullptr, nullptr)) {
    record->Dispose();
    form = nullptr;
    return nullptr;
  }
  auto* pane = new Pane;
  pane->IRecList(form, listId, record->Selection(), 1, status, false, true, record);
  form->window->Show();
  form->window->Activate();
  return pane;
}

// The record list pane in its own window, as a list window builds it over every transaction.
struct RecListWindow {
  CForm* form = nullptr;
  CRecList* pane = nullptr;

  bool Open() {
    PushRecListColumns();
    CSelection* selection = CSelection::New(kTransactionFile, "");
    selection->AllRecords();
    CRecord* record = MakeNativeRecord(kTransactionFile);
    record->IRecord(selection);
    pane = OpenInHostForm<CRecList>(form, record, kRecListSet, true);
    return pane && pane->list != nullptr;
  }
  void Close() {
    if (form) form->Close(false);
    *this = {};
  }
  void Render() { cairo_surface_destroy(form->window->nativeWindow->RenderContent()); }
  // Back to the record order, nothing sorted or highlighted.
  void Unsort() {
    pane->selection->AllRecords();
    pane->selection->SortByKey(0, kAscending);
    pane->sortColumn = kUnsorted;
    pane->sortDirection = kSortAscending;
    pane->secondColumn = -1;
    pane->sortBox->SetAscending(true);
    pane->heading->ChangeSelColumn(-1);
    pane->list->SelectNone();
    pane->list->Home(true);
    pane->list->Refresh();
  }
  int16_t ColumnTitled(const char* title) {
    for (int16_t c = 0; c < pane->list->columns; ++c)
      if (pane->list->Columns()[size_t(c)].title == std::string(title)) return c;
    return -1;
  }
};


// ---- The open document of the current size -------------------------------------------------

struct Opened {
  int32_t n = 0;
  std::vector<Row> rows;
  CFileSys* fs = nullptr;
  sqlite3* db = nullptr;
  ListWindow list;  // kept open for the cases after the first page
  RecListWindow recList;  // opened by the first record list pane case that needs it
  double residentOpened = 0;  // MB once the list first showed
};
Opened gOpened;

void CloseCurrent() {
  if (gOpened.recList.form) gOpened.recList.Close();
  if (gOpened.list.pane) gOpened.list.Close();
  if (gOpened.db) sqlite3_close(gOpened.db);
  if (gOpened.fs) {
    gIFS = nullptr;
    gOpened.fs->Close(false);
    gOpened.fs->Dispose();
  }
  gOpened = {};
}

// Opens the size's document (made first when none is kept) read-only, its twin and its list.
bool Ensure(int32_t n, benchmark::State& state) {
  if (gOpened.n == n) return true;
  CloseCurrent();
  SetUpApplication();
  std::vector<Row> rows = Generate(n);
  if (!DocumentsKept(n) && !MakeDocuments(n, rows)) {
    state.SkipWithError("the documents could not be made");
    return false;
  }
  auto* fs = new CFileSys;
  fs->IFileSys(&gSchema8, true, uint32_t(CacheBytes(n)));
  CFileSpec spec;
  spec.Specify(PathFor(n, ".qsd").c_str());
  fs->Specify(&spec);
  fs->SetReadOnly(true);
  fs->Open(true);
  // As the document opener does: a pass over the blocks registers every packed record.
  const bool opened = fs->Error() == noErr && fs->BlockFile()->CopyFork(nullptr, 0, true) == noErr;
  if (!opened) {
    fs->Dispose();
    state.SkipWithError("the document could not be opened");
    return false;
  }
  fs->CalculateFreeSlots();
  gIFS = fs;
  gOpened.fs = fs;
  sqlite3* db = nullptr;
  const bool twin = sqlite3_open_v2(PathFor(n, ".sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
  gOpened.db = db;  // closed by CloseCurrent even when the open failed
  if (!twin) {
    CloseCurrent();
    state.SkipWithError("the SQLite twin could not be opened");
    return false;
  }
  Exec(db, "PRAGMA cache_size=-" + std::to_string(CacheBytes(n) / 1024));
  gOpened.n = n;
  gOpened.rows = std::move(rows);
  gOpened.list.Open();
  if (gOpened.list.pane->rows != n) {
    CloseCurrent();
    state.SkipWithError("the list does not show every transaction");
    return false;
  }
  gOpened.list.Render();
  gOpened.residentOpened = ResidentMB();
  return true;
}

// ---- The list pane over objects in memory ------------------------------------------------

// An entry of a batch as the pane asks it: a reference, a name and an amount.
class BenchEntry : public CStructure {
 public:
  explicit BenchEntry(int32_t n) : number(n) {}
  void Fetch(int16_t field, StringPtr text) override {
    char buffer[32];
    if (field == 0)
      std::snprintf(buffer, sizeof buffer, "R%06d", int(number));
    else if (field == 1)
      std::snprintf(buffer, sizeof buffer, "Customer %d", int(number % 997));
    else
      std::snprintf(buffer, sizeof buffer, "%d.%02d", int(number % 5000), int(number % 100));
    CopyCtoPstr(buffer, text, 255);
  }
  int32_t number;
};

// A page down over 10^5 entries, drawn: the frame a user waits for.
void BM_CListPageDown(benchmark::State& state) {
  SetUpApplication();
  constexpr int32_t kEntries = 100000;
  auto* entries = new CList;
  entries->IList();
  for (int32_t n = 0; n < kEntries; ++n) entries->Append(new BenchEntry(n));
  auto* director = new CDirector;
  director->IDirector(gApplication);
  auto* window = new CWindow;
  window->IWindow(1, false, gBenchDesktop, director);
  window->AttachNativeWindow(new platform::NativeWindow(
      {60, 60, double(kWidth), double(kHeight)}, platform::kTitledWindow | platform::kClosableWindow));
  director->window = window;
  auto* scroll = new CScrollPane;
  scroll->IScrollPane(window, director, kWidth, kHeight, 0, 0, sizeELASTIC, sizeELASTIC, false, true, false);
  auto* pane = new CCListPane;
  pane->ICListPane(scroll, nullptr, -3, entries, 1);
  pane->supervisor = director;
  window->Show();
  window->Activate();
  for (auto _ : state) {
    pane->Home(true);
    cairo_surface_destroy(window->nativeWindow->RenderContent());
    const auto start = Clock::now();
    pane->PageDown();
    cairo_surface_destroy(window->nativeWindow->RenderContent());
    state.SetIterationTime(Since(start));
  }
  state.counters["rows"] = kEntries;
  director->Dispose();
  entries->DisposeAll();
}

// ---- The cases -------------------------------------------------------------------------

void BM_FirstPage(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  int64_t prepared = 0;
  for (auto _ : state) {
    ListWindow list;
    const auto start = Clock::now();
    list.Open();
    list.Render();
    state.SetIterationTime(Since(start));
    prepared += list.pane->prepared;
    list.Close();
  }
  state.counters["rows_prepared"] = double(prepared) / double(state.iterations());
}

// A frame after an action on the open list; rows prepared counted per frame.
template <class Setup, class Action>
void Frame(benchmark::State& state, int32_t n, Setup setup, Action action) {
  if (!Ensure(n, state)) return;
  ListWindow& list = gOpened.list;
  int64_t prepared = 0;
  for (auto _ : state) {
    setup(list);
    list.Render();
    const int64_t before = list.pane->prepared;
    const auto start = Clock::now();
    action(list);
    list.Render();
    state.SetIterationTime(Since(start));
    prepared += list.pane->prepared - before;
  }
  state.counters["rows_prepared"] = double(prepared) / double(state.iterations());
  state.counters["rows_visible"] = list.VisibleRows();
}

void BM_PageScrolled(benchmark::State& state, int32_t n) {
  Frame(state, n, [](ListWindow& list) { list.pane->Home(true); },
        [](ListWindow& list) { list.pane->PageDown(); });
}

void BM_JumpToEnd(benchmark::State& state, int32_t n) {
  Frame(state, n, [](ListWindow& list) { list.pane->Home(true); },
        [](ListWindow& list) { list.pane->End(true); });
  if (gOpened.list.pane->lastPrepared != n - 1) state.SkipWithError("the last row was not drawn");
}

void BM_SelectAll(benchmark::State& state, int32_t n) {
  Frame(state, n, [](ListWindow& list) { list.pane->SelectNone(); },
        [](ListWindow& list) { list.pane->DoCommand(3006); });
  if (gOpened.list.pane->Highlight().PopCount() != n) state.SkipWithError("not every row highlighted");
}

void BM_Invert(benchmark::State& state, int32_t n) {
  // Every other row highlighted, inverted.
  Frame(state, n,
        [](ListWindow& list) {
          CSet& set = list.pane->Highlight();
          set.SelectNone();
          for (int32_t row = 0; row < list.pane->rows; row += 2) set.Select(row);
        },
        [](ListWindow& list) { list.pane->DoCommand(3033); });
  if (gOpened.list.pane->Highlight().PopCount() != n / 2 || gOpened.list.pane->Highlight().Test(0))
    state.SkipWithError("the highlight was not inverted");
}

void BM_ShiftClickAll(benchmark::State& state, int32_t n) {
  Frame(state, n,
        [](ListWindow& list) {
          list.pane->Home(true);
          list.ClickRow(0, 0);
          list.pane->End(true);
        },
        [n](ListWindow& list) { list.ClickRow(n - 1, platform::kShiftKeyFlag); });
  if (gOpened.list.pane->Highlight().PopCount() != n) state.SkipWithError("the Shift-click did not reach every row");
}

// The SQLite side of a comparison: the statement stepped to its last row, the rowids kept.
std::vector<int64_t> RunSQLite(const std::string& sql, const char* bound, double& seconds) {
  std::vector<int64_t> found;
  found.reserve(size_t(gOpened.n));
  const auto start = Clock::now();
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(gOpened.db, sql.c_str(), -1, &query, nullptr);
  if (bound) sqlite3_bind_text(query, 1, bound, -1, SQLITE_TRANSIENT);
  while (sqlite3_step(query) == SQLITE_ROW) found.push_back(sqlite3_column_int64(query, 0));
  sqlite3_finalize(query);
  seconds = Since(start);
  return found;
}

// The engine's time is the click's handling with the first page's rows read, or the
// typing's; the frame drawn after it is reported apart, since SQLite draws nothing.
void ReportRatio(benchmark::State& state, const std::vector<double>& engine, const std::vector<double>& sqlite,
                 const std::vector<double>& frames) {
  const double e = Median(engine), s = Median(sqlite);
  state.counters["frame_ms"] = Median(frames) * 1000;
  state.counters["engine_ms"] = e * 1000;
  state.counters["sqlite_ms"] = s * 1000;
  state.counters["ratio"] = s > 0 ? e / s : 0;
}

struct SortColumn {
  const char* title;
  const char* sqlColumn;
  std::string (*key)(const Row&);  // what two rows in order must compare by
};
const SortColumn kSortColumns[] = {
    {"Reference", "ourref", [](const Row& r) { return r.ourRef; }},
    {"Date", "transdate", [](const Row& r) { return std::to_string(100000000 + r.date); }},
    {"Gross", "gross", [](const Row& r) { return std::to_string(100000000000LL + r.grossCents); }},
    {"To/From (Description)", "tofrom", [](const Row& r) { return r.toFrom; }},
};
// The first rows of a sort compared between the sides.
constexpr int32_t kRowsChecked = 2000;

void BM_Sort(benchmark::State& state, int32_t n, const SortColumn& sort) {
  if (!Ensure(n, state)) return;
  ListWindow& list = gOpened.list;
  const int16_t column = list.ColumnTitled(sort.title);
  if (column < 0) return state.SkipWithError("no such column");
  const std::string sql = std::string("SELECT rowid FROM t ORDER BY ") + sort.sqlColumn;
  std::vector<double> engine, sqlite, frames, ends;
  bool differ = false;
  for (auto _ : state) {
    for (int k = 0; k < gRepeats; ++k) {
      list.owner->Unsort();
      list.Render();
      const auto start = Clock::now();
      list.ClickTitle(column);
      list.PrepareVisibleRows();
      engine.push_back(Since(start));
      const auto drawing = Clock::now();
      list.Render();
      frames.push_back(Since(drawing));
      // The sorted list's last page: an order kept in an index is walked to it.
      const auto ending = Clock::now();
      list.pane->End(true);
      list.Render();
      ends.push_back(Since(ending));
      list.pane->Home(true);
      double seconds = 0;
      std::vector<int64_t> ordered = RunSQLite(sql, nullptr, seconds);
      sqlite.push_back(seconds);
      if (k > 0) continue;
      // The same keys in the same order on both sides.
      if (list.owner->heading->selColumn != column || int32_t(ordered.size()) != n) differ = true;
      for (int32_t row = 0; row < std::min(n, kRowsChecked) && !differ; ++row) {
        list.pane->selection->SeekToIndex(row);
        list.pane->record->Read();
        const uint32_t sequence = list.pane->selection->SequenceNumber();
        if (sequence < 1 || sequence > uint32_t(n) ||
            sort.key(gOpened.rows[sequence - 1]) != sort.key(gOpened.rows[size_t(ordered[size_t(row)] - 1)]))
          differ = true;
      }
      list.pane->ClearRowCache();
    }
    state.SetIterationTime(Median(engine));
  }
  if (differ) return state.SkipWithError("the engine and SQLite sorted differently");
  ReportRatio(state, engine, sqlite, frames);
  state.counters["end_frame_ms"] = Median(ends) * 1000;
}

void BM_TypeAhead(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  ListWindow& list = gOpened.list;
  // Type-ahead looks in the first column: the reference is dragged there, as a user would.
  const int16_t reference = list.ColumnTitled("Reference");
  if (reference < 0) return state.SkipWithError("no reference column");
  if (reference != 0) list.owner->heading->MoveColumn(reference, 0);
  // The last row's reference: the whole list is looked through.
  const std::string wanted = gOpened.rows[size_t(n - 1)].ourRef;
  Str255 pattern;
  StdToP(wanted + "@", pattern);
  const std::string like = wanted + "%";
  // SQLite answers the prefix from its index on the reference; made to walk the table as
  // the pane walks its rows, it is reported beside.
  const std::string sql = "SELECT rowid FROM t WHERE ourref LIKE ?1 ORDER BY rowid LIMIT 1";
  const std::string scan = "SELECT rowid FROM t NOT INDEXED WHERE ourref LIKE ?1 ORDER BY rowid LIMIT 1";
  std::vector<double> engine, sqlite, frames, scans;
  bool differ = false;
  for (auto _ : state) {
    for (int k = 0; k < gRepeats; ++k) {
      list.owner->Unsort();
      list.pane->Home(true);
      list.Render();
      const auto start = Clock::now();
      list.pane->HighlightByText(pattern);
      engine.push_back(Since(start));
      const auto drawing = Clock::now();
      list.Render();
      frames.push_back(Since(drawing));
      double seconds = 0;
      std::vector<int64_t> found = RunSQLite(sql, like.c_str(), seconds);
      sqlite.push_back(seconds);
      std::vector<int64_t> scanned = RunSQLite(scan, like.c_str(), seconds);
      scans.push_back(seconds);
      if (list.pane->GetSelect(1) != n - 1 || found != std::vector<int64_t>{n} || scanned != found) differ = true;
    }
    state.SetIterationTime(Median(engine));
  }
  if (reference != 0) list.owner->heading->MoveColumn(0, int16_t(reference + 1));
  if (differ) return state.SkipWithError("the engine and SQLite found different rows");
  ReportRatio(state, engine, sqlite, frames);
  state.counters["sqlite_scan_ms"] = Median(scans) * 1000;
  state.counters["scan_ratio"] = Median(scans) > 0 ? Median(engine) / Median(scans) : 0;
}

// ---- The record list pane's cases ---------------------------------------------------------

// The record list pane kept open over the size's document.
RecListWindow* EnsureRecList(int32_t n, benchmark::State& state) {
  if (!Ensure(n, state)) return nullptr;
  RecListWindow& list = gOpened.recList;
  if (!list.form && !list.Open()) {
    list.Close();
    state.SkipWithError("the record list pane could not be built");
    return nullptr;
  }
  if (list.pane->list->rows != n) {
    state.SkipWithError("the record list does not show every transaction");
    return nullptr;
  }
  return &list;
}

void BM_RecListFirstPage(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  if (gOpened.recList.form) gOpened.recList.Close();
  for (auto _ : state) {
    RecListWindow list;
    const auto start = Clock::now();
    const bool built = list.Open();
    if (built) list.Render();
    state.SetIterationTime(Since(start));
    list.Close();
    if (!built) return state.SkipWithError("the record list pane could not be built");
  }
}

// The record chooser of the correcting commands over every transaction: from the command's
// call until the chooser's first page is drawn (the modal run draws it and cancels).
class ChooserFirstPaint : public platform::RunLoopBackend {
 public:
  void ScheduleTimer(const std::shared_ptr<platform::RepeatingTimer>&) override {}
  void RunModal() override {
    CForm* chooser = ModalStackForm(stateTOS - 1);
    if (chooser && chooser->window) {
      cairo_surface_destroy(chooser->window->nativeWindow->RenderContent());
      painted = Clock::now();
      shown = true;
      chooser->HitCancel();
    }
  }
  void AbortModal() override {}
  void Terminated() override {}
  Clock::time_point painted;
  bool shown = false;
};

void BM_ChooserFirstPaint(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  ChooserFirstPaint loop;
  platform::QSApplication::Shared().SetRunLoopBackend(&loop);
  for (auto _ : state) {
    loop.shown = false;
    const auto start = Clock::now();
    ChooseRecord(all, "Cancel Transactions", "Select transaction to cancel...", 1011);
    if (!loop.shown) {
      state.SkipWithError("the chooser did not open");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(loop.painted - start).count());
  }
  platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
  all->Dispose();
}

// A page of the list drawn anew with its calculated column (the list's end, then its top, in
// turn), the column's cells checked against the field's.
void BM_RecListCalculatedPage(benchmark::State& state, int32_t n) {
  RecListWindow* list = EnsureRecList(n, state);
  if (!list) return;
  list->Unsort();
  CRecordList* records = list->pane->list;
  bool wrong = false, atEnd = false;
  list->Render();
  for (auto _ : state) {
    const auto start = Clock::now();
    if (atEnd)
      records->Home(true);
    else
      records->End(true);
    atEnd = !atEnd;
    list->Render();
    state.SetIterationTime(Since(start));
    const int32_t row = records->FirstVisibleRow();
    Str255 gross, twice;
    records->PrepareLine(row);
    records->GetText(row, 6, gross);
    records->GetText(row, kCalculatedColumn, twice);
    if ((row > 0) != atEnd || twice[0] == 0 || gross[0] == 0) wrong = true;
  }
  state.counters["rows_visible"] = ShownRows(records);
  if (wrong) state.SkipWithError("the calculated column was not drawn");
}

// Highlighted rows spread over the list, kept by record across the sort.
constexpr int kKeptRows = 9;

// A title click, timed with the first page's rows read, against SQLite's ORDER BY stepped to
// its end; the first rows' keys checked alike, and the highlight kept.
void RecListSort(benchmark::State& state, int32_t n, const char* title, const std::string& orderBy,
                 std::string (*key)(const Row&)) {
  RecListWindow* list = EnsureRecList(n, state);
  if (!list) return;
  const int16_t column = list->ColumnTitled(title);
  if (column < 0) return state.SkipWithError("no such column");
  CRecordList* records = list->pane->list;
  const std::string sql = "SELECT rowid FROM t ORDER BY " + orderBy;
  std::vector<double> engine, sqlite, frames;
  bool differ = false, lost = false;
  for (auto _ : state) {
    for (int k = 0; k < gRepeats; ++k) {
      list->Unsort();
      for (int i = 0; i < kKeptRows; ++i) records->Highlight().Select(int32_t(int64_t(n) * (2 * i + 1) / (2 * kKeptRows)));
      list->Render();
      const auto start = Clock::now();
      ClickHeading(list->pane->heading, column);
      PrepareShownRows(records);
      engine.push_back(Since(start));
      const auto drawing = Clock::now();
      list->Render();
      frames.push_back(Since(drawing));
      if (records->Highlight().PopCount() != kKeptRows) lost = true;
      double seconds = 0;
      std::vector<int64_t> ordered = RunSQLite(sql, nullptr, seconds);
      sqlite.push_back(seconds);
      if (k > 0) continue;
      if (list->pane->sortColumn != column || int32_t(ordered.size()) != n) differ = true;
      CRecord* record = records->Record();
      for (int32_t row = 0; row < std::min(n, kRowsChecked) && !differ; ++row) {
        if (!record->ReadAtIndex(row)) differ = true;
        const uint32_t sequence = list->pane->selection->SequenceNumber();
        if (sequence < 1 || sequence > uint32_t(n) ||
            key(gOpened.rows[sequence - 1]) != key(gOpened.rows[size_t(ordered[size_t(row)] - 1)]))
          differ = true;
      }
    }
    state.SetIterationTime(Median(engine));
  }
  list->Unsort();
  if (differ) return state.SkipWithError("the engine and SQLite sorted differently");
  if (lost) return state.SkipWithError("the highlight was not kept");
  ReportRatio(state, engine, sqlite, frames);
}

void BM_RecListTitleClick(benchmark::State& state, int32_t n, const SortColumn& sort) {
  RecListSort(state, n, sort.title, sort.sqlColumn, sort.key);
}

void BM_RecListCalculatedSort(benchmark::State& state, int32_t n) {
  RecListSort(state, n, "Twice", "gross * 2", [](const Row& r) { return std::to_string(r.grossCents); });
}

// The peak covers everything the process held: the engine's page cache, SQLite's, and the
// bench's own copy of the generated rows. The resident size once the list first showed is
// reported beside it.
void BM_PeakMemory(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(gOpened.n);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024;
  state.counters["rss_list_opened_MB"] = gOpened.residentOpened;
}

// ---- Under GTK ---------------------------------------------------------------------------

bool Display() {
  static bool installed = platform::gtk::Install();
  return installed;
}

void Pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Pumps until the pane has prepared a row at or past the given one (at most a second).
bool PumpUntilPrepared(TransactionPane* pane, int64_t before) {
  const auto start = Clock::now();
  while (Since(start) < 1) {
    Pump();
    if (pane->prepared > before) return true;
  }
  return false;
}

void BM_FirstPageGtk(benchmark::State& state, int32_t n) {
  if (!Display()) return state.SkipWithError("no X display: run it under xvfb-run");
  // The headless list goes: windows made from now on are the toolkit's.
  if (gOpened.list.pane) gOpened.list.Close();
  if (!Ensure(n, state)) return;
  if (gOpened.list.pane) gOpened.list.Close();
  for (auto _ : state) {
    ListWindow list;
    const auto start = Clock::now();
    list.Open();
    list.window->nativeWindow->MakeKeyAndOrderFront();
    const bool drawn = PumpUntilPrepared(list.pane, 0);
    state.SetIterationTime(Since(start));
    list.Close();
    Pump();
    if (!drawn) return state.SkipWithError("nothing of the list was drawn within a second");
  }
}

void BM_JumpToEndGtk(benchmark::State& state, int32_t n) {
  if (!Display()) return state.SkipWithError("no X display: run it under xvfb-run");
  if (!Ensure(n, state)) return;
  ListWindow list;
  list.Open();
  list.window->nativeWindow->MakeKeyAndOrderFront();
  for (int i = 0; i < 50; ++i) Pump(), g_usleep(2000);
  int64_t prepared = 0;
  for (auto _ : state) {
    list.pane->Home(true);
    Pump();
    const int64_t before = list.pane->prepared;
    const auto start = Clock::now();
    list.pane->End(true);
    list.window->nativeWindow->Peer()->DisplayIfNeeded();
    state.SetIterationTime(Since(start));
    prepared += list.pane->prepared - before;
  }
  state.counters["rows_prepared"] = double(prepared) / double(state.iterations());
  const bool atEnd = list.pane->lastPrepared == n - 1;
  list.Close();
  Pump();
  if (!atEnd) state.SkipWithError("the last row was not drawn");
}


// ---- The transactions list's own pane --------------------------------------------------------

constexpr int16_t kAllListId = 1494, kReceiptsListId = 955;
// The marks' columns: set 1005's with the outstanding, printed and no-bank-account ones.
constexpr int16_t kMarksSet = -2702;
const _tColsColumnDecl kMarksColumns[] = {
    {40, kTransStatus, 'L', "Status", nullptr},    {48, kTransType, 'C', "Type", nullptr},
    {86, kTransOurRef, 'L', "Reference", nullptr}, {140, kTransToFrom, 'L', "To/From (Description)", nullptr},
    {40, kTransPeriod, 'L', "Period", nullptr},    {80, kTransTransDate, 'L', "Date", nullptr},
    {86, kTransGross, 'D', "Gross", nullptr},      {86, CTransListPane::kOutstandingField, 'D', "Owing", nullptr},
    {20, kTransPrinted, 'C', "P", nullptr},        {24, CTransListPane::kNoBankAccountField, 'C', "!", nullptr},
};
constexpr int32_t kPageRows = 40;
constexpr int16_t kSequenceNumberField = 1;
constexpr int32_t kSummed = 100000;

// The tab's search on the selection: every transaction, or the receipts.
void TabSearch(CSelection* selection, bool receipts) {
  if (!receipts) {
    selection->AllRecords();
    return;
  }
  static const unsigned char kReceiptsPattern[] = "\x03" "CR@";
  selection->SearchRaw(kSearchNew, kTransType, kRelEqual, kReceiptsPattern, nullptr);
}

const char* TabSQL(bool receipts) {
  return receipts ? "SELECT rowid FROM t WHERE type LIKE 'CR%' ORDER BY transdate"
                  : "SELECT rowid FROM t ORDER BY transdate";
}

struct TransPaneWindow {
  CForm* form = nullptr;
  CTrnRecList* pane = nullptr;

  // The window's opening of a tab: its search, then the list over it sorted by date.
  bool Open(int16_t listId, bool receipts, const std::vector<int32_t>& leftOut = {}) {
    CSelection* selection = CSelection::New(kTransactionFile, "");
    TabSearch(selection, receipts);
    for (int32_t record : leftOut) selection->RemoveFromSelection(record);
    auto* record = new CTransaction;
    record->IRecord(selection);
    pane = OpenInHostForm<CTrnRecList>(form, record, listId, false);
    if (!pane || !pane->list) return false;
    SortByDate();
    return true;
  }
  void SortByDate() {
    pane->sortDirection = kSortAscending;
    pane->SelectColumn(pane->FieldToColumn(kTransTransDate));
  }
  // The tab switched on the open pane: the search anew, sorted, the list told its size.
  void Switch(bool receipts) {
    TabSearch(pane->selection, receipts);
    pane->list->ChangedListSize();
    SortByDate();
  }
  // The first page's cell texts, as the first draw asks for them; how many rows.
  int32_t FirstPageTexts() {
    CRecordList* list = pane->list;
    const int32_t first = list->FirstVisibleRow(), last = std::min(list->rows, first + ShownRows(list) + 1);
    Str255 text;
    for (int32_t row = first; row < last; ++row) {
      list->PrepareLine(row);
      for (int16_t c = 0; c < list->columns; ++c) list->GetText(row, c, text);
    }
    return last - first;
  }
  void Render() { cairo_surface_destroy(form->window->nativeWindow->RenderContent()); }
  void Close() {
    if (form) form->Close(false);
    *this = {};
  }
};

void PushMarksColumns() {
  const _tColsDecl set{uint16_t(kMarksSet), 0x40, 0, int16_t(std::size(kMarksColumns)), 3, kMarksColumns,
                       uint16_t(kTransactionFile), nullptr};
  Push_Columns_Defn(set);
}

// The rows of the receipts' or every transaction's search by date, as the pane holds them.
bool SameOrder(CTrnRecList* pane, const std::vector<int64_t>& ordered) {
  if (int32_t(ordered.size()) != pane->selection->RecordsInSelection()) return false;
  CRecord* record = pane->list->Record();
  for (int32_t row = 0; row < std::min<int32_t>(int32_t(ordered.size()), kRowsChecked); ++row) {
    if (!record->ReadAtIndex(row)) return false;
    const uint32_t sequence = pane->selection->SequenceNumber();
    if (sequence < 1 || sequence > uint32_t(gOpened.n) ||
        gOpened.rows[sequence - 1].date != gOpened.rows[size_t(ordered[size_t(row)] - 1)].date)
      return false;
  }
  return true;
}

void BM_TransOpen(benchmark::State& state, int32_t n, bool receipts) {
  if (!Ensure(n, state)) return;
  std::vector<double> engine, sqlite;
  bool differ = false;
  for (auto _ : state) {
    for (int k = 0; k < gRepeats; ++k) {
      TransPaneWindow window;
      const auto start = Clock::now();
      const bool opened = window.Open(receipts ? kReceiptsListId : kAllListId, receipts);
      if (opened) window.FirstPageTexts();
      engine.push_back(Since(start));
      double seconds = 0;
      const std::vector<int64_t> ordered = RunSQLite(TabSQL(receipts), nullptr, seconds);
      sqlite.push_back(seconds);
      if (!opened || (k == 0 && !SameOrder(window.pane, ordered))) differ = true;
      window.Close();
    }
    state.SetIterationTime(Median(engine));
  }
  if (differ) return state.SkipWithError("the pane and SQLite listed different rows");
  ReportRatio(state, engine, sqlite, {0});
}

void BM_TransSwitchTab(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  TransPaneWindow window;
  if (!window.Open(kAllListId, false)) return window.Close(), state.SkipWithError("the pane could not be built");
  std::vector<double> engine, sqlite;
  bool differ = false, receipts = false;
  for (auto _ : state) {
    for (int k = 0; k < 2 * gRepeats; ++k) {
      receipts = !receipts;
      const auto start = Clock::now();
      window.Switch(receipts);
      window.FirstPageTexts();
      engine.push_back(Since(start));
      double seconds = 0;
      const std::vector<int64_t> ordered = RunSQLite(TabSQL(receipts), nullptr, seconds);
      sqlite.push_back(seconds);
      if (k < 2 && !SameOrder(window.pane, ordered)) differ = true;
    }
    state.SetIterationTime(Median(engine));
  }
  window.Close();
  if (differ) return state.SkipWithError("the pane and SQLite listed different rows");
  ReportRatio(state, engine, sqlite, {0});
}

// The pane with every mark scrolled down 40 rows and drawn.
void BM_TransPageDown(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  PushMarksColumns();
  TransPaneWindow window;
  const bool opened = window.Open(kMarksSet, false);
  if (!opened) return window.Close(), state.SkipWithError("the pane could not be built");
  CRecordList* list = window.pane->list;
  window.Render();
  int64_t moved = 0;
  for (auto _ : state) {
    if (list->FirstVisibleRow() + 3 * kPageRows > list->rows) list->Home(true);
    const int32_t from = list->FirstVisibleRow();
    const auto start = Clock::now();
    list->DoScrollEvent(true, -kPageRows);  // wheel lines count upwards
    window.Render();
    state.SetIterationTime(Since(start));
    moved += list->FirstVisibleRow() - from;
  }
  state.counters["rows_visible"] = ShownRows(list);
  state.counters["rows_moved"] = double(moved) / double(state.iterations());
  window.Close();
  if (moved == 0) state.SkipWithError("the list did not scroll");
}

// The refresh after a transaction was saved, on "All" sorted by date: the new records
// and the tab's search found, the new one put in its place (MergeNewRecords, as the
// window's refresh does it), the rows rebuilt, the new one highlighted and scrolled to, and
// the frame drawn. The latest-dated transactions (as a new one, dated today, is) are left
// out of the list when it opens, and each run takes one of them back, latest first, so that
// the document (opened read-only) is not written; the new records are found by their
// sequence number, as the window finds those from its noted one. "first_ms" is the first
// refresh after opening; "middle_ms" one for a transaction dated among the others, halfway
// down the list; "full_ms" the refresh with the list searched and sorted anew (the union,
// intersection, sort and explicit order it did before).
void BM_TransRefresh(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  const int32_t kept = 2 * gRepeats + 2;
  std::vector<int32_t> leftOut;
  {
    CSelection* byDate = CSelection::New(kTransactionFile, "by date");
    byDate->AllRecords();
    byDate->SortByField(1, int(kTransTransDate), int(kDescending));
    for (int32_t row = 0; row < kept; ++row) {
      byDate->SeekToIndex(row);
      leftOut.push_back(byDate->RecordNumber());
    }
    byDate->SeekToIndex(n / 2);
    leftOut.insert(leftOut.end() - 1, byDate->RecordNumber());  // before the full one
    byDate->Dispose();
  }
  TransPaneWindow window;
  if (!window.Open(kAllListId, false, leftOut)) return window.Close(), state.SkipWithError("the pane could not be built");
  window.Render();
  CRecordList* list = window.pane->list;
  CSelection* selection = window.pane->selection;
  auto sequenceOf = [](int32_t record) {
    CSelection* probe = CSelection::New(kTransactionFile, "probe");
    probe->AddToSelection(record);
    probe->FirstRecord();
    const uint32_t sequence = probe->SequenceNumber();
    probe->Dispose();
    return sequence;
  };
  // One refresh: true when the new one was merged and shows highlighted.
  // The sequence numbers the window would have noted, found before the timing.
  std::map<int32_t, uint32_t> sequences;
  for (int32_t record : leftOut) sequences[record] = sequenceOf(record);
  auto refresh = [&](int32_t record, bool merge) {
    CSelection* fresh = CSelection::New(kTransactionFile, "new");
    fresh->Search(kSearchNew, kSequenceNumberField, kRelEqual, int32_t(sequences[record]));
    CSelection* tab = CSelection::New(kTransactionFile, "tab");
    TabSearch(tab, false);
    std::vector<int32_t> rows;
    const bool merged = merge && MergeNewRecords(window.pane, fresh, tab, &rows);
    if (!merged) {
      selection->Union(fresh);
      selection->Intersect(tab);
    }
    tab->Dispose();
    if (merged)
      list->ClearRowCache();
    else
      window.pane->Resort();
    list->ChangedListSize();
    list->SelectNone();
    if (!merged) {
      std::vector<int32_t> slots;
      for (fresh->FirstRecord(); !fresh->EndSelection(); fresh->NextRecord()) slots.push_back(fresh->RecordNumber());
      rows.assign(slots.size(), -1);
      selection->Tabularise();
      selection->IndexesFromSlots(slots.data(), int32_t(slots.size()), rows.data());
    }
    fresh->Dispose();
    for (const int32_t row : rows)
      if (row >= 0 && row < list->rows) list->Highlight().Select(row);
    list->Refresh();
    if (list->Highlight().PopCount() > 0) list->ScrollToSelectionCentred();
    window.Render();
    return merge == merged && list->rows == selection->RecordsInSelection();
  };
  // Whether the record shows highlighted (checked outside the time).
  auto highlighted = [&](int32_t record) {
    for (int32_t row = list->Highlight().NextMember(0); row >= 0; row = list->Highlight().NextMember(row + 1)) {
      selection->SeekToIndex(row);
      if (selection->RecordNumber() == record) return true;
    }
    return false;
  };
  std::vector<double> times;
  double first = 0, middle = 0, full = 0;
  bool ok = true;
  size_t next = 0;
  for (auto _ : state) {
    for (int k = 0; k <= 2 * gRepeats && next + 2 < leftOut.size(); ++k) {
      const auto start = Clock::now();
      ok = refresh(leftOut[next], true) && ok;
      (k == 0 ? first : times.emplace_back()) = Since(start);
      ok = highlighted(leftOut[next++]) && ok;
    }
    auto start = Clock::now();
    ok = refresh(leftOut[next], true) && ok;
    middle = Since(start);
    ok = highlighted(leftOut[next++]) && ok;
    // The whole search and sort, once.
    start = Clock::now();
    ok = refresh(leftOut[next], false) && ok;
    full = Since(start);
    ok = highlighted(leftOut[next++]) && ok;
    state.SetIterationTime(Median(times));
  }
  const bool whole = list->rows == n;
  window.Close();
  if (!ok || !whole) return state.SkipWithError("the new transaction was not listed and highlighted");
  state.counters["first_ms"] = first * 1000;
  state.counters["middle_ms"] = middle * 1000;
  state.counters["full_ms"] = full * 1000;
}

// Gross and outstanding of the first 10^5 transactions highlighted, through the sum window.
void BM_TransSum(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  TransPaneWindow window;
  if (!window.Open(kAllListId, false)) return window.Close(), state.SkipWithError("the pane could not be built");
  window.pane->selection->AllRecords();
  window.pane->selection->SortByKey(0, kAscending);
  window.pane->list->ChangedListSize();
  const int32_t summed = std::min(n, kSummed);
  CSet& highlight = window.pane->list->Highlight();
  highlight.SelectNone();
  for (int32_t row = 0; row < summed; ++row) highlight.Select(row);
  const std::string sql = "SELECT SUM(gross) FROM t WHERE rowid <= " + std::to_string(summed);
  std::vector<double> engine, sqlite, copies, walks;
  double expected = 0;
  for (int32_t i = 0; i < summed; ++i) expected += double(gOpened.rows[size_t(i)].grossCents) / 100;
  bool differ = false;
  for (auto _ : state) {
    for (int k = 0; k < gRepeats; ++k) {
      const auto start = Clock::now();
      SumSelectedTrans(window.pane->list, true, 0);
      engine.push_back(Since(start));
      if (!gSumResultForm) differ = true;
      else gSumResultForm->Close(false);
      TransTotals totals;
      if (k == 0 && (!TotalHighlightedAmounts(window.pane->selection, highlight, totals) ||
                     std::llround(totals.first * 100) != std::llround(expected * 100)))
        differ = true;
      // As it was summed before: the rows narrowed to a selection, each record read whole.
      const auto walking = Clock::now();
      CSelection* first = dynamic_cast<CSelection*>(window.pane->selection->Copy());
      CSet* rows = highlight.Copy();
      first->UseSubset(rows);
      rows->Dispose();
      copies.push_back(Since(walking));
      const auto walkOnly = Clock::now();
      TotalTransactions(first, 0);
      walks.push_back(Since(walkOnly));
      first->Dispose();
      const auto querying = Clock::now();
      sqlite3_stmt* query = nullptr;
      sqlite3_prepare_v2(gOpened.db, sql.c_str(), -1, &query, nullptr);
      double total = 0;
      if (sqlite3_step(query) == SQLITE_ROW) total = double(sqlite3_column_int64(query, 0)) / 100;
      sqlite3_finalize(query);
      sqlite.push_back(Since(querying));
      if (std::fabs(total - expected) > 0.005 * summed) differ = true;
    }
    state.SetIterationTime(Median(engine));
  }
  window.Close();
  if (differ) return state.SkipWithError("the sums differ");
  ReportRatio(state, engine, sqlite, {0});
  state.counters["narrow_ms"] = Median(copies) * 1000;
  state.counters["walk_ms"] = Median(walks) * 1000;
}

// The heap the open list holds per listed row: opened once to warm the cache, then measured.
void BM_TransMemory(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  {
    TransPaneWindow warm;
    warm.Open(kAllListId, false);
    warm.Close();
  }
  double perRow = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    TransPaneWindow window;
    const bool opened = window.Open(kAllListId, false);
    if (opened) window.FirstPageTexts();
    const size_t after = mallinfo2().uordblks;
    perRow = double(after > before ? after - before : 0) / double(n);
    window.Close();
    if (!opened) return state.SkipWithError("the pane could not be built");
  }
  state.counters["bytes_per_row"] = perRow;
}

void BM_TransPageDownGtk(benchmark::State& state, int32_t n) {
  if (!Display()) return state.SkipWithError("no X display: run it under xvfb-run");
  if (!Ensure(n, state)) return;
  PushMarksColumns();
  TransPaneWindow window;
  if (!window.Open(kMarksSet, false)) return window.Close(), state.SkipWithError("the pane could not be built");
  CRecordList* list = window.pane->list;
  window.form->window->nativeWindow->MakeKeyAndOrderFront();
  for (int i = 0; i < 50; ++i) Pump(), g_usleep(2000);
  int64_t moved = 0;
  for (auto _ : state) {
    if (list->FirstVisibleRow() + 3 * kPageRows > list->rows) {
      list->Home(true);
      Pump();
    }
    const int32_t from = list->FirstVisibleRow();
    const auto start = Clock::now();
    list->DoScrollEvent(true, -kPageRows);
    window.form->window->nativeWindow->Peer()->DisplayIfNeeded();
    state.SetIterationTime(Since(start));
    Pump();
    moved += list->FirstVisibleRow() - from;
  }
  state.counters["rows_visible"] = ShownRows(list);
  state.counters["rows_moved"] = double(moved) / double(state.iterations());
  if (moved == 0) state.SkipWithError("the list did not scroll under the toolkit");
  window.Close();
  Pump();
}

// ---- The detail grid ---------------------------------------------------------------------

// The entry window as the grid sees it: an unposted invoice, nothing told back.
class BenchTrnOwner : public ITrnDetailsOwner {
 public:
  uint16_t TransType() override { return kDI; }
  CTransaction* Transaction() override { return nullptr; }
  tDate TransDate() override { return 0; }
  double TransGross() override { return 0; }
  int16_t ProcessModeItem() override { return 0; }
  bool ProcessModeAffectsStock() override { return true; }
  CName* NameRecord() override { return nullptr; }
  double NameDiscount() override { return 0; }
  double PromptDiscountPercent() override { return 0; }
  CXEditText* SalesPersonField() override { return nullptr; }
  int16_t ColumnSet() override { return 198; }
  int16_t ItemLayoutSet() override { return 198; }
  int16_t AccountLayoutSet() override { return 200; }
  tTrnGridOptions GridOptions() override { return {}; }
  void SetAvailabilityNetOfOrders(bool) override {}
  std::string DefaultLocation() override { return {}; }
  void SetDefaultLocation(const std::string&) override {}
  std::string FlagFieldText() override { return {}; }
  uint32_t OrderSeqNum() override { return 0; }
  CSelection* ProductSelection() override { return nullptr; }
  std::string DetailsTitle() override { return "Details"; }
  void JournalTotals(double* debits, double* credits) override { *debits = *credits = 0; }
  void GridItemHit(int16_t) override {}
  void SumColumns() override {}
  void LinesChanged() override {}
  void MarkChanged() override {}
  bool SplitOrderLine(int32_t, double) override { return false; }
  bool MergeOrderLines(int32_t) override { return false; }
};

// A window whose list item is the detail grid over the invoice item layout.
class TrnGridForm : public CForm {
 public:
  CPane* MakeListPane(int16_t, int16_t) override {
    auto* grid = new CEditTrnDetails;
    grid->SetOwner(&owner);
    grid->itemLayout = 1;
    return grid;
  }
  void Setup(CObject*) override {
    edList = new CEdList;
    built = edList->IEdList(this, 198, 1, false, kDetailFile);
  }
  BenchTrnOwner owner;
  CEdList* edList = nullptr;
  bool built = false;
};

struct TrnGridWindow {
  TrnGridForm* form = nullptr;
  CEditTrnDetails* grid = nullptr;

  // n detached item lines, each with a description of 200 to 400 characters.
  bool Open(int32_t n) {
    SetUpApplication();
    form = new TrnGridForm;
    if (!form->IForm(kHostForm, nullptr, nullptr) || !form->built) return false;
    grid = static_cast<CEditTrnDetails*>(form->edList->grid);
    auto* lines = new CList;
    lines->IList();
    std::mt19937 random(7);
    for (int32_t i = 0; i < n; ++i) {
      auto* line = new CDetail;
      line->IRecord(nullptr);
      Str255 p;
      StdToP("WID-" + std::to_string(random() % 100000), p);
      line->WStockCode(p);
      StdToP("G", p);
      line->WTaxRate(p);
      line->WStockQty(double(1 + random() % 20));
      line->WStockPrice(double(random() % 10000) / 100);
      line->WCredit(line->RStockQty() * line->RStockPrice());
      std::string description(200 + random() % 200, 'a');
      for (char& c : description) c = char('a' + random() % 26);
      line->WLongFieldString(CDetail::kDescription, description);
      lines->Append(line);
    }
    grid->SetList(lines);
    form->window->Show();
    return true;
  }
  void Close() {
    if (form) form->Close(false);
    form = nullptr;
    grid = nullptr;
  }
  int32_t VisibleRows() const {
    return std::min<int32_t>(grid->rows, (grid->frame.bottom - grid->frame.top) / std::max<int16_t>(grid->LineHeight(), 1) + 1);
  }
};

void BM_TrnGridCellTexts(benchmark::State& state, int32_t n) {
  TrnGridWindow window;
  if (!window.Open(n)) return window.Close(), state.SkipWithError("the grid could not be built");
  const int32_t rows = window.VisibleRows();
  int64_t cells = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    Str255 text;
    for (int32_t row = 0; row < rows; ++row)
      for (int16_t column = 0; column < window.grid->columns; ++column) window.grid->GetText(row, column, text);
    state.SetIterationTime(Since(start));
    cells += int64_t(rows) * window.grid->columns;
  }
  state.counters["cells"] = double(cells) / double(state.iterations());
  window.Close();
}

void BM_TrnGridRedraw(benchmark::State& state, int32_t n) {
  TrnGridWindow window;
  if (!window.Open(n)) return window.Close(), state.SkipWithError("the grid could not be built");
  for (auto _ : state) {
    const auto start = Clock::now();
    window.grid->Refresh();
    cairo_surface_t* frame = window.form->window->nativeWindow->RenderContent();
    state.SetIterationTime(Since(start));
    if (frame) cairo_surface_destroy(frame);
  }
  window.Close();
}

void BM_TrnGridSort(benchmark::State& state, int32_t n) {
  TrnGridWindow window;
  if (!window.Open(n)) return window.Close(), state.SkipWithError("the grid could not be built");
  bool ascending = true;
  for (auto _ : state) {
    // Already sorted by a column: the question about the lines' own order is not asked.
    window.form->edList->sortColumn = 0;
    const auto start = Clock::now();
    window.grid->SortByColumn(0, ascending ? kSortAscending : kSortDescending);
    state.SetIterationTime(Since(start));
    ascending = !ascending;
  }
  window.Close();
}

void BM_TrnGridRedrawGtk(benchmark::State& state, int32_t n) {
  if (!Display()) return state.SkipWithError("no X display: run it under xvfb-run");
  TrnGridWindow window;
  if (!window.Open(n)) return window.Close(), state.SkipWithError("the grid could not be built");
  window.form->window->nativeWindow->MakeKeyAndOrderFront();
  for (int i = 0; i < 50; ++i) Pump(), g_usleep(2000);
  for (auto _ : state) {
    const auto start = Clock::now();
    window.grid->Refresh();
    window.form->window->nativeWindow->Peer()->DisplayIfNeeded();
    state.SetIterationTime(Since(start));
    Pump();
  }
  window.Close();
  Pump();
}

std::vector<int32_t> Sizes() {
  std::vector<int32_t> sizes;
  const char* given = std::getenv("QS_LISTS_BENCH_SIZES");
  std::string text = given ? given : "100000,1000000";
  for (size_t at = 0; at < text.size();) {
    const size_t comma = text.find(',', at);
    const long n = std::strtol(text.substr(at, comma - at).c_str(), nullptr, 10);
    if (n >= 100 && n <= 10000000) sizes.push_back(int32_t(n));
    at = comma == std::string::npos ? text.size() : comma + 1;
  }
  return sizes;
}

}  // namespace

// ---- Detail lines: the first available-stock cell and the committed-stock cache --------
//
// A document of 10^4 open sales orders of 5 lines each over 100 products, made once in the
// data folder. The first available-stock cell of a sales order searches the open orders
// and sums the item's lines into the cache; later cells of that item come from the cache.
// The counters give the cache's memory after one key and after every product's.
#include <array>

#include "model/transactions/detail.h"
#include "model/document/documentservices.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/edlist.h"
#include "model/business/product.h"
#include "model/records/subfile.h"
#include "model/ledgers/taxtable.h"
#include "transactions/entry/trndetails.h"
#include "transactions/entry/trnhelpers.h"

namespace trnlinesbench {

constexpr int32_t kOrders = 10000, kLinesPerOrder = 5, kProducts = 100;
constexpr int kLinesGeneration = 2;

std::string OrdersPath(const char* tail) { return gDataFolder + "/open-orders" + tail; }

std::string ProductCode(int32_t i) {
  char code[16];
  std::snprintf(code, sizeof code, "P%03d", int(i));
  return code;
}

bool MakeOrders() {
  std::filesystem::remove(OrdersPath(".made"));
  CFileSys* fs = NewBenchDocument(OrdersPath(".qsd"));
  if (!fs) return false;
  bool written = true;
  auto* product = new CProduct;
  product->IRecord(nullptr);
  for (int32_t i = 0; i < kProducts && written; ++i) {
    product->CRecord::New();
    product->SetText(CProduct::kCode, std::string_view(ProductCode(i)));
    product->SetFlags(CProduct::kStocked, CProduct::kStocked);
    product->WSOHCurrent(1000);
    product->WUnitPrice(10);
    product->SetFloat(CProduct::kQtyBreak1, 5);
    product->SetDouble(CProduct::kQtyBrkSellPriceA1, 9);
    written = fs->File(kProductFile)->Write(product->ImageBuffer(), kWriteAllocate, false, 0, uint32_t(i + 1)) == noErr;
  }
  product->Dispose();
  CRecord* order = MakeNativeRecord(kTransactionFile);
  order->IRecord(nullptr);
  auto* line = new CDetail;
  line->IRecord(nullptr);
  uint32_t lineSeq = 1;
  std::mt19937 random(69);
  for (int32_t i = 0; i < kOrders && written; ++i) {
    order->CRecord::New();
    order->SetText(kTransOurRef, std::string_view("SO" + std::to_string(i + 1)));
    order->SetText(kTransType, std::string_view("SOI"));
    order->SetText(kTransStatus, std::string_view(""));
    written = fs->File(kTransactionFile)->Write(order->ImageBuffer(), kWriteAllocate, false, 0, uint32_t(i + 1)) == noErr;
    for (int16_t n = 1; n <= kLinesPerOrder && written; ++n) {
      line->CRecord::New();
      line->WParentLinks(uint32_t(i + 1), n);
      line->SetText(CDetail::kStockCode, std::string_view(ProductCode(int32_t(random() % kProducts))));
      line->WStockQty(double(1 + random() % 5));
      line->WBOQty(double(random() % 3));
      written = fs->File(kDetailFile)->Write(line->ImageBuffer(), kWriteAllocate, false, 0, lineSeq++) == noErr;
    }
  }
  line->Dispose();
  order->Dispose();
  gIFS = nullptr;
  written = written && fs->Close(true) == noErr;
  fs->Dispose();
  if (written) std::ofstream(OrdersPath(".made")) << kLinesGeneration << "\n";
  return written;
}

// The entry window of a new sales order whose document shows stock net of open orders.
class OrderOwner : public BenchTrnOwner {
 public:
  uint16_t TransType() override { return kSO; }
  int16_t ColumnSet() override { return 212; }
  int16_t ItemLayoutSet() override { return 212; }
  tTrnGridOptions GridOptions() override {
    tTrnGridOptions options;
    options.availabilityNetOfOrders = true;
    return options;
  }
};

struct OpenOrders {
  CFileSys* fs = nullptr;
  OrderOwner owner;
  CEditTrnDetails* grid = nullptr;
};

// The orders' document, open read-only with the document services bound to it.
OpenOrders* Orders(benchmark::State& state) {
  static OpenOrders* opened = nullptr;
  if (opened) return opened;
  CloseCurrent();
  SetUpApplication();
  std::ifstream stamp(OrdersPath(".made"));
  int generation = 0;
  if (!(stamp >> generation && generation == kLinesGeneration) && !MakeOrders()) {
    state.SkipWithError("the open orders could not be made");
    return nullptr;
  }
  auto* fs = new CFileSys;
  fs->IFileSys(&gSchema8, true, 64u << 20);
  CFileSpec spec;
  spec.Specify(OrdersPath(".qsd").c_str());
  fs->Specify(&spec);
  fs->SetReadOnly(true);
  fs->Open(true);
  if (fs->Error() != noErr || fs->BlockFile()->CopyFork(nullptr, 0, true) != noErr) {
    fs->Dispose();
    state.SkipWithError("the open orders could not be opened");
    return nullptr;
  }
  fs->CalculateFreeSlots();
  gIFS = fs;
  BindDocumentServices(fs);
  opened = new OpenOrders;
  opened->fs = fs;
  opened->grid = new CEditTrnDetails;
  opened->grid->SetOwner(&opened->owner);
  return opened;
}

// The first cell: the open orders searched, the item's lines summed.
void BM_FirstAvailableStock(benchmark::State& state) {
  OpenOrders* orders = Orders(state);
  if (!orders) return;
  Str255 code;
  StdToP(ProductCode(7), code);
  double available = 0;
  for (auto _ : state) {
    orders->grid->committedStock.reset();
    ProductDocument().ReleaseUnpostedLines();
    const auto start = Clock::now();
    available = orders->grid->AvailableStock(code, nullptr, reinterpret_cast<ConstStringPtr>("\0"));
    state.SetIterationTime(Since(start));
  }
  state.counters["available"] = available;
  state.counters["cache_bytes_one_key"] = double(orders->grid->committedStock->MemoryBytes());
  if (!(available < 1000)) state.SkipWithError("the open orders committed nothing");
}

// Later cells of items already asked for: from the cache.
void BM_CachedAvailableStock(benchmark::State& state) {
  OpenOrders* orders = Orders(state);
  if (!orders) return;
  std::vector<std::array<unsigned char, 256>> codes(kProducts);
  for (int32_t i = 0; i < kProducts; ++i) StdToP(ProductCode(i), codes[size_t(i)].data());
  orders->grid->committedStock.reset();
  for (auto& code : codes) orders->grid->AvailableStock(code.data(), nullptr, reinterpret_cast<ConstStringPtr>("\0"));
  // The product is looked up each time as the cell does; only the committed sum is kept.
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(orders->grid->AvailableStock(codes[i].data(), nullptr, reinterpret_cast<ConstStringPtr>("\0")));
    i = (i + 1) % codes.size();
  }
  state.counters["cache_keys"] = double(orders->grid->committedStock->CachedKeys());
  state.counters["cache_bytes"] = double(orders->grid->committedStock->MemoryBytes());
}

// Leaving an item line's quantity cell with Tab: the item found, re-priced across its
// price break, the extension, order gross and 15 % tax recomputed, the cells redrawn.
void BM_ItemCellExit(benchmark::State& state) {
  if (!Orders(state)) return;
  if (gTaxTab == nullptr) {
    gTaxTab = new CTaxTab;
    gTaxTab->IList();
    auto* rate = new CTaxRate;
    rate->IRecord(nullptr);
    rate->WCode(reinterpret_cast<ConstStringPtr>("\1G"));
    rate->WRate1(15);
    rate->WRate2(15);
    rate->WType(kTaxValueAdded);
    gTaxTab->Append(rate);
  }
  auto* form = new TrnGridForm;
  if (!form->IForm(kHostForm, nullptr, nullptr) || !form->built) {
    state.SkipWithError("the lines window could not be made");
    return;
  }
  CEditTrnDetails* grid = static_cast<CEditTrnDetails*>(form->edList->grid);
  CSelection* details = CSelection::New(kDetailFile, "bench lines");
  auto* lines = new CSubFile;
  lines->ISubFile(details, kDetailFile);
  grid->SetList(lines);
  for (int32_t i = 0; i < 10; ++i) {
    auto* line = static_cast<CDetail*>(lines->MakeSubRecord());
    line->SetText(CDetail::kStockCode, std::string_view(ProductCode(i)));
    line->SetText(CDetail::kTaxCode, std::string_view("G"));
    line->WStockQty(1);
    line->WStockPrice(10);
    lines->Append(line);
  }
  grid->rows = lines->GetNumItems();
  grid->ChangedListSize();
  form->window->Show();
  int64_t exits = 0;
  double price = 0;
  for (auto _ : state) {
    const int32_t row = int32_t(exits % 10);
    grid->GoToCell(LongPoint{row, 1});
    CAdHocText* editor = grid->CurrentEditor();
    if (!editor) {
      state.SkipWithError("no cell editor");
      break;
    }
    editor->SetString(exits % 20 < 10 ? "6" : "2");
    editor->SetChanged(true);
    const auto start = Clock::now();
    editor->DoKeyDown(kTabChar, nullptr);
    state.SetIterationTime(Since(start));
    price += static_cast<CDetail*>(lines->NthRecord(row + 1))->RStockPrice();
    ++exits;
  }
  state.counters["mean_unit_price"] = exits ? price / double(exits) : 0;
  form->Close(false);
  details->Dispose();
}

// The committed sum alone, as the cache answers it once the item was asked for.
void BM_CommittedStockCached(benchmark::State& state) {
  OpenOrders* orders = Orders(state);
  if (!orders) return;
  CommittedStock committed(0);
  std::vector<std::array<unsigned char, 256>> codes(kProducts);
  for (int32_t i = 0; i < kProducts; ++i) {
    StdToP(ProductCode(i), codes[size_t(i)].data());
    committed.Committed(codes[size_t(i)].data(), nullptr, false);
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(committed.Committed(codes[i].data(), nullptr, false));
    i = (i + 1) % codes.size();
  }
  state.counters["cache_bytes"] = double(committed.MemoryBytes());
}

BENCHMARK(BM_CommittedStockCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ItemCellExit)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstAvailableStock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CachedAvailableStock)->Unit(benchmark::kMicrosecond);

}  // namespace trnlinesbench

// ---- The messages of the day --------------------------------------------------------
//
// A document of 10^4 reminders of every kind, all due today (monthly, started over the last
// 30 days, one in seven kept), made afresh in the data folder so that they are due. The
// window is opened for today as command 2002 opens it (the day's selection, the pane of
// two-line rows with the kinds' images, wrapped texts and Keep boxes) and its first page
// painted; then the left arrow moves it a day back, the selection and the page again. The
// budget for the open and its page is 100 ms, for the slowest timed open; the process's
// very first open, which loads the fonts and image libraries, is reported beside it.
#include "model/business/servicerecords.h"
#include "posting/reminders/messagewindows.h"

namespace motdbench {

constexpr int32_t kReminders = 10000;
constexpr double kBudgetSeconds = 0.100;
const char* const kWords[] = {"call", "the", "bank", "about", "invoice", "order", "quarterly", "return",
                              "check", "stock", "levels", "before", "renewal", "of", "lease", "insurance"};

CFileSys* MakeReminders(tDate today) {
  CFileSys* fs = NewBenchDocument(gDataFolder + "/motd-" + std::to_string(kReminders) + ".qsd");
  if (!fs) return nullptr;
  CLFile* table = fs->File(kMessageFile);
  auto* message = new CMessage;
  message->IRecord(nullptr);
  std::mt19937 random(75);
  const int16_t kinds[] = {0, 0, 1, 2, 3, 4, 5, 6};
  bool written = true;
  for (int32_t i = 0; i < kReminders && written; ++i) {
    message->CRecord::New();
    const tDate start = today - tDate(86400) * tDate(i % 30);
    tRecurrenceRec r;
    r.NDaily = r.NMonthly = r.Forever = 1;
    r.N = 1;
    r.Day = uint8_t(DayOf(start));
    r.Type = int8_t(kinds[i % 8]);
    message->WDescription(r);
    message->WStartDate(start);
    message->WNextDate(start);
    message->WKeep(i % 7 == 0);
    std::string text = "Reminder " + std::to_string(i + 1) + ":";
    const size_t words = 2 + random() % 20;
    for (size_t w = 0; w < words; ++w) text += std::string(" ") + kWords[random() % std::size(kWords)];
    Str255 stored;
    StdToP(text.substr(0, 255), stored);
    message->WMessage(stored);
    written = table->Write(message->ImageBuffer(), kWriteAllocate, false, 0, uint32_t(i + 1)) == noErr;
  }
  message->Dispose();
  if (written) return fs;
  gIFS = nullptr;
  fs->Close(false);
  fs->Dispose();
  return nullptr;
}

void Paint(CForm* form) { cairo_surface_destroy(form->window->nativeWindow->RenderContent()); }

void BM_MessagesOfTheDay(benchmark::State& state) {
  SetUpApplication();
  static bool installed = false;
  if (!installed) InstallMessageWindows();
  installed = true;
  const tDate today = CurrentDate();
  CFileSys* fs = MakeReminders(today);
  if (!fs) return state.SkipWithError("the reminders could not be written");
  std::vector<double> opens, steps;
  int32_t rows = 0;
  // The process's first text and images load fonts and libraries, which the program has
  // done before any window of a document opens: an open before the timed ones, reported.
  double coldOpen = 0;
  {
    const auto start = Clock::now();
    auto* motd = new CMessageList;
    if (motd->IMessageList(today)) {
      motd->window->Show();
      Paint(motd);
      motd->Close(false);
    }
    coldOpen = Since(start);
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    auto* motd = new CMessageList;
    if (!motd->IMessageList(today)) {
      state.SkipWithError("the window did not open");
      break;
    }
    motd->window->Show();
    Paint(motd);
    opens.push_back(Since(start));
    rows = motd->pane->list->rows;
    const auto step = Clock::now();
    motd->DoKeyDown(28, nullptr);  // a day back
    Paint(motd);
    steps.push_back(Since(step));
    motd->Close(false);
    state.SetIterationTime(opens.back());
  }
  gIFS = nullptr;
  fs->Close(false);
  fs->Dispose();
  state.counters["rows"] = rows;
  state.counters["open_ms"] = Median(opens) * 1000;
  state.counters["cold_open_ms"] = coldOpen * 1000;
  state.counters["slowest_open_ms"] = opens.empty() ? 0 : *std::max_element(opens.begin(), opens.end()) * 1000;
  state.counters["day_step_ms"] = Median(steps) * 1000;
  state.counters["within_100ms"] = !opens.empty() && *std::max_element(opens.begin(), opens.end()) <= kBudgetSeconds;
  if (rows != kReminders) state.SkipWithError("the window did not show every reminder due");
}

BENCHMARK(BM_MessagesOfTheDay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace motdbench

// ---- The accounts list --------------------------------------------------------------
//
// A chart of 10^4 and 10^5 accounts of every type (one in 40 a bank account, one in 200
// another system account), made afresh in the data folder, with an SQLite twin in memory
// holding the same codes, types and system types under indexes on both. The accounts list is
// opened as command 12503 opens it and painted; then each sidebar view is chosen and its
// first page painted (budget 50 ms), and painted again (a redraw, budget 16 ms); and each
// view's search is timed against SQLite's WHERE over the same types, stepped to its end
// (budget 3x).
#include "model/ledgers/accounts.h"
#include "setup/accountlist.h"

namespace accountsbench {

constexpr double kFirstPaintBudget = 0.050, kRedrawBudget = 0.016, kSearchRatioBudget = 3.0;
const char* const kTypes[] = {"CA", "TA", "FA", "CL", "TL", "SF", "IN", "SA", "EX", "CS"};
const char* const kSystems[] = {"AP", "AR", "GP", "GR"};

struct Chart {
  CFileSys* fs = nullptr;
  sqlite3* db = nullptr;
};

uint16_t Two(const char* letters) { return uint16_t(uint8_t(letters[0]) << 8 | uint8_t(letters[1])); }

Chart MakeChart(int32_t n) {
  Chart chart;
  CFileSys* fs = NewBenchDocument(gDataFolder + "/accounts-" + std::to_string(n) + ".qsd");
  if (!fs) return chart;
  sqlite3_open(":memory:", &chart.db);
  Exec(chart.db, "CREATE TABLE a (code TEXT, type TEXT, system TEXT)");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(chart.db, "INSERT INTO a (rowid, code, type, system) VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
  Exec(chart.db, "BEGIN");
  CLFile* table = fs->File(kAccountFile);
  auto* account = new CAccount;
  account->IRecord(nullptr);
  bool written = true;
  for (int32_t i = 0; i < n && written; ++i) {
    account->CRecord::New();
    char code[16];
    std::snprintf(code, sizeof code, "%07d", 1000000 + i);
    const char* type = kTypes[i % 10];
    const char* system = i % 40 == 0 ? "BK" : i % 200 == 1 ? kSystems[(i / 200) % 4] : "";
    if (system[0] == 'B') type = "CA";
    Str255 text;
    StdToP(code, text);
    account->WCode(text);
    account->WType(Two(type));
    if (system[0]) account->WSystem(Two(system));
    StdToP(std::string("Account ") + code, text);
    account->WDescription(text);
    written = table->Write(account->ImageBuffer(), kWriteAllocate, false, 0, uint32_t(i + 1)) == noErr;
    sqlite3_bind_int64(insert, 1, i + 1);
    sqlite3_bind_text(insert, 2, code, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, system, -1, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(chart.db, "COMMIT");
  Exec(chart.db, "CREATE INDEX a_type ON a (type)");
  Exec(chart.db, "CREATE INDEX a_system ON a (system)");
  account->Dispose();
  if (written) {
    chart.fs = fs;
    return chart;
  }
  gIFS = nullptr;
  fs->Close(false);
  fs->Dispose();
  sqlite3_close(chart.db);
  chart.db = nullptr;
  return chart;
}

void Paint(CForm* form) { cairo_surface_destroy(form->window->nativeWindow->RenderContent()); }

// SQLite's answer to the view: its WHERE stepped to the last row.
int64_t SqliteView(sqlite3* db, const tAccountView& view) {
  std::string sql = "SELECT rowid FROM a";
  if (view.by == tAccountView::tBy::kSystem && view.codes.empty()) {
    sql += " WHERE system >= 'AP' AND system <= 'PL'";
  } else if (view.by != tAccountView::tBy::kAll) {
    sql += view.by == tAccountView::tBy::kSystem ? " WHERE system IN (" : " WHERE type IN (";
    for (size_t k = 0; k < view.codes.size(); ++k)
      sql += std::string(k ? ", '" : "'") + char(view.codes[k] >> 8) + char(view.codes[k] & 0xFF) + "'";
    sql += ")";
  }
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr);
  int64_t rows = 0;
  while (sqlite3_step(query) == SQLITE_ROW) rows += sqlite3_column_int64(query, 0) > 0;
  sqlite3_finalize(query);
  return rows;
}

void BM_AccountsListViews(benchmark::State& state, int32_t n) {
  SetUpApplication();
  Chart chart = MakeChart(n);
  if (!chart.fs) return state.SkipWithError("the chart could not be written");
  double worstFirst = 0, worstRedraw = 0, worstRatio = 0, open = 0;
  bool counted = true;
  for (auto _ : state) {
    const auto start = Clock::now();
    CAccountList* list = OpenAccountsList();
    if (!list) {
      state.SkipWithError("the list did not open");
      break;
    }
    list->window->Show();
    Paint(list);
    open = Since(start);
    state.SetIterationTime(open);
    for (const tAccountView& view : AccountViews()) {
      const auto first = Clock::now();
      list->DoCommand(view.command);
      Paint(list);
      worstFirst = std::max(worstFirst, Since(first));
      const auto redraw = Clock::now();
      Paint(list);
      worstRedraw = std::max(worstRedraw, Since(redraw));
      std::vector<double> ours, theirs;
      int64_t sqliteRows = 0;
      for (int repeat = 0; repeat < gRepeats; ++repeat) {
        CSelection* found = CSelection::New(kAccountFile, "bench");
        const auto search = Clock::now();
        list->ViewSearch(view.command, found);
        ours.push_back(Since(search));
        const int32_t rows = found->RecordsInSelection();
        found->Dispose();
        const auto twin = Clock::now();
        sqliteRows = SqliteView(chart.db, view);
        theirs.push_back(Since(twin));
        counted = counted && rows == sqliteRows && rows == list->RowCount();
      }
      worstRatio = std::max(worstRatio, Median(ours) / std::max(Median(theirs), 1e-9));
    }
    list->Close(false);
  }
  gIFS = nullptr;
  chart.fs->Close(false);
  chart.fs->Dispose();
  sqlite3_close(chart.db);
  state.counters["open_ms"] = open * 1000;
  state.counters["worst_first_paint_ms"] = worstFirst * 1000;
  state.counters["worst_redraw_ms"] = worstRedraw * 1000;
  state.counters["worst_search_ratio"] = worstRatio;
  state.counters["within_50ms"] = worstFirst <= kFirstPaintBudget;
  state.counters["within_16ms"] = worstRedraw <= kRedrawBudget;
  state.counters["within_3x"] = worstRatio <= kSearchRatioBudget;
  if (!counted) state.SkipWithError("a view's rows differ from SQLite's");
}

BENCHMARK_CAPTURE(BM_AccountsListViews, 10000, 10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_AccountsListViews, 100000, 100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace accountsbench

// ---- The names list and the payment history ------------------------------------------
//
// 10^5 names (and 10^6 when QS_LISTS_BENCH_NAMES says so) of every customer and supplier
// type, one in 7 a template, one in 20 holding an overpayment (a Payments record of its
// overpayment ID), with an SQLite twin holding the same types, balances and Payments under
// indexes. The names list is opened as command 12514 opens it and painted; each sidebar row
// is chosen and painted, and its search timed against SQLite's WHERE; the sort by DBalance
// against ORDER BY dbalance, and by the overpayment marker (a look-up per name) against
// ORDER BY over a LEFT JOIN with the Payments twin. Then one name with 10^4 posted invoices,
// each paid by a receipt: its history's Invoices rows against SQLite's join of invoices and
// payments in the same order, and its Payments rows against the join of receipts and the
// invoices they paid. Budget 3x throughout.
#include "model/business/names.h"
#include "model/business/servicerecords.h"
#include "receivables/history/historyrows.h"
#include "receivables/nameslist/namelist.h"

namespace namesbench {

constexpr double kRatioBudget = 3.0;

struct NamesBook {
  CFileSys* fs = nullptr;
  sqlite3* db = nullptr;
};

NamesBook MakeNames(int32_t n, int32_t historyInvoices) {
  NamesBook book;
  CFileSys* fs = NewBenchDocument(gDataFolder + "/names-" + std::to_string(n) + ".qsd");
  if (!fs) return book;
  sqlite3_open(":memory:", &book.db);
  Exec(book.db, "CREATE TABLE n (code TEXT, ctype INTEGER, stype INTEGER, kind INTEGER, dbalance REAL)");
  Exec(book.db, "CREATE TABLE p (invoice INTEGER, cash INTEGER, amount REAL)");
  Exec(book.db, "CREATE TABLE t (seq INTEGER, type TEXT, name TEXT, date INTEGER, gross REAL)");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(book.db, "INSERT INTO n (rowid, code, ctype, stype, kind, dbalance) VALUES (?, ?, ?, ?, ?, ?)", -1,
                     &insert, nullptr);
  sqlite3_stmt* pay = nullptr;
  sqlite3_prepare_v2(book.db, "INSERT INTO p (invoice, cash, amount) VALUES (?, ?, ?)", -1, &pay, nullptr);
  Exec(book.db, "BEGIN");
  CLFile* names = fs->File(kNameFile);
  CLFile* payments = fs->File(kPaymentsFile);
  auto* name = new CName;
  name->IRecord(nullptr);
  auto* link = new CPayment;
  link->IRecord(nullptr);
  uint32_t paymentSeq = 0;
  bool written = true;
  auto addLink = [&](int32_t invoice, int32_t cash, double amount) {
    link->CRecord::New();
    link->WInvoice(invoice);
    link->WCash(cash);
    link->WGross(amount);
    written = written && payments->Write(link->ImageBuffer(), kWriteAllocate, false, 0, ++paymentSeq) == noErr;
    sqlite3_bind_int64(pay, 1, invoice);
    sqlite3_bind_int64(pay, 2, cash);
    sqlite3_bind_double(pay, 3, amount);
    sqlite3_step(pay);
    sqlite3_reset(pay);
  };
  for (int32_t i = 0; i < n && written; ++i) {
    name->CRecord::New();
    char code[16];
    std::snprintf(code, sizeof code, "N%07d", i);
    const int16_t customer = int16_t(i % 3), supplier = int16_t((i / 3) % 3), kind = i % 7 == 0 ? 0 : 1;
    const double balance = double((i * 7919) % 100000) / 100;
    Str255 text;
    StdToP(code, text);
    name->WCode(text);
    name->WName(text);
    name->WCustType(customer);
    name->WSuppType(supplier);
    name->WKind(kind);
    name->SetMoney(CName::kDBalance, balance);
    written = names->Write(name->ImageBuffer(), kWriteAllocate, false, 0, uint32_t(i + 1)) == noErr;
    sqlite3_bind_int64(insert, 1, i + 1);
    sqlite3_bind_text(insert, 2, code, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, customer);
    sqlite3_bind_int(insert, 4, supplier);
    sqlite3_bind_int(insert, 5, kind);
    sqlite3_bind_double(insert, 6, balance);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    if (i % 20 == 5) addLink(OverpaymentInvoiceID(uint32_t(i + 1)), 1, 10);
  }
  // One debtor's history: invoices and the receipts that paid them.
  CLFile* transactions = fs->File(kTransactionFile);
  auto* transaction = new CTransaction;
  transaction->IRecord(nullptr);
  sqlite3_stmt* trans = nullptr;
  sqlite3_prepare_v2(book.db, "INSERT INTO t (seq, type, name, date, gross) VALUES (?, ?, ?, ?, ?)", -1, &trans, nullptr);
  uint32_t sequence = 0;
  auto addTransaction = [&](const char* type, int32_t day, double gross) {
    transaction->CRecord::New();
    transaction->SetText(kTransType, std::string_view(type));
    transaction->SetText(kTransStatus, std::string_view("P"));
    transaction->SetText(kTransNameCode, std::string_view("N0000001"));
    transaction->SetText(kTransOurRef, std::string_view(std::string(type).substr(0, 2) + std::to_string(sequence + 1)));
    transaction->SetDate(kTransTransDate, tDate(3'000'000'000u + uint32_t(day) * 86400u));
    transaction->SetMoney(kTransGross, gross);
    written = written && transactions->Write(transaction->ImageBuffer(), kWriteAllocate, false, 0, ++sequence) == noErr;
    sqlite3_bind_int64(trans, 1, sequence);
    sqlite3_bind_text(trans, 2, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(trans, 3, "N0000001", -1, SQLITE_STATIC);
    sqlite3_bind_int64(trans, 4, day);
    sqlite3_bind_double(trans, 5, gross);
    sqlite3_step(trans);
    sqlite3_reset(trans);
    return sequence;
  };
  for (int32_t k = 0; k < historyInvoices && written; ++k) {
    const uint32_t invoice = addTransaction("DIC", k, 100);
    const uint32_t receipt = addTransaction("CRD", k, 100);
    addLink(int32_t(invoice), int32_t(receipt), 100);
  }
  sqlite3_finalize(trans);
  sqlite3_finalize(insert);
  sqlite3_finalize(pay);
  Exec(book.db, "COMMIT");
  Exec(book.db, "CREATE INDEX n_ctype ON n (ctype)");
  Exec(book.db, "CREATE INDEX n_stype ON n (stype)");
  Exec(book.db, "CREATE INDEX n_dbalance ON n (dbalance)");
  Exec(book.db, "CREATE INDEX p_invoice ON p (invoice)");
  Exec(book.db, "CREATE INDEX p_cash ON p (cash)");
  Exec(book.db, "CREATE INDEX t_name ON t (name, type)");
  Exec(book.db, "CREATE INDEX t_seq ON t (seq)");
  name->Dispose();
  link->Dispose();
  transaction->Dispose();
  if (written) {
    book.fs = fs;
    return book;
  }
  gIFS = nullptr;
  fs->Close(false);
  fs->Dispose();
  sqlite3_close(book.db);
  book.db = nullptr;
  return book;
}

int64_t SqliteRows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr);
  int64_t rows = 0;
  while (sqlite3_step(query) == SQLITE_ROW) ++rows;
  sqlite3_finalize(query);
  return rows;
}

std::string RowWhere(const tNameListRow& row) {
  using By = tNameListRow::tBy;
  const std::string type = std::to_string(row.type);
  switch (row.by) {
    case By::kAll: return "";
    case By::kSupplierAtLeast: return " WHERE kind > 0 AND stype >= " + type;
    case By::kSupplierIs: return " WHERE kind > 0 AND stype = " + type;
    case By::kCustomerAtLeast: return " WHERE kind > 0 AND ctype >= " + type;
    case By::kCustomerIs: return " WHERE kind > 0 AND ctype = " + type;
    case By::kNeither: return " WHERE kind > 0 AND ctype = 0 AND stype = 0";
  }
  return "";
}

// The ratio of the medians of ours to SQLite's over the repeats.
template <class Ours, class Theirs>
double Ratio(Ours ours, Theirs theirs) {
  std::vector<double> a, b;
  for (int repeat = 0; repeat < gRepeats; ++repeat) {
    const auto start = Clock::now();
    ours();
    a.push_back(Since(start));
    const auto twin = Clock::now();
    theirs();
    b.push_back(Since(twin));
  }
  return Median(a) / std::max(Median(b), 1e-9);
}

void BM_NamesList(benchmark::State& state, int32_t n) {
  SetUpApplication();
  constexpr int32_t kHistoryInvoices = 10000;
  NamesBook book = MakeNames(n, kHistoryInvoices);
  if (!book.fs) return state.SkipWithError("the names could not be written");
  double open = 0, worstRow = 0, worstRowRatio = 0, balanceRatio = 0, markerRatio = 0, historyRatio = 0,
         paymentsRatio = 0;
  bool counted = true;
  for (auto _ : state) {
    const auto start = Clock::now();
    CNameList* list = OpenNamesList();
    if (!list) {
      state.SkipWithError("the list did not open");
      break;
    }
    list->window->Show();
    accountsbench::Paint(list);
    open = Since(start);
    state.SetIterationTime(open);
    for (int32_t row = 0; row < int32_t(NameListRows().size()); ++row) {
      const tNameListRow& view = NameListRows()[size_t(row)];
      const auto first = Clock::now();
      list->DoCommand(view.command);
      accountsbench::Paint(list);
      worstRow = std::max(worstRow, Since(first));
      int32_t ours = 0;
      int64_t theirs = 0;
      worstRowRatio = std::max(worstRowRatio, Ratio(
                                                  [&] {
                                                    CSelection* found = CSelection::New(kNameFile, "bench");
                                                    NameRowSearch(row, found);
                                                    ours = found->RecordsInSelection();
                                                    found->Dispose();
                                                  },
                                                  [&] { theirs = SqliteRows(book.db, "SELECT rowid FROM n" + RowWhere(view)); }));
      counted = counted && ours == theirs && ours == list->RowCount();
    }
    list->DoCommand(CNameList::kAllRow);
    auto* holder = static_cast<CNamReclist*>(list->pane);
    balanceRatio = Ratio([&] { holder->SelectColumn(holder->FieldToColumn(CNameListPane::kBalanceField)); },
                         [&] { SqliteRows(book.db, "SELECT rowid FROM n ORDER BY dbalance"); });
    markerRatio = Ratio([&] { holder->SelectColumn(holder->FieldToColumn(CNameListPane::kMarkerField)); },
                        [&] {
                          SqliteRows(book.db,
                                     "SELECT n.rowid FROM n LEFT JOIN p ON p.invoice = (n.rowid | 2147483648) - 4294967296 "
                                     "GROUP BY n.rowid ORDER BY COUNT(p.invoice) > 0");
                        });
    list->Close(false);
    tHistoryQuery query;
    query.code = "N0000001";
    query.tab = tHistoryTab::kInvoices;
    size_t rows = 0;
    int64_t twinRows = 0;
    historyRatio = Ratio([&] { rows = BuildHistoryRows(query).size(); },
                         [&] {
                           twinRows = SqliteRows(book.db,
                                                 "SELECT t.seq, p.cash, r.seq FROM t LEFT JOIN p ON p.invoice = t.seq "
                                                 "LEFT JOIN t r ON r.seq = p.cash WHERE t.name = 'N0000001' AND "
                                                 "t.type IN ('DII', 'DIC') ORDER BY t.date DESC");
                         });
    counted = counted && int64_t(rows) == 2 * int64_t(kHistoryInvoices) && twinRows == kHistoryInvoices;
    query.tab = tHistoryTab::kPayments;
    paymentsRatio = Ratio([&] { rows = BuildHistoryRows(query).size(); },
                          [&] {
                            twinRows = SqliteRows(book.db,
                                                  "SELECT r.seq, p.invoice, i.seq FROM t r LEFT JOIN p ON p.cash = r.seq "
                                                  "LEFT JOIN t i ON i.seq = p.invoice WHERE r.name = 'N0000001' AND "
                                                  "r.type BETWEEN 'CP' AND 'CRZZ' ORDER BY r.date DESC");
                          });
    counted = counted && int64_t(rows) == 2 * int64_t(kHistoryInvoices) && twinRows == kHistoryInvoices;
  }
  gIFS = nullptr;
  book.fs->Close(false);
  book.fs->Dispose();
  sqlite3_close(book.db);
  state.counters["open_ms"] = open * 1000;
  state.counters["worst_row_paint_ms"] = worstRow * 1000;
  state.counters["worst_row_ratio"] = worstRowRatio;
  state.counters["balance_sort_ratio"] = balanceRatio;
  state.counters["marker_sort_ratio"] = markerRatio;
  state.counters["history_ratio"] = historyRatio;
  state.counters["history_payments_ratio"] = paymentsRatio;
  state.counters["within_3x"] =
      std::max({worstRowRatio, balanceRatio, markerRatio, historyRatio, paymentsRatio}) <= kRatioBudget;
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024;
  if (!counted) state.SkipWithError("the rows differ from SQLite's");
}

int32_t NamesCount() {
  const char* sizes = std::getenv("QS_LISTS_BENCH_NAMES");
  return sizes ? std::max(1000, std::atoi(sizes)) : 100000;
}

BENCHMARK_CAPTURE(BM_NamesList, names, NamesCount())->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace namesbench

// ---- The products list and the jobs list ----------------------------------------------
//
// 10^5 and 10^6 stocked items (QS_LISTS_BENCH_PRODUCTS lists the sizes), each with prices A
// and B, stock on hand and a count, with an SQLite twin holding the same price B under an
// index; each size again as a mixed catalogue ("/mixed"), every tenth product a service. The products list is opened on its Items view in stocktake mode with the price,
// stock and count columns (set 954 and a "Price B" column) and its first page painted
// (budget 50 ms); a page scrolled and painted, and a count typed and Return pressed (stored,
// the next row's field opened) and painted (budget 16 ms each); a title click sorting by
// price B against SQLite's ORDER BY priceb stepped to its end (budget 2x). Then 10^5 jobs,
// a third each quoted, active and completed, with extended job costing: each status view's
// search against SQLite's WHERE status (budget 2x), and its first page painted.
#include <cstring>

#include "app/document/globals.h"
#include "model/business/jobs.h"
#include "model/business/product.h"
#include "model/document/docsettings.h"
#include "platform/memory.h"
#include "setup/jobs/joblist.h"
#include "setup/productlist/productlist.h"

namespace productsbench {

constexpr double kFirstPageBudget = 0.050, kFrameBudget = 0.016, kSortRatioBudget = 2.0;

struct Stock {
  CFileSys* fs = nullptr;
  sqlite3* db = nullptr;
};

void CloseStock(Stock& stock) {
  gIFS = nullptr;
  if (stock.fs) {
    stock.fs->Close(false);
    stock.fs->Dispose();
  }
  if (stock.db) sqlite3_close(stock.db);
  stock = Stock{};
}

double PriceB(int32_t i) { return double((int64_t(i) * 7919) % 1000000) / 100; }

// Every tenth product of a mixed catalogue is a service: the Items view then shows nine in ten.
bool IsService(int32_t i, bool mixed) { return mixed && i % 10 == 9; }

Stock MakeProducts(int32_t n, bool mixed) {
  Stock stock;
  CFileSys* fs =
      NewBenchDocument(gDataFolder + "/products-" + std::to_string(n) + (mixed ? "-mixed" : "") + ".qsd");
  if (!fs) return stock;
  sqlite3_open(":memory:", &stock.db);
  Exec(stock.db, "CREATE TABLE p (code TEXT, type TEXT, priceb REAL, onhand REAL)");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(stock.db, "INSERT INTO p (rowid, code, type, priceb, onhand) VALUES (?, ?, ?, ?, ?)", -1,
                     &insert, nullptr);
  Exec(stock.db, "BEGIN");
  CLFile* table = fs->File(kProductFile);
  auto* product = new CProduct;
  product->IRecord(nullptr);
  bool written = true;
  for (int32_t i = 0; i < n && written; ++i) {
    product->CRecord::New();
    char code[16];
    std::snprintf(code, sizeof code, "P%07d", i);
    const double onHand = double(i % 97);
    product->SetText(CProduct::kCode, std::string_view(code));
    const char* type = IsService(i, mixed) ? "S" : "P";
    product->SetText(CProduct::kType, std::string_view(type));
    product->SetText(CProduct::kDescription, std::string_view(std::string("Item ") + code));
    product->SetFlags(-1, CProduct::kStocked);
    product->SetShort(CProduct::kHash, int16_t(CProduct::kStocked & CProduct::kHashBits));
    product->WUnitPrice(PriceB(i) * 1.25);
    product->SetDouble(CProduct::kSellPriceB, PriceB(i));
    product->SetDouble(CProduct::kStockOnHand, onHand);
    product->WStocktakeNewQty(double(i % 13));
    written = table->Write(product->ImageBuffer(), kWriteAllocate, false, 0, uint32_t(i + 1)) == noErr;
    sqlite3_bind_int64(insert, 1, i + 1);
    sqlite3_bind_text(insert, 2, code, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, type, -1, SQLITE_STATIC);
    sqlite3_bind_double(insert, 4, PriceB(i));
    sqlite3_bind_double(insert, 5, onHand);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(stock.db, "COMMIT");
  Exec(stock.db, "CREATE INDEX p_type ON p (type)");
  Exec(stock.db, "CREATE INDEX p_priceb ON p (priceb)");
  product->Dispose();
  stock.fs = fs;
  if (!written) CloseStock(stock);
  return stock;
}

// The products list's columns as a user who added "Price B" keeps them: set 954 and it.
Handle ProductColumns() {
  ColumnSet columns;
  auto add = [&](int16_t width, int16_t field, char align, const char* title) {
    tColumns column;
    column.width = width;
    column.field = field;
    column.align = align;
    column.title = title;
    columns.push_back(column);
  };
  add(80, CProduct::kCode, 'L', "Code");
  add(113, CProduct::kDescription, 'L', "Description");
  add(80, CProduct::kSellPrice, 'D', "Unit Price");
  add(80, CProduct::kSellPriceB, 'D', "Price B");
  add(62, CProduct::kStockOnHand, 'D', "On Hand");
  add(45, CProduct::kCount, 'D', "Count");
  add(57, CProduct::kStockTakeStartQty, 'D', "Started");
  add(57, CProduct::kStockTakeNewQty, 'D', "Counted");
  const std::vector<uint8_t> bytes = WriteColsOverride(columns, 1, 1.0f);
  Handle blob = NewHandle(Size(bytes.size()));
  std::memcpy(*blob, bytes.data(), bytes.size());
  return blob;
}

using namesbench::Ratio;
using namesbench::SqliteRows;

void BM_ProductsList(benchmark::State& state, int32_t n, bool mixed) {
  SetUpApplication();
  static const bool installed = (InstallProductList(), true);  // once for every size
  (void)installed;
  Stock stock = MakeProducts(n, mixed);
  if (!stock.fs) return state.SkipWithError("the products could not be written");
  Handle columns = ProductColumns();
  gGlobals.SetByte(4, 159, 1);  // stocktake mode: counts are typed in the Counted column
  double firstPage = 0, worstScroll = 0, worstReturn = 0, sortRatio = 0;
  int32_t scrolledTo = 0;
  bool counted = true;
  const int64_t items = SqliteRows(stock.db, "SELECT rowid FROM p WHERE type = 'P'");
  const char* sortSql =
      mixed ? "SELECT rowid FROM p WHERE type = 'P' ORDER BY priceb" : "SELECT rowid FROM p ORDER BY priceb";
  for (auto _ : state) {
    const auto start = Clock::now();
    gStuffCOLSOverride = columns;
    CProductList* list = OpenProductsList(CProductList::kItemsView);
    gStuffCOLSOverride = nullptr;
    if (!list || !list->Pane()) {
      state.SkipWithError("the list did not open");
      break;
    }
    list->window->Show();
    accountsbench::Paint(list);
    firstPage = Since(start);
    state.SetIterationTime(firstPage);
    counted = counted && list->RowCount() == items;
    CProdListPane* pane = list->Pane();
    for (int page = 0; page < 5; ++page) {
      const auto scroll = Clock::now();
      pane->DoScrollEvent(true, -ShownRows(pane));  // a page of wheel lines, counted upwards
      accountsbench::Paint(list);
      worstScroll = std::max(worstScroll, Since(scroll));
    }
    int16_t countedColumn = -1;
    for (int16_t c = 0; c < pane->ColumnCount(); ++c)
      if (pane->Columns()[size_t(c)].field == CProduct::kStockTakeNewQty) countedColumn = c;
    int32_t row = pane->FirstVisibleRow();
    scrolledTo = row;
    if (countedColumn < 0 || !pane->StartStockEdit(row, countedColumn)) {
      state.SkipWithError("no count field opened");
      break;
    }
    for (int step = 0; step < 10 && pane->StockEditOpen(); ++step, ++row) {
      pane->StockField()->SetFloat(double(step + 1));
      const auto typed = Clock::now();
      pane->StockEditKey(CProdListPane::kReturnKey, false);
      accountsbench::Paint(list);
      worstReturn = std::max(worstReturn, Since(typed));
    }
    pane->KillStockEdit();
    auto* holder = static_cast<CRecList*>(list->pane);
    const int16_t priceB = holder->FieldToColumn(CProduct::kSellPriceB);
    int64_t theirs = 0;
    sortRatio = Ratio([&] { holder->SelectColumn(priceB); },
                      [&] { theirs = SqliteRows(stock.db, sortSql); });
    counted = counted && priceB >= 0 && theirs == items;
    list->Close(false);
  }
  gGlobals.SetByte(4, 159, 0);
  DisposeHandle(columns);
  CloseStock(stock);
  state.counters["first_page_ms"] = firstPage * 1000;
  state.counters["worst_page_scroll_ms"] = worstScroll * 1000;
  state.counters["first_row_after_scrolls"] = scrolledTo;
  state.counters["worst_return_ms"] = worstReturn * 1000;
  state.counters["price_b_sort_ratio"] = sortRatio;
  state.counters["within_50ms"] = firstPage <= kFirstPageBudget;
  state.counters["within_16ms"] = std::max(worstScroll, worstReturn) <= kFrameBudget;
  state.counters["within_2x"] = sortRatio <= kSortRatioBudget;
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024;
  if (!counted) state.SkipWithError("the rows differ from SQLite's");
}

Stock MakeJobs(int32_t n) {
  Stock stock;
  CFileSys* fs = NewBenchDocument(gDataFolder + "/jobs-" + std::to_string(n) + ".qsd");
  if (!fs) return stock;
  sqlite3_open(":memory:", &stock.db);
  Exec(stock.db, "CREATE TABLE j (code TEXT, status INTEGER)");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(stock.db, "INSERT INTO j (rowid, code, status) VALUES (?, ?, ?)", -1, &insert, nullptr);
  Exec(stock.db, "BEGIN");
  CLFile* table = fs->File(kJobFile);
  auto* job = new CJob;
  job->IRecord(nullptr);
  const uint16_t statuses[] = {kJobQuoted, kJobActive, kJobCompleted};
  bool written = true;
  for (int32_t i = 0; i < n && written; ++i) {
    job->CRecord::New();
    char code[16];
    std::snprintf(code, sizeof code, "J%07d", i);
    job->SetText(CJob::kCode, std::string_view(code));
    job->SetText(CJob::kDescription, std::string_view(std::string("Job ") + code));
    job->WStatus(statuses[i % 3]);
    written = table->Write(job->ImageBuffer(), kWriteAllocate, false, 0, uint32_t(i + 1)) == noErr;
    sqlite3_bind_int64(insert, 1, i + 1);
    sqlite3_bind_text(insert, 2, code, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, statuses[i % 3]);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(stock.db, "COMMIT");
  Exec(stock.db, "CREATE INDEX j_status ON j (status)");
  job->Dispose();
  stock.fs = fs;
  if (!written) CloseStock(stock);
  return stock;
}

void BM_JobsList(benchmark::State& state, int32_t n) {
  SetUpApplication();
  InstallJobList();
  Stock stock = MakeJobs(n);
  if (!stock.fs) return state.SkipWithError("the jobs could not be written");
  tDocSettings settings;
  settings.extendedJobCosting = true;
  tDocSettings* kept = gDocSettings;
  gDocSettings = &settings;
  double open = 0, worstView = 0, worstRatio = 0;
  bool counted = true;
  for (auto _ : state) {
    const auto start = Clock::now();
    CJobList* list = OpenJobsList();
    if (!list) {
      state.SkipWithError("the list did not open");
      break;
    }
    list->window->Show();
    accountsbench::Paint(list);
    open = Since(start);
    state.SetIterationTime(open);
    const int32_t views[] = {CJobList::kQuotedView, CJobList::kActiveView, CJobList::kCompletedView,
                             CJobList::kAllView};
    const uint16_t statuses[] = {kJobQuoted, kJobActive, kJobCompleted, 0};
    for (size_t v = 0; v < std::size(views); ++v) {
      const auto first = Clock::now();
      list->DoCommand(views[v]);
      accountsbench::Paint(list);
      worstView = std::max(worstView, Since(first));
      const std::string sql =
          std::string("SELECT rowid FROM j") + (statuses[v] ? " WHERE status = " + std::to_string(statuses[v]) : "");
      int32_t ours = 0;
      int64_t theirs = 0;
      worstRatio = std::max(worstRatio, Ratio(
                                            [&] {
                                              CSelection* found = CSelection::New(kJobFile, "bench");
                                              list->PerformTabSearch(found);
                                              ours = found->RecordsInSelection();
                                              found->Dispose();
                                            },
                                            [&] { theirs = SqliteRows(stock.db, sql); }));
      counted = counted && ours == theirs && ours == list->RowCount();
    }
    list->Close(false);
  }
  gDocSettings = kept;
  CloseStock(stock);
  state.counters["open_ms"] = open * 1000;
  state.counters["worst_view_paint_ms"] = worstView * 1000;
  state.counters["worst_view_ratio"] = worstRatio;
  state.counters["within_2x"] = worstRatio <= kSortRatioBudget;
  if (!counted) state.SkipWithError("a view's rows differ from SQLite's");
}

std::vector<int32_t> ProductSizes() {
  std::vector<int32_t> sizes;
  const char* listed = std::getenv("QS_LISTS_BENCH_PRODUCTS");
  std::string text = listed ? listed : "100000,1000000";
  for (size_t at = 0; at < text.size();) {
    const size_t comma = text.find(',', at);
    const int32_t n = std::atoi(text.substr(at, comma - at).c_str());
    if (n > 0) sizes.push_back(n);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return sizes;
}

const bool kProductsRegistered = [] {
  for (int32_t n : ProductSizes())
    for (bool mixed : {false, true})
      benchmark::RegisterBenchmark(("ProductsList/" + std::to_string(n) + (mixed ? "/mixed" : "")).c_str(),
                                   BM_ProductsList, n, mixed)
          ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("JobsList/100000", BM_JobsList, 100000)
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
  return true;
}();

}  // namespace productsbench

int main(int argc, char** argv) {
  if (const char* folder = std::getenv("QS_LISTS_BENCH_DATA")) gDataFolder = folder;
  if (const char* repeats = std::getenv("QS_LISTS_BENCH_REPEATS")) gRepeats = std::max(1, std::atoi(repeats));
  if (const char* line = std::getenv("QS_LISTS_BENCH_LINE")) gLineHeight = int16_t(std::clamp(std::atoi(line), 0, 100));
  mkdir(gDataFolder.c_str(), 0700);
  ischema(gSchema8);
  const std::vector<int32_t> sizes = Sizes();
  auto name = [](const std::string& what, int32_t n) { return what + "/" + std::to_string(n); };
  // By size, so that each document is opened once; the toolkit's cases last, since once
  // GTK is installed the window system is no longer headless.
  using Case = void (*)(benchmark::State&, int32_t);
  const std::pair<const char*, Case> frames[] = {
      {"FirstPage", BM_FirstPage}, {"PageScrolled", BM_PageScrolled}, {"JumpToEnd", BM_JumpToEnd},
      {"SelectAll", BM_SelectAll}, {"Invert", BM_Invert},             {"ShiftClickAll", BM_ShiftClickAll}};
  const std::pair<const char*, Case> toolkit[] = {
      {"FirstPageGtk", BM_FirstPageGtk}, {"JumpToEndGtk", BM_JumpToEndGtk}, {"Trans/PageDown40Gtk", BM_TransPageDownGtk}};
  for (int32_t n : sizes) {
    for (const auto& [what, run] : frames)
      benchmark::RegisterBenchmark(name(what, n).c_str(), run, n)->UseManualTime()->Unit(benchmark::kMillisecond);
    for (const SortColumn& column : kSortColumns)
      benchmark::RegisterBenchmark(name(std::string("Sort/") + column.sqlColumn, n).c_str(), BM_Sort, n, column)
          ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("TypeAhead", n).c_str(), BM_TypeAhead, n)
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("RecList/FirstPage", n).c_str(), BM_RecListFirstPage, n)
        ->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("Chooser/FirstPaint", n).c_str(), BM_ChooserFirstPaint, n)
        ->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("RecList/CalculatedPage", n).c_str(), BM_RecListCalculatedPage, n)
        ->UseManualTime()->Unit(benchmark::kMillisecond);
    for (const SortColumn& column : kSortColumns)
      benchmark::RegisterBenchmark(name(std::string("RecList/TitleClick/") + column.sqlColumn, n).c_str(),
                                   BM_RecListTitleClick, n, column)
          ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("RecList/CalculatedSort", n).c_str(), BM_RecListCalculatedSort, n)
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("Trans/OpenAll", n).c_str(), BM_TransOpen, n, false)
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("Trans/OpenReceipts", n).c_str(), BM_TransOpen, n, true)
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("Trans/SwitchTab", n).c_str(), BM_TransSwitchTab, n)
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("Trans/PageDown40", n).c_str(), BM_TransPageDown, n)
        ->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("Trans/Refresh", n).c_str(), BM_TransRefresh, n)
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("Trans/Sum", n).c_str(), BM_TransSum, n)
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("Trans/Memory", n).c_str(), BM_TransMemory, n)->Iterations(1);
  }
  for (int32_t lines : {10, 100, 1000}) {
    benchmark::RegisterBenchmark(name("TrnGrid/CellTexts", lines).c_str(), BM_TrnGridCellTexts, lines)
        ->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(name("TrnGrid/Redraw", lines).c_str(), BM_TrnGridRedraw, lines)
        ->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("TrnGrid/SortWithDescriptions", lines).c_str(), BM_TrnGridSort, lines)
        ->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("CListPane/PageDown/100000", BM_CListPageDown)
      ->UseManualTime()->Unit(benchmark::kMillisecond);
  if (!sizes.empty())
    benchmark::RegisterBenchmark(name("PeakMemory", sizes.back()).c_str(), BM_PeakMemory, sizes.back())
        ->Iterations(1);
  for (int32_t n : sizes)
    for (const auto& [what, run] : toolkit)
      benchmark::RegisterBenchmark(name(what, n).c_str(), run, n)->UseManualTime()->Unit(benchmark::kMillisecond);
  for (int32_t lines : {10, 100, 1000})
    benchmark::RegisterBenchmark(name("TrnGrid/RedrawGtk", lines).c_str(), BM_TrnGridRedrawGtk, lines)
        ->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CloseCurrent();
  return 0;
}
