// A selection of one table with a record of the table's class on it, for the filters' and
// the record menus' looks at a table; both end with the scope.
#pragma once

#include <cstdint>

#include "database/selection.h"
#include "model/records/record.h"

class TableRecords {
 public:
  explicit TableRecords(int16_t table) : sel_(CSelection::New(table, "")), record_(MakeNativeRecord(table)) {
    record_->IRecord(sel_);
  }
  ~TableRecords() { record_->Dispose(); }  // the record disposes of its selection
  TableRecords(const TableRecords&) = delete;
  TableRecords& operator=(const TableRecords&) = delete;
  CSelection* Selection() const { return sel_; }
  CRecord* Record() const { return record_; }

 private:
  CSelection* sel_;
  CRecord* record_;
};
