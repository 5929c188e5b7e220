// Merging one account into another: the balances and budgets of its ledgers are added into
// the target's, and every detail line, system reference, name, product, job, currency and
// auto-allocation rule that uses it moves over. The merged account and its ledgers are left
// for the caller to delete.
//
// Each ledger of the merged account goes into one ledger of the target: its delta ledger
// into the target's delta ledger, the others into the department the target was named with,
// else into the target's ledger of the same department when there is one, else into the
// target's ledger without department. Every line and reference then takes the key of the
// ledger its old ledger went into, so no line is left on a ledger that does not exist.
// Everything the merge needs is looked up before its first write: a damaged chart is
// refused whole, with nothing written.
#include <map>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "database/fssearch.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/business/jobs.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "posting/codes/codekinds.h"
#include "posting/codes/coderecords.h"
#include "posting/codes/updateledgers.h"
#include "posting/corrections/heldrecord.h"
#include "schema/schema.h"

// A named namespace: the library is built in unity batches, where anonymous ones meet.
namespace mergeaccounts {

constexpr int16_t kUnbankedReceiptsFlag = 0x0004;  // a BK account holding receipts not yet banked
constexpr int32_t kProductCOGSFlag = 32;
constexpr int32_t kProductSalesFlag = 64;
constexpr int16_t kBankRecAccount = 4;

const uint16_t kAR = TwoLetterCode("AR"), kAP = TwoLetterCode("AP"), kBK = TwoLetterCode("BK"),
               kGP = TwoLetterCode("GP"), kGR = TwoLetterCode("GR"), kPL = TwoLetterCode("PL");

// A bank reconciliation record, whose table has no class of its own.
class CBankRecRecord : public CGenericRecord {
 public:
  CBankRecRecord() : CGenericRecord(kBankRecsFile) {}
};


struct tAccountFacts {
  std::string code, group, currency;
  uint16_t type = 0, system = 0;
  int16_t flags = 0;
  bool special = false;  // departmentalised, or kept in a foreign currency
};

// Reads the one account with the code; false when there is not exactly one.
bool ReadFacts(const std::string& code, tAccountFacts& facts) {
  Held<CAccount> account(kAccountFile);
  Str255 text;
  StdToP(code, text);
  account.Selection()->Search(kSearchNew, CAccount::kCode, kRelEqual, text);
  if (code.empty() || account.Selection()->RecordsInSelection() != 1) return false;
  account.Selection()->FirstRecord();
  account->Read();
  if (account->ReadError() != 0) return false;
  account->RCode(text);
  facts.code = PToStd(text);
  account->RSet(text);
  facts.group = PToStd(text);
  account->RCurrency(text);
  facts.currency = PToStd(text);
  facts.type = account->RType();
  // No system type reads as two blanks or as zero, as the account was made.
  facts.system = account->RSystem() == 0x2020 ? 0 : account->RSystem();
  facts.flags = account->GetShort(CAccount::kFlags);
  Str255 base;
  BaseCurrency(base);
  facts.special = !facts.group.empty() || (!facts.currency.empty() && MatchPStrings(text, base) != 0);
  return true;
}


class Merge {
 public:
  Merge(std::string from, std::string to, tCodeChange& change)
      : S(std::move(from)), T(std::move(to)), TA(AccountPartOf(T)), TD(DeptPartOf(T)), change(change) {}

  bool Run() {
    const uint32_t failuresBefore = gRecordWriteFailures;
    if (!Survey()) return false;
    change.OpenProgress(int32_t(sourceLedgers.size() + lineCount + products.size() + jobs.size()));
    CombineLedgers();
    SystemReferences();
    MoveLines();
    MoveProducts();
    MoveJobs();
    MoveNameSplits();
    Str255 from, to;
    StdToP(S, from);
    StdToP(RulesTarget(), to);
    FixAutoAllocationSplits(from, to, RulesDepartmental());
    CarryCurrencyAccounts(from, to, RulesDepartmental());
    CarryGlobalAccounts(from, to, RulesDepartmental());
    if (gRecordWriteFailures != failuresBefore) return change.Refuse("A record could not be written.");
    StdToP(T, to);
    change.Log("MACC", from, to);
    change.CloseProgress();
    change.announce = {kAccountFile, kLedgerFile, kDetailFile};
    return true;
  }

 private:
  struct tSourceLedger {
    int32_t recordNumber;
    std::string target;  // the Concat of the target ledger
  };

  // Whether the target has a ledger with this Concat (looked up once each).
  bool TargetLedgerExists(const std::string& concat) {
    const std::string key = FoldedCode(concat);
    auto known = targetLedgers.find(key);
    if (known != targetLedgers.end()) return known->second;
    Str255 text;
    StdToP(concat, text);
    ledgerFinder.Selection()->Search(kSearchNew, CLedger::kConcat, kRelEqual, text);
    const bool one = ledgerFinder.Selection()->RecordsInSelection() == 1 && !HoldsWildcard(text);
    targetLedgers.emplace(key, one);
    return one;
  }

  // The target ledger a ledger (or line) of the merged account with this department goes
  // into; empty when the target has none that fits.
  std::string TargetFor(const std::string& dept) {
    if (FoldedCode(dept) == kDeltaDept) {
      const std::string delta = TA + "-" + kDeltaDept;
      return TargetLedgerExists(delta) ? delta : std::string();
    }
    if (!TD.empty()) return TargetLedgerExists(TA + "-" + TD) ? TA + "-" + TD : std::string();
    if (!dept.empty() && TargetLedgerExists(TA + "-" + dept)) return TA + "-" + dept;
    return TargetLedgerExists(TA + "-") ? TA + "-" : std::string();
  }

  // A stored reference (account, or account-department) to the merged account, moved to
  // the ledger its own ledger went into; the code as typed when no ledger fits.
  std::string MovedReference(const std::string& stored) {
    std::string key = TargetFor(DeptPartOf(stored));
    if (key.empty()) return T;
    if (key.back() == '-') key.pop_back();
    return key;
  }
  // The walks that only read let the event loop run now and then while the messages are
  // off; the progress window counts only the records changed.
  void Pause() {
    if (!UpdateLedgerMessagesOn() && (++readSinceStep & 255) == 0) change.Step();
  }
  bool IsSource(const std::string& stored) const { return FoldedCode(AccountPartOf(stored)) == FoldedCode(S); }

  // Everything looked up before the first write; false (refused) when the merge cannot be
  // done whole.
  bool Survey() {
    if (!ReadFacts(TA, target)) return change.Refuse("The account " + TA + " does not exist.");
    if (!ReadFacts(S, source)) return change.Refuse("The account " + S + " does not exist.");
    S = source.code;
    if (FoldedCode(S) == FoldedCode(TA)) return change.Refuse("An account cannot be merged into itself.");
    // The lists offer only accounts of one type, system type and currency: anything else
    // would leave control accounts, tax rates or currency balances on the wrong account.
    if (source.type != target.type || source.system != target.system || FoldedCode(source.currency) != FoldedCode(target.currency))
      return change.Refuse("Account " + S + " cannot be merged into " + TA +
                           ": accounts of different types, system types or currencies cannot be merged.");
    system = source.system;
    bothUnbanked = target.system == kBK && (target.flags & kUnbankedReceiptsFlag) &&
                   (source.system != kBK || (source.flags & kUnbankedReceiptsFlag));

    Str255 pattern;
    StdToP(S + "-@", pattern);
    // The ledgers, grouped by target, each target's sum tried on a scratch copy first.
    Held<CLedger> ledgers(kLedgerFile);
    ledgers.Selection()->Search(kSearchNew, CLedger::kConcat, kRelEqual, pattern);
    std::map<std::string, std::vector<int32_t>> byTarget;
    for (ledgers.Selection()->FirstRecord(); !ledgers.Selection()->EndSelection(); ledgers.Selection()->NextRecord()) {
      Str255 concat, dept;
      ledgers.Selection()->FetchField(CLedger::kConcat, concat, sizeof concat);
      if (!IsSource(PToStd(concat))) continue;
      ledgers.Selection()->FetchField(CLedger::kDepartment, dept, sizeof dept);
      const std::string into = TargetFor(PToStd(dept));
      if (into.empty()) return NoLedgerFor(PToStd(dept));
      sourceLedgers.push_back({ledgers.Selection()->RecordNumber(), into});
      byTarget[into].push_back(ledgers.Selection()->RecordNumber());
    }
    for (const auto& [into, numbers] : byTarget)
      if (!SumsFit(into, numbers)) return change.Refuse("The balances of account " + S + " added into " + into +
                                                        " would exceed the largest balance a ledger holds.");

    // The departments of the lines, each needing a target ledger.
    CSelection* lines = linesSel.Selection();
    lines->Search(kSearchNew, CDetail::kAccount, kRelEqual, pattern);
    std::set<std::string> depts;
    for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) {
      Pause();
      Str255 account;
      lines->FetchField(CDetail::kAccount, account, sizeof account);
      if (!IsSource(PToStd(account))) continue;
      depts.insert(DeptPartOf(PToStd(account)));
      ++lineCount;
    }
    for (const std::string& dept : depts)
      if (TargetFor(dept).empty()) return NoLedgerFor(dept);

    SelectReferences();
    return true;
  }

  bool NoLedgerFor(const std::string& dept) {
    const std::string named = !TD.empty() ? T : dept.empty() ? TA : TA + "-" + dept;
    return change.Refuse("Account " + S + " cannot be merged: the account " + named +
                         " has no ledger to take " + (dept.empty() ? S : S + "-" + dept) + ".");
  }

  // Adds the ledgers into a scratch copy of the target: whether every sum fits.
  bool SumsFit(const std::string& into, const std::vector<int32_t>& numbers) {
    Held<CLedger> scratch(kLedgerFile);
    Held<CLedger> from(kLedgerFile);
    Str255 text;
    StdToP(into, text);
    scratch.Selection()->Search(kSearchNew, CLedger::kConcat, kRelEqual, text);
    scratch.Selection()->FirstRecord();
    scratch->Read();
    if (scratch->ReadError() != 0) return false;
    for (int32_t number : numbers) {
      from.Selection()->ClearSelection();
      from.Selection()->AddToSelection(number);
      from.Selection()->FirstRecord();
      from->Read();
      if (from->ReadError() != 0 || !scratch->Combine(*from)) return false;
    }
    return true;
  }

  // Products and jobs that name the account, by their indexed fields where they have them.
  void SelectReferences() {
    Str255 code, pattern;
    StdToP(S, code);
    StdToP(S + "-@", pattern);
    Held<CProduct> found(kProductFile);
    std::set<int32_t> numbers;
    for (int16_t field : {CProduct::kSalesAcct, CProduct::kCOGAcct, CProduct::kStockAcct})
      for (ConstStringPtr value : {static_cast<ConstStringPtr>(code), static_cast<ConstStringPtr>(pattern)}) {
        found.Selection()->Search(kSearchNew, field, kRelEqual, value);
        for (found.Selection()->FirstRecord(); !found.Selection()->EndSelection(); found.Selection()->NextRecord())
          numbers.insert(found.Selection()->RecordNumber());
      }
    products.assign(numbers.begin(), numbers.end());
    numbers.clear();
    Held<CJob> jobsFound(kJobFile);
    for (ConstStringPtr value : {static_cast<ConstStringPtr>(code), static_cast<ConstStringPtr>(pattern)}) {
      jobsFound.Selection()->Search(kSearchNew, CJob::kWIPAccount, kRelEqual, value);
      for (jobsFound.Selection()->FirstRecord(); !jobsFound.Selection()->EndSelection();
           jobsFound.Selection()->NextRecord())
        numbers.insert(jobsFound.Selection()->RecordNumber());
    }
    jobs.assign(numbers.begin(), numbers.end());
  }

  // Each target ledger is read once, takes every ledger bound for it and is written once.
  void CombineLedgers() {
    std::map<std::string, std::vector<int32_t>> byTarget;
    for (const tSourceLedger& ledger : sourceLedgers) byTarget[ledger.target].push_back(ledger.recordNumber);
    Held<CLedger> into(kLedgerFile);
    Held<CLedger> from(kLedgerFile);
    for (const auto& [key, numbers] : byTarget) {
      Str255 text;
      StdToP(key, text);
      into.Selection()->Search(kSearchNew, CLedger::kConcat, kRelEqual, text);
      into.Selection()->FirstRecord();
      into->ReadForPrivilegedUpdate();
      for (int32_t number : numbers) {
        from.Selection()->ClearSelection();
        from.Selection()->AddToSelection(number);
        from.Selection()->FirstRecord();
        from->Read();
        // The sums were tried before the first write.
        if (!into->Combine(*from)) throw std::runtime_error("a ledger sum no longer fits");
        change.Step();
      }
      into->WriteCombined();
    }
  }

  template <class Record, class Change>
  void RewriteWhere(int16_t table, int16_t field, const std::string& value, Change rewrite) {
    Held<Record> held(table);
    Str255 text;
    StdToP(value, text);
    held.Selection()->Search(kSearchNew, field, kRelEqual, text);
    for (held.Selection()->FirstRecord(); !held.Selection()->EndSelection(); held.Selection()->NextRecord()) {
      held->ReadWithLock();
      rewrite(*held);
      held->Write();
    }
  }

  void SystemReferences() {
    Str255 code, to;
    StdToP(S, code);
    StdToP(TA, to);
    if (system == kGP || system == kGR) {
      if (gTaxTab) gTaxTab->AccountRenamed(code, to);
    } else if (system == kPL) {
      RewriteWhere<CAccount>(kAccountFile, CAccount::kPandL, S, [&](CAccount& a) { a.WPandL(to); });
    } else if (system == kAR) {
      RewriteWhere<CName>(kNameFile, CName::kRecAccount, S, [&](CName& n) { n.WAccRec(to); });
    } else if (system == kAP) {
      RewriteWhere<CName>(kNameFile, CName::kPayAccount, S, [&](CName& n) { n.WAccPay(to); });
    } else if (system == kBK) {
      RewriteWhere<CBankRecRecord>(kBankRecsFile, kBankRecAccount, S,
                                   [&](CBankRecRecord& r) { r.SetText(kBankRecAccount, to); });
    }
  }

  void MoveLines() {
    const bool contras = !bothUnbanked && (system == kAP || system == kAR || system == kBK);
    Held<CTransaction> parent(kTransactionFile);
    Str255 contra;
    StdToP(T, contra);
    std::map<std::string, std::string> moved;  // department to the target key
    CSelection* lines = linesSel.Selection();
    CDetail& line = *linesSel;
    // The lines are collected first: rewriting a line's Account moves it in the index walked.
    std::vector<int32_t> numbers;
    for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) {
      Pause();
      Str255 account;
      lines->FetchField(CDetail::kAccount, account, sizeof account);
      if (IsSource(PToStd(account))) numbers.push_back(lines->RecordNumber());
    }
    for (int32_t number : numbers) {
      lines->ClearSelection();
      lines->AddToSelection(number);
      lines->FirstRecord();
      line.ReadWithLock();
      Str255 account;
      line.RConcatKey(account);
      const std::string dept = DeptPartOf(PToStd(account));
      auto known = moved.find(dept);
      if (known == moved.end()) known = moved.emplace(dept, TargetFor(dept)).first;
      Str255 key;
      StdToP(known->second, key);
      line.WAccount(key);
      line.Write();
      if (contras && line.TestFlags(fDetail_system) && parent.Find(line.GetLong(CDetail::kParentSeq), true)) {
        parent->WContra(contra);
        parent->Write();
      }
      change.Step();
    }
    lines->ClearSelection();
  }

  // A reference field moved when it names the merged account; whether it was.
  template <class Record>
  bool MoveField(Record& record, int16_t field) {
    Str255 text;
    record.GetText(field, text);
    const std::string stored = PToStd(text);
    if (stored.empty() || !IsSource(stored)) return false;
    StdToP(MovedReference(stored), text);
    record.SetText(field, text);
    return true;
  }

  void MoveProducts() {
    Held<CProduct> product(kProductFile);
    const bool keepFlags = target.special && TD.empty();
    for (int32_t number : products) {
      product.Selection()->ClearSelection();
      product.Selection()->AddToSelection(number);
      product.Selection()->FirstRecord();
      product->ReadWithLock();
      if (MoveField(*product, CProduct::kSalesAcct) && !keepFlags) product->SetFlags(kProductSalesFlag, 0);
      MoveField(*product, CProduct::kStockAcct);
      if (MoveField(*product, CProduct::kCOGAcct) && !keepFlags) product->SetFlags(kProductCOGSFlag, 0);
      product->Write();
      change.Step();
    }
  }

  void MoveJobs() {
    Held<CJob> job(kJobFile);
    for (int32_t number : jobs) {
      job.Selection()->ClearSelection();
      job.Selection()->AddToSelection(number);
      job.Selection()->FirstRecord();
      job->ReadWithLock();
      MoveField(*job, CJob::kWIPAccount);
      job->Write();
      change.Step();
    }
  }

  // The names' bank-statement splits follow the account as the rules do.
  void MoveNameSplits() {
    std::set<int32_t> numbers;
    Held<CName> name(kNameFile);
    Str255 code, pattern;
    StdToP(S, code);
    StdToP(S + "-@", pattern);
    for (int16_t field : {CName::kSplitAcct1, CName::kSplitAcct2})
      for (ConstStringPtr value : {static_cast<ConstStringPtr>(code), static_cast<ConstStringPtr>(pattern)}) {
        name.Selection()->Search(kSearchNew, field, kRelEqual, value);
        for (name.Selection()->FirstRecord(); !name.Selection()->EndSelection(); name.Selection()->NextRecord())
          numbers.insert(name.Selection()->RecordNumber());
      }
    for (int32_t number : numbers) {
      name.Selection()->ClearSelection();
      name.Selection()->AddToSelection(number);
      name.Selection()->FirstRecord();
      name->ReadWithLock();
      const bool first = MoveField(*name, CName::kSplitAcct1);
      if (MoveField(*name, CName::kSplitAcct2) || first) name->Write();
    }
  }

  // The rules, currencies and the document's own references take the target as typed; with
  // the departments carried only where each department of the merged account has its own
  // ledger in the target.
  bool RulesDepartmental() const { return !source.group.empty() && !target.group.empty() && TD.empty(); }
  const std::string& RulesTarget() const { return RulesDepartmental() ? TA : T; }

  std::string S;
  const std::string T, TA, TD;
  tCodeChange& change;
  tAccountFacts source, target;
  uint16_t system = 0;
  bool bothUnbanked = false;
  Held<CLedger> ledgerFinder{kLedgerFile};
  Held<CDetail> linesSel{kDetailFile};
  std::map<std::string, bool> targetLedgers;
  std::vector<tSourceLedger> sourceLedgers;
  int32_t lineCount = 0;
  uint32_t readSinceStep = 0;
  std::vector<int32_t> products, jobs;
};

}  // namespace mergeaccounts

bool MergeAccounts(ConstStringPtr from, ConstStringPtr to, tCodeChange& change) {
  return mergeaccounts::Merge(PToStd(from), PToStd(to), change).Run();
}
