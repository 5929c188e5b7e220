// The filesystem selection: records of one table as a record set, ordered by an index or
// by an address table, with the current record found by walking the order key.
//
// Resolving (index -> record) starts from the nearest of the first member, the last member
// and the place the order key was last left, and counts only members while stepping, so
// an ordered walk costs one key step per record and a jump at most half the selection.
// The place last left is remembered as the item's record address: when the shared key
// object still stands on that item it is used as it is, otherwise the item is found again
// from the root by the record's key value. Any change of the table's indexes (its change stamp moves) forgets
// it, so a remembered place never points into a page that has since changed.
//
// Synchronisation: a selection compares the table's change stamp with its own before most
// operations. When the table has grown, or records have been deleted since, members whose
// records no longer have an index item leave the set; an address table keeps the order of
// the members that remain.
#include "database/fsselection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "database/btree.h"
#include "database/filesys.h"
#include "database/pulse.h"
#include "database/recordset.h"
#include "database/superblock.h"
#include "database/tablefile.h"
#include "foundation/core/error.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"
#include "platform/memory.h"

CFileSys* gIFS = nullptr;

uint32_t gRecordWriteFailures = 0;

namespace {

constexpr int16_t kSelectionCompareLimit = 256;
constexpr Size kAddressTableStep = 512;  // 128 entries

// A deletion with its children and sticky notes is one unit of the session journal.
class DeleteTransaction {
 public:
  DeleteTransaction() : journal(gTableFileJournal) {
    if (journal != nullptr) journal->BeginTransaction(kTransDeleteRecord, "Delete Record(s)");
  }
  ~DeleteTransaction() {
    if (journal != nullptr) journal->EndTransaction();
  }
  DeleteTransaction(const DeleteTransaction&) = delete;
  DeleteTransaction& operator=(const DeleteTransaction&) = delete;

 private:
  CTableFileJournal* journal;
};

// An item naming a record beyond the table (damage) adds nothing.
void AddRecordNumber(tPRec, uint32_t recordNumber, const void*, void* reference) {
  auto* live = static_cast<CSet*>(reference);
  if (recordNumber < uint32_t(live->Extent())) live->Select(int32_t(recordNumber));
}

CFilesystemSelection* AsFilesystemSelection(CSelection* other) {
  auto* fsOther = dynamic_cast<CFilesystemSelection*>(other);
  if (fsOther == nullptr) QS_FAIL("not a filesystem selection");
  return fsOther;
}

}  // namespace

CSelection* CSelection::New(int16_t table, const char* name) {
  auto* selection = new CFilesystemSelection;
  selection->IFilesystemSelection(table, gIFS);
  selection->name = name;
  return selection;
}

// ---- Life -------------------------------------------------------------------------------

uint32_t CFilesystemSelection::IFilesystemSelection(int16_t tableNumber, CFileSys* fileSystem) {
  fs = fileSystem != nullptr ? fileSystem : gIFS;
  if (fs == nullptr) QS_FAIL("no open document");
  file = fs->File(tableNumber);
  CSelection::ISelection(tableNumber, fs, file != nullptr ? &file->Layout() : nullptr);
  if (file == nullptr) QS_FAIL("no such table");
  set = new CSet;
  set->ISet(int32_t(file->FileExtent()));
  keyNumber = 0;
  orderKey = file->Key(0);
  restricting = nullptr;
  addresses = nullptr;
  ForgetResolve();
  TakeStamp();
  return stamp;
}

void CFilesystemSelection::Dispose() {
  if (set != nullptr) set->Dispose();
  if (restricting != nullptr) restricting->Dispose();
  DisposeHandle(addresses);
  set = restricting = nullptr;
  addresses = nullptr;
  CSelection::Dispose();
}

void CFilesystemSelection::CopyStateFrom(const CFilesystemSelection& other, bool takeSets) {
  schema = other.schema;
  layout = other.layout;
  table = other.table;
  count = other.count;
  current = other.current;
  busy = other.busy;
  name = other.name;
  walkDirection = other.walkDirection;
  sortDirection = other.sortDirection;
  std::memcpy(globalName, other.globalName, sizeof globalName);
  file = other.file;
  orderKey = other.orderKey;
  fs = other.fs;
  keyNumber = other.keyNumber;
  resolvedIndex = other.resolvedIndex;
  savedKnown = other.savedKnown;
  savedAddress = other.savedAddress;
  stamp = other.stamp;
  deletions = other.deletions;
  fault = other.fault;
  if (takeSets) {
    auto& giver = const_cast<CFilesystemSelection&>(other);
    set = giver.set;
    restricting = giver.restricting;
    addresses = giver.addresses;
    giver.set = giver.restricting = nullptr;
    giver.addresses = nullptr;
    return;
  }
  set = other.set != nullptr ? other.set->Copy() : nullptr;
  restricting = other.restricting != nullptr ? other.restricting->Copy() : nullptr;
  addresses = other.addresses;
  if (addresses != nullptr && HandToHand(&addresses) != noErr) CError::SevereMacError(memFullErr);
}

CFilesystemSelection* CFilesystemSelection::Copy() {
  SyncIfStale();
  auto* copy = new CFilesystemSelection;
  copy->CopyStateFrom(*this, false);
  copy->locked = locked;
  return copy;
}

void CFilesystemSelection::UseSelection(CSelection* other, bool consume) {
  if (other == this) return;
  CFilesystemSelection* giver = AsFilesystemSelection(other);
  SyncIfStale();
  giver->SyncIfStale();
  if (set != nullptr) set->Dispose();
  if (restricting != nullptr) restricting->Dispose();
  DisposeHandle(addresses);
  CopyStateFrom(*giver, consume);
  if (consume) giver->Dispose();
  if (locked) ConsoleOutput("[ERROR] UseSel sel locked");
}

void CFilesystemSelection::Constrict(bool on) {
  if (restricting != nullptr) restricting->Dispose();
  restricting = on ? set->Copy() : nullptr;
}

// ---- Keeping in step with the table ----------------------------------------------------

void CFilesystemSelection::TakeStamp() {
  stamp = file->Status();
  deletions = file->Deletions();
  CKey* key = file->Key(keyNumber);
  orderStamp = key != nullptr ? key->OrderStamp() : 0;
  stampedKey = key != nullptr ? keyNumber : int16_t(-1);
}

void CFilesystemSelection::SyncIfStale() {
  if (file->Status() != stamp) ReInitialise();
}

void CFilesystemSelection::ForgetResolve() {
  resolvedIndex = kNoCurrentRecord;
  savedKnown = false;
}

void CFilesystemSelection::DropAddressTable() {
  DisposeHandle(addresses);
  addresses = nullptr;
}

void CFilesystemSelection::Recount() { count = set->PopCount(); }

tPRec* CFilesystemSelection::AddressEntries() const { return reinterpret_cast<tPRec*>(*addresses); }

void CFilesystemSelection::ReInitialise() {
  int32_t oldExtent = set->Extent();
  int32_t newExtent = FileExtent();
  set->ChangeExtent(newExtent);
  bool removed = false;
  if ((oldExtent < newExtent || file->Deletions() != deletions) && count > 0) removed = DropDeletedMembers();
  bool shrank = newExtent < oldExtent;
  if (shrank) DropAddressTable();
  // Records only added (an abortable transaction writing many while a walk of the
  // selection goes on) leave the members' order: the walk goes on from where it was, not
  // from the first member each time.
  CKey* key = file->Key(keyNumber);
  bool orderKept = !removed && !shrank && stampedKey == keyNumber && key != nullptr && key->OrderStamp() == orderStamp;
  if (!orderKept) ForgetResolve();
  if (shrank && count > 0 && addresses == nullptr) current = 0;
  if (current > count) current = count;
  if (count == 0) current = kNoCurrentRecord;
  (void)removed;
  TakeStamp();
}

CSet* CFilesystemSelection::LiveRecords() {
  auto* live = new CSet;
  int32_t extent = FileExtent();
  live->ISet(std::max(set->Extent(), extent));
  // A table whose every slot holds a record (none deleted since it was made or compacted)
  // needs no walk of key 0 to name them.
  if (extent > 0 && file->FileSize() == uint32_t(extent)) {
    if (live->Extent() == extent) {
      live->SelectAll();
    } else {
      live->SelectRange(0, extent - 1, false);
    }
    return live;
  }
  live->AllocMap();
  file->Key(0)->WalkTree(AddRecordNumber, live);
  return live;
}

// Members whose records have gone leave the set, and an address table loses their
// entries; true when any left.
bool CFilesystemSelection::DropDeletedMembers() {
  int32_t before = count;
  // A few members are looked up one by one; many are checked against one walk of key 0.
  if (int64_t(count) * 32 < int64_t(file->FileSize())) {
    for (int32_t m = set->NextMember(0); m >= 0; m = set->NextMember(m + 1))
      if (AddressOfRecord(m) == 0) set->Clear(m);
  } else {
    CSet* live = LiveRecords();
    set->Intersect(live);
    live->Dispose();
  }
  Recount();
  if (count == before) return false;
  if (addresses != nullptr) {
    tPRec* entries = AddressEntries();
    int32_t kept = 0;
    int32_t total = int32_t(GetHandleSize(addresses) / Size(sizeof(tPRec)));
    for (int32_t j = 0; j < std::min(before, total); ++j) {
      tPRec a = entries[j];
      bool member = false;
      if (a & kPackedAddressBit) {
        member = set->Test(int32_t(a & ~kPackedAddressBit));
      } else if (file->Seek(a) == noErr && file->Read(nullptr) == noErr) {
        member = set->Test(int32_t(file->RecordNum()));
      }
      if (member) entries[kept++] = a;
    }
    if (kept != count) {
      DropAddressTable();  // the table and the set no longer agree: the key's order it is
    } else {
      SetHandleSize(addresses, Size(kept) * Size(sizeof(tPRec)));
    }
  }
  return true;
}

// ---- Resolving --------------------------------------------------------------------------

tPRec CFilesystemSelection::AddressOfRecord(int32_t recordNumber) {
  if (recordNumber < 0) return 0;
  uint32_t value = uint32_t(recordNumber);
  tPRec address = 0;
  ++counts.keySearches;
  if (file->Key(0)->Find(&value, &address) != noErr) return 0;
  return address;
}

int16_t CFilesystemSelection::FieldOfKey(int16_t key) const {
  for (int16_t j = 0; j < schema->fieldCount; ++j)
    if ((schema->fields[j].flags & kFieldIndexed) && schema->fields[j].keyNumber == key) return j;
  QS_FAIL("no field for key");
}

void CFilesystemSelection::SaveKeyPosition(tPRec address) {
  savedAddress = address;
  savedKnown = true;
}

// The shared key object may have been moved by another selection of the table since: then
// the item is found again from the root by the record's own key value.
bool CFilesystemSelection::RestoreKeyPosition(CKey* key) {
  tPRec here = 0;
  int32_t recordNumber = -1;
  if (key->Here(&here, &recordNumber) == noErr && here != 0 && here == savedAddress) return true;
  if (key->PositionOnRecent(savedAddress)) return true;
  tPRec found = 0;
  if (keyNumber == 0 && file->IsPacked() && (savedAddress & kPackedAddressBit)) {
    // Key 0 holds each record's Slot, which is a packed record's number and its address less
    // the mark: searched for without reading the record.
    const uint32_t slot = savedAddress & ~kPackedAddressBit;
    ++counts.keySearches;
    return key->FindUniqueAndGetAddr(&slot, savedAddress, &found) == noErr && found == savedAddress;
  }
  if (file->Seek(savedAddress) != noErr || file->Read(nullptr) != noErr) return false;
  ++counts.keySearches;
  return key->FindUniqueAndGetAddr(file->SysBufFieldPtr(FieldOfKey(keyNumber)), savedAddress, &found) == noErr &&
         found == savedAddress;
}

bool CFilesystemSelection::StepKey(CKey* key, bool forward, tPRec* address) {
  ++counts.keySteps;
  OSErr error = forward ? key->Next(address) : key->Prev(address);
  return error == noErr && *address != 0;
}

// Positions the table and the order key on a member; the key's place is remembered.
bool CFilesystemSelection::PositionOnRecord(int32_t recordNumber, tPRec known) {
  tPRec address = known != 0 ? known : AddressOfRecord(recordNumber);
  if (address == 0 || file->Seek(address) != noErr || file->Read(nullptr) != noErr) return false;
  CKey* key = file->Key(keyNumber);
  tPRec found = 0;
  ++counts.keySearches;
  if (key->FindUniqueAndGetAddr(file->SysBufFieldPtr(FieldOfKey(keyNumber)), address, &found) != noErr ||
      found != address)
    return false;
  SaveKeyPosition(address);
  return true;
}

// The member stays current: a walk goes on past one the index cannot place, whatever asked
// about it (a load, its sequence or record number). Were the walk put back before its first
// member, a damaged index would have it start again for ever.
int32_t CFilesystemSelection::ResolveFailed(const char* message) {
  ConsoleOutput("%s", message);
  fault = true;
  ForgetResolve();
  return -1;
}

// Puts the order key on the first or the last member; with key 0 that member is known
// from the set and looked up, with any other key the items are stepped over until one is.
bool CFilesystemSelection::FindEdgeMember(CKey* key, bool first, tPRec* address, int32_t* recordNumber) {
  if (keyNumber == 0) {
    *address = AddressOfRecord(set->NthSetBit(first ? 1 : count));
    if (*address != 0) return true;
    ResolveFailed(first ? "[ERROR] ResolveAddress slotnum opt no record"
                        : "[ERROR] ResolveAddress descending last rec opt no record");
    return false;
  }
  ++counts.keySteps;
  if (first)
    key->First(address);
  else
    key->Last(address);
  for (;;) {
    if (*address == 0) {
      ResolveFailed(first ? "[ERROR] ResolveAddress ascending bad scan" : "[ERROR] ResolveAddress descending bad scan");
      return false;
    }
    key->Here(address, recordNumber);
    if (set->Test(*recordNumber)) return true;
    StepKey(key, first, address);
  }
}

int32_t CFilesystemSelection::ResolveAddress() {
  int32_t n = count, i = current;
  if (n == 0) {
    ConsoleOutput("[ERROR] ResolveAddress no recs");
    current = kNoCurrentRecord;
    ForgetResolve();
    return -1;
  }
  if (i < 0 || i >= n) return ResolveFailed("[ERROR] ResolveAddress no current record");

  if (addresses != nullptr) {
    if (file->Seek(AddressEntries()[i]) != noErr || file->Present() != noErr)
      return ResolveFailed("[ERROR] ResolveAddress tab seek to deleted record");
    return int32_t(file->RecordNum());
  }

  CKey* key = orderKey = file->Key(keyNumber);
  int32_t r = resolvedIndex;
  if (r == kNoCurrentRecord || !savedKnown) {
    r = i < n / 2 ? 0 : n - 1;
    savedKnown = false;
  }
  int32_t d = std::abs(i - r), e = n - 1 - i;
  tPRec address = 0;
  int32_t recordNumber = -1;
  if (savedKnown && d <= i && d <= e) {
    if (!RestoreKeyPosition(key)) return ResolveFailed("[ERROR] ResolveAddress ascending first rec opt no record");
  } else {
    bool fromFirst = i <= e;
    r = fromFirst ? 0 : n - 1;
    if (!FindEdgeMember(key, fromFirst, &address, &recordNumber)) return -1;
  }

  bool forward = i > r;
  int32_t todo = std::abs(i - r);
  if (todo == 0) key->Here(&address, &recordNumber);
  while (todo > 0) {
    if (!StepKey(key, forward, &address)) return ResolveFailed("[ERROR] ResolveAddress display scan bad scan");
    key->Here(&address, &recordNumber);
    if (set->Test(recordNumber)) --todo;
  }
  if (address == 0 || !set->Test(recordNumber))
    return ResolveFailed("[ERROR] ResolveAddress display scan bad scan");
  file->Seek(address);
  SaveKeyPosition(address);
  resolvedIndex = i;
  return recordNumber;
}

Handle CFilesystemSelection::Tabularise() {
  SyncIfStale();
  if (addresses == nullptr) {
    tDirection walk = walkDirection;
    walkDirection = kAscending;
    Handle table = NewHandle(Size(count) * Size(sizeof(tPRec)));
    CheckAllocation(table);
    FirstRecord();
    auto* entries = reinterpret_cast<tPRec*>(*table);
    // The members in record order, each at the address given for it.
    auto inRecordOrder = [&](auto addressOf) {
      int32_t k = 0;
      for (int32_t m = set->NextMember(0); m >= 0 && k < count; m = set->NextMember(m + 1))
        entries[k++] = addressOf(m);
      while (k < count) entries[k++] = 0;
    };
    if (keyNumber == 0 && file->IsPacked()) {
      // In record-number order a packed table's members are their own addresses (a record's
      // slot is its number, found through the slot map): the index need not be walked.
      inRecordOrder([](int32_t m) { return uint32_t(m) | kPackedAddressBit; });
    } else {
      for (int32_t j = 0; j < count; ++j) {
        current = j;
        if (ResolveAddress() >= 0) {
          entries[j] = file->Address();
          // The next member is resolved from this one's saved key position, put back when
          // the pulse moved the key.
          EnginePulse(1);
          continue;
        }
        // A damaged order key: the members in record order instead, each read as it can be.
        ConsoleOutput("[ERROR] Tabularise: the order key cannot place member %d", j);
        fs->BlockFile()->AlertDamage();
        gForceReindex = true;
        inRecordOrder([this](int32_t m) { return AddressOfRecord(m); });
        break;
      }
    }
    walkDirection = walk;
    addresses = table;
  }
  FirstRecord();
  return addresses;
}

// ---- Whole-selection changes ------------------------------------------------------------

void CFilesystemSelection::ClearSelection() {
  SyncIfStale();
  current = kNoCurrentRecord;
  ForgetResolve();
  DropAddressTable();
  set->SelectNone();
  count = 0;
}

void CFilesystemSelection::AllRecords() {
  SyncIfStale();
  DropAddressTable();
  CSet* live = LiveRecords();
  set->Dispose();
  set = live;
  if (restricting != nullptr) set->Intersect(restricting);
  Recount();
  ForgetResolve();
  FirstRecord();
}

void CFilesystemSelection::SortByKey(int16_t key, tDirection direction) {
  SyncIfStale();
  DropAddressTable();
  walkDirection = sortDirection = direction;
  orderKey = file->Key(key);
  keyNumber = key;
  ForgetResolve();
  FirstRecord();
}

void CFilesystemSelection::SelectWhereEqual(int16_t field, const void* value, bool narrow) {
  SyncIfStale();
  const tFieldSchema& schemaField = *FieldSchema(field);
  auto* found = new CSet;
  found->ISet(FileExtent());
  if (schemaField.flags & kFieldIndexed) {
    CKey* key = file->Key(schemaField.keyNumber);
    tPRec address = 0;
    ++counts.keySearches;
    if (key->Find(value, &address) == noErr) {
      while (address != 0 && schm_cmp(schemaField, key->KeyPtr(), value, kSelectionCompareLimit) == 0) {
        int32_t recordNumber = -1;
        key->Here(&address, &recordNumber);
        if (file->HoldsRecordNumber(recordNumber)) found->Select(recordNumber);
        StepKey(key, false, &address);
      }
    }
  } else {
    CSet* live = LiveRecords();
    for (int32_t m = live->NextMember(0); m >= 0; m = live->NextMember(m + 1)) {
      tPRec address = AddressOfRecord(m);
      if (address == 0 || file->Seek(address) != noErr) continue;
      if (schm_cmp(schemaField, file->ReadAndFetchOneField(field), value, kSelectionCompareLimit) == 0) found->Select(m);
    }
    live->Dispose();
  }
  DropAddressTable();
  if (narrow) {
    set->Intersect(found);
    found->Dispose();
  } else {
    set->Dispose();
    set = found;
  }
  if (restricting != nullptr) set->Intersect(restricting);
  Recount();
  ForgetResolve();
  FirstRecord();
}

// ---- Set operations ---------------------------------------------------------------------

// An intersection always applies; a union or difference with an empty selection keeps the
// set and its address table. Each goes to the first record.
void CFilesystemSelection::CombineWith(CSelection* other, void (CSet::*operation)(CSet*), bool evenWhenEmpty) {
  CFilesystemSelection* with = AsFilesystemSelection(other);
  SyncIfStale();
  with->SyncIfStale();
  if (evenWhenEmpty || !with->Empty()) {
    DropAddressTable();
    set->ChangeExtent(std::max(set->Extent(), with->FileExtent()));
    (set->*operation)(with->set);
    Recount();
    ForgetResolve();
  }
  FirstRecord();
}

void CFilesystemSelection::Intersect(CSelection* other) { CombineWith(other, &CSet::Intersect, true); }
void CFilesystemSelection::Union(CSelection* other) { CombineWith(other, &CSet::Union, false); }
void CFilesystemSelection::Difference(CSelection* other) { CombineWith(other, &CSet::Difference, false); }

bool CFilesystemSelection::Test(int32_t recordNumber) {
  SyncIfStale();
  return set->Test(recordNumber);
}

void CFilesystemSelection::SetRecordInSelection(int32_t recordNumber, bool in) {
  if (in) {
    if (set->Test(recordNumber) || AddressOfRecord(recordNumber) == 0) return;
    set->Select(recordNumber);
  } else {
    if (!set->Test(recordNumber)) return;
    set->Clear(recordNumber);
  }
  DropAddressTable();
  Recount();
  ForgetResolve();
}

void CFilesystemSelection::RemoveFromSelection(int32_t recordNumber) {
  if (!set->Test(recordNumber)) return;
  DropAddressTable();
  set->Clear(recordNumber);
  Recount();
  ForgetResolve();
}

void CFilesystemSelection::RemoveCurrentRecordFromSelection() {
  SyncIfStale();
  if (current < 0 || current >= count) QS_FAIL("rmvcur:norec");
  int32_t recordNumber = ResolveAddress();
  if (recordNumber >= 0) RemoveFromSelection(recordNumber);
  current = kNoCurrentRecord;
}

// Drops a deleted member, keeping an address table in step.
void CFilesystemSelection::RemoveMember(int32_t recordNumber, tPRec address) {
  set->Clear(recordNumber);
  if (addresses != nullptr) {
    tPRec* entries = AddressEntries();
    for (int32_t j = count - 1; j >= 0; --j) {
      if (entries[j] != address) continue;
      std::memmove(entries + j, entries + j + 1, size_t(count - 1 - j) * sizeof(tPRec));
      break;
    }
  }
  Recount();
  if (addresses != nullptr) SetHandleSize(addresses, Size(count) * Size(sizeof(tPRec)));
}

void CFilesystemSelection::AddToSelection(int32_t recordNumber) {
  if (set->Extent() < FileExtent()) set->ChangeExtent(FileExtent());
  if (recordNumber < 0 || set->Test(recordNumber)) return;
  tPRec address = AddressOfRecord(recordNumber);
  if (address == 0) {
    ConsoleOutput("[ERROR] AddToSelection: no record %d", recordNumber);
    return;
  }
  AddRecordAt(recordNumber, address);
}

void CFilesystemSelection::AddRecordAt(int32_t recordNumber, tPRec address, bool justWritten) {
  if (set->Extent() < FileExtent()) set->ChangeExtent(FileExtent());
  if (recordNumber < 0 || set->Test(recordNumber)) return;
  set->Select(recordNumber);
  Recount();
  int32_t n = count;
  ForgetResolve();
  if (addresses != nullptr) {
    current = n - 1;
    AppendAddress(address);
    return;
  }
  int32_t position = IndexFromSlot(recordNumber);
  current = position < 0 ? kNoCurrentRecord : RawIndex(position);
  if (current < 0) return;
  if (justWritten && keyNumber == 0) {
    SaveKeyPosition(address);
    resolvedIndex = current;
  } else if (PositionOnRecord(recordNumber, address)) {
    resolvedIndex = current;
  }
}

bool CFilesystemSelection::AddToSelectionAt(int32_t recordNumber, int32_t position) {
  const int32_t n = count;
  if (addresses == nullptr || position < 0 || position > n) return false;
  AddToSelection(recordNumber);
  if (count != n + 1 || GetHandleSize(addresses) < Size(n + 1) * Size(sizeof(tPRec))) {
    FirstRecord();
    return false;
  }
  // It joined at the table's end: moved to its place there.
  tPRec* entries = AddressEntries();
  const int32_t at = WalkDirection() == kDescending ? n - position : position;
  std::rotate(entries + at, entries + n, entries + n + 1);
  FirstRecord();
  return true;
}

void CFilesystemSelection::AddToSelection_WithoutSettingCurrentRecord(int32_t recordNumber, tPRec address) {
  if (set->Extent() < FileExtent()) set->ChangeExtent(FileExtent());
  if (recordNumber < 0 || set->Test(recordNumber)) return;
  set->Select(recordNumber);
  Recount();
  current = kNoCurrentRecord;
  ForgetResolve();
  if (addresses != nullptr) AppendAddress(address);
}

// The address table grows 128 entries at a time; the new member is its last entry.
void CFilesystemSelection::AppendAddress(tPRec address) {
  if (GetHandleSize(addresses) < Size(count) * Size(sizeof(tPRec))) {
    SetHandleSize(addresses, GetHandleSize(addresses) + kAddressTableStep);
    if (MemError() != noErr) CError::SevereMacError(MemError());
  }
  AddressEntries()[count - 1] = address;
}

struct SubsetWalk {
  CSet* members;
  CSet* positions;
  int32_t position;
  int32_t step;
};

static void KeepSubsetItem(tPRec, uint32_t recordNumber, const void*, void* reference) {
  auto* walk = static_cast<SubsetWalk*>(reference);
  if (!walk->members->Test(int32_t(recordNumber))) return;
  if (!walk->positions->Test(walk->position)) walk->members->Clear(int32_t(recordNumber));
  walk->position += walk->step;
}

// Keeps in `kept` the members of `members` at the positions of the walk, walking the key a
// leaf at a time from the end nearer to them and stopping past the farthest: a highlight
// within the first tenth of a large list reads a tenth of its key. False when the key's
// chain ends before that, which leaves the whole walk to decide.
static bool KeepSubsetNearEnd(CKey* key, CSet* members, CSet* positions, int32_t n, bool forward, CSet* kept) {
  const int32_t lo = positions->NthSetBit(1);
  const int32_t hi = std::min(positions->NthSetBit(positions->PopCount()), n - 1);
  if (lo < 0 || lo >= n) return true;
  // The key's first item is position 0 of an ascending walk and n - 1 of a descending one.
  const bool fromKeyStart = forward ? hi + 1 <= n - lo : n - lo <= hi + 1;
  int32_t position = fromKeyStart == forward ? 0 : n - 1;
  const int32_t step = fromKeyStart == forward ? 1 : -1;
  tPRec address = 0;
  if ((fromKeyStart ? key->First(&address) : key->Last(&address)) != noErr) return false;
  const int itemSize = key->ItemSize();
  for (;;) {
    const unsigned char* items = nullptr;
    int count = 0, at = 0;
    if (!key->CurrentLeaf(&items, &count, &at)) return false;
    for (int i = at; i >= 0 && i < count; i += fromKeyStart ? 1 : -1) {
      const int32_t recordNumber = int32_t(CKey::ItemRecordNumber(items + ptrdiff_t(i) * itemSize));
      if (!members->Test(recordNumber)) continue;
      if (positions->Test(position)) kept->Select(recordNumber);
      position += step;
      // Past the farthest position in the direction of the walk; the nearer bound is
      // where the walk begins, behind it.
      if (step > 0 ? position > hi : position < lo) return true;
    }
    if (!key->StepLeaf(fromKeyStart)) return false;
  }
}

// A few records out of a large table are reached directly.
bool CFilesystemSelection::FewMembers(int32_t k) {
  int32_t f = FileSize();
  return k >= 2 && f >= 1001 && k <= 99 && f / k >= 201;
}

void CFilesystemSelection::AllRecordsAmong(CSet* records) {
  SyncIfStale();
  DropAddressTable();
  CSet* chosen = records->Copy();
  chosen->ChangeExtent(std::max({chosen->Extent(), set->Extent(), FileExtent()}));
  set->Dispose();
  set = chosen;
  if (restricting != nullptr) set->Intersect(restricting);
  Recount();
  ForgetResolve();
  if (FewMembers(count)) Tabularise();
  FirstRecord();
}

bool CFilesystemSelection::UsePackedRecords(const int32_t* recordNumbers, size_t n) {
  if (!file->IsPacked() || restricting != nullptr) return false;
  SyncIfStale();
  DropAddressTable();
  set->SelectNone();
  if (set->Extent() < FileExtent()) set->ChangeExtent(FileExtent());
  Handle table = NewHandle(Size(n) * Size(sizeof(tPRec)));
  CheckAllocation(table);
  auto* entries = reinterpret_cast<tPRec*>(*table);
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t recordNumber = recordNumbers[i];
    if (recordNumber < 0 || recordNumber >= set->Extent() || set->Test(recordNumber)) continue;
    set->Select(recordNumber);
    entries[kept++] = uint32_t(recordNumber) | kPackedAddressBit;
  }
  if (kept != n) SetHandleSize(table, Size(kept) * Size(sizeof(tPRec)));
  addresses = table;
  walkDirection = kAscending;
  Recount();
  ForgetResolve();
  FirstRecord();
  return true;
}

void CFilesystemSelection::UseSubset(CSet* positions) {
  int32_t k = positions->PopCount();
  if (FewMembers(k)) Tabularise();
  SyncIfStale();
  int32_t n = count;
  bool forward = walkDirection == kAscending;
  if (k == 0) {
    ClearSelection();
    return;
  }
  if (k == 1) {
    SeekToIndex(positions->NthSetBit(1));
    if (current < 0 || current >= n) return;
    int32_t recordNumber = ResolveAddress();
    if (recordNumber < 0) return;
    set->SelectRange(recordNumber, recordNumber, true);
    count = 1;
    current = 0;
    if (addresses != nullptr) {
      DropAddressTable();
      ForgetResolve();
    } else {
      resolvedIndex = 0;
    }
    return;
  }
  if (addresses != nullptr) {
    tPRec* entries = AddressEntries();
    set->SelectNone();
    int32_t kept = 0;
    for (int32_t j = 0; j < n; ++j) {
      if (!positions->Test(forward ? j : n - 1 - j)) continue;
      tPRec a = entries[j];
      if (file->Seek(a) != noErr || file->Read(nullptr) != noErr) continue;
      if (!file->HoldsRecordNumber(file->RecordNum())) continue;
      entries[kept++] = a;
      set->Select(int32_t(file->RecordNum()));
    }
    Recount();
    SetHandleSize(addresses, Size(kept) * Size(sizeof(tPRec)));
    if (kept != count) DropAddressTable();
  } else {
    CSet* kept = set->Copy();
    kept->SelectNone();
    if (KeepSubsetNearEnd(file->Key(keyNumber), set, positions, n, forward, kept)) {
      set->Dispose();
      set = kept;
    } else {
      kept->Dispose();
      SubsetWalk walk{set, positions, forward ? 0 : n - 1, forward ? 1 : -1};
      file->Key(keyNumber)->WalkTree(KeepSubsetItem, &walk);
    }
    Recount();
  }
  ForgetResolve();
  FirstRecord();
}

// ---- Walking ----------------------------------------------------------------------------

int32_t CFilesystemSelection::RawIndex(int32_t position) const {
  return walkDirection == kDescending ? count - 1 - position : position;
}

// Synchronises too: a walk that starts on a stale count would stand on a member that has
// since gone.
void CFilesystemSelection::FirstRecord() {
  SyncIfStale();
  int32_t n = count;
  // A lone member just placed (AddToSelection) is where the walk starts already: placing it
  // again would cost two more descents of the index, for each record loaded one at a time.
  if (n == 1 && addresses == nullptr && savedKnown && resolvedIndex == 0 && current == 0) return;
  ForgetResolve();
  if (n == 0) {
    current = kNoCurrentRecord;
    return;
  }
  current = walkDirection == kAscending ? 0 : n - 1;
  if (n == 1 && addresses == nullptr && PositionOnRecord(set->NthSetBit(1))) resolvedIndex = current;
}

void CFilesystemSelection::LastRecord() {
  SyncIfStale();
  int32_t n = count;
  if (n == 0) {
    current = kNoCurrentRecord;
    return;
  }
  current = walkDirection == kAscending ? n - 1 : 0;
}

void CFilesystemSelection::NextRecord() {
  SyncIfStale();
  int32_t n = count;
  if (walkDirection == kAscending) {
    if (current < 0)
      FirstRecord();
    else if (current < n)
      ++current;
  } else {
    if (current >= n)
      FirstRecord();
    else if (current >= 0)
      --current;
  }
}

void CFilesystemSelection::PrevRecord() {
  SyncIfStale();
  int32_t n = count;
  if (walkDirection == kAscending) {
    if (current >= n)
      LastRecord();
    else if (current >= 0)
      --current;
  } else {
    if (current < 0)
      LastRecord();
    else if (current < n)
      ++current;
  }
}

void CFilesystemSelection::SeekToIndex(int32_t position) {
  SyncIfStale();
  int32_t n = count;
  int32_t raw = RawIndex(position);
  current = raw < 0 ? -1 : raw >= n ? n : raw;
}

int32_t CFilesystemSelection::SlotFromIndex(int32_t n) { return set->NthSetBit(n); }

int32_t CFilesystemSelection::IndexFromSlot(int32_t recordNumber) {
  if (!set->Test(recordNumber)) return -1;
  int32_t index = -1;
  if (addresses != nullptr) {
    tPRec address = AddressOfRecord(recordNumber);
    const tPRec* entries = AddressEntries();
    for (int32_t j = count - 1; j >= 0 && address != 0; --j)
      if (entries[j] == address) {
        index = j;
        break;
      }
  } else if (keyNumber == 0) {
    index = set->BitIndex(recordNumber);
  } else {
    CKey* key = file->Key(keyNumber);
    tPRec address = 0;
    int32_t seen = 0, number = -1;
    ++counts.keySteps;
    key->First(&address);
    while (address != 0) {
      key->Here(&address, &number);
      if (number == recordNumber) {
        index = seen;
        break;
      }
      if (set->Test(number)) ++seen;
      StepKey(key, true, &address);
    }
    ForgetResolve();  // the shared key has moved
  }
  return index < 0 ? -1 : RawIndex(index);
}

void CFilesystemSelection::IndexesFromSlots(const int32_t* recordNumbers, int32_t n, int32_t* positions) {
  if (n <= 1 || (addresses == nullptr && keyNumber == 0)) return CSelection::IndexesFromSlots(recordNumbers, n, positions);
  // (what is sought, which of the n) sorted, so that each step of the walk is a search.
  std::vector<std::pair<uint32_t, int32_t>> wanted;
  for (int32_t i = 0; i < n; ++i) {
    positions[i] = -1;
    if (recordNumbers[i] < 0 || !set->Test(recordNumbers[i])) continue;
    uint32_t sought = uint32_t(recordNumbers[i]);
    if (addresses != nullptr) sought = AddressOfRecord(recordNumbers[i]);
    if (sought != 0 || addresses == nullptr) wanted.emplace_back(sought, i);
  }
  std::sort(wanted.begin(), wanted.end());
  size_t left = wanted.size();
  auto place = [&](uint32_t sought, int32_t index) {
    auto it = std::lower_bound(wanted.begin(), wanted.end(), std::make_pair(sought, int32_t(-1)));
    for (; it != wanted.end() && it->first == sought; ++it)
      if (positions[it->second] < 0) {
        positions[it->second] = RawIndex(index);
        --left;
      }
  };
  if (addresses != nullptr) {
    // From the end, as IndexFromSlot looks.
    const tPRec* entries = AddressEntries();
    for (int32_t j = count - 1; j >= 0 && left > 0; --j) place(entries[j], j);
    return;
  }
  CKey* key = file->Key(keyNumber);
  tPRec address = 0;
  int32_t seen = 0, number = -1;
  ++counts.keySteps;
  key->First(&address);
  while (address != 0 && left > 0) {
    key->Here(&address, &number);
    place(uint32_t(number), seen);
    if (set->Test(number)) ++seen;
    StepKey(key, true, &address);
  }
  ForgetResolve();  // the shared key has moved
}

// ---- The current record -----------------------------------------------------------------

uint32_t CFilesystemSelection::NextSequenceNumber() {
  return fs->SuperBlock()->GetFileHdr(table)->GetSeqNum() + 1;
}

uint32_t CFilesystemSelection::SequenceNumber() {
  SyncIfStale();
  if (current >= 0 && current < count && ResolveAddress() >= 0) return file->SequenceNum();
  return NextSequenceNumber();
}

tDate CFilesystemSelection::LastModifiedDate() {
  SyncIfStale();
  if (current >= 0 && current < count && ResolveAddress() >= 0) return file->LastModifiedDate();
  return 0;
}

int32_t CFilesystemSelection::RecordNumber() {
  SyncIfStale();
  if (current >= 0 && current < count) {
    int32_t recordNumber = ResolveAddress();
    if (recordNumber >= 0) return recordNumber;
  }
  return 0;
}

int32_t CFilesystemSelection::FileSize() {
  return restricting != nullptr ? restricting->Extent() : int32_t(file->FileSize());
}

int32_t CFilesystemSelection::FileExtent() { return int32_t(file->FileExtent()); }

StringPtr CFilesystemSelection::Fetch(const void* image, int16_t field, StringPtr text) {
  if (field < 4) LoadRecord(nullptr);
  return file->Fetch(image, field, text);
}

bool CFilesystemSelection::Stash(void* image, int16_t field, ConstStringPtr text) {
  return file->Stash(image, field, text);
}

void CFilesystemSelection::BFetch(const void* image, int16_t field, void* out, int16_t size) {
  if (field < 4) LoadRecord(nullptr);
  file->BFetch(image, field, out, size);
}

void CFilesystemSelection::BStash(void* image, int16_t field, const void* in, int16_t size) {
  file->BStash(image, field, in, size);
}

void CFilesystemSelection::FetchField(int16_t field, void* out, int16_t size) {
  LoadRecord(nullptr);
  file->FetchField(field, out, size);
}

int32_t CFilesystemSelection::Exists(int16_t key, const void* value) {
  CKey* index = file->Key(key);
  const tFieldSchema& field = *FieldSchema(FieldOfKey(key));
  tPRec address = 0;
  ++counts.keySearches;
  if (index->Find(value, &address) != noErr || address == 0) return 0;
  int32_t matches = 0;
  while (address != 0 && schm_cmp(field, index->KeyPtr(), value, kSelectionCompareLimit) == 0) {
    ++matches;
    StepKey(index, false, &address);
  }
  if (key == keyNumber) ForgetResolve();
  return matches;
}

bool CFilesystemSelection::AllKeysBelow(int16_t key, const void* value) {
  CKey* index = file->Key(key);
  const tFieldSchema& field = *FieldSchema(FieldOfKey(key));
  tPRec address = 0;
  if (index->Last(&address) != noErr) return false;
  const bool below = address == 0 || schm_cmp(field, index->KeyPtr(), value, kSelectionCompareLimit) < 0;
  if (key == keyNumber) ForgetResolve();
  return below;
}

bool CFilesystemSelection::Lookup(int16_t key, const void* value, int16_t field, void* out, int16_t size) {
  CKey* index = file->Key(key);
  tPRec address = 0;
  ++counts.keySearches;
  if (index->Find(value, &address) != noErr || address == 0) return false;
  if (out == nullptr) return true;
  if (file->Seek(address) != noErr || file->Read(nullptr) != noErr) return false;
  file->FetchField(field, out, size);
  return true;
}

bool CFilesystemSelection::LookupFirst(int16_t key, const void* value, int16_t field, void* out, int16_t size) {
  CKey* index = file->Key(key);
  const tFieldSchema& keyField = *FieldSchema(FieldOfKey(key));
  tPRec address = 0;
  ++counts.keySearches;
  if (index->Find(value, &address) != noErr || address == 0) return false;
  for (;;) {
    tPRec previous = 0;
    if (!StepKey(index, false, &previous)) break;
    if (schm_cmp(keyField, index->KeyPtr(), value, kSelectionCompareLimit) < 0) break;
    address = previous;
  }
  if (key == keyNumber) ForgetResolve();
  if (out == nullptr) return true;
  if (file->Seek(address) != noErr || file->Read(nullptr) != noErr) return false;
  file->FetchField(field, out, size);
  return true;
}

// ---- Loading and writing ----------------------------------------------------------------

void CFilesystemSelection::LoadRecord(void* image, int32_t* zeroFrom) {
  fault = false;
  readError = noErr;
  loadedStamp = 0;
  SyncIfStale();
  // The clears below leave two- and four-letter codes blank: nothing is known zero.
  const auto clear = [&] {
    file->ZeroBuffer(image);
    if (zeroFrom != nullptr) *zeroFrom = BufferSize();
  };
  if (current < 0 || current >= count) {
    if (image != nullptr) clear();
    return;
  }
  file->Seek(0);  // read afresh
  int32_t recordNumber = ResolveAddress();
  // A member the index cannot place, or a record that cannot be read, is damage: the caller
  // gets zeros and the error, and the user is told once.
  OSErr error = recordNumber < 0 ? kBlockStructureErr : file->Read(image, zeroFrom);
  if (error != noErr) {
    if (recordNumber >= 0) ConsoleOutput("[ERROR] LoadRecord: record %d unreadable (%d)", recordNumber, error);
    if (image != nullptr) clear();
    fault = true;
    readError = error;
    fs->BlockFile()->AlertDamage();
    gForceReindex = true;  // what an index names and cannot be read is not to be trusted
  } else if (image != nullptr) {
    loadedStamp = file->LoadedStamp();
  }
}

bool CFilesystemSelection::LoadRecordAtIndex(int32_t position, void* image, int32_t* zeroFrom) {
  SeekToIndex(position);
  bool inside = current >= 0 && current < count;
  LoadRecord(image, zeroFrom);
  return inside && !fault;
}

// A refused lock still loads the record, to be shown but not changed.
bool CFilesystemSelection::LoadRecordWithLock(void* image, int32_t* zeroFrom) {
  LoadRecord(image, zeroFrom);
  return readError == noErr && current >= 0 && current < count && LockGranted(this, RecordNumber());
}

OSErr CFilesystemSelection::WriteCurrent(const void* image, tWriteMask mask, const char* resolveMessage,
                                         const tChangedFields* changed) {
  SyncIfStale();
  if (current < 0 || current >= count) QS_FAIL("WrRec:norec");
  if (ResolveAddress() < 0) {
    // The index cannot place the member: damage, refused like any other.
    ConsoleOutput("[ERROR] %s", resolveMessage);
    fs->BlockFile()->AlertDamage();
    gForceReindex = true;
    return kBlockStructureErr;
  }
  CKey* order = file->Key(keyNumber);
  const uint64_t orderBefore = order->OrderStamp();
  OSErr error = file->Write(image, mask, false, 0, 0, changed);
  if (error != noErr) {
    ++gRecordWriteFailures;
    ConsoleOutput("[ERROR] WriteRecord: table %d refused the record (%d)", table, error);
  }
  // Had its item in the order key moved, the remembered place there would no longer be sure.
  if (order->OrderStamp() != orderBefore) ForgetResolve();
  TakeStamp();
  return error;
}

OSErr CFilesystemSelection::WriteRecord(const void* image) {
  return WriteCurrent(image, kWriteNormal, "ResolveAddress failed in WriteRecord");
}

OSErr CFilesystemSelection::WriteChangedFields(const void* image, const tChangedFields& changed) {
  return WriteCurrent(image, kWriteNormal, "ResolveAddress failed in WriteRecord", &changed);
}

uint64_t CFilesystemSelection::LoadedStamp() const { return loadedStamp; }

OSErr CFilesystemSelection::WriteRecordWithMask(const void* image, tWriteMask mask) {
  return WriteCurrent(image, mask, "ResolveAddress failed in WriteRecordPrivilegedOnly");
}

OSErr CFilesystemSelection::WriteChangedFieldsWithMask(const void* image, tWriteMask mask,
                                                      const tChangedFields& changed) {
  return WriteCurrent(image, mask, "ResolveAddress failed in WriteRecordPrivilegedOnly", &changed);
}

OSErr CFilesystemSelection::CreateAndWrite(const void* image) {
  SyncIfStale();
  OSErr error = file->Write(image, kWriteAllocate, false, 0, 0);
  TakeStamp();
  if (error != noErr) {
    ++gRecordWriteFailures;
    ConsoleOutput("[ERROR] CreateAndWrite: table %d refused the record (%d)", table, error);
    return error;
  }
  // A packed record's address is its slot, which is its number: nothing to read back.
  const tPRec address = file->Address();
  int32_t recordNumber = file->IsPacked() ? int32_t(address & ~kPackedAddressBit) : int32_t(file->RecordNum());
  ClearSelection();
  set->ChangeExtent(FileExtent());
  TakeStamp();
  AddRecordAt(recordNumber, address, true);
  return noErr;
}

// ---- Deleting ---------------------------------------------------------------------------

void CFilesystemSelection::DeleteRecord() {
  if (gSelectionHooks.aboutToDelete) gSelectionHooks.aboutToDelete(this);
  (void)DeleteCurrent();
}

void CFilesystemSelection::DeleteSelection() {
  if (gSelectionHooks.aboutToDelete) gSelectionHooks.aboutToDelete(this);
  (void)DeleteMembers();
}

bool CFilesystemSelection::TryDeleteRecord() {
  if (gSelectionHooks.aboutToDelete) gSelectionHooks.aboutToDelete(this);
  return DeleteCurrent();
}

bool CFilesystemSelection::TryDeleteSelection() {
  if (gSelectionHooks.aboutToDelete) gSelectionHooks.aboutToDelete(this);
  return DeleteMembers();
}

void CFilesystemSelection::DeleteSubRecords(uint32_t sequenceNumber) {
  (void)DeleteChildren(sequenceNumber);
}

// A record that could not be freed is logged and stays, in the table and in the
// selection; the deletion goes on with the others and answers false.
bool CFilesystemSelection::DeleteCurrent() {
  SyncIfStale();
  if (current < 0 || current >= count) QS_FAIL("delete:norec");
  bool freed = true;
  {
    DeleteTransaction transaction;
    int32_t recordNumber = ResolveAddress();
    if (recordNumber >= 0) {
      tPRec address = file->Address();
      freed = DeleteChildren(file->SequenceNum());
      if (file->Seek(address) == noErr && file->Deallocate() == noErr) {
        RemoveMember(recordNumber, address);
      } else {
        ConsoleOutput("[ERROR] DeleteRecord: record %d could not be freed", recordNumber);
        freed = false;
      }
    }
  }
  current = kNoCurrentRecord;
  ForgetResolve();
  TakeStamp();
  return freed;
}

bool CFilesystemSelection::DeleteMembers() {
  SyncIfStale();
  if (count == 0) return true;
  bool freed = true;
  {
    DeleteTransaction transaction;
    for (int32_t m = set->NextMember(0); m >= 0; m = set->NextMember(m + 1)) {
      tPRec address = AddressOfRecord(m);
      if (address == 0 || file->Seek(address) != noErr || file->Read(nullptr) != noErr) {
        // Gone already (deleted through another selection): nothing left to delete.
        ConsoleOutput("[ERROR] DeleteSelection: record %d not found", m);
        set->Clear(m);
        continue;
      }
      if (!DeleteChildren(file->SequenceNum())) freed = false;
      if (file->Seek(address) != noErr || file->Deallocate() != noErr) {
        ConsoleOutput("[ERROR] DeleteSelection: record %d could not be freed", m);
        freed = false;
        continue;
      }
      set->Clear(m);
    }
  }
  Recount();
  DropAddressTable();
  current = kNoCurrentRecord;
  ForgetResolve();
  TakeStamp();
  return freed;
}

bool CFilesystemSelection::DeleteChildren(uint32_t sequenceNumber) {
  bool freed = true;
  const tSchema* tables = fs->Schema() != nullptr ? fs->Schema() : &gSchema8;
  for (int16_t t = 0; t < tables->tableCount; ++t) {
    const tFileSchema& child = tables->tables[t];
    if (child.parent != uint16_t(table) || t == table || fs->File(t) == nullptr) continue;
    auto* children = new CFilesystemSelection;
    AutoDispose end(&children);
    children->IFilesystemSelection(t, fs);
    children->SelectWhereEqual(int16_t(child.linkField), &sequenceNumber, false);
    if (!children->DeleteMembers()) freed = false;
  }
  if (table != kStickiesFile && tables->tableCount > kStickiesFile && fs->File(kStickiesFile) != nullptr) {
    auto* notes = new CFilesystemSelection;
    AutoDispose end(&notes);
    notes->IFilesystemSelection(kStickiesFile, fs);
    int16_t owner = table;
    notes->SelectWhereEqual(7, &sequenceNumber, false);  // OwnerSeq
    if (!notes->Empty()) notes->SelectWhereEqual(4, &owner, true);  // FileNum
    if (!notes->DeleteMembers()) freed = false;
  }
  TakeStamp();
  return freed;
}

CSet* CFilesystemSelection::CopySet() { return set->Copy(); }

