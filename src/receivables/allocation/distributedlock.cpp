// The receipting locks and the list all holders share.
#include "receivables/allocation/distributedlock.h"

#include <algorithm>

#include "database/selection.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"

namespace {

// TryLockTransactionForReceipting finds the record by its sequence number, tests it against the
// other holders' selections in the shared list, and locks it through a short-lived selection. Only
// a readable, incomplete invoice is then added to the holder's own selection. The heldSequences
// set mirrors that selection, so both are filled and dropped together.
constexpr int32_t kLockSequenceField = 1;  // SequenceNumber

// The record number of the transaction with the sequence number in the selection, or -1.
int32_t FindTransactionRecord(CSelection* found, int32_t sequence) {
  if (sequence <= 0) return -1;
  found->Search(kSearchNew, kLockSequenceField, kRelEqual, sequence);
  if (found->RecordsInSelection() != 1) return -1;
  found->FirstRecord();
  return found->RecordNumber();
}

}  // namespace

std::vector<CSelection*>& MDistributedLock::LockList() {
  // Made by the first holder and never freed: holders may outlive each other in any order.
  static auto* list = new std::vector<CSelection*>;
  return *list;
}

MDistributedLock::MDistributedLock() { (void)LockList(); }

MDistributedLock::~MDistributedLock() { DropLockSelection(); }

void MDistributedLock::DropLockSelection() {
  if (!lockSelection) return;
  std::vector<CSelection*>& list = LockList();
  // Taken off the list before disposal, because other holders call Test on every selection listed
  // there.
  list.erase(std::remove(list.begin(), list.end(), lockSelection), list.end());
  lockSelection->Dispose();
  lockSelection = nullptr;
  heldSequences.clear();
}

bool MDistributedLock::TryLockTransactionForReceipting(int32_t sequence) {
  if (!lockSelection) {
    lockSelection = CSelection::New(kTransactionFile, "receiptlocks");
    if (!lockSelection) return false;
    lockSelection->ClearSelection();
    lockSelection->TryLock();
    LockList().push_back(lockSelection);
  }
  if (heldSequences.count(sequence)) return true;
  CSelection* found = CSelection::New(kTransactionFile, "receiptlock");
  if (!found) return false;
  bool locked = false;
  const int32_t record = FindTransactionRecord(found, sequence);
  const auto heldElsewhere = [&] {
    for (CSelection* other : LockList())
      if (other != lockSelection && other->Test(record)) return true;
    return false;
  };
  // The order counts: heldElsewhere needs a real record number, and the record lock is tried only
  // when no other holder has the invoice.
  if (record >= 0 && !heldElsewhere() && found->TryLock()) {
    auto* invoice = new CTransaction;
    invoice->IRecord(found);
    invoice->Read();
    const bool readable = invoice->ReadError() == 0;
    const bool complete = readable && invoice->IsComplete();
    invoice->Dispose();
    if (readable && !complete) {
      if (!lockSelection->Test(record)) lockSelection->AddToSelection(record);
      heldSequences.insert(sequence);
      locked = true;
    } else {
      // The record was locked just to read it, so an unreadable or completed invoice must be let
      // go again.
      found->Unlock();
    }
  }
  found->Dispose();
  return locked;
}

bool MDistributedLock::HoldsReceiptingLock(int32_t sequence) const { return heldSequences.count(sequence) != 0; }

void MDistributedLock::ReleaseReceiptingTransactionLocks() {
  if (!lockSelection) return;
  // Unlocking comes first, since DropLockSelection disposes of the selection that knows which
  // records are held.
  lockSelection->Unlock();
  DropLockSelection();
}
