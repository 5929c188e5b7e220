// The sub-file list: making the child records and keeping them in line order. Reading
// and writing them through the child table's selection is in subfileio.cpp.
#include "model/records/subfile.h"

#include "foundation/core/fail.h"
#include "foundation/text/printf.h"
#include "model/transactions/detail.h"
#include "model/records/record.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"

void CSubFile::ISubFile(CSelection* childSelection, int16_t table) {
  IList();
  selection = childSelection;
  childTable = table;
  parent = 0;
  if (table != kDetailFile && table != kContactsFile && table != kBuildFile && table != kMemoFile) {
    char message[32];
    my_snprintf(message, sizeof message, "sub rec %d/%d", int(table), int(kDetailFile));
    QS_FAIL(message);
  }
}

void CSubFile::Dispose() {
  CXList::Dispose();
}

CRecord* CSubFile::MakeSubRecord() {
  CRecord* record = nullptr;
  switch (childTable) {
    case kDetailFile: record = new CDetail; break;
    case kContactsFile: record = MakeNativeRecord(kContactsFile); break;
    default: record = new CGenericRecord(childTable); break;
  }
  record->IRecord(selection);
  return record;
}

CRecord* CSubFile::NthRecord(int32_t index) const {
  return static_cast<CRecord*>(NthItem(index));
}

void CSubFile::SortByLine() {
  // Children read in line order (as a write numbers them) are left as they are.
  auto line = [this](int32_t i) { return static_cast<CRecord*>(items[i])->GetShort(kLineField); };
  int32_t rising = 1;
  while (rising < numItems && line(rising - 1) < line(rising)) ++rising;
  if (rising >= numItems) return;
  quicksort(
      numItems,
      [this](int32_t i, int32_t j) {
        int16_t a = static_cast<CRecord*>(items[i])->GetShort(kLineField);
        int16_t b = static_cast<CRecord*>(items[j])->GetShort(kLineField);
        return a < b ? -1 : a > b ? 1 : 0;
      },
      [this](int32_t i, int32_t j) { std::swap(items[i], items[j]); });
}
