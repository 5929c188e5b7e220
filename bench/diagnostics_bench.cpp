// The block and index checks of the Diagnostics window on a large document: a packed
// document of QS_BENCH_TRANSACTIONS transaction records (10^6 by default), each with its
// indexes. Measured: each check, and the verbose block dump into a log held in 64 KB
// pieces as the window holds it. The counter max_gap_ms is the longest time between two
// calls of the feedback's Stopped or UpdateProgress, which is how long the window would
// not answer its Stop button.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/files/filespec.h"
#include "posting/checks/diagnosticfeedback.h"
#include "posting/checks/fscheck.h"
#include "schema/schema.h"

namespace {

using Clock = std::chrono::steady_clock;

// Collects the log as the window does: held while holdLog is set, up to 64 KB.
class TimedFeedback : public MDiagnosticFeedback {
 public:
  void LogError(ConstStringPtr line) override {
    pending.append(reinterpret_cast<const char*>(line + 1), line[0]);
    pending += '\r';
    if (holdLog && pending.size() <= 65536) return;
    log += pending;
    pending.clear();
    Tick();
  }
  void LogInfo(ConstStringPtr line) override { LogError(line); }
  void SetProgressSteps(int32_t) override { Tick(); }
  void UpdateProgress(int32_t) override { Tick(); }
  bool Stopped() override {
    Tick();
    return false;
  }
  void Tick() {
    Clock::time_point now = Clock::now();
    gap = std::max(gap, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  void Start() {
    // Room for the whole dump beforehand, so that the gap measured is the check's own.
    log.clear();
    log.reserve(size_t(128) << 20);
    pending.clear();
    last = Clock::now();
    gap = 0;
  }

  std::string log, pending;
  Clock::time_point last;
  double gap = 0;
};

// The large document, made once for all the benchmarks.
CFileSys* Document() {
  static CFileSys* fs = nullptr;
  if (fs != nullptr) return fs;
  ischema(gSchema8);
  const char* count = std::getenv("QS_BENCH_TRANSACTIONS");
  const int transactions = count ? std::atoi(count) : 1000000;
  std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/diagnostics_bench.qsd";
  fs = new CFileSys;
  fs->IFileSys(&gSchema8, true, 700000000u);
  CFileSpec spec;
  spec.Specify(path.c_str());
  fs->New(&spec);
  fs->Open(true);
  gIFS = fs;
  auto* s = CSelection::New(kTransactionFile, "");
  std::vector<unsigned char> image(size_t(s->BufferSize()));
  const auto text = [&](int16_t field, const std::string& value) {
    unsigned char* at = image.data() + s->FieldOffset(field) - 16;
    at[0] = uint8_t(value.size());
    std::memcpy(at + 1, value.data(), value.size());
  };
  for (int i = 0; i < transactions; ++i) {
    s->ZeroBuffer(image.data());
    text(4, "R" + std::to_string(i));  // OurRef
    text(9, i % 2 ? "DI" : "CP");      // Type
    text(18, "P");                     // Status
    int16_t period = int16_t(900 + i % 12);
    std::memcpy(image.data() + s->FieldOffset(8) - 16, &period, sizeof period);
    s->CreateAndWrite(image.data());
  }
  s->Dispose();
  return fs;
}

void Report(benchmark::State& state, const TimedFeedback& feedback, double worst) {
  state.counters["max_gap_ms"] = worst;
  state.counters["blocks"] = double(Document()->BlockFile()->TotalBlocks());
  state.counters["log_bytes"] = double(feedback.log.size());
}

void BM_BlockIntegrity(benchmark::State& state) {
  Document();
  TimedFeedback feedback;
  feedback.verbose = state.range(0) != 0;
  double worst = 0;
  for (auto _ : state) {
    feedback.Start();
    DoBlockIntegrity(&feedback);
    worst = std::max(worst, feedback.gap);
  }
  Report(state, feedback, worst);
}
BENCHMARK(BM_BlockIntegrity)->Arg(0)->Arg(1)->ArgName("verbose")->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IndexIntegrity(benchmark::State& state) {
  CFileSys* fs = Document();
  TimedFeedback feedback;
  double worst = 0;
  for (auto _ : state) {
    feedback.Start();
    DoIndexIntegrity(&feedback, fs);
    worst = std::max(worst, feedback.gap);
  }
  Report(state, feedback, worst);
}
BENCHMARK(BM_IndexIntegrity)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
