// Opening a document file through the shell's real open road: the journal of a session
// that ended without a save (asked about with windows, replayed without), the rebuild of
// the indexes the document asks for or the user holds Command and Option for, and the
// file-server warning.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/shell/alertchore.h"
#include "app/document/document.h"
#include "app/document/filelocation.h"
#include "app/document/restorequestion.h"
#include "app/document/startup.h"
#include "app/app_fixture.h"
#include "database/journalwindows.h"
#include "foundation/core/alerts.h"
#include "helpers/lifecycle_script.h"
#include "app/lifecycle_runner.h"
#include "platform/alert.h"
#include "platform/cursor.h"
#include "platform/events.h"
#include "platform/files.h"

namespace openfile_test {
namespace {

using qs_test::AppFixture;
using Step = HeadlessJournalWindows::Step;

// Opens documents through OpenDocumentFile on real files, with headless windows and alerts giving
// the user's answers. The fixture's hooks append startup and lifecycle events to this one list,
// which the tests search for how often and in what order things happened. Interrupted uses a
// helper program to leave a saved file with an unsaved session's journal beside it. Answers and
// gNoGUI have to be set before the opening they are meant for, and TearDown puts the shared hooks,
// flags and backends back.
std::vector<std::string> gEvents;

// A file that cannot be opened gives an empty string, not an error.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs each test with the session journal switched on, whatever the setting was, and gives the old
// setting back afterwards.
class OpenFile : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    gEvents.clear();
    journalled = gGlobals.app.useSessionFile;
    gGlobals.app.useSessionFile = true;
    HeadlessJournalWindows::Instance().Reset();
    // The prefix keeps logged events apart from lifecycle points in the same list: "log sess" is a
    // log entry, "reindexed" a point reached.
    gStartupHooks.log = [](const char* event) { gEvents.push_back(std::string("log ") + event); };
    gStartupHooks.createRecurringTrans = [] {
      gEvents.push_back("recurring");
      return int32_t(0);
    };
    gDocumentLifecyclePoint = [](const char* where) { gEvents.push_back(where); };
  }
  void TearDown() override {
    // A test may end with its document open, as the index test does, or stop early at a failed
    // assertion, so it is closed here while the hooks are still in place.
    if (gIFS != nullptr) CloseOpenDocument();
    gNoGUI = false;
    gStartupHooks = StartupHooks();
    gDocumentLifecyclePoint = nullptr;
    platform::HeadlessCursors::Instance().SetModifierFlags(0);
    platform::HeadlessAlerts::Instance().Reset();
    // Takes out the program's own restore question, which one test installs in place of the
    // headless windows.
    SetJournalWindowBackend(nullptr);
    HeadlessJournalWindows::Instance().Reset();
    gGlobals.app.useSessionFile = journalled;
    AppFixture::TearDown();
  }

  // A document saved with no changes, then a session of two changes that ended without a
  // save: the file as last saved and the journal beside it.
  void Interrupted() {
    // Every case calls this again in the same folder, so what the last one left is removed first;
    // an old journal would upset the count of one below.
    std::error_code ignored;
    for (const auto& item : std::filesystem::directory_iterator(folder.Root(), ignored))
      std::filesystem::remove_all(item.path(), ignored);
    ASSERT_EQ(qs_test::RunHelper(DocumentPath(), 0, 0, "none").status, 0);
    // The first run makes no changes and has to end normally. This one is stopped after its second
    // change, so only the number of completed changes is checked, not its exit status.
    qs_test::HelperRun run = qs_test::RunHelper(DocumentPath(), 2, 0, "op:2");
    ASSERT_EQ(run.completed, 2);
    ASSERT_EQ(Journals(), 1u);
  }

  // Looks only at the folder itself, not at folders inside it, and counts by the extension
  // ".sess".
  size_t Journals() const {
    size_t count = 0;
    std::error_code ignored;
    for (const auto& item : std::filesystem::directory_iterator(folder.Root(), ignored))
      if (item.path().extension() == ".sess") ++count;
    return count;
  }

  bool journalled = false;
};

TEST_F(OpenFile, TheJournalOfAnUnfinishedSessionIsAskedAboutOnlyWithWindows) {
  struct Case {
    const char* what;
    bool noGUI;
    std::vector<Step> answer;
    OSErr opened;
    int windows;  // restore windows shown
    int operations;
  } cases[] = {
      {"without windows", true, {}, noErr, 0, 2},
      {"restored", false, {{Step::kHit, CSessionForm::kRestoreItem, {}}}, noErr, 1, 2},
      {"discarded", false, {{Step::kHit, CSessionForm::kDiscardItem, {}}}, noErr, 1, 0},
      {"left", false, {{Step::kClose, 0, {}}}, kDocumentJournalLeftErr, 1, 0},
  };
  for (const Case& c : cases) {
    Interrupted();
    // Read before the opening, so that a later comparison shows whether the opening wrote to the
    // file.
    const std::string saved = FileBytes(DocumentPath());
    gNoGUI = c.noGUI;
    gEvents.clear();
    HeadlessJournalWindows::Instance().Reset();
    // No answer is queued for the case without windows, since no question is shown there to use it
    // up.
    if (!c.answer.empty()) HeadlessJournalWindows::Instance().QueueRestore(c.answer);
    ASSERT_EQ(OpenDocumentFile(DocumentPath()), c.opened) << c.what;
    EXPECT_EQ(int(HeadlessJournalWindows::Instance().ShownWindows().size()), c.windows) << c.what;
    if (c.opened != noErr) {
      // Nothing opened, nothing written: the journal waits for the next opening.
      EXPECT_FALSE(DocumentIsOpenHere()) << c.what;
      EXPECT_EQ(FileBytes(DocumentPath()), saved) << c.what;
      EXPECT_EQ(Journals(), 1u) << c.what;
      // Opening again without windows replays the journal that was left. Both changes coming back
      // proves that the refused opening did not damage it.
      gNoGUI = true;
      ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr) << c.what;
      EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(2)) << c.what;
      ASSERT_EQ(CloseOpenDocument(), noErr);
      continue;
    }
    EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(c.operations))
        << c.what << ": " << qs_test::Describe(qs_test::LifecycleTake());
    // The recurring pass runs once whatever became of the journal; a replayed session is
    // saved at once and logged first, so that the pass starts from the restored books.
    EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "recurring"), 1) << c.what;
    if (c.operations > 0) {
      EXPECT_NE(FileBytes(DocumentPath()), saved) << c.what;
      EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "log sess"), 1) << c.what;
      // std::find gives the first match, so this compares where each event first appears; the
      // counts above have already shown that both are in the list.
      EXPECT_LT(std::find(gEvents.begin(), gEvents.end(), "log sess"),
                std::find(gEvents.begin(), gEvents.end(), "recurring"))
          << c.what;
    }
    ASSERT_EQ(CloseOpenDocument(), noErr);
    // Forgets the window of the first opening, so that any window seen next belongs to the second.
    // The journal was settled by the first opening, so nothing may be asked again and the changes
    // must be the same.
    HeadlessJournalWindows::Instance().Reset();
    ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr) << c.what;
    EXPECT_TRUE(HeadlessJournalWindows::Instance().ShownWindows().empty()) << c.what;
    EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(c.operations)) << c.what;
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
}

// The program's own restore question: Restore, Cancel (left for later), Discard confirmed
// or not.
TEST_F(OpenFile, TheRestoreQuestionRestoresDiscardsOnlyWhenConfirmedOrLeavesTheJournal) {
  // The program's own question now runs instead of the headless windows and shows alerts, so the
  // answers are queued as button numbers with HeadlessAlerts.
  SetJournalWindowBackend(&RestoreQuestionWindows());
  struct Case {
    const char* what;
    std::vector<int> answers;  // buttons from 0: Restore, Cancel, Discard
    OSErr opened;
    int operations;
    size_t alerts;
  } cases[] = {
      {"restore", {0}, noErr, 2, 1},
      {"cancel", {1}, kDocumentJournalLeftErr, 0, 1},
      {"discard, then not", {2, 0}, kDocumentJournalLeftErr, 0, 2},
      {"discard", {2, 1}, noErr, 0, 2},
  };
  // Discard brings up a second alert whose button 1 confirms it: {2, 1} drops the journal, while
  // {2, 0} backs out and leaves it as Cancel does.
  for (const Case& c : cases) {
    Interrupted();
    platform::HeadlessAlerts::Instance().Reset();
    for (int answer : c.answers) platform::HeadlessAlerts::Instance().QueueAnswer(answer);
    ASSERT_EQ(OpenDocumentFile(DocumentPath()), c.opened) << c.what;
    const auto& shown = platform::HeadlessAlerts::Instance().Shown();
    ASSERT_EQ(shown.size(), c.alerts) << c.what;
    EXPECT_EQ(shown[0].messageText, "Restore the changes made since the last save?") << c.what;
    // The opening's own operation and the two changes.
    EXPECT_NE(shown[0].informativeText.find("holds 3 changes"), std::string::npos) << shown[0].informativeText;
    if (c.opened == noErr) {
      EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(c.operations)) << c.what;
      ASSERT_EQ(CloseOpenDocument(), noErr);
      // Checked after the close, so neither the discarded journal nor one from the new session may
      // remain.
      if (c.operations == 0) {
        EXPECT_EQ(Journals(), 0u) << c.what;  // discarded
      }
    } else {
      EXPECT_FALSE(DocumentIsOpenHere()) << c.what;
      EXPECT_EQ(Journals(), 1u) << c.what;
    }
  }
}

TEST_F(OpenFile, TheIndexesAreRebuiltWhenTheDocumentAsksOrCommandAndOptionAreHeld) {
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  // Gives the document a change to look for, so that a rebuild which lost data would show.
  ASSERT_TRUE(qs_test::LifecycleOperation(1));
  // This byte is the stored request. It is only written with the document here; the rebuild waits
  // for the next opening.
  gGlobals.SetByte(4, 68, 1);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(std::count(gEvents.begin(), gEvents.end(), "reindexed"), 0);

  // The stored request: rebuilt, and cleared once the globals are written.
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "reindexed"), 1);
  EXPECT_EQ(gGlobals.Byte(4, 68), 0);
  EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(1));
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // The byte was seen cleared in memory; an opening with an emptied event list that rebuilds
  // nothing shows that the cleared value reached the file too.
  gEvents.clear();
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "reindexed"), 0);
  ASSERT_EQ(CloseOpenDocument(), noErr);

  // The keys, only with windows.
  platform::HeadlessCursors::Instance().SetModifierFlags(platform::kCommandKeyFlag | platform::kOptionKeyFlag);
  // The keys stay held through both openings, so gNoGUI alone decides: without windows they are
  // ignored, with windows they cause one rebuild.
  gNoGUI = true;
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "reindexed"), 0);
  gNoGUI = false;
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "reindexed"), 1);
  EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(1));
}

TEST_F(OpenFile, OnlyAFileOnARemoteVolumeIsWarnedAbout) {
  struct Case {
    int64_t type;
    bool remote;
  } cases[] = {
      {0x6969, true},      {0x517B, true},     {0xFF534D42, true}, {0xFE534D42, true}, {0x65735546, true},
      {0xEF53, false},     {0x01021994, false}, {0x58465342, false}, {0x9123683E, false}, {0, false},
  };
  // A type of 0 counts as local, so it gives no warning.
  for (const Case& c : cases) EXPECT_EQ(IsRemoteFileSystemType(c.type), c.remote) << std::hex << c.type;
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  // The counter is compared before and after, so that one check shows that neither call queued an
  // alert.
  const uint16_t queued = CAlertChore::sequence;
  WarnIfFileNotLocal(DocumentPath());
  WarnIfFileNotLocal(folder.Path("missing"));  // no volume to ask about: nothing
  EXPECT_EQ(CAlertChore::sequence, queued);
}

}  // namespace

// Runs without the fixture, so it sets gNoGUI itself and leaves it false at the end. A code
// without wording of its own falls back to its number, as -4242 does.
TEST(DocumentErrors, EachFailureIsNamedInWords) {
  struct Case {
    OSErr error;
    const char* text;
  };
  const Case cases[] = {
      {vLckdErr, "Read-only file system"},
      {wrPermErr, "Permission denied"},
      {dskFulErr, "No space left on device"},
      {fnfErr, "No such file or directory"},
      {kNotADocumentErr, "it is not a Quillstack document"},
      {kDocumentInUseErr, "another program is using it"},
      {OSErr(-4242), "error -4242"},
  };
  for (const Case& c : cases) EXPECT_EQ(DocumentErrorText(c.error), c.text) << c.error;
  gNoGUI = true;
  EXPECT_EQ(DocumentErrorText(kDocumentPasswordErr),
            "it needs its password, which can only be given in its window: open it with windows");
  gNoGUI = false;
  EXPECT_EQ(DocumentErrorText(kDocumentPasswordErr), "its password was not given");
}

}  // namespace openfile_test
