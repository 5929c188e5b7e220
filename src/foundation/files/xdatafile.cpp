// Typed data files over POSIX. The alias of a closed file is an O_PATH descriptor: it names
// the file itself, not its path, so the file's current path can be read back through
// /proc/self/fd after a rename; a file deleted meanwhile (no links left) is not found. The
// same trick tells an open file where it is now.
//
// Durability: a file is replaced by writing a new file beside it (created exclusively),
// flushing it, renaming it over the old one and flushing the folder. The working copy of a
// document lives in the private temporary folder on the document's file system, so putting
// it back is a flush and a rename.
#include "foundation/files/xdatafile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <typeinfo>

#include "foundation/core/alerts.h"
#include "foundation/bytes/bigendian.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/files/contenttype.h"
#include "foundation/core/error.h"
#include "foundation/core/fail.h"
#include "foundation/files/filekinds.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "foundation/core/waitcursor.h"
#include "platform/filecopy.h"
#include "platform/files.h"
#include "platform/memory.h"

OSType gSignature = MakeFourCC("QS2M");
OSType gFileType = MakeFourCC("QSD8");
ProgressHooks gProgressHooks;
BlobChangeHook gBlobChangeHook = nullptr;

ProgressScope::ProgressScope(int16_t message, int32_t steps, bool stoppable) {
  if (gProgressHooks.open) gProgressHooks.open(message, steps);
  if (stoppable && gProgressHooks.setStoppable) gProgressHooks.setStoppable(true);
}

ProgressScope::~ProgressScope() {
  if (gProgressHooks.close) gProgressHooks.close();
}

bool ProgressScope::Step() {
  if (gProgressHooks.update) gProgressHooks.update();
  return gProgressHooks.stopped && gProgressHooks.stopped();
}

namespace {

constexpr uint32_t kChunkBytes = 65536;
constexpr uint32_t kLargeChunkBytes = 131072;
constexpr uint32_t kLargeForkBytes = 500000;  // above this a copy takes the larger chunks
// The kernel copies a very large fork in pieces of a few megabytes: fewer calls go faster,
// and one piece still takes only milliseconds, so a stop is still answered at once.
constexpr uint32_t kHugeForkBytes = 64 << 20;
constexpr uint32_t kKernelChunkBytes = 4 << 20;
// A pass that only reads and checks takes larger pieces, yet small enough that a piece is
// still in the processor's cache when the checks read it.
constexpr uint32_t kReadingChunkBytes = 262144;
constexpr int16_t kBackupProgressBase = kWorkingCopyProgress;
constexpr int16_t kUnstoppableProgress = 31;
constexpr int kLastWorkingCopyAttempt = 98;
constexpr int kTempFileAttempts = 4;
// Taken names skipped before a temporary or autosave name counts as a failed attempt.
constexpr int kDataFileTakenNamesSkipped = 10000;

constexpr OSType kMagicMooM = MakeFourCC("MooM");
constexpr OSType kMagicInnI = MakeFourCC("InnI");

ReplaceWatcher gWatcher = nullptr;

void Report(ReplaceStep step, uint32_t bytes = 0) {
  if (gWatcher) gWatcher(step, bytes);
}

OSErr LastDataFileError(bool writing = false) {
  return platform::OSErrFromErrno(errno, writing);
}

// The progress window for the length of a copy; nothing without a message.
class CopyProgress {
 public:
  CopyProgress(int16_t message, int32_t steps) : shown_(message != 0) {
    if (!shown_) return;
    if (gProgressHooks.open) gProgressHooks.open(message, steps);
    if (gProgressHooks.setStoppable) gProgressHooks.setStoppable(message != kUnstoppableProgress);
    Advance();
  }
  ~CopyProgress() {
    if (shown_ && gProgressHooks.close) gProgressHooks.close();
  }
  CopyProgress(const CopyProgress&) = delete;
  CopyProgress& operator=(const CopyProgress&) = delete;

  // One step; true when the user has asked to stop.
  bool Advance() {
    if (!shown_) return false;
    if (gProgressHooks.update) gProgressHooks.update();
    return gProgressHooks.stopped && gProgressHooks.stopped();
  }

 private:
  bool shown_;
};

// Where an open descriptor's file is now; fnfErr when it has been deleted.
OSErr CurrentPathOf(int fd, std::string& path) {
  path.clear();
  struct stat info;
  if (fstat(fd, &info) != 0) return LastDataFileError();
  if (info.st_nlink == 0) return fnfErr;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX + 1];
  ssize_t length = readlink(link, target, PATH_MAX);
  if (length <= 0 || target[0] != '/') return fnfErr;
  path.assign(target, size_t(length));
  struct stat there;
  // The link text of a file deleted or replaced meanwhile no longer reaches it.
  if (stat(path.c_str(), &there) != 0 || there.st_dev != info.st_dev || there.st_ino != info.st_ino)
    return fnfErr;
  return noErr;
}

void SplitDataFilePath(const std::string& path, std::string& folder, std::string& leaf) {
  size_t slash = path.rfind('/');
  folder = slash == 0 ? "/" : path.substr(0, slash);
  leaf = path.substr(slash + 1);
}

// The permissions of the file at path (when there is one) for its replacement.
void KeepPermissions(const std::string& path, int fd) {
  struct stat old;
  if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (fchmod(fd, old.st_mode & 07777) != 0) {
    }  // the default permissions will do
  }
}

// Renames the closed file at from over to, durably: the file is flushed first and the
// folder after. renamed tells whether the file has left its place.
OSErr RenameOver(const std::string& from, const std::string& to, bool& renamed) {
  renamed = false;
  int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return LastDataFileError();
  KeepPermissions(to, fd);
  Report(ReplaceStep::kBeforeFlush);
  OSErr error = fsync(fd) == 0 ? OSErr(noErr) : LastDataFileError(true);
  close(fd);
  if (error) return error;
  Report(ReplaceStep::kAfterFlush);
  Report(ReplaceStep::kBeforeRename);
  if (rename(from.c_str(), to.c_str()) != 0) return LastDataFileError(true);
  renamed = true;
  Report(ReplaceStep::kAfterRename);
  std::string folder, leaf;
  SplitDataFilePath(to, folder, leaf);
  return FlushFolder(folder);
}

// Writes the bytes into the empty file at path.
OSErr WriteNewFile(const std::string& path, const void* bytes, size_t length) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return LastDataFileError(true);
  OSErr error = platform::WriteAll(fd, bytes, length) ? OSErr(noErr) : LastDataFileError(true);
  if (close(fd) != 0 && error == noErr) error = LastDataFileError(true);
  return error;
}

// A new, empty, invisible file beside path, created exclusively; its path, or empty.
std::string NewSibling(const std::string& path, OSErr& error) {
  std::string folder, leaf;
  SplitDataFilePath(path, folder, leaf);
  std::string sibling = (folder == "/" ? "" : folder) + "/.qs-replace-XXXXXX";
  int fd = mkostemp(sibling.data(), O_CLOEXEC);
  if (fd < 0) {
    error = LastDataFileError(true);
    return {};
  }
  KeepPermissions(path, fd);
  close(fd);
  error = noErr;
  return sibling;
}

// The name a format makes from a P-string (its first conversion) and further arguments,
// the P-string cut at a character boundary so that the whole fits a file name.
template <class... Rest>
void FitName(StringPtr out, const char* format, ConstStringPtr name, Rest... rest) {
  static const unsigned char kNoName[1] = {0};
  int32_t others = my_snprintf(nullptr, 0, format, kNoName, rest...);
  Str255 cut;
  CopyPString(name != nullptr ? name : kNoName, cut);
  int room = std::max(0, 255 - others);
  if (cut[0] > room) {
    cut[0] = uint8_t(room);
    UTF8TruncatePartialPstr(cut);
  }
  // Roomy: a number is written only where the buffer could hold any number.
  char text[1024];
  my_snprintf(text, sizeof text, format, cut, rest...);
  StdToP(text, out);
}

// The extension a made file takes for its type.
const char* ExtensionForType(OSType type) {
  const char* extension = FindTypeExtension(type);
  return extension[0] != '\0' ? extension : "tmp";
}

CXDataFile* NewDataFile(const CFileSpec& spec) {
  auto* file = new CXDataFile;
  file->IDataFile();
  file->Specify(&spec);
  return file;
}

bool PathExists(CFileSpec& spec) {
  std::string path = spec.GetNativePathString();
  return !path.empty() && platform::ItemExists(path) == noErr;
}

uint32_t SpaceTaken(const std::string& path) {
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0) return 0;
  // The resource fork, which files here lack, adds nothing.
  uint64_t bytes = uint64_t(info.st_blocks) * 512;
  return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

}  // namespace

void ReportReplaceStep(ReplaceStep step, uint32_t bytes) {
  Report(step, bytes);
}

void SetReplaceWatcher(ReplaceWatcher watcher) {
  gWatcher = watcher;
}

// --- The object ---

CXDataFile::~CXDataFile() {
  DropAlias();
}

void CXDataFile::IDataFile() {
  notBlobFile = 0;
  fileType = 0;
  listReadError = noErr;
  CDataFile::IDataFile();
}

CObject* CXDataFile::Copy() {
  auto* copy = static_cast<CXDataFile*>(CDataFile::Copy());
  copy->blobList = nullptr;
  copy->savedAlias = -1;
  copy->listReadError = noErr;
  return copy;
}

void CXDataFile::Dispose() {
  // Closed first, so that closing on the way out keeps no alias.
  if (IsOpen()) CDataFile::Close();
  if (blobList) blobList->DisposeAll();
  blobList = nullptr;
  DropAlias();
  CDataFile::Dispose();
}

void CXDataFile::DropAlias() {
  if (savedAlias >= 0) close(savedAlias);
  savedAlias = -1;
}

void CXDataFile::Specify(const CFileSpec* spec) {
  if (spec != nullptr && spec->preferExtensionType) fileType = spec->GetOstensibleFileType();
  CFile::Specify(spec);
}

// --- Opening, closing and finding the file ---

OSErr CXDataFile::Open(int8_t permission) {
  std::string path = DiskPath();
  if (savedAlias >= 0 && !IsOpen() && (path.empty() || platform::ItemExists(path) != noErr)) {
    std::string moved;
    if (CurrentPathOf(savedAlias, moved) == noErr) fileSpec.SpecifyExistingFile(moved.c_str());
  }
  return CDataFile::Open(permission);
}

OSErr CXDataFile::Close() {
  bool wasOpen = IsOpen();
  if (wasOpen) RefreshOpenFileInfo();
  DropAlias();
  if (wasOpen) {
    // Opened through the descriptor's own link, so that it names this very file.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fork);
    savedAlias = open(link, O_PATH | O_CLOEXEC);
  }
  return CDataFile::Close();
}

void CXDataFile::Discard() {
  if (IsOpen()) CDataFile::Close();
  DropAlias();
  ThrowOut();
}

bool CXDataFile::RefreshOpenFileInfo() {
  if (!IsOpen()) return false;
  char message[64];
  struct stat info;
  std::string path;
  OSErr error = noErr;
  if (fstat(fork, &info) != 0) {
    my_snprintf(message, sizeof message, "FSGetForkCBInfo returned %d", LastDataFileError());
    error = ioErr;
  } else if ((error = CurrentPathOf(fork, path)) != noErr) {
    my_snprintf(message, sizeof message, "FSGetCatalogInfo returned %d", error);
  }
  if (error != noErr) {
    ConsoleOutput("[ERROR] %s ", message);
    ConsoleOutput("problematic file was at %s", GetNativePathString().c_str());
    return false;
  }
  std::string folder, leaf;
  SplitDataFilePath(path, folder, leaf);
  OSType known = fileSpec.knownType;
  uint8_t good = fileSpec.good;
  if (!fileSpec.SpecifyItemOfFolder(folder, leaf)) return false;
  fileSpec.knownType = known;
  fileSpec.good = good;
  return true;
}

bool CXDataFile::Exists() {
  std::string path = DiskPath();
  platform::CatalogEntry entry;
  return !path.empty() && platform::GetCatalogEntry(path, entry) == noErr;
}

OSErr CXDataFile::ResOpenRF(int8_t) {
  return errFSForkNotFound;
}

// --- Type and size ---

OSType CXDataFile::FileType() {
  if (fileType != 0) return fileType;
  std::string path = DiskPath();
  platform::CatalogEntry entry;
  if (!path.empty() && platform::GetCatalogEntry(path, entry) == noErr) {
    if (entry.fileType != 0 && entry.fileType != MakeFourCC("????")) return entry.fileType;
    // A file that lost its type may still say what it is before its name guesses.
    if (!entry.isFolder)
      if (OSType type = TypeFromContent(path)) return type;
  }
  std::string name = PToStd(fileSpec.name);
  if (name.find('.') == std::string::npos) return 0;
  int16_t extension = 0;
  GetFileAndExtensionOffset(name.c_str(), nullptr, &extension);
  return FindOSType(name.c_str() + extension);
}

void CXDataFile::SetFileType(OSType type, OSType creator) {
  std::string path = DiskPath();
  platform::CatalogEntry entry;
  if (path.empty() || platform::GetCatalogEntry(path, entry) != noErr)
    ConsoleOutput("[ERROR] could not get cat info");
  OSType newType = type, newCreator = creator;
  if (type != 0 && creator == 0) newCreator = entry.fileCreator;
  if (type == 0 && creator != 0) newType = entry.fileType;
  if (path.empty() || platform::SetTypeAndCreator(path, newType, newCreator) != noErr)
    ConsoleOutput("[ERROR] could not set file type");
  if (type != gFileType || type == 0) return;
  // Room for a dot and the longest extension after the name and its NUL.
  char name[256 + 11];
  std::string real = PToStd(fileSpec.name);
  std::memcpy(name, real.c_str(), real.size() + 1);
  if (!EnforceExtension(name, type, nullptr) || std::strlen(name) > 255) return;
  Str255 newName;
  StdToP(name, newName);
  ChangeName(newName);
}

uint32_t CXDataFile::GetTotalLength() {
  return SpaceTaken(DiskPath());
}

uint32_t GetLengthForFile(CFileSpec* spec) {
  return spec != nullptr ? SpaceTaken(spec->GetNativePathString()) : 0;
}

// --- Copying, the working copy and moving ---

bool CXDataFile::CheckBufferCRCs(uint32_t, void*, uint32_t) {
  return true;
}

OSErr CXDataFile::CopyFork(CXDataFile* destination, int16_t progressMessage, bool checkBlocks) {
  if (!IsOpen() || (destination != nullptr && !destination->IsOpen())) return fnOpnErr;
  uint32_t length = 0;
  if (OSErr error = GetLength(&length)) return error;
  uint32_t size = length <= kLargeForkBytes ? kChunkBytes
                  : destination == nullptr ? kReadingChunkBytes
                                           : kLargeChunkBytes;
  // A derived file may check, convert or count what passes; a plain one only holds it.
  if (destination != nullptr && typeid(*this) == typeid(CXDataFile) && typeid(*destination) == typeid(CXDataFile))
    return CopyForkByKernel(destination, length, length > kHugeForkBytes ? kKernelChunkBytes : size, progressMessage);
  if (destination != nullptr) {
    if (OSErr error = destination->SetLength(length)) return error;
  }

  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
  while (!buffer && size > 1) {
    size = size / 5 * 4;
    buffer.reset(new (std::nothrow) char[size]);
  }
  CheckAllocation(buffer.get());

  uint32_t chunks = length / size;
  uint32_t remainder = length % size;
  OSErr error = destination != nullptr ? destination->SetMark(0, fsFromStart) : OSErr(noErr);
  if (error != noErr) return error;

  CopyProgress progress(progressMessage,
                        int32_t(std::min<uint32_t>(chunks, INT32_MAX / 2 - 1)) * 2 + 1);
  bool checkFailed = false;
  // A block that fails its check ends the copy, except in support mode, where the rest of
  // the document is still worth having.
  auto checked = [&](uint32_t offset, uint32_t count) {
    if (!checkBlocks || CheckBufferCRCs(offset, buffer.get(), count)) return true;
    checkFailed = true;
    return gGodMode;
  };
  // A pass that only reads asks for each piece where it lies, without moving the mark first.
  auto read = [&](uint32_t offset, uint32_t count) {
    if (destination == nullptr) return ReadAt(offset, buffer.get(), count);
    OSErr result = SetMark(offset, fsFromStart);
    return result == noErr ? ReadSome(buffer.get(), count) : result;
  };
  auto write = [&](uint32_t offset, uint32_t count) {
    if (destination == nullptr) return OSErr(noErr);
    OSErr result = destination->WriteSome(buffer.get(), count);
    if (result == noErr) Report(ReplaceStep::kChunkWritten, offset + count);
    return result;
  };

  for (uint32_t chunk = 0; chunk < chunks && error == noErr; ++chunk) {
    uint32_t offset = chunk * size;
    error = read(offset, size);
    if (error != noErr) break;
    if (!checked(offset, size))
      error = kBlockCheckErr;
    else if (progress.Advance())
      error = kCopyStoppedErr;
    else if ((error = write(offset, size)) == noErr && progress.Advance())
      error = kCopyStoppedErr;
  }
  if (error == noErr && remainder > 0) {
    uint32_t offset = chunks * size;
    error = read(offset, remainder);
    if (error == noErr) {
      progress.Advance();
      error = checked(offset, remainder) ? write(offset, remainder) : kBlockCheckErr;
    }
  }
  if (error == noErr && checkFailed) error = kBlockCheckErr;
  if (error == kBlockCheckErr && gGodMode && ModifierKeyIsDown(shiftKey)) error = noErr;
  return error;
}

// A working copy being made on its own thread; stop is asked between its chunks. The
// thread reads its own descriptor of the document, so that the document's may be closed
// meanwhile.
class CXDataFile::WorkingCopyInProgress {
 public:
  ~WorkingCopyInProgress() {
    if (source >= 0) close(source);
  }
  CXDataFile* working = nullptr;
  std::string path;  // the working copy's
  int source = -1;
  bool sourceWasOpen = false;  // the document stays open when the copy ends
  std::atomic<bool> stop{false};
  OSErr result = noErr;
  std::thread thread;
};

// Bytes nobody needs to look at go file to file inside the kernel (or as a clone), in the
// chunks and with the progress steps of a copy through memory.
OSErr CXDataFile::CopyForkByKernel(CXDataFile* destination, uint32_t length, uint32_t chunk, int16_t progressMessage,
                                   const WorkingCopyInProgress* copy) {
  const uint32_t chunks = length / chunk;
  CopyProgress progress(progressMessage, int32_t(std::min<uint32_t>(chunks, INT32_MAX / 2 - 1)) * 2 + 1);
  const int from = copy != nullptr ? copy->source : fork;
  OSErr error = platform::CopyFileData(from, destination->fork, length, chunk, [&](uint64_t copied) {
    Report(ReplaceStep::kChunkWritten, uint32_t(copied));
    return !progress.Advance() && !progress.Advance() && !(copy != nullptr && copy->stop);
  });
  if (error == platform::kFileCopyCancelledErr) return kCopyStoppedErr;
  // The destination's own idea of its length follows what the kernel wrote.
  if (error == noErr) error = destination->SetLength(length);
  if (error == noErr && copy == nullptr) error = SetMark(length, fsFromStart);
  if (error == noErr) error = destination->SetMark(length, fsFromStart);
  return error;
}

CXDataFile* CXDataFile::NewWorkingCopyObject() {
  auto* file = new CXDataFile;
  file->IDataFile();
  return file;
}

CFileSpec CXDataFile::WorkingCopyFolder() {
  CFileSpec folder, spec;
  if (FindTemporaryFolderOnVolumeOf(&fileSpec, &folder) == noErr) {
    spec.Specify(&folder, "workingfile");
  } else {
    ConsoleOutput("[ERROR] No temporary dir on document volume; creating in root volume temp dir");
    spec.SpecifyInMagicFolder(kTempFolder, "workingfile", kSpecifyOnly);
  }
  return spec;
}

void CXDataFile::NameWorkingCopy(CFileSpec& spec, uint32_t stamp, int attempt) {
  Str255 documentName;
  GetName(documentName);
  Str255 leaf;
  FitName(leaf, ".%#s.%d.%08x%d.temp", documentName, int(getpid()), stamp, attempt);
  spec.SetName(leaf, false);
}

CXDataFile* CXDataFile::OpenNewWorkingCopy(int16_t* error, bool sourceOpen) {
  CFileSpec spec = WorkingCopyFolder();
  *error = noErr;
  CXDataFile* working = NewWorkingCopyObject();

  uint32_t stamp = CurrentDateTime();
  OSErr result = noErr;
  for (int attempt = 0;; ++attempt) {
    NameWorkingCopy(spec, stamp, attempt);
    working->Specify(&spec);
    result = working->CreateNew(gSignature, FileType(), true);
    if (result != dupFNErr || attempt >= kLastWorkingCopyAttempt) break;
  }
  if (result != noErr) {
    ConsoleOutput("[ERROR] Too many temp file name collisions (%d)", result);
    working->Dispose();
    *error = result;
    return nullptr;
  }
  // The copy holds the whole company's data: no more open than its document, whatever the umask.
  struct stat document {};
  const mode_t mode = ::stat(DiskPath().c_str(), &document) == 0 ? (document.st_mode & 0666) | S_IRUSR | S_IWUSR
                                                                  : mode_t(S_IRUSR | S_IWUSR);
  if (::chmod(working->DiskPath().c_str(), mode) != 0) ConsoleOutput("[ERROR] could not set the working copy's mode");

  result = working->Open(fsRdWrPerm);
  if (result != noErr) {
    ConsoleOutput("[ERROR] failed to open temp file fork (%d)", result);
  } else if (!sourceOpen && (result = Open(fsRdPerm)) != noErr) {
    ConsoleOutput("[ERROR] failed to open original file fork (%d)", result);
  } else {
    Str255 documentName;
    GetName(documentName);
    ParamText(documentName, nullptr, nullptr, nullptr);
    return working;
  }
  working->Discard();
  working->Dispose();
  *error = result;
  return nullptr;
}

CXDataFile* CXDataFile::EndWorkingCopy(CXDataFile* working, OSErr result, int16_t* error, bool closeSource) {
  if (result != noErr) ConsoleOutput("[ERROR] copy to temp failed (%d)", result);
  if (closeSource) Close();
  // Not flushed to disk: after a crash the working copy is only removed, the document and
  // its journal being opened again, and the save that renames it over the document flushes
  // it first. A flush here would write the whole document out at every open.
  if (result == noErr) {
    working->Close();
    return working;
  }
  working->Discard();
  working->Dispose();
  *error = result;
  return result == kCopyStoppedErr ? kWorkingCopyStopped : nullptr;
}

CXDataFile* CXDataFile::BackupDataFile(int16_t* error, int16_t progressMessage) {
  int16_t unused = 0;
  if (error == nullptr) error = &unused;
  CXDataFile* working = OpenNewWorkingCopy(error);
  if (working == nullptr) return nullptr;
  return EndWorkingCopy(working, CopyFork(working, int16_t(kBackupProgressBase + progressMessage), true), error);
}

CXDataFile::WorkingCopyInProgress* CXDataFile::StartWorkingCopy(int16_t* error) {
  const bool wasOpen = IsOpen();
  CXDataFile* working = OpenNewWorkingCopy(error, wasOpen);
  if (working == nullptr) return nullptr;
  auto* copy = new WorkingCopyInProgress;
  copy->working = working;
  copy->path = working->GetNativePathString();
  copy->sourceWasOpen = wasOpen;
  copy->source = fcntl(fork, F_DUPFD_CLOEXEC, 1);
  uint32_t length = 0;
  OSErr result = copy->source >= 0 ? GetLength(&length) : LastDataFileError();
  // Only bytes nobody looks at on the way can go file to file on a thread of their own.
  if (result == noErr && (typeid(*this) != typeid(CXDataFile) || typeid(*working) != typeid(CXDataFile)))
    result = paramErr;
  if (result != noErr) {
    EndWorkingCopy(working, result, error, !wasOpen);
    delete copy;
    return nullptr;
  }
  const uint32_t chunk = length > kHugeForkBytes    ? kKernelChunkBytes
                       : length > kLargeForkBytes ? kLargeChunkBytes
                                                  : kChunkBytes;
  copy->thread = std::thread([this, copy, length, chunk] {
    copy->result = CopyForkByKernel(copy->working, length, chunk, 0, copy);
  });
  return copy;
}

CXDataFile* CXDataFile::FinishWorkingCopy(WorkingCopyInProgress* copy, bool stop, int16_t* error) {
  int16_t unused = 0;
  if (error == nullptr) error = &unused;
  *error = noErr;
  if (stop) copy->stop = true;
  copy->thread.join();
  // A stop asked for leaves nothing, even when the copy had already ended.
  const OSErr result = stop ? kCopyStoppedErr : copy->result;
  CXDataFile* working = copy->working;
  const bool closeSource = !copy->sourceWasOpen;
  delete copy;
  return EndWorkingCopy(working, result, error, closeSource);
}

const std::string& CXDataFile::WorkingCopyPath(const WorkingCopyInProgress* copy) {
  return copy->path;
}

std::string CXDataFile::LinkAsWorkingCopy(OSErr* error) {
  const std::string document = DiskPath();
  CFileSpec spec = WorkingCopyFolder();
  const uint32_t stamp = CurrentDateTime();
  *error = noErr;
  for (int attempt = 0; attempt <= kLastWorkingCopyAttempt; ++attempt) {
    NameWorkingCopy(spec, stamp, attempt);
    std::string path = spec.GetNativePathString();
    if (link(document.c_str(), path.c_str()) == 0) return path;
    if (errno != EEXIST) break;
  }
  *error = LastDataFileError(true);
  return {};
}

OSErr CXDataFile::MoveFile(CFileSpec* destination) {
  if (destination == nullptr) return paramErr;
  std::string target = destination->GetNativePathString();
  if (target.empty() || target[0] != '/') return fnfErr;
  // A link to the file to replace stays a link: what it leads to is replaced.
  std::string resolved;
  if (platform::ResolvePath(target, resolved) == noErr) target = resolved;

  bool openedHere = false;
  if (!IsOpen()) {
    std::string source = DiskPath();
    if (source.empty()) return fnfErr;
    bool renamed = false;
    OSErr error = RenameOver(source, target, renamed);
    if (error == noErr || renamed) return error;
    // Another file system, most likely: the copy below will do.
    if ((error = Open(fsRdPerm)) != noErr) return error;
    openedHere = true;
  }

  struct stat mine, theirs;
  if (fstat(fork, &mine) == 0 && stat(target.c_str(), &theirs) == 0 &&
      mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino)
    return noErr;

  // The copy goes to a new file beside the destination and replaces it only when whole.
  OSErr error = noErr;
  std::string sibling = NewSibling(target, error);
  if (sibling.empty()) {
    if (openedHere) Close();
    return error;
  }
  CFileSpec siblingSpec;
  siblingSpec.Specify(sibling.c_str());
  CXDataFile* copy = NewDataFile(siblingSpec);
  AutoDispose disposeCopy(&copy);
  error = platform::SetTypeAndCreator(sibling, FileType(), gSignature);
  if (error == noErr) error = copy->Open(fsRdWrPerm);
  if (error == noErr) error = CopyFork(copy, 0, false);
  if (error == noErr) {
    Report(ReplaceStep::kBeforeFlush);
    error = copy->FlushFork();
  }
  if (error == noErr) Report(ReplaceStep::kAfterFlush);
  if (copy->IsOpen()) copy->CDataFile::Close();
  if (error == noErr) {
    Report(ReplaceStep::kBeforeRename);
    if (rename(sibling.c_str(), target.c_str()) != 0) error = LastDataFileError(true);
  }
  if (error != noErr) {
    unlink(sibling.c_str());
    if (openedHere) Close();
    return error;
  }
  Report(ReplaceStep::kAfterRename);
  std::string folder, leaf;
  SplitDataFilePath(target, folder, leaf);
  error = FlushFolder(folder);
  Discard();
  return error;
}

OSErr FlushFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastDataFileError();
  OSErr error = fsync(fd) == 0 || errno == EINVAL ? OSErr(noErr) : LastDataFileError(true);
  close(fd);
  return error;
}

OSErr FlushFolderOf(const std::string& path) {
  std::string folder, leaf;
  SplitDataFilePath(path, folder, leaf);
  return FlushFolder(folder);
}

OSErr CopyTempToOrigAndDelete(CXDataFile* document, CXDataFile* working, uint8_t) {
  if (document == nullptr || working == nullptr) return paramErr;
  document->RefreshOpenFileInfo();
  working->RefreshOpenFileInfo();
  CFileSpec* place = document->GetFileSpec();
  AutoDispose disposePlace(&place);
  document->Close();
  OSErr error = working->MoveFile(place);
  if (error != noErr)
    ConsoleOutput("[ERROR] failed to copy temp to original location: error %d", error);
  return error;
}

// --- Temporary and autosave files ---

CXDataFile* MakeTempFile(const char* tag, OSType type) {
  uint32_t ticks = GetCurrentTicks();
  const char* extension = ExtensionForType(type);
  unsigned processID = unsigned(getpid());
  OSErr error = noErr;
  std::string path;
  for (int attempt = 0, skipped = 0; attempt < kTempFileAttempts;) {
    char name[1024];
    my_snprintf(name, sizeof name, "qstemp_%s_%u%u_%x.%s", tag != nullptr ? tag : "", processID,
                unsigned(CurrentDateTime()), ticks, extension);
    CFileSpec spec;
    spec.SpecifyInMagicFolder(kTempFolder, name, kSpecifyOnly);
    if (PathExists(spec) && ++skipped < kDataFileTakenNamesSkipped) {
      ++ticks;
      continue;
    }
    path = spec.GetNativePathString();
    CXDataFile* file = NewDataFile(spec);
    error = file->CreateNew(gSignature, type);
    if (error == noErr) {
      error = file->Open(fsRdWrPerm);
      if (error == noErr) return file;
      file->ThrowOut();
    }
    file->Dispose();
    ++attempt;
    ++ticks;
  }
  char message[1400];
  my_snprintf(message, sizeof message, "failed to make temp file %s err %d path %s",
              tag != nullptr ? tag : "", error, path.c_str());
  ConsoleOutput("[ERROR] %s", message);
  return nullptr;
}

CXDataFile* MakeAutoSaveFile(ConstStringPtr name, OSType type) {
  uint32_t ticks = GetCurrentTicks();
  const char* extension = ExtensionForType(type);
  int processID = int(getpid());
  // Created exclusively: two windows autosaving in the same tick must not share a file.
  for (int skipped = 0; skipped < kDataFileTakenNamesSkipped; ++skipped, ++ticks) {
    Str255 leaf;
    FitName(leaf, "Autosave %#s %x %d.%s", name, ticks, processID, extension);
    CFileSpec spec;
    spec.SpecifyInMagicFolder(kAutosaveFolder, leaf, kSpecifyOnly);
    CXDataFile* file = NewDataFile(spec);
    OSErr error = file->CreateNew(gSignature, type);
    if (error == noErr) return file;
    file->Dispose();
    if (error != dupFNErr) break;
  }
  return nullptr;
}

// --- Blob lists ---

bool CXDataFile::IsBlobFile() {
  if (blobList != nullptr) return true;
  if (notBlobFile) return false;
  unsigned char magic[4];
  OSErr error;
  if (IsOpen()) {
    int64_t mark = 0;
    error = GetMark(&mark);
    if (error == noErr) error = SetMark(0, fsFromStart);
    if (error == noErr) error = ReadSome(magic, sizeof magic);
    SetMark(mark, fsFromStart);
  } else {
    error = Open(fsRdPerm);
    if (error == noErr) {
      error = ReadSome(magic, sizeof magic);
      Close();
    }
  }
  OSType signature = error == noErr ? LoadBigEndian32(magic) : 0;
  if (signature == kMagicMooM || signature == kMagicInnI) return true;
  notBlobFile = 1;
  return false;
}

void CXDataFile::NewEmptyList() {
  if (blobList == nullptr) {
    blobList = new CBlobList;
    blobList->IBlobList();
  }
  blobList->DisposeItems();
  blobList->loaded = true;
}

void CXDataFile::InstantiateBlobList() {
  NewEmptyList();
  listReadError = noErr;
}

OSErr CXDataFile::ReadBlobList(OSType kind) {
  NewEmptyList();
  Handle data = nullptr;
  OSErr error = Open(fsRdPerm);
  if (error == noErr) {
    error = ReadAll(&data);
    Close();
  }
  if (error == noErr) {
    Size size = GetHandleSize(data);
    auto* bytes = reinterpret_cast<const unsigned char*>(*data);
    OSType magic = size >= 4 ? LoadBigEndian32(bytes) : 0;
    bool blobFile = magic == kMagicMooM || magic == kMagicInnI;
    // A file too short to say its kind is either a damaged list or no list at all.
    if (size >= 8 && LoadBigEndian32(bytes + 4) != kind) {
      error = kWrongBlobKindErr;
    } else if (blobFile) {
      error = blobList->UnflattenFromHandle(data);
      if (error == kBlobVersionErr) AlertBadVersionNumber(this);
    }
  }
  DisposeHandle(data);
  listReadError = error;
  return error;
}

OSErr CXDataFile::WriteBlobList(OSType kind) {
  if (blobList == nullptr) return noErr;
  OSErr error = listReadError;
  Handle flat = nullptr;
  if (error == noErr) {
    flat = blobList->FlattenToHandle(kind);
    if (flat == nullptr) {
      MySysBeep();
      return blobList->error;
    }
    error = Open(fsRdWrPerm);
    if (error == noErr) error = ReplaceWith(*flat, size_t(GetHandleSize(flat)));
  }
  if (error != noErr) {
    ConsoleOutput("[ERROR] failed to update report document. error code = %d", error);
    MySysBeep();
  }
  DisposeHandle(flat);
  return error;
}

// Replaces the open file's data by the bytes durably, keeping its type and creator (those
// of fileType when set), and closes it. The lock taken on opening keeps other openers out
// meanwhile.
OSErr CXDataFile::ReplaceWith(const void* bytes, size_t length) {
  RefreshOpenFileInfo();
  std::string path;
  OSErr error = CurrentPathOf(fork, path);
  platform::CatalogEntry entry;
  if (error == noErr) error = platform::GetCatalogEntry(path, entry);
  OSType type = fileType != 0 ? fileType : entry.fileType;
  OSType creator = fileType != 0 ? gSignature : entry.fileCreator;
  // The bytes go to a new file beside the old one, which they replace in one rename once
  // flushed; the watcher is told the steps as for a copy.
  std::string sibling;
  if (error == noErr) sibling = NewSibling(path, error);
  if (error == noErr) error = WriteNewFile(sibling, bytes, length);
  if (error == noErr) {
    Report(ReplaceStep::kChunkWritten, uint32_t(std::min<size_t>(length, UINT32_MAX)));
    error = platform::SetTypeAndCreator(sibling, type, creator);
  }
  bool renamed = false;
  if (error == noErr) error = RenameOver(sibling, path, renamed);
  if (!renamed && !sibling.empty()) unlink(sibling.c_str());
  // The file is a new one now: the alias must name it, not the old one left open here.
  CDataFile::Close();
  DropAlias();
  if (!path.empty()) savedAlias = open(path.c_str(), O_PATH | O_CLOEXEC);
  return error;
}

bool CXDataFile::Loaded() const {
  return blobList != nullptr && blobList->loaded;
}

bool CXDataFile::ReadFirst() {
  if (Loaded()) return true;
  if (ReadBlobList(FileType()) == noErr) return true;
  // Nothing held, so that nothing can write the empty list over the file's own.
  blobList->DisposeAll();
  blobList = nullptr;
  listReadError = noErr;
  return false;
}

Handle CXDataFile::GetObject(OSType type, int16_t id) {
  return ReadFirst() ? blobList->GetObject(type, id) : nullptr;
}

CResource* CXDataFile::GetResource(OSType type, int16_t id) {
  return ReadFirst() ? blobList->GetResource(type, id) : nullptr;
}

CResource* CXDataFile::PutNewResource(OSType type, int16_t id) {
  return ReadFirst() ? blobList->PutNewResource(type, id) : nullptr;
}

void CXDataFile::NoteBlobChange(OSType type, int16_t id) {
  if (gBlobChangeHook == nullptr || blobList == nullptr) return;
  Handle held = blobList->GetObject(type, id);
  static const char kEmpty = 0;  // an empty blob is still there: never told as deleted
  if (held == nullptr)
    gBlobChangeHook(this, type, id, nullptr, 0);
  else
    gBlobChangeHook(this, type, id, *held != nullptr ? *held : &kEmpty, uint32_t(GetHandleSize(held)));
}

void CXDataFile::PutObject(OSType type, int16_t id, Handle data) {
  if (blobList != nullptr) {
    blobList->PutObject(type, id, data);
    NoteBlobChange(type, id);
    return;
  }
  if (!ReadFirst()) {
    DisposeHandle(data);
    return;
  }
  blobList->PutObject(type, id, data);
  NoteBlobChange(type, id);
  WriteBlobList(FileType());
  blobList->DisposeAll();
  blobList = nullptr;
}

bool CXDataFile::DeleteObject(OSType type, int16_t id) {
  if (blobList != nullptr) {
    bool removed = blobList->DeleteObject(type, id);
    if (removed) NoteBlobChange(type, id);
    return removed;
  }
  if (!ReadFirst()) return false;
  bool removed = blobList->DeleteObject(type, id);
  if (removed) NoteBlobChange(type, id);
  WriteBlobList(FileType());
  blobList->DisposeAll();
  blobList = nullptr;
  return removed;
}

void CXDataFile::PutCharObject(OSType type, int16_t id, char value) {
  if (blobList == nullptr) return;
  blobList->PutCharObject(type, id, value);
  NoteBlobChange(type, id);
}

void CXDataFile::PutShortObject(OSType type, int16_t id, int16_t value) {
  if (!ReadFirst()) return;
  blobList->PutShortObject(type, id, value);
  NoteBlobChange(type, id);
}

void CXDataFile::PutLongObject(OSType type, int16_t id, int32_t value) {
  if (!ReadFirst()) return;
  unsigned char bytes[4];
  StoreBigEndian32(bytes, uint32_t(value));
  Handle data = nullptr;
  if (PtrToHand(bytes, &data, sizeof bytes) != noErr) return;
  blobList->PutNewResource(data, type, id);
  NoteBlobChange(type, id);
}

void CXDataFile::PutPStringObject(OSType type, int16_t id, ConstStringPtr s) {
  if (blobList == nullptr) return;
  blobList->PutPStringObject(type, id, s);
  NoteBlobChange(type, id);
}

void CXDataFile::PutObjectPtr(const void* bytes, int32_t length, OSType type, int16_t id) {
  if (blobList == nullptr) return;
  blobList->PutObjectPtr(bytes, length, type, id);
  NoteBlobChange(type, id);
}

void CXDataFile::PutStringObject(OSType type, int16_t id, const std::string& text) {
  if (text.size() > size_t(kMaxBlobLength)) return;
  PutObjectPtr(text.data(), int32_t(text.size()), type, id);
}

char CXDataFile::GetCharObject(OSType type, int16_t id, char defaultValue) {
  return ReadFirst() ? blobList->GetCharObject(type, id) : defaultValue;
}

int16_t CXDataFile::GetShortObject(OSType type, int16_t id, int16_t defaultValue) {
  Handle data = GetObject(type, id);
  if (data == nullptr || GetHandleSize(data) < 2) return defaultValue;
  return int16_t(LoadBigEndian16(*data));
}

int32_t CXDataFile::GetLongObject(OSType type, int16_t id, int32_t defaultValue) {
  Handle data = GetObject(type, id);
  if (data == nullptr || GetHandleSize(data) < 4) return defaultValue;
  return int32_t(LoadBigEndian32(*data));
}

void CXDataFile::GetPStringObject(OSType type, int16_t id, StringPtr s) {
  s[0] = 0;
  if (blobList != nullptr) blobList->GetPStringObject(type, id, s);
}

std::string CXDataFile::GetStringObject(OSType type, int16_t id) {
  Handle data = GetObject(type, id);
  if (data == nullptr) return {};
  return std::string(*data, size_t(GetHandleSize(data)));
}
