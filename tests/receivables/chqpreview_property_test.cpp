// Random payment runs over random suppliers: head offices paying for their branches,
// credit notes taken, prompt-payment discounts, part payments, and a run in the second
// currency. Whatever the run, after its payments are created the books are sound, every
// paid invoice's pay amount is 0, and no payment reference of the bank repeats.
#include <random>
#include <set>

#include "helpers/payrun_script.h"
#include "posting/receipt_fixture.h"
#include "transactions/list/transsettings.h"
#include "receivables/payrun/chqpreview.h"

namespace qs_test {
namespace {

// The receipt book with a payables control in EUR (and its delta ledger) for the suppliers
// invoiced in EUR.
class PayRunPropertyTest : public ReceiptFixture {
 protected:
  // Builds on the receipt book: account 2150 is made the EUR payables control, the write-off and
  // discount accounts are set to 6900 and 6960, and both banks get a cheque series. The two series
  // start at the same number, 100001, so a number alone does not identify a payment across banks.
  void SetUp() override {
    ReceiptFixture::SetUp();
    AddAccount("2150", TwoLetterCode("CL"), TwoLetterCode("AP"), "", nullptr);
    AddLedgerOnly("2150", "~~DEL", TwoLetterCode("CL"));
    SetAccountFields("2150", "EUR", "");
    StSessionTransaction change(25);
    Str255 text;
    StdToP("6900", text);
    WriteTransText(tTransSettingId::kCIWriteOff, text);
    StdToP("6960", text);
    WriteTransText(tTransSettingId::kCIDiscountWriteOff, text);
    for (const char* bank : {"1000", "1050"}) {
      Str255 first, code;
      StdToP("100001", first);
      StdToP(bank, code);
      NumberService::ChangeSequence(kCQ, first, code);
    }
  }
};

TEST_F(PayRunPropertyTest, RandomRunsLeaveSoundBooksAndNoRepeatedReference) {
  // The fixed seed makes a failing round come out the same on the next run.
  std::mt19937 random(8011);
  // Kept across the rounds, so a number used again by a later run is caught too.
  std::set<std::string> references;
  std::vector<uint32_t> paid;
  int suppliers = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    // Rounds 3, 7 and 11 are the foreign ones: EUR invoices on account 2150, paid from bank 1050.
    const bool foreign = round % 4 == 3;
    std::vector<uint32_t> marked;
    const int count = 1 + int(random() % 4);
    for (int s = 0; s < count; ++s) {
      const int number = suppliers++;
      // The counter is never reset, so codes do not repeat between rounds. Number 7 gives "V7", or
      // "HQ7.V7" for a branch.
      const std::string code =
          (random() % 3 == 0 ? "HQ" + std::to_string(number) + "." : "") + "V" + std::to_string(number);
      const bool branch = code.find('.') != std::string::npos;
      auto supplier = [&](const std::string& name) {
        AddCustomer(name, "1100", foreign ? "EUR" : "", 0, 2);
        if (!foreign) return;
        StSessionTransaction change(25);
        Str255 p, account;
        StdToP(name, p);
        StdToP("2150", account);
        Records().UpdateName(p, [&](CName& n) { n.WAccPay(account); });
      };
      // The head office's code keeps the dot: "HQ7.V7" needs "HQ7." added as a supplier of its
      // own, ahead of the branch.
      if (branch) supplier(code.substr(0, code.find('.') + 1));
      supplier(code);
      const int invoices = 1 + int(random() % 3);
      for (int i = 0; i < invoices; ++i) {
        // Foreign amounts in even cents, so that their home value is whole cents too.
        const double gross = foreign ? double(2 * (500 + random() % 25000)) / 100 : double(1000 + random() % 50000) / 100;
        const std::string ref = code + "-" + std::to_string(i);
        InvoiceSpec spec{ref, code, foreign ? "2150" : "2100", gross, 0, true};
        if (foreign) {
          spec.currency = "EUR";
          spec.rate = kEuroPeriodRate;
        }
        const uint32_t invoice = AddPostedInvoice(spec);
        ASSERT_NE(invoice, 0u) << ref << ": " << (LastPostingMessages().empty() ? "" : LastPostingMessages().back().text);
        // 0 marks the full gross, 1 marks 40 percent, 2 marks a prompt payment of 95 percent with
        // five days left to take it, and 3 leaves the invoice unmarked. For 123.45 these are
        // 123.45, 49.38 and 117.28, rounded to cents. A foreign invoice that draws 2 stays
        // unmarked as well.
        const int how = int(random() % 4);
        ChangeRecord<CTransaction>(kTransactionFile, invoice, [&](CTransaction& t) {
          if (how == 0) t.WPayAmount(gross);
          if (how == 1) t.WPayAmount(std::round(gross * 40) / 100);
          if (how == 2 && !foreign) {
            t.WPromptPaymentGross(std::round(gross * 95) / 100);
            t.WPromptDiscountDueDate(CurrentDate() + 86400 * 5);
            t.WPayAmount(std::round(gross * 95) / 100);
          }
        });
        marked.push_back(invoice);
      }
      if (random() % 3 == 0 && !foreign) {
        const uint32_t credit = AddPostedInvoice({code + "-CN", code, "2100", -5, 0, true});
        ASSERT_NE(credit, 0u);
        ChangeRecord<CTransaction>(kTransactionFile, credit, [](CTransaction& t) { t.WPayAmount(-5); });
        marked.push_back(credit);
      }
    }
    tChequeRunPB run;
    if (foreign) {
      // The currency is set before MakeScriptRun is called, so the block already carries it when
      // the run is made.
      StdToP("EUR", run.currency);
      MakeScriptRun(run, "1050");
    } else {
      MakeScriptRun(run);
    }
    ChequeRunRefusal refusal;
    const bool created = CreateChequeRunPayments(run, &refusal);
    EXPECT_TRUE(created) << refusal.reference << " " << refusal.nameCode << ": " << refusal.reason;
    for (int32_t n = 1; n <= run.cheques->GetNumItems(); ++n) {
      // The key joins number and bank, such as "100001/1000", because the same number at the other
      // bank is no repeat.
      const std::string reference = PText(static_cast<CTempChqInfo*>(run.cheques->NthItem(n))->reference) +
                                    "/" + PText(run.bankAccount);
      EXPECT_TRUE(references.insert(reference).second) << reference;
    }
    // The cheques are disposed of before the list that holds them, and after their references have
    // been read.
    run.cheques->DisposeItems();
    run.cheques->Dispose();
    if (!created) continue;
    for (uint32_t invoice : marked) {
      double payAmount = -1, amtPaid = 0;
      ReadRecord<CTransaction>(kTransactionFile, invoice, [&](CTransaction& t) {
        payAmount = t.RPayAmount();
        amtPaid = t.RAmtPaid();
      });
      // Invoices with nothing paid are passed over, as a mark may still stand on them.
      if (amtPaid != 0) EXPECT_EQ(payAmount, 0) << invoice;
    }
    // The books are checked after each created run, so a fault shows in the round that caused it
    // and not at the end.
    ExpectSoundBook();
    EXPECT_EQ(Joined(PaymentFaults()), "");
  }
}

}  // namespace
}  // namespace qs_test
