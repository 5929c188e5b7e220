// Writing a new record of a table in the open document for the posting tests, as one
// change of the session journal; reading and changing one by its SequenceNumber.
#pragma once

#include <functional>

#include "database/selection.h"
#include "database/session.h"

namespace qs_test {

// Writes `record` (made, not yet set up) as a new record of the table, filled by `fill`;
// answers its sequence number.
template <class Record>
uint32_t AddMadeRecord(int16_t table, Record* record, const std::function<void(Record&)>& fill) {
  StSessionTransaction operation(25);
  CSelection* selection = CSelection::New(table, "");
  record->IRecord(selection);
  record->New();
  fill(*record);
  record->Write();
  const uint32_t sequence = selection->SequenceNumber();
  record->Dispose();
  selection->Dispose();
  return sequence;
}

// A new record of the class, filled by `fill`; answers its sequence number.
template <class Record>
uint32_t AddRecord(int16_t table, const std::function<void(Record&)>& fill) {
  return AddMadeRecord<Record>(table, new Record, fill);
}

// The record of the table with the SequenceNumber, as read; false when there is none.
template <class Record, class Read>
bool ReadRecord(int16_t table, uint32_t sequence, Read read) {
  CSelection* selection = CSelection::New(table, "");
  selection->Search(kSearchNew, 1, kRelEqual, int32_t(sequence));
  auto* record = new Record;
  record->IRecord(selection);
  const bool found = selection->RecordsInSelection() == 1;
  if (found) {
    selection->FirstRecord();
    record->Read();
    read(*record);
  }
  record->Dispose();
  selection->Dispose();
  return found;
}

// The same record changed by `change` and written, as one change of the session journal.
template <class Record>
void ChangeRecord(int16_t table, uint32_t sequence, const std::function<void(Record&)>& change) {
  StSessionTransaction operation(25);
  ReadRecord<Record>(table, sequence, [&](Record& record) {
    change(record);
    record.Write();
  });
}

}  // namespace qs_test
