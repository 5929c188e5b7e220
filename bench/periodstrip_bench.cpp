// The period window's strip redrawn whole: 91 periods of every state (purged, closed, locked,
// open) under eight years' bands, drawn through the window's native view into an image as a
// screen update draws it. A redraw should take under a frame: 16 ms.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>

#include "foundation/text/pstring.h"
#include "model/ledgers/periods.h"
#include "platform/nativeview.h"
#include "posting/periods/periodwindow.h"
#include "window_scene.h"

namespace {

// Eight years of twelve periods, period 812 current: 30 open (6 of them locked), 20 closed
// and purged before them; every slot opened and ended.
void MakeEightYears(tPerData& block) {
  block = {};
  gPeriods.IPeriods(&block);
  block.PeriodsPerYear = 12;
  block.CurrentPeriod = 812;
  block.OpenCount = 30;
  block.ClosedCount = 20;
  block.LockedCount = 6;
  for (int16_t n = 1; n <= 12; ++n) {
    Str15 name;
    StdToP("P" + std::to_string(n), name);
    gPeriods.SetPerName(n, name);
  }
  gPeriods.SetNumYears(9);
  for (int16_t year = 0; year < 9; ++year) {
    Str15 name;
    StdToP(std::to_string(2016 + year), name);
    gPeriods.SetYearName(year, name);
  }
  for (int16_t slot = 0; slot < kBalanceSlots; ++slot) {
    block.OpenedDates[slot] = tDate(3'600'000'000u + uint32_t(slot) * 2'592'000u);
    block.EndDates[slot] = tDate(3'602'000'000u + uint32_t(slot) * 2'592'000u);
  }
}

void BM_PeriodStripRedrawn(benchmark::State& state) {
  tPerData block;
  MakeEightYears(block);
  BenchWindowScene scene(CPeriodPane::kStripWidth, CPeriodPane::kStripHeight);
  auto* strip = new CPeriodPane;
  strip->IPanorama(scene.window, scene.director, CPeriodPane::kStripWidth, CPeriodPane::kStripHeight, 0, 0, 0, 0);
  strip->selected = 805;
  for (auto _ : state) cairo_surface_destroy(scene.window->nativeWindow->RenderContent());
  state.SetItemsProcessed(state.iterations() * kCurrentBalanceSlot);
  gPeriods.IPeriods(nullptr);
}
BENCHMARK(BM_PeriodStripRedrawn)->Unit(benchmark::kMillisecond);

}  // namespace
