// The pay-invoice request: what the transactions list leaves for the entry form before it
// asks for a new payment or receipt of one invoice. The entry form takes it as its prefill
// when it opens and clears it.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

struct PayInvoiceRequest {
  uint8_t active = 0;
  Str15 nameCode{};          // with its length byte
  uint32_t sequence = 0;     // the invoice's
  double amount = 0;
  uint16_t type = 0;         // 'CR' a receipt, otherwise a payment
  int16_t invoiceRow = -1;   // the invoice's row in the form's invoice list; -1 not offered
};

extern PayInvoiceRequest gPayInvoiceRequest;
