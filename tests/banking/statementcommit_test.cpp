// Committing statement lines over a real document with the receipt tests' book (bank
// 1000, ACME a customer, SUPP a supplier, 6900 taxed at 15 %): the fields of a cash group
// and of allocated lines, split and skipped lines, the reconcile marks new and existing,
// every check's refusal with nothing written, a receipt the builder refuses or an
// exception taking the whole statement back, the marks a failed check keeps, a stale
// record number left alone, and a statement committed once however often it is asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "banking/statement/commit.h"
#include "banking/statement/statementline.h"
#include "banking/statementgrid_host.h"
#include "database/tablefile.h"
#include "lists/notes/stickynote.h"
#include "model/business/bankrec.h"
#include "model/ledgers/currency.h"
#include "model/records/sticky.h"
#include "model/transactions/detail.h"
#include "posting/currency_records.h"
#include "posting/engine/posting.h"
#include "receivables/minireceipt_fixture.h"

namespace qs_test {
namespace {

constexpr tDate kDay = 86400;

struct Written {
  uint32_t sequence = 0;
  std::string type, flag, contra, nameCode, toFor, description, currency;
  double gross = 0, tax = 0;
  int32_t flags = 0;
  int16_t period = 0;
  bool hold = false, posted = false;
  tDate date = 0;
};

using LineOf = LineSeen;

std::optional<LineOf> LineOn(const std::vector<LineOf>& lines, const std::string& account) {
  for (const LineOf& l : lines)
    if (l.account == account) return l;
  return std::nullopt;
}

// The transactions whose OurRef is the reference.
std::vector<Written> WrittenAs(const std::string& reference) {
  std::vector<Written> found;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 p;
    if (PToStd(t.ROurRef(p)) != reference) return;
    auto text = [&](int16_t field) {
      t.GetText(field, p);
      return PToStd(p);
    };
    Written w;
    w.sequence = s.SequenceNumber();
    w.type = PToStd(t.RType(p));
    w.flag = text(kTransFlag);
    w.contra = text(kTransContra);
    w.nameCode = text(kTransNameCode);
    w.toFor = text(kTransToFrom);
    w.description = text(kTransDescription);
    w.currency = text(kTransCurrency);
    w.gross = t.RGross();
    w.tax = t.RGSTAmount();
    w.flags = t.RFlags();
    w.period = t.RPeriod();
    w.hold = t.RHold();
    w.posted = t.IsPosted();
    w.date = t.RTransDate();
    found.push_back(w);
  });
  return found;
}

int32_t NotesOf(uint32_t sequence) {
  int32_t count = 0;
  Walk<CSticky>(kStickiesFile, [&](CSticky& note, CSelection&) {
    if (note.GetShort(CSticky::kFileNumField) == kTransactionFile &&
        note.GetLong(CSticky::kOwnerSeqField) == int32_t(sequence))
      ++count;
  });
  return count;
}

class StatementCommitTest : public MiniReceiptFixture {
 protected:
  void SetUp() override {
    MiniReceiptFixture::SetUp();
    lines = new CList;
    lines->IList();
    settings.bankAccount = "1000";
    settings.defaultReceiptAccount = "4000";
    settings.defaultPaymentAccount = "6000";
    settings.writeOffAccount = "6900";
    settings.discountAccount = "6950";
    // A statement line names its matched bank line by record number, 0 meaning none: the
    // book's first detail records go to an invoice of no statement.
    ASSERT_NE(AddPostedInvoice({"I0", "ACME", "1100", 10}), 0u);
  }
  void TearDown() override {
    gReceiptCrashPoint = nullptr;
    lines->DisposeItems();
    lines->Dispose();
    MiniReceiptFixture::TearDown();
  }

  // Appends a line: the first of a group, or with split a continuation of the last.
  CStatementLine* Add(double amount, const std::string& ref, const std::string& account,
                      double lineAmount = 0, int16_t split = 0, tDate date = 0) {
    CStatementLine* line = StatementLine(amount, "Payee " + ref, "Memo " + ref, ref, account, date);
    line->splitIndex = split;
    if (lineAmount != 0) line->lineAmount = lineAmount;
    lines->Append(line);
    return line;
  }
  // A line allocated to the invoices of the name.
  CStatementLine* AddAllocated(double amount, const std::string& ref, const std::string& name,
                               const std::vector<std::pair<uint32_t, double>>& entries) {
    CStatementLine* line = Add(amount, ref, "");
    StdToP(name, line->name);
    auto* entry = new CTempChqInfo;
    entry->ITempChqInfo();
    for (const auto& [invoice, paid] : entries) entry->AddAllocation(int32_t(invoice), paid);
    StdToP(name, entry->nameCode);
    line->SetAllocation(entry);
    return line;
  }
  void RemoveLine(int32_t n) {
    CObject* line = lines->NthItem(n);
    lines->Remove(line);
    line->Dispose();
  }
  CStatementLine* Line(int32_t n) const { return dynamic_cast<CStatementLine*>(lines->NthItem(n)); }

  int16_t Commit() {
    outcome = {};
    return CommitTransactions(lines, settings, &outcome);
  }
  static std::string Digest() {
    return TablesDigest({kTransactionFile, kDetailFile, kPaymentsFile, kLedgerFile, kNameFile,
                         kStickiesFile, kAccountFile});
  }
  // A posted receipt of the bank with its bank line unreconciled; the bank line's record number.
  static int32_t ExistingBankLine(const std::string& ref, double amount) {
    const tPeriod period = gPeriods.CurrentPeriod();
    const uint32_t sequence =
        AddTransaction(ref, "CR", period, "", "1000", amount,
                       {{"1000-", period, amount, 0}, {"4500-", period, 0, amount}});
    CSelection* selection = CSelection::New(kTransactionFile, "");
    selection->Search(kSearchNew, 1, kRelEqual, int32_t(sequence));
    EXPECT_TRUE(PostTransactions(selection, 0, -1));
    selection->Dispose();
    const std::vector<LineOf> made = LinesOf(sequence);
    const std::optional<LineOf> bank = LineOn(made, "1000-");
    return bank ? bank->recordNumber : 0;
  }
  static int32_t StatementOfRecord(int32_t recordNumber) {
    int32_t statement = 99;
    CSelection* one = CSelection::New(kDetailFile, "");
    one->ClearSelection();
    one->AddToSelection(recordNumber);
    one->FirstRecord();
    auto* line = new CDetail;
    line->IRecord(one);
    line->Read();
    if (line->ReadError() == 0) statement = line->RReconSeq();
    line->Dispose();
    one->Dispose();
    return statement;
  }
  void ExpectSound(const std::string& when) {
    EXPECT_EQ(Joined(BookFaults()), "") << when;
    EXPECT_EQ(Joined(PaymentFaults()), "") << when;
  }

 public:
  CList* lines = nullptr;
  StatementCommitSettings settings;
  StatementCommitOutcome outcome;
};

TEST_F(StatementCommitTest, GroupsBecomeCashTransactionsWithTheirFieldsTaxAndReconcileMarks) {
  Add(115, "R1", "6900");  // taxed at 15 %, reconciled: the new bank line marked -1
  Line(1)->reconcile = 1;
  Add(20, "R2", "4000");       // untouched on the default account: flagged for review
  Add(-50, "P3", "6000", 30);  // a payment split over two accounts
  Add(-50, "P3", "6100", 20, 1);
  Add(-12, "S4", "6000")->skip = 1;          // skipped: nothing
  Add(33, "A5", "4000")->autoAllocated = 1;  // a rule put it on the default: no review flag
  const tDate day = CurrentDate();
  ASSERT_EQ(Commit(), 0) << outcome.shown;
  EXPECT_EQ(lines->GetNumItems(), 0) << "the committed lines are dropped";

  const std::vector<Written> r1 = WrittenAs("R1");
  ASSERT_EQ(r1.size(), 1u);
  EXPECT_EQ(r1[0].type, "CR");
  EXPECT_DOUBLE_EQ(r1[0].gross, 115);
  EXPECT_DOUBLE_EQ(r1[0].tax, 15);
  EXPECT_EQ(r1[0].contra, "1000");
  EXPECT_EQ(r1[0].toFor, "Payee R1");
  EXPECT_EQ(r1[0].description, "Memo R1");
  EXPECT_EQ(r1[0].nameCode, "");
  EXPECT_EQ(r1[0].currency, "");
  EXPECT_EQ(r1[0].flags & fTrans_BankStatementImport, fTrans_BankStatementImport);
  EXPECT_EQ(r1[0].flag, "");
  EXPECT_EQ(r1[0].period, gPeriods.FindPeriod(day, true));
  EXPECT_EQ(r1[0].date, day);
  EXPECT_FALSE(r1[0].posted);
  const std::vector<LineOf> r1Lines = LinesOf(r1[0].sequence);
  const std::optional<LineOf> income = LineOn(r1Lines, "6900-");
  ASSERT_TRUE(income);
  EXPECT_DOUBLE_EQ(income->credit, 100);
  EXPECT_DOUBLE_EQ(income->tax, 15);
  EXPECT_DOUBLE_EQ(income->gross, 115);
  EXPECT_EQ(income->taxCode, "T15");
  const std::optional<LineOf> bank = LineOn(r1Lines, "1000-");
  ASSERT_TRUE(bank);
  EXPECT_EQ(bank->statement, -1);

  const std::vector<Written> r2 = WrittenAs("R2");
  ASSERT_EQ(r2.size(), 1u);
  EXPECT_EQ(r2[0].flag, "?");
  ASSERT_TRUE(LineOn(LinesOf(r2[0].sequence), "1000-"));
  EXPECT_EQ(LineOn(LinesOf(r2[0].sequence), "1000-")->statement, 0);
  ASSERT_EQ(WrittenAs("A5").size(), 1u);
  EXPECT_EQ(WrittenAs("A5")[0].flag, "");

  const std::vector<Written> p3 = WrittenAs("P3");
  ASSERT_EQ(p3.size(), 1u) << "one transaction per group";
  EXPECT_EQ(p3[0].type, "CP");
  EXPECT_DOUBLE_EQ(p3[0].gross, 50);
  EXPECT_EQ(p3[0].flag, "") << "a split group is not an untouched default";
  const std::vector<LineOf> p3Lines = LinesOf(p3[0].sequence);
  // Each part at its account's tax code: the debit its net.
  for (const auto& [account, gross] :
       {std::pair<const char*, double>{"6000-", 30}, {"6100-", 20}}) {
    const std::optional<LineOf> part = LineOn(p3Lines, account);
    ASSERT_TRUE(part) << account;
    EXPECT_DOUBLE_EQ(part->gross, gross) << account;
    EXPECT_NEAR(part->debit + part->tax, gross, 1e-9) << account;
    EXPECT_DOUBLE_EQ(part->credit, 0) << account;
  }
  EXPECT_TRUE(WrittenAs("S4").empty());
  ExpectSound("after the groups");
}

TEST_F(StatementCommitTest, AllocatedLinesPayTheirInvoicesAndAnOverpaymentIsHeldWithANote) {
  const uint32_t sale = AddPostedInvoice({"I1", "ACME", "1100", 100});
  InvoiceSpec purchase{"B1", "SUPP", "2100", 80};
  purchase.purchase = true;
  const uint32_t bill = AddPostedInvoice(purchase);
  InvoiceSpec second{"B2", "SUPP", "2100", 40};
  second.purchase = true;
  const uint32_t bill2 = AddPostedInvoice(second);
  ASSERT_TRUE(sale && bill && bill2);
  AddAllocated(100, "RC1", "ACME", {{sale, 100}});
  AddAllocated(-80, "PC2", "SUPP", {{bill, 80}});
  AddAllocated(-60, "PC3", "SUPP", {{bill2, 60}});  // more than its 40 outstanding
  ASSERT_EQ(Commit(), 0) << outcome.shown;

  const std::vector<Written> rc1 = WrittenAs("RC1");
  ASSERT_EQ(rc1.size(), 1u);
  EXPECT_EQ(rc1[0].type, "CRD");
  EXPECT_EQ(rc1[0].nameCode, "ACME");
  EXPECT_TRUE(rc1[0].posted) << "the receipt builder posts it";
  EXPECT_EQ(rc1[0].flags & fTrans_BankStatementImport, fTrans_BankStatementImport);
  EXPECT_DOUBLE_EQ(AmtPaid(sale), 100);
  const std::vector<Written> pc2 = WrittenAs("PC2");
  ASSERT_EQ(pc2.size(), 1u);
  EXPECT_EQ(pc2[0].type, "CPC");
  EXPECT_DOUBLE_EQ(AmtPaid(bill), 80);

  const std::vector<Written> pc3 = WrittenAs("PC3");
  ASSERT_EQ(pc3.size(), 1u);
  EXPECT_EQ(pc3[0].type, "CP");
  EXPECT_EQ(pc3[0].flag, "!!!!!");
  EXPECT_TRUE(pc3[0].hold);
  EXPECT_FALSE(pc3[0].posted);
  EXPECT_EQ(NotesOf(pc3[0].sequence), 1);
  EXPECT_DOUBLE_EQ(AmtPaid(bill2), 0);
  ExpectSound("after the allocated lines");
}

TEST_F(StatementCommitTest, AForeignBanksLinesCarryItsCurrencyAndItsReceiptsAreTestedForOverpayment) {
  InvoiceSpec spec{"E1", "EURO", "1150", 200};
  spec.currency = "EUR";
  spec.rate = 2.0;
  const uint32_t euro = AddPostedInvoice(spec);
  spec.ourRef = "E2";
  const uint32_t euro2 = AddPostedInvoice(spec);
  ASSERT_TRUE(euro && euro2);
  settings.bankAccount = "1050";
  StdToP("EUR", AddAllocated(200, "FR1", "EURO", {{euro, 200}})->allocation->currency);
  StdToP("EUR", AddAllocated(250, "FR2", "EURO", {{euro2, 250}})->allocation->currency);  // 50 beyond
  Add(40, "FC3", "4000");
  ASSERT_EQ(Commit(), 0) << outcome.shown;
  const std::vector<Written> fr1 = WrittenAs("FR1");
  ASSERT_EQ(fr1.size(), 1u);
  EXPECT_EQ(fr1[0].type, "CRD");
  EXPECT_EQ(fr1[0].currency, "EUR");
  EXPECT_EQ(fr1[0].contra, "1050");
  EXPECT_TRUE(fr1[0].posted);
  EXPECT_DOUBLE_EQ(AmtPaid(euro), 200);
  const std::vector<Written> fr2 = WrittenAs("FR2");
  ASSERT_EQ(fr2.size(), 1u);
  EXPECT_EQ(fr2[0].type, "CR") << "a foreign receipt is never held as an overpayment by the builder";
  EXPECT_EQ(fr2[0].flag, "!!!!!");
  EXPECT_TRUE(fr2[0].hold);
  EXPECT_EQ(NotesOf(fr2[0].sequence), 1);
  EXPECT_DOUBLE_EQ(AmtPaid(euro2), 0);
  ASSERT_EQ(WrittenAs("FC3").size(), 1u);
  EXPECT_EQ(WrittenAs("FC3")[0].currency, "EUR");
  ExpectSound("after the foreign bank's statement");
}

TEST_F(StatementCommitTest, EachCheckRefusesItsLineAndWritesNothing) {
  const uint32_t credit = AddPostedInvoice({"CN1", "ACME", "1100", -30});
  ASSERT_NE(credit, 0u);
  struct Case {
    const char* what;
    std::function<void()> add;  // the refused line comes second, after a sound one
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"an account without a ledger", [&] { Add(10, "X", "6999"); }, kBadAccountTip},
      {"the receivables control", [&] { Add(10, "X", "1100"); }, kControlAccountTip},
      {"the payables control", [&] { Add(-10, "X", "2100"); }, kControlAccountTip},
      {"a foreign bank account", [&] { Add(10, "X", "1050"); }, kForeignBankTip},
      {"a split a cent short",
       [&] {
         Add(50, "X", "4000", 30);
         Add(50, "X", "6000", 19.99, 1);
       },
       kUnbalancedTip},
      {"a date after the current period",
       [&] { Add(10, "X", "4000", 0, 0, gPeriods.REndDate(gPeriods.CurrentPeriod()) + 2 * kDay); },
       "Transaction is dated after current period. You need to open a new period before "
       "importing."},
      {"an invoice in another currency",
       [&] {
         CStatementLine* line = AddAllocated(10, "X", "ACME", {{credit, 10}});
         StdToP("EUR", line->allocation->currency);
       },
       kWrongCurrencyTip},
      {"a credit note taken beyond what it has left",
       [&] {
         AddAllocated(10, "X", "ACME", {{credit, -40}});
       },
       CreditNoteUsedText("CN1")},
  };
  for (const Case& c : cases) {
    lines->DisposeItems();
    Add(5, "OK", "4000");
    c.add();
    const std::string before = Digest();
    const int32_t last = lines->GetNumItems();
    EXPECT_EQ(Commit(), last) << c.what;
    EXPECT_EQ(outcome.shown, c.shown) << c.what;
    EXPECT_EQ(Line(last)->error, 1) << c.what;
    EXPECT_EQ(Line(1)->error, 0) << c.what;
    EXPECT_EQ(lines->GetNumItems(), last) << c.what << ": the lines stay for correcting";
    EXPECT_TRUE(Digest() == before) << c.what << ": nothing written";
  }
  // Another local bank account passes as an ordinary account.
  AddAccount("1010", TwoLetterCode("CA"), TwoLetterCode("BK"), "", nullptr);
  lines->DisposeItems();
  Add(-25, "TR", "1010");
  ASSERT_EQ(Commit(), 0) << outcome.shown;
  ASSERT_EQ(WrittenAs("TR").size(), 1u);
  EXPECT_TRUE(LineOn(LinesOf(WrittenAs("TR")[0].sequence), "1010-"));
  // The bank account gone: -1, nothing written.
  settings.bankAccount = "1999";
  Add(5, "GONE", "4000");
  EXPECT_EQ(Commit(), kCommitBankGone);
  EXPECT_EQ(outcome.shown, kBankGoneTip);
  EXPECT_TRUE(WrittenAs("GONE").empty());
  ExpectSound("after the refusals");
}

TEST_F(StatementCommitTest,
       AMatchedExistingLineIsMarkedEvenWhenALaterLineFailsAndAStaleNumberIsLeft) {
  const int32_t existing = ExistingBankLine("E1", 45);
  ASSERT_GT(existing, 0);
  CStatementLine* matched = Add(45, "E1", "4000");
  matched->skip = 1;
  matched->reconcile = 1;
  matched->existingBankLine = existing;
  Add(10, "BAD", "6999");
  EXPECT_EQ(Commit(), 2);
  EXPECT_EQ(StatementOfRecord(existing), -1) << "the mark made before the failing line stays";
  EXPECT_TRUE(WrittenAs("BAD").empty());

  // A record number that names a line of another account now, or a reconciled one.
  const int32_t other = ExistingBankLine("E2", 60);
  ASSERT_GT(other, 0);
  const std::vector<Written> e2 = WrittenAs("E2");
  const std::optional<LineOf> income = LineOn(LinesOf(e2[0].sequence), "4500-");
  ASSERT_TRUE(income);
  lines->DisposeItems();
  for (int32_t record : {income->recordNumber, existing, 999999}) {
    CStatementLine* stale = Add(60, "E2", "4000");
    stale->skip = 1;
    stale->reconcile = 1;
    stale->existingBankLine = record;
  }
  const std::string before = Digest();
  EXPECT_EQ(Commit(), 0);
  EXPECT_TRUE(Digest() == before) << "nothing touched";
  EXPECT_EQ(StatementOfRecord(income->recordNumber), 0);
  ExpectSound("after the marks");
}

const char* gThrowAt = nullptr;
void ThrowAtCrashPoint(const char* where) {
  if (gThrowAt && std::string(where) == gThrowAt) throw std::runtime_error("record lock refused");
}

TEST_F(StatementCommitTest, ARefusedReceiptOrAnExceptionTakesTheWholeStatementBack) {
  const int32_t existing = ExistingBankLine("E1", 45);
  const uint32_t sale = AddPostedInvoice({"I1", "ACME", "1100", 100});
  constexpr uint32_t gone = 987654;  // an invoice deleted since the load
  ASSERT_TRUE(existing && sale);
  auto load = [&] {
    lines->DisposeItems();
    CStatementLine* matched = Add(45, "E1", "4000");
    matched->skip = 1;
    matched->reconcile = 1;
    matched->existingBankLine = existing;
    Add(115, "G1", "6900");
    AddAllocated(100, "RC1", "ACME", {{sale, 100}});
    AddAllocated(50, "RC2", "ACME", {{gone, 50}});
  };
  // The builder refuses the receipt of an invoice gone.
  load();
  const std::string before = Digest();
  EXPECT_EQ(Commit(), 4);
  EXPECT_NE(outcome.shown.find("no longer exists"), std::string::npos) << outcome.shown;
  EXPECT_EQ(Line(4)->error, 1);
  EXPECT_TRUE(Digest() == before) << "neither the mark, the group nor the first receipt stays";
  EXPECT_EQ(StatementOfRecord(existing), 0);
  EXPECT_EQ(lines->GetNumItems(), 4);

  // An exception inside the first receipt's allocations.
  load();
  RemoveLine(4);
  gThrowAt = "payment";
  gReceiptCrashPoint = ThrowAtCrashPoint;
  EXPECT_EQ(Commit(), 3);
  EXPECT_EQ(outcome.shown, "record lock refused");
  EXPECT_EQ(Line(3)->error, 1);
  EXPECT_TRUE(Digest() == before);
  gReceiptCrashPoint = nullptr;
  ExpectSound("after the refusals");

  // Given again without the fault it commits whole.
  ASSERT_EQ(Commit(), 0) << outcome.shown;
  EXPECT_EQ(StatementOfRecord(existing), -1);
  EXPECT_EQ(WrittenAs("G1").size(), 1u);
  EXPECT_DOUBLE_EQ(AmtPaid(sale), 100);
  ExpectSound("after the commit");
}

int gDriftWarnings = 0;

// Each posting run ends with the currency delta check; the commit, posting a run for each
// receipt, makes the check once after the last, and none when the statement is taken back.
TEST_F(StatementCommitTest, TheCurrencyDeltaCheckIsMadeOnceForTheWholeStatement) {
  ASSERT_TRUE(MultiCurrencyEnabled());
  AddCurrency("USD");
  AddCurrencyAccount("8810", "USD", 5, 8);  // drifting: every check warns
  const PostingHooks kept = gPostingHooks;
  gDriftWarnings = 0;
  gPostingHooks.makeImmediateMessage = [](const std::string&) { return ++gDriftWarnings > 0; };
  std::vector<uint32_t> sales;
  for (int n = 1; n <= 3; ++n) sales.push_back(AddPostedInvoice({"I" + std::to_string(n), "ACME", "1100", 100}));
  ASSERT_EQ(gDriftWarnings, 3) << "a posting run of its own checks after itself";
  gDriftWarnings = 0;
  for (int n = 0; n < 3; ++n) AddAllocated(100, "RC" + std::to_string(n), "ACME", {{sales[size_t(n)], 100}});
  AddAllocated(50, "RC9", "ACME", {{987654, 50}});  // an invoice gone: the builder refuses it
  EXPECT_EQ(Commit(), 4);
  EXPECT_EQ(gDriftWarnings, 0) << "taken back";
  RemoveLine(4);
  ASSERT_EQ(Commit(), 0) << outcome.shown;
  EXPECT_EQ(gDriftWarnings, 1);
  for (uint32_t sale : sales) EXPECT_DOUBLE_EQ(AmtPaid(sale), 100);
  gPostingHooks = kept;
  // The drift was made by balances alone, with no lines that add up to them.
  SetCurrentBalance("8810-", 0);
  SetCurrentBalance("8810-~~DEL", 0);
  ExpectSound("after the commit");
}

std::vector<std::vector<uint32_t>> gPostedEvents;
void RecordPostedEvent(CSelection* posted) {
  std::vector<uint32_t> sequences;
  for (posted->FirstRecord(); !posted->EndSelection(); posted->NextRecord())
    sequences.push_back(posted->SequenceNumber());
  std::sort(sequences.begin(), sequences.end());
  gPostedEvents.push_back(sequences);
  posted->Dispose();
}

// The receipts are posted in one run: the helper scripts hear of them together, once, and
// of none when the statement is taken back.
TEST_F(StatementCommitTest, TheHelperScriptsHearOfThePostedReceiptsOnce) {
  const uint32_t sale = AddPostedInvoice({"I1", "ACME", "1100", 100});
  InvoiceSpec purchase{"B1", "SUPP", "2100", 80};
  purchase.purchase = true;
  const uint32_t bill = AddPostedInvoice(purchase);
  ASSERT_TRUE(sale && bill);
  const PostingHooks kept = gPostingHooks;
  gPostingHooks.postedTransactionsAsync = RecordPostedEvent;
  gPostedEvents.clear();
  Add(20, "R1", "4000");
  AddAllocated(100, "RC1", "ACME", {{sale, 100}});
  AddAllocated(-90, "PC2", "SUPP", {{bill, 90}});  // more than it owes: held, not posted
  AddAllocated(50, "RC3", "ACME", {{987654, 50}});  // an invoice gone: refused
  EXPECT_EQ(Commit(), 4);
  EXPECT_TRUE(gPostedEvents.empty()) << "taken back";
  RemoveLine(4);
  AddAllocated(-80, "PC4", "SUPP", {{bill, 80}});
  ASSERT_EQ(Commit(), 0) << outcome.shown;
  gPostingHooks = kept;
  std::vector<uint32_t> posted = {WrittenAs("RC1").at(0).sequence, WrittenAs("PC4").at(0).sequence};
  std::sort(posted.begin(), posted.end());
  ASSERT_EQ(gPostedEvents.size(), 1u);
  EXPECT_EQ(gPostedEvents[0], posted);
  ExpectSound("after the commit");
}

// The receipts' ledgers and names are written once, when their posting run ends: a write
// refused there takes the whole statement back, and the last receipt's line tells why.
TEST_F(StatementCommitTest, ALedgerTheReceiptsRunCannotWriteTakesTheStatementBack) {
  const uint32_t sale = AddPostedInvoice({"I1", "ACME", "1100", 100});
  ASSERT_NE(sale, 0u);
  Add(20, "R1", "4000");
  AddAllocated(100, "RC1", "ACME", {{sale, 100}});
  Add(30, "R2", "4000");
  const std::string before = Digest();
  // Only the run's end writes ledgers: the groups stay unposted.
  gRecordStoreFault = [](int16_t table, tPRec) -> OSErr { return table == kLedgerFile ? OSErr(-36) : noErr; };
  const int16_t result = Commit();
  gRecordStoreFault = nullptr;
  EXPECT_EQ(result, 2);
  EXPECT_EQ(outcome.shown, "The receipts' ledgers and names could not be written.");
  EXPECT_EQ(Line(2)->error, 1);
  EXPECT_EQ(lines->GetNumItems(), 3) << "the lines stay";
  EXPECT_TRUE(Digest() == before) << "nothing of the statement stays";
  ASSERT_EQ(Commit(), 0) << outcome.shown;
  EXPECT_DOUBLE_EQ(AmtPaid(sale), 100);
  ExpectSound("after the commit");
}

StatementCommitTest* gRunning = nullptr;
int16_t gNestedResult = 0;
void CommitAgainAtCrashPoint(const char*) {
  if (gRunning) gNestedResult = CommitTransactions(gRunning->lines, gRunning->settings, nullptr);
}

TEST_F(StatementCommitTest, AStatementIsCommittedOnceHoweverOftenItIsAsked) {
  const uint32_t sale = AddPostedInvoice({"I1", "ACME", "1100", 100});
  Add(20, "R1", "4000");
  AddAllocated(100, "RC1", "ACME", {{sale, 100}});
  // Asked again while the commit runs (its progress window lets the Import button through).
  gRunning = this;
  gReceiptCrashPoint = CommitAgainAtCrashPoint;
  EXPECT_FALSE(StatementCommitRunning());
  ASSERT_EQ(Commit(), 0) << outcome.shown;
  gReceiptCrashPoint = nullptr;
  gRunning = nullptr;
  EXPECT_EQ(gNestedResult, kCommitBusy);
  EXPECT_FALSE(StatementCommitRunning());
  // Asked again after it: the lines went with the commit.
  const std::string after = Digest();
  EXPECT_EQ(Commit(), 0);
  EXPECT_TRUE(Digest() == after);
  EXPECT_EQ(WrittenAs("R1").size(), 1u);
  EXPECT_EQ(WrittenAs("RC1").size(), 1u);
  EXPECT_DOUBLE_EQ(AmtPaid(sale), 100);
  ExpectSound("after committing twice");
}

TEST_F(StatementCommitTest, TheNextStartAndImporterAreWrittenWithTheStatement) {
  settings.nextStatementStart = CurrentDate() + kDay;
  settings.importFormat = "OFX-X importer of banks";
  Add(20, "R1", "4000");
  Add(10, "BAD", "6999");
  EXPECT_EQ(Commit(), 2);
  auto read = [] {
    uint32_t start = 0;
    Str255 format = {0}, code;
    StdToP("1000", code);
    Records().ReadAccount(code, [&](CAccount& a) {
      start = a.GetStamp(25);
      a.GetText(36, format);
    });
    return std::make_pair(start, PToStd(format));
  };
  EXPECT_EQ(read().first, 0u) << "not after a refused check";
  RemoveLine(2);
  ASSERT_EQ(Commit(), 0);
  EXPECT_EQ(read().first, CurrentDate() + kDay);
  EXPECT_EQ(read().second, "OFX-X imp");
}

TEST_F(StatementCommitTest,
       VerifyReceivableAllowsACreditNoteOnlyWhatItHasLeftAtItsPromptPaymentAmount) {
  const uint32_t credit = AddPostedInvoice({"CN1", "ACME", "1100", -30});
  const uint32_t prompt = AddPostedInvoice({"I1", "ACME", "1100", 100});
  ChangeRecord<CTransaction>(kTransactionFile, prompt, [](CTransaction& t) {
    t.WPromptPaymentGross(90);
    t.WPromptDiscountDueDate(CurrentDate() + 5 * kDay);
  });
  struct Case {
    uint32_t invoice;
    double amount;
    tDate date;
    bool passes;
  };
  const Case cases[] = {
      {credit, -30, CurrentDate(), true},
      {credit, -30.01, CurrentDate(), false},
      {credit, -10, CurrentDate(), true},
      {prompt, 100, CurrentDate(), true},
      {prompt, 100, CurrentDate() + 9 * kDay, true},
  };
  for (const Case& c : cases) {
    Entry entry("R", "ACME", 0);
    entry->date = c.date;
    entry->AddAllocation(int32_t(c.invoice), c.amount);
    platform::HeadlessAlerts::Instance().Reset();
    EXPECT_EQ(VerifyReceivable(*entry), c.passes) << c.amount;
    EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), c.passes ? 0u : 1u) << c.amount;
  }
}

TEST_F(StatementCommitTest, GetBankRecStringTellsEachBankLinesState) {
  Add(20, "R1", "4000");
  Add(30, "R2", "4000")->reconcile = 1;
  ASSERT_EQ(Commit(), 0);
  const uint32_t page =
      AddRecord<CBankRecInfo>(kBankRecsFile, [](CBankRecInfo& rec) { rec.WStatement(7); });
  const std::vector<Written> r2 = WrittenAs("R2");
  const std::optional<LineOf> bank = LineOn(LinesOf(r2[0].sequence), "1000-");
  ASSERT_TRUE(bank);
  auto text = [](uint32_t sequence) {
    Str255 out = {0};
    CSelection* selection = CSelection::New(kTransactionFile, "");
    selection->Search(kSearchNew, 1, kRelEqual, int32_t(sequence));
    selection->FirstRecord();
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    trans->Read();
    GetBankRecString(*trans, out);
    trans->Dispose();
    selection->Dispose();
    return PToStd(out);
  };
  EXPECT_EQ(text(WrittenAs("R1")[0].sequence), "1000 not reconciled\r");
  {
    StSessionTransaction operation(25);
    CSelection* one = CSelection::New(kDetailFile, "");
    one->ClearSelection();
    one->AddToSelection(bank->recordNumber);
    one->FirstRecord();
    auto* line = new CDetail;
    line->IRecord(one);
    line->ReadWithLock();
    line->WReconSeq(int32_t(page));
    line->Write();
    line->Dispose();
    one->Dispose();
  }
  EXPECT_EQ(text(r2[0].sequence), "1000 statement page 7\r");
  ChangeAccount("1000", [](CAccount& a) { a.SetShort(CAccount::kFlags, 1); });
  EXPECT_EQ(text(r2[0].sequence), "1000 reconcile off\r");
  ChangeAccount("1000", [](CAccount& a) { a.SetShort(CAccount::kFlags, 3); });
  EXPECT_EQ(text(r2[0].sequence), "1000 holding account\r");
}

TEST_F(StatementCommitTest, ALineDatedInALockedPeriodGoesToTheFirstUnlockedOne) {
  const tPeriod locked = gPeriods.Offset(gPeriods.CurrentPeriod(), -2);
  {
    StSessionTransaction operation(25);
    // Months of thirty days back from the current one.
    const tDate end = gPeriods.REndDate(gPeriods.CurrentPeriod());
    for (int16_t back = 1; back <= 3; ++back)
      gPeriods.WEndDate(gPeriods.Offset(gPeriods.CurrentPeriod(), -back), end - back * 30 * kDay);
    while (!gPeriods.PeriodIsLocked(locked) && gPeriods.Data()->LockedCount < 14)
      ++gPeriods.Data()->LockedCount;
    CSession::WriteGlobals(kPeriodsArea);
  }
  ASSERT_TRUE(gPeriods.PeriodIsLocked(locked));
  ASSERT_FALSE(gPeriods.PeriodIsLocked(gPeriods.CurrentPeriod()));
  ASSERT_GT(gPeriods.REndDate(locked), kDay);
  const tDate inLocked = gPeriods.REndDate(locked) - 5 * kDay;
  ASSERT_EQ(gPeriods.FindPeriod(inLocked, false), locked);
  Add(20, "L1", "4000", 0, 0, inLocked);
  ASSERT_EQ(Commit(), 0) << outcome.shown;
  const std::vector<Written> l1 = WrittenAs("L1");
  ASSERT_EQ(l1.size(), 1u);
  EXPECT_EQ(l1[0].period, gPeriods.FirstOpen(true));
  EXPECT_NE(l1[0].period, locked);
  EXPECT_EQ(l1[0].date, inLocked) << "the date stays the statement's";
}

TEST(StatementCommitAmount, TheReceiptBlocksWholeAmountIsClampedToSixteenBits) {
  const std::pair<double, int16_t> cases[] = {
      {0, 0},         {12.99, 12},        {-12.99, -12},   {32767.5, 32767},
      {40000, 32767}, {-32768.9, -32768}, {-1e12, -32768}, {std::nan(""), 0}};
  for (const auto& [amount, whole] : cases) EXPECT_EQ(ClampedWholeAmount(amount), whole) << amount;
}

}  // namespace
}  // namespace qs_test
