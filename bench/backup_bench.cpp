// Backup archives at size: backing up and restoring a 100 MB document, and a custom plug-ins
// folder of 1,000 small files; the rate is in source bytes a second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/support/tempfolder.h"
#include "app/document/backup.h"
#include "app/document/plugins.h"
#include "foundation/files/filespec.h"

namespace {

namespace fs = std::filesystem;

// Bytes like a document's: records of text and numbers with much repeated, some not.
std::string DocumentLikeBytes(size_t length) {
  // The seed is fixed, so a given length yields the same bytes on each call, and a shorter result
  // is a prefix of a longer one.
  std::string bytes;
  bytes.reserve(length);
  uint32_t seed = 12345;
  while (bytes.size() < length) {
    seed = seed * 1103515245 + 12345;
    // The day is taken from higher bits of the seed and stays between 1 and 28: a remainder of 0
    // gives day 1, a remainder of 27 gives day 28.
    bytes += "Account " + std::to_string(seed % 5000) + "\tSales invoice\t" + std::to_string(seed % 100000) +
             ".00\tGBP\t" + std::to_string((seed >> 8) % 28 + 1) + "/03/2021\n";
  }
  // The loop ends at or past the length, so the last record is usually cut short to give the exact
  // size.
  bytes.resize(length);
  return bytes;
}

std::string gPlugInsFolder;

// Makes the parent folders first, since opening an ofstream creates none. The stream is a
// temporary, so the file is closed by the end of the statement, before a backup reads it.
void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void BM_BackUpDocument(benchmark::State& state) {
  qs_test::TempFolder folder{"backup-bench"};
  // The argument counts units of 2^20 bytes: 100 gives 104,857,600.
  const size_t size = size_t(state.range(0)) << 20;
  const std::string document = folder.Path("Bench.quillstack");
  Write(document, DocumentLikeBytes(size));
  CFileSpec destination;
  destination.Specify(folder.Path("Bench.qsgz").c_str());
  for (auto _ : state) {
    if (!MakeZipBackup(&destination, nullptr, true, false, nullptr, nullptr, false, document)) {
      state.SkipWithError("the backup failed");
      // SkipWithError records the failure but does not leave the loop, so the break is needed.
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_BackUpDocument)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

// The archive is made once ahead of the loop, so the time covers unpacking alone.
void BM_RestoreDocument(benchmark::State& state) {
  qs_test::TempFolder folder{"backup-bench"};
  const size_t size = size_t(state.range(0)) << 20;
  const std::string document = folder.Path("Bench.quillstack");
  Write(document, DocumentLikeBytes(size));
  CFileSpec destination;
  destination.Specify(folder.Path("Bench.qsgz").c_str());
  if (!MakeZipBackup(&destination, nullptr, true, false, nullptr, nullptr, false, document)) {
    state.SkipWithError("the backup failed");
    return;
  }
  fs::create_directory(folder.Path("out"));
  for (auto _ : state) {
    std::string target = folder.Path("out/Bench.restore");
    if (UnpackZipFile(folder.Path("Bench.qsgz"), target, 0, 0, false) != noErr) {
      state.SkipWithError("the restore failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_RestoreDocument)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 plug-ins of about 2 KB in 20 folders.
size_t MakePlugIns(const qs_test::TempFolder& folder) {
  // With no document open the custom plug-ins lie in the support folder.
  setenv("XDG_DATA_HOME", folder.MakeFolder("data").c_str(), 1);
  // Read after the variable is set, so that the plug-ins go under this benchmark's temporary
  // folder.
  gPlugInsFolder = CustomPluginsFolder();
  size_t total = 0;
  for (int i = 0; i < 1000; ++i) {
    // Sizes run from 1,500 to 2,700 bytes in steps of 200, 2,099,400 in all. The generator
    // restarts from its seed for each file, so the files share their leading bytes.
    std::string bytes = DocumentLikeBytes(1500 + size_t(i % 7) * 200);
    total += bytes.size();
    // Plug-in 27 becomes "Reports 7/Report 27.crep"; each folder gets 50 files.
    Write(gPlugInsFolder + "/Reports " + std::to_string(i % 20) + "/Report " + std::to_string(i) + ".crep", bytes);
  }
  return total;
}

void BM_BackUpPlugIns(benchmark::State& state) {
  qs_test::TempFolder folder{"backup-bench"};
  size_t total = MakePlugIns(folder);
  CFileSpec destination;
  destination.Specify(folder.Path("PlugIns.qsgz").c_str());
  for (auto _ : state) {
    // The two flags are the reverse of the document benchmark's, and the document path is empty.
    if (!MakeZipBackup(&destination, nullptr, false, true, nullptr, nullptr, false, std::string())) {
      state.SkipWithError("the backup failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(BM_BackUpPlugIns)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RestorePlugIns(benchmark::State& state) {
  qs_test::TempFolder folder{"backup-bench"};
  size_t total = MakePlugIns(folder);
  CFileSpec destination;
  destination.Specify(folder.Path("PlugIns.qsgz").c_str());
  if (!MakeZipBackup(&destination, nullptr, false, true, nullptr, nullptr, false, std::string())) {
    state.SkipWithError("the backup failed");
    return;
  }
  const std::string out = folder.Path("out");
  for (auto _ : state) {
    // Into an empty folder, as a restore usually goes.
    state.PauseTiming();
    // On the first pass the folder does not exist yet, which remove_all accepts without an error.
    fs::remove_all(out);
    fs::create_directory(out);
    state.ResumeTiming();
    if (RestoreArchiveIntoFolder(folder.Path("PlugIns.qsgz"), out) != noErr) {
      state.SkipWithError("the restore failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(BM_RestorePlugIns)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
