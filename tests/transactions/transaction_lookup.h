// One transaction of the open document found by its sequence number, for the transactions'
// tests.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"

namespace qs_test {

// A selection of the transaction, current; empty when there is none. The caller disposes it.
inline CSelection* SelectedTransaction(uint32_t sequence) {
  CSelection* selection = CSelection::New(kTransactionFile, "lookup");
  selection->AllRecords();
  selection->Search(kSearchNarrow, 1, kRelEqual, int32_t(sequence));
  selection->FirstRecord();
  return selection;
}

// A selection of the transactions, in the order given. The caller disposes it.
inline CSelection* SelectedTransactions(const std::vector<uint32_t>& sequences) {
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->ClearSelection();
  for (uint32_t sequence : sequences) {
    CSelection* one = SelectedTransaction(sequence);
    selection->AddToSelection(one->RecordNumber());
    one->Dispose();
  }
  return selection;
}

// Reads the transaction's header and hands it to read.
template <typename Read>
void ReadTransaction(uint32_t sequence, Read read) {
  CSelection* selection = SelectedTransaction(sequence);
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  trans->Read();
  read(*trans);
  trans->Dispose();
  selection->Dispose();
}

// Changes the transaction's header and writes it.
template <typename Change>
void ChangeTransaction(uint32_t sequence, Change change) {
  CSelection* selection = SelectedTransaction(sequence);
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  trans->Read();
  change(trans);
  trans->Write();
  trans->Dispose();
  selection->Dispose();
}

inline int32_t TransactionFlags(uint32_t sequence) {
  CSelection* selection = SelectedTransaction(sequence);
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  trans->Read();
  const int32_t flags = trans->RFlags();
  trans->Dispose();
  selection->Dispose();
  return flags;
}

// A transaction written as an entry window would, unposted, in the current period.
inline void AddUnpostedTransaction(const char* type, const char* ref) {
  CSelection* empty = CSelection::New(kTransactionFile, "added");
  empty->ClearSelection();
  auto* record = new CTransaction;
  record->IRecord(empty);
  record->New();
  record->SetText(kTransType, std::string_view(type));
  record->SetText(kTransOurRef, std::string_view(ref));
  record->SetText(kTransStatus, std::string_view("U"));
  record->SetShort(kTransPeriod, gPeriods.CurrentPeriod());
  {
    StSessionTransaction write(33);
    record->Write();
  }
  record->Dispose();
  empty->Dispose();
}

}  // namespace qs_test
