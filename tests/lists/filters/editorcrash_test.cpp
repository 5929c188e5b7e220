// The Filter Functions window saving an edited filter is killed part-way: a child process
// edits the document's filter, presses OK and ends itself with SIGKILL as the filter is
// about to be stored or once it was written. Reopening restores the filter whole, as it was
// or as saved, and a sound structure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/scripted_runloop.h"
#include "database/tablefile.h"
#include "framework/forms/modal.h"
#include "framework/view_fixture.h"
#include "helpers/killpoint.h"
#include "lists/fielddialog.h"
#include "lists/filters/editsavedfilters.h"
#include "lists/filters/filters_fixture.h"
#include "lists/filters/xreclist.h"
#include "lists/recordlist.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "structure_check.h"

namespace editorcrash_test {

// Forks a child that opens the document, edits its one filter through the real window and kills
// itself at a named point; the parent then reopens the file and compares the stored row with the
// old and new versions. Parent and child share the file on disk and the child's exit status,
// nothing in memory. Each round needs this order: restore the pristine copy, run the child, open,
// check, close. The kill point is global so that the hooks, lambdas without captures, can reach
// it.
qs_test::KillPoint gKillPoint;

class EditorCrashTest : public qs_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    document = std::make_unique<qs_test::FilterDocument>();
    ASSERT_TRUE(document->ready);
    qs_test::InstallFilterWindows();
    platform::HeadlessAlerts::Instance().Reset();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    qs_test::AddFilter(kNameFile, 0, 0, "Old name", "Code = `OLD@`");
    // Closed before the copy is taken, so that the copy is a finished file and the parent has no
    // document open when it forks.
    ASSERT_EQ(CloseOpenDocument(), noErr);
    pristine = document->folder.Path("pristine.qsd");
    std::filesystem::copy_file(document->path, pristine);
  }
  void TearDown() override {
    gRecordStoreFault = nullptr;
    gFilterCrashPoint = nullptr;
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    platform::HeadlessAlerts::Instance().Reset();
    qs_test::RemoveFilterWindows();
    // Goes before the base teardown because the document's destructor still closes an open file
    // and empties the filter caches.
    document.reset();
    ViewTest::TearDown();
  }

  // Session files left by a killed round go first; otherwise the next open could pair them with a
  // restored document they were not written for.
  void RestorePristine() {
    for (const auto& entry : std::filesystem::directory_iterator(document->folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, document->path, std::filesystem::copy_options::overwrite_existing);
  }

  // The filter edited in the window and OK pressed, in a child killed at the point; true
  // when it ended as the point says (killed, or exited 0 for "none").
  bool SaveKilled(const std::string& point) {
    // The child works on its own copy of the fixture: the steps and hooks it sets below never
    // reach the parent, so the next round starts with an empty loop.
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
      // _exit ends the child without running the test program's exit handlers or destructors a
      // second time. Codes 1 to 4 tell the failed stage.
      if (!gKillPoint.Parse(point) || ::OpenDocumentFile(document->path) != noErr) _exit(1);
      gRecordStoreFault = [](int16_t table, tPRec) -> OSErr {
        // Stores to other tables must not count towards the point, or "store:1" could fire before
        // the filter is touched.
        if (table == kFilterFile) gKillPoint.Reached("store");
        return noErr;
      };
      gFilterCrashPoint = [](const char* where) { gKillPoint.Reached(where); };
      // Both steps are queued before the window opens, since EditSavedFilters runs them from its
      // modal loops; the Modify command opens the dialog that the second step fills.
      loop.steps.push_back([] {
        auto* editor = dynamic_cast<CEditSavedFilters*>(ModalStackForm(0));
        if (!editor) _exit(2);
        editor->pane->list->SetSelect(0, false, true);
        editor->DoCommand(CEditSavedFilters::kModifyCommand);
      });
      loop.steps.push_back([] {
        auto* dialog = dynamic_cast<CFieldDialog*>(ModalStackForm(1));
        if (!dialog) _exit(3);
        dialog->SetFieldString(CFieldDialog::kNameItem, "Changed name");
        dialog->SetFieldString(CFieldDialog::kExpressionItem, "Code = `CHANGED@`");
        // Scope 1 is "All views", which is why the saved row has kAnyTab for tab set and tab where
        // the old one had 0 and 0.
        dialog->SelectMenuItem(CFieldDialog::kScopeItem, 1);
        dialog->HitDefault();
      });
      EditSavedFilters(kNameFile, 0, 0, false, false);
      _exit(loop.steps.empty() ? 0 : 4);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    // A normal exit counts as success for "none" alone. For a kill point even exit code 0 is a
    // failure, as it means the point was never reached.
    if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  std::unique_ptr<qs_test::FilterDocument> document;
  qs_test::ScriptedRunLoop loop;
  std::string pristine;
};

TEST_F(EditorCrashTest, AFilterSavedByTheEditorIsRestoredWholeAsItWasOrAsSaved) {
  const qs_test::FilterRow before{kNameFile, 0, 0, 0, "Old name", "Code = `OLD@`"};
  const qs_test::FilterRow after{kNameFile, kAnyTab, kAnyTab, 0, "Changed name", "Code = `CHANGED@`"};
  for (const std::string point : {"store:1", "saved:1", "none"}) {
    RestorePristine();
    ASSERT_TRUE(SaveKilled(point)) << point;
    ASSERT_EQ(::OpenDocumentFile(document->path), noErr) << point;
    const std::vector<qs_test::FilterRow> rows = qs_test::StoredFilters();
    ASSERT_EQ(rows.size(), 1u) << point;
    EXPECT_TRUE(rows[0] == before || rows[0] == after) << point << ": " << rows[0];
    // "store:1" strikes before the write, so the old row is the sole valid result; "saved:1" may
    // leave either row, but never a mixture.
    if (point == "store:1") EXPECT_EQ(rows[0], before);
    if (point == "none") EXPECT_EQ(rows[0], after);
    EXPECT_SOUND_STRUCTURE(*gIFS) << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
}

}  // namespace editorcrash_test
