// The quillstack program started from a gui test as a user starts it: in a private home of
// its own, with xdotool for the keyboard and mouse and screenshots of the screen.
#pragma once

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "gui/support/gtk_fixture.h"

namespace qs_program {

using qs_gui::SpinUntil;

// How long a program may take to show a window or finish a step on a loaded machine (16
// sanitized programs on 8 cores): waits end as soon as the condition holds.
constexpr double kLoadedSeconds = 120;

// Runs a program with an argument vector and the environment given on top of ours.
class Program {
 public:
  Program(const std::vector<std::string>& words, const std::vector<std::string>& environment) {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    for (const std::string& pair : environment) {
      size_t equals = pair.find('=');
      g_subprocess_launcher_setenv(launcher, pair.substr(0, equals).c_str(),
                                   pair.substr(equals + 1).c_str(), TRUE);
    }
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    process_ = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    if (error) {
      ADD_FAILURE() << words[0] << ": " << error->message;
      g_error_free(error);
    }
    g_object_unref(launcher);
  }
  ~Program() {
    if (process_ && !Ended()) {
      g_subprocess_force_exit(process_);
      Wait(5);
    }
    if (process_) g_object_unref(process_);
  }

  // Whether it has ended: known once the main loop has run after its end.
  bool Ended() {
    Watch();
    return done_;
  }
  // The exit status once it ends within the seconds; -1 otherwise or on a signal.
  int Wait(double seconds = kLoadedSeconds) {
    if (!process_) return -1;
    Watch();
    if (!SpinUntil([this] { return done_; }, seconds)) return -1;
    return g_subprocess_get_if_exited(process_) ? g_subprocess_get_exit_status(process_) : -1;
  }
  void Signal(int number) { g_subprocess_send_signal(process_, number); }
  std::string Pid() const {
    const char* pid = process_ ? g_subprocess_get_identifier(process_) : nullptr;
    return pid ? pid : "";
  }

 private:
  // The end is noticed only while someone waits for it, so the watch starts at the first
  // question about it.
  void Watch() {
    if (waiting_ || !process_) return;
    waiting_ = true;
    g_subprocess_wait_async(
        process_, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &done_);
  }

  GSubprocess* process_ = nullptr;
  bool waiting_ = false;
  bool done_ = false;
};

// Runs a program to its end: its status, and what it printed on its standard output and
// error. The environment given goes on top of ours. The tests run xdotool and xprop
// thousands of times: posix_spawn starts them without copying the page tables of this
// sanitized process, as a fork would, at a fraction of the system time.
inline int RunProgram(const std::vector<std::string>& words, std::string* output = nullptr,
                      std::string* errors = nullptr,
                      const std::vector<std::string>& environment = {}) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  gchar** envp = g_get_environ();
  for (const std::string& pair : environment) {
    size_t equals = pair.find('=');
    envp = g_environ_setenv(envp, pair.substr(0, equals).c_str(), pair.substr(equals + 1).c_str(),
                            TRUE);
  }
  // A pipe for each stream read back; the other streams stay ours.
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  bool piped = (!output || pipe2(outPipe, O_CLOEXEC) == 0) && (!errors || pipe2(errPipe, O_CLOEXEC) == 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output && outPipe[1] >= 0) posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  if (errors && errPipe[1] >= 0) posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = -1;
  const int spawned = piped ? posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp) : errno;
  posix_spawn_file_actions_destroy(&actions);
  g_strfreev(envp);
  for (int end : {outPipe[1], errPipe[1]})
    if (end >= 0) close(end);
  // Both streams read as they come, so that a program filling one pipe never waits on us.
  std::string out, err;
  std::vector<pollfd> open;
  if (spawned == 0) {
    if (outPipe[0] >= 0) open.push_back({outPipe[0], POLLIN, 0});
    if (errPipe[0] >= 0) open.push_back({errPipe[0], POLLIN, 0});
  }
  while (!open.empty()) {
    if (poll(open.data(), open.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = 0; i < open.size();) {
      char buffer[4096];
      const ssize_t got = open[i].revents ? read(open[i].fd, buffer, sizeof buffer) : 1;
      if (got > 0 && open[i].revents) (open[i].fd == outPipe[0] ? out : err).append(buffer, size_t(got));
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
        open.erase(open.begin() + std::ptrdiff_t(i));
      else
        ++i;
    }
  }
  for (int end : {outPipe[0], errPipe[0]})
    if (end >= 0) close(end);
  if (spawned != 0) {
    ADD_FAILURE() << words[0] << ": " << std::strerror(spawned);
    return -1;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (output) *output = out;
  if (errors) *errors = err;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The file's bytes; empty when it cannot be read.
inline std::string FileText(const std::string& path) {
  gchar* bytes = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &bytes, &length, nullptr)) return {};
  std::string text(bytes, length);
  g_free(bytes);
  return text;
}

inline bool Contains(const std::string& path, const std::string& text) {
  return FileText(path).find(text) != std::string::npos;
}

// How many times the text stands in the file.
inline int CountIn(const std::string& path, const std::string& text) {
  if (text.empty()) return 0;
  const std::string all = FileText(path);
  int count = 0;
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
    ++count;
  return count;
}

inline bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The windows an `xdotool search` with these words finds, one a line; empty when none does.
// A window that vanishes while xdotool reads its properties ends xdotool on an X error with
// nothing printed: the search is run again, as the answer says nothing about the others.
inline std::string SearchWindows(const std::vector<std::string>& words) {
  std::vector<std::string> search = {"xdotool", "search"};
  search.insert(search.end(), words.begin(), words.end());
  std::string found, errors;
  for (int attempt = 0; attempt < 20; ++attempt) {
    found.clear();
    errors.clear();
    RunProgram(search, &found, &errors);
    if (errors.find("X Error") == std::string::npos) break;
  }
  return found;
}

// The lines of the text, empty ones left out.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The window's place and size on the screen, from xdotool.
inline bool WindowGeometry(const std::string& window, int& x, int& y, int& width, int& height) {
  std::string shell;
  if (RunProgram({"xdotool", "getwindowgeometry", "--shell", window}, &shell) != 0) return false;
  auto value = [&](const char* key) {
    size_t at = shell.find(std::string(key) + "=");
    return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + std::strlen(key) + 1);
  };
  x = value("X"), y = value("Y"), width = value("WIDTH"), height = value("HEIGHT");
  return x >= 0 && y >= 0 && width > 0 && height > 0;
}

// A part of the screen as a PNG in the build folder.
inline void ScreenshotOf(const char* name, int x, int y, int width, int height) {
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
  ASSERT_NE(shot, nullptr);
  g_mkdir_with_parents(QS_TEST_OUTPUT_DIR, 0755);
  std::string path = std::string(QS_TEST_OUTPUT_DIR) + "/" + name + ".png";
  EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(shot);
}

// A PNG file of one colour (0xRRGGBBAA), as a user's picture: whether it was written.
inline bool WritePlainPNG(const std::string& path, int width, int height, uint32_t colour) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, colour);
  const bool written = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return written;
}

// A click of the first button at a point of the screen, then a moment for the program
// (none for a caller that waits for what the click does).
inline void ClickAt(int x, int y, double moment = 0.5) {
  EXPECT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
  if (moment > 0) qs_gui::SpinFor(moment);
}

// What `look` sees once it sees `expected`, or what it sees at the deadline: a check of the
// screen that waits for the program to draw what it was asked to.
template <typename Look, typename Value>
auto Awaited(const Look& look, const Value& expected, double seconds = 20) {
  auto seen = look();
  SpinUntil(
      [&] {
        if (seen == expected) return true;
        g_usleep(50'000);
        seen = look();
        return seen == expected;
      },
      seconds);
  return seen;
}

// The document's next invoice number, read from the file (the program must not hold it).
bool NextInvoiceNumber(const std::string& path, std::string& number);

class QuillstackProgram : public qs_gui::GtkTest {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/qs-program-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    home_ = folder;
    // Dates read day first, as the program expects: no warning about the date format.
    environment_ = {"XDG_DATA_HOME=" + home_ + "/data", "XDG_CONFIG_HOME=" + home_ + "/config",
                    "XDG_STATE_HOME=" + home_ + "/state", "LC_ALL=", "LANG=en_GB.UTF-8"};
  }
  void TearDown() override {
    RunProgram({"rm", "-rf", home_});
  }

  std::unique_ptr<Program> Start(std::vector<std::string> words = {}) {
    words.insert(words.begin(), QS_QUILLSTACK);
    return std::make_unique<Program>(words, environment_);
  }
  // The program run to its end in the test's home: its status, output and errors.
  int Run(std::vector<std::string> words, std::string* output = nullptr,
          std::string* errors = nullptr) {
    words.insert(words.begin(), QS_QUILLSTACK);
    return RunProgram(words, output, errors, environment_);
  }

  // The program's menu-bar window (or the window of that name), once it is on the screen.
  std::string WaitForWindow(const char* name = "^Quillstack$") {
    std::string window;
    SpinUntil(
        [&] {
          window = ShownWindow(name);
          if (window.empty()) g_usleep(100'000);
          return !window.empty();
        },
        kLoadedSeconds);
    return window;
  }
  // A menu of the program on the screen (a menu bar's, a pop-up button's); empty when none is.
  static std::string ShownMenu() {
    for (const std::string& window : Lines(SearchWindows({"--onlyvisible", "--class", "^quillstack$"}))) {
      std::string type;
      if (RunProgram({"xprop", "-id", window, "_NET_WM_WINDOW_TYPE"}, &type) == 0 &&
          (type.find("_MENU") != std::string::npos || type.find("_COMBO") != std::string::npos))
        return window;
    }
    return {};
  }
  // The menu, once it is on the screen.
  std::string WaitForMenu() {
    std::string menu;
    SpinUntil(
        [&] {
          menu = ShownMenu();
          if (menu.empty()) g_usleep(100'000);
          return !menu.empty();
        },
        kLoadedSeconds);
    return menu;
  }
  // The window of that name (a regular expression) that a menu-bar item opens: the menu
  // opened with a click on its title, once up the item clicked. The document's items stay
  // dim for a moment after a modal window closes, so while nothing comes the menu is put
  // away and chosen anew. `shot` keeps a picture of the menu from the window's top left.
  std::string ChooseFromMenu(const std::string& window, int titleX, int itemX, int itemY,
                             const char* name, const char* shot = nullptr) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(window, x, y, width, height)) return {};
    std::string opened;
    for (int attempt = 0; attempt < 5 && opened.empty(); ++attempt) {
      RunProgram({"xdotool", "windowfocus", "--sync", window});
      ClickAt(x + titleX, y + 12, 0);
      if (WaitForMenu().empty()) continue;
      if (shot && attempt == 0) {
        qs_gui::SpinFor(0.3);  // the menu drawn
        ScreenshotOf(shot, x, y, 720, 600);
      }
      ClickAt(x + itemX, y + itemY, 0);
      SpinUntil(
          [&] {
            opened = ShownWindow(name);
            if (opened.empty()) g_usleep(100'000);
            return !opened.empty();
          },
          attempt == 4 ? kLoadedSeconds : 20);
      if (opened.empty() && !ShownMenu().empty()) RunProgram({"xdotool", "key", "Escape"});
    }
    return opened;
  }
  // Waits until the instance's windows on the screen, and where they stand, are the same on
  // two looks half a second apart: the launch's windows have come and gone.
  static void Settle(Program& program) {
    const auto layout = [&] {
      std::string seen;
      for (const std::string& window : Lines(SearchWindows({"--all", "--onlyvisible", "--pid", program.Pid(), ""}))) {
        int x = 0, y = 0, width = 0, height = 0;
        WindowGeometry(window, x, y, width, height);
        seen += window + " " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
                std::to_string(height) + "\n";
      }
      return seen;
    };
    std::string last = layout();
    SpinUntil(
        [&] {
          g_usleep(500'000);
          std::string now = layout();
          const bool same = now == last && !now.empty();
          last = std::move(now);
          return same;
        },
        kLoadedSeconds);
  }

  // Closes the messages of the day as a user does (Cmd+W), once the launch has settled: the
  // start-up shows them over the navigator when reminders are due, as on a document whose
  // current period is behind today. Nothing when none shows.
  static void CloseMessagesOfTheDay(Program& program) {
    Settle(program);
    const auto shown = [&] {
      return SearchWindows({"--all", "--onlyvisible", "--pid", program.Pid(), "--name", "^Messages for "});
    };
    for (const std::string& window : Lines(shown())) {
      RunProgram({"xdotool", "windowfocus", "--sync", window});
      RunProgram({"xdotool", "key", "--clearmodifiers", "ctrl+w"});
    }
    EXPECT_TRUE(SpinUntil(
        [&] {
          const bool gone = shown().empty();
          if (!gone) g_usleep(100'000);
          return gone;
        },
        kLoadedSeconds))
        << "the messages of the day stayed up";
  }

  // Whether the window shows the same on two looks a moment apart within the seconds: it
  // has drawn what it shows. A caret's blink is seen still on most pairs of looks.
  static bool Drawn(const std::string& window, double seconds = 10) {
    std::string last = WindowPixels(window);
    return SpinUntil(
        [&] {
          g_usleep(200'000);
          std::string now = WindowPixels(window);
          const bool same = now == last && !now.empty();
          last = std::move(now);
          return same;
        },
        seconds);
  }
  // Whether the window comes to show something other than `before` and stays so between
  // two looks (the part a closed window uncovered is drawn again) within the seconds.
  static bool Redrawn(const std::string& window, const std::string& before, double seconds) {
    std::string last = WindowPixels(window);
    return SpinUntil(
        [&] {
          g_usleep(80'000);
          std::string now = WindowPixels(window);
          const bool settled = now == last && now != before;
          last = std::move(now);
          return settled;
        },
        seconds);
  }
  // The window's pixels on the screen; none when it is not there.
  static std::string WindowPixels(const std::string& window) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(window, x, y, width, height)) return {};
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
    if (!shot) return {};
    std::string bytes(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(shot)), gdk_pixbuf_get_byte_length(shot));
    g_object_unref(shot);
    return bytes;
  }

  // An alert of the program (its title is empty), once it is on the screen.
  std::string WaitForAlert() { return WaitForWindow("^$"); }
  // Whether the window has left the screen within the seconds.
  static bool Gone(const std::string& window, double seconds = kLoadedSeconds) {
    return SpinUntil(
        [&] {
          const std::string shown = "\n" + SearchWindows({"--onlyvisible", "--class", "^quillstack$"}) + "\n";
          const bool gone = shown.find("\n" + window + "\n") == std::string::npos;
          if (!gone) g_usleep(100'000);
          return gone;
        },
        seconds);
  }

  // The program's first window on the screen whose title matches (an alert's is empty);
  // empty when none does. The title is read from _NET_WM_NAME: in the C locale GDK sets no
  // WM_NAME for a title beyond Latin-1 (curly quotes), and xdotool's name search reads only
  // that.
  static std::string ShownWindow(const char* name) {
    std::regex pattern(name);
    for (const std::string& window : Lines(SearchWindows({"--onlyvisible", "--class", "^quillstack$"}))) {
      std::string property;
      if (RunProgram({"xprop", "-id", window, "_NET_WM_NAME"}, &property) != 0) continue;
      // No name reads as an empty title.
      size_t open = property.find('"'), close = property.rfind('"');
      std::string title =
          open == std::string::npos || close <= open ? "" : property.substr(open + 1, close - open - 1);
      if (std::regex_search(title, pattern)) return window;
    }
    return {};
  }

  // The top left of the screen, where the window sits, as a PNG in the build folder.
  static void Screenshot(const char* name, int width = 720, int height = 200) {
    ScreenshotOf(name, 0, 0, width, height);
  }

  // The window's whole frame on the screen as a PNG in the build folder.
  static void ShotOf(const std::string& window, const char* name) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    ScreenshotOf(name, x, y, width, height);
  }

  // Document Preferences from the navigator's File menu: the next invoice number typed,
  // OK. A change a user makes by hand; `shoot` keeps the menu and the dialog as PNGs.
  void TypeNextInvoiceNumber(const std::string& navigator, const char* number, bool shoot) {
    // File, then Document Preferences... (the fourth group of the menu).
    std::string prefs = ChooseFromMenu(navigator, 100, 190, 340, "^Preferences for Document",
                                       shoot ? "quillstack-file-menu" : nullptr);
    ASSERT_FALSE(prefs.empty()) << "no preferences window";
    int x = 0, y = 0, width = 0, height = 0;
    EXPECT_EQ(RunProgram({"xdotool", "windowraise", prefs}), 0);
    EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", prefs}), 0);
    ASSERT_TRUE(WindowGeometry(prefs, x, y, width, height));
    qs_gui::SpinFor(0.5);
    // A dialog has no menu bar: the Numbers tab, then the next invoice number.
    ClickAt(x + 160, y + 22);
    ClickAt(x + 193, y + 185);
    EXPECT_EQ(RunProgram({"xdotool", "key", "End"}), 0);
    for (int n = 0; n < 12; ++n) EXPECT_EQ(RunProgram({"xdotool", "key", "BackSpace"}), 0);
    EXPECT_EQ(RunProgram({"xdotool", "type", "--delay", "40", number}), 0);
    qs_gui::SpinFor(0.5);
    if (shoot) ScreenshotOf("quillstack-document-preferences", x, y, width, height);
    ClickAt(x + 665, y + 551);  // OK
    EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^Preferences for Document").empty(); }, kLoadedSeconds));
  }

  // No backup question at the quit: nobody is there to answer it.
  void AskNoBackupAtQuit() {
    g_mkdir_with_parents((home_ + "/config/quillstack").c_str(), 0700);
    ASSERT_TRUE(g_file_set_contents(PreferencesFile().c_str(),
                                    "[Preferences]\nsuppressBlobPrefs=true\nbackupAuto=false\nbackupPeriodicity=7\n",
                                    -1, nullptr));
  }

  // A steady caret: pictures compared show only what the program changed.
  void SteadyCaret() {
    g_mkdir_with_parents((home_ + "/config/gtk-3.0").c_str(), 0700);
    ASSERT_TRUE(g_file_set_contents((home_ + "/config/gtk-3.0/settings.ini").c_str(),
                                    "[Settings]\ngtk-cursor-blink=false\n", -1, nullptr));
  }

  std::string PreferencesFile() const {
    return home_ + "/config/quillstack/org.quillstack.Quillstack.conf";
  }
  std::string LogFile() const { return home_ + "/state/quillstack/Logs/Quillstack_Lumo.log"; }
  // The log as it stands, for failure messages.
  std::string LogText() const { return FileText(LogFile()); }

  std::string home_;
  std::vector<std::string> environment_;
};

}  // namespace qs_program
