// The keyed tables. Record i of either table lies at i × (key size + data size) in the
// one handle; the handle grows by a fixed number of records when it is full, and records
// move up or down one place as one overlapping move to make or close a gap.
#include "schema/keyedtables.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/core/fail.h"
#include "foundation/files/mphandle.h"
#include "foundation/text/pstring.h"
#include "schema/fieldvalues.h"

namespace {

constexpr int32_t kMaxPKey = 256;  // a P-string key never needs more

// Data of size 0 is allowed, for a table of keys alone. A key of at least one byte keeps the
// record size above zero, which MakeRoomForOne divides by.
void CheckLayout(int32_t keySize, int32_t dataSize) {
  if (keySize < 1 || dataSize < 0) QS_FAIL("keyed table: bad record size");
}

// The bytes schm_cmp reads of a key of the type; 1 for the types of any length.
int32_t KeyWidth(tType type) {
  switch (type) {
    case kLong:
    case kDate:
    case kTime:
    case kCharLong:
    case kFloat:
      return 4;
    case kShort:
    case kCharShort:
    case kBoolean:
      return 2;
    case kDecimal:
      return 6;
    case kDouble:
      return 8;
    default:
      return 1;
  }
}

// The index is widened to 64 bits before the multiplication, so a large table's offset does not
// overflow. The pointer is good only until the handle is next resized, as its block may move.
unsigned char* RecordAt(Handle records, int32_t index, int32_t recordSize) {
  return reinterpret_cast<unsigned char*>(*records) + int64_t(index) * recordSize;
}

// Room for one more record, growing by step records when the handle is full.
void MakeRoomForOne(Handle& records, int32_t count, int32_t recordSize, int32_t step) {
  int64_t size = MPGetHandleSize(records);
  // Capacity is not stored but worked out from the handle's size: 48 bytes of 12-byte records hold
  // 4, so a count of 3 returns here and a count of 4 grows the handle.
  if (records != nullptr && size / recordSize > count) return;
  int64_t grown = size + int64_t(step) * recordSize;
  if (records == nullptr) {
    records = MPNewHandle(grown);
    if (records == nullptr) throw std::bad_alloc();
  } else {
    MPSetHandleSize(records, grown);
  }
}

// Opens a gap at index, moving the records from there up one place.
unsigned char* OpenGap(Handle records, int32_t count, int32_t index, int32_t recordSize) {
  unsigned char* at = RecordAt(records, index, recordSize);
  // With 5 records and index 2, records 2 to 4 move to places 3 to 5; at index == count nothing
  // moves. The caller must have made room for the extra record first, and raises the count itself.
  std::memmove(at + recordSize, at, size_t(int64_t(count - index) * recordSize));
  return at;
}

void CloseGap(Handle records, int32_t count, int32_t index, int32_t recordSize) {
  unsigned char* at = RecordAt(records, index, recordSize);
  // With 5 records and index 2, records 3 and 4 move to places 2 and 3. The handle keeps its size,
  // so the freed place serves the next insertion.
  std::memmove(at, at + recordSize, size_t(int64_t(count - index - 1) * recordSize));
}

// A P-string key cut to keySize bytes in a zeroed slot, so that no byte beyond the
// caller's string is read.
void PutPKey(unsigned char* slot, int32_t slotSize, ConstStringPtr key, int32_t keySize) {
  // Clearing the whole slot gives the bytes after the text a fixed value, and leaves a null key as
  // the empty string.
  std::memset(slot, 0, size_t(slotSize));
  if (key != nullptr) CopyPStringLL(key, slot, int16_t(std::min(keySize, kMaxPKey)));
}

void PutData(unsigned char* slot, int32_t dataSize, const void* data) {
  if (data != nullptr)
    std::memcpy(slot, data, size_t(dataSize));
  else
    std::memset(slot, 0, size_t(dataSize));
}

// The handle and the layout stay, so the table can be filled again without being initialised anew.
void Empty(Handle records, int32_t& count) {
  count = 0;
  if (records != nullptr) MPSetHandleSize(records, 0);
}

}  // namespace

// --- CStringTable ---

void CStringTable::Dispose() {
  MPDisposeHandle(records);
  records = nullptr;
  CObject::Dispose();
}

void CStringTable::IStringTable(int32_t keyBytes, int32_t dataBytes) {
  CheckLayout(keyBytes, dataBytes);
  MPDisposeHandle(records);
  count = 0;
  keySize = keyBytes;
  dataSize = dataBytes;
  growth = 4;
  records = MPNewHandle(int64_t(growth) * (keySize + dataSize));
}

unsigned char* CStringTable::Record(int32_t index) const {
  return RecordAt(records, index, keySize + dataSize);
}

void CStringTable::CheckIndex(int32_t index) const {
  if (index < 0 || index >= count) QS_FAIL("CStringTable bad index");
}

void CStringTable::MakeRoom() {
  MakeRoomForOne(records, count, keySize + dataSize, growth);
}

void CStringTable::PutRecord(int32_t index, ConstStringPtr key, const void* data) {
  unsigned char* record = OpenGap(records, count, index, keySize + dataSize);
  PutPKey(record, keySize, key, keySize);
  PutData(record + keySize, dataSize, data);
  ++count;
}

// Placing at count moves no record, and no order is looked at. A table filled this way is in
// arrival order, and a later Insert finds a true name order only if the records already have one.
void CStringTable::Add(ConstStringPtr key, const void* data) {
  MakeRoom();
  PutRecord(count, key, data);
}

void CStringTable::Insert(ConstStringPtr key, const void* data) {
  Str255 name;
  InsertName(CutKey(key, name), data);
}

// The result is the caller's own buffer, which must outlive its use.
ConstStringPtr CStringTable::CutKey(ConstStringPtr key, StringPtr name) const {
  name[0] = 0;
  if (key != nullptr) CopyPStringLL(key, name, int16_t(std::min(keySize, kMaxPKey)));
  return name;
}

// The name must already be cut by CutKey, so that it is compared in the form it will be stored in.
// The scan passes equal keys too: "b" put into "a", "b", "c" lands at index 2.
int32_t CStringTable::InsertName(ConstStringPtr name, const void* data) {
  MakeRoom();
  int32_t index = 0;
  while (index < count && CompPStrings(Record(index), name) <= 0) ++index;
  PutRecord(index, name, data);
  return index;
}

void CStringTable::Release() {
  Empty(records, count);
}

// A scan from the front, since records may be in arrival order. The text is compared as given;
// AccumulateDouble and FetchDouble cut theirs first.
int32_t CStringTable::Lookup(ConstStringPtr text) const {
  for (int32_t i = 0; i < count; ++i)
    if (CompPStrings(Record(i), text) == 0) return i;
  return -1;
}

void CStringTable::FetchData(int32_t index, void* out) const {
  CheckIndex(index);
  std::memcpy(out, Record(index) + keySize, size_t(dataSize));
}

void CStringTable::ChangeData(int32_t index, const void* data) {
  CheckIndex(index);
  PutData(Record(index) + keySize, dataSize, data);
}

void CStringTable::FetchString(int32_t index, StringPtr out) const {
  CheckIndex(index);
  CopyPString(Record(index), out);
}

// Records after the index move down one, so indexes held for them are out of date.
void CStringTable::RemoveByIndex(int32_t index) {
  CheckIndex(index);
  CloseGap(records, count, index, keySize + dataSize);
  --count;
}

// The key is taken as stored, cut to the key size, so that a long key finds its own total.
void CStringTable::AccumulateDouble(ConstStringPtr key, double amount) {
  if (dataSize < int32_t(sizeof(double))) QS_FAIL("CStringTable holds no amount");
  Str255 name;
  CutKey(key, name);
  int32_t index = Lookup(name);
  if (index < 0) {
    index = InsertName(name, nullptr);
  } else {
    double sum;
    // Copied bytewise because a record has no alignment: with a key size of 10 the total starts at
    // byte 10 of the record.
    std::memcpy(&sum, Record(index) + keySize, sizeof sum);
    amount += sum;
  }
  // The amount is by now either the first one or the new sum: 5 and then 7 leaves 12. The record
  // is addressed afresh because InsertName may have moved the block.
  std::memcpy(Record(index) + keySize, &amount, sizeof amount);
}

double CStringTable::FetchDouble(ConstStringPtr key) const {
  if (dataSize < int32_t(sizeof(double))) QS_FAIL("CStringTable holds no amount");
  Str255 name;
  int32_t index = Lookup(CutKey(key, name));
  if (index < 0) return 0;
  double total;
  std::memcpy(&total, Record(index) + keySize, sizeof total);
  return total;
}

// --- CBTable ---

void CBTable::Dispose() {
  MPDisposeHandle(records);
  records = nullptr;
  CObject::Dispose();
}

void CBTable::IBTable(tType type, int32_t keyBytes, int32_t dataBytes) {
  CheckLayout(keyBytes, dataBytes);
  // A narrower key would let schm_cmp read on into the record's data.
  if (keyBytes < KeyWidth(type)) QS_FAIL("CBTable key too small for its type");
  MPDisposeHandle(records);
  count = 0;
  keyType = type;
  keySize = keyBytes;
  dataSize = dataBytes;
  growth = 1000;
  // No room is taken until the first Insert, which adds space for 1000 records.
  records = MPNewHandle(0);
  keyField = tFieldSchema(nullptr, type, uint16_t(std::min<int32_t>(keyBytes, UINT16_MAX)), 0, 0);
}

unsigned char* CBTable::Record(int32_t index) const {
  return RecordAt(records, index, keySize + dataSize);
}

void CBTable::CheckIndex(int32_t index) const {
  if (index < 0 || index >= count) QS_FAIL("CBTable bad index");
}

// Keys other than strings pass through untouched, so the caller's key must be laid out as a field
// value; Insert copies keySize bytes of it.
const void* CBTable::NormalisedKey(const void* key, unsigned char* buffer) const {
  if (keyType != kString) return key;
  PutPKey(buffer, kMaxPKey, static_cast<ConstStringPtr>(key), std::min(keySize, kMaxPKey));
  return buffer;
}

// Bisection over the half-open range lo to hi: records before lo sort before the key, those from
// hi on after it. For 25 among 10, 20, 30, 40, mid 1 (20) sets lo to 2, mid 2 (30) sets hi to 2,
// and position is 2.
bool CBTable::Search(const void* key, int32_t& position) const {
  position = 0;
  // With no records mid would be -1, in front of the block.
  if (count == 0) return false;
  int32_t lo = 0;
  int32_t hi = count;
  int32_t mid = (count - 1) >> 1;
  for (;;) {
    int16_t c = schm_cmp(keyField, Record(mid), key, kMaxPKey);
    if (c == 0) {
      position = mid;
      return true;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
    if (lo >= hi) {
      position = lo;
      return false;
    }
    // Rounding down from hi - 1 keeps mid below hi, so each pass shortens the range and the loop
    // ends.
    mid = (lo + hi - 1) >> 1;
  }
}

int32_t CBTable::Insert(const void* key, const void* data) {
  unsigned char buffer[kMaxPKey];
  key = NormalisedKey(key, buffer);
  int32_t position;
  // Duplicates are refused before the handle grows, leaving the table as it was; otherwise
  // position is the place that keeps the keys sorted.
  if (Search(key, position)) return -1;
  MakeRoomForOne(records, count, keySize + dataSize, growth);
  unsigned char* record = OpenGap(records, count, position, keySize + dataSize);
  if (keyType == kString)
    PutPKey(record, keySize, static_cast<ConstStringPtr>(key), keySize);
  else
    std::memcpy(record, key, size_t(keySize));
  PutData(record + keySize, dataSize, data);
  ++count;
  return position;
}

void CBTable::Release() {
  Empty(records, count);
}

int32_t CBTable::Lookup(const void* key) const {
  unsigned char buffer[kMaxPKey];
  int32_t position;
  return Search(NormalisedKey(key, buffer), position) ? position : -1;
}

void CBTable::FetchData(int32_t index, void* out) const {
  CheckIndex(index);
  std::memcpy(out, Record(index) + keySize, size_t(dataSize));
}

// Only the data part is written, so the key order that Search depends on holds.
void CBTable::ChangeData(int32_t index, const void* data) {
  CheckIndex(index);
  PutData(Record(index) + keySize, dataSize, data);
}

// The whole key slot is copied, a string's zero padding included, so out needs keySize bytes
// however short the text.
void CBTable::FetchKey(int32_t index, void* out) const {
  CheckIndex(index);
  std::memcpy(out, Record(index), size_t(keySize));
}
