// Test program entry: every suite runs with HOME and the XDG folders pointed at a fresh
// temporary folder, and with Fail turned into a catchable exception.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/core/fail.h"
#include "support/fail_capture.h"

namespace {

void ThrowOnFail(const char* message, const char* function, int line) {
  throw qs_test::FailCalled(message, function, line);
}

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double WallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// With QS_TEST_TIMES=FILE each test appends a line to FILE: its name, the CPU seconds of
// the test process and of the children it waited for, and the wall seconds. What the
// test phase spends is found from these, not from wall times on a loaded machine.
class TestTimes : public testing::EmptyTestEventListener {
 public:
  explicit TestTimes(FILE* file) : file_(file) {}
  void OnTestStart(const testing::TestInfo&) override {
    self_ = CpuSeconds(RUSAGE_SELF);
    children_ = CpuSeconds(RUSAGE_CHILDREN);
    wall_ = WallSeconds();
  }
  void OnTestEnd(const testing::TestInfo& test) override {
    std::fprintf(file_, "%s.%s %.3f %.3f %.3f\n", test.test_suite_name(), test.name(),
                 CpuSeconds(RUSAGE_SELF) - self_, CpuSeconds(RUSAGE_CHILDREN) - children_,
                 WallSeconds() - wall_);
    std::fflush(file_);
  }

 private:
  FILE* file_;
  double self_ = 0, children_ = 0, wall_ = 0;
};

}  // namespace

// Fontconfig and pango keep their caches for the life of the process, as they should.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libpango\nleak:libharfbuzz\nleak:libglib\n";
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  char dirTemplate[] = "/tmp/quillstack-test-XXXXXX";
  const char* root = mkdtemp(dirTemplate);
  if (!root) return 2;
  std::string home = root;
  setenv("HOME", home.c_str(), 1);
  for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
    std::string dir = home + "/" + var;
    std::filesystem::create_directories(dir);
    setenv(var, dir.c_str(), 1);
  }
#ifdef QS_FONTCONFIG_FILE
  // Text measures and draws in the pinned fonts only.
  setenv("FONTCONFIG_FILE", QS_FONTCONFIG_FILE, 1);
#endif
  SetFailHandler(ThrowOnFail);
  if (const char* times = getenv("QS_TEST_TIMES")) {
    if (FILE* file = fopen(times, "ae"))
      testing::UnitTest::GetInstance()->listeners().Append(new TestTimes(file));
  }
  int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return result;
}
