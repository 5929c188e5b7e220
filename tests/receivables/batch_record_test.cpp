// A receipt batch recorded over a real document: new receipts, an overpayment kept and an
// earlier one allocated, all in one transaction with the books clean; a refused receipt
// takes the whole batch back; what the confirmation is told; the amount checks of an
// accepted receipt; and the payment summary's lines.
#include <cmath>

#include "database/session.h"
#include "foundation/core/objects.h"
#include "foundation/text/printf.h"
#include "posting/corrections/heldrecord.h"
#include "receivables/batch/batchrecord.h"
#include "receivables/batch_fixture.h"
#include "support/pstr.h"

namespace qs_test {
namespace {

// Builds receipt batches in memory, summarises them into a confirmation block, records them and
// checks the resulting transactions, paid amounts and overpayments. SummariseReceiptBatch has to
// run before RecordReceiptBatch, because the block it fills supplies the analysis text put on the
// receipts. An entry with an overpayment slot spends money received earlier, so it counts neither
// as a receipt nor in the confirmed total. Refused batches are compared with a digest of the
// tables taken beforehand. This constant is a day in seconds, used to give invoices different
// ages.
constexpr tDate kBatchDay = 86400;

// Uses the program's own money format, so the expected summary lines follow it and no currency
// layout is written into the tests.
std::string MoneyOf(double amount) {
  char text[64];
  my_snprintf(text, sizeof text, "%$", amount);
  return text;
}

class BatchRecordTest : public MiniReceiptFixture {
 protected:
  // Goes through all transactions whatever their type, so a receipt recorded twice or under a
  // reused reference shows as a count above 1.
  static int32_t CountWithRef(const std::string& ourRef) {
    int32_t found = 0;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 p;
      t.ROurRef(p);
      if (PText(p) == ourRef) ++found;
    });
    return found;
  }
};

TEST_F(BatchRecordTest, ABatchOfReceiptsOverpaymentsAndAnEarlierOverpaymentIsRecordedWhole) {
  const tDate today = CurrentDate();
  const uint32_t first = AddPostedInvoice({"I1", "ACME", "1100", 100, 0, false, "", 0, today - 9 * kBatchDay});
  const uint32_t second = AddPostedInvoice({"I2", "ACME", "1100", 80, 0, false, "", 0, today - 2 * kBatchDay});
  AddCustomer("NEW", "1100", "");
  AddCustomer("OLD", "1100", "");
  const uint32_t old = AddPostedInvoice({"I3", "OLD", "1100", 40, 0, false, "", 0, today - 3 * kBatchDay});
  const int32_t slot = MakeOverpayment("RT0900", "OLD", 60);
  // Slot 0 is a valid place for an overpayment and only a negative number means none, hence the
  // comparison with zero.
  ASSERT_TRUE(first && second && old && slot >= 0);

  BatchList batch;
  batch.Add("RT1001", "ACME", 150, {Pays(first, 100), Pays(second, 50)});
  batch.Add("RT1002", "NEW", 25);  // all of it kept as an overpayment
  CTempChqInfo* earlier = batch.Add("RT0900", "OLD", 60, {Pays(old, 40)});
  // The slot turns this entry into a use of the held 60: 40 goes to the invoice and 20 stays as an
  // overpayment, with no new receipt made.
  earlier->overpaymentSlot = slot;

  tRecConfPB conf = ReceiptConf();
  // Only new money counts: 150 + 25 = 175 from two receipts, without the earlier 60.
  EXPECT_NEAR(SummariseReceiptBatch(batch.list, conf), 175, 1e-9);
  EXPECT_EQ(conf.receiptCount, 2);
  // The analysis text is the batch total in cents, 175.00 without its decimal point.
  EXPECT_EQ(PText(conf.analysis), "17500");
  EXPECT_TRUE(BatchNeedsConfirmation(conf));
  BatchRefusal refusal;
  int32_t heard = 0;
  ASSERT_TRUE(RecordReceiptBatch(batch.list, conf, &refusal,
                                 [](int32_t, void* count) { ++*static_cast<int32_t*>(count); }, &heard))
      << refusal.reason;
  // The callback is heard once for an entry, the earlier overpayment included, although only two
  // receipts are made.
  EXPECT_EQ(heard, 3);
  EXPECT_EQ(Faults(), "");
  EXPECT_NEAR(AmtPaid(first), 100, 1e-9);
  EXPECT_NEAR(AmtPaid(second), 50, 1e-9);
  EXPECT_NEAR(AmtPaid(old), 40, 1e-9);
  EXPECT_EQ(CountWithRef("RT1001"), 1);
  EXPECT_EQ(CountWithRef("RT1002"), 1);
  EXPECT_EQ(CountWithRef("RT0900"), 1);  // the earlier receipt alone: no new money
  ASSERT_EQ(OverpaymentsOf("NEW").size(), 1u);
  EXPECT_NEAR(OverpaymentsOf("NEW")[0].amount, 25, 1e-9);
  ASSERT_EQ(OverpaymentsOf("OLD").size(), 1u);
  EXPECT_NEAR(OverpaymentsOf("OLD")[0].amount, 20, 1e-9);
  Held<CTransaction> receipt(kTransactionFile);
  int32_t made = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 p;
    t.ROurRef(p);
    if (PText(p) == "RT1001") made = int32_t(s.SequenceNumber());
  });
  ASSERT_TRUE(receipt.Find(made));
  Str255 text;
  EXPECT_EQ(PText(receipt->RType(text)), "CRD");
  EXPECT_EQ(PText(receipt->RContra(text)), "1000");
  // The receipt carries the total of its whole batch, 17500, and not its own 150.00, so receipts
  // banked together can be matched.
  EXPECT_EQ(PText(receipt->RAnalysis(text)), "17500");
  EXPECT_EQ(PText(receipt->RToFor(text)), "ACME");
}

TEST_F(BatchRecordTest, ARefusedReceiptTakesTheWholeBatchBackAndIsNamed) {
  const tDate today = CurrentDate();
  const uint32_t first = AddPostedInvoice({"I1", "ACME", "1100", 100, 0, false, "", 0, today - 9 * kBatchDay});
  const uint32_t euro = AddPostedInvoice({"E1", "EURO", "1150", 100, 0, false, "EUR", 1.6, today - 3 * kBatchDay});
  ASSERT_TRUE(first && euro);
  // The next reference number is noted along with the tables, since a refused batch must not use
  // up numbers either.
  Str255 nextRT;
  NumberService::Int_GetNextReferenceNumber(kRT, nextRT, nullptr);
  const std::string before = TablesDigest(kReceiptTables);

  // The cases share one set of books, which works only because each refusal puts them back.
  // Positions count from 1. The missing bank account stops the first entry; the other cases fail
  // at the second, when the first has already been recorded and must be undone.
  struct Case {
    const char* what;
    std::string bank;
    std::string second;
    int32_t position;
  } const cases[] = {
      {"a foreign receipt that leaves money unallocated", "1000", "EURO", 2},
      {"a bank account that does not exist", "9999", "", 1},
      {"a second entry paying the same invoice again", "1000", "ACME", 2},
      {"a second entry paying an invoice whose rest the first wrote off", "1000", "WROTE", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BatchList batch;
    if (c.second == "WROTE")
      batch.Add("RT2001", "ACME", 40, {Pays(first, 40, true, false)});
    else
      batch.Add("RT2001", "ACME", 100, {Pays(first, 100)});
    // The first entry pays 40 of the 100 and writes off the other 60, so the invoice has nothing
    // left for this 10.
    if (c.second == "WROTE") batch.Add("RT2004", "ACME", 10, {Pays(first, 10)});
    // 150 received against 100 allocated leaves 50 over, which a foreign receipt may not keep as
    // an overpayment.
    if (c.second == "EURO") batch.Add("RT2002", "EURO", 150, {Pays(euro, 100)}, "EUR");
    if (c.second == "ACME") batch.Add("RT2003", "ACME", 10, {Pays(first, 10)});
    tRecConfPB conf = ReceiptConf(c.bank);
    SummariseReceiptBatch(batch.list, conf);
    BatchRefusal refusal;
    EXPECT_FALSE(RecordReceiptBatch(batch.list, conf, &refusal));
    EXPECT_EQ(refusal.position, c.position);
    EXPECT_FALSE(refusal.reason.empty());
    EXPECT_EQ(TablesDigest(kReceiptTables), before);
    EXPECT_EQ(Faults(), "");
    Str255 after;
    NumberService::Int_GetNextReferenceNumber(kRT, after, nullptr);
    EXPECT_EQ(PText(after), PText(nextRT));
  }
}

TEST_F(BatchRecordTest, TheConfirmationIsToldTheCountTotalMarksAndAdvice) {
  BatchList batch;
  batch.Add("RT1", "ACME", 1234567890.12, {Pays(1, 5, true)});
  batch.Add("RT2", "EURO", 10, {Pays(2, 5, false, true)}, "EUR");
  // With a slot set, this 7 stays out of both the total and the count.
  batch.Add("RT3", "ACME", 7)->overpaymentSlot = 4;
  tRecConfPB conf;
  EXPECT_NEAR(SummariseReceiptBatch(batch.list, conf), 1234567900.12, 1e-3);
  EXPECT_EQ(conf.receiptCount, 2);
  EXPECT_EQ(PText(conf.currency), "EUR");  // the last new receipt's
  // The total in cents is 123456790012, and the text keeps only its last nine digits.
  EXPECT_EQ(PText(conf.analysis), "456790012");
  EXPECT_TRUE(conf.hasWriteOffs && conf.hasDiscounts);

  // A batch made only of earlier overpayments brings in no new receipt, and this one has no
  // write-off or discount that would need an account.
  BatchList onlyEarlier;
  onlyEarlier.Add("RT4", "ACME", 7, {Pays(1, 7)})->overpaymentSlot = 3;
  tRecConfPB quiet;
  SummariseReceiptBatch(onlyEarlier.list, quiet);
  EXPECT_FALSE(BatchNeedsConfirmation(quiet));  // recorded without the dialog

  EXPECT_EQ(ConfirmationAdvice(false, false), "");
  EXPECT_EQ(ConfirmationAdvice(true, false),
            "Credit notes or invoices will be created for each amount written off. Please nominate a write-off "
            "account.");
  EXPECT_EQ(ConfirmationAdvice(false, true),
            "Credit notes will be created for prompt payment discounts taken. Please nominate a write-off account.");
  EXPECT_EQ(ConfirmationAdvice(true, true), "Please nominate accounts to account for write-offs and discounts.");
}

TEST(BatchReceiptAmountTest, OverAllocationsAndOverpaymentsAreToldWithTheNoteForSmallDifferences) {
  const std::string note = "NOTE: It is usually simpler to write off small amounts like this.";
  // Differences of 0.50 and 0.40 get the note, while 20 and 50 do not. A gap of 0.0005 counts as
  // exact, so rounding alone does not refuse a foreign receipt.
  struct Case {
    double gross, allocated;
    bool foreign;
    ReceiptAmountCheck check;
    std::string note;
  } const cases[] = {
      {100.00, 100.50, false, ReceiptAmountCheck::kOverAllocated, note},
      {100.00, 150.00, false, ReceiptAmountCheck::kOverAllocated, ""},
      {100.40, 100.00, false, ReceiptAmountCheck::kAskCredit, note},
      {120.00, 100.00, false, ReceiptAmountCheck::kAskCredit, ""},
      {120.00, 100.00, true, ReceiptAmountCheck::kForeignUnallocated, ""},
      {100.0005, 100.00, true, ReceiptAmountCheck::kExact, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gross << " over " << c.allocated);
    EXPECT_EQ(CheckReceiptAmount(c.gross, c.allocated, c.foreign), c.check);
    if (c.check != ReceiptAmountCheck::kForeignUnallocated) EXPECT_EQ(SmallDifferenceNote(c.gross, c.allocated), c.note);
  }
  // Empty parts are dropped together with their separator, so no stray comma is left.
  EXPECT_EQ(JoinBankDetails("ANZ", "", "J Smith"), "ANZ, J Smith");
  EXPECT_EQ(JoinBankDetails("", "", ""), "");
  EXPECT_EQ(JoinBankDetails("", "Queen St", ""), "Queen St");
}

TEST_F(BatchRecordTest, ThePaymentSummaryPrintsEachInvoiceTheWriteOffAndTheUnallocatedRest) {
  const tDate today = CurrentDate();
  const uint32_t first = AddPostedInvoice({"I1", "ACME", "1100", 100, 0, false, "", 0, today - 9 * kBatchDay});
  const uint32_t second = AddPostedInvoice({"I2", "ACME", "1100", 80, 0, false, "", 0, today - 2 * kBatchDay});
  ASSERT_TRUE(first && second);
  Str255 date;
  ShortDate(today, date);
  // These are the first four columns, printed only on an entry's first line. Later lines begin
  // with seven tabs instead, which brings the invoice reference to the same eighth column.
  const std::string head = "ACME\tACME\tRT1\t" + PText(date) + "\t";

  {  // an empty batch: the total of 0 alone
    BatchList batch;
    auto lines = PaymentSummaryLines(batch.list);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "\t\t\t\t" + MoneyOf(0) + "\n");
    EXPECT_EQ(lines[0].style, kPaymentSummaryTotalStyle);
  }
  // In the second case 120 less 100 leaves an Unallocated line of 20. In the third, invoice I1 of
  // 100 is paid 60, so 40 shows as written off; 60 and 30 use up the 90 and no such line follows.
  struct Case {
    const char* what;
    double gross;
    std::vector<tChqAllocation> allocations;
    bool earlier;
    std::vector<std::string> lines;
  } const cases[] = {
      {"paying nothing", 50, {}, false,
       {head + MoneyOf(50) + "\t\t\tUnallocated\t" + MoneyOf(50) + "\n"}},
      {"120 paying 100", 120, {Pays(first, 100)}, false,
       {head + MoneyOf(120) + "\t" + MoneyOf(0) + "\t\tI1\t" + MoneyOf(100) + "\n",
        "\t\t\t\t\t\t\tUnallocated\t" + MoneyOf(20) + "\n"}},
      {"a write-off shows the rest, a discount 0", 90, {Pays(first, 60, true), Pays(second, 30, false, true)}, true,
       {head + MoneyOf(90) + "\t" + MoneyOf(40) + "\t\tI1\t" + MoneyOf(60) + "\n",
        "\t\t\t\t\t\t\tI2\t" + MoneyOf(30) + "\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BatchList batch;
    CTempChqInfo* entry = batch.Add("RT1", "ACME", c.gross, c.allocations);
    // Slot 0 already marks an earlier overpayment, and its lines are then expected in style 2
    // instead of 0.
    if (c.earlier) entry->overpaymentSlot = 0;
    auto lines = PaymentSummaryLines(batch.list);
    // One line more than the entry's own, for the total that ends the summary.
    ASSERT_EQ(lines.size(), c.lines.size() + 1);
    for (size_t n = 0; n < c.lines.size(); ++n) {
      EXPECT_EQ(lines[n].text, c.lines[n]);
      EXPECT_EQ(lines[n].style, c.earlier ? 2 : 0);
    }
    // The total includes an earlier overpayment's amount, 90 in the last case, unlike the
    // confirmation's total, which leaves it out.
    EXPECT_EQ(lines.back().text, "\t\t\t\t" + MoneyOf(c.gross) + "\n");
  }
}

}  // namespace
}  // namespace qs_test
