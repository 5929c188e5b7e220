// The About window and its system report, the application's Preferences window and speech,
// on their built-in templates with the program's own item makers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/windows/about.h"
#include "app/shell/appcommands.h"
#include "app/document/apppreferences.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/prefs.h"
#include "app/shell/speech.h"
#include "app/shell_fixture.h"
#include "app/app_fixture.h"
#include "foundation/text/pstring.h"
#include "support/tempfolder.h"
#include "framework/core/bartender.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "platform/alert.h"
#include "platform/keychain.h"
#include "foundation/core/log.h"
#include "platform/speech.h"

namespace settingswindows_test {

using namespace qs_test;

namespace {

// ---- The system report -------------------------------------------------------------------

SysStatusFacts DocumentFacts(uint64_t size) {
  // The made-up facts behind the tests of the report's wording. Only the file size varies. The
  // other values are fixed so that each expected line can be written out in full.
  SysStatusFacts facts;
  facts.appVersion = "9.0";
  facts.osVersion = "12.4";
  facts.networkSecurity = "OpenSSL 3.0";
  facts.architecture = "x86_64";
  facts.appPath = "/usr/bin/quillstack";
  facts.documentOpen = true;
  facts.workingPath = "/tmp/work.qsd";
  facts.documentPath = "/home/ann/Books.qsd";
  facts.workingSize = size;
  // 256 blocks of 8192 bytes make 2097152 bytes, which the report gives as "256 blocks (2 MiB)".
  facts.dataCacheBlocks = 256;
  facts.blockSize = 8192;
  facts.indexCachePages = 100;
  facts.indexHashSize = 211;
  // Only the standard folder is marked below as existing, so the report adds "[does not exist]" to
  // the custom path and nothing to the standard one.
  facts.userPluginsPath = "/home/ann/Custom";
  facts.stdPluginsPath = "/usr/share/std";
  facts.stdPluginsExist = true;
  return facts;
}

// The KiB figure is cut, not rounded: 1048575 bytes are 1023.999 KiB and show as 1023. One byte
// more reaches 1 MiB and changes the unit, and 1572864 / 1048576 gives 1.5. The \r on both sides
// of the expected text makes the whole line match, so a stray digit or suffix fails.
TEST(SystemReport, DocumentSizeIsInKiBBelowOneMiBAndInMiBFromIt) {
  struct Case {
    uint64_t size;
    const char* line;
  };
  for (const Case& c : {Case{1048575, "\rDocument size: 1023 KiB\r"}, Case{1572864, "\rDocument size: 1.5 MiB\r"},
                        Case{0, "\rDocument size: 0 KiB\r"}, Case{1048576, "\rDocument size: 1.0 MiB\r"}}) {
    std::string text = SysStatusText(DocumentFacts(c.size));
    EXPECT_NE(text.find(c.line), std::string::npos) << c.size;
  }
}

TEST(SystemReport, LinesFollowInOrderWithADocument) {
  std::string text = SysStatusText(DocumentFacts(4096));
  const char* order[] = {"Application version: 9.0\r", "System version: 12.4\r", "Network security: OpenSSL 3.0\r",
                         "\rWorking File path:\r    /tmp/work.qsd\r", "\rDocument path:\r    /home/ann/Books.qsd\r",
                         "\rDocument size: 4 KiB\r",
                         "Last backup: Never, for all I know. Probably you should do one now.\r",
                         "Data cache size: 256 blocks (2 MiB)\r", "Index cache size: 100 pages\r",
                         "Index cache hashtable size: 211\r", "\rarchitecture is x86_64\r",
                         "\rQuillstack application path:\r    /usr/bin/quillstack\r",
                         "\rUser Plugins path:\r    /home/ann/Custom [does not exist]\r",
                         "\rStd Plugins path:\r    /usr/share/std\r"};
  size_t at = 0;
  for (const char* line : order) {
    size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    // The search resumes one character after the start of the last match, not after its end.
    // Several expected lines begin with the \r that ends the line before, and skipping the whole
    // match would lose it.
    at = found + 1;
  }
  // The working file is the document itself: no second path.
  SysStatusFacts same = DocumentFacts(4096);
  same.workingPath = same.documentPath;
  EXPECT_EQ(SysStatusText(same).find("Document path:"), std::string::npos);
}

TEST(SystemReport, WithoutADocumentSaysSoAndHasNoCustomPluginsLine) {
  // SysStatus gathers the facts of the running program itself, so this test depends on no document
  // being open when it runs.
  std::string text = SysStatus();
  EXPECT_NE(text.find("No document open\r"), std::string::npos);
  EXPECT_EQ(text.find("User Plugins path"), std::string::npos);
  EXPECT_NE(text.find("Network security: OpenSSL"), std::string::npos);
  EXPECT_NE(text.find("architecture is "), std::string::npos);
  EXPECT_NE(text.find("Std Plugins path:"), std::string::npos);
}

class SystemReportDocument : public AppFixture {};

TEST_F(SystemReportDocument, ARealDocumentNeverBackedUpSaysSo) {
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  OpenDocument(DocumentPath());
  SysStatusFacts facts = GatherSysStatusFacts();
  // The shell has not opened it: the facts are gathered from the file system object alone.
  facts.documentOpen = true;
  facts.workingPath = facts.documentPath = DocumentPath();
  struct stat info {};
  ASSERT_EQ(stat(DocumentPath().c_str(), &info), 0);
  // The size comes from the file on disk, because the facts gathered without the shell's document
  // are completed by hand here.
  facts.workingSize = uint64_t(info.st_size);
  std::string text = SysStatusText(facts);
  EXPECT_NE(text.find("Last backup: Never, for all I know. Probably you should do one now.\r"), std::string::npos);
  EXPECT_NE(text.find("Data cache size: "), std::string::npos);
}

TEST(SystemReport, SavedAsTextWithLineFeedsAndNothingLeftBehindOnFailure) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  std::string path = folder.Path("System Configuration.txt");
  // The report is built with \r line ends, and saving turns each into \n: "one\rtwo\r" must be
  // read back as "one\ntwo\n".
  ASSERT_EQ(SaveSysStatus("one\rtwo\r", path), noErr);
  std::ifstream in(path);
  std::stringstream read;
  read << in.rdbuf();
  EXPECT_EQ(read.str(), "one\ntwo\n");
  // A folder that does not exist: an error, and no file.
  EXPECT_NE(SaveSysStatus("x\r", folder.Path("missing/report.txt")), noErr);
}

// ---- The About window --------------------------------------------------------------------

class AboutWindow : public AppTest {
 protected:
  // A test that stops at a failed assertion leaves its window open. It is disposed of here, before
  // the application fixture is torn down; after a normal end gAbout is already null.
  void TearDown() override {
    if (gAbout) gAbout->Dispose();
    AppTest::TearDown();
  }
};

TEST_F(AboutWindow, OneWindowWhoseSecondTabShowsTheReport) {
  CAbout* about = OpenAboutWindow();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(OpenAboutWindow(), about);  // brought forward, not made again
  EXPECT_TRUE(about->GetPane(14, 0)->IsVisible());
  EXPECT_FALSE(about->GetPane(6, 0)->IsVisible());
  // Selecting the tab is followed by ItemHit, and the layers are checked only after both. Pane 14
  // belongs to the first layer, panes 6 and 7 to the second.
  about->SelectTab(1, 2);
  about->ItemHit(1);
  EXPECT_FALSE(about->GetPane(14, 0)->IsVisible());
  EXPECT_TRUE(about->GetPane(6, 0)->IsVisible());
  EXPECT_TRUE(about->GetPane(7, 0)->IsVisible());
  EXPECT_NE(about->ReportText().find("No document open"), std::string::npos);
  EXPECT_NE(about->GetFieldString(3).find("Application version: "), std::string::npos);
  // Print goes to the report layer's printer.
  static std::string printed;
  // The lambda captures nothing, so the text it receives is kept in a static. It arrives with \n
  // line ends, as the check below expects, unlike the \r of the report text.
  gAboutHooks.printText = [](const std::string&, const std::string& text) { printed = text; };
  about->HitButton(6, false, true);
  gAboutHooks = {};
  EXPECT_NE(printed.find("No document open\n"), std::string::npos);
  about->SelectTab(1, 1);
  about->ItemHit(1);
  EXPECT_TRUE(about->GetPane(14, 0)->IsVisible());
  about->Dispose();
  EXPECT_EQ(gAbout, nullptr);
}

// ---- The application's Preferences window ------------------------------------------------

class AppPreferencesWindow : public AppTest {
 protected:
  // Whatever window a test left open is disposed of here. A test that closes its window must
  // therefore set form to null, or it would be disposed of twice. The hooks are cleared too, since
  // they are global and would reach into the next test.
  void TearDown() override {
    if (form) form->Dispose();
    form = nullptr;
    gAppPrefsHooks = {};
    AppTest::TearDown();
  }
  // Without a panel the window gets no record and opens on the stored panel; with one it is fixed
  // to that panel. The record lives only for this call. form is set only once IForm has succeeded,
  // so TearDown does not touch a window that was never built.
  CAppPreferences* Open(const int16_t* panel = nullptr) {
    auto* made = new CAppPreferences;
    PrefsPanelRecord record;
    if (panel) record.panel = *panel;
    if (!made->IForm(CAppPreferences::kForm, panel ? &record : nullptr, nullptr)) return nullptr;
    form = made;
    return made;
  }
  // gAccepted is global and may still be true from an earlier window, so it is cleared first. When
  // the window accepts, form is dropped as no longer ours; when it refuses, form stays. The tests
  // therefore tell the two outcomes apart by whether form is null.
  void Accept() {
    gAccepted = false;
    form->HitDefault();
    if (gAccepted) form = nullptr;
  }
  CAppPreferences* form = nullptr;
};

TEST_F(AppPreferencesWindow, TheLastPanelIsKeptWithinOneToFive) {
  struct Case {
    int16_t stored, shown;
  };
  // Values outside the range go to its nearer end: 0 and -2 open panel 1, 9 opens panel 5, and 3
  // is kept. The panel and the selected tab are compared separately, as they could disagree.
  for (const Case& c : {Case{0, 1}, Case{9, 5}, Case{3, 3}, Case{-2, 1}}) {
    gGlobals.app.lastPrefsPanel = c.stored;
    ASSERT_TRUE(Open());
    EXPECT_EQ(form->CurrentPanel(), c.shown) << c.stored;
    EXPECT_EQ(form->SelectedTab(1), c.shown);
    form->Dispose();
    form = nullptr;
  }
}

TEST_F(AppPreferencesWindow, AFixedPanelRefusesOtherTabsWithAlert221) {
  int16_t panel = 5;
  ASSERT_TRUE(Open(&panel));
  // The tab is moved first and the hit then refused, so the window has to put the selection back
  // to 5 as well as show the alert.
  form->SelectTab(1, 2);
  form->ItemHit(1);
  EXPECT_EQ(form->SelectedTab(1), 5);
  ASSERT_FALSE(Alerts().empty());
  EXPECT_NE(Alerts().back().informativeText.find("I can only give you access to the preference panel"), std::string::npos);
}

TEST_F(AppPreferencesWindow, DuplicateKeysKeepTheWindowOpenAndStoreNothing) {
  gGlobals.app.nextFieldKey = 48;
  gGlobals.app.cancelFormKey = 53;
  gGlobals.app.showToolTips = false;
  ASSERT_TRUE(Open());
  form->SelectMenuItem(47, 3);  // cancel with Tab, as the next field
  // This box is a valid change made beside the invalid one. It shows that a refused OK stores none
  // of the settings, not merely that it skips the clashing key.
  form->SetCheck(16, true);
  Accept();
  ASSERT_NE(form, nullptr);  // still open
  ASSERT_FALSE(Alerts().empty());
  EXPECT_NE(Alerts().back().informativeText.find("You can’t assign the same key"), std::string::npos);
  EXPECT_EQ(gGlobals.app.cancelFormKey, 53);
  EXPECT_FALSE(gGlobals.app.showToolTips);
  // Put right, the window takes everything.
  form->SelectMenuItem(47, 4);
  // Item 4 is key 53, which no longer clashes with 48. The box ticked before the refusal was not
  // set again, so its value being stored now shows that the window kept the edits it had refused.
  Accept();
  EXPECT_EQ(form, nullptr);
  EXPECT_TRUE(gGlobals.app.showToolTips);
  EXPECT_EQ(gGlobals.app.cancelFormKey, 53);
}

TEST_F(AppPreferencesWindow, ControlsLoadAndReadBackTheirSettings) {
  // Fresh settings keep values of earlier tests out of the controls that are read below.
  gGlobals.app = tAppData();
  gGlobals.app.shrink = false;  // an inverse box: shown set
  gGlobals.app.silent = true;   // shown clear
  gGlobals.app.newlineKey = 76;
  gGlobals.app.backupPeriodicity = 7;
  gGlobals.app.backupAuto = false;
  gGlobals.app.useSmtp = true;
  StdToP("smtp.example.com", gGlobals.app.smtp);
  gGlobals.app.lastPrefsPanel = 5;
  ASSERT_TRUE(Open());
  EXPECT_TRUE(form->IsSet(6));
  EXPECT_FALSE(form->IsSet(21));
  EXPECT_EQ(form->SelectedMenuItem(48), 6);
  EXPECT_EQ(form->SelectedMenuItemStr(48), "F11");  // still key code 76
  // Seven days is item 2 of the period menu. The menu shows its value even while automatic backup
  // is off, but it is dimmed.
  EXPECT_EQ(form->SelectedMenuItem(59), 2);
  EXPECT_FALSE(form->GetPane(59, 0)->IsEnabled());
  EXPECT_TRUE(form->IsSet(65));
  EXPECT_TRUE(form->GetPane(67, 0)->IsEnabled());
  EXPECT_FALSE(form->GetPane(74, 0)->IsEnabled());  // no authentication
  form->SelectTab(1, 4);
  form->ItemHit(1);
  // Button 58 switches automatic backup on, which enables the period menu. Item 3 chosen there is
  // stored as 30 days.
  form->HitButton(58, false, true);
  EXPECT_TRUE(form->GetPane(59, 0)->IsEnabled());
  form->SelectMenuItem(59, 3);
  // Box 21 is inverse to its setting: set here, it must store silent as false.
  form->SetCheck(21, true);
  Accept();
  ASSERT_EQ(form, nullptr);
  // The key menu was not touched, so this checks the way there and back: code 76 was shown as item
  // 6 and must return as 76, not as the item's number.
  EXPECT_EQ(gGlobals.app.newlineKey, 76);
  EXPECT_TRUE(gGlobals.app.backupAuto);
  EXPECT_EQ(gGlobals.app.backupPeriodicity, 30);
  EXPECT_FALSE(gGlobals.app.silent);
  EXPECT_EQ(PToStd(gGlobals.app.smtp), "smtp.example.com");
}

int gRecentsRebuilds = 0;

// The open document keeps the journal setting it opened with: turning the session file off
// says when it takes effect; showing or hiding the recent documents rebuilds the welcome.
TEST_F(AppPreferencesWindow, TheJournalSettingWaitsForTheNextOpenAndTheRecentsRebuild) {
  TempFolder folder{"apppreferences"};
  gGlobals.app = tAppData();
  gGlobals.app.useSessionFile = true;
  ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
  ASSERT_TRUE(DocumentKeepsJournal());
  gRecentsRebuilds = 0;
  // The hook counts into a global because the lambda captures nothing.
  gAppPrefsHooks.recentsShownChanged = [] { ++gRecentsRebuilds; };
  ASSERT_TRUE(Open());
  form->SetCheck(56, false);
  // The box is flipped rather than set to a fixed value, so there is a real change whatever the
  // default is.
  form->SetCheck(62, !form->IsSet(62));
  Accept();
  ASSERT_EQ(form, nullptr);
  EXPECT_FALSE(gGlobals.app.useSessionFile);
  EXPECT_TRUE(DocumentKeepsJournal());
  EXPECT_EQ(gRecentsRebuilds, 1);
  EXPECT_TRUE(std::any_of(Alerts().begin(), Alerts().end(), [](const platform::AlertSpec& alert) {
    return alert.informativeText == "Changes to session settings take effect next time you open a document";
  }));
  // Nothing changed: no rebuild.
  ASSERT_TRUE(Open());
  Accept();
  EXPECT_EQ(gRecentsRebuilds, 1);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // Only this reopening picks up the new setting. Before it, the stored setting was already off
  // while the open document still kept its journal.
  ASSERT_EQ(OpenDocumentFile(folder.Path("Books.qsd")), noErr);
  EXPECT_FALSE(DocumentKeepsJournal());
  ASSERT_EQ(CloseOpenDocument(), noErr);
}

TEST_F(AppPreferencesWindow, TheTestMessageRestoresTheMailSettingsEvenWhenSendingThrows) {
  gGlobals.app.useSmtp = false;
  StdToP("old.example.com", gGlobals.app.smtp);
  StdToP("me@old.example.com", gGlobals.app.replyTo);
  static std::string sentTo, serverWhileSending, passwordWhileSending;
  static bool throws;
  // The hook looks at the global settings during the call, since the server and password are not
  // among its arguments that the test checks. The window has to put the typed values there for the
  // time of sending and the old ones back afterwards, on a throw as well.
  gAppPrefsHooks.sendTestMessage = [](const std::string& to, const std::string& subject, const std::string&,
                                      const std::string&) {
    sentTo = to;
    serverWhileSending = PToStd(gGlobals.app.smtp);
    passwordWhileSending = PToStd(gGlobals.app.smtpPass);
    EXPECT_EQ(subject, "Test Email from Quillstack");
    EXPECT_TRUE(gGlobals.app.useSmtp);
    if (throws) throw std::runtime_error("no server");
  };
  gGlobals.app.lastPrefsPanel = 5;
  // The first round sends through the button. The second calls SendTestMessage directly, so that
  // the exception can be caught where it leaves the method.
  for (bool throwing : {false, true}) {
    throws = throwing;
    ASSERT_TRUE(Open());
    form->SetRadio(65);
    form->ItemHit(65);
    form->SetFieldString(67, "new.example.com");
    form->SetFieldString(71, "test@example.com");
    form->SetFieldString(76, "typed pa55");
    if (throwing)
      EXPECT_THROW(form->SendTestMessage(), std::runtime_error);
    else
      form->HitButton(78, false, true);
    EXPECT_EQ(sentTo, "test@example.com");
    EXPECT_EQ(serverWhileSending, "new.example.com");
    EXPECT_EQ(passwordWhileSending, "typed pa55");
    EXPECT_FALSE(gGlobals.app.useSmtp);
    EXPECT_EQ(PToStd(gGlobals.app.smtp), "old.example.com");
    // Cancelling comes after the restored server has been checked. The second check shows that
    // closing the window does not store the typed values either.
    form->HitCancel();
    form = nullptr;
    EXPECT_EQ(PToStd(gGlobals.app.smtp), "old.example.com");
    EXPECT_EQ(PToStd(gGlobals.app.replyTo), "me@old.example.com");
  }
}

TEST_F(AppPreferencesWindow, AChosenListFontReachesTheOpenLists) {
  static std::string told;
  // The chooser only fills in a name and a size. Until OK they live in the window alone, which is
  // why its field changes at once while the hook for open lists stays silent.
  gAppPrefsHooks.chooseFont = [](std::string& name, int16_t& size) {
    name = "DejaVu Serif";
    size = 13;
    return true;
  };
  gAppPrefsHooks.listFontChanged = [](const std::string& name, int16_t size) {
    told = name + "/" + std::to_string(size);
  };
  gGlobals.app.lastPrefsPanel = 2;
  ASSERT_TRUE(Open());
  form->HitButton(27, false, true);
  EXPECT_EQ(form->GetFieldString(36), "DejaVu Serif, 13 pt");
  EXPECT_EQ(told, "");  // nothing before the window is accepted
  Accept();
  EXPECT_EQ(told, "DejaVu Serif/13");
  EXPECT_EQ(PToStd(gGlobals.app.listFont), "DejaVu Serif");
  EXPECT_EQ(gGlobals.app.listFontSize, 13);
}

// ---- The SMTP password of the E-mail panel ---------------------------------------------------

// A keyring that, when unreachable, keeps and finds nothing, as the Secret Service answers
// with no service on the bus; it counts what it was asked.
class TestKeyring : public platform::Keychain {
 public:
  // Calls are counted before reachability is looked at, so even a failed attempt shows. While
  // unreachable, the && stops before the memory keychain, whose contents stay as they were and can
  // be checked afterwards.
  bool Find(const std::string& service, const std::string& account, std::string& secret) override {
    ++finds;
    return reachable && platform::MemoryKeychain::Instance().Find(service, account, secret);
  }
  bool Store(const std::string& service, const std::string& account, const std::string& secret) override {
    ++stores;
    return reachable && platform::MemoryKeychain::Instance().Store(service, account, secret);
  }
  bool Remove(const std::string& service, const std::string& account) override {
    ++removes;
    return reachable && platform::MemoryKeychain::Instance().Remove(service, account);
  }
  bool reachable = true;
  int finds = 0, stores = 0, removes = 0;
};

std::vector<std::string> gLoggedErrors;

class SmtpPasswordWindow : public AppPreferencesWindow {
 protected:
  void SetUp() override {
    AppPreferencesWindow::SetUp();
    folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/quillstack";
    std::error_code ignored;
    // The key file of an earlier test must be gone before ReadPrefs below, or its settings would
    // come back. The error code overload keeps a failed removal from throwing.
    std::filesystem::remove_all(folder, ignored);
    platform::MemoryKeychain::Instance().Clear();
    // A keyring that kept one: the failures that follow are logged afresh.
    ASSERT_TRUE(KeepSmtpPassword(""));
    // The test keyring is put in place after the call above, so that call is not in its counts,
    // and before ReadPrefs, which looks up the password.
    platform::SetKeychain(&keyring);
    gGlobals.app = tAppData();
    DefaultAppDataSettings(&gGlobals.app);
    gGlobals.app.lastPrefsPanel = 5;
    gGlobalPrefs = new CGlobalPrefs;
    gGlobalPrefs->ReadPrefs();
    // The list is emptied and the hook set last, so that only errors logged by the test itself are
    // counted.
    gLoggedErrors.clear();
    gErrorHook = [](const char* message) { gLoggedErrors.emplace_back(message); };
  }
  void TearDown() override {
    gErrorHook = nullptr;
    AppPreferencesWindow::TearDown();
    // The installed keyring is a member of this fixture, so its pointer is withdrawn before the
    // fixture goes. The window is closed before that, by the base class's TearDown.
    platform::SetKeychain(nullptr);
    platform::MemoryKeychain::Instance().Clear();
    gGlobals.app = tAppData();
  }
  // The E-mail panel with mail that logs in, the password typed.
  void TypePassword(const std::string& password) {
    ASSERT_TRUE(Open());
    form->SetRadio(65);
    form->ItemHit(65);
    // Box 77 turns on the login; without it the user name field 74 is dimmed. Each control is
    // followed by its ItemHit so that the window reacts before the fields are filled.
    form->SetCheck(77, true);
    form->ItemHit(77);
    form->SetFieldString(74, "ann");
    form->SetFieldString(76, password);
  }
  // A missing file reads as empty text, in which no password would be found either. That is why
  // the first test also looks for smtpUser=ann.
  std::string KeyFileText() const {
    std::ifstream in(folder + "/" + kAppDomain + ".conf", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // This asks the memory keychain directly, past the test keyring, so it works while that is
  // unreachable and adds nothing to its counts. An empty result means that nothing is kept.
  std::string Kept() const {
    std::string secret;
    platform::MemoryKeychain::Instance().Find("Quillstack e-mail", "SMTP password", secret);
    return secret;
  }
  // The password field's text: the form's own reading hands a secret field to nobody.
  std::string Shown() const {
    auto* field = dynamic_cast<CXEditText*>(form->GetPane(76, kItemEditText));
    // "none" differs from an empty text, so a missing field cannot pass for an empty password.
    return field ? field->GetString() : "none";
  }
  // The alerts add up over a test, so a second failure is expected as a count of 2.
  size_t KeyringAlerts() const {
    return size_t(std::count_if(Alerts().begin(), Alerts().end(), [](const platform::AlertSpec& alert) {
      return alert.messageText.find("could not be kept in the keyring") != std::string::npos;
    }));
  }
  TestKeyring keyring;
  std::string folder;
};

TEST_F(SmtpPasswordWindow, OKPutsATypedPasswordInTheKeyringAndNeverInTheKeyFile) {
  TypePassword("pa55 wörd");
  Accept();
  ASSERT_EQ(form, nullptr);
  EXPECT_EQ(KeyringAlerts(), 0u);
  EXPECT_EQ(Kept(), "pa55 wörd");
  const std::string keys = KeyFileText();
  EXPECT_NE(keys.find("smtpUser=ann"), std::string::npos) << "the key file was written";
  EXPECT_EQ(keys.find("pa55"), std::string::npos);
  EXPECT_EQ(keys.find("smtpPass"), std::string::npos);
  // The next launch finds it there, as does the window.
  gGlobalPrefs->Dispose();
  // The settings in memory are wiped, and the key file holds no password, so the one found after
  // ReadPrefs can only have come from the keyring.
  gGlobals.app = tAppData();
  gGlobalPrefs = new CGlobalPrefs;
  gGlobalPrefs->ReadPrefs();
  EXPECT_EQ(PToStd(gGlobals.app.smtpPass), "pa55 wörd");
  ASSERT_TRUE(Open());
  EXPECT_EQ(Shown(), "pa55 wörd");
}

TEST_F(SmtpPasswordWindow, WithoutAKeyringOKSaysSoKeepsTheFieldForThisRunAndLogsOnce) {
  keyring.reachable = false;
  TypePassword("first");
  Accept();
  ASSERT_EQ(form, nullptr) << "the other settings are accepted";
  EXPECT_EQ(KeyringAlerts(), 1u);
  EXPECT_EQ(PToStd(gGlobals.app.smtpPass), "first");
  EXPECT_EQ(KeyFileText().find("first"), std::string::npos);
  // Opened again in this run, the window still shows it.
  ASSERT_TRUE(Open());
  EXPECT_EQ(Shown(), "first");
  form->SetFieldString(76, "second");
  Accept();
  // Each refused OK tells the user again, but the log gets one entry for both failures: two alerts
  // against a single logged error, which must not contain the password.
  EXPECT_EQ(KeyringAlerts(), 2u);
  EXPECT_EQ(PToStd(gGlobals.app.smtpPass), "second");
  const std::string keys = KeyFileText();
  EXPECT_EQ(keys.find("second"), std::string::npos);
  EXPECT_EQ(keys.find("smtpPass"), std::string::npos);
  ASSERT_EQ(gLoggedErrors.size(), 1u);
  EXPECT_NE(gLoggedErrors[0].find("SMTP password"), std::string::npos);
  EXPECT_EQ(gLoggedErrors[0].find("second"), std::string::npos);
}

TEST_F(SmtpPasswordWindow, AnUnchangedFieldLeavesTheKeyringAlone) {
  ASSERT_TRUE(KeepSmtpPassword("kept"));
  // The keyring could not be read: the field shows empty, and OK must not remove it.
  keyring.reachable = false;
  ASSERT_TRUE(Open());
  EXPECT_EQ(Shown(), "");
  Accept();
  ASSERT_EQ(form, nullptr);
  // The keyring counts attempts even while unreachable, so zero means that removal was not tried,
  // not that it failed.
  EXPECT_EQ(keyring.removes, 0);
  EXPECT_EQ(KeyringAlerts(), 0u);
  keyring.reachable = true;
  EXPECT_EQ(Kept(), "kept");
  // Emptied on purpose, it goes.
  ASSERT_TRUE(Open());
  // No ReadPrefs ran since the keyring came back, so the window itself looks the password up when
  // it opens.
  EXPECT_EQ(Shown(), "kept");
  form->SetFieldString(76, "");
  Accept();
  EXPECT_EQ(Kept(), "");
}

TEST(PreferenceMenus, KeyAndBackupMenusMapBothWays) {
  for (int16_t item = 1; item <= 6; ++item) {
    // An item without a key has code 0, and code 0 maps back to item 0, meaning no item. The same
    // answer is given for an unknown code such as 99.
    int16_t code = KeyCodeOfMenuItem(item);
    EXPECT_EQ(KeyMenuItem(code), code ? item : 0);
  }
  EXPECT_EQ(KeyMenuItem(99), 0);
  EXPECT_EQ(BackupMenuItem(1), 1);
  EXPECT_EQ(BackupMenuItem(7), 2);
  // Periods do not all come back unchanged: 14 days is shown as item 3, and item 3 reads back as
  // 30.
  EXPECT_EQ(BackupMenuItem(14), 3);
  EXPECT_EQ(BackupDaysOfMenuItem(3), 30);
}

// ---- Speech ------------------------------------------------------------------------------

class FixtureList : public SpeakableList {
 public:
  // The identity is what chosen columns are remembered under. Tests change it to make a list count
  // as another one.
  int16_t identity = 7;
  std::vector<std::string> names{"Code", "Amount"};
  std::vector<std::vector<std::string>> cells{{"A1", "12.50"}, {"B2", "-3.00"}};
  std::vector<int32_t> selected{0};
  int16_t ListIdentity() override { return identity; }
  int16_t ColumnCount() override { return int16_t(names.size()); }
  std::string ColumnName(int16_t column) override { return names[size_t(column)]; }
  std::vector<int32_t> SelectedRows() override { return selected; }
  // The cells are already in memory, so there is nothing to load before a row is read.
  void PrepareRow(int32_t) override {}
  std::string CellText(int32_t row, int16_t column) override { return cells[size_t(row)][size_t(column)]; }
};

class Speech : public AppTest {
 protected:
  // The speech state and the remembered columns outlive a single test. Left over, they would let a
  // failed channel silence the tests that follow, or keep a list from asking for its columns.
  void SetUp() override {
    AppTest::SetUp();
    engine().Reset();
    ResetSpeech();
    ForgetSpokenColumns();
    asked = 0;
  }
  void TearDown() override {
    ResetSpeech();
    gSpeechHooks = {};
    engine().Reset();
    AppTest::TearDown();
  }
  static platform::RecordingSpeechEngine& engine() { return platform::RecordingSpeechEngine::Instance(); }
  static int asked;
};
int Speech::asked = 0;

// Cells of a row are joined by ", " and the row ends in ". ". A leading minus sign is spelled out,
// so "-3.00" becomes "minus 3.00".
TEST_F(Speech, TwoChosenColumnsAreReadWithCommasAndAFullStop) {
  FixtureList list;
  list.selected = {1};
  std::vector<int16_t> both{1};
  // The second row's amount, and the first column too.
  EXPECT_EQ(ListRowsText(list, {1}), "minus 3.00. ");
  list.cells = {{"12.50", "-3.00"}};
  list.selected = {0};
  EXPECT_EQ(ListRowsText(list, {0, 1}), "12.50, minus 3.00. ");
}

TEST_F(Speech, Command3017AsksOnceForAListAnd3016AlwaysAsks) {
  gSpeechHooks.chooseColumns = [](SpeakableList&, std::vector<int16_t>& columns) {
    ++asked;
    columns = {0, 1};
    return true;
  };
  FixtureList list;
  SpeakListPane(list, false);  // 3017, never asked before
  SpeakListPane(list, false);  // 3017 again: the same columns
  EXPECT_EQ(asked, 1);
  SpeakListPane(list, true);   // 3016
  EXPECT_EQ(asked, 2);
  FixtureList other;
  other.identity = 8;
  SpeakListPane(other, false);  // another list is asked again
  EXPECT_EQ(asked, 3);
  // Three readings of the first list and one of the other make four. The list with one column adds
  // the fifth, and the cancelled one leaves it at five.
  ASSERT_EQ(engine().spoken.size(), 4u);
  EXPECT_EQ(engine().spoken[0], "A1, 12.50. ");
  // A list of one column speaks it without asking.
  FixtureList single;
  single.identity = 9;
  single.names = {"Name"};
  single.cells = {{"Ann"}};
  SpeakListPane(single, false);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(engine().spoken.back(), "Ann. ");
  // Cancelled: nothing is spoken.
  gSpeechHooks.chooseColumns = [](SpeakableList&, std::vector<int16_t>&) { return false; };
  SpeakListPane(list, true);
  EXPECT_EQ(engine().spoken.size(), 5u);
}

TEST_F(Speech, TextsReachTheEngineUnchangedAndTheIdlePassFreesAFinishedChannel) {
  // Quotes, separators and backslashes are included to show that nothing is escaped, cut or
  // interpreted on the way to the engine.
  const std::string text = "It's \"A & B\"; done | [x] <y> \\ / :";
  Speak(std::make_unique<std::string>(text));
  ASSERT_EQ(engine().spoken.size(), 1u);
  EXPECT_EQ(engine().spoken[0], text);
  EXPECT_TRUE(Speaking());
  EXPECT_TRUE(SpeechChannelOpen());
  // The idle pass frees the channel only if the engine is no longer busy and the speech is not
  // paused. The three calls in this test meet it speaking, paused and finished, and just the last
  // one closes the channel.
  SpeechIdle();
  EXPECT_TRUE(SpeechChannelOpen());  // still speaking
  PauseResumeSpeaking();
  EXPECT_TRUE(SpeechPaused());
  SpeechIdle();
  EXPECT_TRUE(SpeechChannelOpen());  // paused speech is kept
  PauseResumeSpeaking();
  EXPECT_EQ(engine().resumes, 1);
  engine().busy = false;  // the speech ended
  SpeechIdle();
  EXPECT_FALSE(SpeechChannelOpen());
  // A missing text beeps.
  int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  Speak(std::unique_ptr<std::string>());
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), beeps + 1);
}

TEST_F(Speech, AChannelThatCannotBeMadeBeepsOnceAndLaterSpeaksOnlyBeep) {
  engine().failChannels = true;
  int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  Str255 text;
  StdToP("Hello", text);
  Speak(text);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), beeps + 1);
  // The engine could make a channel again from here on, so the second beep and the count of zero
  // channels show that the first failure is remembered and no new attempt is made.
  engine().failChannels = false;
  Speak(text);  // not tried again this run
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), beeps + 2);
  EXPECT_TRUE(engine().spoken.empty());
  EXPECT_EQ(engine().channelsMade, 0);
}

TEST_F(Speech, TheStopAndPauseCommandsFollowTheChannel) {
  EXPECT_TRUE(HasCommandMaker(3018));
  EXPECT_TRUE(HasCommandMaker(3019));
  Str255 text;
  StdToP("Hello there", text);
  Speak(text);
  // The same command pauses and resumes, depending on the state it finds. Command 3018 then closes
  // the channel at once, without waiting for an idle pass.
  DoApplicationCommand(3019);
  EXPECT_TRUE(SpeechPaused());
  DoApplicationCommand(3019);
  EXPECT_FALSE(SpeechPaused());
  DoApplicationCommand(3018);
  EXPECT_FALSE(SpeechChannelOpen());
  EXPECT_GE(engine().stops, 1);
}

TEST_F(Speech, TheColumnWindowSelectsTheLastColumnFirstAndGivesTheChosenRows) {
  FixtureList list;
  // The column without a name still has its row, so row numbers and column numbers stay the same.
  // That is why column 1 can be among the chosen ones at the end.
  list.names = {"Code", "", "Amount"};
  SpeakColumnsRecord record;
  record.list = &list;
  auto* form = new CSpeakForm;
  ASSERT_TRUE(form->IForm(CSpeakForm::kForm, &record, nullptr));
  // OK is enabled from the start because the last column is already chosen; it needs at least one
  // chosen row.
  EXPECT_TRUE(form->GetPane(2, 0)->IsEnabled());
  CPane* pane = form->GetPane(3, 0);
  ASSERT_NE(pane, nullptr);
  LongRect frame;
  pane->GetFrame(frame);
  // A click on the last row (chosen at first) clears it: OK goes dim.
  pane->DoClick(LongPoint{frame.top + 1 + 2 * 18 + 5, frame.left + 10}, nullptr);
  EXPECT_FALSE(form->GetPane(2, 0)->IsEnabled());
  // Rows are 18 apart, and each click lands 5 below a row's top after an offset of 1: 6 for row 0,
  // 24 for row 1 and 42 for row 2. A plain click flips only its own row, so the second click adds
  // to the first.
  pane->DoClick(LongPoint{frame.top + 1 + 5, frame.left + 10}, nullptr);
  pane->DoClick(LongPoint{frame.top + 1 + 18 + 5, frame.left + 10}, nullptr);
  EXPECT_TRUE(form->GetPane(2, 0)->IsEnabled());
  gAccepted = false;
  form->HitDefault();
  EXPECT_TRUE(gAccepted);
  // The window writes its choice into the caller's record, which must therefore outlive it. The
  // numbers count from 0, and the last column is missing because the first click cleared it.
  EXPECT_EQ(record.columns, (std::vector<int16_t>{0, 1}));
}

}  // namespace

}  // namespace settingswindows_test
