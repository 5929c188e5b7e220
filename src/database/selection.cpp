// The selection base: the state every selection has, the schema questions answered from
// the table's description, the walk predicates, and the row text helpers of list windows.
#include "database/selection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "database/filesys.h"
#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "schema/schema.h"

// Fields 0 to 3 fill the 16-byte record header, so the search for code fields starts at field 4
// and offsets are stored relative to the image that follows the header: a field at record offset
// 20 lies at image byte 4.
void tRecordLayout::Take(const tFileSchema& table) {
  schema = &table;
  uint32_t size = 0;
  for (int16_t j = 0; j < table.fieldCount; ++j) size += table.fields[j].length;
  // The sum is cut to 16 bits, so a table's field lengths must total at most 65535.
  recordSize = uint16_t(size);
  blankCodes = 0;
  for (int16_t j = 4; j < table.fieldCount; ++j) {
    const tFieldSchema& field = table.fields[j];
    if (field.type != kCharShort && field.type != kCharLong) continue;
    if (blankCodes == kMostBlankCodes) {
      // -1 says that the arrays cannot hold every code field, and Clear then walks the schema
      // instead. A table with exactly kMostBlankCodes such fields still uses the arrays, as the
      // test comes before one more is stored.
      blankCodes = -1;
      break;
    }
    blankCodeAt[blankCodes] = uint16_t(field.offset - 16);
    blankCodeWidth[blankCodes++] = field.type == kCharShort ? 2 : 4;
  }
}

void CSelection::ISelection(int16_t tableNumber, CFileSys* fs, const tRecordLayout* known) {
  const tSchema* tables = fs != nullptr && fs->Schema() != nullptr ? fs->Schema() : &gSchema8;
  if (tableNumber < 0 || tableNumber >= tables->tableCount) QS_FAIL("bad table number");
  table = tableNumber;
  schema = &tables->tables[tableNumber];
  // The schemas are compared by address, so a layout taken from an equal description stored
  // elsewhere is worked out afresh.
  if (known != nullptr && known->schema == schema)
    layout = *known;
  else
    layout.Take(*schema);
  count = 0;
  current = kNoCurrentRecord;
  busy = false;
  walkDirection = kAscending;
  sortDirection = kAscending;
}

namespace {

bool GrantEveryLock(const CSelection*, int32_t) { return true; }
LockGrantFunc gLockGrant = GrantEveryLock;

}  // namespace

LockGrantFunc SetLockGrant(LockGrantFunc grant) {
  LockGrantFunc previous = gLockGrant;
  // The pointer is never null, which lets LockGranted call it without a test.
  gLockGrant = grant != nullptr ? grant : GrantEveryLock;
  return previous;
}

bool LockGranted(const CSelection* selection, int32_t recordNumber) { return gLockGrant(selection, recordNumber); }

bool CSelection::TryLock() {
  // A refusal leaves the locked flag as it was.
  if (!LockGranted(this, -1)) return false;
  locked = true;
  return true;
}

void CSelection::Unlock() { locked = false; }

void CSelection::AssignGlobalName(ConstStringPtr text) { CopyPStringLL(text, globalName, sizeof globalName); }

// The image starts after the header, so recordSize must be at least 16; a smaller one would wrap
// the unsigned byte count to a huge value.
void tRecordLayout::Clear(void* fields) const {
  auto* bytes = static_cast<unsigned char*>(fields);
  std::memset(bytes, 0, size_t(recordSize) - 16);
  if (blankCodes >= 0) {
    for (int i = 0; i < blankCodes; ++i) std::memset(bytes + blankCodeAt[i], ' ', blankCodeWidth[i]);
    return;
  }
  for (int16_t j = 4; j < schema->fieldCount; ++j) {
    const tFieldSchema& field = schema->fields[j];
    unsigned char* at = bytes + field.offset - 16;
    if (field.type == kCharShort) std::memset(at, ' ', 2);
    if (field.type == kCharLong) std::memset(at, ' ', 4);
  }
}

void CSelection::ZeroBuffer(void* image) const { layout.Clear(image); }

void CSelection::IndexesFromSlots(const int32_t* recordNumbers, int32_t n, int32_t* positions) {
  for (int32_t i = 0; i < n; ++i) positions[i] = IndexFromSlot(recordNumbers[i]);
}

int32_t CSelection::CurrentIndex() const {
  // Walking backward mirrors the index: with 10 records, index 9 is position 0. With no current
  // record the answer lies outside the selection either way, -99 or count + 98.
  return walkDirection == kAscending ? current : count - 1 - current;
}

// ---- Schema -----------------------------------------------------------------------------

StringPtr CSelection::FileName(StringPtr buffer) const {
  CopyPString(schema->name, buffer);
  return buffer;
}

ConstStringPtr CSelection::FileNamePtr() const { return schema->name; }

int16_t CSelection::NumFields() const { return schema->fieldCount; }

const tFieldSchema* CSelection::FieldSchema(int16_t n) const {
  if (n < 0 || n >= schema->fieldCount) QS_FAIL("bad field number");
  return &schema->fields[n];
}

StringPtr CSelection::FieldName(int16_t n, StringPtr buffer) const {
  CopyPString(FieldSchema(n)->name, buffer);
  return buffer;
}

ConstStringPtr CSelection::FieldNamePtr(int16_t n) const { return FieldSchema(n)->name; }

int16_t CSelection::FieldType(int16_t n) const { return n < 0 ? int16_t(kString) : int16_t(FieldSchema(n)->type); }

int16_t CSelection::FieldSize(int16_t n) const { return int16_t(FieldSchema(n)->length); }

int16_t CSelection::FieldOffset(int16_t n) const { return int16_t(FieldSchema(n)->offset); }

bool CSelection::IsIndexed(int16_t n) const { return (FieldSchema(n)->flags & kFieldIndexed) != 0; }

// Indexes are numbered in field order, so the answer is the count of indexed fields up to and
// including n, less one. With fields 0, 2 and 5 indexed, field 4 counts two and gives index 1. A
// number past the last field is taken as the last one.
int16_t CSelection::KeyNumber(int16_t n) const {
  if (n < 0) return -1;
  if (n >= schema->fieldCount) n = int16_t(schema->fieldCount - 1);
  int16_t indexed = 0;
  for (int16_t j = 0; j <= n; ++j)
    if (schema->fields[j].flags & kFieldIndexed) ++indexed;
  return int16_t(indexed - 1);
}

int16_t CSelection::SchemaParentLinkField() const { return int16_t(schema->linkField); }

// ---- Walk predicates --------------------------------------------------------------------

bool CSelection::EndSelection() const {
  int32_t n = RecordsInSelection();
  // kNoCurrentRecord is negative, so without a current record a backward walk counts as ended,
  // while a forward walk over a non-empty selection counts as not yet begun.
  if (walkDirection == kDescending) return n == 0 || current < 0;
  if (walkDirection != kAscending) QS_FAIL("sortdir n/k");
  return n == 0 || current >= n;
}

bool CSelection::BeforeSelection() const {
  int32_t n = RecordsInSelection();
  if (n == 0) return true;
  return walkDirection == kAscending ? current < 0 : current >= n;
}

bool CSelection::IsFirstRecord() const {
  int32_t n = RecordsInSelection();
  if (walkDirection == kAscending) return n >= 1 && current == 0;
  // The first record of a backward walk is the last index. In a selection of one record, that
  // record is both first and last.
  return current >= 0 && current < n && current == n - 1;
}

bool CSelection::IsLastRecord() const {
  int32_t n = RecordsInSelection();
  if (walkDirection == kAscending) return current >= 0 && current < n && current == n - 1;
  return n >= 1 && current == 0;
}

// ---- Row text ---------------------------------------------------------------------------

std::string RowGetText(const std::string& row, int n) {
  if (n < 0) return {};
  // Skips n separators, then takes the text up to the next one. In "a\tb\n" field 1 starts at 2
  // and ends at 3, giving "b"; field 2 starts at 4, finds no separator and is empty.
  size_t start = 0;
  for (int k = 0; k < n; ++k) {
    size_t at = row.find_first_of("\t\n", start);
    if (at == std::string::npos) return {};
    start = at + 1;
  }
  size_t end = row.find_first_of("\t\n", start);
  if (end == std::string::npos) return {};
  return row.substr(start, end - start);
}

StringPtr RowGetString(const std::string& row, int n, StringPtr out) {
  CopyCtoPstr(RowGetText(row, n).c_str(), out, 255);
  return out;
}

int RowGetInt(const std::string& row, int n) { return std::atoi(RowGetText(row, n).c_str()); }

double RowGetFloat(const std::string& row, int n) { return std::atof(RowGetText(row, n).c_str()); }

bool UseRowCaching() { return false; }

int32_t CSelection::SelectProgressive(const char*, int32_t, int32_t, int32_t, std::string&, ConstStringPtr) {
  // PreCacheRows takes the negative answer as a failed load, so GetRow then answers false.
  return -1;
}

// ---- Row cache --------------------------------------------------------------------------

SelectCache::SelectCache(int32_t count) : slots(size_t(count < 1 ? 1 : count)) {}

namespace {
// Main thread only, like the lists that own the caches.
std::vector<std::pair<int16_t, SelectCache*>>& RegisteredCaches() {
  // Built on first use, so a cache can register whatever the order in which static objects are
  // initialised.
  static std::vector<std::pair<int16_t, SelectCache*>> caches;
  return caches;
}
}  // namespace

void RegisterSelectCache(int16_t table, SelectCache* cache) {
  // Removing the cache first keeps it listed once; registering it again moves it to the new table.
  UnregisterSelectCache(cache);
  if (cache != nullptr) RegisteredCaches().emplace_back(table, cache);
}

void UnregisterSelectCache(SelectCache* cache) {
  auto& caches = RegisteredCaches();
  caches.erase(std::remove_if(caches.begin(), caches.end(), [cache](const auto& entry) { return entry.second == cache; }),
               caches.end());
}

void CSelection::InvalidateRecordCaches(int16_t table) {
  for (auto& [cachedTable, cache] : RegisteredCaches())
    if (cachedTable == table) cache->Clear();
}

// Without this the list would keep a pointer to a destroyed cache, and the next
// InvalidateRecordCaches for its table would use it.
SelectCache::~SelectCache() { UnregisterSelectCache(this); }

void SelectCache::Clear() {
  for (tSlot& slot : slots) slot = tSlot{};
  lastHit = -1;
  failed = false;
}

bool SelectCache::GetRow(CSelection* selection, int32_t row, std::string& text, const char* columns) {
  const int32_t n = int32_t(slots.size());
  // At most two passes: the first looks and, on a miss, loads a window; the second looks again and
  // gives up if the row did not arrive.
  for (int pass = 0;; ++pass) {
    // The key is compared again because Store may have given the slot to another row since the
    // last hit.
    if (lastHit >= 0 && slots[size_t(lastHit)].key == row + 1) {
      text = slots[size_t(lastHit)].text;
      return true;
    }
    // Bit k: row + 1 + k is held.
    uint32_t ahead = 0;
    for (int32_t k = 0; k < n; ++k) {
      int32_t key = slots[size_t(k)].key;
      if (key == row + 1) {
        text = slots[size_t(k)].text;
        lastHit = k;
        return true;
      }
      // For row 10, a slot with key 13 holds row 12 and gives offset 1. The 64-bit arithmetic
      // cannot overflow, and the limit of 15 keeps the shift within the mask.
      int64_t offset = int64_t(key) - 1 - (int64_t(row) + 1);
      if (key != 0 && offset >= 0 && offset < 15) ahead |= 1u << offset;
    }
    if (noLoad || pass > 0) return false;
    int32_t half = n / 2;
    // The window runs backward only when all twelve rows after this one are held, which takes at
    // least 12 slots. With 20 slots, a miss at row 30 loads 30 to 49 or 30 down to 11; with half
    // windows, 30 to 40 or 30 down to 20.
    int32_t end = (ahead & 0xFFF) != 0xFFF ? (halfWindow ? row + half : row + n - 1)
                                            : (halfWindow ? row - half : row - (n - 1));
    PreCacheRows(selection, row, end, columns);
    if (failed) {
      // Lowered here so that a later call tries the load again.
      failed = false;
      return false;
    }
  }
}

void SelectCache::PreCacheRows(CSelection* selection, int32_t from, int32_t to, const char* columns) {
  int32_t n = selection->RecordsInSelection();
  std::string request = columns != nullptr ? columns : "";
  // With a builder the range is passed on unclamped, even for an empty selection.
  if (requestBuilder != nullptr) {
    request = "?" + request + requestBuilder->Window(from, to) + "\t";
  } else {
    if (n < 1) return;
    from = std::clamp(from, 0, n - 1);
    to = std::clamp(to, 0, n - 1);
  }
  std::string reply;
  int32_t lines = 0;
  if (!halfWindow) {
    lines = selection->SelectProgressive(request.c_str(), from, to, 100, reply, nullptr);
  } else {
    // One character a row: '0' for the rows already held.
    unsigned char wanted[256];
    // The length must fit the single leading byte of a P-string, so the mask covers at most 255
    // rows.
    int32_t length = std::min(std::abs(to - from) + 1, 255);
    int32_t step = to >= from ? 1 : -1;
    wanted[0] = uint8_t(length);
    for (int32_t k = 0; k < length; ++k) {
      // Mask bytes follow the direction of the request: from 30 down to 20 the length is 11, and
      // byte 3 stands for row 28, whose key is 29.
      int32_t key = from + k * step + 1;
      bool held = std::any_of(slots.begin(), slots.end(), [key](const tSlot& slot) { return slot.key == key; });
      wanted[k + 1] = held ? '0' : '1';
    }
    lines = selection->SelectProgressive(request.c_str(), from, to, 50, reply, wanted);
  }
  if (lines < 0) {
    // Nothing is stored and the rows already held stay.
    failed = true;
    return;
  }
  int32_t step = to >= from ? 1 : -1;
  size_t at = 0;
  for (int32_t k = 0; k < lines && at < reply.size(); ++k) {
    size_t end = reply.find('\n', at);
    // The line feed stays in the line because RowGetText finds a field only when a separator ends
    // it. A last line without one runs to the end of the reply.
    end = end == std::string::npos ? reply.size() : end + 1;
    std::string line = reply.substr(at, end - at);
    at = end;
    int32_t row = from + k * step;
    // Rows already held may be left out of the reply, so a line's place no longer tells its row;
    // the number before the first tab does, and is cut off. A line without a tab is stored as
    // empty text.
    if (halfWindow) {
      size_t tab = line.find('\t');
      row = std::atoi(line.substr(0, tab).c_str());
      line = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    }
    Store(row, std::move(line));
  }
}

// Into the row's own slot, else the first empty one, else the one farthest from the row.
void SelectCache::Store(int32_t row, std::string text) {
  int32_t key = row + 1;
  size_t chosen = slots.size();
  // A row must not occupy two slots, so its own slot is sought before an empty one. Once a slot is
  // chosen, the loop conditions end this search and skip the next.
  for (size_t k = 0; k < slots.size() && chosen == slots.size(); ++k)
    if (slots[k].key == key) chosen = k;
  for (size_t k = 0; k < slots.size() && chosen == slots.size(); ++k)
    if (slots[k].key == 0) chosen = k;
  if (chosen == slots.size()) {
    int64_t farthest = -1;
    for (size_t k = 0; k < slots.size(); ++k) {
      int64_t distance = std::abs(int64_t(slots[k].key) - key);
      // Among equally distant rows the first slot is chosen. With keys 6 to 25 held and key 26
      // arriving, key 6 at distance 20 gives way. The constructor makes at least one slot, so a
      // slot is always found.
      if (distance > farthest) farthest = distance, chosen = k;
    }
  }
  slots[chosen].key = key;
  slots[chosen].text = std::move(text);
}
