// The quillstack program running under Xvfb with a document open, and a second process
// handing it arguments as a user's script would: its windows found with xdotool, its
// questions answered from the keyboard, its log read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/app/program_fixture.h"

namespace qs_program {

class RunningInstance : public QuillstackProgram {
 protected:
  // A new document, closed, then the program running with it open.
  void StartWithDocument() {
    document_ = home_ + "/Events.quillstack";
    ASSERT_EQ(Run({"--no-gui", "--new", document_, "--close"}), 0);
    instance_ = Start({document_});
    // The navigator comes after the program started its own log.
    window_ = MainWindow(true);
    ASSERT_FALSE(window_.empty()) << "no navigator";
    ASSERT_TRUE(SpinUntil([&] { return Opened() == 1; }, kLoadedSeconds)) << "not opened:\n" << LogText();
  }

  int Opened() const { return CountIn(LogFile(), "opened document: " + document_); }

  // The instance's windows on the screen.
  std::vector<std::string> InstanceWindows() {
    return Lines(SearchWindows({"--onlyvisible", "--pid", instance_->Pid()}));
  }

  std::string NameOf(const std::string& window) {
    std::string name;
    RunProgram({"xdotool", "getwindowname", window}, &name);
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }
  // The document's navigator or, with no document, the welcome or menu-bar window: the
  // window whose menu bar the test uses.
  bool IsMainWindow(const std::string& window) {
    const std::string name = NameOf(window);
    return name == "Quillstack" || name.rfind("Events", 0) == 0;
  }
  std::string MainWindow(bool withDocument) {
    std::string main;
    SpinUntil(
        [&] {
          for (const std::string& window : InstanceWindows()) {
            const std::string name = NameOf(window);
            if (withDocument ? name.rfind("Events", 0) == 0 : name == "Quillstack") main = window;
          }
          if (main.empty()) g_usleep(100'000);
          return !main.empty();
        },
        kLoadedSeconds);
    return main;
  }

  std::string WindowNames() {
    std::string names;
    for (const std::string& window : InstanceWindows()) names += "'" + NameOf(window) + "' ";
    return names;
  }

  // A tool tip of the navigator's page, under the pointer.
  bool IsToolTip(const std::string& window) {
    int x = 0, y = 0, width = 0, height = 0;
    return WindowGeometry(window, x, y, width, height) && height < 60;
  }

  // The instance's window that is none of those (an alert), once there is one.
  std::string OtherWindow() {
    std::string other;
    SpinUntil(
        [&] {
          for (const std::string& window : InstanceWindows())
            if (!IsMainWindow(window) && !IsToolTip(window)) other = window;
          if (other.empty()) g_usleep(100'000);
          return !other.empty();
        },
        kLoadedSeconds);
    return other;
  }

  // The instance started with the document shows its navigator and no alert beside it; then
  // it quits.
  void ExpectNoAlertOnceOpen() {
    window_ = MainWindow(true);
    ASSERT_FALSE(window_.empty());
    EXPECT_TRUE(SpinUntil([&] { return Opened() == 1; }, kLoadedSeconds));
    qs_gui::SpinFor(1.5);
    for (const std::string& window : InstanceWindows())
      EXPECT_TRUE(IsMainWindow(window) || IsToolTip(window)) << NameOf(window);
    QuitFromOutside();
  }

  // Closing the document asks whether to back it up first: the answer is no (Ctrl+D, the
  // key of "Don't back up"). The question is shot as it stands.
  void DeclineBackup(const char* screenshot) { Answer("ctrl+d", screenshot); }

  // The question up (the instance's window that is neither its main window nor a tool tip)
  // is shot and answered with the key.
  void Answer(const char* key, const char* screenshot) {
    std::string alert = OtherWindow();
    ASSERT_FALSE(alert.empty()) << "no question: " << WindowNames();
    qs_gui::SpinFor(0.3);
    int x = 0, y = 0, width = 0, height = 0;
    if (WindowGeometry(alert, x, y, width, height)) ScreenshotOf(screenshot, x, y, width, height);
    EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", alert}), 0);
    EXPECT_EQ(RunProgram({"xdotool", "key", key}), 0);
  }

  // Quits the running instance from a second process, as a user's script would.
  void QuitFromOutside() {
    auto quit = Start({"--quit"});
    if (!quit->Ended()) DeclineBackup("quillstack-quit-question");
    EXPECT_EQ(quit->Wait(), 0);
    EXPECT_EQ(instance_->Wait(), 0);
  }

  void OpenFileMenu() {
    EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x_ + 100),
                          std::to_string(y_ + 12), "click", "1"}),
              0);
    EXPECT_FALSE(WaitForMenu().empty()) << "no File menu";
  }

  std::string document_;
  std::unique_ptr<Program> instance_;
  std::string window_;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;  // the menu bar window's
};

}  // namespace qs_program
