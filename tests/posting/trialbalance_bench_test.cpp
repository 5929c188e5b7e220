// The trial-balance bench program end to end: it makes a book of a thousand transactions as a
// document and as a journal, then posts the document and prints its trial balance. Every
// ledger's line equals the test's own sum of the journal's postings to that account, the
// total is zero; the temporary ledgers before posting and a repost after it print the same;
// bad arguments or a file that is no document are refused.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/tempfolder.h"

extern char** environ;

namespace qs_test {
namespace {

// Runs the bench program with these arguments, its output into a file; the exit status, or
// -1 when it did not exit.
int RunBench(const std::vector<std::string>& arguments, const std::string& outputPath) {
  std::vector<const char*> argv = {QS_TRIALBALANCE_BENCH};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, QS_TRIALBALANCE_BENCH, &actions, nullptr, const_cast<char**>(argv.data()),
                                  environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each account's sum in cents over the journal's postings ("    account  amount").
std::map<std::string, int64_t> JournalSums(const std::string& journal, int* transactions) {
  std::map<std::string, int64_t> sums;
  std::istringstream lines(journal);
  std::string line;
  *transactions = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == ';') continue;
    if (line[0] != ' ') {
      ++*transactions;
      continue;
    }
    std::istringstream fields(line);
    std::string account, amount;
    fields >> account >> amount;
    sums[account] += std::llround(std::stod(amount) * 100);
  }
  return sums;
}

TEST(TrialBalanceBenchTest, APostedGeneratedBookBalancesToZeroAndEachLedgerEqualsTheJournalsSum) {
  TempFolder folder("trialbalance");
  ASSERT_TRUE(folder.Made());
  ASSERT_EQ(RunBench({"books", folder.Root(), "1000", "7"}, folder.Path("books.out")), 0);
  int transactions = 0;
  const std::map<std::string, int64_t> sums = JournalSums(ReadFile(folder.Path("books.journal")), &transactions);
  EXPECT_EQ(transactions, 1000);
  int64_t journalTotal = 0;
  for (const auto& [account, cents] : sums) journalTotal += cents;
  EXPECT_EQ(journalTotal, 0);

  // Before posting, the temporary ledgers for reports give the trial balance posting will.
  ASSERT_EQ(RunBench({"temppost", folder.Path("books.qsd")}, folder.Path("temppost.out")), 0);
  ASSERT_EQ(RunBench({"post", folder.Path("books.qsd")}, folder.Path("post.out")), 0);
  EXPECT_EQ(ReadFile(folder.Path("temppost.out")), ReadFile(folder.Path("post.out")));
  std::istringstream printed(ReadFile(folder.Path("post.out")));
  std::map<std::string, double> balances;
  std::string amount, account;
  double total = NAN;
  while (printed >> amount >> account) {
    if (amount == "total") {
      total = std::stod(account);
      break;
    }
    balances[account] = std::stod(amount);
  }
  EXPECT_EQ(total, 0.0);
  double printedSum = 0;
  for (const auto& [key, balance] : balances) printedSum += balance;
  EXPECT_LT(std::fabs(printedSum), 0.005);
  size_t nonZero = 0;
  for (const auto& [key, cents] : sums) {
    if (cents == 0) continue;
    ++nonZero;
    ASSERT_TRUE(balances.count(key)) << key;
    EXPECT_NEAR(balances.at(key), double(cents) / 100, 0.005) << key;
  }
  EXPECT_EQ(balances.size(), nonZero);
  EXPECT_GE(nonZero, 10u);

  // Rebuilt from the posted transactions, the ledgers hold the same; posted already, a second
  // run posts nothing more.
  ASSERT_EQ(RunBench({"repost", folder.Path("books.qsd")}, folder.Path("repost.out")), 0);
  EXPECT_EQ(ReadFile(folder.Path("repost.out")), ReadFile(folder.Path("post.out")));
  ASSERT_EQ(RunBench({"post", folder.Path("books.qsd")}, folder.Path("again.out")), 0);
  EXPECT_EQ(ReadFile(folder.Path("again.out")), ReadFile(folder.Path("post.out")));
}

TEST(TrialBalanceBenchTest, BadArgumentsAndAFileThatIsNoDocumentAreRefused) {
  TempFolder folder("trialbalance");
  ASSERT_TRUE(folder.Made());
  const std::string text = folder.MakeFile("notes.qsd", "not a document");
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{}, 2},
      {{"post"}, 2},
      {{"balance", text}, 2},
      {{"books", folder.Root(), "0"}, 2},
      {{"books", folder.Root(), "ten"}, 2},
      {{"books", folder.Path("missing"), "10"}, 2},
      {{"post", folder.Path("missing.qsd")}, 1},
      {{"post", text}, 1},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " " + argument;
    EXPECT_EQ(RunBench(c.arguments, folder.Path("out")), c.status) << shown;
  }
  EXPECT_EQ(ReadFile(text), "not a document");
}

}  // namespace
}  // namespace qs_test
