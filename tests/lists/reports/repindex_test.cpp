// The Index to Reports over real report documents in a custom and a standard reports
// folder, headless: what the folder pop-up offers for the folders there, the window's proxy
// for each choice, each kind of row described (name, kind, icon, help text), "Do It…" only
// with a report engine, no window without folders, making the custom folder, clearing page
// setups with Alt held at the open, and a window closed by the code it calls out to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "app/shell/appcommands.h"
#include "app/shell/commandstrings.h"
#include "app/shell/launching.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/machineevent.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xpopup.h"
#include "framework/view_fixture.h"
#include "framework/views/hierlist.h"
#include "lists/listpane.h"
#include "lists/panes/xiconpane.h"
#include "lists/reports/reportdocs_fixture.h"
#include "lists/reports/repindex.h"
#include "platform/alert.h"
#include "platform/events.h"
#include "platform/nativeview.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// Type of the blob that holds a report's help text; the tests write it under id 5000 and expect it
// as the row's description.
constexpr OSType kHelp = MakeFourCC("TEXT");
constexpr const char* kSummaryHelp = "Sales by customer for the period, with their totals.";

// Runs the index window headless over temporary report folders. SetUp aims the global folder specs
// at them and installs the makers and hooks the window needs; MakeReports fills the folders, Open
// makes the window, and the helpers then hit its items by sending the form the same item messages
// a control would. The window, hooks, folder specs and alerts are all globals, so TearDown has to
// put each back before the next test.
class RepIndexTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    LocateStandardFolders();
    // TearDown restores these by index, so the order here and there must stay the same.
    kept = {gUserRepFolderSpec, gStandardRepFolderSpec, gUserPlugInsFolderSpec, gDocLocation};
    gFormTemplateTable = kBuiltInFormTemplates;
    // Emptied before the installers run, so no maker left by an earlier test stays in the table.
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    InstallListPaneHooks();
    InstallIconPaneHooks();
    platform::HeadlessAlerts::Instance().Reset();
    ASSERT_TRUE(folder.Made());
    // The plug-ins folders are there; which of their reports folders are is up to each test.
    gUserPlugInsFolderSpec.Specify(folder.MakeFolder("custom").c_str());
    folder.MakeFolder("standard");
    // Both reports folders are only named here and do not exist yet. A test that never calls
    // MakeReports therefore runs with neither.
    gUserRepFolderSpec.Specify(folder.Path("custom/Reports").c_str());
    gStandardRepFolderSpec.Specify(folder.Path("standard/Reports").c_str());
  }
  void TearDown() override {
    // First of all, while the hooks and folder specs the window was opened with are still in
    // place. Several tests end with the window open and rely on this; one already closed has left
    // gRepIndex null.
    if (gRepIndex) gRepIndex->Close(false);
    // The tests put their own lambdas into these hooks, some of which record into a test's static
    // list or close the window, so none may last into the next test.
    gNavHooks.printNamedReport = nullptr;
    gFormScriptHooks = {};
    gFileLaunchHooks = {};
    platform::SetCurrentEvent(nullptr);
    platform::HeadlessAlerts::Instance().Reset();
    gUserRepFolderSpec = kept[0];
    gStandardRepFolderSpec = kept[1];
    gUserPlugInsFolderSpec = kept[2];
    gDocLocation = kept[3];
    for (auto& maker : gFormItemMakers) maker = nullptr;
    gFormHooks = {};
    ViewTest::TearDown();
  }

  // custom: Invoice Report (a form), Notes (no blob file), Sales/Chain and Sales/Summary;
  // standard: Debtors, Ledger (help text in Mac OS Roman) and Margins.
  void MakeReports(bool custom = true, bool standard = true) {
    // Line numbers used across the tests follow from this set: the custom folder gives five rows
    // (Invoice Report, Notes, Sales, Chain, Summary) and the standard one three. Adding or
    // renaming a document shifts the rows that the tests highlight by number.
    if (custom) {
      folder.MakeFolder("custom/Reports/Sales");
      // The form carries a help text that must not appear: its row is expected to show the fixed
      // sentence about custom forms instead.
      ASSERT_TRUE(WriteReportDocument(folder.Path("custom/Reports/Invoice Report.rept"), MakeFourCC("REPT"),
                                      {{kHelp, 5000, "Not shown"}}));
      folder.MakeFile("custom/Reports/Notes.crep", "plain text");
      ASSERT_TRUE(WriteReportDocument(folder.Path("custom/Reports/Sales/Chain.rchn"), MakeFourCC("RCHN"), {}));
      ASSERT_TRUE(WriteReportDocument(folder.Path("custom/Reports/Sales/Summary.crep"), MakeFourCC("CREP"),
                                      {{kHelp, 5000, kSummaryHelp}}));
    }
    if (standard) {
      folder.MakeFolder("standard/Reports");
      ASSERT_TRUE(WriteReportDocument(folder.Path("standard/Reports/Debtors.alis"), MakeFourCC("ALIS"), {}));
      // Byte D5 is the right single quotation mark in Mac OS Roman, and the row is expected to
      // show it as the Unicode character ’. The escape ends by itself, because the s after it is
      // no hexadecimal digit.
      ASSERT_TRUE(WriteReportDocument(folder.Path("standard/Reports/Ledger.hrep"), MakeFourCC("HREP"),
                                      {{kHelp, 5000, "The ledger\xD5s lines."}}));
      ASSERT_TRUE(WriteReportDocument(folder.Path("standard/Reports/Margins.adf_"), MakeFourCC("ADF_"), {}));
    }
  }

  CRepIndexForm* Open() {
    // Each window is watched for its disposal from the start, so a test can later ask
    // Disposed(form) about a pointer it may no longer follow.
    CRepIndexForm* form = OpenReportsIndex();
    if (form) DetectDisposal(form);
    return form;
  }
  static std::string Text(CForm* form, int16_t item) { return form->GetFieldString(item); }
  static bool Visible(CForm* form, int16_t item) { return form->GetPane(item, 0)->IsVisible(); }
  static bool Enabled(CForm* form, int16_t item) { return form->GetPane(item, 0)->IsEnabled(); }
  static bool ChoiceEnabled(CForm* form, int16_t choice) {
    auto* popup = dynamic_cast<CPopup*>(form->GetPane(CRepIndexForm::kFoldersItem, 0));
    // A pane that is not a pop-up counts as a disabled choice.
    return popup && popup->PGetMenuHandle()->Item(choice)->enabled;
  }
  static void Choose(CForm* form, int16_t choice) {
    // The item has to be set first: the message that follows carries only the pane's number, so
    // the window must read the choice from the pop-up itself.
    form->SelectMenuItem(CRepIndexForm::kFoldersItem, choice);
    form->DoCommand(kItemMessage | CRepIndexForm::kFoldersItem);
  }
  // Highlights a line as the arrow keys do, through the tree's notice to the window.
  static void Highlight(CRepIndexForm* form, int32_t line) {
    form->Tree()->HighlightLine(line);
    form->DoCommand(kItemMessage | CRepIndexForm::kTreeItem);
  }
  static std::string Represented(CForm* form) { return form->window->nativeWindow->representedFile; }

  TempFolder folder{"repindex"};
  std::vector<CFileSpec> kept;
};

TEST_F(RepIndexTest, ThePopUpOffersTheFoldersThereAndMakeCustomFolderShowsWithoutOne) {
  struct Case {
    bool custom, standard;
    bool customChoice, standardChoice, makeFolder;
  };
  // In each row the two folder choices follow the folders that exist, and the button to make a
  // folder shows just when the custom one is absent. Having neither folder is a test of its own,
  // since no window opens then.
  for (const Case& c : {Case{true, true, true, true, false}, Case{false, true, false, true, true},
                        Case{true, false, true, false, false}}) {
    SCOPED_TRACE(std::to_string(c.custom) + std::to_string(c.standard));
    // The documents of the round before are still on disk, and MakeReports only adds; without the
    // removal the second round would still find a custom folder.
    std::filesystem::remove_all(folder.Path("custom/Reports"));
    std::filesystem::remove_all(folder.Path("standard/Reports"));
    MakeReports(c.custom, c.standard);
    CRepIndexForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(ChoiceEnabled(form, CRepIndexForm::kAllReports));
    EXPECT_EQ(ChoiceEnabled(form, CRepIndexForm::kCustomReports), c.customChoice);
    EXPECT_EQ(ChoiceEnabled(form, CRepIndexForm::kStandardReports), c.standardChoice);
    EXPECT_EQ(Visible(form, CRepIndexForm::kMakeFolderItem), c.makeFolder);
    // A new window shows all reports, which is no single folder to reveal.
    EXPECT_FALSE(Enabled(form, CRepIndexForm::kRevealItem));
    for (int16_t hidden : {5, 7, 10, 11, 15, 16}) EXPECT_FALSE(Visible(form, hidden)) << hidden;
    EXPECT_FALSE(Enabled(form, CRepIndexForm::kDoItItem));
    Str255 close;
    form->GetTextString(CRepIndexForm::kCloseItem, close, 255);
    EXPECT_EQ(PToStd(close), "Close");
    // A search backwards from position 0 can match only at the start, so this checks how the text
    // begins and leaves the rest open.
    EXPECT_EQ(Text(form, CRepIndexForm::kDescriptionItem).rfind("Welcome to the Index to Reports.", 0), 0u);
    // Closed inside the loop because OpenReportsIndex hands back a window that is already open;
    // the next round needs one built over its own folders.
    form->Close(false);
    EXPECT_EQ(gRepIndex, nullptr);
  }
}

TEST_F(RepIndexTest, WithNeitherFolderMessage166AndNoWindow) {
  EXPECT_EQ(OpenReportsIndex(), nullptr);
  EXPECT_EQ(gRepIndex, nullptr);
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  // The two parts of the alert are joined, so the check holds however the message is divided
  // between them.
  const std::string text = shown[0].messageText + shown[0].informativeText;
  EXPECT_NE(text.find("No reports are available because the “Quillstack 9 Standard Plug-Ins” folder could not be "
                      "found.\r\rPlease locate the Quillstack 9 Standard Plug-Ins folder and place it in the same "
                      "folder as the Quillstack application program."),
            std::string::npos)
      << text;
}

TEST_F(RepIndexTest, EachChoiceShowsItsFoldersWithItsProxyAndWelcome) {
  MakeReports();
  CRepIndexForm* form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(OpenReportsIndex(), form) << "one window";
  struct Case {
    int16_t choice;
    const char* proxy;
    int32_t lines;
    bool reveal;
    const char* welcome;
  };
  // Three standard rows and five custom ones make the eight of All Reports; Sales counts as a row
  // along with the two documents inside it. All Reports comes last, so each round changes the
  // view, the window having opened on it.
  for (const Case& c : {Case{CRepIndexForm::kStandardReports, "standard/Reports", 3, true, "Currently displaying the Standard Reports only."},
                        Case{CRepIndexForm::kCustomReports, "custom/Reports", 5, true, "Currently displaying the Custom Reports only."},
                        Case{CRepIndexForm::kAllReports, "custom/Reports", 8, false, "Welcome to the Index to Reports."}}) {
    SCOPED_TRACE(c.choice);
    // Gives the choice something to clear: the -1 and the hidden icon below then show that
    // changing folders drops the old highlight and its description.
    Highlight(form, 0);
    Choose(form, c.choice);
    EXPECT_EQ(Represented(form), folder.Path(c.proxy));
    EXPECT_EQ(form->Tree()->CountLines(), c.lines);
    EXPECT_EQ(form->Tree()->HighlightedLine(), -1);
    EXPECT_EQ(Enabled(form, CRepIndexForm::kRevealItem), c.reveal);
    EXPECT_EQ(Text(form, CRepIndexForm::kDescriptionItem).rfind(c.welcome, 0), 0u);
    EXPECT_FALSE(Visible(form, CRepIndexForm::kIconItem));
  }
  // Without a custom folder every choice but the standard one shows the standard folder.
  std::filesystem::remove_all(folder.Path("custom/Reports"));
  // All Reports is already chosen here, yet the hit must look at the disk again: eight rows become
  // the three standard ones and the proxy moves to the standard folder.
  Choose(form, CRepIndexForm::kAllReports);
  EXPECT_EQ(Represented(form), folder.Path("standard/Reports"));
  EXPECT_EQ(form->Tree()->CountLines(), 3);
  // Show Folder reveals the folder shown.
  static std::vector<std::string> revealed;
  // The list is static so that a lambda without captures can reach it, and it is emptied because a
  // static outlives one run of the test.
  revealed.clear();
  // Takes the place of the real file manager: it notes the path and reports success, so nothing is
  // opened on screen.
  gFileLaunchHooks.showInFileManager = [](const std::string& path, std::string*) {
    revealed.push_back(path);
    return true;
  };
  Choose(form, CRepIndexForm::kStandardReports);
  form->DoCommand(kItemMessage | CRepIndexForm::kRevealItem);
  EXPECT_EQ(revealed, std::vector<std::string>{folder.Path("standard/Reports")});
}

TEST_F(RepIndexTest, EachRowIsDescribedByItsDocument) {
  MakeReports();
  CRepIndexForm* form = Open();
  ASSERT_NE(form, nullptr);
  struct Case {
    int32_t line;
    const char* name;
    const char* kind;
    int16_t icon;
    std::string description;
    bool document;
  };
  const std::string folderText = "This is a folder that contains a group of related reports.";
  // Rows are numbered from 0 as the tree shows them: the custom folder first, with the contents of
  // Sales right after it, then the standard folder. Notes is no blob file and is still listed as a
  // custom report, with an empty description; Chain, Debtors and Margins have no help blob and are
  // empty likewise.
  const Case cases[] = {
      {0, "Invoice Report", "Form", 327, "This is actually a custom form that has been set up to print as a report.", true},
      {1, "Notes", "Quillstack custom report", 320, "", true},
      {2, "Sales", "folder", 325, folderText, false},
      {3, "Chain", "Quillstack custom report chain", 320, "", true},
      {4, "Summary", "Quillstack custom report", 320, kSummaryHelp, true},
      {5, "Debtors", "Quillstack built-in report", 324, "", true},
      {6, "Ledger", "Quillstack built-in report", 320, "The ledger’s lines.", true},
      {7, "Margins", "Analysis report", 323, "", true},
  };
  for (bool engine : {false, true}) {
    // The engine arrives while the window is open, so the button must be worked out anew at each
    // highlight and not once at the opening.
    if (engine) gNavHooks.printNamedReport = [](const std::string&) { return true; };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Highlight(form, c.line);
      EXPECT_EQ(Text(form, CRepIndexForm::kNameItem), c.name);
      EXPECT_EQ(Text(form, CRepIndexForm::kKindItem), c.kind);
      EXPECT_EQ(Text(form, CRepIndexForm::kDescriptionItem), c.description);
      auto* icon = dynamic_cast<CXIconPane*>(form->GetPane(CRepIndexForm::kIconItem, 0));
      ASSERT_NE(icon, nullptr);
      EXPECT_TRUE(icon->IsVisible());
      EXPECT_EQ(icon->iconID, c.icon);
      // Nothing pretends to run a report while no report engine runs them.
      EXPECT_EQ(Enabled(form, CRepIndexForm::kDoItItem), engine && c.document);
    }
  }
}

TEST_F(RepIndexTest, DoItRunsTheHighlightedReportByItsPath) {
  MakeReports();
  static std::vector<std::string> run;
  run.clear();
  gNavHooks.printNamedReport = [](const std::string& name) {
    run.push_back(name);
    return true;
  };
  CRepIndexForm* form = Open();
  ASSERT_NE(form, nullptr);
  // The message goes straight to the form, past the disabled button, so the handler itself must
  // cope with having no highlighted row.
  form->DoCommand(kItemMessage | CRepIndexForm::kDoItItem);
  EXPECT_TRUE(run.empty()) << "nothing highlighted";
  Highlight(form, 4);
  form->DoCommand(kItemMessage | CRepIndexForm::kDoItItem);
  Highlight(form, 7);
  form->DoCommand(kItemMessage | CRepIndexForm::kDoItItem);
  // The name is the path below the reports folder, with colons between its parts, a colon in front
  // and no extension: Reports/Sales/Summary.crep becomes :Sales:Summary. It does not say whether
  // the folder is the custom or the standard one.
  EXPECT_EQ(run, (std::vector<std::string>{":Sales:Summary", ":Margins"}));
}

// The report engine or a helper script may close the window while it handles a hit.
TEST_F(RepIndexTest, AWindowClosedByWhatItCallsIsNotTouchedAgain) {
  MakeReports();
  // The window goes away inside its own DoCommand, so whatever the handler does after this call
  // returns must not use the form.
  gNavHooks.printNamedReport = [](const std::string&) {
    gRepIndex->Close(false);
    return true;
  };
  CRepIndexForm* form = Open();
  ASSERT_NE(form, nullptr);
  Highlight(form, 4);
  form->DoCommand(kItemMessage | CRepIndexForm::kDoItItem);
  EXPECT_TRUE(Disposed(form));
  EXPECT_EQ(gRepIndex, nullptr);

  // From here the window is closed by the item script instead of the report engine, once for each
  // item whose handling could go on afterwards.
  gFormScriptHooks.installed = true;
  for (int16_t item : {CRepIndexForm::kTreeItem, CRepIndexForm::kFoldersItem, CRepIndexForm::kRevealItem,
                       CRepIndexForm::kMakeFolderItem, CRepIndexForm::kClearSetupsItem}) {
    SCOPED_TRACE(item);
    // Empty while the window opens, so the script of the previous round cannot act on the new one
    // before the hit under test.
    gFormScriptHooks.itemHit = nullptr;
    form = Open();
    ASSERT_NE(form, nullptr);
    gFormScriptHooks.itemHit = [](CForm* hit, int16_t) { hit->Close(false); };
    // The tree is driven by a real key and not a message, so its own key handling is also still
    // running when the window, and the tree with it, is closed.
    if (item == CRepIndexForm::kTreeItem)
      form->Tree()->DoKeyDown(kDownArrowChar, nullptr);
    else
      form->DoCommand(kItemMessage | item);
    EXPECT_TRUE(Disposed(form));
    EXPECT_EQ(gRepIndex, nullptr);
  }
}

TEST_F(RepIndexTest, MakeCustomFolderMakesItAndMayRevealIt) {
  MakeReports(false, true);
  // Without an open document there is nowhere to make it: a beep, nothing else.
  gDocLocation = CFileSpec();
  CRepIndexForm* form = Open();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(Visible(form, CRepIndexForm::kMakeFolderItem));
  form->DoCommand(kItemMessage | CRepIndexForm::kMakeFolderItem);
  // The count starts from zero because SetUp resets the alerts. The button stays visible below, as
  // no folder was made.
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), 1);
  EXPECT_TRUE(Visible(form, CRepIndexForm::kMakeFolderItem));
  // Needed for a fresh window in the second half, since an open one would simply be handed back.
  form->Close(false);

  // Beside a document: made, the custom choice offered, and "Reveal" shows it.
  gDocLocation.Specify(folder.MakeFile("Books.quillstack").c_str());
  static std::vector<std::string> revealed;
  revealed.clear();
  gFileLaunchHooks.showInFileManager = [](const std::string& path, std::string*) {
    revealed.push_back(path);
    return true;
  };
  form = Open();
  ASSERT_NE(form, nullptr);
  // No answer is queued for the question, and the path recorded below shows that the alert then
  // takes the button that reveals the folder.
  form->DoCommand(kItemMessage | CRepIndexForm::kMakeFolderItem);
  // The folder is expected beside Books.quillstack, in the temporary folder's root, and not in the
  // "custom" folder that SetUp named. The window must therefore take up the new location, which
  // the proxy at the end confirms.
  const std::string reports = folder.Path("Quillstack Custom Plug-Ins/Reports");
  EXPECT_TRUE(std::filesystem::is_directory(reports));
  EXPECT_FALSE(Visible(form, CRepIndexForm::kMakeFolderItem));
  EXPECT_TRUE(ChoiceEnabled(form, CRepIndexForm::kCustomReports));
  // The new folder is also selected, so the user sees it at once without touching the pop-up.
  EXPECT_EQ(form->SelectedMenuItem(CRepIndexForm::kFoldersItem), CRepIndexForm::kCustomReports);
  EXPECT_EQ(revealed, std::vector<std::string>{reports});
  EXPECT_EQ(Represented(form), reports);
}

TEST_F(RepIndexTest, ClearPageSetupsShowsWithAltAtTheOpenAndAsksFirst) {
  MakeReports();
  const std::string summary = folder.Path("custom/Reports/Sales/Summary.crep");
  // Replaces the Summary that MakeReports wrote, which had a help text but no page setups to
  // clear.
  ASSERT_TRUE(WriteReportDocument(summary, MakeFourCC("CREP"), PageSetups()));
  const std::string before = ReadWholeFile(summary);
  platform::SetCurrentEvent(platform::MakeModifierEvent(platform::kOptionKeyFlag));
  CRepIndexForm* form = Open();
  // Alt is let go before anything is clicked: the item must stay visible, so the key counts at the
  // moment of opening only.
  platform::SetCurrentEvent(nullptr);
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(Visible(form, CRepIndexForm::kClearSetupsItem));
  // One answer for one question: the first hit is cancelled and must leave the file byte for byte,
  // while the second finds the queue empty and goes ahead.
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // Cancel
  form->DoCommand(kItemMessage | CRepIndexForm::kClearSetupsItem);
  EXPECT_EQ(ReadWholeFile(summary), before);
  form->DoCommand(kItemMessage | CRepIndexForm::kClearSetupsItem);  // Clear
  EXPECT_EQ(FindBlob(ReadBlobs(summary, MakeFourCC("CREP")), MakeFourCC("PREC"), 128), nullptr);
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  // Two alerts for two hits, so the question comes each time, also after a Cancel.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].messageText, "Clear Page Setups from all reports and forms?");
}

TEST_F(RepIndexTest, TheCommandOpensTheOneWindow) {
  InstallReportsIndex();
  EXPECT_TRUE(HasCommandMaker(CRepIndexForm::kCommand));
  MakeReports();
  CRepIndexForm* form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(gRepIndex, form);
  form->Close(false);
  EXPECT_EQ(gRepIndex, nullptr);
  // The registered makers are global and TearDown does not remove them, so the test has to do it
  // itself.
  ClearCommandMakers();
}

}  // namespace
}  // namespace qs_test
