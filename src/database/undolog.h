// Before-images of the changes made inside abortable database transactions, so that an
// abort can put the document back as the transaction found it: records added are removed,
// records changed get their old values, records deleted come back at their old address
// with their old sequence number, each through the table file so that the indexes follow;
// globals areas get their old bytes. Before-images are kept whether or not the session
// journal is recording, from the outermost abortable transaction's start to its end.
// A record changed more than once inside one abortable transaction keeps only its first
// before-image: putting that one back undoes the later changes too. The images share one
// pool that keeps its room from batch to batch, so a large posting run allocates it once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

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
  struct Change {
    Kind kind;
    CLFile* file;
    tPRec address;
    int16_t area;
    uint32_t counter;
    std::size_t offset;  // of the before-image in the pool
    uint32_t length;
    bool packedImage;
  };
  struct RecordKey {
    const CLFile* file;
    tPRec address;
    bool operator==(const RecordKey&) const = default;
  };
  struct RecordKeyHash {
    std::size_t operator()(const RecordKey& key) const {
      return std::hash<const void*>()(key.file) ^ (std::size_t(key.address) * 0x9E3779B97F4A7C15ull);
    }
  };
  void Push(Kind kind, CLFile* file, tPRec address, int16_t area, uint32_t counter, const unsigned char* bytes,
            uint32_t length, bool packedImage = false);
  void Clear();
  bool HasImageInInnermost(const RecordKey& key) const;

  std::vector<Change> changes;
  std::vector<unsigned char> pool;
  // The latest modify note of each record; trusted only after checking that the note is
  // still in the log, is that record's, and lies in the innermost open transaction.
  std::unordered_map<RecordKey, std::size_t, RecordKeyHash> lastModify;
  std::vector<std::size_t> marks;
  int32_t open = 0;
  bool undoing = false;
};

extern CUndoLog gUndoLog;
