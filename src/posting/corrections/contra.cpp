// Contra of a credit note against an invoice: checks, the settling writes, the contra
// receipt or payment and its posting, in one abortable database transaction.
#include "posting/corrections/contra.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell/changenotify.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/exceptions.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "framework/forms/form.h"
#include "framework/forms/modal.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/business/names.h"
#include "model/transactions/payments.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/engine/anybank.h"
#include "posting/corrections/settlement.h"
#include "schema/schema.h"

namespace {

// Settles the first two records of a selection against each other when their outstanding amounts
// have opposite signs. ContraTransactions locks the selection, copies both records into ContraSide
// values, checks them and takes the smaller outstanding amount with the first side's sign.
// MakeContra, run by RunSettlement, then walks the records in the same order, moves each AmtPaid
// and adds two Payments links under one shared cash number. That number belongs to a newly written
// contra transaction when one is needed, and is otherwise a negated payment sequence. Failures
// during the writes travel as exceptions.
constexpr double kContraZero = 0.0001;
constexpr int16_t kContraSeqField = 1;
constexpr const char* kContraTitle = "Contra Invoices";

// One side of the contra as the checks read it.
struct ContraSide {
  int32_t sequence = 0;
  Str255 nameCode = {0}, currency = {0};
  uint16_t type = 0;
  double outstanding = 0, gst = 0, gross = 0, rate = 0;
  bool posted = false, complete = false;
};

// The selection must already stand on the wanted record and trans must be attached to it. The
// values are copied out because the same trans is reused for the second side. Outstanding keeps
// its sign: a Gross of -100 with -40 paid gives -60.
bool ReadContraSide(CTransaction& trans, CSelection& selection, ContraSide& side) {
  trans.Read();
  if (trans.ReadError() != 0) return false;
  side.sequence = int32_t(selection.SequenceNumber());
  trans.RDebtorCreditor(side.nameCode);
  trans.RCurrency(side.currency);
  side.type = trans.RShortType();
  side.gross = trans.RGross();
  side.outstanding = side.gross - trans.RAmtPaid();
  side.gst = trans.RGSTAmount();
  side.rate = trans.RExchangeRate();
  side.posted = trans.IsPosted();
  side.complete = trans.IsComplete();
  return true;
}

// Both codes are Pascal strings, so the lengths are compared first and then the characters without
// regard to case.
bool SameNameCode(ConstStringPtr a, ConstStringPtr b) {
  if (a[0] != b[0]) return false;
  for (int i = 1; i <= a[0]; ++i)
    if (std::tolower(a[i]) != std::tolower(b[i])) return false;
  return true;
}

bool IsForeignCurrency(ConstStringPtr currency) {
  // An empty currency code counts as the home currency.
  if (currency[0] == 0) return false;
  Str255 base;
  BaseCurrency(base);
  return PToStd(currency) != PToStd(base);
}

// Raises AmtPaid by amount on the locked current record, keeping PayAmount within what is
// left and completing it when nothing is; its TaxCycle and date.
void SettleContraSide(CTransaction& trans, double amount, int16_t* cycle, tDate* date) {
  // The record is read again under a lock, so the new AmtPaid builds on the stored figure and not
  // on the one the checks read.
  trans.ReadWithLock();
  trans.WAmtPaid(trans.RAmtPaid() + amount);
  // Taken after AmtPaid has been raised, so it already includes this settlement. With Gross 100,
  // AmtPaid 20 and amount 30, 50 is left: a PayAmount of 80 drops to 50, while one of 40 stays.
  const double left = trans.RGross() - trans.RAmtPaid();
  if (std::fabs(trans.RPayAmount()) > std::fabs(left)) trans.WPayAmount(left);
  // The tolerance absorbs rounding in the double arithmetic; an exact comparison with zero could
  // leave a fully settled record incomplete.
  if (std::fabs(left) < kContraZero) trans.SetComplete();
  *cycle = trans.RGSTCycle();
  *date = trans.RTransDate();
  trans.Write();
}

// The zero-value receipt (debtors) or payment (creditors) carrying the link; its sequence
// number.
uint32_t WriteContraTransaction(const ContraSide& first, const ContraSide& second, tDate date, double amount) {
  const bool debtors = first.type == kDI;
  Str255 bank;
  AnyBankAccount(debtors ? kCR : kCP, bank);
  // Checked before any object is created here, so the throw leaves nothing to dispose. Both sides
  // have been settled by this point, and the surrounding database transaction has to take those
  // writes back.
  if (bank[0] == 0)
    throw SettlementRefusal{"The contra needs a home-currency bank account to stand against, and the document has "
                            "none."};
  CSelection* selection = CSelection::New(kTransactionFile, "");
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  trans->New();
  Str255 text;
  trans->WDebtorCreditor(first.nameCode);
  text[0] = 0;
  Records().ReadName(first.nameCode, [&](CName& name) { name.Fetch(CName::kName, text); });
  trans->WToFor(text);
  trans->WContra(bank);
  CopyCtoPstr(debtors ? "CRD" : "CPC", text, 255);
  trans->WType(text);
  CopyCtoPstr("Contra", text, 255);
  trans->WOurRef(text);
  trans->WTransDate(date);
  trans->WDueDate(date);
  trans->WGross(0);
  const tPeriod period = gPeriods.FindPeriod(date, true);
  // The period follows the date but never falls before the first open one: period 5 with 7 as the
  // first open gives 7. A result of 0, for a date in no period, is raised the same way.
  trans->WPeriod(int16_t(period < gPeriods.FirstOpen(true) ? gPeriods.FirstOpen(true) : period));
  GetIndStringFromResource(text, 142, 5);
  trans->WDescription(text);
  trans->WGSTAmount(0);
  trans->WCurrency(first.currency);
  trans->WExchangeRate(first.rate);
  trans->WFlags(trans->RFlags() | fTrans_ContraDummy | fTrans_IsNewStyleSalesTax);
  CSelection* lineSelection = CSelection::New(kDetailFile, "");
  auto* lines = new CSubFile;
  lines->ISubFile(lineSelection, kDetailFile);
  // With rates 0.5 and 0.4 and an amount of 100, d is (2 - 2.5) * 100 = -50. Both rates must be
  // non-zero, which ContraTransactions has checked.
  if (IsForeignCurrency(first.currency)) {
    // What the exchange rates made of the settled amount is realised now.
    const double d = (1 / first.rate - 1 / second.rate) * std::fabs(amount);
    Str255 unrealised, realised, star;
    GetUnrealisedAccount(first.currency, unrealised);
    GetRealisedAccount(first.currency, realised);
    CopyCtoPstr("*", star, 255);
    const uint16_t lineType = debtors ? kCR : kCP;
    // The two lines carry the same d in opposing places, so together they cancel out and agree
    // with the transaction's zero Gross.
    AddSimpleLine(*lines, unrealised, d, 0, 0, -d, star, lineType, trans->RPeriod());
    AddSimpleLine(*lines, realised, 0, d, 0, d, star, lineType, trans->RPeriod());
  }
  const uint32_t sequence = WriteTransactionAndDetails(*trans, *lines);
  lines->DisposeAll();
  lineSelection->Dispose();
  trans->Dispose();
  selection->Dispose();
  return sequence;
}

// The selection holding only the transaction with that sequence number.
CSelection* SelectContraTransaction(uint32_t sequence) {
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->Search(kSearchNew, kContraSeqField, kRelEqual, int32_t(sequence));
  return selection;
}

// Settles both sides, links them, then posts the contra transaction if one was written. The amount
// has the first side's sign and the second side gets its negative. With -60 and 100 outstanding
// the amount is -60: the first side is completed and the second has 40 left. It must run inside
// RunSettlement, since an exception can leave here after some of the writes.
void MakeContra(CSelection* selection, const ContraSide& first, const ContraSide& second, double amount) {
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  int16_t cycle1 = 0, cycle2 = 0;
  tDate date1 = 0, date2 = 0;
  try {
    // The records are visited in the order the checks used, so first and second still describe the
    // record being settled.
    selection->FirstRecord();
    SettleContraSide(*trans, amount, &cycle1, &date1);
    selection->NextRecord();
    SettleContraSide(*trans, -amount, &cycle2, &date2);
  } catch (...) {
    // The object is held by a plain pointer, so it is disposed here before the exception goes on
    // to RunSettlement.
    trans->Dispose();
    throw;
  }
  trans->Dispose();

  const bool needed = std::fabs(first.gst * first.gross / first.outstanding +
                                second.gst * second.gross / second.outstanding) >= kContraZero ||
                      IsForeignCurrency(first.currency);
  int32_t cash = 0;
  uint32_t contra = 0;
  if (needed) {
    contra = WriteContraTransaction(first, second, std::max(date1, date2), amount);
    cash = int32_t(contra);
  } else {
    // No transaction carries the link here, so the two records share a negated payment sequence,
    // which keeps it apart from the positive sequence number used in the other branch.
    cash = -int32_t(NextPaymentSequence());
  }
  const tDate today = CurrentDate();
  // Both links carry the same cash number and opposite amounts, so the pair sums to zero. Each
  // keeps the TaxCycle of its own side.
  AddPaymentLink(tPaymentLink{0, int32_t(first.sequence), cash, today, cycle1, amount});
  AddPaymentLink(tPaymentLink{0, int32_t(second.sequence), cash, today, cycle2, -amount});
  if (contra != 0) {
    CSelection* posted = SelectContraTransaction(contra);
    try {
      PostOrRefuse(posted, "The contra transaction");
    } catch (...) {
      posted->Dispose();
      throw;
    }
    posted->Dispose();
  }
}

}  // namespace

bool ConfirmContra() {
  if (gNoGUI) return true;
  return ModalForm(new CForm, kContraConfirmForm, nullptr, nullptr);
}

bool ContraTransactions(CSelection* selection, bool confirmed) {
  if (!Allowed(kAdjustmentsPrivilege) || selection == nullptr) return false;
  if (!selection->TryLock()) {
    LockFailedAlert("Records are locked",
                    "Another user has the records locked for writing. The contra can not proceed at this time.");
    return false;
  }
  // Releases the lock on every way out from here, exceptions included. It is declared only after
  // TryLock succeeds, so a lock that was refused is not released.
  struct Unlocker {
    CSelection* s;
    ~Unlocker() { s->Unlock(); }
  } unlocker{selection};

  ContraSide first, second;
  {
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    bool ok = selection->RecordsInSelection() >= 2;
    if (ok) {
      selection->FirstRecord();
      ok = ReadContraSide(*trans, *selection, first);
    }
    // The chained ok stops at the first failure, so the second record is read only when the first
    // has passed. The non-zero outstanding amount matters later, as MakeContra divides by it.
    ok = ok && std::fabs(first.outstanding) >= kContraZero && (first.type == kDI || first.type == kCI) && first.posted &&
         !first.complete;
    if (ok) {
      selection->NextRecord();
      ok = ReadContraSide(*trans, *selection, second);
    }
    // The signs must differ: -60 against 100 passes, 60 against 100 is refused. The second type
    // has to equal the first, so both sides are kDI or both are kCI.
    ok = ok && std::fabs(second.outstanding) >= kContraZero && second.type == first.type && second.posted &&
         SameNameCode(first.nameCode, second.nameCode) && (first.outstanding < 0) != (second.outstanding < 0);
    trans->Dispose();
    if (!ok) {
      StdAlert(2, 109);
      return false;
    }
  }
  if (PToStd(first.currency) != PToStd(second.currency)) {
    SimpleAlert("Invoice and credit note must be the same currency", "", 2);
    return false;
  }
  // The exchange difference divides by both rates.
  if (IsForeignCurrency(first.currency) && (!(std::fabs(first.rate) >= kContraZero) || !(std::fabs(second.rate) >= kContraZero))) {
    ShowSettlementRefusal(kContraTitle, "A foreign-currency contra needs the exchange rates of both transactions, and one "
                                  "of them has none.");
    return false;
  }
  // The smaller size wins and the first side's sign is kept: -100 against 60 gives -60, and 60
  // against -100 gives 60.
  double amount = first.outstanding;
  if (std::fabs(first.outstanding) > std::fabs(second.outstanding))
    amount = (first.outstanding < 0 ? -1 : 1) * std::fabs(second.outstanding);
  // Asked only after all the checks have passed, and with the selection still locked, so the
  // question is about the records that were checked.
  if (!confirmed && !ConfirmContra()) return false;

  return RunSettlement(14, kContraTitle, [&] { MakeContra(selection, first, second, amount); });
}
