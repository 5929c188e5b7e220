// The button family's controls: filling a popup with 5,000 items, type-ahead over them,
// and building the controls fixture form (buttons, boxes, radio groups, popups, frames)
// headless and under GTK. The GTK one needs a display: run it as
// `xvfb-run -a -s "-screen 0 1920x1080x24" build-bench/bench/bench_controls_bench`;
// without one it is skipped.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "formc/formsource.h"
#include "framework/views/desktop.h"
#include "framework/forms/form.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/core/machineevent.h"
#include "framework/forms/xpopup.h"
#include "platform/gtk/gtkbackend.h"

namespace {

constexpr int16_t kControlsForm = 130;
constexpr int kPopupItems = 5000;

const BuiltInFormTemplate* ControlsTable() {
  static std::vector<CompiledForm> forms;
  static std::vector<BuiltInFormTemplate> table;
  if (table.empty()) {
    FormSourceError error;
    if (!CompileFormFiles({std::string(QS_FIXTURES_DIR) + "/forms/controls/130-controls.txt"}, &forms,
                          &error)) {
      std::fprintf(stderr, "%s\n", error.Text().c_str());
      return nullptr;
    }
    for (const CompiledForm& form : forms)
      table.push_back({form.number, form.bytes.data(), form.bytes.size(), form.file.c_str()});
    table.push_back({0, nullptr, 0, nullptr});
  }
  return table.data();
}

// 5,000 names of four letters and a number, so that prefixes of every length match.
std::string BigDefinition() {
  static const char* const kWords[] = {"Alder", "Birch", "Cedar", "Dogwood", "Elm", "Fir"};
  std::string definition;
  char item[32];
  for (int n = 0; n < kPopupItems; ++n) {
    std::snprintf(item, sizeof item, "%s %04d", kWords[n % 6], n);
    if (n) definition += ';';
    definition += item;
  }
  return definition;
}

struct ControlsWorld {
  ControlsWorld() {
    desktop = new CDesktop;
    desktop->IDesktop(nullptr);
    gDesktop = desktop;
    table = ControlsTable();
    gFormTemplateTable = table;
    InstallFormItemMakers();
  }
  ~ControlsWorld() {
    for (auto& maker : gFormItemMakers) maker = nullptr;
    gFormTemplateTable = kBuiltInFormTemplates;
    desktop->Dispose();
    gDesktop = nullptr;
  }
  CDesktop* desktop;
  const BuiltInFormTemplate* table;
};

// The controls form open, with the currency popup (item 12) that the popup benches fill.
struct OpenForm {
  OpenForm() {
    if (world.table && form->IForm(kControlsForm, nullptr, nullptr))
      popup = dynamic_cast<CPopup*>(form->GetPane(12, kItemPopup));
  }
  ~OpenForm() {
    if (popup) form->Dispose();
  }
  ControlsWorld world;
  CForm* form = new CForm;
  CPopup* popup = nullptr;
};

void Pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void BuildControlsForm(benchmark::State& state, void (*settle)()) {
  ControlsWorld world;
  if (!world.table) return state.SkipWithError("the fixture form does not compile");
  for (auto _ : state) {
    auto* form = new CForm;
    if (!form->IForm(kControlsForm, nullptr, nullptr)) return state.SkipWithError("no form");
    form->Dispose();
    if (settle) settle();
  }
}

// Registered first: once GTK is installed, the window system is no longer headless.
void BM_BuildControlsFormHeadless(benchmark::State& state) { BuildControlsForm(state, nullptr); }
BENCHMARK(BM_BuildControlsFormHeadless);

void BM_FillPopupWith5000Items(benchmark::State& state) {
  OpenForm open;
  CPopup* popup = open.popup;
  if (!popup) return state.SkipWithError("no form");
  const std::string definition = BigDefinition();
  for (auto _ : state) {
    popup->PDelAllItems();
    popup->PAppendMenu(definition.c_str());
    popup->PSetDfltItem(1);
  }
  state.SetItemsProcessed(state.iterations() * kPopupItems);
}
BENCHMARK(BM_FillPopupWith5000Items)->Unit(benchmark::kMillisecond);

// A prefix typed key by key, each key searching the 5,000 items; the last match is near
// the end.
void BM_TypeAheadOver5000Items(benchmark::State& state) {
  OpenForm open;
  CPopup* popup = open.popup;
  if (!popup) return state.SkipWithError("no form");
  popup->PDelAllItems();
  popup->PAppendMenu(BigDefinition().c_str());
  const std::string typed = "fir 49";
  CMachineEvent event;
  for (auto _ : state) {
    CPopup::typedPrefix.clear();
    CPopup::lastTypedTicks = GetCurrentTicks();
    for (char key : typed) popup->DoKeyDown(key, &event);
    if (popup->MenuItemText(popup->PGetDfltItem()).rfind("Fir 49", 0) != 0)
      return state.SkipWithError("type-ahead chose the wrong item");
  }
  state.SetItemsProcessed(state.iterations() * int64_t(typed.size()));
}
BENCHMARK(BM_TypeAheadOver5000Items)->Unit(benchmark::kMicrosecond);

void BM_BuildControlsFormGtk(benchmark::State& state) {
  static bool display = platform::gtk::Install();
  if (!display) return state.SkipWithError("no X display: run it under xvfb-run");
  BuildControlsForm(state, Pump);
}
BENCHMARK(BM_BuildControlsFormGtk);

}  // namespace
