// Receipts and payments made in one posting run for many entries (the statement commit's
// road) against the road each in a run of its own: the same records stored and the same
// ledgers and names moved for entries of every kind; a refusal gives the same text on both
// roads and, abandoning the run, leaves nothing of the run's entries.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/session.h"
#include "posting/receipt_fixture.h"

namespace qs_test {
namespace {

constexpr tDBTransaction kReceiptRunTestOperation = 16;

class ReceiptRunTest : public ReceiptFixture {
 protected:
  // What the entries store; the stamp of the posting's moment blanked.
  static std::string Digest() {
    return TablesDigest(kReceiptTables, [](int16_t table, CRecord& record) {
      if (table == kTransactionFile) static_cast<CTransaction&>(record).WDateTimePosted(0);
    });
  }

  // One entry as a batch makes it: its header written, then the routine of its currency.
  struct Made {
    std::string reference, name;
    double gross = 0;
    bool receipt = true;
    std::string bank = "1000", currency;
    std::function<void(CTempChqInfo&)> allocate;
    std::function<void(uint32_t cash)> header;  // a change to the header before the routine
  };

  // Makes the entries, in one run when asked; the refusal of the first refused, or empty.
  static std::string MakeAll(const std::vector<Made>& entries, CReceiptRun* run) {
    for (const Made& m : entries) {
      const uint32_t cash = AddCashHeader(m.reference, m.name, m.gross, m.receipt, m.bank, m.currency);
      if (m.header) m.header(cash);
      Entry entry(m.reference, m.name, m.gross, m.currency);
      m.allocate(*entry);
      const tRecConfPB conf = ReceiptConf(m.bank);
      std::string refusal;
      const bool made =
          entry->currency[0] == 0
              ? CreateInvoicePaymentDetails(int32_t(cash), *entry, conf, m.receipt, &refusal, run)
              : CreateInvoicePaymentDetailsMultiCurrency(int32_t(cash), *entry, conf, m.receipt, &refusal, run);
      if (!made) return refusal.empty() ? "refused without a text" : refusal;
    }
    return {};
  }

  struct Road {
    std::string digest, refusal;
    bool finished = false;
  };

  // The entries a run each, then in one run; each road taken back after its digest.
  void BothRoads(const std::vector<Made>& entries, Road* each, Road* one) {
    const std::string start = Digest();
    {
      StAbortableTransaction operation(kReceiptRunTestOperation);
      each->refusal = MakeAll(entries, nullptr);
      each->digest = Digest();
      if (each->refusal.empty()) EXPECT_EQ(Joined(BookFaults()), "");
      ASSERT_TRUE(operation.Abort());
    }
    ASSERT_TRUE(Digest() == start) << "the first road was not taken back";
    {
      StAbortableTransaction operation(kReceiptRunTestOperation);
      {
        CReceiptRun run;
        one->refusal = MakeAll(entries, &run);
        one->finished = run.Finish();
      }
      one->digest = Digest();
      if (one->finished) EXPECT_EQ(Joined(BookFaults()), "");
      if (one->finished) EXPECT_EQ(Joined(PaidAmountFaults()), "");
      ASSERT_TRUE(operation.Abort());
    }
    ASSERT_TRUE(Digest() == start) << "the second road was not taken back";
  }
};

TEST_F(ReceiptRunTest, EntriesPostedInOneRunStoreWhatARunEachStores) {
  const uint32_t a = AddPostedInvoice({"A", "ACME", "1100", 100, 13.04});
  const uint32_t b = AddPostedInvoice({"B", "ACME", "1100", 60});
  const uint32_t c = AddPostedInvoice({"C", "ACME", "1100", 100, 13.04});
  const uint32_t d = AddPostedInvoice({"D", "ACME", "1100", 115, 15});
  ChangeRecord<CTransaction>(kTransactionFile, d, [](CTransaction& t) {
    t.WPromptDiscountDueDate(CurrentDate() + 86400 * 5);
    t.WPromptPaymentGross(103.5);
  });
  const uint32_t e = AddPostedInvoice({"E", "ACME", "1100", 40});
  // An invoice of an earlier ageing cycle: what it is paid comes off that cycle's bucket.
  ChangeRecord<CTransaction>(kTransactionFile, b, [](CTransaction& t) { t.WAging(int16_t(t.RAging() - 1)); });
  InvoiceSpec bill{"F", "SUPP", "2100", 60};
  bill.purchase = true;
  const uint32_t f = AddPostedInvoice(bill);
  InvoiceSpec euro{"G", "EURO", "1150", 200};
  euro.currency = "EUR";
  euro.rate = 2.5;
  const uint32_t g = AddPostedInvoice(euro);
  ASSERT_TRUE(a && b && c && d && e && f && g);
  // The same name paid again and again, a ledger posted twice in one entry, credit notes
  // posted in the run, an overpayment kept, a supplier paid, a foreign receipt.
  const std::vector<Made> entries = {
      {"R1", "ACME", 140, true, "1000", "",
       [&](CTempChqInfo& i) {
         i.AddAllocation(int32_t(a), 100);
         i.AddAllocation(int32_t(b), 40);
       }},
      {"R2", "ACME", 95, true, "1000", "", [&](CTempChqInfo& i) { i.AddAllocation(int32_t(c), 95, true); }},
      {"R3", "ACME", 103.5, true, "1000", "", [&](CTempChqInfo& i) { i.AddAllocation(int32_t(d), 103.5, false, true); }},
      {"R4", "ACME", 70, true, "1000", "",
       [&](CTempChqInfo& i) {
         i.AddAllocation(int32_t(b), 20);
         i.AddAllocation(int32_t(e), 40);
       }},
      {"P1", "SUPP", 60, false, "1000", "", [&](CTempChqInfo& i) { i.AddAllocation(int32_t(f), 60); }},
      {"FR1", "EURO", 200, true, "1050", "EUR", [&](CTempChqInfo& i) { i.AddAllocation(int32_t(g), 200); }},
  };
  Road each, one;
  BothRoads(entries, &each, &one);
  ASSERT_EQ(each.refusal, "");
  ASSERT_EQ(one.refusal, "");
  EXPECT_TRUE(one.finished);
  EXPECT_TRUE(one.digest == each.digest) << "the roads stored different records";
}

TEST_F(ReceiptRunTest, ARefusalTellsWhatARunOfItsOwnTellsAndTheAbandonedRunLeavesNothing) {
  const uint32_t a = AddPostedInvoice({"A", "ACME", "1100", 100, 13.04});
  const uint32_t b = AddPostedInvoice({"B", "ACME", "1100", 50});
  ASSERT_TRUE(a && b);
  auto paying = [](uint32_t invoice, double amount, bool writeOff = false) {
    return [=](CTempChqInfo& i) { i.AddAllocation(int32_t(invoice), amount, writeOff); };
  };
  // A sound entry first, whose posting the refusal's abandoning takes back.
  const Made first{"R1", "ACME", 50, true, "1000", "", paying(b, 50)};
  struct Case {
    const char* what;
    Made refused;
  };
  const std::vector<Case> cases = {
      {"an invoice gone", {"R2", "ACME", 20, true, "1000", "", paying(987654, 20)}},
      // A receipt of three letters is never on hold: one of two is.
      {"a receipt on hold", {"R2", "ACME", 100, true, "1000", "", paying(a, 100), [](uint32_t cash) {
                               ChangeRecord<CTransaction>(kTransactionFile, cash, [](CTransaction& t) {
                                 t.WType(reinterpret_cast<ConstStringPtr>("\2CR"));
                                 t.WHold(true);
                               });
                             }}},
      {"a bank account without a ledger, after a credit note was posted",
       {"R2", "ACME", 90, true, "1999", "", paying(a, 90, true)}},
  };
  const std::string start = Digest();
  for (const Case& c : cases) {
    Road each, one;
    BothRoads({first, c.refused}, &each, &one);
    EXPECT_TRUE(one.digest == start) << c.what << ": the abandoned run left records";
    EXPECT_NE(each.refusal, "") << c.what;
    EXPECT_EQ(one.refusal, each.refusal) << c.what;
    EXPECT_FALSE(one.finished) << c.what << ": an abandoned run is not finished";
  }
}

}  // namespace
}  // namespace qs_test
