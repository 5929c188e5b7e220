// The list window of a table (the plain Name list, opened by its command) over documents of
// 10^5 and 10^6 names, with an SQLite twin of the same names in the same run:
//
//   - the first paint: the command to the window's first rendered frame;
//   - a redraw after scrolling: a page down, then a jump to the end, each with its frame;
//   - a type-ahead jump to the last name's code, timed from the end of its wait to the frame;
//   - search as you type: a word typed into the search field, run by the idle time slice by
//     slice as the window runs it; the first rows shown, the longest slice and the whole
//     search, against SQLite's LIKE over the same text columns;
//   - colouring 10^5 names through the window's colour command (a subclass that allows
//     colours, as named lists do), against an UPDATE of a column of as many rows;
//   - the list's own memory per listed row (selection, highlight, row caches), counted by
//     the allocator around the list's build once the database cache is warm;
//   - under GTK when a display is there (else skipped): the first paint, and the redraw after
//     a jump to the end and back, drawn through the toolkit.
// The documents are made once beside the bench in the build folder and reused.
// QS_WINDOW_BENCH_SIZES lists the sizes (default "100000,1000000"), QS_WINDOW_BENCH_REPEATS
// the timed runs of each case (default 5); medians are reported.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/resources/builtinresources.h"
#include "app/shell/appcommands.h"
#include "app/shell/quillapp.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/window.h"
#include "lists/listwindows.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/search/dosearch.h"
#include "lists/toolbar/toolbar.h"
#include "lists/windows/filelist.h"
#include "model/records/record.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/gtk/gtkinternal.h"
#include "platform/nativeview.h"
#include "schema/schema.h"
#include "twin_support.h"

namespace {

using bench_twin::Exec;
using bench_twin::Median;
using Clock = std::chrono::steady_clock;

constexpr int32_t kNameList = 10000 + kNameFile;
constexpr int16_t kCodeField = 4, kNameField = 5, kContactField = 6, kAddressField = 8, kColourField = 42;
constexpr int32_t kColoured = 100000;
constexpr const char* kSearched = "smith";
constexpr int kGeneration = 1;  // bumped when the generated names change
int gRepeats = 5;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ---- The names and their documents ---------------------------------------------------

struct Name {
  std::string code, name, contact, address;
};

// One contact in twenty is a Smith; one code in ten starts "WID".
Name NameAt(int64_t i) {
  static const char* const kSurnames[] = {"Smith",  "Jones",  "Brown",  "Taylor", "Wilson", "Evans",  "Thomas",
                                          "Walker", "White",  "Roberts", "Green", "Hall",   "Wood",   "Harris",
                                          "Martin", "Jackson", "Clarke", "Lewis", "Young",  "Allen"};
  char code[16];
  std::snprintf(code, sizeof code, "%s%07lld", i % 10 == 0 ? "WID" : "NAM", static_cast<long long>(i));
  return {code, "Trading Company " + std::to_string(i), std::string("Pat ") + kSurnames[i % 20],
          std::to_string(i % 500 + 1) + " High Street"};
}

std::string BenchPath(int32_t n, const char* extension) {
  return (std::filesystem::path(QS_BENCH_DATA_DIR) / ("qs-window-bench-" + std::to_string(n) + extension)).string();
}

// The document and its twin, made when not kept from an earlier run of this generation.
bool MakeDocuments(int32_t n) {
  const std::string stamp = BenchPath(n, ".made");
  if (std::filesystem::exists(stamp)) {
    int generation = 0;
    if (FILE* file = std::fopen(stamp.c_str(), "r")) {
      if (std::fscanf(file, "%d", &generation) != 1) generation = 0;
      std::fclose(file);
    }
    if (generation == kGeneration) return true;
  }
  for (const char* extension : {".qsd", ".sqlite", ".sqlite-wal", ".sqlite-shm", ".made"})
    std::filesystem::remove(BenchPath(n, extension));
  if (CreateDocumentFile(BenchPath(n, ".qsd")) != noErr) return false;
  sqlite3* db = nullptr;
  if (sqlite3_open(BenchPath(n, ".sqlite").c_str(), &db) != SQLITE_OK) return false;
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  Exec(db, "CREATE TABLE names (code TEXT, name TEXT, contact TEXT, address1 TEXT, colour INTEGER DEFAULT 0)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO names (code, name, contact, address1) VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
  {
    CSelection* names = CSelection::New(kNameFile, "");
    CRecord* record = MakeNativeRecord(kNameFile);
    record->IRecord(names);
    StSessionTransaction adding(3);
    for (int64_t i = 0; i < n; ++i) {
      const Name name = NameAt(i);
      record->New();
      record->SetText(kCodeField, std::string_view(name.code));
      record->SetText(kNameField, std::string_view(name.name));
      record->SetText(kContactField, std::string_view(name.contact));
      record->SetText(kAddressField, std::string_view(name.address));
      record->Write();
      int column = 1;
      for (const std::string* text : {&name.code, &name.name, &name.contact, &name.address})
        sqlite3_bind_text(insert, column++, text->c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    record->Dispose();
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT; CREATE INDEX names_code ON names (code COLLATE NOCASE); PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
  if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return false;
  if (FILE* file = std::fopen(stamp.c_str(), "w")) {
    std::fprintf(file, "%d\n", kGeneration);
    std::fclose(file);
  }
  return true;
}

// ---- The application and the windows -------------------------------------------------

void SetUpApplication() {
  static bool done = false;
  if (done) return;
  done = true;
  ischema(gSchema8);
  auto* app = new CQuillApp;
  app->IQuillApp();
  gApplication = app;
  InstallSessionHooks();
  gGlobals.app.useSessionFile = true;
  InstallBuiltInResources();
  gFormTemplateTable = kBuiltInFormTemplates;
  InstallFormItemMakers();
  InstallListWindows();
  InstallFileLists();
  InstallToolbar();
  InstallSearchEngine();
  gAppCommandHooks.allowed = [](int16_t, bool) { return true; };
}

// A list window as named lists derive it: its names may be coloured.
class ColourableList : public CFileList {
 public:
  static ColourableList* Open() {
    CSelection* selection = CSelection::New(kNameFile, "");
    selection->AllRecords();
    CRecord* record = MakeNativeRecord(kNameFile);
    record->IRecord(selection);
    auto* window = new ColourableList;
    window->colourField = kColourField;
    if (!window->IFileList(kPlainForm, 0, selection, 0, -1, record)) return nullptr;
    return window;
  }
};

CFileList* OpenNameList() {
  gApplication->DoCommand(kNameList);
  return dynamic_cast<CFileList*>(OpenListWindow(kNameList));
}

void Render(CFileList* list) { cairo_surface_destroy(list->window->nativeWindow->RenderContent()); }

void Idle(CFileList* list) {
  int32_t sleep = 60;
  list->Dawdle(sleep);
}

struct Opened {
  int32_t n = 0;
  sqlite3* db = nullptr;
};
Opened gOpened;

void CloseCurrent() {
  if (gApplication) static_cast<CQuillApp*>(gApplication)->CloseAll(false);
  if (DocumentIsOpenHere()) {
    // Nobody is there to answer the offer of a backup.
    gNoGUI = true;
    CloseOpenDocument();
    gNoGUI = false;
  }
  if (gOpened.db) sqlite3_close(gOpened.db);
  gOpened = {};
}

bool Ensure(int32_t n, benchmark::State& state) {
  if (gOpened.n == n) return true;
  CloseCurrent();
  SetUpApplication();
  if (!MakeDocuments(n)) {
    state.SkipWithError("the documents could not be made");
    return false;
  }
  if (::OpenDocumentFile(BenchPath(n, ".qsd")) != noErr) {
    state.SkipWithError("the document did not open");
    return false;
  }
  if (sqlite3_open(BenchPath(n, ".sqlite").c_str(), &gOpened.db) != SQLITE_OK) {
    CloseCurrent();
    state.SkipWithError("the twin did not open");
    return false;
  }
  Exec(gOpened.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-1000000");
  gOpened.n = n;
  // Warm both sides: a first list read through, a first query.
  if (CFileList* list = OpenNameList()) {
    list->pane->list->End(true);
    Render(list);
    list->Close(false);
  }
  Exec(gOpened.db, "SELECT count(*) FROM names WHERE contact LIKE '%x%'");
  return true;
}

// The rowids SQLite's query steps through, and the seconds it took.
int64_t RunSQLite(const char* sql, double& seconds) {
  sqlite3_stmt* statement = nullptr;
  const auto start = Clock::now();
  sqlite3_prepare_v2(gOpened.db, sql, -1, &statement, nullptr);
  int64_t rows = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
    ++rows;
  }
  sqlite3_finalize(statement);
  seconds = Since(start);
  return rows;
}

// ---- The cases -------------------------------------------------------------------------

void BM_FirstPaint(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  std::vector<double> times;
  bool whole = true;
  for (auto _ : state) {
    for (int k = 0; k < gRepeats; ++k) {
      const auto start = Clock::now();
      CFileList* list = OpenNameList();
      Render(list);
      times.push_back(Since(start));
      whole = whole && list->RowCount() == n;
      list->Close(false);
    }
    state.SetIterationTime(Median(times));
  }
  if (!whole) state.SkipWithError("the list does not show every name");
  state.counters["median_ms"] = Median(times) * 1000;
}

void BM_ScrollRedraw(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  CFileList* list = OpenNameList();
  CRecordList* rows = list->pane->list;
  Render(list);
  std::vector<double> pages, ends;
  for (auto _ : state) {
    for (int k = 0; k < gRepeats; ++k) {
      rows->Home(true);
      Render(list);
      auto start = Clock::now();
      rows->PageDown();
      Render(list);
      pages.push_back(Since(start));
      start = Clock::now();
      rows->End(true);
      Render(list);
      ends.push_back(Since(start));
    }
    state.SetIterationTime(Median(pages));
  }
  const bool atEnd = rows->FirstVisibleRow() > n / 2;
  list->Close(false);
  if (!atEnd) state.SkipWithError("the list did not reach its end");
  state.counters["page_down_ms"] = Median(pages) * 1000;
  state.counters["to_end_ms"] = Median(ends) * 1000;
}

void BM_TypeAhead(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  CFileList* list = OpenNameList();
  CRecordList* rows = list->pane->list;
  const std::string code = NameAt(n - 1).code;
  std::vector<double> times;
  bool found = true;
  for (auto _ : state) {
    for (int k = 0; k < gRepeats; ++k) {
      rows->SelectNone();
      rows->Home(true);
      Render(list);
      uint32_t ticks = 1000;
      for (char key : code) list->KeyboardSelect(key, ticks += 5);
      list->deadline = 1;  // the wait is over
      const auto start = Clock::now();
      Idle(list);
      Render(list);
      times.push_back(Since(start));
      found = found && list->HighlightedCount() == 1 && rows->GetSelect(1) == n - 1;
    }
    state.SetIterationTime(Median(times));
  }
  list->Close(false);
  if (!found) state.SkipWithError("the last name was not highlighted");
  state.counters["median_ms"] = Median(times) * 1000;
}

void BM_SearchAsYouType(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  CFileList* list = OpenNameList();
  const std::string like = std::string("'%") + kSearched + "%'";
  const std::string sql = "SELECT rowid FROM names WHERE code LIKE " + like + " OR name LIKE " + like +
                          " OR contact LIKE " + like + " OR address1 LIKE " + like;
  std::vector<double> firsts, longest, wholes, sqlite;
  int64_t engineFound = 0, sqliteFound = 0;
  size_t slices = 0;
  for (auto _ : state) {
    for (int k = 0; k < gRepeats; ++k) {
      list->ItemHit(CFileList::kClearItem);  // Escape: every name again
      Render(list);
      list->bar->SetSearchText(kSearched);
      double first = 0, longestSlice = 0;
      slices = 0;
      const auto start = Clock::now();
      auto slice = Clock::now();
      list->ItemHit(CFileList::kSearchItem);
      for (;;) {
        longestSlice = std::max(longestSlice, Since(slice));
        ++slices;
        if (first == 0 && list->RowCount() > 0) {
          Render(list);
          first = Since(start);
        }
        if (!list->search) break;
        slice = Clock::now();
        Idle(list);
      }
      Render(list);
      wholes.push_back(Since(start));
      firsts.push_back(first);
      longest.push_back(longestSlice);
      engineFound = list->RowCount();
      double seconds = 0;
      sqliteFound = RunSQLite(sql.c_str(), seconds);
      sqlite.push_back(seconds);
    }
    state.SetIterationTime(Median(wholes));
  }
  list->ItemHit(CFileList::kClearItem);
  list->Close(false);
  if (engineFound != sqliteFound) state.SkipWithError("the engine and SQLite found different names");
  state.counters["first_rows_ms"] = Median(firsts) * 1000;
  state.counters["longest_slice_ms"] = Median(longest) * 1000;
  state.counters["slices"] = double(slices);
  state.counters["whole_ms"] = Median(wholes) * 1000;
  state.counters["sqlite_like_ms"] = Median(sqlite) * 1000;
  state.counters["ratio"] = Median(sqlite) > 0 ? Median(wholes) / Median(sqlite) : 0;
  state.counters["found"] = double(engineFound);
}

void BM_Colour(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  ColourableList* list = ColourableList::Open();
  if (!list) return state.SkipWithError("the colourable list did not open");
  CRecordList* rows = list->pane->list;
  const int32_t count = std::min(n, kColoured);
  for (int32_t row = 0; row < count; ++row) rows->Highlight().Select(row);
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(gOpened.db, "UPDATE names SET colour = ? WHERE rowid <= ?", -1, &update, nullptr);
  std::vector<double> engine, sqlite;
  int colour = 0;
  for (auto _ : state) {
    for (int k = 0; k < gRepeats; ++k) {
      colour = colour == 3 ? 4 : 3;
      auto start = Clock::now();
      list->DoCommand(6901 + colour);
      engine.push_back(Since(start));
      start = Clock::now();
      Exec(gOpened.db, "BEGIN");
      sqlite3_bind_int(update, 1, colour);
      sqlite3_bind_int(update, 2, count);
      sqlite3_step(update);
      sqlite3_reset(update);
      Exec(gOpened.db, "COMMIT");
      sqlite.push_back(Since(start));
    }
    state.SetIterationTime(Median(engine));
  }
  sqlite3_finalize(update);
  // The last row coloured, the one after it not.
  rows->PrepareLine(count - 1);
  const bool coloured = rows->GetRowColour(count - 1) == colour && list->HighlightedCount() == count;
  list->Close(false);
  if (!coloured) state.SkipWithError("the names were not coloured");
  state.counters["engine_ms"] = Median(engine) * 1000;
  state.counters["sqlite_update_ms"] = Median(sqlite) * 1000;
  state.counters["ratio"] = Median(sqlite) > 0 ? Median(engine) / Median(sqlite) : 0;
  state.counters["coloured"] = count;
}

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The database cache is warm (Ensure read every name through a list first): what the heap
// grows by from the command to a list scrolled to its end, with every name highlighted, is
// the list's own.
void BM_MemoryPerRow(benchmark::State& state, int32_t n) {
  if (!Ensure(n, state)) return;
  double perRow = 0, highlightedPerRow = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    CFileList* list = OpenNameList();
    Render(list);
    list->pane->list->End(true);
    Render(list);
    perRow = double(HeapInUse() - before) / n;
    list->DoCommand(3006);  // Select All
    Render(list);
    highlightedPerRow = double(HeapInUse() - before) / n;
    list->Close(false);
  }
  state.counters["bytes_per_row"] = perRow;
  state.counters["all_highlighted_bytes_per_row"] = highlightedPerRow;
}

// ---- Under GTK ---------------------------------------------------------------------------

bool Display() {
  static bool installed = platform::gtk::Install();
  return installed;
}

void Pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void Display(CFileList* list) { list->window->nativeWindow->Peer()->DisplayIfNeeded(); }

// The toolkit's draws of the window, counted once its contents are drawn; the first one's
// start is noted before anything in the window draws.
int gDraws = 0;
Clock::time_point gDrawStart;
gboolean CountDraw(GtkWidget*, cairo_t*, gpointer) {
  ++gDraws;
  return FALSE;
}
gboolean NoteDrawStart(GtkWidget*, cairo_t*, gpointer) {
  if (gDraws == 0) gDrawStart = Clock::now();
  return FALSE;
}
void CountDraws(CFileList* list) {
  GtkWidget* toplevel = GTK_WIDGET(platform::gtk::ToplevelOf(*list->window->nativeWindow));
  g_signal_connect(toplevel, "draw", G_CALLBACK(NoteDrawStart), nullptr);
  g_signal_connect_after(toplevel, "draw", G_CALLBACK(CountDraw), nullptr);
}

// This thread's processor time in seconds: what the opening costs us apart from waits on
// the X server and on the machine's other work.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The command to the window's first frame drawn by the toolkit.
void BM_FirstPaintGtk(benchmark::State& state, int32_t n) {
  if (!Display()) return state.SkipWithError("no X display: run it under xvfb-run");
  if (!Ensure(n, state)) return;
  std::vector<double> times, made, shown, drawStarts, processor;
  bool drawn = true;
  for (auto _ : state) {
    for (int k = 0; k < gRepeats; ++k) {
      gDraws = 0;
      const double startProcessor = ThreadSeconds();
      const auto start = Clock::now();
      CFileList* list = OpenNameList();
      made.push_back(Since(start));
      CountDraws(list);
      list->window->nativeWindow->MakeKeyAndOrderFront();
      shown.push_back(Since(start));
      while (gDraws == 0 && Since(start) < 2) Pump();
      times.push_back(Since(start));
      processor.push_back(ThreadSeconds() - startProcessor);
      drawStarts.push_back(std::chrono::duration<double>(gDrawStart - start).count());
      drawn = drawn && gDraws > 0;
      list->Close(false);
      Pump();
    }
    state.SetIterationTime(Median(times));
  }
  if (!drawn) state.SkipWithError("the window was not drawn within 2 s");
  state.counters["median_ms"] = Median(times) * 1000;
  // The split: the window made (ours, its widgets included), shown, the toolkit's first draw
  // begun (the wait for the X server's map and expose between), then drawn.
  state.counters["made_ms"] = Median(made) * 1000;
  state.counters["shown_ms"] = Median(shown) * 1000;
  state.counters["draw_start_ms"] = Median(drawStarts) * 1000;
  state.counters["cpu_ms"] = Median(processor) * 1000;
}

// A jump to the end and back home, each drawn at once through the toolkit.
void BM_ScrollRedrawGtk(benchmark::State& state, int32_t n) {
  if (!Display()) return state.SkipWithError("no X display: run it under xvfb-run");
  if (!Ensure(n, state)) return;
  CFileList* list = OpenNameList();
  CountDraws(list);
  list->window->nativeWindow->MakeKeyAndOrderFront();
  for (int i = 0; i < 50; ++i) Pump(), g_usleep(2000);
  CRecordList* rows = list->pane->list;
  std::vector<double> ends, homes;
  bool drawn = true;
  for (auto _ : state) {
    for (int k = 0; k < gRepeats; ++k) {
      Pump();
      gDraws = 0;
      auto start = Clock::now();
      rows->End(true);
      Display(list);
      ends.push_back(Since(start));
      start = Clock::now();
      rows->Home(true);
      Display(list);
      homes.push_back(Since(start));
      drawn = drawn && gDraws >= 2;
    }
    state.SetIterationTime(Median(ends));
  }
  list->Close(false);
  Pump();
  if (!drawn) state.SkipWithError("the scrolled list was not drawn at once");
  state.counters["to_end_ms"] = Median(ends) * 1000;
  state.counters["home_ms"] = Median(homes) * 1000;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* repeats = std::getenv("QS_WINDOW_BENCH_REPEATS")) gRepeats = std::max(1, std::atoi(repeats));
  const std::vector<int32_t> sizes = bench_twin::SizesFrom("QS_WINDOW_BENCH_SIZES", {100000, 1000000});
  auto name = [](const std::string& what, int32_t n) { return what + "/" + std::to_string(n); };
  using Case = void (*)(benchmark::State&, int32_t);
  // By size, so that each document is opened once; the toolkit's cases last, since once GTK
  // is installed windows are no longer headless.
  const std::pair<const char*, Case> headless[] = {
      {"FirstPaint", BM_FirstPaint},           {"ScrollRedraw", BM_ScrollRedraw}, {"TypeAhead", BM_TypeAhead},
      {"SearchAsYouType", BM_SearchAsYouType}, {"Colour", BM_Colour},             {"MemoryPerRow", BM_MemoryPerRow}};
  const std::pair<const char*, Case> toolkit[] = {{"FirstPaintGtk", BM_FirstPaintGtk},
                                                  {"ScrollRedrawGtk", BM_ScrollRedrawGtk}};
  for (int32_t n : sizes)
    for (const auto& [what, run] : headless)
      benchmark::RegisterBenchmark(name(what, n).c_str(), run, n)->UseManualTime()->Iterations(1)->Unit(
          benchmark::kMillisecond);
  for (int32_t n : sizes)
    for (const auto& [what, run] : toolkit)
      benchmark::RegisterBenchmark(name(what, n).c_str(), run, n)->UseManualTime()->Iterations(1)->Unit(
          benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CloseCurrent();
  return 0;
}
