// The real program's log window driven from outside as a user drives it, for the gui tests
// that reach it: the instance's windows found by name, File > Audit Log chosen from the
// navigator's menu bar, memos added with Alt held, and the window closed with Return.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "gui/app/program_fixture.h"

namespace qs_program {

class LogWindowProgram : public QuillstackProgram {
 protected:
  // No backup question at the quit (nobody is there to answer it), and a session journal.
  void SetUp() override {
    QuillstackProgram::SetUp();
    g_mkdir_with_parents((home_ + "/config/quillstack").c_str(), 0700);
    ASSERT_TRUE(g_file_set_contents(PreferencesFile().c_str(),
                                    "[Preferences]\nsuppressBlobPrefs=true\nbackupAuto=false\nbackupPeriodicity=7\n"
                                    "useSessionFile=true\n",
                                    -1, nullptr));
    document_ = home_ + "/Books.quillstack";
  }

  // The instance's visible window of that name (a regular expression) that is on the
  // screen with a size, once there is one within the seconds; a window GTK made and dropped
  // again is passed.
  std::string WindowOf(Program& program, const std::string& name, double seconds = kLoadedSeconds) {
    std::string window;
    SpinUntil(
        [&] {
          const std::string found = SearchWindows({"--all", "--onlyvisible", "--pid", program.Pid(), "--name", name});
          for (size_t at = 0; at < found.size() && window.empty();) {
            const size_t end = found.find('\n', at);
            const std::string candidate = found.substr(at, end - at);
            int x = 0, y = 0, width = 0, height = 0;
            if (WindowGeometry(candidate, x, y, width, height)) window = candidate;
            at = end == std::string::npos ? found.size() : end + 1;
          }
          if (window.empty()) g_usleep(100'000);
          return !window.empty();
        },
        seconds);
    // GTK may drop a window it has just shown and make it again: the one kept is asked for,
    // the window found still there a moment later.
    if (window.empty()) return window;
    g_usleep(100'000);
    const std::string again = "\n" + SearchWindows({"--all", "--onlyvisible", "--pid", program.Pid(), "--name", name}) + "\n";
    int x = 0, y = 0, width = 0, height = 0;
    if (again.find("\n" + window + "\n") == std::string::npos || !WindowGeometry(window, x, y, width, height))
      return WindowOf(program, name, seconds);
    return window;
  }

  // A menu command handed to the running program for the window in front, until the window
  // titled `opens` is up (or, with none, once it ran).
  std::string Command(Program& program, int number, const std::string& front, const std::string& opens) {
    std::string opened;
    for (int attempt = 0; attempt < 10 && opened.empty(); ++attempt) {
      if (!front.empty()) RunProgram({"xdotool", "windowfocus", "--sync", front});
      auto command = Start({"--command", std::to_string(number)});
      if (opens.empty()) {
        command->Wait(30);
        return {};
      }
      opened = WindowOf(program, opens, 10);
      command->Wait(30);
    }
    return opened;
  }

  // Whether the instance's visible windows of that name are all gone within a few seconds.
  bool Closes(Program& program, const std::string& name) {
    return SpinUntil(
        [&] {
          const std::string found = SearchWindows({"--all", "--onlyvisible", "--pid", program.Pid(), "--name", name});
          if (!found.empty()) g_usleep(100'000);
          return found.empty();
        },
        kLoadedSeconds);
  }

  void Shot(const std::string& window, const std::string& name) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    ScreenshotOf(name.c_str(), x, y, width, height);
  }
  // The key typed in the window; its callers wait for what it does.
  void Key(const std::string& window, const char* key) {
    EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", window}), 0);
    EXPECT_EQ(RunProgram({"xdotool", "key", key}), 0);
  }

  // File > Audit Log from the navigator's menu bar: the File menu opened with the mouse and
  // its Audit Log item clicked. The document's items stay dim for a moment after a modal
  // window closes, so a dim item is tried again with the menu opened anew. The log window;
  // with a name, a picture of the menu; without one, a picture of the screen.
  static constexpr int kAuditLogItemY = 390;  // the middle of its row, from the menu's top
  std::string OpenLog(Program& program, const char* menuShot = nullptr) {
    const std::string books = WindowOf(program, "^Books");
    EXPECT_FALSE(books.empty()) << "no navigator";
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(books, x, y, width, height)) return {};
    std::string log;
    for (int attempt = 0; attempt < 5 && log.empty(); ++attempt) {
      RunProgram({"xdotool", "windowfocus", "--sync", books});
      EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + 100), std::to_string(y + 12),
                            "click", "1"}),
                0);
      // The menu, not the program's small unnamed window of the same class.
      const std::string menu = WaitForMenu();
      int mx = 0, my = 0, mwidth = 0, mheight = 0;
      if (menu.empty() || !WindowGeometry(menu, mx, my, mwidth, mheight)) continue;
      if (menuShot && attempt == 0) Shot(menu, menuShot);
      // Audit Log is the File menu's fourth item from the end, above its last separator.
      EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(mx + 60),
                            std::to_string(my + kAuditLogItemY), "click", "1"}),
                0);
      log = WindowOf(program, "^Log$", attempt == 4 ? kLoadedSeconds : 20);
      if (log.empty() && !ShownMenu().empty()) RunProgram({"xdotool", "key", "Escape"});
    }
    EXPECT_FALSE(log.empty()) << "no log window";
    if (log.empty()) ScreenshotOf("logwindow-missing", 0, 0, 1280, 800);
    return log;
  }

  // Closes the log window with Return: its default button is Close.
  void CloseLog(Program& program, const std::string& log) {
    Key(log, "Return");
    EXPECT_TRUE(Closes(program, "^Log$")) << "Return left the log window up";
  }

  // Holds Alt over the log window, clicks its memo button, types the memo's first line and
  // accepts it, and waits for the window to show it; with a prefix, pictures of the window
  // with Alt held and of the memo.
  void AddMemo(Program& program, const std::string& log, const std::string& text, const std::string& shots = "") {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(log, x, y, width, height));
    const std::string before = WindowPixels(log);
    EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", log}), 0);
    EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + 300), std::to_string(y + height - 20)}),
              0);
    EXPECT_EQ(RunProgram({"xdotool", "keydown", "alt"}), 0);
    qs_gui::SpinFor(0.5);
    if (!shots.empty()) Shot(log, shots + "-alt-held");
    EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + 70), std::to_string(y + height - 25),
                          "click", "1"}),
              0);
    EXPECT_EQ(RunProgram({"xdotool", "keyup", "alt"}), 0);
    const std::string memo = WindowOf(program, "^Memo$");
    ASSERT_FALSE(memo.empty()) << "no memo dialog";
    EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", memo}), 0);
    EXPECT_EQ(RunProgram({"xdotool", "type", "--delay", "30", text}), 0);
    if (!shots.empty()) {
      qs_gui::SpinFor(0.3);  // the last letter drawn
      Shot(memo, shots + "-memo");
    }
    // Return moves to the memo's next line; Enter accepts.
    EXPECT_EQ(RunProgram({"xdotool", "key", "KP_Enter"}), 0);
    EXPECT_TRUE(Closes(program, "^Memo$"));
    // The memo's row in the list; a list whose visible rows stay the same passes the deadline.
    Redrawn(log, before, 10);
  }


  std::string document_;
};

}  // namespace qs_program
