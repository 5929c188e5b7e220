// Shift with Quillstack > Preferences... in the real program: the log of the run goes to the
// desktop's application for log files, here a recorder of the test's own, and no command
// line is run for it (the PATH's "open" is a trap).
#include <string>

#include "gui/app/program_fixture.h"
#include "scripthost/desktop_recorder.h"

namespace {

using namespace qs_program;

class ShowingTheLog : public QuillstackProgram {
 protected:
  void SetUp() override {
    QuillstackProgram::SetUp();
    ASSERT_TRUE(desktop_.Made());
    for (const auto& [name, value] : desktop_.Environment()) environment_.push_back(name + "=" + value);
  }

  qs_test::DesktopRecorder desktop_;
};

TEST_F(ShowingTheLog, ShiftPreferencesHandsTheLogToTheDesktop) {
  auto program = Start();
  std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << "no window";
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
  std::vector<std::string> opened;
  for (int attempt = 0; attempt < 3 && opened.empty(); ++attempt) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickAt(x + 40, y + 12, 0);  // Quillstack
    if (WaitForMenu().empty()) continue;
    qs_gui::SpinFor(0.3);
    if (attempt == 0) ScreenshotOf("showlog-menu", x, y, 400, 300);
    RunProgram({"xdotool", "keydown", "shift"});
    ClickAt(x + 80, y + 64, 0.3);  // Preferences...
    RunProgram({"xdotool", "keyup", "shift"});
    opened = desktop_.Opened(attempt == 2 ? int(kLoadedSeconds) : 20);
  }
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(qs_test::DesktopRecorder::FileOf(opened[0]), home_ + "/state/quillstack/Logs/Quillstack_Lumo.log");
  EXPECT_TRUE(desktop_.Trapped().empty());
  // The log instead of the Preferences window.
  qs_gui::SpinFor(1.0);
  EXPECT_TRUE(ShownWindow("^Preferences$").empty());
  RunProgram({"xdotool", "windowfocus", "--sync", window});
  EXPECT_EQ(RunProgram({"xdotool", "key", "--clearmodifiers", "ctrl+q"}), 0);
  EXPECT_EQ(program->Wait(), 0);
}

}  // namespace
