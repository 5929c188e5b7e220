// The real program over a copy of the sample company whose scripts hold a fixture script,
// driven as a user drives it: the scripts turned on at the question, the names list's
// Before handler shown by its alert, and a script file of the custom scripts folder run
// from the Command menu.
#include <gtest/gtest.h>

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

constexpr const char* kFixtureScript =
    "on Before:names\r"
    "  Alert(\"The names list's Before handler ran\")\r"
    "end\r"
    "on AllowPostTransactions(s)\r"
    "  return 0\r"
    "end\r";

// The transactions list (form 32252): its Unposted sidebar row, its rows, the Command menu.
constexpr int kSidebarX = 90, kSidebarTop = 64, kSidebarRow = 16, kUnpostedRow = 7;
constexpr int kListX = 420, kFirstRowY = 87, kBlankX = 840;
constexpr int kCommandMenuX = 248;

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
  auto program = Start({document_});
  TurnScriptsOn(*program);
  const std::string navigator = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(navigator.empty()) << "no navigator";
  CloseMessagesOfTheDay(*program);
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

// The AllowPostTransactions handler answers 0: Command > Post Transactions on an unposted
// invoice asks nothing and posts nothing; the list still shows the sample's six.
TEST_F(ScriptsProgram, AnAllowPostTransactionsHandlerAnswering0StopsPostInTheList) {
  auto program = Start({document_});
  TurnScriptsOn(*program);
  const std::string navigator = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(navigator.empty()) << "no navigator";
  CloseMessagesOfTheDay(*program);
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
  // Refused before the question: no alert comes, nothing leaves Unposted.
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
  auto program = Start({document_});
  TurnScriptsOn(*program);
  const std::string navigator = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(navigator.empty()) << "no navigator";
  CloseMessagesOfTheDay(*program);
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
