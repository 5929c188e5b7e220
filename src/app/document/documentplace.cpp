// Checking and holding the place of a document about to be written. An open document's file
// carries its instance's flock from the open to the close; its session journal ("<base>
// <reference>.sess" beside it) carries one too, which covers the moment of a save when the
// document's own lock is let go for the rename. The kernel drops the locks of a process
// that ends, so an unlocked file is nobody's. A document in a Dropbox folder is also held by
// the in-use file another computer left beside it.
#include "app/document/documentplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string_view>

#include "app/document/docfile.h"
#include "app/document/document.h"
#include "app/document/dropbox.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/files/xdatafile.h"

namespace {

constexpr std::string_view kJournalSuffix = ".sess";
constexpr size_t kLongestReference = 8;  // hex digits

// Whether another open file holds a lock on the open file; a file system that keeps no
// locks holds nothing. On success the lock stays taken.
bool LockHeld(int fd) {
  int result;
  do result = flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  return result != 0 && errno == EWOULDBLOCK;
}

// Whether name is a journal of the document named leaf: "<base> <hex>.sess" where the base
// is the leaf or the leaf without its extension(s).
bool IsJournalOf(std::string_view name, std::string_view leaf) {
  if (!name.ends_with(kJournalSuffix)) return false;
  name.remove_suffix(kJournalSuffix.size());
  size_t blank = name.rfind(' ');
  if (blank == std::string_view::npos) return false;
  std::string_view reference = name.substr(blank + 1);
  if (reference.empty() || reference.size() > kLongestReference ||
      reference.find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return false;
  std::string_view base = name.substr(0, blank);
  return !base.empty() && leaf.starts_with(base) && (leaf.size() == base.size() || leaf[base.size()] == '.');
}

// The journal of this instance's own document, which its own lock keeps.
bool IsOwnJournal(const struct stat& file) {
  if (gSession == nullptr || !gSession->IsOpen()) return false;
  struct stat own {};
  return ::stat(gSession->GetNativePathString().c_str(), &own) == 0 && own.st_dev == file.st_dev &&
         own.st_ino == file.st_ino;
}

// The document this instance has open, which its own lock keeps.
bool IsOwnDocument(const struct stat& file) {
  CXDataFile* document = gBackup != nullptr ? gBackup : gDataFile;
  if (document == nullptr) return false;
  struct stat own {};
  return ::stat(document->GetNativePathString().c_str(), &own) == 0 && own.st_dev == file.st_dev &&
         own.st_ino == file.st_ino;
}

// Whether a live journal of the document named leaf lies in the folder.
bool LiveJournalBeside(int folder, const std::string& leaf) {
  int listingFd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listingFd < 0) return false;
  DIR* listing = fdopendir(listingFd);
  if (listing == nullptr) {
    close(listingFd);
    return false;
  }
  bool live = false;
  while (!live) {
    dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    if (!IsJournalOf(entry->d_name, leaf)) continue;
    int fd = openat(folder, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat info {};
    live = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && !IsOwnJournal(info) && LockHeld(fd);
    close(fd);  // a lock taken only to look is let go at once
  }
  closedir(listing);
  return live;
}

}  // namespace

DocumentPlaceClaim::DocumentPlaceClaim(int folder, const std::string& name) {
  char place[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(folder);
  ssize_t length = readlink(link.c_str(), place, sizeof place);
  if (length > 0 && size_t(length) < sizeof place) path_ = std::string(place, size_t(length)) + "/" + name;
  Claim(folder, name);
}

DocumentPlaceClaim::DocumentPlaceClaim(const std::string& path) {
  std::filesystem::path place(path);
  std::string folderPath = place.parent_path().empty() ? std::string(".") : place.parent_path().string();
  int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  name_ = place.filename().string();
  path_ = path;
  if (folder < 0) return;  // nothing can be written there either
  Claim(folder, name_);
  close(folder);
}

DocumentPlaceClaim::~DocumentPlaceClaim() {
  if (fd_ >= 0) close(fd_);
}

void DocumentPlaceClaim::Claim(int folder, const std::string& name) {
  name_ = name;
  int fd = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  struct stat info {};
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd >= 0 && LockHeld(fd)) {
    own_ = IsOwnDocument(info);
    close(fd);
    held_ = true;
    return;
  }
  fd_ = fd;
  held_ = LiveJournalBeside(folder, name);
  std::string user;
  if (!held_ && gDropbox != nullptr && !path_.empty() && gDropbox->HeldByAnotherComputer(path_, user)) {
    held_ = true;
    otherComputer_ = user;
  }
  if (held_ && fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

OSErr DocumentPlaceClaim::Refusal(const char* what) const {
  if (!held_) return noErr;
  std::string where = own_ ? "here" : "in another instance";
  if (!otherComputer_.empty()) where = "on another computer (" + otherComputer_ + ")";
  ConsoleOutput("[ERROR] %s is open %s: %s does not replace it", name_.c_str(), where.c_str(), what);
  SetAlertParams(name_, where);
  SimpleAlert("\"^0\" is open ^1", "Close it first, or choose another name or folder.", 2);
  return kDocumentInUseErr;
}
