// A GNOME Keyring daemon of the test's own on the test's session bus, unlocked with a
// throw-away password and keeping its files in a temporary folder; a machine without the
// daemon says why, and the tests that need it skip.
#pragma once

#include <gio/gio.h>
#include <signal.h>

#include <string>

#include "gui/support/gtk_fixture.h"

namespace qs_keyring {

// The process owning the secrets service on the bus, or 0.
inline guint32 SecretsOwner(GDBusConnection* bus) {
  GVariant* pid = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                              g_variant_new("(s)", "org.freedesktop.secrets"),
                                              G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
                                              nullptr);
  guint32 owner = 0;
  if (pid) {
    g_variant_get(pid, "(u)", &owner);
    g_variant_unref(pid);
  }
  return owner;
}

class Daemon {
 public:
  ~Daemon() { Stop(); }
  // Empty when the daemon runs and owns the secrets service; otherwise why not.
  std::string Start() {
    // A test before this one may have had the bus start the desktop's own daemon, whose
    // login keyring is locked: a store there waits for ever on a prompt nobody shows.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      if (guint32 other = SecretsOwner(bus)) {
        kill(pid_t(other), SIGTERM);
        qs_gui::SpinUntil([bus] {
          if (SecretsOwner(bus) == 0) return true;
          g_usleep(50'000);
          return false;
        }, 60);  // a loaded machine is slow to start and stop daemons
      }
      g_object_unref(bus);
    }
    char pattern[] = "/tmp/qs-keyring-XXXXXX";
    if (!mkdtemp(pattern)) return "no temporary folder";
    home_ = pattern;
    std::string runtime = home_ + "/run";
    g_mkdir_with_parents(runtime.c_str(), 0700);
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                         G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_setenv(launcher, "HOME", home_.c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", (home_ + "/data").c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
    GError* error = nullptr;
    daemon_ = g_subprocess_launcher_spawn(launcher, &error, "gnome-keyring-daemon", "--foreground", "--unlock",
                                          "--components=secrets", nullptr);
    g_object_unref(launcher);
    if (!daemon_) {
      std::string why = error ? error->message : "it did not start";
      if (error) g_error_free(error);
      return why;
    }
    // The login keyring's password, on standard input.
    GOutputStream* in = g_subprocess_get_stdin_pipe(daemon_);
    g_output_stream_write_all(in, "test", 4, nullptr, nullptr, nullptr);
    g_output_stream_close(in, nullptr, nullptr);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bool up = bus && qs_gui::SpinUntil([bus] {
      GVariant* owner = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "NameHasOwner",
                                                    g_variant_new("(s)", "org.freedesktop.secrets"),
                                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000,
                                                    nullptr, nullptr);
      gboolean has = FALSE;
      if (owner) {
        g_variant_get(owner, "(b)", &has);
        g_variant_unref(owner);
      }
      if (!has) g_usleep(50'000);
      return has == TRUE;
    }, 60);  // a loaded machine is slow to start and stop daemons
    const bool ours = up && std::to_string(SecretsOwner(bus)) == g_subprocess_get_identifier(daemon_);
    if (bus) g_object_unref(bus);
    if (!up) return "the daemon did not come onto the session bus";
    if (!ours) return "another secrets service holds the session bus";
    return {};
  }

  void Stop() {
    if (daemon_) {
      g_subprocess_force_exit(daemon_);
      g_subprocess_wait(daemon_, nullptr, nullptr);
      g_object_unref(daemon_);
      daemon_ = nullptr;
    }
    if (!home_.empty()) {
      const char* remove[] = {"rm", "-rf", home_.c_str(), nullptr};
      g_spawn_sync(nullptr, const_cast<char**>(remove), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr);
      home_.clear();
    }
  }

 private:
  GSubprocess* daemon_ = nullptr;
  std::string home_;
};

// The test process's one daemon, started at the first call and stopped as the process ends:
// libsecret keeps its connection to the service it met first. Empty when it runs,
// otherwise why not.
inline const std::string& RunningDaemon() {
  static Daemon daemon;
  static const std::string why = daemon.Start();
  return why;
}

}  // namespace qs_keyring
