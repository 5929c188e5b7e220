// The real program over a copy of the sample company whose scripts hold a fixture script,
// driven as a user drives it: the scripts turned on at the question, the names list's
// Before handler shown by its alert, and a script file of the custom scripts folder run
// from the Command menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/app_fixture.h"
#include "gui/transactions/transactions_program.h"
#include "foundation/files/magicfolders.h"
#include "platform/memory.h"
#include "scripthost/script_resource.h"

namespace qs_program {
namespace scripts_program {
namespace {

// The names list and the name's window share the ident "names"; the name's window refuses
// its first accepting only; Post is refused after the handler said it was asked.
constexpr const char* kFixtureScript =
    "property validations = 0\r"
    "on Before:names\r"
    "  Alert(\"The names window's Before handler ran\")\r"
    "end\r"
    "on Validate:names\r"
    "  let validations = validations + 1\r"
    "  return validations - 1\r"
    "end\r"
    "on AllowPostTransactions(s)\r"
    "  Alert(\"The script was asked to allow posting\")\r"
    "  return 0\r"
    "end\r";

// The transactions list (form 32252): its Unposted sidebar row, its rows, the Command menu.
constexpr int kSidebarX = 90, kSidebarTop = 64, kSidebarRow = 16, kUnpostedRow = 7;
constexpr int kListX = 420, kFirstRowY = 87, kBlankX = 840;
constexpr int kCommandMenuX = 248;
// The names list (form 8608): its All sidebar row and first row from the list's foot; the
// name's window (form 19833) is 1000 wide with a menu bar above its form of 632.
constexpr int kNamesListHeight = 480, kNamesSidebarX = 80, kNamesRowHeight = 16;
constexpr int kNamesListX = 450, kNamesFirstRowY = 86;
constexpr int kNameWindowWidth = 1000, kNameFormHeight = 632, kNameOKX = 945, kNameOKY = 611;

// The custom scripts folder below the data home (from its "/"), as the program locates it.
std::string UserScriptsFolderUnderData() {
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string keep = saved ? saved : "";
  setenv("XDG_DATA_HOME", "/data-home", 1);
  LocateStandardFolders();
  std::string path = gUserScriptsFolderSpec.GetNativePathString();
  if (keep.empty()) unsetenv("XDG_DATA_HOME");
  else setenv("XDG_DATA_HOME", keep.c_str(), 1);
  LocateStandardFolders();
  return path.substr(std::string("/data-home").size());
}

class ScriptsProgram : public TransactionsProgram {
 protected:
  void SetUp() override {
    TransactionsProgram::SetUp();
    // The fixture script stored in the sample's scripts, as the script editor stores it.
    qs_test::OpenDocumentInPlace(document_);
    gDataFile->GetObject(MakeFourCC("scpt"), 0);
    std::string resource = qs_host_test::ScriptResource("Fixture", 1, kFixtureScript);
    Handle data = nullptr;
    ASSERT_EQ(PtrToHand(resource.data(), &data, Size(resource.size())), noErr);
    gDataFile->PutObject(MakeFourCC("scpt"), 0, data);
    gGlobals.WriteDocGlobals(gIFS);
    gIFS->Close(true);
    DisposeSelections();
    DisposeFileSystem();
  }

  // Whether the list's first row is painted in the highlight.
  static bool FirstRowHighlighted(const std::string& list) {
    int x = 0, y = 0;
    if (!ContentOrigin(list, x, y)) return false;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + kBlankX, y + kFirstRowY, 1, 1);
    if (!shot) return false;
    const guchar* p = gdk_pixbuf_get_pixels(shot);
    const bool lit = (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) == kActiveHighlight;
    g_object_unref(shot);
    return lit;
  }

  // The program's windows on the screen.
  static std::vector<std::string> Shown(Program& program) {
    return Lines(SearchWindows({"--all", "--onlyvisible", "--pid", program.Pid(), ""}));
  }
  static bool StillShown(const std::string& window) {
    const std::vector<std::string> visible = Lines(SearchWindows({"--onlyvisible", "--all", "--class", "^quillstack$"}));
    return std::find(visible.begin(), visible.end(), window) != visible.end();
  }
  // The alert shown next, answered with Return after its screenshot.
  void AnswerAlert(Program& program, const char* shot, const char* what) {
    const std::string alert = WaitForAlert(program);
    ASSERT_FALSE(alert.empty()) << what;
    Drawn(alert);
    ShotOf(alert, shot);
    RunProgram({"xdotool", "windowfocus", "--sync", alert});
    RunProgram({"xdotool", "key", "Return"});
    ASSERT_TRUE(SpinUntil([&] { return !StillShown(alert); }, 5)) << "the alert stayed";
  }

  // The program on the document, its scripts turned on, the messages of the day closed;
  // the navigator's window, or empty when none came.
  std::unique_ptr<Program> StartWithScriptsOn(std::string& navigator) {
    auto program = Start({document_});
    TurnScriptsOn(*program);
    navigator = WindowOf(*program, "^Dova Widgets$");
    if (!navigator.empty()) CloseMessagesOfTheDay(*program);
    return program;
  }

  // The scripts question answered "Turn Scripts On" from the keyboard.
  void TurnScriptsOn(Program& program) {
    const std::string question = WaitForAlert(program);
    ASSERT_FALSE(question.empty()) << "the document's scripts were not asked about";
    Drawn(question);
    ShotOf(question, "scripts-question");
    RunProgram({"xdotool", "windowfocus", "--sync", question});
    RunProgram({"xdotool", "key", "--delay", "100", "shift+Tab", "space"});
  }
};

TEST_F(ScriptsProgram, TurnedOnTheNamesListRunsItsBeforeHandler) {
  std::string navigator;
  auto program = StartWithScriptsOn(navigator);
  ASSERT_FALSE(navigator.empty()) << "no navigator";
  auto command = Start({"--command", "12514"});
  const std::string alert = WaitForAlert(*program);
  ASSERT_FALSE(alert.empty()) << "the Before handler's alert did not show";
  ShotOf(alert, "scripts-before-alert");
  RunProgram({"xdotool", "windowfocus", "--sync", alert});
  RunProgram({"xdotool", "key", "Return"});
  const std::string names = WindowOf(*program, "^Names$");
  EXPECT_FALSE(names.empty()) << "no names list";
  if (!names.empty()) ShotOf(names, "scripts-names-list");
  Quit(program);
}

// A name opened from the names list: its window's Before handler runs once it is shown; the
// Validate handler's 0 keeps it open at OK, its 1 lets the next OK close it.
TEST_F(ScriptsProgram, TheNamesWindowRunsBeforeAndItsValidateDecidesWhetherOKCloses) {
  std::string navigator;
  auto program = StartWithScriptsOn(navigator);
  ASSERT_FALSE(navigator.empty()) << "no navigator";
  auto command = Start({"--command", "12514"});
  AnswerAlert(*program, "scripts-names-list-before", "the names list's Before handler's alert did not show");
  const std::string names = WindowOf(*program, "^Names$");
  ASSERT_FALSE(names.empty()) << "no names list";
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(names, x, y, width, height));
  const int top = y + height - kNamesListHeight;
  RunProgram({"xdotool", "windowfocus", "--sync", names});
  ClickScreen(x + kNamesSidebarX, top + kNamesRowHeight / 2);  // All
  qs_gui::SpinFor(0.8);
  const std::vector<std::string> before = Shown(*program);
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kNamesListX),
              std::to_string(top + kNamesFirstRowY)});
  RunProgram({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
  AnswerAlert(*program, "scripts-name-before-alert", "the name's window raised no Before");
  std::string window;
  ASSERT_TRUE(SpinUntil(
      [&] {
        for (const std::string& shown : Shown(*program)) {
          if (std::find(before.begin(), before.end(), shown) != before.end()) continue;
          int wx = 0, wy = 0, ww = 0, wh = 0;
          if (WindowGeometry(shown, wx, wy, ww, wh) && ww >= kNameWindowWidth) window = shown;
        }
        return !window.empty();
      },
      10))
      << "no name's window";
  ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
  const int bar = height - kNameFormHeight;
  RunProgram({"xdotool", "windowfocus", "--sync", window});
  ClickScreen(x + kNameOKX, y + bar + kNameOKY);
  qs_gui::SpinFor(2);
  EXPECT_TRUE(StillShown(window)) << "OK closed the name's window its Validate refused";
  ShotOf(window, "scripts-name-validate-refused");
  RunProgram({"xdotool", "windowfocus", "--sync", window});
  ClickScreen(x + kNameOKX, y + bar + kNameOKY);
  EXPECT_TRUE(SpinUntil([&] { return !StillShown(window); }, 10)) << "OK left the accepted name's window open";
  Quit(program);
}

// The AllowPostTransactions handler answers 0: Command > Post Transactions on an unposted
// invoice asks nothing and posts nothing; the list still shows the sample's six.
TEST_F(ScriptsProgram, AnAllowPostTransactionsHandlerAnswering0StopsPostInTheList) {
  std::string navigator;
  auto program = StartWithScriptsOn(navigator);
  ASSERT_FALSE(navigator.empty()) << "no navigator";
  const std::string list = OpenTransactions(*program, navigator);
  ASSERT_FALSE(list.empty()) << "no transactions list";
  ClickContent(list, kSidebarX, kSidebarTop + kUnpostedRow * kSidebarRow + kSidebarRow / 2);
  ASSERT_TRUE(SpinUntil([&] { return RowsShown(list, kFirstRowY, 10) == 6; }, 10)) << "Unposted shows no six rows";
  ClickContent(list, kListX, kFirstRowY);
  ASSERT_TRUE(SpinUntil([&] { return FirstRowHighlighted(list); }, 5)) << "the first row is not highlighted";
  ShotOf(list, "scripts-post-highlighted");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(list, x, y, width, height));
  RunProgram({"xdotool", "windowfocus", "--sync", list});
  ClickScreen(x + kCommandMenuX, y + 12);
  ASSERT_TRUE(MenuComesUp(*program)) << "the Command menu did not open";
  RunProgram({"xdotool", "key", "--delay", "100", "Up", "Return"});
  // The handler's alert shows Post was chosen and the script asked; refused, posting asks
  // nothing more and nothing leaves Unposted.
  AnswerAlert(*program, "scripts-post-asked", "Post did not ask the script");
  qs_gui::SpinFor(3);
  EXPECT_EQ(Alert(*program), "") << "posting went on to ask";
  EXPECT_EQ(RowsShown(list, kFirstRowY, 10), 6) << "a transaction was posted";
  ShotOf(list, "scripts-post-refused");
  Quit(program);
}

// A script file of the custom scripts folder is the Command menu's first script command,
// 3200, and runs on its own when chosen: its Load handler's alert shows.
TEST_F(ScriptsProgram, AScriptFileOfTheCustomScriptsFolderRunsAsCommand3200) {
  const std::string scripts = home_ + "/data" + UserScriptsFolderUnderData();
  std::filesystem::create_directories(scripts);
  std::ofstream(scripts + "/Hello.qsscript") << "on Load\n  Alert(\"Hello from the Command menu\")\nend\n";
  std::string navigator;
  auto program = StartWithScriptsOn(navigator);
  ASSERT_FALSE(navigator.empty()) << "no navigator";
  auto command = Start({"--command", "3200"});
  const std::string alert = WaitForAlert(*program);
  ASSERT_FALSE(alert.empty()) << "the script's alert did not show";
  Drawn(alert);
  ShotOf(alert, "scripts-command-3200-alert");
  RunProgram({"xdotool", "windowfocus", "--sync", alert});
  RunProgram({"xdotool", "key", "Return"});
  Quit(program);
}

}  // namespace
}  // namespace scripts_program
}  // namespace qs_program
