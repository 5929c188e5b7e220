// A record of a table over a selection of its own, both ended with the scope: the working
// objects of the engines that find records by sequence number and write new ones.
#pragma once

#include <cstdint>
#include <vector>

#include "database/fssearch.h"
#include "database/fsselection.h"
#include "database/selection.h"

template <class Record>
class Held {
 public:
  static constexpr int16_t kSequenceField = 1;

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

  // Selects the records with the SequenceNumber and answers how many there are.
  int32_t Select(int32_t sequence) {
    selection_->Search(kSearchNew, kSequenceField, kRelEqual, sequence);
    return selection_->RecordsInSelection();
  }
  // Reads the record with the SequenceNumber (locked when asked); false when there is not
  // exactly one or it cannot be read.
  bool Find(int32_t sequence, bool lock = false) {
    if (sequence <= 0) return false;
    if (!SelectFromLeaves(sequence) && Select(sequence) != 1) return false;
    selection_->FirstRecord();
    if (lock) record_->ReadWithLock();
    else record_->Read();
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
  // The one record with the SequenceNumber, found in the sequence index's leaves and
  // reached through the table's slot map: a search makes and orders a set of the table for
  // it, several times the cost, and an engine finds thousands so. False when the leaves do
  // not name exactly one live record: the search then answers.
  bool SelectFromLeaves(int32_t sequence) {
    auto* files = dynamic_cast<CFilesystemSelection*>(selection_);
    items_.clear();
    if (files == nullptr || !files->IntegerKeyItems(kSequenceField, sequence, sequence, &items_) ||
        items_.size() != 1 || uint32_t(items_[0]) == 0xFFFFFFFFu)
      return false;
    const auto recordNumber = int32_t(uint32_t(items_[0]));
    return files->UsePackedRecords(&recordNumber, 1) && selection_->RecordsInSelection() == 1;
  }

  CSelection* selection_;
  Record* record_;
  std::vector<uint64_t> items_;
};
