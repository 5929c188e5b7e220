// The memo grid and debtor ageing at size:
//
//   - the names window's memo grid over 10^4 memos, a full redraw of its visible rows
//     (headless, into an image surface); the aim is 16 ms;
//   - AgeDebtors over a document of 10^5 debtors, beside SQLite updating the same four
//     buckets of a twin table in one transaction ("vs_sqlite"; the aim is at most 3);
//   - AccumulateAged (the 30-day method) over 10^6 transactions, beside SQLite's CASE
//     bucketing of the same rows ("vs_sqlite"; the aim is at most 2).
//
// Reported too: the peak resident memory. The document is made once in the data folder
// (QS_AGEING_BENCH_DATA, default ./ageing-bench-data).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "formc/formsource.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/window.h"
#include "lists/grid/edlist.h"
#include "model/business/names.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "peakmemory.h"
#include "platform/nativeview.h"
#include "receivables/ageing/accumulateaged.h"
#include "receivables/names/contacteditlist.h"
#include "trnform_support.h"
#include "twin_support.h"

namespace {

using Clock = std::chrono::steady_clock;
// The debtor count is baked into the saved document: OpenDebtorBook only builds the file when it
// is absent, so after a change to kDebtors or DebtorAmount the old file must be deleted, or the
// document and the SQLite twin will hold different rows.
constexpr int32_t kMemos = 10000, kDebtors = 100000, kTransactions = 1000000;
std::string gDataFolder = "ageing-bench-data";

using bench_twin::Median;
double Since(Clock::time_point start) { return bench_twin::Seconds(start); }

// ---- The memo grid -----------------------------------------------------------------------

constexpr int16_t kMemoForm = 164;
// The form number in this text has to equal kMemoForm, the number BM_MemoGridRedraw passes to
// IForm.
constexpr const char* kMemoFormSource =
    "form 164 name=\"memobench\" title=\"Memos\" rect=40,40,680,760 kind=document "
    "flags=closebox,resizable,front placement=0\n"
    "item 1 list rect=12,12,628,700 flags=enabled,visible hsize=stretch vsize=stretch name=\"memos\"\n";

// Compiles the source on the first call and hands back the same table afterwards. The table points
// into the static form's bytes and file name, so both must live equally long. A zero entry closes
// the table. After a failed compile the table stays empty, so the result is null and the next call
// tries again.
const BuiltInFormTemplate* MemoFormTable() {
  static CompiledForm form;
  static std::vector<BuiltInFormTemplate> table;
  if (table.empty()) {
    FormSourceError error;
    if (!CompileFormSource("164-memobench.txt", kMemoFormSource, &form, &error)) {
      std::fprintf(stderr, "%s\n", error.Text().c_str());
      return nullptr;
    }
    table.push_back({form.number, form.bytes.data(), form.bytes.size(), form.file.c_str()});
    table.push_back({0, nullptr, 0, nullptr});
  }
  return table.data();
}

class MemoBenchForm : public CForm {
 public:
  // BM_MemoGridRedraw casts the list's grid to CContactEditList without a check, so the pane made
  // here must be of that type.
  CPane* MakeListPane(int16_t, int16_t) override { return new CContactEditList; }
  // The outcome is kept in built because Setup returns nothing; the benchmark reads it once IForm
  // has returned.
  void Setup(CObject*) override {
    edList = new CEdList;
    built = edList->IEdList(this, CContactEditList::kColumnList, 1, false, 0);
  }
  CEdList* edList = nullptr;
  bool built = false;
};

void BM_MemoGridRedraw(benchmark::State& state) {
  trnform_bench::SetUpProgram();
  // The global template table is swapped only while the form opens, and put back before the result
  // is tested, so the early return also leaves the program's own table in place.
  const BuiltInFormTemplate* saved = gFormTemplateTable;
  gFormTemplateTable = MemoFormTable();
  auto* form = new MemoBenchForm;
  const bool opened = gFormTemplateTable && form->IForm(kMemoForm, nullptr, nullptr) && form->built;
  gFormTemplateTable = saved;
  if (!opened) return state.SkipWithError("the memo form did not open");
  auto* memos = new CList;
  memos->IList();
  for (int32_t n = 0; n < kMemos; ++n) {
    auto* memo = new CMemoRecord;
    memo->IRecord(nullptr);
    // Dates count in seconds, so each memo falls one hour after the one before: memo 24 is dated 2
    // January 2020.
    memo->SetDate(6, MakeDate(1, 1, 2020) + tDate(n) * 3600);
    // Memos 0, 3, 6 and so on get a second date; the others get zero, so the redraw meets both
    // filled and empty dates.
    memo->SetDate(7, n % 3 ? 0 : MakeDate(1, 1, 2027));
    Str255 text;
    StdToP("Called about invoice " + std::to_string(n) + "; promised payment by Friday", text);
    memo->Stash(9, text);
    memos->Append(memo);
  }
  auto* grid = static_cast<CContactEditList*>(form->edList->grid);
  grid->SetList(memos);
  platform::NativeWindow* native = form->window->nativeWindow;
  // One untimed render first, so that work done only on the first draw stays out of the samples.
  // The caller owns the returned surface and must destroy it.
  cairo_surface_destroy(native->RenderContent());
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    form->edList->Refresh();
    cairo_surface_destroy(native->RenderContent());
    times.push_back(Since(start));
    // The benchmark is registered with UseManualTime, so this value is what gets reported, not the
    // loop's own elapsed time.
    state.SetIterationTime(times.back());
  }
  state.counters["rows"] = grid->rows;
  state.counters["visible_rows"] = double(form->edList->scroll->height / grid->LineHeight());
  state.counters["median_ms"] = Median(times) * 1000;
  state.counters["peak_MB"] = PeakMegabytes();
  // The form is closed and the pending chores are run before the memos go, because the grid was
  // given this same list.
  form->Close(false);
  gApplication->PerformUrgentChores();
  memos->DisposeAll();
}
BENCHMARK(BM_MemoGridRedraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// ---- Ageing 10^5 debtors -----------------------------------------------------------------

double DebtorAmount(int32_t n, int bucket) { return double((n * 7 + bucket * 13) % 5000) / 4; }

// Opens the document once per process; later calls return at once. A failure leaves the flag
// false, so the next caller tries again.
bool OpenDebtorBook() {
  static bool open = false;
  if (open) return true;
  mkdir(gDataFolder.c_str(), 0700);
  const std::string path = gDataFolder + "/Ageing.quillstack";
  gGlobals.app.useSessionFile = false;
  if (!std::filesystem::exists(path)) {
    // The document is built under a partial name and renamed only after it has been saved and
    // closed. An interrupted run therefore never leaves a half-filled file under the final name,
    // and its remains are removed here.
    const std::string partial = gDataFolder + "/Ageing-partial.quillstack";
    std::filesystem::remove(partial);
    if (CreateDocumentFile(partial) != noErr) return false;
    CSelection* names = CSelection::New(kNameFile, "debtors");
    names->ClearSelection();
    auto* name = new CName;
    name->IRecord(names);
    {
      // The inner braces end this transaction before the record and selection are disposed and the
      // document is saved.
      StSessionTransaction adding(3);
      for (int32_t n = 0; n < kDebtors; ++n) {
        name->New();
        Str255 text;
        StdToP("DB" + std::to_string(n), text);
        name->WCode(text);
        name->WCustType(CName::kHasBalance);
        // Buckets run from 0, the oldest, to 3, the current one. Debtor 1000 gets 500, 503.25,
        // 506.5 and 509.75; quarters are exact in a double, so adding them brings no rounding.
        name->WDBal90(DebtorAmount(n, 0));
        name->WDBal60(DebtorAmount(n, 1));
        name->WDBal30(DebtorAmount(n, 2));
        name->WDCurrent(DebtorAmount(n, 3));
        name->Write();
      }
    }
    name->Dispose();
    names->Dispose();
    if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return false;
    std::filesystem::rename(partial, path);
  }
  if (OpenDocumentFile(path) != noErr) return false;
  open = true;
  return true;
}

// Builds the twin table in memory from the same DebtorAmount figures. The BEGIN after CREATE TABLE
// and the later COMMIT wrap all the inserts in one transaction, sparing a commit per row. The
// caller closes the database.
sqlite3* SqliteDebtors() {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db,
               "CREATE TABLE names(code TEXT PRIMARY KEY, custtype INTEGER, d90 REAL, d60 REAL, d30 REAL, "
               "dcur REAL, dbal REAL); BEGIN",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO names VALUES(?, 2, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
  for (int32_t n = 0; n < kDebtors; ++n) {
    const std::string code = "DB" + std::to_string(n);
    sqlite3_bind_text(insert, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    double total = 0;
    // Parameters 2 to 5 take buckets 0 to 3, matching the column order d90, d60, d30, dcur;
    // parameter 6 is their sum.
    for (int b = 0; b < 4; ++b) {
      sqlite3_bind_double(insert, 2 + b, DebtorAmount(n, b));
      total += DebtorAmount(n, b);
    }
    sqlite3_bind_double(insert, 6, total);
    sqlite3_step(insert);
    // A stepped statement must be reset before new values can be bound to it.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return db;
}

void BM_AgeDebtors(benchmark::State& state) {
  trnform_bench::SetUpProgram();
  if (!OpenDebtorBook()) return state.SkipWithError("the document could not be made or opened");
  sqlite3* db = SqliteDebtors();
  std::vector<double> ours, theirs;
  bool aged = true;
  for (auto _ : state) {
    auto start = Clock::now();
    // The call stands before the && so that it runs in every iteration, even after an earlier one
    // has failed.
    aged = AgeDebtors(0) && aged;
    ours.push_back(Since(start));
    start = Clock::now();
    // SQL reads the old values throughout a SET list, so the order of assignments does not matter.
    // Debtor 0 goes from 0, 3.25, 6.5, 9.75 to 3.25, 6.5, 9.75, 0. Rounds build on each other:
    // from the third on, the whole balance sits in d90, yet every row is still updated.
    sqlite3_exec(db,
                 "BEGIN; UPDATE names SET d90 = d90 + d60, d60 = d30, d30 = dcur, dcur = 0, "
                 "dbal = d90 + d60 + d30 + dcur WHERE custtype = 2; COMMIT",
                 nullptr, nullptr, nullptr);
    theirs.push_back(Since(start));
    state.SetIterationTime(ours.back());
  }
  sqlite3_close(db);
  state.counters["debtors"] = kDebtors;
  state.counters["aged"] = aged;
  state.counters["ms"] = Median(ours) * 1000;
  state.counters["sqlite_ms"] = Median(theirs) * 1000;
  state.counters["vs_sqlite"] = Median(theirs) > 0 ? Median(ours) / Median(theirs) : 0;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_AgeDebtors)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- Bucketing 10^6 transactions ---------------------------------------------------------

tDate TransactionDate(int32_t n) { return MakeDate(1, 1, 2024) + tDate((uint32_t(n) * 2654435761u) % (400 * 86400)); }
// Whole amounts from 10 to 1006, so a million of them add up exactly in a double.
double TransactionGross(int32_t n) { return 10 + n % 997; }

void BM_AccumulateAged(benchmark::State& state) {
  trnform_bench::SetUpProgram();
  // A pool of transaction records the loop runs through, as a report reads one at a time.
  constexpr int32_t kPool = 4096;
  std::vector<CTransaction*> pool;
  for (int32_t n = 0; n < kPool; ++n) {
    auto* t = new CTransaction;
    t->IRecord(nullptr);
    pool.push_back(t);
  }
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE trans(transdate INTEGER, gross REAL); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO trans VALUES(?, ?)", -1, &insert, nullptr);
  for (int32_t n = 0; n < kTransactions; ++n) {
    // TransactionDate scatters the rows over 400 days from 1 January 2024 by a multiplicative
    // hash, the same on every run: row 1 lands 27,875,761 seconds in, about 322 days.
    sqlite3_bind_int64(insert, 1, TransactionDate(n));
    sqlite3_bind_double(insert, 2, TransactionGross(n));
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  gPrintNamesDate = MakeDate(1, 2, 2025);
  // The unit is 30 days in seconds. Counting back from 1 February 2025, the limits are 2 January
  // 2025, 3 December 2024 and 3 November 2024.
  const int64_t d = gPrintNamesDate, unit = 2592000;
  // Each limit belongs to the newer bucket (>= against <), so every row is counted exactly once.
  // The newest bucket has no upper limit and also takes the rows dated after 1 February.
  const std::string query =
      "SELECT SUM(CASE WHEN transdate >= " + std::to_string(d - unit) + " THEN gross ELSE 0 END), " +
      "SUM(CASE WHEN transdate < " + std::to_string(d - unit) + " AND transdate >= " + std::to_string(d - 2 * unit) +
      " THEN gross ELSE 0 END), SUM(CASE WHEN transdate < " + std::to_string(d - 2 * unit) +
      " AND transdate >= " + std::to_string(d - 3 * unit) + " THEN gross ELSE 0 END), SUM(CASE WHEN transdate < " +
      std::to_string(d - 3 * unit) + " THEN gross ELSE 0 END) FROM trans";
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, query.c_str(), -1, &select, nullptr);
  std::vector<double> ours, theirs;
  double ourTotals[4] = {}, theirTotals[4] = {};
  for (auto _ : state) {
    auto start = Clock::now();
    double totals[4] = {};
    for (int32_t n = 0; n < kTransactions; ++n) {
      // Row 4096 reuses record 0, so the date must be written anew before each call.
      CTransaction* t = pool[size_t(n % kPool)];
      t->WTransDate(TransactionDate(n));
      // Fresh buckets for each row mean that the returned one holds this row's amount alone when
      // it is added to the totals.
      double buckets[4] = {};
      const int16_t bucket = AccumulateAged(kAgeByMonth, buckets, *t, TransactionGross(n));
      totals[bucket] += buckets[bucket];
    }
    ours.push_back(Since(start));
    std::copy(totals, totals + 4, ourTotals);
    start = Clock::now();
    // The query lists the newest bucket first while AccumulateAged numbers it last, so the columns
    // are stored in reverse: column 0 goes to total 3.
    if (sqlite3_step(select) == SQLITE_ROW)
      for (int b = 0; b < 4; ++b) theirTotals[3 - b] = sqlite3_column_double(select, b);
    sqlite3_reset(select);
    theirs.push_back(Since(start));
    state.SetIterationTime(ours.back());
  }
  // The statement must be finalized first, as sqlite3_close refuses to close a database that still
  // has one.
  sqlite3_finalize(select);
  sqlite3_close(db);
  for (CTransaction* t : pool) t->Dispose();
  bool same = true;
  // Compares the last iteration's totals bucket by bucket, so a speed figure can be read beside
  // proof that both sides did the same bucketing.
  for (int b = 0; b < 4; ++b) same = same && std::abs(ourTotals[b] - theirTotals[b]) < 0.01;
  state.counters["same_totals"] = same;
  state.counters["ms"] = Median(ours) * 1000;
  state.counters["sqlite_ms"] = Median(theirs) * 1000;
  state.counters["vs_sqlite"] = Median(theirs) > 0 ? Median(ours) / Median(theirs) : 0;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_AccumulateAged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  return trnform_bench::RunBenchmarks(argc, argv, "QS_AGEING_BENCH_DATA", &gDataFolder);
}
