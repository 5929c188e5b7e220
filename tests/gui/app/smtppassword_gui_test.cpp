// The SMTP password typed in Preferences > E-mail of the real program, on the real X server:
// with a keyring (a GNOME Keyring daemon of the test's own on its session bus) it goes there
// and never into the key file; with no secrets service on the program's bus, OK says so,
// the log says so once and the key file still never holds it.
#include <string>

#include "gui/app/keyring_daemon.h"
#include "gui/app/program_fixture.h"
#include "platform/secret/secretkeychain.h"

namespace {

using namespace qs_program;

// Drives the running program with synthetic mouse and keyboard input and then checks where the
// typed password ended up. The fixture seeds the preferences file before the program starts, and
// one shared routine opens Preferences, types the password and presses OK. The two tests differ in
// the session bus the program gets: one needs a running keyring daemon, the other points the
// program at a private bus. Both then quit the program and search its preferences file, and the
// second also searches the log.
constexpr char kPassword[] = "Pa55-w0rd";

// A session bus of the test's own that starts no service on demand: nothing there keeps
// secrets.
class BareBus {
 public:
  // Any failure here leaves the address empty, so a caller must check Address() before using the
  // bus.
  explicit BareBus(const std::string& folder) {
    const std::string config = folder + "/bus.conf";
    const std::string text =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:dir=" + folder + "</listen>"
        "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    if (!g_file_set_contents(config.c_str(), text.c_str(), -1, nullptr)) return;
    GError* error = nullptr;
    // --nofork keeps the daemon as the direct child, so the destructor's kill and wait reach the
    // daemon itself. Its stdout is piped because --print-address=1 writes the address to
    // descriptor 1.
    daemon_ = g_subprocess_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                               &error, "dbus-daemon", ("--config-file=" + config).c_str(), "--nofork",
                               "--print-address=1", nullptr);
    if (!daemon_) {
      ADD_FAILURE() << "dbus-daemon: " << (error ? error->message : "");
      if (error) g_error_free(error);
      return;
    }
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
    // Blocks until the daemon prints its address. If it exits first, the read returns null and the
    // address stays empty.
    if (char* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr)) {
      address_ = line;
      g_free(line);
    }
    g_object_unref(out);
  }
  ~BareBus() {
    if (!daemon_) return;
    g_subprocess_force_exit(daemon_);
    // Waiting after the kill means the daemon is gone before the object is released.
    g_subprocess_wait(daemon_, nullptr, nullptr);
    g_object_unref(daemon_);
  }
  const std::string& Address() const { return address_; }

 private:
  GSubprocess* daemon_ = nullptr;
  std::string address_;
};

class SmtpPasswordProgram : public QuillstackProgram {
 protected:
  void SetUp() override {
    QuillstackProgram::SetUp();
    // The E-mail panel comes up first, with mail that logs in.
    g_mkdir_with_parents((home_ + "/config/quillstack").c_str(), 0700);
    // Must be written before Start(), since the clicks at fixed offsets rely on the E-mail panel
    // being the one shown.
    ASSERT_TRUE(g_file_set_contents(PreferencesFile().c_str(),
                                    "[Preferences]\nsuppressBlobPrefs=true\nlastPrefsPanel=5\n"
                                    "nextFieldKey=48\nacceptFormKey=76\ncancelFormKey=53\nnewlineKey=36\n"
                                    "useSmtp=true\nuseAuth=true\nsmtp=mail.example\nsmtpUser=ann\n",
                                    -1, nullptr));
  }

  // Takes screen coordinates, so callers add the window's origin to an offset inside it.
  void Click(int x, int y) {
    EXPECT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
    qs_gui::SpinFor(0.5);
  }

  // Quillstack > Preferences..., the password typed, OK; the menu-bar window.
  std::string TypePasswordAndAccept(const std::string& stem) {
    std::string window = WaitForWindow();
    if (window.empty()) return window;
    std::string prefs = ChooseFromMenu(window, 40, 80, 64, "^Preferences$", (stem + "-menu").c_str());
    EXPECT_FALSE(prefs.empty()) << "no preferences window";
    if (prefs.empty()) return window;
    int x = 0, y = 0, width = 0, height = 0;
    EXPECT_EQ(RunProgram({"xdotool", "windowraise", prefs}), 0);
    // xdotool sends typed keys to the focused window, so focus must have arrived before the
    // password is typed.
    EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", prefs}), 0);
    EXPECT_TRUE(WindowGeometry(prefs, x, y, width, height));
    qs_gui::SpinFor(0.5);
    // With the window at (100, 50) this clicks at (505, 337).
    Click(x + 405, y + 287);  // the password
    EXPECT_EQ(RunProgram({"xdotool", "type", "--delay", "40", kPassword}), 0);
    qs_gui::SpinFor(0.3);
    ScreenshotOf((stem + "-email").c_str(), x, y, width, height);
    Click(x + 575, y + 435);  // OK
    return window;
  }

  // Waits for Preferences to close first, so that ctrl+q goes to the main window; the exit status
  // must be 0.
  void Quit(Program& program, const std::string& window) {
    EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^Preferences$").empty(); }, kLoadedSeconds));
    EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", window}), 0);
    EXPECT_EQ(RunProgram({"xdotool", "key", "ctrl+q"}), 0);
    EXPECT_EQ(program.Wait(), 0);
  }

  void ExpectKeyFileWithoutPassword() {
    // Finding the user name shows the file is there and readable, so the two absence checks below
    // mean something.
    EXPECT_TRUE(Contains(PreferencesFile(), "smtpUser=ann")) << "the key file was written";
    EXPECT_FALSE(Contains(PreferencesFile(), kPassword));
    EXPECT_FALSE(Contains(PreferencesFile(), "smtpPass"));
  }
};

TEST_F(SmtpPasswordProgram, WithAKeyringItGoesThereAndNeverIntoTheKeyFile) {
  const std::string& why = qs_keyring::RunningDaemon();
  // An empty reason means the daemon runs; otherwise the text says why the test is skipped.
  if (!why.empty()) GTEST_SKIP() << "no GNOME Keyring here: " << why;
  auto program = Start();
  std::string window = TypePasswordAndAccept("smtp-keyring");
  ASSERT_FALSE(window.empty()) << "no window";
  // Gives an alert time to appear, as its absence is what the next line checks. Alerts are found
  // by their empty title.
  qs_gui::SpinFor(1.0);
  EXPECT_TRUE(ShownWindow("^$").empty()) << "no alert with a keyring";
  Quit(*program, window);
  ExpectKeyFileWithoutPassword();
  std::string kept;
  EXPECT_TRUE(platform::SecretServiceKeychain().Find("Quillstack e-mail", "SMTP password", kept));
  EXPECT_EQ(kept, kPassword);
  // Removes the entry so that it does not linger in the keyring for a later test.
  platform::SecretServiceKeychain().Remove("Quillstack e-mail", "SMTP password");
}

TEST_F(SmtpPasswordProgram, WithoutAKeyringOKSaysSoAndTheKeyFileNeverHoldsIt) {
  // Declared before the program, so it is destroyed after it and the bus outlives its client.
  BareBus bus(home_);
  ASSERT_FALSE(bus.Address().empty()) << "no bus";
  // Has to precede Start(), which launches the program with this environment.
  environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.Address());
  auto program = Start();
  std::string window = TypePasswordAndAccept("smtp-no-keyring");
  ASSERT_FALSE(window.empty()) << "no window";
  std::string alert = WaitForWindow("^$");
  ASSERT_FALSE(alert.empty()) << "no alert";
  qs_gui::SpinFor(0.5);
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(alert, x, y, width, height));
  ScreenshotOf("smtp-no-keyring-alert", x, y, width, height);
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", alert}), 0);
  // Return dismisses the alert, which must be gone before the quit steps can go on.
  EXPECT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^$").empty(); }, kLoadedSeconds));
  ExpectKeyFileWithoutPassword();
  Quit(*program, window);
  // Checked again because the file could also be written during the quit.
  ExpectKeyFileWithoutPassword();
  EXPECT_EQ(CountIn(LogFile(), "no keyring kept the SMTP password"), 1);
  EXPECT_FALSE(Contains(LogFile(), kPassword));
}

}  // namespace
