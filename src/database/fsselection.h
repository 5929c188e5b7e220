// CFilesystemSelection: the selection over one table of the open document. Its members
// are a record set of record numbers; its order is either that of one index of the table
// (the order key; key 0, on Slot, is record-number order) or, once tabulated, an explicit
// table of record addresses. The current record is named by its index in that order and
// found by walking the order key from the nearest known place, so that an ordered walk
// costs one key step per record.
//
// A selection stays in step with its table through the table's change stamp: when the
// table has changed, the next synchronising operation drops members whose records are
// gone, so that two selections over one table can delete through each other.
#pragma once

#include <cstdint>
#include <vector>

#include "database/selection.h"

class CKey;
class CLFile;
using tPRec = uint32_t;

// The open document; null while none is open.
extern CFileSys* gIFS;

// Records a table refused to write, counted over the process: work that writes many records
// without looking at each answer (making an empty document) tells from it that one was lost.
extern uint32_t gRecordWriteFailures;

class CFilesystemSelection;

// What selections need from the layers above the engine, which know record objects and
// formulas. The record classes fill in the record reader, and the expression language the
// formula operations and the row writer, as the program starts; an operation whose hook
// is missing is a fault of the program's assembly, except for the row writer (-1: no
// rows) and the search cache, which only a formula search window keeps (none: nothing to
// drop).
struct SelectionHooks {
  // Reads the record at the walk position into the record object bound to the selection.
  bool (*readRecordAtIndex)(CSelection* selection, CRecord* record, int32_t position) = nullptr;
  void (*searchGeneral)(CFilesystemSelection* selection, CRecord* record, bool (*predicate)(CRecord*),
                        const char* formula) = nullptr;
  bool (*sortGeneral)(CFilesystemSelection* selection, CRecord* record, void (*key)(CRecord*, void*),
                      const tFieldSchema* keySchema, tDirection direction, const char* formula) = nullptr;
  int32_t (*findByFormulaProgressive)(CFilesystemSelection* target, CSelection* source, const char* formula,
                                      int32_t start, int32_t milliseconds) = nullptr;
  // Writes a selection's rows as text (column values read through record objects and
  // expressions).
  int32_t (*selectProgressive)(CFilesystemSelection* selection, const char* columns, int32_t from, int32_t to,
                               int32_t milliseconds, std::string& out, ConstStringPtr wanted) = nullptr;
  void (*disposeSearchCache)() = nullptr;
  // Told first by the four delete operations: the completion caches drop the lines of what
  // goes (none: nothing is kept).
  void (*aboutToDelete)(CSelection* selection) = nullptr;
};
extern SelectionHooks gSelectionHooks;

class CFilesystemSelection : public CSelection {
 public:
  // How much key walking resolving records has cost, for tests and diagnostics.
  struct tResolveCounts {
    uint64_t keySteps = 0;     // moves of the order key by one item
    uint64_t keySearches = 0;  // descents of an index from its root
  };

  // Answers the table's change stamp.
  virtual uint32_t IFilesystemSelection(int16_t table, CFileSys* fs);
  void Dispose() override;
  CFilesystemSelection* Copy() override;
  void ReInitialise();

  void ClearSelection() override;
  void AllRecords() override;
  Handle Tabularise() override;
  void SortByKey(int16_t key, tDirection direction) override;
  void Constrict(bool on) override;
  int32_t Exists(int16_t key, const void* value) override;
  // Whether every item of the index orders below the value, as for a value just taken from
  // a counter (an empty index too): one walk down the index's right edge.
  bool AllKeysBelow(int16_t key, const void* value);
  bool Lookup(int16_t key, const void* value, int16_t field, void* out, int16_t size) override;
  bool LookupFirst(int16_t key, const void* value, int16_t field, void* out, int16_t size) override;

  // Searches (fssearch.cpp), sorts (fssort.cpp) and joins (fsjoin.cpp); the general
  // search and sort, the progressive find and the loads into record objects are carried
  // out above the engine, through gSelectionHooks (fsservices.cpp).
  void Search(int16_t mode, int32_t field, int op, ...) override;
  void SearchGeneral(CRecord* record, bool (*predicate)(CRecord*), const char* formula) override;
  void SearchRaw(int16_t mode, int32_t field, tRelop op, const void* value, const void* value2) override;
  int32_t CountMatchesUpTo(int32_t field, tRelop op, const void* value, const void* value2,
                           int32_t limit) override;
  int32_t FirstPositionMatching(int16_t field, ConstStringPtr pattern) override;
  void SortByField(int count, ...) override;
  void VSortByField(int16_t count, const int16_t* fields, const tDirection* dirs) override;
  bool SortGeneral(CRecord* record, void (*key)(CRecord*, void*), const tFieldSchema* keySchema,
                   tDirection direction, const char* formula) override;
  // Orders the members by keys computed elsewhere, one per record of the key-0 forward
  // walk, each keySchema.length bytes compared by the field comparison; equal keys keep
  // their key-0 order.
  void OrderByKeys(const tFieldSchema& keySchema, tDirection direction, const unsigned char* keys);
  void JoinFrom(CSelection* from, bool clear, int16_t fromField, int16_t toField) override;
  bool LoadRecordBySeqnum(int32_t seq, CSelection* unused, CRecord* record, bool unusedFlag) override;
  bool LoadRecordByCode(ConstStringPtr code, CXList* unused, int16_t unusedShort, int16_t field,
                        CRecord* record) override;
  int32_t FindByFormulaProgressive(CSelection* source, const char* formula, int32_t start,
                                   int32_t milliseconds) override;

  // Each delete is one database transaction with the record's child records and sticky
  // notes.
  void DeleteRecord() override;
  void DeleteSelection() override;
  bool TryDeleteRecord() override;
  bool TryDeleteSelection() override;
  void DeleteSubRecords(uint32_t sequenceNumber) override;

  void RemoveFromSelection(int32_t recordNumber) override;
  void RemoveCurrentRecordFromSelection() override;
  void AddToSelection(int32_t recordNumber) override;
  // The caller vouches for the address.
  void AddToSelection_WithoutSettingCurrentRecord(int32_t recordNumber, tPRec address);
  // Takes the record in at the list position (0 to the members' count) of an order made
  // explicit (Tabularise), the walk's direction counted in; false with nothing changed when
  // the order is not explicit, the position lies outside or the record cannot join.
  bool AddToSelectionAt(int32_t recordNumber, int32_t position);
  void UseSelection(CSelection* other, bool consume) override;
  void Intersect(CSelection* other) override;
  void Union(CSelection* other) override;
  void Difference(CSelection* other) override;
  bool Test(int32_t recordNumber) override;
  void SetRecordInSelection(int32_t recordNumber, bool in) override;
  void UseSubset(CSet* positions) override;
  // What AllRecords and then UseSubset of the positions of these records would leave: the
  // members are the live records among the set's (record numbers), in the present order.
  void AllRecordsAmong(CSet* records);
  // Makes the members these records of a packed table, in this order, each reached through
  // the table's slot map rather than an index: for records the caller knows to be live, as a
  // ReadFieldsOfAll visit found them. Repeats are left out. False, nothing changed, for a
  // fixed-slot table or a constricted selection.
  bool UsePackedRecords(const int32_t* recordNumbers, size_t n);
  // The items of a four-byte integer field's index whose values lie within [low, high], each
  // as value << 32 | record number, in one walk of the index leaves: no record is read, no
  // member changes. False (out as far as it got) when the field has no such index or a
  // page is damaged.
  bool IntegerKeyItems(int16_t field, int32_t low, int32_t high, std::vector<uint64_t>* out);

  void NextRecord() override;
  void PrevRecord() override;
  void FirstRecord() override;
  void LastRecord() override;
  void SeekToIndex(int32_t position) override;
  int32_t SlotFromIndex(int32_t n) override;
  int32_t IndexFromSlot(int32_t recordNumber) override;
  // An address table is searched once for all, an index's order walked once for all.
  void IndexesFromSlots(const int32_t* recordNumbers, int32_t n, int32_t* positions) override;

  uint32_t SequenceNumber() override;
  uint32_t NextSequenceNumber() override;
  tDate LastModifiedDate() override;
  int32_t RecordNumber() override;
  int32_t FileSize() override;
  int32_t FileExtent() override;

  StringPtr Fetch(const void* image, int16_t field, StringPtr text) override;
  bool Stash(void* image, int16_t field, ConstStringPtr text) override;
  void BFetch(const void* image, int16_t field, void* out, int16_t size) override;
  void BStash(void* image, int16_t field, const void* in, int16_t size) override;
  void FetchField(int16_t field, void* out, int16_t size) override;

  void LoadRecord(void* image, int32_t* zeroFrom = nullptr) override;
  bool LoadRecordAtIndex(int32_t position, void* image, int32_t* zeroFrom = nullptr) override;
  bool LoadRecordWithLock(void* image, int32_t* zeroFrom = nullptr) override;
  OSErr WriteRecord(const void* image) override;
  OSErr WriteChangedFields(const void* image, const tChangedFields& changed) override;
  uint64_t LoadedStamp() const override;
  OSErr WriteRecordWithMask(const void* image, tWriteMask mask) override;
  OSErr WriteChangedFieldsWithMask(const void* image, tWriteMask mask, const tChangedFields& changed) override;
  OSErr CreateAndWrite(const void* image) override;

  CSet* CopySet() override;
  CSet* Set() override { return set; }

  // Rows of text are written by the expression layer, through gSelectionHooks; -1 while
  // none is installed.
  int32_t SelectProgressive(const char* columns, int32_t from, int32_t to, int32_t milliseconds,
                            std::string& out, ConstStringPtr wanted) override;

  CLFile* TableFile() const { return file; }
  CFileSys* FileSystem() const { return fs; }
  int16_t KeyNo() const { return keyNumber; }
  bool Tabulated() const { return addresses != nullptr; }
  bool Faulted() const { return fault; }
  const tResolveCounts& ResolveCounts() const { return counts; }

 private:
  void SyncIfStale();
  void TakeStamp();
  void DropAddressTable();
  void ForgetResolve();
  int32_t ResolveAddress();
  int32_t ResolveFailed(const char* message);
  bool FindEdgeMember(CKey* key, bool first, tPRec* address, int32_t* recordNumber);
  bool RestoreKeyPosition(CKey* key);
  void SaveKeyPosition(tPRec address);
  bool StepKey(CKey* key, bool forward, tPRec* address);
  tPRec AddressOfRecord(int32_t recordNumber);
  // known: the record's address when the caller has it (0: looked up).
  bool PositionOnRecord(int32_t recordNumber, tPRec known = 0);
  // AddToSelection of a record whose address the caller has. A record just written is the
  // table's current one: in record-number order its place is only remembered, and found
  // when a walk first needs it.
  void AddRecordAt(int32_t recordNumber, tPRec address, bool justWritten = false);
  CSet* LiveRecords();
  bool DropDeletedMembers();
  int32_t RawIndex(int32_t position) const;
  // Whether k members out of the table are few enough to be reached through an address table.
  bool FewMembers(int32_t k);
  void Recount();
  tPRec* AddressEntries() const;
  OSErr WriteCurrent(const void* image, tWriteMask mask, const char* resolveMessage,
                     const tChangedFields* changed = nullptr);
  void CopyStateFrom(const CFilesystemSelection& other, bool takeSets);
  void RemoveMember(int32_t recordNumber, tPRec address);
  void AppendAddress(tPRec address);
  void CombineWith(CSelection* other, void (CSet::*operation)(CSet*), bool evenWhenEmpty);
  int16_t FieldOfKey(int16_t key) const;
  // fssearch.cpp: the records of `searched` (this selection's table file or a child's)
  // whose field stands in the relation, through its index or by reading each record (only
  // those in `only`, when given).
  // into, when given, gains the matches and is answered; null when more than limit
  // records match (into then holds some of them).
  CSet* IndexMatches(CLFile* searched, int16_t field, tRelop op, const void* x, const void* y,
                     CSet* into = nullptr, int32_t limit = INT32_MAX);
  using IndexVisitor = bool (*)(int32_t recordNumber, void* reference);
  // Visits the index items in the relation until the visitor answers false (then false).
  bool WalkIndexRange(CLFile* searched, int16_t field, tRelop op, const void* x, const void* y,
                      IndexVisitor visit, void* reference);
  CSet* ScanMatches(CLFile* searched, int16_t field, tRelop op, const void* x, const void* y,
                    const CSet* only = nullptr);
  // Adds to into the records whose field (of this table) equals the value; true when an
  // index found them.
  bool AddEqualMatches(CSet* into, int16_t field, const void* value);
  // The members whose field stands in the relation, each member's value read.
  CSet* MemberMatches(int16_t field, tRelop op, const void* x, const void* y);
  // The first walk position among the members the set holds (record numbers); -1 for none.
  int32_t FirstPositionAmong(const CSet* found);
  // The parents (records of this table) of the child records in the set.
  CSet* ParentsOf(CLFile* child, CSet* children);
  void ApplySearch(int16_t kind, CSet* found, bool throughIndex);
  // The members whose field stands in the relation, read from their images; false, nothing
  // found, when the table cannot be read so.
  bool MatchingMembers(int16_t field, tRelop op, const void* x, const void* y, std::vector<int32_t>* matching);
  // Narrows (or removes from) the members in place by the matching ones, ascending.
  void KeepMembers(int16_t kind, const std::vector<int32_t>& matching, bool throughIndex);
  void FinishSearch(bool throughIndex);
  // fssort.cpp: makes the address table the key-0 walk's addresses in the given order.
  void UseOrder(const std::vector<int32_t>& order, const std::vector<tPRec>& walk,
                tDirection sortDirectionNow);
  // Selects (or, narrowing, keeps) the records whose field equals the value.
  void SelectWhereEqual(int16_t field, const void* value, bool narrow);
  // The deletions, each answering whether every record it meant to free was freed.
  bool DeleteCurrent();
  bool DeleteMembers();
  bool DeleteChildren(uint32_t sequenceNumber);

  CLFile* file = nullptr;
  CKey* orderKey = nullptr;
  CFileSys* fs = nullptr;
  int16_t keyNumber = 0;
  int32_t resolvedIndex = kNoCurrentRecord;
  // The record address of the order key's item at the resolved index.
  bool savedKnown = false;
  tPRec savedAddress = 0;
  uint32_t stamp = 0;
  uint32_t deletions = 0;
  // The order key's stamp when the table's was taken: while it holds, records added since
  // are not members and have moved no member, so the resolved place stays good.
  uint64_t orderStamp = 0;
  int16_t stampedKey = -1;
  CSet* restricting = nullptr;
  CSet* set = nullptr;
  Handle addresses = nullptr;
  bool fault = false;
  uint64_t loadedStamp = 0;  // the table's stamp of the record the last LoadRecord gave
  tResolveCounts counts;
};
