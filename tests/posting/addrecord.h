// Writing a new record of a table in the open document for the posting tests, as one
// change of the session journal.
#pragma once

#include <functional>

#include "database/selection.h"
#include "database/session.h"

namespace qs_test {

// Writes a new record of the class made by `fill`; answers its sequence number.
template <class Record>
uint32_t AddRecord(int16_t table, const std::function<void(Record&)>& fill) {
  StSessionTransaction operation(25);
  CSelection* selection = CSelection::New(table, "");
  auto* record = new Record;
  record->IRecord(selection);
  record->New();
  fill(*record);
  record->Write();
  const uint32_t sequence = selection->SequenceNumber();
  record->Dispose();
  selection->Dispose();
  return sequence;
}

}  // namespace qs_test
