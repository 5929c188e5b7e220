// The rows that go with an entry window's invoice list, one per listed invoice in its
// order: the invoice's sequence number (0 for an overpayment), the amount paid now, and
// whether the invoice was written off or its prompt discount taken. Kept in a handle so
// that receivables' list can swap rows with its own lines.
#pragma once

#include <cstdint>

#include "foundation/text/numformat.h"
#include "platform/mactypes.h"

#pragma pack(push, 2)
struct tInvoiceRow {
  uint32_t sequence;
  int48 amount;
  uint8_t writtenOff;
  uint8_t discountTaken;
};
#pragma pack(pop)
static_assert(sizeof(tInvoiceRow) == 12);

// The number of rows the handle holds (0 for null).
int32_t InvoiceRowCount(Handle rows);
// Sizes the handle for count rows; new rows are zero.
void SetInvoiceRowCount(Handle rows, int32_t count);
// Row n from 0; null outside the handle.
tInvoiceRow* InvoiceRowAt(Handle rows, int32_t n);
// The row's amount as money.
double InvoiceRowAmount(const tInvoiceRow& row);
void SetInvoiceRowAmount(tInvoiceRow& row, double amount);
