// Reading the Payments table: which receipts and payments settle an invoice, and which
// invoices a receipt or payment settles. A record ties one receipt or payment (CashTrans)
// to one invoice or credit note (InvoiceID); the rest of a receipt that settles no invoice
// is a record whose InvoiceID is the name's sequence number with bit 31 set, and two
// transactions settled against each other without cash share one negative CashTrans.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/core/dates.h"

class CPayment;
class CSelection;

// One Payments record as its readers see it.
struct tPaymentLink {
  uint32_t sequence = 0;  // of the Payments record itself
  int32_t invoice = 0;    // InvoiceID
  int32_t cash = 0;       // CashTrans
  tDate date = 0;
  int16_t gstCycle = 0;
  double amount = 0;      // Amount, to the cent
};

// The InvoiceID of a name's overpayment record: the name's sequence number with bit 31 set.
constexpr int32_t OverpaymentInvoiceID(uint32_t nameSequence) {
  return int32_t(nameSequence | 0x80000000u);
}
// Whether an InvoiceID names no invoice (an overpayment held for a name).
constexpr bool IsOverpaymentID(int32_t invoiceID) { return invoiceID < 0; }

// The records of the open document with that CashTrans, or that InvoiceID, in the order they
// were written; none without an open document.
std::vector<tPaymentLink> PaymentsByCash(int32_t cashTrans);
std::vector<tPaymentLink> PaymentsByInvoice(int32_t invoiceID);
// Every record of the open document in the order they were written.
std::vector<tPaymentLink> AllPaymentLinks();
// The records of a selection of the table (one join for many invoices or receipts, say),
// in the order they were written.
std::vector<tPaymentLink> PaymentsIn(CSelection* selection);
// The records of these record numbers (found through an index, say) in the order they were
// written, only their link fields read.
std::vector<tPaymentLink> PaymentsAt(const std::vector<int32_t>& records);

// Writing the table (inside the caller's database transaction). A new record from the
// link (its sequence ignored); answers the new record's SequenceNumber.
uint32_t AddPaymentLink(const tPaymentLink& link);
// Rewrites the record with link.sequence, locked while it is changed, from the link's
// InvoiceID, CashTrans, date, cycle and amount; false, writing nothing, when there is none.
bool RewritePaymentLink(const tPaymentLink& link);
// The same, going straight to the record by its record number where the caller knows it
// (a search of the table for each of thousands of links is a walk of the table each); a
// number that no longer holds link.sequence falls back to the search.
bool RewritePaymentLink(const tPaymentLink& link, int32_t recordNumber);
// Two records of a pair settled without cash, written through one selection: their CashTrans
// is the negation of the SequenceNumber the first gets (the cash of both links ignored).
void AddSettledPair(tPaymentLink first, tPaymentLink second);
// The Payments table over a selection of its own, both ended with the scope.
struct PaymentsCursor {
  PaymentsCursor();
  ~PaymentsCursor();
  PaymentsCursor(const PaymentsCursor&) = delete;
  PaymentsCursor& operator=(const PaymentsCursor&) = delete;
  CSelection* selection;
  CPayment* record;
};
// New records for a run of links, through the one selection kept from record to record:
// Add is AddPaymentLink, AddPair AddSettledPair.
class CPaymentLinkWriter {
 public:
  uint32_t Add(const tPaymentLink& link);
  void AddPair(tPaymentLink first, tPaymentLink second);

 private:
  void Write(const tPaymentLink& link);
  PaymentsCursor cursor;
};
// The SequenceNumber the table's next record will get; the negative CashTrans of a pair
// settled without cash is its negation, taken before the pair is written.
uint32_t NextPaymentSequence();
