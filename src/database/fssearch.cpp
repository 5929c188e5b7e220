// Searches of a filesystem selection on one field. An indexed field is answered by
// walking its index from the nearer end (or from the item found for the value), touching
// only matching items; any other field, a contains pattern ("@text@"), a bits test and a
// search that asks for patterns read the field of every record in record-number order.
// Narrowing and removing read only the members when they are fewer than the index finds.
// Type-ahead finds the first position of a match the same two ways.
// Both paths decide with the field comparison and order a range's bounds the same way,
// so they always select the same records. A field of a child table selects the parents
// that have a matching child.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "database/btree.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/pulse.h"
#include "database/recordset.h"
#include "database/tablefile.h"
#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"

namespace {

constexpr int16_t kSearchCompareLimit = 256;
constexpr int64_t kFewMembersRatio = 32;

struct tWalkItem {
  tPRec address;
  uint32_t recordNumber;
};

void CollectItem(tPRec address, uint32_t recordNumber, const void*, void* reference) {
  static_cast<std::vector<tWalkItem>*>(reference)->push_back({address, recordNumber});
}

bool IsContainsPattern(const tFieldSchema& field, const void* value) {
  if (field.type != kString || value == nullptr) return false;
  auto* text = static_cast<const unsigned char*>(value);
  return text[0] >= 3 && text[1] == '@' && text[text[0]] == '@';
}

// Whether a value v stands in the relation; a range's bounds come ordered low first.
bool Decide(const tFieldSchema& field, tRelop op, const void* v, const void* x, const void* y) {
  if (op == kRelBits) return schm_bitwise_and(field, v, x) != 0;
  int16_t c = schm_cmp(field, v, x, kSearchCompareLimit);
  switch (op) {
    case kRelLess: return c < 0;
    case kRelGreater: return c > 0;
    case kRelEqual: return c == 0;
    case kRelNotEqual: return c != 0;
    case kRelLessEqual: return c <= 0;
    case kRelGreaterEqual: return c >= 0;
    case kRelRange: return c >= 0 && schm_cmp(field, v, y, kSearchCompareLimit) <= 0;
    default: QS_FAIL("");
  }
}

// A scan's decision for a field whose values order as integers (as schm_cmp orders them),
// with its bounds read once: a scan decides for every record. Its test lets the table walk
// pass over the records that fail before they reach the visitor.
struct IntegerDecision {
  tRelop op = kRelEqual;
  tStoredIntegerTest::Kind kind = tStoredIntegerTest::Kind::kLong;
  int64_t x = 0, y = 0;

  // False when the field's values do not order as integers for the relation.
  static bool Make(const tFieldSchema& field, tRelop op, const void* x, const void* y, IntegerDecision* made) {
    if (op == kRelBits) return false;
    bool isUnsigned = (field.flags & kFieldUnsigned) != 0;
    using Kind = tStoredIntegerTest::Kind;
    Kind kind;
    switch (field.type) {
      case kDate: case kTime: kind = Kind::kUnsignedLong; break;
      case kLong: case kCharLong: kind = isUnsigned ? Kind::kUnsignedLong : Kind::kLong; break;
      case kShort: case kCharShort: kind = isUnsigned ? Kind::kUnsignedShort : Kind::kShort; break;
      case kByte: case kChar: kind = isUnsigned ? Kind::kUnsignedByte : Kind::kByte; break;
      default: return false;
    }
    *made = {op, kind, tStoredIntegerTest::Load(kind, static_cast<const unsigned char*>(x)),
             y != nullptr ? tStoredIntegerTest::Load(kind, static_cast<const unsigned char*>(y)) : 0};
    return true;
  }
  int64_t Value(const unsigned char* v) const { return tStoredIntegerTest::Load(kind, v); }
  bool Holds(int64_t v) const {
    switch (op) {
      case kRelLess: return v < x;
      case kRelGreater: return v > x;
      case kRelEqual: return v == x;
      case kRelNotEqual: return v != x;
      case kRelLessEqual: return v <= x;
      case kRelGreaterEqual: return v >= x;
      default: return v >= x && v <= y;  // kRelRange
    }
  }
  // The test against the (low) bound that every value that holds passes; a range's high
  // bound is left to Holds.
  tStoredIntegerTest Test(uint32_t offset) const {
    // Outcomes: 1 below the bound, 2 equal, 4 above.
    uint8_t outcomes = 0;
    switch (op) {
      case kRelLess: outcomes = 1; break;
      case kRelGreater: outcomes = 4; break;
      case kRelEqual: outcomes = 2; break;
      case kRelNotEqual: outcomes = 1 | 4; break;
      case kRelLessEqual: outcomes = 1 | 2; break;
      default: outcomes = 2 | 4; break;  // kRelGreaterEqual, kRelRange
    }
    return tStoredIntegerTest{kind, outcomes, offset, x};
  }
};

// Pattern mode of the field comparison for a scope.
class PatternMode {
 public:
  explicit PatternMode(bool on) : on_(on) {
    if (on_) GrepModeEnable(true);
  }
  ~PatternMode() {
    if (on_) GrepModeEnable(false);
  }
  PatternMode(const PatternMode&) = delete;
  PatternMode& operator=(const PatternMode&) = delete;

 private:
  bool on_;
};

CSet* NewSet(int32_t extent) {
  auto* set = new CSet;
  set->ISet(extent);
  return set;
}

}  // namespace

void CFilesystemSelection::Search(int16_t mode, int32_t field, int relop, ...) {
  auto op = tRelop(relop);
  int16_t kind = int16_t(mode & ~(kSearchScanFlag | kSearchBusyFlag));
  if (count == 0 && (kind == kSearchNarrow || kind == kSearchRemove)) return;

  // The table and field the value is read for.
  int16_t searchedTable = field < 0 ? int16_t((uint32_t(field) >> 16) & 0x7FFF) : table;
  int16_t searchedField = field < 0 ? int16_t(field & 0xFFFF) : int16_t(field);
  if (searchedTable < 0 || searchedTable >= fs->Schema()->tableCount ||
      searchedField < 0 || searchedField >= fs->Schema()->tables[searchedTable].fieldCount)
    QS_FAIL("");
  const tFieldSchema& schemaField = fs->Schema()->tables[searchedTable].fields[searchedField];

  unsigned char values[2][16] = {};
  const void* pointers[2] = {values[0], values[1]};
  va_list arguments;
  va_start(arguments, relop);
  for (int i = 0; i < (op == kRelRange ? 2 : 1); ++i) {
    switch (schemaField.type) {
      case kLong: case kDate: case kTime: case kCharLong: {
        int32_t n = va_arg(arguments, int32_t);
        std::memcpy(values[i], &n, sizeof n);
        break;
      }
      case kShort: case kCharShort: case kBoolean: {
        auto n = int16_t(va_arg(arguments, int));
        std::memcpy(values[i], &n, sizeof n);
        break;
      }
      case kChar: case kByte:
        values[i][0] = uint8_t(va_arg(arguments, int));
        break;
      case kDouble: {
        double d = va_arg(arguments, double);
        std::memcpy(values[i], &d, sizeof d);
        break;
      }
      case kDecimal: case kString: case kBinary:
        pointers[i] = va_arg(arguments, const void*);
        break;
      default:
        va_end(arguments);
        QS_FAIL("");
    }
  }
  va_end(arguments);

  if (mode & kSearchBusyFlag) busy = true;
  SearchRaw(int16_t(mode & ~kSearchBusyFlag), field, op, pointers[0], pointers[1]);
  busy = false;
}

namespace {

// Whether an equality search is cheaper the other way round: when the index puts most of
// its items at the value (a products list's Items view of a catalogue mostly of stocked
// items), the matches are the live records less the items below and above the value, and
// only those few are walked. Estimated from one descent for each end of the value's run.
bool MostItemsEqual(CLFile* searched, int16_t field, const void* value) {
  const tFieldSchema& schemaField = searched->Schema()->fields[field];
  if (schemaField.type == kString && HoldsWildcard(static_cast<ConstStringPtr>(value))) return false;
  CKey* key = searched->Key(schemaField.keyNumber);
  return key->EstimatePosition(value, true) - key->EstimatePosition(value, false) > 0.5;
}

}  // namespace

void CFilesystemSelection::SearchRaw(int16_t mode, int32_t field, tRelop op, const void* value,
                                     const void* value2) {
  SyncIfStale();
  bool scanFlag = (mode & kSearchScanFlag) != 0;
  int16_t kind = int16_t(mode & ~(kSearchScanFlag | kSearchBusyFlag));
  if (kind < kSearchNew || kind > kSearchRemove) return;
  if (op < kRelLess || op > kRelBits) QS_FAIL("");

  bool related = field < 0;
  int16_t searchedTable = related ? int16_t((uint32_t(field) >> 16) & 0x7FFF) : table;
  int16_t searchedField = related ? int16_t(field & 0xFFFF) : int16_t(field);
  CLFile* searched = related ? fs->File(searchedTable) : file;
  if (searched == nullptr || searchedField < 0 || searchedField >= searched->Schema()->fieldCount)
    QS_FAIL("");
  const tFieldSchema& schemaField = searched->Schema()->fields[searchedField];
  if (schemaField.type == 0 || schemaField.type == kFloat || schemaField.type > kBinary) QS_FAIL("");

  // A range's bounds, low first, whichever way they came.
  const void* low = value;
  const void* high = value2;
  if (op == kRelRange && schm_cmp(schemaField, low, high, kSearchCompareLimit) > 0) std::swap(low, high);

  bool throughIndex = (schemaField.flags & kFieldIndexed) != 0 && !scanFlag && op != kRelBits &&
                      !IsContainsPattern(schemaField, value);
  // Narrowing or removing can change only the members: when they are fewer than the
  // index's matches, or the field has no index, each member is tested instead. The index
  // walk stops once it has passed as many matches as there are members.
  bool membersOnly = !related && (kind == kSearchNarrow || kind == kSearchRemove);
  // A few members are tested by themselves however many records share the value: counting
  // the value's run out of the live records would walk the whole table for each narrowing.
  bool fewMembers = membersOnly && int64_t(count) * kFewMembersRatio < int64_t(file->FileSize());
  if (fewMembers) {
    // Changed in place: a result set and an intersection would each cost the table's extent.
    PatternMode pattern(scanFlag);
    std::vector<int32_t> matching;
    if (MatchingMembers(searchedField, op, low, high, &matching)) {
      KeepMembers(kind, matching, throughIndex);
      return;
    }
  }
  CSet* found = nullptr;
  if (throughIndex && !related && op == kRelEqual && !fewMembers && MostItemsEqual(file, searchedField, value)) {
    found = LiveRecords();
    CSet* others = NewSet(found->Extent());
    IndexMatches(file, searchedField, kRelLess, value, nullptr, others);
    IndexMatches(file, searchedField, kRelGreater, value, nullptr, others);
    found->Difference(others);
    others->Dispose();
  } else if (throughIndex) {
    found = IndexMatches(searched, searchedField, op, low, high, nullptr, membersOnly ? count : INT32_MAX);
    if (found == nullptr) found = MemberMatches(searchedField, op, low, high);
  } else {
    PatternMode pattern(scanFlag);
    found = ScanMatches(searched, searchedField, op, low, high, membersOnly ? set : nullptr);
  }
  if (related) {
    CSet* parents = ParentsOf(searched, found);
    found->Dispose();
    found = parents;
  }
  ApplySearch(kind, found, throughIndex);
}

namespace {

// Whether two keys have the same bytes, a word at a time: keys are short.
bool SameBytes(const unsigned char* a, const unsigned char* b, size_t n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return false;
  }
  for (; n > 0; ++a, ++b, --n)
    if (*a != *b) return false;
  return true;
}

// Runs the engine's pulse from a leaf of an index walk. The callback may search the table
// through other selections, which move the shared key object: the key is then put back on
// the item it stood on, found again by the record's own key value. A walk that cannot be put
// back would silently select the wrong records, so it throws and the caller's work is taken
// back.
void PulseBetweenLeaves(CKey* key, CLFile* searched, int16_t field) {
  tPRec address = 0;
  int32_t recordNumber = -1;
  if (key->Here(&address, &recordNumber) != noErr || address == 0) return;
  EnginePulseNow();
  tPRec now = 0;
  int32_t nowRecord = -1;
  if (key->Here(&now, &nowRecord) == noErr && now == address) return;
  tPRec found = 0;
  if (searched->Seek(address) != noErr || searched->Read(nullptr) != noErr ||
      key->FindUniqueAndGetAddr(searched->SysBufFieldPtr(field), address, &found) != noErr || found != address)
    throw std::runtime_error("The table changed while it was being searched.");
}

// How a walk meets an index item: passed over, taken, or the end of the walk.
enum tItemStep { kPassItem, kTakeItem, kEndWalk };

// Walks the index a leaf at a time from its position, in one direction, until the decision
// ends it: the items of a leaf are decided straight from the page, an item whose key bytes
// are those of the item before it (a run of duplicates) taking that item's decision
// without a comparison, and the taken record numbers are visited once the page is done
// with. Between leaves the engine's pulse may run. False when the visitor answered false.
template <class Decide, class Visit>
bool WalkLeaves(CKey* key, CLFile* searched, int16_t field, bool forward, Decide decide, Visit visit,
                void* reference) {
  const int itemSize = key->ItemSize();
  const size_t keyLength = size_t(itemSize - CKey::kItemKeyOffset);
  std::vector<unsigned char> previous(keyLength);
  bool known = false;
  tItemStep step = kPassItem;
  std::vector<int32_t> taken;
  for (;;) {
    const unsigned char* items = nullptr;
    int count = 0, at = 0;
    if (!key->CurrentLeaf(&items, &count, &at)) return true;
    taken.clear();
    bool ended = false;
    for (int i = at; i >= 0 && i < count; i += forward ? 1 : -1) {
      const unsigned char* item = items + ptrdiff_t(i) * itemSize;
      const unsigned char* itemKey = CKey::ItemKey(item);
      if (!known || !SameBytes(itemKey, previous.data(), keyLength)) {
        step = decide(itemKey);
        std::memcpy(previous.data(), itemKey, keyLength);
        known = true;
      }
      if (step == kEndWalk) {
        ended = true;
        break;
      }
      if (step == kTakeItem) taken.push_back(int32_t(CKey::ItemRecordNumber(item)));
    }
    for (int32_t recordNumber : taken)
      if (searched->HoldsRecordNumber(recordNumber) && !visit(recordNumber, reference)) return false;
    if (ended) return true;
    if (EnginePulseDue(uint32_t(count))) PulseBetweenLeaves(key, searched, field);
    if (!key->StepLeaf(forward)) return true;
  }
}

}  // namespace

bool CFilesystemSelection::WalkIndexRange(CLFile* searched, int16_t field, tRelop op, const void* x,
                                          const void* y, IndexVisitor visit, void* reference) {
  const tFieldSchema& schemaField = searched->Schema()->fields[field];
  CKey* key = searched->Key(schemaField.keyNumber);
  auto compare = [&](const void* k, const void* v) { return schm_cmp(schemaField, k, v, kSearchCompareLimit); };
  auto walk = [&](bool forward, auto decide) { return WalkLeaves(key, searched, field, forward, decide, visit, reference); };
  tPRec address = 0;
  ++counts.keySearches;
  switch (op) {
    case kRelLess:
    case kRelLessEqual:
      if (key->First(&address) != noErr || address == 0) return true;
      return walk(true, [&](const void* k) {
        int16_t c = compare(k, x);
        return (op == kRelLess ? c >= 0 : c > 0) ? kEndWalk : kTakeItem;
      });
    case kRelGreater:
    case kRelGreaterEqual:
      if (key->Last(&address) != noErr || address == 0) return true;
      return walk(false, [&](const void* k) {
        int16_t c = compare(k, x);
        return (op == kRelGreater ? c <= 0 : c < 0) ? kEndWalk : kTakeItem;
      });
    case kRelEqual:
      if (key->Find(x, &address) != noErr || address == 0) return true;
      return walk(false, [&](const void* k) { return compare(k, x) == 0 ? kTakeItem : kEndWalk; });
    case kRelNotEqual:
      if (key->Last(&address) != noErr || address == 0) return true;
      return walk(false, [&](const void* k) { return compare(k, x) != 0 ? kTakeItem : kPassItem; });
    case kRelRange:
      // From the last item at or below the high bound, backward while at or above the low.
      if ((key->Find(y, &address) != noErr || address == 0) && (key->Last(&address) != noErr || address == 0))
        return true;
      return walk(false, [&](const void* k) {
        if (compare(k, y) > 0) return kPassItem;
        return compare(k, x) < 0 ? kEndWalk : kTakeItem;
      });
    default:
      return true;
  }
}

bool CFilesystemSelection::IntegerKeyItems(int16_t field, int32_t low, int32_t high, std::vector<uint64_t>* out) {
  if (field < 0 || field >= schema->fieldCount) return false;
  const tFieldSchema& schemaField = schema->fields[field];
  if ((schemaField.flags & kFieldIndexed) == 0 || schemaField.length != 4 ||
      (schemaField.type != kLong && schemaField.type != kCharLong))
    return false;
  CKey* key = file->Key(schemaField.keyNumber);
  if (key == nullptr || key->ItemSize() < CKey::kItemKeyOffset + 4) return false;
  tPRec address = 0;
  ++counts.keySearches;
  // From the last item at or below the high bound, backward while at or above the low.
  if ((key->Find(&high, &address) != noErr || address == 0) && (key->Last(&address) != noErr || address == 0))
    return true;
  const int itemSize = key->ItemSize();
  std::vector<uint32_t> taken;
  for (;;) {
    const unsigned char* items = nullptr;
    int count = 0, at = 0;
    if (!key->CurrentLeaf(&items, &count, &at)) return false;
    bool ended = false;
    for (int i = std::min(at, count - 1); i >= 0; --i) {
      const unsigned char* item = items + ptrdiff_t(i) * itemSize;
      const unsigned char* itemKey = CKey::ItemKey(item);
      if (schm_cmp(schemaField, itemKey, &high, kSearchCompareLimit) > 0) continue;
      if (schm_cmp(schemaField, itemKey, &low, kSearchCompareLimit) < 0) {
        ended = true;
        break;
      }
      int32_t value;
      std::memcpy(&value, itemKey, sizeof value);
      taken.push_back(CKey::ItemRecordNumber(item));
      out->push_back(uint64_t(uint32_t(value)) << 32);
    }
    // Record numbers checked once the page is done with: the check may use the page cache.
    for (size_t n = out->size() - taken.size(), j = 0; j < taken.size(); ++j) {
      if (file->HoldsRecordNumber(taken[j]))
        (*out)[n++] |= taken[j];
      else
        (*out)[n++] |= 0xFFFFFFFFu;
    }
    taken.clear();
    if (ended || !key->StepLeaf(false)) break;
  }
  // Items of records no longer held are dropped.
  out->erase(std::remove_if(out->begin(), out->end(), [](uint64_t item) { return uint32_t(item) == 0xFFFFFFFFu; }),
             out->end());
  return true;
}

CSet* CFilesystemSelection::IndexMatches(CLFile* searched, int16_t field, tRelop op, const void* x,
                                         const void* y, CSet* into, int32_t limit) {
  struct tTake {
    CSet* found;
    int32_t left;
  } taking{into != nullptr ? into : NewSet(int32_t(searched->FileExtent())), limit};
  auto select = [](int32_t recordNumber, void* reference) {
    auto* t = static_cast<tTake*>(reference);
    if (t->found->Test(recordNumber)) return true;
    t->found->Select(recordNumber);
    return --t->left >= 0;
  };
  if (WalkIndexRange(searched, field, op, x, y, select, &taking)) return taking.found;
  if (into == nullptr) taking.found->Dispose();
  return nullptr;
}

int32_t CFilesystemSelection::CountMatchesUpTo(int32_t field, tRelop op, const void* value, const void* value2,
                                               int32_t limit) {
  SyncIfStale();
  if (field < 0 || field >= schema->fieldCount) return limit;
  const tFieldSchema& schemaField = schema->fields[field];
  if ((schemaField.flags & kFieldIndexed) == 0 || op == kRelBits || IsContainsPattern(schemaField, value))
    return limit;
  const void* low = value;
  const void* high = value2;
  if (op == kRelRange && schm_cmp(schemaField, low, high, kSearchCompareLimit) > 0) std::swap(low, high);
  struct tCount {
    int32_t seen, limit;
  } counting{0, limit};
  auto upTo = [](int32_t, void* reference) {
    auto* c = static_cast<tCount*>(reference);
    return ++c->seen < c->limit;
  };
  WalkIndexRange(file, int16_t(field), op, low, high, upTo, &counting);
  return std::min(counting.seen, limit);
}

CSet* CFilesystemSelection::ScanMatches(CLFile* searched, int16_t field, tRelop op, const void* x,
                                        const void* y, const CSet* only) {
  const tFieldSchema& schemaField = searched->Schema()->fields[field];
  if (field >= 4) {
    // Straight through the table's records, decoding the one field, when the table allows.
    std::vector<unsigned char> fields(size_t(searched->RecordLength()) - kRecordHeaderSize);
    struct tScan {
      const tFieldSchema* field;
      tRelop op;
      const void *x, *y;
      const unsigned char* value;
      CSet* found;
      IntegerDecision integer;
    } scan{&schemaField, op, x, y, fields.data() + schemaField.offset - kRecordHeaderSize,
           NewSet(int32_t(searched->FileExtent())), {}};
    auto decide = [](uint32_t recordNumber, OSErr, void* reference) {
      auto* s = static_cast<tScan*>(reference);
      if (Decide(*s->field, s->op, s->value, s->x, s->y)) s->found->Select(int32_t(recordNumber));
      return true;
    };
    auto decideInteger = [](uint32_t recordNumber, OSErr, void* reference) {
      auto* s = static_cast<tScan*>(reference);
      if (s->integer.Holds(s->integer.Value(s->value))) s->found->Select(int32_t(recordNumber));
      return true;
    };
    bool integer = IntegerDecision::Make(schemaField, op, x, y, &scan.integer);
    tStoredIntegerTest test;
    if (integer) test = scan.integer.Test(uint32_t(schemaField.offset - kRecordHeaderSize));
    if (searched->ReadFieldsOfAll(&field, 1, only, fields.data(), integer ? +decideInteger : +decide, &scan,
                                  integer ? &test : nullptr))
      return scan.found;
    scan.found->Dispose();
  }
  std::vector<tWalkItem> items;
  items.reserve(searched->FileSize());
  searched->Key(0)->WalkTree(CollectItem, &items);
  CSet* found = NewSet(int32_t(searched->FileExtent()));
  // A narrowing scan of this table need read only the members.
  for (const tWalkItem& item : items) {
    if ((only != nullptr && !only->Test(int32_t(item.recordNumber))) || searched->Seek(item.address) != noErr)
      continue;
    const unsigned char* v = searched->ReadAndFetchOneField(field);
    if (v != nullptr && Decide(schemaField, op, v, x, y) && searched->HoldsRecordNumber(item.recordNumber))
      found->Select(int32_t(item.recordNumber));
  }
  return found;
}

bool CFilesystemSelection::AddEqualMatches(CSet* into, int16_t field, const void* value) {
  if (field < 0 || field >= schema->fieldCount) QS_FAIL("");
  const tFieldSchema& schemaField = schema->fields[field];
  if (schemaField.type == 0 || schemaField.type == kFloat || schemaField.type > kBinary) QS_FAIL("");
  if ((schemaField.flags & kFieldIndexed) != 0 && !IsContainsPattern(schemaField, value)) {
    IndexMatches(file, field, kRelEqual, value, nullptr, into);
    return true;
  }
  CSet* found = ScanMatches(file, field, kRelEqual, value, nullptr);
  found->ChangeExtent(std::max(found->Extent(), into->Extent()));
  into->ChangeExtent(found->Extent());
  into->Union(found);
  found->Dispose();
  return false;
}

bool CFilesystemSelection::MatchingMembers(int16_t field, tRelop op, const void* x, const void* y,
                                           std::vector<int32_t>* matching) {
  if (field < 4) return false;
  std::vector<unsigned char> fields(size_t(file->RecordLength()) - kRecordHeaderSize);
  struct tScan {
    const tFieldSchema* field;
    tRelop op;
    const void *x, *y;
    const unsigned char* value;
    std::vector<int32_t>* matching;
  } scan{&schema->fields[field], op, x, y, fields.data() + schema->fields[field].offset - kRecordHeaderSize,
         matching};
  // As ScanMatches decides: an unreadable record's field reads as zeros.
  auto decide = [](uint32_t recordNumber, OSErr, void* reference) {
    auto* s = static_cast<tScan*>(reference);
    if (Decide(*s->field, s->op, s->value, s->x, s->y)) s->matching->push_back(int32_t(recordNumber));
    return true;
  };
  if (!file->ReadFieldsOfAll(&field, 1, set, fields.data(), decide, &scan, nullptr)) {
    matching->clear();
    return false;
  }
  std::sort(matching->begin(), matching->end());
  return true;
}

void CFilesystemSelection::KeepMembers(int16_t kind, const std::vector<int32_t>& matching, bool throughIndex) {
  set->ChangeExtent(std::max(set->Extent(), FileExtent()));
  std::vector<int32_t> members;
  members.reserve(size_t(count));
  for (int32_t m = set->NextMember(0); m >= 0; m = set->NextMember(m + 1)) members.push_back(m);
  for (int32_t m : members)
    if (std::binary_search(matching.begin(), matching.end(), m) != (kind == kSearchNarrow)) set->Clear(m);
  FinishSearch(throughIndex);
}

CSet* CFilesystemSelection::MemberMatches(int16_t field, tRelop op, const void* x, const void* y) {
  // As the index decides: the stored value against the bounds, no pattern mode.
  return ScanMatches(file, field, op, x, y, set);
}

int32_t CFilesystemSelection::FirstPositionMatching(int16_t field, ConstStringPtr pattern) {
  SyncIfStale();
  if (field < 0 || field >= schema->fieldCount || schema->fields[field].type != kString) QS_FAIL("");
  if (count == 0) return -1;
  const tFieldSchema& schemaField = schema->fields[field];
  // As a search would: an index answers all but a contains pattern.
  bool throughIndex = (schemaField.flags & kFieldIndexed) != 0 && !IsContainsPattern(schemaField, pattern);
  CSet* found = throughIndex ? IndexMatches(file, field, kRelEqual, pattern, nullptr)
                             : ScanMatches(file, field, kRelEqual, pattern, nullptr, set);
  found->ChangeExtent(std::max(found->Extent(), set->Extent()));
  found->Intersect(set);
  int32_t position = FirstPositionAmong(found);
  found->Dispose();
  return position;
}

int32_t CFilesystemSelection::FirstPositionAmong(const CSet* found) {
  constexpr size_t kFew = 8;
  std::vector<int32_t> few;
  for (int32_t m = found->NextMember(0); m >= 0 && few.size() <= kFew; m = found->NextMember(m + 1))
    few.push_back(m);
  if (few.empty()) return -1;
  int32_t was = current;
  int32_t first = -1;
  if (addresses == nullptr && keyNumber == 0) {
    // Record-number order: the lowest member comes first, or the highest walking backward.
    int32_t m = few.front();
    if (walkDirection == kDescending)
      for (int32_t next = found->NextMember(m + 1); next >= 0; next = found->NextMember(next + 1)) m = next;
    first = IndexFromSlot(m);
  } else if (few.size() <= kFew) {
    // A few are looked up; each lookup may walk the whole order.
    for (int32_t m : few) {
      int32_t position = IndexFromSlot(m);
      if (position >= 0 && (first < 0 || position < first)) first = position;
    }
  } else {
    // Many: a walk of the order meets one early.
    for (int32_t position = 0; position < count && first < 0; ++position) {
      current = RawIndex(position);
      int32_t recordNumber = ResolveAddress();
      if (recordNumber >= 0 && found->Test(recordNumber)) first = position;
    }
  }
  current = was;
  ForgetResolve();
  return first;
}

CSet* CFilesystemSelection::ParentsOf(CLFile* child, CSet* children) {
  const tFileSchema* childSchema = child->Schema();
  int16_t link = int16_t(childSchema->linkField);
  CSet* parents = NewSet(int32_t(file->FileExtent()));
  if (link <= 1 || children->PopCount() == 0) return parents;
  const tFieldSchema& linkField = childSchema->fields[link];
  std::vector<uint32_t> wanted;
  std::vector<tWalkItem> items;
  child->Key(0)->WalkTree(CollectItem, &items);
  for (const tWalkItem& item : items) {
    if (!children->Test(int32_t(item.recordNumber)) || child->Seek(item.address) != noErr) continue;
    uint32_t parent = 0;
    std::memcpy(&parent, child->ReadAndFetchOneField(link), std::min<size_t>(4, linkField.length));
    wanted.push_back(parent);
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

  // The parents' sequence numbers through their index, or by reading each parent.
  const tFieldSchema& sequenceField = schema->fields[1];
  if ((sequenceField.flags & kFieldIndexed) == 0) {
    std::vector<tWalkItem> all;
    file->Key(0)->WalkTree(CollectItem, &all);
    for (const tWalkItem& item : all) {
      if (file->Seek(item.address) != noErr) continue;
      uint32_t sequence = 0;
      std::memcpy(&sequence, file->ReadAndFetchOneField(1), sizeof sequence);
      if (std::binary_search(wanted.begin(), wanted.end(), sequence) && file->HoldsRecordNumber(item.recordNumber))
        parents->Select(int32_t(item.recordNumber));
    }
    return parents;
  }
  CKey* sequences = file->Key(sequenceField.keyNumber);
  for (uint32_t parent : wanted) {
    tPRec address = 0;
    ++counts.keySearches;
    if (sequences->Find(&parent, &address) != noErr || address == 0) continue;
    while (schm_cmp(sequenceField, sequences->KeyPtr(), &parent, kSearchCompareLimit) == 0) {
      tPRec here = 0;
      int32_t recordNumber = -1;
      sequences->Here(&here, &recordNumber);
      if (file->HoldsRecordNumber(recordNumber)) parents->Select(recordNumber);
      if (!StepKey(sequences, false, &address)) break;
    }
  }
  return parents;
}

void CFilesystemSelection::ApplySearch(int16_t kind, CSet* found, bool throughIndex) {
  found->ChangeExtent(std::max(found->Extent(), set->Extent()));
  set->ChangeExtent(std::max(found->Extent(), set->Extent()));
  switch (kind) {
    case kSearchNew:
      std::swap(set, found);
      break;
    case kSearchNarrow:
      set->Intersect(found);
      break;
    case kSearchExtend:
      set->Union(found);
      break;
    case kSearchRemove:
      set->Difference(found);
      break;
    default:
      break;
  }
  found->Dispose();
  FinishSearch(throughIndex);
}

void CFilesystemSelection::FinishSearch(bool throughIndex) {
  if (restricting != nullptr) set->Intersect(restricting);
  Recount();
  ForgetResolve();
  // An index search leaves key-0 order forward; a scan keeps a backward walk of key 0.
  if (throughIndex || keyNumber != 0 || addresses != nullptr) {
    SortByKey(0, kAscending);
  } else {
    DropAddressTable();
    FirstRecord();
  }
}
