// Test program entry: every suite runs with HOME and the XDG folders pointed at a fresh
// temporary folder, and with Fail turned into a catchable exception.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "foundation/fail.h"
#include "foundation/http.h"
#include "support/fail_capture.h"

namespace {

void ThrowOnFail(const char* message, const char* function, int line) {
  throw qs_test::FailCalled(message, function, line);
}

}  // namespace

// Fontconfig and pango keep their caches for the life of the process, as they should.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libpango\nleak:libharfbuzz\nleak:libglib\n";
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  InitDownloads();  // before any test starts a thread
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
  int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return result;
}
