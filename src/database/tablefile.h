// CLFile: one table of the open document. It keeps the table's records either in fixed
// slots of DATA blocks or as packed images in PACKED_DATA blocks, holds the current record
// in its system buffer, stamps and journals every change, and keeps the table's indexes in
// step with the stored records.
//
// Records and slots come from the file: a damaged slot, image or header is refused with an
// error and never read or written out of bounds. A write whose new key a unique index
// refuses (kDuplicateKeyErr) leaves the records and indexes as they were.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "database/blockfile.h"
#include "database/packedrecord.h"
#include "database/recordlayout.h"
#include "foundation/core/objects.h"

class CFileHdr;
class CKey;
class CPackMan;
class CPageCache;
class CSet;
class CStorMan;
class CSuperBlock;
struct tFieldSchema;
struct tFileSchema;
using tPRec = uint32_t;

// The 16-byte header of every record image.
struct tRec {
  uint32_t Slot;
  uint32_t SequenceNumber;
  uint32_t LastModifiedTime;
  uint32_t FREE;  // kRecordInUse in a record in use; the free-list link in a free fixed slot
};
inline constexpr uint32_t kRecordHeaderSize = 16;
inline constexpr uint32_t kRecordInUse = 0xFFFFFFFF;
inline constexpr uint32_t kPackedAddressBit = 0x80000000;

// What a write changes. Posted fields (flag 0x4000) are written only by a privileged or
// combined write.
enum tWriteMask : int16_t {
  kWritePrivileged = 0,
  kWriteNormal = 1,
  kWriteCombined = 2,
  kWriteAllocate = 3,
};

// The session journal's share of record changes; null (the default) journals nothing.
class CTableFileJournal {
 public:
  virtual void BeginTransaction(int16_t kind, const char* name) = 0;
  virtual void AddRecord(const void* data, uint32_t length, int16_t table, tPRec address,
                         uint32_t sequence) = 0;
  virtual void ModifyRecord(const void* data, uint32_t length, int16_t table, tPRec address,
                            uint32_t sequence) = 0;
  virtual void DeleteRecord(int16_t table, tPRec address, uint32_t sequence) = 0;
  virtual void EndTransaction() = 0;

 protected:
  ~CTableFileJournal() = default;
};
extern CTableFileJournal* gTableFileJournal;

// Non-zero: the time record writes are stamped with instead of the clock's (StChangeRun).
extern uint32_t gChangeTime;

// Writes and deletions the table files refused, counted since the program started: a
// caller whose record class reports nothing can still tell that one of its writes failed.
extern uint32_t gTableWriteFailures;

// For tests: consulted as a record is about to be stored or removed, a non-zero answer
// fails that store with the error before it changes anything. The program sets none.
extern OSErr (*gRecordStoreFault)(int16_t table, tPRec address);

// The name of a colour number of a table's colour field, as the document calls it; the data
// model installs the document's names. The default gives the built-in names ("None",
// "Orange", "Red", "Magenta", "Cyan", "Blue", "Green", "Brown"), "None" outside 0 to 7.
using ColourNamer = void (*)(int16_t colour, StringPtr name, int16_t table);
extern ColourNamer gColourNamer;
void GetDefaultColourName(int16_t colour, StringPtr name);

// The journal's transaction kinds for record changes.
enum : int16_t { kTransAddRecord = 3, kTransModifyRecord = 4, kTransDeleteRecord = 5 };

// A stored integer field (money as its hundredths) compared with a bound: a scan's first
// test of each record, made on the decoded fields before anything else looks at them.
struct tStoredIntegerTest {
  enum class Kind : uint8_t { kLong, kUnsignedLong, kShort, kUnsignedShort, kByte, kUnsignedByte, kMoney };
  Kind kind = Kind::kLong;
  uint8_t outcomes = 0;  // the outcomes that pass: 1 below the bound, 2 equal, 4 above
  uint32_t offset = 0;   // of the value in the fields (record length - 16 bytes)
  int64_t bound = 0;

  // How a field's stored value reads as an integer; false for a type that does not.
  static bool KindOf(const tFieldSchema& field, Kind* kind);
  static int64_t Load(Kind kind, const unsigned char* at) {
    switch (kind) {
      case Kind::kLong: return Read<int32_t>(at);
      case Kind::kUnsignedLong: return Read<uint32_t>(at);
      case Kind::kShort: return Read<int16_t>(at);
      case Kind::kUnsignedShort: return Read<uint16_t>(at);
      case Kind::kByte: return Read<int8_t>(at);
      case Kind::kMoney: return Read<int16_t>(at) * (int64_t(1) << 32) + Read<uint32_t>(at + 2);
      case Kind::kUnsignedByte: break;
    }
    return Read<uint8_t>(at);
  }
  bool Passes(const unsigned char* fields) const {
    int64_t value = Load(kind, fields + offset);
    return ((outcomes >> ((value > bound) - (value < bound) + 1)) & 1) != 0;
  }

 private:
  template <class T>
  static int64_t Read(const unsigned char* at) {
    T n;
    std::memcpy(&n, at, sizeof n);
    return int64_t(n);
  }
};

struct tChangedFields;

class CLFile : public CObject {
 public:
  // pages is the shared index-page storage manager, made by the first index when null.
  OSErr ILFile(const tFileSchema* schema, int16_t table, CBlockFile* file, CSuperBlock* super,
               CPageCache* cache, bool packed, CStorMan** pages);
  void Dispose() override;

  OSErr Seek(tPRec address);
  // 0, 1 when there is no record there or its slot is free, or an error for a damaged one.
  // zeroFrom, when given: the fields' bytes from that offset on are zero before the read
  // (they are not cleared again) and after it (set by the read, whatever it answers).
  OSErr Read(void* fields, int32_t* zeroFrom = nullptr);
  void ZeroBuffer(void* fields) const;
  // fields hold record length - 16 bytes (fields 4 onward); null rewrites the record as it
  // is. A time of 0 stamps now unless keepTime; a sequence number of 0 keeps the record's.
  // Write, Allocate and Deallocate answer wrPermErr on a read-only file, changing nothing.
  // Damage a write or a delete meets (a block failing its checksum, a damaged slot map or
  // block) refuses it whole and turns the document read-only, the user told once.
  // With changed fields (a normal write of a packed record whose loaded stamp is still the
  // one given), only those are compared and copied; otherwise every field is.
  OSErr Write(const void* fields, tWriteMask mask, bool keepTime, uint32_t time, uint32_t sequence,
              const tChangedFields* changed = nullptr);
  // Names the record in the system buffer while it stays loaded and unchanged (any reload,
  // seek or change takes a new one); 0 when no stored packed record is loaded.
  uint64_t LoadedStamp() const { return packed && (state & (kLoaded | kNewRecord)) == kLoaded ? loadedStamp : 0; }
  // Removes the index items whose values the fields change; bit k stands for index k.
  uint64_t DeIndex(const void* fields, const tChangedFields* setFields = nullptr);
  OSErr Allocate(uint16_t size);
  OSErr Deallocate();

  uint32_t Status() const { return changeCount; }
  // Stored records deleted since the table was made; selections drop members whose records
  // have gone when it moves.
  uint32_t Deletions() const { return deleteCount; }
  bool Found() const { return address != 0; }
  tPRec Address() const { return address; }
  // Whether a record is stored at the address, as Read(nullptr) answers, without decoding
  // the one just added there.
  OSErr Present() { return (state & kStored) ? OSErr(noErr) : Read(nullptr); }
  uint32_t SequenceNum();
  uint32_t LastModifiedDate();
  uint32_t RecordNum();
  CKey* Key(int16_t n) const;
  // Every index's items may have moved (a rebuild that bypassed them).
  void NoteKeysReordered();
  uint32_t FileSize() const;
  uint32_t FileExtent();
  uint32_t BlockCount() const;  // the data blocks the table's header counts
  // Whether a record number read from the document (an index item, a record header) can
  // be one of this table's; one that cannot is logged as damage and must reach no set.
  bool HoldsRecordNumber(int64_t recordNumber);
  int16_t RecordLength() const { return recordLength; }
  const tRecordLayout& Layout() const { return layout; }

  StringPtr Fetch(const void* fields, int16_t field, StringPtr text) const;
  void BFetch(const void* fields, int16_t field, void* out, int16_t limit) const;
  void BStash(void* fields, int16_t field, const void* in, int16_t limit) const;
  void FetchField(int16_t field, void* out, int16_t limit) const;
  bool Stash(void* fields, int16_t field, ConstStringPtr text) const;
  unsigned char* SysBufFieldPtr(int16_t field) const;

  // The image of the slot in a PACKED_DATA block, or null when the block holds none (or is
  // damaged before it).
  unsigned char* FindRecordInBlock(unsigned char* block, uint32_t slot) const;
  // Decodes an image (header and values) into the header and fields (record length - 16).
  OSErr UnpackRecord(const unsigned char* image, tRec* header, void* fields) const;
  // Only that field of the fields (zero when the image lacks it), the other values only
  // checked, and the header.
  OSErr UnpackOneField(const unsigned char* image, tRec* header, void* fields, int16_t field) const;
  // One field of the current record in the system buffer; zeros when there is none.
  const unsigned char* ReadAndFetchOneField(int16_t field);
  // Visits every record of a packed table in record-number order, or only the members of
  // `only` when given, with the count listed fields (4 onward) decoded into fields (record
  // length - 16 bytes): their bytes are zero when the record cannot be read, which error
  // tells, and the other bytes are left alone. The visitor must not use the table; it
  // answers false to end the visit there. False for a fixed-slot table, having visited
  // nothing, or when the table's slot map turns out not to account for exactly its records:
  // what was visited is then to be forgotten and the records found through key 0. A few
  // members are looked up by themselves, and the slot map is then not checked.
  // With a test (of a field among those listed), a record read whole is visited only when
  // the test passes; it still counts. A visit from a record number above 0 (the rest of an
  // earlier visit) begins there, and its slot map is not checked.
  using FieldsVisitor = bool (*)(uint32_t recordNumber, OSErr error, void* reference);
  bool ReadFieldsOfAll(const int16_t* wanted, int count, const CSet* only, void* fields,
                       FieldsVisitor visit, void* reference, const tStoredIntegerTest* test = nullptr,
                       uint32_t from = 0);
  // For a visitor of ReadFieldsOfAll: one more field (4 onward) of the record visited,
  // decoded into the same fields, zero when the record could not be read.
  OSErr ReadVisitedField(int16_t field);
  // For a visitor of ReadFieldsOfAll: the sequence number of the record visited, 0 when it
  // could not be read.
  uint32_t VisitedSequenceNumber() const;
  // Renumbers the slots of a fixed-slot block that is now the ordinal-th of its table.
  OSErr RewriteSlotHeaders(uint32_t block, uint32_t ordinal);
  // For a full re-index after every header and index was reset: count the block and its
  // records again and enter them into the indexes. A block that is not this table's, or a
  // packed record the slot map places elsewhere, is refused as damage.
  OSErr ReBuildBlock(uint32_t block);
  OSErr ReBuildPackedBlock(uint32_t block);
  // Every stored value of the current packed record for full-text search, each field's
  // text after a blank, hidden fields and credentials left out; empty for a fixed-slot
  // table or a missing record.
  std::string ReadFullText();
  // The same text of a stored image, appended to text (an image whose colour field is named
  // must not lie in the cache, which naming a colour may move).
  void AppendFullText(const unsigned char* image, std::string& text) const;
  // Visits the stored images of a packed table's records in record-number order from slot
  // `from` (only the members of `only` when given) until the visitor answers false; an image
  // that cannot be read is passed over. The image, whole and checked, is valid only during
  // the visit, which must not use the table. Answers the slot to go on from, the extent once
  // every slot is done; `from` for a fixed-slot table.
  using ImageVisitor = bool (*)(uint32_t recordNumber, const unsigned char* image, void* reference);
  uint32_t VisitImages(uint32_t from, const CSet* only, ImageVisitor visit, void* reference);

  // Taking back a change of an aborted transaction (the undo log's part): a record added
  // is removed and the sequence counter set back, a changed one gets its old header and
  // fields (record length bytes, or a packed table's stored image), a deleted one comes
  // back at its address.
  OSErr UndoAdd(tPRec where, uint32_t sequenceCounter);
  OSErr UndoModify(tPRec where, const unsigned char* record, bool packedImage = false);
  OSErr UndoDelete(tPRec where, const unsigned char* record, uint32_t sequenceCounter);

  CStorMan* Storage() const { return storage; }
  bool IsPacked() const { return packed; }
  int16_t TableNumber() const { return table; }
  const tFileSchema* Schema() const { return schema; }

 private:
  // The walk of ReadFieldsOfAll and VisitImages: each slot from `from` on (of `only` when
  // given) whose record is stored, its image or null with the error, its block and the
  // stamp of the block's cache line (0 with no image); true when visit ended it, *next then
  // the slot after (else the extent); *records counts the stored records passed when the
  // walk goes through every slot.
  template <class Visit>
  bool WalkImages(uint32_t from, const CSet* only, uint32_t* records, uint32_t* next, Visit visit);
  // UnpackRecord when count is negative, else only the count fields listed.
  OSErr DecodeFields(const unsigned char* image, CPackedFieldsDecoder& decoder,
                     unsigned char* fields,
                     uint32_t place = CPackedFieldsDecoder::kPlaceUnknown) const;
  OSErr UnpackImage(const unsigned char* image, tRec* header, void* fields, const int16_t* wanted,
                    int count) const;
  // The image's header words, its format and length; an error for a damaged one.
  OSErr ReadImageHeader(const unsigned char* image, tRec* header, uint16_t* format, uint16_t* length) const;
  // kStored: the record just added, its header in the system buffer, its fields as written
  // (a read still decodes the stored image).
  enum : uint16_t { kLoaded = 1, kNewRecord = 2, kStored = 4 };
  tRec& Header() const { return *reinterpret_cast<tRec*>(sysBuf.get()); }
  const tFieldSchema& Field(int16_t n) const;
  bool IsString(int16_t n) const;
  bool CutKeyString(int16_t n);
  OSErr IndexLoadedRecord(bool* cut);
  OSErr CheckSlot(tFilepos slot);
  OSErr LoadSlot();
  OSErr LocateImage(bool dirty, unsigned char** block, unsigned char** image);
  OSErr CheckTableBlock(tFilepos position, const unsigned char* block);
  OSErr LoadImage(bool dirty);
  OSErr LoadForChange(unsigned char** located = nullptr);
  bool ReadFailed() { OSErr error = Read(nullptr); return error != noErr && error != 1; }
  void ApplyFields(const void* fields, tWriteMask mask, bool whole, const tChangedFields* changed);
  // The system buffer's content is about to change or was replaced.
  void Restamp() { loadedStamp = ++stampCounter; }
  // A change of more fields than this is packed whole.
  static constexpr int kMostRepackedFields = 16;
  // stored: the record's stored image when the caller holds a copy of it, or null.
  uint32_t RepackChangedFields(const unsigned char* stored);
  void NoteApplied(int16_t field);
  template <class Visit>
  void ForEachChangedField(const unsigned char* a, const unsigned char* b, Visit visit) const;
  uint64_t AllKeys() const;
  OSErr InsertKeys(uint64_t changed);
  void RemoveKeys(uint64_t which, const unsigned char* record);
  void Rollback(uint64_t removed, const std::vector<unsigned char>& old, uint16_t oldState);
  void Journal(bool added, const void* data, uint32_t length);
  unsigned char* FindImage(tFilepos position, unsigned char* block, uint32_t slot);
  void NotePlace(uint32_t slot, uint32_t blockNumber, uint32_t offset);
  void PrefetchMembers(const std::vector<uint32_t>& members, size_t k);
  OSErr RemoveImage(tFilepos position, unsigned char* block, uint16_t* freeCount);
  OSErr StoreImage(const unsigned char* image, uint16_t length);
  OSErr RewriteImage(tFilepos position, unsigned char* block, unsigned char* old, const unsigned char* image,
                     uint16_t length, uint16_t freeCount);
  void UndoAllocate();
  OSErr StoreFault() const;
  OSErr WriteRecord(const void* fields, tWriteMask mask, bool keepTime, uint32_t time, uint32_t sequence,
                    const tChangedFields* changed);
  OSErr DeallocateRecord();
  OSErr NoteDamage(OSErr error);

  CBlockFile* file = nullptr;
  CSuperBlock* super = nullptr;
  const tFileSchema* schema = nullptr;
  CFileHdr* fileHdr = nullptr;
  CStorMan* storage = nullptr;
  CPackMan* packMan = nullptr;  // storage, when packed
  int16_t table = 0;
  uint32_t changeCount = 0;
  uint32_t deleteCount = 0;
  uint16_t state = 0;
  uint64_t loadedStamp = 0;
  static inline uint64_t stampCounter = 0;  // shared, so that no two tables' stamps agree
  int16_t recordLength = 0;
  tRecordLayout layout;
  std::vector<CKey*> keys;
  std::vector<int16_t> indexedFields;  // the fields with an index, in field order
  tPRec address = 0;
  std::unique_ptr<unsigned char[]> sysBuf;
  std::unique_ptr<unsigned char[]> spareBuf;  // a record being decoded, to become sysBuf
  std::vector<int16_t> fieldAt;     // the field each byte of the fields belongs to (offset - 16)
  // Text fields of at most 256 bytes, where their count byte lies among the fields: kept
  // apart from the schema so that a write's check of them stays in a few cache lines.
  struct ShortText {
    int16_t field;
    uint16_t at;  // offset - 16
    uint16_t length;
  };
  std::vector<ShortText> shortTexts;
  std::vector<int16_t> shortTextOf;  // each field's place in shortTexts, -1 for none
  // The system buffer holds no short text as long as its field or longer: true once an
  // image is decoded into it (the decode cuts), false once raw bytes are put there. Every
  // change a write makes between goes through the field copy, which cuts too.
  bool textsFit = false;
  // The bytes of each buffer's fields (offset - 16) that may be set: a decode clears only
  // those, and a read copies the bytes before their end. Every write into the system buffer
  // adds to its spans.
  tStoredSpans sysStored;
  tStoredSpans spareStored;
  // A write into the system buffer from `at` to `end` (record offsets, header included).
  void NoteSysBufWritten(uint32_t at, uint32_t end) {
    if (end > kRecordHeaderSize)
      sysStored.Add(at > kRecordHeaderSize ? at - kRecordHeaderSize : 0, end - kRecordHeaderSize);
  }
  bool packed = false;
  // The fields the last ApplyFields copied (a count past the room: too many to list), so
  // that the repack need not compare the records again.
  int16_t appliedFields[kMostRepackedFields] = {};
  int appliedCount = 0;
  std::vector<unsigned char> imageBuf;  // the image being written, sized for the largest
  std::unique_ptr<CPackPlan> packPlan;   // a packed table's
  std::vector<unsigned char> rollbackBuf;  // the record before a write, to undo a refused one
  // The {offset, length} pieces of the record rollbackBuf holds one after another; none: the
  // whole record.
  std::vector<std::pair<uint32_t, uint32_t>> rollbackPieces;
  std::vector<unsigned char> beforeImage;  // a packed record's stored image before a write
  std::vector<unsigned char> unpackBuf;    // an image being decoded
  // The record a ReadFieldsOfAll visitor is given: its image (null when unreadable) and fields.
  const unsigned char* visitedImage = nullptr;
  unsigned char* visitedFields = nullptr;
  CPackedFieldsDecoder* visitedDecoder = nullptr;  // the visit's, which saw its image
  std::vector<std::unique_ptr<CPackedFieldsDecoder>> fieldDecoders;  // by field, for ReadVisitedField
  // By field, for a ReadFieldsOfAll of that one field: made once, as a narrowing that tests
  // a few members would otherwise spend most of its time making one. A walk started from
  // inside another's visit makes its own.
  std::vector<std::unique_ptr<CPackedFieldsDecoder>> walkDecoders;
  // Beside each of those, by slot, from the first walk of the field through most of the
  // table on: where a walk last found the slot's image in its block and where the decoder
  // found the field's value among the image's values, which it saw whole, with the stamp of
  // the block's cache line then. While the line keeps that stamp its bytes are as they were,
  // and a walk takes the value from there without walking the values.
  struct tValueNote {
    // The line's stamp less the notes' base: only stamps above the base and less than 2^32
    // past it are noted, so the 32 bits name one stamp. 0: nothing noted.
    uint32_t stamp;
    uint16_t image;  // the image's offset in its block
    uint16_t value;  // the decoder's SeenPlace
  };
  struct tWalkNotes {
    uint64_t used = 0;  // the walk that last used them
    uint64_t base = 0;
    // Past 2 MB in huge pages straight from the system, zeroed by it, so that making the
    // notes costs a few page faults and no pass of its own.
    tValueNote* bySlot = nullptr;
    size_t count = 0;
    size_t room = 0;  // the bytes given
    tWalkNotes() = default;
    tWalkNotes(tWalkNotes&& other) noexcept
        : used(other.used), base(other.base), bySlot(std::exchange(other.bySlot, nullptr)),
          count(std::exchange(other.count, 0)), room(std::exchange(other.room, 0)) {}
    tWalkNotes& operator=(tWalkNotes&&) = delete;
    ~tWalkNotes() { Release(); }
    void Release();
  };
  std::vector<tWalkNotes> walkNotes;
  uint64_t walks = 0;
  // The notes of a few fields are kept (8 bytes a slot each): a field taking notes when that
  // many are held first frees the ones used longest ago.
  static constexpr int kMostNotedFields = 4;
  void DropOldestNotes();
  // Makes room for notes of the slots, anew (all clear) when the stamps near the end of
  // what the base can name. False when there is no memory for them.
  static bool PrepareNotes(tWalkNotes& noted, size_t slots);
  int walkDepth = 0;

  // Where each slot's image was last seen (block 0: nowhere yet), so that finding an image
  // costs one check instead of a walk of its block. Walks record every image they pass and
  // the table's own changes keep the places exact; a place that does not check out is only a
  // miss and the block is walked again.
  struct tImagePlace {
    uint32_t block;
    uint16_t offset;
    uint16_t epoch;  // placeEpoch when noted
  };
  // The places by slot, in pages made as a place in them is first noted: a record added to
  // a large table after its open notes one place in a high slot, which a flat vector would
  // have had to make (and zero) every slot below it for.
  class ImagePlaces {
   public:
    static constexpr uint32_t kPageSlots = 4096;
    // Slots below this have a page or may get one without another.
    size_t Reach() const { return pages.size() * kPageSlots; }
    const tImagePlace* Find(uint32_t slot) const {
      const size_t page = slot / kPageSlots;
      return page < pages.size() && pages[page] ? &pages[page][slot % kPageSlots] : nullptr;
    }
    tImagePlace& At(uint32_t slot) {
      const size_t page = slot / kPageSlots;
      if (page >= pages.size()) pages.resize(page + 1);
      if (!pages[page]) pages[page] = std::make_unique<tImagePlace[]>(kPageSlots);  // zeroed: nowhere
      return pages[page][slot % kPageSlots];
    }
    template <class Visit>
    void ForEach(Visit visit) {
      for (auto& page : pages)
        if (page)
          for (uint32_t k = 0; k < kPageSlots; ++k) visit(page[k]);
    }

   private:
    std::vector<std::unique_ptr<tImagePlace[]>> pages;
  };
  ImagePlaces imagePlaces;
  std::vector<std::pair<uint32_t, uint32_t>> walkBuf;  // a walk's images as {slot, offset}
  // The images a run of changes forward through one block moved, their places not noted
  // again yet, so that a run notes each place once instead of once per change before it.
  // In that block a place noted in the run (its epoch) is exact; one noted before it is
  // where the image lay before the run: exact before the run's first change, else `shift`
  // bytes short. Any other change of the block, a walk of it, or a change in another block
  // settles the places first.
  struct tPlaceShift {
    uint32_t block = 0;  // 0: every place is exact
    uint32_t first = 0;  // the offset of the run's first change
    uint32_t from = 0;   // the end of its last, where the moved images start
    int32_t shift = 0;
  };
  tPlaceShift placeShift;
  uint16_t placeEpoch = 0;
  // Notes the places of the images placeShift stands for and ends it; block is its block's
  // buffer when at hand.
  void SettlePlaces(const unsigned char* block = nullptr);
  void ForgetPlacesIn(uint32_t number);
  void ShiftPlaces(uint32_t number, const unsigned char* block, uint32_t at, uint32_t oldLength, uint32_t length);
};
