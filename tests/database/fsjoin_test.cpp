// Joins over a real document and the lock groups built on them: lines to their
// transaction, accounts to their lines with any department, a join by two named fields,
// and lock groups taken all or nothing.
#include "database/fsjoin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/selection.h"
#include "document_fixture.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"

namespace fsjoin_test {
namespace {

using JoinTest = qs_test::DocumentTest;

// Field numbers count within one table, so 4 is the parent's sequence number in a detail line but
// the code in an account or a job.
constexpr int16_t kParentSeq = 4, kAccount = 6, kJobCode = 20, kCode = 4;

// The blank record's sequence number, read straight after the write while the selection stands on
// it, is what lines store as their parent.
uint32_t AddTransaction(CFilesystemSelection* transactions) {
  auto image = JoinTest::Image(transactions);
  transactions->CreateAndWrite(image.data());
  return transactions->SequenceNumber();
}

// The parent is stored as given, with no check that it exists. Without a job the job field is
// written as an empty text.
void AddLine(CFilesystemSelection* lines, uint32_t parent, const std::string& account,
             const std::string& job = "") {
  auto image = JoinTest::Image(lines);
  JoinTest::Put<int32_t>(lines, image, kParentSeq, int32_t(parent));
  JoinTest::PutText(lines, image, kAccount, account);
  JoinTest::PutText(lines, image, kJobCode, job);
  lines->CreateAndWrite(image.data());
}

TEST_F(JoinTest, LinesOfOneTransactionJoinToThatTransaction) {
  CFilesystemSelection* transactions = Make(kTransactionFile);
  CFilesystemSelection* lines = Make(kDetailFile);
  uint32_t first = AddTransaction(transactions);
  uint32_t second = AddTransaction(transactions);
  // Three lines on one transaction and one on the other let the join back tell them apart: 3 is
  // right, 4 would mean the other transaction's line came along.
  for (int i = 0; i < 3; ++i) AddLine(lines, second, "1000");
  AddLine(lines, first, "2000");
  lines->Search(kSearchNew, kParentSeq, kRelEqual, int32_t(second));
  // Moving off the first record makes the later check of the place meaningful, since a join that
  // rewound its source would otherwise go unnoticed.
  lines->LastRecord();
  int32_t place = lines->CurrentIndex();
  CFilesystemSelection* joined = Make(kTransactionFile);
  // With -1 for both fields the pair of tables decides how to join. The three lines share one
  // parent, which must be selected once.
  joined->JoinFrom(lines, true, -1, -1);
  ASSERT_EQ(joined->RecordsInSelection(), 1);
  EXPECT_EQ(joined->SequenceNumber(), second);
  EXPECT_EQ(lines->CurrentIndex(), place);  // the source keeps its place

  // And back: the transaction's lines.
  CFilesystemSelection* back = Make(kDetailFile);
  back->JoinFrom(joined, true, -1, -1);
  EXPECT_EQ(back->RecordsInSelection(), 3);
}

TEST_F(JoinTest, AccountsJoinToTheirLinesInAnyDepartment) {
  CFilesystemSelection* accounts = Make(kAccountFile);
  CFilesystemSelection* lines = Make(kDetailFile);
  auto image = Image(accounts);
  PutText(accounts, image, kCode, "1000");
  accounts->CreateAndWrite(image.data());
  // Account 1000 is searched as 1000-@, so 1000- and 1000-A match. 10000- begins with the same
  // digits but lacks the dash after them, and 2000- differs, which leaves 2.
  for (const char* code : {"1000-", "1000-A", "10000-", "2000-"}) AddLine(lines, 1, code);
  accounts->AllRecords();
  CFilesystemSelection* joined = Make(kDetailFile);
  joined->JoinFrom(accounts, true, -1, -1);
  EXPECT_EQ(joined->RecordsInSelection(), 2);
}

TEST_F(JoinTest, CodesAreAdjustedForTheTableSearched) {
  struct Case {
    const char* code;
    int16_t from, to, field;
    const char* adjusted;
  };
  // A closing @ matches any ending. Towards detail lines a bare 1000 becomes 1000-@ to take in
  // every department, while 1000-A is already specific and stays. Towards accounts the department
  // is cut, giving 1000.
  for (const Case& c : {Case{"1000", kDetailFile, kDetailFile, 6, "1000-@"},
                        Case{"1000-A", kDetailFile, kDetailFile, 6, "1000-A"},
                        Case{"1000-A", kDetailFile, kAccountFile, 6, "1000"},
                        Case{"1000", kAccountFile, kDetailFile, 4, "1000-@"},
                        Case{"1000", kAccountFile, kLedgerFile, 4, "1000"},
                        Case{"1000", kAccountFile, kJobFile, 4, "1000@"},
                        Case{"ACME", kTransactionFile, kNameFile, 11, "ACME"}}) {
    Str255 code;
    StdToP(c.code, code);
    // The code is rewritten in place and may grow, as 1000 does to 1000-@, so it needs a buffer
    // with room to spare.
    Fix_Acct_Code(code, c.from, c.to, c.field, 0);
    EXPECT_EQ(PToStd(code), c.adjusted) << c.code << " " << c.from << "->" << c.to;
  }
}

TEST_F(JoinTest, AnUnknownPairWithoutFieldsAddsNothing) {
  CFilesystemSelection* lines = Make(kDetailFile);
  AddLine(lines, 1, "1000-");
  lines->AllRecords();
  CFilesystemSelection* jobs = Make(kJobFile);
  jobs->JoinFrom(lines, true, -1, -1);
  EXPECT_EQ(jobs->RecordsInSelection(), 0);
  // An empty result could also mean that no job matched; the logged message shows that the pair of
  // tables itself was turned down.
  EXPECT_NE(GetLastErrorFromLog().find("unimplemented server-side join [15][6]"), std::string::npos);
}

class LockGroupTest : public JoinTest {
 protected:
  void SetUp() override {
    JoinTest::SetUp();
    transactions = Make(kTransactionFile);
    CFilesystemSelection* lines = Make(kDetailFile);
    CFilesystemSelection* jobs = Make(kJobFile);
    // J2 is on no line and J3 is on two, so a correct quote group holds exactly J1 and J3.
    for (const char* code : {"J1", "J2", "J3"}) {
      auto image = Image(jobs);
      PutText(jobs, image, kCode, code);
      jobs->CreateAndWrite(image.data());
    }
    uint32_t quote = AddTransaction(transactions);
    AddLine(lines, quote, "4000-", "J1");
    AddLine(lines, quote, "4000-", "J3");
    AddLine(lines, quote, "4000-", "J3");
    transactions->Search(kSearchNew, 1, kRelEqual, int32_t(quote));
  }
  void TearDown() override {
    // The grant function is set outside any fixture object, so it is cleared here to keep a
    // refusal from reaching the next test.
    SetLockGrant(nullptr);
    JoinTest::TearDown();
  }
  CFilesystemSelection* transactions = nullptr;
};

TEST_F(LockGroupTest, AQuoteLocksWithTheJobsOnItsLines) {
  CXList* locks = TryGetLocks(transactions, kQuoteLocks);
  ASSERT_NE(locks, nullptr);
  // The list holds only the joined selections. The quote's own selection is locked as well but is
  // not an item, so it is unlocked separately after the list is disposed of.
  ASSERT_EQ(locks->GetNumItems(), 1);
  auto* jobs = static_cast<CSelection*>(locks->NthItem(1));
  EXPECT_EQ(jobs->FileNum(), kJobFile);
  EXPECT_EQ(jobs->RecordsInSelection(), 2);
  EXPECT_TRUE(jobs->Locked());
  EXPECT_TRUE(transactions->Locked());
  locks->DisposeAll();
  transactions->Unlock();
}

bool RefuseJobs(const CSelection* selection, int32_t) {
  return selection->FileNum() != kJobFile;
}
// Other tables are granted without touching the count. For transactions the first call makes it 1
// and grants, the second makes it 2 and refuses. The count lasts between calls, so a group must
// start on an even one.
bool RefuseInvoices(const CSelection* selection, int32_t) {
  static int transactionLocks = 0;
  // The payment itself is granted, the invoices it pays (the second transaction lock) not.
  return selection->FileNum() != kTransactionFile || ++transactionLocks % 2 == 1;
}

TEST_F(LockGroupTest, ARefusedMemberLeavesNothingLocked) {
  SetLockGrant(RefuseJobs);
  EXPECT_EQ(TryGetLocks(transactions, kQuoteLocks), nullptr);
  EXPECT_FALSE(transactions->Locked());
  // Here the refusal comes after the payment's own lock was granted, so finding it unlocked shows
  // that the lock was taken back.
  SetLockGrant(RefuseInvoices);
  EXPECT_EQ(TryGetLocks(transactions, kCancellationLocks), nullptr);
  EXPECT_FALSE(transactions->Locked());
}

TEST_F(LockGroupTest, APaymentLocksItsLinksAndInvoices) {
  CXList* locks = TryGetLocks(transactions, kCancellationLocks);
  ASSERT_NE(locks, nullptr);
  // The order is fixed: payment links first, then the invoices reached through them. SetUp writes
  // no payments, yet both selections are expected in the list.
  ASSERT_EQ(locks->GetNumItems(), 2);
  EXPECT_EQ(static_cast<CSelection*>(locks->NthItem(1))->FileNum(), kPaymentsFile);
  EXPECT_EQ(static_cast<CSelection*>(locks->NthItem(2))->FileNum(), kTransactionFile);
  locks->DisposeAll();
  transactions->Unlock();
}

}  // namespace

}  // namespace fsjoin_test
