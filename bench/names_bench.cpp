// The names window at size: a book of 10^5 transactions over 10^3 names, the window opened
// on all the names and stepped through them with Next (the record read, its people and
// memos, its transactions' list and every field filled; the aim is 50 ms a step). Reported
// too: the peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/selection.h"
#include "peakmemory.h"
#include "posting/bookgenerator.h"
#include "receivables/names/nameform.h"
#include "receivables/receivables.h"
#include "schema/schema.h"
#include "trnform_support.h"

namespace {

constexpr int32_t kTransactions = 100000, kNames = 1000;
std::string gNamesDataFolder = "names-bench-data";

bool OpenNamesBook() {
  static bool open = false;
  if (open) return true;
  mkdir(gNamesDataFolder.c_str(), 0700);
  const std::string path = gNamesDataFolder + "/Names.quillstack";
  gGlobals.app.useSessionFile = false;
  if (!std::filesystem::exists(path)) {
    const std::string partial = gNamesDataFolder + "/Names-partial.quillstack";
    std::filesystem::remove(partial);
    if (CreateDocumentFile(partial) != noErr) return false;
    qs_test::BookOptions options;
    options.transactions = kTransactions;
    options.names = kNames;
    qs_test::GenerateBook(options);
    if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return false;
    std::filesystem::rename(partial, path);
  }
  if (OpenDocumentFile(path) != noErr) return false;
  open = true;
  return true;
}

// The window on every name, from the first.
CNameForm* OpenOnAllNames() {
  CSelection* names = CSelection::New(kNameFile, "every name");
  names->AllRecords();
  names->FirstRecord();
  auto* form = new CNameForm;
  if (!form->IForm(CNameForm::kForm, names, nullptr)) return nullptr;
  return form;
}

void BM_NamesWindowNext(benchmark::State& state) {
  trnform_bench::SetUpProgram();
  static bool hooks = false;
  if (!hooks) InstallReceivablesHooks();
  hooks = true;
  if (!OpenNamesBook()) {
    state.SkipWithError("the document could not be made or opened");
    return;
  }
  CNameForm* form = OpenOnAllNames();
  if (!form) {
    state.SkipWithError("the names window did not open");
    return;
  }
  // The aim is for every step, not the mean: the slowest is reported too, in the clock's
  // time and in the thread's own processor time (a loaded machine stretches the first).
  const auto cpuMilliseconds = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
  };
  double slowest = 0, slowestCpu = 0;
  for (auto _ : state) {
    if (form->selection->IsLastRecord()) {
      state.PauseTiming();
      form->Dispose();
      form = OpenOnAllNames();
      state.ResumeTiming();
      if (!form) break;
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuMilliseconds();
    form->ItemHit(CNameForm::kNext);
    slowestCpu = std::max(slowestCpu, cpuMilliseconds() - cpuStart);
    slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  if (form) form->Dispose();
  state.counters["slowest_ms"] = slowest;
  state.counters["slowest_cpu_ms"] = slowestCpu;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_NamesWindowNext)->Unit(benchmark::kMillisecond)->Iterations(kNames);

}  // namespace
