// The plug-in folders on real folders and real documents: where the standard and custom
// folders are for the document open now, the custom folders made for it, the pictures
// folder renamed, standard documents saved as the user's own, and plug-in files installed
// through the open road with the questions they ask.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/shell/cmdlineactions.h"
#include "app/document/document.h"
#include "app/document/plugins.h"
#include "app/document/prefs.h"
#include "app/app_fixture.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/form.h"
#include "platform/alert.h"
#include "platform/files.h"

namespace plugins_test {
namespace {

namespace fs = std::filesystem;
using qs_test::AppFixture;

// Tests the plug-in folders on real directories, with queued alert answers for the user and hooks
// that collect errors and coach tips. DetermineReportsFolderLocation fills the shared folder specs
// from the preference and the open document, so it is run again after a preference is written or a
// document is made. CreateUserPlugInsHierarchy then makes the custom folders, whose pictures
// folder is named after the company, and InstallPlugin copies files into them. The specs and hooks
// are global, so TearDown closes the document, removes the preference and works the specs out
// again.
constexpr int kSecondButton = 1;  // the headless alerts' answer for a second button

// The hooks that fill these two lists capture nothing, so the lists have to live outside the
// fixture; SetUp empties them for each test.
std::vector<std::string> gErrors;
std::vector<std::string> gTips;

// A missing file reads as empty, so comparing with a text that is not empty also proves that the
// file exists.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The path is asked of a copy, so the shared spec passed in is left untouched.
std::string PathOf(const CFileSpec& spec) {
  CFileSpec copy;
  copy.Specify(&spec);
  return copy.GetNativePathString();
}

// Gives each test windows, empty error and tip lists and no custom folder in the support folder.
// The path helpers build on two roots: the data folder for Support, the test's own folder for
// Books and Custom.
class PluginFolders : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    gNoGUI = false;
    gErrors.clear();
    gTips.clear();
    gErrorHook = [](const char* message) { gErrors.emplace_back(message); };
    gFormHooks.displayCoachTipAsync = [](const std::string& text, int16_t) { gTips.push_back(text); };
    platform::HeadlessAlerts::Instance().Reset();
    // XDG_DATA_HOME has to be set by now, as a std::string cannot be made from a null pointer.
    // Support() builds on this value, so it is read before the removal below.
    data = std::getenv("XDG_DATA_HOME");
    // Another test's custom folder in the support folder is not this test's.
    std::error_code ignored;
    fs::remove_all(Support(), ignored);
  }

  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    SetPreference("");
    gErrorHook = nullptr;
    gFormHooks.displayCoachTipAsync = nullptr;
    // The installing test's hook counts through a pointer to one of its own locals, so it must not
    // outlive that test.
    gPluginFolderHooks = {};
    platform::HeadlessAlerts::Instance().Reset();
    AppFixture::TearDown();
    // With the document closed and the preference gone, this points the shared specs away from the
    // folders of the test just ended.
    DetermineReportsFolderLocation();
  }

  // The preference "StandardPlugInsLocation" in the key file; empty removes the file.
  void SetPreference(const std::string& value) {
    // The object is made only to learn where the key file lies and is disposed of before the file
    // is touched.
    auto* prefs = new CGlobalPrefs;
    std::string path = prefs->KeyFilePath();
    prefs->Dispose();
    if (value.empty()) {
      std::error_code ignored;
      fs::remove(path, ignored);
      return;
    }
    // Replaces the whole file, so this preference is the only one it holds afterwards.
    std::ofstream(path) << "[Preferences]\nStandardPlugInsLocation=" << value << "\n";
  }

  std::string Support() const { return data + "/quillstack/Quillstack Custom Plug-Ins"; }
  std::string Books() const { return folder.Path("Books"); }
  std::string Custom() const { return Books() + "/Quillstack Custom Plug-Ins"; }

  // A new document named Books.quillstack in the folder Books, open, with the company name.
  void OpenBooks(const char* company = "Dova") {
    fs::create_directories(Books());
    ASSERT_EQ(CreateDocumentFile(Books() + "/Books.quillstack"), noErr);
    // The pictures folder takes its name from this text, so it is set before any custom folder is
    // made.
    gGlobals.SetText(7, gtext::kName, company);
    DetermineReportsFolderLocation();
  }

  // Finds the text anywhere in a collected message. It sees everything since gErrors was last
  // cleared, so a test that checks a second run clears the list first.
  bool Logged(const std::string& text) const {
    for (const std::string& error : gErrors)
      if (error.find(text) != std::string::npos) return true;
    return false;
  }

  // A reference to the live list, not a copy: it follows later alerts, and Reset empties it.
  static const std::vector<platform::AlertSpec>& Alerts() { return platform::HeadlessAlerts::Instance().Shown(); }

  std::string data;
};

// ---- The standard folder ---------------------------------------------------------------

TEST_F(PluginFolders, TheStandardFolderIsTheInstalledOneWithItsKindFolders) {
  DetermineReportsFolderLocation();
  ASSERT_TRUE(gStandardPlugInsFolderSpec.TestExists(MakeFourCC("fold")));
  const std::string standard = PathOf(gStandardPlugInsFolderSpec);
  // Only the end is compared, as the part before "/share" depends on where the program is
  // installed.
  EXPECT_TRUE(standard.ends_with("/share/quillstack/Quillstack 9 Standard Plug-Ins")) << standard;
  const std::pair<CFileSpec*, const char*> kinds[] = {
      {&gStandardRepFolderSpec, "/Reports"},       {&gStandardFormsFolderSpec, "/Forms"},
      {&gStandardScriptsFolderSpec, "/Scripts"},   {&gStandardImportMapsFolderSpec, "/Import Maps"},
      {&gStandardSkinsFolderSpec, "/Navigator"},
  };
  for (const auto& [spec, name] : kinds) {
    EXPECT_EQ(PathOf(*spec), standard + name);
    EXPECT_TRUE(spec->TestExists(MakeFourCC("fold"))) << name;
  }
  EXPECT_TRUE(fs::is_directory(standard + "/Scripts/Autoload"));
  // The short text matches both complaints tested below, "no std plugins at" and "std plugins does
  // not exist".
  EXPECT_FALSE(Logged("std plugins"));
}

TEST_F(PluginFolders, APreferredPlaceWithoutTheStandardFolderIsLoggedAndLeavesTheKindsUnset) {
  const std::string elsewhere = folder.MakeFolder("elsewhere");
  SetPreference(elsewhere);
  // The warning goes to standard error and not through gErrorHook, so it has to be captured; the
  // error naming the place is found in gErrors instead.
  testing::internal::CaptureStderr();
  DetermineReportsFolderLocation();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Logged("no std plugins at " + elsewhere));
  EXPECT_NE(said.find("[WARNING] std plugins does not exist"), std::string::npos) << said;
  EXPECT_FALSE(gStandardPlugInsFolderSpec.TestExists(MakeFourCC("fold")));
  // An empty parentRef marks a spec that is unset, as opposed to one that names a folder which
  // does not exist.
  EXPECT_EQ(gStandardRepFolderSpec.parentRef[0], '\0') << "the kind folders are unset";
  EXPECT_EQ(gStandardFormsFolderSpec.parentRef[0], '\0');
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing is unpacked or made there";

  // Once the folder is there, it is the one used.
  fs::create_directories(elsewhere + "/Quillstack 9 Standard Plug-Ins/Forms");
  gErrors.clear();
  DetermineReportsFolderLocation();
  EXPECT_FALSE(Logged("std plugins"));
  EXPECT_EQ(PathOf(gStandardFormsFolderSpec), elsewhere + "/Quillstack 9 Standard Plug-Ins/Forms");
  EXPECT_EQ(GetEnvString("StandardPlugInsLocation"), elsewhere);
  EXPECT_EQ(GetEnvString("NoSuchPreference"), "");
}

// The folders are looked up at every document opened; a missing standard folder is told
// once a run, as one warning.
TEST_F(PluginFolders, AMissingStandardFolderIsToldOnceARun) {
  const std::string elsewhere = folder.MakeFolder("missing");
  SetPreference(elsewhere);
  testing::internal::CaptureStderr();
  for (int open = 0; open < 6; ++open) DetermineReportsFolderLocation();
  const std::string said = testing::internal::GetCapturedStderr();
  int told = 0;
  // Each search starts one character after the last match, so the loop counts every occurrence; a
  // second warning would make it 2.
  for (size_t at = 0; (at = said.find("std plugins does not exist", at)) != std::string::npos; ++at) ++told;
  EXPECT_EQ(told, 1) << said;
  EXPECT_NE(said.find("[WARNING] std plugins does not exist"), std::string::npos) << said;
  EXPECT_FALSE(Logged("std plugins does not exist")) << "a warning, not an error";
}

TEST_F(PluginFolders, OnlyFilesOfTheStandardFolderOutsideItsNavigatorAreStandardDocuments) {
  const std::string standard = folder.MakeFolder("installed/Quillstack 9 Standard Plug-Ins");
  for (const char* file : {"Forms/Invoice.invc", "Reports/Sales/Monthly.crep", "Navigator/Panel.qsnav"})
    folder.MakeFile(std::string("installed/Quillstack 9 Standard Plug-Ins/") + file);
  folder.MakeFile("Invoice.invc");
  SetPreference(folder.Path("installed"));
  DetermineReportsFolderLocation();
  // Being below the standard folder counts at any depth, as Reports/Sales shows. The Navigator
  // folder is the exception, and a file with the same name elsewhere does not count.
  const std::pair<std::string, bool> cases[] = {
      {standard + "/Forms/Invoice.invc", true},
      {standard + "/Reports/Sales/Monthly.crep", true},
      {standard + "/Navigator/Panel.qsnav", false},
      {folder.Path("Invoice.invc"), false},
  };
  for (const auto& [path, standardDocument] : cases) {
    CFileSpec spec;
    spec.Specify(path.c_str());
    auto* file = new CXDataFile;
    // IDataFile sets the new object up before Specify gives it a file, and the object is ended
    // with Dispose rather than delete.
    file->IDataFile();
    file->Specify(&spec);
    EXPECT_EQ(IsAStandardPlugInDoc(file), standardDocument) << path;
    file->Dispose();
  }
  EXPECT_FALSE(IsAStandardPlugInDoc(nullptr));
}

// ---- The custom folder -----------------------------------------------------------------

TEST_F(PluginFolders, ADocumentsCustomFolderLiesBesideItWithItsPicturesFolder) {
  // Without a document: the support folder's, and no pictures folders.
  DetermineReportsFolderLocation();
  EXPECT_EQ(PathOf(gUserPlugInsFolderSpec), Support());
  EXPECT_EQ(CustomPluginsFolder(), Support());
  // Pictures belong to a document's company, so their specs stay unset while no document is open.
  EXPECT_EQ(gProductImagesFolderSpec.parentRef[0], '\0');
  EXPECT_FALSE(CreateUserPlugInsHierarchy()) << "only for an open document";

  OpenBooks("Dova");
  EXPECT_EQ(PathOf(gUserPlugInsFolderSpec), Custom());
  EXPECT_EQ(CustomPluginsFolder(), Custom());
  EXPECT_FALSE(fs::exists(Custom())) << "deciding where creates nothing";
  EXPECT_EQ(gUserRepFolderSpec.parentRef[0], '\0') << "kind folders are set once the folder exists";

  // Making the folders also sets the specs that were still empty above, so the kind and pictures
  // folders can be used without another call to DetermineReportsFolderLocation.
  ASSERT_TRUE(CreateUserPlugInsHierarchy());
  for (const char* made : {"Reports", "Forms", "Scripts", "Import Maps", "Pictures for Dova/Products",
                           "Pictures for Dova/User", "Pictures for Dova/Transactions"})
    EXPECT_TRUE(fs::is_directory(Custom() + "/" + made)) << made;
  EXPECT_EQ(PathOf(gProductImagesFolderSpec), Custom() + "/Pictures for Dova/Products");
  EXPECT_EQ(PathOf(gUserImagesFolderSpec), Custom() + "/Pictures for Dova/User");
  EXPECT_EQ(PathOf(gTransactionImagesFolderSpec), Custom() + "/Pictures for Dova/Transactions");
  EXPECT_EQ(PathOf(gUserFormsFolderSpec), Custom() + "/Forms");
  EXPECT_TRUE(gUserFormsFolderSpec.Good());

  // Closing the document gives the support folder's back.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // No call to DetermineReportsFolderLocation is needed here: the close itself moves the specs
  // back.
  EXPECT_EQ(PathOf(gUserPlugInsFolderSpec), Support());
  EXPECT_EQ(gProductImagesFolderSpec.parentRef[0], '\0');
}

TEST_F(PluginFolders, APicturesFolderNameIsCleanedOfWhatFileNamesCannotHold) {
  const std::pair<const char*, const char*> cases[] = {
      {"Dova", "Pictures for Dova"},
      {"A/B: Traders", "Pictures for A-B- Traders"},
      {"Dova Widgets  ", "Pictures for Dova Widgets"},
      {"", "Pictures for"},
  };
  // A slash and a colon each become a hyphen, so "A/B: Traders" gives "A-B- Traders". Spaces at
  // the end are dropped, and with no company name that includes the one after "for".
  for (const auto& [company, expected] : cases) {
    gGlobals.SetText(7, gtext::kName, company);
    Str255 name;
    PicturesFolderName(name);
    EXPECT_EQ(PToStd(name), expected) << company;
  }
}

TEST_F(PluginFolders, RenamingThePicturesFolderFollowsTheDocumentsNewName) {
  OpenBooks("Dova");
  ASSERT_TRUE(CreateUserPlugInsHierarchy());
  // A file inside shows that the folder is moved with its contents and not made anew under the
  // other name.
  std::ofstream(Custom() + "/Pictures for Dova/Products/widget.png") << "png";
  Str255 renamed;
  StdToP("Dova Widgets", renamed);
  EXPECT_TRUE(RenamePicturesFolder(renamed));
  EXPECT_FALSE(fs::exists(Custom() + "/Pictures for Dova"));
  EXPECT_EQ(Bytes(Custom() + "/Pictures for Dova Widgets/Products/widget.png"), "png");
  // PicturesFolderName reads the stored company name, so this shows that the rename stored the new
  // one as well as moving the folder.
  Str255 name;
  PicturesFolderName(name);
  EXPECT_EQ(PToStd(name), "Pictures for Dova Widgets");
  EXPECT_EQ(PathOf(gProductImagesFolderSpec), Custom() + "/Pictures for Dova Widgets/Products");

  // Without the old folder nothing changes, the stored name neither.
  fs::remove_all(Custom() + "/Pictures for Dova Widgets");
  StdToP("Other", renamed);
  // The result is not checked here; what counts is that the stored name and the disk stay as they
  // were.
  RenamePicturesFolder(renamed);
  PicturesFolderName(name);
  EXPECT_EQ(PToStd(name), "Pictures for Dova Widgets");
  EXPECT_FALSE(fs::exists(Custom() + "/Pictures for Other"));

  // A name taken by another item: logged, nothing renamed or stored.
  ASSERT_TRUE(CreateUserPlugInsHierarchy());
  // A plain file now has the name the folder would take; renamed still holds "Other" from the step
  // before.
  std::ofstream(Custom() + "/Pictures for Other") << "a file";
  EXPECT_FALSE(RenamePicturesFolder(renamed));
  EXPECT_TRUE(Logged("error renaming pictures folder"));
  EXPECT_TRUE(fs::is_directory(Custom() + "/Pictures for Dova Widgets"));
  PicturesFolderName(name);
  EXPECT_EQ(PToStd(name), "Pictures for Dova Widgets");

  // A folder of the new name is another document's: refused before anything moves.
  fs::create_directories(Custom() + "/Pictures for Third/Products");
  StdToP("Third", renamed);
  EXPECT_FALSE(RenamePicturesFolder(renamed));
  EXPECT_TRUE(fs::is_directory(Custom() + "/Pictures for Dova Widgets"));
  PicturesFolderName(name);
  EXPECT_EQ(PToStd(name), "Pictures for Dova Widgets");
}

TEST_F(PluginFolders, AnEarlierCustomFolderMovesIntoTheSupportFolder) {
  const std::string documents = std::string(std::getenv("HOME")) + "/Documents/Quillstack Custom Plug-Ins";
  fs::create_directories(documents + "/Reports");
  std::ofstream(documents + "/Reports/Sales.crep") << "report";
  // No document is open, so the support folder is the custom folder. The move is part of working
  // out the locations and needs no call of its own.
  DetermineReportsFolderLocation();
  EXPECT_FALSE(fs::exists(documents));
  EXPECT_EQ(Bytes(Support() + "/Reports/Sales.crep"), "report");
  // The Reports spec is set straight away because the folder exists once it has been moved.
  EXPECT_EQ(PathOf(gUserRepFolderSpec), Support() + "/Reports");
  EXPECT_TRUE(gTips.empty());
}

TEST_F(PluginFolders, AFailedMigrationLeavesTheOldFolderAndShowsTheCoachTip) {
  const std::string documents = std::string(std::getenv("HOME")) + "/Documents/Quillstack Custom Plug-Ins";
  fs::create_directories(documents + "/Forms");
  // Only the parent is made, so that a plain file can be put exactly where the custom folder would
  // go and block the move.
  fs::create_directories(fs::path(Support()).parent_path());
  std::ofstream(Support()) << "a file in the folder's place";
  DetermineReportsFolderLocation();
  EXPECT_TRUE(fs::is_directory(documents + "/Forms"));
  EXPECT_EQ(Bytes(Support()), "a file in the folder's place");
  ASSERT_EQ(gTips.size(), 1u);
  EXPECT_EQ(gTips[0], "Could not migrate Custom Plugins folder.");
  // Removes the old folder with its parent, so that a later call in another test does not find it
  // and try to move it.
  fs::remove_all(fs::path(documents).parent_path());
}

// ---- Standard documents saved as the user's own -----------------------------------------

TEST_F(PluginFolders, AChangedStandardFormIsSavedAsTheUsersOwnInTheCustomFormsFolder) {
  // The same null argument gives true at the end of this test: what decides is whether a document
  // is open, not whether there is a file.
  EXPECT_FALSE(AskIfSaveAsInUserPlugInsFolder(nullptr)) << "nothing without a document";
  OpenBooks();
  DetermineReportsFolderLocation();
  const std::string standard = PathOf(gStandardFormsFolderSpec);
  struct Case {
    const char* name;
    const char* proposed;
  };
  // 248 + 5 = 253 bytes fit a Str255, but "My " in front makes 256, which does not. The string
  // must outlive the cases, which keep only a pointer to its characters.
  const std::string longName = std::string(248, 'x') + ".invc";
  const Case cases[] = {
      {"Invoice.invc", "My Invoice.invc"},
      {"My Invoice.invc", "My Invoice.invc"},
      {"my invoice.invc", "my invoice.invc"},
      {longName.c_str(), nullptr},
  };
  // "My " is put in front only where the name does not already start with it, in capitals or not,
  // so saving a second time does not give "My My Invoice".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFileSpec spec;
    spec.Specify((standard + "/" + c.name).c_str());
    auto* file = new CXDataFile;
    file->IDataFile();
    file->Specify(&spec);
    // The type marks the file as a form, which is why the save panel is expected to start in Forms
    // and not in another kind's folder.
    file->fileType = MakeFourCC("INVC");
    ASSERT_TRUE(AskIfSaveAsInUserPlugInsFolder(file));
    EXPECT_TRUE(AskedFor(file));
    CFileSpec* named = file->GetFileSpec();
    Str255 name;
    named->GetRealName(name);
    if (c.proposed != nullptr) {
      EXPECT_EQ(PToStd(name), c.proposed);
    } else {
      EXPECT_EQ(name[0], 250) << "cut in the middle to 250 bytes";
      // "My ", 17 of the x's and the hyphen that marks the cut make 21 characters. The end is kept
      // whole, so the extension survives.
      EXPECT_EQ(PToStd(name).substr(0, 21), "My xxxxxxxxxxxxxxxxx-");
      EXPECT_TRUE(PToStd(name).ends_with("x.invc"));
    }
    // The file's own spec still lies in the standard folder with the new name; gInitialDir alone
    // leads the user to the custom forms.
    EXPECT_EQ(std::string(named->parentRef), standard) << "in the same folder";
    // GetFileSpec hands over a spec that the caller has to dispose of.
    named->Dispose();
    EXPECT_EQ(PathOf(gInitialDir), Custom() + "/Forms") << "the save panel starts in the custom forms";
    file->Dispose();
  }
  // The question was about forms, yet the Import Maps folder exists too: asking makes the whole
  // set of custom folders.
  EXPECT_TRUE(fs::is_directory(Custom() + "/Import Maps"));
  EXPECT_FALSE(AskedFor(nullptr));
  // An untitled window: the custom folders are made, nothing named.
  EXPECT_TRUE(AskIfSaveAsInUserPlugInsFolder(nullptr));
}

// ---- Installing plug-in files --------------------------------------------------------------

TEST_F(PluginFolders, InstallingAPluginAsksAndCopiesItIntoTheCustomFolderOfItsKind) {
  OpenBooks();
  const std::string downloads = folder.MakeFolder("Downloads");
  std::ofstream(downloads + "/Sales.crep") << "report v2";
  std::ofstream(downloads + "/Invoice.invc") << "form";
  std::ofstream(downloads + "/Bank.impo") << "map";
  std::ofstream(downloads + "/Notes.txt") << "text";
  struct Case {
    const char* file;
    std::vector<int> answers;  // to the questions in turn
    size_t questions;
    const char* installedAs;   // under the custom folder, or null
    const char* holds;         // what it holds afterwards
  };
  // The same report is first declined and then accepted, so one case shows the question alone and
  // the next shows the copy.
  const Case cases[] = {
      {"Sales.crep", {kSecondButton}, 1, nullptr, nullptr},     // Don't Install
      {"Sales.crep", {0}, 1, "Reports/Sales.crep", "report v2"},  // Install
      {"Invoice.invc", {0}, 1, "Forms/Invoice.invc", "form"},
      {"Bank.impo", {0}, 1, "Import Maps/Bank.impo", "map"},
      {"Notes.txt", {}, 0, nullptr, nullptr},  // not a plug-in: nothing asked
  };
  int rebuilt = 0;
  // The hook's lambda captures nothing, so it reaches the local count through this static pointer,
  // which is set before the hook can run.
  static int* rebuiltCount;
  rebuiltCount = &rebuilt;
  gPluginFolderHooks.rebuildReportsMenu = [] { ++*rebuiltCount; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Clears the alerts of the case before, so that the count below is this file's questions
    // alone.
    platform::HeadlessAlerts::Instance().Reset();
    for (int answer : c.answers) platform::HeadlessAlerts::Instance().QueueAnswer(answer);
    CFileSpec spec;
    spec.Specify((downloads + "/" + c.file).c_str());
    InstallPlugin(&spec);
    ASSERT_EQ(Alerts().size(), c.questions);
    if (c.questions > 0) {
      EXPECT_EQ(Alerts()[0].messageText, "Install this file?");
      EXPECT_EQ(Alerts()[0].informativeText, "The file will be copied to the Quillstack Custom Plugins folder");
      ASSERT_EQ(Alerts()[0].buttons.size(), 2u);
      EXPECT_EQ(Alerts()[0].buttons[0].title, "Install");
      EXPECT_EQ(Alerts()[0].buttons[1].title, "Don't Install");
    }
    if (c.installedAs == nullptr) continue;
    const std::string installed = Custom() + "/" + c.installedAs;
    EXPECT_EQ(Bytes(installed), c.holds);
    platform::CatalogEntry entry;
    ASSERT_EQ(platform::GetCatalogEntry(installed, entry), noErr);
    // The copy is given the program's creator code and the type worked out for the source file,
    // and both are read back from the disk.
    EXPECT_EQ(entry.fileCreator, MakeFourCC("QSAP"));
    EXPECT_EQ(entry.fileType, spec.GetOstensibleFileType());
  }
  EXPECT_FALSE(fs::exists(Custom() + "/Reports/Notes.txt"));
  // Sales.crep is offered twice but installed once, and the form and the import map do not touch
  // the menu, so the count is 1.
  EXPECT_EQ(rebuilt, 1) << "the reports menu is rebuilt for the report only";
  EXPECT_TRUE(fs::exists(Custom() + "/Pictures for Dova")) << "the custom folders were made whole";
}

TEST_F(PluginFolders, AnInstalledNameAsksBeforeReplacingAndCancelKeepsTheOldFile) {
  OpenBooks();
  ASSERT_TRUE(CreateUserPlugInsHierarchy());
  const std::string installed = Custom() + "/Reports/Sales.crep";
  std::ofstream(installed) << "report v1";
  // Of another type: still asked about, so nothing is replaced unasked.
  platform::SetTypeAndCreator(installed, MakeFourCC("TEXT"), MakeFourCC("QSAP"));
  const std::string downloads = folder.MakeFolder("Downloads");
  std::ofstream(downloads + "/Sales.crep") << "report v2";
  CFileSpec spec;
  spec.Specify((downloads + "/Sales.crep").c_str());

  auto& alerts = platform::HeadlessAlerts::Instance();
  // Answers are used in the order they are queued: the first goes to the install question, the
  // second to the one about replacing.
  alerts.QueueAnswer(0);              // Install
  alerts.QueueAnswer(kSecondButton);  // Cancel
  InstallPlugin(&spec);
  ASSERT_EQ(Alerts().size(), 2u);
  EXPECT_EQ(Alerts()[1].messageText, "Replace existing file?");
  EXPECT_EQ(Alerts()[1].informativeText, "There is already a file with the same name. Do you want to replace it?");
  EXPECT_EQ(Alerts()[1].buttons[0].title, "Replace");
  EXPECT_EQ(Alerts()[1].buttons[1].title, "Cancel");
  EXPECT_EQ(Bytes(installed), "report v1");
  EXPECT_EQ(Alerts().size(), 2u) << "a cancel is no error";

  // Starts the alerts afresh, so that the 2 expected below are this attempt's questions and not
  // added to the first one's.
  alerts.Reset();
  alerts.QueueAnswer(0);  // Install
  alerts.QueueAnswer(0);  // Replace
  InstallPlugin(&spec);
  EXPECT_EQ(Alerts().size(), 2u);
  EXPECT_EQ(Bytes(installed), "report v2");

  // The installed file opened again: it already lies in its folder, nothing is asked.
  alerts.Reset();
  CFileSpec inPlace;
  inPlace.Specify(installed.c_str());
  InstallPlugin(&inPlace);
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(PluginFolders, AFormAlreadyInTheCustomFormsFolderInstallsNothing) {
  OpenBooks();
  ASSERT_TRUE(CreateUserPlugInsHierarchy());
  // The form lies one level down, in Forms/Plain, and still counts as installed: nothing is asked,
  // and no second copy appears directly in Forms.
  const std::string form = Custom() + "/Forms/Plain/My Invoice.invc";
  fs::create_directories(fs::path(form).parent_path());
  std::ofstream(form) << "form";
  CFileSpec spec;
  spec.Specify(form.c_str());
  InstallPlugin(&spec);
  EXPECT_TRUE(Alerts().empty());
  EXPECT_FALSE(fs::exists(Custom() + "/Forms/My Invoice.invc"));
}

TEST_F(PluginFolders, AnUnreadablePluginIsReportedAndWritesNothing) {
  OpenBooks();
  // The name ends like a report's, so the install question is asked, but a folder cannot be read
  // as a file and the copy fails.
  const std::string report = folder.MakeFolder("Downloads/Broken.crep");  // a folder, not a file
  CFileSpec spec;
  spec.Specify(report.c_str());
  InstallPlugin(&spec);
  // A lower bound, so the test does not depend on how many alerts the failure itself shows.
  EXPECT_GE(Alerts().size(), 2u) << "the question, then the error";
  EXPECT_FALSE(fs::exists(Custom() + "/Reports/Broken.crep"));
}

TEST_F(PluginFolders, OpeningAReportFileOffersToInstallItAndKeepsTheDocumentOpen) {
  OpenBooks();
  const std::string report = folder.Path("Downloads/Aged Debtors.crep");
  fs::create_directories(fs::path(report).parent_path());
  std::ofstream(report) << "aged debtors";
  // No answer is queued, yet the file ends up installed: an alert left unanswered takes the first
  // button, Install.
  ASSERT_TRUE(OpenNamedDocument(report));
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].messageText, "Install this file?");
  EXPECT_TRUE(DocumentIsOpenHere()) << "the document open stays open";
  EXPECT_EQ(Bytes(Custom() + "/Reports/Aged Debtors.crep"), "aged debtors");

  // A file the road does not take as a plug-in still goes the document's way.
  const std::string text = folder.MakeFile("Downloads/notes.txt", "notes");
  // False tells the caller that the file was not taken as a plug-in.
  EXPECT_FALSE(OpenPluginFile(text));
}

}  // namespace

}  // namespace plugins_test
