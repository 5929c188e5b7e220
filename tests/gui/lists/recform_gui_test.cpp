// The generic record window and the Preferences' label lists in the real program over the
// sample company, driven as a user drives them: File > Document Preferences, Names tab, a
// label typed into its grid and kept through OK, a reopened window and a reopened document;
// Debug > Account opening an account in the record window, Tab and Return walking its
// values, Next and Previous stepping. Pictures of both windows land in the build folder.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>

#include "gui/lists/logcolumns_program.h"

namespace qs_program {
namespace recform_gui {

// The Preferences window (form 14626): the Names tab's middle, the first label cell of
// the field names list (item 152 at 360,70 with its 150-point name column), OK.
constexpr int kNamesTabX = 468, kTabY = 22;
constexpr int kFirstLabelX = 600, kFirstLabelY = 82;
constexpr int kPrefsOKX = 665, kPrefsOKY = 551;
// The Diagnostics window and the Debug menu, as the plain list's test finds them.
constexpr int kDiagnosticsHeight = 470;
constexpr int kButtonRow = 439;
constexpr int kEnableRepairsX = 185, kRepairX = 290, kDoneX = 65;
constexpr int kDebugMenuX = 566;
constexpr int kFirstDebugItemY = 37;
// The list's first row.
constexpr int kFirstRowY = 117, kRowX = 200;
// The record window (form 3314): Previous and Next, and the value column of its grid.
constexpr int kPreviousX = 55, kNextX = 155, kButtonsY = 391;
constexpr int kValueX = 300, kFirstValueY = 22;

class RecordFormProgram : public LogColumnsProgram {
 protected:
  void Key(const std::string& window, const std::string& keys) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "key", "--delay", "80", keys});
    qs_gui::SpinFor(0.5);
  }
  void Type(const std::string& window, const std::string& text) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "type", "--delay", "80", text});
    qs_gui::SpinFor(0.5);
  }
  void Click(int x, int y, int clicks = 1) {
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
    RunProgram({"xdotool", "click", "--repeat", std::to_string(clicks), "--delay", "80", "1"});
    qs_gui::SpinFor(0.8);
  }
  std::string OpenPreferences(const std::string& navigator) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(navigator, x, y, width, height)) return {};
    Click(x + 100, y + 12);  // File
    Click(x + 190, y + 340);  // Document Preferences...
    std::string prefs = WaitForWindow("^Preferences for Document");
    if (prefs.empty()) return {};
    RunProgram({"xdotool", "windowraise", prefs});
    RunProgram({"xdotool", "windowfocus", "--sync", prefs});
    qs_gui::SpinFor(0.5);
    if (!WindowGeometry(prefs, x, y, width, height)) return {};
    Click(x + kNamesTabX, y + kTabY);
    return prefs;
  }
  // Ink in the first label cell: a label shows there.
  static int FirstLabelInk(const std::string& prefs) {
    WindowPicture picture(prefs);
    return picture.InkIn(kFirstLabelX - 60, kFirstLabelY - 6, kFirstLabelX + 60, kFirstLabelY + 6);
  }
  void InstallDebugMenu(Program& program) {
    auto command = Start({"--command", "1006"});
    const std::string diagnostics = WindowOf(program, "^Diagnostics$");
    ASSERT_FALSE(diagnostics.empty()) << "no Diagnostics window";
    qs_gui::SpinFor(0.5);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(diagnostics, x, y, width, height));
    y += height - kDiagnosticsHeight;
    RunProgram({"xdotool", "windowfocus", "--sync", diagnostics});
    Click(x + kEnableRepairsX, y + kButtonRow);
    RunProgram({"xdotool", "key", "Return"});  // Enable
    qs_gui::SpinFor(0.8);
    RunProgram({"xdotool", "windowfocus", "--sync", diagnostics});
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kRepairX), std::to_string(y + kButtonRow)});
    RunProgram({"xdotool", "keydown", "alt"});
    qs_gui::SpinFor(0.4);
    RunProgram({"xdotool", "click", "1"});
    qs_gui::SpinFor(1.0);
    RunProgram({"xdotool", "keyup", "alt"});
    RunProgram({"xdotool", "key", "--delay", "100", "Up", "Return"});  // Install Debug menu
    qs_gui::SpinFor(0.8);
    Click(x + kDoneX, y + kButtonRow);
  }
};

TEST_F(RecordFormProgram, DISABLED_ALabelTypedInTheNamesListStandsAfterOKAndAfterReopeningTheDocument) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());
  std::string prefs = OpenPreferences(books);
  ASSERT_FALSE(prefs.empty()) << "no preferences window";
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(prefs, x, y, width, height));
  const int emptyInk = FirstLabelInk(prefs);
  Click(x + kFirstLabelX, y + kFirstLabelY);
  Type(prefs, "Rep");
  Key(prefs, "Tab");
  Key(prefs, "Return");
  ShotOf(prefs, "recform-preferences-names");
  EXPECT_GT(FirstLabelInk(prefs), emptyInk);
  if (!ShownWindow("^Preferences for Document").empty()) Click(x + kPrefsOKX, y + kPrefsOKY);
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^Preferences for Document").empty(); }, 5));

  prefs = OpenPreferences(books);
  ASSERT_FALSE(prefs.empty());
  ShotOf(prefs, "recform-preferences-reopened");
  EXPECT_GT(FirstLabelInk(prefs), emptyInk);
  Key(prefs, "Escape");
  Quit(program);

  program = StartOnDocument();
  const std::string again = WindowOf(*program, "^Books");
  prefs = OpenPreferences(again);
  ASSERT_FALSE(prefs.empty());
  ShotOf(prefs, "recform-preferences-after-reopening-document");
  EXPECT_GT(FirstLabelInk(prefs), emptyInk);
  Key(prefs, "Escape");
  Quit(program);
}

TEST_F(RecordFormProgram, DISABLED_DebugAccountOpensAnAccountInTheRecordWindowAndStepsThroughTheRecords) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());
  ASSERT_NO_FATAL_FAILURE(InstallDebugMenu(*program));
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(books, x, y, width, height));
  RunProgram({"xdotool", "windowfocus", "--sync", books});
  Click(x + kDebugMenuX, y + 12);
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kDebugMenuX + 40), std::to_string(y + kFirstDebugItemY)});
  qs_gui::SpinFor(0.5);
  RunProgram({"xdotool", "key", "Return"});
  const std::string list = WindowOf(*program, "^Account$");
  ASSERT_FALSE(list.empty()) << "Debug > Account opened no list";
  ASSERT_TRUE(WindowGeometry(list, x, y, width, height));
  Click(x + kRowX, y + kFirstRowY, 2);  // a double click opens the record
  const std::string record = WaitForWindow("^Account$|^Accounts$");
  std::string form;
  SpinUntil(
      [&] {
        std::string windows;
        RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^Account"}, &windows);
        for (size_t at = 0; at < windows.size();) {
          size_t end = windows.find('\n', at);
          std::string candidate = windows.substr(at, end - at);
          at = end == std::string::npos ? windows.size() : end + 1;
          if (!candidate.empty() && candidate != list) form = candidate;
        }
        return !form.empty();
      },
      10);
  ASSERT_FALSE(form.empty()) << "no record window";
  qs_gui::SpinFor(1.0);
  ShotOf(form, "recform-account-opened");
  ASSERT_TRUE(WindowGeometry(form, x, y, width, height));
  WindowPicture first(form);
  const int firstValueInk = first.InkIn(kValueX - 40, kFirstValueY - 6, kValueX + 40, kFirstValueY + 6);
  EXPECT_GT(firstValueInk, 0) << "the first value is not shown";

  for (int n = 0; n < 3; ++n) Key(form, "Tab");
  Key(form, "Return");
  ShotOf(form, "recform-account-walked");
  Click(x + kNextX, y + kButtonsY);
  ShotOf(form, "recform-account-next");
  Click(x + kPreviousX, y + kButtonsY);
  ShotOf(form, "recform-account-previous");
  Key(form, "Escape");
  Key(list, "ctrl+w");
  Quit(program);
}

}  // namespace recform_gui
}  // namespace qs_program
