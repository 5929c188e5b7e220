// Totals over the invoice rows from per-row amounts read once and kept.
#include "transactions/entry/invoicetotals.h"

#include <algorithm>

#include "foundation/core/objects.h"
#include "model/transactions/transaction.h"

// Adds up four money totals over an invoice list from an array of amounts, one entry per row.
// RowChanged and AllRowsChanged note what went stale; Sum reads those rows again, adds up the
// array and clears the notes. While a StNotedRowsOnly lives, Sum may rely on the notes alone;
// otherwise it reads the whole list. Marks are counted in trusting, so they can nest.
CInvoiceTotals::StNotedRowsOnly::StNotedRowsOnly(CInvoiceTotals* totals) : totals_(totals) {
  if (totals_) ++totals_->trusting;
}

CInvoiceTotals::StNotedRowsOnly::~StNotedRowsOnly() {
  if (totals_) --totals_->trusting;
}

void CInvoiceTotals::RowChanged(int32_t row) {
  if (row < 0) return;
  if (std::find(noted.begin(), noted.end(), row) == noted.end()) noted.push_back(row);
  // A grid editing row after row between totals would otherwise grow the notes forever.
  if (noted.size() > 64) allChanged = true;
}

void CInvoiceTotals::ReadRow(const CList* invoices, int32_t row) {
  CObject* item = invoices->NthItem(row + 1);
  // Kept even for an item that is no invoice, whose amounts stay zero, so that RowsStillTheSame
  // can compare every row.
  copies[size_t(row)] = item;
  tRowAmounts& a = amounts[size_t(row)];
  a = tRowAmounts{};
  ++rowsRead;
  auto* invoice = dynamic_cast<CTransaction*>(item);
  if (!invoice) return;
  a.gross = invoice->RGross();
  a.promptGross = invoice->RPromptPaymentGross();
  a.promptDate = invoice->RPromptDiscountDueDate();
  a.amtPaid = invoice->RAmtPaid();
  a.payAmount = invoice->RPayAmount();
  a.writtenOff = (invoice->RFlags() & fTrans_WrittenOff) != 0;
}

// The same copies in the same order: nothing was added, removed, replaced or sorted.
bool CInvoiceTotals::RowsStillTheSame(const CList* invoices) const {
  // Compares pointers, not amounts: a changed amount inside the same copy has to be noted through
  // RowChanged.
  if (invoices != list || size_t(invoices->GetNumItems()) != copies.size()) return false;
  for (size_t n = 0; n < copies.size(); ++n)
    if (invoices->NthItem(int32_t(n) + 1) != copies[n]) return false;
  return true;
}

void CInvoiceTotals::Sum(const CList* invoices, tDate date, double sums[kSums]) {
  for (int n = 0; n < kSums; ++n) sums[n] = 0;
  rowsRead = 0;
  if (!invoices) {
    amounts.clear();
    copies.clear();
    noted.clear();
    list = nullptr;
    allChanged = true;
    return;
  }
  const int32_t count = invoices->GetNumItems();
  if (trusting > 0 && !allChanged && RowsStillTheSame(invoices)) {
    for (int32_t row : noted)
      if (row < count) ReadRow(invoices, row);
  } else {
    list = invoices;
    amounts.assign(size_t(count), tRowAmounts{});
    copies.assign(size_t(count), nullptr);
    for (int32_t row = 0; row < count; ++row) ReadRow(invoices, row);
  }
  noted.clear();
  allChanged = false;

  for (const tRowAmounts& a : amounts) {
    const double gross = a.gross;
    // With gross 100, prompt gross 95 and 20 paid, 75 is outstanding up to and including the
    // prompt date, 80 after it.
    const double due =
        a.promptGross > 0 && gross > 0 && a.promptDate != 0 && date <= a.promptDate ? a.promptGross : gross;
    sums[kGross] += gross;
    sums[kOutstanding] += due - a.amtPaid;
    sums[kPaying] += a.payAmount;
    // What the write-off gives up: gross 100 with 20 paid earlier and 50 paid now adds 30.
    if (a.writtenOff) sums[kWrittenOff] += gross - a.amtPaid - a.payAmount;
  }
}
