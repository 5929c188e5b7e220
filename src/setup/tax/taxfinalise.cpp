// Finalising a tax cycle: the transactions and payment allocations the report counted are
// stamped with the cycle, the cycle is logged, each code's figures go into the tax rate
// records, a journal may move the cycle's tax into the holding account, and the cycle moves
// on. All of it is one abortable database transaction: a refusal anywhere takes it all
// back (the reference number of the journal with it), so a crash or a failure never leaves
// half a finalise.
#include <cmath>
#include <stdexcept>

#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxtable.h"
#include "model/records/recordqueries.h"
#include "model/records/subfile.h"
#include "model/transactions/detail.h"
#include "model/transactions/payments.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/checks/doclog.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "setup/tax/gsttab.h"
#include "setup/tax/taxrecords.h"
#include "setup/tax/taxreturn.h"

namespace {

constexpr tDBTransaction kTransFinaliseTax = 26;
constexpr uint32_t kHoldingAccountAt = 268;  // section 6
constexpr uint32_t kSecondHoldingAccountAt = 1358;

// Thrown to take the finalise back with a text for the user.
struct FinaliseRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string TypeOf(const CTransaction& t) {
  // A failed load and a failed lock throw alike. In a finalise the exception ends in the abort, so
  // stamps already written for earlier transactions go too.
  Str255 type;
  t.RType(type);
  return PToStd(type);
}

// Reads the transaction with a lock; a lock or read that fails refuses the finalise.
void LoadLocked(TaxTransReader& t, uint32_t seq) {
  // A failed load and a failed lock throw alike. In a finalise the exception ends in the abort, so
  // stamps already written for earlier transactions go too.
  if (!t.Load(seq) || !t->TryReadWithLock())
    throw FinaliseRefused("Another user has one or more of the transactions locked for writing.");
}

// The record must have been read through LoadLocked first, since it is changed and written back
// here.
void StampTransaction(TaxTransReader& t, int16_t stamp) {
  t->WGSTCycle(stamp);
  t->Write();
}

// The link is a copy, so the caller's own list keeps its old cycle number. Code that needs the new
// stamps reads the links again.
void StampPayment(tPaymentLink link, int16_t n) {
  link.gstCycle = n;
  if (!TaxStampPayment(link)) throw FinaliseRefused("A payment allocation could not be stamped.");
}

double SumOf(const std::vector<tPaymentLink>& links) {
  double sum = 0;
  for (const tPaymentLink& l : links) sum += l.amount;
  return sum;
}

// True for an empty list as well, so the callers also compare the sum with the gross: an unpaid
// invoice of 110 has a sum of 0 and stays unstamped. A negative stamp counts as stamped.
bool AllStamped(const std::vector<tPaymentLink>& links) {
  for (const tPaymentLink& l : links)
    if (l.gstCycle == 0) return false;
  return true;
}

// The holding account setting as an account-department code ("code-" for a plain one).
std::string HoldingAccount(uint32_t at) {
  Str255 code;
  gGlobals.Text(6, tGlobalText{uint16_t(at), 14}, code);
  std::string text = PToStd(code);
  // A plain "2300" becomes "2300-", while "2300-10" stays as it is. An unset account stays empty,
  // which is what the check for a missing holding account relies on.
  if (!text.empty() && text.find('-') == std::string::npos) text += '-';
  return text;
}

class JournalWriter {
 public:
  JournalWriter(tPeriod period) : period(period) {}
  void Line(const std::string& account, double debit, double credit, const std::string& text) {
    // A negative amount goes in the other column.
    if (debit < 0 || credit < 0) {
      // The two amounts change places with their signs turned: a debit of -50 with no credit
      // becomes a credit of 50. EntryLines passes zero in one of the two columns, so nothing is
      // lost in the swap.
      const double d = debit;
      debit = -credit;
      credit = -d;
      if (debit < 0) debit = 0;
      if (credit < 0) credit = 0;
    }
    lines.push_back({account, debit, credit, text});
  }
  // Writes the journal with its lines; its sequence number.
  uint32_t Write(ConstStringPtr ref, tDate date, double gross, const std::string& description,
                 int16_t n) {
    CSelection* selection = CSelection::New(kTransactionFile, "");
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    trans->New();
    Str255 text;
    CopyCtoPstr("JN", text, 255);
    trans->WType(text);
    trans->WOurRef(ref);
    trans->WTransDate(date);
    trans->WDueDate(date);
    trans->WGross(gross);
    trans->WPeriod(int16_t(period));
    CopyCtoPstr(description.c_str(), text, 255);
    trans->WDescription(text);
    // The journal carries the number of the cycle being closed, like the transactions that were
    // stamped for it.
    trans->WGSTCycle(n);
    CSelection* lineSelection = CSelection::New(kDetailFile, "");
    auto* subfile = new CSubFile;
    subfile->ISubFile(lineSelection, kDetailFile);
    Str255 none = {0};
    for (const Pending& l : lines) {
      Str255 account;
      CopyCtoPstr(l.account.c_str(), account, 255);
      // One of the two columns is zero after Line, so their sum is the plain amount of the line.
      CDetail* line = AddSimpleLine(*subfile, account, l.debit, l.credit, 0, l.debit + l.credit,
                                    none, kJN, int16_t(period));
      CopyCtoPstr(l.text.c_str(), text, 255);
      line->WDescription(text);
    }
    uint32_t sequence = 0;
    try {
      sequence = WriteTransactionAndDetails(*trans, *subfile);
    } catch (...) {
      // The records and selections made here are released on failure too, and the exception goes
      // on so that the finalise is aborted.
      subfile->DisposeAll();
      lineSelection->Dispose();
      trans->Dispose();
      selection->Dispose();
      throw;
    }
    subfile->DisposeAll();
    lineSelection->Dispose();
    trans->Dispose();
    selection->Dispose();
    return sequence;
  }
  bool Empty() const { return lines.empty(); }

 private:
  struct Pending {
    std::string account;
    double debit, credit;
    std::string text;
  };
  tPeriod period;
  std::vector<Pending> lines;
};

std::string P(ConstStringPtr p) { return PToStd(p); }

// The journal lines of one table entry's side.
void EntryLines(JournalWriter& journal, const CGSTTabEntry& e, int16_t side,
                const std::string& control, const std::string& holding,
                const std::string& secondHolding) {
  const bool received = side == kTaxReceived;
  const double primary = received ? e.receivedPrimary : e.paidPrimary;
  const double secondary = received ? e.receivedSecondary : e.paidSecondary;
  const int32_t count = received ? e.receivedCount : e.paidCount;
  Str255 code;
  CopyCtoPstr(e.key.c_str(), code, 255);
  // True both for a secondary tax itself and for a code that has one. Such a code may carry only a
  // secondary amount, so a zero primary amount doesn't end the work for it.
  const bool secondaryGST = gTaxTab->IsSecondaryGST(code) || gTaxTab->HasSecondaryGST(code) != nullptr;
  if (count == 0 || (std::fabs(primary) < 0.0001 && !secondaryGST)) return;
  const std::string taxName = P(gTaxName);
  const char* way = received ? "pay" : "claim";
  // A code with a secondary tax gets here without primary tax: a pair of empty lines moves
  // nothing.
  if (std::fabs(primary) >= 0.0001) {
    // Each pair balances. Received tax of 100 is debited to the control account and credited to
    // the holding account as tax to pay; paid tax of 40 goes the other way round, as tax to claim.
    journal.Line(control, received ? primary : 0, received ? 0 : primary, "Tax Code: " + e.key);
    journal.Line(holding, received ? 0 : primary, received ? primary : 0,
                 taxName + " to " + way + " [Rate " + e.key + "]");
  }
  const bool twoTier = gDocCountrySettings != nullptr && gDocCountrySettings->twoTierTax;
  if (!twoTier || std::fabs(secondary) < 0.0001) return;
  // A WET component is looked for first, and only without one is the secondary GST used. The rate
  // found here supplies both the account and the name of the lines below.
  CTaxRate* second = gTaxTab->HasWET(code);
  std::string label;
  if (second != nullptr) {
    Str255 name;
    second->RName(name);
    label = "Tax Code: " + e.key + " (" + P(name) + " component)";
  } else if (secondaryGST) {
    second = gTaxTab->HasSecondaryGST(code);
    // No separate secondary rate means the code is itself the secondary tax, so its own record is
    // used.
    if (second == nullptr) second = gTaxTab->GetTaxRateRec(code);
    if (second == nullptr) return;
    Str255 name;
    second->RName(name);
    label = gTaxTab->HasSecondaryGST(code) ? "Tax Code: " + e.key + " (" + P(name) + " component)"
                                           : "Tax Code: " + e.key + " (" + P(name) + ")";
  } else {
    return;
  }
  Str255 account, name;
  if (received)
    second->RAccountIn(account);
  else
    second->RAccountEx(account);
  second->RName(name);
  // The secondary amount moves out of the component's own account into the second holding account,
  // again as a balanced pair.
  journal.Line(P(account), received ? secondary : 0, received ? 0 : secondary, label);
  journal.Line(secondHolding, received ? 0 : secondary, received ? secondary : 0,
               P(name) + " to " + way + " [Rate " + e.key + "]");
}

// Releases the locks of the candidates and the Payments table on every road.
class FinaliseLocks {
 public:
  FinaliseLocks() : candidates(CSelection::New(kTransactionFile, "")),
                    payments(CSelection::New(kPaymentsFile, "")) {}
  ~FinaliseLocks() {
    // Only what was really locked is unlocked. The object is made before the database transaction
    // begins, so the locks last until that has been committed or aborted.
    if (paymentsLocked) payments->Unlock();
    if (candidatesLocked) candidates->Unlock();
    payments->Dispose();
    candidates->Dispose();
  }
  // A copy would unlock and dispose the same selections a second time.
  FinaliseLocks(const FinaliseLocks&) = delete;
  FinaliseLocks& operator=(const FinaliseLocks&) = delete;
  CSelection* candidates;
  CSelection* payments;
  bool candidatesLocked = false, paymentsLocked = false;
};

}  // namespace

void GSTStampSelection(const std::vector<uint32_t>& transactions, int16_t mode, int16_t n) {
  TaxTransReader t;
  for (uint32_t seq : transactions) {
    // Locked before the gross and the links are read, so that the decision and the stamp rest on
    // the same state of the record.
    LoadLocked(t, seq);
    bool stamp = false;
    const double gross = t->RGross();
    switch (mode) {
      case kStampPaymentsCash: {
        std::vector<tPaymentLink> links = TaxPaymentsByCash(int32_t(seq));
        bool anyNegative = false;
        double sum = 0;
        for (tPaymentLink& l : links) {
          // A link with a negative invoice number is neither stamped nor summed, and its presence
          // alone keeps the transaction unstamped.
          if (l.invoice < 0) {
            anyNegative = true;
            continue;
          }
          if (l.gstCycle == 0) StampPayment(l, n);
          // Links stamped in an earlier cycle count towards the sum as well, so a receipt
          // allocated over several cycles is stamped once its whole gross is covered.
          sum += l.amount;
        }
        // A receipt of 110 with links of 60 and 50 is stamped; with the 60 alone it is not. One
        // without links is stamped at once. The tolerance absorbs rounding in sums of doubles.
        stamp = links.empty() || (!anyNegative && std::fabs(sum - gross) < 0.0001);
        break;
      }
      case kStampPaymentsInvoices: {
        std::vector<tPaymentLink> links = TaxPaymentsByInvoice(int32_t(seq));
        // The links are read afresh, so stamps written for the cash transactions just before are
        // seen. The invoice is stamped only when it is fully paid and each payment has been
        // counted.
        stamp = AllStamped(links) && std::fabs(SumOf(links) - gross) < 0.0001;
        break;
      }
      case kStampInvoiceInvoices:
        for (const tPaymentLink& l : TaxPaymentsByInvoice(int32_t(seq)))
          if (l.gstCycle == 0) StampPayment(l, n);
        // Cycle 3 is stored as -3 on an invoice reported on the invoice basis. The write is done
        // here, so the common stamping below is skipped.
        StampTransaction(t, int16_t(-n));
        continue;
      case kStampInvoiceCash: {
        std::vector<tPaymentLink> links = TaxPaymentsByCash(int32_t(seq));
        stamp = AllStamped(links) && std::fabs(SumOf(links) - gross) < 0.0001;
        break;
      }
      default:
        break;
    }
    if (stamp)
      StampTransaction(t, n);
    else
      t.Selection()->UnlockCurrentRecord();
  }
}

bool Internal_FinaliseGST(const tGSTCandidates& candidates, bool journal, int16_t cycle,
                          double taxToPay, const CGSTTab& table) {
  const char* title = "Can't finalise now";
  tGSTCycle c = ReadGSTCycle();
  tPeriod period = 0;
  const std::string holding = HoldingAccount(kHoldingAccountAt);
  const std::string secondHolding = HoldingAccount(kSecondHoldingAccountAt);
  if (journal) {
    // Refused before anything is written: posting would refuse the journal anyway.
    const tPeriod current = gPeriods.CurrentPeriod();
    period = gPeriods.FindPeriod(c.end, true);
    // A cycle that ends on 30 June is refused while the current period ends on 31 May, even if a
    // later period holds the date.
    if (current == 0 || period <= 0 || c.end > gPeriods.REndDate(current)) {
      SimpleAlert(title, "The end of this tax cycle is in no open period, so its journal cannot be made.", 2);
      return false;
    }
    if (holding.empty()) {
      SimpleAlert(title, "No holding account is set for the journal.", 2);
      return false;
    }
  }

  FinaliseLocks locks;
  TaxRecordIndex index;
  // The stamps keep the cached Payments records as written; an abort reads nothing back
  // from it, as it ends with the finalise.
  TaxReadCache payments{TaxReadCache::PaymentsOnly{}};
  {
    TaxTransReader t;
    for (uint32_t seq : candidates)
      if (t.Load(seq)) locks.candidates->AddToSelection(t.Selection()->RecordNumber());
  }
  // The result is kept in the flag as it is tested, because the destructor of FinaliseLocks
  // unlocks by it.
  if (!(locks.candidatesLocked = locks.candidates->TryLock())) {
    LockFailedAlert(title, "Another user has one or more of the transactions locked for writing.");
    return false;
  }
  // All payment records are locked, not just some: which links get stamped is found out only
  // during the stamping.
  locks.payments->AllRecords();
  if (!(locks.paymentsLocked = locks.payments->TryLock())) {
    LockFailedAlert(title, "Another user has one or more of the records locked for writing.");
    return false;
  }

  // The refusals above return before this point and need no abort. From here on a failure has to
  // throw, so that it reaches the abort below.
  const CSession::tAbortMark mark = CSession::SessionBeginAbortableTransaction(kTransFinaliseTax);
  std::string refusal;
  bool changedCycle = false;
  try {
    void* token = GetSharedGlobals("gst", 1);
    // Read again once the shared globals are held, as another user may have finalised since the
    // report was made. A number other than the report's stops the run.
    c = ReadGSTCycle();
    if (c.number != cycle) {
      changedCycle = true;
      throw FinaliseRefused("");
    }
    // A cycle number of 0 counts as 1, so the first finalise stamps with 1 and moves on to cycle
    // 2.
    const int16_t n = c.number == 0 ? 1 : c.number;

    // The candidates by side and kind.
    std::vector<uint32_t> cash[3], cashPayingNone[3], invoices[3], allocated[3], journals;
    {
      TaxTransReader t;
      for (uint32_t seq : candidates) {
        if (!t.Load(seq)) continue;
        const std::string type = TypeOf(*t.Get());
        for (int16_t side : {kTaxReceived, kTaxPaid}) {
          const bool received = side == kTaxReceived;
          // A search from position 0 that gives 0 is a prefix test. The groups overlap on purpose:
          // a "CRD" transaction is in both the cash and the allocated group, and also in the one
          // paying nothing if it has no links.
          if (type.rfind(received ? "CR" : "CP", 0) == 0) {
            cash[side].push_back(seq);
            if (TaxPaymentsByCash(int32_t(seq)).empty()) cashPayingNone[side].push_back(seq);
            if (type.rfind(received ? "CRD" : "CPC", 0) == 0) allocated[side].push_back(seq);
          }
          if (type.rfind(received ? "DI" : "CI", 0) == 0) invoices[side].push_back(seq);
        }
        if (type.rfind("JN", 0) == 0) journals.push_back(seq);
      }
    }
    for (int16_t side : {kTaxReceived, kTaxPaid}) {
      const bool invoiceBasis = side == kTaxReceived ? c.incomeInvoiceBasis : c.expensesInvoiceBasis;
      if (invoiceBasis) {
        TaxTransReader t;
        // Cash that pays no invoice has no links to follow, so it is stamped outright even on the
        // invoice basis.
        for (uint32_t seq : cashPayingNone[side]) {
          LoadLocked(t, seq);
          StampTransaction(t, n);
        }
        // Invoices come before the allocated cash: they stamp the links, and the cash is stamped
        // only if all its links are.
        GSTStampSelection(invoices[side], kStampInvoiceInvoices, n);
        GSTStampSelection(allocated[side], kStampInvoiceCash, n);
      } else {
        // On the cash basis the order is reversed, because here the cash transactions stamp the
        // links that the invoices then test.
        GSTStampSelection(cash[side], kStampPaymentsCash, n);
        GSTStampSelection(invoices[side], kStampPaymentsInvoices, n);
      }
    }
    {
      TaxTransReader t;
      // Journals have no side and no allocations to wait for, so they are stamped whatever the
      // basis.
      for (uint32_t seq : journals) {
        LoadLocked(t, seq);
        StampTransaction(t, n);
      }
    }

    tGSTLogValues logged{n, c.incomeInvoiceBasis, c.expensesInvoiceBasis, c.months, c.end};
    std::string info1, info2, info3;
    EncodeGSTLogRecord(logged, info1, info2, info3);
    Str255 p1, p2, p3;
    CopyCtoPstr(info1.c_str(), p1, 255);
    CopyCtoPstr(info2.c_str(), p2, 255);
    CopyCtoPstr(info3.c_str(), p3, 255);
    gLog->Log(MakeFourCC("gstf"), p1, p2, p3);

    JournalWriter writer(period);
    // Cleared before the loop records the new figures; done later, it would wipe them.
    gTaxTab->ClearPaidAndReceived();
    Str255 star;
    CopyCtoPstr("*", star, 255);
    // The "*" record gets n as its third value where the codes below get n + 1, so the two calls
    // are not interchangeable.
    gTaxTab->StoreReportCycle(star, int16_t(n + 1), n, c.end);
    for (int16_t side : {kTaxReceived, kTaxPaid}) {
      // The table is walked once per side, so the journal has all its received lines before the
      // paid ones. The account fetched for the side is the control account of its lines.
      for (const CGSTTabEntry& e : table.Entries()) {
        if (e.key.empty()) continue;
        Str255 code, account;
        CopyCtoPstr(e.key.c_str(), code, 255);
        if (side == kTaxReceived) {
          gTaxTab->GetTaxRecAccount(code, account);
          gTaxTab->RecordReceivedAmount(code, e.receivedPrimary, e.receivedNet, e.receivedSecondary);
        } else {
          gTaxTab->GetTaxPaidAccount(code, account);
          gTaxTab->RecordPaidAmount(code, e.paidPrimary, e.paidNet, e.paidSecondary);
        }
        gTaxTab->StoreReportCycle(code, int16_t(n + 1), int16_t(n + 1), c.end);
        if (journal) EntryLines(writer, e, side, P(account), holding, secondHolding);
      }
    }

    uint32_t journalSeq = 0;
    if (journal) {
      Str255 ref = {0};
      NumberService::GetNextReferenceNumberAndIncrement(kJN, ref, nullptr);
      const std::string description = P(gTaxName) + " for " + std::to_string(c.months) +
                                      " Mths; Cycle " + std::to_string(n);
      // The journal is dated at the end of the cycle, inside the period found above. Its
      // description reads like "GST for 3 Mths; Cycle 7" for a tax name of GST.
      journalSeq = writer.Write(ref, c.end, taxToPay, description, n);
    }
    gTaxTab->MarkChanged();
    gTaxTab->WriteTaxRates();

    if (journalSeq != 0) {
      CSelection* posted = CSelection::New(kTransactionFile, "");
      TaxTransReader t;
      // The writer returns a sequence number but the selection takes record numbers, so the
      // journal is loaded to translate one into the other.
      t.Load(journalSeq);
      posted->ClearSelection();
      posted->AddToSelection(t.Selection()->RecordNumber());
      const bool ok = PostTransactions(posted, 0, -1);
      posted->Dispose();
      if (!ok) {
        const auto& messages = LastPostingMessages();
        // A journal that can't be posted undoes the whole finalise, stamps included. The first
        // posting message is used as the reason if it has any text.
        throw FinaliseRefused(messages.empty() || messages.front().text.empty()
                                  ? "The tax journal could not be posted."
                                  : messages.front().text);
      }
    }
    // Posting may have moved the cycle; the finalise sets it.
    c.number = int16_t(n + 1);
    const bool nepal = gCountryCode == kCountryNepal;
    // Worked out from the end date read at the start of the transaction, so a change made by
    // posting has no effect on it.
    c.end = NextGSTCycleEnd(c.end, c.months, nepal);
    WriteGSTCycle(c);
    PutSharedGlobals(token);
    CSession::SessionEndTransaction(mark);
    return true;
  } catch (const FinaliseRefused& e) {
    refusal = e.what();
  } catch (const std::exception& e) {
    refusal = e.what();
  } catch (...) {
    refusal = "The tax cycle could not be finalised.";
  }
  // The alerts come after the abort, so no database transaction stays open while the user reads
  // them.
  CSession::SessionAbortTransaction(mark);
  // The abort restores the database but not memory, where the tax table was already cleared and
  // refilled. The globals and the tax table are therefore reloaded.
  gGlobals.SectionsToModel();
  if (gTaxTab != nullptr) gTaxTab->ReadTaxRates();
  if (changedCycle) {
    SimpleAlert("Somebody else finalised this GST cycle already",
                "The GST cycle has changed since you started generating this GST report. The GST "
                "cycle can't be finalised twice.", 2);
  } else {
    ConsoleOutput("[ERROR] the tax cycle was not finalised: %s", refusal.c_str());
    SimpleAlert("The tax cycle was not finalised", refusal.empty() ? "The tax cycle could not be finalised." : refusal.c_str(), 2);
  }
  return false;
}
