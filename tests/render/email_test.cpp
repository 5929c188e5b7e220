// E-mail of output through both routes: SMTP to a one-shot server on this machine (the
// message read back, the coach tip, a script's handler silent or failing, a refused
// recipient, a bad address) and the desktop's mail program (a recording helper of the
// Scripts folder, a recording mailto handler and file manager); the caller's file and its
// neighbours untouched; the files sent deleted at quit and a killed run's at the next start.
#include "render/email.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document/apppreferences.h"
#include "app/document/globals.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/smtp/smtp.h"
#include "framework/forms/form.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "platform/urlopen.h"
#include "render/mailsettings.h"
#include "support/smtpserver.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace email_test {
namespace {

// Sends small files through SendFileAsAttachment and its deleting counterpart, and checks what
// reaches the far end. SetUp replaces coach tips, the address launcher and the file revealer with
// lambdas that append to the lists here, and points the Scripts folder at an empty one; TearDown
// restores what was saved. The state a test sets up picks the route: UseSmtp turns SMTP on,
// otherwise a helper in the Scripts folder gets the message, and without one a mailto address is
// opened. Flags and alert answers must be set before Send, and CleanUpTempEmailAttachments plays
// the part of quitting.
std::vector<std::string>& Tips() {
  static std::vector<std::string> tips;
  return tips;
}
std::vector<std::string>& Launched() {
  static std::vector<std::string> launched;
  return launched;
}
std::vector<std::string>& Revealed() {
  static std::vector<std::string> revealed;
  return revealed;
}
// What the launcher and revealer lambdas answer. They capture nothing, so the flags live at file
// scope, and SetUp turns both back on for each test.
bool gLaunchWorks = true, gRevealWorks = true;

// The texts of one call to the script hook, in the order recipients, path, subject, message, name.
struct HookCall {
  std::vector<std::string> texts;
};
std::vector<HookCall>& HookCalls() {
  static std::vector<HookCall> calls;
  return calls;
}
std::string gHookLogs;  // what the script's handler logs; "-" logs nothing

// The bare bytes of the text, with no length byte or terminator: the handle's size is the length.
// The caller disposes of the handle.
Handle TextHandle(const std::string& text) {
  Handle handle = NewHandle(Size(text.size()));
  std::memcpy(*handle, text.data(), text.size());
  return handle;
}

// A Pascal string in a handle: a length byte, then the text. "March statement" gives a byte of 15
// in a handle of 16 bytes. The length has to fit in one byte, so the text may have at most 255
// characters.
Handle SubjectHandle(const std::string& text) {
  Handle handle = NewHandle(Size(text.size() + 1));
  (*handle)[0] = char(text.size());
  std::memcpy(*handle + 1, text.data(), text.size());
  return handle;
}

class Email : public testing::Test {
 protected:
  void SetUp() override {
    // The copy is taken before the reply-to address and the SMTP settings are changed, so TearDown
    // can put all the preferences back in one assignment.
    saved_ = gGlobals.app;
    // Saved before the next line points the global at the test's own folder, which holds no helper
    // until WriteHelper makes one.
    savedScripts_.Specify(&gStandardScriptsFolderSpec);
    gStandardScriptsFolderSpec.Specify(folder_.MakeFolder("Scripts").c_str());
    gFormHooks.displayCoachTipAsync = [](const std::string& text, int16_t) { Tips().push_back(text); };
    platform::SetURLLauncher([](const std::string& address, std::string* error) {
      Launched().push_back(address);
      // The error text is written only when the caller passed somewhere to put it.
      if (!gLaunchWorks && error) *error = "no handler";
      return gLaunchWorks;
    });
    platform::SetFileRevealer([](const std::string& path, std::string* error) {
      Revealed().push_back(path);
      if (!gRevealWorks && error) *error = "no file manager";
      return gRevealWorks;
    });
    Tips().clear();
    Launched().clear();
    Revealed().clear();
    HookCalls().clear();
    gLaunchWorks = gRevealWorks = true;
    platform::HeadlessAlerts::Instance().Reset();
    StdToP("office@example.com", gGlobals.app.replyTo);
  }
  void TearDown() override {
    // Files waiting to be deleted at quit are kept in shared state, so they are cleared while
    // folder_ still exists and before the next test sends anything.
    CleanUpTempEmailAttachments();
    gGlobals.app = saved_;
    gStandardScriptsFolderSpec.Specify(&savedScripts_);
    gFormHooks.displayCoachTipAsync = nullptr;
    gEmailHooks = {};
    platform::SetURLLauncher(nullptr);
    platform::SetFileRevealer(nullptr);
    platform::HeadlessAlerts::Instance().Reset();
  }
  // Tests that leave this out take the desktop route.
  void UseSmtp(const std::string& server) {
    gGlobals.app.useSmtp = true;
    StdToP(server, gGlobals.app.smtp);
  }
  // Sends the file at path (taken over) under name; true when sent.
  bool Send(const std::string& recipients, const std::string& path, const std::string& name,
            const std::string& message = "See attached", bool andDelete = false) {
    Handle to = TextHandle(recipients);
    Handle subject = SubjectHandle("March statement");
    // Allocated here and handed over to the send call, so this function never deletes it.
    auto* file = new CFileSpec;
    file->Specify(path.c_str());
    // An empty name means that the file goes out under its own name, as the script handler test
    // shows with report.pdf.
    Str255 named;
    StdToP(name, named);
    bool sent = andDelete ? SendFileAsAttachmentAndDelete(to, file, subject, named, message)
                          : SendFileAsAttachment(to, file, subject, named, message);
    // The deleting call also clears the caller's pointer, so the file specification cannot be used
    // again by mistake.
    if (andDelete) EXPECT_EQ(file, nullptr);
    // The recipients and subject stay the caller's property and are freed after the call, whether
    // or not it succeeded.
    DisposeHandle(to);
    DisposeHandle(subject);
    return sent;
  }
  std::vector<platform::AlertSpec> Alerts() { return platform::HeadlessAlerts::Instance().Shown(); }

  TempFolder folder_{"email"};
  tAppData saved_;
  CFileSpec savedScripts_;
};

TEST_F(Email, SmtpSendsTheFileUnderItsNameFromTheReplyToAddress) {
  SmtpTestServer server({.offerAuth = false});
  UseSmtp(server.Address());
  // The name on disk differs from the name given to Send, so the checks below can tell which of
  // them the recipient sees.
  std::string report = folder_.MakeFile("qs-report-1234.pdf", "%PDF-1.4 report bytes");
  ASSERT_TRUE(Send("Ann <ann@example.com>", report, "Statement March.pdf", "Dear Ann,\rPlease find it.", true));
  // The server's copy of the message is read only after it has finished.
  server.Wait();
  std::string headers;
  std::vector<MimePart> parts = SplitMime(server.message, &headers);
  // The text comes first and the file second. The lone carriage return in the text above must
  // arrive as CR LF, the line ending of mail.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(HeaderOf(headers, "From"), "office@example.com");
  EXPECT_EQ(HeaderOf(headers, "Subject"), "March statement");
  EXPECT_EQ(parts[0].body, "Dear Ann,\r\nPlease find it.");
  EXPECT_EQ(parts[1].body, "%PDF-1.4 report bytes");
  EXPECT_NE(HeaderOf(parts[1].headers, "Content-Disposition").find("filename=\"Statement March.pdf\""), std::string::npos);
  EXPECT_EQ(Tips(), (std::vector<std::string>{"Message sent to Ann <ann@example.com>"}));
  // The caller's file is kept until quit, under its own name.
  EXPECT_TRUE(std::filesystem::exists(report));
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("Statement March.pdf")));
  // Only this call deletes the file: the deleting variant just marks it, so that it is still there
  // after the send.
  CleanUpTempEmailAttachments();
  EXPECT_FALSE(std::filesystem::exists(report));
}

TEST_F(Email, AScriptsOwnHandlerIsReadBackFromTheLog) {
  // No test server is started here: the hook below takes the message instead.
  UseSmtp("127.0.0.1:1");
  gEmailHooks.scriptSendSMTPMail = [](const std::string& recipients, const std::string& path,
                                      const std::string& subject, const std::string& message,
                                      const std::string& name) {
    HookCalls().push_back({{recipients, path, subject, message, name}});
    // The hook returns true even when it logs an error, so the outcome has to come from the logged
    // text. Printing through %s keeps a percent sign in that text from being read as a format.
    if (gHookLogs != "-") ConsoleOutput("%s", gHookLogs.c_str());
    return true;
  };
  std::string report = folder_.MakeFile("report.pdf");
  // A logged success gives a tip, and a silent handler counts as sent but gives none. A logged
  // error raises an alert, where button 0 goes on and makes Send answer true, while button 1 makes
  // it false.
  struct Case {
    const char* logs;
    int answer;  // the alert's button from 0, -1 for none expected
    bool sent;
    bool tip;
  } cases[] = {
      {"[INFO] Email was sent successfully", -1, true, true},
      {"-", -1, true, false},
      {"[ERROR] 554 relay refused", 0, true, false},  // Continue
      {"[ERROR] 554 relay refused", 1, false, false},  // Stop
  };
  for (const Case& c : cases) {
    gHookLogs = c.logs;
    Tips().clear();
    platform::HeadlessAlerts::Instance().Reset();
    // An answer is queued only for the cases that expect an alert; the count checked below shows
    // whether one appeared.
    if (c.answer >= 0) platform::HeadlessAlerts::Instance().QueueAnswer(c.answer);
    EXPECT_EQ(Send("ann@example.com", report, ""), c.sent) << c.logs;
    EXPECT_EQ(Tips().size(), c.tip ? 1u : 0u) << c.logs;
    ASSERT_EQ(Alerts().size(), c.answer >= 0 ? 1u : 0u) << c.logs;
    if (c.answer >= 0) {
      EXPECT_EQ(Alerts()[0].messageText, "Could not send the email");
      EXPECT_NE(Alerts()[0].informativeText.find("554 relay refused"), std::string::npos);
    }
  }
  ASSERT_FALSE(HookCalls().empty());
  // The calls are not cleared between cases, so entry 0 is the first one. The name passed in was
  // empty, and the handler still gets report.pdf.
  EXPECT_EQ(HookCalls()[0].texts,
            (std::vector<std::string>{"ann@example.com", report, "March statement", "See attached", "report.pdf"}));
}

TEST_F(Email, ARefusedOrBadRecipientIsNamedInTheAlert) {
  // Of the two recipients only the one at gone@ is refused. The 550 reply must show in the alert,
  // and Stop makes the whole send answer false.
  SmtpTestServer server({.refuseRecipient = "gone@"});
  UseSmtp(server.Address());
  std::string report = folder_.MakeFile("report.pdf");
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // Stop
  EXPECT_FALSE(Send("ann@example.com; gone@example.com", report, ""));
  server.Wait();
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].informativeText.find("550"), std::string::npos) << Alerts()[0].informativeText;

  // Shown adds up over a test, so it is emptied before the second half. There the alert must quote
  // the address that has no @ sign, not a server's reply.
  platform::HeadlessAlerts::Instance().Reset();
  platform::HeadlessAlerts::Instance().QueueAnswer(1);
  EXPECT_FALSE(Send("ann@example.com, ann at example.com", report, ""));
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].informativeText.find("\"ann at example.com\""), std::string::npos);
  EXPECT_TRUE(Tips().empty());
}

// A helper that writes each argument on a line of its own to args.txt and says so.
std::string WriteHelper(const TempFolder& folder, const std::string& body) {
  std::string helper = folder.MakeFile("Scripts/mail_client_helper", "#!/bin/sh\n" + body);
  // The helper is started as a program, so its owner needs the right to execute it.
  chmod(helper.c_str(), 0700);
  return helper;
}

TEST_F(Email, TheMailHelperGetsTheNamedCopyAndTheTextsAsArguments) {
  // The quoted argument list keeps each argument whole, and printf repeats its format for each,
  // giving one line per argument. What the helper echoes to its output becomes the coach tip,
  // final newline included.
  WriteHelper(folder_, "printf '%s\\n' \"$@\" > \"" + folder_.Path("args.txt") + "\"\necho 'Message made in Mail'\n");
  std::string report = folder_.MakeFile("out/report.pdf", "report");
  // A file already has the wanted name beside the report, so renaming or copying in place would
  // overwrite it; the copy has to go elsewhere.
  std::string kept = folder_.MakeFile("out/Statement.pdf", "an older statement");
  // The quotes, the ampersand and $HOME must reach the helper unchanged, which would fail if a
  // shell interpreted the message on the way.
  ASSERT_TRUE(Send("Ann <ann@example.com>, bo@example.org", report, "Statement.pdf", "It's 'quoted' & $HOME"));
  std::string args = ReadWholeFile(folder_.Path("args.txt"));
  // The first argument is the path of the named copy. It is not known beforehand, so it is cut
  // from the first line and the other three arguments are compared after it.
  std::string copy = args.substr(0, args.find('\n'));
  EXPECT_EQ(args, copy + "\nAnn <ann@example.com>, bo@example.org\nMarch statement\nIt's 'quoted' & $HOME\n");
  EXPECT_EQ(std::filesystem::path(copy).filename(), "Statement.pdf");
  EXPECT_NE(copy, kept);
  EXPECT_EQ(ReadWholeFile(copy), "report");
  // Neither the caller's file nor the file of the same name beside it is touched.
  EXPECT_EQ(ReadWholeFile(report), "report");
  EXPECT_EQ(ReadWholeFile(kept), "an older statement");
  EXPECT_EQ(Tips(), (std::vector<std::string>{"Message made in Mail\n"}));
  CleanUpTempEmailAttachments();
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_TRUE(std::filesystem::exists(report));

  // Replaces the helper with one that ends with status 3: a nonzero exit makes Send answer false,
  // whatever was printed.
  WriteHelper(folder_, "echo 'no mail account' ; exit 3\n");
  EXPECT_FALSE(Send("ann@example.com", report, ""));
}

TEST_F(Email, WithoutAHelperAMailtoAddressOpensAndTheFileIsShown) {
  std::string report = folder_.MakeFile("report.pdf", "report");
  ASSERT_TRUE(Send("Ann <ann@example.com>; bo+x@example.org", report, "",
                   "Line 1\rLine 2 & more"));
  ASSERT_EQ(Launched().size(), 1u);
  // Display names are dropped and the semicolon becomes a comma. The plus sign turns into %2B and
  // the ampersand into %26, so that it does not start a new field, and a carriage return turns
  // into %0D%0A.
  EXPECT_EQ(Launched()[0],
            "mailto:ann@example.com,bo%2Bx@example.org?subject=March%20statement&body=Line%201%0D%0ALine%202%20%26%20more");
  // No other name was asked for, so the file shown is the caller's own and not a copy.
  EXPECT_EQ(Revealed(), (std::vector<std::string>{report}));
  ASSERT_EQ(Tips().size(), 1u);
  EXPECT_NE(Tips()[0].find("report.pdf"), std::string::npos);

  // Each row breaks one step: the launcher, the file manager, or an address with nothing after the
  // @ sign. Any one of them must make Send answer false.
  struct Failure {
    const char* recipients;
    bool launch, reveal;
  } failures[] = {{"ann@example.com", false, true}, {"ann@example.com", true, false}, {"ann@", true, true}};
  for (const Failure& f : failures) {
    gLaunchWorks = f.launch;
    gRevealWorks = f.reveal;
    EXPECT_FALSE(Send(f.recipients, folder_.MakeFile("again.pdf"), "")) << f.recipients << f.launch << f.reveal;
  }
}

// The desktop's own road: GIO starts the handler a desktop entry names for mailto:, here
// one that makes a folder named after the address it was given.
TEST_F(Email, TheMailtoAddressReachesTheDesktopsHandler) {
  std::string report = folder_.MakeFile("report.pdf", "report");
  std::string root = folder_.MakeFolder("xdg");
  // The block runs in a child process, so its environment changes and launcher end with it. Status
  // 3 means the send failed. Status 4 means the folder did not appear within 100 waits of 50 ms,
  // about 5 seconds, or the wrong file was shown.
  EXPECT_EXIT(
      {
        folder_.MakeFile("xdg/data/applications/qs-test-mail.desktop",
                         "[Desktop Entry]\nType=Application\nName=Test mail\nExec=/bin/mkdir -p " + root +
                             "/opened/%u\nMimeType=x-scheme-handler/mailto;\n");
        folder_.MakeFile("xdg/config/mimeapps.list",
                         "[Default Applications]\nx-scheme-handler/mailto=qs-test-mail.desktop\n");
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root + "/config").c_str(), 1);
        platform::SetURLLauncher(nullptr);  // GIO
        if (!Send("Ann <ann@example.com>", report, "", "Hi")) std::_Exit(3);
        std::string opened = root + "/opened/mailto:ann@example.com?subject=March%20statement&body=Hi";
        for (int i = 0; i < 100 && !std::filesystem::exists(opened); ++i) usleep(50'000);
        std::_Exit(std::filesystem::exists(opened) && Revealed() == std::vector<std::string>{report} ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(Email, ThreeSentFilesGoAtQuitAndAKilledRunsAtTheNextStart) {
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    files.push_back(folder_.MakeFile("sent" + std::to_string(i) + ".pdf"));
    ASSERT_TRUE(Send("ann@example.com", files.back(), "", "", true));
  }
  // All three are still there, so a later send does not delete the file of an earlier one.
  for (const std::string& file : files) EXPECT_TRUE(std::filesystem::exists(file));
  CleanUpTempEmailAttachments();
  for (const std::string& file : files) EXPECT_FALSE(std::filesystem::exists(file));

  std::string temp;
  ASSERT_EQ(UserTemporaryFolderPath(temp), 0);
  // A child that exits at once and is then waited for leaves a process number that belonged to a
  // real process but is no longer running.
  pid_t gone = fork();
  // Leaves without running the exit handlers or flushing the output buffers copied from the test
  // process.
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  std::string dead = temp + "/mail-attachments." + std::to_string(gone);
  // Process 1 runs for as long as the system does, so a folder bearing its number must be left
  // alone.
  std::string alive = temp + "/mail-attachments.1";
  // The inner folder makes sure that the leftovers are removed with their contents and not only
  // when empty.
  std::filesystem::create_directories(dead + "/send-x");
  std::filesystem::create_directories(alive);
  RemoveLeftoverEmailAttachments();
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(alive));
  // This one lies in the user's temporary folder, not in folder_, and the call above keeps it, so
  // the test removes it itself.
  std::filesystem::remove_all(alive);
}

TEST_F(Email, ThePreferencesTestMessageGoesOutWithItsEnclosure) {
  SmtpTestServer server({.offerAuth = false});
  UseSmtp(server.Address());
  InstallEmailHooks();
  // Stops the test before the hook is called below if installing did not set it.
  ASSERT_NE(gAppPrefsHooks.sendTestMessage, nullptr);
  EXPECT_EQ(gAppPrefsHooks.getReplyTo(), "");  // no document: no user's own address
  gAppPrefsHooks.sendTestMessage("ann@example.com", "Test Email from Quillstack", "An Enclosure.txt", "Testing");
  server.Wait();
  std::string headers;
  std::vector<MimePart> parts = SplitMime(server.message, &headers);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(HeaderOf(headers, "Subject"), "Test Email from Quillstack");
  EXPECT_NE(HeaderOf(parts[1].headers, "Content-Disposition").find("\"An Enclosure.txt\""), std::string::npos);
  EXPECT_EQ(parts[1].body, "Testing");
  // TearDown resets gEmailHooks but not these two, so they are cleared here for the tests that
  // follow.
  gAppPrefsHooks = {};
  gSendFileAsAttachmentAndDelete = nullptr;
}

}  // namespace
}  // namespace email_test
}  // namespace qs_test
