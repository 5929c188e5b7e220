// Random batches of receipts recorded over random posted books: customers, a head office
// with branches, earlier overpayments allocated beside new ones, write-off and discount
// marks, now and then a batch in a foreign currency. After every batch the books and the
// Payments records are sound, no receipt reference is used twice, and each name's payment
// history lists every Payments record of its invoices and of its payments once.
#include <map>
#include <random>
#include <set>

#include "foundation/core/objects.h"
#include "receivables/batch/batchrecord.h"
#include "receivables/batch_fixture.h"
#include "receivables/history_oracle.h"
#include "receivables/property.h"
#include "support/pstr.h"

namespace qs_test {
namespace {

class BatchPropertyTest : public MiniReceiptFixture {
 protected:
  static double Outstanding(uint32_t sequence) {
    double left = 0;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
      if (s.SequenceNumber() == sequence) left = t.RGross() - t.RAmtPaid();
    });
    return left;
  }
  static std::string RepeatedReference() {
    std::set<std::string> seen;
    std::string repeated;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 p, type;
      t.ROurRef(p);
      if (PText(t.RType(type)) == "CRD" && !seen.insert(PText(p)).second) repeated = PText(p);
    });
    return repeated;
  }
};

TEST_F(BatchPropertyTest, RandomBatchesKeepTheBooksSoundAndNeverRepeatAReference) {
  const std::vector<std::string> customers = {"ACME", "BETA", "GAMMA", "HO.", "HO.A", "HO.B"};
  std::vector<std::string> named = customers;
  named.push_back("EURO");
  std::map<std::string, std::vector<uint32_t>> invoices;
  int made = 0, next = 1;
  const PropertyRun run = [&](uint32_t seed, int steps, std::string* trace) -> std::string {
    // Each run, shrunk ones too, starts over on the same book.
    Fresh();
    for (const std::string& code : customers)
      if (code != "ACME") AddCustomer(code, "1100", "");
    invoices.clear();
    made = 0;
    next = 1;
    std::mt19937 random(seed);
    auto chance = [&](int percent) { return int(random() % 100) < percent; };
    for (int step = 0; step < steps; ++step) {
      // More posted invoices, and now and then an earlier overpayment.
      for (int n = int(random() % 4); n >= 0; --n) {
        const std::string& name = customers[random() % customers.size()];
        if (name == "HO.") continue;
        const double gross = double(10 + random() % 500) + double(random() % 100) / 100;
        const uint32_t sequence = AddPostedInvoice({"INV" + std::to_string(++made), name, "1100", gross});
        if (sequence) invoices[name].push_back(sequence);
      }
      if (chance(30)) MakeOverpayment("OP" + std::to_string(++made), customers[random() % 3], 5 + random() % 50);
      if (chance(15)) AddPostedInvoice({"EI" + std::to_string(++made), "EURO", "1150", 40, 0, false, "EUR", 1.6});

      // A batch: each customer at most once.
      BatchList batch;
      const bool foreign = chance(15);
      std::set<std::string> used;
      std::map<uint32_t, double> applied;  // as the window's grid leaves out what the batch pays
      std::string line = " [" + std::string(foreign ? "EUR" : "home");
      const int entries = foreign ? 1 : 1 + int(random() % 4);
      for (int e = 0; e < entries; ++e) {
        const std::string name = foreign ? "EURO" : customers[random() % customers.size()];
        if (!used.insert(name).second) continue;
        std::vector<uint32_t> open;
        if (foreign) {
          Str255 euroCode;
          StdToP("EURO", euroCode);
          CSelection* found = SelectOutstandingInvoices(euroCode, true);
          for (found->FirstRecord(); !found->EndSelection(); found->NextRecord()) open.push_back(found->SequenceNumber());
          found->Dispose();
          // A foreign batch with something to pay, so that most runs record one.
          if (open.empty())
            if (const uint32_t sequence =
                    AddPostedInvoice({"EI" + std::to_string(++made), "EURO", "1150", 40, 0, false, "EUR", 1.6}))
              open.push_back(sequence);
        } else if (name == "HO.") {
          for (const char* branch : {"HO.A", "HO.B"})
            for (uint32_t s : invoices[branch]) open.push_back(s);
        } else {
          open = invoices[name];
        }
        std::vector<tChqAllocation> allocations;
        double allocated = 0;
        for (uint32_t invoice : open) {
          const double left = Outstanding(invoice) - applied[invoice];
          if (left < 0.01 || chance(30)) continue;
          const bool whole = foreign || chance(60);
          const double pay = whole ? left : std::floor(left * double(random() % 100)) / 100;
          const bool writeOff = !foreign && !whole && chance(40);
          allocations.push_back(Pays(invoice, pay, writeOff, false));
          allocated += pay;
          applied[invoice] += writeOff ? left : pay;  // a write-off settles the rest
        }
        // An earlier overpayment of the customer pays instead of new money, now and then.
        int32_t slot = -1;
        double held = 0;
        if (!foreign && chance(40)) {
          CSelection* overpayments = SelectOverpayments(NameSequence(name));
          auto* payment = new CPayment;
          payment->IRecord(overpayments);
          if (overpayments->RecordsInSelection() > 0) {
            overpayments->FirstRecord();
            payment->Read();
            slot = overpayments->RecordNumber();
            held = payment->RGross();
          }
          payment->Dispose();
          overpayments->Dispose();
        }
        if (slot >= 0) {
          // Only as much as it holds.
          std::vector<tChqAllocation> within;
          double sum = 0;
          for (const tChqAllocation& one : allocations)
            if (sum + CTempChqInfo::AmountOf(one) <= held + 0.0001) {
              within.push_back(one);
              sum += CTempChqInfo::AmountOf(one);
            }
          CTempChqInfo* entry = batch.Add("RT", name, held, within);
          entry->overpaymentSlot = slot;
          line += " " + name + "<op";
          continue;
        }
        const double extra = !foreign && chance(25) ? double(1 + random() % 30) : 0;
        if (allocated + extra < 0.01) continue;
        batch.Add("RB" + std::to_string(next++), name, allocated + extra, allocations, foreign ? "EUR" : "");
        line += " " + name;
      }
      tRecConfPB conf = ReceiptConf(foreign ? "1050" : "1000");
      SummariseReceiptBatch(batch.list, conf);
      StdToP("6900", conf.writeOffAccount);
      StdToP("6950", conf.discountAccount);
      BatchRefusal refusal;
      const bool recorded = RecordReceiptBatch(batch.list, conf, &refusal);
      line += recorded ? "]" : " refused: " + refusal.reason + "]";
      *trace += line;
      const std::string faults = Faults();
      if (!faults.empty()) return faults;
      const std::string repeated = RepeatedReference();
      if (!repeated.empty()) return "reference " + repeated + " used twice";
      const std::string unlisted = HistoryListingFaults(named);
      if (!unlisted.empty()) return unlisted;
    }
    return "";
  };
  for (uint32_t seed : PropertySeeds(3)) CheckPropertySeed(seed, 6, run);
}

}  // namespace
}  // namespace qs_test
