// The writing half of the session journal: beginning and ending a journal, the nested
// database transactions, the record and globals entries, the table files' share
// (CTableFileJournal), and the save that hands the journal's changes over to the document.
// Entries are appended header, data, trailer; they are held back in a buffer and handed to
// the file as it fills and when an operation completes, and the file is flushed to disk
// when a top-level operation completes, which is the durability point of every change.
#include "database/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/journal.h"
#include "database/journalwatch.h"
#include "database/largearray.h"
#include "database/pulse.h"
#include "database/tablefile.h"
#include "database/undolog.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/fail.h"
#include "foundation/files/file.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/printf.h"
#include "foundation/files/xdatafile.h"
#include "platform/files.h"

CSession* gSession = nullptr;
void (*gJournalFlushed)() = nullptr;
CSession* gRollbackSession = nullptr;
SessionShellHooks gSessionShell;
SessionAbortableHooks gSessionAbortable;

namespace {

const OSType kSessionFileType = MakeFourCC("SESS");
constexpr int16_t kCreateFailedAlert = 141;

// Set while a change run is open (StChangeRun).
bool gBareRecordEntries = false;
// A table file's transaction that a change run leaves out of the journal.
constexpr tDBTransRef kBareRef = -2;

// The table files report their changes here; each one is a transaction of its own kind
// around one record entry, nested in whatever operation is under way, or inside a change
// run the entry alone.
class TableFileJournal : public CTableFileJournal {
 public:
  void BeginTransaction(int16_t kind, const char*) override {
    if (gBareRecordEntries && gSession != nullptr && gSession->Active() && gSession->Depth() > 0)
      refs.push_back(kBareRef);
    else
      refs.push_back(CSession::SessionBeginTransaction(tDBTransaction(kind)));
  }
  void AddRecord(const void* data, uint32_t length, int16_t table, tPRec address, uint32_t sequence) override {
    if (gSession) gSession->SessionAddRecord(data, Length(length), table, address, int32_t(sequence));
  }
  void ModifyRecord(const void* data, uint32_t length, int16_t table, tPRec address, uint32_t sequence) override {
    if (gSession) gSession->SessionModifyRecord(data, Length(length), table, address, int32_t(sequence));
  }
  void DeleteRecord(int16_t table, tPRec address, uint32_t sequence) override {
    if (gSession) gSession->SessionDeleteRecord(table, address, int32_t(sequence));
  }
  void EndTransaction() override {
    if (refs.empty()) QS_FAIL("trans_mismatch");
    tDBTransRef ref = refs.back();
    refs.pop_back();
    if (ref != kBareRef) CSession::SessionEndTransaction(ref);
  }

 private:
  // A record no entry can carry is refused by the session as a write failure.
  static int16_t Length(uint32_t length) { return length > kJournalMaxData ? int16_t(-2) : int16_t(length); }
  std::vector<tDBTransRef> refs;
};

TableFileJournal gTableJournal;

// Blob changes of the open document made inside an operation are journalled with it; those
// of other files (the preferences, a report document) and those a replay makes are not.
void JournalBlobChange(CXDataFile* file, OSType type, int16_t id, const void* data, uint32_t length) {
  CSession* session = gSession;
  if (session == nullptr || !session->Active() || session->Depth() == 0 || session->FileSys() == nullptr ||
      file != session->FileSys()->BlockFile())
    return;
  if (data == nullptr)
    session->SessionDeleteBlob(type, id);
  else
    session->SessionPutBlob(type, id, data, length);
}

uint32_t DocumentRefNum() { return gSessionShell.sessionRefNum ? gSessionShell.sessionRefNum() : 0; }

// The journal holds the document's changes, so it is readable by exactly those who may read
// the document; private while the document has no file yet. The owner keeps writing it.
void MatchDocumentMode(const std::string& journal) {
  struct stat document {};
  mode_t mode = S_IRUSR | S_IWUSR;
  if (::stat(gDocLocation.GetNativePathString().c_str(), &document) == 0 && S_ISREG(document.st_mode))
    mode = (document.st_mode & 0666) | S_IRUSR | S_IWUSR;
  if (::chmod(journal.c_str(), mode) != 0) ConsoleOutput("[ERROR] could not set the session file's mode");
}

}  // namespace

// ---- The journal object -----------------------------------------------------------------

void CSession::ISession(CFileSys* fs) {
  IDataFile();
  fileSys = fs;
  depth = 0;
  nextRef = 1;
  writeFailure = false;
  active = false;
  gTableFileJournal = &gTableJournal;
  gBlobChangeHook = JournalBlobChange;
  gUndoLog.restoreGlobals = [](int16_t area, const void* bytes, uint32_t length) {
    if (gSession) gSession->RestoreGlobalArea(area, bytes, length);
  };
}

void CSession::RestoreGlobalArea(int16_t area, const void* bytes, uint32_t length) {
  if (area < 0 || area >= areaCount || length != uint32_t(areaSizes[area])) return;
  std::memcpy(areas[area], bytes, length);
  areaShadows[area].assign(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + length);
  if (gSessionShell.globalsReplayed) gSessionShell.globalsReplayed();
}

void CSession::Dispose() {
  if (gSession == this) gSession = nullptr;
  if (gRollbackSession == this) gRollbackSession = nullptr;
  if (IsOpen()) WritePending();
  heldFill = 0;
  if (held != nullptr && SpareHeld() == nullptr) SpareHeld() = std::move(held);
  held.reset();
  CXDataFile::Dispose();
}

std::string CSession::JournalName() {
  CFile document;
  document.IFile();
  document.Specify(&gDocLocation);
  Str255 base = {};
  document.GetBaseName(base);
  char name[300];
  my_snprintf(name, sizeof name, "%#s %x.sess", base, DocumentRefNum());
  return name;
}

bool CSession::OpenJournal(int8_t permission) {
  CFileSpec spec;
  spec.SpecifyInMagicFolder(kDocumentFolder, JournalName().c_str(), kSpecifyOnly);
  Specify(&spec);
  if (permission == fsRdPerm && !spec.TestExists(0)) return false;
  return Open(permission) == noErr;
}

bool CSession::SessionBegin(int16_t) {
  active = false;
  nextOpNumber = 0;
  writeFailure = false;
  if (IsOpen()) Close();
  if (ReadOnlyDocument()) return false;

  CFileSpec spec;
  spec.SpecifyInMagicFolder(kDocumentFolder, JournalName().c_str(), kSpecifyOnly);
  Specify(&spec);
  if (CreateNewReplaceExisting(gSignature, kSessionFileType, true) != noErr) {
    StdAlert(2, kCreateFailedAlert);
    return false;
  }
  MatchDocumentMode(GetNativePathString());
  entryChecksums = true;
  blobEntries = true;
  bool written = false;
  heldFill = 0;
  handedOver = 0;
  writtenBack = 0;
  settled = 0;
  if (Open(fsRdWrPerm) == noErr) {
    active = true;  // for WriteEntry; taken back below when anything fails
    tJournalEntry start;
    start.kind = kEntryStartSession;
    start.reference = DocumentRefNum();
    start.version = kJournalVersion;
    WriteEntry(start, nullptr, 0);
    WritePending();
    // Durability: the journal's name in the folder as well as its first entry.
    written = !writeFailure && FlushFork() == noErr && FlushFolderOf(GetNativePathString()) == noErr;
  }
  if (!written) {
    active = false;
    writeFailure = false;
    StdAlert(2, kCreateFailedAlert);
    ThrowOut();
    return false;
  }
  return true;
}

void CSession::SessionEnd() {
  if (!active) return;
  tJournalEntry end;
  end.kind = kEntryEndSession;
  end.version = kJournalVersion;
  WriteEntry(end, nullptr, 0);
  ThrowOut();
  active = false;
  depth = 0;
  responder = nullptr;
}

// ---- Entries ----------------------------------------------------------------------------

namespace {

// Holds a whole operation of the usual size, and any one entry; a long run's entries go to
// the file a buffer at a time.
constexpr size_t kPendingBytes = 64 * 1024;
// How much of a long operation's entries is sent to the disk at a time ahead of its flush.
constexpr int64_t kWriteBackStretch = 1024 * 1024;
// What a millisecond's wait counts as to the engine's pulse: enough that it reads its clock.
constexpr uint32_t kPulseItems = 256;
static_assert(kPendingBytes >= kJournalLongestHeader + kJournalMaxData + kJournalTrailerSize + kJournalChecksumSize);

// Asks for the disk writes of journal stretches on a thread of its own: with the disk busy
// the request itself can wait for the device's queue, for longer than the event loop may
// go without a turn. Each request carries a descriptor of its own, closed once asked, so a
// journal closed meanwhile is no concern. A backlog this deep means the disk is far behind:
// further requests are dropped, the flush at the end writes what they covered.
class WriteBackHelper {
 public:
  static WriteBackHelper& Shared() {
    static auto* helper = new WriteBackHelper;  // never destroyed: it may be asked while the program ends
    return *helper;
  }
  void Ask(int descriptor, int64_t from, int64_t count) {
    std::unique_lock lock(mutex_);
    if (waiting_.size() >= kDeepestBacklog) return;
    const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return;
    waiting_.push_back({own, from, count});
    if (!started_) {
      started_ = true;
      std::thread([this] { Run(); }).detach();
    }
    ready_.notify_one();
  }

 private:
  struct Request {
    int descriptor;
    int64_t from, count;
  };
  static constexpr size_t kDeepestBacklog = 8;
  void Run() {
    for (;;) {
      Request request;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !waiting_.empty(); });
        request = waiting_.front();
        waiting_.pop_front();
      }
      ::sync_file_range(request.descriptor, request.from, request.count, SYNC_FILE_RANGE_WRITE);
      ::close(request.descriptor);
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Request> waiting_;
  bool started_ = false;
};

}  // namespace

void CSession::WriteEntry(tJournalEntry& entry, const void* data, uint32_t size) {
  if (!active || writeFailure) return;
  entry.opNumber = nextOpNumber++;
  entry.time = gChangeTime != 0 ? gChangeTime : CurrentDateTime();
  entry.words = uint16_t(size / 2);
  uint32_t headerSize = JournalHeaderSize(entry.kind);
  const size_t entrySize = headerSize + size + kJournalTrailerSize + kJournalChecksumSize;
  unsigned char* header = HoldRoom(entrySize);
  if (header == nullptr) return;
  StoreJournalHeader(entry, header);
  unsigned char* body = header + headerSize;
  if (size != 0) std::memcpy(body, data, size);
  unsigned char* trailer = body + size;
  StoreJournalTrailer(JournalTrailerWords(entry.kind, entry.words), trailer);
  StoreJournalChecksum(JournalEntryChecksum(header, headerSize, body, size, trailer), trailer + kJournalTrailerSize);
  heldFill += entrySize;
}

void CSession::tFreeBytes::operator()(unsigned char* bytes) const { std::free(bytes); }

// The buffer a disposed journal leaves for the next one of the process. Never destroyed: a
// journal may be disposed while the program ends.
CSession::tHeldBytes& CSession::SpareHeld() {
  static auto* spare = new tHeldBytes;
  return *spare;
}

unsigned char* CSession::HoldRoom(size_t size) {
  if (held == nullptr) {
    held = std::move(SpareHeld());
    if (held == nullptr) {
      size_t room = 0;
      held.reset(static_cast<unsigned char*>(AllocateRunMemory(kPendingBytes, &room)));
    }
  }
  // No entry is split between two writes.
  if (heldFill + size > kPendingBytes) {
    WritePending();
    if (writeFailure) return nullptr;
  }
  return held.get() + heldFill;
}

void CSession::WritePending() {
  if (heldFill == 0) return;
  // Taken out before the write: a failure reported from it finds nothing held back.
  const size_t count = heldFill;
  heldFill = 0;
  if (WriteSome(held.get(), uint32_t(count)) != noErr) return;
  handedOver += int64_t(count);
  // A long operation's entries start on their way to the disk as they are handed over, so
  // that its flush waits for the last stretch only rather than for all of them. The flush
  // stays the durability point: this only asks for the writes early and waits for none.
  if (handedOver - writtenBack >= kWriteBackStretch) {
    WriteBackHelper::Shared().Ask(fork, writtenBack, handedOver - writtenBack);
    writtenBack = handedOver;
  }
}

void CSession::CutBackTo(int64_t position) {
  if (position >= handedOver) {
    heldFill = size_t(position - handedOver);
    return;
  }
  // Entries of an unfinished operation reached the file: restore would skip them, but the
  // operations after must follow what was kept.
  heldFill = 0;
  OSErr error = ::ftruncate(fork, off_t(position)) == 0 ? OSErr(noErr) : platform::OSErrFromErrno(errno, true);
  if (error == noErr) error = SetMark(position, fsFromStart);
  if (error != noErr) return WriteFailure(error);
  handedOver = position;
  writtenBack = std::min(writtenBack, position);
  settled = std::min(settled, position);
}

OSErr CSession::Close() {
  WritePending();
  return CXDataFile::Close();
}

void CSession::SettleUnderPulse() {
  CSession* session = gSession;
  if (session == nullptr || !session->active || session->writeFailure || gEnginePulse == nullptr) return;
  session->WritePending();
  if (session->writeFailure || session->handedOver - session->settled < kWriteBackStretch) return;
  const int64_t reached = session->handedOver;
  // The helper syncs a descriptor of its own: an event handled meanwhile may close the
  // journal's.
  const int descriptor = ::fcntl(session->fork, F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) return;
  std::atomic<int> result{1};
  std::thread helper([&result, descriptor] {
    const int synced = ::fdatasync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    result.store(synced == 0 ? 0 : -synced);
  });
  while (result.load() == 1) {
    EnginePulse(kPulseItems);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  helper.join();
  if (gSession != session || !session->active) return;
  // A failed sync reports the error once: the flush after would not see it again.
  if (const int error = -result.load(); error != 0) return session->WriteFailure(platform::OSErrFromErrno(error, true));
  session->settled = std::max(session->settled, reached);
}

void CSession::FlushAtDepthZero() {
  if (!active || depth != 0 || writeFailure) return;
  WritePending();
  if (writeFailure) return;
  ++flushes;
  if (OSErr error = FlushFork())
    WriteFailure(error);
  else if (gJournalFlushed)
    gJournalFlushed();
}

OSErr CSession::WriteSome(const void* bytes, uint32_t count) {
  if (writeFailure) return 0;
  OSErr error = CXDataFile::WriteSome(bytes, count);
  if (error != noErr) WriteFailure(error);
  return error;
}

void CSession::WriteFailure(OSErr error) {
  if (writeFailure) return;
  WritePending();  // the entries before the failure, as far as they can be written
  if (writeFailure) return;  // that write failed and has been told
  writeFailure = true;
  char title[80];
  my_snprintf(title, sizeof title, "Error (%d) writing to session file.", int(error));
  const char* text = "No further work can be recorded in the session file. Please quit as soon as possible.";
  if (gSessionShell.asynchronousAlert)
    gSessionShell.asynchronousAlert(title, text);
  else
    ConsoleOutput("[ERROR] %s %s", title, text);
}

OSErr CSession::ReadSome(void* buffer, uint32_t count) {
  OSErr error = CXDataFile::ReadSome(buffer, count);
  if (error != noErr) std::memset(buffer, 0, count);
  return error;
}

// ---- Transactions -----------------------------------------------------------------------

tDBTransRef CSession::Int_SessionBeginTransaction(tDBTransaction kind, CResponder* client) {
  if (!active) return 1;
  if (depth >= kMaxTransactionDepth) QS_FAIL("too many open trans");
  tDBTransRef ref = tDBTransRef(nextRef++);
  stackKinds[depth] = kind;
  stackRefs[depth] = ref;
  ++depth;
  responder = client;
  tJournalEntry start;
  start.kind = kEntryStartTransaction;
  start.transKind = kind;
  start.reference = uint32_t(ref);
  // No responder exists here to give the user's initials: the user field stays zero.
  WriteEntry(start, nullptr, 0);
  return ref;
}

void CSession::Int_SessionEndTransaction(tDBTransRef ref) {
  if (!active) return;
  if (depth == 0 || stackRefs[depth - 1] != ref) QS_FAIL("trans_mismatch");
  --depth;
  if (depth == 0) responder = nullptr;
  tJournalEntry end;
  end.kind = kEntryEndTransaction;
  end.reference = uint32_t(ref);
  WriteEntry(end, nullptr, 0);
  FlushAtDepthZero();
}

tDBTransRef CSession::SessionBeginTransaction(tDBTransaction kind) {
  return gSession ? gSession->Int_SessionBeginTransaction(kind, nullptr) : kNoSessionRef;
}

void CSession::SessionEndTransaction(tDBTransRef ref) {
  if (gSession)
    gSession->Int_SessionEndTransaction(ref);
  else if (ref != kNoSessionRef)
    QS_FAIL("bad transref");
}

CSession::tAbortMark CSession::SessionBeginAbortableTransaction(tDBTransaction kind) {
  tAbortMark mark;
  if (gUndoLog.Open() == 0 && gSession) {
    for (int16_t a = 0; a < gSession->areaCount; ++a) {
      // The before-image holds what the shell's views changed so far, so that an abort
      // keeps those changes and takes back only the transaction's own.
      if (gSessionShell.globalsToJournal) gSessionShell.globalsToJournal(a);
      auto* bytes = static_cast<const unsigned char*>(gSession->areas[a]);
      gSession->areaShadows[a].assign(bytes, bytes + gSession->areaSizes[a]);
    }
  }
  mark.undo = gUndoLog.Begin();
  if (gSession && gSession->active) {
    mark.journalled = true;
    mark.position = gSession->handedOver + int64_t(gSession->heldFill);
    mark.opNumber = gSession->nextOpNumber;
    mark.depth = gSession->depth;
  }
  mark.ref = SessionBeginTransaction(kind);
  if (gSessionAbortable.begun) gSessionAbortable.begun();
  return mark;
}

void CSession::SessionEndTransaction(const tAbortMark& mark) {
  if (gSessionAbortable.committing) gSessionAbortable.committing(gUndoLog.Open() == 1);
  gUndoLog.Commit(mark.undo);
  SessionEndTransaction(mark.ref);
}

bool CSession::SessionAbortTransaction(const tAbortMark& mark) {
  bool sound = gUndoLog.Abort(mark.undo);
  if (gSessionAbortable.aborted) gSessionAbortable.aborted();
  CSession* session = gSession;
  if (mark.journalled && session && session->active && !session->writeFailure) {
    if (session->depth <= mark.depth || session->handedOver + int64_t(session->heldFill) < mark.position)
      QS_FAIL("abort_mismatch");
    session->CutBackTo(mark.position);
    session->nextOpNumber = mark.opNumber;
    session->depth = mark.depth;  // also any transaction left open inside it
    if (session->depth == 0) session->responder = nullptr;
  }
  return sound;
}

StAbortableTransaction::StAbortableTransaction(tDBTransaction kind)
    : mark(CSession::SessionBeginAbortableTransaction(kind)) {}

StAbortableTransaction::~StAbortableTransaction() {
  if (open) Abort();
}

void StAbortableTransaction::Commit() {
  if (!open) QS_FAIL("double end");
  open = false;
  CSession::SessionEndTransaction(mark);
}

bool StAbortableTransaction::Abort() {
  if (!open) QS_FAIL("double end");
  open = false;
  return CSession::SessionAbortTransaction(mark);
}

StChangeRun::StChangeRun() : outerTime(gChangeTime), outerBare(gBareRecordEntries) {
  if (gChangeTime == 0) gChangeTime = CurrentDateTime();
  gBareRecordEntries = true;
}

StChangeRun::~StChangeRun() {
  gChangeTime = outerTime;
  gBareRecordEntries = outerBare;
}

StSessionTransaction::StSessionTransaction(tDBTransaction kind)
    : ref(CSession::SessionBeginTransaction(kind)) {}

StSessionTransaction::~StSessionTransaction() {
  if (ref == 0) QS_FAIL("double destruct");
  CSession::SessionEndTransaction(ref);
  ref = 0;
}

// ---- Records and globals ----------------------------------------------------------------

namespace {

tJournalEntry RecordEntry(uint8_t kind, int16_t table, uint32_t address, int32_t sequence) {
  tJournalEntry entry;
  entry.kind = kind;
  entry.table = uint16_t(table);
  entry.address = address;
  entry.sequence = uint32_t(sequence);
  return entry;
}

}  // namespace

void CSession::SessionAddRecord(const void* record, int16_t length, int16_t table, uint32_t address,
                                int32_t sequence) {
  if (length >= 0 && (length & 1) != 0) QS_FAIL("");
  if (!active) return;
  if (length < 0 || uint32_t(length) > kJournalMaxData || table < 0) return WriteFailure(paramErr);
  tJournalEntry entry = RecordEntry(kEntryAddRecord, table, address, sequence);
  WriteEntry(entry, record, uint32_t(length));
  FlushAtDepthZero();
}

void CSession::SessionModifyRecord(const void* record, int16_t length, int16_t table, uint32_t address,
                                   int32_t sequence) {
  if (length >= 0 && (length & 1) != 0) QS_FAIL("");
  if (!active) return;
  // The modify entry keeps its table number in one byte.
  if (length < 0 || uint32_t(length) > kJournalMaxData || table < 0 || table > 255)
    return WriteFailure(paramErr);
  tJournalEntry entry = RecordEntry(kEntryModifyRecord, table, address, sequence);
  WriteEntry(entry, record, uint32_t(length));
  FlushAtDepthZero();
}

void CSession::SessionDeleteRecord(int16_t table, uint32_t address, int32_t sequence) {
  if (!active) return;
  if (table < 0) return WriteFailure(paramErr);
  tJournalEntry entry = RecordEntry(kEntryDeleteRecord, table, address, sequence);
  WriteEntry(entry, nullptr, 0);
  FlushAtDepthZero();
}

void CSession::SessionPutBlob(OSType type, int16_t id, const void* bytes, uint32_t length) {
  if (!active) return;
  if (ReadOnlyDocument()) return;
  if (length > uint32_t(kMaxBlobLength)) return WriteFailure(paramErr);
  tJournalEntry entry;
  entry.kind = kEntryPutBlob;
  entry.blobType = type;
  entry.blobId = uint16_t(id);
  entry.blobLength = length;
  // Every entry's data is whole words: an odd last byte goes padded.
  unsigned char padded[kJournalMaxData];
  const auto* from = static_cast<const unsigned char*>(bytes);
  uint32_t offset = 0;
  do {
    entry.blobOffset = offset;
    const uint32_t chunk = JournalBlobChunk(entry);
    const void* data = chunk != 0 ? from + offset : nullptr;
    uint32_t size = chunk;
    if ((chunk & 1) != 0) {
      std::memcpy(padded, from + offset, chunk);
      padded[chunk] = 0;
      data = padded;
      ++size;
    }
    WriteEntry(entry, data, size);
    offset += chunk;
  } while (offset < length);
  FlushAtDepthZero();
}

void CSession::SessionDeleteBlob(OSType type, int16_t id) {
  if (!active) return;
  if (ReadOnlyDocument()) return;
  tJournalEntry entry;
  entry.kind = kEntryDeleteBlob;
  entry.blobType = type;
  entry.blobId = uint16_t(id);
  WriteEntry(entry, nullptr, 0);
  FlushAtDepthZero();
}

int16_t CSession::RegisterGlobalArea(int16_t size, void* area) {
  if (size <= 0 || (size & 1) != 0 || areaCount >= kMaxGlobalAreas) QS_FAIL("");
  areas[areaCount] = area;
  areaSizes[areaCount] = size;
  return areaCount++;
}

void CSession::Int_WriteGlobals(int16_t area) {
  if (area < 0 || area >= areaCount) QS_FAIL("");
  if (ReadOnlyDocument()) return;  // a change the document will never take
  const bool undoable = gUndoLog.Recording() && areaShadows[area].size() == size_t(areaSizes[area]);
  if (undoable) gUndoLog.NoteGlobals(area, areaShadows[area].data(), uint32_t(areaSizes[area]));
  if (gSessionShell.globalsToJournal) gSessionShell.globalsToJournal(area);
  if (undoable) std::memcpy(areaShadows[area].data(), areas[area], size_t(areaSizes[area]));
  tJournalEntry entry;
  entry.kind = kEntryModifyGlobals;
  entry.area = uint16_t(area);
  WriteEntry(entry, areas[area], uint32_t(areaSizes[area]));
  FlushAtDepthZero();
}

void CSession::WriteGlobals(int16_t area) {
  tDBTransRef ref = SessionBeginTransaction(kTransChangePreferences);
  if (gSession) gSession->Int_WriteGlobals(area);
  SessionEndTransaction(ref);
}

// ---- The document ---------------------------------------------------------------------------

// Only packed tables: a fixed-slot record's data is not an image the replay can read.
CLFile* CSession::TableFile(int16_t table) const {
  CLFile* file = fileSys ? fileSys->File(table) : nullptr;
  return file != nullptr && file->IsPacked() ? file : nullptr;
}

bool CSession::ReadOnlyDocument() const { return fileSys != nullptr && fileSys->IsReadOnly(); }

// ---- Saving -------------------------------------------------------------------------------

namespace {

std::string gJournalToRemove;

}  // namespace

void CSession::SetJournalToRemove(std::string path) { gJournalToRemove = std::move(path); }

OSErr SessionSaveDocument() {
  // A document turned read-only by damage is not saved: the document as last saved and the
  // journal of the changes since stay as they are, together.
  if (gSession != nullptr && gSession->FileSys() != nullptr && gSession->FileSys()->DamagedReadOnly())
    return gSession->FileSys()->VClose();
  if (gSessionShell.prepareSave) gSessionShell.prepareSave();
  if (gSessionShell.replaceDocument) {
    if (OSErr error = gSessionShell.replaceDocument()) {
      ConsoleOutput("[ERROR] the document could not be saved (%d); its session file is kept", int(error));
      return error;
    }
  }
  // Only now does the saved document hold what the journals held.
  if (gSession) gSession->SessionEnd();
  if (!gJournalToRemove.empty()) {
    CFileSpec spec;
    spec.Specify(gJournalToRemove.c_str());
    spec.ThrowOut();
    gJournalToRemove.clear();
  }
  if (gSessionShell.finishSave) gSessionShell.finishSave();
  if (gSession && gSessionShell.recoveryOption && gSessionShell.recoveryOption()) gSession->SessionBegin();
  return noErr;
}

void SessionRestoreSave() { SessionSaveDocument(); }
