// The preference store: the key file and the legacy blob-list file read at launch and
// written at exit, and scripts reading one setting by name.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/document/globals.h"
#include "app/document/prefs.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "parser/values.h"
#include "platform/keychain.h"

namespace {

// Exercises the preference store end to end through the real files in the configuration folder.
// Each test starts from an emptied folder, plants a key file, a legacy file or both, launches
// again, and then checks the settings block or what a write left on disk. Settings live in the
// global gGlobals.app, which every launch clears, fills with defaults and then overlays from the
// stores, so a value that outlives a launch must have come from a store. The last group of tests
// adds the keyring as a third store, the only one allowed to hold the SMTP password.
constexpr OSType kCreator = MakeFourCC("R*ch");

class PreferenceStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // XDG_CONFIG_HOME must be set, as a null pointer cannot make a string, and should point at a
    // scratch place: the quillstack folder under it is deleted before each test.
    folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/quillstack";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    gNoGUI = false;
    Launch();
  }
  void TearDown() override {
    if (prefs) prefs->Dispose();
    // Both pointers name the one object just disposed of, so both are cleared together.
    prefs = nullptr;
    gGlobalPrefs = nullptr;
    gNoGUI = false;
    gTextCreator = kCreator;
    gGlobals.app = tAppData();
  }

  // A launch: the block takes its defaults, then what the stores hold.
  void Launch() {
    // A test may launch several times; the store of the launch before is released first.
    if (prefs) prefs->Dispose();
    // Wiping the block in place drops what the test set by hand, while references such as a in the
    // tests below stay valid.
    gGlobals.app = tAppData();
    gTextCreator = kCreator;
    DefaultAppDataSettings(&gGlobals.app);
    prefs = new CGlobalPrefs;
    gGlobalPrefs = prefs;
    // Reading comes last, so that stored values land on top of the defaults and a setting no store
    // holds keeps its default.
    prefs->ReadPrefs();
  }

  std::string KeyFile() const { return folder + "/" + kAppDomain + ".conf"; }
  std::string LegacyFile() const { return folder + "/Quillstack Lumo Preferences"; }
  void WriteKeyFile(const std::string& text) const {
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next launch. Each call replaces the whole file.
    std::ofstream(KeyFile()) << "[Preferences]\n" << text;
  }
  // A legacy file holding the blobs the function puts.
  void WriteLegacyFile(const std::string& path, void (*fill)(CXDataFile&),
                       OSType kind = MakeFourCC("pref")) const {
    std::filesystem::create_directories(folder);
    auto* file = new CXDataFile;
    file->IDataFile();
    CFileSpec spec;
    spec.Specify(path.c_str());
    file->Specify(&spec);
    // The file type is pref in every case; kind goes only to the blob list below, which lets a
    // test make a file whose name and type fit but whose contents are of another kind.
    ASSERT_EQ(file->CreateNew(MakeFourCC("????"), MakeFourCC("pref")), noErr);
    file->InstantiateBlobList();
    fill(*file);
    ASSERT_EQ(file->WriteBlobList(kind), noErr);
    file->Dispose();
  }

  std::string folder;
  CGlobalPrefs* prefs = nullptr;
};

TEST_F(PreferenceStore, FirstLaunchHoldsTheDefaultsAndTheFirstWriteMakesBothStores) {
  const tAppData& a = gGlobals.app;
  EXPECT_EQ(a.nextFieldKey, 48);
  EXPECT_EQ(a.acceptFormKey, 76);
  EXPECT_EQ(a.cancelFormKey, 53);
  EXPECT_EQ(a.newlineKey, 36);
  EXPECT_EQ(a.preferredMeasUnits, 2);
  EXPECT_TRUE(a.useSessionFile && a.singleClickSelect && a.bankRecSoundUnclick && a.autoComplete);
  EXPECT_FALSE(a.autoCompleteEmails);
  EXPECT_EQ(a.softwareUpdatePeriodicity, 1);
  EXPECT_EQ(a.backupPeriodicity, 7);
  EXPECT_TRUE(a.backupAuto);
  EXPECT_EQ(a.softwareUpdateNextCheck, CurrentDate());
  EXPECT_EQ(a.leading, 3);
  EXPECT_EQ(a.navigatorPhotoAlphaPercent, 25);
  EXPECT_EQ(a.highlightRetentionThresh, 10);
  EXPECT_EQ(PToStd(a.listFont), "Lucida Grande");
  EXPECT_EQ(a.listFontSize, 11);
  EXPECT_EQ(a.reportFontSize, 9);
  EXPECT_EQ(gTextCreator, kCreator);
  EXPECT_FALSE(prefs->LegacyLoaded());
  EXPECT_FALSE(std::filesystem::exists(LegacyFile()));

  // Launching alone creates no legacy file, as checked just above; the write is what makes both
  // stores.
  ASSERT_TRUE(prefs->WritePrefs());
  EXPECT_TRUE(std::filesystem::exists(LegacyFile()));
  struct stat info {};
  ASSERT_EQ(stat(KeyFile().c_str(), &info), 0);
  // The mask strips the file-type bits that st_mode also carries and leaves the permissions alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The older file names the mail server and user: private too, also when it was not.
  ASSERT_EQ(stat(LegacyFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Loosening the mode by hand shows that a later write tightens a file that already exists, not
  // just one it creates.
  ASSERT_EQ(chmod(LegacyFile().c_str(), 0644), 0);
  ASSERT_TRUE(prefs->WritePrefs());
  ASSERT_EQ(stat(LegacyFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  GKeyFile* keys = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(keys, KeyFile().c_str(), G_KEY_FILE_NONE, nullptr));
  // This key marks the key file as full: with it a launch takes the settings from here and leaves
  // the legacy blobs unread.
  EXPECT_TRUE(g_key_file_get_boolean(keys, "Preferences", "suppressBlobPrefs", nullptr));
  EXPECT_EQ(g_key_file_get_integer(keys, "Preferences", "nextFieldKey", nullptr), 48);
  g_key_file_free(keys);
}

TEST_F(PreferenceStore, SettingsComeBackAtTheNextLaunch) {
  tAppData& a = gGlobals.app;
  a.preferredMeasUnits = 3;
  a.silent = true;
  a.findSelectedAfterJoin = false;  // always true after a read
  // A time of day is added to the date, here 13:05:09 or 47109 seconds, so a store that kept only
  // the day would fail the check.
  a.lastHVLoginTime = MakeDate(7, 11, 2024) + 13 * 3600 + 5 * 60 + 9;
  a.motdDate = MakeDate(29, 2, 2024) + 9 * 3600;
  // The macron letters, the dash and the accented e check that text outside ASCII survives the
  // round trip.
  StdToP("Ngā Pātaka Ltd – Café", a.replyTo);
  StdToP("Helvetica", a.reportFont);
  a.safeScriptingPaths = "/srv/scripts:/home/me/ledger";
  StdToP("Bank of the South", a.statementImporter);
  gWhiteSidebars = true;
  ASSERT_TRUE(prefs->WritePrefs());
  // This global lies outside gGlobals.app, so Launch does not reset it. Without clearing it here
  // the last check would pass even if nothing had been read.
  gWhiteSidebars = false;
  Launch();
  EXPECT_EQ(a.preferredMeasUnits, 3);
  EXPECT_TRUE(a.silent);
  EXPECT_TRUE(a.findSelectedAfterJoin);
  EXPECT_EQ(a.lastHVLoginTime, MakeDate(7, 11, 2024) + 13 * 3600 + 5 * 60 + 9);
  EXPECT_EQ(a.motdDate, MakeDate(29, 2, 2024) + 9 * 3600);
  EXPECT_EQ(PToStd(a.replyTo), "Ngā Pātaka Ltd – Café");
  EXPECT_EQ(PToStd(a.reportFont), "Helvetica");
  EXPECT_EQ(a.safeScriptingPaths, "/srv/scripts:/home/me/ledger");
  EXPECT_EQ(PToStd(a.statementImporter), "Bank of the South");
  EXPECT_TRUE(gWhiteSidebars);
}

TEST_F(PreferenceStore, StoredValuesOutsideTheirRangeReadAsTheirDefaults) {
  WriteKeyFile(
      "suppressBlobPrefs=true\nbackupPeriodicity=0\nbackupAuto=true\nsoftwareUpdatePeriodicity=0\n"
      "textCreator=0\nsmtp=" + std::string(70, 'm') + "\nlistFontSize=0\nleading=many\n");
  Launch();
  EXPECT_EQ(gGlobals.app.backupPeriodicity, 7);
  // The file says true and the default is true as well, yet the result is false: a backup period
  // out of range also turns automatic backup off.
  EXPECT_FALSE(gGlobals.app.backupAuto);
  EXPECT_EQ(gGlobals.app.softwareUpdatePeriodicity, 1);
  EXPECT_EQ(gTextCreator, kCreator);
  EXPECT_EQ(gGlobals.app.smtp[0], 0) << "a text longer than its field reads as empty";
  EXPECT_EQ(gGlobals.app.listFontSize, 11);
  EXPECT_EQ(gGlobals.app.leading, 3);
}

TEST_F(PreferenceStore, WithoutAFullKeyFileTheLegacyFileGivesAllButTheFirstGroup) {
  WriteLegacyFile(LegacyFile(), [](CXDataFile& file) {
    file.PutShortObject(MakeFourCC("unit"), 1, 3);      // first group: not taken
    file.PutShortObject(MakeFourCC("sile"), 1, 1);      // first group: not taken
    file.PutPStringObject(MakeFourCC("smtp"), 1, reinterpret_cast<ConstStringPtr>("\x0cmail.example"));
    file.PutShortObject(MakeFourCC("fSiz"), 1, 14);
  });
  // Without suppressBlobPrefs the key file does not count as full, and its own value is passed
  // over too. Both files say 3 for the units, so the 2 expected below can only be the default.
  WriteKeyFile("preferredMeasUnits=3\n");
  Launch();
  EXPECT_TRUE(prefs->LegacyLoaded());
  EXPECT_EQ(gGlobals.app.preferredMeasUnits, 2);
  EXPECT_FALSE(gGlobals.app.silent);
  EXPECT_EQ(PToStd(gGlobals.app.smtp), "mail.example");
  EXPECT_EQ(gGlobals.app.listFontSize, 14);
}

TEST_F(PreferenceStore, OlderLegacyFileIsTakenOverAndCopiedToTheNewName) {
  const std::string older = folder + "/Quillstack Lumo 5 Preferences";
  WriteLegacyFile(older, [](CXDataFile& file) { file.PutShortObject(MakeFourCC("rSiz"), 1, 12); });
  const auto olderSize = [&] { return std::filesystem::file_size(older); };
  // Taken before the launch, so the comparison at the end covers both the read and the write.
  const uintmax_t before = olderSize();
  Launch();
  EXPECT_TRUE(prefs->LegacyLoaded());
  EXPECT_EQ(gGlobals.app.reportFontSize, 12);
  ASSERT_TRUE(prefs->WritePrefs());
  EXPECT_TRUE(std::filesystem::exists(LegacyFile()));
  EXPECT_EQ(olderSize(), before) << "the older file is never written";
}

TEST_F(PreferenceStore, LegacyFileOfAnotherKindReadsEmptyAndIsNotWrittenOver) {
  WriteLegacyFile(LegacyFile(), [](CXDataFile& file) { file.PutShortObject(MakeFourCC("rSiz"), 1, 12); },
                  MakeFourCC("frmx"));
  const uintmax_t size = std::filesystem::file_size(LegacyFile());
  Launch();
  // The flag is true though no blob was used: the font size stays at its default 9, not the 12 in
  // the file.
  EXPECT_TRUE(prefs->LegacyLoaded());
  EXPECT_EQ(gGlobals.app.reportFontSize, 9);
  gGlobals.app.reportFontSize = 14;
  EXPECT_TRUE(prefs->WritePrefs()) << "the key file is still written";
  EXPECT_EQ(std::filesystem::file_size(LegacyFile()), size);
  Launch();
  // The legacy file still holds 12 and the default is 9, so 14 can only come from the key file.
  EXPECT_EQ(gGlobals.app.reportFontSize, 14);
}

TEST_F(PreferenceStore, ScriptsReadSettingsByNameButNeverCredentials) {
  // The password field is filled so that the refusal below is not merely the answer for an empty
  // setting.
  StdToP("s3cret", gGlobals.app.smtpPass);
  StdToP("mail.example", gGlobals.app.smtp);
  tValue value;
  // Names are Pascal strings with the length in the first byte, and case does not matter: LISTFONT
  // finds listFont.
  EXPECT_TRUE(prefs->GetNamedPreference(reinterpret_cast<ConstStringPtr>("\x08LISTFONT"), &value));
  ASSERT_EQ(value.kind, VTEXT);
  EXPECT_EQ(TextOf(&value), "Lucida Grande");
  KillOperand(&value);
  EXPECT_TRUE(prefs->GetNamedPreference(reinterpret_cast<ConstStringPtr>("\x04smtp"), &value));
  EXPECT_EQ(TextOf(&value), "mail.example");
  KillOperand(&value);
  // The literal is split because b is a hex digit and would otherwise be read as part of the \x11
  // escape, the length 17.
  EXPECT_TRUE(prefs->GetNamedPreference(reinterpret_cast<ConstStringPtr>("\x11" "backupPeriodicity"), &value));
  ASSERT_EQ(value.kind, VNUMBER);
  EXPECT_EQ(value.number, 7);

  struct Case {
    const char* name;
    bool known;
  };
  // The return value tells only whether the name is known. A known name may still give error 42,
  // as the password does in either case, and an unknown one gives the same error with false.
  for (Case c : {Case{"\x06speech", true}, Case{"\x04qfox", false}, Case{"\x08smtpPass", true},
                 Case{"\x08SMTPPASS", true}}) {
    tValue error;
    // Adding 1 skips the length byte, so the message shows the bare name.
    EXPECT_EQ(prefs->GetNamedPreference(reinterpret_cast<ConstStringPtr>(c.name), &error), c.known) << c.name + 1;
    ASSERT_EQ(error.kind, VERROR) << c.name + 1;
    EXPECT_EQ(error.error, 42);
  }
  // Reading touched no store.
  EXPECT_FALSE(std::filesystem::exists(KeyFile()));
}

TEST_F(PreferenceStore, WithoutAUserInterfaceOnlyTheQuillstackKeyFileIsUsed) {
  WriteLegacyFile(LegacyFile(), [](CXDataFile& file) { file.PutShortObject(MakeFourCC("rSiz"), 1, 12); });
  const auto legacyTime = std::filesystem::last_write_time(LegacyFile());
  gNoGUI = true;
  Launch();
  EXPECT_FALSE(prefs->LegacyLoaded());
  // The legacy file holds 12; the default 9 shows it was not read.
  EXPECT_EQ(gGlobals.app.reportFontSize, 9);
  gGlobals.app.reportFontSize = 10;
  ASSERT_TRUE(prefs->WritePrefs());
  EXPECT_TRUE(std::filesystem::exists(folder + "/quillstack.conf"));
  EXPECT_FALSE(std::filesystem::exists(KeyFile()));
  // An unchanged modification time shows that the write left the legacy file alone, which an equal
  // size would not prove.
  EXPECT_EQ(std::filesystem::last_write_time(LegacyFile()), legacyTime);
  Launch();
  EXPECT_EQ(gGlobals.app.reportFontSize, 10);
}

TEST_F(PreferenceStore, DamagedKeyFileReadsAsDefaults) {
  std::filesystem::create_directories(folder);
  std::ofstream(KeyFile()) << "\x01\x02 not [a key file\n=== \xff\xfe";
  Launch();
  EXPECT_EQ(gGlobals.app.nextFieldKey, 48);
  EXPECT_EQ(gGlobals.app.backupPeriodicity, 7);
  // A damaged file does not block writing: it is replaced, and the next launch reads the new one.
  ASSERT_TRUE(prefs->WritePrefs());
  Launch();
  EXPECT_EQ(gGlobals.app.nextFieldKey, 48);
}

// ---- The SMTP password: the keyring only -----------------------------------------------------

class SmtpPasswordStore : public PreferenceStore {
 protected:
  void TearDown() override {
    // The keychain is shared by the whole process and is not in the folder SetUp deletes, so a
    // password left here would reach the next test.
    platform::MemoryKeychain::Instance().Clear();
    PreferenceStore::TearDown();
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string Kept() {
    std::string secret;
    // The result of Find is not looked at; a missing entry and an empty one both count as no
    // password.
    platform::CurrentKeychain().Find("Quillstack e-mail", "SMTP password", secret);
    return secret;
  }
};

// The stores an older writer left: a full key file (it says suppressBlobPrefs, so the legacy
// file's blobs are not read) and the legacy file beside it, or a key file that is not full and
// a legacy file that holds the mail settings.
TEST_F(SmtpPasswordStore, AClearPasswordOfAnOlderStoreMovesToTheKeyringAndLeavesBothFiles) {
  struct Case {
    const char* keyFile;
    void (*legacy)(CXDataFile&);
  };
  const auto password = [](CXDataFile& file) {
    unsigned char text[32];
    StdToP("Old s3cret", text);
    file.PutPStringObject(MakeFourCC("spas"), 1, text);
  };
  const auto mail = [](CXDataFile& file) {
    unsigned char text[32];
    StdToP("ann", text);
    file.PutPStringObject(MakeFourCC("susr"), 1, text);
    file.PutShortObject(MakeFourCC("AUTH"), 1, 1);
    StdToP("Old s3cret", text);
    file.PutPStringObject(MakeFourCC("spas"), 1, text);
  };
  // In the first case login and user come from the key file and the password lies in both files;
  // in the second all three come from the legacy file.
  for (const Case& c : {Case{"suppressBlobPrefs=true\nuseAuth=true\nsmtpUser=ann\nsmtpPass=Old s3cret\n", password},
                        Case{"preferredMeasUnits=3\n", mail}}) {
    // SetUp runs once per test, not per case. Without this reset the second case could find the
    // password the first one moved to the keyring.
    std::filesystem::remove_all(folder);
    platform::MemoryKeychain::Instance().Clear();
    WriteKeyFile(c.keyFile);
    WriteLegacyFile(LegacyFile(), c.legacy);
    Launch();
    EXPECT_EQ(PToStd(gGlobals.app.smtpPass), "Old s3cret") << c.keyFile;
    EXPECT_EQ(Kept(), "Old s3cret") << c.keyFile;
    ASSERT_TRUE(prefs->WritePrefs());
    for (const std::string& path : {KeyFile(), LegacyFile()}) {
      // Searching for part of the password also catches a copy stored with a length byte or other
      // framing around it.
      EXPECT_EQ(Contents(path).find("s3cret"), std::string::npos) << path;
      EXPECT_EQ(Contents(path).find("smtpPass"), std::string::npos) << path;
    }
    // Mail that logs in finds it in the keyring at the next launch.
    Launch();
    // The write took the password out of both files, so this launch can only have it from the
    // keyring.
    EXPECT_EQ(PToStd(gGlobals.app.smtpPass), "Old s3cret") << c.keyFile;
    EXPECT_EQ(PToStd(gGlobals.app.smtpUser), "ann") << c.keyFile;
    EXPECT_TRUE(gGlobals.app.useAuth) << c.keyFile;
  }
}

TEST_F(SmtpPasswordStore, TheWriterLeavesItOutWithAndWithoutAUserInterface) {
  for (bool noGUI : {false, true}) {
    gNoGUI = noGUI;
    Launch();
    StdToP("typed pa55", gGlobals.app.smtpPass);
    StdToP("mail.example", gGlobals.app.smtp);
    ASSERT_TRUE(prefs->WritePrefs());
    const std::string keys = Contents(noGUI ? folder + "/quillstack.conf" : KeyFile());
    // Finding the server name proves that the right file was written and read; on a missing file
    // the two absence checks below would pass for nothing.
    EXPECT_NE(keys.find("mail.example"), std::string::npos) << noGUI;
    EXPECT_EQ(keys.find("pa55"), std::string::npos) << noGUI;
    EXPECT_EQ(keys.find("smtpPass"), std::string::npos) << noGUI;
    if (!noGUI) {
      EXPECT_EQ(Contents(LegacyFile()).find("pa55"), std::string::npos);
    }
  }
}

// Without mail that logs in, the launch leaves the keyring alone. The key files are full (they
// say suppressBlobPrefs), as the writer leaves them: one that is not takes the mail settings
// from the legacy file.
TEST_F(SmtpPasswordStore, OnlyMailThatLogsInLooksItUpAtLaunch) {
  ASSERT_TRUE(KeepSmtpPassword("kept"));
  struct Case {
    const char* keyFile;
    const char* found;
  };
  // Either useAuth or a user name alone is enough for the lookup. With neither, the field stays
  // empty although the keyring holds kept.
  for (const Case& c : {Case{"", ""}, Case{"useAuth=true\n", "kept"}, Case{"smtpUser=ann\n", "kept"}}) {
    WriteKeyFile(std::string("suppressBlobPrefs=true\n") + c.keyFile);
    Launch();
    EXPECT_EQ(PToStd(gGlobals.app.smtpPass), c.found) << c.keyFile;
  }
  // An empty password takes it out of the keyring.
  ASSERT_TRUE(KeepSmtpPassword(""));
  EXPECT_EQ(Kept(), "");
}

}  // namespace
