// The edit field's own costs, headless: one key typed into a growing field that holds
// 1,000 bytes (the key rules, the proposed-text check and the height measured with pango),
// and rewriting a field's text in its display form for each field type.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "formc/formsource.h"
#include "framework/views/desktop.h"
#include "framework/forms/form.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/core/machineevent.h"
#include "framework/forms/xedittext.h"
#include "platform/events.h"

namespace {

// Times the two costs on a form that is compiled in memory from source text, so no form file is
// read. Each benchmark builds a Fixture, which puts its desktop, template table and item makers
// into the framework's globals, opens form 501 and undoes this when it goes. Only one Fixture may
// therefore be alive at a time. Item 1 serves the keystroke run and items 2 to 5 the reformat run.
constexpr int16_t kBenchForm = 501;

// The form is compiled on the first call and kept. After a failed compile table[0].number is still
// zero, so the next call tries again; the caller must test for null.
const BuiltInFormTemplate* BenchTable() {
  static CompiledForm compiled;
  static BuiltInFormTemplate table[2] = {};
  if (!table[0].number) {
    const char* source =
        "form 501 name=\"fields\" title=\"Fields\" rect=0,0,600,400 kind=document placement=0\n"
        "item 1 edit rect=10,10,400,30 flags=enabled,visible type=text text=\"<LEN=2000>\"\n"
        "item 2 edit rect=10,40,400,60 flags=enabled,visible type=text text=\"Plain text\"\n"
        "item 3 edit rect=10,70,400,90 flags=enabled,visible type=integer format=1\n"
        "item 4 edit rect=10,100,400,120 flags=enabled,visible type=decimal format=2\n"
        "item 5 edit rect=10,130,400,150 flags=enabled,visible type=date\n";
    FormSourceError error;
    if (!CompileFormSource("501-fields.txt", source, &compiled, &error)) {
      std::fprintf(stderr, "%s\n", error.Text().c_str());
      return nullptr;
    }
    // The entry points into compiled.bytes, which is why compiled is static and must not be
    // changed afterwards.
    table[0] = {compiled.number, compiled.bytes.data(), compiled.bytes.size(), "501-fields.txt"};
  }
  return table;
}

// The bench form with real text fields, open for the bench's duration.
class Fixture {
 public:
  Fixture() {
    desktop_ = new CDesktop;
    desktop_->IDesktop(nullptr);
    gDesktop = desktop_;
    gFormTemplateTable = BenchTable();
    InstallTextMakers();
    form = new CForm;
    // The globals above must be set by now, since IForm is given only a number. Any failure leaves
    // form null, which each benchmark tests before it calls Field.
    if (!gFormTemplateTable || !form->IForm(kBenchForm, nullptr, nullptr)) form = nullptr;
  }
  ~Fixture() {
    // The form goes while its desktop is still there; the globals are reset for the next Fixture.
    if (form) form->Dispose();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    gFormTemplateTable = kBuiltInFormTemplates;
    desktop_->Dispose();
    gDesktop = nullptr;
  }
  CXEditText* Field(int16_t item) { return dynamic_cast<CXEditText*>(form->GetPane(item, kItemEditText)); }
  CForm* form = nullptr;

 private:
  CDesktop* desktop_ = nullptr;
};

void BM_KeyInAGrowingFieldOf1000Bytes(benchmark::State& state) {
  Fixture fixture;
  if (!fixture.form) return state.SkipWithError("no form");
  CXEditText* field = fixture.Field(1);
  fixture.form->GoToField(1);
  std::string text;
  while (text.size() < 1000) text += "words in a note ";
  // The phrase is 16 bytes, so the loop stops at 63 copies, 1008 bytes, and this cuts them to
  // 1000.
  text.resize(1000);
  field->SetTextPtr(text.data(), text.size());
  field->SetSelect(1000, 1000);
  CMachineEvent typed, erased;
  typed.SetMacEvent(platform::MakeKeyEvent(platform::kKeyDown, 0, "x", 0));
  erased.SetMacEvent(platform::MakeKeyEvent(platform::kKeyDown, 51, "\b", 0));
  // Each typed key is erased again, so every pass starts from the same 1000 bytes; that is also
  // why two items are counted per pass.
  for (auto _ : state) {
    field->DoKeyDown('x', &typed);
    field->DoKeyDown(8, &erased);
  }
  if (field->GetTextLength() != 1000) state.SkipWithError("the text went astray");
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_KeyInAGrowingFieldOf1000Bytes);

// Argument: the field type, 1 text to 4 date.
void BM_ReformatByFieldType(benchmark::State& state) {
  Fixture fixture;
  if (!fixture.form) return state.SkipWithError("no form");
  static const char* const kTexts[] = {"", "Plain text", "1234.6", "1234567.891", "31/1/2026"};
  int type = int(state.range(0));
  // Type t sits in item t + 1: type 3 is the decimal field, item 4, and gets "1234567.891".
  CXEditText* field = fixture.Field(int16_t(type + 1));
  std::string raw = kTexts[type];
  for (auto _ : state) {
    // The raw text is put back on each pass, as Reformat would otherwise meet its own output. Its
    // cost is part of the time.
    field->SetTextPtr(raw.data(), raw.size());
    field->Reformat();
  }
  state.SetLabel(type == 1 ? "text" : type == 2 ? "integer" : type == 3 ? "decimal" : "date");
}
BENCHMARK(BM_ReformatByFieldType)->DenseRange(1, 4);

}  // namespace
