// The time-sliced work over a selection that list and find windows run between events: a
// progressive find adds the records of a source that match a formula or a text, and the
// row writer gives rows of a selection as tab-separated text. Each call does what fits in
// its budget of the replaceable clock and says where to go on from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/mactypes.h"

class CFilesystemSelection;
class CRecord;
using tPRec = uint32_t;

// A budget of milliseconds from now; 0 never runs out.
class SliceTimer {
 public:
  explicit SliceTimer(int32_t milliseconds);
  // More than the budget has passed since the timer was made.
  bool Expired() const;

 private:
  uint64_t began;
  int32_t milliseconds;
};

// The record of a table that has a given sequence number, through a record object over a
// selection of its own: the parent of child records, or the transaction of detail lines.
class ParentRecord {
 public:
  explicit ParentRecord(int16_t table);
  ~ParentRecord();
  ParentRecord(const ParentRecord&) = delete;
  ParentRecord& operator=(const ParentRecord&) = delete;

  // Reads the record with that sequence number, again only when the number changes; false,
  // with a blank record, when there is none.
  bool Select(uint32_t sequence);
  CRecord* Record() const { return record; }
  // Adds the record selected to the target without moving the target's current record.
  void AddTo(CFilesystemSelection* target);

 private:
  CFilesystemSelection* selection;
  CRecord* record;
  uint32_t sequence = 0;
  bool known = false;
  bool found = false;
};

// The source record a progressive find has just read.
struct tSourceRecord {
  int32_t position;
  int32_t recordNumber;
  tPRec address;
};

// Reads the source's records from walk position `start` into the record (bound to the
// source) and hands each one read to `examine`, until the source ends or the budget runs
// out; a record that cannot be read is passed over. Answers the next position, -1 when
// the source is done, -2 as soon as `examine` answers false.
int32_t ProgressiveSlice(CFilesystemSelection* source, CRecord* record, int32_t start, int32_t milliseconds,
                         const std::function<bool(const tSourceRecord&)>& examine);

// Whether the find text asks for a full-text find rather than a formula: "#fulltext1" over
// records, "#fulltext2:" over the children of records of the source's own table.
bool IsFullTextFind(const char* formula, bool sameTable);
// One slice of a full-text find (see CSelection::FindByFormulaProgressive).
int32_t FindFullTextProgressive(CFilesystemSelection* target, CFilesystemSelection* source, const char* formula,
                                int32_t start, int32_t milliseconds);

// Rows `from` to `to` of the selection (either way round) as text, as the column list
// asks: what CSelection::SelectProgressive answers.
int32_t SelectProgressiveRows(CFilesystemSelection* selection, const char* columns, int32_t from, int32_t to,
                              int32_t milliseconds, std::string& out, ConstStringPtr wanted);
