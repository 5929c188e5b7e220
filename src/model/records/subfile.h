// Sub-files: the child records of one parent record (the lines of a transaction, the
// contacts and memos of a name, the parts of a product's build) held in memory as a list
// in line order. The caller changes, adds, removes and reorders them as record objects;
// WriteSubRecords then makes the stored children match the list in one step, re-using
// the existing child records, adding what is new, numbering the lines from 1 and
// deleting what is left over.
//
// In every child table field 4 links to the parent's sequence number and field 5 is the
// line number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/core/objects.h"

class CRecord;
class CSelection;

class CSubFile : public CXList {
 public:
  enum : int16_t { kParentField = 4, kLineField = 5 };

  // An empty list over a selection of the child table (Detail, Contacts, Build or Memo);
  // any other table is a failure of the caller.
  void ISubFile(CSelection* selection, int16_t childTable);
  // Frees the list, not its records: owners end a sub-file with DisposeAll.
  void Dispose() override;

  // Disposes of the records in the list, then appends the parent's children.
  int16_t ReadSubRecords(uint32_t parentSeq);
  // Appends the parent's children (none for parent 0), then sorts the whole list by line.
  int16_t AppendSubRecords(uint32_t parentSeq);
  // As ReadSubRecords, with the parent's children named by the caller, in record-number
  // order, as a pass over the child table found them: no index is searched. Through the
  // index, as ReadSubRecords, when the child table cannot be reached so.
  int16_t ReadListedSubRecords(uint32_t parentSeq, const int32_t* recordNumbers, size_t count);
  // A new, empty record of the child table's class over the sub-file's selection.
  CRecord* MakeSubRecord();
  // Makes the parent's stored children the list's records, numbered in list order.
  int16_t WriteSubRecords(uint32_t parentSeq);

  CRecord* NthRecord(int32_t index) const;  // positions from 1; null outside the list
  int16_t ChildTable() const { return childTable; }
  CSelection* Selection() const { return selection; }

 private:
  void SortByLine();
  // Appends the records of the selection, which holds the parent's children, and sorts.
  void AppendChildren(CSelection* children);

  CSelection* selection = nullptr;
  uint32_t parent = 0;
  int16_t childTable = 0;
};
