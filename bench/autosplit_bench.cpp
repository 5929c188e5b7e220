// The auto-allocation rules at size. FindSplit over 10^3 rules (text rules that begin or
// contain, a few formulas, one matching outstanding invoices, by priority) for 10^4
// statement lines, most of which match no rule, so that every rule is tried: the mean and
// the slowest line (the aim: each line within 16 ms), the first apart (it reads the rules,
// parses their formulas and makes the invoice cache); 10^3 lines beside, for the memory. The outstanding-invoice cache made
// over 10^5 posted invoices (the aim: within 1 s) and one look-up in it. Reported too: the
// peak resident memory of the process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "../tests/support/tempfolder.h"
#include "peakmemory.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "model/business/servicerecords.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "receivables/autosplit.h"
#include "schema/schema.h"

namespace {

qs_test::TempFolder& Folder() {
  static qs_test::TempFolder folder{"autosplit-bench"};
  return folder;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void NewDocument(const std::string& name) {
  static bool installed = false;
  if (!installed) {
    ischema(gSchema8);
    InstallSessionHooks();
    installed = true;
  }
  if (DocumentIsOpenHere()) CloseOpenDocument();
  // Without the application no document generation moves: forget the last document's rules.
  ForgetAutoSplitCaches();
  gGlobals.app.useSessionFile = true;
  CreateDocumentFile(Folder().Path(name + ".quillstack"));
}

// Writes `count` new records of the table in one session transaction, each filled by fill.
template <class Record, class Fill>
void AddRecords(int16_t table, int32_t count, Fill fill) {
  StSessionTransaction operation(kTransAddRecord);
  CSelection* selection = CSelection::New(table, "");
  auto* record = new Record;
  record->IRecord(selection);
  Str255 text;
  for (int32_t n = 0; n < count; ++n) {
    record->New();
    fill(*record, n, text);
    record->Write();
  }
  record->Dispose();
  selection->Dispose();
}

void AddRules(int32_t count) {
  AddRecords<CSplit>(kAutoSplitFile, count, [count](CSplit& rule, int32_t n, Str255& text) {
    std::string match = "PAYEE" + std::to_string(n);
    int32_t flags = n % 2 ? CSplit::kContains : 0;
    if (n % 100 == 7) {
      match = "Amount = " + std::to_string(n) + ".13 and PositionInText(NameOrMemo, \"RULE\") > 0";
      flags = CSplit::kFormula;
    }
    if (n == count - 1) {
      match = "#Auto-match with outstanding invoice";
      flags = CSplit::kMatchInvoice;
    }
    StdToP(match, text);
    rule.WSplitMatch(text);
    rule.SetFlags(-1, flags);
    rule.WPriority(int16_t(n == count - 1 ? -1 : n % 50));
    StdToP("6000", text);
    rule.WSplitAcct1(text);
  });
}

void AddInvoices(int32_t count) {
  AddRecords<CTransaction>(kTransactionFile, count, [](CTransaction& trans, int32_t n, Str255& text) {
    StdToP(n % 3 ? "DII" : "CII", text);
    trans.WType(text);
    StdToP("P", text);
    trans.WStatus(text);
    StdToP("INV" + std::to_string(n), text);
    trans.WOurRef(text);
    StdToP("N" + std::to_string(n % 5000), text);
    trans.SetText(kTransNameCode, text);
    trans.WGross(10 + n % 99991);
  });
}

void BM_FindSplitOverRules(benchmark::State& state) {
  const int32_t rules = int32_t(state.range(0)), lines = int32_t(state.range(1));
  NewDocument("rules" + std::to_string(lines));
  AddRules(rules);
  AddInvoices(1000);
  double first = 0, slowest = 0, total = 0;
  int32_t found = 0;
  for (auto _ : state) {
    first = slowest = total = 0;
    found = 0;
    for (int32_t n = 0; n < lines; ++n) {
      tSplitLine line;
      line.kind = n % 2 ? TwoLetterCode("CR") : TwoLetterCode("CP");
      line.memo = "Statement line " + std::to_string(n);
      line.name = n % 10 == 0 ? "payee" + std::to_string(n % rules) : "Someone Else";
      line.ref = std::to_string(n);
      line.amount = 0.37 + n;
      const auto start = std::chrono::steady_clock::now();
      found += FindSplit(line) != nullptr;
      const double seconds = Seconds(start);
      // The first line reads the rules and makes the invoice cache.
      if (n == 0) first = seconds;
      else slowest = std::max(slowest, seconds);
      total += seconds;
    }
  }
  state.counters["lines_found"] = found;
  state.counters["mean_line_ms"] = total / lines * 1000;
  state.counters["first_line_ms"] = first * 1000;
  state.counters["slowest_line_ms"] = slowest * 1000;
  state.counters["peak_MB"] = PeakMegabytes();
  CloseOpenDocument();
}
BENCHMARK(BM_FindSplitOverRules)->Args({1000, 1000})->Args({1000, 10000})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OutstandingInvoiceCache(benchmark::State& state) {
  const int32_t invoices = int32_t(state.range(0));
  NewDocument("invoices");
  AddInvoices(invoices);
  double built = 0, lookup = 0;
  int32_t size = 0, answer = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    GenerateOutstandingInvoiceCache();
    built = Seconds(start);
    size = OutstandingInvoiceCacheSize();
    start = std::chrono::steady_clock::now();
    answer = FindMatchingInvoiceInCache(TwoLetterCode("DI"), "paying INV4 thanks", "", 14);
    lookup = Seconds(start);
  }
  state.counters["cached"] = size;
  state.counters["found"] = answer != 0;
  state.counters["build_s"] = built;
  state.counters["lookup_ms"] = lookup * 1000;
  state.counters["peak_MB"] = PeakMegabytes();
  CloseOpenDocument();
}
BENCHMARK(BM_OutstandingInvoiceCache)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
