// Installing the Debug menu and opening a table's plain list from it, as a user does.
#include "gui/lists/debuglist_program.h"

#include <string>

namespace qs_program {

namespace {

// The Diagnostics window's content size and the middles of its buttons.
constexpr int kDiagnosticsHeight = 470;
constexpr int kButtonRow = 439;
constexpr int kEnableRepairsX = 185, kRepairX = 290, kDoneX = 65;
// The Debug menu's title in the navigator's menu bar, from the window's left; the middle of
// its first item, from the window's top, and the items' height.
constexpr int kDebugMenuX = 566;
constexpr int kFirstDebugItemY = 37, kDebugItemHeight = 25;

}  // namespace

void DebugListProgram::ClickScreen(int x, int y, bool alt) {
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
  if (alt) {
    RunProgram({"xdotool", "keydown", "alt"});
    qs_gui::SpinFor(0.4);
  }
  RunProgram({"xdotool", "click", "1"});
  qs_gui::SpinFor(0.8);
  if (alt) RunProgram({"xdotool", "keyup", "alt"});
}

std::string DebugListProgram::Alert(Program& program) {
  std::string windows;
  RunProgram({"xdotool", "search", "--all", "--onlyvisible", "--pid", program.Pid(), "--name", "^$"}, &windows);
  for (size_t at = 0; at < windows.size();) {
    const size_t end = windows.find('\n', at);
    const std::string candidate = windows.substr(at, end - at);
    int x = 0, y = 0, width = 0, height = 0;
    if (WindowGeometry(candidate, x, y, width, height) && width > 150 && height > 60) return candidate;
    at = end == std::string::npos ? windows.size() : end + 1;
  }
  return {};
}

std::string DebugListProgram::WaitForAlert(Program& program) {
  std::string found;
  SpinUntil(
      [&] {
        found = Alert(program);
        if (found.empty()) g_usleep(100'000);
        return !found.empty();
      },
      5);
  return found;
}

void DebugListProgram::InstallDebugMenu(Program& program, const char* shots) {
  auto command = Start({"--command", "1006"});  // handed to the running program
  const std::string diagnostics = WindowOf(program, "^Diagnostics$");
  ASSERT_FALSE(diagnostics.empty()) << "no Diagnostics window";
  qs_gui::SpinFor(0.5);
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(diagnostics, x, y, width, height));
  y += height - kDiagnosticsHeight;
  RunProgram({"xdotool", "windowfocus", "--sync", diagnostics});
  ClickScreen(x + kEnableRepairsX, y + kButtonRow);
  const std::string question = WaitForAlert(program);
  ASSERT_FALSE(question.empty()) << "no question before repairs";
  RunProgram({"xdotool", "windowfocus", "--sync", question});
  RunProgram({"xdotool", "key", "Return"});  // Enable
  ASSERT_TRUE(SpinUntil([&] { return Alert(program).empty(); }, 5)) << "the question stayed up";
  ASSERT_TRUE(WindowGeometry(diagnostics, x, y, width, height));
  y += height - kDiagnosticsHeight;
  RunProgram({"xdotool", "windowfocus", "--sync", diagnostics});
  ClickScreen(x + kRepairX, y + kButtonRow, true);
  qs_gui::SpinFor(1.0);  // the pop-up menu up before the keys go to it
  if (shots) ScreenshotOf((std::string(shots) + "-repair-menu").c_str(), x, y, width + 300, kDiagnosticsHeight + 320);
  RunProgram({"xdotool", "key", "--delay", "100", "Up", "Return"});  // Install Debug menu, the last
  qs_gui::SpinFor(0.8);
  ClickScreen(x + kDoneX, y + kButtonRow);
  EXPECT_TRUE(Closes(program, "^Diagnostics$")) << "Done left the Diagnostics window up";
}

std::string DebugListProgram::OpenDebugList(Program& program, const std::string& navigator, int item,
                                            const char* title, const char* shots) {
  int x = 0, y = 0, width = 0, height = 0;
  if (!WindowGeometry(navigator, x, y, width, height)) return {};
  // The document's items stay dim for a moment after a modal window closes, and a loaded
  // machine may take the click before the menu is up: the menu is opened anew until it acts.
  std::string list;
  for (int attempt = 0; attempt < 4 && list.empty(); ++attempt) {
    RunProgram({"xdotool", "windowfocus", "--sync", navigator});
    ClickScreen(x + kDebugMenuX, y + 12);
    if (!SpinUntil(
            [&] {
              if (!MenuUp(program).empty()) return true;
              g_usleep(100'000);
              return false;
            },
            5))
      continue;
    if (shots && attempt == 0) ScreenshotOf((std::string(shots) + "-debug-menu").c_str(), 0, 0, 1280, 900);
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kDebugMenuX + 40),
                std::to_string(y + kFirstDebugItemY + kDebugItemHeight * (item - 1))});
    qs_gui::SpinFor(0.5);
    if (shots && attempt == 0) ScreenshotOf((std::string(shots) + "-debug-item").c_str(), 0, 0, 1920, 1080);
    RunProgram({"xdotool", "key", "Return"});
    list = WindowOf(program, std::string("^") + title + "$", 8);
    if (list.empty()) {
      RunProgram({"xdotool", "key", "Escape"});
      qs_gui::SpinFor(1.0);
    }
  }
  if (list.empty()) ScreenshotOf("debuglist-no-list", 0, 0, 1920, 1080);
  return list;
}

std::string DebugListProgram::MenuUp(Program& program) {
  std::string found;
  RunProgram({"xdotool", "search", "--all", "--onlyvisible", "--pid", program.Pid(), "--name", "^quillstack$"},
             &found);
  for (size_t at = 0; at < found.size();) {
    const size_t end = found.find('\n', at);
    const std::string candidate = found.substr(at, end - at);
    int x = 0, y = 0, width = 0, height = 0;
    if (WindowGeometry(candidate, x, y, width, height) && width > 100 && height > 100) return candidate;
    at = end == std::string::npos ? found.size() : end + 1;
  }
  return {};
}

}  // namespace qs_program
