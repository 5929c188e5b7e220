// Modal windows in the real program over the sample company: while one is up, the windows
// behind it take no clicks, keys or menu commands, and the keyboard reaches the menu bar
// (F10, Alt and a title's letter). Pictures of each step land in the build folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/transactions/trnform_program.h"

namespace qs_program {
namespace modality_program {

using namespace trnform_program;

constexpr char kNavigator[] = "^Dova Widgets$";
constexpr char kNamesList[] = "^Names$";
// Lists > Names; Edit > Replace… (Edit's tenth row, below one rule).
constexpr int kNamesItemY = 99;
constexpr int kEditMenuX = 140, kReplaceItemY = 240;
// The names list: its first row and the heading of its first column, in the content.
constexpr int kNamesRowX = 450, kNamesFirstRowY = 86, kHeadingX = 260, kHeadingY = 70;
// The find dialog in its replace mode (form 15520).
constexpr char kReplaceDialog[] = "^(Find|Replace)";

class ModalityProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    // A steady caret: the pictures compared show only what the program changed.
    g_mkdir_with_parents((home_ + "/config/gtk-3.0").c_str(), 0700);
    ASSERT_TRUE(g_file_set_contents((home_ + "/config/gtk-3.0/settings.ini").c_str(),
                                    "[Settings]\ngtk-cursor-blink=false\n", -1, nullptr));
  }
  // Lists > Names from the navigator, its first row highlighted: the list, or empty.
  std::string NamesWithARow(Program& program) {
    const std::string navigator = WindowOf(program, kNavigator);
    if (navigator.empty()) return {};
    const std::string names =
        WindowFromMenu(program, navigator, kListsMenuX, kNamesItemY, kNamesList, nullptr, "modality-no-names");
    if (names.empty()) return {};
    ClickContent(names, kNamesRowX, kNamesFirstRowY);
    qs_gui::SpinFor(0.5);
    return names;
  }
  // Keys typed with the window given the keyboard focus, as far as the program lets it have
  // it: a window behind a modal one gives it back at once.
  static void KeysAimedAt(const std::string& window, const std::vector<std::string>& keys) {
    RunProgram({"xdotool", "windowfocus", window});
    qs_gui::SpinFor(0.3);
    std::vector<std::string> words = {"xdotool", "key", "--delay", "60"};
    words.insert(words.end(), keys.begin(), keys.end());
    RunProgram(words);
  }
  // A click at a point of the window's content without a focus change first.
  static void ClickAimedAt(const std::string& window, int atX, int atY) {
    int x = 0, y = 0;
    ASSERT_TRUE(ContentOrigin(window, x, y));
    ClickScreen(x + atX, y + atY);
  }
  // The window that has the keyboard focus, as xdotool names it.
  static std::string Focused() {
    std::string focused;
    RunProgram({"xdotool", "getwindowfocus"}, &focused);
    return Lines(focused).empty() ? std::string() : Lines(focused)[0];
  }
  // How many windows of that title the program shows.
  static int Shown(Program& program, const char* title) {
    int count = 0;
    const std::regex pattern(title);
    for (const std::string& window : Lines(SearchWindows({"--onlyvisible", "--pid", program.Pid()})))
      count += std::regex_search(TitleOf(window), pattern);
    return count;
  }
};

TEST_F(ModalityProgram, TheWindowsBehindAModalDialogTakeNoInputUntilItEnds) {
  auto program = StartOnDocument();
  const std::string names = NamesWithARow(*program);
  ASSERT_FALSE(names.empty()) << "no names list: " << ShownTitles();
  const std::string replace = WindowFromMenu(*program, names, kEditMenuX, kReplaceItemY, kReplaceDialog,
                                             "modality-edit-menu", "modality-no-replace");
  ASSERT_FALSE(replace.empty()) << "Edit > Replace… opened nothing: " << ShownTitles();
  ASSERT_TRUE(Drawn(replace));
  ASSERT_TRUE(Drawn(names));
  const std::string before = WindowPixels(names);
  ShotOf(names, "modality-names-before");

  // A click on a heading, Ctrl+W and a menu title, each aimed at the list behind.
  ClickAimedAt(names, kHeadingX, kHeadingY);
  qs_gui::SpinFor(1);
  ShotOf(names, "modality-names-clicked");
  EXPECT_TRUE(WindowPixels(names) == before) << "a heading's click changed the list behind the dialog";
  KeysAimedAt(names, {"ctrl+w"});
  qs_gui::SpinFor(1);
  EXPECT_EQ(Shown(*program, kNamesList), 1) << "Ctrl+W closed the list behind the dialog";
  EXPECT_EQ(Focused(), replace) << "the list behind the dialog kept the keyboard";
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(names, x, y, width, height));
  ClickScreen(x + kListsMenuX, y + 12);
  EXPECT_FALSE(MenuComesUp(*program)) << "the list's menu bar opened behind the dialog";
  if (!MenuUp(*program).empty()) {
    ClickScreen(x + kListsMenuX + 40, y + kNamesItemY);  // Lists > Names
    qs_gui::SpinFor(1);
  }
  EXPECT_EQ(Shown(*program, kNamesList), 1) << "a second names list opened behind the dialog";
  EXPECT_EQ(Focused(), replace) << "the menu bar behind the dialog took the keyboard";
  EXPECT_FALSE(ShownWindow(kReplaceDialog).empty()) << "the dialog went";
  ScreenshotOf("modality-replace-over-names", 0, 0, 1280, 800);

  // Cancelled, the dialog lets the list have its keys again.
  Keys(replace, {"Escape"});
  ASSERT_TRUE(SpinUntil([&] { return ShownWindow(kReplaceDialog).empty(); }, kLoadedSeconds))
      << "Escape left the dialog up";
  qs_gui::SpinFor(0.5);
  Keys(names, {"ctrl+w"});
  EXPECT_TRUE(SpinUntil([&] { return Shown(*program, kNamesList) == 0; }, kLoadedSeconds))
      << "Ctrl+W did not close the list once the dialog went";
  Quit(program);
}

TEST_F(ModalityProgram, TheMenuBarOpensFromTheKeyboard) {
  auto program = StartOnDocument();
  const std::string navigator = WindowOf(*program, kNavigator);
  ASSERT_FALSE(navigator.empty());
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(navigator, x, y, width, height));

  // F10 opens the bar's first menu; Escape twice puts it away and leaves the bar.
  Keys(navigator, {"F10"});
  ASSERT_TRUE(MenuComesUp(*program)) << "F10 opened no menu";
  ScreenshotOf("modality-f10-menu", x, y, 500, 400);
  Keys(navigator, {"Escape", "Escape"});
  EXPECT_TRUE(MenuGone(*program)) << "Escape left the menu up";

  // Alt+L opens Lists, its first item lit: Down twice and Return choose Names.
  Keys(navigator, {"alt+l"});
  ASSERT_TRUE(MenuComesUp(*program)) << "Alt+L opened no menu";
  qs_gui::SpinFor(0.3);
  ScreenshotOf("modality-alt-lists-menu", x, y, 500, 400);
  Keys(navigator, {"Down", "Down", "Return"});
  EXPECT_FALSE(WindowOf(*program, kNamesList, 20).empty()) << "Alt+L, Down, Down, Return opened no names list";
  Quit(program);
}

}  // namespace modality_program
}  // namespace qs_program
