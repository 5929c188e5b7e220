// The editable grid of line items (column list 198, the sales lines) at its limit of 1919
// lines, in a form that shows 40 rows of it with its header and footer:
//
//   - a full redraw of the window's 40 visible rows;
//   - a page scroll by the Page Down key, with its frame;
//   - Tab through 1000 cells, each move (the key, the editor's chores, the frame) timed:
//     the median and the longest;
//   - sorting the lines by a number column (Qty) and by a text column (Description),
//     beside SQLite ordering the same 1919 values of a twin table in the same run;
//   - under GTK when a display is there (else skipped): the redraw, the page scroll and
//     the Tab moves drawn through the toolkit. On a screen shorter than the form (1280 x
//     800) the window fills the screen's height and shows the rows that fit (37).
// Headless windows render into a cairo image surface as the list tests do.
// QS_GRID_BENCH_REPEATS sets the timed runs of each case (default 15); medians are reported.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/resources/builtinresources.h"
#include "app/shell/quillapp.h"
#include "formc/formsource.h"
#include "foundation/text/pstring.h"
#include "framework/core/machineevent.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/panorama.h"
#include "framework/views/window.h"
#include "lists/columnsoverride.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/edlist.h"
#include "lists/grid/lines_fixture.h"
#include "platform/events.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/gtk/gtkinternal.h"
#include "platform/nativeview.h"
#include "schema/schema.h"
#include "twin_support.h"

namespace {

using bench_twin::Exec;
using bench_twin::Median;
using Clock = std::chrono::steady_clock;

constexpr int16_t kGridForm = 163;
constexpr int16_t kQtyColumn = 1, kDescriptionColumn = 2;
constexpr int32_t kVisibleRows = 40;
constexpr int kTabMoves = 1000;
int gRepeats = 15;

// The list's place (item 1, as in the grid tests' form) is tall enough for 40 rows of 18
// points between the header and the three-line footer.
constexpr const char* kGridFormSource =
    "form 163 name=\"gridbench\" title=\"Lines\" rect=40,40,680,880 kind=document "
    "flags=closebox,resizable,front placement=0\n"
    "item 1 list rect=12,12,628,810 flags=enabled,visible hsize=stretch vsize=stretch name=\"lines\"\n"
    "item 2 edit rect=12,816,300,836 name=\"memo\" flags=enabled,visible type=text\n";

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ---- The lines ---------------------------------------------------------------------------

// Line i: quantities of up to six digits, some with decimals, in no order; descriptions
// of mixed letter case.
std::array<std::string, 8> LineAt(int32_t i) {
  static const char* const kWords[] = {"bolt", "Washer", "NUT", "hinge", "Bracket", "screw", "Rivet", "clamp"};
  const uint32_t mixed = uint32_t(i) * 2654435761u;
  char qty[32], price[32], extension[32], item[16];
  if (i % 4 == 0)
    std::snprintf(qty, sizeof qty, "%u.%02u", mixed % 100000, mixed % 97);
  else
    std::snprintf(qty, sizeof qty, "%u", (mixed >> 7) % 1000000);
  std::snprintf(price, sizeof price, "%u.%02u", (mixed >> 3) % 500, mixed % 100);
  std::snprintf(extension, sizeof extension, "%u.%02u", (mixed >> 5) % 90000, mixed % 89);
  std::snprintf(item, sizeof item, "IT%05u", (mixed >> 11) % 100000);
  const std::string description = std::string(kWords[(mixed >> 13) % 8]) + " " + kWords[(mixed >> 17) % 8] + " " +
                                  std::to_string((mixed >> 9) % 10000);
  return {item, qty, description, price, "ea", "0.00", extension, "G"};
}

CList* MakeLines(int32_t count) {
  std::vector<std::vector<std::string>> rows;
  for (int32_t i = 0; i < count; ++i) {
    const auto line = LineAt(i);
    rows.emplace_back(line.begin(), line.end());
  }
  return qs_test::FixtureLineList(rows);
}

// ---- The application and the form ---------------------------------------------------------

const BuiltInFormTemplate* GridFormTable() {
  static CompiledForm form;
  static std::vector<BuiltInFormTemplate> table;
  if (table.empty()) {
    FormSourceError error;
    if (!CompileFormSource("163-gridbench.txt", kGridFormSource, &form, &error)) {
      std::fprintf(stderr, "%s\n", error.Text().c_str());
      return nullptr;
    }
    table.push_back({form.number, form.bytes.data(), form.bytes.size(), form.file.c_str()});
    table.push_back({0, nullptr, 0, nullptr});
  }
  return table.data();
}

bool SetUpApplication() {
  static bool done = false, ready = false;
  if (done) return ready;
  done = true;
  ischema(gSchema8);
  auto* app = new CQuillApp;
  app->IQuillApp();
  gApplication = app;
  InstallBuiltInResources();
  InstallFormItemMakers();
  gFormTemplateTable = GridFormTable();
  ready = gFormTemplateTable != nullptr;
  return ready;
}

// ---- Under GTK ---------------------------------------------------------------------------

// The toolkit's draws of the window: each frame asked for must be one.
int gDraws = 0;

bool Toolkit() {
  static bool installed = platform::gtk::Install();
  return installed;
}

void Pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

gboolean CountDraw(GtkWidget*, cairo_t*, gpointer) {
  ++gDraws;
  return FALSE;
}

struct OpenGrid {
  // The grid open over its lines (under GTK: shown), its first frame drawn; false, and the
  // case skipped, when it cannot be.
  bool Open(benchmark::State& state, bool toolkit) {
    if (toolkit && !Toolkit()) return state.SkipWithError("no X display: run it under xvfb-run"), false;
    if (SetUpApplication()) {
      form = new qs_test::LinesForm(qs_test::kSalesLines);
      if (!form->IForm(kGridForm, nullptr, nullptr) || !form->built) form = nullptr;
    }
    if (!form) return state.SkipWithError("the grid's form did not open"), false;
    grid = form->Lines();
    grid->SetList(MakeLines(kDefaultMaxLines));
    if (toolkit) {
      g_signal_connect_after(GTK_WIDGET(platform::gtk::ToplevelOf(*Native())), "draw", G_CALLBACK(CountDraw),
                             nullptr);
      Native()->MakeKeyAndOrderFront();
      for (int i = 0; i < 50; ++i) Pump(), g_usleep(2000);
    }
    Frame(toolkit);
    ResetDraws();
    return true;
  }
  ~OpenGrid() {
    if (form) form->Close(false);
    Chores();
  }
  static void Chores() { gApplication->PerformUrgentChores(); }
  platform::NativeWindow* Native() const { return form->window->nativeWindow; }
  int32_t VisibleRows() const { return form->edList->scroll->height / grid->LineHeight(); }
  // The rows the case must see: 40, or under GTK on a screen too short for the form (a 1280 x
  // 800 one) what the window holds once it fills the screen's height; a window left shorter
  // than the screen allows still falls short.
  int32_t WantedRows(bool toolkit) const {
    if (!toolkit) return kVisibleRows;
    const double fits = Native()->LargestContent().height;
    return Native()->ContentRect().height + 1 >= fits ? std::min(kVisibleRows, VisibleRows()) : kVisibleRows;
  }
  int32_t TopRow() const {  // a row is the vertical unit
    LongPoint at{};
    grid->GetPosition(at);
    return at.v;
  }
  // Headless: the window drawn into an image surface; under GTK: drawn by the toolkit now.
  void Frame(bool toolkit) const {
    ++frames;
    if (toolkit)
      Native()->Peer()->DisplayIfNeeded();
    else
      cairo_surface_destroy(Native()->RenderContent());
  }
  void PageDown() const {
    CMachineEvent event;
    event.SetMacEvent(platform::MakeKeyEvent(platform::kKeyDown, kPageDownKeyCode, "", 0));
    grid->DoKeyDown(0, &event);
  }
  void Home() const {
    CMachineEvent event;
    event.SetMacEvent(platform::MakeKeyEvent(platform::kKeyDown, kHomeKeyCode, "", 0));
    grid->DoKeyDown(0, &event);
  }
  // Tab as the cell editor hands it on.
  void Tab() const {
    if (CAdHocText* editor = grid->CurrentEditor())
      editor->DoKeyDown(kTabChar, nullptr);
    else
      grid->DoKeyDown(kTabChar, nullptr);
    Chores();
  }

  // Under GTK: whether the toolkit drew every frame asked for since the count was reset.
  void ResetDraws() const { gDraws = 0, frames = 0; }
  bool EveryFrameDrawn() const { return gDraws >= frames; }

  qs_test::LinesForm* form = nullptr;
  qs_test::FixtureLines* grid = nullptr;
  mutable int frames = 0;
};

// ---- The cases -------------------------------------------------------------------------

void Redraw(benchmark::State& state, bool toolkit) {
  OpenGrid open;
  if (!open.Open(state, toolkit)) return;
  std::vector<double> times;
  for (auto _ : state) {
    for (int k = 0; k < gRepeats; ++k) {
      if (toolkit) Pump();
      const auto start = Clock::now();
      open.form->edList->Refresh();
      open.Frame(toolkit);
      times.push_back(Since(start));
    }
    state.SetIterationTime(Median(times));
  }
  state.counters["visible_rows"] = open.VisibleRows();
  state.counters["median_ms"] = Median(times) * 1000;
  state.counters["longest_ms"] = *std::max_element(times.begin(), times.end()) * 1000;
  if (open.VisibleRows() < open.WantedRows(toolkit)) state.SkipWithError("fewer rows show than the window holds");
  if (toolkit && !open.EveryFrameDrawn()) state.SkipWithError("the toolkit did not draw every frame");
}

void PageScroll(benchmark::State& state, bool toolkit) {
  OpenGrid open;
  if (!open.Open(state, toolkit)) return;
  std::vector<double> times;
  bool moved = true;
  const int32_t page = open.WantedRows(toolkit);
  for (auto _ : state) {
    for (int k = 0; k < gRepeats; ++k) {
      if (open.TopRow() > kDefaultMaxLines - 2 * kVisibleRows) {
        open.Home();
        open.Frame(toolkit);
      }
      if (toolkit) Pump();
      const int32_t before = open.TopRow();
      const auto start = Clock::now();
      open.PageDown();
      open.Frame(toolkit);
      times.push_back(Since(start));
      moved = moved && open.TopRow() >= before + page - 1;
    }
    state.SetIterationTime(Median(times));
  }
  state.counters["visible_rows"] = open.VisibleRows();
  state.counters["median_ms"] = Median(times) * 1000;
  state.counters["longest_ms"] = *std::max_element(times.begin(), times.end()) * 1000;
  if (open.VisibleRows() < page) state.SkipWithError("fewer rows show than the window holds");
  if (!moved) state.SkipWithError("Page Down did not scroll a page");
  if (toolkit && !open.EveryFrameDrawn()) state.SkipWithError("the toolkit did not draw every frame");
}

// From the first cell, Tab 1000 times: each move is the key, the editor's chores and the
// frame that shows the editor in its new cell.
void TabThrough(benchmark::State& state, bool toolkit) {
  OpenGrid open;
  if (!open.Open(state, toolkit)) return;
  std::vector<double> medians, longest;
  int32_t lastRow = 0;
  for (auto _ : state) {
    for (int k = 0; k < std::max(1, gRepeats / 5); ++k) {
      open.grid->GoToCell(LongPoint{0, 0});
      OpenGrid::Chores();
      open.Frame(toolkit);
      std::vector<double> moves;
      moves.reserve(kTabMoves);
      for (int n = 0; n < kTabMoves; ++n) {
        if (toolkit) Pump();
        const auto start = Clock::now();
        open.Tab();
        open.Frame(toolkit);
        moves.push_back(Since(start));
      }
      lastRow = open.grid->ActiveCell().v;
      medians.push_back(Median(moves));
      longest.push_back(*std::max_element(moves.begin(), moves.end()));
    }
    state.SetIterationTime(Median(medians) * kTabMoves);
  }
  state.counters["median_move_ms"] = Median(medians) * 1000;
  state.counters["longest_move_ms"] = Median(longest) * 1000;
  state.counters["worst_longest_ms"] = *std::max_element(longest.begin(), longest.end()) * 1000;
  state.counters["rows_walked"] = lastRow;
  // Seven editable cells a row (per is read-only): 1000 moves reach row 142.
  if (lastRow < kTabMoves / 8) state.SkipWithError("Tab did not walk the cells");
  if (toolkit && !open.EveryFrameDrawn()) state.SkipWithError("the toolkit did not draw every frame");
}

// Sorting a column of the grid against ORDER BY over the same values in an SQLite table.
void Sort(benchmark::State& state, int16_t column, const char* sql) {
  OpenGrid open;
  if (!open.Open(state, false)) return;
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  Exec(db, "CREATE TABLE lines (qty REAL, description TEXT)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO lines VALUES (?, ?)", -1, &insert, nullptr);
  for (int32_t i = 0; i < kDefaultMaxLines; ++i) {
    const auto line = LineAt(i);
    sqlite3_bind_double(insert, 1, std::strtod(line[kQtyColumn].c_str(), nullptr));
    sqlite3_bind_text(insert, 2, line[kDescriptionColumn].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &query, nullptr);

  std::vector<double> engine, framed, sqlite;
  bool ordered = true;
  for (auto _ : state) {
    for (int k = 0; k < gRepeats; ++k) {
      open.grid->SetList(MakeLines(kDefaultMaxLines));
      open.Frame(false);
      auto start = Clock::now();
      ordered = open.grid->SortByColumn(column, kSortAscending) && ordered;
      engine.push_back(Since(start));
      open.Frame(false);
      framed.push_back(Since(start));

      start = Clock::now();
      int32_t rows = 0;
      while (sqlite3_step(query) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(query, 0));
        ++rows;
      }
      sqlite3_reset(query);
      sqlite.push_back(Since(start));
      ordered = ordered && rows == kDefaultMaxLines;
    }
    state.SetIterationTime(Median(engine));
  }
  for (int32_t row = 1; row < open.grid->rows && ordered; ++row)
    ordered = open.grid->CompareRows(row - 1, row) <= 0;
  sqlite3_finalize(query);
  sqlite3_close(db);
  state.counters["sort_ms"] = Median(engine) * 1000;
  state.counters["sort_and_frame_ms"] = Median(framed) * 1000;
  state.counters["sqlite_order_by_ms"] = Median(sqlite) * 1000;
  state.counters["ratio"] = Median(sqlite) > 0 ? Median(engine) / Median(sqlite) : 0;
  if (!ordered) state.SkipWithError("the lines were not sorted");
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* repeats = std::getenv("QS_GRID_BENCH_REPEATS")) gRepeats = std::max(1, std::atoi(repeats));
  auto add = [](const char* name, auto run) {
    benchmark::RegisterBenchmark(name, run)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  };
  // The toolkit's cases last: once GTK is installed windows are no longer headless.
  add("GridRedraw40Rows", [](benchmark::State& s) { Redraw(s, false); });
  add("GridPageScroll", [](benchmark::State& s) { PageScroll(s, false); });
  add("GridTab1000Cells", [](benchmark::State& s) { TabThrough(s, false); });
  add("GridSortNumberColumn",
      [](benchmark::State& s) { Sort(s, kQtyColumn, "SELECT qty FROM lines ORDER BY qty"); });
  add("GridSortTextColumn", [](benchmark::State& s) {
    Sort(s, kDescriptionColumn, "SELECT description FROM lines ORDER BY description COLLATE NOCASE");
  });
  add("GridRedraw40RowsGtk", [](benchmark::State& s) { Redraw(s, true); });
  add("GridPageScrollGtk", [](benchmark::State& s) { PageScroll(s, true); });
  add("GridTab1000CellsGtk", [](benchmark::State& s) { TabThrough(s, true); });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
