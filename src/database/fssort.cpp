// Field sorts of a filesystem selection. One indexed field is an index order and reads
// nothing; otherwise every member is read once in key-0 order, each sort field's key
// (at most 64 bytes, a parent field looked up through the parent's sequence index) is
// kept, record indexes are sorted with the field comparison, and the result becomes the
// selection's address table. Calculated orders compute their keys above this layer and
// hand them to OrderByKeys.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/tablefile.h"
#include "foundation/error.h"
#include "foundation/fail.h"
#include "foundation/log.h"
#include "foundation/numformat.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"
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

template <class T>
T Load(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

uint64_t IntegerOrder(int64_t value) { return uint64_t(value) ^ (uint64_t(1) << 63); }

// Numbers after every other value, not-a-number last of all and every not-a-number alike;
// -0 and 0 alike.
uint64_t RealOrder(double value) {
  if (value != value) return ~uint64_t(0);
  if (value == 0) value = 0;
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits & (uint64_t(1) << 63) ? ~bits : bits | (uint64_t(1) << 63);
}

// Whether the field's values have an order key: an unsigned number that orders two values
// as the field comparison does, equal keys for values it finds equal.
bool HasOrderKey(tType type) {
  switch (type) {
    case kLong: case kCharLong: case kShort: case kCharShort: case kByte: case kChar:
    case kDate: case kTime: case kDecimal: case kDouble: case kFloat: case kBoolean:
      return true;
    default:
      return false;
  }
}

uint64_t OrderKey(const tFieldSchema& field, const unsigned char* value) {
  bool isUnsigned = (field.flags & kFieldUnsigned) != 0;
  switch (field.type) {
    case kLong:
    case kCharLong:
      return IntegerOrder(isUnsigned ? int64_t(Load<uint32_t>(value)) : int64_t(Load<int32_t>(value)));
    case kShort:
    case kCharShort:
      return IntegerOrder(isUnsigned ? int64_t(Load<uint16_t>(value)) : int64_t(Load<int16_t>(value)));
    case kByte:
    case kChar:
      return IntegerOrder(isUnsigned ? int64_t(Load<uint8_t>(value)) : int64_t(Load<int8_t>(value)));
    case kDate:
    case kTime:
      return Load<uint32_t>(value);
    case kDecimal: {
      double amount;
      Fi482Num(Load<int48>(value), amount);
      return RealOrder(amount);
    }
    case kDouble:
      return RealOrder(Load<double>(value));
    case kFloat:
      return RealOrder(double(Load<float>(value)));
    case kBoolean:
      return Load<uint16_t>(value) != 0;
    default:
      QS_FAIL("no order key");
  }
}

// A text cut to the key width keeps a length that fits it.
void CutKeyText(const tSortField& s, unsigned char* place) {
  if (s.key.type == kString && place[0] >= s.key.length) place[0] = uint8_t(s.key.length - 1);
}

enum class KeysRead { kRead, kNotRead, kUnreadable };

// The keys of the members, all fields of their own table from field 4 on, read straight
// from a table that allows it in record-number order, which is key 0's, with their
// addresses; kNotRead when the members are to be walked through key 0 instead.
KeysRead ReadOwnKeys(CLFile* file, CSet* members, int32_t total, const std::vector<int16_t>& numbers,
                     std::vector<tSortField>& sortFields, std::vector<tPRec>& walk) {
  for (int16_t number : numbers)
    if (number < 4) return KeysRead::kNotRead;
  std::vector<int16_t> wanted;
  for (int16_t number : numbers)
    if (std::find(wanted.begin(), wanted.end(), number) == wanted.end()) wanted.push_back(number);
  std::vector<unsigned char> fields(size_t(file->RecordLength()) - kRecordHeaderSize);
  struct tRead {
    const tFileSchema* schema;
    const std::vector<int16_t>* numbers;
    std::vector<tSortField>* sortFields;
    std::vector<tPRec>* walk;
    int32_t total;
    const unsigned char* fields;
    bool unreadable;
  } read{file->Schema(), &numbers, &sortFields, &walk, total, fields.data(), false};
  walk.clear();
  walk.reserve(size_t(total));
  auto visit = [](uint32_t recordNumber, OSErr error, void* reference) {
    auto* r = static_cast<tRead*>(reference);
    if (error != noErr || r->walk->size() >= size_t(r->total)) {
      r->unreadable = error != noErr;
      r->walk->push_back(0);  // too many: found out below
      return false;
    }
    size_t j = r->walk->size();
    r->walk->push_back(recordNumber | kPackedAddressBit);
    for (size_t i = 0; i < r->numbers->size(); ++i) {
      tSortField& s = (*r->sortFields)[i];
      const tFieldSchema& field = r->schema->fields[(*r->numbers)[i]];
      unsigned char* place = s.keys.data() + j * s.key.length;
      std::memcpy(place, r->fields + field.offset - kRecordHeaderSize, s.key.length);
      CutKeyText(s, place);
    }
    return true;
  };
  if (!file->ReadFieldsOfAll(wanted.data(), int(wanted.size()), members, fields.data(), visit, &read))
    return KeysRead::kNotRead;
  if (read.unreadable) return KeysRead::kUnreadable;
  return walk.size() == size_t(total) ? KeysRead::kRead : KeysRead::kNotRead;
}

// The order of n keyed fields' rows: each row its keys and then its place in the walk, so
// that the rows compare whole and a sort moves them together.
template <size_t n>
std::vector<int32_t> SortedRows(const std::vector<tSortField>& sortFields, int32_t total) {
  std::vector<std::array<uint64_t, n + 1>> rows(static_cast<size_t>(total));
  for (size_t i = 0; i < n; ++i) {
    const tSortField& s = sortFields[i];
    uint64_t flip = s.descending ? ~uint64_t(0) : 0;
    for (int32_t j = 0; j < total; ++j)
      rows[size_t(j)][i] = OrderKey(s.key, s.keys.data() + size_t(j) * s.key.length) ^ flip;
  }
  for (int32_t j = 0; j < total; ++j) rows[size_t(j)][n] = uint64_t(j);
  std::sort(rows.begin(), rows.end());
  std::vector<int32_t> order(static_cast<size_t>(total));
  for (int32_t j = 0; j < total; ++j) order[size_t(j)] = int32_t(rows[size_t(j)][n]);
  return order;
}

// The walk's records ordered by their sort fields' keys, the walk's order among equals.
std::vector<int32_t> SortedOrder(const std::vector<tSortField>& sortFields, int32_t total) {
  bool keyed = std::all_of(sortFields.begin(), sortFields.end(),
                           [](const tSortField& s) { return HasOrderKey(s.key.type); });
  if (keyed) {
    switch (sortFields.size()) {
      case 1: return SortedRows<1>(sortFields, total);
      case 2: return SortedRows<2>(sortFields, total);
      case 3: return SortedRows<3>(sortFields, total);
      default: break;
    }
  }
  std::vector<int32_t> order(static_cast<size_t>(total));
  for (int32_t j = 0; j < total; ++j) order[size_t(j)] = j;
  if (!keyed) {
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      for (const tSortField& s : sortFields) {
        int16_t c = schm_cmp_stored(s.key, s.keys.data() + size_t(a) * s.key.length,
                             s.keys.data() + size_t(b) * s.key.length, kCompareLimit);
        if (c != 0) return s.descending ? c > 0 : c < 0;
      }
      return false;
    });
    return order;
  }
  // Every field has order keys: records compare as rows of keys, the walk's place last.
  size_t n = sortFields.size();
  std::vector<uint64_t> keys(size_t(total) * n);
  for (size_t i = 0; i < n; ++i) {
    const tSortField& s = sortFields[i];
    uint64_t flip = s.descending ? ~uint64_t(0) : 0;
    for (int32_t j = 0; j < total; ++j)
      keys[size_t(j) * n + i] = OrderKey(s.key, s.keys.data() + size_t(j) * s.key.length) ^ flip;
  }
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const uint64_t* x = keys.data() + size_t(a) * n;
    const uint64_t* y = keys.data() + size_t(b) * n;
    for (size_t i = 0; i < n; ++i)
      if (x[i] != y[i]) return x[i] < y[i];
    return a < b;
  });
  return order;
}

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
  auto unreadable = [&] {
    ConsoleOutput("[ERROR] VSortByField failed in ResolveAddress");
    DropAddressTable();
    sortDirection = dirs[0];
    FirstRecord();
    if (parent != nullptr) parent->Dispose();
  };
  for (tSortField& s : sortFields) s.keys.assign(size_t(total) * s.key.length, 0);
  std::vector<tPRec> walk;
  KeysRead read = parent == nullptr ? ReadOwnKeys(file, set, total, numbers, sortFields, walk) : KeysRead::kNotRead;
  if (read == KeysRead::kUnreadable) return unreadable();
  if (read == KeysRead::kRead) return UseOrder(SortedOrder(sortFields, total), walk, dirs[0]);

  walk.resize(static_cast<size_t>(total));
  {
    Handle table = Tabularise();
    if (!walk.empty()) std::memcpy(walk.data(), *table, walk.size() * sizeof(tPRec));
  }
  int16_t link = int16_t(schema->linkField);
  for (int32_t j = 0; j < total; ++j) {
    if (file->Seek(walk[size_t(j)]) != noErr || file->Read(nullptr) != noErr) return unreadable();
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
      CutKeyText(s, place);
    }
  }
  if (parent != nullptr) parent->Dispose();

  UseOrder(SortedOrder(sortFields, total), walk, dirs[0]);
}

void CFilesystemSelection::OrderByKeys(const tFieldSchema& keySchema, tDirection direction,
                                       const unsigned char* keys) {
  SortByKey(0, kAscending);
  int32_t total = count;
  std::vector<tPRec> walk(static_cast<size_t>(total));
  {
    Handle table = Tabularise();
    if (!walk.empty()) std::memcpy(walk.data(), *table, walk.size() * sizeof(tPRec));
  }
  size_t width = keySchema.length;
  std::vector<int32_t> order(static_cast<size_t>(total));
  for (int32_t j = 0; j < total; ++j) order[size_t(j)] = j;
  bool descending = direction == kDescending;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    int16_t c = schm_cmp_stored(keySchema, keys + size_t(a) * width, keys + size_t(b) * width, kCompareLimit);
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
