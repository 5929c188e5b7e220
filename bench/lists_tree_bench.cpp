// The tree lists' benchmark: a sidebar-style tree of 10^5 nodes four levels deep (10
// folders of 10 folders of 10 folders of 100 reports) in a 260 x 600 window.
//
//   - building the tree node by node;
//   - its last screen drawn (a headless render of the window), and then the view scrolled
//     up one line and drawn again: each within a 16 ms frame (counter within_frame);
//   - FindNameRow for the last report with every folder closed: the calls it takes, each
//     opening one folder, until the row shows;
//   - type-ahead: the typed text looked up over the open tree (its last row);
//   - BuildReportsHierList over 10^4 report files in 100 folders of two reports folders,
//     against a std::filesystem walk of the same folders in the same run (counter
//     vs_filesystem, the ratio of the medians);
//   - the process's peak memory with a tree of 10^6 nodes (counters peak_mb, bytes_per_node).
//
// Reproduce (Release build of bench/):
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQS_SANITIZE=OFF \
//       -DQS_BUILD_TESTS=OFF -DQS_BUILD_BENCH=ON
//   cmake --build build-bench --target bench_lists_tree_bench
//   flock /tmp/qs-timing.lock taskset -c 0-1 build-bench/bench/bench_lists_tree_bench
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/windows/reportstree.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "framework/core/director.h"
#include "framework/views/desktop.h"
#include "framework/views/hierlist.h"
#include "framework/views/panorama.h"
#include "framework/views/window.h"
#include "platform/nativeview.h"
#include "window_scene.h"

namespace {

constexpr int kTreeWidth = 260, kTreeHeight = 600;

// 10 x 10 x 10 folders of `leaves` reports: 101 110 nodes with 100 leaves.
CHierNavList* MakeTree(int leaves) {
  auto* tree = new CHierNavList;
  int32_t report = 0;
  for (int a = 0; a < 10; ++a) {
    tree->AddNode(1, ("Folder " + std::to_string(a)).c_str(), 0, 0, 0);
    for (int b = 0; b < 10; ++b) {
      tree->AddNode(2, ("Section " + std::to_string(a) + "." + std::to_string(b)).c_str(), 0, 0, 0);
      for (int c = 0; c < 10; ++c) {
        tree->AddNode(3, ("Group " + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c)).c_str(), 0,
                      0, 0);
        for (int d = 0; d < leaves; ++d, ++report)
          tree->AddNode(4, ("Report " + std::to_string(report)).c_str(), 1, int16_t(report & 0x7FFF), 20000 + report);
      }
    }
  }
  return tree;
}

struct TreeScene : BenchWindowScene {
  explicit TreeScene(CHierList* tree) : BenchWindowScene(kTreeWidth, kTreeHeight) {
    auto* scroll = new CScrollPane;
    scroll->IScrollPane(window, director, kTreeWidth, kTreeHeight, 0, 0, sizeELASTIC, sizeELASTIC, false, true,
                        false);
    pane = new CHierNavListPane;
    pane->IHierListPane(scroll, director, nullptr, 0, tree, 2);
    pane->sidebarStyle = true;
    scroll->InstallPanorama(pane);
  }
  void ScrollToLine(int32_t line) { pane->ScrollTo(LongPoint{line * pane->LineHeight(), 0}, true); }
  void Render() { cairo_surface_destroy(window->nativeWindow->RenderContent()); }
  CHierNavListPane* pane;
};

void BM_TreeBuild(benchmark::State& state) {
  for (auto _ : state) {
    CHierNavList* tree = MakeTree(100);
    benchmark::DoNotOptimize(tree->CountNodes());
    state.PauseTiming();
    delete tree;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 101110);
}
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond);

void FrameCounter(benchmark::State& state, double worstMs) {
  state.counters["worst_ms"] = worstMs;
  state.counters["within_frame"] = worstMs <= 16.0 ? 1 : 0;
}

void BM_TreeLastScreenDrawn(benchmark::State& state) {
  TreeScene scene(MakeTree(100));
  const int32_t lastTop = std::max<int32_t>(scene.pane->rows - kTreeHeight / scene.pane->LineHeight(), 0);
  double worst = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    scene.ScrollToLine(lastTop);
    scene.Render();
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    scene.ScrollToLine(0);
    scene.Render();
    state.ResumeTiming();
  }
  FrameCounter(state, worst);
}
BENCHMARK(BM_TreeLastScreenDrawn)->Unit(benchmark::kMillisecond);

void BM_TreeScrolledUpOneLine(benchmark::State& state) {
  TreeScene scene(MakeTree(100));
  const int32_t lastTop = std::max<int32_t>(scene.pane->rows - kTreeHeight / scene.pane->LineHeight(), 0);
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.ScrollToLine(lastTop);
    scene.Render();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    scene.ScrollToLine(lastTop - 1);
    scene.Render();
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  FrameCounter(state, worst);
}
BENCHMARK(BM_TreeScrolledUpOneLine)->Unit(benchmark::kMillisecond);

void BM_FindNameRowIntoClosedFolders(benchmark::State& state) {
  CHierNavList* tree = MakeTree(100);
  TreeScene scene(tree);
  Str255 name;
  CopyCtoPstr("Report 99999", name, 255);
  int calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t i = 1; i <= tree->CountNodes(); ++i)
      if (tree->GetNode(i)->folder) tree->SetExpanded(i, false);
    scene.pane->Reload();
    state.ResumeTiming();
    calls = 0;
    while (scene.pane->FindNameRow(name, false) < 0 && calls < 10) ++calls;
    ++calls;
  }
  state.counters["calls"] = calls;
}
BENCHMARK(BM_FindNameRowIntoClosedFolders)->Unit(benchmark::kMillisecond);

void BM_TreeTypeAhead(benchmark::State& state) {
  TreeScene scene(MakeTree(100));
  Str255 typed;
  CopyCtoPstr("Report 99999@", typed, 255);
  for (auto _ : state) {
    scene.pane->HighlightLine(0);
    scene.pane->HighlightByText(typed);
    benchmark::DoNotOptimize(scene.pane->HighlightedLine());
  }
  if (scene.pane->HighlightedLine() != scene.pane->rows - 1) state.SkipWithError("type-ahead missed");
}
BENCHMARK(BM_TreeTypeAhead)->Unit(benchmark::kMillisecond);

// Two reports folders, each 50 folders of 100 reports.
std::string ReportFolders() {
  static std::string root;
  if (!root.empty()) return root;
  std::string pattern = (std::filesystem::temp_directory_path() / "tree-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return root;
  for (const char* side : {"custom", "standard"})
    for (int f = 0; f < 50; ++f) {
      const std::string folder = pattern + "/" + side + "/Folder " + std::to_string(f);
      std::filesystem::create_directories(folder);
      for (int r = 0; r < 100; ++r) std::ofstream(folder + "/Report " + std::to_string(r) + ".crep") << "report";
    }
  root = pattern;
  std::atexit([] { std::filesystem::remove_all(root); });
  return root;
}

double gFilesystemWalkNs = 0;

void BM_FilesystemWalkOfTheReports(benchmark::State& state) {
  const std::string root = ReportFolders();
  if (root.empty()) return state.SkipWithError("no folders");
  size_t seen = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    seen = 0;
    for (const char* side : {"custom", "standard"}) {
      std::filesystem::recursive_directory_iterator it(root + "/" + side), end;
      for (; it != end; ++it) {
        if (it.depth() >= 3) it.disable_recursion_pending();
        if (it->is_regular_file() && it->path().extension() == ".crep") ++seen;
      }
    }
    benchmark::DoNotOptimize(seen);
  }
  gFilesystemWalkNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      double(state.iterations());
  if (seen != 10000) state.SkipWithError("files went astray");
}
BENCHMARK(BM_FilesystemWalkOfTheReports)->Unit(benchmark::kMillisecond);

void BM_BuildReportsHierList(benchmark::State& state) {
  const std::string root = ReportFolders();
  if (root.empty()) return state.SkipWithError("no folders");
  gUserRepFolderSpec.Specify((root + "/custom").c_str());
  gStandardRepFolderSpec.Specify((root + "/standard").c_str());
  int32_t nodes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    CHierList list;
    BuildReportsHierList(&list, true, true);
    nodes = list.CountNodes();
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                    double(state.iterations());
  if (nodes != 10100) state.SkipWithError("reports went astray");
  if (gFilesystemWalkNs > 0) {
    state.counters["vs_filesystem"] = ns / gFilesystemWalkNs;
    state.counters["within_3x"] = ns <= 3 * gFilesystemWalkNs ? 1 : 0;
  }
}
BENCHMARK(BM_BuildReportsHierList)->Unit(benchmark::kMillisecond);

void BM_PeakMemoryAtAMillionNodes(benchmark::State& state) {
  for (auto _ : state) {
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    CHierNavList* tree = MakeTree(1000);
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    state.counters["nodes"] = tree->CountNodes();
    state.counters["peak_mb"] = double(after.ru_maxrss) / 1024.0;
    state.counters["bytes_per_node"] = double(after.ru_maxrss - before.ru_maxrss) * 1024.0 / tree->CountNodes();
    delete tree;
  }
}
BENCHMARK(BM_PeakMemoryAtAMillionNodes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
