// Cancelling posted transactions on a real document: receipts whose invoices open again,
// their credit notes and overpayments, invoices settled against their reversal, banking
// journals unbanking their receipts, funds transfers cancelled by a transfer back; and
// every refusal leaving the tables as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "database/tablefile.h"
#include "model/transactions/payments.h"
#include "posting/corrections/cancel.h"
#include "posting/correctionscrash_book.h"
#include "posting/correctionscrash_commands.h"
#include "posting/receipt_fixture.h"

namespace qs_test {
namespace {

// The tables whose digest is compared before and after a refused or failed cancellation. A change
// to a table not listed here would go unnoticed by those tests.
const std::vector<int16_t> kCancelTables = {kTransactionFile, kDetailFile, kPaymentsFile, kLedgerFile, kNameFile,
                                            kProductFile};

// A posted sales invoice as entry makes it: its control line a system line.
uint32_t PostedInvoice(const std::string& ourRef, double gross, double tax = 0) {
  const tPeriod period = gPeriods.CurrentPeriod();
  BookLine control{"1100-", period, gross, 0};
  control.system = true;
  // The lines must balance: 115 gross with 15 tax debits 1100- with 115 and credits 4000- with 100
  // and 2200- with 15. Without tax there is no 2200- line.
  std::vector<BookLine> lines{control, {"4000-", period, 0, gross - tax}};
  if (tax != 0) lines.push_back({"2200-", period, 0, tax});
  const uint32_t sequence = AddTransaction(ourRef, "DII", period, "ACME", "1100", gross, lines);
  // AddTransaction is given a period but no date, so the date is written separately, before
  // posting.
  ChangeRecord<CTransaction>(kTransactionFile, sequence, [](CTransaction& t) { t.WTransDate(CurrentDate()); });
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->Search(kSearchNew, 1, kRelEqual, int32_t(sequence));
  const bool posted = PostTransactions(selection, 0, -1);
  selection->Dispose();
  // 0 stands for an invoice that did not post; the selection is disposed of before this on both
  // outcomes.
  return posted ? sequence : 0;
}

class Cancel : public ReceiptFixture {
 protected:
  // Takes the reader as a member pointer, so one helper serves both ROurRef and RContra. The
  // buffer starts as an empty Pascal string, which is what comes back if the callback does not
  // run.
  static std::string Text(uint32_t sequence, StringPtr (CTransaction::*read)(StringPtr) const) {
    Str255 p = {0};
    ReadRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) { (t.*read)(p); });
    return PToStd(p);
  }
  static std::string Description(uint32_t sequence) {
    Str255 p = {0};
    ReadRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) { t.RDescription(p); });
    return PToStd(p);
  }
  static double Gross(uint32_t sequence) {
    double gross = 0;
    ReadRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) { gross = t.RGross(); });
    return gross;
  }
  // The description "*" asks for one made by the cancellation, such as "Cancel " plus the
  // original's description; any other text, the empty one included, is meant to stand as given.
  static tCanConfPB Block(const std::string& description = "*") {
    tCanConfPB block;
    block.period = gPeriods.CurrentPeriod();
    block.date = CurrentDate();
    StdToP(description, block.description);
    return block;
  }
  // Handing over a filled block answers the period, date and description in advance; the
  // closed-period test passes nullptr instead and answers through the confirm hook.
  static CancelResult CancelWith(uint32_t sequence, const std::string& description = "*") {
    const tCanConfPB block = Block(description);
    return CancelTransactionBySequence(int32_t(sequence), &block);
  }
  // A receipt made as a batch makes it; its SequenceNumber.
  static uint32_t Receipt(const std::string& ref, double gross,
                          const std::vector<std::pair<uint32_t, double>>& allocations, bool writeOff = false) {
    // The cash header comes first because the payment details are attached to its sequence number.
    const uint32_t cash = AddCashHeader(ref, "ACME", gross);
    Entry entry(ref, "ACME", gross);
    for (const auto& [invoice, amount] : allocations) entry->AddAllocation(int32_t(invoice), amount, writeOff);
    std::string refusal;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. After a failure the sequence is still returned and the test carries on.
    EXPECT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true, &refusal)) << refusal;
    return cash;
  }
  static void ExpectSound() {
    EXPECT_EQ(Joined(BookFaults()), "");
    EXPECT_EQ(Joined(PaymentFaults()), "");
  }
};

// The receipt of 100 pays A's 60 in full and 40 of B's 80, so one invoice goes back from fully
// paid and the other from part paid.
TEST_F(Cancel, AReceiptPayingTwoInvoicesOpensBothAgain) {
  const uint32_t a = PostedInvoice("A", 60);
  const uint32_t b = PostedInvoice("B", 80);
  // Taken after the invoices are posted but before the receipt, because cancelling the receipt
  // must leave the invoices owed.
  const double before = DebtorBalance("ACME");
  const LedgerSnapshot ledgersBefore = SnapshotLedgers();
  const uint32_t cash = Receipt("R1", 100, {{a, 60}, {b, 40}});
  ASSERT_NEAR(DebtorBalance("ACME"), before - 100, 1e-9);

  const CancelResult result = CancelWith(cash);
  ASSERT_TRUE(result.cancelled) << result.refusal;
  const uint32_t reversal = uint32_t(result.cancelling);
  EXPECT_EQ(TypeOf(a), "DII");
  EXPECT_EQ(TypeOf(b), "DII");
  EXPECT_NEAR(AmtPaid(a), 0, 1e-9);
  EXPECT_NEAR(AmtPaid(b), 0, 1e-9);
  // The reversal has payment links of its own, found under its own sequence as the cash side; they
  // mirror the receipt's links with the signs turned.
  const auto links = PaymentsByCash(int32_t(reversal));
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].invoice, int32_t(b));  // written from the last to the first
  EXPECT_NEAR(links[0].amount, -40, 1e-9);
  EXPECT_EQ(links[1].invoice, int32_t(a));
  EXPECT_NEAR(links[1].amount, -60, 1e-9);
  EXPECT_EQ(StatusOf(reversal), "P");
  EXPECT_EQ(Text(reversal, &CTransaction::ROurRef), "R1-");
  EXPECT_NEAR(Gross(reversal), -100, 1e-9);
  // Two different flags: fTrans_Cancellation marks the reversing transaction, fTrans_Cancelled the
  // one it reverses.
  EXPECT_TRUE(FlagsOf(reversal) & fTrans_Cancellation);
  EXPECT_TRUE(FlagsOf(cash) & fTrans_Cancelled);
  EXPECT_NEAR(DebtorBalance("ACME"), before, 1e-9);
  EXPECT_EQ(CompareSnapshots(ledgersBefore, SnapshotLedgers()), "");
  ExpectSound();
  EXPECT_EQ(Joined(PaidAmountFaults()), "");
}

// With write-off on, 95 received against 100 leaves 5, which a credit note takes up. Cancelling
// the receipt must reverse that note too, or the invoice would open again with 5 still credited.
TEST_F(Cancel, AReceiptsWriteOffCreditNoteIsCancelledWithIt) {
  const uint32_t a = PostedInvoice("A", 100, 13.04);
  const uint32_t cash = Receipt("R1", 95, {{a, 95}}, true);
  uint32_t note = 0;
  // The receipt links to the invoice and to its credit note, so the link that is not to A gives
  // the note's sequence.
  for (const tPaymentLink& link : PaymentsByCash(int32_t(cash)))
    if (link.invoice != int32_t(a)) note = uint32_t(link.invoice);
  ASSERT_NE(note, 0u);
  const std::string noteDescription = Description(note);

  const CancelResult result = CancelWith(cash);
  ASSERT_TRUE(result.cancelled) << result.refusal;
  EXPECT_EQ(TypeOf(a), "DII");
  EXPECT_NEAR(AmtPaid(a), 0, 1e-9);
  EXPECT_FALSE(FlagsOf(a) & fTrans_WrittenOff);
  EXPECT_TRUE(FlagsOf(note) & fTrans_Cancelled);
  bool found = false;
  // The result names the receipt's reversal, not the note's, so the note's reversal is looked for
  // by its flag and description across the whole table.
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 p;
    if ((t.RFlags() & fTrans_Cancellation) && PToStd(t.RDescription(p)) == "Cancel " + noteDescription) found = true;
  });
  EXPECT_TRUE(found) << "no reversal described \"Cancel " << noteDescription << "\"";
  // The 95 received and the 5 written off are both back, so the whole 100 is owed again.
  EXPECT_NEAR(DebtorBalance("ACME"), 100, 1e-9);
  ExpectSound();
}

// 120 received against an invoice of 100 leaves 20 over. After the cancellation the link for that
// 20 names invoice 0 on the original receipt as well as on the reversal.
TEST_F(Cancel, AnOverpaymentBecomesAnAllocationToNothing) {
  const uint32_t a = PostedInvoice("A", 100);
  const uint32_t cash = Receipt("R1", 120, {{a, 100}});
  const CancelResult result = CancelWith(cash);
  ASSERT_TRUE(result.cancelled) << result.refusal;
  // Read after the cancellation on purpose: the original receipt's own overpayment link is changed
  // by it, not just copied to the reversal.
  const auto original = PaymentsByCash(int32_t(cash));
  ASSERT_EQ(original.size(), 2u);
  EXPECT_EQ(original[1].invoice, 0);
  gGlobals.ModelToSections();
  EXPECT_EQ(original[1].gstCycle, gGlobals.Short(2, 10));
  const auto reversed = PaymentsByCash(result.cancelling);
  ASSERT_EQ(reversed.size(), 2u);
  // The reversal's links run from last to first, so the overpayment, second on the receipt, is
  // first here.
  EXPECT_EQ(reversed[0].invoice, 0);
  EXPECT_NEAR(reversed[0].amount, -20, 1e-9);
  EXPECT_EQ(reversed[0].gstCycle, 0);
  EXPECT_NEAR(DebtorBalance("ACME"), 100, 1e-9);
  ExpectSound();
}

TEST_F(Cancel, AnUnpaidInvoiceIsSettledAgainstItsCompletedReversal) {
  const uint32_t a = PostedInvoice("A", 115, 15);
  const double before = DebtorBalance("ACME");
  // The empty description must reach the reversal as it is, without a made text in its place.
  const CancelResult result = CancelWith(a, "");
  ASSERT_TRUE(result.cancelled) << result.refusal;
  const uint32_t reversal = uint32_t(result.cancelling);
  EXPECT_EQ(TypeOf(a), "DIC");
  EXPECT_EQ(TypeOf(reversal), "DIC");
  EXPECT_NEAR(Gross(reversal), -115, 1e-9);
  EXPECT_NEAR(AmtPaid(a), 115, 1e-9);
  EXPECT_EQ(Description(reversal), "");
  const auto first = PaymentsByInvoice(int32_t(a));
  const auto second = PaymentsByInvoice(int32_t(reversal));
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  // No cash transaction settles the pair, so the cash field holds a negative number shared by both
  // records: minus the sequence of the invoice's own payment record. If that record were 7, both
  // would carry -7.
  EXPECT_LT(first[0].cash, 0);
  EXPECT_EQ(first[0].cash, second[0].cash);
  EXPECT_EQ(first[0].cash, -int32_t(first[0].sequence));
  // The two amounts cancel out, -115 on the invoice and 115 on its reversal, so the settlement
  // itself moves no money.
  EXPECT_NEAR(first[0].amount, -115, 1e-9);
  EXPECT_NEAR(second[0].amount, 115, 1e-9);
  EXPECT_NEAR(DebtorBalance("ACME"), before - 115, 1e-9);
  ExpectSound();
}

TEST_F(Cancel, ATargetInAClosedPeriodIsCancelledTodayInTheCurrentPeriod) {
  const uint32_t a = PostedInvoice("ABCDEFGHIJK", 50);
  const tPeriod closed = gPeriods.Offset(gPeriods.FirstOpen(), -1);
  // Posting refuses a closed period, so the invoice is posted in the current one and moved back
  // afterwards.
  ChangeRecord<CTransaction>(kTransactionFile, a, [&](CTransaction& t) {
    t.WPeriod(closed);
    // Dates count in seconds here: 400 * 86400 is 400 days ago.
    t.WTransDate(CurrentDate() - 400 * 86400);
  });
  // The dialog accepted as it opens.
  static tCanConfPB shown;
  // The hook stands in for the dialog, and returning true accepts it. The lambda captures nothing,
  // so the block it was shown is kept in a static.
  gCancelHooks.confirm = [](tCanConfPB* block) {
    shown = *block;
    return true;
  };
  CSelection* selection = SelectTransactions({a});
  // A null block makes the cancellation ask through the hook, with the period and date it proposes
  // itself.
  const CancelResult result = CancelTransaction(selection, nullptr);
  // Cleared before the first ASSERT, which could leave the test early and let the hook answer in
  // later tests.
  gCancelHooks.confirm = nullptr;
  // The caller's selection must come through the cancellation still holding its one record.
  EXPECT_EQ(selection->RecordsInSelection(), 1);
  selection->Dispose();
  EXPECT_EQ(shown.period, gPeriods.CurrentPeriod());
  EXPECT_EQ(shown.date, CurrentDate());
  ASSERT_TRUE(result.cancelled) << result.refusal;
  const uint32_t reversal = uint32_t(result.cancelling);
  ReadRecord<CTransaction>(kTransactionFile, reversal, [&](CTransaction& t) {
    EXPECT_EQ(t.RPeriod(), gPeriods.CurrentPeriod());
    EXPECT_EQ(t.RTransDate(), CurrentDate());
  });
  // This reference of eleven characters is carried over unchanged, where the short "R1" gets a "-"
  // added.
  EXPECT_EQ(Text(reversal, &CTransaction::ROurRef), "ABCDEFGHIJK");
  EXPECT_EQ(Description(reversal), "Cancel invoice");
}

TEST_F(Cancel, ABankingJournalUnbanksItsReceipts) {
  const uint32_t journal = BankingJournalBook();
  const uint32_t cash = uint32_t(TransactionByReference("RB"));
  ASSERT_NE(cash, 0u);

  const CancelResult result = CancelWith(journal);
  ASSERT_TRUE(result.cancelled) << result.refusal;
  ReadRecord<CTransaction>(kTransactionFile, cash, [](CTransaction& t) {
    // Unbanking clears the receipt's link to the journal and puts its contra back to 1050, so the
    // receipt can be found as unbanked again.
    EXPECT_EQ(t.GetLong(kTransBankJNSeq), 0);
    Str255 p;
    EXPECT_EQ(PToStd(t.RContra(p)), "1050");
  });
  EXPECT_TRUE(FlagsOf(uint32_t(result.cancelling)) & fTrans_BankingJournal);
  EXPECT_EQ(Description(uint32_t(result.cancelling)), "Cancel " + Description(journal));
  EXPECT_EQ(Joined(BookFaults()), "");
}

// A funds transfer is cancelled by the transfer back, itself a cancellation: the ledgers are
// as before the transfer, and neither can be cancelled again.
TEST_F(Cancel, AFundsTransferIsCancelledByATransferBack) {
  // The account is added before the snapshot, so that both snapshots cover the same ledgers.
  AddAccount("1020", TwoLetterCode("CA"), TwoLetterCode("BK"), "", nullptr);
  const LedgerSnapshot before = SnapshotLedgers();
  const uint32_t transfer = PostedTransfer("T1", 40);
  ASSERT_NE(transfer, 0u);
  const CancelResult result = CancelWith(transfer);
  ASSERT_TRUE(result.cancelled) << result.refusal;
  const uint32_t back = uint32_t(result.cancelling);
  EXPECT_EQ(Text(back, &CTransaction::ROurRef), "T1-");
  EXPECT_EQ(Text(back, &CTransaction::RContra), "1020");
  EXPECT_EQ(Description(back), "Cancel currency clearing transfer");
  // The gross stays positive, unlike a cancelled receipt's: the money is moved back by a transfer
  // the other way, not by a negative one.
  EXPECT_NEAR(Gross(back), 40, 1e-9);
  // Compared with the full mask because both flags must be set; a plain truth test would pass with
  // either one.
  EXPECT_EQ(FlagsOf(back) & (fTrans_FundsXfer | fTrans_Cancellation), fTrans_FundsXfer | fTrans_Cancellation);
  EXPECT_TRUE(FlagsOf(transfer) & fTrans_Cancelled);
  EXPECT_EQ(CompareSnapshots(before, SnapshotLedgers()), "");
  ExpectSound();
  for (const uint32_t again : {transfer, back}) {
    const std::string digest = TablesDigest(kCancelTables);
    const CancelResult refused = CancelWith(again);
    EXPECT_FALSE(refused.cancelled);
    EXPECT_EQ(refused.refusal, "You can't cancel an already-cancelled funds transfer.");
    EXPECT_TRUE(TablesDigest(kCancelTables) == digest);
  }
}

// Each refusal leaves every table byte for byte as it was.
TEST_F(Cancel, RefusalsChangeNothing) {
  // Each case holds a function that builds its target, run in the loop just before the attempt.
  // The cases share one document, so each uses references of its own.
  struct Case {
    const char* name;
    std::function<uint32_t()> make;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"not posted",
       [] { return AddTransaction("U1", "DII", gPeriods.CurrentPeriod(), "ACME", "1100", 10,
                                  {{"1100-", gPeriods.CurrentPeriod(), 10, 0}, {"4000-", gPeriods.CurrentPeriod(), 0, 10}}); },
       "The transaction is not posted."},
      {"paid invoice",
       [] {
         // 10 of the 30 is enough: a part payment already bars the cancellation.
         const uint32_t a = PostedInvoice("P1", 30);
         Receipt("RP", 10, {{a, 10}});
         return a;
       },
       "You cannot cancel an invoice that has been partially or fully paid."},
      {"contra dummy",
       [] {
         const uint32_t a = PostedInvoice("D1", 30);
         ChangeRecord<CTransaction>(kTransactionFile, a, [](CTransaction& t) { t.WFlags(t.RFlags() | fTrans_ContraDummy); });
         return a;
       },
       "This transaction can't be cancelled"},
      {"allocations incomplete",
       [] {
         const uint32_t a = PostedInvoice("I1", 30);
         const uint32_t cash = Receipt("RI", 30, {{a, 30}});
         const auto links = PaymentsByCash(int32_t(cash));
         // Lowers the link from 30 to 25, so the allocations no longer add up to the receipt's 30.
         ChangeRecord<CPayment>(kPaymentsFile, links[0].sequence, [](CPayment& p) { p.WGross(25); });
         return cash;
       },
       "Sorry, I can’t cancel this transaction."},
      {"plain journal",
       [] {
         const uint32_t j = AddTransaction("J1", "JN", gPeriods.CurrentPeriod(), "", "", 10,
                                           {{"1000-", gPeriods.CurrentPeriod(), 10, 0}, {"4000-", gPeriods.CurrentPeriod(), 0, 10}});
         CSelection* s = CSelection::New(kTransactionFile, "");
         s->Search(kSearchNew, 1, kRelEqual, int32_t(j));
         PostTransactions(s, 0, -1);
         s->Dispose();
         return j;
       },
       "can not be used for journals"},
      {"product gone",
       [] {
         const uint32_t a = PostedInvoice("G1", 30);
         CSelection* s = CSelection::New(kDetailFile, "");
         // SearchRaw takes the address of the value, so the sequence needs a variable of the
         // field's type.
         int32_t parent = int32_t(a);
         s->SearchRaw(kSearchNew, CDetail::kParentSeq, kRelEqual, &parent, nullptr);
         StSessionTransaction operation(25);
         auto* line = new CDetail;
         line->IRecord(s);
         for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) {
           line->ReadWithLock();
           Str255 code;
           // System lines, such as the control line, get an empty code; the others name a product
           // that does not exist.
           StdToP(line->TestFlags(fDetail_system) ? "" : "GONE", code);
           line->SetText(CDetail::kStockCode, code);
           line->Write();
         }
         line->Dispose();
         s->Dispose();
         return a;
       },
       "The product “GONE” no longer exists."},
      {"already cancelled",
       [] {
         const uint32_t a = PostedInvoice("C1", 30);
         CancelWith(a);
         return a;
       },
       "Transaction already cancelled"},
      {"a cancellation",
       [] {
         // Returns the reversal, not the invoice. Had this first cancellation failed, the 0 would
         // be caught by the check on the target below.
         const uint32_t a = PostedInvoice("C2", 30);
         return uint32_t(CancelWith(a).cancelling);
       },
       "Transaction already cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t target = c.make();
    ASSERT_NE(target, 0u);
    // Taken after the target is made, since making it writes to these same tables.
    const std::string before = TablesDigest(kCancelTables);
    const CancelResult result = CancelWith(target);
    EXPECT_FALSE(result.cancelled);
    // The case texts may be just part of the message, so they are searched for rather than
    // compared whole.
    EXPECT_NE(result.refusal.find(c.text), std::string::npos) << result.refusal;
    EXPECT_TRUE(TablesDigest(kCancelTables) == before) << "the tables changed";
  }
}

// A reversal that posting refuses is taken back whole, with posting's reason.
TEST_F(Cancel, AReversalPostingRefusesIsTakenBack) {
  const uint32_t a = PostedInvoice("L1", 30);
  const std::string before = TablesDigest(kCancelTables);
  tCanConfPB block = Block();
  block.period = gPeriods.Offset(gPeriods.FirstOpen(), -1);  // posting refuses a closed period
  const CancelResult result = CancelTransactionBySequence(int32_t(a), &block);
  EXPECT_FALSE(result.cancelled);
  EXPECT_NE(result.refusal.find("could not be completed because the cancelling transaction could not be posted"),
            std::string::npos)
      << result.refusal;
  EXPECT_TRUE(TablesDigest(kCancelTables) == before) << "the tables changed";
}

// Four invoices of 10, 11, 12 and 13 with tax of 0 to 3; the receipt of 21 pays the first two in
// full. Everything is then undone and the ledgers compared with those from before the first
// posting.
TEST_F(Cancel, PostingThenCancellingInOnePeriodGivesBackEveryLedger) {
  const LedgerSnapshot before = SnapshotLedgers();
  const double balance = DebtorBalance("ACME");
  std::vector<uint32_t> invoices;
  for (int n = 0; n < 4; ++n)
    invoices.push_back(PostedInvoice("X" + std::to_string(n), 10.0 + n, n * 1.0));
  const uint32_t cash = Receipt("RX", 21, {{invoices[0], 10}, {invoices[1], 11}});
  // The receipt has to go first: an invoice with a payment on it is refused.
  ASSERT_TRUE(CancelWith(cash).cancelled);
  for (uint32_t invoice : invoices) {
    const CancelResult result = CancelWith(invoice);
    ASSERT_TRUE(result.cancelled) << result.refusal;
  }
  EXPECT_EQ(CompareSnapshots(before, SnapshotLedgers()), "");
  EXPECT_NEAR(DebtorBalance("ACME"), balance, 1e-9);
  ExpectSound();
}

// Shared with the store hooks, whose lambdas capture nothing. It counts up in the trial run and
// down to the failing store in the loop.
int gStores = 0;

// A store that fails anywhere in a cancellation (its credit note's nested one included)
// takes the whole cancellation back.
TEST_F(Cancel, AFailedStoreTakesTheCancellationBack) {
  const uint32_t a = PostedInvoice("A", 100, 13.04);
  const uint32_t b = PostedInvoice("B", 50);
  const uint32_t cash = Receipt("R1", 145, {{a, 95}, {b, 50}}, true);
  const std::string before = TablesDigest(kCancelTables);
  // A run without failures counts the stores, then is taken back by rollback of a copy.
  gStores = 0;
  // The comma counts the store and then reports success, so the trial cancels as usual.
  gRecordStoreFault = [](int16_t, tPRec) { return ++gStores, OSErr(noErr); };
  {
    // The cancellation succeeds inside this outer transaction, whose Abort then takes it back,
    // leaving the receipt uncancelled for the loop.
    StAbortableTransaction trial(15);
    ASSERT_TRUE(CancelWith(cash).cancelled);
    // Removed before Abort, so that stores made while taking back, if there are any, do not add to
    // the count.
    gRecordStoreFault = nullptr;
    trial.Abort();
  }
  ASSERT_TRUE(TablesDigest(kCancelTables) == before);
  const int stores = gStores;
  // Guards the loop below, which would pass without testing anything if the hook had counted no
  // stores.
  ASSERT_GT(stores, 10);
  for (int k = 1; k <= stores; ++k) {
    SCOPED_TRACE("store " + std::to_string(k));
    gStores = k;
    // Exactly one store fails. With k = 3 the counter goes 2, 1, 0 and the third store gets the
    // error; after that it is negative and stores succeed again.
    gRecordStoreFault = [](int16_t, tPRec) { return --gStores == 0 ? OSErr(-36) : OSErr(noErr); };
    const CancelResult result = CancelWith(cash);
    gRecordStoreFault = nullptr;
    EXPECT_FALSE(result.cancelled);
    EXPECT_FALSE(result.refusal.empty());
    EXPECT_TRUE(TablesDigest(kCancelTables) == before) << "the tables changed";
  }
  // After all the failed attempts the same receipt must still cancel, which shows that none of
  // them left it marked or half reversed.
  ASSERT_TRUE(CancelWith(cash).cancelled);
  ExpectSound();
}

}  // namespace
}  // namespace qs_test
