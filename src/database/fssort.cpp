// Field sorts of a filesystem selection. One indexed field is an index order and reads
// nothing; otherwise every member is read once in key-0 order, each sort field's key
// (at most 64 bytes, a parent field looked up through the parent's sequence index) is
// kept, record indexes are sorted by 64-bit keys (a number's order, a text's first eight
// folded bytes, whole texts compared only where those tie), and the result becomes the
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
#include "foundation/core/error.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"
#include "platform/memory.h"

namespace {

constexpr int kMaxSortFields = 10;
constexpr int16_t kMaxKeyWidth = 64;
constexpr int16_t kSortCompareLimit = 256;

// The bytes of the buffers the thread's sorts keep between them, over every type.
size_t& KeptSortBytes() {
  thread_local size_t kept = 0;
  return kept;
}

// A sort's buffer, taken from those the thread's earlier sorts left and given back for the
// next: tens of megabytes allocated afresh are faulted in page by page, which costs more
// than the sort itself (a list re-sorted by one title after another). What is kept stays
// within kKeptBudget, enough for a sort of a million records by one number.
template <class T>
class tSortBuffer {
 public:
  tSortBuffer() {
    std::vector<std::vector<T>>& pool = Pool();
    if (pool.empty()) return;
    v = std::move(pool.back());
    pool.pop_back();
    KeptSortBytes() -= v.capacity() * sizeof(T);
    v.clear();
  }
  ~tSortBuffer() {
    const size_t bytes = v.capacity() * sizeof(T);
    if (bytes == 0 || KeptSortBytes() + bytes > kKeptBudget) return;
    KeptSortBytes() += bytes;
    Pool().push_back(std::move(v));
  }
  tSortBuffer(const tSortBuffer&) = delete;
  tSortBuffer& operator=(const tSortBuffer&) = delete;

  std::vector<T> v;

 private:
  static constexpr size_t kKeptBudget = size_t(64) << 20;
  static std::vector<std::vector<T>>& Pool() {
    thread_local std::vector<std::vector<T>> pool;
    return pool;
  }
};

struct tSortField {
  tFieldSchema key;  // the field's schema, its length cut to the key width
  bool descending;
  tSortBuffer<unsigned char> keys;
};

template <class T>
T LoadSortField(const unsigned char* p) {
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
      return IntegerOrder(isUnsigned ? int64_t(LoadSortField<uint32_t>(value)) : int64_t(LoadSortField<int32_t>(value)));
    case kShort:
    case kCharShort:
      return IntegerOrder(isUnsigned ? int64_t(LoadSortField<uint16_t>(value)) : int64_t(LoadSortField<int16_t>(value)));
    case kByte:
    case kChar:
      return IntegerOrder(isUnsigned ? int64_t(LoadSortField<uint8_t>(value)) : int64_t(LoadSortField<int8_t>(value)));
    case kDate:
    case kTime:
      return LoadSortField<uint32_t>(value);
    case kDecimal: {
      double amount;
      Fi482Num(LoadSortField<int48>(value), amount);
      return RealOrder(amount);
    }
    case kDouble:
      return RealOrder(LoadSortField<double>(value));
    case kFloat:
      return RealOrder(double(LoadSortField<float>(value)));
    case kBoolean:
      return LoadSortField<uint16_t>(value) != 0;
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
      unsigned char* place = s.keys.v.data() + j * s.key.length;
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

// How a sort field's values become 64-bit keys: exactly (numbers, dates: equal keys, equal
// values), by their first eight folded bytes (texts: equal keys are compared whole), or not
// at all.
enum class KeyKind { kExact, kPrefix, kNone };

KeyKind KindOf(const tSortField& s) {
  if (HasOrderKey(s.key.type)) return KeyKind::kExact;
  if (s.key.type == kString && s.key.length > 0) return KeyKind::kPrefix;
  return KeyKind::kNone;
}

const unsigned char* KeyAt(const tSortField& s, int32_t j) { return s.keys.v.data() + size_t(j) * s.key.length; }

// A text's key is read from its cut slot, whose length never passes the slot.
uint64_t SortKey(const tSortField& s, int32_t j) {
  uint64_t flip = s.descending ? ~uint64_t(0) : 0;
  return (s.key.type == kString ? MatchPrefixKey(KeyAt(s, j)) : OrderKey(s.key, KeyAt(s, j))) ^ flip;
}

// Two walk places whose field keys are equal, in the sort's direction: texts compared whole,
// exact keys already equal.
int16_t CompareTied(const tSortField& s, int32_t a, int32_t b) {
  if (s.key.type != kString) return 0;
  int16_t c = schm_cmp_stored(s.key, KeyAt(s, a), KeyAt(s, b), kSortCompareLimit);
  return s.descending ? int16_t(-c) : c;
}

// The folded bytes 8d to 8d + 7 of a text, as MatchPrefixKey makes the first eight, in the
// sort's direction.
uint64_t TextChunk(const tSortField& s, const unsigned char* text, int d) {
  Str255 part;
  int32_t from = 8 * d, n = std::max(0, std::min<int32_t>(text[0] - from, 8));
  part[0] = uint8_t(n);
  std::memcpy(part + 1, text + 1 + from, size_t(n));
  return MatchPrefixKey(part) ^ (s.descending ? ~uint64_t(0) : 0);
}

// Rows [lo, hi), each its keys and then its walk place, whose keys agree up to and with
// text field t's and whose texts agree in every byte a chunk could tell apart: the whole
// texts compared, then the later fields, then the walk's order.
template <size_t n>
void OrderTiedRows(std::vector<std::array<uint64_t, n + 1>>& rows, size_t lo, size_t hi,
                   const std::vector<tSortField>& sortFields, size_t t) {
  using Row = std::array<uint64_t, n + 1>;
  std::sort(rows.begin() + std::ptrdiff_t(lo), rows.begin() + std::ptrdiff_t(hi), [&](const Row& x, const Row& y) {
    if (int16_t c = CompareTied(sortFields[t], int32_t(x[n]), int32_t(y[n]))) return c < 0;
    for (size_t i = t + 1; i < n; ++i) {
      if (x[i] != y[i]) return x[i] < y[i];
      if (int16_t c = CompareTied(sortFields[i], int32_t(x[n]), int32_t(y[n]))) return c < 0;
    }
    return x[n] < y[n];
  });
}

// Rows [lo, hi) whose keys agree up to and with text field t's, put in order by the text's
// next eight bytes as a key, again and again (small keys sorted together in memory, each
// text read once a round), until what still ties has no bytes left to tell apart.
template <size_t n>
void OrderTextTies(std::vector<std::array<uint64_t, n + 1>>& rows, size_t lo, size_t hi,
                   const std::vector<tSortField>& sortFields, size_t t, int d) {
  using Row = std::array<uint64_t, n + 1>;
  struct Chunk {
    uint64_t key;
    uint32_t at;      // from lo
    uint8_t length;   // the text's
  };
  const tSortField& text = sortFields[t];
  std::vector<Chunk> chunks(hi - lo);
  bool spent = true;
  for (size_t r = lo; r < hi; ++r) {
    const unsigned char* value = KeyAt(text, int32_t(rows[r][n]));
    chunks[r - lo] = {TextChunk(text, value, d), uint32_t(r - lo), value[0]};
    spent = spent && value[0] <= 8 * d;
  }
  if (spent) return OrderTiedRows<n>(rows, lo, hi, sortFields, t);
  std::sort(chunks.begin(), chunks.end(), [](const Chunk& x, const Chunk& y) { return x.key < y.key; });
  std::vector<Row> run(rows.begin() + std::ptrdiff_t(lo), rows.begin() + std::ptrdiff_t(hi));
  for (size_t k = 0; k < chunks.size(); ++k) rows[lo + k] = run[chunks[k].at];
  for (size_t k = 0; k < chunks.size();) {
    size_t end = k + 1;
    bool tail = chunks[k].length > 8 * (d + 1);
    for (; end < chunks.size() && chunks[end].key == chunks[k].key; ++end) tail = tail || chunks[end].length > 8 * (d + 1);
    if (end - k > 1) {
      if (tail)
        OrderTextTies<n>(rows, lo + k, lo + end, sortFields, t, d + 1);
      else
        OrderTiedRows<n>(rows, lo + k, lo + end, sortFields, t);
    }
    k = end;
  }
}

constexpr int kRadixDigits = 4, kRadixDigitBits = 16;
constexpr size_t kRadixBuckets = size_t(1) << kRadixDigitBits;

// A key's digits counted, as each row is made: the sort then need not pass over the rows
// to count them.
inline void CountDigits(uint64_t key, uint32_t* counts) {
  for (int d = 0; d < kRadixDigits; ++d)
    ++counts[size_t(d) * kRadixBuckets + (key >> (d * kRadixDigitBits) & (kRadixBuckets - 1))];
}

// A number's key and its walk place, packed: a sort of a million moves 12 bytes a row
// through each digit's pass rather than 16.
struct [[gnu::packed]] tKeyedPlace {
  uint64_t key;
  uint32_t place;
};

inline uint64_t KeyOf(const tKeyedPlace& row) { return row.key; }
inline uint64_t KeyOf(const std::array<uint64_t, 2>& row) { return row[0]; }

// Rows of one key and a walk place, in walk order, put in key order keeping the walk's
// order among equal keys: a least-significant-digit radix sort by 16-bit digits (counted by
// CountDigits), each digit all the rows share passed over. Linear, where comparing rows is
// n log n.
template <class Row>
void RadixSortRows(std::vector<Row>& rows, std::vector<uint32_t>& counts) {
  constexpr int kDigits = kRadixDigits, kDigitBits = kRadixDigitBits;
  constexpr size_t kBuckets = kRadixBuckets;
  tSortBuffer<Row> spareKept;
  std::vector<Row>& spare = spareKept.v;
  spare.resize(rows.size());
  for (int d = 0; d < kDigits; ++d) {
    uint32_t* count = counts.data() + size_t(d) * kBuckets;
    const uint64_t first = KeyOf(rows.front()) >> (d * kDigitBits) & (kBuckets - 1);
    if (count[first] == rows.size()) continue;
    uint32_t at = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
      const uint32_t here = count[b];
      count[b] = at;
      at += here;
    }
    for (const Row& row : rows) spare[count[KeyOf(row) >> (d * kDigitBits) & (kBuckets - 1)]++] = row;
    rows.swap(spare);
  }
}

// The order of one field's exact keys (numbers, dates), by the radix sort.
void RadixOrder(const tSortField& field, int32_t total, std::vector<int32_t>& order) {
  tSortBuffer<uint32_t> countsKept;
  std::vector<uint32_t>& counts = countsKept.v;
  counts.assign(kRadixDigits * kRadixBuckets, 0);
  tSortBuffer<tKeyedPlace> rowsKept;
  std::vector<tKeyedPlace>& rows = rowsKept.v;
  rows.resize(size_t(total));
  for (int32_t j = 0; j < total; ++j) {
    const uint64_t key = SortKey(field, j);
    rows[size_t(j)] = {key, uint32_t(j)};
    CountDigits(key, counts.data());
  }
  RadixSortRows(rows, counts);
  order.resize(size_t(total));
  for (int32_t j = 0; j < total; ++j) order[size_t(j)] = int32_t(rows[size_t(j)].place);
}

// The order of n keyed fields' rows: each row its keys and then its place in the walk, so
// that the rows compare whole and a sort moves them together. Rows whose keys agree up to
// the first text field's are ordered by the rest of that text.
template <size_t n>
void SortedRows(const std::vector<tSortField>& sortFields, int32_t total, std::vector<int32_t>& order) {
  // The radix sort's buckets cost more than comparing a few thousand rows.
  constexpr int32_t kRadixFrom = 4096;
  if (n == 1 && total >= kRadixFrom && KindOf(sortFields[0]) == KeyKind::kExact)
    return RadixOrder(sortFields[0], total, order);
  using Row = std::array<uint64_t, n + 1>;
  tSortBuffer<Row> rowsKept;
  std::vector<Row>& rows = rowsKept.v;
  rows.resize(static_cast<size_t>(total));
  for (size_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < total; ++j) rows[size_t(j)][i] = SortKey(sortFields[i], j);
  for (int32_t j = 0; j < total; ++j) rows[size_t(j)][n] = uint64_t(j);
  if constexpr (n == 1) {
    // A text by its first eight bytes, what ties ordered by the rest below.
    if (total >= kRadixFrom) {
      tSortBuffer<uint32_t> countsKept;
      std::vector<uint32_t>& counts = countsKept.v;
      counts.assign(kRadixDigits * kRadixBuckets, 0);
      for (const Row& row : rows) CountDigits(row[0], counts.data());
      RadixSortRows(rows, counts);
    } else {
      std::sort(rows.begin(), rows.end());
    }
  } else {
    std::sort(rows.begin(), rows.end());
  }
  size_t t = 0;
  while (t < n && KindOf(sortFields[t]) != KeyKind::kPrefix) ++t;
  if (t < n) {
    auto same = [t](const Row& x, const Row& y) { return std::equal(x.begin(), x.begin() + std::ptrdiff_t(t + 1), y.begin()); };
    for (size_t k = 0; k < rows.size();) {
      size_t end = k + 1;
      while (end < rows.size() && same(rows[k], rows[end])) ++end;
      if (end - k > 1) OrderTextTies<n>(rows, k, end, sortFields, t, 1);
      k = end;
    }
  }
  order.resize(static_cast<size_t>(total));
  for (int32_t j = 0; j < total; ++j) order[size_t(j)] = int32_t(rows[size_t(j)][n]);
}

// The walk's records ordered by their sort fields' keys, the walk's order among equals.
void SortedOrder(const std::vector<tSortField>& sortFields, int32_t total, std::vector<int32_t>& order) {
  bool keyed = std::all_of(sortFields.begin(), sortFields.end(),
                           [](const tSortField& s) { return KindOf(s) != KeyKind::kNone; });
  if (keyed) {
    switch (sortFields.size()) {
      case 1: return SortedRows<1>(sortFields, total, order);
      case 2: return SortedRows<2>(sortFields, total, order);
      case 3: return SortedRows<3>(sortFields, total, order);
      default: break;
    }
  }
  order.resize(static_cast<size_t>(total));
  for (int32_t j = 0; j < total; ++j) order[size_t(j)] = j;
  if (!keyed) {
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      for (const tSortField& s : sortFields) {
        int16_t c = schm_cmp_stored(s.key, KeyAt(s, a), KeyAt(s, b), kSortCompareLimit);
        if (c != 0) return s.descending ? c > 0 : c < 0;
      }
      return false;
    });
    return;
  }
  // Every field has keys: records compare as rows of keys, the walk's place last.
  size_t n = sortFields.size();
  std::vector<uint64_t> keys(size_t(total) * n);
  for (size_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < total; ++j) keys[size_t(j) * n + i] = SortKey(sortFields[i], j);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const uint64_t* x = keys.data() + size_t(a) * n;
    const uint64_t* y = keys.data() + size_t(b) * n;
    for (size_t i = 0; i < n; ++i) {
      if (x[i] != y[i]) return x[i] < y[i];
      if (int16_t c = CompareTied(sortFields[i], a, b)) return c < 0;
    }
    return a < b;
  });
}

}  // namespace

void CFilesystemSelection::SortByField(int n, ...) {
  if (n < -kMaxSortFields || n > kMaxSortFields) QS_FAIL("bad sort");
  int16_t total = int16_t(n < 0 ? -n : n);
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
  for (tSortField& s : sortFields) s.keys.v.assign(size_t(total) * s.key.length, 0);
  tSortBuffer<tPRec> walkKept;
  tSortBuffer<int32_t> orderKept;
  std::vector<tPRec>& walk = walkKept.v;
  std::vector<int32_t>& order = orderKept.v;
  KeysRead read = parent == nullptr ? ReadOwnKeys(file, set, total, numbers, sortFields, walk) : KeysRead::kNotRead;
  if (read == KeysRead::kUnreadable) return unreadable();
  if (read == KeysRead::kRead) {
    SortedOrder(sortFields, total, order);
    return UseOrder(order, walk, dirs[0]);
  }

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
      unsigned char* place = s.keys.v.data() + size_t(j) * s.key.length;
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

  SortedOrder(sortFields, total, order);
  UseOrder(order, walk, dirs[0]);
}

void CFilesystemSelection::OrderByKeys(const tFieldSchema& keySchema, tDirection direction,
                                       const unsigned char* keys) {
  SortByKey(0, kAscending);
  int32_t total = count;
  tSortBuffer<tPRec> walkKept;
  std::vector<tPRec>& walk = walkKept.v;
  walk.resize(static_cast<size_t>(total));
  {
    Handle table = Tabularise();
    if (!walk.empty()) std::memcpy(walk.data(), *table, walk.size() * sizeof(tPRec));
  }
  // The keys sort as a field's do: by their 64-bit order keys, texts cut to their width.
  std::vector<tSortField> sortFields(1);
  tSortField& s = sortFields[0];
  s.key = keySchema;
  s.descending = direction == kDescending;
  s.keys.v.assign(keys, keys + size_t(total) * keySchema.length);
  if (keySchema.length > 0)
    for (int32_t j = 0; j < total; ++j) CutKeyText(s, s.keys.v.data() + size_t(j) * keySchema.length);
  tSortBuffer<int32_t> orderKept;
  std::vector<int32_t>& order = orderKept.v;
  SortedOrder(sortFields, total, order);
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
