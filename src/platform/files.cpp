// The file manager over POSIX calls: stat for catalogue entries, the user.quillstack.*
// extended attributes for file types and creators, openat/unlinkat for removing trees
// without following links, and write-to-a-new-file-then-rename for whole-file writes.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/memory.h"

namespace platform {

namespace {

// Four bytes, the code's first character first.
constexpr const char* kTypeAttribute = "user.quillstack.type";
constexpr const char* kCreatorAttribute = "user.quillstack.creator";

bool IsAbsolute(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

OSErr LastError(bool writing = false) {
  return OSErrFromErrno(errno, writing);
}

bool AttributesUnsupported(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP;
}

OSType ReadCode(const std::string& path, const char* attribute) {
  unsigned char bytes[4];
  if (getxattr(path.c_str(), attribute, bytes, sizeof bytes) != ssize_t(sizeof bytes)) return 0;
  return (OSType(bytes[0]) << 24) | (OSType(bytes[1]) << 16) | (OSType(bytes[2]) << 8) |
         OSType(bytes[3]);
}

void CodeBytes(OSType code, unsigned char (&bytes)[4]) {
  bytes[0] = uint8_t(code >> 24);
  bytes[1] = uint8_t(code >> 16);
  bytes[2] = uint8_t(code >> 8);
  bytes[3] = uint8_t(code);
}

// Stores both codes through a path or, with fd >= 0, an open file.
OSErr WriteCodes(const std::string& path, int fd, OSType type, OSType creator) {
  for (auto [attribute, code] : {std::pair{kTypeAttribute, type}, std::pair{kCreatorAttribute, creator}}) {
    unsigned char bytes[4];
    CodeBytes(code, bytes);
    int result = fd >= 0 ? fsetxattr(fd, attribute, bytes, sizeof bytes, 0)
                         : setxattr(path.c_str(), attribute, bytes, sizeof bytes, 0);
    if (result != 0) return AttributesUnsupported(errno) ? OSErr(noErr) : LastError(true);
  }
  return noErr;
}

std::string LeafOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One name of a folder with the kind readdir tells (DT_UNKNOWN where it does not).
struct ListedName {
  std::string name;
  unsigned char kind = DT_UNKNOWN;
};

// The names in an open folder; the descriptor stays open and unmoved.
OSErr ReadNames(int folder, std::vector<ListedName>& names) {
  int copy = dup(folder);
  if (copy < 0) return LastError();
  DIR* dir = fdopendir(copy);
  if (!dir) {
    OSErr error = LastError();
    close(copy);
    return error;
  }
  rewinddir(dir);
  OSErr error = noErr;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(dir);
    if (!entry) {
      if (errno != 0) error = LastError();
      break;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    names.push_back({name, entry->d_type});
  }
  closedir(dir);
  return error;
}

// Whether the item is a folder, a link to one counting, and whether it is a link; false
// when it is gone since it was listed.
bool DescribeItem(int folder, const ListedName& listed, bool& isFolder, bool& isLink, struct stat* described) {
  struct stat info;
  if (fstatat(folder, listed.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  isLink = S_ISLNK(info.st_mode);
  if (isLink) {
    struct stat target;
    if (fstatat(folder, listed.name.c_str(), &target, 0) == 0) info = target;
  }
  isFolder = S_ISDIR(info.st_mode);
  if (described) *described = info;
  return true;
}

using FailureReport = std::function<void(OSErr, const std::string&)>;

void EmptyFolder(int folder, const std::string& path, const FailureReport& failed) {
  std::vector<ListedName> names;
  if (OSErr error = ReadNames(folder, names)) failed(error, path);
  for (const ListedName& listed : names) {
    const std::string& name = listed.name;
    std::string child = path + "/" + name;
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) failed(LastError(), child);
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      int sub = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) {
        EmptyFolder(sub, child, failed);
        close(sub);
        // A folder left non-empty holds an item already reported.
        if (unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOTEMPTY && errno != EEXIST)
          failed(LastError(), child);
        continue;
      }
      // Replaced by a link or a file since it was looked at: removed below as one.
      if (errno != ELOOP && errno != ENOTDIR) {
        failed(LastError(), child);
        continue;
      }
    }
    if (unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) failed(LastError(), child);
  }
}

// A name for a new invisible file beside the one it will replace; never the name of an
// existing file (opened with O_EXCL).
std::string TemporarySibling(const std::string& folder) {
  uint64_t random = 0;
  if (getrandom(&random, sizeof random, 0) != ssize_t(sizeof random)) {
    static uint64_t counter = 0;
    random = (uint64_t(getpid()) << 32) ^ uint64_t(time(nullptr)) ^ ++counter;
  }
  char leaf[40];
  std::snprintf(leaf, sizeof leaf, ".qs-%016llx.tmp", static_cast<unsigned long long>(random));
  return (folder == "/" ? "" : folder) + "/" + leaf;
}

}  // namespace

bool WriteAll(int fd, const void* bytes, size_t length) {
  const char* next = static_cast<const char*>(bytes);
  while (length > 0) {
    ssize_t n = write(fd, next, length);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    next += n;
    length -= size_t(n);
  }
  return true;
}

OSErr OSErrFromErrno(int error, bool writing) {
  switch (error) {
    case 0: return noErr;
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EEXIST: return dupFNErr;
    // A folder that is not empty cannot be deleted: the file system calls it busy.
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY: return fBsyErr;
    case EACCES:
    case EPERM: return writing ? wrPermErr : permErr;
    case EROFS: return vLckdErr;
    case ENOSPC:
    case EDQUOT: return dskFulErr;
    case ENAMETOOLONG:
    case EILSEQ: return bdNamErr;
    case EMFILE:
    case ENFILE: return tmfoErr;
    case ENOMEM: return memFullErr;
    case EISDIR: return notAFileErr;
    case EXDEV: return diffVolErr;
    case ENODEV:
    case ENXIO: return nsvErr;
    case EINVAL:
    case EBADF: return paramErr;
    default: return ioErr;
  }
}

OSErr GetCatalogEntry(const std::string& path, CatalogEntry& entry) {
  entry = CatalogEntry{};
  if (!IsAbsolute(path)) return paramErr;
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return LastError();
  if (S_ISLNK(info.st_mode)) {
    entry.isLink = true;
    struct stat target;
    if (stat(path.c_str(), &target) == 0) info = target;
  }
  entry.isFolder = S_ISDIR(info.st_mode);
  entry.isRegularFile = S_ISREG(info.st_mode);
  entry.invisible = LeafOf(path).starts_with('.');
  entry.dataSize = S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0;
  entry.modTime = info.st_mtim.tv_sec;
  entry.volume = uint64_t(info.st_dev);
  entry.fileID = uint64_t(info.st_ino);
  entry.fileType = ReadCode(path, kTypeAttribute);
  entry.fileCreator = ReadCode(path, kCreatorAttribute);
  return noErr;
}

OSErr ResolvePath(const std::string& path, std::string& resolved) {
  resolved.clear();
  if (path.empty()) return fnfErr;
  char* absolute = realpath(path.c_str(), nullptr);
  if (!absolute) return LastError();
  resolved = absolute;
  free(absolute);
  return noErr;
}

OSErr ItemExists(const std::string& path) {
  if (!IsAbsolute(path)) return paramErr;
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? OSErr(noErr) : LastError();
}

bool SameItem(const std::string& a, const std::string& b) {
  if (!IsAbsolute(a) || !IsAbsolute(b)) return false;
  struct stat first, second;
  if (lstat(a.c_str(), &first) != 0 || lstat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

OSErr SetTypeAndCreator(const std::string& path, OSType type, OSType creator) {
  if (!IsAbsolute(path)) return paramErr;
  return WriteCodes(path, -1, type, creator);
}

namespace {

// Lists the folder and hands each name kept (invisible ones only when asked) to `take`
// with the open folder, which adds its entry to `entries`.
template <typename Take>
OSErr ForEachListed(const std::string& path, bool includeInvisible, std::vector<FolderEntry>& entries, Take take) {
  if (!IsAbsolute(path)) return paramErr;
  int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return LastError();
  std::vector<ListedName> names;
  OSErr error = ReadNames(folder, names);
  entries.reserve(entries.size() + names.size());
  for (ListedName& listed : names)
    if (includeInvisible || !listed.name.starts_with('.')) take(folder, listed);
  close(folder);
  return error;
}

}  // namespace

OSErr ListFolder(const std::string& path, bool includeInvisible, std::vector<FolderEntry>& entries) {
  const std::string prefix = path.ends_with('/') ? path : path + "/";
  return ForEachListed(path, includeInvisible, entries, [&](int folder, ListedName& listed) {
    FolderEntry entry;
    struct stat info {};
    // A folder has no size or type to tell, so its listed kind is enough.
    if (listed.kind == DT_DIR) {
      entry.isFolder = true;
    } else if (!DescribeItem(folder, listed, entry.isFolder, entry.isLink, &info)) {
      return;  // gone since listed
    }
    if (!entry.isFolder) {
      entry.dataSize = S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0;
      entry.fileType = ReadCode(prefix + listed.name, kTypeAttribute);
      entry.fileCreator = ReadCode(prefix + listed.name, kCreatorAttribute);
    }
    entry.name = std::move(listed.name);
    entries.push_back(std::move(entry));
  });
}

OSErr ListFolderNames(const std::string& path, bool includeInvisible, std::vector<FolderEntry>& entries) {
  return ForEachListed(path, includeInvisible, entries, [&](int folder, ListedName& listed) {
    FolderEntry entry;
    if (listed.kind == DT_LNK || listed.kind == DT_UNKNOWN) {
      if (!DescribeItem(folder, listed, entry.isFolder, entry.isLink, nullptr)) return;
    } else {
      entry.isFolder = listed.kind == DT_DIR;
    }
    entry.name = std::move(listed.name);
    entries.push_back(std::move(entry));
  });
}

OSType StoredFileType(const std::string& path) {
  return IsAbsolute(path) ? ReadCode(path, kTypeAttribute) : 0;
}

OSErr DeleteItem(const std::string& path) {
  if (!IsAbsolute(path)) return paramErr;
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return LastError();
  int result = S_ISDIR(info.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
  return result == 0 ? OSErr(noErr) : LastError(true);
}

OSErr DeleteFolderTree(const std::string& path, const FailureReport& failed) {
  if (!IsAbsolute(path)) return paramErr;
  int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return LastError();
  EmptyFolder(folder, path, failed);
  close(folder);
  rmdir(path.c_str());  // fails only when something inside was reported
  return noErr;
}

OSErr RenameItem(const std::string& from, const std::string& to) {
  if (!IsAbsolute(from) || !IsAbsolute(to)) return paramErr;
  if (OSErr error = ItemExists(from)) return error;
  if (from == to) return noErr;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return noErr;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return LastError(true);
  // A file system without the no-replace rename: test first, then rename.
  if (ItemExists(to) == noErr) return dupFNErr;
  return rename(from.c_str(), to.c_str()) == 0 ? OSErr(noErr) : LastError(true);
}

OSErr MakeFolder(const std::string& path) {
  if (!IsAbsolute(path)) return paramErr;
  return mkdir(path.c_str(), 0777) == 0 ? OSErr(noErr) : LastError(true);
}

OSErr TouchItem(const std::string& path) {
  if (!IsAbsolute(path)) return paramErr;
  return utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0 ? OSErr(noErr) : LastError(true);
}

OSErr ReadWholeFile(const std::string& path, Handle* data, bool* opened) {
  *data = nullptr;
  *opened = false;
  if (!IsAbsolute(path)) return paramErr;
  // Non-blocking, so that a pipe or device named by the path cannot stall the open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return LastError();
  *opened = true;
  struct stat info{};
  bool described = fstat(fd, &info) == 0;
  if (!described || !S_ISREG(info.st_mode)) {
    OSErr error = described ? OSErr(notAFileErr) : LastError();
    close(fd);
    return error;
  }
  // One byte beyond the listed size, so that reaching the end needs no growth.
  Size capacity = Size(info.st_size) + 1;
  Handle h = NewHandle(capacity);
  if (!h) {
    close(fd);
    return memFullErr;
  }
  Size total = 0;
  OSErr error = noErr;
  for (;;) {
    if (total == capacity) {
      capacity += capacity / 2 + 4096;  // the file grew while being read
      SetHandleSize(h, capacity);
      if ((error = MemError()) != noErr) break;
    }
    ssize_t n = read(fd, *h + total, size_t(capacity - total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = LastError();
      break;
    }
    if (n == 0) break;
    total += n;
  }
  close(fd);
  if (error == noErr) {
    SetHandleSize(h, total);
    error = MemError();
  }
  if (error != noErr) {
    DisposeHandle(h);
    return error;
  }
  *data = h;
  return noErr;
}

OSErr WriteWholeFile(const std::string& path, const void* bytes, size_t length, OSType type,
                     OSType creator, unsigned newMode) {
  if (!IsAbsolute(path) || path.ends_with('/')) return paramErr;
  size_t slash = path.rfind('/');
  std::string folder = slash == 0 ? "/" : path.substr(0, slash);

  struct stat old;
  bool replacing = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = TemporarySibling(folder);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(newMode & 0666));
    if (fd < 0 && errno != EEXIST) return LastError(true);
  }
  if (fd < 0) return dupFNErr;

  OSErr error = noErr;
  if (replacing && fchmod(fd, old.st_mode & 07777) != 0) error = LastError(true);
  if (!error && !WriteAll(fd, bytes, length)) error = LastError(true);
  if (!error) error = WriteCodes(temporary, fd, type, creator);
  if (!error && fsync(fd) != 0) error = LastError(true);
  if (close(fd) != 0 && !error) error = LastError(true);
  if (!error && rename(temporary.c_str(), path.c_str()) != 0) error = LastError(true);
  if (error) {
    unlink(temporary.c_str());
    return error;
  }
  // The rename is durable only once the folder is flushed.
  int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return LastError();
  if (fsync(folderFd) != 0 && errno != EINVAL) error = LastError(true);
  close(folderFd);
  return error;
}

}  // namespace platform
