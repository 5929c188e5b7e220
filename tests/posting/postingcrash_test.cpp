// A program posting a generated book is killed at many points (after a ledger is posted,
// before a transaction is marked, between the tables written at a batch's end, at a
// batch's end, as a record is stored, between batches), with one transaction per batch
// and with 200 ms batches. Reopening restores the journal: each transaction is posted with
// all its effects or none of them. The book holds stock kept by location, a counted
// product, jobs and receipts paying invoices through Payments records: the ledgers, the
// names' balances, the inventory, the counts, the job sheet and the jobs' Billed equal the
// test's recomputation from the transactions found posted, and the structure is sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/fsselection.h"
#include "posting/posting_fixture.h"
#include "structure_check.h"

extern char** environ;

namespace qs_test {
namespace {

class PostingCrashTest : public PostingFixture {
 protected:
  // Runs the helper; true when it ended as the point says.
  static bool RunHelper(const std::string& path, int32_t timeLimit, const std::string& point) {
    const std::string limit = std::to_string(timeLimit);
    const char* argv[] = {QS_POSTINGCRASH_HELPER, path.c_str(), limit.c_str(), point.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, QS_POSTINGCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return false;
    int status = 0;
    waitpid(child, &status, 0);
    if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

TEST_F(PostingCrashTest, AfterAKillAnywhereEachTransactionIsPostedWholeOrNotAtAll) {
  BookOptions options;
  options.transactions = 12;
  options.faultyEvery = 5;
  options.products = 2;
  options.jobs = 2;
  options.payments = true;
  const Book book = GenerateBook(options);
  const BookMix mix = MixOf(book);
  ASSERT_GT(mix.stockLines, 2);
  ASSERT_GT(mix.jobLines, 1);
  ASSERT_GT(mix.receipts, 0);
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine);

  const std::vector<std::string> points = {"ledger:1", "ledger:4",  "ledger:13", "mark:1", "mark:3", "mark:9",
                                           "end:1",    "end:2",     "end:6",     "store:1", "store:5", "store:17",
                                           "store:30", "store:40", "batch:1",  "batch:5", "flush:1", "flush:2",
                                           "flush:3",  "flush:9",  "none"};
  int partial = 0;
  for (int32_t timeLimit : {1, 200}) {
    for (const std::string& point : points) {
      // A 200 ms batch takes the whole book: one batch end.
      if (timeLimit == 200 && (point == "end:2" || point == "end:6" || point == "batch:5" || point == "flush:9"))
        continue;
      const std::string where = point + " with " + std::to_string(timeLimit) + " ms";
      // The document as generated, without the journals of earlier runs of the same session.
      for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
        if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
      std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
      if (!RunHelper(DocumentPath(), timeLimit, point)) {
        ADD_FAILURE() << "the helper did not end at " << where;
        continue;
      }
      ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr) << where;
      std::vector<const BookTransaction*> posted;
      for (const BookTransaction& t : book.transactions) {
        const std::string status = StatusOf(t.sequence);
        ASSERT_TRUE(status == "P" || status == "U") << where;
        if (status == "P") {
          EXPECT_TRUE(t.fault.empty()) << where << " " << t.ourRef;
          posted.push_back(&t);
        }
      }
      if (!posted.empty() && posted.size() < 10) ++partial;
      EXPECT_EQ(CompareLedgers(book, posted), "") << where;
      EXPECT_EQ(CompareEffects(ExpectedEffects(book, posted), DocumentEffects(book)), "") << where;
      EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << where;
      if (point == "none") {
        EXPECT_EQ(posted.size(), 10u) << where;
      }
      ASSERT_EQ(CloseOpenDocument(), noErr) << where;
    }
  }
  EXPECT_GT(partial, 3);  // kills between the first and the last transaction were met
}

}  // namespace
}  // namespace qs_test
