// The settings windows and speech: opening each preferences window (headless, and under
// GTK to its first draw), building the system report, and espeak-ng's synthesis speed
// against real time (the "realtime" counter is seconds of speech made per second taken).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>

#include "app/windows/about.h"
#include "app/document/apppreferences.h"
#include "app/document/docpreferences.h"
#include "framework/views/desktop.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "platform/espeak/espeakspeech.h"
#include "platform/gtk/gtkbackend.h"

namespace {

// The least the forms need to open: a desktop, the built-in templates and the item makers. One
// lives for the length of a benchmark, so building it falls outside the loop.
struct World {
  World() {
    desktop = new CDesktop;
    desktop->IDesktop(nullptr);
    gDesktop = desktop;
    gFormTemplateTable = kBuiltInFormTemplates;
    InstallFormItemMakers();
  }
  ~World() {
    // Clears the makers that the constructor installed, so the next World begins from an empty
    // table.
    for (auto& maker : gFormItemMakers) maker = nullptr;
    desktop->Dispose();
    // Cleared after Dispose, so the global still points at the desktop while it is being taken
    // down.
    gDesktop = nullptr;
  }
  CDesktop* desktop;
};

// Handles the events already waiting and returns; FALSE keeps an iteration from blocking when
// there are none.
void Pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Times the whole life of a form: made, opened, settled if asked, and disposed of. The headless
// rows pass no settle step; the GTK rows pass Pump, so that the pending drawing is counted.
template <class Form>
void OpenForm(benchmark::State& state, int16_t number, void (*settle)()) {
  World world;
  for (auto _ : state) {
    auto* form = new Form;
    if (!form->IForm(number, nullptr, nullptr)) return state.SkipWithError("no form");
    if (settle) settle();
    form->Dispose();
  }
}

// Registered first: once GTK is installed, the window system is no longer headless.
void BM_OpenApplicationPreferencesHeadless(benchmark::State& state) {
  OpenForm<CAppPreferences>(state, CAppPreferences::kForm, nullptr);
}
BENCHMARK(BM_OpenApplicationPreferencesHeadless)->Unit(benchmark::kMillisecond);

void BM_OpenDocumentPreferencesHeadless(benchmark::State& state) {
  OpenForm<CXPreferences>(state, CXPreferences::kForm, nullptr);
}
BENCHMARK(BM_OpenDocumentPreferencesHeadless)->Unit(benchmark::kMillisecond);

void BM_SysStatus(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SysStatus());
}
BENCHMARK(BM_SysStatus)->Unit(benchmark::kMicrosecond);

void BM_EspeakSynthesis(benchmark::State& state) {
  const std::string text =
      "The invoice for twelve dollars fifty was paid on the third of March, minus three dollars "
      "for the early payment discount, leaving nine dollars fifty in the receivables account.";
  double spoken = 0, taken = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double seconds = platform::SynthesizedSeconds(text);
    // Only the synthesis is between the clock readings, and both totals grow in step because a
    // failed pass ends the benchmark.
    taken += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds <= 0) return state.SkipWithError("espeak-ng made no speech");
    spoken += seconds;
  }
  // Twelve seconds of speech made in 0.1 seconds would give 120; above 1 is faster than speaking.
  state.counters["realtime"] = taken > 0 ? spoken / taken : 0;
}
BENCHMARK(BM_EspeakSynthesis)->Unit(benchmark::kMillisecond);

bool Display() {
  // Installation is tried once in a process, and later calls repeat that first answer. It has to
  // be called from the GTK rows and not at start-up, or the headless rows would no longer be
  // headless.
  static bool display = platform::gtk::Install();
  return display;
}

void BM_OpenApplicationPreferencesGtk(benchmark::State& state) {
  if (!Display()) return state.SkipWithError("no X display: run it under xvfb-run");
  OpenForm<CAppPreferences>(state, CAppPreferences::kForm, Pump);
}
BENCHMARK(BM_OpenApplicationPreferencesGtk)->Unit(benchmark::kMillisecond);

void BM_OpenDocumentPreferencesGtk(benchmark::State& state) {
  if (!Display()) return state.SkipWithError("no X display: run it under xvfb-run");
  OpenForm<CXPreferences>(state, CXPreferences::kForm, Pump);
}
BENCHMARK(BM_OpenDocumentPreferencesGtk)->Unit(benchmark::kMillisecond);

}  // namespace
