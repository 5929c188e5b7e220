// The entry aids beside SQLite over the same lines: building the names' completion cache
// (time, and the process's peak memory), one keystroke's matching in the floater, and an
// exact code lookup as a code check makes it; a record form's look for its record's notes;
// and the entry history built from 1000 transactions. Documents of 10^5 and 10^6 names (a
// note on every tenth) are made once beside the bench in the build folder and reused, with
// their SQLite twins.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/forms/form.h"
#include "lists/complete/autocomplete.h"
#include "lists/notes/stickynote.h"
#include "model/records/record.h"
#include "model/records/sticky.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"

namespace {

constexpr int16_t kCodeField = 4, kNameField = 5;
constexpr int64_t kNotedEvery = 10;
const char* const kWords[] = {"Smith", "Jones", "Taylor", "Brown", "Williams", "Wilson", "Johnson", "Davies",
                              "Robinson", "Wright", "Thompson", "Evans", "Walker", "White", "Roberts", "Green"};

std::string EntryBenchPath(int64_t n, const char* extension) {
  return (std::filesystem::path(QS_BENCH_DATA_DIR) / ("qs-entryaids-bench-2-" + std::to_string(n) + extension))
      .string();
}

std::string EntryBenchCode(int64_t i) {
  char code[16];
  std::snprintf(code, sizeof code, "N%07lld", static_cast<long long>(i));
  return code;
}

// Two words of the sixteen and the number: a typed word matches an eighth of the names.
std::string EntryBenchName(int64_t i) {
  return std::string(kWords[i % 16]) + " " + kWords[(i / 16) % 16] + " Trading " + std::to_string(i);
}

bool MakeEntryBenchDocument(int64_t n) {
  const std::string path = EntryBenchPath(n, ".qsd"), twin = EntryBenchPath(n, ".sqlite");
  if (std::filesystem::exists(path) && std::filesystem::exists(twin)) return true;
  std::filesystem::remove(path);
  std::filesystem::remove(twin);
  if (CreateDocumentFile(path) != noErr) return false;
  {
    CSelection* names = CSelection::New(kNameFile, "");
    CRecord* name = MakeNativeRecord(kNameFile);
    name->IRecord(names);
    StSessionTransaction adding(3);
    for (int64_t i = 0; i < n; ++i) {
      name->New();
      name->SetText(kCodeField, std::string_view(EntryBenchCode(i)));
      name->SetText(kNameField, std::string_view(EntryBenchName(i)));
      name->SetShort(22, int16_t(i % 3));
      name->Write();
    }
    name->Dispose();
  }
  {
    // The history's transactions: a description, a To/For text and two lines each.
    CSelection* transactions = CSelection::New(kTransactionFile, "");
    auto* transaction = new CTransaction;
    transaction->IRecord(transactions);
    StSessionTransaction adding(3);
    for (int i = 0; i < 1200; ++i) {
      transaction->New();
      Str255 p;
      StdToP(i % 3 ? "DI" : "CP", p);
      transaction->WType(p);
      StdToP("Supplies for " + std::string(kWords[i % 16]) + " job " + std::to_string(i % 400), p);
      transaction->WDescription(p);
      transaction->Write();
    }
    transaction->Dispose();
  }
  {
    // A note on every tenth name.
    CSelection* notes = CSelection::New(kStickiesFile, "");
    auto* note = new CSticky;
    note->IRecord(notes);
    StSessionTransaction adding(3);
    for (int64_t i = 0; i < n; i += kNotedEvery) {
      note->New();
      note->SetShort(CSticky::kFileNumField, kNameFile);
      note->SetLong(CSticky::kOwnerSeqField, int32_t(i));
      note->SetText(CSticky::kMessageField, std::string_view("Call before delivering"));
      note->Write();
    }
    note->Dispose();
  }
  if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return false;

  const std::string partial = twin + ".part";
  std::filesystem::remove(partial);
  sqlite3* db = nullptr;
  if (sqlite3_open(partial.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, "CREATE TABLE names (code TEXT, name TEXT); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO names (code, name) VALUES (?, ?)", -1, &insert, nullptr);
  for (int64_t i = 0; i < n; ++i) {
    const std::string code = EntryBenchCode(i), name = EntryBenchName(i);
    sqlite3_bind_text(insert, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "CREATE TABLE notes (file INTEGER, owner INTEGER, message TEXT)", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO notes (file, owner, message) VALUES (?, ?, 'Call before delivering')", -1,
                     &insert, nullptr);
  for (int64_t i = 0; i < n; i += kNotedEvery) {
    sqlite3_bind_int(insert, 1, kNameFile);
    sqlite3_bind_int64(insert, 2, i);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT; CREATE INDEX names_code ON names (code); CREATE INDEX notes_owner ON notes (file, owner)",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::filesystem::rename(partial, twin);
  return true;
}

// Skips the bench with the reason unless what it needs is there.
bool Ready(benchmark::State& state, bool there, const char* missing) {
  if (!there) state.SkipWithError(missing);
  return there;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// The document open, with an application for the floater's director.
struct EntryBenchDocument {
  explicit EntryBenchDocument(int64_t n) {
    ischema(gSchema8);
    InstallSessionHooks();
    gGlobals.app.useSessionFile = true;
    gGlobals.app.autoComplete = true;
    InstallAutoCompletionCaches();
    if (!gApplication) {
      auto* app = new CApplication;
      app->IApplication();
      gApplication = app;
    }
    open = MakeEntryBenchDocument(n) && ::OpenDocumentFile(EntryBenchPath(n, ".qsd")) == noErr;
  }
  ~EntryBenchDocument() {
    KillAutoCompletionFloater();
    InvalidateAllAutoCompleteCaches();
    if (open) CloseOpenDocument();
  }
  bool open = false;
};

struct Twin {
  explicit Twin(int64_t n) {
    if (sqlite3_open_v2(EntryBenchPath(n, ".sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      db = nullptr;
    }
  }
  ~Twin() {
    if (db) sqlite3_close(db);
  }
  sqlite3* db = nullptr;
};

void BM_CacheBuild(benchmark::State& state) {
  EntryBenchDocument document(state.range(0));
  if (!Ready(state, document.open, "no document")) return;
  size_t bytes = 0;
  for (auto _ : state) {
    InvalidateAllAutoCompleteCaches();
    bytes = GetAutoCompleteCache(kNameFile).size();
  }
  state.counters["cache_MB"] = double(bytes) / 1e6;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_CacheBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same lines read out of SQLite into one text.
void BM_CacheBuildSQLite(benchmark::State& state) {
  Twin twin(state.range(0));
  if (!Ready(state, twin.db != nullptr, "no twin")) return;
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(twin.db, "SELECT code, name FROM names", -1, &query, nullptr);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string lines;
    while (sqlite3_step(query) == SQLITE_ROW) {
      lines += ' ';
      lines += reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
      lines += "\t ";
      lines += reinterpret_cast<const char*>(sqlite3_column_text(query, 1));
      lines += "\vC=NN\vS=NN\n";
    }
    sqlite3_reset(query);
    bytes = lines.size();
    benchmark::DoNotOptimize(lines.data());
  }
  sqlite3_finalize(query);
  state.counters["cache_MB"] = double(bytes) / 1e6;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_CacheBuildSQLite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One keystroke: the floater's matches of a word that begins no name (the whole cache is
// searched) and of one that begins a name's second word (21 lines found early).
void BM_KeystrokeMatch(benchmark::State& state) {
  EntryBenchDocument document(state.range(0));
  if (!Ready(state, document.open, "no document")) return;
  InstantiateAutoCompletionFloater(nullptr, kNameFile, "C=Y");
  CAutoComplete* matcher = TheAutoComplete();
  Str255 rare, common;
  StdToP("Zebra", rare);
  StdToP("Jon", common);
  for (auto _ : state) {
    matcher->UpdateMatches(rare);
    matcher->UpdateMatches(common);
  }
}
BENCHMARK(BM_KeystrokeMatch)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_KeystrokeMatchSQLiteInstr(benchmark::State& state) {
  Twin twin(state.range(0));
  if (!Ready(state, twin.db != nullptr, "no twin")) return;
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(twin.db,
                     "SELECT code, name FROM names WHERE instr(lower(' ' || code || ' ' || name), ?) > 0 LIMIT 21",
                     -1, &query, nullptr);
  int64_t found = 0;
  for (auto _ : state) {
    for (const char* word : {" zebra", " jon"}) {
      sqlite3_bind_text(query, 1, word, -1, SQLITE_STATIC);
      while (sqlite3_step(query) == SQLITE_ROW) ++found;
      sqlite3_reset(query);
    }
  }
  benchmark::DoNotOptimize(found);
  sqlite3_finalize(query);
}
BENCHMARK(BM_KeystrokeMatchSQLiteInstr)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A code check's exact search (Code = the typed code) beside SQLite's indexed lookup.
void BM_ExactCode(benchmark::State& state) {
  const int64_t n = state.range(0);
  EntryBenchDocument document(n);
  if (!Ready(state, document.open, "no document")) return;
  CSelection* names = CSelection::New(kNameFile, "");
  int64_t i = 0;
  int32_t found = 0;
  for (auto _ : state) {
    Str255 code;
    StdToP(EntryBenchCode((i++ * 7919) % n), code);
    names->Search(kSearchNew, kCodeField, kRelEqual, code);
    found += names->RecordsInSelection();
  }
  state.counters["found"] = double(found) / double(state.iterations());
  names->Dispose();
}
BENCHMARK(BM_ExactCode)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_ExactCodeSQLite(benchmark::State& state) {
  const int64_t n = state.range(0);
  Twin twin(n);
  if (!Ready(state, twin.db != nullptr, "no twin")) return;
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(twin.db, "SELECT rowid FROM names WHERE code = ?", -1, &query, nullptr);
  int64_t i = 0, found = 0;
  for (auto _ : state) {
    const std::string code = EntryBenchCode((i++ * 7919) % n);
    sqlite3_bind_text(query, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(query) == SQLITE_ROW) ++found;
    sqlite3_reset(query);
  }
  state.counters["found"] = double(found) / double(state.iterations());
  sqlite3_finalize(query);
}
BENCHMARK(BM_ExactCodeSQLite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// A record form opened on a name without notes looks for them (the common case: the notes
// window opens for the few that have some), beside SQLite's indexed lookup of the same.
void BM_CheckForNotes(benchmark::State& state) {
  const int64_t n = state.range(0);
  EntryBenchDocument document(n);
  if (!Ready(state, document.open, "no document")) return;
  auto* form = new CForm;  // never opened: no note is found (kept: a form goes with its window)
  int64_t i = 0;
  for (auto _ : state) {
    const int64_t owner = ((i++ * 7919) % n) | 1;  // odd: never a tenth
    CheckForNotes(form, kNameFile, int(owner), 0, 0);
  }
  state.counters["windows"] = form->stickyNote != nullptr;
}
BENCHMARK(BM_CheckForNotes)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_CheckForNotesSQLite(benchmark::State& state) {
  const int64_t n = state.range(0);
  Twin twin(n);
  if (!Ready(state, twin.db != nullptr, "no twin")) return;
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(twin.db, "SELECT rowid, message FROM notes WHERE file = ? AND owner = ? ORDER BY rowid", -1,
                     &query, nullptr);
  int64_t i = 0, found = 0;
  for (auto _ : state) {
    const int64_t owner = ((i++ * 7919) % n) | 1;
    sqlite3_bind_int(query, 1, kNameFile);
    sqlite3_bind_int64(query, 2, owner);
    while (sqlite3_step(query) == SQLITE_ROW) ++found;
    sqlite3_reset(query);
  }
  state.counters["found"] = double(found);
  sqlite3_finalize(query);
}
BENCHMARK(BM_CheckForNotesSQLite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The three history caches from the newest 1000 of 1200 transactions.
void BM_HistoryBuild(benchmark::State& state) {
  EntryBenchDocument document(100000);
  if (!Ready(state, document.open, "no document")) return;
  size_t bytes = 0;
  for (auto _ : state) {
    InvalidateAllAutoCompleteCaches();
    bytes = GetHistoryCache(kHistoryDescriptions).size();
  }
  state.counters["descriptions_KB"] = double(bytes) / 1e3;
}
BENCHMARK(BM_HistoryBuild)->Unit(benchmark::kMillisecond);

}  // namespace
