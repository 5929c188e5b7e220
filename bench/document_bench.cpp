// The document's life at size, set beside `cp` of the same file in the same run: opening a
// document (checked while its working copy is made, which the open waits for, so that the
// first change does not: first_change_s, its worst first_change_max_s, beside the worst of an fsync of a small
// append to a file in the same folder right after it, fsync_max_s, which the change's journal flush is one of),
// saving it (replaced whole, a new working copy made) and
// closing it after a change (saved, no new copy), for a document of the given megabytes; and
// one check of a password against its stored verifier.
//
// Each phase is reported in seconds with its ratio to one `cp` of the document into the same
// folder, timed right after it; the page cache holds the document for both. A save flushes
// its new file to the disk, which `cp` does not: saves are also set beside a `cp` whose copy
// is then flushed (fsync).
//
// Reproduce (Release build of bench/; the variable keeps the document for later runs):
//   QS_DOCUMENT_BENCH_DATA=/var/tmp/qs-doc flock /tmp/qs-timing.lock taskset -c 0-3
//       build-rel/bench/bench_document_bench --benchmark_filter='(OpenSaveClose|ReadingPass)/MB:1024'
// "helpers:2" reads the open's pass with two helper threads, the program's own where it has
// four processors or more, for comparison with one thread ("helpers:0").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/tempfolder.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/blockcheck.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/pagecache.h"
#include "database/fsselection.h"
#include "foundation/core/passwords.h"
#include "helpers/lifecycle_script.h"
#include "schema/schema.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The CPU time of the whole process (every thread), steadier than wall time on a busy machine.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Records in one session transaction while the document is made: a few large operations
// keep the gigabyte to about a minute.
constexpr uint32_t kRecordsPerOperation = 50000;

// A closed document of at least the megabytes, made of the script's account records.
bool MakeDocumentOf(const std::string& path, int64_t megabytes) {
  if (CreateDocumentFile(path) != noErr) return false;
  const uintmax_t target = uintmax_t(megabytes) << 20;
  CLFile* table = gIFS->File(kAccountFile);
  for (uint32_t n = 1;;) {
    {
      StSessionTransaction operation(25);
      for (uint32_t end = n + kRecordsPerOperation; n < end; ++n) {
        std::vector<unsigned char> fields = qs_test::LifecycleAccount(n);
        table->Seek(0);
        if (table->Write(fields.data(), kWriteAllocate, false, 0, 0) != noErr) return false;
      }
    }
    gIFS->Flush();
    std::error_code ignored;
    if (std::filesystem::file_size(WorkingCopyPath(), ignored) >= target) break;
  }
  return CloseOpenDocument() == noErr;
}

// One document of each size for the whole run; with QS_DOCUMENT_BENCH_DATA naming a folder,
// the document is kept there and reused by later runs.
struct BenchDocument {
  qs_test::TempFolder folder{"document-bench"};
  std::string path;
  bool made = false;
};

BenchDocument& DocumentOf(int64_t megabytes) {
  static std::map<int64_t, std::unique_ptr<BenchDocument>> documents;
  std::unique_ptr<BenchDocument>& document = documents[megabytes];
  if (!document) {
    ischema(gSchema8);
    InstallSessionHooks();
    gGlobals.app.useSessionFile = true;
    document = std::make_unique<BenchDocument>();
    const char* kept = std::getenv("QS_DOCUMENT_BENCH_DATA");
    std::error_code ignored;
    if (kept && *kept) {
      std::filesystem::create_directories(kept, ignored);
      document->path = std::string(kept) + "/Bench-" + std::to_string(megabytes) + ".quillstack";
      document->made = std::filesystem::exists(document->path, ignored) || MakeDocumentOf(document->path, megabytes);
    } else {
      document->path = document->folder.Path("Bench.quillstack");
      document->made = MakeDocumentOf(document->path, megabytes);
    }
  }
  return *document;
}

// Seconds for `cp` to copy the file beside itself, and with `flush` also for the copy to be
// flushed to the disk as a save's is; negative when cp failed.
// Seconds for one small append to a file of the folder to be flushed to the disk, as the
// journal's flush at the end of a change is; negative when it failed.
double SmallFsyncSeconds(const std::string& folder) {
  std::string path = folder + "/fsync-probe-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return -1;
  char bytes[1024] = {};
  const Clock::time_point start = Clock::now();
  const bool flushed = write(fd, bytes, sizeof bytes) == ssize_t(sizeof bytes) && fsync(fd) == 0;
  const double seconds = SecondsSince(start);
  ::close(fd);
  unlink(path.c_str());
  return flushed ? seconds : -1;
}

double CopySeconds(const std::string& path, bool flush) {
  const std::string copy = path + ".cp";
  std::vector<std::string> words = {"cp", path, copy};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  Clock::time_point start = Clock::now();
  pid_t child = 0;
  int status = 0;
  if (posix_spawnp(&child, "cp", nullptr, nullptr, argv.data(), environ) != 0 ||
      waitpid(child, &status, 0) != child)
    return -1;
  bool flushed = true;
  if (flush) {
    const int fd = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    flushed = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  const double seconds = SecondsSince(start);
  std::error_code ignored;
  std::filesystem::remove(copy, ignored);
  return flushed && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BM_OpenSaveClose(benchmark::State& state) {
  BenchDocument& document = DocumentOf(state.range(0));
  // The open's reading pass on one thread (0) or with helper threads (2, the program's own
  // on four processors or more), for a comparison in one run.
  const unsigned programsOwn = CBlockFile::ReadingHelpersNow();
  CBlockFile::SetReadingHelpers(unsigned(state.range(1)));
  if (!document.made) {
    state.SkipWithError("the document could not be made");
    return;
  }
  // Beyond the records the document was made of, and the changes of earlier runs over a
  // kept document.
  int change = 9000000;
  const std::string changesSoFar = document.path + ".changes";
  if (FILE* kept = std::fopen(changesSoFar.c_str(), "r")) {
    if (std::fscanf(kept, "%d", &change) != 1) change = 9000000;
    std::fclose(kept);
  }
  // The first open of a process waits longest for its working copy (the page cache making
  // room): made once untimed, so that the variants of one run compare alike.
  static std::map<int64_t, bool> warmed;
  if (!warmed[state.range(0)]) {
    warmed[state.range(0)] = true;
    if (OpenDocumentFile(document.path) == noErr) CloseOpenDocument();
  }
  double open = 0, save = 0, close = 0, copy = 0, flushedCopy = 0;
  double fastestOpen = 1e9, slowestOpen = 0, openCpu = 0, firstChange = 0, slowestFirstChange = 0, slowestFsync = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    const double cpuBefore = ProcessCpuSeconds();
    bool done = OpenDocumentFile(document.path) == noErr;
    const double opened = SecondsSince(start);
    openCpu += ProcessCpuSeconds() - cpuBefore;
    // The first change after the open: the working copy is whole, nothing is waited for.
    start = Clock::now();
    done = done && qs_test::LifecycleOperation(++change);
    const double changed = SecondsSince(start);
    firstChange += changed;
    slowestFirstChange = std::max(slowestFirstChange, changed);
    slowestFsync = std::max(slowestFsync, SmallFsyncSeconds(std::filesystem::path(document.path).parent_path()));
    start = Clock::now();
    done = done && SaveOpenDocument() == noErr;
    const double saved = SecondsSince(start);
    done = done && qs_test::LifecycleOperation(++change);
    start = Clock::now();
    done = done && CloseOpenDocument() == noErr;
    const double closed = SecondsSince(start);
    const double cp = CopySeconds(document.path, false);
    const double cpFlushed = CopySeconds(document.path, true);
    if (!done || cp < 0 || cpFlushed < 0) {
      state.SkipWithError("open, save, close or cp failed");
      break;
    }
    open += opened;
    save += saved;
    close += closed;
    copy += cp;
    flushedCopy += cpFlushed;
    fastestOpen = std::min(fastestOpen, opened);
    slowestOpen = std::max(slowestOpen, opened);
    state.SetIterationTime(opened + saved + closed);
  }
  CBlockFile::SetReadingHelpers(programsOwn);
  if (FILE* kept = std::fopen(changesSoFar.c_str(), "w")) {
    std::fprintf(kept, "%d\n", change);
    std::fclose(kept);
  }
  const double runs = double(state.iterations());
  std::error_code ignored;
  state.counters["MB"] = double(std::filesystem::file_size(document.path, ignored)) / (1 << 20);
  state.counters["open_s"] = open / runs;
  state.counters["save_s"] = save / runs;
  state.counters["close_s"] = close / runs;
  state.counters["open_min_s"] = fastestOpen;
  state.counters["open_max_s"] = slowestOpen;
  state.counters["open_cpu_s"] = openCpu / runs;
  state.counters["first_change_s"] = firstChange / runs;
  state.counters["first_change_max_s"] = slowestFirstChange;
  state.counters["fsync_max_s"] = slowestFsync;
  state.counters["cp_s"] = copy / runs;
  state.counters["cp_fsync_s"] = flushedCopy / runs;
  state.counters["open/cp"] = open / copy;
  state.counters["save/cp"] = save / copy;
  state.counters["close/cp"] = close / copy;
  // A save flushes what it wrote before the rename; cp does not, so cp + fsync is its peer.
  state.counters["save/cp_fsync"] = save / flushedCopy;
  state.counters["close/cp_fsync"] = close / flushedCopy;
}
BENCHMARK(BM_OpenSaveClose)
    ->ArgNames({"MB", "helpers"})
    ->Args({10, 2})
    ->Args({100, 0})
    ->Args({100, 2})
    ->Args({1024, 0})
    ->Args({1024, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

// The open's reading pass alone (checksums, packed records registered, structure check,
// index page heads) over the closed document, without the working copy's kernel copy beside
// it: its wall time on one thread (0) and with helper threads.
void BM_ReadingPass(benchmark::State& state) {
  BenchDocument& document = DocumentOf(state.range(0));
  if (!document.made) {
    state.SkipWithError("the document could not be made");
    return;
  }
  const unsigned programsOwn = CBlockFile::ReadingHelpersNow();
  CBlockFile::SetReadingHelpers(unsigned(state.range(1)));
  double cpu = 0;
  for (auto _ : state) {
    auto* fs = new CFileSys;
    fs->IFileSys(&gSchema8, true, kMinCacheBytes);
    CFileSpec spec;
    spec.Specify(document.path.c_str());
    fs->Specify(&spec);
    fs->SetReadOnly(true);
    fs->Open(true);
    OSErr error = fs->Error();
    const Clock::time_point start = Clock::now();
    const double cpuBefore = ProcessCpuSeconds();
    if (error == noErr) {
      BlockCheck check(fs, nullptr);
      IndexPageHeads heads;
      uint32_t length = 0;
      if (fs->BlockFile()->GetLength(&length) == noErr) heads.Expect(length / fs->BlockFile()->BlockSize());
      fs->BlockFile()->SetCheckWhileReading(&check);
      fs->BlockFile()->SetPageHeadsWhileReading(&heads);
      error = fs->BlockFile()->CopyFork(nullptr, 0, true);
      fs->BlockFile()->SetCheckWhileReading(nullptr);
      fs->BlockFile()->SetPageHeadsWhileReading(nullptr);
    }
    state.SetIterationTime(SecondsSince(start));
    cpu += ProcessCpuSeconds() - cpuBefore;
    if (fs->IsOpen()) fs->Close(false);
    fs->Dispose();
    if (error != noErr) {
      state.SkipWithError("the reading pass failed");
      break;
    }
  }
  CBlockFile::SetReadingHelpers(programsOwn);
  state.counters["pass_cpu_s"] = cpu / double(state.iterations());
}
BENCHMARK(BM_ReadingPass)
    ->ArgNames({"MB", "helpers"})
    ->Args({1024, 0})
    ->Args({1024, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

// The comparison of every index with the records that the open makes for a small document,
// over the closed document, its page cache sized for it: its time per megabyte (about 3 ms,
// two to three times the open of the same document) sets the largest document compared
// (kOpenComparesIndexesUpTo).
void BM_IndexComparison(benchmark::State& state) {
  BenchDocument& document = DocumentOf(state.range(0));
  if (!document.made) {
    state.SkipWithError("the document could not be made");
    return;
  }
  for (auto _ : state) {
    auto* fs = new CFileSys;
    fs->IFileSys(&gSchema8, true, uint32_t(state.range(0)) << 20);
    CFileSpec spec;
    spec.Specify(document.path.c_str());
    fs->Specify(&spec);
    fs->SetReadOnly(true);
    fs->Open(true);
    const bool opened = fs->Error() == noErr;
    const Clock::time_point start = Clock::now();
    const bool sound = opened && fs->IndexesMatchRecords();
    state.SetIterationTime(SecondsSince(start));
    if (fs->IsOpen()) fs->Close(false);
    fs->Dispose();
    if (!sound) {
      state.SkipWithError("the document did not open or its indexes did not match");
      break;
    }
  }
}
BENCHMARK(BM_IndexComparison)
    ->ArgNames({"MB"})
    ->Args({10})
    ->Args({64})
    ->Args({100})
    ->Args({1024})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

void BM_PasswordCheck(benchmark::State& state) {
  const std::string stored = MakePasswordVerifier("CORRECT HORSE", PasswordField::kLogin);
  for (auto _ : state) benchmark::DoNotOptimize(CheckPassword("CORRECT HORSE", stored, PasswordField::kLogin));
}
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond);

}  // namespace
