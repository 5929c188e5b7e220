// The application's menu enabling with a document open, as each time a menu opens, and
// change notification reaching 200 open windows, as after a posting or an import.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/support/tempfolder.h"
#include "app/shell/changenotify.h"
#include "app/document/document.h"
#include "app/document/prefs.h"
#include "app/shell/quillapp.h"
#include "app/document/sessionstate.h"
#include "foundation/core/alerts.h"
#include "framework/core/appdelegate.h"
#include "framework/forms/form.h"
#include "schema/schema.h"

namespace {

// The program's application object, headless, with a document open in a private home.
struct OpenShell {
  OpenShell() {
    setenv("XDG_CONFIG_HOME", folder.Path("config").c_str(), 1);
    setenv("XDG_DATA_HOME", folder.Path("data").c_str(), 1);
    setenv("XDG_STATE_HOME", folder.Path("state").c_str(), 1);
    ischema(gSchema8);
    app = new CQuillApp;
    app->IQuillApp();
    gApplication = app;
    opened = CreateDocumentFile(folder.Path("Bench.quillstack")) == noErr;
    gOAPP_Or_ODOC_Received = true;
  }
  ~OpenShell() {
    if (DocumentIsOpenHere()) CloseOpenDocument();
  }
  qs_test::TempFolder folder{"shellcommands-bench"};
  CQuillApp* app = nullptr;
  bool opened = false;
};

OpenShell& Shell() {
  // Made once: the application object lives for the process.
  static OpenShell* shell = new OpenShell;
  return *shell;
}

void BM_UpdateMenusWithADocument(benchmark::State& state) {
  OpenShell& shell = Shell();
  if (!shell.opened) return state.SkipWithError("the document could not be made");
  for (auto _ : state) shell.app->UpdateMenus();
}
BENCHMARK(BM_UpdateMenusWithADocument)->Unit(benchmark::kMicrosecond);

// A window of one of the forms change notification looks for; it counts what it is told.
class CountingForm : public CForm {
 public:
  void DoCommand(int32_t command) override {
    if (command == 90100) ++rebuilds;
  }
  static inline int64_t rebuilds = 0;
};

void BM_NotifyFilesChangedOverTwoHundredWindows(benchmark::State& state) {
  OpenShell& shell = Shell();
  if (!shell.opened) return state.SkipWithError("the document could not be made");
  // Payment histories, enquiries and product windows, with forms no code names between.
  const int16_t kForms[] = {6840, 15028, 18225, 19699, 28959, 30164, 32271, 4444};
  std::vector<CountingForm*> windows;
  for (int i = 0; i < 200; ++i) {
    auto* form = new CountingForm;
    form->IDirector(shell.app);
    form->formNumber = kForms[i % 8];
    windows.push_back(form);
  }
  CountingForm::rebuilds = 0;
  for (auto _ : state) NotifyFilesChanged({5, 10, 13, -1});
  state.counters["windows told"] = double(CountingForm::rebuilds) / double(state.iterations());
  for (CountingForm* form : windows) form->Dispose();
}
BENCHMARK(BM_NotifyFilesChangedOverTwoHundredWindows)->Unit(benchmark::kMicrosecond);

}  // namespace
