// Installing the Debug menu and opening a table's plain list from it, as a user does.
#include "gui/lists/debuglist_program.h"

#include <string>
#include <utility>
#include <vector>

namespace qs_program {

namespace {

// The Diagnostics window's content size and the middles of its buttons.
constexpr int kDiagnosticsHeight = 470;
constexpr int kButtonRow = 439;
constexpr int kEnableRepairsX = 185, kRepairX = 290, kDoneX = 65;
// The Debug menu's title in the navigator's menu bar, from the window's left; the middle of
// its first item, from the window's top, and the items' height.
constexpr int kDebugMenuX = 566;
// The first item's middle lies 12 pixels below the menu's top; the menu drops from 25 below
// the window's top when the screen has room.
constexpr int kDebugMenuTop = 25, kFirstDebugItemY = 12, kDebugItemHeight = 25;

}  // namespace

void DebugListProgram::ClickScreen(int x, int y, bool alt) {
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
  if (alt) RunProgram({"xdotool", "keydown", "alt"});
  RunProgram({"xdotool", "click", "1"});
  if (alt) RunProgram({"xdotool", "keyup", "alt"});
}

std::string DebugListProgram::ClickForMenu(Program& program, int x, int y, bool alt, int button, int leastHeight) {
  std::string menu;
  for (int attempt = 0; attempt < 3 && menu.empty(); ++attempt) {
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
    if (alt) RunProgram({"xdotool", "keydown", "alt"});
    RunProgram({"xdotool", "click", std::to_string(button)});
    SpinUntil(
        [&] {
          menu = MenuUp(program, leastHeight);
          if (menu.empty()) g_usleep(100'000);
          return !menu.empty();
        },
        attempt == 2 ? 20 : 8);
    if (alt) RunProgram({"xdotool", "keyup", "alt"});
  }
  return menu;
}

bool DebugListProgram::Gone(Program& program, const std::string& name) {
  for (int wait = 0; wait < 4; ++wait)
    if (Closes(program, name)) return true;
  return false;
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
      20);
  return found;
}

void DebugListProgram::InstallDebugMenu(Program& program, const char* shots) {
  // Handed to the running program by a second one, which a loaded machine is slow to start.
  auto command = Start({"--command", "1006"});
  const std::string diagnostics = WindowOf(program, "^Diagnostics$", 90);
  ASSERT_FALSE(diagnostics.empty()) << "no Diagnostics window";
  int x = 0, y = 0, width = 0, height = 0;
  // A loaded machine can lose a click given before the new window takes input: clicked
  // again while no question came. Once the question is up it holds the window, so a second
  // click on Enable asks nothing twice.
  std::string question;
  for (int attempt = 0; attempt < 3 && question.empty(); ++attempt) {
    ASSERT_TRUE(WindowGeometry(diagnostics, x, y, width, height));
    y += height - kDiagnosticsHeight;
    RunProgram({"xdotool", "windowfocus", "--sync", diagnostics});
    ClickScreen(x + kEnableRepairsX, y + kButtonRow);
    question = WaitForAlert(program);
  }
  ASSERT_FALSE(question.empty()) << "no question before repairs";
  RunProgram({"xdotool", "windowfocus", "--sync", question});
  RunProgram({"xdotool", "key", "Return"});  // Enable
  ASSERT_TRUE(SpinUntil(
      [&] {
        if (Alert(program).empty()) return true;
        g_usleep(100'000);
        return false;
      },
      20))
      << "the question stayed up";
  // The Debug menu's title in the navigator's menu bar tells that the item was taken: a key
  // a loaded machine gave the menu before it could act on it leaves none, and the menu is
  // chosen from again.
  const std::string navigator = WindowOf(program, navigatorTitle_);
  const auto debugShown = [&] {
    return SpinUntil(
        [&] {
          const WindowPicture picture(navigator);
          const bool shown = picture.Valid() && picture.InkIn(kDebugMenuX - 20, 4, kDebugMenuX + 20, 20) > 20;
          if (!shown) g_usleep(100'000);
          return shown;
        },
        10);
  };
  bool installed = false;
  for (int attempt = 0; attempt < 3 && !installed; ++attempt) {
    ASSERT_TRUE(WindowGeometry(diagnostics, x, y, width, height));
    y += height - kDiagnosticsHeight;
    RunProgram({"xdotool", "windowfocus", "--sync", diagnostics});
    const std::string menu = ClickForMenu(program, x + kRepairX, y + kButtonRow, true);
    ASSERT_FALSE(menu.empty()) << "Repair with Alt held showed no menu";
    if (shots && attempt == 0)
      ScreenshotOf((std::string(shots) + "-repair-menu").c_str(), x, y, width + 300, kDiagnosticsHeight + 320);
    // Install Debug Menu, the last item.
    ASSERT_TRUE(ChooseInMenu(menu, {"Up"})) << "Up lit no item of the Repair menu";
    ASSERT_TRUE(MenuGone(program)) << "the Repair menu stayed up";
    installed = debugShown();
  }
  EXPECT_TRUE(installed) << "no Debug menu in the menu bar";
  ClickScreen(x + kDoneX, y + kButtonRow);
  EXPECT_TRUE(Gone(program, "^Diagnostics$")) << "Done left the Diagnostics window up";
}

bool DebugListProgram::ChooseInMenu(const std::string& menu, const std::vector<std::string>& moves) {
  for (const std::string& move : moves) {
    // A menu still being drawn changes by itself: the key waits until two looks agree, so
    // that the change awaited below is the key's.
    std::vector<uint32_t> before = MenuPixels(menu);
    SpinUntil(
        [&] {
          g_usleep(150'000);
          std::vector<uint32_t> now = MenuPixels(menu);
          const bool still = now == before;
          before = std::move(now);
          return still;
        },
        20);
    RunProgram({"xdotool", "key", move});
    if (!SpinUntil(
            [&] {
              if (MenuPixels(menu) != before) return true;
              g_usleep(50'000);
              return false;
            },
            20))
      return false;
  }
  RunProgram({"xdotool", "key", "Return"});
  return true;
}

std::vector<uint32_t> DebugListProgram::MenuPixels(const std::string& menu) {
  WindowPicture picture(menu);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < picture.Height(); y += 2)
    for (int x = 0; x < picture.Width(); x += 4) pixels.push_back(picture.At(x, y));
  return pixels;
}

std::string DebugListProgram::OpenDebugList(Program& program, const std::string& navigator, int item,
                                            const char* title, const char* shots) {
  int x = 0, y = 0, width = 0, height = 0;
  if (!WindowGeometry(navigator, x, y, width, height)) return {};
  // The document's items stay dim for a moment after a modal window closes. A dim item
  // never lights under the pointer: only a lit one is chosen, and a dim one is tried again
  // with the menu opened anew.
  std::string list;
  for (int attempt = 0; attempt < 5 && list.empty(); ++attempt) {
    RunProgram({"xdotool", "windowfocus", "--sync", navigator});
    const std::string menu = ClickForMenu(program, x + kDebugMenuX, y + 12);
    if (menu.empty()) continue;
    if (shots && attempt == 0) ScreenshotOf((std::string(shots) + "-debug-menu").c_str(), 0, 0, 1280, 900);
    // The menu opens below the menu bar, or higher where the screen is too short for it:
    // its items are found from its own top. Moved up, it may put an item under the pointer
    // that opened it, lit already: the pointer leaves the menu before the unlit look.
    int menuX = 0, menuY = 0, menuWidth = 0, menuHeight = 0;
    if (WindowGeometry(menu, menuX, menuY, menuWidth, menuHeight)) {
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(menuX + menuWidth + 40), std::to_string(menuY + 4)});
      qs_gui::SpinFor(0.3);
    } else {
      menuY = y + kDebugMenuTop;
    }
    const std::vector<uint32_t> unlit = MenuPixels(menu);
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kDebugMenuX + 40),
                std::to_string(menuY + kFirstDebugItemY + kDebugItemHeight * (item - 1))});
    const bool enabled = SpinUntil(
        [&] {
          if (MenuPixels(menu) != unlit) return true;
          g_usleep(50'000);
          return false;
        },
        attempt == 4 ? 20 : 5);
    if (shots && attempt == 0) ScreenshotOf((std::string(shots) + "-debug-item").c_str(), 0, 0, 1280, 800);
    if (enabled) {
      // A lit item takes the key: the list comes, however long a loaded machine takes.
      RunProgram({"xdotool", "key", "Return"});
      list = WindowOf(program, std::string("^") + title + "$");
      break;
    }
    RunProgram({"xdotool", "key", "Escape"});
    MenuGone(program);
    qs_gui::SpinFor(0.5);
  }
  if (list.empty()) ScreenshotOf("debuglist-no-list", 0, 0, 1280, 800);
  return list;
}

bool DebugListProgram::MenuGone(Program& program, int leastHeight) {
  return SpinUntil(
      [&] {
        if (MenuUp(program, leastHeight).empty()) return true;
        g_usleep(100'000);
        return false;
      },
      20);
}

std::string DebugListProgram::MenuUp(Program& program, int leastHeight) {
  std::string found;
  RunProgram({"xdotool", "search", "--all", "--onlyvisible", "--pid", program.Pid(), "--name", "^quillstack$"},
             &found);
  for (size_t at = 0; at < found.size();) {
    const size_t end = found.find('\n', at);
    const std::string candidate = found.substr(at, end - at);
    int x = 0, y = 0, width = 0, height = 0;
    if (WindowGeometry(candidate, x, y, width, height) && width > 100 && height > leastHeight) return candidate;
    at = end == std::string::npos ? found.size() : end + 1;
  }
  return {};
}

}  // namespace qs_program
