// A program rebuilding the ledgers of a posted book (scrambled balances, a line out of its
// transaction's period) is killed as each of many records is about to be stored.
// Reopening restores the journal: the ledgers and lines are either all as before or all
// rebuilt, never a mix, and the structure is sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "database/fsselection.h"
#include "posting/engine/repost.h"
#include "posting/repost_fixture.h"
#include "structure_check.h"

extern char** environ;

namespace qs_test {
namespace {

class RepostCrashTest : public RepostFixture {
 protected:
  // Runs the helper; its exit status, or -1 when it was killed.
  static int RunHelper(const std::string& path, const std::string& which, int at) {
    const std::string n = std::to_string(at);
    const char* argv[] = {QS_REPOSTCRASH_HELPER, path.c_str(), which.c_str(), n.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, QS_REPOSTCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv),
                    environ) != 0)
      return -2;
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }
  // The pristine document in place, without the journals of earlier runs.
  void Restore(const std::string& pristine) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, DocumentPath(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  // The ledgers and lines of the document as reopened.
  std::string Reopened(const std::string& where) {
    EXPECT_EQ(::OpenDocumentFile(DocumentPath()), noErr) << where;
    const std::string images = Images({kLedgerFile, kDetailFile});
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << where;
    EXPECT_EQ(CloseOpenDocument(), noErr) << where;
    return images;
  }
};

TEST_F(RepostCrashTest, AfterAKillAnywhereTheLedgersAreAllAsBeforeOrAllRebuilt) {
  BookOptions options;
  options.transactions = 24;
  PostAll(GenerateBook(options));
  ScrambleOpenBalances();
  MoveALineOutOfItsPeriod();
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine);
  const std::string before = Reopened("before");

  for (const std::string which : {"all", "try"}) {
    Restore(pristine);
    ASSERT_EQ(RunHelper(DocumentPath(), which, 0), 0) << which;
    const std::string rebuilt = Reopened(which + " to the end");
    ASSERT_NE(rebuilt, before);
    // A rebuild of this book stores some twenty records: balances brought forward, the
    // line's period, the reposted ledgers, the log record.
    const std::vector<int> points = which == "all"
                                        ? std::vector<int>{1, 2, 4, 7, 10, 13, 16, 19, 21}
                                        : std::vector<int>{1, 9, 17};
    int killed = 0, asBefore = 0;
    for (int at : points) {
      const std::string where = which + " killed at store " + std::to_string(at);
      Restore(pristine);
      const int status = RunHelper(DocumentPath(), which, at);
      ASSERT_TRUE(status == -1 || status == 0) << where;
      if (status == -1) ++killed;
      const std::string images = Reopened(where);
      EXPECT_TRUE(images == before || images == rebuilt) << where;
      if (images == before) ++asBefore;
    }
    EXPECT_EQ(killed, int(points.size())) << which;  // every kill fell inside the rebuild
    EXPECT_GT(asBefore, 0) << which;
  }
}

}  // namespace
}  // namespace qs_test
