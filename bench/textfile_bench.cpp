// Line reading throughput: lines per second from a 100 MB text file (made once per run in a
// temporary folder), through a buffered text file with each line-end rule, against
// std::getline on the same file in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/files/filespec.h"
#include "foundation/files/textfile.h"

namespace {

// 100 * 2^20 = 104,857,600 bytes. The writer stops at the first line that reaches this, so the
// file runs over by less than one line.
constexpr uint64_t kFileBytes = 100ull << 20;
constexpr int32_t kBufferBytes = 64 << 10;
// The longest generated line is 123 bytes with its newline, so each line fits in one read and the
// counts can be compared.
constexpr int32_t kLineMax = 2048;

// Tab-delimited lines of 20 to about 120 bytes, as an import file holds them.
class BigTextFile {
 public:
  BigTextFile() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folderTemplate[] = "/tmp/quillstack-textbench-XXXXXX";
    if (const char* made = mkdtemp(folderTemplate)) folder_ = made;
    if (folder_.empty()) return;
    path_ = folder_ + "/big.txt";
    std::ofstream out(path_, std::ios::binary);
    uint64_t written = 0;
    uint32_t seed = 12345;
    std::string line;
    while (written < kFileBytes) {
      // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same lines in every
      // run.
      seed = seed * 1103515245u + 12345u;
      // The day is 10 to 28, always two digits and valid in March.
      line = "2024-03-" + std::to_string(10 + seed % 19) + "\tINV" + std::to_string(seed % 100000) +
             "\t" + std::string(5 + (seed >> 8) % 90, 'x') + "\t" + std::to_string(seed % 9999) +
             ".95\n";
      out << line;
      written += line.size();
      ++lines_;
    }
    // An empty path tells the benchmarks to skip; folder_ stays set, so the destructor still
    // removes what was written.
    if (!out) path_.clear();
  }
  ~BigTextFile() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  const std::string& Path() const { return path_; }
  int64_t Lines() const { return lines_; }

 private:
  std::string folder_;
  std::string path_;
  int64_t lines_ = 0;
};

// Built on the first call, which both benchmarks make before their timed loops, then shared until
// the process exits.
const BigTextFile& TheFile() {
  static BigTextFile file;
  return file;
}

void Report(benchmark::State& state, int64_t lines) {
  // kIsRate divides by elapsed time, so lines must be the total over all iterations, not the count
  // of one pass.
  state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

void BM_TextFileReadLineBuffered(benchmark::State& state) {
  const BigTextFile& big = TheFile();
  if (big.Path().empty()) {
    state.SkipWithError("no temporary file");
    return;
  }
  auto lineEnd = uint8_t(state.range(0));
  CFileSpec spec;
  spec.Specify(big.Path().c_str());
  auto* file = new CTextFile;
  file->IDataFile();
  file->Specify(&spec);
  char line[kLineMax];
  int64_t lines = 0;
  for (auto _ : state) {
    // Opening is timed here, as it is in the std::getline benchmark, and each pass opens the file
    // anew.
    if (file->Open(fsRdPerm) != noErr || file->UseBufferedIO(kBufferBytes) != noErr) {
      state.SkipWithError("cannot open the file");
      break;
    }
    // Declared outside the loop so that its last value can tell the end of the file (0) from a
    // read error (negative).
    int32_t n;
    while ((n = file->ReadLine(line, kLineMax, lineEnd)) > 0) ++lines;
    file->Close();
    if (n < 0) state.SkipWithError("read error");
  }
  file->Dispose();
  if (lines != big.Lines() * int64_t(state.iterations())) state.SkipWithError("lines miscounted");
  Report(state, lines);
}
BENCHMARK(BM_TextFileReadLineBuffered)
    ->ArgName("lineEnd")
    ->Arg(kReadAnyLineEnd)
    ->Arg(kReadLF)
    ->Unit(benchmark::kMillisecond);

void BM_StdGetline(benchmark::State& state) {
  const BigTextFile& big = TheFile();
  if (big.Path().empty()) {
    state.SkipWithError("no temporary file");
    return;
  }
  std::string line;
  int64_t lines = 0;
  for (auto _ : state) {
    std::ifstream in(big.Path(), std::ios::binary);
    while (std::getline(in, line)) ++lines;
  }
  if (lines != big.Lines() * int64_t(state.iterations())) state.SkipWithError("lines miscounted");
  Report(state, lines);
}
BENCHMARK(BM_StdGetline)->Unit(benchmark::kMillisecond);

}  // namespace
