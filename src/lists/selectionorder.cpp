// Inserting into a sorted selection by a binary search of its order, and reading chosen
// members' fields from the packed records. Both work on the selection's address table (its
// order made explicit by Tabularise) and its table file, as the formula search does.
#include "lists/selectionorder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "database/fssearch.h"
#include "database/fsselection.h"
#include "database/recordset.h"
#include "database/tablefile.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"

namespace {

// What the sort compares of a field: its first 64 bytes at most, a text cut to fit, in the
// stored order ("@" and "?" letters).
constexpr uint16_t kSortKeyWidth = 64;
constexpr int16_t kSortCompareLimit = 256;

struct tOrderKeys {
  tFieldSchema schema[2];
  unsigned char values[2][kSortKeyWidth];
  int32_t recordNumber = -1;
};

void ReadKeys(CSelection* selection, const tSelectionOrder& order, const void* image, tOrderKeys& keys) {
  for (int16_t i = 0; i < order.count; ++i) {
    unsigned char* place = keys.values[i];
    std::memset(place, 0, kSortKeyWidth);
    selection->BFetch(image, order.fields[i], place, int16_t(keys.schema[i].length));
    if (keys.schema[i].type == kString && place[0] >= keys.schema[i].length)
      place[0] = uint8_t(keys.schema[i].length - 1);
  }
}

// Below zero when a comes before b in the list.
int Compare(const tSelectionOrder& order, const tOrderKeys& a, const tOrderKeys& b, bool tiesAscending) {
  for (int16_t i = 0; i < order.count; ++i) {
    const int16_t c = schm_cmp_stored(a.schema[i], a.values[i], b.values[i], kSortCompareLimit);
    if (c != 0) return order.directions[i] == kDescending ? -c : c;
  }
  if (a.recordNumber == b.recordNumber) return 0;
  return (a.recordNumber < b.recordNumber) == tiesAscending ? -1 : 1;
}

// Records beyond which the members past a value are no longer counted through the index.
constexpr int32_t kCountedLimit = 65536;

// The members of the table's records whose field stands in the relation to the value,
// counted; those of equal value only when their record numbers are above the given one
// (or below). -1 when the index range holds too many records to count them so.
int32_t MembersBeyond(CFilesystemSelection* files, int16_t field, tRelop op, const void* value,
                      int32_t recordNumber, bool above) {
  if (files->CountMatchesUpTo(field, op, value, nullptr, kCountedLimit) >= kCountedLimit) return -1;
  CSelection* found = CSelection::New(files->FileNum(), "beyond");
  found->SearchRaw(kSearchNew, field, op, value, nullptr);
  CSet* records = found->CopySet();
  found->Dispose();
  int32_t members = 0;
  for (int32_t m = records->NextMember(0); m >= 0; m = records->NextMember(m + 1))
    if ((op != kRelEqual || (m > recordNumber) == above) && files->Test(m)) ++members;
  records->Dispose();
  return members;
}

// A selection walked in the field's own index places the record there by itself: its list
// position is the members before it, counted through the index from the nearer end (a new
// record dated today is near the end). -1 when both ends are far.
int32_t PlaceInIndexOrder(CFilesystemSelection* files, const tSelectionOrder& order, const tOrderKeys& added) {
  const int16_t field = order.fields[0];
  if (order.count != 1 || files->Tabulated() || added.schema[0].type == kString || !files->IsIndexed(field) ||
      files->KeyNo() != files->KeyNumber(field) || files->WalkDirection() != order.directions[0])
    return -1;
  const bool upwards = order.directions[0] == kAscending;
  const tRelop past = upwards ? kRelGreater : kRelLess, before = upwards ? kRelLess : kRelGreater;
  const void* value = added.values[0];
  const int32_t n = files->RecordsInSelection(), record = added.recordNumber;
  // The count from the far side stops as soon as it is no smaller.
  const int32_t pastCount = files->CountMatchesUpTo(field, past, value, nullptr, kCountedLimit);
  const bool fromEnd = pastCount <= files->CountMatchesUpTo(field, before, value, nullptr, pastCount);
  // Equal values stand in record-number order in the walk's direction.
  const int32_t beyond = MembersBeyond(files, field, fromEnd ? past : before, value, record, upwards);
  const int32_t tied = beyond < 0 ? -1 : MembersBeyond(files, field, kRelEqual, value, record, upwards == fromEnd);
  if (tied < 0) return -1;
  // Not AddToSelection, which finds the new member's place by walking the index.
  files->SetRecordInSelection(record, true);
  if (files->RecordsInSelection() != n + 1) return -1;
  return fromEnd ? n - beyond - tied : beyond + tied;
}

}  // namespace

int32_t InsertInOrder(CSelection* selection, const tSelectionOrder& order, int32_t recordNumber) {
  if (selection == nullptr || recordNumber < 0 || order.count < 0 || order.count > 2 ||
      selection->Test(recordNumber))
    return -1;
  tOrderKeys added, member;
  for (int16_t i = 0; i < order.count; ++i) {
    const tFieldSchema* field = selection->FieldSchema(order.fields[i]);
    if (order.fields[i] < 0 || order.fields[i] >= selection->NumFields() || field == nullptr) return -1;
    added.schema[i] = member.schema[i] = *field;
    added.schema[i].length = member.schema[i].length = std::min(field->length, kSortKeyWidth);
  }
  const int32_t n = selection->RecordsInSelection();
  std::vector<unsigned char> image(size_t(std::max<int32_t>(selection->BufferSize(), 0)) + 16);
  // The record itself, read through a selection of it alone.
  {
    CSelection* alone = CSelection::New(selection->FileNum(), "");
    alone->AddToSelection(recordNumber);
    const bool read = alone->RecordsInSelection() == 1 && alone->LoadRecordAtIndex(0, image.data());
    if (read) ReadKeys(alone, order, image.data(), added);
    alone->Dispose();
    if (!read) return -1;
  }
  added.recordNumber = recordNumber;
  if (auto* files = dynamic_cast<CFilesystemSelection*>(selection)) {
    const int32_t at = PlaceInIndexOrder(files, order, added);
    if (at >= 0 || files->Test(recordNumber)) return at;
  }

  // The order made explicit: from here the order is the address table's, which keeps it.
  Handle table = selection->Tabularise();
  if (table == nullptr) return -1;
  const bool backwards = selection->WalkDirection() == kDescending;
  // Equal values stand as the walk met them: by record number (in a key's order, by
  // address, which is record-number order in a packed table), in the walk's direction.
  const bool tiesAscending = !backwards;
  int32_t lo = 0, hi = n;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (!selection->LoadRecordAtIndex(mid, image.data())) return -1;
    member.recordNumber = selection->RecordNumber();
    ReadKeys(selection, order, image.data(), member);
    if (Compare(order, added, member, tiesAscending) < 0)
      hi = mid;
    else
      lo = mid + 1;
  }

  auto* files = dynamic_cast<CFilesystemSelection*>(selection);
  return files != nullptr && files->AddToSelectionAt(recordNumber, lo) ? lo : -1;
}

bool ReadFieldsAtPositions(CSelection* selection, const CSet& positions, const int16_t* fields, int count,
                           void* image, MemberFieldsVisitor visit, void* reference) {
  auto* files = dynamic_cast<CFilesystemSelection*>(selection);
  if (files == nullptr || fields == nullptr || count <= 0 || visit == nullptr) return false;
  for (int i = 0; i < count; ++i)
    if (fields[i] < 4 || fields[i] >= files->NumFields()) return false;
  files->FirstRecord();  // in step with its table
  const int32_t n = files->RecordsInSelection(), wanted = positions.PopCount();
  CSet* chosen = nullptr;
  if (wanted == n && (n == 0 || positions.NextMember(0) == 0) && positions.NextMember(n) < 0) {
    chosen = files->CopySet();  // every member: no position to look up
  } else {
    chosen = new CSet;
    chosen->ISet(files->FileExtent());
    const bool backwards = files->WalkDirection() == kDescending;
    if (!files->Tabulated() && files->KeyNo() == 0 && !backwards) {
      // In the slot key's order the members stand in record-number order.
      const CSet* members = files->Set();
      int32_t p = 0, taken = 0;
      for (int32_t m = members->NextMember(0); m >= 0 && p < n && taken < wanted; m = members->NextMember(m + 1), ++p)
        if (positions.Test(p)) chosen->Select(m), ++taken;
    } else if (files->Tabulated()) {
      // A packed record's entry in the address table is its record number.
      const auto* entries = reinterpret_cast<const tPRec*>(*files->Tabularise());
      for (int32_t p = positions.NextMember(0); p >= 0 && p < n; p = positions.NextMember(p + 1)) {
        const tPRec entry = entries[backwards ? n - 1 - p : p];
        if (entry & kPackedAddressBit) chosen->Select(int32_t(entry & ~kPackedAddressBit));
      }
    } else {
      for (int32_t p = positions.NextMember(0); p >= 0 && p < n; p = positions.NextMember(p + 1)) {
        files->SeekToIndex(p);
        const int32_t recordNumber = files->RecordNumber();
        if (recordNumber > 0 || (recordNumber == 0 && files->Test(0))) chosen->Select(recordNumber);
      }
    }
  }
  struct tWalk {
    MemberFieldsVisitor visit;
    void* reference;
    int32_t visits = 0;
    bool clean = true, stopped = false;
  } walk{visit, reference};
  auto visitor = [](uint32_t recordNumber, OSErr error, void* context) {
    auto* w = static_cast<tWalk*>(context);
    if (error != noErr) return w->clean = false;
    ++w->visits;
    if (!w->visit(recordNumber, w->reference)) w->stopped = true;
    return !w->stopped;
  };
  const bool complete = chosen->PopCount() == wanted;
  const bool read = complete && files->TableFile()->ReadFieldsOfAll(fields, count, chosen, image, visitor, &walk);
  chosen->Dispose();
  return read && walk.clean && (walk.stopped || walk.visits == wanted);
}
