// Funds transfers written and posted in a real document: the lines, flags, rate and
// currency of a transfer between base-currency accounts, into and out of a foreign one and
// between two foreign ones, each balancing in base-currency value and leaving the books
// sound; and the refusals (an amount below a cent, a currency without a rate, posting
// refusing it), each answering 0 with its text and leaving every table as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/forms/rform.h"
#include "model/transactions/detail.h"
#include "model/records/subfile.h"
#include "platform/alert.h"
#include "posting/engine/fundstransfer.h"
#include "posting/oracles.h"
#include "posting/posting_fixture.h"
#include "posting/transfer_book.h"

namespace qs_test {
namespace {

struct TransferLine {
  std::string account;
  double debit = 0, credit = 0;
  uint16_t flags = 0;
};

class FundsTransferTest : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    ASSERT_TRUE(MakeTransferBook(0, true, &book));
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    platform::HeadlessAlerts::Instance().Reset();
    PostingFixture::TearDown();
  }

  static int32_t Transfer(const char* from, const char* to, double amountFrom, double amountTo,
                          FundsTransferRefusal* refusal = nullptr, const char* ref = "T1") {
    Str255 fromCode, toCode, reference, analysis, description;
    StdToP(from, fromCode);
    StdToP(to, toCode);
    StdToP(ref, reference);
    StdToP("AN1", analysis);
    StdToP("Moving money", description);
    const tPeriod period = gPeriods.CurrentPeriod();
    return FundsTransferPayment(fromCode, toCode, gPeriods.REndDate(period), period, reference, analysis,
                                description, amountFrom, amountTo, 0, refusal);
  }

  static std::vector<TransferLine> LinesOf(uint32_t sequence) {
    std::vector<TransferLine> found;
    auto* lines = new CSubFile;
    CSelection* selection = CSelection::New(kDetailFile, "");
    lines->ISubFile(selection, kDetailFile);
    lines->ReadSubRecords(sequence);
    for (int32_t n = 1; n <= lines->GetNumItems(); ++n) {
      auto* line = dynamic_cast<CDetail*>(lines->NthRecord(n));
      Str255 key;
      line->RConcatKey(key);
      found.push_back({PToStd(key), line->RDebit(), line->RCredit(), line->TestFlags(0xFFFF)});
    }
    lines->DisposeAll();
    selection->Dispose();
    return found;
  }

  static std::string Describe(const std::vector<TransferLine>& lines) {
    std::string text;
    for (const TransferLine& line : lines) {
      char buffer[120];
      snprintf(buffer, sizeof buffer, "%s D%.2f C%.2f %04x; ", line.account.c_str(), line.debit, line.credit,
               line.flags);
      text += buffer;
    }
    return text;
  }

  static std::string Digest() {
    return TablesDigest({kTransactionFile, kDetailFile, kLedgerFile, kAccountFile, kOffLedgerFile});
  }

  Book book;
};

TEST_F(FundsTransferTest, EachPairOfCurrenciesMakesItsLinesAndPostsThemBalanced) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    double amountFrom, amountTo;
    std::vector<TransferLine> lines;
    const char* currency;
    double rate;
  };
  const Case cases[] = {
      {"base to base", "1000", "1020", 150, 150, {{"1020-", 150, 0, 0}, {"1000-", 0, 150, 0x8000}}, "", 0},
      {"base into USD at 0.65",
       "1000",
       "1010",
       150,
       100,
       {{"1010-", 100, 0, 0x100}, {"1010-~~DEL", 53.85, 0, 0x8200}, {"4600-", 0, 3.85, 0x8000},
        {"1000-", 0, 150, 0x8000}},
       "NZD",
       100.0 / 150},
      {"USD out to base",
       "1010",
       "1000",
       100,
       160,
       {{"1000-", 160, 0, 0}, {"1010-", 0, 100, 0x8100}, {"1010-~~DEL", 0, 53.85, 0x8400},
        {"4600-", 0, 6.15, 0x8000}},
       "USD",
       100.0 / 160},
      {"USD into EUR",
       "1010",
       "1030",
       100,
       80,
       {{"1030-", 80, 0, 0x100}, {"1030-~~DEL", 80, 0, 0x8200}, {"4600-", 0, 6.15, 0x8000},
        {"1010-", 0, 100, 0x8100}, {"1010-~~DEL", 0, 53.85, 0x8400}},
       "USD",
       80 / 153.85},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FundsTransferRefusal refusal;
    const int32_t sequence = Transfer(c.from, c.to, c.amountFrom, c.amountTo, &refusal);
    ASSERT_GT(sequence, 0) << refusal.text;
    EXPECT_EQ(Describe(LinesOf(uint32_t(sequence))), Describe(c.lines));
    double debits = 0, credits = 0;
    for (const TransferLine& line : LinesOf(uint32_t(sequence))) debits += line.debit, credits += line.credit;
    EXPECT_NEAR(debits, credits, 0.001);

    CSelection* one = SelectTransactions({uint32_t(sequence)});
    auto* trans = new CTransaction;
    trans->IRecord(one);
    one->FirstRecord();
    trans->Read();
    Str255 text;
    EXPECT_EQ(PToStd(trans->RType(text)), "CP");
    EXPECT_EQ(PToStd(trans->RContra(text)), c.from);
    EXPECT_EQ(PToStd(trans->RCurrency(text)), c.currency);
    EXPECT_EQ(PToStd(trans->ROurRef(text)), "T1");
    EXPECT_EQ(PToStd(trans->RAnalysis(text)), "AN1");
    EXPECT_EQ(PToStd(trans->RToFor(text)), std::string("Bank ") + c.to);
    EXPECT_EQ(trans->RLongFieldString(kTransDescription), "Moving money");
    EXPECT_DOUBLE_EQ(trans->RGross(), c.amountFrom);
    EXPECT_EQ(trans->RFlags(), fTrans_FundsXfer);
    EXPECT_NEAR(trans->RExchangeRate(), c.rate, 1e-6);
    EXPECT_TRUE(trans->IsPosted());
    EXPECT_EQ(gLastSlot, one->RecordNumber());
    trans->Dispose();
    one->Dispose();
    EXPECT_EQ(Joined(BookFaults()), "");
    EXPECT_EQ(CheckCurrencyDeltas(nullptr), 0);
  }
  // Every line reached its ledger: the base accounts' money, the USD account's dollars and
  // its delta, the realised gains.
  const tPeriod p = gPeriods.CurrentPeriod();
  EXPECT_NEAR(LedgerBalance("1020-", p), 150, 0.001);
  EXPECT_NEAR(LedgerBalance("1000-", p), -150 - 150 + 160, 0.001);
  EXPECT_NEAR(LedgerBalance("1010-", p), 100 - 100 - 100, 0.001);
  EXPECT_NEAR(LedgerBalance("1010-~~DEL", p), 53.85 - 53.85 - 53.85, 0.001);
  EXPECT_NEAR(LedgerBalance("4600-", p), -(3.85 + 6.15 + 6.15), 0.001);
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
}

// Nothing below a cent reaches the books (a zero amount would make the rate 0/0), a
// currency without a rate stops the transfer after its own alert, and a posting refusal
// (the EUR account's delta ledger gone) takes the written transfer back: each answers 0
// with its text and every table is as it was.
TEST_F(FundsTransferTest, ARefusedTransferAnswersZeroWithItsTextAndWritesNothing) {
  {
    // A EUR account without its delta ledger, which posting refuses.
    AddAccount("1050", TwoLetterCode("CA"), TwoLetterCode("BK"), "", &book);
    SetAccountCurrency("1050", "EUR");
  }
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    double amountFrom, amountTo;
    const char* text;
    bool shown;
  };
  const Case cases[] = {
      {"nothing", "1000", "1020", 0, 0, "The amount to transfer must be at least 0.01.", false},
      {"under a cent", "1000", "1020", 0.004, 0.004, "The amount to transfer must be at least 0.01.", false},
      {"not a number", "1000", "1020", std::numeric_limits<double>::quiet_NaN(), 1,
       "The amount to transfer must be at least 0.01.", false},
      {"nothing received", "1000", "1010", 150, 0, "The amount to transfer must be at least 0.01.", false},
      {"a currency without a rate", "1000", "1040", 150, 100, "An exchange rate of the transfer is missing or zero.",
       true},
      {"posting refuses it", "1000", "1050", 150, 75, "has an invalid account (1050-~~DEL)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::HeadlessAlerts::Instance().Reset();
    const std::string before = Digest();
    FundsTransferRefusal refusal;
    EXPECT_EQ(Transfer(c.from, c.to, c.amountFrom, c.amountTo, &refusal), 0);
    EXPECT_NE(refusal.text.find(c.text), std::string::npos) << refusal.text;
    EXPECT_EQ(refusal.shown, c.shown);
    // Only the missing rate tells the user itself.
    EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), c.shown ? 1u : 0u);
    EXPECT_EQ(Digest(), before);
  }
  // What was refused survives no reopening either.
  SaveAndReopen();
  EXPECT_EQ(Joined(BookFaults()), "");
  int32_t transfers = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction&, CSelection&) { ++transfers; });
  EXPECT_EQ(transfers, 0);
}

}  // namespace
}  // namespace qs_test
