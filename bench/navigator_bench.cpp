// The navigator over 500 panels in 20 folders: building its window (the walk of the
// Navigator folder, the tree and the first panel), and showing one panel by name. Headless.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/windows/navigator.h"
#include "foundation/files/magicfolders.h"
#include "framework/views/desktop.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/hierlist.h"

namespace {

// 20 folders of 25 custom report panels each, made once.
std::string MakePanels() {
  // The initializer runs once per process, so both benchmarks read the same tree. A failed mkdtemp
  // is remembered too, as an empty string, which each benchmark turns into a skip.
  static std::string folder = [] {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/qs-navigator-XXXXXX";
    if (!mkdtemp(pattern.data())) return std::string();
    for (int f = 1; f <= 20; ++f) {
      std::string sub = pattern + "/Navigator/Folder " + std::to_string(f);
      std::filesystem::create_directories(sub);
      // The number is folder times 100 plus panel, so folder 3's seventh file is "Panel 307". With
      // at most 25 panels a folder, no two names collide, and ChangePanel can seek a panel by name
      // alone.
      for (int p = 1; p <= 25; ++p) std::ofstream(sub + "/Panel " + std::to_string(f * 100 + p) + ".crep") << "x";
    }
    return pattern;
  }();
  return folder;
}

// Holds the global state a navigator is built on; declare it before the navigator, which must be
// disposed of before this goes out of scope.
struct Setting {
  CDesktop* desktop = nullptr;
  explicit Setting(const std::string& folder) {
    desktop = new CDesktop;
    desktop->IDesktop(nullptr);
    gDesktop = desktop;
    gFormTemplateTable = kBuiltInFormTemplates;
    InstallFormItemMakers();
    gUserSkinsFolderSpec.Specify((folder + "/Navigator").c_str());
    // MakePanels creates no "none" folder, so these two places add nothing to the panel count.
    gStandardSkinsFolderSpec.Specify((folder + "/none").c_str());
    gUserPlugInsFolderSpec.Specify((folder + "/none").c_str());
  }
  ~Setting() {
    for (auto& maker : gFormItemMakers) maker = nullptr;
    desktop->Dispose();
    gDesktop = nullptr;
  }
};

void BM_BuildNavigatorOf500Panels(benchmark::State& state) {
  const std::string folder = MakePanels();
  if (folder.empty()) return state.SkipWithError("no panels");
  Setting setting(folder);
  for (auto _ : state) {
    auto* navigator = new CNavigator6;
    if (!navigator->INavigator6()) return state.SkipWithError("no navigator");
    // 20 folder nodes plus 500 panel nodes.
    if (navigator->panels->NodeCount() != 520) return state.SkipWithError("panels went astray");
    navigator->Dispose();
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_BuildNavigatorOf500Panels)->Unit(benchmark::kMillisecond);

void BM_ChangePanelAmong500(benchmark::State& state) {
  const std::string folder = MakePanels();
  if (folder.empty()) return state.SkipWithError("no panels");
  Setting setting(folder);
  // Built outside the loop, so only the panel changes are timed.
  auto* navigator = new CNavigator6;
  if (!navigator->INavigator6()) return state.SkipWithError("no navigator");
  int n = 0;
  for (auto _ : state) {
    // Panels across the folders, the last ones at the far end of the tree.
    int f = 1 + n % 20, p = 1 + (n * 7) % 25;
    ++n;
    // The folder moves on at every step and the panel number by 7 modulo 25: Panel 101, then 208,
    // then 315. The sequence repeats after 100 different panels.
    navigator->ChangePanel("Panel " + std::to_string(f * 100 + p));
  }
  navigator->Dispose();
}
BENCHMARK(BM_ChangePanelAmong500)->Unit(benchmark::kMicrosecond);

}  // namespace
