// The open document against what a second quillstack process asks of the instance running
// it, on a real X server and session bus: the open document named again only comes forward;
// another document takes its place with a navigator of its own; --new, --save and --command
// run in the instance and say how they went; Revert without a journal asks first; a backup
// never takes the open document's name.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "gui/app/program_fixture.h"

namespace {

using namespace qs_program;
using testing::HasSubstr;

class OpenDocumentInstance : public QuillstackProgram {
 protected:
  // A new document, closed, then the program running with it open: no journal and no
  // backup question at close, so that only the questions under test come up.
  void StartWith(const std::string& name) {
    document_ = home_ + "/" + name + ".quillstack";
    ASSERT_EQ(Run({"--no-gui", "--new", document_, "--close"}), 0);
    const std::string folder = home_ + "/config/quillstack";
    g_mkdir_with_parents(folder.c_str(), 0700);
    ASSERT_TRUE(g_file_set_contents(PreferencesFile().c_str(),
                                    "[Preferences]\nsuppressBlobPrefs=true\nuseSessionFile=false\nbackupAuto=false\nbackupPeriodicity=7\n", -1, nullptr));
    instance_ = Start({document_});
    ASSERT_FALSE(WaitForWindow(("^" + name).c_str()).empty()) << "no navigator";
    ASSERT_TRUE(SpinUntil([&] { return Opened(document_) == 1; }, kLoadedSeconds)) << "not opened:\n" << LogText();
  }

  int Opened(const std::string& path) const { return CountIn(LogFile(), "opened document: " + path); }

  // The instance's untitled window (an alert), once there is one.
  std::string Alert() { return WaitForWindow("^$"); }

  void Shoot(const std::string& window, const char* name) {
    qs_gui::SpinFor(0.3);
    int x = 0, y = 0, width = 0, height = 0;
    if (WindowGeometry(window, x, y, width, height)) ScreenshotOf(name, x, y, width, height);
  }

  // A window found a moment ago may have gone meanwhile (a question answered): no key then.
  void Press(const std::string& window, const char* key) {
    if (RunProgram({"xdotool", "windowfocus", "--sync", window}) == 0) {
      EXPECT_EQ(RunProgram({"xdotool", "key", key}), 0);
    }
  }

  // Answers "Don't back up" (Ctrl+D) to the backup question a close may ask, until the
  // program asking ends; the first question is shot as it stands.
  void DeclineBackupsUntilEnded(Program& asking, const char* screenshot = nullptr) {
    const gint64 end = g_get_monotonic_time() + gint64(kLoadedSeconds * 1e6);
    while (!asking.Ended() && g_get_monotonic_time() < end) {
      std::string alert = ShownWindow("^$");
      if (alert.empty()) {
        SpinUntil([&] { return asking.Ended(); }, 0.5);
        continue;
      }
      if (screenshot) Shoot(alert, screenshot);
      screenshot = nullptr;
      Press(alert, "ctrl+d");
      // The same question is not answered twice: the key would reach the window under it.
      SpinUntil([&] { return asking.Ended() || Gone(alert, 0); }, kLoadedSeconds);
    }
  }

  void QuitFromOutside() {
    auto quit = Start({"--quit"});
    DeclineBackupsUntilEnded(*quit);
    EXPECT_EQ(quit->Wait(), 0);
    EXPECT_EQ(instance_->Wait(), 0);
  }

  std::string document_;
  std::unique_ptr<Program> instance_;
};

TEST_F(OpenDocumentInstance, TheOpenDocumentNamedAgainOnlyComesForward) {
  ASSERT_NO_FATAL_FAILURE(StartWith("Ledger"));
  // A reopen would make a new working copy (dropping this one) and a save would write the
  // document; the process handing a file over starts a log of its own, so the files tell.
  const std::string log = LogText();
  const size_t at = log.find("working file at: ");
  ASSERT_NE(at, std::string::npos);
  const std::string working = log.substr(at + 17, log.find('\n', at) - at - 17);
  const std::string saved = FileText(document_);
  EXPECT_EQ(Run({document_}), 0);
  // Through a link too: the same file under another name.
  const std::string link = home_ + "/Link.quillstack";
  ASSERT_EQ(symlink(document_.c_str(), link.c_str()), 0);
  EXPECT_EQ(Run({link}), 0);
  std::string out;
  EXPECT_EQ(Run({"--eval", "1+1"}, &out), 0);
  qs_gui::SpinFor(1.5);
  EXPECT_TRUE(g_file_test(working.c_str(), G_FILE_TEST_EXISTS)) << "reopened: " << working;
  EXPECT_EQ(FileText(document_), saved) << "saved";
  EXPECT_TRUE(ShownWindow("^$").empty()) << "a question came up";
  std::string navigator = WaitForWindow("^Ledger");
  EXPECT_FALSE(navigator.empty());
  Shoot(navigator, "quillstack-same-document-forward");
  QuitFromOutside();
}

TEST_F(OpenDocumentInstance, AnotherDocumentGetsANavigatorOfItsOwn) {
  ASSERT_NO_FATAL_FAILURE(StartWith("First"));
  const std::string second = home_ + "/Second.quillstack";
  ASSERT_EQ(Run({"--no-gui", "--new", second, "--close"}), 0);
  EXPECT_EQ(Run({second}), 0);
  // The first document closes as File > Close closes it: a backup may be offered.
  std::string navigator;
  const gint64 end = g_get_monotonic_time() + gint64(kLoadedSeconds * 1e6);
  while (navigator.empty() && g_get_monotonic_time() < end) {
    if (std::string alert = ShownWindow("^$"); !alert.empty()) {
      Press(alert, "ctrl+d");
      SpinUntil([&] { return Gone(alert, 0); }, kLoadedSeconds);
    }
    SpinUntil([&] { return !(navigator = ShownWindow("^Second")).empty(); }, 1);
  }
  ASSERT_FALSE(navigator.empty()) << "the navigator does not name the new document";
  EXPECT_TRUE(ShownWindow("^First").empty()) << "the first document's navigator is still up";
  Shoot(navigator, "quillstack-second-document-navigator");
  QuitFromOutside();
}

TEST_F(OpenDocumentInstance, NewSaveAndCommandRunInTheRunningInstance) {
  ASSERT_NO_FATAL_FAILURE(StartWith("Shop"));
  struct Case {
    std::vector<std::string> words;
    int status;
    const char* printed;  // on stdout when it succeeds, on stderr when it fails
  };
  const std::vector<Case> cases = {
      {{"--save"}, 0, "saved"},
      {{"--command", "99999"}, 1, "601: command 99999 is not available"},
      {{"--command", "abc"}, 1, "601: command abc is not available"},
      {{"--command", "7"}, 1, "601: command 7 is not available"},  // Revert: nothing unsaved
      {{"--save", "--eval", "1+1"}, 0, "saved\n2"},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(Run(c.words, &out, &err), c.status) << c.words[0] << "\n" << err;
    EXPECT_THAT(c.status == 0 ? out : err, HasSubstr(c.printed)) << c.words[0];
  }
  EXPECT_TRUE(Contains(LogFile(), "saved document: " + document_)) << LogText();
  // A new document takes the open one's place (which may offer a backup as it closes).
  const std::string made = home_ + "/Made.quillstack";
  auto make = Start({"--new", made});
  DeclineBackupsUntilEnded(*make);
  EXPECT_EQ(make->Wait(), 0);
  EXPECT_FALSE(WaitForWindow("^Made").empty()) << LogText();
  EXPECT_TRUE(g_file_test(made.c_str(), G_FILE_TEST_EXISTS));
  // A file already there is refused, and says so.
  std::string out, err;
  EXPECT_EQ(Run({"--new", made}, &out, &err), 1);
  EXPECT_THAT(err, HasSubstr("601: the document"));
  QuitFromOutside();
}

// With the session journal off there is no point to roll back to: Revert would discard
// every change since the save, so it asks, and Cancel keeps the change.
TEST_F(OpenDocumentInstance, RevertWithoutAJournalAsksAndCancelKeepsTheChange) {
  ASSERT_NO_FATAL_FAILURE(StartWith("Revert"));
  const std::string navigator = WaitForWindow("^Revert");
  ASSERT_NO_FATAL_FAILURE(TypeNextInvoiceNumber(navigator, "INV7000000", false));
  // File > Revert, under Save a Copy As...
  const std::string question = ChooseFromMenu(navigator, 100, 190, 239, "^$", "quillstack-revert-menu");
  ASSERT_FALSE(question.empty()) << "no question\n" << LogText();
  Shoot(question, "quillstack-revert-question");
  Press(question, "Escape");
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^$").empty(); }, kLoadedSeconds));
  EXPECT_EQ(Run({"--save"}), 0);
  QuitFromOutside();
  std::string number;
  ASSERT_TRUE(NextInvoiceNumber(document_, number));
  EXPECT_EQ(number, "INV7000000");
}

// File > Backup... with the document's own name: the panel may offer to replace the file,
// the backup still refuses, and the document stays as it was.
TEST_F(OpenDocumentInstance, ABackupNamedAsTheOpenDocumentIsRefused) {
  ASSERT_NO_FATAL_FAILURE(StartWith("Kept"));
  const std::string saved = FileText(document_);
  auto backup = Start({"--command", "66"});
  const std::string panel = WaitForWindow("^Please name the file");
  ASSERT_FALSE(panel.empty()) << "no backup panel\n" << LogText();
  Press(panel, "ctrl+a");
  EXPECT_EQ(RunProgram({"xdotool", "type", "--delay", "20", document_}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  // GTK's own "Replace?" first (answered yes), then the refusal.
  std::string refusal;
  for (int round = 0; round < 3 && refusal.empty(); ++round) {
    std::string alert = Alert();
    if (alert.empty()) break;
    qs_gui::SpinFor(0.3);
    if (CountIn(LogFile(), "does not replace it") > 0) {
      refusal = alert;
      break;
    }
    Press(alert, "alt+r");
    SpinUntil([&] { return CountIn(LogFile(), "does not replace it") > 0; }, 3);
  }
  ASSERT_FALSE(refusal.empty()) << "not refused\n" << LogText();
  Shoot(refusal, "quillstack-backup-over-document");
  Press(refusal, "Return");
  backup->Wait();
  EXPECT_EQ(FileText(document_), saved);
  EXPECT_TRUE(Contains(LogFile(), "Kept.quillstack is open here: the backup does not replace it")) << LogText();
  QuitFromOutside();
}

}  // namespace
