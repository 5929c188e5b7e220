// The Index to Reports of the real program under Xvfb, over a document whose custom
// plug-ins folder holds the report and form documents of the fixtures: Reports > Reports
// Index opens it; the arrow keys move through the tree and Ctrl+Right opens a folder; a
// click on a report describes it; the folder pop-up shows one folder; Alt held while the
// menu item is chosen offers Clear Page Setups…, which strips the page setups but keeps the
// A4 form's; Make Custom Folder makes the folder; and with no reports folders at all the
// program says so and opens no window. Each step leaves a PNG to look at.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "gui/app/program_fixture.h"

namespace {

using namespace qs_program;
using qs_gui::SpinUntil;

// The form's content size and places in it, from the top left of the content.
constexpr int kFormWidth = 680, kFormHeight = 420;
constexpr int kTreeX = 100, kTreeTop = 46, kRowHeight = 16;  // the tree's rows
constexpr int kPopupX = 110, kPopupY = 23;     // the folder pop-up
constexpr int kMakeFolderX = 96, kMakeFolderY = 399;
constexpr int kClearX = 259, kClearY = 399;
// The Reports menu's title in the navigator's menu bar, and its first item below it.
constexpr int kReportsMenuX = 437, kMenuItemY = 37;

class ReportsIndexProgram : public QuillstackProgram {
 protected:
  void SetUp() override {
    QuillstackProgram::SetUp();
    fixtures_ = std::string(std::getenv("QS_FIXTURES")) + "/reports";
    // Standard plug-ins of our own, with one report.
    standard_ = home_ + "/plugins/Quillstack 9 Standard Plug-Ins";
    for (const char* kind : {"Reports", "Forms", "Scripts", "Import Maps", "Navigator"})
      g_mkdir_with_parents((standard_ + "/" + kind).c_str(), 0700);
    std::filesystem::copy_file(fixtures_ + "/Quillstack Custom Plug-Ins/Reports/Ledger.hrep",
                               standard_ + "/Reports/Trial Balance.hrep");
    environment_.push_back("QUILLSTACK_PLUGINS_DIR=" + home_ + "/plugins");
    AskNoBackupAtQuit();
    document_ = home_ + "/Books.quillstack";
    ASSERT_EQ(Run({"--no-gui", "--new", document_, "--close"}), 0);
    custom_ = home_ + "/Quillstack Custom Plug-Ins";
  }

  void CopyCustomPlugIns() {
    std::filesystem::copy(fixtures_ + "/Quillstack Custom Plug-Ins", custom_, std::filesystem::copy_options::recursive);
  }

  void StartProgram() {
    program_ = Start({document_});
    // A machine busy with other work may take a while to show it.
    for (int round = 0; round < 3 && navigator_.empty(); ++round) navigator_ = WaitForWindow("^Books$");
    ASSERT_FALSE(navigator_.empty()) << "no navigator\n" << LogText();
    Settle(*program_);
  }

  // Reports > Reports Index from the navigator's menu bar, with Alt held when asked.
  void ChooseReportsIndex(bool alt) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(navigator_, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", navigator_});
    ClickAt(x + kReportsMenuX, y + 12, 0);
    ASSERT_FALSE(WaitForMenu().empty()) << "no Reports menu";
    qs_gui::SpinFor(0.3);  // the menu drawn
    ScreenshotOf(alt ? "reportsindex-menu-alt" : "reportsindex-menu", x, y, 720, 300);
    if (alt) RunProgram({"xdotool", "keydown", "alt"});
    // Alt stays down until the program has taken the click.
    ClickAt(x + kReportsMenuX + 30, y + kMenuItemY, alt ? 0.5 : 0);
    if (alt) RunProgram({"xdotool", "keyup", "alt"});
  }

  // The window, once up, its content's top left noted; false when it did not come.
  bool FindIndex() {
    window_ = WaitForWindow("^Index to Reports$");
    if (window_.empty()) return false;
    RunProgram({"xdotool", "windowraise", window_});
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    int width = 0, height = 0;
    if (!WindowGeometry(window_, x_, y_, width, height)) return false;
    y_ += height - kFormHeight;
    return Steady(0, 0, kFormWidth, kFormHeight);
  }
  // The callers wait for what the click or the key does.
  void Click(int x, int y) { ClickAt(x_ + x, y_ + y, 0); }
  void Key(const char* key) { EXPECT_EQ(RunProgram({"xdotool", "key", key}), 0); }
  // Whether the part of the window shows the same on two looks a moment apart: drawn.
  bool Steady(int x, int y, int width, int height) {
    std::string last = Pixels(x, y, width, height);
    return SpinUntil(
        [&] {
          g_usleep(150'000);
          std::string now = Pixels(x, y, width, height);
          const bool same = now == last && !now.empty();
          last = std::move(now);
          return same;
        },
        kLoadedSeconds);
  }
  // Whether the part of the window comes to differ from (or match) the pixels given.
  bool Becomes(int x, int y, int width, int height, const std::string& pixels, bool same) {
    return SpinUntil([&] { return (Pixels(x, y, width, height) == pixels) == same; }, kLoadedSeconds);
  }
  void Shot(const char* name) { ScreenshotOf(name, x_, y_, kFormWidth, kFormHeight); }
  // The pixels of a part of the window, to tell whether what it shows changed.
  std::string Pixels(int x, int y, int width, int height) {
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x_ + x, y_ + y, width, height);
    if (!shot) return {};
    std::string bytes(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(shot)), gdk_pixbuf_get_byte_length(shot));
    g_object_unref(shot);
    return bytes;
  }
  void Quit() {
    RunProgram({"xdotool", "key", "ctrl+q"});
    EXPECT_EQ(program_->Wait(), 0);
  }

  std::string fixtures_, standard_, document_, custom_;
  std::unique_ptr<Program> program_;
  std::string navigator_, window_;
  int x_ = 0, y_ = 0;
};

TEST_F(ReportsIndexProgram, TheIndexListsDescribesAndShowsOneFolder) {
  CopyCustomPlugIns();
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(ChooseReportsIndex(false));
  ASSERT_TRUE(FindIndex()) << "no Index to Reports\n" << LogText();
  Shot("reportsindex-open");
  const std::string tree = Pixels(16, 44, 300, 328);
  const std::string details = Pixels(332, 44, 332, 328);

  // Down highlights the first row, then on to the Sales folder (the sixth); Ctrl+Left
  // closes it and Ctrl+Right opens it again.
  Key("Down");
  EXPECT_TRUE(Becomes(16, 44, 300, 328, tree, false)) << "Down moved nothing";
  Shot("reportsindex-down");
  for (int n = 0; n < 5; ++n) {
    const std::string above = Pixels(16, 44, 300, 328);
    Key("Down");
    EXPECT_TRUE(Becomes(16, 44, 300, 328, above, false)) << "Down " << n + 2 << " moved nothing";
  }
  ASSERT_TRUE(Steady(16, 44, 300, 328));
  const std::string open = Pixels(16, 44, 300, 328);
  Key("ctrl+Left");
  EXPECT_TRUE(Becomes(16, 44, 300, 328, open, false)) << "Ctrl+Left closed nothing";
  Shot("reportsindex-folder-closed");
  Key("ctrl+Right");
  EXPECT_TRUE(Becomes(16, 44, 300, 328, open, true)) << "Ctrl+Right did not open the folder again";
  Shot("reportsindex-folder-opened");

  // A click on Sales Summary (the eighth row): its name, icon and help text.
  const std::string before = Pixels(332, 44, 332, 328);
  Click(kTreeX, kTreeTop + 7 * kRowHeight + kRowHeight / 2);
  EXPECT_TRUE(Becomes(332, 44, 332, 328, before, false)) << "the click described nothing";
  EXPECT_TRUE(Steady(332, 44, 332, 328));
  Shot("reportsindex-report");
  EXPECT_TRUE(Pixels(332, 44, 332, 328) != details);

  // The pop-up's Standard Reports: the standard folder alone, with the text for it.
  const std::string allTree = Pixels(16, 44, 300, 328), described = Pixels(332, 44, 332, 328);
  Click(kPopupX, kPopupY);
  const std::string choices = WaitForMenu();
  EXPECT_FALSE(choices.empty()) << "no pop-up menu";
  ScreenshotOf("reportsindex-popup", x_, y_, kFormWidth, kFormHeight);
  // The menu put away, Tab takes the keys from the tree to the pop-up, where Down steps to
  // the next choice.
  Key("Escape");
  EXPECT_TRUE(Gone(choices)) << "Escape left the pop-up menu up";
  Key("Tab");
  Key("Down");
  EXPECT_TRUE(Becomes(16, 44, 300, 328, allTree, false)) << "the tree still shows every folder";
  EXPECT_TRUE(Steady(16, 44, 300, 328) && Steady(332, 44, 332, 328));
  Shot("reportsindex-standard");
  EXPECT_TRUE(Pixels(16, 44, 300, 328) != tree);
  EXPECT_TRUE(Pixels(332, 44, 332, 328) != described) << "the report is still described";
  EXPECT_TRUE(Pixels(332, 44, 332, 328) != details) << "the text is the welcome of every folder";
  Quit();
}

TEST_F(ReportsIndexProgram, AltAtTheOpenOffersClearPageSetupsWhichKeepsTheA4Form) {
  CopyCustomPlugIns();
  const std::string plain = custom_ + "/Forms/Plain Invoice.invc";
  const std::string a4 = custom_ + "/Forms/Invoice A4.invc";
  const std::string shortHeader = custom_ + "/Forms/Short Header.stmt";
  const std::string a4Before = FileText(a4), shortBefore = FileText(shortHeader);
  ASSERT_NE(FileText(plain).find("PREC"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(ChooseReportsIndex(true));
  ASSERT_TRUE(FindIndex()) << "no Index to Reports\n" << LogText();
  Shot("reportsindex-alt");
  Click(kClearX, kClearY);
  std::string question = WaitForWindow("^$");
  ASSERT_FALSE(question.empty()) << "no question";
  qs_gui::SpinFor(0.3);
  int x = 0, y = 0, width = 0, height = 0;
  if (WindowGeometry(question, x, y, width, height)) ScreenshotOf("reportsindex-clear-question", x, y, width, height);
  RunProgram({"xdotool", "windowfocus", "--sync", question});
  Key("Return");  // Clear
  // The forms are walked in name order: the short header is told of last.
  EXPECT_TRUE(SpinUntil([&] { return FileText(plain).find("PREC") == std::string::npos; }, kLoadedSeconds)) << LogText();
  EXPECT_TRUE(SpinUntil([&] { return Contains(LogFile(), "form header is missing or short"); }, kLoadedSeconds)) << LogText();
  EXPECT_EQ(FileText(a4), a4Before);
  EXPECT_EQ(FileText(shortHeader), shortBefore);
  Quit();
}

TEST_F(ReportsIndexProgram, MakeCustomFolderMakesTheFolder) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(ChooseReportsIndex(false));
  ASSERT_TRUE(FindIndex()) << "no Index to Reports\n" << LogText();
  Shot("reportsindex-no-custom");
  Click(kMakeFolderX, kMakeFolderY);
  std::string question = WaitForWindow("^$");
  ASSERT_FALSE(question.empty()) << "no question";
  EXPECT_TRUE(std::filesystem::is_directory(custom_ + "/Reports"));
  qs_gui::SpinFor(0.3);
  int x = 0, y = 0, width = 0, height = 0;
  if (WindowGeometry(question, x, y, width, height)) ScreenshotOf("reportsindex-reveal-question", x, y, width, height);
  ClickAt(x + width / 2, y + height - 18);  // Don't Reveal
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^$").empty(); }, kLoadedSeconds));
  Shot("reportsindex-custom-made");
  Quit();
}

TEST_F(ReportsIndexProgram, WithNoReportsFoldersTheProgramSaysSoAndOpensNoWindow) {
  std::filesystem::remove_all(standard_ + "/Reports");
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(ChooseReportsIndex(false));
  std::string alert = WaitForWindow("^$");
  ASSERT_FALSE(alert.empty()) << "no message\n" << LogText();
  qs_gui::SpinFor(0.3);
  int x = 0, y = 0, width = 0, height = 0;
  if (WindowGeometry(alert, x, y, width, height)) ScreenshotOf("reportsindex-no-folders", x, y, width, height);
  RunProgram({"xdotool", "windowfocus", "--sync", alert});
  Key("Return");
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^$").empty(); }, kLoadedSeconds));
  EXPECT_TRUE(ShownWindow("^Index to Reports$").empty());
  Quit();
}

}  // namespace
