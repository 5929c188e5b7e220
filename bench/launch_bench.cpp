// How long the program takes to start: with windows, from launch to its first idle pass
// (the application object's start-up: preferences, menus, desktop, parser tables; the
// platform's launch; then the idle timer's first run, which waits half a second by design);
// without windows, a whole run with no actions (start-up, the first urgent pass, which
// quits, and the exit that writes the preferences). The run with windows needs a display
// and a session bus:
// `xvfb-run -a dbus-run-session -- build-bench/bench/bench_launch_bench`.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/document/prefs.h"
#include "app/shell/quillapp.h"
#include "foundation/core/alerts.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/appdelegate.h"
#include "framework/core/chore.h"
#include "framework/core/clipboard.h"
#include "framework/views/desktop.h"
#include "platform/application.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/mainqueue.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point gLaunched;
double gSecondsToFirstIdle = 0;
CQuillApp* gApp = nullptr;

// Notes the first idle pass and ends the run.
class FirstIdle : public CChore {
 public:
  void Perform(int32_t&) override {
    finished = 1;
    gSecondsToFirstIdle = std::chrono::duration<double>(Clock::now() - gLaunched).count();
    platform::PostToMainQueue([] { platform::QSApplication::Shared().Terminate(); });
  }
};

void TakeDown() {
  if (gApp) gApp->Dispose();
  gApp = nullptr;
  gApplication = nullptr;
  if (gDesktop) gDesktop->Dispose();
  if (gDecorator) gDecorator->Dispose();
  gDecorator = nullptr;
  gClipboard = nullptr;
  if (gWatch) gWatch->Dispose();
  if (gGlobalPrefs) gGlobalPrefs->Dispose();
  gNavigator = nullptr;
  gAppDelegateHooks = {};
}

double LaunchOnce(bool windows) {
  gNoGUI = !windows;
  QSAppDelegate delegate([]() -> CApplication* {
    gApp = new CQuillApp;
    gApp->IQuillApp();
    gApp->AssignIdleChore(new FirstIdle);
    return gApp;
  });
  platform::QSApplication::Shared().SetDelegate(&delegate);
  gLaunched = Clock::now();
  if (windows) {
    char name[] = "quillstack";
    char* argv[] = {name, nullptr};
    platform::gtk::RunApplication("org.quillstack.bench.Launch", 1, argv);
  } else {
    platform::gtk::RunWithoutDisplay();
    gSecondsToFirstIdle = std::chrono::duration<double>(Clock::now() - gLaunched).count();
  }
  platform::QSApplication::Shared().SetDelegate(nullptr);
  TakeDown();
  return gSecondsToFirstIdle;
}

void PrivateHome() {
  static bool made = false;
  if (made) return;
  made = true;
  static std::string home = std::string(g_get_tmp_dir()) + "/qs-launch-bench-" +
                            std::to_string(getpid());
  g_mkdir_with_parents(home.c_str(), 0700);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
}

void BM_LaunchToFirstIdle(benchmark::State& state) {
  const bool windows = state.range(0) != 0;
  PrivateHome();
  if (windows && !platform::gtk::Install()) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) state.SetIterationTime(LaunchOnce(windows));
  state.SetLabel(windows ? "with windows, to the first idle pass" : "--no-gui, a whole run");
}
BENCHMARK(BM_LaunchToFirstIdle)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
