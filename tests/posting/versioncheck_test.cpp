// The version check at open over real documents: a document of the same version is left
// alone, one of another version logs 'aver' once and takes the stamp; one without a
// profit-and-loss account gets "Retained Earnings" under the first free code from 3700
// with its ledgers rebuilt, or, when its oldest period does not balance, opens unchanged
// and says so. Also the two ledger operations of the year-end repair and SubstReturns.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "app/document/startup.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "posting/addrecord.h"
#include "posting/checks/doclog.h"
#include "posting/checks/loglist.h"
#include "posting/engine/repost.h"
#include "posting/repost_fixture.h"
#include "posting/checks/versioncheck.h"
#include "structure_check.h"
#include "support/pstr.h"

extern char** environ;

namespace qs_test {
namespace {

constexpr uint16_t kPL = TwoLetterCode("PL");

struct tAccountView {
  std::string code, description, pandl;
  uint16_t type = 0, system = 0;
};

// Reads each account in turn.
template <class Visit>
void EachAccount(Visit visit) {
  CSelection* selection = CSelection::New(kAccountFile, "");
  selection->AllRecords();
  auto* account = new CAccount;
  account->IRecord(selection);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    account->Read();
    visit(*account);
  }
  account->Dispose();
  selection->Dispose();
}

std::vector<tAccountView> Accounts() {
  std::vector<tAccountView> accounts;
  EachAccount([&](CAccount& account) {
    Str255 code, description, pandl;
    account.GetText(CAccount::kCode, code);
    account.GetText(CAccount::kDescription, description);
    account.GetText(CAccount::kPandL, pandl);
    accounts.push_back({PToStd(code), PToStd(description), PToStd(pandl), account.RType(), account.RSystem()});
  });
  return accounts;
}

const tAccountView* FindAccount(const std::vector<tAccountView>& accounts, const std::string& code) {
  for (const tAccountView& a : accounts)
    if (a.code == code) return &a;
  return nullptr;
}

int32_t LogCount() {
  CSelection* selection = CSelection::New(kLogFile, "");
  selection->AllRecords();
  const int32_t count = selection->RecordsInSelection();
  selection->Dispose();
  return count;
}

std::string Stamp() {
  Str255 stored;
  gGlobals.Text(6, gtext::kLastUsedVersion, stored);
  return PToStd(stored);
}

class VersionCheckTest : public RepostFixture {
 protected:
  void SetUp() override {
    RepostFixture::SetUp();
    InstallDocumentLogHooks();
    InstallVersionCheckHooks();
  }
  void TearDown() override {
    gStartupHooks = StartupHooks();
    RepostFixture::TearDown();
  }

  // The document's profit-and-loss account made an ordinary equity account.
  static void DropPLAccount() {
    StSessionTransaction operation(46);
    EachAccount([](CAccount& account) {
      if (account.RSystem() != kPL) return;
      account.ReadWithLock();
      account.WSystem(0);
      account.Write();
      account.Unlock();
    });
  }
  // A posted book whose ledgers carry it into the current period.
  Book PostedBook(int32_t transactions) {
    BookOptions options;
    options.transactions = transactions;
    Book book = GenerateBook(options);
    PostAll(book);
    return book;
  }
  static void UnbalanceOldestPeriod() {
    ChangeLedgers([](CLedger& ledger) {
      Str255 concat;
      ledger.RConcat(concat);
      if (PToStd(concat) == "1000-") ledger.WBalance(GetOldestPeriod(), ledger.RBalance(GetOldestPeriod()) + 0.01);
    });
  }
};

TEST_F(VersionCheckTest, AnotherVersionIsLoggedOnceAndStampedTheSameVersionLeftAlone) {
  PostedBook(5);
  const int32_t logged = LogCount();
  const std::string before = DocumentImages();
  AppVersionCheck();
  EXPECT_EQ(Stamp(), "S/9.0.1");
  ASSERT_EQ(LogCount(), logged + 1);
  Str255 info[3];
  ASSERT_TRUE(gLog->GetLastLogInfo(MakeFourCC("aver"), info[0], info[1], info[2]));
  EXPECT_EQ(PToStd(info[0]) + "/" + PToStd(info[1]) + "/" + PToStd(info[2]), "S/Linux/9.0.1");
  // A document with a P&L account is not repaired.
  EXPECT_TRUE(DocumentImages() == before);

  AppVersionCheck();  // now the same version
  EXPECT_EQ(LogCount(), logged + 1);
  gGlobals.SetText(6, gtext::kLastUsedVersion, "s/9.0.1");  // letter case aside, the same
  AppVersionCheck();
  EXPECT_EQ(LogCount(), logged + 1);
}

TEST_F(VersionCheckTest, TheNewPLAccountTakesTheFirstFreeCodeFrom3700) {
  struct Case {
    std::vector<std::string> taken;
    const char* code;
  };
  const Case cases[] = {
      {{}, "3700"},
      {{"3700"}, "3701"},
      {{"3700", "3701"}, "3702"},
      {{"3701"}, "3700"},
  };
  gStartupHooks.appVersionCheck = nullptr;  // a new document would be repaired at once
  for (const Case& c : cases) {
    FreshDocument();
    PostedBook(8);
    for (const std::string& code : c.taken) AddAccount(code, TwoLetterCode("EQ"), 0, "", nullptr);
    DropPLAccount();
    ASSERT_TRUE(MissingPLRepair()) << c.code;
    const auto accounts = Accounts();
    const tAccountView* made = FindAccount(accounts, c.code);
    ASSERT_NE(made, nullptr) << c.code;
    EXPECT_EQ(made->description, "Retained Earnings");
    EXPECT_EQ(made->type, TwoLetterCode("SF"));
    EXPECT_EQ(made->system, kPL);
    for (const tAccountView& a : accounts)
      if (IsProfitAndLossType(a.type)) {
        EXPECT_EQ(a.pandl, c.code) << a.code;
      }
    EXPECT_FALSE(std::isnan(LedgerBalance(std::string(c.code) + "-", current))) << "its ledger";
  }
}

// After the repair an income-statement ledger starts each year again from that year's
// movements, and the new account's ledger holds the years' totals.
TEST_F(VersionCheckTest, TheRepairRebuildsTheLedgersIntoTheNewAccount) {
  const tPeriod base = GetOldestPeriod();
  tPeriod yearStart = gPeriods.Offset(base, 1);
  while (CPeriods::PMonthOf(yearStart) != 1) yearStart = gPeriods.Offset(yearStart, 1);
  ASSERT_LE(yearStart, current);
  const tPeriod lastOfYear = gPeriods.Offset(yearStart, -1);
  ASSERT_GT(lastOfYear, base);  // reposted: after the oldest period
  AddAccount("1000", TwoLetterCode("CA"), TwoLetterCode("BK"), "", nullptr);
  AddAccount("4000", TwoLetterCode("IN"), 0, "3900", nullptr);
  const uint32_t before = AddTransaction("J1", "JN", lastOfYear, "", "", 100,
                                         {{"1000-", lastOfYear, 100, 0}, {"4000-", lastOfYear, 0, 100}});
  const uint32_t after = AddTransaction("J2", "JN", yearStart, "", "", 30,
                                        {{"1000-", yearStart, 30, 0}, {"4000-", yearStart, 0, 30}});
  SetStatus(before, "P");
  SetStatus(after, "P");
  AppVersionCheck();
  EXPECT_EQ(Stamp(), "S/9.0.1");
  EXPECT_EQ(LedgerBalance("4000-", lastOfYear), -100);
  EXPECT_EQ(LedgerBalance("4000-", yearStart), -30);
  EXPECT_EQ(LedgerBalance("3700-", lastOfYear), 0);
  EXPECT_EQ(LedgerBalance("3700-", yearStart), -100);
  EXPECT_EQ(LedgerBalance("1000-", current), 130);
}

// The repair cannot be made: nothing of it is kept, the user is told, and the next open
// tries again.
TEST_F(VersionCheckTest, ADocumentWhoseOldestPeriodDoesNotBalanceOpensUnchangedAndSaysSo) {
  PostedBook(8);
  DropPLAccount();
  UnbalanceOldestPeriod();
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);

  // What the document holds, read without the check.
  gStartupHooks.appVersionCheck = nullptr;
  ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
  const std::string before = DocumentImages();
  const int32_t logged = LogCount();
  const std::string stamp = Stamp();
  ASSERT_EQ(CloseOpenDocument(), noErr);

  InstallVersionCheckHooks();
  platform::HeadlessAlerts::Instance().Reset();
  ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
  EXPECT_EQ(AlertTexts(), "The profit and loss account could not be made.");
  EXPECT_TRUE(DocumentImages() == before);
  EXPECT_EQ(LogCount(), logged);
  EXPECT_EQ(Stamp(), stamp);
  EXPECT_EQ(FindAccount(Accounts(), "3700"), nullptr);
}

TEST_F(VersionCheckTest, AReadOnlyDocumentGetsNoStampOrLogEntry) {
  PostedBook(3);
  DropPLAccount();
  const std::string before = DocumentImages();
  gIFS->SetReadOnly(true);  // as a document opened only for reading
  ASSERT_TRUE(DocIsReadOnly());
  AppVersionCheck();
  EXPECT_EQ(Stamp(), "");
  EXPECT_EQ(LogCount(), 0);
  EXPECT_TRUE(DocumentImages() == before);
  ASSERT_EQ(DiscardOpenDocument(), noErr);
}

TEST_F(VersionCheckTest, PostLineSpecialCarriesToTheYearEndOrToTheCurrentPeriod) {
  const tPeriod base = GetOldestPeriod();
  tPeriod yearStart = current;
  while (CPeriods::PMonthOf(yearStart) != 1 && yearStart > base) yearStart = gPeriods.Offset(yearStart, -1);
  ASSERT_EQ(CPeriods::PMonthOf(yearStart), 1);
  const tPeriod last = gPeriods.Offset(yearStart, -1);
  AddAccount("1000", TwoLetterCode("CA"), TwoLetterCode("BK"), "", nullptr);
  AddAccount("6000", TwoLetterCode("EX"), 0, "3100", nullptr);
  struct Case {
    const char* ledger;
    bool carriedPastYearEnd;
  };
  for (const Case c : {Case{"6000-", false}, Case{"1000-", true}}) {
    tPeriod answer = 0;
    ChangeLedgers([&](CLedger& ledger) {
      Str255 concat;
      ledger.RConcat(concat);
      if (PToStd(concat) == c.ledger) answer = PostLineSpecial(25, ledger, last);
    });
    EXPECT_EQ(answer, yearStart) << c.ledger;
    if (last > base) {
      EXPECT_EQ(LedgerBalance(c.ledger, gPeriods.Offset(last, -1)), 0) << c.ledger;
    }
    EXPECT_EQ(LedgerBalance(c.ledger, last), 25) << c.ledger;
    for (tPeriod p = yearStart;; p = gPeriods.Offset(p, 1)) {
      EXPECT_EQ(LedgerBalance(c.ledger, p), c.carriedPastYearEnd ? 25 : 0) << c.ledger << " " << p;
      if (p >= current) break;
    }
  }
  // In the current period there is nothing to carry.
  ChangeLedgers([&](CLedger& ledger) {
    Str255 concat;
    ledger.RConcat(concat);
    if (PToStd(concat) == "1000-") {
      EXPECT_EQ(PostLineSpecial(1, ledger, current), 9999);
    }
  });
}

TEST_F(VersionCheckTest, CalcActualCountsThePostedLinesOfThePeriod) {
  AddAccount("1000", TwoLetterCode("CA"), TwoLetterCode("BK"), "", nullptr);
  AddAccount("6000", TwoLetterCode("EX"), 0, "3100", nullptr);
  const tPeriod earlier = gPeriods.Offset(current, -1);
  const uint32_t posted = AddTransaction("J1", "JN", current, "", "", 40,
                                         {{"6000-", current, 40, 0}, {"1000-", current, 0, 40}});
  const uint32_t refund = AddTransaction("J2", "JN", current, "", "", 5,
                                         {{"1000-", current, 5, 0}, {"6000-", current, 0, 5}});
  AddTransaction("J3", "JN", current, "", "", 7, {{"6000-", current, 7, 0}, {"1000-", current, 0, 7}});
  const uint32_t other = AddTransaction("J4", "JN", earlier, "", "", 9,
                                        {{"6000-", earlier, 9, 0}, {"1000-", earlier, 0, 9}});
  for (uint32_t t : {posted, refund, other}) SetStatus(t, "P");
  double actual = 0, before = 0;
  ChangeLedgers([&](CLedger& ledger) {
    Str255 concat;
    ledger.RConcat(concat);
    if (PToStd(concat) != "6000-") return;
    actual = CalcActual(ledger, current);
    before = CalcActual(ledger, earlier);
  });
  EXPECT_EQ(actual, 35);  // the unposted J3 left out
  EXPECT_EQ(before, 9);
}

// Runs the crash helper on the document; the records it stored when it ran to its end, -1
// when it was killed, -2 when it failed.
int32_t RunCrashHelper(const std::string& path, int32_t killAt, const std::string& output) {
  const std::string n = std::to_string(killAt);
  const char* argv[] = {QS_VERSIONCHECKCRASH_HELPER, path.c_str(), n.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, QS_VERSIONCHECKCRASH_HELPER, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -2;
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -2;
  std::ifstream in(output);
  int32_t stores = -2;
  in >> stores;
  return stores;
}

// The program is killed while the repair at open writes (and once after it, before any
// save): reopening restores the ledgers and accounts either all as before or all rebuilt.
TEST_F(VersionCheckTest, AKillDuringTheRepairAtOpenRestoresAllBeforeOrAllRebuilt) {
  PostedBook(12);
  DropPLAccount();
  ScrambleOpenBalances();  // so that a rebuild changes every ledger
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  gStartupHooks = StartupHooks();  // the test's own opens only restore
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine);
  auto fresh = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
  };
  struct State {
    std::string ledgers;
    bool hasNewAccount = false;
    std::string stamp;
  };
  auto reopen = [&](const std::string& where) {
    State state;
    EXPECT_EQ(::OpenDocumentFile(DocumentPath()), noErr) << where;
    if (!DocumentIsOpenHere()) return state;
    state.ledgers = LedgerImages();
    state.hasNewAccount = FindAccount(Accounts(), "3700") != nullptr;
    state.stamp = Stamp();
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << where;
    EXPECT_EQ(CloseOpenDocument(), noErr) << where;
    return state;
  };

  fresh();
  const State before = reopen("before");
  ASSERT_FALSE(before.hasNewAccount);
  fresh();
  const std::string output = folder.Path("stores.txt");
  const int32_t stores = RunCrashHelper(DocumentPath(), 0, output);
  ASSERT_GT(stores, 20) << "the repair's writes";
  const State rebuilt = reopen("rebuilt");
  ASSERT_TRUE(rebuilt.hasNewAccount);
  EXPECT_EQ(rebuilt.stamp, "S/9.0.1");
  ASSERT_FALSE(rebuilt.ledgers == before.ledgers);

  int32_t killedBefore = 0;
  for (int32_t killAt : {1, 2, stores / 4, stores / 2, stores * 3 / 4, stores - 1, stores}) {
    const std::string where = "killed at store " + std::to_string(killAt) + " of " + std::to_string(stores);
    fresh();
    ASSERT_EQ(RunCrashHelper(DocumentPath(), killAt, output), -1) << where;
    const State state = reopen(where);
    if (state.hasNewAccount) {
      EXPECT_TRUE(state.ledgers == rebuilt.ledgers) << where;
      EXPECT_EQ(state.stamp, rebuilt.stamp) << where;
    } else {
      ++killedBefore;
      EXPECT_TRUE(state.ledgers == before.ledgers) << where;
      EXPECT_EQ(state.stamp, before.stamp) << where;
    }
  }
  EXPECT_GT(killedBefore, 0);
}

// The crash helper's open logs the version change and dies unsaved; the next open replays
// the journal and logs the recovery, which the log window lists first.
TEST_F(VersionCheckTest, AfterACrashRecoveryTheLogListsTheRecoveryFirst) {
  PostedBook(2);
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_GT(RunCrashHelper(DocumentPath(), 0, folder.Path("stores.txt")), 0);
  ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
  const std::vector<tLogRow> rows = ReadLogRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].sentence, "\xE2\x80\xA2 Crash recovery from session file");
  EXPECT_EQ(rows[1].sentence, "Changed to application version: S/Linux/9.0.1");
  EXPECT_EQ(rows[0].when, LogTimeText(rows[0].written));
}

TEST(SubstReturnsTest, ReturnsBecomeVerticalTabsWithinTheLength) {
  char text[] = "one\rtwo\rthree";
  SubstReturns(text, 7);  // the second return lies beyond
  EXPECT_EQ(std::string(text), "one\vtwo\rthree");
  EXPECT_EQ(VersionUpdate(19), 1);
}

}  // namespace
}  // namespace qs_test
