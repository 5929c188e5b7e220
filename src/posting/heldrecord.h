// A record of a table over a selection of its own, both ended with the scope: how the
// posting routines read and write one record at a time by its SequenceNumber.
#pragma once

#include <cstdint>

#include "database/selection.h"

template <class Record>
class Held {
 public:
  explicit Held(int16_t table) : selection_(CSelection::New(table, "")), record_(new Record) {
    record_->IRecord(selection_);
  }
  ~Held() {
    record_->Dispose();
    selection_->Dispose();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  Record* operator->() const { return record_; }
  Record& operator*() const { return *record_; }
  CSelection* Selection() const { return selection_; }

  // Reads the record with the SequenceNumber; false when there is none.
  bool Find(int32_t sequence) {
    constexpr int16_t kSequenceField = 1;
    if (sequence <= 0) return false;
    selection_->Search(kSearchNew, kSequenceField, kRelEqual, sequence);
    if (selection_->RecordsInSelection() != 1) return false;
    selection_->FirstRecord();
    record_->Read();
    return record_->ReadError() == 0;
  }
  // A new record of the table written from fill; its SequenceNumber.
  template <class Fill>
  uint32_t Add(Fill fill) {
    record_->New();
    fill(*record_);
    record_->Write();
    return selection_->SequenceNumber();
  }

 private:
  CSelection* selection_;
  Record* record_;
};
