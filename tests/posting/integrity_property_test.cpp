// Property tests of posting over random books on a real document. A book (sales and
// purchases with their credit notes, some with stocked and counted products, and journals,
// in random open periods) is posted in batches of random time limits, interleaved with
// period openings that cross a year end, receipts that pay posted invoices (with
// overpayments) and supplier payments, each posted at once, and the corrections: cancels of
// posted transactions (the corrections' own among them), contras of credit notes against
// invoices, write-offs and refunds to debtors and from creditors. After every step the
// oracles find nothing and the ledger and transaction checks pass, and a correction refused
// leaves every table as it was; inventory and counts equal the posted quantities; at the
// end a rebuild of all open periods leaves every ledger as incremental posting did. The
// seeds are logged, and a failing book is shrunk to the fewest transactions that still fail.
//
// Then each kind of damage (a balance, a line's period, a name balance, a line of no
// transaction, a lost delta ledger) is made to a posted book, and the checks must name it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <set>

#include "app/document/globals.h"
#include "database/session.h"
#include "integrity_fixture.h"
#include "model/document/docglobals.h"
#include "model/transactions/payments.h"
#include "model/ledgers/periodops.h"
#include "model/business/product.h"
#include "posting/corrections/cancel.h"
#include "posting/corrections/contra.h"
#include "posting/corrections/refunds.h"
#include "posting/corrections/writeoff.h"
#include "model/records/recordqueries.h"
#include "model/records/subfile.h"
#include "posting/checks/ledgercheck.h"
#include "posting/engine/repost.h"
#include "posting/checks/transactioncheck.h"

namespace qs_test {
namespace {

struct Invoice {
  uint32_t sequence = 0;
  std::string name;
  double gross = 0, paid = 0;
};

class IntegrityProperty : public IntegrityFixture {
 protected:
  // Starts the book late in a financial year, so that a few period openings cross its end.
  void LateInTheYear() {
    tPerData& data = *gPeriods.Data();
    data.CurrentPeriod = tPeriod(CPeriods::PYearOf(data.CurrentPeriod) * 100 + 11);
    CSession::WriteGlobals(kPeriodsArea);
    current = gPeriods.CurrentPeriod();
  }

  void AddProducts() {
    {
      StSessionTransaction operation(25);
      gGlobals.Model().stockLocationTracking = true;
      gGlobals.ModelToSections();
      CSession::WriteGlobals(kDocGlobalsArea);
    }
    for (const char* code : {"P0", "P1", "CNT"}) {
      const int32_t flag = std::string(code) == "CNT" ? CProduct::kClearedWhenStocked : CProduct::kStocked;
      book.products[code] = AddRecord<CProduct>(kProductFile, [&](CProduct& p) {
        p.WCode(P(code));
        p.SetFlags(flag, flag);
      });
    }
  }

  // The names' control accounts, which the corrections' notes and refunds stand against.
  static void ControlAccounts() {
    StSessionTransaction operation(25);
    for (const char* code : {"D0", "D1", "D2", "D3", "C0", "C1", "C2"}) {
      const bool debtor = code[0] == 'D';
      Records().UpdateName(P(code), [&](CName& name) {
        if (debtor)
          name.WAccRec(P("1100"));
        else
          name.WAccPay(P("2100"));
      });
    }
  }

  // An unposted sale, purchase or journal in a random open period.
  void Generate(std::mt19937& random) {
    BookTransaction t;
    const char* types[] = {"DI", "CI", "JN"};
    t.type = types[random() % 3];
    t.ourRef = "G" + std::to_string(book.transactions.size() + 1);
    const int16_t open = int16_t(gPeriods.Difference(gPeriods.FirstOpen(), current));
    const tPeriod period = gPeriods.Offset(current, -int16_t(random() % uint32_t(open + 1)));
    const char* accounts[] = {"4000", "4500", "5000", "6000"};
    const bool sale = t.type == "DI";
    // A quarter of the sales and purchases are credit notes (without products).
    const double sign = t.type != "JN" && random() % 4 == 0 ? -1 : 1;
    double total = 0;
    const int lines = 1 + int(random() % 3);
    for (int l = 0; l < lines; ++l) {
      BookLine line{std::string(accounts[random() % 4]) + "-", period, 0, 0};
      const double amount = sign * double(1 + random() % 50000) / 100;
      (sale ? line.credit : line.debit) = amount;
      total += amount;
      if (t.type != "JN" && sign > 0 && random() % 2) {
        const char* products[] = {"P0", "P1", "CNT"};
        line.product = products[random() % 3];
        line.qty = double(1 + random() % 4);
        line.location = random() % 2 ? "A" : "B";
      }
      t.lines.push_back(line);
    }
    std::string contra = t.type == "DI" ? "1100" : t.type == "CI" ? "2100" : "3100";
    if (t.type == "DI") t.name = "D" + std::to_string(random() % 4);
    if (t.type == "CI") t.name = "C" + std::to_string(random() % 3);
    BookLine balancing{contra + "-", period, 0, 0};
    (sale ? balancing.debit : balancing.credit) = total;
    balancing.system = t.type != "JN";
    t.lines.insert(t.lines.begin(), balancing);
    // Stored as entry stores them: incomplete invoices and credit notes.
    const std::string stored = t.type == "JN" ? t.type : t.type + "I";
    t.sequence = AddTransaction(t.ourRef, stored, period, t.name, t.type == "JN" ? "" : contra, total, t.lines);
    book.transactions.push_back(std::move(t));
  }

  std::vector<const BookTransaction*> Posted() const {
    std::vector<const BookTransaction*> posted;
    for (const BookTransaction& t : book.transactions)
      if (postedSeqs.count(t.sequence)) posted.push_back(&t);
    return posted;
  }

  // One batch over the unposted transactions of the book, with a random time limit.
  void PostSome(std::mt19937& random) {
    std::vector<uint32_t> waiting;
    for (const BookTransaction& t : book.transactions)
      if (!postedSeqs.count(t.sequence)) waiting.push_back(t.sequence);
    if (waiting.empty()) return;
    CSelection* selection = SelectTransactions(waiting);
    selection->Tabularise();
    int32_t index = 0, onHold = 0, locked = 0;
    const int32_t limits[] = {1, 1, 2, 5, 0};
    PostingReport message;
    PostTransactions_Progressive(selection, &index, &onHold, &locked, -1, limits[random() % 5], &message);
    selection->Dispose();
    for (const BookTransaction& t : book.transactions) {
      if (postedSeqs.count(t.sequence) || StatusOf(t.sequence) != "P") continue;
      postedSeqs.insert(t.sequence);
      if (t.type == "DI" || t.type == "CI") invoices.push_back({t.sequence, t.name, t.lines.front().debit + t.lines.front().credit});
    }
  }

  // A receipt (of a debtor) or payment (to a creditor) of some of its open posted invoices,
  // made and posted at once as the receipt windows do; a receipt may overpay.
  void Settle(std::mt19937& random, bool receipt) {
    const std::string name = receipt ? "D" + std::to_string(random() % 4) : "C" + std::to_string(random() % 3);
    double total = 0;
    std::vector<std::pair<uint32_t, double>> paid;
    for (Invoice& invoice : invoices) {
      if (invoice.name != name || invoice.gross - invoice.paid < 0.005 || random() % 3 == 0) continue;
      const double amount = random() % 2 ? invoice.gross - invoice.paid : std::round((invoice.gross - invoice.paid) * 50) / 100;
      if (amount < 0.01) continue;
      invoice.paid += amount;
      paid.push_back({invoice.sequence, amount});
      ChangeTransaction(invoice.sequence, [&](CTransaction& t) { t.WAmtPaid(invoice.paid); });
      total += amount;
    }
    const double over = receipt && random() % 3 == 0 ? double(1 + random() % 5000) / 100 : 0;
    total += over;
    if (total < 0.01) return;
    BookTransaction t;
    t.type = receipt ? "CR" : "CP";
    t.name = name;
    t.ourRef = "S" + std::to_string(book.transactions.size() + 1);
    const std::string control = receipt ? "1100-" : "2100-";
    if (receipt)
      t.lines = {{"1000-", current, total, 0}, {control, current, 0, total}};
    else
      t.lines = {{"1000-", current, 0, total}, {control, current, total, 0}};
    t.lines.front().system = true;  // the bank line, as entry makes it
    t.sequence = AddTransaction(t.ourRef, receipt ? "CRD" : "CPC", current, name, "1000", total, t.lines);
    for (const auto& [invoice, amount] : paid) AddPayment(int32_t(invoice), int32_t(t.sequence), amount);
    if (over > 0) AddPayment(OverpaymentInvoiceID(NameSequence(name)), int32_t(t.sequence), over);
    book.transactions.push_back(t);
    if (Post({t.sequence})) postedSeqs.insert(t.sequence);
  }

  // Cancels a random posted transaction without products or jobs, the corrections' own
  // among them; a refusal (such as for a paid invoice) is part of the property too and must
  // leave every table as it was. Why the cancellation broke the property, or empty.
  std::string CancelOne(std::mt19937& random) {
    std::vector<uint32_t> candidates;
    for (const BookTransaction& t : book.transactions) {
      if (!postedSeqs.count(t.sequence) || t.type == "JN" || cancelledSeqs.count(t.sequence)) continue;
      bool plain = true;
      for (const BookLine& line : t.lines) plain = plain && line.product.empty() && line.job.empty();
      if (plain) candidates.push_back(t.sequence);
    }
    if (candidates.empty()) return {};
    const uint32_t target = candidates[random() % candidates.size()];
    tCanConfPB block;
    block.period = current;
    block.date = CurrentDate();
    StdToP("*", block.description);
    const std::string before = TablesDigest(kCorrectionTables);
    const CancelResult result = CancelTransactionBySequence(int32_t(target), &block);
    if (result.cancelled) {
      cancelledSeqs.insert(target);
      // The reversal joins the book as the transaction with its lines the other way round.
      BookTransaction reversal;
      for (const BookTransaction& t : book.transactions)
        if (t.sequence == target) reversal = t;
      reversal.sequence = uint32_t(result.cancelling);
      reversal.ourRef += "-";
      for (BookLine& line : reversal.lines) {
        std::swap(line.debit, line.credit);
        line.period = current;
      }
      book.transactions.push_back(reversal);
      postedSeqs.insert(reversal.sequence);
      cancelledSeqs.insert(reversal.sequence);
    } else if (TablesDigest(kCorrectionTables) != before) {
      return "a refused cancellation changed the tables: " + result.refusal;
    }
    Adopt();
    return {};
  }

  // The posted invoices and credit notes of one name and kind (sales or purchases) with
  // something outstanding: credit notes when credit, else invoices.
  std::vector<const Invoice*> Open(const std::string& name, bool credit) const {
    std::vector<const Invoice*> open;
    for (const Invoice& invoice : invoices)
      if (invoice.name == name && !cancelledSeqs.count(invoice.sequence) &&
          (credit ? invoice.paid - invoice.gross >= 0.005 : invoice.gross - invoice.paid >= 0.005))
        open.push_back(&invoice);
    return open;
  }

  static std::string RandomName(std::mt19937& random) {
    return random() % 2 ? "D" + std::to_string(random() % 4) : "C" + std::to_string(random() % 3);
  }

  // A contra of a credit note of a random name against one of its invoices, in either order;
  // now and then a pair that is refused (two invoices, or a transaction of another name).
  std::string ContraOne(std::mt19937& random) {
    // A name with a credit note and an invoice open, when there is one.
    std::vector<std::string> both;
    for (const char* code : {"D0", "D1", "D2", "D3", "C0", "C1", "C2"})
      if (!Open(code, true).empty() && !Open(code, false).empty()) both.push_back(code);
    const std::string name = both.empty() ? RandomName(random) : both[random() % both.size()];
    const std::vector<const Invoice*> notes = Open(name, true), owing = Open(name, false);
    std::vector<uint32_t> pair;
    const bool refused = random() % 6 == 0;
    if (refused && owing.size() >= 2)
      pair = {owing[0]->sequence, owing[1]->sequence};
    else if (!notes.empty() && !owing.empty())
      pair = {notes[random() % notes.size()]->sequence, owing[random() % owing.size()]->sequence};
    if (pair.empty()) return {};
    if (random() % 2) std::swap(pair[0], pair[1]);
    const std::string before = TablesDigest(kCorrectionTables);
    CSelection* selection = SelectTransactions(pair);
    const bool made = ContraTransactions(selection, true);
    selection->Dispose();
    if (made == (refused && owing.size() >= 2)) return made ? "a contra of two invoices was made" : "a contra was refused";
    contras += made;
    return Settled(made, before);
  }

  // A write-off of a few posted invoices and credit notes of both kinds; now and then one
  // settled already or unposted among them, which refuses it.
  std::string WriteOffSome(std::mt19937& random) {
    std::vector<uint32_t> chosen;
    for (const Invoice& invoice : invoices)
      if (std::fabs(invoice.gross - invoice.paid) >= 0.005 && !cancelledSeqs.count(invoice.sequence) && random() % 4 == 0)
        chosen.push_back(invoice.sequence);
    bool refused = false;
    if (random() % 6 == 0)
      for (const BookTransaction& t : book.transactions)
        if ((t.type == "DI" || t.type == "CI") &&
            (!postedSeqs.count(t.sequence) || cancelledSeqs.count(t.sequence))) {
          chosen.push_back(t.sequence);
          refused = true;
          break;
        }
    if (chosen.empty()) return {};
    tWriteOffConfPB block = DefaultWriteOffBlock();
    block.period = current;
    block.date = CurrentDate();
    StdToP("6000", block.debtorWriteOffAccount);
    StdToP("4500", block.creditorWriteOffAccount);
    const std::string before = TablesDigest(kCorrectionTables);
    CSelection* selection = SelectTransactions(chosen);
    const bool made = WriteOffInvoices(selection, &block);
    selection->Dispose();
    if (made && refused) return "a write-off with a settled or unposted invoice was made";
    writeOffs += made;
    return Settled(made, before);
  }

  // A refund of a random name's credits (a debtor's by cheque, a creditor's as a receipt),
  // each row kept or not; every row deselected is refused.
  std::string RefundOne(std::mt19937& random) {
    const bool debtor = random() % 2;
    const std::string name = debtor ? "D" + std::to_string(random() % 4) : "C" + std::to_string(random() % 3);
    const tRefundKind kind = debtor ? tRefundKind::kToDebtor : tRefundKind::kFromCreditor;
    std::vector<tCreditRow> rows = GatherCredits(kind, name);
    if (RefundRefusal(kind, name, rows) != 0) return {};
    for (tCreditRow& row : rows) row.selected = random() % 3 != 0;
    tRefundEntry entry;
    entry.kind = kind;
    entry.nameCode = name;
    entry.bank = "1000";
    entry.reference = "Q" + std::to_string(book.transactions.size() + 1);
    entry.description = debtor ? "Return Overpayment" : "Reimbursement";
    entry.date = CurrentDate();
    entry.period = int16_t(current);
    const std::string before = TablesDigest(kCorrectionTables);
    std::string refusal;
    const bool made = MakeRefund(entry, rows, &refusal) != 0;
    bool any = false;
    for (const tCreditRow& row : rows) any |= row.selected;
    if (made != any) return "the refund " + std::string(made ? "was made" : "was refused: " + refusal);
    refunds += made;
    return Settled(made, before);
  }

  // After a correction: one refused leaves every table as it was; the transactions one made
  // join the book.
  std::string Settled(bool made, const std::string& before) {
    if (!made) return TablesDigest(kCorrectionTables) == before ? std::string() : "a refusal changed the tables";
    Adopt();
    return {};
  }

  // The transactions of the document the book does not hold yet (those the corrections
  // wrote) join it as stored, and every invoice's paid amount is read back.
  void Adopt() {
    std::set<uint32_t> known;
    for (const BookTransaction& t : book.transactions) known.insert(t.sequence);
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& trans, CSelection& s) {
      if (known.count(s.SequenceNumber())) return;
      BookTransaction t;
      t.sequence = s.SequenceNumber();
      Str255 p;
      t.type = PToStd(trans.RType(p)).substr(0, 2);
      t.ourRef = PToStd(trans.ROurRef(p));
      t.name = PToStd(trans.RDebtorCreditor(p));
      if (trans.IsPosted()) postedSeqs.insert(t.sequence);
      if (trans.RFlags() & (fTrans_Cancelled | fTrans_Cancellation)) cancelledSeqs.insert(t.sequence);
      t.lines = StoredLines(t.sequence);
      book.transactions.push_back(std::move(t));
    });
    for (Invoice& invoice : invoices)
      ReadRecord<CTransaction>(kTransactionFile, invoice.sequence, [&](CTransaction& t) { invoice.paid = t.RAmtPaid(); });
  }

  static std::vector<BookLine> StoredLines(uint32_t sequence) {
    std::vector<BookLine> lines;
    CSelection* selection = CSelection::New(kDetailFile, "");
    auto* details = new CSubFile;
    details->ISubFile(selection, kDetailFile);
    details->ReadSubRecords(sequence);
    for (int32_t n = 1; n <= details->GetNumItems(); ++n) {
      auto* line = static_cast<CDetail*>(details->NthRecord(n));
      Str255 key;
      line->RConcatKey(key);
      BookLine stored{PToStd(key), tPeriod(line->RPeriod()), line->RDebit(), line->RCredit()};
      stored.system = line->TestFlags(fDetail_system);
      lines.push_back(stored);
    }
    details->DisposeAll();
    selection->Dispose();
    return lines;
  }

  const std::vector<int16_t> kCorrectionTables = {kTransactionFile, kDetailFile, kPaymentsFile, kLedgerFile,
                                                  kNameFile};

  // What is wrong with the document now; empty when nothing is.
  std::string Faults(const char* after) {
    std::string faults = Joined(BookFaults());
    const std::string payments = Joined(PaymentFaults());
    if (!payments.empty()) faults += " payments: " + payments;
    RecordingFeedback ledgers, transactions;
    if (!DoLedgerIntegrity(&ledgers)) faults += " ledger check: " + ledgers.All();
    if (!DoTransactionIntegrity(&transactions)) faults += " transaction check: " + transactions.All();
    const std::string effects = CompareEffects(ExpectedEffects(book, Posted()), DocumentEffects(book));
    if (!effects.empty()) faults += " effects: " + effects;
    return faults.empty() ? faults : std::string("after ") + after + ": " + faults;
  }

  // Runs one book; the first fault met, or empty.
  std::string RunBook(uint32_t seed, int32_t transactions) {
    Fresh();
    postedSeqs.clear();
    cancelledSeqs.clear();
    invoices.clear();
    LateInTheYear();
    AddProducts();
    ControlAccounts();
    contras = writeOffs = refunds = 0;
    std::mt19937 random(seed);
    for (int32_t i = 0; i < transactions; ++i) Generate(random);
    int opened = 0;
    yearsBegun = 0;
    for (int step = 0; step < 4 * transactions + 10; ++step) {
      const uint32_t action = random() % 16;
      const char* what = "posting a batch";
      if (action < 5) {
        PostSome(random);
      } else if (action < 7) {
        if (opened >= 4) continue;
        what = "opening a period";
        if (!OpenPeriod(kOpenQuietly)) return "a period could not be opened";
        ++opened;
        yearsBegun += CPeriods::PMonthOf(gPeriods.CurrentPeriod()) == 1;
        current = gPeriods.CurrentPeriod();
      } else if (action >= 10) {
        std::string refused;
        if (action <= 11) {
          what = "a cancellation";
          refused = CancelOne(random);
        } else if (action == 12) {
          what = "a contra";
          refused = ContraOne(random);
        } else if (action == 13) {
          what = "a write-off";
          refused = WriteOffSome(random);
        } else {
          what = "a refund";
          refused = RefundOne(random);
        }
        if (!refused.empty()) return std::string("after ") + what + ": " + refused;
      } else {
        what = action < 9 ? "a receipt" : "a supplier payment";
        Settle(random, action < 9);
      }
      const std::string faults = Faults(what);
      if (!faults.empty()) return faults;
    }
    // Every rebuild of all open periods leaves the ledgers as posting built them.
    const LedgerSnapshot incremental = SnapshotLedgers();
    if (!RepostAll(nullptr)) return "RepostAll stopped";
    std::string differences = CompareSnapshots(incremental, SnapshotLedgers());
    if (!differences.empty()) return "RepostAll changed:" + differences;
    if (!TryRepostAll()) return "TryRepostAll stopped";
    differences = CompareSnapshots(incremental, SnapshotLedgers());
    if (!differences.empty()) return "TryRepostAll changed:" + differences;
    return Faults("the rebuilds");
  }

  std::set<uint32_t> postedSeqs, cancelledSeqs;
  std::vector<Invoice> invoices;
  int yearsBegun = 0, contras = 0, writeOffs = 0, refunds = 0;
};

TEST_F(IntegrityProperty, RandomBooksStaySoundThroughPostingOpeningsAndRebuilds) {
  const char* fixed = std::getenv("QS_PROPERTY_SEED");
  std::vector<uint32_t> seeds;
  if (fixed) {
    seeds.push_back(uint32_t(std::strtoul(fixed, nullptr, 10)));
  } else {
    std::random_device device;
    for (int i = 0; i < 3; ++i) seeds.push_back(device());
  }
  for (uint32_t seed : seeds) {
    std::cout << "[ property ] seed " << seed << " (QS_PROPERTY_SEED=" << seed << " repeats it)" << std::endl;
    int32_t size = 14;
    std::string fault = RunBook(seed, size);
    int settlements = 0;
    for (const BookTransaction& t : book.transactions) settlements += t.type == "CR" || t.type == "CP";
    std::cout << "[ property ] " << postedSeqs.size() << " of " << book.transactions.size() << " posted, "
              << settlements << " receipts and payments, " << cancelledSeqs.size() / 2 << " cancelled, " << contras
              << " contras, " << writeOffs << " write-offs, " << refunds << " refunds, " << yearsBegun
              << " years begun" << std::endl;
    if (fault.empty()) continue;
    // Shrink: the fewest transactions of this seed that still fail.
    for (int32_t smaller = size / 2; smaller >= 1; smaller /= 2) {
      const std::string again = RunBook(seed, smaller);
      if (again.empty()) break;
      size = smaller;
      fault = again;
    }
    ADD_FAILURE() << "seed " << seed << " with " << size << " transactions: " << fault;
  }
}

// A sound posted book, then each kind of damage, which the checks must name.
TEST_F(IntegrityProperty, EachDamageIsFoundWithItsLine) {
  struct Case {
    const char* name;
    std::function<void(IntegrityProperty&)> damage;
    const char* ledgerLine;       // in the ledger check's report; empty: none expected
    const char* transactionLine;  // in the transaction check's
    bool oracles = true;          // the oracles find it too
  };
  const std::vector<Case> cases = {
      {"a balance",
       [](IntegrityProperty& t) {
         ChangeLedger("6000-", [&](CLedger& l) { (void)l.Debit(gPeriods.Offset(t.current, -1), 3); });
       },
       "GL is out of balance (!)", "Bad balance for acct: 6000-"},
      {"a line's period",
       [](IntegrityProperty& t) {
         // One the cross-check examines: from the second period after the base.
         const tPeriod from = gPeriods.Offset(GetOldestPeriod(), 2);
         for (const BookTransaction& bt : t.book.transactions)
           if (bt.lines.back().period >= from) {
             ChangeLine(bt.sequence, bt.lines.back().key, [](CDetail& l) { l.SetShort(CDetail::kPeriod, 1); });
             break;
           }
       },
       "", "detail period does not match transaction"},
      {"a name balance", [](IntegrityProperty&) { ChangeName("D1", [](CName& n) { n.WDBal30(n.RDBal30() + 4); }); },
       "Debtor: D1", ""},
      {"a line of no transaction",
       [](IntegrityProperty&) {
         AddRecord<CDetail>(kDetailFile, [](CDetail& l) {
           l.SetLong(CDetail::kParentSeq, 777777);
           l.SetText(CDetail::kAccount, P("4000-"));
           l.WCredit(1);
         });
       },
       "", "Orphaned detail line seq = "},
      {"a lost delta ledger", [](IntegrityProperty&) { ChangeLedger("1200-~~DEL", [](CLedger& l) { l.WCode(P("9")); }); },
       "Extra/Missing currency delta ledger: 1200-~~DEL", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    postedSeqs.clear();
    cancelledSeqs.clear();
    invoices.clear();
    AddProducts();
    std::mt19937 random(42);
    for (int i = 0; i < 8; ++i) Generate(random);
    std::vector<uint32_t> all;
    for (const BookTransaction& t : book.transactions) all.push_back(t.sequence);
    ASSERT_TRUE(Post(all));
    for (const BookTransaction& t : book.transactions) postedSeqs.insert(t.sequence);
    ASSERT_EQ(Faults("posting"), "");
    c.damage(*this);
    RecordingFeedback ledgers, transactions;
    DoLedgerIntegrity(&ledgers);
    DoTransactionIntegrity(&transactions);
    if (*c.ledgerLine) EXPECT_TRUE(ledgers.Has(c.ledgerLine)) << ledgers.All();
    if (*c.transactionLine) EXPECT_TRUE(transactions.Has(c.transactionLine)) << transactions.All();
    EXPECT_FALSE(ledgers.Has("Ledgers OK") && transactions.Has("Transactions OK"));
    EXPECT_EQ(!BookFaults().empty(), c.oracles) << Joined(BookFaults());
  }
}

}  // namespace
}  // namespace qs_test
