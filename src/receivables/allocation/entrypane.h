// CEntryPane, the grid in which a receipt or payment is spread over a name's open invoices:
// one row per invoice (a copy of its Transaction record, which the owner lists), with its
// outstanding amount at the receipt's date, the amount paid now and the marks that write
// off the rest or take the prompt-payment discount. An invoice is locked for receipting
// before an amount goes on it, so that two windows never pay the same invoice at once; the
// owner releases the locks when it is done (ReleaseReceiptingTransactionLocks).
//
// Row i belongs to allocation entry i of the owner (12 bytes each, the invoice's
// SequenceNumber first): the entry window's invoice rows, or a receipt's allocations. The
// owner sets Swap_InvInfo as the swap procedure so that the entries follow the rows.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/core/dates.h"
#include "lists/grid/editclist.h"
#include "platform/mactypes.h"
#include "receivables/allocation/distributedlock.h"

class CInvoiceTotals;
class CTransaction;
struct tChqAllocation;

// What other entries of the same batch have already applied to an invoice (the statement
// import's list of lines); none in the other windows.
class MBatchSumProvider {
 public:
  virtual ~MBatchSumProvider() = default;
  virtual double SumPaymentsInBatchListAgainstInvoice(int32_t sequence) = 0;
};

class CEntryPane : public CEditCList, public MDistributedLock {
 public:
  enum : int16_t {
    kInvoiceColumn = 0,
    kCodeColumn = 1,
    kDescriptionColumn = 2,
    kDateColumn = 3,
    kGrossColumn = 4,
    kDiscountedColumn = 5,
    kExpiresColumn = 6,
    kOutstandingColumn = 7,
    kPayColumn = 8,
    kWriteOffColumn = 9,
    kDiscountColumn = 10,
  };
  // The column lists: without the name code, and with it (a head office's branches).
  static constexpr int16_t kColumnList = 215;
  static constexpr int16_t kColumnListWithCode = 216;

  CEntryPane();

  void Dispose() override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void UpdateMenus() override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char alignment) override;
  void EnterTextField(const LongPoint& cell) override;
  bool ExitTextField(const LongPoint& cell) override;
  void ItemHit(const LongPoint& cell) override;
  void SetText(int32_t row, int16_t column, const std::string& text) override;
  int16_t Type(const LongPoint& cell) override;
  int16_t Format(const LongPoint& cell) override;
  int16_t Length_(const LongPoint& cell) override;
  void Range(const LongPoint& cell, double* low, double* high) override;
  bool IsEditable(const LongPoint& cell) override;
  CStructure* MakeItem() override;

  // The invoice's base (its discounted amount while the discount runs at the date, else its
  // Gross) less what is paid and what the batch applied elsewhere.
  double OutStandingAtDate(CTransaction* invoice, tDate date);
  // Locks the invoice of the row's allocation entry; false without allocations. Rows are
  // counted in 32 bits: a debtor may owe more invoices than a short counts.
  bool TryLockInvoiceAtIndex(int32_t row);
  // Re-checks every row against a new date of the receipt: pay amounts capped at what is
  // outstanding then, marks set or cleared; the owner hears and the grid is redrawn.
  void ValidateForDate(tDate date);
  // Every row's amounts changed (a distribution over the rows): the owner's totals read
  // them all again.
  void NoteAllRowsChanged();

  // The allocation entries parallel to the rows: a handle of 12-byte entries, or a
  // receipt's allocations. Neither is owned.
  void SetAllocations(Handle entries);
  void SetAllocations(std::vector<tChqAllocation>* entries);
  void ClearAllocations();
  bool HasAllocations() const { return allocationHandle || allocationVector; }
  // The SequenceNumber of the row's allocation entry; 0 without one.
  int32_t AllocationSequence(int32_t row) const;

  // The receipt's date: the owner form's date field (item) when set, else the date given.
  void SetDateItem(int16_t item) { dateItem = item; }
  void SetDate(tDate date) { fixedDate = date; }
  tDate Date();

  // Nothing can be clicked or edited and no box is drawn.
  void SetReadOnly(bool on);
  bool ReadOnly() const { return readOnly; }

  // The row's invoice copy; null outside the rows.
  CTransaction* Invoice(int32_t row);

  MBatchSumProvider* batchSum = nullptr;  // not owned
  // The owner's totals over the rows, told of each row the grid changes; not owned.
  CInvoiceTotals* rowTotals = nullptr;

 private:
  // The row's copy takes AmtPaid and Type from the stored invoice.
  void RefreshFromStored(int32_t row);
  // The row's invoice locked, or the refusal shown; whether it is locked.
  bool LockOrTell(int32_t row);
  double BatchApplied(int32_t row);
  // Whether the discount of the invoice can still be taken at the date.
  static bool DiscountOpen(CTransaction* invoice, tDate date);
  // The click in a box column or the outstanding amount, tracked until the release;
  // whether it was released inside the cell.
  bool TrackCell(const LongPoint& cell, const LongPoint& point, CMachineEvent* event, int16_t value);
  void ClickWriteOff(int32_t row, const LongPoint& point, CMachineEvent* event);
  void ClickDiscount(int32_t row, const LongPoint& point, CMachineEvent* event);
  void ClickOutstanding(int32_t row, const LongPoint& point, CMachineEvent* event);
  // The row's pay amount changed by a click: the open editor and the owner follow.
  void AfterClick(int32_t row);
  void TellOwner();
  void NoteRowChanged(int32_t row);

  bool readOnly = false;
  Handle allocationHandle = nullptr;
  std::vector<tChqAllocation>* allocationVector = nullptr;
  int16_t dateItem = 0;
  tDate fixedDate = 0;
  // The box or cell being pressed.
  int32_t trackRow = -1;
  int16_t trackColumn = -1;
  int16_t trackValue = 0;
  bool tracking = false;
};

// Exchanges the 12-byte allocation entries i and j (from 0) of the handle.
void Swap_InvInfo(Handle entries, int32_t i, int32_t j);
// The grid's swap procedures over the two kinds of allocations (context: the handle, or
// the vector of allocations).
void SwapInvInfoProc(void* entries, int32_t a, int32_t b);
void SwapChqAllocationsProc(void* entries, int32_t a, int32_t b);
