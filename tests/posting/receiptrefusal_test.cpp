// Entries that cannot be made are refused, not fatal: the name gone, an invoice gone or
// booked without a rate, a credit note or the receipt itself refused by posting, a foreign
// receipt larger than what it allocates. Each refusal gives the caller its reason and
// leaves every table a receipt writes byte for byte as before; in a batch of three the
// second refused, the first and third stand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/transactions/payments.h"
#include "posting/receipt_fixture.h"
#include "support/fail_capture.h"

namespace qs_test {
namespace {

class ReceiptRefusal : public ReceiptFixture {};

struct RefusalCase {
  const char* what;
  // Makes the entry's invoices and the cash header; fills the entry and the batch block.
  std::function<uint32_t(CTempChqInfo&, tRecConfPB&)> prepare;
  std::string reason;  // a part of the text the caller gets
};

TEST_F(ReceiptRefusal, ARefusedEntryLeavesTheBookAsItWasAndSaysWhy) {
  const std::vector<RefusalCase> cases = {
      {"the overpaying name renamed",
       [](CTempChqInfo& e, tRecConfPB&) {
         e.AddAllocation(int32_t(AddPostedInvoice({"N1", "ACME", "1100", 100})), 100);
         StdToP("ACME2", e.nameCode);
         return AddCashHeader("R", "ACME", 120);
       },
       "ACME2"},
      {"the overpaying name without a receivables account",
       [](CTempChqInfo& e, tRecConfPB&) {
         StdToP("C0", e.nameCode);
         return AddCashHeader("R", "ACME", 10);
       },
       "has no receivables account"},
      {"the bank account without a ledger, after a write-off's credit note was posted",
       [](CTempChqInfo& e, tRecConfPB& conf) {
         e.AddAllocation(int32_t(AddPostedInvoice({"N2", "ACME", "1100", 110, 10})), 100, true);
         StdToP("1999", conf.bankAccount);
         return AddCashHeader("R", "ACME", 100, true, "1999");
       },
       "invalid account (1999-)"},
      {"the receipt's lines in a period other than its own",
       [](CTempChqInfo& e, tRecConfPB& conf) {
         e.AddAllocation(int32_t(AddPostedInvoice({"N3", "ACME", "1100", 100})), 100);
         conf.period = gPeriods.Offset(gPeriods.CurrentPeriod(), -1);
         return AddCashHeader("R", "ACME", 100);
       },
       "faulty detail line"},
      {"the discount credit note refused",
       [](CTempChqInfo& e, tRecConfPB& conf) {
         e.AddAllocation(int32_t(AddPostedInvoice({"N4", "ACME", "1100", 100})), 90, false, true);
         StdToP("6999", conf.discountAccount);
         return AddCashHeader("R", "ACME", 90);
       },
       "6999"},
      {"the write-off credit note refused",
       [](CTempChqInfo& e, tRecConfPB& conf) {
         e.AddAllocation(int32_t(AddPostedInvoice({"N5", "ACME", "1100", 100})), 80, true);
         StdToP("6998", conf.writeOffAccount);
         return AddCashHeader("R", "ACME", 80);
       },
       "6998"},
      {"an invoice gone",
       [](CTempChqInfo& e, tRecConfPB&) {
         e.AddAllocation(int32_t(AddPostedInvoice({"N6", "ACME", "1100", 50})), 50);
         e.AddAllocation(987654, 50);
         return AddCashHeader("R", "ACME", 100);
       },
       "no longer exists"},
      {"a supplier's invoice paid by a receipt",
       [](CTempChqInfo& e, tRecConfPB&) {
         e.AddAllocation(int32_t(AddPostedInvoice({"N9", "SUPP", "2100", 50, 0, true})), 50);
         return AddCashHeader("R", "ACME", 50);
       },
       "not an invoice it can pay"},
      {"a foreign invoice without a rate",
       [](CTempChqInfo& e, tRecConfPB& conf) {
         InvoiceSpec spec{"N7", "EURO", "1150", 100};
         spec.currency = "EUR";
         spec.rate = 2.0;
         const uint32_t invoice = AddPostedInvoice(spec);
         ChangeRecord<CTransaction>(kTransactionFile, invoice, [](CTransaction& t) { t.WExchangeRate(0); });
         StdToP("EUR", e.currency);
         e.AddAllocation(int32_t(invoice), 100);
         StdToP("1050", conf.bankAccount);
         return AddCashHeader("R", "EURO", 100, true, "1050", "EUR");
       },
       "N7"},
      {"a foreign receipt larger than it allocates",
       [](CTempChqInfo& e, tRecConfPB& conf) {
         InvoiceSpec spec{"N8", "EURO", "1150", 100};
         spec.currency = "EUR";
         spec.rate = 2.0;
         StdToP("EUR", e.currency);
         e.AddAllocation(int32_t(AddPostedInvoice(spec)), 100);
         StdToP("1050", conf.bankAccount);
         return AddCashHeader("R", "EURO", 120, true, "1050", "EUR");
       },
       "Overpayments in foreign currencies are not allowed"},
  };
  for (const RefusalCase& c : cases) {
    Entry entry("R", "ACME", 0);
    tRecConfPB conf = ReceiptConf();
    const uint32_t cash = c.prepare(*entry, conf);
    double gross = 0;
    ReadRecord<CTransaction>(kTransactionFile, cash, [&](CTransaction& t) { gross = t.RGross(); });
    entry->WGross(gross);
    const std::string before = TablesDigest(kReceiptTables);
    std::string refusal;
    EXPECT_FALSE(CreateByCurrency(int32_t(cash), *entry, conf, true, &refusal)) << c.what;
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << c.what << ": " << refusal;
    EXPECT_TRUE(TablesDigest(kReceiptTables) == before) << c.what << ": nothing of the entry is kept";
  }
  // The refused receipts' headers stay, as their callers wrote them, unposted.
  ExpectSoundBook();
}

// Every caller chooses the routine by the entry's currency: the other one is a fault of
// the program.
TEST_F(ReceiptRefusal, TheRoutineOfTheOtherCurrencyFails) {
  const uint32_t cash = AddCashHeader("R", "ACME", 10);
  Entry home("R", "ACME", 10, "NZD"), foreign("R", "EURO", 10, "EUR");
  EXPECT_THROW(CreateInvoicePaymentDetails(int32_t(cash), *foreign, ReceiptConf(), true), FailCalled);
  EXPECT_THROW(CreateInvoicePaymentDetailsMultiCurrency(int32_t(cash), *home, ReceiptConf(), true), FailCalled);
}

TEST_F(ReceiptRefusal, AllocatingAnOverpaymentOfANameGoneIsRefused) {
  const uint32_t cash = AddCashHeader("R1", "ACME", 50);
  {
    Entry entry("R1", "ACME", 50);
    ASSERT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true));
  }
  const uint32_t invoice = AddPostedInvoice({"A", "ACME", "1100", 30});
  int32_t slot = -1;
  Walk<CPayment>(kPaymentsFile, [&](CPayment& p, CSelection& s) {
    if (p.RCash() == int32_t(cash)) slot = s.RecordNumber();
  });
  const std::string before = TablesDigest(kReceiptTables);
  Entry entry("R1", "ACME.GONE", 0);
  entry->overpaymentSlot = slot;
  entry->AddAllocation(int32_t(invoice), 30);
  std::string refusal;
  EXPECT_FALSE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true, &refusal));
  EXPECT_NE(refusal.find("ACME.GONE"), std::string::npos) << refusal;
  EXPECT_TRUE(TablesDigest(kReceiptTables) == before);
  entry->overpaymentSlot = 99999;  // no such record
  StdToP("ACME", entry->nameCode);
  EXPECT_FALSE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true, &refusal));
  EXPECT_NE(refusal.find("no longer exists"), std::string::npos) << refusal;
  EXPECT_TRUE(TablesDigest(kReceiptTables) == before);
}

TEST_F(ReceiptRefusal, InABatchTheEntriesBesideARefusedOneStand) {
  std::vector<uint32_t> invoices, cash;
  for (int n = 0; n < 3; ++n) invoices.push_back(AddPostedInvoice({"B" + std::to_string(n), "ACME", "1100", 40}));
  std::vector<bool> made;
  {
    StSessionTransaction batch(22);
    for (int n = 0; n < 3; ++n) {
      cash.push_back(AddCashHeader("R" + std::to_string(n), "ACME", 40));
      Entry entry("R" + std::to_string(n), "ACME", 40);
      entry->AddAllocation(int32_t(invoices[size_t(n)]), 40);
      tRecConfPB conf = ReceiptConf();
      if (n == 1) StdToP("6999", conf.discountAccount), entry->Allocations()[0].discount = 1,
                  entry->AddAllocation(987654, 0.01);
      made.push_back(CreateInvoicePaymentDetails(int32_t(cash.back()), *entry, conf, true));
    }
  }
  EXPECT_EQ(made, (std::vector<bool>{true, false, true}));
  SaveAndReopen();
  for (int n : {0, 2}) {
    EXPECT_EQ(StatusOf(cash[size_t(n)]), "P") << n;
    EXPECT_EQ(TypeOf(invoices[size_t(n)]), "DIC") << n;
    EXPECT_EQ(PaymentsByCash(int32_t(cash[size_t(n)])).size(), 1u) << n;
  }
  EXPECT_EQ(StatusOf(cash[1]), "U");
  EXPECT_EQ(TypeOf(invoices[1]), "DII");
  EXPECT_EQ(PaymentsByCash(int32_t(cash[1])).size(), 0u);
  ExpectSoundBook();
}

}  // namespace
}  // namespace qs_test
