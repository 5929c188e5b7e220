// The cash-basis view of the ledgers, derived in temporary ledgers: an invoice's lines are
// pseudo-posted with a factor, -1 to take an invoice out, a paid share to put it back in
// the period of the receipt or payment that paid it. A partial share's rounding goes to
// the receivables or payables ledger among the lines, so each pseudo-posting balances.
#include "posting/engine/cashbasis.h"

#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "model/transactions/detail.h"
#include "model/ledgers/ledger.h"
#include "model/transactions/payments.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"
#include "posting/engine/posting.h"
#include "posting/engine/unposted.h"
#include "schema/keyedtables.h"
#include "schema/schema.h"

namespace {

constexpr double kCashTolerance = 0.0001;
constexpr int32_t kCashSequenceField = 1;

struct DisposeCashBasis {
  void operator()(CObject* object) const { object->Dispose(); }
};
template <class T>
using OwnedCashBasis = std::unique_ptr<T, DisposeCashBasis>;

bool NearZero(double amount) {
  return std::fabs(amount) < kCashTolerance;
}

// Ends a build that cannot be made; the user is asked whether to go on without it.
struct CashBasisStop {
  std::string question;
};

// A transaction read by its sequence number.
class TransactionReader {
 public:
  TransactionReader() : selection(CSelection::New(kTransactionFile, "")), trans(new CTransaction) {
    trans->IRecord(selection.get());
  }
  // False when there is no such transaction or it cannot be read.
  bool Read(int32_t sequence) {
    if (sequence <= 0) return false;
    selection->Search(kSearchNew, kCashSequenceField, kRelEqual, sequence);
    if (selection->RecordsInSelection() != 1) return false;
    selection->FirstRecord();
    trans->Read();
    return trans->ReadError() == 0;
  }
  CTransaction& operator*() { return *trans; }
  CTransaction* operator->() { return trans.get(); }

 private:
  OwnedCashBasis<CSelection> selection;
  OwnedCashBasis<CTransaction> trans;
};

std::string OurRef(CTransaction& trans) {
  Str255 p;
  return PToStd(trans.ROurRef(p));
}

// Transactions of the types (patterns; each widens the search) narrowed to the periods
// (relation to p0) and, when given, to the status pattern.
OwnedCashBasis<CSelection> SelectTransactions(std::initializer_list<const char*> types, tRelop relation,
                                     tPeriod p0, const char* status) {
  OwnedCashBasis<CSelection> selection(CSelection::New(kTransactionFile, ""));
  Str255 pattern;
  int16_t mode = kSearchNew;
  for (const char* type : types) {
    CopyCtoPstr(type, pattern, 255);
    selection->Search(mode, kTransType, kRelEqual, pattern);
    mode = kSearchExtend;
  }
  selection->Search(kSearchNarrow, kTransPeriod, relation, int(p0));
  if (status) {
    CopyCtoPstr(status, pattern, 255);
    selection->Search(kSearchNarrow, kTransStatus, kRelEqual, pattern);
  }
  return selection;
}

// The working objects every pseudo-posting of one build shares.
class CashBasisBuild {
 public:
  CashBasisBuild()
      : ledgerSelection(CSelection::New(kLedgerFile, "")),
        ledger(new CLedger),
        plTable(NewPLTable()) {
    ledger->IRecord(ledgerSelection.get());
  }

  // Each invoice of the selection taken out in its own period.
  void ReverseInvoices(CSelection* invoices) {
    ForEach(invoices, [&](CTransaction& invoice, uint32_t sequence) {
      PostDetails(sequence, 0, -1, OurRef(invoice));
    });
  }

  // Each invoice of the selection less what of it was unpaid at the end of asOf.
  void UnpostUnpaidInvoices(CSelection* invoices, tPeriod asOf) {
    ForEach(invoices, [&](CTransaction& invoice, uint32_t sequence) {
      const tPeriod period = invoice.RPeriod();
      const int32_t flags = invoice.RFlags();
      Str255 type;
      invoice.RType(type);
      const std::string fullType = PToStd(type);
      double u = 0;
      if (period <= asOf) {
        u = invoice.RGross() - invoice.RAmtPaid();
        // A completed invoice counts as settled whatever it still shows.
        if (!NearZero(u) && (fullType == "CIC" || fullType == "DIC")) u = 0;
      }
      const std::vector<tPaymentLink> links = PaymentsByInvoice(int32_t(sequence));
      if (links.empty() && !NearZero(invoice.RAmtPaid())) return;
      for (const tPaymentLink& link : links) {
        const double g = link.amount;
        if (link.cash < 0) {
          // Settled without cash: counts once the other invoice of the pair exists.
          if (GetOtherInvoicePeriod(link.cash, link.invoice, link.date) > asOf && period <= asOf)
            u += (flags & (fTrans_Cancelled | fTrans_Cancellation)) ? -g : g;
          continue;
        }
        const tPeriod paid = GetPaymentPeriod(link.cash, link.date);
        if (!(paid <= asOf || period <= asOf) || !other.Read(link.cash)) continue;
        const int32_t otherFlags = other->RFlags();
        if (period > asOf) {
          if (paid <= asOf && !(otherFlags & (fTrans_WriteOffDummy | fTrans_ContraDummy))) u -= g;
        } else if (paid > asOf) {
          if (otherFlags & fTrans_WriteOffDummy) {
            u -= WrittenOffAfter(link.cash, int32_t(sequence), asOf);
          } else if (otherFlags & fTrans_ContraDummy) {
            if (GetOtherInvoicePeriod(link.cash, int32_t(sequence), link.date) > asOf) u += g;
          } else {
            u += g;
          }
        }
      }
      if (NearZero(u)) return;
      const double gross = invoice.RGross();
      const double f = NearZero(gross) ? 0 : u / gross;
      PostDetails(sequence, period, -f, OurRef(invoice));
    });
  }

  // For each receipt or payment of the selection, the share of each invoice it paid, in
  // its period. A refund pays no invoice of its own.
  void PostThroughPayments(CSelection* payments) {
    ForEach(payments, [&](CTransaction& payment, uint32_t sequence) {
      if (payment.RFlags() & (fTrans_CreditorReimburse | fTrans_DebtorReimburse)) return;
      const tPeriod period = payment.RPeriod();
      for (const tPaymentLink& link : PaymentsByCash(int32_t(sequence))) {
        if (link.invoice <= 0) continue;
        if (!other.Read(link.invoice)) {
          ConsoleOutput("[ERROR] cash basis: invoice %d of a payment not found", int(link.invoice));
          continue;
        }
        const double gross = other->RGross();
        const double f = NearZero(gross) ? 1 : link.amount / gross;
        PostDetails(uint32_t(link.invoice), period, f, OurRef(*other));
      }
    });
  }

 private:
  template <class Visit>
  void ForEach(CSelection* transactions, Visit visit) {
    OwnedCashBasis<CTransaction> trans(new CTransaction);
    trans->IRecord(transactions);
    for (transactions->FirstRecord(); !transactions->EndSelection(); transactions->NextRecord()) {
      trans->Read();
      if (trans->ReadError() == 0) visit(*trans, transactions->SequenceNumber());
    }
  }

  // The Gross of the transaction a write-off settled against the invoice, when it is
  // after asOf; else 0.
  double WrittenOffAfter(int32_t writeOff, int32_t invoice, tPeriod asOf) {
    for (const tPaymentLink& link : PaymentsByCash(writeOff)) {
      if (link.invoice == invoice) continue;
      TransactionReader named;
      if (named.Read(link.invoice) && named->RPeriod() > asOf) return named->RGross();
      return 0;
    }
    return 0;
  }

  // Posts the transaction's lines with the factor into the temporary ledgers, in the
  // period (0: each line's own). Periods before the oldest balance slot go into it.
  void PostDetails(uint32_t transaction, tPeriod period, double factor, const std::string& ourRef) {
    gPostingTotal = 0;
    gARAPControlKey.clear();
    const tPeriod oldest = gPeriods.BalIndexToPer(0);
    auto inSlots = [&](tPeriod p) { return gPeriods.PerToBalIndex(p) < 0 ? oldest : p; };
    if (period != 0) period = inSlots(period);
    OwnedCashBasis<CSelection> lines(CSelection::New(kDetailFile, ""));
    lines->Search(kSearchNew, CDetail::kParentSeq, kRelEqual, int32_t(transaction));
    OwnedCashBasis<CDetail> line(new CDetail);
    line->IRecord(lines.get());
    for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) {
      line->Read();
      if (line->ReadError() != 0) continue;
      PseudoPostLine(*line, period != 0 ? period : inSlots(line->RPeriod()), factor,
                     ledgerSelection.get(), ledger.get(), plTable.get());
      if (gWatch) gWatch->Waiting();
    }
    if (NearZero(gPostingTotal)) return;
    if (period == 0)
      throw CashBasisStop{
          "The transaction “" + ourRef +
          "” does not balance, so a cash-basis version of this report cannot be derived. Continue "
          "with normal accrual report?"};
    UnpostedTable* table = CurrentUnpostedTable();
    CPostingTempLedger* control = table ? table->Lookup(gARAPControlKey) : nullptr;
    if (gARAPControlKey.empty() || control == nullptr)
      throw CashBasisStop{
          "The transaction “" + ourRef +
          "” has no receivables or payables line to take its rounding, so a cash-basis version of "
          "this report cannot be derived. Continue with normal accrual report?"};
    const tPeriod current = gPeriods.CurrentPeriod();
    for (tPeriod p = period;; p = gPeriods.Offset(p, 1)) {
      control->Debit(p, -gPostingTotal);
      if (p >= current) break;
    }
  }

  OwnedCashBasis<CSelection> ledgerSelection;
  OwnedCashBasis<CLedger> ledger;
  OwnedCashBasis<CStringTable> plTable;
  TransactionReader other;
};

}  // namespace

tPeriod GetOtherInvoicePeriod(int32_t cashSeq, int32_t invoiceSeq, tDate date) {
  int32_t found = 0, invoice = 0;
  for (const tPaymentLink& link : PaymentsByCash(cashSeq))
    if (link.invoice != invoiceSeq) ++found, invoice = link.invoice;
  TransactionReader other;
  if (found == 1 && other.Read(invoice)) return other->RPeriod();
  return gPeriods.FindPeriod(date, false);
}

tPeriod GetPaymentPeriod(int32_t seq, tDate date) {
  TransactionReader trans;
  if (trans.Read(seq)) return trans->RPeriod();
  ConsoleOutput("[ERROR] Had to rely on date of adjustment - period not available");
  return gPeriods.FindPeriod(date, false);
}

bool TemporaryCashBasis(tPeriod fromPeriod) {
  NewUnpostedTable();
  try {
    CashBasisBuild build;
    build.ReverseInvoices(
        SelectTransactions({"DI@", "CI@"}, kRelGreaterEqual, fromPeriod, "P@").get());
    build.UnpostUnpaidInvoices(SelectTransactions({"DI@", "CI@"}, kRelLess, fromPeriod, "P@").get(),
                               gPeriods.Offset(fromPeriod, -1));
    build.PostThroughPayments(
        SelectTransactions({"CRD", "CPC"}, kRelGreaterEqual, fromPeriod, nullptr).get());
  } catch (const std::bad_alloc&) {
    ForgetUnpostedTable();
    return YesNoAlert(
        "Sorry, there is not enough memory to derive a cash-basis version of this report. Continue "
        "with normal accrual report?",
        "", nullptr, "Continue", "Cancel");
  } catch (const CashBasisStop& stop) {
    ForgetUnpostedTable();
    ConsoleOutput("[ERROR] %s", stop.question.c_str());
    return YesNoAlert(stop.question.c_str(), "", nullptr, "Continue", "Cancel");
  }
  return true;
}
