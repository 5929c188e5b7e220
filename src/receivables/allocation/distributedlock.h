// Receipting locks: while a window or importer puts amounts on invoices it holds them, so
// that no other window of the program pays the same invoice at the same time. Every holder
// keeps the invoices it locked in its own selection of the Transaction table; the
// selections of all holders that locked something are in one list shared by the process.
// The locks keep only the program's own receipting windows apart; the document's record
// locks are the database's.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

class CSelection;

class MDistributedLock {
 public:
  MDistributedLock();
  // Leaves the shared list without unlocking the records first.
  virtual ~MDistributedLock();
  MDistributedLock(const MDistributedLock&) = delete;
  MDistributedLock& operator=(const MDistributedLock&) = delete;

  // Locks the invoice with this SequenceNumber for this holder. False when another holder
  // has it, its record lock is refused, it does not exist or it is complete (paid).
  bool TryLockTransactionForReceipting(int32_t sequence);
  // Unlocks every invoice this holder locked and leaves the shared list.
  void ReleaseReceiptingTransactionLocks();
  // Whether this holder has locked the invoice's record.
  bool HoldsReceiptingLock(int32_t sequence) const;

 protected:
  // Leaves the shared list and drops the lock selection, unlocking nothing (disposal).
  void DropLockSelection();

  CSelection* lockSelection = nullptr;  // owned; null until the first lock
  // The SequenceNumbers of the invoices in the lock selection: locking one again needs no
  // search (a distribution locks every row it pays, every time).
  std::unordered_set<int32_t> heldSequences;

 private:
  // The lock selections of every holder that has locked something.
  static std::vector<CSelection*>& LockList();
};
