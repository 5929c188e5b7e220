// CSession, the session journal of the open document: while a document is open with its
// rollback and crash recovery option on, every record a table file writes or deletes and
// every journalled write of the document globals is appended to a journal file beside the
// document, grouped in nested database transactions whose top-level ones are the user's
// operations. The journal holds exactly the changes since the last save; after a crash it
// is replayed into the document as last saved (restore), and while the document is open a
// prefix of it can be replayed instead (rollback). The format is journal.h.
//
// Durability: a top-level operation is on disk (the journal flushed) when its last entry
// has been written at depth 0. A save ends the journal only once the document has been
// written, flushed and renamed into place (SessionSaveDocument), so that at every instant
// either the journal or the saved document holds every committed change.
//
// A journal is untrusted input: its scans check every entry against the document and
// never read or write out of bounds; a damaged journal replays up to its last whole, valid
// top-level operation, and a replay that fails is set aside without ending the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/xdatafile.h"
#include "platform/mactypes.h"

class CFileSys;
class CLFile;
struct tJournalEntry;
class CResponder;  // a document server's client; this application never gives one

using tDBTransaction = uint8_t;
using tDBTransRef = int32_t;
inline constexpr tDBTransRef kNoSessionRef = -1;
inline constexpr int16_t kMaxTransactionDepth = 20;
inline constexpr int16_t kMaxGlobalAreas = 3;

enum : tDBTransaction { kTransOpenDocument = 1, kTransChangePreferences = 29 };

// A journal's top-level operations, one element per operation in each handle: kinds (u16),
// times (u32), operation numbers (u32) and users (4-byte P-strings).
struct tSessionScanPB {
  Handle kinds = nullptr;
  Handle times = nullptr;
  Handle opNumbers = nullptr;
  Handle users = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
void DisposeSessionScanPB(tSessionScanPB* pb);
uint16_t ScanKind(const tSessionScanPB& pb, int32_t row);
uint32_t ScanTime(const tSessionScanPB& pb, int32_t row);
uint32_t ScanOpNumber(const tSessionScanPB& pb, int32_t row);
const unsigned char* ScanUser(const tSessionScanPB& pb, int32_t row);

enum tScan : int16_t { kScanDump = 0, kScanCheck = 1, kScanList = 2, kScanReplay = 3 };

// Results of SessionRestore and DoServerAutoRestore.
enum : int16_t {
  kRestoreNothing = 0,   // no journal to restore: begin a new one
  kRestoreLeft = 1,      // a journal was left in place: abandon opening the document
  kRestoreReplayed = 2,  // replayed: save with SessionRestoreSave
  // The replay failed part way: the journal has been set aside and the user told; discard
  // the working copy and open the document again as last saved.
  kRestoreFailed = 3,
};

// What the journal needs from the application shell, which fills these in when it makes
// the document's file system object. Unset hooks answer as an untouched document would.
struct SessionShellHooks {
  uint32_t (*sessionRefNum)() = nullptr;  // the document globals' session reference number
  bool (*recoveryOption)() = nullptr;     // the rollback and crash recovery option
  bool (*optionKeyDown)() = nullptr;
  bool (*hasDocumentFile)() = nullptr;  // a saved document behind the working copy
  // Queued for the idle loop; without it the alert is logged.
  void (*asynchronousAlert)(const char* title, const char* text) = nullptr;
  // The save, in its order: a new session reference number and the marker 'CLSD' written
  // into the globals and the file system written out; the document replaced whole by the
  // working copy, written, flushed and renamed into place; the marker 'OPEN' written, then
  // 'open' in memory and the save timers reset.
  void (*prepareSave)() = nullptr;
  OSErr (*replaceDocument)() = nullptr;
  void (*finishSave)() = nullptr;
  // Closes the document without saving and opens it again from its file, calling
  // SessionRollbackComplete and then SessionRestoreSave in its start-up.
  void (*doRollback)() = nullptr;
  // The journal keeps the globals areas as bytes: the shell brings an area up to date from
  // the views it keeps of it before the area is journalled, and its views up to date after
  // a replay wrote the areas.
  void (*globalsToJournal)(int16_t area) = nullptr;
  void (*globalsReplayed)() = nullptr;
};
extern SessionShellHooks gSessionShell;

// State a higher layer keeps in memory beside the document (the reference numbers handed
// back) follows the abortable transactions through these: `begun` after one has begun,
// `committing` before one ends kept (outermost: no abortable transaction encloses it; its
// changes are then still inside the operation and journalled with it), `aborted` after
// one has been taken back. Unset, nothing is told.
struct SessionAbortableHooks {
  void (*begun)() = nullptr;
  void (*committing)(bool outermost) = nullptr;
  void (*aborted)() = nullptr;
};
extern SessionAbortableHooks gSessionAbortable;

class CSession : public CXDataFile {
 public:
  void ISession(CFileSys* fileSys);
  void Dispose() override;

  // Writing.
  bool SessionBegin(int16_t unused = 0);
  void SessionEnd();
  tDBTransRef Int_SessionBeginTransaction(tDBTransaction kind, CResponder* responder);
  void Int_SessionEndTransaction(tDBTransRef ref);
  void SessionAddRecord(const void* record, int16_t length, int16_t table, uint32_t address, int32_t sequence);
  void SessionModifyRecord(const void* record, int16_t length, int16_t table, uint32_t address, int32_t sequence);
  void SessionDeleteRecord(int16_t table, uint32_t address, int32_t sequence);
  // A blob of the document's blob list stored or deleted inside an operation; the put is
  // split over as many entries as its length needs.
  void SessionPutBlob(OSType type, int16_t id, const void* bytes, uint32_t length);
  void SessionDeleteBlob(OSType type, int16_t id);
  int16_t RegisterGlobalArea(int16_t size, void* area);
  void Int_WriteGlobals(int16_t area);
  // Dropped after a write failure, until the next SessionBegin.
  OSErr WriteSome(const void* bytes, uint32_t count) override;
  // A failed read zero-fills the whole buffer.
  OSErr ReadSome(void* buffer, uint32_t count) override;
  // Writes the entries still held back first, so that the file is what was written.
  OSErr Close() override;

  static tDBTransRef SessionBeginTransaction(tDBTransaction kind);
  static void SessionEndTransaction(tDBTransRef ref);
  // A transaction whose changes can be taken back: every record added, changed or deleted
  // and every globals area written until it ends is put back by SessionAbortTransaction
  // (indexes too), and its journal entries are dropped: those still held back, and those
  // already written, by cutting the journal back to where the transaction began (none was
  // flushed as complete: restore skips an operation that has no end). The before-images
  // are kept whether the journal records or not. Ended innermost first,
  // each either by SessionEndTransaction with its mark (kept; an enclosing abortable
  // transaction can still take it back) or by SessionAbortTransaction. False when a
  // change could not be put back (logged).
  struct tAbortMark {
    tDBTransRef ref = kNoSessionRef;
    size_t undo = 0;
    int64_t position = 0;  // the journal's length with what it held back
    uint32_t opNumber = 0;
    int16_t depth = 0;
    bool journalled = false;
  };
  static tAbortMark SessionBeginAbortableTransaction(tDBTransaction kind);
  static void SessionEndTransaction(const tAbortMark& mark);
  static bool SessionAbortTransaction(const tAbortMark& mark);
  // Inside a long change that keeps the event loop going through the engine's pulse: the
  // journal's entries so far are sent to the disk and waited for on a helper thread while
  // the pulse goes on, so that the flush that ends the change has only its last entries to
  // wait for instead of stalling the loop for all of them. The flush at the end stays the
  // durability point. Does nothing without a pulse or with little to send.
  static void SettleUnderPulse();
  // The globals area's bytes put back by an abort, the shell's views brought up to date.
  void RestoreGlobalArea(int16_t area, const void* bytes, uint32_t length);
  static void WriteGlobals(int16_t area);

  // Reading (journalscan.cpp).
  bool SessionScan(tScan scan, tSessionScanPB* pb, bool restoreMark);
  int16_t SessionRestore();
  int16_t DoServerAutoRestore();
  int16_t Int_SessionRollback();
  // False when the replay failed: the journal has been set aside and the user told, and the
  // shell opens the document again as last saved.
  bool SessionRollbackComplete(CFileSys* reopened);

  bool Active() const { return active; }
  bool WriteFailed() const { return writeFailure; }
  int16_t Depth() const { return depth; }
  // How often the journal has been flushed to disk since the object was made.
  uint32_t FlushCount() const { return flushes; }
  CFileSys* FileSys() const { return fileSys; }
  // The journal's name for the document's current session reference number.
  static std::string JournalName();
  // Whether the last list scan stopped on a damaged entry rather than at the journal's end
  // (or a cut a crash left).
  bool ScanFoundDamage() const { return damaged; }
  // The operation number at which the last replay failed.
  uint32_t FailedOperation() const { return failedOp; }

 private:
  enum class EntryRead : uint8_t { kOk, kEnd, kTruncated, kInvalid };
  enum class CheckResult : uint8_t { kComplete, kIncomplete, kDamaged, kStopped };
  void WriteEntry(tJournalEntry& entry, const void* data, uint32_t size);
  // Hands the entries held back to the file, in their order.
  void WritePending();
  // Where the next entry of size bytes goes, held back; null after a write failure.
  unsigned char* HoldRoom(size_t size);
  // Drops every entry past the journal position: those held, and those written (the file cut).
  void CutBackTo(int64_t position);
  void FlushAtDepthZero();
  void WriteFailure(OSErr error);
  bool OpenJournal(int8_t permission);
  CLFile* TableFile(int16_t table) const;
  bool ReadOnlyDocument() const;
  void BeginReading(int64_t position);
  void ReadAt(void* out, uint32_t count);
  EntryRead ReadEntry(tJournalEntry* entry, unsigned char* data);
  bool EntryFits(const tJournalEntry& entry, const unsigned char* data);
  bool ApplyEntry(const tJournalEntry& entry, const unsigned char* data);
  // A put-blob entry's bytes gathered; the blob is stored when its last entry has come.
  bool ApplyBlobEntry(const tJournalEntry& entry, const unsigned char* data);
  CheckResult ScanCheck(uint32_t ref, bool restoreMark);
  bool ScanList(tSessionScanPB* pb);
  bool ScanReplay(int32_t count);
  bool ScanDump();
  bool FirstEntrySound(uint16_t* version);
  static bool ListIsTrivial(const tSessionScanPB& pb);
  std::string SetAside();
  int16_t ReplayFailed();
  // A journal already replayed, deleted by the next save once the document holds it.
  static void SetJournalToRemove(std::string path);

  CFileSys* fileSys = nullptr;
  bool active = false;
  bool writeFailure = false;
  bool damaged = false;
  // Whether the journal being read ends each entry with a checksum: set from its first entry;
  // this program's own journals always do.
  bool entryChecksums = true;
  // Whether the journal being read may hold blob entries (its version has them).
  bool blobEntries = true;
  uint32_t failedOp = 0;
  uint32_t nextOpNumber = 0;
  uint32_t flushes = 0;
  uint32_t nextRef = 1;
  int16_t depth = 0;
  uint8_t stackKinds[kMaxTransactionDepth] = {};
  tDBTransRef stackRefs[kMaxTransactionDepth] = {};
  CResponder* responder = nullptr;
  void* areas[kMaxGlobalAreas] = {};
  int16_t areaSizes[kMaxGlobalAreas] = {};
  int16_t areaCount = 0;
  // Each area as last journalled, from the outermost abortable transaction's start: the
  // before-image of its next write.
  std::vector<unsigned char> areaShadows[kMaxGlobalAreas];
  std::vector<unsigned char> dataBuffer;  // one entry's data
  // Entries not yet handed to the file: they go to it as the buffer fills and when an
  // operation completes (its flush, the durability point). One buffer, in cache, serves a
  // long run whatever its length; it is kept for the next journal of the process.
  struct tFreeBytes {
    void operator()(unsigned char* bytes) const;
  };
  using tHeldBytes = std::unique_ptr<unsigned char[], tFreeBytes>;
  static tHeldBytes& SpareHeld();
  tHeldBytes held;
  size_t heldFill = 0;
  int64_t handedOver = 0;  // bytes of entries given to the file: its length and mark
  int64_t writtenBack = 0;  // where the disk writes asked for ahead of the flush reach
  int64_t settled = 0;  // where the journal is known to be on the disk
  std::vector<unsigned char> readBuffer;  // the journal's bytes from bufferStart
  int64_t bufferStart = 0;
  size_t bufferFill = 0;
  int64_t readPos = 0;
  int64_t scanLength = 0;
  std::vector<unsigned char> fields;      // one unpacked record
  std::vector<unsigned char> blobBytes;   // the blob a replay is gathering
  tSessionScanPB rollbackList;            // the operations a rollback keeps
};

// The open document's journal; none while a rollback reopens the document.
extern CSession* gSession;
// The journal being rolled back, kept while the document is reopened.
extern CSession* gRollbackSession;

// A database transaction for a scope.
class StSessionTransaction {
 public:
  explicit StSessionTransaction(tDBTransaction kind);
  ~StSessionTransaction();
  StSessionTransaction(const StSessionTransaction&) = delete;
  StSessionTransaction& operator=(const StSessionTransaction&) = delete;

 private:
  tDBTransRef ref;
};

// An abortable database transaction for a scope: aborted unless committed.
class StAbortableTransaction {
 public:
  explicit StAbortableTransaction(tDBTransaction kind);
  ~StAbortableTransaction();
  StAbortableTransaction(const StAbortableTransaction&) = delete;
  StAbortableTransaction& operator=(const StAbortableTransaction&) = delete;
  void Commit();
  // False when a change could not be put back.
  bool Abort();
  bool IsOpen() const { return open; }

 private:
  CSession::tAbortMark mark;
  bool open = true;
};

// A run of record changes inside an operation already under way, such as one batch of a
// replacement: each record change is journalled as its bare entry in the operation instead
// of inside a transaction of its own (the operation alone is what restore applies whole),
// and the records and entries carry the time the run began, the clock read once. Outside
// an operation the changes are journalled as usual.
class StChangeRun {
 public:
  StChangeRun();
  ~StChangeRun();
  StChangeRun(const StChangeRun&) = delete;
  StChangeRun& operator=(const StChangeRun&) = delete;

 private:
  uint32_t outerTime;
  bool outerBare;
};

// Saves the open document in the order that keeps every committed change on disk: the
// save's writes and the document put in place first, and only then the journal ended and
// deleted (with any journal already replayed and waiting for this save) and a new one
// begun. A failed save leaves the journal as it was and answers the error.
OSErr SessionSaveDocument();
// The save after a restore or a rollback.
void SessionRestoreSave();
