// What comes from outside while the running instance asks the user something: a file a
// second copy hands over, SIGTERM, another copy's --close or --quit. Each waits until the
// question is answered and then runs in turn: the question stays answerable, the document it
// is about is the one that closes, the changes of a crashed session are restored, and the
// program ends in order. Copies that hand over leave the running instance's log alone.
#include <gmock/gmock.h>
#include <signal.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/newdocument.h"
#include "app/document/sessionstate.h"
#include "foundation/core/alerts.h"
#include "gui/app/running_instance.h"
#include "helpers/lifecycle_script.h"
#include "schema/schema.h"

namespace {

using namespace qs_program;
using testing::MatchesRegex;

class Reentry : public RunningInstance {
 protected:
  void SetUp() override {
    RunningInstance::SetUp();
    other_ = home_ + "/Events Other.quillstack";
    ASSERT_EQ(Run({"--no-gui", "--new", other_, "--close"}), 0);
  }

  // No backup question at a close or the quit: only the question under test is asked.
  void NoBackupQuestions() {
    g_mkdir_with_parents((home_ + "/config/quillstack").c_str(), 0700);
    ASSERT_TRUE(g_file_set_contents(
        PreferencesFile().c_str(),
        "[Preferences]\nsuppressBlobPrefs=true\nbackupAuto=false\nbackupPeriodicity=7\n", -1,
        nullptr));
  }

  int LogFiles() const {
    int count = 0;
    if (GDir* folder = g_dir_open((home_ + "/state/quillstack/Logs").c_str(), 0, nullptr)) {
      while (g_dir_read_name(folder)) ++count;
      g_dir_close(folder);
    }
    return count;
  }
  int OtherOpened() const { return CountIn(LogFile(), "opened document: " + other_); }
  int Closed() const { return CountIn(LogFile(), "closed document"); }

  // The question is still up a while after the request came, and nothing ran under it.
  void QuestionStaysUp(const std::string& question) {
    qs_gui::SpinFor(1.0);
    bool shown = false;
    for (const std::string& window : InstanceWindows()) shown = shown || window == question;
    EXPECT_TRUE(shown) << "the question went: " << WindowNames();
    EXPECT_EQ(OtherOpened(), 0) << LogText();
    EXPECT_FALSE(instance_->Ended());
  }

  void RestoreWithAHandOver(bool handedOver);

  std::string other_;
};

// The document of a session that was killed after two changes, handed to the running program
// (or named on its command line): the restore question comes up as it opens, and the other
// document handed over meanwhile waits for the answer.
TEST_F(Reentry, AFileHandedOverWhileTheRestoreQuestionIsUpWaitsForTheAnswer) {
  for (bool handedOver : {true, false}) {
    SCOPED_TRACE(handedOver ? "handed over" : "on the command line");
    ASSERT_NO_FATAL_FAILURE(RestoreWithAHandOver(handedOver));
  }
}

void Reentry::RestoreWithAHandOver(bool handedOver) {
  NoBackupQuestions();
  document_ = home_ + "/Events.quillstack";
  std::string out;
  ASSERT_EQ(RunProgram({QS_LIFECYCLECRASH_HELPER, document_, "2", "0", "op:2"}, &out, nullptr,
                       environment_),
            -1);  // killed
  ASSERT_EQ(out, "1\n2\n");
  std::unique_ptr<Program> handing;
  if (handedOver) {
    instance_ = Start();
    ASSERT_FALSE(MainWindow(false).empty()) << WindowNames();
    handing = Start({document_});
  } else {
    instance_ = Start({document_});
  }
  std::string question = OtherWindow();
  ASSERT_FALSE(question.empty()) << "no restore question: " << WindowNames() << "\n" << LogText();
  EXPECT_EQ(Run({other_}), 0);
  QuestionStaysUp(question);
  EXPECT_EQ(Opened(), 0) << LogText();
  EXPECT_EQ(Closed(), 0) << LogText();

  Answer("Return", "quillstack-restore-question");  // Restore
  EXPECT_TRUE(SpinUntil([&] { return Opened() == 1 && OtherOpened() == 1; }, kLoadedSeconds)) << LogText();
  EXPECT_EQ(Closed(), 1) << LogText();
  EXPECT_TRUE(SpinUntil([&] { return !MainWindow(true).empty(); }, kLoadedSeconds)) << WindowNames();
  EXPECT_EQ(Run({"--quit"}), 0);
  EXPECT_EQ(instance_->Wait(), 0);
  if (handing) {
    EXPECT_EQ(handing->Wait(), 0);
  }

  // The restored changes were saved with the document: both renames and both accounts of
  // the killed session are in it (beside what the program's own start-up adds).
  gNoGUI = true;
  ischema(gSchema8);
  InstallSessionHooks();
  gGlobals.app.useSessionFile = true;
  ASSERT_EQ(OpenDocumentFile(document_), noErr);
  const qs_test::LifecycleState found = qs_test::LifecycleTake();
  EXPECT_EQ(found.name, qs_test::LifecycleName(2));
  for (const auto& account : qs_test::LifecycleExpected(2).accounts)
    EXPECT_EQ(found.accounts.count(account), 1u) << qs_test::Describe(found);
  EXPECT_EQ(CloseOpenDocument(), noErr);
  // The next round starts afresh.
  RunProgram({"rm", "-rf", home_ + "/state", document_});
  ClearGlobals();
}

// SIGTERM while the quit asks about a backup: the program goes on asking, and quits once
// the question is answered.
TEST_F(Reentry, SigtermDuringTheQuitsBackupQuestionWaitsForTheAnswer) {
  ASSERT_NO_FATAL_FAILURE(StartWithDocument());
  auto quit = Start({"--quit"});
  std::string question = OtherWindow();
  ASSERT_FALSE(question.empty()) << "no backup question: " << WindowNames();
  instance_->Signal(SIGTERM);
  QuestionStaysUp(question);
  EXPECT_EQ(Closed(), 0) << LogText();

  DeclineBackup("quillstack-quit-question-after-sigterm");
  EXPECT_EQ(quit->Wait(), 0);
  EXPECT_EQ(instance_->Wait(), 0);
  EXPECT_EQ(Closed(), 1) << LogText();
}

// Another document handed over while --close asks about a backup: the document asked about
// closes, the close reports success, and then the handed-over document opens and stays open.
TEST_F(Reentry, AFileHandedOverDuringTheClosesQuestionOpensAfterTheClose) {
  ASSERT_NO_FATAL_FAILURE(StartWithDocument());
  auto close = Start({"--close"});
  std::string question = OtherWindow();
  ASSERT_FALSE(question.empty()) << "no backup question: " << WindowNames();
  EXPECT_EQ(Run({other_}), 0);
  QuestionStaysUp(question);
  EXPECT_EQ(Closed(), 0) << LogText();

  DeclineBackup("quillstack-close-question-after-hand-over");
  EXPECT_EQ(close->Wait(), 0);
  EXPECT_TRUE(SpinUntil([&] { return OtherOpened() == 1; }, kLoadedSeconds)) << LogText();
  EXPECT_EQ(Closed(), 1) << LogText();
  // The document open now is the one handed over.
  std::string out;
  EXPECT_EQ(Run({"--period", "1/1/2024"}, &out), 0);
  EXPECT_THAT(out, MatchesRegex("-?[0-9]+\n"));
  EXPECT_TRUE(SpinUntil([&] { return !MainWindow(true).empty(); }, kLoadedSeconds)) << WindowNames();
  QuitFromOutside();
  EXPECT_EQ(Closed(), 2) << LogText();
}

// Copies that hand over a document or an event end without touching the log of the instance
// running: its first line is still there after more hand-overs than logs are kept.
TEST_F(Reentry, HandOversLeaveTheRunningInstancesLogAlone) {
  NoBackupQuestions();
  ASSERT_NO_FATAL_FAILURE(StartWithDocument());
  const std::string before = LogText();
  const std::string first = before.substr(0, before.find('\n'));
  ASSERT_FALSE(first.empty());
  const int logs = LogFiles();
  for (int n = 0; n < 8; ++n) EXPECT_EQ(Run({document_}), 0);
  for (int n = 0; n < 2; ++n) EXPECT_EQ(Run({"--eval", "1+1"}), 0);
  qs_gui::SpinFor(0.5);
  EXPECT_EQ(LogText().rfind(first, 0), 0u) << LogText();
  EXPECT_EQ(LogFiles(), logs);
  EXPECT_EQ(Run({"--quit"}), 0);
  EXPECT_EQ(instance_->Wait(), 0);
}

}  // namespace
