// The Payments table read through the indexes of InvoiceID and CashTrans.
#include "model/payments.h"

#include <algorithm>

#include "database/fsselection.h"
#include "database/filesys.h"
#include "model/servicerecords.h"
#include "schema/schema.h"

namespace {

std::vector<tPaymentLink> PaymentsWhere(int16_t field, int32_t value) {
  std::vector<tPaymentLink> links;
  if (gIFS == nullptr) return links;
  CSelection* selection = CSelection::New(kPaymentsFile, "");
  auto& record = *new CPayment;
  record.IRecord(selection);
  selection->Search(kSearchNew, field, kRelEqual, value);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    record.Read();
    // A record that cannot be read settles nothing: its zeros must not pass for a link.
    if (record.ReadError() != 0) continue;
    tPaymentLink link;
    link.sequence = selection->SequenceNumber();
    link.invoice = record.RInvoice();
    link.cash = record.RCash();
    link.date = record.RDate();
    link.gstCycle = record.RGSTCycle();
    link.amount = record.RGross();
    links.push_back(link);
  }
  record.Dispose();
  selection->Dispose();
  // Sequence numbers grow as records are written; the index orders only by its own field.
  std::sort(links.begin(), links.end(),
            [](const tPaymentLink& a, const tPaymentLink& b) { return a.sequence < b.sequence; });
  return links;
}

}  // namespace

std::vector<tPaymentLink> PaymentsByCash(int32_t cashTrans) {
  return PaymentsWhere(CPayment::kCashTrans, cashTrans);
}

std::vector<tPaymentLink> PaymentsByInvoice(int32_t invoiceID) {
  return PaymentsWhere(CPayment::kInvoiceID, invoiceID);
}

uint32_t AddPaymentLink(int32_t invoiceID, int32_t cashTrans, tDate date, double amount, int16_t gstCycle) {
  CSelection* selection = CSelection::New(kPaymentsFile, "");
  auto& record = *new CPayment;
  record.IRecord(selection);
  record.New();
  record.WInvoice(invoiceID);
  record.WCash(cashTrans);
  record.WDate(date);
  record.WGross(amount);
  record.WGSTCycle(gstCycle);
  record.Write();
  const uint32_t sequence = selection->SequenceNumber();
  record.Dispose();
  selection->Dispose();
  return sequence;
}

uint32_t NextPaymentsSequence() {
  CSelection* selection = CSelection::New(kPaymentsFile, "");
  const uint32_t next = selection->NextSequenceNumber();
  selection->Dispose();
  return next;
}
