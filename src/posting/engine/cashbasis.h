// Cash-basis ledgers for reports: the unposted table filled with temporary ledgers in
// which sales and purchase invoices count only as far as, and when, they were paid. The
// document is only read; the report disposes of the table with ForgetUnpostedTable.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"
#include "model/document/perdata.h"

// Builds the cash-basis table for the periods from fromPeriod on: the posted invoices of
// those periods taken out, the part of earlier invoices still unpaid before them taken
// out in the invoices' own periods, and the share of each invoice a receipt or payment of
// those periods settled put back in its period. True when built. When it cannot be built
// (memory ran out, or an invoice that does not balance or has no receivables or payables
// line), the table is gone and the answer is the user's: true to go on with the accrual
// report.
bool TemporaryCashBasis(tPeriod fromPeriod);

// The period of the other invoice of a Payments pair settled without cash (the record
// with that CashTrans and another InvoiceID) when there is exactly one and its invoice
// exists; else the period of the date.
tPeriod GetOtherInvoicePeriod(int32_t cashSeq, int32_t invoiceSeq, tDate date);
// The Period of the transaction with that sequence number; else, logged, the period of
// the date.
tPeriod GetPaymentPeriod(int32_t seq, tDate date);
