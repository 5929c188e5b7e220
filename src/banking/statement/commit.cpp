// The statement's commit: a check pass over every line, then the cash receipts and
// payments of unallocated groups, then the allocated receipts and supplier payments.
#include "banking/statement/commit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <optional>

#include "banking/statement/statementline.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "framework/forms/tooltip.h"
#include "lists/notes/stickynote.h"
#include "model/business/bankrec.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxtable.h"
#include "model/records/recordqueries.h"
#include "model/records/subfile.h"
#include "model/transactions/detail.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/posting.h"
#include "posting/engine/receiptcreation.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/batch/batchrecord.h"
#include "schema/schema.h"

namespace {

// Turns a loaded statement into transactions in two stages inside one abortable database
// transaction. CommitTransactions first runs CheckLine over the lines in list order, carrying the
// running remainder of a split group from call to call, and stops at the first failure. Once the
// lines have passed, StatementCommit writes the unallocated groups and then the allocated lines,
// keeping the number of the line in hand so that a failure or an exception can be pinned on it.
// CommitReads is shared by both stages, so answers about accounts found while checking are used
// again while writing. The credit note test also serves VerifyReceivable, and GetBankRecString
// stands apart, reading back how a transaction's bank lines are reconciled.
constexpr tDBTransaction kStatementCommitTransaction = 6;
// Amounts are doubles, so sums such as 0.1 + 0.2 miss 0.3 by a tiny fraction. Differences up to
// this size count as none when a group is balanced or an allocation is compared with the statement
// amount.
constexpr double kBalanceZero = 0.0001;
constexpr int16_t kProgressMessage = 79;
constexpr int16_t kImportErrorList = 138;
constexpr int16_t kAfterCurrentPeriodMessage = 82;
constexpr int16_t kAccountLastStatementImport = 25;
constexpr int16_t kAccountImportFormat = 36;
constexpr size_t kImportFormatLength = 9;
constexpr int16_t kHoldingAccountFlag = 2;
constexpr int16_t kReconcileOffFlag = 1;

bool gCommitRunning = false;

// Clearing the flag in the destructor covers the early returns and exceptions of a commit alike.
// Copying is deleted because a copy's destructor would clear the flag while the commit was still
// running.
struct RunningScope {
  RunningScope() { gCommitRunning = true; }
  ~RunningScope() { gCommitRunning = false; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;
};

// Positions count from 1. The result is null for an item that is not a CStatementLine, so callers
// test it before use.
CStatementLine* LineAt(CList* lines, int32_t n) {
  return dynamic_cast<CStatementLine*>(lines->NthItem(n));
}

bool IsLastOfGroup(CList* lines, int32_t n) {
  if (n >= lines->GetNumItems()) return true;
  const CStatementLine* next = LineAt(lines, n + 1);
  return !next || next->IsFirst();
}

// The bank account's Currency, empty for the local currency; nullopt when the account is gone.
std::optional<std::string> BankCurrency(const std::string& bank) {
  Str255 code, currency = {0};
  StdToP(bank, code);
  bool found = Records().ReadAccount(code, [&](CAccount& account) { account.RCurrency(currency); });
  if (!found) return std::nullopt;
  return IsForeignBatchCurrency(currency) ? PToStd(currency) : std::string();
}

// The home currency spelled empty, so that two currencies compare.
std::string Currency(ConstStringPtr currency) {
  return IsForeignBatchCurrency(currency) ? PToStd(currency) : "";
}

// Why the account-department code cannot take a statement line; empty when it can.
std::string AccountRefusal(ConstStringPtr account) {
  std::string code = PToStd(account);
  // The ledger is searched by the joined account and department key, so a bare account such as
  // 1200 has to be looked up as "1200-".
  if (code.find('-') == std::string::npos) code += "-";
  Held<CLedger> ledger(kLedgerFile);
  Str255 p;
  StdToP(code, p);
  if (!ledger.Selection()->LoadRecordByCode(p, nullptr, 0, CLedger::kConcat, &*ledger) ||
      ledger->ReadError() != 0)
    return kBadAccountTip;
  const uint16_t system = ledger->RSystem();
  if (system == TwoLetterCode("AP") || system == TwoLetterCode("AR")) return kControlAccountTip;
  // A bank account in the home currency may take a line; a foreign one is refused. The currency
  // belongs to the account, not the ledger record, hence the second lookup with the part before
  // the hyphen.
  if (system == TwoLetterCode("BK")) {
    Str255 accountCode, currency = {0};
    StdToP(code.substr(0, code.find('-')), accountCode);
    Records().ReadAccount(accountCode, [&](CAccount& a) { a.RCurrency(currency); });
    if (IsForeignBatchCurrency(currency)) return kForeignBankTip;
  }
  return {};
}

// What the commit asks of an account-department code, asked once a commit: a statement's
// lines name the same few accounts, and nothing the commit writes changes what it asks.
class AccountAnswers {
 public:
  const std::string& Refusal(ConstStringPtr account) {
    // try_emplace inserts an empty entry when the account is new, and added says whether it did,
    // so the lookup runs once per account. The reference returned stays valid as the map grows,
    // because std::map does not move its entries.
    auto [at, added] = refusals.try_emplace(PToStd(account));
    if (added) at->second = AccountRefusal(account);
    return at->second;
  }
  void TaxCode(ConstStringPtr account, StringPtr taxCode) {
    auto [at, added] = taxCodes.try_emplace(PToStd(account));
    if (added) {
      Str255 code = {0};
      LookupAccountTaxRate(account, code);
      // The length byte is stored along with the text, so a three-character code is kept as four
      // bytes and TaxCode can copy the whole Pascal string straight back. The caller's buffer must
      // have room for a full Str255.
      at->second.assign(reinterpret_cast<const char*>(code), size_t(code[0]) + 1);
    }
    std::memcpy(taxCode, at->second.data(), at->second.size());
  }

 private:
  std::map<std::string, std::string> refusals;
  std::map<std::string, std::string> taxCodes;  // the code's length byte and bytes
};

// Marks the existing bank line the statement line matched as reconciled on the statement
// to come. The record number was taken at the load: it counts only while it still names
// an unreconciled line on this bank account.
void MarkExistingBankLine(const CStatementLine& line, const std::string& bank) {
  CSelection* one = CSelection::New(kDetailFile, "");
  auto* detail = new CDetail;
  detail->IRecord(one);
  one->ClearSelection();
  // A record number beyond the file's extent is not added, which leaves the selection empty and
  // leads to the warning below instead of a read of a record that is not there.
  if (line.HasExistingBankLine() && line.existingBankLine < one->FileExtent()) one->AddToSelection(line.existingBankLine);
  bool marked = false;
  if (one->RecordsInSelection() == 1) {
    one->FirstRecord();
    detail->ReadWithLock();
    Str255 account;
    detail->RAccount(account);
    // Checked again under the lock, just before writing. If two skipped lines matched the same
    // record, the first writes -1 and the second finds a nonzero ReconSeq, so it only logs.
    if (detail->ReadError() == 0 && PToStd(account) == bank && detail->RReconSeq() == 0) {
      detail->WReconSeq(-1);
      detail->Write();
      marked = true;
    }
    one->UnlockCurrentRecord();
  }
  // A lost match does not fail the line: the commit goes on and the log is the only trace of it.
  if (!marked)
    ConsoleOutput(
        "[WARN] statement line %s: bank line %d is no longer an unreconciled line of %s; not "
        "marked",
        PToStd(line.reference).c_str(), int(line.existingBankLine), bank.c_str());
  detail->Dispose();
  one->Dispose();
}

// What the commit's passes read again and again: the accounts' answers, and the invoices
// through one record object.
struct CommitReads {
  AccountAnswers accounts;
  Held<CTransaction> invoice{kTransactionFile};
};

// The alert of the first allocation that takes more from a credit note than it has left.
std::optional<std::string> UsedCreditNote(const CTempChqInfo& entry, Held<CTransaction>& invoice) {
  for (const tChqAllocation& one : entry.Allocations()) {
    // Only a negative allocation can take more than a credit note has left.
    if (CTempChqInfo::AmountOf(one) >= 0 || !invoice.Find(one.invoice)) continue;
    const double gross = invoice->RGross(), prompt = invoice->RPromptPaymentGross();
    const tDate promptDate = invoice->RPromptDiscountDueDate();
    // The prompt payment amount counts only for a positive gross and an entry dated on or before
    // the discount date. A credit note, whose gross is negative, is therefore measured by its full
    // gross.
    const double due =
        prompt > 0 && gross > 0 && promptDate != 0 && entry.date <= promptDate ? prompt : gross;
    const double outstanding = due - invoice->RAmtPaid();
    // Both sides are negative here, so the greater one is nearer zero. A credit note of -100 with
    // -60 used has -40 left: allocating -50 is caught because -40 > -50, while allocating -40
    // passes.
    if (outstanding < 0 && outstanding > CTempChqInfo::AmountOf(one)) {
      Str255 ourRef;
      invoice->ROurRef(ourRef);
      return CreditNoteUsedText(PToStd(ourRef));
    }
  }
  return std::nullopt;
}

struct CheckFailure {
  std::string text;
  bool shown = false;  // already told in an alert
};

// The checks of line n; the failure, if any.
std::optional<CheckFailure> CheckLine(CList* lines, int32_t n,
                                      const StatementCommitSettings& settings,
                                      const std::string& bankCurrency, double& remainder,
                                      CommitReads& reads) {
  CStatementLine* line = LineAt(lines, n);
  if (!line) return std::nullopt;
  // A skipped line bypasses the remaining checks and leaves the remainder untouched. Its reconcile
  // mark is the only thing the check pass writes to the database.
  if (line->skip) {
    if (line->reconcile && line->HasExistingBankLine())
      MarkExistingBankLine(*line, settings.bankAccount);
    return std::nullopt;
  }
  // Lines an importer script adds to an open window never passed the load's period screen.
  if (line->date > gPeriods.REndDate(gPeriods.CurrentPeriod())) {
    Str255 text;
    GetIndStringFromResource(text, kImportErrorList, kAfterCurrentPeriodMessage);
    return CheckFailure{PToStd(text)};
  }
  if (line->allocation) {
    if (std::optional<std::string> used = UsedCreditNote(*line->allocation, reads.invoice)) {
      _SimpleAlert(used->c_str(), "", 2, nullptr, nullptr, nullptr, nullptr, 0);
      // The alert has just been shown, so the failure is flagged as told: the text still reaches
      // the outcome, but no coach tip repeats it.
      return CheckFailure{*used, true};
    }
    if (MultiCurrencyEnabled() && Currency(line->allocation->currency) != bankCurrency)
      return CheckFailure{kWrongCurrencyTip};
    return std::nullopt;
  }
  // The remainder lives in the caller, so lines must be checked in list order. A statement amount
  // of 100 split into 60 and 40 goes 100, 40, 0 and balances; 60 and 30 leaves 10 and is refused
  // at the group's last line.
  if (line->IsFirst()) remainder = line->AbsoluteAmount();
  remainder -= line->lineAmount;
  const std::string& refusal = reads.accounts.Refusal(line->account);
  if (!refusal.empty()) return CheckFailure{refusal};
  if (IsLastOfGroup(lines, n) && std::fabs(remainder) > kBalanceZero)
    return CheckFailure{kUnbalancedTip};
  return std::nullopt;
}

// A new transaction of the statement line with the fields every one of them carries.
void StartTransaction(CTransaction& trans, const CStatementLine& line, const std::string& type,
                      const StatementCommitSettings& settings, const std::string& bankCurrency) {
  trans.New();
  Str255 text;
  StdToP(type, text);
  trans.WType(text);
  // The gross is stored without a sign; whether money came in or went out is told by the
  // transaction type passed in.
  trans.WGross(line.AbsoluteAmount());
  trans.WDescription(line.memo);
  trans.WToFor(line.payee);
  trans.WTransDate(line.date);
  trans.WPeriod(int16_t(gPeriods.FindPeriod(line.date, true)));
  trans.WOurRef(line.reference);
  StdToP(settings.bankAccount, text);
  trans.WContra(text);
  StdToP(bankCurrency, text);
  trans.WCurrency(text);
  trans.WFlags(fTrans_BankStatementImport);
}

// Whether the allocated line would pay more than its invoices have outstanding, or pays
// nothing, or more than the statement amount.
bool WouldOverpay(const CStatementLine& line, Held<CTransaction>& invoice) {
  const auto& entries = line.allocation->Allocations();
  double total = 0;
  for (const tChqAllocation& entry : entries) {
    const double a = CTempChqInfo::AmountOf(entry);
    total += a;
    if (!invoice.Find(entry.invoice)) continue;  // the builder refuses it
    const double o = DollarRound(invoice->RGross() - invoice->RAmtPaid());
    // The comparison follows the sign of the allocation. Paying 120 on an invoice with 100
    // outstanding is too much, and so is taking -50 from a credit note with -40 left. Outstanding
    // amounts are rounded first so that stray fractions do not decide the result.
    if ((a > 0 && a > o) || (a < 0 && a < o)) return true;
  }
  return entries.empty() || std::fabs(total) < kBalanceZero ||
         total > line.AbsoluteAmount() + kBalanceZero;
}

class StatementCommit {
 public:
  StatementCommit(CList* lines, const StatementCommitSettings& settings, std::string bankCurrency,
                  CommitReads& reads)
      : lines(lines), settings(settings), bankCurrency(std::move(bankCurrency)), reads(reads) {}

  // The write passes; 0, or the line whose transaction could not be made with why.
  // The receipts are posted in one run; the currency delta check is made once, after all.
  int32_t Write(ProgressScope& progress, std::string& why) {
    StRunAccountSystems systems;
    StDeferredDeltaCheck deltas;
    // A failed pass returns its line number at once and leaves out the currency delta check, since
    // the caller then aborts everything written so far.
    if (int32_t failed = WriteGroups(progress, why)) return failed;
    if (int32_t failed = WriteAllocated(why)) return failed;
    deltas.Check();
    return 0;
  }

 private:
  int32_t WriteGroups(ProgressScope& progress, std::string& why) {
    Held<CTransaction> trans(kTransactionFile);
    CSelection* lineSelection = CSelection::New(kDetailFile, "");
    auto* details = new CSubFile;
    details->ISubFile(lineSelection, kDetailFile);
    int32_t failed = 0;
    bool reconciled = false;
    double tax = 0;
    try {
      for (int32_t n = 1; n <= lines->GetNumItems() && failed == 0; ++n) {
        progress.Step();
        // Recorded before the line is worked on, so that CommitTransactions can name the right
        // line when an exception escapes.
        current = n;
        CStatementLine* line = LineAt(lines, n);
        if (!line || line->skip || line->allocation) continue;
        const bool receipt = line->type == CStatementLine::kReceipt;
        // The group's first line creates the header and settles the flag and the reconcile state
        // for the whole group. Later lines only add details and tax to it, so trans, reconciled
        // and tax must survive from one turn of the loop to the next.
        if (line->IsFirst()) {
          StartTransaction(*trans, *line, receipt ? "CR" : "CP", settings, bankCurrency);
          const std::string account = PToStd(line->account);
          Str255 flag = {0};
          // A first line carrying the full statement amount has not been split. If it also sits on
          // a default account and no rule allocated it, nothing shows that anyone chose the
          // account, and the transaction gets the "?" flag.
          if (!line->autoAllocated &&
              std::fabs(line->lineAmount - line->AbsoluteAmount()) < kBalanceZero &&
              (account == settings.defaultReceiptAccount ||
               account == settings.defaultPaymentAccount))
            StdToP("?", flag);
          trans->WFlag(flag);
          reconciled = line->reconcile != 0;
          tax = 0;
        }
        Str255 taxCode = {0};
        reads.accounts.TaxCode(line->account, taxCode);
        const double rate = gTaxTab ? gTaxTab->GetTaxRate(taxCode, line->date) : 0;
        const double gross = line->lineAmount;
        // Statement amounts include tax, so the tax is taken out of the gross: 115 at a rate of
        // 0.15 gives 115 - 115 / 1.15 = 15, leaving 100 for the account. Without a tax table the
        // rate is 0 and the full amount goes to the account.
        const double lineTax = DollarRound(gross - gross / (1 + rate));
        tax += lineTax;
        AddSimpleLine(*details, line->account, receipt ? 0 : gross - lineTax,
                      receipt ? gross - lineTax : 0, lineTax, gross, taxCode, receipt ? kCR : kCP,
                      int16_t(trans->RPeriod()));
        if (!IsLastOfGroup(lines, n)) continue;
        trans->WGSTAmount(tax);
        bool refused = false;
        // The -1 is the same value MarkExistingBankLine writes, so new and matched bank lines
        // carry the same mark. It comes from the group's first line.
        TransAddSystemLines(*trans, *details, nullptr, reconciled ? -1 : 0, &refused);
        if (refused) {
          why = "The transaction's lines were refused.";
          // A nonzero value also ends the loop through its condition. The line reported is the
          // last of the group, because the transaction is completed there.
          failed = n;
        } else {
          WriteTransactionAndDetails(*trans, *details);
        }
        // The subfile is used again for the next group, whose transaction would otherwise receive
        // these lines as well.
        details->DisposeItems();
      }
    } catch (...) {
      // These objects are held by plain pointers, so they have to be released by hand before the
      // exception travels on to CommitTransactions, which aborts the database transaction.
      details->DisposeAll();
      lineSelection->Dispose();
      throw;
    }
    details->DisposeAll();
    lineSelection->Dispose();
    return failed;
  }

  // The receipts and payments are posted in one run, begun with the first, whose ledgers
  // and names are written once when it is finished after the last; a refusal takes it
  // back with the rest of the statement.
  int32_t WriteAllocated(std::string& why) {
    const bool multiCurrency = MultiCurrencyEnabled();
    std::optional<CReceiptRun> posting;
    int32_t last = 0;
    Held<CTransaction> trans(kTransactionFile);
    for (int32_t n = 1; n <= lines->GetNumItems(); ++n) {
      current = n;
      CStatementLine* line = LineAt(lines, n);
      if (!line || line->skip || !line->allocation) continue;
      const bool receipt = line->type == CStatementLine::kReceipt;
      // A receipt on a home-currency bank account skips this test and goes straight to the
      // builder. Supplier payments and anything on a foreign bank account are tested first.
      const bool over = (!receipt || !bankCurrency.empty()) && WouldOverpay(*line, reads.invoice);
      StartTransaction(*trans, *line, over ? (receipt ? "CR" : "CP") : (receipt ? "CRD" : "CPC"),
                       settings, bankCurrency);
      trans->WDebtorCreditor(line->name);
      if (over) {
        Str255 flag;
        StdToP("!!!!!", flag);
        trans->WFlag(flag);
        trans->WHold(true);
        // An overpaying line does not fail the commit: it is stored as a held, flagged transaction
        // without allocations, and the loop moves on. Writing comes before the note because the
        // note is attached by the record's sequence number.
        trans->Write();
        Str255 note;
        StdToP(kOverpaymentNote, note);
        MakeStickyNote(kTransactionFile, int32_t(trans.Selection()->SequenceNumber()), note, 0);
        continue;
      }
      CTempChqInfo& entry = *line->allocation;
      entry.overpaymentSlot = -1;
      // The entry takes its amount, name, reference and date from the statement line as it stands
      // now, so the builder works with the same values StartTransaction put in the transaction.
      entry.WGross(line->AbsoluteAmount());
      CopyPStringLL(line->name, entry.nameCode, sizeof entry.nameCode);
      CopyPStringLL(line->reference, entry.reference, sizeof entry.reference);
      entry.date = line->date;
      const tRecConfPB conf = Block(*line, trans->RPeriod());
      if (!posting) posting.emplace();
      // The receipt is handed over unwritten: one paying a single invoice is then stored once,
      // already posted.
      const uint32_t made =
          multiCurrency && !bankCurrency.empty()
              ? CreateInvoicePaymentDetailsMultiCurrency(*trans, entry, conf, receipt, *posting, &why)
              : CreateInvoicePaymentDetails(*trans, entry, conf, receipt, *posting, &why);
      // Zero is the builder's refusal. Its own reason is kept when it gave one, and the general
      // text fills in otherwise.
      if (made == 0) {
        if (why.empty()) why = "The receipt could not be recorded.";
        return n;
      }
      last = n;
    }
    // The run is empty when no allocated line reached the builder, for instance when they were all
    // stored as held overpayments, and there is then nothing to finish.
    if (posting && !posting->Finish()) {
      // The run's ledgers and names could not be written: no one receipt is to blame.
      why = "The receipts' ledgers and names could not be written.";
      return last;
    }
    return 0;
  }

  tRecConfPB Block(const CStatementLine& line, tPeriod period) const {
    tRecConfPB conf;
    StoreFieldText(settings.bankAccount, conf.bankAccount, sizeof conf.bankAccount);
    conf.period = period;
    conf.date = line.date;
    StoreFieldText(settings.writeOffAccount, conf.writeOffAccount, sizeof conf.writeOffAccount);
    StoreFieldText(settings.discountAccount, conf.discountAccount, sizeof conf.discountAccount);
    // The signed amount loses its fraction and is stored as unsigned 16 bits: 1234.56 becomes
    // 1234, while -5.7 becomes -5 and is held as 65531.
    conf.receiptCount = uint16_t(ClampedWholeAmount(line.amount));
    return conf;
  }

 public:
  int32_t current = 0;  // the line being written

 private:
  CList* lines;
  // The settings and the shared reads are references, so both must outlive this object;
  // CommitTransactions keeps them in its own scope.
  const StatementCommitSettings& settings;
  const std::string bankCurrency;
  CommitReads& reads;
};

void SaveNextStart(const StatementCommitSettings& settings) {
  // Zero leaves the account alone altogether: the import format is not saved on its own either.
  if (settings.nextStatementStart == 0) return;
  Str255 code, format;
  StdToP(settings.bankAccount, code);
  StdToP(settings.importFormat.substr(0, kImportFormatLength), format);
  Records().UpdateAccount(code, [&](CAccount& account) {
    account.SetStamp(kAccountLastStatementImport, settings.nextStatementStart);
    account.SetText(kAccountImportFormat, format);
  });
}

// The text is recorded for the caller even when no tip is wanted, which is how a reason already
// shown in an alert still reaches the outcome. A null outcome is allowed.
void Show(StatementCommitOutcome* outcome, const std::string& text, bool tip) {
  if (outcome) outcome->shown = text;
  if (tip && !text.empty()) DisplayCoachTipAsync(text, 0);
}

void DropLines(CList* lines) {
  lines->DisposeItems();
}

}  // namespace

std::string CreditNoteUsedText(const std::string& reference) {
  return "Credit note " + reference + " has been used already.";
}

int16_t ClampedWholeAmount(double amount) {
  // NaN is the one value unequal to itself and yields 0. The limits are tested before the cast
  // because converting an out-of-range double to an integer is undefined. The fraction is cut
  // toward zero, so 12.9 gives 12, -12.9 gives -12 and 40000 gives 32767.
  if (!(amount == amount)) return 0;
  const double whole = std::trunc(amount);
  if (whole >= 32767) return 32767;
  if (whole <= -32768) return -32768;
  return int16_t(whole);
}

bool StatementCommitRunning() {
  return gCommitRunning;
}

int16_t CommitTransactions(CList* lines, const StatementCommitSettings& settings,
                           StatementCommitOutcome* outcome) {
  // This test must come before the RunningScope: a scope made by the refused call would clear the
  // flag of the commit still running when it ended.
  if (gCommitRunning) return kCommitBusy;
  RunningScope running;
  const std::optional<std::string> bankCurrency = BankCurrency(settings.bankAccount);
  if (!bankCurrency) {
    Show(outcome, kBankGoneTip, true);
    return kCommitBankGone;
  }
  // A null list counts as empty, and both return 0 before any database transaction is opened.
  const int32_t count = lines ? lines->GetNumItems() : 0;
  if (count == 0) return 0;
  // Error flags from an earlier refused attempt are cleared, so that at most the line refused this
  // time is marked.
  for (int32_t n = 1; n <= count; ++n)
    if (CStatementLine* line = LineAt(lines, n)) line->error = 0;

  StAbortableTransaction operation(kStatementCommitTransaction);
  {
    CSelection* all = CSelection::New(kTransactionFile, "");
    all->AllRecords();
    if (outcome) outcome->transactionsBefore = all->RecordsInSelection();
    all->Dispose();
  }
  int32_t at = 0;
  auto takeBack = [&] {
    // An exception can arrive when the transaction is no longer open, so that is checked before
    // aborting. A failed abort can only be logged.
    if (operation.IsOpen() && !operation.Abort())
      ConsoleOutput("[ERROR] statement commit: a change could not be put back");
  };
  // Refusals from the checks, the write passes and the exception handlers all end here, so the
  // line's error flag, the text shown and the returned number agree.
  auto refuse = [&](int32_t n, const std::string& text, bool tip) {
    if (CStatementLine* line = LineAt(lines, n)) line->error = 1;
    Show(outcome, text, tip);
    return int16_t(n);
  };
  try {
    double remainder = 0;
    CommitReads reads;
    for (at = 1; at <= count; ++at) {
      std::optional<CheckFailure> failure =
          CheckLine(lines, at, settings, *bankCurrency, remainder, reads);
      if (!failure) continue;
      // The marks made before the failing line stand.
      operation.Commit();
      return refuse(at, failure->text, !failure->shown);
    }
    at = 0;
    StatementCommit commit(lines, settings, *bankCurrency, reads);
    ProgressScope progress(kProgressMessage, count, false);
    std::string why;
    int32_t failed = 0;
    // The commit object is out of reach of the outer handlers, so the line it was writing is
    // copied out here before the exception goes on.
    try {
      failed = commit.Write(progress, why);
    } catch (...) {
      at = commit.current;
      throw;
    }
    if (failed) {
      takeBack();
      return refuse(failed, why, true);
    }
    // Saved while the transaction is still open, so the next start date stands or falls with the
    // transactions it follows from.
    SaveNextStart(settings);
    operation.Commit();
  } catch (const std::exception& failure) {
    takeBack();
    return refuse(at > 0 ? at : 1, failure.what(), true);
  } catch (...) {
    takeBack();
    return refuse(at > 0 ? at : 1, "The statement could not be imported.", true);
  }
  // Disposing comes after the database commit, so a refused statement keeps its lines for another
  // try. Pointers to the lines held elsewhere are invalid from here on.
  DropLines(lines);
  return 0;
}

// Applies the same credit note test as the commit's check pass, through a record object of its
// own, so it can be called without a commit running.
bool VerifyReceivable(const CTempChqInfo& entry) {
  Held<CTransaction> invoice(kTransactionFile);
  std::optional<std::string> used = UsedCreditNote(entry, invoice);
  if (used) _SimpleAlert(used->c_str(), "", 2, nullptr, nullptr, nullptr, nullptr, 0);
  return !used;
}

void GetBankRecString(CTransaction& transaction, StringPtr out) {
  std::string text;
  const int32_t sequence =
      transaction.Selection() ? int32_t(transaction.Selection()->SequenceNumber()) : 0;
  CSelection* selection = CSelection::New(kDetailFile, "");
  selection->Search(kSearchNew, CDetail::kParentSeq, kRelEqual, sequence);
  auto* line = new CDetail;
  line->IRecord(selection);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    line->Read();
    if (line->ReadError() != 0) continue;
    Str255 dept, code;
    line->RDept(dept);
    if (dept[0] != 0) continue;
    line->RAccount(code);
    // These defaults stand when the account cannot be read; the system is then not BK and the line
    // is left out.
    uint16_t system = 0;
    bool holding = false, reconcileOff = false;
    Records().ReadAccount(code, [&](CAccount& account) {
      system = account.RSystem();
      holding = account.TestFlags(kHoldingAccountFlag);
      reconcileOff = account.TestFlags(kReconcileOffFlag);
    });
    if (system != TwoLetterCode("BK")) continue;
    text += PToStd(code);
    // The order decides which state is shown: a holding account is named as such even when
    // reconciling is also off, and ReconSeq counts only when neither flag is set.
    if (holding) {
      text += " holding account";
    } else if (reconcileOff) {
      text += " reconcile off";
    } else if (line->RReconSeq() == 0) {
      text += " not reconciled";
    } else {
      Held<CBankRecInfo> statement(kBankRecsFile);
      // A ReconSeq for which no statement record is found is shown as page 0.
      const int16_t page = statement.Find(line->RReconSeq()) ? statement->RStatement() : 0;
      char number[32];
      std::snprintf(number, sizeof number, " statement page %d", int(page));
      text += number;
    }
    text += "\r";
  }
  line->Dispose();
  selection->Dispose();
  // A Pascal string holds at most 255 characters, so a transaction with many bank lines has its
  // text cut there, possibly in the middle of a line.
  StdToP(text.substr(0, 255), out);
}
