// A crash after three top-level changes to the globals: reopening the document restores all
// of them, in the stored sections and in the model's views.
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "app/app_journal.h"
#include "app/app_fixture.h"
#include "foundation/text/pstring.h"
#include "model/document/docsettings.h"
#include "model/ledgers/periods.h"

extern char** environ;

namespace {

using qs_test::AppFixture;

// Runs the helper on the document and answers how it ended: the signal that ended it, or
// minus its exit status.
int RunCrashingHelper(const std::string& document) {
  std::vector<char*> argv = {const_cast<char*>(QS_APPCRASH_HELPER), const_cast<char*>(document.c_str()),
                             nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, QS_APPCRASH_HELPER, nullptr, nullptr, argv.data(), environ) != 0) return 0;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 0;
  return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

class GlobalsJournal : public AppFixture {};

TEST_F(GlobalsJournal, KilledSessionRestoresCompanySeriesAndPeriodsIntoSectionsAndViews) {
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  {
    qs_test::AppJournalDocument before(DocumentPath());
    ASSERT_TRUE(before.Open());
    ASSERT_EQ(PToStd(gGlobals.Model().settings.nextDI), "000001");
    ASSERT_EQ(gPeriods.CurrentPeriod(), 112);
  }
  ASSERT_EQ(RunCrashingHelper(DocumentPath()), SIGKILL);

  qs_test::AppJournalDocument after(DocumentPath());
  ASSERT_TRUE(after.Open());
  // Nothing reached the document itself.
  Str255 text;
  gGlobals.Text(7, gtext::kName, text);
  EXPECT_EQ(PToStd(text), "");
  EXPECT_EQ(gPeriods.CurrentPeriod(), 112);

  ASSERT_EQ(gSession->DoServerAutoRestore(), kRestoreReplayed);
  gGlobals.Text(7, gtext::kName, text);
  EXPECT_EQ(PToStd(text), "Journalled Traders");
  gGlobals.Text(6, gtext::kSeqDI, text);
  EXPECT_EQ(PToStd(text), "000002");
  EXPECT_EQ(gPeriods.Data(), gGlobals.Periods());
  EXPECT_EQ(gGlobals.Periods()->CurrentPeriod, 201);
  // The views agree.
  EXPECT_EQ(PToStd(gGlobals.Model().companyName), "Journalled Traders");
  EXPECT_EQ(PToStd(DocSettings().nextDI), "000002");
  EXPECT_EQ(gPeriods.CurrentPeriod(), 201);
}

}  // namespace
