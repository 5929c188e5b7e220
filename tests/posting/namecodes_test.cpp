// An account's security level spread to its postings, and a name's new code carried into
// transactions, jobs and products, over a posted book: what changes, what is left alone
// (and not written), and blank codes refused with nothing written.
#include <gtest/gtest.h>

#include "departments_fixture.h"
#include "database/pulse.h"
#include "model/transactions/detail.h"
#include "platform/application.h"
#include "posting/codes/updateledgers.h"
#include "posting/codes/namecodes.h"
#include "posting/codes/securitylevel.h"

namespace qs_test {
namespace {

class PostingCodes : public DepartmentsFixture {
 protected:
  static int16_t TransactionLevel(uint32_t sequence) {
    int16_t level = 0;
    ReadRecord<CTransaction>(kTransactionFile, sequence,
                             [&](CTransaction& t) { level = t.GetShort(kTransSecurityLevel); });
    return level;
  }
  static void SetLineLevels(uint32_t parent, int16_t level, bool system) {
    StSessionTransaction operation(25);
    CSelection* lines = CSelection::New(kDetailFile, "");
    lines->Search(kSearchNew, CDetail::kParentSeq, kRelEqual, int32_t(parent));
    auto* line = new CDetail;
    line->IRecord(lines);
    for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) {
      line->ReadWithLock();
      line->SetShort(CDetail::kSecurityLevel, level);
      if (system) line->SetShort(CDetail::kFlags, int16_t(line->GetShort(CDetail::kFlags) | fDetail_system));
      line->WriteCombined();
    }
    line->Dispose();
    lines->Dispose();
  }
  static bool SpreadLevel(const std::string& account, int16_t level, std::string* why = nullptr) {
    StSessionTransaction caller(4);
    return UpdateSecurityLevel(P(account), level, why);
  }
  static bool Rename(const std::string& from, const std::string& to, std::string* why = nullptr) {
    StSessionTransaction caller(4);
    return ConvertTransNames(P(from), P(to), why);
  }
  uint32_t Expense(double amount) {
    return AddTransaction("E" + std::to_string(++made), "JN", current, "", "", 0,
                          {{"6000-", current, amount, 0}, {"3100-", current, 0, amount}});
  }
};

TEST_F(PostingCodes, ASecurityLevelReachesTheAccountsLinesAndTheLowestLevelItsTransactions) {
  const uint32_t mixed = DeptSale("D0", "4200-A", 12, current);  // 1100 at 0 beside 4200
  const uint32_t alone = Expense(9);                              // 6000 beside 3100
  const uint32_t system = Expense(4);
  ASSERT_TRUE(Post({mixed, alone, system}));
  SetLineLevels(system, 0, true);
  SpreadLevel("3100", 5);  // 3100 (and 6000 below): the expense's only ordinary lines
  const std::string before = TablesDigest({kTransactionFile});
  ASSERT_TRUE(SpreadLevel("3100", 5));
  EXPECT_EQ(TablesDigest({kTransactionFile}), before) << "transactions already at their level were written";

  ASSERT_TRUE(SpreadLevel("4200", 5));
  int onAccount = 0;
  Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
    Str255 key;
    d.RConcatKey(key);
    if (PToStd(key).rfind("4200-", 0) == 0) {
      EXPECT_EQ(d.GetShort(CDetail::kSecurityLevel), 5) << PToStd(key);
      ++onAccount;
    }
  });
  EXPECT_GE(onAccount, 4);  // both departments
  EXPECT_EQ(TransactionLevel(mixed), 0);
  ASSERT_TRUE(SpreadLevel("6000", 5));
  EXPECT_EQ(TransactionLevel(alone), 5);
  EXPECT_EQ(TransactionLevel(system), 32767);  // system lines only
  ASSERT_TRUE(SpreadLevel("6000", -3));        // levels compare signed
  EXPECT_EQ(TransactionLevel(alone), -3);
  ExpectSound("levels spread");
}

TEST_F(PostingCodes, ANameCodeReachesTransactionsJobsAndProductsAndNothingElse) {
  const uint32_t unposted = Sale("D1", 70);
  ChangeRecord<CJob>(kJobFile, job, [](CJob& j) { j.WClient(P("D1")); });
  ChangeRecord<CProduct>(kProductFile, product, [](CProduct& p) { p.WSupplier(P("D1")); });
  std::map<uint32_t, std::string> images;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 name;
    t.GetText(kTransNameCode, name);
    if (PToStd(name) == "D1") images[s.SequenceNumber()] = std::string(reinterpret_cast<const char*>(t.ImageView()), size_t(t.ImageSize()));
  });
  ASSERT_GE(images.size(), 2u);  // posted and unposted

  const std::string untouched = TablesDigest({kDetailFile, kLedgerFile, kNameFile});
  ASSERT_TRUE(Rename("D1", "D9"));
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    auto was = images.find(s.SequenceNumber());
    if (was == images.end()) return;
    Str255 name;
    t.GetText(kTransNameCode, name);
    EXPECT_EQ(PToStd(name), "D9");
    // Every other byte of the record as it was.
    std::string now(reinterpret_cast<const char*>(t.ImageView()), size_t(t.ImageSize()));
    const int32_t at = t.ImageOffset(kTransNameCode);
    const size_t width = t.FieldSchema(kTransNameCode).length;
    now.replace(size_t(at), width, was->second.substr(size_t(at), width));
    EXPECT_EQ(now, was->second) << s.SequenceNumber();
  });
  EXPECT_EQ(StatusOf(unposted), "U");
  EXPECT_EQ(TextOf(kJobFile, job, CJob::kClient), "D9");
  EXPECT_EQ(TextOf(kProductFile, product, CProduct::kSupplier), "D9");
  EXPECT_EQ(TablesDigest({kDetailFile, kLedgerFile, kNameFile}), untouched);

  const std::string before = Everything();
  ASSERT_TRUE(Rename("X0", "X1"));  // a name nothing carries
  EXPECT_EQ(Everything(), before);
}

TEST_F(PostingCodes, BlankCodesAreRefusedWithNothingWritten) {
  const std::string before = Everything();
  std::string why;
  EXPECT_FALSE(Rename("", "D9", &why));
  EXPECT_NE(why.find("blank"), std::string::npos) << why;
  EXPECT_FALSE(Rename("D1", "", &why));
  EXPECT_FALSE(SpreadLevel("", 5, &why));
  EXPECT_EQ(Everything(), before);
}

// Thousands of transactions of a name, each with two lines on one account: with the
// messages off both rewrites let the event loop run at each record and during their
// searches, and still carry the change to every record.
TEST_F(PostingCodes, WithTheMessagesOffLongRewritesLetTheEventLoopRun) {
  constexpr int kTransactions = 2000;
  {
    StSessionTransaction batch(25);  // one flush for them all
    for (int n = 0; n < kTransactions; ++n)
      AddTransaction("B" + std::to_string(n), "JN", current, "BULK", "", 0,
                     {{"6000-", current, 1, 0}, {"6000-", current, 0, 1}});
    // Other names hold most of the table, so the search for the name walks its index rather
    // than taking the whole table less the other names.
    for (int n = 0; n < kTransactions + kTransactions / 4; ++n)
      AddTransaction("O" + std::to_string(n), "JN", current, "OTHER", "", 0, {});
  }
  struct tQuiet {
    uint32_t interval = gCodeChangeYieldInterval;
    ~tQuiet() {
      gCodeChangeYieldInterval = interval;
      UpdateLedger_Messages(1);
    }
  } restore;
  gCodeChangeYieldInterval = 0;
  UpdateLedger_Messages(0);
  auto passes = [] { return platform::QSApplication::Shared().PendingEventRuns(); };

  uint64_t pulses = StEnginePulse::Calls();
  int runs = passes();
  ASSERT_TRUE(Rename("BULK", "MASS"));
  EXPECT_GE(passes() - runs, kTransactions);
  EXPECT_GE(StEnginePulse::Calls() - pulses, 4u);  // the index search for the name
  int renamed = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 name;
    t.GetText(kTransNameCode, name);
    EXPECT_NE(PToStd(name), "BULK");
    renamed += PToStd(name) == "MASS";
  });
  EXPECT_EQ(renamed, kTransactions);

  pulses = StEnginePulse::Calls();
  runs = passes();
  ASSERT_TRUE(SpreadLevel("6000", 7));
  EXPECT_GE(passes() - runs, 3 * kTransactions);  // each line, then each transaction
  EXPECT_GE(StEnginePulse::Calls() - pulses, 4u);
  int atLevel = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 name;
    t.GetText(kTransNameCode, name);
    if (PToStd(name) != "MASS") return;
    EXPECT_EQ(t.GetShort(kTransSecurityLevel), 7);
    ++atLevel;
  });
  EXPECT_EQ(atLevel, kTransactions);
  ExpectSound("long rewrites");
}

}  // namespace
}  // namespace qs_test
