// A program saving an account with a thousand posted transactions through its window, under
// a new code and into a department group, is killed as records are about to be stored.
// Reopening restores the journal: the book is all as before or all changed, never a mix,
// its structure sound and its ledgers adding up.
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

#include "database/fssearch.h"
#include "database/fsselection.h"
#include "model/ledgers/accounts.h"
#include "database/structure_check.h"
#include "posting/addrecord.h"
#include "posting/checks/ledgercheck.h"
#include "posting/engine/posting.h"
#include "posting/oracles.h"
#include "support/pstr.h"
#include "transactions/list/transforms_fixture.h"
#include "support/processes.h"

extern char** environ;

namespace accountsavecrash_test {

using qs_test::P;

constexpr int kTransactions = 1000;

class AccountSaveCrash : public qs_test::TransFormsTest {
 protected:
  void SetUp() override {
    TransFormsTest::SetUp();
    InstallPostingHooks();
    qs_test::BookOptions options;
    options.transactions = 0;
    options.closeIntoPL = true;
    qs_test::GenerateBook(options);
    // The generator leaves 6100 closing to a missing account on purpose; not here.
    CSelection* accounts = CSelection::New(kAccountFile, "6100");
    accounts->Search(kSearchNew, CAccount::kCode, kRelEqual, P("6100").data());
    if (accounts->RecordsInSelection() == 1) {
      accounts->FirstRecord();
      qs_test::ChangeRecord<CAccount>(kAccountFile, accounts->SequenceNumber(), [](CAccount& a) { a.WPandL(P("3000")); });
    }
    accounts->Dispose();
    const tPeriod period = gPeriods.CurrentPeriod();
    std::vector<uint32_t> made;
    for (int i = 0; i < kTransactions; ++i) {
      const double amount = 10 + i % 37;
      made.push_back(qs_test::AddTransaction("J" + std::to_string(i), "JN", period, "", "", amount,
                                             {{"6000-", period, amount, 0}, {"3100-", period, 0, amount}}));
    }
    CSelection* all = CSelection::New(kTransactionFile, "all");
    all->AllRecords();
    ASSERT_TRUE(PostTransactions(all, 0, -1));
    all->Dispose();
    qs_test::AddRecord<CGeneral>(kGeneralFile, [](CGeneral& g) {
      g.ChangePrefix(CGeneral::kGroupPrefix);
      g.WCode(P("NTH"));
    });
    for (const char* dept : {"N1", "N2"}) {
      qs_test::AddRecord<CDepartment>(kDepartmentFile, [&](CDepartment& d) { d.SetText(CDepartment::kCode, std::string_view(dept)); });
      qs_test::AddRecord<CDeptSetLink>(kLinkFile, [&](CDeptSetLink& l) {
        l.WDept(P(dept));
        l.WSet(P("NTH"));
      });
    }
    ASSERT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }

  // Runs the helper; its exit status, or -1 when it was killed. What it printed goes to out.
  int RunHelper(const std::string& point, std::string* out = nullptr) {
    const std::string printed = folder.Path("helper.out");
    const int status = qs_test::RunProgramWritingTo({QS_ACCOUNTSAVECRASH_HELPER, path, "6000", "6050", "NTH", "N1", point}, printed);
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
  // The book as reopened, checked; the Log table left out, as reopening after a crash logs
  // the recovery.
  std::string Reopened(const std::string& where) {
    EXPECT_EQ(::OpenDocumentFile(path), noErr) << where;
    const std::string images = qs_test::TablesDigest({kAccountFile, kLedgerFile, kGeneralFile, kDepartmentFile,
                                                      kLinkFile, kTransactionFile, kDetailFile});
    EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*gIFS)), "") << where;
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "") << where;
    qs_test::RecordingFeedback ledgers;
    DoLedgerIntegrity(&ledgers);
    // The test clock stands at 1970: the log's recovery entry is no fault.
    for (const std::string& line : ledgers.lines)
      EXPECT_TRUE(line.find("dated later than now") != std::string::npos || line.find("Problems found") != std::string::npos ||
                  line.find("Ledgers OK") != std::string::npos)
          << where << ": " << line;
    EXPECT_EQ(CloseOpenDocument(), noErr) << where;
    return images;
  }
};

TEST_F(AccountSaveCrash, AKilledSaveLeavesTheAccountWholeOrAsItWas) {
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(path, pristine, std::filesystem::copy_options::overwrite_existing);
  const std::string before = Reopened("before");
  std::string printed;
  ASSERT_EQ(RunHelper("none", &printed), 0);
  const int stores = std::atoi(printed.c_str());
  ASSERT_GT(stores, kTransactions);  // every line of the account is rewritten
  const std::string after = Reopened("to the end");
  ASSERT_FALSE(after == before);
  int asBefore = 0;
  const int step = std::max(1, stores / 8);
  for (int at = 1; at <= stores; at += step) {
    const std::string where = "killed at store " + std::to_string(at);
    Restore(pristine);
    ASSERT_EQ(RunHelper("store:" + std::to_string(at)), -1) << where;
    const std::string images = Reopened(where);
    EXPECT_TRUE(images == before || images == after) << where;
    asBefore += images == before;
  }
  EXPECT_GT(asBefore, 0);
}

}  // namespace accountsavecrash_test
