// The view tree's two hot paths: a window's size change rippling through its panes, and
// a list redrawn into an image surface.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>

#include "foundation/text/pstring.h"
#include "framework/views/desktop.h"
#include "framework/core/director.h"
#include "framework/views/listbase.h"
#include "framework/views/window.h"
#include "platform/nativeview.h"
#include "window_scene.h"

namespace {

using Scene = BenchWindowScene;

// 500 panes: 50 columns of stretching panes, each holding 9 panes of every sizing.
void BM_ResizeRipplesThrough500Panes(benchmark::State& state) {
  // The window is wider than the columns need: the fiftieth starts at 49 * 22 = 1078 and is 20
  // wide, so it ends at 1098.
  Scene scene(1200, 800);
  for (int column = 0; column < 50; ++column) {
    auto* outer = new CPane;
    outer->IPane(scene.window, scene.director, 20, 700, column * 22, 10, 5, 5);
    for (int i = 0; i < 9; ++i) {
      auto* pane = new CPane;
      // For i from 0 to 7 the two sizing values run through (0, 3), (1, 4) up to (7, 2); the ninth
      // pane repeats the first pair.
      pane->IPane(outer, outer, 18, 60, 1, i * 70, uint8_t(i % 8), uint8_t((i + 3) % 8));
    }
  }
  // The sign flips after each pass, so growth by 40 is followed by shrinking by 40 and the window
  // doesn't drift away from its starting size.
  int grow = 40;
  for (auto _ : state) {
    LongRect interior;
    scene.window->GetInterior(interior);
    scene.window->ChangeSize(interior.right + grow, interior.bottom + grow);
    grow = -grow;
  }
  // 50 outer panes plus 50 * 9 inner ones make the 500.
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_ResizeRipplesThrough500Panes);

class RowList : public CListBase {
 public:
  void Draw(const LongRect& area) override {
    int16_t line = vScale;
    // Rows count from 1 and the area's bottom is exclusive: with 16-pixel lines an area from 32 to
    // 64 gives rows 3 and 4.
    int32_t first = std::max(1, area.top / line + 1);
    int32_t last = std::min(rows, (area.bottom - 1) / line + 1);
    char text[48];
    for (int32_t row = first; row <= last; ++row) {
      int32_t top = (row - 1) * line;
      for (int column = 0; column < 3; ++column) {
        // Both formats take the same two integers, so row 7 gives "Row 7 cell 0" in the first
        // column and "7.02" in the third.
        int n = std::snprintf(text, sizeof text, column == 2 ? "%d.%02d" : "Row %d cell %d",
                              int(row), column);
        LongRect box{top, column * 150, top + line, column * 150 + 150};
        WriteText(text, int16_t(n), &box, column == 2 ? 'R' : 'L');
      }
      LongRect rule{top + line - 1, 0, top + line - 1, frame.right};
      FrameRect(&rule);
    }
  }
};

void BM_ListOf60RowsRedrawnIntoAnImage(benchmark::State& state) {
  Scene scene(480, 60 * 16 + 2);
  auto* list = new RowList;
  list->lineHeight = 16;
  list->whiteBackground = 1;
  list->IPanorama(scene.window, scene.director, 460, 60 * 16, 0, 0, 5, 5);
  // A thousand rows of 16 pixels are far taller than the 960-pixel pane, which has room for the 60
  // rows counted below.
  list->rows = 1000;
  list->columns = 3;
  list->ChangedListSize();
  // The surface belongs to the caller, so each pass destroys its own; otherwise images would pile
  // up while the benchmark runs.
  for (auto _ : state) cairo_surface_destroy(scene.window->nativeWindow->RenderContent());
  state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_ListOf60RowsRedrawnIntoAnImage);

}  // namespace
