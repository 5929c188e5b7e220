// A new company made in the real program under Xvfb, with no document open, as a user
// makes one: New in the welcome window, a name typed into the save panel; the set-up
// assistant (Done dim until the year is set); the financial year accepted; the chart
// chooser accepted with its first chart; Done; the opening balances with BANK1 given
// 1,000.00 and BANK3 unticked. Every window is pictured. Quit, and the document read
// afterwards is set up, holds the chosen chart less BANK3, and BANK1's balance is posted
// and reconciled.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "gui/app/program_fixture.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/periods.h"
#include "receivables/banking/bankrecs.h"
#include "schema/schema.h"

namespace {

using namespace qs_program;
using qs_gui::SpinFor;
using qs_gui::SpinUntil;

// Content sizes of the forms, for points within them.
constexpr int kAssistantHeight = 400, kChooserHeight = 480;

class NewDocumentProgram : public QuillstackProgram {
 protected:
  void SetUp() override {
    QuillstackProgram::SetUp();
    AskNoBackupAtQuit();
  }
  // A click at a point of the window's content, whose height is given (0: the title bar
  // is as high as the assistant's).
  void ClickContent(const std::string& window, int contentHeight, int atX, int atY) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    const int bar = contentHeight > 0 ? height - contentHeight : titleBar;
    if (contentHeight > 0 && titleBar < 0) titleBar = bar;
    ClickAt(x + atX, y + bar + atY);
  }
  int titleBar = -1;
  static void Key(const std::string& key) { RunProgram({"xdotool", "key", key}); }
  static void Type(const std::string& text) { RunProgram({"xdotool", "type", "--delay", "50", text}); }
  std::string FindDocument() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_, ignored))
      if (entry.path().filename() == "Harbour.quillstack") return entry.path().string();
    return {};
  }
};

TEST_F(NewDocumentProgram, ANewCompanyIsSetUpThroughTheAssistantAndKept) {
  auto program = Start();
  std::string welcome = WaitForWindow("^Quillstack$");
  ASSERT_FALSE(welcome.empty()) << "no welcome window";
  Drawn(welcome);
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(welcome, x, y, width, height));
  // The New button: 56 points square, 54 points in and 296 down the 520-point content.
  ClickAt(x + 54 + 28, y + (height - 520) + 296 + 28);
  std::string panel = WaitForWindow("^Create a new document$");
  ASSERT_FALSE(panel.empty()) << "New asked for no name";
  SpinFor(0.5);
  RunProgram({"xdotool", "windowfocus", "--sync", panel});
  Key("ctrl+a");
  Type(home_ + "/Harbour.quillstack");
  ShotOf(panel, "newdoc-save-panel");
  Key("Return");

  std::string assistant = WaitForWindow("^Set Up Harbour");
  ASSERT_FALSE(assistant.empty()) << "no set-up assistant; the windows shown:\n" << ShownWindow(".*");
  Drawn(assistant);
  ShotOf(assistant, "newdoc-assistant");
  // Done is dim: Return does nothing yet.
  Key("Return");
  SpinFor(0.5);
  EXPECT_FALSE(ShownWindow("^Set Up Harbour").empty()) << "Done was not dim";

  // The financial year: accepted as offered.
  ClickContent(assistant, kAssistantHeight, 158, 83);
  std::string year = WaitForWindow("^Financial Year$");
  ASSERT_FALSE(year.empty()) << "no financial year window";
  Drawn(year);
  ShotOf(year, "newdoc-financial-year");
  Key("Return");
  EXPECT_TRUE(Gone(year));

  // The chart: the chooser's first chart for the country.
  ClickContent(assistant, kAssistantHeight, 158, 155);
  std::string chooser = WaitForWindow("^Chart of Accounts$");
  ASSERT_FALSE(chooser.empty()) << "no chart chooser";
  Drawn(chooser);
  ShotOf(chooser, "newdoc-chart-chooser");
  ClickContent(chooser, kChooserHeight, 520, 451);  // OK
  EXPECT_TRUE(Gone(chooser));
  SpinFor(0.5);
  ShotOf(assistant, "newdoc-assistant-done");
  ClickContent(assistant, kAssistantHeight, 480, 369);  // Done

  std::string opening = WaitForWindow("^Opening Bank Balances$");
  ASSERT_FALSE(opening.empty()) << "no opening balances window";
  Drawn(opening);
  // BANK1's balance, BANK3 unticked.
  ClickContent(opening, 0, 432, 88);
  Key("ctrl+a");
  Type("1000");
  Key("Tab");
  ClickContent(opening, 0, 26, 134);
  SpinFor(0.5);
  ShotOf(opening, "newdoc-opening-balances");
  // OK, held at the bottom of a window made for the chart's four banks.
  ClickContent(opening, 0, 530, 263 - (289 - int((4 * 23 + 137) * 1.15)));
  EXPECT_TRUE(Gone(opening));

  std::string navigator = WaitForWindow("Harbour");
  EXPECT_FALSE(navigator.empty()) << "no navigator for the new document";
  if (!navigator.empty()) {
    Drawn(navigator);
    ShotOf(navigator, "newdoc-navigator");
  }
  EXPECT_EQ(RunProgram({"xdotool", "key", "ctrl+q"}), 0);
  EXPECT_EQ(program->Wait(), 0);

  const std::string path = FindDocument();
  ASSERT_FALSE(path.empty()) << "the document was not kept";
  ischema(gSchema8);
  InstallSessionHooks();
  ASSERT_EQ(OpenDocumentFile(path), noErr);
  EXPECT_EQ(gGlobals.Byte(4, 0), 1) << "not marked as set up";
  auto count = [](const char* code) {
    CSelection* selection = CSelection::New(kAccountFile, "");
    Str255 p;
    StdToP(code, p);
    selection->Search(kSearchNew, CAccount::kCode, kRelEqual, p);
    const int32_t n = selection->RecordsInSelection();
    selection->Dispose();
    return n;
  };
  EXPECT_EQ(count("BANK1"), 1);
  EXPECT_EQ(count("BANK3"), 0);
  tReconPB block;
  StdToP("BANK1", block.account);
  LoadBankRecDetails(block);
  EXPECT_NEAR(block.closing, 1000, 0.005);
  EXPECT_EQ(CloseOpenDocument(), noErr);
}

}  // namespace
