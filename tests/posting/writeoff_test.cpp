// Writing off invoices on a real document: the credit note each outstanding invoice gets,
// with its share of the tax, on the account of its side; the Payments pair and its mark;
// the survey's refusals, which leave every table as it was. The run's shortcuts (the
// invoices' lines read for the tax share in one visit beforehand, the notes' images copied)
// store what each invoice written off afresh stores.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "database/session.h"
#include "model/transactions/payments.h"
#include "platform/alert.h"
#include "posting/receipt_fixture.h"
#include "posting/corrections/writeoff.h"

namespace qs_test {
namespace {

// The tables the refusal, rollback and shortcut tests digest to tell whether two states are equal.
// A change to any other table goes unnoticed by them, so a table that writing off comes to change
// belongs here too.
const std::vector<int16_t> kWriteOffTables = {kTransactionFile, kDetailFile, kPaymentsFile, kLedgerFile, kNameFile};

// What the tests read back of a credit note: fields of the transaction itself, then those of one
// detail line. A sequence of 0 means that no note was found, and the other fields then keep their
// defaults.
struct WriteOffNote {
  uint32_t sequence = 0;
  std::string type, ourRef, status, account;
  double gross = 0, gst = 0, amtPaid = 0, lineDebit = 0, lineCredit = 0, lineTax = 0, lineGross = 0;
  tDate datePaid = 0;
};

// The write-off credit note of the invoice with that reference.
WriteOffNote WriteOffNoteFor(const std::string& invoiceRef) {
  WriteOffNote note;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 p;
    // A note is recognised by its invoice's reference with a hyphen added: the note for IN1 is
    // IN1-. Test invoices therefore need distinct references, since a later match would overwrite
    // an earlier one.
    if (PText(t.ROurRef(p)) != invoiceRef + "-") return;
    note.sequence = s.SequenceNumber();
    note.type = PText(t.RType(p));
    note.ourRef = PText(t.ROurRef(p));
    note.status = PText(t.RStatus(p));
    note.gross = t.RGross();
    note.gst = t.RGSTAmount();
    note.amtPaid = t.RAmtPaid();
    note.datePaid = t.RDatePaid();
  });
  // With no note there is no parent to search lines for. Callers check the zero sequence, as the
  // test with the quote does.
  if (note.sequence == 0) return note;
  CSelection* selection = CSelection::New(kDetailFile, "");
  // The raw search takes the key by its address, so the sequence number is first put into a signed
  // 32-bit variable that outlives the call.
  int32_t parent = int32_t(note.sequence);
  selection->SearchRaw(kSearchNew, CDetail::kParentSeq, kRelEqual, &parent, nullptr);
  auto* line = new CDetail;
  line->IRecord(selection);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    line->Read();
    // Each line that passes this test overwrites the same fields, so with several such lines only
    // the last would be seen.
    if (line->TestFlags(0x8000)) continue;  // system lines
    Str255 p;
    line->RConcatKey(p);
    note.account = PText(p);
    note.lineDebit = line->RDebit();
    note.lineCredit = line->RCredit();
    note.lineTax = line->RTax();
    note.lineGross = line->RGross();
  }
  line->Dispose();
  selection->Dispose();
  return note;
}

struct WrittenOffInvoice {
  double amtPaid = 0, writtenOff = 0;
  int32_t flags = 0;
  std::string type;
};
WrittenOffInvoice ReadWrittenOff(uint32_t sequence) {
  WrittenOffInvoice seen;
  ReadRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) {
    Str255 p;
    seen.amtPaid = t.RAmtPaid();
    seen.flags = t.RFlags();
    seen.type = PText(t.RType(p));
    // The written-off amount is fetched as text by its field number and then converted; atof gives
    // 0 for text that holds no number.
    t.Fetch(kTransAmtWrittenOff, p);
    seen.writtenOff = std::atof(PText(p).c_str());
  });
  return seen;
}

class WriteOffTest : public ReceiptFixture {
 protected:
  void SetUp() override {
    ReceiptFixture::SetUp();
    // Alerts shown while the fixture was being set up are dropped, so that LastAlert speaks only
    // of the test's own run.
    platform::HeadlessAlerts::Instance().Reset();
  }
  // Only the two accounts are replaced; the rest of the block keeps its defaults. Both are set
  // each time because a completed run makes its accounts the defaults of the next.
  static tWriteOffConfPB Block(const std::string& debtorAccount = "6900", const std::string& creditorAccount = "6950") {
    tWriteOffConfPB block = DefaultWriteOffBlock();
    StdToP(debtorAccount, block.debtorWriteOffAccount);
    StdToP(creditorAccount, block.creditorWriteOffAccount);
    return block;
  }
  bool WriteOff(const std::vector<uint32_t>& order, const tWriteOffConfPB& block) {
    CSelection* selection = SelectTransactions(order);
    const bool done = WriteOffInvoices(selection, &block);
    selection->Dispose();
    return done;
  }
  // Message and informative text are joined so that a test can search both at once. The result is
  // empty when no alert was shown, which the rollback test relies on.
  static std::string LastAlert() {
    const auto& shown = platform::HeadlessAlerts::Instance().Shown();
    return shown.empty() ? std::string() : shown.back().messageText + " " + shown.back().informativeText;
  }
};

TEST_F(WriteOffTest, APartlyPaidInvoiceIsWrittenOffWithItsShareOfTheTax) {
  const uint32_t invoice = AddPostedInvoice({"IN1", "ACME", "1100", 115, 15});
  ASSERT_NE(invoice, 0u);
  // Half of 115 is paid, so 57.50 stays outstanding. The tax share is 15 x 57.50 / 115 = 7.50,
  // which leaves 50.00 for the line.
  ChangeRecord<CTransaction>(kTransactionFile, invoice, [](CTransaction& t) { t.WAmtPaid(57.50); });
  ASSERT_TRUE(WriteOff({invoice}, Block())) << LastAlert();
  const WriteOffNote note = WriteOffNoteFor("IN1");
  ASSERT_NE(note.sequence, 0u);
  EXPECT_EQ(note.type, "DIC");
  EXPECT_EQ(note.status, "P");
  EXPECT_NEAR(note.gross, -57.50, 0.001);
  EXPECT_NEAR(note.amtPaid, -57.50, 0.001);
  EXPECT_EQ(note.datePaid, CurrentDate());  // settled as it was posted
  EXPECT_NEAR(note.gst, 7.50, 0.001);
  EXPECT_EQ(note.account, "6900-");
  // A sale's note carries its line as a negative credit, not as a debit: -50.00 and the tax of
  // -7.50 make the line's gross of -57.50. The tax amount on the transaction itself is positive.
  EXPECT_NEAR(note.lineCredit, -50.00, 0.001);
  EXPECT_NEAR(note.lineTax, -7.50, 0.001);
  EXPECT_NEAR(note.lineGross, -57.50, 0.001);
  const WrittenOffInvoice seen = ReadWrittenOff(invoice);
  // The invoice ends as fully paid: 57.50 received and 57.50 written off make 115. Its own type
  // changes from DII to DIC, the same type as its note.
  EXPECT_NEAR(seen.amtPaid, 115, 0.001);
  EXPECT_NEAR(seen.writtenOff, 57.50, 0.001);
  EXPECT_TRUE(seen.flags & fTrans_WrittenOff);
  EXPECT_EQ(seen.type, "DIC");
}

TEST_F(WriteOffTest, DebtorAndCreditorInvoicesEachUseTheirOwnAccountAndQuotesArePassedOver) {
  const uint32_t sale = AddPostedInvoice({"IN1", "ACME", "1100", 115, 15});
  const uint32_t bill = AddPostedInvoice({"BL1", "SUPP", "2100", 230, 30, true});
  // The quote is never posted, and it stands between the two invoices. The run must still succeed,
  // give it no note and use up no Payments records for it.
  const uint32_t quote = AddTransaction("QU1", "QUI", gPeriods.CurrentPeriod(), "ACME", "1100", 10, {});
  // This has to be read before the run, because the expected marks are worked out from it.
  const uint32_t nextPayment = NextPaymentSequence();
  ASSERT_TRUE(WriteOff({sale, quote, bill}, Block("6900", "6950"))) << LastAlert();
  const WriteOffNote saleNote = WriteOffNoteFor("IN1"), billNote = WriteOffNoteFor("BL1");
  EXPECT_EQ(saleNote.type, "DIC");
  EXPECT_EQ(billNote.type, "CIC");
  EXPECT_EQ(saleNote.account, "6900-");
  EXPECT_EQ(billNote.account, "6950-");
  EXPECT_NEAR(saleNote.gross, -115, 0.001);
  EXPECT_NEAR(billNote.gross, -230, 0.001);
  // A purchase's line stands on the debit side, again negative: 230 less 30 of tax is 200.
  EXPECT_NEAR(billNote.lineDebit, -200, 0.001);
  EXPECT_NEAR(billNote.gst, 30, 0.001);
  EXPECT_EQ(WriteOffNoteFor("QU1").sequence, 0u);
  // Each pair is marked by the Payments table's next sequence number before it was written.
  const auto first = PaymentsByCash(-int32_t(nextPayment));
  // The first pair takes two records, so the second mark lies two further on. If the next number
  // were 11, the marks would be -11 and -13.
  const auto second = PaymentsByCash(-int32_t(nextPayment + 2));
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(first[0].invoice, int32_t(sale));
  EXPECT_NEAR(first[0].amount, 115, 0.001);
  EXPECT_EQ(first[1].invoice, int32_t(saleNote.sequence));
  EXPECT_NEAR(first[1].amount, -115, 0.001);
  EXPECT_EQ(second[0].invoice, int32_t(bill));
  ExpectSoundBook();
  // The accepted accounts are the next run's defaults.
  const tWriteOffConfPB next = DefaultWriteOffBlock();
  EXPECT_EQ(PText(next.debtorWriteOffAccount), "6900");
  EXPECT_EQ(PText(next.creditorWriteOffAccount), "6950");
}

TEST_F(WriteOffTest, AStarRatedAccountTakesNoTax) {
  const uint32_t invoice = AddPostedInvoice({"IN1", "ACME", "1100", 115, 15});
  ASSERT_TRUE(WriteOff({invoice}, Block("6960"))) << LastAlert();
  const WriteOffNote note = WriteOffNoteFor("IN1");
  EXPECT_NEAR(note.gst, 0, 0.0001);
  EXPECT_NEAR(note.lineTax, 0, 0.0001);
  // With no tax taken out, the line carries the whole 115; account 6900 would have had 100 and a
  // tax of 15.
  EXPECT_NEAR(note.lineCredit, -115, 0.001);
  ExpectSoundBook();
}

TEST_F(WriteOffTest, TheSurveyRefusesAndChangesNothing) {
  const uint32_t open = AddPostedInvoice({"IN1", "ACME", "1100", 80});
  const uint32_t paid = AddPostedInvoice({"IN2", "ACME", "1100", 25});
  ChangeRecord<CTransaction>(kTransactionFile, paid, [](CTransaction& t) { t.WAmtPaid(25); });
  const uint32_t unposted = AddTransaction("IN3", "DII", gPeriods.CurrentPeriod(), "ACME", "1100", 20, {});
  struct Case {
    const char* what;
    std::vector<uint32_t> order;
    const char* alert;
  };
  // In the mixed cases the open invoice comes first, so a run that wrote off invoices as it met
  // them would already have changed the tables when it reached the one it refuses.
  const Case cases[] = {
      {"a completed invoice among open ones", {open, paid}, "have been completed"},
      {"nothing outstanding", {paid}, "nothing to write off"},
      {"an unposted invoice", {open, unposted}, "have not been posted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = TablesDigest(kWriteOffTables);
    platform::HeadlessAlerts::Instance().Reset();
    EXPECT_FALSE(WriteOff(c.order, Block()));
    EXPECT_NE(LastAlert().find(c.alert), std::string::npos) << LastAlert();
    EXPECT_TRUE(TablesDigest(kWriteOffTables) == before) << "the tables changed";
  }
}

TEST_F(WriteOffTest, AWriteOffPostingRefusesIsTakenBackWhole) {
  const uint32_t first = AddPostedInvoice({"IN1", "ACME", "1100", 80});
  const uint32_t second = AddPostedInvoice({"IN2", "ACME", "1100", 40});
  const std::string before = TablesDigest(kWriteOffTables);
  // No ledger has this code: posting refuses the credit notes.
  EXPECT_FALSE(WriteOff({first, second}, Block("6999")));
  EXPECT_FALSE(LastAlert().empty());
  EXPECT_TRUE(TablesDigest(kWriteOffTables) == before) << "the tables changed";
  // The invoice's own type is back as well, so the rollback covers the invoices and not just their
  // notes.
  EXPECT_EQ(ReadWrittenOff(first).type, "DII");
}

// Each order of invoices is written off twice from the same starting tables, once with the
// shortcuts and once without, and the digests must agree.
TEST_F(WriteOffTest, TheRunsShortcutsStoreWhatEachInvoiceWrittenOffAfreshStores) {
  const tPeriod period = gPeriods.CurrentPeriod();
  // Adds and posts one transaction, then writes the paid amount straight into it. No Payments
  // record stands behind that amount.
  auto posted = [&](const std::string& ref, const char* type, const char* name, const char* control, double gross,
                    const std::vector<BookLine>& lines, double paid) {
    const uint32_t sequence = AddTransaction(ref, type, period, name, control, gross, lines);
    CSelection* selection = SelectTransactions({sequence});
    EXPECT_TRUE(PostTransactions(selection, 0, -1)) << ref;
    selection->Dispose();
    if (paid != 0) ChangeRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) { t.WAmtPaid(paid); });
    return sequence;
  };
  // Two tax lines among the sales lines, each share rounded by itself; a purchase's tax on
  // the paid side; no tax at all; tax lines of a cent's fraction at half the amount; a
  // second purchase and a foreign sale, whose notes start from the run's copied images.
  const std::vector<uint32_t> invoices = {
      posted("T1", "DII", "ACME", "1100", 230.10,
             {{"1100-", period, 230.10, 0}, {"4000-", period, 0, 100}, {"2200-", period, 0, 15.05},
              {"4000-", period, 0, 100}, {"2200-", period, 0, 15.05}},
             57.35),
      posted("T2", "CII", "SUPP", "2100", 115, {{"2100-", period, 0, 115}, {"6000-", period, 100, 0}, {"2210-", period, 15, 0}},
             0),
      posted("T3", "DII", "ACME", "1100", 80, {{"1100-", period, 80, 0}, {"4000-", period, 0, 80}}, 20),
      posted("T4", "DII", "ACME", "1100", 20.10,
             {{"1100-", period, 20.10, 0}, {"2200-", period, 0, 0.05}, {"4000-", period, 0, 20}, {"2200-", period, 0, 0.05}},
             10.05),
      AddPostedInvoice({"T5", "SUPP", "2100", 46, 6, true}),
  };
  // Far from the others in sequence number: each invoice's lines are then found by a walk of
  // its own rather than one over the invoices' range.
  for (int n = 0; n < 40; ++n)
    AddTransaction("J" + std::to_string(n), "JN", period, "", "", 0, {{"6000-", period, 5, 0}, {"4000-", period, 0, 5}});
  // Added after the forty journals, so that its sequence number lies well beyond those of the
  // first five.
  const uint32_t foreign = AddPostedInvoice({"T6", "EURO", "1150", 100, 0, false, "EUR", 2.0});
  const std::vector<uint32_t> spread = [&] {
    std::vector<uint32_t> all = invoices;
    all.push_back(foreign);
    return all;
  }();
  const std::string start = TablesDigest(kWriteOffTables);
  // One complete run inside a transaction that is aborted at the end. The digest and the notes'
  // taxes must be collected before the abort, which removes the notes.
  auto road = [&](const std::vector<uint32_t>& order, bool each, std::vector<double>* taxes) {
    StAbortableTransaction operation(16);
    gWriteOffEachAfresh = each;
    const bool done = WriteOff(order, Block());
    // The switch is global, so it is put back at once and cannot affect later runs or tests.
    gWriteOffEachAfresh = false;
    EXPECT_TRUE(done) << LastAlert();
    for (const char* ref : {"T1", "T2", "T3", "T4", "T5", "T6"}) {
      // The order of five leaves T6 out, so no note is expected for it.
      if (order.size() == 5 && std::string(ref) == "T6") break;
      const WriteOffNote note = WriteOffNoteFor(ref);
      EXPECT_NE(note.sequence, 0u) << ref << " has no note";
      taxes->push_back(note.gst);
    }
    const std::string digest = TablesDigest(kWriteOffTables, [](int16_t table, CRecord& record) {
      // The time of posting can differ between two runs of the same work, so it is zeroed for the
      // digest.
      if (table == kTransactionFile) static_cast<CTransaction&>(record).WDateTimePosted(0);
    });
    EXPECT_TRUE(operation.Abort());
    // Both roads need identical starting tables; anything left from the first would make the
    // second differ for no fault of its own.
    EXPECT_TRUE(TablesDigest(kWriteOffTables) == start) << "the road was not taken back";
    return digest;
  };
  for (const std::vector<uint32_t>* order : {&invoices, &spread}) {
    SCOPED_TRACE(order->size() == 5 ? "close together" : "spread");
    std::vector<double> visited, whole;
    const std::string byVisit = road(*order, false, &visited), byLine = road(*order, true, &whole);
    EXPECT_TRUE(byVisit == byLine) << "the roads stored different records";
    // Exact equality is intended here: both ways must round every share alike.
    EXPECT_EQ(visited, whole);
  }
  std::vector<double> visited;
  road(spread, false, &visited);
  ASSERT_EQ(visited.size(), 6u);
  EXPECT_NEAR(visited[0], 2 * 11.30, 0.001);  // 15.05 x 172.75 / 230.10, to the cent, twice
  EXPECT_NEAR(visited[1], 15, 0.001);
  EXPECT_NEAR(visited[2], 0, 0.0001);
  // Only a positive tax is asked for, because rounding 0.025 may give 0.02 or 0.03 a line. That
  // both roads round it the same way is checked in the loop above.
  EXPECT_GT(visited[3], 0.0);
  // T2 and T5 are wholly unpaid, so their notes take the full tax of 15 and 6.
  EXPECT_NEAR(visited[4], 6, 0.001);
}

}  // namespace
}  // namespace qs_test
