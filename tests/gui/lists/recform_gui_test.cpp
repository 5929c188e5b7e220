// The generic record window and the Preferences' label lists in the real program over the
// sample company, driven as a user drives them: File > Document Preferences, Names tab, a
// label typed into its grid and kept through OK, a reopened window and a reopened document;
// Debug > Account opening an account in the record window, Tab and Return walking its
// values, Next and Previous stepping. Pictures of both windows land in the build folder.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/lists/debuglist_program.h"

namespace qs_program {
namespace recform_gui {

// The Preferences window (form 14626): the Names tab's middle, the label cell of the field
// names list's second row (Transaction.User1, empty in the sample), OK.
constexpr int kNamesTabX = 521, kTabY = 22;
constexpr int kFirstLabelX = 585, kFirstLabelY = 114;
constexpr int kPrefsOKX = 665, kPrefsOKY = 551;
// The plain list's first row.
constexpr int kFirstRowY = 117, kRowX = 200;
// The record window (form 3314): Previous and Next, and its grid's value column under the
// titles, one row a line.
constexpr int kPreviousX = 55, kNextX = 155, kButtonsY = 416;
constexpr int kValueLeft = 140, kValueRight = 440, kGridTop = 54, kGridBottom = 330;

class RecordFormProgram : public DebugListProgram {
 protected:
  void SetUp() override {
    DebugListProgram::SetUp();
    SteadyCaret();
  }
  static void Keys(const std::string& window, const std::string& keys) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "key", "--delay", "80", keys});
  }
  static void TypeIn(const std::string& window, const std::string& text) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "type", "--delay", "80", text});
  }
  static void ClickWindow(const std::string& window, int x, int y, int clicks = 1) {
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, left, top, width, height));
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(left + x), std::to_string(top + y)});
    RunProgram({"xdotool", "click", "--repeat", std::to_string(clicks), "--delay", "80", "1"});
  }
  // The pixels of a band of the window, row by row.
  static std::vector<uint32_t> Band(const std::string& window, int left, int top, int right, int bottom) {
    WindowPicture picture(window);
    std::vector<uint32_t> pixels;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) pixels.push_back(picture.At(x, y));
    return pixels;
  }
  // Waits until the band no longer shows `before`.
  static bool BandChanges(const std::string& window, const std::vector<uint32_t>& before, int left, int top,
                          int right, int bottom) {
    return SpinUntil(
        [&] {
          const bool changed = Band(window, left, top, right, bottom) != before;
          if (!changed) g_usleep(50'000);
          return changed;
        },
        20);
  }
  // Ink in the first label cell: a label shows there.
  static int FirstLabelInk(const std::string& prefs) {
    WindowPicture picture(prefs);
    return picture.InkIn(kFirstLabelX - 60, kFirstLabelY - 5, kFirstLabelX + 60, kFirstLabelY + 5);
  }
  // File > Document Preferences… from the navigator, on its Names tab.
  std::string OpenNames(Program& program, const std::string& navigator) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(navigator, x, y, width, height)) return {};
    // A window opened at start (the messages of the day) may lie over the menu bar.
    RunProgram({"xdotool", "windowraise", navigator});
    RunProgram({"xdotool", "windowfocus", "--sync", navigator});
    if (ClickForMenu(program, x + 100, y + 12).empty()) return {};  // File
    ClickScreen(x + 190, y + 340);                                   // Document Preferences…
    const std::string prefs = WaitForWindow("^Preferences for Document");
    if (prefs.empty()) return {};
    RunProgram({"xdotool", "windowraise", prefs});
    const std::vector<uint32_t> before = Band(prefs, 0, 40, 700, 300);
    ClickWindow(prefs, kNamesTabX, kTabY);
    BandChanges(prefs, before, 0, 40, 700, 300);
    qs_gui::SpinFor(0.3);
    return prefs;
  }
};

TEST_F(RecordFormProgram, ALabelTypedInTheNamesListStandsAfterOKAndAfterReopeningTheDocument) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());
  std::string prefs = OpenNames(*program, books);
  ASSERT_FALSE(prefs.empty()) << "no preferences window";
  ShotOf(prefs, "recform-preferences-names-before");
  const int emptyInk = FirstLabelInk(prefs);

  // Click the cell, type, Tab on to the next label, Return.
  ClickWindow(prefs, kFirstLabelX, kFirstLabelY);
  qs_gui::SpinFor(0.5);
  TypeIn(prefs, "Rep");
  EXPECT_TRUE(SpinUntil([&] { return FirstLabelInk(prefs) > emptyInk; }, 20)) << "the typed label does not show";
  ShotOf(prefs, "recform-preferences-names-typing");
  Keys(prefs, "Tab");
  qs_gui::SpinFor(0.5);
  Keys(prefs, "Return");
  qs_gui::SpinFor(0.5);
  ShotOf(prefs, "recform-preferences-names");
  const int typedInk = FirstLabelInk(prefs);
  EXPECT_GT(typedInk, emptyInk);
  if (!ShownWindow("^Preferences for Document").empty()) ClickWindow(prefs, kPrefsOKX, kPrefsOKY);
  ASSERT_TRUE(SpinUntil([&] { return ShownWindow("^Preferences for Document").empty(); }, 20)) << "OK left it up";

  prefs = OpenNames(*program, books);
  ASSERT_FALSE(prefs.empty());
  ShotOf(prefs, "recform-preferences-reopened");
  EXPECT_GT(FirstLabelInk(prefs), emptyInk);
  Keys(prefs, "Escape");
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^Preferences for Document").empty(); }, 20));
  Quit(program);

  program = StartOnDocument();
  const std::string again = WindowOf(*program, "^Books");
  prefs = OpenNames(*program, again);
  ASSERT_FALSE(prefs.empty());
  ShotOf(prefs, "recform-preferences-after-reopening-document");
  EXPECT_GT(FirstLabelInk(prefs), emptyInk);
  Keys(prefs, "Escape");
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^Preferences for Document").empty(); }, 20));
  Quit(program);
}

TEST_F(RecordFormProgram, DebugAccountOpensAnAccountInTheRecordWindowAndStepsThroughTheRecords) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());
  ASSERT_NO_FATAL_FAILURE(InstallDebugMenu(*program));
  const std::string list = OpenDebugList(*program, books, kDebugAccountItem, "Account");
  ASSERT_FALSE(list.empty()) << "Debug > Account opened no list";
  qs_gui::SpinFor(0.5);

  // Every account highlighted and opened with Return: the record window steps through them.
  ClickWindow(list, kRowX, kFirstRowY);
  qs_gui::SpinFor(0.3);
  Keys(list, "ctrl+a");
  qs_gui::SpinFor(0.3);
  Keys(list, "Return");
  std::string form;
  SpinUntil(
      [&] {
        std::string windows;
        RunProgram({"xdotool", "search", "--all", "--onlyvisible", "--pid", program->Pid(), "--name", "^Account$"},
                   &windows);
        for (size_t at = 0; at < windows.size();) {
          const size_t end = windows.find('\n', at);
          const std::string candidate = windows.substr(at, end - at);
          at = end == std::string::npos ? windows.size() : end + 1;
          int x = 0, y = 0, width = 0, height = 0;
          if (!candidate.empty() && candidate != list && WindowGeometry(candidate, x, y, width, height))
            form = candidate;
        }
        if (form.empty()) g_usleep(100'000);
        return !form.empty();
      },
      10);
  ASSERT_FALSE(form.empty()) << "no record window";
  qs_gui::SpinFor(0.5);
  ShotOf(form, "recform-account-opened");
  const std::vector<uint32_t> first = Band(form, kValueLeft, kGridTop, kValueRight, kGridBottom);
  {
    WindowPicture picture(form);
    EXPECT_GT(picture.InkIn(kValueLeft, kGridTop, kValueRight, kGridBottom), 0) << "no values shown";
  }

  // Tab and Return walk the values: the editor moves down the value column.
  std::vector<uint32_t> before = first;
  for (const char* key : {"Tab", "Tab", "Return", "Return"}) {
    Keys(form, key);
    EXPECT_TRUE(BandChanges(form, before, kValueLeft, kGridTop, kValueRight, kGridBottom)) << key << " moved nothing";
    before = Band(form, kValueLeft, kGridTop, kValueRight, kGridBottom);
  }
  ShotOf(form, "recform-account-walked");

  // Next shows the next account; Previous the first again.
  const std::vector<uint32_t> walked = before;
  ClickWindow(form, kNextX, kButtonsY);
  EXPECT_TRUE(BandChanges(form, walked, kValueLeft, kGridTop, kValueRight, kGridBottom)) << "Next showed nothing new";
  qs_gui::SpinFor(0.3);
  ShotOf(form, "recform-account-next");
  const std::vector<uint32_t> next = Band(form, kValueLeft, kGridTop, kValueRight, kGridBottom);
  ClickWindow(form, kPreviousX, kButtonsY);
  EXPECT_TRUE(BandChanges(form, next, kValueLeft, kGridTop, kValueRight, kGridBottom)) << "Previous changed nothing";
  qs_gui::SpinFor(0.3);
  ShotOf(form, "recform-account-previous");
  // The same account, its editor on its first value again.
  EXPECT_EQ(Band(form, kValueLeft, kGridTop, kValueRight, kGridBottom), first) << "Previous did not come back";

  Keys(form, "Escape");
  EXPECT_TRUE(SpinUntil(
      [&] {
        int x = 0, y = 0, width = 0, height = 0;
        return !WindowGeometry(form, x, y, width, height);
      },
      5))
      << "Escape left the record window up";
  Keys(list, "ctrl+w");
  EXPECT_TRUE(Closes(*program, "^Account$"));
  Quit(program);
}

}  // namespace recform_gui
}  // namespace qs_program
