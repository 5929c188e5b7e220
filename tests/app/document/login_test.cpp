// Logging in through the real open road: the document password asked for, compared
// upper-cased against the salted verifier, an older scramble accepted and rewritten, the
// keychain remembering it; the administrator's login, its older MD5 digest rewritten in
// the login record; a wrong or missing password leaves nothing open and the file
// untouched. The password form of Set Access Password, on its built-in template.
#include <fstream>
#include <functional>
#include <iterator>

#include "app/document/document.h"
#include "app/document/login.h"
#include "app/document/setpassword.h"
#include "app/document/startup.h"
#include "app/app_fixture.h"
#include "foundation/text/encoders.h"
#include "foundation/bytes/md5.h"
#include "foundation/core/passwords.h"
#include "framework/core/bartender.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "model/business/servicerecords.h"
#include "platform/alert.h"
#include "platform/cursor.h"
#include "platform/keychain.h"
#include "app/scripted_runloop.h"
#include "app/program_runner.h"
#include "app/shell_fixture.h"
#include "support/tempfolder.h"

namespace login_test {
namespace {

using qs_test::AppFixture;

std::string gTyped;
bool gRemember = false;
int gAsked = 0;

constexpr char kFullPrivileges[] = "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff";
constexpr char kNoPrivileges[] = "0000000000000000000000000000000000000000000000000000000000000000";

class DocumentPassword : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    gTyped.clear();
    gRemember = false;
    gAsked = 0;
    platform::MemoryKeychain::Instance().Clear();
    platform::HeadlessAlerts::Instance().Reset();
    platform::HeadlessCursors::Instance().Reset();
    gGlobals.app.silent = false;
    gLoginHooks.askPassword = [](std::string& typed, bool& remember) {
      ++gAsked;
      typed = gTyped;
      remember = gRemember;
      return !gTyped.empty();
    };
    // The program's own keychain hooks, over the headless store.
    gLoginHooks.keychainFind = FindRememberedPassword;
    gLoginHooks.keychainStore = RememberPassword;
  }
  void TearDown() override {
    if (gIFS != nullptr) CloseOpenDocument();
    gLoginHooks = LoginHooks();
    platform::MemoryKeychain::Instance().Clear();
    platform::HeadlessAlerts::Instance().Reset();
    gGlobals.app.silent = false;
    AppFixture::TearDown();
  }

  std::string Path() const { return folder.Path("Books.quillstack"); }

  std::string Stored() const {
    Str255 stored;
    gGlobals.Text(6, gtext::kPasswordHash, stored);
    return std::string(reinterpret_cast<const char*>(stored + 1), stored[0]);
  }

  std::string Bytes() const {
    std::ifstream in(Path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static std::vector<std::string> AlertTexts() {
    std::vector<std::string> texts;
    for (const platform::AlertSpec& alert : platform::HeadlessAlerts::Instance().Shown())
      texts.push_back(alert.messageText + "|" + alert.informativeText);
    return texts;
  }

  static size_t LoginSounds() {
    size_t count = 0;
    for (const std::string& sound : platform::HeadlessCursors::Instance().SoundsPlayed())
      count += sound.find("login") != std::string::npos;
    return count;
  }

  // A closed document whose password is "Secret".
  void MakeProtected() {
    ASSERT_EQ(CreateDocumentFile(Path()), noErr);
    SetDocumentPassword("Secret");
    CloseMade();
  }

  // Adds a login to the open document.
  static void AddLogin(const char* initials, const std::string& password, int16_t flags) {
    CSelection* logins = CSelection::New(kLoginFile, "");
    auto* login = new CLogin;
    login->IRecord(logins);
    login->New();
    login->SetText(CLogin::kInitials, std::string_view(initials));
    login->SetText(CLogin::kName, std::string_view(initials));
    login->SetText(CLogin::kPassword, std::string_view(password));
    login->SetText(CLogin::kPrivileges, std::string_view(kNoPrivileges));
    login->SetShort(CLogin::kSecurityLevel, 1);
    login->SetShort(CLogin::kFlags, flags);
    login->Write();
    login->Dispose();
    logins->Dispose();
  }

  // The password field of the open document's login with the initials.
  static std::string LoginPassword(const char* initials) {
    CSelection* logins = CSelection::New(kLoginFile, "");
    auto* login = new CLogin;
    login->IRecord(logins);
    std::string password = "<none>";
    logins->AllRecords();
    for (logins->FirstRecord(); !logins->EndSelection(); logins->NextRecord()) {
      login->Read();
      Str255 text;
      login->GetText(CLogin::kInitials, text);
      if (std::string(reinterpret_cast<const char*>(text + 1), text[0]) != initials) continue;
      login->GetText(CLogin::kPassword, text);
      password.assign(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    login->Dispose();
    logins->Dispose();
    return password;
  }

  // A closed document that asks for the administrator's login, whose password "Secret"
  // is kept as the older MD5 digest; a plain login comes first.
  void MakeAdministered() {
    ASSERT_EQ(CreateDocumentFile(Path()), noErr);
    AddLogin("ANN", MD5HexDigest("ANN", 3), 0);
    AddLogin("ADM", MD5HexDigest("SECRET", 6), CLogin::kAdministrator);
    gGlobals.SetByte(4, kAskAdministratorLogin, 1);
    CloseMade();
  }

  // Closes a document made for the test; what its close asked (a backup) is not the test's.
  static void CloseMade() {
    ASSERT_EQ(CloseOpenDocument(), noErr);
    platform::HeadlessAlerts::Instance().Reset();
  }
};

TEST_F(DocumentPassword, TheRightPasswordInAnyCaseOpensAndAWrongOneLeavesNothingOpen) {
  MakeProtected();
  const std::string before = Bytes();
  // No one to ask: refused.
  auto ask = gLoginHooks.askPassword;
  gLoginHooks.askPassword = nullptr;
  EXPECT_EQ(OpenDocumentFile(Path()), kDocumentPasswordErr);
  EXPECT_EQ(gIFS, nullptr);
  gLoginHooks.askPassword = ask;
  gTyped = "wrong";
  EXPECT_EQ(OpenDocumentFile(Path()), kDocumentPasswordErr);
  EXPECT_EQ(gIFS, nullptr);
  EXPECT_TRUE(WorkingCopyPath().empty());
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(AlertTexts(),
            std::vector<std::string>{"The password you supplied was incorrect. The document cannot be opened.|"});
  EXPECT_EQ(LoginSounds(), 0u);
  gTyped = "secret";
  gAsked = 0;
  ASSERT_EQ(OpenDocumentFile(Path()), noErr);
  EXPECT_EQ(gAsked, 1);
  EXPECT_TRUE(IsCurrentPasswordForm(Stored(), PasswordField::kDocument));
  EXPECT_EQ(LoginSounds(), 1u);
}

TEST_F(DocumentPassword, WithoutWindowsTheProgramSaysTheDocumentNeedsItsPassword) {
  MakeProtected();
  std::string before = Bytes();
  qs_test::ProgramRun run = qs_test::RunProgram({"--no-gui", Path(), "--close"}, folder.Root());
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("cannot open " + Path() + ": it needs its password, which can only be given in "
                         "its window: open it with windows"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Bytes(), before);
}

TEST_F(DocumentPassword, ASilentApplicationLogsInWithoutItsSound) {
  MakeProtected();
  gGlobals.app.silent = true;
  gTyped = "SECRET";
  ASSERT_EQ(OpenDocumentFile(Path()), noErr);
  EXPECT_EQ(LoginSounds(), 0u);
  // A document without a password asks nothing and plays nothing.
  gGlobals.app.silent = false;
  SetDocumentPassword("");
  ASSERT_EQ(CloseOpenDocument(), noErr);
  gAsked = 0;
  ASSERT_EQ(OpenDocumentFile(Path()), noErr);
  EXPECT_EQ(gAsked, 0);
  EXPECT_EQ(LoginSounds(), 0u);
}

TEST_F(DocumentPassword, AnOlderScrambledPasswordOpensAndIsRewritten) {
  ASSERT_EQ(CreateDocumentFile(Path()), noErr);
  unsigned char scrambled[256] = {6, 'S', 'E', 'C', 'R', 'E', 'T'};
  Encrypt(scrambled);
  gGlobals.SetText(6, gtext::kPasswordHash, scrambled);
  ASSERT_EQ(CloseOpenDocument(), noErr);

  gTyped = "secret";
  ASSERT_EQ(OpenDocumentFile(Path()), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  gTyped = "Secret";
  ASSERT_EQ(OpenDocumentFile(Path()), noErr);
  std::string stored = Stored();
  EXPECT_TRUE(IsCurrentPasswordForm(stored, PasswordField::kDocument)) << stored;
  EXPECT_EQ(CheckPassword("SECRET", stored, PasswordField::kDocument), PasswordCheck::kRight);
}

TEST_F(DocumentPassword, TheKeychainRemembersThePasswordUpperCased) {
  MakeProtected();
  gRemember = true;
  gTyped = "wrong";  // a wrong password is not remembered
  EXPECT_EQ(OpenDocumentFile(Path()), kDocumentPasswordErr);
  EXPECT_EQ(platform::MemoryKeychain::Instance().Count(), 0u);
  gTyped = "secret";
  ASSERT_EQ(OpenDocumentFile(Path()), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  std::string kept;
  ASSERT_TRUE(platform::MemoryKeychain::Instance().Find("Books.quillstack", "Quillstack User", kept));
  EXPECT_EQ(kept, "SECRET");
  EXPECT_EQ(platform::MemoryKeychain::Instance().Count(), 1u);
  gTyped.clear();
  gAsked = 0;
  ASSERT_EQ(OpenDocumentFile(Path()), noErr);
  EXPECT_EQ(gAsked, 0);
  EXPECT_EQ(LoginSounds(), 2u);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // A remembered password that is no longer right: the user is asked after all.
  platform::MemoryKeychain::Instance().Store("Books.quillstack", "Quillstack User", "OLD");
  gTyped = "secret";
  gRemember = false;
  ASSERT_EQ(OpenDocumentFile(Path()), noErr);
  EXPECT_EQ(gAsked, 1);
}

TEST_F(DocumentPassword, TheAdministratorsOlderDigestOpensAndIsRewrittenInTheLoginRecord) {
  MakeAdministered();
  SetLoggedInUserPrivs(reinterpret_cast<ConstStringPtr>("\x40" "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"));
  SetLoggedInUserSecurityLevel(1);
  gTyped = "secret";
  ASSERT_EQ(OpenDocumentFile(Path()), noErr);
  EXPECT_EQ(gAsked, 1);
  EXPECT_FALSE(LoggedInUserHasPriv(kWriteAccessPrivilege));  // the administrator's own set
  EXPECT_EQ(GetLoggedInUserSecurityLevel(), 5);
  EXPECT_EQ(LoginSounds(), 1u);
  EXPECT_EQ(gGlobals.Byte(4, kAskAdministratorLogin), 0);
  EXPECT_EQ(CheckPassword("SECRET", Stored(), PasswordField::kDocument), PasswordCheck::kRight);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // The login ends with its document: the next document opened gets no leftover rights.
  EXPECT_FALSE(LoggedInUserHasPrivSet());
  EXPECT_EQ(GetLoggedInUserSecurityLevel(), 0);

  // From the file: the administrator's digest in the current form, the other login's
  // untouched; the document now asks for its password.
  gTyped = "Secret";
  gAsked = 0;
  ASSERT_EQ(OpenDocumentFile(Path()), noErr);
  EXPECT_EQ(gAsked, 1);
  std::string administrator = LoginPassword("ADM");
  EXPECT_TRUE(IsCurrentPasswordForm(administrator, PasswordField::kLogin)) << administrator;
  EXPECT_EQ(CheckPassword("SECRET", administrator, PasswordField::kLogin), PasswordCheck::kRight);
  EXPECT_EQ(LoginPassword("ANN"), MD5HexDigest("ANN", 3));
}

TEST_F(DocumentPassword, AWrongAdministratorPasswordFailsAndWritesNothing) {
  MakeAdministered();
  const std::string before = Bytes();
  gTyped = "ann";  // another login's password
  EXPECT_EQ(OpenDocumentFile(Path()), kDocumentPasswordErr);
  EXPECT_EQ(gIFS, nullptr);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Login failed|Incorrect or unknown user name or password"});
  EXPECT_EQ(LoginSounds(), 0u);
  // Cancelled: refused without a message.
  gTyped.clear();
  EXPECT_EQ(OpenDocumentFile(Path()), kDocumentPasswordErr);
  EXPECT_EQ(AlertTexts().size(), 1u);
  EXPECT_EQ(Bytes(), before);
}

TEST_F(DocumentPassword, ADocumentAskingForAnAdministratorItDoesNotHaveStaysShut) {
  ASSERT_EQ(CreateDocumentFile(Path()), noErr);
  AddLogin("ANN", "", 0);
  gGlobals.SetByte(4, kAskAdministratorLogin, 1);
  CloseMade();
  gTyped = "anything";
  EXPECT_EQ(OpenDocumentFile(Path()), kDocumentPasswordErr);
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Login failed|Incorrect or unknown user name or password"});
}

// The reminder messages' chime, the other sound of the start of a session.
TEST(Sounds, TheRemindersChimeUnlessQuietOrSilent) {
  gStartupHooks.messagesDueToday = [](tDate) { return int32_t(2); };
  gStartupHooks.modalFormUp = [] { return false; };
  struct Case {
    bool quiet;
    bool silent;
    size_t chimes;
  };
  for (const Case& c : {Case{false, false, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
    platform::HeadlessCursors::Instance().Reset();
    gGlobals.app.silent = c.silent;
    DoMessagesOfTheDay(c.quiet);
    EXPECT_EQ(platform::HeadlessCursors::Instance().SoundsPlayed(),
              std::vector<std::string>(c.chimes, "motd.wav"))
        << c.quiet << c.silent;
  }
  gGlobals.app.silent = false;
  gStartupHooks = StartupHooks();
}

}  // namespace

}  // namespace login_test

namespace qs_test {
namespace login_test {
namespace {

// The password form on its built-in template, with the program's own item makers.
class SetPasswordForm : public AppTest {
 protected:
  void TearDown() override {
    if (form) form->Dispose();
    form = nullptr;
    AppTest::TearDown();
  }
  CSetPwd* Open(NewPasswordRecord* record) {
    auto* made = new CSetPwd;
    if (!made->IForm(CSetPwd::kForm, record, nullptr)) return nullptr;
    form = made;
    return made;
  }
  CXEditText* Edit(int16_t item) { return dynamic_cast<CXEditText*>(form->GetPane(item, kItemEditText)); }
  bool OKEnabled() { return form->GetPane(7, 0)->IsEnabled(); }
  void Type(int16_t item, const std::string& text) {
    form->SetFieldString(item, text);
    form->ItemHit(item);
  }
  CSetPwd* form = nullptr;
};

TEST_F(SetPasswordForm, OKIsEnabledOnlyWhileTheTwoEntriesAgree) {
  NewPasswordRecord record;
  record.password = "stale";
  ASSERT_TRUE(Open(&record));
  EXPECT_EQ(record.password, "");
  EXPECT_TRUE(Edit(2)->IsPassword());
  EXPECT_TRUE(Edit(4)->IsPassword());
  EXPECT_TRUE(OKEnabled());  // two empty entries agree
  struct Step {
    int16_t item;
    const char* text;
    bool enabled;
  };
  for (const Step& step : {Step{2, "Ledger", false}, Step{4, "ledger", false}, Step{4, "Ledger", true},
                           Step{2, "Ledger2", false}, Step{2, "", false}, Step{4, "", true}}) {
    Type(step.item, step.text);
    EXPECT_EQ(OKEnabled(), step.enabled) << step.item << " " << step.text;
  }
  // Fifteen characters at most.
  Type(2, std::string(20, 'x'));
  Type(4, std::string(20, 'x'));
  EXPECT_EQ(Edit(2)->GetString(), std::string(15, 'x'));
  // The show box shows both, and hides them again.
  form->HitButton(5, false, true);
  EXPECT_FALSE(Edit(2)->IsPassword());
  EXPECT_FALSE(Edit(4)->IsPassword());
  form->HitButton(5, false, true);
  EXPECT_TRUE(Edit(2)->IsPassword());
  // Return while they differ does not accept.
  Type(4, "other");
  gAccepted = false;
  form->HitDefault();
  EXPECT_FALSE(gAccepted);
  EXPECT_EQ(record.password, "");
  Type(4, std::string(15, 'x'));
  form->HitDefault();
  form = nullptr;  // accepting closed it
  EXPECT_TRUE(gAccepted);
  EXPECT_EQ(record.password, std::string(15, 'x'));
}

TEST_F(SetPasswordForm, RemovingAPasswordAsksFirst) {
  NewPasswordRecord record;
  record.hadPassword = true;
  ASSERT_TRUE(Open(&record));
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // "Cancel"
  DetectDisposal(form);
  form->HitDefault();
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].messageText, "This will remove the password. Do you want to do that?");
  ASSERT_EQ(Alerts()[0].buttons.size(), 2u);
  EXPECT_EQ(Alerts()[0].buttons[0].title, "Remove");
  EXPECT_EQ(Alerts()[0].buttons[1].title, "Cancel");
  ASSERT_FALSE(Disposed(form)) << "the form stays open";
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // "Remove"
  form->HitDefault();
  form = nullptr;
  EXPECT_TRUE(gAccepted);
  EXPECT_EQ(record.password, "");
  // Without a password to remove, nothing is asked.
  NewPasswordRecord none;
  ASSERT_TRUE(Open(&none));
  form->HitDefault();
  form = nullptr;
  EXPECT_EQ(Alerts().size(), 2u);
  EXPECT_TRUE(gAccepted);
}

using qs_test::ScriptedRunLoop;

// The command and the prompt at open as the program runs them: the real application
// object and its hooks, the forms on their built-in templates.
class SetAccessPasswordCommand : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    platform::MemoryKeychain::Instance().Clear();
  }
  void TearDown() override {
    if (gIFS != nullptr) CloseOpenDocument();
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    platform::MemoryKeychain::Instance().Clear();
    AppTest::TearDown();
  }
  // The user types into the form on top and presses OK.
  void WillType(std::vector<std::pair<int16_t, std::string>> entries, bool check = false) {
    loop.steps.push_back([entries, check] {
      CForm* top = ModalStackForm(stateTOS - 1);
      ASSERT_NE(top, nullptr);
      for (const auto& [item, text] : entries) {
        top->SetFieldString(item, text);
        top->ItemHit(item);
      }
      if (check) top->SetCheck(6, true);
      top->HitDefault();
    });
  }
  TempFolder folder;
  ScriptedRunLoop loop;
};

TEST_F(SetAccessPasswordCommand, ProtectsTheDocumentWhichThenAsksForItsPassword) {
  const std::string path = folder.Path("Shop.quillstack");
  ASSERT_EQ(CreateDocumentFile(path), noErr);
  app->UpdateMenus();
  EXPECT_TRUE(gBartender->CmdIsEnabled(1005));
  WillType({{2, "ledger"}, {4, "ledger"}});
  app->DoCommand(1005);
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_TRUE(DocumentHasPassword());
  ASSERT_EQ(CloseOpenDocument(), noErr);
  platform::HeadlessAlerts::Instance().Reset();  // the close's backup question

  WillType({{2, "wrong"}});
  EXPECT_EQ(::OpenDocumentFile(path), kDocumentPasswordErr);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].messageText, "The password you supplied was incorrect. The document cannot be opened.");
  WillType({{2, "LEDGER"}}, true);  // and remember it
  ASSERT_EQ(::OpenDocumentFile(path), noErr);
  EXPECT_TRUE(loop.steps.empty());
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // Remembered: the next opening asks nothing.
  ASSERT_EQ(::OpenDocumentFile(path), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
}

}  // namespace
}  // namespace login_test
}  // namespace qs_test
