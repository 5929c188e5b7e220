// Before-images of the changes made inside abortable database transactions, so that an
// abort can put the document back as the transaction found it: records added are removed,
// records changed get their old values, records deleted come back at their old address
// with their old sequence number, each through the table file so that the indexes follow;
// globals areas get their old bytes. Before-images are kept whether or not the session
// journal is recording, from the outermost abortable transaction's start to its end.
// A record changed more than once inside one abortable transaction keeps only its first
// before-image: putting that one back undoes the later changes too. (Where a note is lost,
// a later image is kept as well; an abort puts the latest back first, so the first still
// wins.) The images share one
// pool that keeps its room from batch to batch, so a large posting run allocates it once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "database/largearray.h"

class CLFile;
using tPRec = uint32_t;

class CUndoLog {
 public:
  // Marks the start of an abortable transaction; the mark is handed to Commit or Abort,
  // innermost first.
  std::size_t Begin();
  // Keeps the transaction's changes; an enclosing abortable transaction can still undo
  // them.
  void Commit(std::size_t mark);
  // Puts back every change made since the mark, latest first. False when a change could
  // not be put back (logged; the document has met damage).
  bool Abort(std::size_t mark);

  // Room for about `modifies` more record changes, made before a long run so that the log
  // does not grow by doubling (copying, and touching fresh pages twice) as it goes.
  void Expect(std::size_t modifies);

  bool Recording() const { return open > 0 && !undoing; }
  bool Undoing() const { return undoing; }
  int32_t Open() const { return open; }

  // From the table files, after the change has been made.
  void NoteAdd(CLFile* file, tPRec address, uint32_t sequenceCounterBefore);
  // oldRecord: the unpacked record with its header, or (packedImage) its stored image.
  void NoteModify(CLFile* file, tPRec address, const unsigned char* oldRecord, uint32_t length,
                  bool packedImage = false);
  void NoteDelete(CLFile* file, tPRec address, const unsigned char* oldRecord, uint32_t length,
                  uint32_t sequenceCounter);
  // From the session journal, before a globals area takes its new bytes.
  void NoteGlobals(int16_t area, const void* bytes, uint32_t length);
  // Where globals areas are put back; the session sets it.
  void (*restoreGlobals)(int16_t area, const void* bytes, uint32_t length) = nullptr;

 private:
  enum class Kind : uint8_t { kAdd, kModify, kDelete, kGlobals };
  // 24 bytes: a long run notes one a record. The before-images lie in the pool in the
  // order of the changes, so the last change's image is the pool's last `length` bytes.
  struct Change {
    CLFile* file;
    tPRec address;
    uint32_t counter;
    uint32_t length;
    int16_t area;
    Kind kind;
    bool packedImage;
  };
  static_assert(sizeof(Change) == 24);
  struct RecordKey {
    const CLFile* file;
    tPRec address;
    bool operator==(const RecordKey&) const = default;
  };
  // The latest modify note of each record, in an open-addressed table that keeps its room
  // from batch to batch: a note costs no allocation. A note is trusted only after checking
  // that it is still in the log, is that record's, and lies in the innermost open
  // transaction; forgetting one marks it kNoNote.
  static constexpr uint32_t kNoNote = ~uint32_t(0);
  // All zero is an empty slot (no epoch is 0), so a new table is memory fresh from the
  // system, mapped as the probes first reach it rather than written through when made.
  // 16 bytes: the file is known by the low half of its address, which the note's change
  // (whose file is checked whole) confirms; two files alike there only share a slot.
  struct ModifySlot {
    uint32_t file = 0;
    tPRec address = 0;
    uint32_t epoch = 0;  // a slot of another epoch than the log's is empty
    uint32_t at = 0;     // kNoNote once forgotten
  };
  static_assert(sizeof(ModifySlot) == 16);
  static uint32_t FileTag(const CLFile* file) { return uint32_t(reinterpret_cast<uintptr_t>(file)); }
  class SlotTable {
   public:
    SlotTable() = default;
    explicit SlotTable(std::size_t count);
    ~SlotTable();
    SlotTable(SlotTable&& other) noexcept;
    SlotTable& operator=(SlotTable&& other) noexcept;
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    ModifySlot& operator[](std::size_t i) { return slots[i]; }
    const ModifySlot& operator[](std::size_t i) const { return slots[i]; }
    ModifySlot* begin() { return slots; }
    ModifySlot* end() { return slots + count; }

   private:
    ModifySlot* slots = nullptr;
    std::size_t count = 0;
  };
  bool Live(const ModifySlot& slot) const { return slot.epoch == epoch; }
  void EmptySlots();
  void Push(Kind kind, CLFile* file, tPRec address, int16_t area, uint32_t counter, const unsigned char* bytes,
            uint32_t length, bool packedImage = false);
  void Clear();
  bool HasImageInInnermost(const RecordKey& key) const;
  // The index of the key's slot, or of the empty slot where it would go (slots not all live).
  std::size_t ProbeOf(uint32_t fileTag, tPRec address) const;
  // The slot of the key, or the empty slot where it would go.
  ModifySlot& SlotOf(const RecordKey& key);
  const ModifySlot* FindSlot(const RecordKey& key) const;
  void NoteLastModify(const RecordKey& key, std::size_t at);
  void GrowSlots(std::size_t size);
  void ForgetLastModify(const RecordKey& key);

  LargeArray<Change> changes;
  LargeArray<unsigned char> pool;
  SlotTable modifySlots;  // a power of two long, at most half full
  std::size_t modifyCount = 0;
  uint32_t epoch = 1;
  std::vector<std::size_t> marks;
  int32_t open = 0;
  bool undoing = false;
};

extern CUndoLog gUndoLog;
