// Corrections asked for by an import, on a real document: an unposted order deleted, a
// paid debtor invoice cancelled with its payment kept as an overpayment, and the refusals
// that delete the imported transaction and change nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/transactions/payments.h"
#include "posting/corrections/cancel.h"
#include "posting/corrections/importcorrection.h"
#include "posting/receipt_fixture.h"

namespace qs_test {
namespace {

// Each test builds its own book with the fixture helpers, posting invoices before paying them,
// then adds an imported transaction and passes both sequence numbers to
// PostProcessCorrectingTrans. An answer of nullopt means the correction went through, while a text
// is the refusal. The tests then read the stored records back to see what was kept, changed or
// removed. These five tables are the ones a refusal has to leave as they were.
const std::vector<int16_t> kTables = {kTransactionFile, kDetailFile, kPaymentsFile, kLedgerFile, kNameFile};

class ImportCorrection : public ReceiptFixture {
 protected:
  // The callback is empty because only ReadRecord's result matters here: whether a record with
  // that sequence number was found.
  static bool Exists(uint32_t sequence) {
    return ReadRecord<CTransaction>(kTransactionFile, sequence, [](CTransaction&) {});
  }
  static uint32_t Imported() {
    return AddTransaction("IMP", "DII", gPeriods.CurrentPeriod(), "ACME", "1100", 5, {});
  }
  // Adds and posts a two-line invoice, returning its sequence number. A sale of 100 debits 1100-
  // and credits 4000- with 100; with purchase set the sides swap, so 50 credits 1100- and debits
  // 6000-.
  static uint32_t Invoice(const std::string& ref, double gross, bool purchase = false) {
    const tPeriod period = gPeriods.CurrentPeriod();
    BookLine control{"1100-", period, purchase ? 0 : gross, purchase ? gross : 0};
    control.system = true;
    BookLine other{purchase ? "6000-" : "4000-", period, purchase ? gross : 0, purchase ? 0 : gross};
    const uint32_t sequence =
        AddTransaction(ref, purchase ? "CII" : "DII", period, purchase ? "SUPP" : "ACME", "1100", gross, {control, other});
    ChangeRecord<CTransaction>(kTransactionFile, sequence, [](CTransaction& t) { t.WTransDate(CurrentDate()); });
    CSelection* selection = CSelection::New(kTransactionFile, "");
    // Field 1 is the sequence number, so the selection posts this invoice alone and leaves other
    // unposted transactions untouched.
    selection->Search(kSearchNew, 1, kRelEqual, int32_t(sequence));
    EXPECT_TRUE(PostTransactions(selection, 0, -1));
    selection->Dispose();
    return sequence;
  }
  // Settles all or part of a posted invoice and returns the cash transaction's sequence number.
  // The header and the entry must carry the same reference, name and amount; invoice 7 gives "R7"
  // in both.
  static uint32_t Pay(uint32_t invoice, double amount, bool receipt = true) {
    const uint32_t cash = AddCashHeader("R" + std::to_string(invoice), receipt ? "ACME" : "SUPP", amount, receipt);
    Entry entry("R" + std::to_string(invoice), receipt ? "ACME" : "SUPP", amount);
    entry->AddAllocation(int32_t(invoice), amount);
    std::string refusal;
    EXPECT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), receipt, &refusal)) << refusal;
    return cash;
  }
};

TEST_F(ImportCorrection, AnUnpostedOrderIsDeletedAndTheImportStays) {
  const uint32_t order = AddTransaction("SO1", "SO", gPeriods.CurrentPeriod(), "ACME", "1100", 40, {});
  const uint32_t imported = Imported();
  EXPECT_EQ(PostProcessCorrectingTrans(int32_t(order), int32_t(imported), "Deleted Invoice"), std::nullopt);
  EXPECT_FALSE(Exists(order));
  EXPECT_TRUE(Exists(imported));
}

TEST_F(ImportCorrection, APaidDebtorInvoiceIsCancelledAndItsReceiptKeptAsAnOverpayment) {
  const uint32_t invoice = Invoice("A", 100);
  const uint32_t cash = Pay(invoice, 100);
  const uint32_t imported = Imported();
  EXPECT_EQ(PostProcessCorrectingTrans(int32_t(invoice), int32_t(imported), "Deleted Invoice"), std::nullopt);
  // The receipt keeps its single Payments record, which now points to an overpayment ID instead of
  // the cancelled invoice.
  const auto links = PaymentsByCash(int32_t(cash));
  ASSERT_EQ(links.size(), 1u);
  EXPECT_TRUE(IsOverpaymentID(links[0].invoice));
  EXPECT_TRUE(Exists(imported));
  bool found = false;
  // The answer doesn't give the cancelling transaction's sequence number, so it is looked for by
  // its flag and the description passed in.
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 p;
    if ((t.RFlags() & fTrans_Cancellation) && PToStd(t.RDescription(p)) == "Deleted Invoice") found = true;
  });
  EXPECT_TRUE(found);
  ReadRecord<CTransaction>(kTransactionFile, invoice, [](CTransaction& t) { EXPECT_TRUE(t.RFlags() & fTrans_Cancelled); });
  EXPECT_EQ(Joined(PaymentFaults()), "");
}

TEST_F(ImportCorrection, RefusalsDeleteTheImportAndChangeNothingElse) {
  struct Case {
    const char* name;
    // Runs inside the loop, so each target is built just before its own digest is taken.
    std::function<uint32_t()> make;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {"missing", [] { return 99999u; }, "Transaction does not exist"},
      {"paid creditor invoice",
       [] {
         const uint32_t invoice = Invoice("C", 50, true);
         // Paying 20 of 50 shows that a part payment is enough for the refusal.
         Pay(invoice, 20, false);
         return invoice;
       },
       "Creditor invoice has been paid"},
      {"GST reported",
       [] {
         const uint32_t invoice = Invoice("G", 60);
         const uint32_t cash = Pay(invoice, 60);
         // The cycle is set on the receipt, not on the invoice being corrected.
         ChangeRecord<CTransaction>(kTransactionFile, cash, [](CTransaction& t) { t.WGSTCycle(3); });
         return invoice;
       },
       "Payment has been processed for GST"},
      {"not an invoice", [] { return AddTransaction("J", "JN", gPeriods.CurrentPeriod(), "", "", 0, {}); },
       "Not an invoice"},
      // The cancellation itself refused after the allocations became overpayments.
      {"cancellation refused",
       [] {
         const uint32_t invoice = Invoice("F", 70);
         Pay(invoice, 70);
         ChangeRecord<CTransaction>(kTransactionFile, invoice,
                                    [](CTransaction& t) { t.WFlags(t.RFlags() | fTrans_ContraDummy); });
         return invoice;
       },
       "This transaction can't be cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t target = c.make();
    // Taken after the target exists but before the import is added, so the digests match only if
    // the import has gone again too.
    const std::string before = TablesDigest(kTables);
    const uint32_t imported = Imported();
    const auto answer = PostProcessCorrectingTrans(int32_t(target), int32_t(imported), "Deleted Invoice");
    // Must be an ASSERT, since the answer is dereferenced next.
    ASSERT_TRUE(answer.has_value());
    EXPECT_NE(answer->find(c.answer), std::string::npos) << *answer;
    EXPECT_FALSE(Exists(imported));
    // Comparing inside EXPECT_TRUE keeps both digests out of the failure message.
    EXPECT_TRUE(TablesDigest(kTables) == before) << "the tables changed";
    EXPECT_EQ(Joined(PaymentFaults()), "");
  }
}

}  // namespace
}  // namespace qs_test
