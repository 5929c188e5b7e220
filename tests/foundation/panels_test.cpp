// Save and open panels scripted through the headless panel backend: what each panel offers,
// the "File type:" pop-up keeping the name's extension in step, folder choice, the starting
// folder, cancelling, several documents chosen at once, and the refusal without a user
// interface.
#include <gtest/gtest.h>

#include "support/pstr.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/files/contenttype.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/core/panels.h"
#include "foundation/text/pstring.h"
#include "platform/alert.h"
#include "platform/files.h"
#include "platform/panels.h"
#include "support/tempfolder.h"

namespace {

using qs_test::P;

namespace fs = std::filesystem;


// Drives AskSave and AskOpen with scripted answers and checks both the panel that was put up and
// the state the CFileSpec is left in. A test queues an answer on the headless backend, makes the
// call, then reads the recorded panel: asShown holds what was offered, asClosed what the answer
// made of it. The answer must be queued before the call, since the panel runs inside it. The
// fixture resets the backend, the alerts and the globals gNoGUI, gInitialDir and
// gAsyncDocumentOpen, which would otherwise carry over between tests.
constexpr OSType kText = MakeFourCC("TEXT");
constexpr OSType kHTML = MakeFourCC("HTML");
constexpr OSType kCSV = MakeFourCC("CSV ");

// Kept at file scope because RecordOpen is a plain function with no object to store them in; SetUp
// empties it.
std::vector<std::string> opened;  // names handed over to be opened later

// Owns the specification it is handed, so the name is copied out before Dispose ends the object's
// life.
void RecordOpen(CFileSpec* spec) {
  opened.push_back(PToStd(spec->name));
  spec->Dispose();
}

class Panels : public ::testing::Test {
 protected:
  // The panel and alert backends are single instances that outlive a test, so old panels, queued
  // answers and beeps are cleared before each one.
  void SetUp() override {
    ASSERT_TRUE(root_.Made());
    ui_.Reset();
    platform::HeadlessAlerts::Instance().Reset();
    gNoGUI = false;
    // Emptied so that the starting folder comes from the specification under test, unless a test
    // sets this global itself.
    gInitialDir.IFileSpec();
    opened.clear();
    gAsyncDocumentOpen = RecordOpen;
  }
  void TearDown() override {
    ui_.Reset();
    gNoGUI = false;
    gInitialDir.IFileSpec();
    gAsyncDocumentOpen = nullptr;
  }

  // Needs at least one shown panel, as back() on an empty list is undefined. Take the reference
  // afresh after each panel, because showing another may move the records.
  const platform::HeadlessPanels::ShownPanel& Last() const { return ui_.Shown().back(); }

  qs_test::TempFolder root_{"panels"};
  platform::HeadlessPanels& ui_ = platform::HeadlessPanels::Instance();
};

TEST_F(Panels, TypePopupKeepsTheExtensionInStepWithTheChosenType) {
  const OSType types[] = {kText, kHTML};
  // The empty name leaves the offered one alone, and 1 picks the second pop-up entry counting from
  // 0, which is HTML.
  ui_.QueueSave(root_.Root(), "", 1);
  CFileSpec spec;
  EXPECT_TRUE(spec.AskSave(P("Save the report as:").data(), P("Report.txt").data(), types, 2));

  ASSERT_EQ(ui_.Shown().size(), 1u);
  const platform::PanelSpec& shown = Last().asShown;
  EXPECT_EQ(shown.kind, platform::PanelKind::Save);
  EXPECT_EQ(shown.message, "Save the report as:");
  EXPECT_EQ(shown.nameField, "Report.txt");
  EXPECT_EQ(shown.typeMenuLabel, "File type:");
  EXPECT_EQ(shown.typeMenu, (std::vector<std::string>{"Text file", "HTML file"}));
  // A save panel allows one extension for each type, while an open panel for HTML also accepts
  // htm.
  EXPECT_EQ(shown.allowedExtensions, (std::vector<std::string>{"txt", "html"}));
  EXPECT_TRUE(shown.restrictsTypes);

  // Choosing HTML made the panel require html and renamed the file.
  EXPECT_EQ(Last().asClosed.allowedExtensions, std::vector<std::string>{"html"});
  EXPECT_EQ(Last().asClosed.nameField, "Report.html");
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(spec.knownType, kHTML);
  EXPECT_EQ(spec.GetNativePathString(), root_.Path("Report.html"));

  // A type the name already fits changes nothing but the type.
  ui_.QueueSave(root_.Root(), "Notes.txt", 0);
  EXPECT_TRUE(spec.AskSave(P("Save as:").data(), P("Report.html").data(), types, 2));
  // Notes.txt already fits entry 0, so both extensions stay allowed, unlike the lone html after
  // the switch above.
  EXPECT_EQ(Last().asClosed.allowedExtensions, (std::vector<std::string>{"txt", "html"}));
  EXPECT_EQ(spec.knownType, kText);
  EXPECT_EQ(spec.GetNativePathString(), root_.Path("Notes.txt"));
}

// This one type leaves the extension to the default name. The part after the last dot counts, with
// its case kept: "Ledger.backup.QIF" gives QIF, and "Export", which has no dot, falls back to txt.
// The panels are cancelled because only what they offered matters.
TEST_F(Panels, DefaultNameTypeAllowsTheDefaultNamesExtension) {
  struct Case {
    const char* defaultName;
    const char* extension;
  } cases[] = {{"Export.csv", "csv"}, {"Export", "txt"}, {"Ledger.backup.QIF", "QIF"}};
  for (const Case& c : cases) {
    ui_.QueueCancel();
    CFileSpec spec;
    EXPECT_FALSE(spec.AskSave(P("Export as:").data(), P(c.defaultName).data(), MakeFourCC("crap")));
    EXPECT_EQ(Last().asShown.allowedExtensions, std::vector<std::string>{c.extension}) << c.defaultName;
    EXPECT_FALSE(Last().asShown.restrictsTypes) << c.defaultName;
    EXPECT_TRUE(Last().asShown.typeMenu.empty()) << c.defaultName;
  }
}

TEST_F(Panels, FolderTypesChooseAFolder) {
  std::string out = root_.MakeFolder("Exports/Out");
  for (OSType type : {MakeFourCC("fold"), MakeFourCC("cfol")}) {
    CFileSpec spec;
    // Names a file inside Exports, so the folder panel has to start in the file's parent.
    spec.Specify(root_.MakeFile("Exports/Old.txt").c_str());
    ui_.QueueChoose({out});
    EXPECT_TRUE(spec.AskSave(P("Choose a folder").data(), P("").data(), type));
    const platform::PanelSpec& shown = Last().asShown;
    EXPECT_TRUE(shown.choosesFolders);
    EXPECT_FALSE(shown.choosesFiles);
    EXPECT_TRUE(shown.createsFolders);
    EXPECT_FALSE(shown.allowsOtherTypes);
    EXPECT_EQ(shown.message, "Choose a folder");
    EXPECT_EQ(shown.startFolder, root_.Path("Exports"));
    EXPECT_EQ(spec.GetNativePathString(), out);
  }

  // The next panel's folder wins when it exists.
  gInitialDir.Specify(root_.MakeFolder("Start").c_str());
  CFileSpec spec;
  spec.Specify(root_.Path("Exports/Old.txt").c_str());
  ui_.QueueCancel();
  EXPECT_FALSE(spec.AskSave(P("Choose a folder").data(), P("").data(), MakeFourCC("fold")));
  // Exports exists as well and the specification points into it, so Start shows that gInitialDir
  // takes precedence and is not just a fallback.
  EXPECT_EQ(Last().asShown.startFolder, root_.Path("Start"));
  EXPECT_FALSE(spec.Good());
}

// A file starts the panel in its parent folder, a folder starts it in itself, and a missing file
// still leads to the folder it would be in.
TEST_F(Panels, SavePanelStartsInTheSpecificationsFolder) {
  std::string file = root_.MakeFile("Books/Report.txt");
  std::string folder = root_.MakeFolder("Books/Reports");
  struct Case {
    std::string item;
    std::string start;
    bool goodAfter;
  } cases[] = {
      {file, root_.Path("Books"), true},
      {folder, folder, true},
      {root_.Path("Books/Missing.txt"), root_.Path("Books"), false},
  };
  for (const Case& c : cases) {
    CFileSpec spec;
    spec.Specify(c.item.c_str());
    // Holds for Missing.txt too: a specification can be good while naming a file that is not there
    // yet.
    ASSERT_TRUE(spec.Good()) << c.item;
    ui_.QueueCancel();
    spec.AskSave(P("Save as:").data(), P("Report.txt").data(), kText);
    EXPECT_EQ(Last().asShown.startFolder, c.start) << c.item;
  }
  // Nothing named: the platform chooses.
  CFileSpec none;
  ui_.QueueCancel();
  none.AskSave(P("Save as:").data(), P("Report.txt").data(), kText);
  EXPECT_EQ(Last().asShown.startFolder, "");

  // Moves gInitialDir, which the next panel then starts from even though the specification names
  // nothing.
  GotoNamedFolder(kDocumentsFolder);
  ui_.QueueCancel();
  none.AskSave(P("Save as:").data(), P("Report.txt").data(), kText);
  EXPECT_EQ(Last().asShown.startFolder, gInitialDir.GetNativePathString());
  // Without this, the comparison above would also pass if both paths were empty.
  EXPECT_NE(Last().asShown.startFolder, "");
}

TEST_F(Panels, CancelledPanelsAnswerFalseWithGoodClear) {
  CFileSpec spec;
  spec.Specify(root_.MakeFile("Report.txt").c_str());
  ui_.QueueCancel();
  EXPECT_FALSE(spec.AskSave(P("Save as:").data(), P("Report.txt").data(), kText));
  EXPECT_FALSE(spec.Good());

  // The first cancel cleared Good, so the specification is named again; otherwise the second check
  // would pass on the old flag.
  spec.Specify(root_.Path("Report.txt").c_str());
  ui_.QueueCancel();
  EXPECT_FALSE(spec.AskOpen(P("Open:").data(), &kText, 1));
  EXPECT_FALSE(spec.Good());
}

TEST_F(Panels, PanelIsModalWhileUp) {
  // Samples gInSavePanel from inside the modal run, the one moment it should be set, and returns
  // an empty result at once. AskOpen raises the same flag despite its name.
  struct Watch : platform::PanelBackend {
    platform::PanelResult RunModalPanel(platform::PanelSpec&) override {
      inPanel = gInSavePanel;
      return {};
    }
    bool inPanel = false;
  } watch;
  // Static so that the lambda below can reach it without a capture, and cleared because it keeps
  // its contents if the test is repeated.
  static std::vector<bool> dims;
  dims.clear();
  AlertHooks saved = gAlertHooks;
  gAlertHooks.dimMenusModal = [](bool dim) { dims.push_back(dim); };
  platform::SetPanelBackend(&watch);
  CFileSpec spec;
  spec.AskOpen(P("Open:").data(), nullptr, 0);
  // The backend points at a local object, so it has to be let go before the test returns.
  platform::SetPanelBackend(nullptr);
  gAlertHooks = saved;
  EXPECT_TRUE(watch.inPanel);
  EXPECT_FALSE(gInSavePanel);
  // The menus are dimmed once before the panel and released once after it.
  EXPECT_EQ(dims, (std::vector<bool>{true, false}));
}

TEST_F(Panels, WithoutUserInterfaceNoPanelIsShown) {
  gNoGUI = true;
  CFileSpec spec;
  spec.Specify(root_.MakeFile("Report.txt").c_str());
  ClearLastError();
  EXPECT_FALSE(spec.AskSave(P("Save as:").data(), P("Report.txt").data(), kText));
  EXPECT_EQ(GetLastErrorFromLog(), "Output name unspecified in CLI mode (AskSave). Cancelling file creation");
  EXPECT_FALSE(spec.AskSave(P("Folder").data(), P("").data(), MakeFourCC("fold")));
  // Clears the text left by the refused saves, so that the check below can only see what AskOpen
  // logged.
  ClearLastError();
  EXPECT_FALSE(spec.AskOpen(P("Open:").data(), &kText, 1));
  EXPECT_FALSE(spec.Good());
  EXPECT_NE(GetLastErrorFromLog(), "");
  // Nothing was queued and nothing was shown: each call gave up before reaching the backend.
  EXPECT_TRUE(ui_.Shown().empty());
}

// The extensions follow the order of the requested types, each type bringing all of its own: INVC
// then STMT gives invc, inv, stmt, stm.
TEST_F(Panels, OpenPanelOffersTheTypesExtensions) {
  struct Case {
    std::vector<OSType> types;
    std::vector<std::string> extensions;
    bool several;
  } cases[] = {
      {{MakeFourCC("INVC"), MakeFourCC("STMT")}, {"invc", "inv", "stmt", "stm"}, true},
      {{kText}, {"txt"}, false},
      {{MakeFourCC("CREP"), kHTML}, {"crep", "report", "html", "htm"}, false},
  };
  for (const Case& c : cases) {
    ui_.QueueCancel();
    CFileSpec spec;
    spec.AskOpen(P("Open:").data(), c.types.data(), int16_t(c.types.size()));
    const platform::PanelSpec& shown = Last().asShown;
    EXPECT_EQ(shown.allowedExtensions, c.extensions);
    EXPECT_EQ(shown.allowsMultiple, c.several);
    EXPECT_TRUE(shown.restrictsTypes);
    EXPECT_TRUE(shown.allowsOtherTypes);
  }
  ui_.QueueCancel();
  CFileSpec spec;
  // With no types requested there is nothing to filter by, so the panel is left unrestricted.
  spec.AskOpen(P("Open:").data(), nullptr, 0);
  EXPECT_FALSE(Last().asShown.restrictsTypes);

  gInitialDir.Specify(root_.MakeFolder("Start").c_str());
  ui_.QueueCancel();
  spec.AskOpen(P("Open:").data(), &kText, 1);
  EXPECT_EQ(Last().asShown.startFolder, root_.Path("Start"));
}

// A file of a wanted type under a name the extensions miss is offered too: typed by its
// kept type, or by its content when it kept none.
TEST_F(Panels, OpenPanelAlsoOffersFilesOfItsTypesUnderOtherNames) {
  const OSType invoices = MakeFourCC("INVC");
  // Answers 0 for content it does not know. The length test comes first so that a head shorter
  // than four bytes is not read past its end.
  gContentTypeHooks.typeOfHead = [&](const uint8_t* head, size_t length) -> OSType {
    return length >= 4 && std::string_view(reinterpret_cast<const char*>(head), 4) == "INVC" ? invoices : 0;
  };
  std::string kept = root_.MakeFile("kept.dat", "anything");
  // The content "anything" means nothing to the hook, so this file can only be offered through its
  // kept type.
  ASSERT_EQ(platform::SetTypeAndCreator(kept, invoices, 0), noErr);
  struct Case {
    std::string path;
    bool offered;
  } cases[] = {
      {kept, true},
      {root_.MakeFile("told.dat", "INVC and more"), true},
      {root_.MakeFile("notes.dat", "my notes"), false},
      {root_.MakeFile("notes.txt", "INVC"), true},
  };
  ui_.QueueCancel();
  CFileSpec spec;
  spec.AskOpen(P("Open:").data(), &invoices, 1);
  const platform::PanelSpec& shown = Last().asShown;
  ASSERT_TRUE(shown.alsoOffers);
  for (const Case& c : cases) EXPECT_EQ(shown.alsoOffers(c.path), c.offered) << c.path;
  // The hook is a global that captures this test's locals by reference and TearDown leaves it
  // alone, so it is cleared here.
  gContentTypeHooks.typeOfHead = nullptr;
}

TEST_F(Panels, OneChosenFileIsNamedAndTyped) {
  std::string notes = root_.MakeFile("Notes.txt");
  CFileSpec spec;
  ui_.QueueChoose({notes});
  EXPECT_TRUE(spec.AskOpen(P("Open:").data(), &kText, 1));
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(spec.GetNativePathString(), notes);
  EXPECT_EQ(spec.knownType, kText);
  EXPECT_FALSE(spec.preferExtensionType);

  // A file not of a requested type is read by its extension afterwards.
  spec.IFileSpec();
  ui_.QueueChoose({notes});
  // A text file chosen for a CSV request is still accepted; the mismatch shows only in the flag.
  EXPECT_TRUE(spec.AskOpen(P("Open:").data(), &kCSV, 1));
  EXPECT_TRUE(spec.preferExtensionType);

  // Unless the caller does not check.
  spec.IFileSpec();
  spec.checkOpenedType = 0;
  ui_.QueueChoose({notes});
  EXPECT_TRUE(spec.AskOpen(P("Open:").data(), &kCSV, 1));
  EXPECT_FALSE(spec.preferExtensionType);
}

TEST_F(Panels, SeveralDocumentsChosenAtOnceOpenOnlyTheFirst) {
  std::string first = root_.MakeFile("First.quillstack");
  std::string second = root_.MakeFile("Second.quillstack");
  std::string report = root_.MakeFile("Sales.crep");
  const OSType types[] = {MakeFourCC("QSD8"), MakeFourCC("CREP")};
  CFileSpec spec;
  ui_.QueueChoose({first, report, second});
  // False here does not mean cancelled: the chosen files went to gAsyncDocumentOpen instead, and
  // Good stays set.
  EXPECT_FALSE(spec.AskOpen(P("Open:").data(), types, 2));
  EXPECT_TRUE(spec.Good());
  // The report is handed over although it was chosen between the two documents; only the second
  // document is dropped, with one beep for the whole choice.
  EXPECT_EQ(opened, (std::vector<std::string>{"First.quillstack", "Sales.crep"}));
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), 1);
}

}  // namespace
