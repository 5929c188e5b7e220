// A program deleting 200 transactions (lines, notes, some with recurrence messages, some
// with attachments) is killed at many points. Reopening restores the journal: each
// transaction is whole, with its lines, messages, note and attachment, or gone with all of
// them (a kill while the attachments of transactions already gone were being removed
// leaves the rest to the next start-up), and the structure is sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/fsselection.h"
#include "structure_check.h"
#include "transactions/list/transdelete_fixture.h"

extern char** environ;

namespace qs_test {
namespace {

class TransDeleteCrashTest : public TransDeleteFixture {
 protected:
  bool RunHelper(const std::string& point) {
    const std::string document = DocumentPath();
    const char* argv[] = {QS_TRANSDELETECRASH_HELPER, document.c_str(), point.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, QS_TRANSDELETECRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return false;
    int status = 0;
    waitpid(child, &status, 0);
    if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

TEST_F(TransDeleteCrashTest, AfterAKillAnywhereEachTransactionIsWholeOrGoneWithItsFile) {
  std::vector<MadeTransaction> made;
  for (int n = 0; n < 200; ++n)
    made.push_back(Make("T" + std::to_string(n), n % 2 ? "CP" : "CR", n % 3 == 0, n % 4 == 0));
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  namespace fs = std::filesystem;
  const std::string pristine = folder.Path("pristine.qsd");
  fs::copy_file(DocumentPath(), pristine);
  const std::string pristineFiles = folder.Path("pristine-pictures");
  fs::copy(pictures, pristineFiles);

  const std::vector<std::string> points = {"store:1",    "store:90",  "store:700",  "messages:1", "messages:40",
                                           "deleted:1",  "deleted:77", "deleted:199", "deleted:200", "ended:1",
                                           "file:1",     "file:25",   "file:50",    "none"};
  for (const std::string& point : points) {
    for (const auto& entry : fs::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") fs::remove(entry.path());
    fs::copy_file(pristine, DocumentPath(), fs::copy_options::overwrite_existing);
    fs::remove_all(pictures);
    fs::copy(pristineFiles, pictures);
    if (!RunHelper(point)) {
      ADD_FAILURE() << "the helper did not end at " << point;
      continue;
    }
    // Reopening restores the journal, and the start-up removes what a kill left of the
    // attachments of transactions gone.
    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr) << point;
    // The deletion is one operation: until it ended nothing of it is kept.
    const bool ended = point.rfind("ended", 0) == 0 || point.rfind("file", 0) == 0 || point == "none";
    int whole = 0, gone = 0;
    for (const MadeTransaction& t : made) {
      const HeldParts held = Held(t.sequence);
      if (Whole(held, t)) {
        ++whole;
      } else if (Gone(held)) {
        ++gone;
      } else {
        ADD_FAILURE() << point << ": transaction " << t.sequence << " is neither whole nor gone: " << held.records
                      << " record, " << held.lines << " lines, " << held.messages << " messages, " << held.notes
                      << " notes, file " << held.file;
      }
    }
    EXPECT_EQ(gone, ended ? 200 : 0) << point;
    // No list of attachments to remove is left behind.
    for (const auto& entry : fs::directory_iterator(pictures))
      EXPECT_NE(entry.path().filename().string().rfind(".attachments-to-remove-", 0), 0u) << point;
    EXPECT_EQ(whole + gone, 200) << point;
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
}

}  // namespace
}  // namespace qs_test
