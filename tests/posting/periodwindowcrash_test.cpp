// A program with the period window open closes a period in it and is killed before the
// window closes. The close was its own operation: reopening the document restores it from
// the journal, with its closing date, and nothing else moved.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/session.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

extern char** environ;

namespace periodwindowcrash_test {
namespace {

class PeriodWindowCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    gGlobals.app.useSessionFile = true;
    ASSERT_EQ(CreateDocumentFile(path), noErr);
    // Periods 101 to 104, all open.
    gPeriods.SetDefaults();
    ASSERT_TRUE(gPeriods.WriteYearNames());
    CSession::WriteGlobals(kPeriodsArea);
    while (gPeriods.CurrentPeriod() < 104) ASSERT_TRUE(OpenPeriod(kOpenQuietly));
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
  }

  // Whether the helper ended as the point says: killed, or done.
  bool RunHelper(const std::string& point) {
    const char* argv[] = {QS_PERIODWINDOWCRASH_HELPER, path.c_str(), point.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, QS_PERIODWINDOWCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return false;
    int status = 0;
    waitpid(child, &status, 0);
    if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  qs_test::TempFolder folder{"periodwindowcrash"};
  std::string path = folder.Path("Books.qsd");
};

TEST_F(PeriodWindowCrash, AKillAfterACloseInTheOpenWindowKeepsTheClose) {
  namespace fs = std::filesystem;
  const std::string pristine = folder.Path("pristine.qsd");
  fs::copy_file(path, pristine);
  for (const std::string point : {"closed:1", "none"}) {
    SCOPED_TRACE(point);
    for (const auto& entry : fs::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") fs::remove(entry.path());
    fs::copy_file(pristine, path, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(RunHelper(point));
    ASSERT_EQ(::OpenDocumentFile(path), noErr);
    EXPECT_EQ(gPeriods.FirstOpen(), 102);
    EXPECT_EQ(gPeriods.Data()->ClosedCount, 1);
    EXPECT_EQ(gPeriods.Data()->OpenCount, 3);
    EXPECT_NE(gPeriods.RClosedDate(101), 0u);
    EXPECT_EQ(gPeriods.CurrentPeriod(), 104);
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
}

}  // namespace
}  // namespace periodwindowcrash_test
