// Posting at size: a generated book of 10^4 or 10^5 unposted transactions of 3 or 10 lines
// (names with receipts paying their invoices through Payments records, stock kept by
// location, a counted product and jobs on the invoice lines) posted through the engine as
// the program posts a selection, in 200 ms batches, with the session journal on and off.
// Reported: transactions posted per second, the journal's flushes per run, and the peak
// resident memory of the process with the run's own growth. The book is made once per size, its journal off, and each
// run posts a fresh copy of it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "../tests/support/tempfolder.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "posting/bookgenerator.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace {

qs_test::TempFolder& Folder() {
  static qs_test::TempFolder folder{"posting-bench"};
  return folder;
}

// The closed document holding the book of that size; empty when it could not be made.
std::string BookDocument(int32_t transactions, int32_t lines) {
  static std::map<std::pair<int32_t, int32_t>, std::string> made;
  auto found = made.find({transactions, lines});
  if (found != made.end()) return found->second;
  const std::string path =
      Folder().Path("Book-" + std::to_string(transactions) + "x" + std::to_string(lines) + ".quillstack");
  gGlobals.app.useSessionFile = false;
  if (CreateDocumentFile(path) != noErr) return {};
  gPeriods.Data()->OpenCount = 15;
  CSession::WriteGlobals(kPeriodsArea);
  qs_test::BookOptions options;
  options.transactions = transactions;
  options.linesPerTransaction = lines;
  options.names = 50;
  options.products = 20;
  options.jobs = 10;
  options.payments = true;
  qs_test::GenerateBook(options);
  if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return {};
  return made[{transactions, lines}] = path;
}

// The process's resident memory now (VmRSS) or at its peak since the last reset (VmHWM),
// in megabytes.
double Megabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024;
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Arguments: transactions, lines per transaction, journal (1 on, 0 off).
void BM_PostBook(benchmark::State& state) {
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  const int32_t transactions = int32_t(state.range(0));
  const std::string pristine = BookDocument(transactions, int32_t(state.range(1)));
  if (pristine.empty()) {
    state.SkipWithError("the book could not be made");
    return;
  }
  const std::string path = Folder().Path("Run.quillstack");
  // The peak is the process's, with what the book's making and earlier runs left resident;
  // growth is how far the run took it beyond what was resident when it began.
  double flushes = 0, peak = 0, growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& entry : std::filesystem::directory_iterator(Folder().Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
    gGlobals.app.useSessionFile = state.range(2) != 0;
    if (OpenDocumentFile(path) != noErr) {
      state.SkipWithError("the book could not be opened");
      return;
    }
    CSelection* selection = CSelection::New(kTransactionFile, "");
    selection->AllRecords();
    const uint32_t flushesBefore = gSession ? gSession->FlushCount() : 0;
    ResetPeak();
    const double resident = Megabytes("VmRSS:");
    state.ResumeTiming();

    const bool all = PostTransactions(selection, 0, -1);

    state.PauseTiming();
    peak = std::max(peak, Megabytes("VmHWM:"));
    growth = std::max(growth, Megabytes("VmHWM:") - resident);
    flushes += double((gSession ? gSession->FlushCount() : 0) - flushesBefore);
    selection->Dispose();
    if (CloseOpenDocument() != noErr || !all) {
      state.SkipWithError(all ? "the document could not be closed" : "not every transaction was posted");
      return;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * transactions);
  state.counters["flushes"] = benchmark::Counter(flushes / double(state.iterations()));
  state.counters["peak_MB"] = peak;
  state.counters["growth_MB"] = growth;
}
BENCHMARK(BM_PostBook)
    ->ArgNames({"transactions", "lines", "journal"})
    ->ArgsProduct({{10000}, {3, 10}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_PostBook)
    ->ArgNames({"transactions", "lines", "journal"})
    ->ArgsProduct({{100000}, {3, 10}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
