/*
 * Recomputes a posted book's figures from its stored records and reports every disagreement as a
 * sentence, so an empty list means the check passed. The checks walk the tables of the open
 * document, and share a map of its transactions and the list of periods after the oldest one. They
 * build on one another: lines against transactions, ledgers against lines, names against invoices
 * and control accounts, payment records against what they settle. Snapshots and digests serve
 * another purpose, comparing the stored state at two moments. RecordingFeedback keeps logged lines
 * so that a test can search them.
 */
#include "posting/oracles.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/records/record.h"
#include "model/business/servicerecords.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"

namespace qs_test {

namespace {

constexpr uint16_t kSystemPL = TwoLetterCode("PL");
constexpr uint16_t kSystemAR = TwoLetterCode("AR");
constexpr uint16_t kSystemAP = TwoLetterCode("AP");

// Codes are put in upper case before they serve as map keys, so that differences of case don't
// split an account or a name in two. The cast is needed because toupper is undefined for negative
// char values.
std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Money(double amount) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", amount);
  return text;
}

// Starts one period after the oldest, so that each period listed has one before it to measure a
// movement from. The list is empty when the current period is the oldest.
std::vector<tPeriod> OpenPeriodsAfterBase() {
  std::vector<tPeriod> periods;
  const tPeriod current = gPeriods.CurrentPeriod();
  for (tPeriod p = gPeriods.Offset(GetOldestPeriod(), 1); p <= current; p = gPeriods.Offset(p, 1)) periods.push_back(p);
  return periods;
}

struct PostedTrans {
  tPeriod period = 0;
  uint16_t type = 0;
  bool posted = false, currency = false;
  double gross = 0;
  std::string contra;
};

// Unposted transactions are kept too, marked by the posted flag. Without them a line of an
// unposted transaction would look like a line with no parent.
std::map<uint32_t, PostedTrans> Transactions() {
  std::map<uint32_t, PostedTrans> all;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 p;
    PostedTrans info;
    info.period = tPeriod(t.RPeriod());
    info.type = t.RShortType();
    info.posted = PToStd(t.RStatus(p)) == "P";
    // The first byte of a Pascal string is its length, so this is true when a currency is filled
    // in.
    info.currency = t.RCurrency(p)[0] != 0;
    info.gross = t.RGross();
    info.contra = Upper(PToStd(t.RContra(p)));
    all[s.SequenceNumber()] = info;
  });
  return all;
}

}  // namespace

// The two vectors grow together: askedBefore[i] is the value of asked at the moment lines[i] was
// logged.
void RecordingFeedback::LogError(ConstStringPtr line) {
  lines.push_back(PToStd(line));
  askedBefore.push_back(asked);
}

// Answers for the first logged line that contains the text, and gives -1 when none does, which
// can't be confused with a line logged before anything was asked.
int32_t RecordingFeedback::AskedBefore(const std::string& text) const {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return askedBefore[i];
  return -1;
}

// Counts matching lines, not matches: a line holding the text twice adds one.
int RecordingFeedback::Count(const std::string& text) const {
  int n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

std::string RecordingFeedback::All() const { return Joined(lines); }

std::string Joined(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += (text.empty() ? "" : " | ") + fault;
  return text;
}

// Sums the lines under their parent in one walk, then judges each posted transaction: debits must
// equal credits, and the contra line must equal the gross. Parents and periods are checked line by
// line during the walk.
std::vector<std::string> TransactionFaults() {
  std::vector<std::string> faults;
  const auto transactions = Transactions();
  struct Sums {
    double debits = 0, credits = 0, contra = 0;
    bool hasContra = false;
  };
  std::map<uint32_t, Sums> sums;
  Walk<CDetail>(kDetailFile, [&](CDetail& line, CSelection& s) {
    const uint32_t parent = uint32_t(line.GetLong(CDetail::kParentSeq));
    const auto t = transactions.find(parent);
    if (t == transactions.end()) {
      faults.push_back("line " + std::to_string(s.SequenceNumber()) + " belongs to no transaction");
      return;
    }
    if (!t->second.posted) return;
    Sums& sum = sums[parent];
    sum.debits += line.RDebit();
    sum.credits += line.RCredit();
    Str255 key;
    line.RConcatKey(key);
    // The account is the part of the key before the first dash, so 4200-A gives 4200. A key
    // without a dash is taken whole.
    const std::string account = Upper(PToStd(key).substr(0, PToStd(key).find('-')));
    if (!t->second.contra.empty() && account == t->second.contra) {
      const uint16_t type = t->second.type;
      sum.hasContra = true;
      // Supplier invoices and payments carry their contra on the credit side, customer invoices
      // and receipts on the debit side. Taking the right side makes the figure comparable with the
      // gross.
      sum.contra = type == TwoLetterCode("CI") || type == TwoLetterCode("CP") ? line.RCredit() : line.RDebit();
    }
    if (tPeriod(line.RPeriod()) != t->second.period)
      faults.push_back("line " + std::to_string(s.SequenceNumber()) + " is not in its transaction's period");
  });
  for (const auto& [sequence, sum] : sums) {
    const PostedTrans& t = transactions.at(sequence);
    // The margin lets through the rounding noise of adding doubles but is far below a cent, so a
    // real difference of 0.01 is reported.
    if (std::fabs(sum.debits - sum.credits) >= 0.0001)
      faults.push_back("transaction " + std::to_string(sequence) + " debits " + Money(sum.debits) + " credits " +
                       Money(sum.credits));
    const bool contraType = t.type == TwoLetterCode("CR") || t.type == TwoLetterCode("CI") ||
                            t.type == TwoLetterCode("CP") || t.type == TwoLetterCode("DI");
    // The contra is compared for these four types alone, and not when the transaction names a
    // currency.
    if (sum.hasContra && contraType && !t.currency && std::fabs(sum.contra - t.gross) >= 0.0001)
      faults.push_back("transaction " + std::to_string(sequence) + " contra " + Money(sum.contra) + " gross " +
                       Money(t.gross));
  }
  return faults;
}

// Every balanced posting adds as much debit as credit, so the balances of all ledgers must cancel
// out in each period. One walk of the table fills the sums for all the periods.
std::vector<std::string> GeneralLedgerFaults() {
  std::vector<std::string> faults;
  const std::vector<tPeriod> periods = OpenPeriodsAfterBase();
  std::vector<double> sums(periods.size(), 0);
  Walk<CLedger>(kLedgerFile, [&](CLedger& ledger, CSelection&) {
    for (size_t i = 0; i < periods.size(); ++i) sums[i] += ledger.RBalance(periods[i]);
  });
  for (size_t i = 0; i < periods.size(); ++i)
    if (std::fabs(sums[i]) >= 0.0001)
      faults.push_back("the ledgers add up to " + Money(sums[i]) + " in period " + std::to_string(periods[i]));
  return faults;
}

// Checks that each ledger's balance changes from one period to the next by exactly what its posted
// lines add up to. A ledger at 100 and then 130 needs lines with a net debit of 30 in the second
// period.
std::vector<std::string> MovementFaults() {
  std::vector<std::string> faults;
  const std::vector<tPeriod> periods = OpenPeriodsAfterBase();
  // Must come before the next line, since front() on an empty vector is undefined.
  if (periods.empty()) return faults;
  const tPeriod before = gPeriods.Offset(periods.front(), -1);
  // Posted lines per ledger and period.
  const auto transactions = Transactions();
  std::map<std::pair<std::string, tPeriod>, double> posted;
  Walk<CDetail>(kDetailFile, [&](CDetail& line, CSelection&) {
    const auto t = transactions.find(uint32_t(line.GetLong(CDetail::kParentSeq)));
    if (t == transactions.end() || !t->second.posted) return;
    Str255 key;
    line.RConcatKey(key);
    // Debits count as positive and credits as negative, the same sign the ledger balances use. The
    // period is the transaction's, not the line's own, which TransactionFaults compares.
    posted[{Upper(PToStd(key)), t->second.period}] += line.RDebit() - line.RCredit();
  });
  // The accounts' P&L targets, and each ledger's balances from the period before the first.
  std::map<std::string, std::string> pandl;
  Walk<CAccount>(kAccountFile, [&](CAccount& account, CSelection&) {
    Str255 code, target;
    account.RCode(code);
    account.RPandL(target);
    if (IsProfitAndLossType(account.RType())) pandl[Upper(PToStd(code))] = Upper(PToStd(target));
  });
  struct Held {
    std::string concat, account;
    uint16_t type = 0, system = 0;
    std::vector<double> balances;  // before, then the periods
  };
  std::vector<Held> ledgers;
  Walk<CLedger>(kLedgerFile, [&](CLedger& ledger, CSelection&) {
    Held held;
    Str255 p;
    ledger.RConcat(p);
    held.concat = Upper(PToStd(p));
    ledger.RCode(p);
    held.account = Upper(PToStd(p));
    held.type = ledger.RType();
    held.system = ledger.RSystem();
    // The earlier balance goes in first, which shifts the indexes by one: balances[i + 1] belongs
    // to periods[i], and balances[i] to the period before it.
    held.balances.push_back(ledger.RBalance(before));
    for (tPeriod period : periods) held.balances.push_back(ledger.RBalance(period));
    ledgers.push_back(std::move(held));
  });
  // At a year start each profit-and-loss ledger rolls into its account's P&L account, any
  // account named so, or into the document's P&L ledger when that account has no ledger.
  std::set<std::string> withLedger;
  std::string documentPL;
  for (const Held& ledger : ledgers) {
    withLedger.insert(ledger.account);
    if (ledger.system == kSystemPL && documentPL.empty()) documentPL = ledger.account;
  }
  auto rollsInto = [&](const std::string& account) {
    const std::string& target = pandl[account];
    return withLedger.count(target) ? target : documentPL;
  };
  for (const Held& ledger : ledgers) {
    for (size_t i = 0; i < periods.size(); ++i) {
      const tPeriod p = periods[i];
      const bool yearStart = CPeriods::PMonthOf(p) == 1;
      double movement = ledger.balances[i + 1] - ledger.balances[i];
      // A profit-and-loss ledger starts the year from zero, so its whole balance is movement. If
      // it closed at -500 and now holds -20, it moved by -20, not by 480.
      if (yearStart && IsProfitAndLossType(ledger.type)) movement = ledger.balances[i + 1];
      // The ledger that receives the closing balances also changes without any posted line, so
      // they are taken out. Going from -100 to -600 while a source closed at -500 gives -500 -
      // (-500) = 0.
      if (yearStart)
        for (const Held& source : ledgers)
          if (IsProfitAndLossType(source.type) && rollsInto(source.account) == ledger.account)
            movement -= source.balances[i];
      const auto lines = posted.find({ledger.concat, p});
      // A ledger without posted lines in the period must not have moved, so a change with nothing
      // behind it is reported too.
      const double sum = lines == posted.end() ? 0 : lines->second;
      if (std::fabs(movement - sum) > 0.005)
        faults.push_back(ledger.concat + " moved " + Money(movement) + " in period " + std::to_string(p) +
                         " but its posted lines add up to " + Money(sum));
    }
  }
  return faults;
}

// Works out what each name should hold from its open invoices and overpayments, compares that with
// the stored balance, and then compares the names' totals with the control ledgers. A wrong name
// balance can therefore be reported twice, once by name and once in the total.
std::vector<std::string> NameBalanceFaults() {
  std::vector<std::string> faults;
  std::map<std::string, double> receivable, payable;
  double receivables = 0, payables = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 p;
    if (PToStd(t.RStatus(p)) != "P") return;
    const std::string type = Upper(PToStd(t.RType(p)));
    const std::string name = Upper(PToStd(t.RDebtorCreditor(p)));
    // What is still owed: an invoice of 115 with 40 paid counts for 75. Only the types DII and CII
    // are added up below.
    const double open = t.RGross() - t.RAmtPaid();
    if (type == "DII") receivable[name] += open;
    if (type == "CII") payable[name] += open;
  });
  std::map<uint32_t, double> overpaid;
  Walk<CPayment>(kPaymentsFile, [&](CPayment& payment, CSelection&) {
    // A negative invoice number marks an overpayment and holds the customer's record number with
    // the top bit set. Clearing that bit gives the number back: -2147483641 becomes 7.
    if (payment.RInvoice() < 0) overpaid[uint32_t(payment.RInvoice()) & 0x7FFFFFFFu] += payment.RGross();
  });
  double debtors = 0, creditors = 0;
  Walk<CName>(kNameFile, [&](CName& name, CSelection& s) {
    Str255 p;
    name.RCode(p);
    const std::string code = Upper(PToStd(p));
    // A name without invoices counts as 0 here, so a customer with just an overpayment of 15 is
    // expected to hold -15.
    const double wanted = receivable[code] - overpaid[s.SequenceNumber()];
    debtors += name.RDTotalBal();
    receivables += wanted;
    if (std::fabs(name.RDTotalBal() - wanted) >= 0.0001)
      faults.push_back("debtor " + code + " holds " + Money(name.RDTotalBal()) + " but is owed " + Money(wanted));
    // Names of another supplier type stop here, after the debtor check, and stay out of the
    // creditors total.
    if (name.RSuppType() != 2) return;
    creditors += name.RCCurrent();
    payables += payable[code];
    if (std::fabs(name.RCCurrent() - payable[code]) >= 0.0001)
      faults.push_back("creditor " + code + " holds " + Money(name.RCCurrent()) + " but owes " + Money(payable[code]));
  });
  double arControl = 0, apControl = 0;
  std::set<std::string> ar, ap;
  Walk<CAccount>(kAccountFile, [&](CAccount& account, CSelection&) {
    Str255 code;
    account.RCode(code);
    // The added dash makes the key of the account's ledger without a department: 1100 becomes
    // 1100-, which does not match 1100-A.
    if (account.RSystem() == kSystemAR) ar.insert(Upper(PToStd(code)) + "-");
    if (account.RSystem() == kSystemAP) ap.insert(Upper(PToStd(code)) + "-");
  });
  const tPeriod current = gPeriods.CurrentPeriod();
  Walk<CLedger>(kLedgerFile, [&](CLedger& ledger, CSelection&) {
    Str255 concat;
    ledger.RConcat(concat);
    const std::string key = Upper(PToStd(concat));
    if (ar.count(key)) arControl += ledger.RBalance(current);
    // Payables stand as a credit, which is negative in the ledger. Subtracting turns -230 into
    // 230, the sign the creditor balances have.
    if (ap.count(key)) apControl -= ledger.RBalance(current);
  });
  if (std::fabs(debtors - arControl) >= 0.0001)
    faults.push_back("debtors add up to " + Money(debtors) + " but receivables control holds " + Money(arControl));
  if (std::fabs(creditors - apControl) >= 0.0001)
    faults.push_back("creditors add up to " + Money(creditors) + " but payables control holds " + Money(apControl));
  return faults;
}

// Runs the four checks of the ledgers and names in turn and joins their findings. PaymentFaults is
// not among them and has to be called separately.
std::vector<std::string> BookFaults() {
  std::vector<std::string> faults;
  for (auto oracle : {TransactionFaults, GeneralLedgerFaults, MovementFaults, NameBalanceFaults})
    for (std::string& fault : oracle()) faults.push_back(std::move(fault));
  return faults;
}

// Checks the payment records from both ends: against the invoices they pay and against the
// receipts and payments they come from. The signs tell the records apart. A positive invoice
// number is a transaction and a negative one an overpayment; a positive cash number is a
// transaction and a negative one a mark shared by the two records of a settlement.
std::vector<std::string> PaymentFaults() {
  struct CashSeen {
    std::string type;
    bool posted = false;
    double gross = 0;
    double paid = 0;
  };
  std::map<int32_t, CashSeen> transactions;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 type;
    transactions[int32_t(s.SequenceNumber())] = {PToStd(t.RType(type)), t.IsPosted(), t.RGross(), t.RAmtPaid()};
  });
  std::map<int32_t, int> pairs;
  std::map<int32_t, double> byCash, byInvoice, byPair;
  std::vector<std::string> faults;
  Walk<CPayment>(kPaymentsFile, [&](CPayment& payment, CSelection& s) {
    const int32_t cash = payment.RCash();
    const int32_t invoice = payment.RInvoice();
    // Settlement amounts are kept apart from cash amounts because their sign can go either way,
    // which the comparison with the amount paid has to allow for.
    if (invoice > 0) (cash < 0 ? byPair : byInvoice)[invoice] += payment.RGross();
    if (invoice < 0 && payment.RGross() <= -0.005)
      faults.push_back("overpayment record " + std::to_string(s.SequenceNumber()) + " holds " +
                       std::to_string(payment.RGross()) + ", below 0");
    // A settlement has no cash transaction to look up, so its record is only counted under its
    // mark and the cash checks below are skipped.
    if (cash < 0) {
      ++pairs[cash];
      return;
    }
    byCash[cash] += payment.RGross();
    const auto found = transactions.find(cash);
    const std::string kind = found == transactions.end() ? "" : found->second.type.substr(0, 2);
    // The order of these tests matters: found may be looked into only once it is known not to be
    // the end of the map.
    if (found == transactions.end() || !found->second.posted || (kind != "CR" && kind != "CP"))
      faults.push_back("payment " + std::to_string(s.SequenceNumber()) + " names cash transaction " +
                       std::to_string(cash) + ", not a posted receipt or payment");
  });
  for (const auto& [cash, count] : pairs)
    if (count != 2)
      faults.push_back("settlement " + std::to_string(cash) + " marks " + std::to_string(count) + " records, not 2");
  // Each invoice and credit note: its records add up to its AmtPaid, which is its Gross
  // once it is complete.
  for (const auto& [sequence, seen] : transactions) {
    const std::string kind = seen.type.substr(0, 2);
    if (seen.type.size() != 3 || (kind != "DI" && kind != "CI")) continue;
    // A settlement pair's records are written with either sign (a cancellation's opposite
    // to what they settle): either agrees.
    const double recorded = byInvoice.count(sequence) ? byInvoice[sequence] : 0;
    const double paired = byPair.count(sequence) ? byPair[sequence] : 0;
    // With 60 from cash and 40 from settlements, a paid amount of 100 agrees through the sum. Were
    // the settlements written as -40, it would agree through the difference.
    if (std::fabs(recorded + paired - seen.paid) >= 0.005 && std::fabs(recorded - paired - seen.paid) >= 0.005)
      faults.push_back(seen.type + " " + std::to_string(sequence) + " has paid " + std::to_string(seen.paid) +
                       " but its Payments records add up to " + std::to_string(recorded + paired));
    // The third letter C marks a complete document, which has to be paid to its full gross.
    if (seen.type[2] == 'C' && std::fabs(seen.paid - seen.gross) >= 0.005)
      faults.push_back(seen.type + " " + std::to_string(sequence) + " is complete with " + std::to_string(seen.paid) +
                       " paid of " + std::to_string(seen.gross));
  }
  // The same records seen from the cash side: a posted CRD or CPC must be fully accounted for. A
  // receipt of 100 needs records such as 60, 25 and an overpayment of 15, and one with no records
  // counts as 0.
  for (const auto& [sequence, seen] : transactions) {
    if (!seen.posted || (seen.type != "CRD" && seen.type != "CPC")) continue;
    const double sum = byCash.count(sequence) ? byCash[sequence] : 0;
    if (std::fabs(sum - seen.gross) >= 0.005)
      faults.push_back(seen.type + " " + std::to_string(sequence) + " has gross " + std::to_string(seen.gross) +
                       " but its Payments records add up to " + std::to_string(sum));
  }
  return faults;
}

// Copies every balance slot by its field number, whatever period it stands for, so a later
// comparison also covers slots outside the open periods.
LedgerSnapshot SnapshotLedgers() {
  LedgerSnapshot snapshot;
  Walk<CLedger>(kLedgerFile, [&](CLedger& ledger, CSelection&) {
    Str255 concat;
    ledger.RConcat(concat);
    std::vector<double>& balances = snapshot[PToStd(concat)];
    for (int16_t slot = 0; slot < kBalanceSlots; ++slot) balances.push_back(ledger.GetMoney(int16_t(CLedger::kFirstBalance + slot)));
  });
  return snapshot;
}

// Describes each difference as the actual figure, then "not", then the expected one. An empty
// result means the same ledgers with the same balances to within half a cent; ledgers found on one
// side alone are listed as missing or added.
std::string CompareSnapshots(const LedgerSnapshot& expected, const LedgerSnapshot& actual) {
  std::string differences;
  for (const auto& [concat, balances] : expected) {
    const auto other = actual.find(concat);
    if (other == actual.end()) {
      differences += " " + concat + " missing;";
      continue;
    }
    for (size_t slot = 0; slot < balances.size() && slot < other->second.size(); ++slot)
      if (std::fabs(balances[slot] - other->second[slot]) >= 0.005)
        differences += " " + concat + "[" + std::to_string(slot) + "] " + Money(other->second[slot]) + " not " +
                       Money(balances[slot]) + ";";
  }
  for (const auto& [concat, balances] : actual)
    if (!expected.count(concat)) differences += " " + concat + " added;";
  return differences;
}

std::string TablesDigest(const std::vector<int16_t>& tables) {
  return TablesDigest(tables, [](int16_t, CRecord&) {});
}

// Strings together each record's number and its raw bytes, so two digests are equal only if the
// tables hold the same records, byte for byte, in the same order. The mask can overwrite fields
// that are allowed to differ between the two.
std::string TablesDigest(const std::vector<int16_t>& tables,
                         const std::function<void(int16_t table, CRecord& record)>& mask) {
  std::string digest;
  for (int16_t table : tables) {
    CSelection* selection = CSelection::New(table, "");
    selection->AllRecords();
    CRecord* record = MakeNativeRecord(table);
    record->IRecord(selection);
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      record->Read();
      // Has to run after Read, which fills the record, and before its bytes are added. It changes
      // the copy in memory, and nothing here writes that back.
      mask(table, *record);
      digest += std::to_string(selection->SequenceNumber()) + ":";
      // The length is passed because the image is binary: as a C string it would end at its first
      // zero byte.
      digest.append(reinterpret_cast<const char*>(record->ImageBuffer()), size_t(record->ImageSize()));
    }
    record->Dispose();
    selection->Dispose();
  }
  return digest;
}

}  // namespace qs_test
