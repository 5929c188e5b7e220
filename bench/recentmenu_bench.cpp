// The Open Recent menu rebuilt from a full list of 50 documents, as each time it opens.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/shell/recentmenu.h"
#include "platform/menu.h"

namespace {

platform::Menu* gMenu = nullptr;

// A private configuration folder and 50 listed documents, made before the first use of
// the preferences folder (GLib reads its location once).
std::string MakeFiftyEntries() {
  static std::string folder = [] {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/qs-recent-XXXXXX";
    if (!mkdtemp(pattern.data())) return std::string();
    setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
    std::filesystem::create_directories(pattern + "/config/quillstack");
    for (int i = 0; i < 50; ++i) {
      std::string path = pattern + "/Books " + std::to_string(i) + ".qsd";
      std::ofstream(path) << "x";
      RecordRecentFile(path);
    }
    return pattern;
  }();
  return folder;
}

void BM_PopulateRecentMenuOfFifty(benchmark::State& state) {
  const std::string folder = MakeFiftyEntries();
  if (folder.empty() || ReadRecentList().entries.size() != 50) {
    state.SkipWithError("the list of 50 was not made");
    return;
  }
  auto menu = std::make_shared<platform::Menu>("Open Recent");
  gMenu = menu.get();
  gRecentMenu = [] { return gMenu; };
  InitOpenRecentMenu();
  for (auto _ : state) benchmark::DoNotOptimize(PopulateRecentMenu(state.range(0) != 0));
  state.SetLabel(state.range(0) ? "by name" : "newest first");
}
BENCHMARK(BM_PopulateRecentMenuOfFifty)->Arg(0)->Arg(1);

}  // namespace
