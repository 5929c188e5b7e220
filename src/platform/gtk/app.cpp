// The GtkApplication behind QSApplication (one instance per session, files handed over by a
// second one, the session's end as a terminate request), and the GLib loop's timers and
// nested modal loops.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <glib-unix.h>

#include <csignal>

#include "platform/application.h"
#include "platform/termination.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/gtk/gtkinternal.h"

namespace platform::gtk {

void InstallMainQueue();  // mainqueue.cpp
void StoreClipboardAtQuit();  // clipboard.cpp

namespace {

GtkApplication* gApplication = nullptr;

class GLibRunLoop : public RunLoopBackend {
 public:
  void ScheduleTimer(const std::shared_ptr<RepeatingTimer>& timer) override {
    guint milliseconds = guint(std::clamp(timer->Interval() * 1000.0, 1.0, 86'400'000.0));
    // The caller owns the timer: released or invalidated, its source goes at the next tick.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, milliseconds, Fire, new std::weak_ptr<RepeatingTimer>(timer),
        [](gpointer held) { delete static_cast<std::weak_ptr<RepeatingTimer>*>(held); });
  }

  void RunModal() override {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    loops_.push_back(loop);
    g_main_loop_run(loop);
    loops_.erase(std::find(loops_.begin(), loops_.end(), loop));
    g_main_loop_unref(loop);
  }

  void AbortModal() override {
    if (!loops_.empty()) g_main_loop_quit(loops_.back());
  }

  // Bounded, so that events that keep coming cannot hold the task up.
  void RunPendingEvents() override {
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }

  void Terminated() override {
    // Before the loops end: the clipboard manager is asked while the display still answers.
    if (!ended_) StoreClipboardAtQuit();
    for (GMainLoop* loop : loops_) g_main_loop_quit(loop);
    if (outer_) g_main_loop_quit(outer_);
    if (ended_) return;
    ended_ = true;
    if (gApplication) {
      g_application_release(G_APPLICATION(gApplication));
      g_application_quit(G_APPLICATION(gApplication));
    }
  }

 private:
  static gboolean Fire(gpointer held) {
    std::shared_ptr<RepeatingTimer> timer =
        static_cast<std::weak_ptr<RepeatingTimer>*>(held)->lock();
    if (!timer || !timer->IsValid()) return G_SOURCE_REMOVE;
    timer->Fire();
    return timer->IsValid() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }

  std::vector<GMainLoop*> loops_;

 public:
  GMainLoop* outer_ = nullptr;  // the loop of a run without windows
  bool ended_ = false;
};

GLibRunLoop gRunLoop;

void Started(GApplication* application, gpointer) {
  // The program, not the count of its windows, decides when it ends.
  g_application_hold(application);
  Guarded([] { QSApplication::Shared().Launch(); });
}

void Activated(GApplication*, gpointer) {
  // A second instance started without files: bring ours to the front.
  if (!gApplication) return;
  if (GtkWindow* window = gtk_application_get_active_window(gApplication))
    gtk_window_present(window);
}

void Opened(GApplication*, GFile** files, gint count, const gchar*, gpointer) {
  for (gint i = 0; i < count; ++i) {
    char* path = g_file_get_path(files[i]);
    if (!path) continue;  // not a local file
    std::string local = path;
    g_free(path);
    Guarded([&] {
      if (!QSApplication::Shared().OpenFile(local))
        QSApplication::Shared().ReportWarning("quillstack", ("file not opened: " + local).c_str(), false);
    });
  }
}

void SessionEnding(GtkApplication*, gpointer) {
  Guarded([] { QSApplication::Shared().Terminate(); });
}

// SIGTERM, SIGINT and SIGHUP ask the application to terminate, as the session's end does:
// the program quits in order (and may refuse, as for the Quit command).
gboolean TerminationSignal(gpointer) {
  TerminationRequestTaken();
  Guarded([] { QSApplication::Shared().Terminate(); });
  return G_SOURCE_CONTINUE;
}

// GLib's own handlers, which wake the main loop; ours tells the watch first.
struct sigaction gGlibHandlers[NSIG];

void NoteThenWakeTheLoop(int signal, siginfo_t* info, void* context) {
  TerminationRequestNoted(signal);
  const struct sigaction& glib = gGlibHandlers[signal];
  if (glib.sa_flags & SA_SIGINFO) {
    if (glib.sa_sigaction != nullptr) glib.sa_sigaction(signal, info, context);
  } else if (glib.sa_handler != SIG_DFL && glib.sa_handler != SIG_IGN && glib.sa_handler != nullptr) {
    glib.sa_handler(signal);
  }
}

std::vector<guint> WatchTerminationSignals() {
  StartTerminationWatch();
  std::vector<guint> sources;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    sources.push_back(g_unix_signal_add(signal, TerminationSignal, nullptr));
    struct sigaction ours {};
    ours.sa_sigaction = NoteThenWakeTheLoop;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    sigaction(signal, &ours, &gGlibHandlers[signal]);
  }
  return sources;
}

void StopWatching(const std::vector<guint>& sources) {
  for (guint source : sources) g_source_remove(source);
}

}  // namespace

void InstallApplication() {
  QSApplication::Shared().SetRunLoopBackend(&gRunLoop);
}

GtkApplication* Application() {
  return gApplication;
}

int RunApplication(const char* id, int argc, char** argv, void (*beforeRunning)()) {
  if (!Install() || argc < 1) return 1;
  // The files of the command line; options are the caller's.
  std::vector<std::string> files;
  std::vector<char*> forwarded{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (!argv[i] || argv[i][0] == '-') continue;
    GFile* file = g_file_new_for_commandline_arg(argv[i]);
    if (char* path = g_file_get_path(file)) {
      files.push_back(path);
      forwarded.push_back(argv[i]);
      g_free(path);
    }
    g_object_unref(file);
  }
  forwarded.push_back(nullptr);

  GtkApplication* application = gtk_application_new(id, G_APPLICATION_HANDLES_OPEN);
  g_object_set(application, "register-session", TRUE, nullptr);
  g_signal_connect_after(application, "startup", G_CALLBACK(Started), nullptr);
  g_signal_connect(application, "activate", G_CALLBACK(Activated), nullptr);
  g_signal_connect(application, "open", G_CALLBACK(Opened), nullptr);
  g_signal_connect(application, "query-end", G_CALLBACK(SessionEnding), nullptr);

  QSApplication& shared = QSApplication::Shared();
  // Registering as the first instance launches: the files must wait in the queue by then.
  std::vector<std::string> queuedBefore = shared.commandLineFiles;
  shared.commandLineFiles.insert(shared.commandLineFiles.end(), files.begin(), files.end());
  gApplication = application;
  GError* error = nullptr;
  int status = 1;
  if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
    std::fprintf(stderr, "quillstack: cannot register %s: %s\n", id, error ? error->message : "");
    if (error) g_error_free(error);
    shared.commandLineFiles = queuedBefore;
  } else if (g_application_get_is_remote(G_APPLICATION(application))) {
    shared.commandLineFiles = queuedBefore;
    gApplication = nullptr;
    // Hands the files over (an activation when there are none) and returns.
    status =
        g_application_run(G_APPLICATION(application), int(forwarded.size() - 1), forwarded.data());
  } else {
    if (beforeRunning) beforeRunning();
    char* alone[] = {argv[0], nullptr};
    gRunLoop.ended_ = false;
    std::vector<guint> signals = WatchTerminationSignals();
    status = g_application_run(G_APPLICATION(application), 1, alone);
    StopWatching(signals);
  }
  gApplication = nullptr;
  g_object_unref(application);
  return status;
}

int RunWithoutDisplay() {
  InstallApplication();
  InstallMainQueue();
  QSApplication& shared = QSApplication::Shared();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  gRunLoop.outer_ = loop;
  gRunLoop.ended_ = false;
  std::vector<guint> signals = WatchTerminationSignals();
  // Launching runs from the loop, as it does under GtkApplication.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer) -> gboolean {
        Guarded([] { QSApplication::Shared().Launch(); });
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  if (!shared.IsTerminated()) g_main_loop_run(loop);
  StopWatching(signals);
  gRunLoop.outer_ = nullptr;
  g_main_loop_unref(loop);
  return 0;
}

}  // namespace platform::gtk
