// CSelection: the program's handle on records. A selection is a set of records of one
// table, an order over that set, a walk direction and a current record; everything above
// the engine reads, finds, changes and deletes records through one. This is the abstract
// base: the state every selection has, the schema questions about its table and the walk
// predicates. CFilesystemSelection (fsselection.h) is the implementation over the open
// document, and CSelection::New makes one.
//
// Indexes count from 0 at the start of the ascending order whatever the walk direction;
// the walk direction only decides how Next and Previous move and which end First picks.
// The row text helpers read the tab-separated rows that list windows fetch in bulk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/fssearch.h"
#include "database/recordlayout.h"
#include "foundation/core/objects.h"
#include "platform/mactypes.h"

class CFileSys;
class CRecord;
class CSet;
class CXList;
struct tFieldSchema;
struct tFileSchema;
enum tWriteMask : int16_t;

// What a record object knows of the image it writes: the fields it may have set since it
// read the current record, whose loaded stamp (LoadedStamp) it took then. Every other field
// is as that read gave it, so a write compares and copies only these.
struct tChangedFields {
  const int16_t* fields;
  int count;
  uint64_t stamp;
};

enum tDirection : uint16_t {
  kAscending = 999,
  kDescending = 1000,
};

using tDate = uint32_t;
inline constexpr int32_t kNoCurrentRecord = -99;

class CSelection : public CObject {
 public:
  // A new selection of the table over the open document (gIFS). The name is kept, not
  // copied. The caller ends it with Dispose.
  static CSelection* New(int16_t table, const char* name);

  // The schema comes from the file system object, or is the current one when there is none.
  // known: the table's layout as its open table keeps it, taken when it is that table's.
  virtual void ISelection(int16_t table, CFileSys* fs, const tRecordLayout* known = nullptr);

  // A document opened here is never shared: the lock is always granted (see SetLockGrant).
  virtual bool TryLock();
  virtual void Unlock();

  virtual void ClearSelection() = 0;
  virtual void AllRecords() = 0;
  // The record addresses of the members in the selection's order.
  virtual Handle Tabularise() = 0;
  virtual bool ReservedQuery1() { return false; }
  virtual bool ReservedQuery2() { return false; }

  // Searches on one field (fssearch.h names the modes and operators). Search reads the
  // value (and a range's second value) by the field's type: a 32-bit integer for long,
  // date, time and four-letter fields; an int for short, two-letter, boolean, char and
  // byte fields; a double for double fields; a pointer to the stored form for money, text
  // and binary fields. A negative field is a field of a child table (RelatedField). The
  // operator is a tRelop passed as an int: va_start after a parameter that default
  // promotion widens is undefined.
  virtual void Search(int16_t mode, int32_t field, int op, ...) = 0;
  // Keeps the records for which the predicate holds or, without one, the formula gives a
  // number other than 0 (the formula over all the table's records); "*deletable" keeps the
  // records their record class may delete. The record object is of this table.
  virtual void SearchGeneral(CRecord* record, bool (*predicate)(CRecord*), const char* formula) = 0;
  // Search with the values given by pointer in their stored form.
  virtual void SearchRaw(int16_t mode, int32_t field, tRelop op, const void* value, const void* value2) = 0;
  // How many records of the table an index finds for the relation, counted up to limit:
  // a search's cost before it is run. A field without an index answers limit.
  virtual int32_t CountMatchesUpTo(int32_t field, tRelop op, const void* value, const void* value2,
                                   int32_t limit) {
    (void)field, (void)op, (void)value, (void)value2;
    return limit;
  }

  // Follows index key, walking in the direction (a descending index order is the
  // ascending one walked backward).
  virtual void SortByKey(int16_t key, tDirection direction) = 0;
  // Sorts by up to ten fields: count pairs of a field number and a direction (ints); a
  // negative field -f is field f of the parent table. The count is an int: va_start after
  // a parameter that default promotion widens is undefined.
  virtual void SortByField(int count, ...) = 0;
  virtual void VSortByField(int16_t count, const int16_t* fields, const tDirection* dirs) = 0;
  // Orders by a key per record: the key function writes it, or the formula's value is
  // stored as the key schema's type (date, double, or a text of at most 31 bytes). A
  // formula error, or loading keys for longer than five seconds, leaves key-0 order and
  // answers false: the caller must not show the records as sorted.
  virtual bool SortGeneral(CRecord* record, void (*key)(CRecord*, void*), const tFieldSchema* keySchema,
                           tDirection direction, const char* formula) = 0;

  // The first walk position of a member whose field, a text of this table, matches the
  // pattern as CompPStrings matches its stored text ("@" a wildcard, letter case ignored);
  // -1 for none. An indexed field is looked up through its index, any other read alone;
  // the members and their order stay as they are.
  virtual int32_t FirstPositionMatching(int16_t field, ConstStringPtr pattern) = 0;

  // Later searches and AllRecords keep to the records selected now.
  virtual void Constrict(bool on) = 0;
  virtual int32_t Exists(int16_t key, const void* value) = 0;
  virtual bool Lookup(int16_t key, const void* value, int16_t field, void* out, int16_t size) = 0;
  virtual bool LookupFirst(int16_t key, const void* value, int16_t field, void* out, int16_t size) = 0;
  // Adds the records of this table related to the records of `from`: by the known pairs
  // of tables, else by the two fields given (-1: none); `clear` empties this selection
  // first. `from` keeps its place.
  virtual void JoinFrom(CSelection* from, bool clear, int16_t fromField, int16_t toField) = 0;

  virtual void DeleteRecord() = 0;
  virtual void DeleteSelection() = 0;
  // As the two above; false when a record could not be freed (it stays selected).
  virtual bool TryDeleteRecord() = 0;
  virtual bool TryDeleteSelection() = 0;
  virtual void DeleteSubRecords(uint32_t sequenceNumber) = 0;
  virtual void ReservedHook1() {}

  virtual void RemoveFromSelection(int32_t recordNumber) = 0;
  virtual void RemoveCurrentRecordFromSelection() = 0;
  virtual void AddToSelection(int32_t recordNumber) = 0;
  virtual void UseSelection(CSelection* other, bool consume) = 0;
  virtual void Intersect(CSelection* other) = 0;
  virtual void Union(CSelection* other) = 0;
  virtual void Difference(CSelection* other) = 0;
  virtual bool Test(int32_t recordNumber) = 0;
  virtual void SetRecordInSelection(int32_t recordNumber, bool in) = 0;
  // Keeps the records at the walk positions the set holds.
  virtual void UseSubset(CSet* positions) = 0;

  virtual void NextRecord() = 0;
  virtual void PrevRecord() = 0;
  virtual void FirstRecord() = 0;
  virtual void LastRecord() = 0;
  virtual void SeekToIndex(int32_t position) = 0;
  virtual int32_t SlotFromIndex(int32_t n) = 0;
  virtual int32_t IndexFromSlot(int32_t recordNumber) = 0;
  // What IndexFromSlot answers for each of n records, found together (a highlight kept
  // across a sort).
  virtual void IndexesFromSlots(const int32_t* recordNumbers, int32_t n, int32_t* positions);

  virtual int32_t RecordsInSelection() const { return count; }
  virtual bool Loaded() { return false; }
  virtual uint32_t SequenceNumber() = 0;
  virtual uint32_t NextSequenceNumber() = 0;
  virtual tDate LastModifiedDate() = 0;
  virtual int32_t RecordNumber() = 0;
  virtual int32_t FileSize() = 0;
  virtual int32_t FileExtent() = 0;

  // Images are records without their 16-byte header (BufferSize bytes). Fields 0 to 3
  // come from the current stored record.
  virtual StringPtr Fetch(const void* image, int16_t field, StringPtr text) = 0;
  virtual bool Stash(void* image, int16_t field, ConstStringPtr text) = 0;
  virtual void BFetch(const void* image, int16_t field, void* out, int16_t size) = 0;
  virtual void BStash(void* image, int16_t field, const void* in, int16_t size) = 0;
  virtual void FetchField(int16_t field, void* out, int16_t size) = 0;
  virtual void AssignGlobalName(ConstStringPtr name);
  // Zeros, with two-letter codes two blanks and four-letter codes four.
  virtual void ZeroBuffer(void* image) const;

  // A record that cannot be read (a damaged block, an index naming no record) loads as
  // zeros; LastReadError then answers why, 0 after a good read. Such an image must never be
  // written back. zeroFrom, when given: the image's bytes from that offset on are zero
  // before the load (bytes the load need not clear) and after it (set by the load).
  virtual void LoadRecord(void* image, int32_t* zeroFrom = nullptr) = 0;
  OSErr LastReadError() const { return readError; }
  virtual bool LoadRecordAtIndex(int32_t position, void* image, int32_t* zeroFrom = nullptr) = 0;
  virtual bool LoadRecordWithLock(void* image, int32_t* zeroFrom = nullptr) = 0;
  virtual void UnlockCurrentRecord() {}
  // A write the table refuses (a duplicate key, a damaged record) is logged and answered;
  // the record and the selection are then as they were.
  virtual OSErr WriteRecord(const void* image) = 0;
  // WriteRecord of an image that differs from the one read only in the fields listed; a
  // selection that cannot use the list writes the image as WriteRecord does.
  virtual OSErr WriteChangedFields(const void* image, const tChangedFields&) { return WriteRecord(image); }
  // Names the current record as just loaded, for WriteChangedFields; 0 when there is none.
  virtual uint64_t LoadedStamp() const { return 0; }
  virtual OSErr WriteRecordWithMask(const void* image, tWriteMask mask) = 0;
  // WriteRecordWithMask of an image that differs from the one read only in the fields
  // listed (every field the mask lets through: kWriteCombined).
  virtual OSErr WriteChangedFieldsWithMask(const void* image, tWriteMask mask, const tChangedFields&) {
    return WriteRecordWithMask(image, mask);
  }
  virtual OSErr CreateAndWrite(const void* image) = 0;

  // Rows are read ahead only for a document from a document server; never here.
  virtual bool LoadSubRecordFromReadAheadCache(int16_t, int32_t, int32_t, void*, int32_t, int32_t*) {
    return false;
  }
  // Selects the records whose sequence number is seq and reads the first into the record
  // object (bound to this selection); false, logged as "missing trans seq", when there is
  // none. The selection and flag arguments are not used.
  virtual bool LoadRecordBySeqnum(int32_t seq, CSelection* unused, CRecord* record, bool unusedFlag) = 0;
  // Selects the records whose field equals the code and reads the record into the record
  // object when exactly one is found. The list and the first short are not used.
  virtual bool LoadRecordByCode(ConstStringPtr code, CXList* unused, int16_t unusedShort, int16_t field,
                                CRecord* record) = 0;
  virtual void ReservedHook2() {}
  // One slice of a progressive formula search: examines the source's records from walk
  // position `start` and adds those the formula selects to this selection without moving
  // its current record, until `milliseconds` have passed (0: no limit). The source is of
  // this table (the formula over each record; detail lines also see their transaction's
  // qualified fields) or of its main child table (a parent is added when the formula holds
  // for one of its children). Answers the next position, -1 when the source is done, -2
  // after a formula error. "#fulltext1:text" finds records whose searchable text (with
  // their sticky notes and, for detail lines, their transaction's) holds the text, letter
  // case ignored; "#fulltext2:text" finds records of the source's own table one of whose
  // child records holds it.
  virtual int32_t FindByFormulaProgressive(CSelection* source, const char* formula, int32_t start,
                                           int32_t milliseconds) = 0;
  // Text of rows from to to (either way round), one line each, with the columns the
  // column list names, in at most the given time; wanted (a P-string of '1' and '0' per
  // row) skips rows already held. Answers the number of lines, or -1 when the rows cannot be had.
  virtual int32_t SelectProgressive(const char* columns, int32_t from, int32_t to, int32_t milliseconds,
                                    std::string& out, ConstStringPtr wanted);

  virtual CSet* CopySet() = 0;
  virtual uint32_t ReservedMarker() { return 0xDEADBEEF; }
  virtual CSet* Set() = 0;

  // Caches of rows and records kept for a client of a document server; here only the
  // search cache of the layers above is dropped (when the selections are disposed and
  // when a document is reverted).
  static void ClearCache();
  static void AbouToClearCache() {}
  // Drops the select caches registered for the table (RegisterSelectCache); a local
  // document caches no rows, so there are none.
  static void InvalidateRecordCaches(int16_t table);
  static void PrecacheForClient(...) {}

  // The walk position of the current record: counted from the end when walking backward.
  virtual int32_t CurrentIndex() const;

  // Schema questions; field numbers count from 0.
  StringPtr FileName(StringPtr buffer) const;
  ConstStringPtr FileNamePtr() const;
  int16_t FileNum() const { return table; }
  int16_t NumFields() const;
  int32_t BufferSize() const { return layout.recordSize - 16; }
  const tFieldSchema* FieldSchema(int16_t n) const;
  StringPtr FieldName(int16_t n, StringPtr buffer) const;
  ConstStringPtr FieldNamePtr(int16_t n) const;
  int16_t FieldType(int16_t n) const;  // 12 (text) for a pseudo field (negative n)
  int16_t FieldSize(int16_t n) const;
  int16_t FieldOffset(int16_t n) const;
  bool IsIndexed(int16_t n) const;
  // The index on field n, or on the nearest indexed field before it; -1 for negative n.
  int16_t KeyNumber(int16_t n) const;
  int16_t SchemaParentLinkField() const;

  bool Empty() const { return RecordsInSelection() == 0; }
  // Walk predicates; a walk direction other than the two is a program fault.
  bool EndSelection() const;
  bool BeforeSelection() const;
  bool IsFirstRecord() const;
  bool IsLastRecord() const;

  tDirection WalkDirection() const { return walkDirection; }
  void SetWalkDirection(tDirection direction) { walkDirection = direction; }
  tDirection SortDirection() const { return sortDirection; }
  bool Locked() const { return locked; }
  const char* Name() const { return name; }
  ConstStringPtr GlobalName() const { return globalName; }
  const tFileSchema* TableSchema() const { return schema; }

 protected:
  // Current index, 0 to count-1 in ascending order; kNoCurrentRecord for none.
  int32_t Current() const { return current; }

  const tFileSchema* schema = nullptr;
  tRecordLayout layout;  // of the table
  int16_t table = 0;
  int32_t count = 0;
  int32_t current = kNoCurrentRecord;
  bool busy = false;
  const char* name = nullptr;
  tDirection walkDirection = kAscending;
  tDirection sortDirection = kAscending;
  bool locked = false;
  OSErr readError = 0;  // of the last LoadRecord
  unsigned char globalName[32] = {};

  friend class CFilesystemSelection;
};

// Fields of a row of text, each ended by a tab or a line feed; text after the last
// separator is no field. Missing fields are empty, 0 or 0.0.
std::string RowGetText(const std::string& row, int n);
StringPtr RowGetString(const std::string& row, int n, StringPtr out);
int RowGetInt(const std::string& row, int n);
double RowGetFloat(const std::string& row, int n);

// Whether a lock may be taken on a selection's table (record number -1) or on one of its
// records. Always here, where no other user can hold one; the hook lets the callers' paths
// for a refused lock be exercised. Answers the hook it replaces; null restores the default.
using LockGrantFunc = bool (*)(const CSelection* selection, int32_t recordNumber);
LockGrantFunc SetLockGrant(LockGrantFunc grant);
bool LockGranted(const CSelection* selection, int32_t recordNumber);

// A cache of a table's rows is registered while it lives, so that a change to the table
// drops it (CSelection::InvalidateRecordCaches).
class SelectCache;
void RegisterSelectCache(int16_t table, SelectCache* cache);
void UnregisterSelectCache(SelectCache* cache);

// Rows are cached only for a document from a document server; never here.
bool UseRowCaching();

// What a request for rows adds to describe the window it asks for.
class SelectCacheRequestBuilder {
 public:
  virtual ~SelectCacheRequestBuilder() = default;
  virtual std::string Window(int32_t from, int32_t to) = 0;
};

// Rows of a selection as text, fetched a window at a time for lists that show many rows:
// a miss loads the rows ahead of it (or behind, when those ahead are already held).
class SelectCache {
 public:
  explicit SelectCache(int32_t slots);
  virtual ~SelectCache();
  SelectCache(const SelectCache&) = delete;
  SelectCache& operator=(const SelectCache&) = delete;

  bool GetRow(CSelection* selection, int32_t row, std::string& text, const char* columns);
  void PreCacheRows(CSelection* selection, int32_t from, int32_t to, const char* columns);

  void SetHalfWindow(bool on) { halfWindow = on; }
  void SetNoLoad(bool on) { noLoad = on; }
  void SetRequestBuilder(SelectCacheRequestBuilder* builder) { requestBuilder = builder; }
  // Forgets every row held.
  void Clear();

 private:
  struct tSlot {
    int32_t key = 0;  // row + 1; 0 for an empty slot
    std::string text;
  };
  void Store(int32_t row, std::string text);

  std::vector<tSlot> slots;
  int32_t lastHit = -1;
  bool halfWindow = false;
  bool failed = false;
  bool noLoad = false;
  SelectCacheRequestBuilder* requestBuilder = nullptr;
};
