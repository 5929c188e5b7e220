// Field sorts of a filesystem selection. One indexed field is an index order and reads
// nothing; otherwise every member is read once in key-0 order, each sort field's key
// (at most 64 bytes, a parent field looked up through the parent's sequence index) is
// kept, record indexes are sorted with the field comparison, and the result becomes the
// selection's address table. Calculated orders compute their keys above this layer and
// hand them to OrderByKeys.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/tablefile.h"
#include "foundation/error.h"
#include "foundation/fail.h"
#include "foundation/log.h"
#include "model/schema/fieldvalues.h"
#include "model/schema/schema.h"
#include "platform/memory.h"

namespace {

constexpr int kMaxSortFields = 10;
constexpr int16_t kMaxKeyWidth = 64;
constexpr int16_t kCompareLimit = 256;

struct tSortField {
  tFieldSchema key;  // the field's schema, its length cut to the key width
  bool descending;
  std::vector<unsigned char> keys;
};

}  // namespace

void CFilesystemSelection::SortByField(int16_t n, ...) {
  int16_t total = int16_t(n < 0 ? -n : n);
  if (total > kMaxSortFields) QS_FAIL("bad sort");
  int16_t fields[kMaxSortFields];
  tDirection dirs[kMaxSortFields];
  va_list arguments;
  va_start(arguments, n);
  for (int16_t i = 0; i < total; ++i) {
    fields[i] = int16_t(va_arg(arguments, int));
    dirs[i] = tDirection(va_arg(arguments, int));
  }
  va_end(arguments);
  VSortByField(total, fields, dirs);
}

void CFilesystemSelection::VSortByField(int16_t n, const int16_t* fields, const tDirection* dirs) {
  n = int16_t(n < 0 ? -n : n);
  if (n == 1 && fields[0] >= 0 && IsIndexed(fields[0])) {
    SortByKey(KeyNumber(fields[0]), dirs[0]);
    return;
  }
  if (n > kMaxSortFields) QS_FAIL("bad sort");

  CFilesystemSelection* parent = nullptr;
  std::vector<tSortField> sortFields(static_cast<size_t>(n));
  std::vector<int16_t> numbers(static_cast<size_t>(n));
  for (int16_t i = 0; i < n; ++i) {
    if (dirs[i] != kAscending && dirs[i] != kDescending) QS_FAIL("bad dirn");
    const tFileSchema* owner = schema;
    int16_t field = fields[i];
    if (field < 0) {
      if (schema->parent == kNoParent) {
        if (parent != nullptr) parent->Dispose();
        return;
      }
      if (parent == nullptr) {
        parent = new CFilesystemSelection;
        parent->IFilesystemSelection(int16_t(schema->parent), fs);
      }
      owner = parent->TableSchema();
      field = int16_t(-field);
    }
    if (field >= owner->fieldCount) QS_FAIL("field out of range");
    numbers[size_t(i)] = field;
    sortFields[size_t(i)].key = owner->fields[field];
    sortFields[size_t(i)].key.length = std::min<uint16_t>(owner->fields[field].length, kMaxKeyWidth);
    sortFields[size_t(i)].descending = dirs[i] == kDescending;
  }

  SortByKey(0, kAscending);
  int32_t total = count;
  std::vector<tPRec> walk(static_cast<size_t>(total));
  {
    Handle table = Tabularise();
    std::memcpy(walk.data(), *table, walk.size() * sizeof(tPRec));
  }
  for (tSortField& s : sortFields) s.keys.assign(size_t(total) * s.key.length, 0);
  int16_t link = int16_t(schema->linkField);
  for (int32_t j = 0; j < total; ++j) {
    if (file->Seek(walk[size_t(j)]) != noErr || file->Read(nullptr) != noErr) {
      ConsoleOutput("[ERROR] VSortByField failed in ResolveAddress");
      DropAddressTable();
      sortDirection = dirs[0];
      FirstRecord();
      if (parent != nullptr) parent->Dispose();
      return;
    }
    for (int16_t i = 0; i < n; ++i) {
      tSortField& s = sortFields[size_t(i)];
      unsigned char* place = s.keys.data() + size_t(j) * s.key.length;
      if (fields[i] >= 0) {
        file->FetchField(numbers[size_t(i)], place, int16_t(s.key.length));
      } else {
        uint32_t sequence = 0;
        file->FetchField(link, &sequence, sizeof sequence);
        if (!parent->Lookup(parent->KeyNumber(1), &sequence, numbers[size_t(i)], place,
                            int16_t(s.key.length))) {
          ConsoleOutput("[ERROR] cross file sort lookup failed");
          std::memset(place, 0, s.key.length);
        }
      }
      // A text cut to the key width keeps a length that fits it.
      if (s.key.type == kString && place[0] >= s.key.length) place[0] = uint8_t(s.key.length - 1);
    }
  }
  if (parent != nullptr) parent->Dispose();

  std::vector<int32_t> order(static_cast<size_t>(total));
  for (int32_t j = 0; j < total; ++j) order[size_t(j)] = j;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    for (const tSortField& s : sortFields) {
      int16_t c = schm_cmp(s.key, s.keys.data() + size_t(a) * s.key.length,
                           s.keys.data() + size_t(b) * s.key.length, kCompareLimit);
      if (c != 0) return s.descending ? c > 0 : c < 0;
    }
    return false;
  });
  UseOrder(order, walk, dirs[0]);
}

void CFilesystemSelection::OrderByKeys(const tFieldSchema& keySchema, tDirection direction,
                                       const unsigned char* keys) {
  SortByKey(0, kAscending);
  int32_t total = count;
  std::vector<tPRec> walk(static_cast<size_t>(total));
  {
    Handle table = Tabularise();
    std::memcpy(walk.data(), *table, walk.size() * sizeof(tPRec));
  }
  size_t width = keySchema.length;
  std::vector<int32_t> order(static_cast<size_t>(total));
  for (int32_t j = 0; j < total; ++j) order[size_t(j)] = j;
  bool descending = direction == kDescending;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    int16_t c = schm_cmp(keySchema, keys + size_t(a) * width, keys + size_t(b) * width, kCompareLimit);
    return descending ? c > 0 : c < 0;
  });
  UseOrder(order, walk, sortDirection);
}

void CFilesystemSelection::UseOrder(const std::vector<int32_t>& order, const std::vector<tPRec>& walk,
                                    tDirection sortDirectionNow) {
  DropAddressTable();
  Handle table = NewHandle(Size(order.size()) * Size(sizeof(tPRec)));
  CheckAllocation(table);
  auto* entries = reinterpret_cast<tPRec*>(*table);
  for (size_t i = 0; i < order.size(); ++i) entries[i] = walk[size_t(order[i])];
  addresses = table;
  walkDirection = kAscending;
  sortDirection = sortDirectionNow;
  ForgetResolve();
  FirstRecord();
}
