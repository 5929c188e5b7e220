// The data fork over POSIX: a fork reference is a file descriptor (never 0, which stands for
// no fork), opened close-on-exec. Exclusive access is an flock taken without waiting: a
// read-write open takes it exclusive and a read-only one shared, so a file held for writing
// can be opened by nobody else and a file being read cannot be taken for writing. The
// fork flush is fsync.
#include "foundation/files/datafile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <exception>

#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

// Opens, locks, measures, positions, reads and writes a file through one descriptor kept in fork.
// Open retries OpenNoWait while the file is held elsewhere; once it succeeds, the other methods
// work on the descriptor until Close sets fork back to 0. ReadBytes and WriteBytes move the file's
// mark and carry the whole-file methods, whereas ReadAt leaves the mark alone. System errors are
// turned into OSErr codes, with WriteError handling those of changes to the file. Apart from
// GetLength, which can ask the catalog, the operations on the fork need it open.
constexpr int kOpenAttempts = 7;
constexpr uint32_t kOpenRetryMilliseconds = 250;

OSErr ErrorOf(int error) {
  return platform::OSErrFromErrno(error);
}

// An open file on a fork number other than 0, which means no fork.
int AwayFromZero(int fd) {
  if (fd != 0) return fd;
  // The lowest free descriptor from 1 up. The duplicate does not inherit close-on-exec, so the
  // command sets it anew.
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
  int error = errno;
  close(fd);
  // close may change errno, and the caller reports the error of the duplication when moved is -1.
  errno = error;
  return moved;
}

// Takes the file's lock without waiting; permErr when another opener holds it. A file
// system that keeps no locks opens the file unlocked rather than not at all.
OSErr Lock(int fd, bool exclusive) {
  int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int result;
  do result = flock(fd, operation);
  while (result != 0 && errno == EINTR);
  if (result == 0) return noErr;
  // The lock belongs to the open file, not to the process, so a second CDataFile in this program
  // is refused as well. Open takes permErr as the sign to try again.
  if (errno == EWOULDBLOCK) return permErr;
  if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return noErr;
  return ErrorOf(errno);
}

// The 32-bit form of a length or mark: one beyond 32 bits is an error, never cut short.
OSErr Narrowed(OSErr error, int64_t wide, uint32_t* narrow) {
  // 4294967295 still fits; 4294967296 gives fsDataTooBigErr and a result of 0.
  if (error == noErr && wide > int64_t(UINT32_MAX)) error = fsDataTooBigErr;
  *narrow = error == noErr ? uint32_t(wide) : 0;
  return error;
}

}  // namespace

CDataFile::~CDataFile() {
  // A file ended without Dispose still gives back its descriptor.
  if (fork != 0) close(fork);
}

CObject* CDataFile::Copy() {
  auto* copy = static_cast<CDataFile*>(CFile::Copy());
  // The copy starts closed. With the same descriptor in both objects, ending one would close the
  // file under the other, and the second close could hit an unrelated file that had been given the
  // number since.
  copy->fork = 0;
  return copy;
}

void CDataFile::IDataFile() {
  IFile();
  fork = 0;
}

// --- Opening and closing ---

OSErr CDataFile::Open(int8_t permission) {
  OSErr error = noErr;
  for (int attempt = 1;; ++attempt) {
    error = OpenNoWait(permission);
    // Other errors are final at once, since waiting would not cure them.
    if (error != permErr) break;
    Str255 name;
    GetRealName(name);
    ConsoleOutput("[ERROR] Permissions error - the file %#s appears to be locked by another program "
                  "or you don't have file access rights. ",
                  name);
    // Leaves before the sleep, so seven attempts have six pauses: a file that stays locked holds
    // the caller for about 1.5 seconds.
    if (attempt == kOpenAttempts) break;
    SleepMilliseconds(kOpenRetryMilliseconds);
  }
  // Callers see a missing volume as a missing file.
  return error == nsvErr ? OSErr(fnfErr) : error;
}

OSErr CDataFile::OpenNoWait(int8_t permission, bool lock) {
  // A second open would overwrite the descriptor, leaving the first one open with its lock.
  if (fork != 0) return opWrErr;
  std::string path = DiskPath();
  if (path.empty()) return fnfErr;
  bool readOnly = permission == fsRdPerm;
  // Not blocking, so that a pipe named by the path cannot stall the open.
  int flags = (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd;
  do fd = open(path.c_str(), flags);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) fd = AwayFromZero(fd);
  if (fd < 0) return ErrorOf(errno);

  struct stat info;
  OSErr error = noErr;
  // Checks the opened descriptor rather than the path, so the file tested is the one that will be
  // used. Only a regular file passes, and it is then put back into blocking mode.
  if (fstat(fd, &info) != 0)
    error = ErrorOf(errno);
  else if (!S_ISREG(info.st_mode))
    error = notAFileErr;
  else if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    error = ErrorOf(errno);
  // A writer takes the lock exclusive, a reader shared, so several readers can have the file open
  // together.
  if (error == noErr && lock) error = Lock(fd, !readOnly);
  if (error != noErr) {
    close(fd);
    return error;
  }
  // Set only after every check has passed; a failed open leaves the object closed and ready for
  // another try.
  fork = fd;
  return noErr;
}

OSErr CDataFile::Close() {
  if (fork == 0) return fnOpnErr;
  // An interrupted close counts as done, because Linux has released the descriptor by then.
  OSErr error = close(fork) == 0 || errno == EINTR ? OSErr(noErr) : ErrorOf(errno);
  // Cleared even after an error: the number may already belong to another file, so it must not be
  // closed again.
  fork = 0;
  if (error != noErr) syslog(LOG_ALERT, "error %d closing file", error);
  return error;
}

OSErr CDataFile::FlushFork() {
  if (fork == 0) return fnOpnErr;
  // Waits until the system has handed the file's data to the device, so calling it after each
  // small write is slow.
  return fsync(fork) == 0 ? OSErr(noErr) : WriteError(errno);
}

tDate CDataFile::GetModTime() const {
  return fileSpec.GetModTime();
}

// --- Lengths and marks ---

OSErr CDataFile::GetLength(int64_t* length) {
  if (length == nullptr) return paramErr;
  *length = 0;
  // A closed file is measured by its path through the catalog, so the length can be asked without
  // opening it.
  if (fork == 0) {
    std::string path = DiskPath();
    if (path.empty()) return fnfErr;
    platform::CatalogEntry entry;
    if (OSErr error = platform::GetCatalogEntry(path, entry)) return error;
    *length = int64_t(entry.dataSize);
    return noErr;
  }
  struct stat info;
  if (fstat(fork, &info) != 0) {
    OSErr error = ErrorOf(errno);
    ConsoleOutput("[ERROR] error getting file length (%d) for %s", error, GetNativePathString().c_str());
    return error;
  }
  *length = int64_t(info.st_size);
  return noErr;
}

OSErr CDataFile::GetLength(uint32_t* length) {
  if (length == nullptr) return paramErr;
  int64_t full = 0;
  OSErr error = GetLength(&full);
  // On any error the caller's length is set to 0, not left as it was.
  error = Narrowed(error, full, length);
  if (error == fsDataTooBigErr)
    ConsoleOutput("[ERROR] error getting file length (%d) for %s", error, GetNativePathString().c_str());
  return error;
}

OSErr CDataFile::SetLength(uint32_t length) {
  if (fork == 0) return fnOpnErr;
  struct stat info;
  if (fstat(fork, &info) != 0) return ErrorOf(errno);
  off_t old = info.st_size;
  // Only growth claims blocks: from 100 to 250 bytes, the 150 from offset 100 are allocated and
  // the length becomes 250. Shrinking goes straight to ftruncate. Neither moves the mark, which
  // may end up beyond the new end.
  if (off_t(length) > old) {
    // Claim the blocks now, so that a full disk shows here rather than at a later write.
    if (fallocate(fork, 0, old, off_t(length) - old) == 0) return noErr;
    if (errno == ENOSPC || errno == EDQUOT) {
      if (ftruncate(fork, old) != 0) {}  // give back what was claimed
      return dskFulErr;
    }
    // A file system without fallocate falls through to ftruncate, which sets the length without
    // claiming space; a full disk then shows only at a later write.
    if (errno != EOPNOTSUPP) return WriteError(errno);
  }
  return ftruncate(fork, off_t(length)) == 0 ? OSErr(noErr) : WriteError(errno);
}

OSErr CDataFile::Preallocate(uint32_t bytes) {
  if (fork == 0) return fnOpnErr;
  uint32_t obtained = 0;
  OSErr error = noErr;
  if (bytes > 0) {
    // Counts from the start of the file, not from its end, and keeps the length: 1000 asked for a
    // file of 300 bytes reserves the first 1000 and the length stays 300.
    if (fallocate(fork, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes)) == 0)
      obtained = bytes;
    else if (errno != EOPNOTSUPP)  // a file system without reservations takes space as written
      error = WriteError(errno);
  }
  ConsoleOutput("prealloced %u (%d)", obtained, error);
  return error;
}

OSErr CDataFile::SetMark(int64_t position, int16_t mode) {
  // A negative offset from the start is treated as an error of the program and ends it, even when
  // no fork is open.
  if (mode == fsFromStart && position < 0) QS_FAIL("negative seek");
  if (fork == 0) return fnOpnErr;
  int whence;
  switch (mode) {
    // The position is ignored in this mode.
    case fsAtMark: return noErr;
    case fsFromStart: whence = SEEK_SET; break;
    case fsFromLEOF: whence = SEEK_END; break;
    case fsFromMark: whence = SEEK_CUR; break;
    default: return paramErr;
  }
  // Offsets from the end or the mark may be negative: -10 from the end of 100 bytes gives 90. A
  // mark beyond the end is accepted, and a write there leaves a gap that reads as zeros.
  if (lseek(fork, off_t(position), whence) >= 0) return noErr;
  return errno == EINVAL ? OSErr(posErr) : ErrorOf(errno);
}

OSErr CDataFile::GetMark(int64_t* position) {
  if (position == nullptr) return paramErr;
  *position = 0;
  if (fork == 0) return fnOpnErr;
  off_t mark = lseek(fork, 0, SEEK_CUR);
  if (mark < 0) return ErrorOf(errno);
  *position = int64_t(mark);
  return noErr;
}

OSErr CDataFile::GetMark(uint32_t* position) {
  if (position == nullptr) return paramErr;
  int64_t full = 0;
  OSErr error = GetMark(&full);
  return Narrowed(error, full, position);
}

// --- Reading and writing ---

OSErr CDataFile::WriteError(int error) const {
  // Writing through a read-only descriptor gives EBADF, and resizing through one EINVAL. Since
  // both have other causes too, the descriptor's access mode is looked up before wrPermErr is
  // reported.
  if (error == EBADF || error == EINVAL) {
    int flags = fcntl(fork, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) return wrPermErr;
  }
  return platform::OSErrFromErrno(error, true);
}

OSErr CDataFile::ReadBytes(void* buffer, size_t count) {
  if (fork == 0) return fnOpnErr;
  if (count == 0) return noErr;
  if (buffer == nullptr) return paramErr;
  auto* next = static_cast<char*>(buffer);
  // read may deliver less than asked, so it is repeated until the count is met. With 60 bytes left
  // and 100 wanted, the 60 are in the buffer, the mark is at the end and the result is eofErr.
  while (count > 0) {
    ssize_t n = read(fork, next, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrorOf(errno);
    if (n == 0) return eofErr;
    next += n;
    count -= size_t(n);
  }
  return noErr;
}

OSErr CDataFile::ReadAt(int64_t position, void* buffer, uint32_t count) {
  if (position < 0) QS_FAIL("negative read position");
  if (fork == 0) return fnOpnErr;
  if (count == 0) return noErr;
  if (buffer == nullptr) return paramErr;
  auto* next = static_cast<char*>(buffer);
  while (count > 0) {
    // pread takes its own position, which is why the loop advances position along with the buffer.
    ssize_t n = pread(fork, next, count, off_t(position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrorOf(errno);
    if (n == 0) return eofErr;
    next += n;
    position += n;
    count -= uint32_t(n);
  }
  return noErr;
}

OSErr CDataFile::WriteBytes(const void* bytes, size_t count) {
  if (fork == 0) return fnOpnErr;
  if (count == 0) return noErr;
  if (bytes == nullptr) return paramErr;
  auto* next = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t n = write(fork, next, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return WriteError(errno);
    // A write that takes nothing would otherwise repeat forever. After any error here, the bytes
    // already written stay in the file and the mark stands behind them.
    if (n == 0) return ioErr;
    next += n;
    count -= size_t(n);
  }
  return noErr;
}

OSErr CDataFile::ReadSome(void* buffer, uint32_t count) {
  // All or an error, despite the name: a short read comes back as eofErr, not as a smaller count.
  return ReadBytes(buffer, count);
}

OSErr CDataFile::WriteSome(const void* bytes, uint32_t count) {
  return WriteBytes(bytes, count);
}

OSErr CDataFile::ReadAll(Handle* data) {
  if (data == nullptr) return paramErr;
  if (fork == 0) return fnOpnErr;
  int64_t length = 0;
  if (OSErr error = GetLength(&length)) return error;
  if (length > int64_t(LONG_MAX)) return memFullErr;
  // A null handle is created here and belongs to the caller on success; a given one is resized and
  // reused.
  bool made = *data == nullptr;
  if (made) {
    *data = NewHandle(Size(length));
    if (*data == nullptr) return memFullErr;
  } else {
    SetHandleSize(*data, Size(length));
    if (MemError() != noErr) return memFullErr;
  }
  OSErr error = SetMark(0, fsFromStart);
  if (error == noErr) error = ReadBytes(**data, size_t(length));
  // Only a handle made here is disposed of. The caller's own survives a failed read, but with its
  // new size and perhaps part of the data.
  if (error != noErr && made) {
    DisposeHandle(*data);
    *data = nullptr;
  }
  return error;
}

OSErr CDataFile::ReadAll(std::string& text) {
  if (fork == 0) return fnOpnErr;
  int64_t length = 0;
  if (OSErr error = GetLength(&length)) return error;
  // Read into a local string, so that text keeps its old value if anything fails.
  std::string bytes;
  try {
    bytes.resize(size_t(length));
  } catch (const std::exception&) {  // bad_alloc or length_error
    return memFullErr;
  }
  OSErr error = SetMark(0, fsFromStart);
  if (error == noErr) error = ReadBytes(bytes.data(), bytes.size());
  if (error != noErr) return error;
  // The text ends at the first zero byte: "ab", a zero and "cd" give "ab". The whole file is read
  // all the same, and the mark is left at its end.
  size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  text = std::move(bytes);
  return noErr;
}

OSErr CDataFile::WriteAll(Handle data) {
  if (data == nullptr) return nilHandleErr;
  if (fork == 0) return fnOpnErr;
  Size size = GetHandleSize(data);
  OSErr error = SetMark(0, fsFromStart);
  if (error == noErr) error = WriteBytes(*data, size_t(size));
  // Cuts off what remains of a longer old file: 40 bytes written over 100 leave 40. As this
  // follows the writing, a failed write keeps the old tail.
  if (error == noErr && ftruncate(fork, off_t(size)) != 0) error = WriteError(errno);
  return error;
}

OSErr CDataFile::WriteAll(const std::string& text) {
  // Begins at the present mark and does not cut the file, unlike the handle form.
  return WriteBytes(text.data(), text.size());
}
