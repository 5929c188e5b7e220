// Receipts and payments made in one posting run for many entries (the statement commit's
// road), their headers stored first or handed over unwritten (stored once, posted, when an
// entry pays one invoice), against the road each in a run of its own: the same records
// stored and the same ledgers and names moved for entries of every kind; a refusal gives
// the same text on every road and, abandoning the run, leaves nothing of the run's entries.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/session.h"
#include "posting/corrections/heldrecord.h"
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
    std::function<void(CTransaction&)> header = {};  // a change to the header before the routine
  };

  enum class Way { kRunEach, kOneRunStored, kOneRunUnwritten };

  // Makes the entries, their headers filled as a batch or the statement commit fills them;
  // the refusal of the first refused, or empty.
  static std::string MakeAll(const std::vector<Made>& entries, Way way, CReceiptRun* run) {
    Held<CTransaction> cash(kTransactionFile);
    for (const Made& m : entries) {
      cash->New();
      Str255 p;
      auto text = [&](const std::string& s) {
        StdToP(s, p);
        return p;
      };
      cash->WType(text(m.receipt ? "CRD" : "CPC"));
      cash->WOurRef(text(m.reference));
      cash->WPeriod(int16_t(gPeriods.CurrentPeriod()));
      cash->WDebtorCreditor(text(m.name));
      cash->WContra(text(m.bank));
      cash->WCurrency(text(m.currency));
      cash->WGross(m.gross);
      cash->WTransDate(CurrentDate());
      if (m.header) m.header(*cash);
      Entry entry(m.reference, m.name, m.gross, m.currency);
      m.allocate(*entry);
      const tRecConfPB conf = ReceiptConf(m.bank);
      const bool foreign = entry->currency[0] != 0;
      std::string refusal;
      bool made = false;
      if (way == Way::kOneRunUnwritten) {
        made = (foreign ? CreateInvoicePaymentDetailsMultiCurrency(*cash, *entry, conf, m.receipt, *run, &refusal)
                        : CreateInvoicePaymentDetails(*cash, *entry, conf, m.receipt, *run, &refusal)) != 0;
      } else {
        cash->Write();
        const auto sequence = int32_t(cash.Selection()->SequenceNumber());
        made = foreign ? CreateInvoicePaymentDetailsMultiCurrency(sequence, *entry, conf, m.receipt, &refusal, run)
                       : CreateInvoicePaymentDetails(sequence, *entry, conf, m.receipt, &refusal, run);
      }
      if (!made) return refusal.empty() ? "refused without a text" : refusal;
    }
    return {};
  }

  struct Road {
    std::string digest, refusal;
    bool finished = false;
  };

  // The entries each way, each taken back after its digest.
  void EveryWay(const std::vector<Made>& entries, Road* each, Road* stored, Road* unwritten) {
    const std::string start = Digest();
    {
      StAbortableTransaction operation(kReceiptRunTestOperation);
      each->refusal = MakeAll(entries, Way::kRunEach, nullptr);
      each->digest = Digest();
      if (each->refusal.empty()) EXPECT_EQ(Joined(BookFaults()), "");
      ASSERT_TRUE(operation.Abort());
    }
    ASSERT_TRUE(Digest() == start) << "the first road was not taken back";
    for (auto [way, road] : {std::pair{Way::kOneRunStored, stored}, std::pair{Way::kOneRunUnwritten, unwritten}}) {
      StAbortableTransaction operation(kReceiptRunTestOperation);
      {
        CReceiptRun run;
        road->refusal = MakeAll(entries, way, &run);
        road->finished = run.Finish();
      }
      road->digest = Digest();
      if (road->finished) EXPECT_EQ(Joined(BookFaults()), "");
      if (road->finished) EXPECT_EQ(Joined(PaidAmountFaults()), "");
      ASSERT_TRUE(operation.Abort());
      ASSERT_TRUE(Digest() == start) << "a road in one run was not taken back";
    }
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
  const uint32_t h = AddPostedInvoice({"H", "ACME", "1100", 75});
  ChangeRecord<CTransaction>(kTransactionFile, h, [](CTransaction& t) { t.WAging(int16_t(t.RAging() - 1)); });
  ASSERT_TRUE(a && b && c && d && e && f && g && h);
  // The same name paid again and again, a ledger posted twice in one entry, credit notes
  // posted in the run, an overpayment kept; a supplier paid, a foreign receipt and a receipt
  // of an older invoice each paying one invoice whole (unwritten, they are posted first).
  const std::vector<Made> entries = {
      {"R1", "ACME", 140, true, "1000", "",
       [&](CTempChqInfo& i) {
         i.AddAllocation(int32_t(a), 100);
         i.AddAllocation(int32_t(b), 40);
       }},
      {"R2", "ACME", 95, true, "1000", "", [&](CTempChqInfo& i) { i.AddAllocation(int32_t(c), 95, true); }},
      {"R3", "ACME", 103.5, true, "1000", "",
       [&](CTempChqInfo& i) { i.AddAllocation(int32_t(d), 103.5, false, true); }},
      {"R4", "ACME", 70, true, "1000", "",
       [&](CTempChqInfo& i) {
         i.AddAllocation(int32_t(b), 20);
         i.AddAllocation(int32_t(e), 40);
       }},
      {"P1", "SUPP", 60, false, "1000", "", [&](CTempChqInfo& i) { i.AddAllocation(int32_t(f), 60); }},
      {"FR1", "EURO", 200, true, "1050", "EUR", [&](CTempChqInfo& i) { i.AddAllocation(int32_t(g), 200); }},
      {"R5", "ACME", 75, true, "1000", "", [&](CTempChqInfo& i) { i.AddAllocation(int32_t(h), 75); }},
  };
  Road each, stored, unwritten;
  EveryWay(entries, &each, &stored, &unwritten);
  ASSERT_EQ(each.refusal, "");
  ASSERT_EQ(stored.refusal, "");
  ASSERT_EQ(unwritten.refusal, "");
  EXPECT_TRUE(stored.finished && unwritten.finished);
  EXPECT_TRUE(stored.digest == each.digest) << "headers stored first: the roads stored different records";
  EXPECT_TRUE(unwritten.digest == each.digest) << "headers handed unwritten: the roads stored different records";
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
      {"a receipt on hold", {"R2", "ACME", 100, true, "1000", "", paying(a, 100), [](CTransaction& t) {
                               t.WType(reinterpret_cast<ConstStringPtr>("\2CR"));
                               t.WHold(true);
                             }}},
      {"a bank account without a ledger, after a credit note was posted",
       {"R2", "ACME", 90, true, "1999", "", paying(a, 90, true)}},
  };
  const std::string start = Digest();
  for (const Case& c : cases) {
    Road each, stored, unwritten;
    EveryWay({first, c.refused}, &each, &stored, &unwritten);
    EXPECT_NE(each.refusal, "") << c.what;
    for (const Road* road : {&stored, &unwritten}) {
      EXPECT_TRUE(road->digest == start) << c.what << ": the abandoned run left records";
      EXPECT_EQ(road->refusal, each.refusal) << c.what;
      EXPECT_FALSE(road->finished) << c.what << ": an abandoned run is not finished";
    }
  }
}

}  // namespace
}  // namespace qs_test
