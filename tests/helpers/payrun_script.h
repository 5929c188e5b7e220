// A supplier payment run made from the invoices marked for payment, as the numbering step
// makes it: the posted supplier invoices with a pay amount, one cheque a supplier (or its
// head office), numbered from the bank's cheque series, which then continues after the
// last. Shared by the crash helper that is killed while creating the payments, the tests
// that reopen its document, and the random runs.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/headoffice.h"
#include "receivables/payrun/chequerun.h"
#include "schema/schema.h"

namespace qs_test {

// Fills the run (its cheque list made here; the caller disposes of it) over the bank;
// answers the number of cheques.
inline int32_t MakeScriptRun(tChequeRunPB& run, const std::string& bank = "1000") {
  run.cheques = new CList;
  run.cheques->IList();
  StdToP(bank, run.bankAccount);
  run.period = gPeriods.CurrentPeriod();
  run.date = CurrentDate();
  StdToP("SCRIPT", run.reference);
  struct Marked {
    int32_t sequence;
    double amount;
    std::string currency;
    bool discount;
  };
  std::map<std::string, std::vector<Marked>> bySupplier;
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  auto* t = new CTransaction;
  t->IRecord(all);
  for (all->FirstRecord(); !all->EndSelection(); all->NextRecord()) {
    t->Read();
    Str255 type, code, currency;
    if (PToStd(t->RType(type)) != "CII" || !t->IsPosted() || t->RPayAmount() == 0) continue;
    t->RDebtorCreditor(code);
    GetHeadOffice(code, CName::kSupplierType);
    // The prompt-payment discount is taken when the pay amount is the discounted amount due.
    const double discounted = t->RPromptPaymentGross() - t->RAmtPaid();
    const bool discount = t->RPromptPaymentGross() > 0 && t->RPromptDiscountDueDate() >= run.date &&
                          std::fabs(t->RPayAmount() - discounted) < 0.0001;
    bySupplier[PToStd(code)].push_back(
        {int32_t(all->SequenceNumber()), t->RPayAmount(), PToStd(t->RCurrency(currency)), discount});
  }
  t->Dispose();
  all->Dispose();
  const uint16_t series = run.electronic ? kAP : kCQ;
  Str255 number;
  NumberService::Int_GetNextReferenceNumber(series, number, run.bankAccount);
  for (const auto& [supplier, invoices] : bySupplier) {
    double sum = 0;
    for (const Marked& one : invoices) sum += one.amount;
    if (sum <= 0.001) continue;
    auto* cheque = new CTempChqInfo;
    cheque->ITempChqInfo();
    CopyPStringLL(number, cheque->reference, sizeof cheque->reference);
    Str255 text;
    StdToP(supplier, text);
    CopyPStringLL(text, cheque->nameCode, sizeof cheque->nameCode);
    StdToP(invoices.front().currency, text);
    CopyPStringLL(text, cheque->currency, sizeof cheque->currency);
    for (const Marked& one : invoices) cheque->AddAllocation(one.sequence, one.amount, false, one.discount);
    cheque->WGross(sum);
    run.cheques->Append(cheque);
    IncrRef(number, run.numberWidth, false, 1);
  }
  {
    StSessionTransaction change(51);
    NumberService::ChangeSequence(series, number, run.bankAccount);
  }
  return run.cheques->GetNumItems();
}

}  // namespace qs_test
