// A program saving rules through the rule window (three changed by Next and OK, one new) is
// killed as each record is about to be stored. Reopening restores the journal: every rule is
// its old self or its new self, whole, the new rule there whole or not at all, in the order
// they were saved, and the document's structure is sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database/structure_check.h"
#include "foundation/text/pstring.h"
#include "model/business/servicerecords.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "transactions/list/transforms_fixture.h"
#include "support/processes.h"

extern char** environ;

namespace splitform_crash_test {

constexpr int kRules = 3;

class SplitFormCrash : public qs_test::TransFormsTest {
 protected:
  void SetUp() override {
    TransFormsTest::SetUp();
    qs_test::BookOptions options;
    options.transactions = 0;
    qs_test::GenerateBook(options);
    for (int n = 0; n < kRules; ++n)
      qs_test::AddRecord<CSplit>(kAutoSplitFile, [&](CSplit& rule) {
        Str255 text;
        StdToP("OLD " + std::to_string(n), text);
        rule.WSplitMatch(text);
        StdToP("6000", text);
        rule.WSplitAcct1(text);
      });
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }

  // Runs the helper; its exit status, or -1 when it was killed. What it printed goes to out.
  int RunHelper(const std::string& point, std::string* out = nullptr) {
    const std::string printed = folder.Path("helper.out");
    const int status = qs_test::RunProgramWritingTo({QS_SPLITRULECRASH_HELPER, path, point}, printed);
    if (out) {
      std::ifstream in(printed);
      std::getline(in, *out);
    }
    return status;
  }
  void Restore(const std::string& pristine) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path("")))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
  }

  // Each rule reopened as "old", "new" or "torn" (anything else), in record order.
  std::vector<std::string> Reopened(const std::string& where) {
    std::vector<std::string> states;
    EXPECT_EQ(::OpenDocumentFile(path), noErr) << where;
    EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*gIFS)), "") << where;
    int n = 0;
    qs_test::Walk<CSplit>(kAutoSplitFile, [&](CSplit& rule, CSelection&) {
      Str255 text, account;
      rule.RSplitMatch(text);
      rule.RSplitAcct1(account);
      const std::string match = PToStd(text), acct = PToStd(account);
      const std::string index = std::to_string(n++);
      if (match == "OLD " + index && acct == "6000" && rule.RFlags() == 0 && rule.RPriority() == 0)
        states.push_back("old");
      else if (match == "Memo = \"@new " + index + "@\" and Amount > " + index && acct == "6100" &&
               rule.RFlags() == CSplit::kFormula && rule.RPriority() == 5)
        states.push_back("new");
      else if (match == "Name = \"NEW RULE@\"" && acct == "6200" && rule.RFlags() == CSplit::kFormula)
        states.push_back("added");
      else
        states.push_back("torn: " + match + " " + acct);
    });
    EXPECT_EQ(CloseOpenDocument(), noErr) << where;
    return states;
  }
};

TEST_F(SplitFormCrash, AKilledSaveLeavesEachRuleOldOrNew) {
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(path, pristine, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(Reopened("before"), (std::vector<std::string>{"old", "old", "old"}));
  Restore(pristine);
  std::string printed;
  ASSERT_EQ(RunHelper("none", &printed), 0);
  const int stores = std::atoi(printed.c_str());
  ASSERT_GE(stores, kRules + 1);
  EXPECT_EQ(Reopened("to the end"), (std::vector<std::string>{"new", "new", "new", "added"}));
  for (int n = 1; n <= stores; ++n) {
    const std::string where = "killed at store " + std::to_string(n);
    Restore(pristine);
    ASSERT_EQ(RunHelper("store:" + std::to_string(n)), -1) << where;
    const std::vector<std::string> states = Reopened(where);
    ASSERT_GE(states.size(), size_t(kRules)) << where;
    // The saves happened in order: new rules first, then old ones, then perhaps the added one.
    bool seenOld = false;
    for (size_t i = 0; i < states.size(); ++i) {
      const std::string& s = states[i];
      EXPECT_TRUE(s == "old" || s == "new" || (s == "added" && i == size_t(kRules))) << where << ": " << s;
      if (s == "old") seenOld = true;
      if (s == "new") EXPECT_FALSE(seenOld) << where << ": saved out of order";
      if (s == "added") EXPECT_FALSE(seenOld) << where;
    }
  }
}

}  // namespace splitform_crash_test
