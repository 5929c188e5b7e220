// A program changing an account's code over a posted book (its ledgers, lines, contras and
// names rewritten) is killed as records are about to be stored. Reopening restores the
// journal: the book is all as before or all changed, never a mix, and its structure sound.
// Other changes of the chart add their own rows through the same helper.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codes_fixture.h"
#include "database/fsselection.h"
#include "structure_check.h"

extern char** environ;

namespace qs_test {
namespace {

int gCodeCrashStores = 0;

class CodesCrash : public CodesFixture {
 protected:
  // Runs the helper; its exit status, or -1 when it was killed.
  static int RunHelper(const std::string& path, int at, const std::vector<std::string>& changes) {
    std::vector<std::string> args = {QS_CODESCRASH_HELPER, path, std::to_string(at)};
    args.insert(args.end(), changes.begin(), changes.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, QS_CODESCRASH_HELPER, nullptr, nullptr, argv.data(), environ) != 0) return -2;
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }
  void Restore(const std::string& pristine) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
  }
  std::string Reopened(const std::string& where) {
    EXPECT_EQ(::OpenDocumentFile(DocumentPath()), noErr) << where;
    // The Log table is left out: reopening after a crash logs the recovery.
    const std::string images = TablesDigest({kAccountFile, kLedgerFile, kDepartmentFile, kLinkFile, kTransactionFile,
                                             kDetailFile, kTaxRateFile, kNameFile, kProductFile, kJobFile,
                                             kBankRecsFile, kAutoSplitFile, kOffLedgerFile}) +
                               GlobalsText();
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << where;
    EXPECT_EQ(CloseOpenDocument(), noErr) << where;
    return images;
  }

  // Kills the helper running the changes at points spread over its stores: every reopened
  // book is the one before or the one after.
  void KillAnywhere(const std::vector<std::string>& changes, int stores) {
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
    const std::string pristine = folder.Path("pristine.qsd");
    std::filesystem::copy_file(DocumentPath(), pristine, std::filesystem::copy_options::overwrite_existing);
    const std::string before = Reopened("before");
    ASSERT_EQ(RunHelper(DocumentPath(), 0, changes), 0);
    const std::string after = Reopened("to the end");
    ASSERT_NE(after, before);
    int asBefore = 0;
    const int step = std::max(1, stores / 9);
    for (int at = 1; at <= stores; at += step) {
      const std::string where = "killed at store " + std::to_string(at);
      Restore(pristine);
      ASSERT_EQ(RunHelper(DocumentPath(), at, changes), -1) << where;
      const std::string images = Reopened(where);
      EXPECT_TRUE(images == before || images == after) << where;
      asBefore += images == before;
    }
    EXPECT_GT(asBefore, 0);
    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
  }
};

TEST_F(CodesCrash, AKilledAccountCodeChangeLeavesTheBookAllBeforeOrAllAfter) {
  std::vector<uint32_t> sequences;
  for (int i = 0; i < 40; ++i) {
    sequences.push_back(Sale("D" + std::to_string(i % 4), 10 + i));
    sequences.push_back(Purchase("C" + std::to_string(i % 3), 5 + i));
  }
  ASSERT_TRUE(Post(sequences));
  ChangeName("D0", [](CName& n) { n.WAccRec(P("1100")); });
  // The stores of the change, counted on a run taken back.
  gCodeCrashStores = 0;
  gRecordStoreFault = [](int16_t, tPRec) { return ++gCodeCrashStores, OSErr(noErr); };
  {
    StAbortableTransaction probe(8);
    ASSERT_TRUE(Recode("1100", "1150"));
    probe.Abort();
  }
  gRecordStoreFault = nullptr;
  ASSERT_GT(gCodeCrashStores, 80);
  KillAnywhere({"2", "1100", "1150"}, gCodeCrashStores);
  EXPECT_EQ(Sound(), "");
}

}  // namespace
}  // namespace qs_test

namespace qs_test {
namespace {

TEST_F(CodesCrash, AKilledGroupChangeLeavesTheBookAllBeforeOrAllAfter) {
  AddGroup("G", {"A", "B"});
  std::vector<uint32_t> sequences;
  for (int i = 0; i < 40; ++i) sequences.push_back(Sale("D" + std::to_string(i % 4), 10 + i));
  ASSERT_TRUE(Post(sequences));
  // The stores of the change, the account's new group among them, counted on a run taken back.
  gCodeCrashStores = 0;
  gRecordStoreFault = [](int16_t, tPRec) { return ++gCodeCrashStores, OSErr(noErr); };
  {
    StAbortableTransaction probe(8);
    Change<CAccount>(kAccountFile, CAccount::kCode, "4000", [](CAccount& a) { a.WSet(P("G")); });
    ASSERT_TRUE(UpdateLedgers(chgAccountGroup, P("4000"), P("A")));
    probe.Abort();
  }
  gRecordStoreFault = nullptr;
  ASSERT_GT(gCodeCrashStores, 40);
  KillAnywhere({"10", "4000", "G/A"}, gCodeCrashStores);
  EXPECT_EQ(Sound(), "");
  const std::vector<std::string> ledgers = Ledgers("4000");
  EXPECT_TRUE(ledgers == std::vector<std::string>{"4000-"} || ledgers == (std::vector<std::string>{"4000-A", "4000-B"}))
      << ledgers.size();
}

}  // namespace
}  // namespace qs_test
