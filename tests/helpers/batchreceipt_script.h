// The batch the batch receipts crash test records on a real document, shared by the helper
// that is killed and the test that reopens the document: ACME pays A1 in part with the rest
// written off, BETA pays B1 taking its prompt-payment discount, NEW overpays, OLD's earlier
// overpayment pays O1, and the head office HO. pays its branches' invoices. Each new
// receipt draws its reference from the receipt series first, as the window does.
#pragma once

#include <string>
#include <vector>

#include "database/selection.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/payments.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/minireceipt/overpayments.h"
#include "receivables/minireceipt/statementreceipts.h"
#include "schema/schema.h"

namespace qs_test {

// The open invoices of the name: sequence and outstanding amount, oldest first.
inline std::vector<std::pair<int32_t, double>> BatchScriptOpenInvoices(const std::string& name) {
  Str255 code;
  StdToP(name, code);
  std::vector<std::pair<int32_t, double>> open;
  CSelection* found = SelectOutstandingInvoices(code, true);
  auto* invoice = new CTransaction;
  invoice->IRecord(found);
  for (found->FirstRecord(); !found->EndSelection(); found->NextRecord()) {
    invoice->Read();
    open.push_back({int32_t(found->SequenceNumber()), invoice->RGross() - invoice->RAmtPaid()});
  }
  invoice->Dispose();
  found->Dispose();
  return open;
}

inline CTempChqInfo* BatchScriptEntry(CList* batch, const std::string& name, double gross) {
  auto* entry = new CTempChqInfo;
  entry->ITempChqInfo();
  Str255 text;
  StdToP(name, text);
  CopyPStringLL(text, entry->nameCode, sizeof entry->nameCode);
  entry->WGross(gross);
  entry->date = CurrentDate();
  batch->Append(entry);
  return entry;
}

// The five entries, new receipts given the next receipt numbers; the caller disposes of
// the list and its entries.
inline CList* MakeScriptBatch(tRecConfPB& conf) {
  auto* batch = new CList;
  batch->IList();
  auto reference = [](CTempChqInfo* entry) {
    Str255 next = {0};
    NumberService::GetNextReferenceNumberAndIncrementIfShared(kRT, next, nullptr);
    CopyPStringLL(next, entry->reference, sizeof entry->reference);
  };
  const auto acme = BatchScriptOpenInvoices("ACME");
  if (!acme.empty()) {
    CTempChqInfo* entry = BatchScriptEntry(batch, "ACME", acme[0].second - 10);
    entry->AddAllocation(acme[0].first, acme[0].second - 10, true, false);
    reference(entry);
  }
  const auto beta = BatchScriptOpenInvoices("BETA");
  if (!beta.empty()) {
    CTempChqInfo* entry = BatchScriptEntry(batch, "BETA", beta[0].second - 5);
    entry->AddAllocation(beta[0].first, beta[0].second - 5, false, true);
    reference(entry);
  }
  reference(BatchScriptEntry(batch, "NEW", 45));
  {
    Str255 code;
    StdToP("OLD", code);
    uint32_t nameSequence = 0;
    Records().ReadName(code, [&](CName& name) { nameSequence = name.Selection()->SequenceNumber(); });
    CSelection* overpayments = SelectOverpayments(nameSequence);
    const auto old = BatchScriptOpenInvoices("OLD");
    if (overpayments->RecordsInSelection() > 0 && !old.empty()) {
      overpayments->FirstRecord();
      auto* payment = new CPayment;
      payment->IRecord(overpayments);
      payment->Read();
      CTempChqInfo* entry = BatchScriptEntry(batch, "OLD", payment->RGross());
      entry->overpaymentSlot = overpayments->RecordNumber();
      entry->AddAllocation(old[0].first, std::min(old[0].second, payment->RGross()));
      Str255 text;
      StdToP("R-OLD", text);
      CopyPStringLL(text, entry->reference, sizeof entry->reference);
      payment->Dispose();
    }
    overpayments->Dispose();
  }
  const auto branches = BatchScriptOpenInvoices("HO.");
  if (!branches.empty()) {
    double sum = 0;
    for (const auto& [sequence, left] : branches) sum += left;
    CTempChqInfo* entry = BatchScriptEntry(batch, "HO.", sum);
    for (const auto& [sequence, left] : branches) entry->AddAllocation(sequence, left);
    reference(entry);
  }
  Str255 text;
  StdToP("1000", text);
  CopyPStringLL(text, conf.bankAccount, sizeof conf.bankAccount);
  conf.period = gPeriods.CurrentPeriod();
  conf.date = CurrentDate();
  StdToP("6900", text);
  CopyPStringLL(text, conf.writeOffAccount, sizeof conf.writeOffAccount);
  StdToP("6950", text);
  CopyPStringLL(text, conf.discountAccount, sizeof conf.discountAccount);
  conf.hasWriteOffs = conf.hasDiscounts = 1;
  return batch;
}

}  // namespace qs_test
