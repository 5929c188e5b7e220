// Standard folders on real folders: every folder number under the test's own HOME and XDG
// folders, the fall-back from user plug-in folders to the standard ones, the search methods,
// folders made on demand, names refused for leading out of their folder, the private
// temporary folders, and temporary files made exclusively under unused names.
#include "foundation/files/magicfolders.h"

#include <gtest/gtest.h>

#include "support/pstr.h"
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "support/tempfolder.h"

namespace {

using qs_test::P;

namespace fs = std::filesystem;


// SetUp saves these variables and TearDown puts them back by walking this same list. A variable
// that SetUp sets but that is missing here would keep the test's value for the tests that run
// later in the process.
constexpr const char* kEnvironment[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                        "QUILLSTACK_PLUGINS_DIR"};

// parentRef holds the folder as path text, so a test can check where a lookup ended even when the
// item itself does not exist.
std::string FolderOf(const CFileSpec& spec) {
  return spec.parentRef;
}

std::string NameOf(const CFileSpec& spec) {
  return PToStd(spec.name);
}

// info starts zeroed, so a path that stat cannot read gives mode 0, which equals neither the 0700
// nor the 0600 that the tests expect. The mask drops the file type and keeps the nine permission
// bits.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// Every folder of the program under one fresh folder: HOME, the XDG folders and the
// standard plug-ins, with every kind folder of both plug-in folders made.
class MagicFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.Made());
    for (const char* name : kEnvironment) {
      const char* value = std::getenv(name);
      // The value is copied into a string because the pointer from getenv need not survive the
      // setenv calls below. A variable that was unset gets no entry, and TearDown takes the
      // missing entry to mean unsetenv.
      if (value != nullptr) saved_[name] = value;
    }
    setenv("HOME", root_.Root().c_str(), 1);
    setenv("XDG_DATA_HOME", root_.MakeFolder("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", root_.MakeFolder("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", root_.MakeFolder("cache").c_str(), 1);
    setenv("QUILLSTACK_PLUGINS_DIR", root_.MakeFolder("share").c_str(), 1);
    for (const char* kind : {"Reports", "Forms", "Scripts", "Import Maps", "Navigator"}) {
      root_.MakeFolder(Standard(kind));
      root_.MakeFolder(User(kind));
    }
    // This comes after the environment is set and the kind folders are made, so that the standard
    // folders are located under the test's root. TearDown calls it again once the old environment
    // is back.
    LocateStandardFolders();
    // With a document location left over from another test, kTempFolder would resolve beside that
    // document instead of under the cache folder, and kDocumentFolder would not be the application
    // folder.
    gDocLocation.IFileSpec();
  }

  void TearDown() override {
    for (const char* name : kEnvironment) {
      auto found = saved_.find(name);
      if (found != saved_.end())
        setenv(name, found->second.c_str(), 1);
      else
        unsetenv(name);
    }
    gDocLocation.IFileSpec();
    gInitialDir.IFileSpec();
    LocateStandardFolders();
  }

  // Standard and User give paths relative to the root, as MakeFolder and MakeFile take them. Path
  // makes them absolute for comparing with a specification: Standard("Reports") is
  // "share/Quillstack 9 Standard Plug-Ins/Reports" below the root.
  static std::string Standard(const std::string& relative) {
    return "share/Quillstack 9 Standard Plug-Ins/" + relative;
  }
  static std::string User(const std::string& relative) {
    return "data/quillstack/Quillstack Custom Plug-Ins/" + relative;
  }
  std::string Path(const std::string& relative) const { return root_.Path(relative); }
  // Where kTempFolder lies while no document is open, given the XDG_CACHE_HOME set above.
  std::string TempFolder() const { return Path("cache/quillstack/tmp"); }

  // Each call starts from a fresh specification, so nothing of an earlier lookup can show through.
  // Tests about what a lookup leaves in or wipes from a specification call SpecifyInMagicFolder on
  // their own one instead.
  static CFileSpec InFolder(tMagicFolderID id, const char* name, tSearchMethod method = kTestExists) {
    CFileSpec spec;
    spec.SpecifyInMagicFolder(id, name, method);
    return spec;
  }

  qs_test::TempFolder root_{"magic"};
  std::map<std::string, std::string> saved_;
};

TEST_F(MagicFolders, EveryFolderNumberResolvesUnderTheUsersFolders) {
  // The music entry comes first so that the lookup has to pick the right key and not the first
  // line. No desktop entry is given, which is why the table expects the default "Desktop" under
  // HOME. The stream is a temporary, so the file is written and closed by the end of the
  // statement, before any lookup reads it.
  std::ofstream(Path("config/user-dirs.dirs")) << "# made by the test\n"
                                                   "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
                                                   "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  gProductImagesFolderSpec.Specify(root_.MakeFolder("pictures/Products").c_str());
  gTransactionImagesFolderSpec.Specify(root_.MakeFolder("pictures/Transactions").c_str());
  gUserImagesFolderSpec.Specify(root_.MakeFolder("pictures/User").c_str());
  // The fixture makes only the Forms folders themselves. Without this deeper folder the invoice
  // forms number would have no user folder to resolve to.
  root_.MakeFolder(User("Forms/Plain/Invoices"));
  // The link leads to the running test program, whose folder is the application folder.
  // kDocumentFolder is expected to give the same one because no document is open.
  std::string application = fs::canonical("/proc/self/exe").parent_path().string();

  struct Case {
    tMagicFolderID id;
    std::string folder;
  } cases[] = {
      {kTempFolder, TempFolder()},
      {kStdReportsFolder, Path(Standard("Reports"))},
      {kStdFormsFolder, Path(Standard("Forms"))},
      {kUserReportsFolder, Path(User("Reports"))},
      {kUserFormsFolder, Path(User("Forms"))},
      {kPreferencesFolder, Path("config/quillstack")},
      {kApplicationFolder, application},
      {kDocumentFolder, application},
      {kStdPlugInsFolder, Path("share/Quillstack 9 Standard Plug-Ins")},
      {kUserPlugInsFolder, Path("data/quillstack/Quillstack Custom Plug-Ins")},
      {kReportsFolder, Path(User("Reports"))},
      {kFormsFolder, Path(User("Forms"))},
      {kScriptsFolder, Path(User("Scripts"))},
      {kUserScriptsFolder, Path(User("Scripts"))},
      {kStdScriptsFolder, Path(Standard("Scripts"))},
      {kImportMapsFolder, Path(User("Import Maps"))},
      {kUserImportMapsFolder, Path(User("Import Maps"))},
      {kStdImportMapsFolder, Path(Standard("Import Maps"))},
      {kSkinsFolder, Path(User("Navigator"))},
      {kStdSkinsFolder, Path(Standard("Navigator"))},
      {kDocumentsFolder, Path("Papers")},
      {kHomeFolder, root_.Root()},
      {kUserSupportFolder, Path("data")},
      {kProductImagesFolder, Path("pictures/Products")},
      {kTransactionImagesFolder, Path("pictures/Transactions")},
      {kInvoiceFormsFolder, Path(User("Forms/Plain/Invoices"))},
      {kUserImagesFolder, Path("pictures/User")},
      {kAutosaveFolder, Path("data/quillstack/Autosave")},
      {kAppSupportFolder, Path("data/quillstack")},
      {kDesktopFolder, Path("Desktop")},
      {kUserSupportFolderToo, Path("data")},
      {kCacheFolder, Path("cache/quillstack")},
  };
  for (const Case& c : cases) {
    // kSpecifyOnly matters here: no "Item" exists, and with kTestExists a number such as
    // kReportsFolder would move on to the standard folder and fail the comparison.
    CFileSpec spec = InFolder(c.id, "Item", kSpecifyOnly);
    EXPECT_EQ(FolderOf(spec), c.folder) << int(c.id);
    EXPECT_EQ(NameOf(spec), "Item") << int(c.id);
    // Checked after the lookup on purpose. The test never makes "Papers", "Desktop" or "Autosave",
    // so they are there only because the lookup made them.
    EXPECT_TRUE(fs::is_directory(c.folder)) << int(c.id);
  }
  // The resources lie beside the executable, whether or not they are installed.
  CFileSpec resources = InFolder(kResourcesFolder, "Item", kSpecifyOnly);
  // The item need not exist, so canonical would throw. weakly_canonical still removes the "..": a
  // program in /opt/bin gives /opt/share/quillstack/Item.
  EXPECT_EQ(resources.GetNativePathString(),
            fs::weakly_canonical(application + "/../share/quillstack/Item").string());

  // Folders made on demand for the program alone are private.
  for (const char* made : {"data/quillstack/Autosave", "cache/quillstack", "config/quillstack",
                           "cache/quillstack/tmp"})
    EXPECT_EQ(ModeOf(Path(made)), 0700u) << made;
}

TEST_F(MagicFolders, EmptyNameGivesTheFolderItself) {
  for (tMagicFolderID id : {kReportsFolder, kAppSupportFolder, kDocumentsFolder, kTempFolder}) {
    CFileSpec spec;
    spec.SpecifyInMagicFolder(id, "", kTestExists);
    // With an empty name the thing tested for existence is the folder, so Good here says that the
    // folder is there, made by the lookup if need be.
    EXPECT_TRUE(spec.Good()) << int(id);
    EXPECT_TRUE(fs::is_directory(spec.GetNativePathString())) << int(id);
  }
  EXPECT_EQ(InFolder(kReportsFolder, "").GetNativePathString(), Path(User("Reports")));
}

TEST_F(MagicFolders, UserFolderFallsBackToTheStandardOne) {
  // Sales lies only in the standard folder and Both in the two of them, so the folder in the
  // resulting path tells which one answered.
  root_.MakeFile(Standard("Reports/Sales.crep"));
  root_.MakeFile(Standard("Reports/Both.crep"), "standard");
  root_.MakeFile(User("Reports/Both.crep"), "user");

  CFileSpec spec = InFolder(kReportsFolder, "Sales.crep");
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(spec.GetNativePathString(), Path(Standard("Reports/Sales.crep")));

  // A name without its extension is found with it.
  spec = InFolder(kReportsFolder, "Sales");
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(NameOf(spec), "Sales.crep");

  // The user's copy hides the standard one of the same name.
  spec = InFolder(kReportsFolder, "Both.crep");
  EXPECT_EQ(spec.GetNativePathString(), Path(User("Reports/Both.crep")));

  // Found nowhere: the item in the standard folder, for the caller to create.
  spec = InFolder(kReportsFolder, "Missing.crep");
  EXPECT_FALSE(spec.Good());
  EXPECT_EQ(FolderOf(spec), Path(Standard("Reports")));
  EXPECT_EQ(NameOf(spec), "Missing.crep");

  // Without a user folder at all the standard one answers; a folder removed while the
  // program runs is noticed at its next use.
  fs::remove_all(Path(User("Reports")));
  spec = InFolder(kReportsFolder, "Both.crep");
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(spec.GetNativePathString(), Path(Standard("Reports/Both.crep")));

  // The user folder alone has no fall-back.
  spec = InFolder(kUserReportsFolder, "Sales.crep");
  EXPECT_FALSE(spec.Good());
  EXPECT_EQ(FolderOf(spec), Path(User("Reports")));
}

// The fixture makes Forms but not Forms/Plain/Invoices on either side, so the first lookup has no
// folder at all to look in. Making the file then brings the standard folder into being, and the
// next lookup finds it with no user folder present.
TEST_F(MagicFolders, InvoiceFormsFallBackAndAreNotFoundWithoutEitherFolder) {
  CFileSpec spec = InFolder(kInvoiceFormsFolder, "Standard.invc");
  EXPECT_FALSE(spec.Good());

  root_.MakeFile(Standard("Forms/Plain/Invoices/Standard.invc"));
  spec = InFolder(kInvoiceFormsFolder, "Standard.invc");
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(spec.GetNativePathString(), Path(Standard("Forms/Plain/Invoices/Standard.invc")));
}

TEST_F(MagicFolders, SkinsComeFromTheAdditionalFolderThenTheUsersThenTheStandard) {
  root_.MakeFile(Standard("Navigator/Blue.skin"));
  root_.MakeFile("extra/Red.skin");
  gAdditionalSkinsFolderSpec.Specify(Path("extra").c_str());
  // Red.skin exists only in the additional folder, so the path shows that this folder is asked
  // first.
  EXPECT_EQ(InFolder(kSkinsFolder, "Red.skin").GetNativePathString(), Path("extra/Red.skin"));
  // The additional folder falls back to the standard one.
  EXPECT_TRUE(InFolder(kSkinsFolder, "Blue.skin").Good());

  // The user's folder has no fall-back.
  gAdditionalSkinsFolderSpec.IFileSpec();
  EXPECT_FALSE(InFolder(kSkinsFolder, "Blue.skin").Good());
  // Blue.skin is in the standard folder throughout. What lets the standard folder answer is that
  // the user's folder itself is gone; an item missing from an existing user folder is not enough.
  fs::remove_all(Path(User("Navigator")));
  EXPECT_TRUE(InFolder(kSkinsFolder, "Blue.skin").Good());
}

TEST_F(MagicFolders, MethodTwoStopsAtAMissingFolderLeavingTheSpecification) {
  fs::remove_all(Path(User("Scripts")));
  std::string before = root_.MakeFile("elsewhere.txt");
  CFileSpec spec;
  // The specification first names an existing file, so that an untouched path can be told from a
  // cleared one. After the stop only the Good flag may have changed.
  spec.Specify(before.c_str());
  spec.SpecifyInMagicFolder(kUserScriptsFolder, P("Run.qsscript").data(), kTestExistsOrStop);
  EXPECT_FALSE(spec.Good());
  EXPECT_EQ(spec.GetNativePathString(), before);

  // Method 1 goes on and names the item in the missing folder.
  spec.SpecifyInMagicFolder(kUserScriptsFolder, P("Run.qsscript").data(), kTestExists);
  EXPECT_FALSE(spec.Good());
  EXPECT_EQ(FolderOf(spec), Path(User("Scripts")));
  EXPECT_EQ(NameOf(spec), "Run.qsscript");

  // With a fall-back still to come, method 2 takes it.
  root_.MakeFile(Standard("Scripts/Run.qsscript"));
  // The user's Scripts folder is still missing here. kScriptsFolder has the standard folder behind
  // it, so the missing first folder does not stop the lookup as it did for kUserScriptsFolder.
  spec.SpecifyInMagicFolder(kScriptsFolder, P("Run.qsscript").data(), kTestExistsOrStop);
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(spec.GetNativePathString(), Path(Standard("Scripts/Run.qsscript")));
}

TEST_F(MagicFolders, MethodThreeFindsAnItemDeeperInTheTree) {
  root_.MakeFile(Standard("Scripts/Banking/Imports/Statement.qsscript"));
  root_.MakeFolder(Standard("Scripts/Banking/Other"));

  // Methods 1 and 2 look in the folder itself only.
  EXPECT_FALSE(InFolder(kStdScriptsFolder, "Statement").Good());

  // The lower-case name without an extension must find "Statement.qsscript" two folders down, so
  // the tree search ignores case and supplies the extension.
  CFileSpec spec = InFolder(kStdScriptsFolder, "statement", kSearchTree);
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(spec.GetNativePathString(), Path(Standard("Scripts/Banking/Imports/Statement.qsscript")));

  // A folder of the wanted name is found too, and not entered.
  spec = InFolder(kStdScriptsFolder, "Other", kSearchTree);
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(spec.GetNativePathString(), Path(Standard("Scripts/Banking/Other")));

  spec = InFolder(kStdScriptsFolder, "Nowhere", kSearchTree);
  EXPECT_FALSE(spec.Good());
}

TEST_F(MagicFolders, AutosaveFolderIsMadeWhenFirstAskedFor) {
  // Guards the test itself: were the folder already there, the checks below would not show that
  // the lookup makes it.
  ASSERT_FALSE(fs::exists(Path("data/quillstack/Autosave")));
  CFileSpec spec = InFolder(kAutosaveFolder, "Autosave Books 1f 42.quillstack");
  EXPECT_TRUE(fs::is_directory(Path("data/quillstack/Autosave")));
  EXPECT_EQ(ModeOf(Path("data/quillstack/Autosave")), 0700u);
  // Good although no such file exists and the method is kTestExists: for this folder number a
  // missing item is no failure, as its name is wanted for a file still to be written.
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(spec.GetNativePathString(), Path("data/quillstack/Autosave/Autosave Books 1f 42.quillstack"));
}

TEST_F(MagicFolders, NamesLeadingOutOfTheirFolderAreRefused) {
  root_.MakeFile("data/secret");
  // Both separators are tried, the colon and the slash. "Reports:..:..:secret" and
  // "a/../../secret" start harmlessly but go down one folder and up two, so they end one above the
  // start. A check of the first part alone would let them through.
  const char* names[] = {"..", "..:secret", "Reports:..:..:secret", ":..:secret",
                         "/etc/passwd", "a/../../secret", "../secret"};
  for (tMagicFolderID id : {kTempFolder, kReportsFolder, kApplicationFolder, kAutosaveFolder,
                            kDocumentsFolder, kHomeFolder}) {
    for (const char* name : names) {
      CFileSpec spec;
      // The specification starts out naming a real file, so the empty path below proves that a
      // refusal wipes it. This differs from kTestExistsOrStop, which leaves the old path in place.
      // The log is cleared so that the message found must come from this very lookup.
      spec.Specify(Path("data/secret").c_str());
      ClearLastError();
      spec.SpecifyInMagicFolder(id, name, kTestExists);
      EXPECT_FALSE(spec.Good()) << int(id) << " " << name;
      EXPECT_EQ(spec.GetNativePathString(), "") << int(id) << " " << name;
      EXPECT_NE(GetLastErrorFromLog(), "") << int(id) << " " << name;
    }
  }
  // A relative path going down stays allowed.
  root_.MakeFile(User("Reports/Monthly/Sales.crep"));
  // The colon separates folders as the slash does: this names Monthly/Sales.crep below the user's
  // Reports.
  EXPECT_TRUE(InFolder(kReportsFolder, "Monthly:Sales.crep").Good());
  // A NUL-terminated name too long for a name is refused, not cut to another one.
  CFileSpec spec;
  // 300 characters are more than the 255 that a length byte can count. kSpecifyOnly rules out a
  // missing file as the reason for the failure.
  spec.SpecifyInMagicFolder(kTempFolder, std::string(300, 'a').c_str(), kSpecifyOnly);
  EXPECT_FALSE(spec.Good());
  EXPECT_EQ(FolderOf(spec), "");
}

TEST_F(MagicFolders, UnknownFolderNumbersAreNotGood) {
  for (int id : {24, 34, 200, 255}) {
    CFileSpec spec;
    // Good is set beforehand so that a lookup that merely returned, without clearing the flag,
    // would be noticed.
    spec.SetGood(true);
    spec.SpecifyInMagicFolder(tMagicFolderID(id), "Item", kTestExists);
    EXPECT_FALSE(spec.Good()) << id;
  }
}

TEST_F(MagicFolders, DocumentsFolderThatCannotBeHadIsLogged) {
  // A plain file stands where the documents folder should be, so the folder can neither be used
  // nor made.
  root_.MakeFile("not a folder");
  std::ofstream(Path("config/user-dirs.dirs")) << "XDG_DOCUMENTS_DIR=\"$HOME/not a folder\"\n";
  ClearLastError();
  CFileSpec spec = InFolder(kDocumentsFolder, "Item");
  EXPECT_FALSE(spec.Good());
  EXPECT_EQ(GetLastErrorFromLog(), "no user documents folder");
}

TEST_F(MagicFolders, TemporaryFolderLiesBesideTheOpenDocument) {
  std::string document = root_.MakeFile("Books/Ledger.quillstack");
  // Setting this global is all that makes a document count as open here; the temporary folder
  // moves from the cache to a hidden folder beside the document.
  gDocLocation.Specify(document.c_str());
  CFileSpec spec = InFolder(kTempFolder, "workingfile", kSpecifyOnly);
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(FolderOf(spec), Path("Books/.quillstack-temp"));
  EXPECT_EQ(ModeOf(Path("Books/.quillstack-temp")), 0700u);
  // The document's folder is where folder 7 is now.
  EXPECT_EQ(FolderOf(InFolder(kDocumentFolder, "x", kSpecifyOnly)), Path("Books"));

  // A temporary folder that is a link, or not the user's own, is not used.
  fs::remove_all(Path("Books/.quillstack-temp"));
  // The link points to a real folder, so a check that follows links would accept it. The lookup
  // must look at the link itself and go back to the folder in the cache.
  fs::create_directory_symlink(root_.MakeFolder("trap"), Path("Books/.quillstack-temp"));
  EXPECT_EQ(FolderOf(InFolder(kTempFolder, "workingfile", kSpecifyOnly)), TempFolder());
  // Only root may give a folder to another user, so this part runs only then. The link is removed
  // first, since its name is needed for a real folder; fs::remove takes away the link and not the
  // folder it points to.
  if (geteuid() == 0) {
    fs::remove(Path("Books/.quillstack-temp"));
    root_.MakeFolder("Books/.quillstack-temp");
    ASSERT_EQ(chown(Path("Books/.quillstack-temp").c_str(), 65534, 65534), 0);
    EXPECT_EQ(FolderOf(InFolder(kTempFolder, "workingfile", kSpecifyOnly)), TempFolder());
  }
}

TEST_F(MagicFolders, TemporaryFolderThatCannotBeHadFallsBackToTheProcessOne) {
  // The cache path is a regular file, so no "quillstack/tmp" can be made below it. TearDown
  // restores the variable.
  setenv("XDG_CACHE_HOME", root_.MakeFile("cache file").c_str(), 1);
  ClearLastError();
  CFileSpec spec = InFolder(kTempFolder, "Item", kSpecifyOnly);
  EXPECT_TRUE(spec.Good());
  // canonical resolves links in the path, because the system's temporary folder may itself be
  // reached through one.
  EXPECT_EQ(FolderOf(spec), fs::canonical(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp").string());
  std::string logged = GetLastErrorFromLog();
  // The text between the brackets is left unpinned; only the two fixed ends of the message are
  // compared.
  EXPECT_TRUE(logged.starts_with("Error getting temp directory for volume (")) << logged;
  EXPECT_TRUE(logged.ends_with("), using NSTemporaryDirectory() ")) << logged;
}

TEST_F(MagicFolders, TempFileNameSkipsTakenNamesAndMakesTheFile) {
  root_.MakeFile("cache/quillstack/tmp/Export.txt");
  root_.MakeFile("cache/quillstack/tmp/Export (1).txt");
  CFileSpec spec;
  // "Export.txt" and "Export (1).txt" are taken, so the count goes on to 2. The name is claimed by
  // making the file, which is why an empty file readable by its owner alone must exist afterwards.
  spec.SpecifyTempFileName(P("Export").data(), P(".txt").data());
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(spec.GetNativePathString(), TempFolder() + "/Export (2).txt");
  EXPECT_TRUE(fs::is_regular_file(TempFolder() + "/Export (2).txt"));
  EXPECT_EQ(fs::file_size(TempFolder() + "/Export (2).txt"), 0u);
  EXPECT_EQ(ModeOf(TempFolder() + "/Export (2).txt"), 0600u);

  // A name held by a link, even one pointing nowhere, is taken: nothing is made through it.
  fs::create_symlink(Path("target"), TempFolder() + "/Report.pdf");
  spec.SpecifyTempFileName(P("Report").data(), P(".pdf").data());
  EXPECT_EQ(NameOf(spec), "Report (1).pdf");
  EXPECT_FALSE(fs::exists(Path("target")));

  // Without a suffix, ".tmp".
  spec.SpecifyTempFileName(P("Mail").data(), nullptr);
  EXPECT_EQ(NameOf(spec), "Mail.tmp");

  // A name too long for the count and suffix is cut, and every try still differs.
  std::string longName(250, 'n');
  // 250 letters and ".txt" make 254 characters, but with " (1).txt" they make 258, over the limit
  // of 255. The letters have to give way: if the count were cut instead, each further try would
  // yield the same taken name.
  spec.SpecifyTempFileName(P(longName).data(), P(".txt").data());
  spec.SpecifyTempFileName(P(longName).data(), P(".txt").data());
  EXPECT_TRUE(spec.Good());
  EXPECT_TRUE(NameOf(spec).ends_with(" (1).txt")) << NameOf(spec);
}

TEST_F(MagicFolders, TempNamesShareOneCounterAndNeverRepeat) {
  Str255 name;
  MakeTempName(name, P(".csv").data());
  std::string first = PToStd(name);
  ASSERT_TRUE(first.starts_with("From Quillstack (")) << first;
  // "From Quillstack (" is 17 characters long, so the number starts at index 17, and stoi stops at
  // the closing bracket. The counter is shared by the whole process and its value depends on the
  // tests run before, so the checks below are relative to this count.
  int count = std::stoi(first.substr(17));
  EXPECT_EQ(first, "From Quillstack (" + std::to_string(count) + ").csv");

  // The result goes into the middle argument. The prefix differs from the one before, yet the
  // count goes on from the same counter.
  MakePrefixedTempName(P("Invoice").data(), name, P(".pdf").data());
  EXPECT_EQ(PToStd(name), "Invoice (" + std::to_string(count + 1) + ").pdf");

  // Without a name the shared counter numbers the file, and the suffix is not used.
  CFileSpec spec;
  spec.SpecifyTempFileName(nullptr, P(".txt").data());
  EXPECT_EQ(NameOf(spec), "From Quillstack (" + std::to_string(count + 2) + ").tmp");

  std::set<std::string> made;
  auto same = P("Same");
  for (int i = 0; i < 40; ++i) {
    // Odd rounds ask for "Same", whose repeats are told apart by the files already there; even
    // rounds pass no name and rely on the shared counter. The files are left in place, so a name
    // once given stays taken.
    spec.SpecifyTempFileName(i % 2 ? same.data() : nullptr, P(".txt").data());
    ASSERT_TRUE(spec.Good());
    EXPECT_TRUE(made.insert(spec.GetNativePathString()).second) << spec.GetNativePathString();
    EXPECT_TRUE(fs::exists(spec.GetNativePathString()));
  }
}

TEST_F(MagicFolders, GotoNamedFolderSetsTheNextPanelsFolder) {
  GotoNamedFolder(kReportsFolder);
  EXPECT_EQ(gInitialDir.GetNativePathString(), Path(User("Reports")));
  GotoNamedFolder(kUserImportMapsFolder);
  EXPECT_EQ(gInitialDir.GetNativePathString(), Path(User("Import Maps")));
  GotoNamedFolder(kDocumentsFolder);
  // No user-dirs.dirs is written in this test, so the default "Documents" under HOME applies.
  EXPECT_EQ(gInitialDir.GetNativePathString(), Path("Documents"));

  // A user folder that does not exist, and the folders not meant for panels, clear it.
  fs::remove_all(Path(User("Forms")));
  for (tMagicFolderID id : {kFormsFolder, kDocumentFolder, kStdReportsFolder}) {
    // A valid folder is set first, so the empty path below must be the work of the second call.
    // For kFormsFolder the standard Forms folder still exists, so unlike a lookup of an item, the
    // panel's folder does not fall back to it.
    GotoNamedFolder(kDocumentsFolder);
    GotoNamedFolder(id);
    EXPECT_EQ(gInitialDir.parentRef[0], '\0') << int(id);
  }
}

}  // namespace
