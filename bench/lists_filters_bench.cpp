// A saved filter chosen in a names list beside its WHERE in SQLite: the filter's formula is
// looked up by name and run over every name (the list's tab search), against the same
// condition as a query over a twin table with an index on the code. Documents of 10^5 and
// 10^6 names are made once beside the bench in the build folder and reused.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "lists/filters/filters.h"
#include "lists/search/dosearch.h"
#include "model/records/record.h"
#include "schema/schema.h"

namespace {

constexpr int16_t kCodeField = 4;

std::string FilterBenchPath(int64_t n, const char* extension) {
  return (std::filesystem::path(QS_BENCH_DATA_DIR) / ("qs-filters-bench-" + std::to_string(n) + extension)).string();
}

// One name in ten has a code starting "WID".
std::string FilterBenchCode(int64_t i) {
  char code[16];
  std::snprintf(code, sizeof code, "%s%07lld", i % 10 == 0 ? "WID" : "NAM", static_cast<long long>(i));
  return code;
}

bool MakeFilterBenchDocument(int64_t n) {
  const std::string path = FilterBenchPath(n, ".qsd");
  if (std::filesystem::exists(path) && std::filesystem::exists(FilterBenchPath(n, ".sqlite"))) return true;
  std::filesystem::remove(path);
  std::filesystem::remove(FilterBenchPath(n, ".sqlite"));
  if (CreateDocumentFile(path) != noErr) return false;
  {
    CSelection* names = CSelection::New(kNameFile, "");
    CRecord* name = MakeNativeRecord(kNameFile);
    name->IRecord(names);
    StSessionTransaction adding(3);
    for (int64_t i = 0; i < n; ++i) {
      name->New();
      name->SetText(kCodeField, std::string_view(FilterBenchCode(i)));
      name->Write();
    }
    name->Dispose();
  }
  CSelection* filters = CSelection::New(kFilterFile, "");
  CRecord* filter = MakeNativeRecord(kFilterFile);
  filter->IRecord(filters);
  filter->New();
  Str255 title, formula;
  StdToP("Widgets", title);
  StdToP("Code = `WID@`", formula);
  WriteFilterDefinition(filter, kNameFile, kAnyTab, kAnyTab, title, formula);
  filter->Dispose();
  if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return false;

  // The twin is written under another name and renamed when whole: its presence marks a
  // finished pair.
  const std::string twin = FilterBenchPath(n, ".sqlite"), partial = twin + ".part";
  std::filesystem::remove(partial);
  sqlite3* db = nullptr;
  if (sqlite3_open(partial.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, "CREATE TABLE names (code TEXT); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO names (code) VALUES (?)", -1, &insert, nullptr);
  for (int64_t i = 0; i < n; ++i) {
    const std::string code = FilterBenchCode(i);
    sqlite3_bind_text(insert, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT; CREATE INDEX names_code ON names (code COLLATE NOCASE)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::filesystem::rename(partial, twin);
  return true;
}

void BM_SavedFilter(benchmark::State& state) {
  const int64_t n = state.range(0);
  ischema(gSchema8);
  InstallSessionHooks();
  InstallSearchEngine();
  gGlobals.app.useSessionFile = true;
  if (!MakeFilterBenchDocument(n) || ::OpenDocumentFile(FilterBenchPath(n, ".qsd")) != noErr) {
    state.SkipWithError("no document");
    return;
  }
  CSelection* shown = CSelection::New(kNameFile, "");
  int32_t found = 0;
  for (auto _ : state) {
    // The list's tab search with the chosen filter: every name, then the filter's formula.
    shown->AllRecords();
    Str255 name, formula;
    StdToP("Widgets", name);
    LookupFilterFunction(kNameFile, 0, 0, name, formula);
    DoSearch(formula, shown, false, true, nullptr, true);
    found = shown->RecordsInSelection();
  }
  state.counters["found"] = found;
  shown->Dispose();
  DisposeSearchCache();
  CloseOpenDocument();
}
BENCHMARK(BM_SavedFilter)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SavedFilterSQLiteWhere(benchmark::State& state) {
  const int64_t n = state.range(0);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(FilterBenchPath(n, ".sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("no twin");
    return;
  }
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid FROM names WHERE code LIKE 'WID%'", -1, &query, nullptr);
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int64(query, 0));
      ++found;
    }
    sqlite3_reset(query);
  }
  state.counters["found"] = double(found);
  sqlite3_finalize(query);
  sqlite3_close(db);
}
BENCHMARK(BM_SavedFilterSQLiteWhere)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
