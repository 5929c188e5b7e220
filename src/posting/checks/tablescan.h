// One pass over a packed table's own blocks with some fields of every record decoded, for
// the posting passes that read every transaction or line: the indexes, which walking the
// records through them reads block by block, stay unread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "database/tablefile.h"

namespace posting {

// A pass over every record of a table pays when at least this part (1/n) of the table's
// parents is chosen: reaching the children of each chosen one through an index reads about
// a block for each.
inline constexpr int64_t kFewestForPass = 16;
inline bool PassPays(int64_t chosen, int64_t all) { return chosen * kFewestForPass >= all; }

// Visits every record of the table (only the members of `only` when given) in record-number
// order with the listed fields decoded: the visit gets the table, the decoded fields (a
// record image without its header) and the record number. False when the table cannot be
// read so or a record is unreadable: what was visited is then to be forgotten.
template <class Visit>
bool ScanTableFields(CLFile* file, std::initializer_list<int16_t> wanted, const CSet* only, Visit visit) {
  std::vector<unsigned char> fields(size_t(file->RecordLength()) - kRecordHeaderSize);
  struct Scan {
    CLFile* file;
    const unsigned char* fields;
    Visit* visit;
    bool unreadable;
  } scan{file, fields.data(), &visit, false};
  auto each = [](uint32_t recordNumber, OSErr error, void* reference) {
    auto* s = static_cast<Scan*>(reference);
    if (error != noErr) {
      s->unreadable = true;
      return false;
    }
    (*s->visit)(*s->file, s->fields, recordNumber);
    return true;
  };
  const std::vector<int16_t> numbers(wanted);
  return file->ReadFieldsOfAll(numbers.data(), int(numbers.size()), only, fields.data(), each, &scan) &&
         !scan.unreadable;
}

}  // namespace posting
