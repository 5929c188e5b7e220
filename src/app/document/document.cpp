// Opening, creating, saving and closing the document through its working copy.
//
// A save replaces the document whole: the marker 'CLSD' and a new session reference number
// go into the working copy, which is written out, closed and renamed over the document; a
// new working copy is then made from the document and the file system, kept open, moved onto
// it. Only after that does the journal end, so a crash at any instant leaves either the old
// document with the journal of the changes since, or the new one (whose reference number no
// journal carries). The working copy itself reaches the disk only in that save, flushed
// before the rename: after a crash nothing reads it.
//
// The open reads the document through once, checking each block's checksum and its
// structure as it is loaded, while the kernel copies it into the working copy on a thread of
// its own; the file system moves onto the copy, which is not read again, once the pass is
// done and the copy finished: the open waits only for what the copy has left.
// What that check found is kept, so that a save checks again only the blocks written since.
#include "app/document/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/alertchore.h"
#include "app/document/archiveold.h"
#include "app/document/backup.h"
#include "app/document/docfile.h"
#include "app/document/dropbox.h"
#include "app/document/filelocation.h"
#include "app/document/globals.h"
#include "app/document/login.h"
#include "app/document/newdocument.h"
#include "app/document/scripts.h"
#include "app/document/sessionstate.h"
#include "app/document/statementopen.h"
#include "app/document/plugins.h"
#include "app/shell/recentmenu.h"
#include "app/document/startup.h"
#include "database/blockcheck.h"
#include "database/blockfile.h"
#include "database/btree.h"
#include "database/filesys.h"
#include "database/tablefile.h"
#include "schema/schema.h"
#include "model/records/record.h"
#include "database/fsselection.h"
#include "database/pagecache.h"
#include "database/session.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/core/alerts.h"
#include "framework/core/application.h"
#include "framework/core/entryqueue.h"
#include "parser/intrinsics/querycontext.h"
#include "foundation/core/dates.h"
#include "foundation/core/fail.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/filespec.h"
#include "foundation/files/leftovers.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "platform/filecopy.h"
#include "platform/files.h"
#include "platform/termination.h"

void (*gDocumentLifecyclePoint)(const char* where) = nullptr;
// Raised by the database when the document's indexes are not to be trusted (its header
// superblock.h also names error codes this file names otherwise), and by a check that found
// them bad and left them.
extern bool gForceReindex;
extern bool gIndexesFoundBad;

namespace {

constexpr uint32_t kSessionRefOffset = 28;  // section 1
constexpr uint32_t kMarkerOffset = 8;       // section 1
constexpr int16_t kWriteFailedMessage = 45;
constexpr int16_t kNotClosedMessage = 31;
constexpr int16_t kNoWorkingCopyMessage = 47;
constexpr int16_t kNotADocumentMessage = 26;
constexpr int16_t kTooNewMessage = 70;
constexpr int16_t kReindexReadOnlyMessage = 229;
constexpr int32_t kDiagnosticsCommand = 1006;
constexpr uint32_t kDocKindOffset = 62;   // section 2
constexpr uint32_t kReindexFlagOffset = 68;  // section 4
constexpr tDate kSecondsPerDay = 86400;
constexpr tDBTransaction kRecalcMessagesKind = 4;

std::string gDocumentPath;
std::string gWorkingPath;
bool gReadOnly = false;
std::string gReadOnlyReason;  // why the open document may not be written, for messages
bool gClosing = false;
bool gKeepsJournal = false;  // the journal preference taken when the document was opened
bool gDropboxHeld = false;  // this opening wrote or holds the document's in-use file
// What a failed step of the save left for replaceDocument to answer.
OSErr gPrepareError = noErr;
int32_t gRefBeforeSave = 0;
// What the structure check of the open working copy found, block by block; null when it has
// not been checked whole since it was opened.
std::unique_ptr<BlockCheck> gChecked;
// The block file's change log began when the working copy was a copy of the document, so
// that a copy of the document is brought level with the working copy by the blocks logged.
bool gChangesLogged = false;
// The stored globals as the document file holds them (the marker closed), known after an
// open for writing or a save; what a save under way writes waits in the pending copy until
// the file is replaced. A close that would write nothing new leaves the file as it is.
std::array<unsigned char, kStoredBytes> gGlobalsInFile;
std::array<unsigned char, kStoredBytes> gGlobalsBeingSaved;
bool gGlobalsInFileKnown = false;
// Since the open the document holds no change but the open's own messages of the day.
bool gOnlyOpenMessages = false;
// The open waits for what is left of the working copy once its reading pass is done, so
// that the first change never does: behind a large document's pass the copy is mostly done,
// but the page cache can leave it a second behind, which the open counts instead of an edit.
uint64_t gOpenWaitsForCopyUpTo = UINT64_MAX;

bool HaveDocument() {
  return gIFS != nullptr && !gDocumentPath.empty();
}

// What was drawn from the document before (a report preview's drill-down) no longer holds.
void NextGeneration() {
  if (gApplication != nullptr) ++gApplication->documentGeneration;
}

void Point(const char* where) {
  if (gDocumentLifecyclePoint) gDocumentLifecyclePoint(where);
}

// The reminders due move on before a save or close writes the document: an operation of
// its own, so that the save writes what it did.
void RecalcMessagesBeforeSave() {
  if (!gStartupHooks.recalcMessages) return;
  StSessionTransaction operation(kRecalcMessagesKind);
  gStartupHooks.recalcMessages(CurrentDate(), false);
}

CXDataFile* DataFileAt(const CFileSpec& spec) {
  auto* file = new CXDataFile;
  file->IDataFile();
  file->Specify(&spec);
  return file;
}

void RemoveFile(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove(path, ignored);
}

// The item sizes of the open document's indexes, each once.
std::vector<uint16_t> IndexItemSizes() {
  std::vector<uint16_t> sizes;
  for (int16_t t = 0; t < gIFS->NumTables(); ++t) {
    CLFile* table = gIFS->File(t);
    for (int16_t k = 0; table != nullptr && k < table->Schema()->keyCount; ++k) {
      CKey* key = table->Key(k);
      if (key != nullptr && std::find(sizes.begin(), sizes.end(), uint16_t(key->ItemSize())) == sizes.end())
        sizes.push_back(uint16_t(key->ItemSize()));
    }
  }
  return sizes;
}

// The file system object opened over path, every packed block registered and the free
// slots counted, the selections made and the model's services bound. A working copy's blocks
// get their structure check in the same pass (gChecked). With a working copy being made
// (copying), path is the document itself, read for those checks while the kernel copies
// it; the file system moves onto the copy when the pass is done (or, with a smaller limit
// set, when it first writes): the document is read once and its copy not read again.
OSErr OpenFileSystemOver(const std::string& path, bool readOnly,
                         CXDataFile::WorkingCopyInProgress* copying = nullptr) {
  CFileSpec spec;
  spec.Specify(path.c_str());
  gChecked.reset();
  CBlockFile* file = gIFS->BlockFile();
  if (copying != nullptr) file->ReadWhileCopying(gBackup, copying);
  gIFS->SetReadOnly(readOnly);
  gIFS->Specify(&spec);
  gIFS->Open(true);
  OSErr error = gIFS->Error();
  // The index shape check below reads the leaves from what the pass kept of them.
  IndexPageHeads heads;
  uint32_t length = 0;
  if (error == noErr) {
    file->SetFlushesToDisk(readOnly);
    if (!readOnly) gChecked = std::make_unique<BlockCheck>(gIFS, nullptr);
    file->SetCheckWhileReading(gChecked.get());
    if (file->GetLength(&length) == noErr) heads.Expect(length / file->BlockSize());
    if (gIFS->IsPacked()) heads.CheckRecordNumbers(IndexItemSizes());
    file->SetPageHeadsWhileReading(&heads);
    // The copy's progress, which the reading now paces.
    error = file->CopyFork(nullptr, copying != nullptr ? kWorkingCopyProgress : 0, true);
    file->SetCheckWhileReading(nullptr);
    file->SetPageHeadsWhileReading(nullptr);
  }
  // The slots counted and the trees checked from the document the pass has just read, while
  // the kernel may still be copying it.
  bool stale = false;
  if (error == noErr) {
    // The reading pass counted each table's blocks: they need not be read again.
    std::vector<uint32_t> counted;
    if (gChecked) counted = gChecked->DataBlocksByTable();
    stale = gIFS->CountFreeSlotsAndCheck(counted.empty() ? nullptr : &counted, &heads);
    // An index whose entries disagree with the records in value or record number passes the
    // checks above; comparing them reads the whole document again, which only a small one
    // affords at every open.
    if (!stale && !readOnly && length <= kOpenComparesIndexesUpTo) stale = !gIFS->IndexesMatchRecords();
  }
  if (error == noErr && copying != nullptr && length <= gOpenWaitsForCopyUpTo) error = file->JoinCopy();
  if (error != noErr) {
    // A failed or stopped reading leaves no working copy, whatever the copy reached.
    file->AbandonCopy();
    gChecked.reset();
    if (gIFS->IsOpen()) gIFS->Close(false);
    return error;
  }
  if (stale) gIFS->AskForReindex();
  gDataFile = gIFS->BlockFile();
  return noErr;
}

void AttachModel() {
  InitialiseGlobals();
  MakeSelections();
}

// A new working copy of the document, closed; its path, or empty with the error.
std::string MakeWorkingCopy(OSErr& error) {
  int16_t made = noErr;
  CXDataFile* working = gBackup->BackupDataFile(&made, 0);
  error = made;
  if (working == nullptr || working == kWorkingCopyStopped) {
    if (error == noErr) error = ioErr;
    return {};
  }
  std::string path = working->GetNativePathString();
  working->Dispose();
  return path;
}

// Everything of the open document let go without writing: the working copy deleted, the
// journal kept where it is.
void Abandon() {
  gDocumentStartedUp = false;
  gGlobalsInFileKnown = false;
  gOnlyOpenMessages = false;
  // The login belongs to this document: the next one is not opened with its rights.
  ForgetLoggedInUserPrivs();
  SetLoggedInUserSecurityLevel(0);
  UnloadScripts();
  if (gSession != nullptr && gSession->IsOpen()) gSession->Close();
  if (gIFS != nullptr && gIFS->IsOpen()) gIFS->Close(false);
  gChecked.reset();
  gChangesLogged = false;
  DisposeSelections();
  DisposeFileSystem();
  if (gBackup != nullptr) gBackup->Dispose();
  gBackup = nullptr;
  RemoveFile(gWorkingPath);
  gWorkingPath.clear();
  if (gDropboxHeld && gDropbox != nullptr) gDropbox->ReleaseDropboxMutexForFile(gDocumentPath);
  gDropboxHeld = false;
  gDocumentPath.clear();
  gReadOnly = false;
  gReadOnlyReason.clear();
  gDocLocation = CFileSpec();
  ClearGlobals();
}

// Whether a file can be made and deleted in the document's folder.
bool TestFolderPermissions(const std::string& document) {
  std::string probe = OwnedTempTemplate(std::filesystem::path(document).parent_path().string(), kFolderProbePrefix);
  int fd = mkstemp(probe.data());
  if (fd < 0) {
    ConsoleOutput("[ERROR] File create probe at %s failed! err = %d", probe.c_str(), errno);
    return false;
  }
  close(fd);
  if (unlink(probe.c_str()) != 0) {
    ConsoleOutput("[ERROR] File delete probe at %s failed! err = %d", probe.c_str(), errno);
    return false;
  }
  return true;
}

enum class Access { kWritable, kVolumeLocked, kFileLocked, kImmutable, kMissing, kDamaged };

Access WriteAccess(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) {
    close(fd);
    return Access::kWritable;
  }
  if (errno == EROFS) return Access::kVolumeLocked;
  if (errno == EACCES) return Access::kFileLocked;
  if (errno == EPERM || errno == ETXTBSY) return Access::kImmutable;
  return Access::kMissing;
}

// The structure check of the open working copy: the blocks written since its last check
// are read again, the others taken as that check found them.
int StructureFaults() {
  CBlockFile* file = gIFS->BlockFile();
  if (!gChecked) gChecked = std::make_unique<BlockCheck>(gIFS, nullptr);
  const int faults = gChecked->Recheck(file->WrittenBlocks());
  file->ForgetWrittenBlocks();
  return faults;
}

void PrepareSave() {
  gPrepareError = noErr;
  NoteOwnScriptEdits();
  gGlobals.ModelToSections();
  gRefBeforeSave = gGlobals.Long(1, kSessionRefOffset);
  gGlobals.SetLong(1, kSessionRefOffset, int32_t(NextSaveStamp(uint32_t(gRefBeforeSave))));
  gGlobals.SetLong(1, kMarkerOffset, kMarkerClosed);
  // Damage met since the open asks for the indexes to be rebuilt at the next one.
  if (gForceReindex || gIndexesFoundBad) gGlobals.SetByte(4, kReindexFlagOffset, 1);
  gGlobalsInFileKnown = false;
  OSErr error = gGlobals.WriteDocGlobals(gIFS);
  std::memcpy(gGlobalsBeingSaved.data(), gGlobals.Stored(), kStoredBytes);
  Point("clsd");
  if (error == noErr) error = gIFS->VClose();
  if (error == noErr) error = gIFS->Error();
  Point("vclose");
  // What failed its structure check never replaces the document.
  if (error == noErr && StructureFaults() != 0) {
    ConsoleOutput("[ERROR] the working copy of %s fails its structure check; it is not saved", gDocumentPath.c_str());
    error = kDocumentDamagedErr;
  }
  gPrepareError = error;
}

// Puts the open file system back over the working copy after a save that failed before
// the document was touched.
void ReopenAfterFailedSave() {
  gGlobals.SetLong(1, kSessionRefOffset, gRefBeforeSave);
  gGlobals.SetLong(1, kMarkerOffset, kMarkerOpen);
  if (!gIFS->IsOpen()) {
    gChangesLogged = false;
    if (OpenFileSystemOver(gWorkingPath, false) != noErr) return;
    AttachModel();
  }
  gIFS->CheckError();
}

// The kept copy of what the document was before the save, brought level with the document
// that replaced it: the blocks the working copy wrote since it was a copy of the old document
// are copied over from the new one, and its length set. False, with the kept copy removed,
// when that cannot be done (the working copy was once cut shorter than the old document).
bool BringLevel(const std::string& kept, CBlockFile* file) {
  const int from = open(gDocumentPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  const int to = open(kept.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  struct stat was {};
  struct stat now {};
  bool good = from >= 0 && to >= 0 && fstat(to, &was) == 0 && fstat(from, &now) == 0 && S_ISREG(was.st_mode) &&
              uint64_t(file->ShortestLengthSinceLog()) >= uint64_t(was.st_size);
  const std::vector<bool>& changed = file->ChangedBlocks();
  const uint64_t size = file->BlockSize();
  const uint64_t length = uint64_t(now.st_size);
  for (size_t b = 0; good && b < changed.size();) {
    if (!changed[b]) {
      ++b;
      continue;
    }
    size_t end = b;
    while (end < changed.size() && changed[end]) ++end;
    const uint64_t at = b * size;
    const uint64_t stop = std::min<uint64_t>(end * size, length);
    if (at < stop) good = platform::CopyFileRange(from, to, at, stop - at) == noErr;
    if (good && at < stop) ReportReplaceStep(ReplaceStep::kChunkWritten, uint32_t(stop));
    b = end;
  }
  // A fresh time, so that no other instance takes the copy for one left by an ended one; the
  // type a made working copy gets, which a document copied without it lacked.
  good = good && ftruncate(to, off_t(length)) == 0 && futimens(to, nullptr) == 0 &&
         platform::SetTypeAndCreator(kept, gBackup->FileType(), gSignature) == noErr;
  if (good) ReportReplaceStep(ReplaceStep::kChunkWritten, uint32_t(length));
  if (from >= 0) close(from);
  if (to >= 0) close(to);
  if (!good) {
    ConsoleOutput("[ERROR] the document's earlier copy could not be brought level with it; it is copied whole");
    RemoveFile(kept);
  }
  return good;
}

// A file system kept open over a save goes on over the new working copy, which holds the
// bytes it was saved with: its cache, its tables and what the open learnt of every block
// (the packed records' places, the structure check) stay as they are.
bool MoveOnto(CBlockFile* file, const std::string& working) {
  CFileSpec spec;
  spec.Specify(working.c_str());
  file->DropAlias();
  file->Specify(&spec);
  if (file->Open(fsRdWrPerm) != noErr) return false;
  gDataFile = file;
  file->ClearUnsavedChanges();
  return true;
}

OSErr ReplaceDocument() {
  if (gPrepareError != noErr) {
    ReopenAfterFailedSave();
    return gPrepareError;
  }
  DisposeSelections();
  // Everything was written by VClose. A save that goes on keeps the file system open with
  // its file closed (cut to its length), never to be written until it is over the new copy.
  CBlockFile* file = gIFS->BlockFile();
  if (gClosing)
    gIFS->Close(false);
  else
    file->Close();
  gBackup->Close();  // the document is held again once replaced
  // What the document was, kept under a working copy's name: after the rename it needs only
  // the blocks written since to become the next working copy.
  std::string kept;
  if (!gClosing && gChangesLogged) {
    OSErr declined = noErr;
    kept = gBackup->LinkAsWorkingCopy(&declined);
  }
  CFileSpec place;
  place.Specify(gDocumentPath.c_str());
  CFileSpec workingSpec;
  workingSpec.Specify(gWorkingPath.c_str());
  CXDataFile* working = DataFileAt(workingSpec);
  OSErr error = working->MoveFile(&place);
  working->Dispose();
  if (error != noErr) {
    ConsoleOutput("[ERROR] the document could not be replaced by its working copy (%d)", int(error));
    RemoveFile(kept);
    gBackup->Open(fsRdWrPerm);
    if (gIFS->IsOpen()) gIFS->Close(false);
    ReopenAfterFailedSave();
    return error;
  }
  gWorkingPath.clear();
  gGlobalsInFile = gGlobalsBeingSaved;
  gGlobalsInFileKnown = true;
  gOnlyOpenMessages = false;  // the file holds them now
  Point("replaced");
  ConsoleOutput("saved document: %s", gDocumentPath.c_str());
  if (gClosing) return noErr;

  // A new working copy: the document itself is never written in place.
  gChangesLogged = false;
  if (!kept.empty() && BringLevel(kept, file))
    gWorkingPath = kept;
  else
    gWorkingPath = MakeWorkingCopy(error);
  Point("copied");
  if (gWorkingPath.empty() || !MoveOnto(file, gWorkingPath)) {
    gIFS->Close(false);
    RemoveFile(gWorkingPath);
    gWorkingPath.clear();
    ConsoleOutput("[ERROR] no new working copy after the save (%d): the document stays open read-only", int(error));
    SetAlertParams(std::filesystem::path(gDocumentPath).filename().string());
    StdAlert(2, kNoWorkingCopyMessage);
    gReadOnly = true;
    gReadOnlyReason = "no working copy could be made after its last save";
    if (OpenFileSystemOver(gDocumentPath, true) == noErr) AttachModel();
    return noErr;
  }
  gBackup->Open(fsRdWrPerm);
  file->StartChangeLog();
  gChangesLogged = true;
  ConsoleOutput("working file at: %s", gWorkingPath.c_str());
  AttachModel();
  return noErr;
}

void FinishSave() {
  if (gClosing || gReadOnly || gIFS == nullptr || !gIFS->IsOpen()) return;
  gGlobals.SetLong(1, kMarkerOffset, kMarkerOpening);
  gGlobals.WriteDocGlobals(gIFS);
  gIFS->Flush();
  gGlobals.SetLong(1, kMarkerOffset, kMarkerOpen);
  NoteDocumentSaved();
  Point("open");
}

OSErr OpenOnce(const std::string& path, bool retried, bool rollback, bool damaged = false);

// Reopens the document from its file, dropping the working copy; the in-use file of a
// Dropbox document stays this computer's throughout.
OSErr Reopen(bool rollback) {
  std::string path = gDocumentPath;
  bool held = gDropboxHeld;
  gDropboxHeld = false;
  Abandon();
  OSErr error = OpenOnce(path, false, rollback);
  if (error != noErr) {
    ConsoleOutput("[ERROR] could not reopen %s (%d)", path.c_str(), int(error));
    if (held && gDropbox != nullptr) gDropbox->ReleaseDropboxMutexForFile(path);
    ClearGlobals();
  }
  return error;
}

void DoRollback() {
  NextGeneration();
  Reopen(true);
}

bool RecoveryOption() {
  return !gClosing && !gReadOnly && gKeepsJournal;
}

void InstallHooks() {
  gSessionShell.prepareSave = PrepareSave;
  gSessionShell.replaceDocument = ReplaceDocument;
  gSessionShell.finishSave = FinishSave;
  gSessionShell.doRollback = DoRollback;
  gSessionShell.recoveryOption = RecoveryOption;
  gSessionShell.hasDocumentFile = [] { return gBackup != nullptr; };
}

bool HasSuperBlockSignature(const uint8_t* start) {
  return (start[0] | start[1] << 8) == kSuperBlockSig || (start[0] << 8 | start[1]) == kSuperBlockSig;
}

// Whether the file starts with a super block (in either byte order). An empty file is made
// into a document by the open, and one that cannot be read is left to the open to report.
bool BeginsLikeDocument(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return true;
  uint8_t start[2] = {};
  ssize_t got = read(fd, start, sizeof start);
  close(fd);
  if (got == 0) return true;
  return got == 2 && HasSuperBlockSignature(start);
}

// Block 0's start in either byte order: the signature, the block header's word and number
// (0 in a super block), then the format version and the block-size code at 12 and 13.
bool BeginsLikeSuperBlock(const uint8_t* head, size_t length) {
  if (length < 14 || !HasSuperBlockSignature(head)) return false;
  for (size_t i = 2; i < 8; ++i)
    if (head[i] != 0) return false;
  // A later version is still taken: the open then says why it refuses it.
  return head[12] != 0 && head[13] < 4;
}

OSErr RefuseAsNotADocument(const std::string& path) {
  ConsoleOutput("[ERROR] %s is not a Quillstack document", path.c_str());
  SetAlertParams(std::filesystem::path(path).filename().string());
  StdAlert(2, kNotADocumentMessage);
  return kNotADocumentErr;
}

// Refuses what this program cannot open as a document; the file is not touched.
OSErr CheckDocumentFile(CFileSpec& spec, const std::string& path) {
  // A FIFO, device or folder is refused before any read: opening a FIFO blocks until a writer comes.
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return RefuseAsNotADocument(path);
  CXDataFile* probe = DataFileAt(spec);
  OSType type = probe->FileType();
  probe->Dispose();
  if (type == gFileType && BeginsLikeDocument(path)) return noErr;
  if (type != gFileType && IsOlderDocumentType(type)) {
    OfferConversion(spec, type);
    return kDocumentTooOldErr;
  }
  if (LooksLikeBackupArchive(path)) return kLooksLikeBackupErr;
  return RefuseAsNotADocument(path);
}

// The globals read: a document of this format version that was closed properly.
OSErr CheckGlobals() {
  int16_t version = gGlobals.Short(2, 0);
  if (version > kCurrentDocVersion) {
    ConsoleOutput("[ERROR] %s has a later format (%d)", gDocumentPath.c_str(), int(version));
    SetAlertParams();
    StdAlert(2, kTooNewMessage);
    return kDocumentTooNewErr;
  }
  if (version < kCurrentDocVersion) {
    // Earlier formats are converted by a later version of this program: left unchanged.
    ConsoleOutput("[ERROR] %s has an earlier format (%d) that this version does not convert",
                  gDocumentPath.c_str(), int(version));
    return kDocumentTooOldErr;
  }
  if (gGlobals.Long(1, kMarkerOffset) != kMarkerClosed) {
    ConsoleOutput("[ERROR] %s was not closed properly", gDocumentPath.c_str());
    SetAlertParams(std::filesystem::path(gDocumentPath).filename().string());
    StdAlert(2, kNotClosedMessage);
    return kDocumentNotClosedErr;
  }
  return noErr;
}

// Both start-ups of the document just opened; a refusal by the helper scripts ends the
// opening.
OSErr StartUp(const LocalStartup& how) {
  if (OSErr error = LocalFileStartup(how)) return error;
  if (!ClientStartup(true)) return kLoginAbortedErr;
  gDocumentStartedUp = true;  // formulas may now read the document
  return noErr;
}

// The kind the file held and its request to rebuild the indexes, taken from the globals just
// read: in memory the kind becomes the standard one and the request is cleared.
int16_t TakeKindAndReindexRequest() {
  int16_t kind = gGlobals.Short(2, kDocKindOffset);
  if (gGlobals.Byte(4, kReindexFlagOffset) != 0) gForceReindex = true;
  gGlobals.SetByte(4, kReindexFlagOffset, 0);
  gGlobals.SetShort(2, kDocKindOffset, kStandardDocKind);
  return kind;
}

// Rebuilds the indexes of the working copy when they are not to be trusted or the user held
// Command and Option while opening (with Shift too, the blocks are numbered afresh).
OSErr RebuildIndexesWhenAsked() {
  bool keys = ModifierKeyIsDown(cmdKey) && ModifierKeyIsDown(optionKey);
  if (!gForceReindex && !keys) return noErr;
  bool forced = gForceReindex && !gGodMode;
  bool renumber = !forced && ModifierKeyIsDown(shiftKey);
  ConsoleOutput("rebuilding the indexes of %s", gDocumentPath.c_str());
  OSErr error = gIFS->ReIndex(renumber);
  Point("reindexed");
  if (error != noErr) {
    ConsoleOutput("[ERROR] the indexes of %s could not be rebuilt (%d)", gDocumentPath.c_str(), int(error));
    return error;
  }
  gForceReindex = false;
  return noErr;
}

// The journal of an unfinished session: with a user interface the user decides, without one
// it is replayed.
int16_t OfferJournal() {
  return gNoGUI ? gSession->DoServerAutoRestore() : gSession->SessionRestore();
}

OSErr OpenReadOnly(Access access) {
  gReadOnly = true;
  gReadOnlyReason = access == Access::kVolumeLocked ? std::strerror(EROFS)
                    : access == Access::kFileLocked ? std::strerror(EACCES)
                                                    : std::strerror(EPERM);
  if (gBackup != nullptr) gBackup->Dispose();
  gBackup = nullptr;
  OSErr error = OpenFileSystemOver(gDocumentPath, true);
  if (error != noErr) return error;
  gGlobals.ReadDocGlobals(gIFS);
  if ((error = CheckGlobals()) != noErr) return error;
  LocalStartup how;
  how.readOnly = true;
  how.kind = TakeKindAndReindexRequest();
  if (gForceReindex && access == Access::kDamaged) {
    // Diagnostics is what such a document needs first; it is only read meanwhile.
    ConsoleOutput("[ERROR] %s needs its indexes rebuilt; opened read-only as it is", gDocumentPath.c_str());
  } else if (gForceReindex) {
    // The indexes cannot be rebuilt in a file that may not be written.
    ConsoleOutput("[ERROR] %s needs its indexes rebuilt and is read-only", gDocumentPath.c_str());
    StdAlert(2, kReindexReadOnlyMessage);
    return kReindexReadOnlyErr;
  }
  WarnIfFileNotLocal(gDocumentPath);
  AttachModel();
  if (!AuthenticateUser(std::filesystem::path(gDocumentPath).filename().string())) return kDocumentPasswordErr;
  gGlobals.SetLong(1, kMarkerOffset, kMarkerOpen);
  if (access == Access::kVolumeLocked)
    AsynchronousAlert("Volume is locked", "The document was opened in read only mode because it is on a read-only volume");
  else if (access == Access::kFileLocked)
    AsynchronousAlert("File is locked", "The document's file permissions are set to Read Only so you can't make changes to it");
  else if (access == Access::kDamaged)
    AsynchronousAlertOfferingCommand(
        "The document is damaged",
        "Its structure check found damage, so it has been opened read-only and will not be saved. Diagnostics "
        "shows what is wrong.",
        "Run Diagnostics", kDiagnosticsCommand);
  ConsoleOutput("opened document read-only: %s", gDocumentPath.c_str());
  return StartUp(how);
}

// Whether the blocks of the file system just opened pass their structure check; damage
// the engine cannot see (a block resealed under a valid checksum) is found here, before a
// save could carry it back into the document.
bool BlocksSound() {
  int faults = StructureFaults();
  if (faults == 0) return true;
  ConsoleOutput("[ERROR] %s fails its structure check (%d faults): opened read-only", gDocumentPath.c_str(), faults);
  return false;
}

// damaged: the document failed its structure check at the first attempt and opens
// read-only.
OSErr OpenOnce(const std::string& path, bool retried, bool rollback, bool damaged) {
  // An open writes only its working copy and journal, which a kill leaves for the next run to
  // clear or restore: a termination request it keeps from the main loop ends it.
  platform::StKillSafeWork killSafe;
  CFileSpec spec;
  spec.Specify(path.c_str());
  if (!spec.TestExists(0)) return fnfErr;
  const std::string full = spec.GetNativePathString();
  if (OSErr error = CheckDocumentFile(spec, full)) return error;
  Access access = WriteAccess(full);
  if (access == Access::kMissing) return fnfErr;
  if (damaged) access = Access::kDamaged;
  // What killed instances left beside the document and in its temporary folder goes first.
  if (access == Access::kWritable) RemoveLeftoversAround(full);
  if (access == Access::kWritable && !TestFolderPermissions(full)) {
    SimpleAlert("Cannot open document that is in a read-only directory",
                "Please move the document to a directory that you have permissions to make changes in.", 2);
    return kFolderNotWritableErr;
  }
  if (gDropbox == nullptr) gDropbox = new Dropbox;
  std::string user;
  if (!gDropbox->ObtainDropboxMutexForFile(full, user)) {
    std::string text = "The document is in a Dropbox folder and appears to be in use by " + user +
                       ". You shouldn't open a document that someone else is working in.";
    ConsoleOutput("[ERROR] %s is in use by %s", full.c_str(), user.c_str());
    SimpleAlert("Someone else appears to be using the document", text.c_str(), 2);
    return kDocumentInDropboxUseErr;
  }
  gDropboxHeld = gDropbox->FileIsInDropbox(full);
  gDocumentPath = full;
  gDocLocation = spec;
  ClearGlobals();
  gForceReindex = false;
  gIndexesFoundBad = false;
  // A writable document is held from the start: another process cannot take it while it is
  // open here. The kernel then starts copying it first, so that the file system's caches,
  // sized by the document, are made while it copies.
  CXDataFile::WorkingCopyInProgress* copying = nullptr;
  OSErr error = noErr;
  if (access == Access::kWritable) {
    gBackup = DataFileAt(spec);
    if ((error = gBackup->Open(fsRdWrPerm)) != noErr) {
      ConsoleOutput("[ERROR] Unexpected error %d attempting exclusive access to document", int(error));
    } else {
      int16_t made = noErr;
      copying = gBackup->StartWorkingCopy(&made);
      if (copying == nullptr) error = made != noErr ? made : OSErr(ioErr);
      else gWorkingPath = CXDataFile::WorkingCopyPath(copying);
    }
  }
  MakeFileSystem(GetLengthForFile(&spec));
  InstallHooks();
  // A change of the preference meanwhile takes effect at the next open.
  gKeepsJournal = gGlobals.app.useSessionFile;
  if (access != Access::kWritable) {
    error = OpenReadOnly(access);
    if (error != noErr) Abandon();
    return error;
  }

  // The working copy is the document's copy until the file system writes to it.
  gIFS->BlockFile()->StartChangeLog();
  gChangesLogged = true;
  // The file system takes the copy in progress.
  if (error == noErr) error = OpenFileSystemOver(full, false, copying);
  if (error != noErr) {
    Abandon();
    return error == permErr ? kDocumentInUseErr : error;
  }
  if (!rollback && !BlocksSound()) {
    Abandon();
    return OpenOnce(path, retried, false, true);
  }
  gGlobals.ReadDocGlobals(gIFS);
  if ((error = CheckGlobals()) != noErr) {
    Abandon();
    return error;
  }
  std::memcpy(gGlobalsInFile.data(), gGlobals.Stored(), kStoredBytes);
  gGlobalsInFileKnown = true;
  LocalStartup how;
  how.kind = TakeKindAndReindexRequest();
  gGlobals.SetLong(1, kMarkerOffset, kMarkerOpening);
  // Into the cache only: the working copy takes it with the next flush, which nothing before
  // needs, since after a crash the document and its journal are opened, never the copy.
  error = gGlobals.WriteDocGlobals(gIFS);
  if (error == noErr) error = RebuildIndexesWhenAsked();
  if (error != noErr) {
    Abandon();
    return error;
  }
  WarnIfFileNotLocal(gDocumentPath);
  AttachModel();
  how.sequenceAtOpen = gTransactionsNextSeqAtInstantiation;
  if (rollback) {
    // The same user goes on: the journal's kept operations are replayed and saved.
    if (!gRollbackSession->SessionRollbackComplete(gIFS)) {
      Abandon();
      return OpenOnce(path, true, false);
    }
    gGlobals.SetLong(1, kMarkerOffset, kMarkerOpen);
    how.rollback = true;
    if ((error = StartUp(how)) != noErr) Abandon();
    return error;
  }
  if (!AuthenticateUser(std::filesystem::path(gDocumentPath).filename().string())) {
    Abandon();
    return kDocumentPasswordErr;
  }

  switch (OfferJournal()) {
    case kRestoreReplayed:
      how.restored = true;  // saved by the start-up
      break;
    case kRestoreLeft:
      Abandon();
      return kDocumentJournalLeftErr;
    case kRestoreFailed:
      Abandon();
      return retried ? OSErr(ioErr) : OpenOnce(path, true, false);
    default:  // nothing to restore
      if (RecoveryOption()) gSession->SessionBegin();
      break;
  }
  gGlobals.SetLong(1, kMarkerOffset, kMarkerOpen);
  FinishLogin();
  if ((error = StartUp(how)) != noErr) {
    Abandon();
    return error;
  }
  gOnlyOpenMessages = gIFS->BlockFile()->UnsavedChanges() == OpenMessageChanges();
  ConsoleOutput("opened document: %s", gDocumentPath.c_str());
  ConsoleOutput("working file at: %s", gWorkingPath.c_str());
  return noErr;
}

}  // namespace

OSType TypeOfFileHead(const uint8_t* head, size_t length) {
  if (BeginsLikeSuperBlock(head, length)) return gFileType;
  if (BeginsLikeBackupArchive(head, length)) return kBackupType;
  return 0;
}

bool DocumentIsOpenHere() {
  return HaveDocument();
}

bool DocumentIsReadOnly() {
  return HaveDocument() && gReadOnly;
}

const std::string& WorkingCopyPath() {
  return gWorkingPath;
}

void SetOpenWaitsForCopyUpTo(uint64_t bytes) {
  gOpenWaitsForCopyUpTo = bytes;
}

bool IsTheOpenDocument(const std::string& path) {
  if (!HaveDocument() || path.empty()) return false;
  struct stat given {};
  struct stat open {};
  return ::stat(path.c_str(), &given) == 0 && ::stat(gDocumentPath.c_str(), &open) == 0 &&
         given.st_dev == open.st_dev && given.st_ino == open.st_ino;
}

bool DocumentKeepsJournal() {
  return HaveDocument() && !gReadOnly && gKeepsJournal;
}

OSErr OpenDocumentFile(const std::string& path, const std::function<bool()>& closeOpen) {
  // Opening the document already open changes nothing: no save, no close, no reopen.
  if (IsTheOpenDocument(path)) return noErr;
  DocumentOperation operation;
  if (IsStatementFile(path)) return OpenStatementFile(path);
  // A backup archive is restored, also while a document is open.
  CFileSpec spec;
  spec.Specify(path.c_str());
  if (spec.TestExists(0)) {
    OSType type = spec.GetFileType();
    if (type == kBackupType || type == kBackupWithPlugInsType) return UnzipBackup(spec.GetNativePathString(), nullptr, closeOpen);
  }
  // Decided before the open document goes: a file that will not open leaves it open.
  if (HaveDocument()) {
    if (!closeOpen) return kDocumentAlreadyOpenErr;
    if (!spec.TestExists(0)) return fnfErr;
    OSErr refused = CheckDocumentFile(spec, spec.GetNativePathString());
    if (refused != noErr && refused != kLooksLikeBackupErr) return refused;
    if (refused == noErr && (!closeOpen() || HaveDocument())) return kDocumentAlreadyOpenErr;
  }
  // Still open here only for a file that may be an archive: asked about below, closed after.
  OSErr error = HaveDocument() ? OSErr(kLooksLikeBackupErr) : OpenOnce(path, false, false);
  if (error == kLooksLikeBackupErr) {
    if (!HaveDocument()) ClearGlobals();
    if (SimpleAlert("Try interpreting file as a backup file?",
                    "This file looks like a backup file even though it is not identified as such by its file "
                    "extension. Do you want to try restoring it?",
                    3, nullptr, "Yes", "No") != 1)
      return kNotADocumentErr;
    return UnzipBackup(spec.GetNativePathString(), nullptr, closeOpen);
  }
  if (error != noErr) ClearGlobals();
  // What a script opens without windows is not the user's recent work.
  if (error == noErr && !gNoGUI) RecordRecentFile(path);
  return error;
}

// Below this much free room a record refused during a new document's open is a full disk.
constexpr uint64_t kRoomForAnOpen = 4 << 20;

OSErr CreateDocumentFile(const std::string& path) {
  if (HaveDocument()) return kDocumentAlreadyOpenErr;
  CFileSpec target;
  target.Specify(path.c_str());
  std::string full = target.GetNativePathString();
  std::string folder = std::filesystem::path(full).parent_path().string();
  // A new document never takes the place of a file, a link or another copy's document.
  struct stat existing;
  if (lstat(full.c_str(), &existing) == 0) return dupFNErr;
  // Made whole under a private name beside the target, then linked into place: the link
  // fails rather than replace a file that appeared meanwhile.
  RemoveLeftoversAround(full);
  std::string temp = OwnedTempTemplate(folder, kNewDocumentPrefix);
  int fd = mkstemp(temp.data());
  if (fd < 0) return platform::OSErrFromErrno(errno, true);
  close(fd);
  CFileSpec tempSpec;
  tempSpec.Specify(temp.c_str());
  tDate today = CurrentDate();
  tDate lastDay = MakeDate(1, MonthOf(today), YearOf(today)) - kSecondsPerDay;
  OSErr error = CreateEmptyDocument(&tempSpec, lastDay, today);
  if (error == noErr && link(temp.c_str(), full.c_str()) != 0)
    error = platform::OSErrFromErrno(errno, true);
  if (error == noErr) RemoveFile(temp);
  if (error == noErr) error = FlushFolder(folder);
  if (error != noErr) {
    RemoveFile(temp);
    ClearGlobals();
    return error;
  }
  struct stat made {};
  lstat(full.c_str(), &made);
  // Until its first open completes the new document is ours alone: an open that fails (a full
  // disk refusing the working copy or the open's first log record) takes it away again.
  try {
    error = OpenDocumentFile(full);
  } catch (const RecordNotWritten&) {
    struct statvfs room {};
    const bool noRoom =
        statvfs(folder.c_str(), &room) == 0 && uint64_t(room.f_bavail) * room.f_frsize < kRoomForAnOpen;
    error = noRoom ? OSErr(dskFulErr) : OSErr(ioErr);
  }
  if (error == noErr) return noErr;
  if (HaveDocument() && IsTheOpenDocument(full)) {
    DiscardOpenDocument();
  } else {
    struct stat now {};
    if (lstat(full.c_str(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino) RemoveFile(full);
    ClearGlobals();
  }
  FlushFolder(folder);
  return error;
}

std::string DocumentErrorText(OSErr error) {
  switch (error) {
    case kDocumentPasswordErr:
      return gNoGUI ? "it needs its password, which can only be given in its window: open it with windows"
                    : "its password was not given";
    case kNotADocumentErr: return "it is not a Quillstack document";
    case kDocumentTooNewErr: return "it was made by a later version of Quillstack";
    case kDocumentTooOldErr: return "it has an earlier format that this version does not convert";
    case kDocumentNotClosedErr: return "it was not closed properly";
    case kDocumentInUseErr: return "another program is using it";
    case kDocumentInDropboxUseErr: return "someone else appears to be using it";
    case kFolderNotWritableErr: return "its folder may not be written";
    case kReindexReadOnlyErr: return "its indexes need rebuilding and it may not be written";
    case kLooksLikeBackupErr: return "it is a backup archive: restore it instead";
    case kDocumentAlreadyOpenErr: return "another document is open";
    default: break;
  }
  // The file system's refusals in the system's own words.
  static constexpr std::pair<OSErr, int> kErrnoOf[] = {
      {fnfErr, ENOENT},      {dirNFErr, ENOTDIR},    {dupFNErr, EEXIST},  {fBsyErr, EBUSY},
      {permErr, EACCES},     {wrPermErr, EACCES},    {vLckdErr, EROFS},   {dskFulErr, ENOSPC},
      {bdNamErr, ENAMETOOLONG}, {tmfoErr, EMFILE},   {memFullErr, ENOMEM}, {notAFileErr, EISDIR},
      {diffVolErr, EXDEV},   {nsvErr, ENODEV},       {paramErr, EINVAL},  {ioErr, EIO},
  };
  for (auto [code, number] : kErrnoOf)
    if (code == error) return std::strerror(number);
  return "error " + std::to_string(error);
}

OSErr SaveOpenDocument() {
  if (!HaveDocument()) return fnfErr;
  DocumentOperation operation;
  const std::string name = std::filesystem::path(gDocumentPath).filename().string();
  if (gReadOnly) {
    ConsoleOutput("[ERROR] %s cannot be saved: it is open read-only (%s)", name.c_str(),
                  gReadOnlyReason.c_str());
    return wrPermErr;
  }
  RecalcMessagesBeforeSave();
  OSErr error = gIFS->Flush();
  if (error == noErr) error = SessionSaveDocument();
  if (error == noErr && !gNoGUI) RecordRecentFile(gDocumentPath);
  if (error != noErr) {
    ConsoleOutput("[ERROR] %s could not be saved: %s", name.c_str(), DocumentErrorText(error).c_str());
    StdAlert(2, kWriteFailedMessage);
  }
  return error;
}

OSErr RollbackOpenDocument() {
  if (!HaveDocument() || gReadOnly || gSession == nullptr || !gSession->Active()) return fnfErr;
  if (gSession->Int_SessionRollback() == 2) return RevertOpenDocument();
  return HaveDocument() ? OSErr(noErr) : OSErr(fnfErr);
}

OSErr RevertOpenDocument() {
  if (!HaveDocument() || gReadOnly) return fnfErr;
  // The changes since the last save go with the journal that holds them.
  if (gSession != nullptr) gSession->SessionEnd();
  NextGeneration();
  return Reopen(false);
}

OSErr DiscardOpenDocument() {
  if (!HaveDocument()) return fnfErr;
  const std::string path = gDocumentPath;
  if (gSession != nullptr) gSession->SessionEnd();  // the journal goes with the document
  NextGeneration();
  Abandon();
  RemoveFile(path);
  ConsoleOutput("discarded document: %s", path.c_str());
  return noErr;
}

// Every block written to the working copy since it was copied, but for the application
// area's (the globals, compared apart), holds what the document's own does: writers below
// the records (index pages, the blob list, the super block) are seen by their bytes.
bool SameBlocksAsTheDocument() {
  if (!gChangesLogged || gIFS->VClose() != noErr) return false;
  CBlockFile* file = gIFS->BlockFile();
  const uint32_t size = file->BlockSize();
  struct stat document {}, working {};
  if (stat(gDocumentPath.c_str(), &document) != 0 || stat(gWorkingPath.c_str(), &working) != 0) return false;
  if (document.st_size != working.st_size || uint64_t(file->ShortestLengthSinceLog()) < uint64_t(document.st_size))
    return false;
  const int before = open(gDocumentPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  const int after = open(gWorkingPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  bool same = before >= 0 && after >= 0;
  const uint32_t aux = uint32_t(gIFS->SuperBlock()->GetAuxApplPos() / size);
  std::vector<unsigned char> a(size), b(size);
  const std::vector<bool>& changed = file->ChangedBlocks();
  for (uint32_t block = 0; same && block < changed.size(); ++block) {
    if (!changed[block] || block == 1 || (aux != 0 && block == aux)) continue;
    const off_t at = off_t(block) * size;
    same = pread(before, a.data(), size, at) == ssize_t(size) && pread(after, b.data(), size, at) == ssize_t(size) &&
           a == b;
  }
  if (before >= 0) close(before);
  if (after >= 0) close(after);
  return same;
}

// Nothing was changed since the document was opened or saved: no record, no setting stored
// in it, and its globals as the file holds them once marked closed.
// With openMessagesOnly the records changed are the open's messages of the day and their
// moving on, which deleted them again: the file, which never held them, is what a save
// would write but for their places, and is kept.
bool DocumentUnchanged(bool openMessagesOnly) {
  // A reindex asked for is written at the save, for the next open.
  if (!gGlobalsInFileKnown || gForceReindex || gIndexesFoundBad || (!openMessagesOnly && DocumentIsDirty()))
    return false;
  if (gDataFile != nullptr && gDataFile->blobList != nullptr && gDataFile->blobList->changed) return false;
  if (!openMessagesOnly && !SameBlocksAsTheDocument()) return false;
  gGlobals.ModelToSections();
  const int32_t marker = gGlobals.Long(1, kMarkerOffset);
  gGlobals.SetLong(1, kMarkerOffset, kMarkerClosed);
  const bool same = std::memcmp(gGlobals.Stored(), gGlobalsInFile.data(), kStoredBytes) == 0;
  gGlobals.SetLong(1, kMarkerOffset, marker);
  return same;
}

OSErr CloseOpenDocument() {
  if (!HaveDocument()) return fnfErr;
  DocumentOperation operation;
  if (!gReadOnly && gIFS->DamagedReadOnly()) {
    // Damage met since the open: the document stays as last saved, with the journal of the
    // changes since beside it.
    ConsoleOutput("[ERROR] the document was damaged: closed without saving; its session file is kept");
    NextGeneration();
    Abandon();
    return noErr;
  }
  bool unchanged = gReadOnly;
  if (!gReadOnly) {
    // Each of the open's messages is rewritten and deleted by the move-on: two changes.
    const uint64_t before = gIFS->BlockFile()->UnsavedChanges();
    const uint64_t made = OpenMessagesMade();
    const bool onlyMessages = gOnlyOpenMessages && made > 0 && before == made && OpenMessageChanges() == made;
    RecalcMessagesBeforeSave();
    OfferBackupAtClose();
    unchanged = DocumentUnchanged(onlyMessages && gIFS->BlockFile()->UnsavedChanges() == before + 2 * made);
  }
  if (!unchanged) {
    gClosing = true;
    OSErr error = gIFS->Flush();
    if (error == noErr) error = SessionSaveDocument();
    gClosing = false;
    if (error != noErr) {
      ConsoleOutput("[ERROR] %s could not be closed: %s",
                    std::filesystem::path(gDocumentPath).filename().string().c_str(),
                    DocumentErrorText(error).c_str());
      StdAlert(2, kWriteFailedMessage);
      if (gSession != nullptr && RecoveryOption() && !gSession->Active()) gSession->SessionBegin();
      return error;
    }
  } else {
    if (gSession != nullptr) gSession->SessionEnd();
    // A document that came without its type is typed all the same, as a save would.
    if (!gReadOnly && platform::StoredFileType(gDocumentPath) == 0)
      platform::SetTypeAndCreator(gDocumentPath, gFileType, gSignature);
  }
  Point("closed");
  NextGeneration();
  Abandon();
  DetermineReportsFolderLocation();  // the custom plug-ins are the support folder's again
  ConsoleOutput("closed document");
  return noErr;
}
