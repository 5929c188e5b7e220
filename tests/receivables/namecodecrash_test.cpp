// A program giving a name a new code through the names window, over a thousand of the
// name's transactions, is killed at record stores spread over the save. Reopening restores
// the journal: the name and every one of its transactions carry the old code, or all carry
// the new one, and the oracles find nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "model/business/names.h"
#include "posting/bookgenerator.h"
#include "posting/posting_fixture.h"

extern char** environ;

namespace qs_test {
namespace {

class NameCodeCrashTest : public PostingFixture {
 protected:
  // The helper's exit status, or -1 when it was killed.
  static int RunHelper(const std::string& path, int at) {
    const std::string stores = std::to_string(at);
    const char* argv[] = {QS_NAMECODECRASH_HELPER, path.c_str(), stores.c_str(), "ACME", "ACME2", nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, QS_NAMECODECRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return -2;
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }
  // How many transactions carry each code, and the name's code ("" when none has either).
  struct Codes {
    int old = 0, renamed = 0;
    std::string name;
  };
  static Codes Seen() {
    Codes codes;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 code;
      t.GetText(kTransNameCode, code);
      codes.old += PToStd(code) == "ACME";
      codes.renamed += PToStd(code) == "ACME2";
    });
    Walk<CName>(kNameFile, [&](CName& name, CSelection&) {
      Str255 code;
      name.RCode(code);
      if (PToStd(code).rfind("ACME", 0) == 0) codes.name = PToStd(code);
    });
    return codes;
  }
};

TEST_F(NameCodeCrashTest, AfterAKillAnywhereTheNameAndItsTransactionsShareOneCode) {
  constexpr int kTransactions = 1000;
  AddName("ACME", 2, 0);
  const tPeriod period = gPeriods.CurrentPeriod();
  for (int n = 0; n < kTransactions; ++n)
    AddTransaction("N" + std::to_string(n), "DI", period, "ACME", "1100", 10, {});
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine);
  auto restore = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
  };
  int whole = 0, absent = 0;
  for (int at : {1, 2, 3, 50, 400, 800, 999, 1001, 1002, 1003}) {
    restore();
    const int status = RunHelper(DocumentPath(), at);
    ASSERT_TRUE(status == -1 || status == 0) << "store " << at << ": " << status;
    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr) << at;
    const Codes codes = Seen();
    const bool isWhole = codes.name == "ACME2" && codes.renamed == kTransactions && codes.old == 0;
    const bool isAbsent = codes.name == "ACME" && codes.old == kTransactions && codes.renamed == 0;
    EXPECT_TRUE(isWhole || isAbsent) << "store " << at << ": name " << codes.name << ", " << codes.old
                                     << " old, " << codes.renamed << " new";
    EXPECT_EQ(Joined(BookFaults()), "") << at;
    whole += isWhole;
    absent += isAbsent;
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
  EXPECT_GT(absent, 0);
  restore();
  ASSERT_EQ(RunHelper(DocumentPath(), 0), 0);
  ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
  const Codes codes = Seen();
  EXPECT_EQ(codes.renamed, kTransactions);
  EXPECT_EQ(codes.name, "ACME2");
  EXPECT_GT(whole, 0);
}

}  // namespace
}  // namespace qs_test
