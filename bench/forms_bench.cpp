// Building a form of 300 items from its template: the reader, the builder, the item
// makers and the window, headless and under GTK. The GTK one needs a display: run it as
// `xvfb-run -a -s "-screen 0 1920x1080x24" build-bench/bench/bench_forms_bench`; without
// one it is skipped.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "formc/formsource.h"
#include "framework/views/control.h"
#include "framework/views/desktop.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/nativeview.h"

namespace {

constexpr int16_t kBenchForm = 500;
constexpr int kItems = 300;
constexpr int kColumns = 20;

// 300 controls of five kinds in a grid of 20 columns on a 1200 x 800 window.
std::string BenchSource() {
  static const char* const kKinds[] = {"button", "checkbox", "radio", "text", "edit"};
  std::string source =
      "form 500 name=\"bench\" title=\"Bench ^0\" rect=0,0,1200,800 kind=document "
      "flags=closebox,resizable placement=0\n";
  char line[200];
  for (int n = 1; n <= kItems; ++n) {
    const char* kind = kKinds[(n - 1) % 5];
    int left = 10 + ((n - 1) % kColumns) * 59;
    int top = 10 + ((n - 1) / kColumns) * 52;
    bool titled = (n - 1) % 5 < 3;
    std::snprintf(line, sizeof line, "item %d %s rect=%d,%d,%d,%d flags=enabled,visible %s=\"Item %d\"\n",
                  n, kind, left, top, left + 55, top + 22, titled ? "title" : "text", n);
    source += line;
  }
  return source;
}

const BuiltInFormTemplate* BenchTable() {
  static CompiledForm compiled;
  static BuiltInFormTemplate table[2] = {};
  if (!table[0].number) {
    FormSourceError error;
    if (!CompileFormSource("500-bench.txt", BenchSource(), &compiled, &error)) {
      std::fprintf(stderr, "%s\n", error.Text().c_str());
      return nullptr;
    }
    table[0] = {compiled.number, compiled.bytes.data(), compiled.bytes.size(), "500-bench.txt"};
  }
  return table;
}

platform::ControlKind ControlKindOf(int16_t kind) {
  switch (kind) {
    case kItemCheckBox: return platform::ControlKind::CheckBox;
    case kItemRadioButton: return platform::ControlKind::RadioButton;
    case kItemStaticText:
    case kItemEditText: return platform::ControlKind::TextField;
    default: return platform::ControlKind::PushButton;
  }
}

// The controls' own makers are not in the framework: a plain native control per item.
CPane* MakeControl(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  auto* control = new CControl;
  const LongRect& r = entry.rect;
  control->IControl(enclosure, form, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left,
                    r.top, entry.hSizing, entry.vSizing, ControlKindOf(entry.kind), item);
  control->SetTitle(entry.kind == kItemStaticText || entry.kind == kItemEditText ? entry.text
                                                                                 : entry.title);
  control->Enable();
  return control;
}

void BuildForms(benchmark::State& state, void (*settle)()) {
  const BuiltInFormTemplate* table = BenchTable();
  if (!table) return state.SkipWithError("the bench form does not compile");
  auto* desktop = new CDesktop;
  desktop->IDesktop(nullptr);
  gDesktop = desktop;
  gFormTemplateTable = table;
  for (auto& maker : gFormItemMakers) maker = MakeControl;
  for (auto _ : state) {
    auto* form = new CForm;
    if (!form->IForm(kBenchForm, nullptr, nullptr)) return state.SkipWithError("no form");
    if (form->itemCount != kItems) state.SkipWithError("items went astray");
    form->Dispose();
    if (settle) settle();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  for (auto& maker : gFormItemMakers) maker = nullptr;
  gFormTemplateTable = kBuiltInFormTemplates;
  desktop->Dispose();
  gDesktop = nullptr;
}

// Registered first: once GTK is installed, the window system is no longer headless.
void BM_Build300ItemFormHeadless(benchmark::State& state) { BuildForms(state, nullptr); }
BENCHMARK(BM_Build300ItemFormHeadless);

void Pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void BM_Build300ItemFormGtk(benchmark::State& state) {
  static bool display = platform::gtk::Install();
  if (!display) return state.SkipWithError("no X display: run it under xvfb-run");
  BuildForms(state, Pump);
}
BENCHMARK(BM_Build300ItemFormGtk);

}  // namespace
