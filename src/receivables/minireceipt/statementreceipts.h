// A bank statement line turned into a batch entry of one name: the name's posted unpaid
// invoices (a head office's with its branches'), oldest first, and the amount allocated
// over them, either by the user in the mini receipt window or here without a window for
// the auto-allocation rules. The statement import keeps the entries in its batch list and
// makes the receipts and payments of them later.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "platform/mactypes.h"

class CSelection;
class CTempChqInfo;

// What the other entries of the statement import's batch already pay against an invoice.
class StatementBatch {
 public:
  virtual ~StatementBatch() = default;
  virtual double PaidAgainstInvoice(int32_t invoice) const = 0;
};

// The name code the invoices are searched by: a head office's ("ends in .") with "@"
// appended, so that its branches' invoices come too.
void InvoiceSearchPattern(ConstStringPtr nameCode, StringPtr pattern);

// A new selection (the caller disposes of it) of the posted unpaid invoices of the name
// ("DII" for a receipt, "CII" for a payment), by TransDate and then SequenceNumber.
CSelection* SelectOutstandingInvoices(ConstStringPtr nameCode, bool receipt);

// Whether the code is that of a name in a currency other than the base currency.
bool NameInForeignCurrency(ConstStringPtr nameCode);

// The batch entry of a statement line allocated without a window, oldest invoice first
// (invoice: the one a rule matched, 0 for all of the name's). kind is "CR" or "CP". A
// receipt from a debtor in the base currency keeps what no invoice takes as an
// overpayment; for anything else a line that cannot be allocated whole gives no entry
// (null). The caller owns the entry.
CTempChqInfo* DoAutoReceiveForQIF(ConstStringPtr nameCode, double amount, tDate date, ConstStringPtr reference,
                                  uint16_t kind, int32_t invoice, const StatementBatch* batch);
