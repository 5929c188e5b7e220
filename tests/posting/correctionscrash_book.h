// The small books the cancellation, refund and import correction abort and crash tests run
// their commands on, over the receipt book: each answers what its command works on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "database/session.h"
#include "model/transactions/detail.h"
#include "posting/engine/fundstransfer.h"
#include "posting/oracles.h"
#include "posting/receiptbook.h"

namespace qs_test {

// A posted sales invoice to ACME as entry makes it, its control line a system line (which a
// reversal rebuilds).
inline uint32_t PostedSale(const std::string& ourRef, double gross) {
  const tPeriod period = gPeriods.CurrentPeriod();
  BookLine control{"1100-", period, gross, 0};
  control.system = true;
  const uint32_t sequence = AddTransaction(ourRef, "DII", period, "ACME", "1100", gross, {control, {"4000-", period, 0, gross}});
  ChangeRecord<CTransaction>(kTransactionFile, sequence, [](CTransaction& t) { t.WTransDate(CurrentDate()); });
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->Search(kSearchNew, 1, kRelEqual, int32_t(sequence));
  const bool posted = PostTransactions(selection, 0, -1);
  selection->Dispose();
  return posted ? sequence : 0;
}

// A receipt of the name paying the invoice, made as a batch makes it: its SequenceNumber.
inline uint32_t PayingReceipt(const std::string& ref, const std::string& name, double gross, uint32_t invoice,
                              double amount, bool discount = false) {
  const uint32_t cash = AddCashHeader(ref, name, gross);
  Entry entry(ref, name, gross);
  entry->AddAllocation(int32_t(invoice), amount, false, discount);
  std::string refusal;
  EXPECT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true, &refusal)) << refusal;
  return cash;
}

// Invoice A of 115 (15 tax) paid inside its prompt payment terms by receipt R1 of 103.50:
// the receipt and its discount credit note "A-", which a cancellation of R1 cancels in turn.
inline uint32_t DiscountReceiptBook() {
  const uint32_t a = AddPostedInvoice({"A", "ACME", "1100", 115, 15});
  ChangeRecord<CTransaction>(kTransactionFile, a, [](CTransaction& t) {
    t.WPromptDiscountDueDate(CurrentDate() + 86400 * 5);
    t.WPromptPaymentGross(103.5);
  });
  return PayingReceipt("R1", "ACME", 103.5, a, 103.5, true);
}

// Each detail line of the transaction rewritten after the change, in one operation.
inline void ChangeLinesOf(uint32_t parent, const std::function<void(CDetail&)>& change) {
  StSessionTransaction operation(25);
  CSelection* selection = CSelection::New(kDetailFile, "");
  int32_t sequence = int32_t(parent);
  selection->SearchRaw(kSearchNew, CDetail::kParentSeq, kRelEqual, &sequence, nullptr);
  auto* line = new CDetail;
  line->IRecord(selection);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    line->ReadWithLock();
    change(*line);
    line->Write();
  }
  line->Dispose();
  selection->Dispose();
}

// Receipt RB of 70 paying invoice B, banked by the posted banking journal BJ1 from 1050
// (its hold line) into 1000: the journal.
inline uint32_t BankingJournalBook() {
  const tPeriod period = gPeriods.CurrentPeriod();
  const uint32_t b = AddPostedInvoice({"B", "ACME", "1100", 70});
  const uint32_t cash = PayingReceipt("RB", "ACME", 70, b, 70);
  const uint32_t journal = AddTransaction("BJ1", "JN", period, "", "", 70, {{"1000-", period, 70, 0}, {"1050-", period, 0, 70}});
  ChangeLinesOf(journal, [](CDetail& line) {
    if (line.RCredit() > 0) line.SetFlags(fDetail_bj_hold_line, fDetail_bj_hold_line);
  });
  ChangeRecord<CTransaction>(kTransactionFile, journal, [](CTransaction& t) { t.WFlags(t.RFlags() | fTrans_BankingJournal); });
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->Search(kSearchNew, 1, kRelEqual, int32_t(journal));
  EXPECT_TRUE(PostTransactions(selection, 0, -1));
  selection->Dispose();
  ChangeRecord<CTransaction>(kTransactionFile, cash, [&](CTransaction& t) {
    t.SetLong(kTransBankJNSeq, int32_t(journal));
    Str255 p;
    StdToP("1000", p);
    t.WContra(p);
  });
  return journal;
}

// RCR's credits: an overpayment of 20 (receipt RO of 120 against invoice O of 100) and the
// untouched credit note CN1 of -30, both to be paid back by one cheque.
inline void RefundCreditsBook() {
  AddCustomer("RCR", "1100", "");
  const uint32_t o = AddPostedInvoice({"O", "RCR", "1100", 100});
  PayingReceipt("RO", "RCR", 120, o, 100);
  AddPostedInvoice({"CN1", "RCR", "1100", -30});
}

// Invoice F of 70 paid by receipt RF, which an import corrects: the invoice.
inline uint32_t ImportCorrectionBook() {
  const uint32_t f = PostedSale("F", 70);
  PayingReceipt("RF", "ACME", 70, f, 70);
  return f;
}

// The imported transaction that asks for the correction.
inline uint32_t ImportedTransaction() {
  return AddTransaction("IMP", "DII", gPeriods.CurrentPeriod(), "ACME", "1100", 5, {});
}

// A posted transfer of the amount from 1000 into the bank account 1020, added in the base
// currency when the book has none.
inline uint32_t PostedTransfer(const std::string& ourRef, double amount) {
  bool known = false;
  Walk<CAccount>(kAccountFile, [&](CAccount& account, CSelection&) {
    Str255 code;
    account.RCode(code);
    known |= PToStd(code) == "1020";
  });
  if (!known) AddAccount("1020", TwoLetterCode("CA"), TwoLetterCode("BK"), "", nullptr);
  Str255 from, to, reference, analysis = {0}, description;
  StdToP("1000", from);
  StdToP("1020", to);
  StdToP(ourRef, reference);
  StdToP("Moving money", description);
  const tPeriod period = gPeriods.CurrentPeriod();
  FundsTransferRefusal refusal;
  const int32_t made = FundsTransferPayment(from, to, CurrentDate(), period, reference, analysis, description, amount,
                                            amount, 0, &refusal);
  EXPECT_NE(made, 0) << refusal.text;
  return uint32_t(made);
}

}  // namespace qs_test
