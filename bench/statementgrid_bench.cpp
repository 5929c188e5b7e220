// The statement grid at size: 10^4 statement lines (every fifth split over two accounts)
// in the grid's host window (the tests' fixture form 170), headless, drawing into a cairo
// image surface as the grid tests do, with 10^2 text rules in the document:
//
//   - the whole window redrawn with the grid scrolled to its middle (the aim: within 16 ms);
//   - Apply Rule on a line in the middle of the grid: the rule found among the document's
//     rules and the line's group divided afresh (its continuations removed, the parts put
//     in), then the frame drawn (the aim: within 16 ms).
//
// The document is made in a private temporary folder.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/support/tempfolder.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/resources/builtinresources.h"
#include "app/shell/quillapp.h"
#include "banking/statement/hotsplit.h"
#include "banking/statement/qiflist.h"
#include "banking/statement/statementline.h"
#include "banking/statementgrid_host.h"
#include "database/session.h"
#include "formc/formsource.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/window.h"
#include "platform/nativeview.h"
#include "receivables/autosplit.h"
#include "schema/schema.h"

namespace {

constexpr int32_t kGridLines = 10000;
constexpr int32_t kTextRules = 100;

qs_test::TempFolder& Folder() {
  static qs_test::TempFolder folder{"statementgrid-bench"};
  return folder;
}

const BuiltInFormTemplate* HostFormTable() {
  static std::vector<CompiledForm> forms;
  static std::vector<BuiltInFormTemplate> table;
  if (table.empty()) {
    FormSourceError error;
    if (!CompileFormFiles({QS_GRID_HOST_FORM}, &forms, &error)) {
      std::fprintf(stderr, "%s\n", error.Text().c_str());
      return nullptr;
    }
    for (const CompiledForm& form : forms) table.push_back({form.number, form.bytes.data(), form.bytes.size(), form.file.c_str()});
    for (const BuiltInFormTemplate* entry = kBuiltInFormTemplates; entry->number; ++entry) table.push_back(*entry);
    table.push_back({0, nullptr, 0, nullptr});
  }
  return table.data();
}

// The application, a document with the rules, the host window over the lines.
struct StatementGrid {
  bool Open() {
    static bool started = false;
    if (!started) {
      started = true;
      ischema(gSchema8);
      auto* app = new CQuillApp;
      app->IQuillApp();
      gApplication = app;
      InstallBuiltInResources();
      InstallFormItemMakers();
      InstallSessionHooks();
      gFormTemplateTable = HostFormTable();
      if (!gFormTemplateTable || !Folder().Made()) return false;
      gGlobals.app.useSessionFile = true;
      if (CreateDocumentFile(Folder().Path("Books.qsd")) != noErr) return false;
      for (int32_t n = 0; n < kTextRules; ++n)
        qs_test::AddRule({"Payee number " + std::to_string(n), CSplit::kContains, {"6000"}});
      qs_test::AddRule({"Power", CSplit::kContains, {"6100", "6000"}, 60});
    }
    std::vector<CStatementLine*> lines;
    for (int32_t n = 0; n < kGridLines; ++n) {
      const bool power = n % 7 == 3;
      CStatementLine* line = qs_test::StatementLine((n % 3 ? -1 : 1) * (10 + n % 997 + 0.25),
                                                    power ? "Power Co" : "Someone " + std::to_string(n),
                                                    "Statement line " + std::to_string(n), std::to_string(100000 + n));
      lines.push_back(line);
      if (n % 5 == 0) {
        line->lineAmount /= 2;
        auto* rest = static_cast<CStatementLine*>(line->Copy());
        rest->splitIndex = 1;
        rest->account[0] = 0;
        lines.push_back(rest);
      }
    }
    host = qs_test::StatementGridHost::Open(lines);
    if (!host) return false;
    grid = host->grid;
    middle = grid->rows / 2;
    while (!grid->Line(middle)->IsFirst()) ++middle;
    grid->ScrollTo(LongPoint{middle * grid->LineHeight(), 0}, false);
    Frame();
    return true;
  }
  ~StatementGrid() {
    if (host) host->Close(false);
    if (gApplication) gApplication->PerformUrgentChores();
  }
  void Frame() const { cairo_surface_destroy(host->window->nativeWindow->RenderContent()); }

  qs_test::StatementGridHost* host = nullptr;
  CQIFList* grid = nullptr;
  int32_t middle = 0;
};

void BM_RedrawTenThousandLineGrid(benchmark::State& state) {
  StatementGrid open;
  if (!open.Open()) return state.SkipWithError("the host window did not open");
  for (auto _ : state) {
    open.host->frame->Refresh();
    open.Frame();
  }
  state.counters["lines"] = double(open.grid->rows);
}
BENCHMARK(BM_RedrawTenThousandLineGrid)->Unit(benchmark::kMillisecond);

void BM_ApplyRuleInTenThousandLineGrid(benchmark::State& state) {
  StatementGrid open;
  if (!open.Open()) return state.SkipWithError("the host window did not open");
  // A Power line in the middle: each application removes the last one's continuation and
  // puts it back.
  int32_t row = open.middle;
  while (PToStd(open.grid->Line(row)->payee) != "Power Co") row = open.grid->GroupLast(row) + 1;
  int64_t applied = 0;
  for (auto _ : state) {
    open.grid->GoToCell(LongPoint{row, CQIFList::kPayeeColumn});
    applied += ApplyHotSplit(*open.grid, "1000") ? 1 : 0;
    open.Frame();
  }
  if (applied != int64_t(state.iterations())) state.SkipWithError("the rule was not applied");
  state.counters["lines"] = double(open.grid->rows);
}
BENCHMARK(BM_ApplyRuleInTenThousandLineGrid)->Unit(benchmark::kMillisecond);

}  // namespace
