// The transaction check. The transactions are read once into memory (what the check asks
// of each: sequence number, period, posted or not, type, gross, contra, currency) and the
// ledgers' movements of the examined periods with them; the detail lines are then walked
// twice: in record order for the cross-check against the ledgers, summing each period's
// posted lines per ledger, and in order of their transaction for the structure, which
// leaves the lines of no transaction over as orphans.
#include "posting/checks/transactioncheck.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/changenotify.h"
#include "database/selection.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "model/transactions/detail.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"
#include "posting/checks/checkreport.h"
#include "posting/checks/diagnosticfeedback.h"
#include "schema/schema.h"

namespace {

using posting::CheckReport;
using posting::CheckStopped;
using posting::FoldCode;

// Structure compares the contra line with the gross for these four types. CI and CP take the
// amount from the contra line's credit side, CR and DI from its debit side.
constexpr uint16_t kCheckTypeCI = TwoLetterCode("CI");
constexpr uint16_t kCheckTypeCP = TwoLetterCode("CP");
constexpr uint16_t kCheckTypeCR = TwoLetterCode("CR");
constexpr uint16_t kCheckTypeDI = TwoLetterCode("DI");
constexpr int32_t kLinesBetweenStopTests = 4096;

std::string CheckText(ConstStringPtr p) { return PToStd(p); }

// The account code of a line's key: the part before its first "-".
std::string CheckedAccountOf(const std::string& key) {
  // A key without a dash is taken whole. The result is folded, so Structure can compare it
  // directly with Trans::contra, which Load folds the same way.
  const size_t dash = key.find('-');
  return FoldCode(dash == std::string::npos ? key : key.substr(0, dash));
}

// Transactions are walked in the order of the lines' ParentSeq index, which orders its
// numbers as signed: a damaged line's negative parent comes first and is an orphan.
int32_t Order(uint32_t sequence) { return int32_t(sequence); }

// Memory copy of a stored transaction, so that a line's parent can be looked up by binary search
// instead of a database read per line.
struct Trans {
  uint32_t sequence = 0;
  tPeriod period = 0;
  uint16_t type = 0;
  bool posted = false;
  bool hasCurrency = false;
  double gross = 0;
  std::string contra;  // folded
};

// movements[i] belongs to periods[i] of the check. The concat stays as stored because the reports
// print it; it is folded wherever it is compared.
struct LedgerMovements {
  std::string concat;
  std::vector<double> movements;  // the examined periods, oldest first
};

// An object serves one run: Load appends to the vectors without clearing them, so a second Run
// would hold each transaction and ledger twice.
class TransactionCheck {
 public:
  explicit TransactionCheck(MDiagnosticFeedback* feedback) : feedback(feedback), report(feedback) {}

  // Load must come first, as both walks search what it sorted. CrossCheck and Structure add to the
  // two problem counts, and the verdict is read from them at the end. A stopped or failed run
  // answers false without a verdict line, whatever it had counted so far.
  bool Run() {
    if (feedback) feedback->balanceErrors = 0;
    NotifyFilesChanged({kTransactionFile, kDetailFile});
    try {
      Load();
      CrossCheck();
      Structure();
    } catch (const ShutdownException&) {
      // A shutdown has to leave the check. This handler stands before the general one so that a
      // shutdown is not logged as a failed check and swallowed.
      throw;
    } catch (const CheckStopped&) {
      report.Cancelled();
      return false;
    } catch (const std::exception& e) {
      ConsoleOutput("[ERROR] transaction check: %s", e.what());
      report.Cancelled();
      return false;
    }
    const bool ok = structureProblems + balanceProblems == 0;
    report.Line(ok ? "Transactions OK" : "Problems found in transactions. Please call technical support.");
    return ok;
  }

 private:
  // Fills the memory tables and puts them in the order the walks depend on. The periods start two
  // after the oldest one and run up to the current one; when that start lies past the current
  // period the list is empty and CrossCheck has nothing to compare.
  void Load() {
    const tPeriod current = gPeriods.CurrentPeriod();
    for (tPeriod p = gPeriods.Offset(GetOldestPeriod(), 2); p <= current; p = gPeriods.Offset(p, 1))
      periods.push_back(p);

    auto trans = posting::MakeRecord<CTransaction>();
    posting::ForEachStored(
        kTransactionFile, *trans,
        [&](CSelection& selection) {
          Trans t;
          Str255 p;
          t.sequence = selection.SequenceNumber();
          t.period = tPeriod(trans->RPeriod());
          t.type = trans->RShortType();
          t.posted = trans->IsPosted();
          t.hasCurrency = trans->RCurrency(p)[0] != 0;
          t.gross = trans->RGross();
          t.contra = FoldCode(CheckText(trans->RContra(p)));
          transactions.push_back(std::move(t));
        });
    // Find and the merge in Structure both need exactly this signed order. Sorting by the plain
    // unsigned number would put 0xFFFFFFFF last, while Order makes it -1 and puts it first.
    std::sort(transactions.begin(), transactions.end(),
              [](const Trans& a, const Trans& b) { return Order(a.sequence) < Order(b.sequence); });

    auto ledger = posting::MakeRecord<CLedger>();
    posting::ForEachStored(kLedgerFile, *ledger, [&](CSelection&) {
      Str255 concat;
      ledger->RConcat(concat);
      LedgerMovements l{CheckText(concat), {}};
      for (tPeriod p : periods) l.movements.push_back(ledger->RActual(p));
      ledgers.push_back(std::move(l));
    });
    std::sort(ledgers.begin(), ledgers.end(),
              [](const LedgerMovements& a, const LedgerMovements& b) { return FoldCode(a.concat) < FoldCode(b.concat); });
    // Built after the sort, since it stores positions in the sorted vector. emplace keeps the
    // first entry, so if two ledgers fold to the same code the lines are summed on the earlier one
    // and the other keeps a sum of 0.
    for (size_t i = 0; i < ledgers.size(); ++i) ledgerIndex.emplace(FoldCode(ledgers[i].concat), i);

    report.SetSteps(int32_t(transactions.size()) + int32_t(ledgers.size()) * (int32_t(periods.size()) + 1));
  }

  // Binary search with the same ordering as the sort in Load. lower_bound gives the first
  // transaction not below the number, so equality is tested before it counts as found; null means
  // the line has no transaction.
  const Trans* Find(uint32_t sequence) const {
    const auto at = std::lower_bound(transactions.begin(), transactions.end(), sequence,
                                     [](const Trans& t, uint32_t s) { return Order(t.sequence) < Order(s); });
    return at != transactions.end() && at->sequence == sequence ? &*at : nullptr;
  }

  // Index of the period among those examined; -1 for another.
  int32_t PeriodIndex(tPeriod p) const {
    // The empty test guards front() and back(). The last comparison makes sure the computed
    // position really holds p, so a value between the ends that is not in the list also gives -1.
    if (periods.empty() || p < periods.front() || p > periods.back()) return -1;
    const int32_t at = gPeriods.Difference(periods.front(), p);
    return at >= 0 && at < int32_t(periods.size()) && periods[size_t(at)] == p ? at : -1;
  }

  // Sums the lines first and compares afterwards, because a ledger's lines can lie anywhere in the
  // file. Findings met during the walk are kept per period and printed ahead of that period's
  // balances.
  void CrossCheck() {
    if (report.Verbose()) report.Line("Cross-checking transactions vs GL");
    if (periods.empty()) return;
    // Per period: each ledger's sum of posted lines, and the problems met on the way.
    std::vector<std::vector<double>> sums(periods.size(), std::vector<double>(ledgers.size(), 0));
    // Holds the texts until the period is reported; writing them at once would mix the periods in
    // record order.
    std::vector<std::vector<std::string>> found(periods.size());
    auto line = posting::MakeRecord<CDetail>();
    int32_t walked = 0;
    posting::ForEachStored(kDetailFile, *line, [&](CSelection&) {
      if (++walked % kLinesBetweenStopTests == 0) report.TestStop();
      const Trans* parent = Find(uint32_t(line->GetLong(CDetail::kParentSeq)));
      // A line without a parent is passed over here because Structure reports it as an orphan.
      // Lines of unposted transactions are left out of the sums.
      if (parent == nullptr || !parent->posted) return;
      const int32_t at = PeriodIndex(parent->period);
      if (at < 0) return;
      // The transaction's period decides where the line is summed. A line with another period is
      // reported but still added to its parent's period.
      if (tPeriod(line->RPeriod()) != parent->period) {
        found[size_t(at)].push_back("detail period does not match transaction: trans seq = " +
                                    std::to_string(parent->sequence));
        ++structureProblems;
      }
      Str255 key;
      line->RConcatKey(key);
      const auto ledger = ledgerIndex.find(FoldCode(CheckText(key)));
      if (ledger == ledgerIndex.end()) {
        found[size_t(at)].push_back("Bad account in detail: " + CheckText(key));
        // Counts towards the verdict but not towards the feedback's balanceErrors, which is raised
        // for disagreeing ledger movements. The amount enters no sum, as there is no ledger to
        // hold it.
        ++balanceProblems;
        return;
      }
      // Debits count positive. A debit of 150.00 and a credit of 30.00 on one ledger leave a sum
      // of 120.00; against a movement of 100.00 the report below shows diff = 20.00.
      sums[size_t(at)][ledger->second] += line->RDebit() - line->RCredit();
    });
    for (size_t at = 0; at < periods.size(); ++at) {
      for (const std::string& text : found[at]) report.Line(text);
      Str255 name;
      gPeriods.LongName(periods[at], name);
      for (size_t i = 0; i < ledgers.size(); ++i) {
        const double diff = sums[at][i] - ledgers[i].movements[at];
        if (!MovementAgrees(sums[at][i], ledgers[i].movements[at])) {
          report.Linef("Bad balance for acct: %s, diff = %0.2f, period %d = %s", ledgers[i].concat.c_str(), diff,
                       int(periods[at]), CheckText(name).c_str());
          ++balanceProblems;
          if (feedback) feedback->balanceErrors += 1;
        }
        report.Step();
      }
      report.TestStop();
    }
  }

  // Merges two sequences in the same signed order, the sorted transactions and the lines by
  // parent, in one pass. With transactions 5 and 8 and lines of parents 5, 5, 6 and 8, the first
  // two go to 5, the line of 6 becomes an orphan when 8 is reached, and the last goes to 8.
  void Structure() {
    if (report.Verbose()) report.Line("Checking transaction structure...");
    if (report.Verbose()) report.Line("  details by transaction...");
    CSelection* lines = CSelection::New(kDetailFile, "");
    // Declared before the record that reads through the selection, so that on leaving the scope,
    // also by an exception, the record goes first.
    std::unique_ptr<CSelection, posting::DisposeObject> owner(lines);
    auto line = posting::MakeRecord<CDetail>();
    line->IRecord(lines);
    lines->AllRecords();
    lines->SortByKey(lines->KeyNumber(CDetail::kParentSeq), kAscending);
    lines->FirstRecord();
    struct Orphan {
      uint32_t sequence, parent;
    };
    std::vector<Orphan> orphans;
    // The next line's parent, and the line read into the record; false at the end.
    auto next = [&](uint32_t* parent) {
      // Does not move past the line it returns: the caller must call NextRecord before asking
      // again, or it gets the same line. Lines that cannot be read are skipped and take no part in
      // totals or orphans.
      while (!lines->EndSelection()) {
        line->Read();
        if (line->ReadError() == 0) {
          *parent = uint32_t(line->GetLong(CDetail::kParentSeq));
          return true;
        }
        lines->NextRecord();
      }
      return false;
    };
    uint32_t parent = 0;
    bool more = next(&parent);
    for (const Trans& t : transactions) {
      // Lines of sequence numbers no transaction has come before this one's.
      while (more && Order(parent) < Order(t.sequence)) {
        orphans.push_back({lines->SequenceNumber(), parent});
        lines->NextRecord();
        more = next(&parent);
      }
      double debits = 0, credits = 0, contra = 0;
      bool hasContra = false;
      while (more && parent == t.sequence) {
        // Lines of an unposted transaction are consumed without being checked; leaving them in
        // place would turn them into orphans at the next transaction.
        if (t.posted) {
          const double debit = line->RDebit(), credit = line->RCredit();
          debits += debit;
          credits += credit;
          const uint16_t type = line->RType();
          const uint32_t sequence = lines->SequenceNumber();
          if (type != t.type) {
            report.Linef("Bad detail type seq = %d for trn seq = %d", int(sequence), int(parent));
            ++structureProblems;
          }
          if (tPeriod(line->RPeriod()) != t.period)
            report.Linef("Detail period mismatch: transaction seq=%d detail seq = %d", int(t.sequence), int(sequence));
          if (type != t.type)
            report.Linef("Detail type mismatch: transaction type=%d detail type = %d", int(t.type), int(type));
          Str255 key;
          line->RConcatKey(key);
          if (!t.contra.empty() && CheckedAccountOf(CheckText(key)) == t.contra) {
            hasContra = true;
            contra = (t.type == kCheckTypeCI || t.type == kCheckTypeCP) ? credit : debit;
          }
        }
        lines->NextRecord();
        more = next(&parent);
      }
      if (t.posted) {
        // Written as a negated "less than" so that a NaN total is reported too, since any
        // comparison with NaN is false. A posted transaction without lines has 0 on both sides and
        // passes.
        if (!(std::fabs(debits - credits) < 0.0001)) {
          report.Linef("Transaction seq=%d, debit = %0.2f, credit = %0.2f", int(t.sequence), debits, credits);
          // Tried when the transaction balances, so an unbalanced one is reported once. One with a
          // currency is exempt from the comparison with its gross.
          ++structureProblems;
        } else if (hasContra && !t.hasCurrency &&
                   (t.type == kCheckTypeCR || t.type == kCheckTypeCI || t.type == kCheckTypeCP || t.type == kCheckTypeDI) &&
                   !(std::fabs(contra - t.gross) < 0.0001)) {
          report.Linef("Transaction seq=%d, gross = %0.2f, details = %0.2f, contra = %0.2f", int(t.sequence),
                       t.gross, debits, contra);
          ++structureProblems;
        }
      }
      report.Step();
    }
    // Lines whose parent number lies above the last transaction's are still waiting here, and with
    // no transactions at all that is every readable line.
    while (more) {
      orphans.push_back({lines->SequenceNumber(), parent});
      lines->NextRecord();
      more = next(&parent);
    }
    for (const Orphan& orphan : orphans) {
      report.Linef("Orphaned detail line seq = %d for trn seq = %d", int(orphan.sequence), int(orphan.parent));
      ++structureProblems;
      report.Step();
    }
  }

  MDiagnosticFeedback* feedback;
  CheckReport report;
  // Ascending and without gaps. A position in this list is also the index into sums, found and
  // each ledger's movements.
  std::vector<tPeriod> periods;
  std::vector<Trans> transactions;
  // Must not be reordered after Load, because ledgerIndex and the columns of sums refer to
  // positions in it.
  std::vector<LedgerMovements> ledgers;
  std::map<std::string, size_t> ledgerIndex;
  int32_t structureProblems = 0, balanceProblems = 0;
};

}  // namespace

// Lines of 100.005 agree with a movement of 100, while 100.01 differs by 0.01 and does not. A NaN
// on either side counts as disagreement.
bool MovementAgrees(double lines, double movement) {
  // Within 0.005 either way, the bound itself included; the nanocent keeps binary noise
  // in the sums (100.005 - 100) from tipping an amount on the bound over it.
  return std::fabs(lines - movement) <= 0.005 + 1e-9;
}

bool DoTransactionIntegrity(MDiagnosticFeedback* feedback) { return TransactionCheck(feedback).Run(); }
