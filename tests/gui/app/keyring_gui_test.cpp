// The desktop's keyring as the program uses it: a GNOME Keyring daemon of the test's own,
// on the test's session bus, unlocked with a throw-away password and keeping its files in
// a temporary folder. A document's password is remembered there upper-cased and found
// again; a machine without the daemon skips these tests.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "app/document/login.h"
#include "gui/support/gtk_fixture.h"
#include "platform/keychain.h"
#include "platform/secret/secretkeychain.h"

namespace {

class GnomeKeyring : public testing::Test {
 protected:
  // The process owning the secrets service on the test's bus, or 0.
  static guint32 SecretsOwner(GDBusConnection* bus) {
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

  static void SetUpTestSuite() {
    // A program test before this one may have had the bus start the desktop's own daemon,
    // whose login keyring is locked: a store there waits for ever on a prompt nobody shows.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      if (guint32 other = SecretsOwner(bus)) {
        kill(pid_t(other), SIGTERM);
        qs_gui::SpinUntil([bus] {
          if (SecretsOwner(bus) == 0) return true;
          g_usleep(50'000);
          return false;
        }, 10);
      }
      g_object_unref(bus);
    }
    char pattern[] = "/tmp/qs-keyring-XXXXXX";
    if (!mkdtemp(pattern)) return;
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
      why_ = error ? error->message : "it did not start";
      if (error) g_error_free(error);
      return;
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
    }, 10);
    const bool ours = up && std::to_string(SecretsOwner(bus)) == g_subprocess_get_identifier(daemon_);
    if (bus) g_object_unref(bus);
    if (!up) why_ = "the daemon did not come onto the session bus";
    else if (!ours) why_ = "another secrets service holds the session bus";
  }

  static void TearDownTestSuite() {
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
    }
  }

  void SetUp() override {
    if (!why_.empty()) GTEST_SKIP() << "no GNOME Keyring here: " << why_;
  }
  void TearDown() override { platform::SetKeychain(nullptr); }

  static inline GSubprocess* daemon_ = nullptr;
  static inline std::string home_;
  static inline std::string why_;
};

TEST_F(GnomeKeyring, KeepsFindsReplacesAndRemovesASecret) {
  platform::Keychain& keyring = platform::SecretServiceKeychain();
  std::string found;
  EXPECT_FALSE(keyring.Find("Books.quillstack", "Quillstack User", found));
  ASSERT_TRUE(keyring.Store("Books.quillstack", "Quillstack User", "FIRST"));
  ASSERT_TRUE(keyring.Find("Books.quillstack", "Quillstack User", found));
  EXPECT_EQ(found, "FIRST");
  ASSERT_TRUE(keyring.Store("Books.quillstack", "Quillstack User", "SECOND"));
  ASSERT_TRUE(keyring.Find("Books.quillstack", "Quillstack User", found));
  EXPECT_EQ(found, "SECOND");
  // Another document, or another account, is another item.
  EXPECT_FALSE(keyring.Find("Shop.quillstack", "Quillstack User", found));
  EXPECT_FALSE(keyring.Find("Books.quillstack", "Someone", found));
  EXPECT_TRUE(keyring.Remove("Books.quillstack", "Quillstack User"));
  EXPECT_FALSE(keyring.Find("Books.quillstack", "Quillstack User", found));
}

TEST_F(GnomeKeyring, TheLoginRemembersADocumentsPasswordThere) {
  platform::SetKeychain(&platform::SecretServiceKeychain());
  RememberPassword("Ledger ‘2026’.quillstack", "ÉTÉ");
  std::string found;
  ASSERT_TRUE(FindRememberedPassword("Ledger ‘2026’.quillstack", found));
  EXPECT_EQ(found, "ÉTÉ");
  ASSERT_TRUE(platform::SecretServiceKeychain().Find("Ledger ‘2026’.quillstack", "Quillstack User", found));
  EXPECT_TRUE(platform::SecretServiceKeychain().Remove("Ledger ‘2026’.quillstack", "Quillstack User"));
}

}  // namespace
