// Log throughput: lines per second through ConsoleOutput with the log file on, each
// line opened, appended and closed. The standard-error echo goes to /dev/null so that
// the terminal's speed is not what gets measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/core/log.h"

namespace {

void BM_ConsoleOutputToLogFile(benchmark::State& state) {
  char folderTemplate[] = "/tmp/quillstack-logbench-XXXXXX";
  const char* folder = mkdtemp(folderTemplate);
  if (!folder) {
    state.SkipWithError("no temporary folder");
    return;
  }
  setenv("XDG_STATE_HOME", folder, 1);
  InitLogFile();
  std::fflush(stderr);
  int savedStderr = dup(STDERR_FILENO);
  int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, STDERR_FILENO);

  int64_t n = 0;
  for (auto _ : state)
    ConsoleOutput("[INFO] posted transaction %lld to account %s", (long long)++n, "1200");

  std::fflush(stderr);
  dup2(savedStderr, STDERR_FILENO);
  close(savedStderr);
  close(devNull);
  state.SetItemsProcessed(state.iterations());
  RotateLogs("");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_ConsoleOutputToLogFile);

}  // namespace
