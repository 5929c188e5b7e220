// The receipts the receipt crash test makes on a real document, shared by the helper that is
// killed and the test that reopens the document. The plan is read from the document: for
// each name with open posted invoices, in code order, one receipt of its currency paying up
// to four of them, in turn in full, in part with the rest written off, and in part with the
// prompt-payment discount taken; every other home receipt overpays. Each receipt is one
// batch of the session journal: its header written, then the creation routine.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "posting/receiptbook.h"

namespace qs_test {

struct PlannedAllocation {
  uint32_t invoice = 0;
  double amount = 0;
  bool writeOff = false, discount = false;
};

struct PlannedReceipt {
  std::string reference, name, currency;
  double gross = 0;
  bool overpays = false;
  std::vector<PlannedAllocation> allocations;
};

inline std::vector<PlannedReceipt> PlanReceipts() {
  struct Open {
    uint32_t sequence;
    double rest;
    std::string currency;
  };
  std::map<std::string, std::vector<Open>> open;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 p;
    const std::string type = PToStd(t.RType(p));
    if (type.rfind("DI", 0) != 0 || PToStd(t.RStatus(p)) != "P" || t.IsComplete()) return;
    const double rest = t.RGross() - t.RAmtPaid();
    if (rest < 0.05) return;
    open[PToStd(t.RDebtorCreditor(p))].push_back({s.SequenceNumber(), rest, PToStd(t.RCurrency(p))});
  });
  std::vector<PlannedReceipt> plan;
  for (const auto& [name, invoices] : open) {
    PlannedReceipt receipt;
    receipt.reference = "RC" + std::to_string(plan.size() + 1);
    receipt.name = name;
    receipt.currency = invoices.front().currency;
    for (size_t k = 0; k < invoices.size() && receipt.allocations.size() < 4; ++k) {
      if (invoices[k].currency != receipt.currency) continue;
      PlannedAllocation allocation{invoices[k].sequence, invoices[k].rest};
      // Foreign credit notes get no currency delta lines (foreign transactions have no
      // system lines of their own yet): small ones keep the deltas within their tolerance.
      const double part = receipt.currency.empty() ? 60 : 98;
      if (k % 3 == 1) allocation.amount = std::round(invoices[k].rest * part) / 100, allocation.writeOff = true;
      if (k % 3 == 2) allocation.amount = std::round(invoices[k].rest * (part + 30 > 99 ? 99 : part + 30)) / 100,
                      allocation.discount = true;
      receipt.gross += allocation.amount;
      receipt.allocations.push_back(allocation);
    }
    receipt.overpays = receipt.currency.empty() && plan.size() % 2 == 0;
    if (receipt.overpays) receipt.gross += 7.5;
    receipt.gross = std::round(receipt.gross * 100) / 100;
    plan.push_back(receipt);
  }
  return plan;
}

// Makes the receipt in a batch of its own; false when it was refused.
inline bool MakePlannedReceipt(const PlannedReceipt& planned, std::string* refusal = nullptr) {
  StSessionTransaction batch(22);
  const bool foreign = !planned.currency.empty();
  const std::string bank = foreign ? "1050" : "1000";
  const uint32_t cash = AddCashHeader(planned.reference, planned.name, planned.gross, true, bank, planned.currency);
  Entry entry(planned.reference, planned.name, planned.gross, planned.currency);
  for (const PlannedAllocation& allocation : planned.allocations)
    entry->AddAllocation(int32_t(allocation.invoice), allocation.amount, allocation.writeOff, allocation.discount);
  return CreateByCurrency(int32_t(cash), *entry, ReceiptConf(bank), true, refusal);
}

}  // namespace qs_test
