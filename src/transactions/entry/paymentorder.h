// A receipt or payment the entry window or the deposit window has written, on its way to the
// posting routine of its currency: what it pays, from whom, into which bank, and where
// write-offs and discounts go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "model/document/perdata.h"

struct TrnPaymentOrder {
  struct Allocation {
    int32_t invoice = 0;  // SequenceNumber
    double amount = 0;
    bool writeOff = false, discount = false;
  };
  std::string reference, nameCode, currency, bank, analysis;
  double gross = 0;
  double exchangeRate = 0;  // 0: the period's
  tDate date = 0;
  tPeriod period = 0;
  bool writeOffs = false, discounts = false;
  std::string writeOffAccount, discountAccount;
  std::vector<Allocation> allocations;
};

// Adds the lines and allocations of the written receipt (or payment) cashSeq and posts it,
// by the home-currency or the foreign routine as its currency asks. False with the reason,
// nothing of it kept; a currency without a rate throws, as the routines do.
bool PayInvoicesByCurrency(int32_t cashSeq, const TrnPaymentOrder& order, bool receipt, std::string* why);
