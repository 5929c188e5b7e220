// The entry window's totals over its invoice rows (copies of the invoices a receipt or
// payment pays), kept in one contiguous array of per-row amounts. A debtor may owe 10^5
// invoices, each copy with its own record image: reading every copy again on each key typed
// into one row's pay amount made typing lag. The rows are read afresh for every total except
// while the grid tells the window of a change of its own; then only the rows it noted since
// the last total are read again. The sums are taken in row order either way, so they come
// out exactly as adding up the copies themselves would.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/core/dates.h"

class CList;
class CObject;

class CInvoiceTotals {
 public:
  enum : int { kGross = 0, kOutstanding = 1, kWrittenOff = 2, kPaying = 3, kSums = 4 };

  // The totals at the date over every row of the list: Gross, outstanding (the discounted
  // amount while the prompt-payment discount runs, less AmtPaid), what the write-off marks
  // leave unpaid, and the pay amounts.
  void Sum(const CList* invoices, tDate date, double sums[kSums]);

  // The amounts of the row (from 0) changed; of every row; the rows were replaced.
  void RowChanged(int32_t row);
  void AllRowsChanged() { allChanged = true; }

  // While one lives, the totals trust the rows noted since the last ones to be the only
  // rows changed. The grid holds one while it tells the window of a change it noted.
  class StNotedRowsOnly {
   public:
    explicit StNotedRowsOnly(CInvoiceTotals* totals);
    ~StNotedRowsOnly();
    StNotedRowsOnly(const StNotedRowsOnly&) = delete;
    StNotedRowsOnly& operator=(const StNotedRowsOnly&) = delete;
    // The totals went with their window while it was being told.
    void Abandon() { totals_ = nullptr; }

   private:
    CInvoiceTotals* totals_;
  };

  // Rows read from their copies by the last total (for tests).
  int32_t RowsRead() const { return rowsRead; }

 private:
  struct tRowAmounts {
    double gross = 0, promptGross = 0, amtPaid = 0, payAmount = 0;
    tDate promptDate = 0;
    bool writtenOff = false;
  };

  void ReadRow(const CList* invoices, int32_t row);
  bool RowsStillTheSame(const CList* invoices) const;

  std::vector<tRowAmounts> amounts;
  std::vector<const CObject*> copies;  // the copy each row was read from
  std::vector<int32_t> noted;
  const CList* list = nullptr;
  bool allChanged = true;
  int trusting = 0;
  int32_t rowsRead = 0;
};
