// Building the pane kinds' fixture form (a tab control, a slider, a picture well showing
// a compiled-in image, a web view with its own HTML and a picture in a list's place) with
// their real makers, headless and under GTK. The GTK one needs a display: run it as
// `xvfb-run -a -s "-screen 0 1920x1080x24" build-bench/bench/bench_panes_bench`; without
// one it is skipped.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "formc/formsource.h"
#include "foundation/core/log.h"
#include "framework/views/desktop.h"
#include "framework/forms/form.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "platform/gtk/gtkbackend.h"

namespace {

constexpr int16_t kPanesForm = 140;

const BuiltInFormTemplate* PanesTable() {
  static std::vector<CompiledForm> forms;
  static BuiltInFormTemplate table[2] = {};
  if (!table[0].number) {
    FormSourceError error;
    if (!CompileFormFiles({QS_PANES_FORM}, &forms, &error) || forms.empty()) {
      std::fprintf(stderr, "%s\n", error.Text().c_str());
      return nullptr;
    }
    table[0] = {forms[0].number, forms[0].bytes.data(), forms[0].bytes.size(), "140-panes.txt"};
  }
  return table;
}

void BuildPanes(benchmark::State& state, void (*settle)()) {
  const BuiltInFormTemplate* table = PanesTable();
  if (!table) return state.SkipWithError("the fixture form does not compile");
  auto* desktop = new CDesktop;
  desktop->IDesktop(nullptr);
  gDesktop = desktop;
  gFormTemplateTable = table;
  InstallFormItemMakers();
  for (auto _ : state) {
    auto* form = new CForm;
    if (!form->IForm(kPanesForm, nullptr, nullptr)) return state.SkipWithError("no form");
    form->Dispose();
    if (settle) settle();
  }
  state.SetItemsProcessed(state.iterations());
  for (auto& maker : gFormItemMakers) maker = nullptr;
  gListPictureMaker = nullptr;
  gFormTemplateTable = kBuiltInFormTemplates;
  desktop->Dispose();
  gDesktop = nullptr;
}

// Registered first: once GTK is installed, the window system is no longer headless.
void BM_BuildPanesFormHeadless(benchmark::State& state) { BuildPanes(state, nullptr); }
BENCHMARK(BM_BuildPanesFormHeadless);

void Pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void BM_BuildPanesFormGtk(benchmark::State& state) {
  // WebKit's sandbox cannot start in a container; this is the bench's own environment.
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  static bool display = platform::gtk::Install();
  if (!display) return state.SkipWithError("no X display: run it under xvfb-run");
  BuildPanes(state, Pump);
}
BENCHMARK(BM_BuildPanesFormGtk)->Unit(benchmark::kMillisecond);

}  // namespace
