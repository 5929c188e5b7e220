// The welcome window as the shell shows it while no document is open: its recent
// documents list (a double click opens one, a single click only selects it and enables
// Open), the show-recents box remembered across a launch, the letter keys (N flashes the
// New button for 100 ms before the new-document command runs; W does nothing), drops, and
// the navigator taking its place once a document opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/document/apprecords.h"
#include "app/document/createdocument.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/windows/navigator.h"
#include "app/document/newdocument.h"
#include "app/shell/recentmenu.h"
#include "app/windows/welcome.h"
#include "foundation/core/dates.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/hierlist.h"
#include "framework/bridges/qsview.h"
#include "framework/views/window.h"
#include "platform/panels.h"
#include "platform/pasteboard.h"
#include "app/shell_fixture.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// Each test starts from a fresh configuration folder and two new documents recorded as recent,
// shows the window through WelcomePage, and works it with clicks, keys, box changes or drops.
// Little happens at once: a key's command waits in the timed queue and opening a document waits as
// an urgent chore, so a test has to advance the ticks and run the queue, or perform the chores,
// before it looks at the outcome. File panels are headless, with replies queued beforehand and the
// panels shown read back afterwards. The window, the open document, the panels and the set-up hook
// are shared state, which TearDown puts back.
class WelcomeTest : public AppTest {
 protected:
  // Removes the stored settings before the base fixture starts the application, so no recent
  // documents or hidden-list setting carry over from an earlier test. The error code keeps a
  // missing folder from throwing. XDG_CONFIG_HOME must be set, since a std::string cannot be made
  // from a null pointer.
  void SetUp() override {
    std::error_code ignored;
    std::filesystem::remove_all(std::string(std::getenv("XDG_CONFIG_HOME")) + "/quillstack", ignored);
    AppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    gFormTemplateTable = kBuiltInFormTemplates;
    platform::HeadlessPanels::Instance().Reset();
    // Shop is recorded last and the list runs from newest to oldest, so Shop is row 1 and Books
    // row 2. The row numbers in the tests rely on this order.
    for (const char* name : {"Books", "Shop"}) {
      CFileSpec spec;
      spec.Specify(folder.Path(std::string(name) + ".quillstack").c_str());
      ASSERT_EQ(CreateEmptyDocument(&spec, MakeDate(31, 3, 2021), CurrentDate()), noErr);
      ASSERT_TRUE(RecordRecentFile(folder.Path(std::string(name) + ".quillstack")));
    }
  }
  // Copes with whatever a test left behind: a welcome window, an open document, or neither.
  // Windows are closed before the document they show. The set-up hook is cleared because a later
  // test expects to find none.
  void TearDown() override {
    if (CWelcome* welcome = Welcome()) welcome->Dispose();
    if (DocumentIsOpenHere()) {
      app->CloseAll(true);
      CloseOpenDocument();
    }
    platform::HeadlessPanels::Instance().Reset();
    gCreateDocumentHooks.runSetup = nullptr;
    AppTest::TearDown();
  }
  // Gives the window that is up after the request, which is null while a document is open.
  static CWelcome* Show() {
    WelcomePage();
    return Welcome();
  }
  // Reads the names in the order shown, turning each row, counted from 1, into its node. It is
  // empty for as long as the window has not read the list.
  static std::vector<std::string> Listed(CWelcome* welcome) {
    std::vector<std::string> names;
    for (int32_t row = 1; row <= welcome->recents->RowCount(); ++row)
      names.push_back(welcome->recents->Node(welcome->recents->RowToNode(row))->name);
    return names;
  }
  // Hands the key straight to the window; any command it starts still waits for the queue to run.
  static void Key(CWelcome* welcome, char key) { welcome->DoKeyDown(key, nullptr); }

  TempFolder folder{"welcome"};
};

TEST_F(WelcomeTest, ListsTheRecentDocumentsAndItsVersionAndPutsItsButtonsInPlace) {
  CWelcome* welcome = Show();
  ASSERT_TRUE(welcome);
  EXPECT_EQ(Listed(welcome), (std::vector<std::string>{"Shop.quillstack", "Books.quillstack"}));
  EXPECT_EQ(welcome->recentList->selectedRow, 1) << "the first is chosen";
  EXPECT_TRUE(welcome->GetPane(CWelcome::kOpenItem)->IsEnabled());
  EXPECT_EQ(welcome->GetFieldString(CWelcome::kVersionItem), "Version 9.0.1");
  EXPECT_EQ(welcome->GetPane(CWelcome::kNewItem)->hLocation, 54) << "moved right at set-up";
  EXPECT_EQ(welcome->GetPane(CWelcome::kMotdItem)->hLocation, 446) << "not moved";
  EXPECT_FALSE(welcome->GetPane(32)->visible);
  Str255 keywords;
  welcome->GetHelpKeywords(keywords);
  EXPECT_EQ(PToStd(keywords), "Welcome screen");
  // Only checks that the picture could be written; its contents are not compared.
  EXPECT_TRUE(welcome->window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/welcome.png"));
  // Showing it again brings the same window forward.
  EXPECT_EQ(Show(), welcome);
}

TEST_F(WelcomeTest, ASingleClickSelectsADoubleClickOpensAndTheNavigatorReplacesTheWindow) {
  CWelcome* welcome = Show();
  ASSERT_TRUE(welcome);
  // Row 0 means no selection. Reporting the hit lets the window dim Open, so the click below has
  // something to turn back on.
  welcome->recentList->SelectRow(0);
  welcome->ItemHit(CWelcome::kRecentItem);
  EXPECT_FALSE(welcome->GetPane(CWelcome::kOpenItem)->IsEnabled());
  // One line height plus 2 falls just inside the second row, which is Books.
  int32_t line = welcome->recentList->LineHeight();
  // The list tells a single click from a double one by this global count, so it is set before each
  // DoClick.
  gClicks = 1;
  welcome->recentList->DoClick(LongPoint{line + 2, 20}, nullptr);  // Books
  EXPECT_EQ(welcome->recentList->selectedRow, 2);
  EXPECT_TRUE(welcome->GetPane(CWelcome::kOpenItem)->IsEnabled());
  EXPECT_EQ(Welcome(), welcome);
  // A single click must not have queued an opening.
  int32_t queued = app->UrgentChoreCount();
  EXPECT_EQ(queued, 0);
  gClicks = 2;
  welcome->recentList->DoClick(LongPoint{line + 2, 20}, nullptr);
  EXPECT_EQ(Welcome(), nullptr) << "accepted and closed";
  // The double click closes the window at once but only queues the opening; the document is not
  // open until the chores are performed.
  EXPECT_EQ(app->UrgentChoreCount(), 1);
  app->PerformUrgentChores();
  ASSERT_TRUE(DocumentIsOpenHere());
  EXPECT_EQ(gDocLocation.GetNativePathString(), folder.Path("Books.quillstack"));
  ASSERT_NE(Navigator(), nullptr);
  EXPECT_EQ(Welcome(), nullptr);
  // With a document open there is no welcome window.
  EXPECT_EQ(Show(), nullptr);
}

TEST_F(WelcomeTest, TheShowRecentsBoxHidesTheListAtOnceAndIsRememberedAtTheNextLaunch) {
  CWelcome* welcome = Show();
  welcome->SetCheck(CWelcome::kShowRecentItem, false);
  welcome->ItemHit(CWelcome::kShowRecentItem);
  EXPECT_FALSE(welcome->GetPane(CWelcome::kRecentItem)->visible);
  EXPECT_FALSE(welcome->GetPane(CWelcome::kOpenItem)->visible);
  // From here a relaunch is imitated: the window goes, the records are closed, and then they are
  // opened again.
  welcome->Dispose();
  // The next launch reads the setting from the store.
  CloseApplicationRecords();
  // Set to the opposite of what was stored, so the true found after reopening can only have come
  // from the store.
  gGlobals.app.hideRecentsInWelcomeScreen = false;
  OpenApplicationRecords();
  EXPECT_TRUE(gGlobals.app.hideRecentsInWelcomeScreen);
  welcome = Show();
  EXPECT_FALSE(welcome->IsSet(CWelcome::kShowRecentItem));
  EXPECT_FALSE(welcome->GetPane(CWelcome::kRecentItem)->visible);
  EXPECT_TRUE(Listed(welcome).empty()) << "never read while hidden";
  // Ticked again: the list is read now and shows with its button.
  welcome->SetCheck(CWelcome::kShowRecentItem, true);
  welcome->ItemHit(CWelcome::kShowRecentItem);
  EXPECT_EQ(Listed(welcome).size(), 2u);
  EXPECT_TRUE(welcome->GetPane(CWelcome::kRecentItem)->visible);
  EXPECT_TRUE(welcome->GetPane(CWelcome::kOpenItem)->visible);
  EXPECT_FALSE(gGlobals.app.hideRecentsInWelcomeScreen);
}

TEST_F(WelcomeTest, NFlashesTheNewButtonThenAsksForTheNewDocumentWAndQDoNot) {
  // New asks for a name first, in the Documents folder, then runs the set-up window
  // (declined here).
  gCreateDocumentHooks.runSetup = [](const std::string&) { return false; };
  std::filesystem::create_directories(folder.Path("Documents"));
  // The Documents folder is a global that TearDown does not restore, so the test keeps the old
  // value and puts it back at the end.
  const CFileSpec documentsBefore = gUserDocumentsFolderSpec;
  gUserDocumentsFolderSpec.Specify(folder.Path("Documents").c_str());
  // With the set-up hook already in place the window comes up with New enabled; without one it is
  // dim, as the next test shows.
  CWelcome* welcome = Show();
  auto* button = dynamic_cast<CMouseoverPane*>(welcome->GetPane(CWelcome::kNewItem));
  ASSERT_TRUE(button);
  EXPECT_TRUE(button->IsEnabled());
  // Answers the coming panel with a cancel, so no document is made and the welcome window stays up
  // for the later checks.
  platform::HeadlessPanels::Instance().QueueCancel();
  Key(welcome, 'n');
  EXPECT_TRUE(button->highlighted) << "lit while the key's 100 ms pass";
  EXPECT_TRUE(platform::HeadlessPanels::Instance().Shown().empty());
  // Running the queue before any ticks have passed must neither end the flash nor show the panel.
  Queue().RunPending();
  EXPECT_TRUE(button->highlighted) << "not before its time";
  // Six ticks at 60 to the second make the 100 ms.
  AdvanceTicks(6);
  Queue().RunPending();
  EXPECT_FALSE(button->highlighted);
  ASSERT_EQ(platform::HeadlessPanels::Instance().Shown().size(), 1u);
  EXPECT_EQ(platform::HeadlessPanels::Instance().Shown()[0].asShown.message, "Create a new document");
  EXPECT_EQ(platform::HeadlessPanels::Instance().Shown()[0].asShown.startFolder, folder.Path("Documents"))
      << "the panel does not start in the Documents folder";
  // W is swallowed; Q and other keys are the form's, and press nothing.
  Key(welcome, 'w');
  Key(welcome, 'q');
  AdvanceTicks(6);
  Queue().RunPending();
  // Still only the panel from N: neither W nor Q asked for another.
  EXPECT_EQ(platform::HeadlessPanels::Instance().Shown().size(), 1u);
  EXPECT_EQ(Welcome(), welcome);
  // A key pressed just before the window goes does nothing afterwards.
  Key(welcome, 'o');
  // The window is disposed while the O key's command is still waiting. When the queue runs, that
  // command must neither reach the dead window nor show a panel, so the count stays at 1.
  welcome->Dispose();
  AdvanceTicks(6);
  Queue().RunPending();
  EXPECT_EQ(platform::HeadlessPanels::Instance().Shown().size(), 1u);
  gUserDocumentsFolderSpec = documentsBefore;
}

TEST_F(WelcomeTest, WithoutASetUpWindowTheNewButtonIsDimAndSaysHowElseToMakeADocument) {
  CWelcome* welcome = Show();
  auto* button = dynamic_cast<CMouseoverPane*>(welcome->GetPane(CWelcome::kNewItem));
  ASSERT_TRUE(button);
  // The button, its title and its text are dimmed together.
  for (int16_t item : {CWelcome::kNewItem, CWelcome::kNewTitleItem, CWelcome::kNewTextItem})
    EXPECT_FALSE(welcome->GetPane(item)->IsEnabled()) << item;
  // The text points to the --new option as the other way to make a document.
  EXPECT_NE(welcome->GetFieldString(CWelcome::kNewTextItem).find("--new"), std::string::npos)
      << welcome->GetFieldString(CWelcome::kNewTextItem);
  // Neither its letter nor a click lights it or asks for anything; the other buttons still work.
  Key(welcome, 'n');
  EXPECT_FALSE(button->highlighted);
  // Clicks 5 units inside the button's corner, so it is the dimmed state and not a miss that keeps
  // anything from happening.
  button->DoClick(LongPoint{button->frame.top + 5, button->frame.left + 5}, nullptr);
  AdvanceTicks(6);
  Queue().RunPending();
  EXPECT_TRUE(platform::HeadlessPanels::Instance().Shown().empty());
  // The cancel is meant for the Open panel. Finding exactly one panel afterwards, with Open's
  // message, also confirms that New asked for nothing.
  platform::HeadlessPanels::Instance().QueueCancel();
  Key(welcome, 'o');
  AdvanceTicks(6);
  Queue().RunPending();
  ASSERT_EQ(platform::HeadlessPanels::Instance().Shown().size(), 1u);
  EXPECT_EQ(platform::HeadlessPanels::Instance().Shown()[0].asShown.message, "Select a document to open");
  EXPECT_EQ(Welcome(), welcome);
}

TEST_F(WelcomeTest, ADroppedDocumentOpensAndDroppedTextIsRefused) {
  CWelcome* welcome = Show();
  platform::Pasteboard text;
  text.DeclareTypes({platform::kPasteboardTypeString});
  text.SetData(platform::kPasteboardTypeString, platform::Bytes{'h', 'i'});
  // ReceiveDrag answers 1 for a drag it refuses and 0 for one it takes.
  EXPECT_EQ(welcome->ReceiveDrag(&text), 1);
  platform::Pasteboard dropped;
  dropped.DeclareTypes({"text/uri-list"});
  std::string uri = "file://" + folder.Path("Shop.quillstack") + "\r\n";
  dropped.SetData("text/uri-list", platform::Bytes(uri.begin(), uri.end()));
  EXPECT_EQ(welcome->ReceiveDrag(&dropped), 0);
  // As with a double click, an accepted drop only queues the opening, so the chores have to run
  // before the document is there.
  app->PerformUrgentChores();
  ASSERT_TRUE(DocumentIsOpenHere());
  EXPECT_EQ(gDocLocation.GetNativePathString(), folder.Path("Shop.quillstack"));
  EXPECT_EQ(Welcome(), nullptr);
  EXPECT_NE(Navigator(), nullptr);
}

}  // namespace
}  // namespace qs_test
