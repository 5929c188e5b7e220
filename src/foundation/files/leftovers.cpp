// Removal of the files killed instances left behind. An owner is alive while it holds the
// file's lock (an open working copy is locked) or while the process named in the file's
// name runs and was already running when the file was last written; a process id given
// again to a later process does not keep the file. A file in doubt is kept.
#include "foundation/files/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>

#include "foundation/core/log.h"

namespace {

constexpr std::string_view kWorkingCopySuffix = ".temp";
constexpr int kStampDigits = 8;
constexpr time_t kUnownedAge = 3600;  // seconds
// A process start time is rounded to the clock tick and a file time to the file system's grain.
constexpr time_t kClockSlack = 2;

// A process id from its decimal digits, all of them; 0 when they are not one.
pid_t ParsePid(std::string_view digits) {
  if (digits.empty() || digits.size() > 10 || digits[0] == '0') return 0;
  long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value <= 0 ||
      value > INT32_MAX)
    return 0;
  return pid_t(value);
}

bool AllOf(std::string_view text, bool (*test)(char)) {
  for (char c : text)
    if (!test(c)) return false;
  return true;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f');
}

// ".<name>.<pid>.<8 hex digits><counter>.temp"
pid_t WorkingCopyOwner(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(kWorkingCopySuffix)) return 0;
  name.remove_suffix(kWorkingCopySuffix.size());
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return 0;
  std::string_view stamp = name.substr(dot + 1);
  if (stamp.size() <= size_t(kStampDigits) || !AllOf(stamp.substr(0, kStampDigits), IsHexDigit) ||
      !AllOf(stamp.substr(kStampDigits), IsDigit))
    return 0;
  name = name.substr(0, dot);
  dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return 0;  // the leading dot is not the name's end
  return ParsePid(name.substr(dot + 1));
}

// "<prefix><pid>.<6 characters>", or the older "<prefix><6 characters>" that names no owner.
pid_t PrefixedOwner(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return 0;
  name.remove_prefix(prefix.size());
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return -1;
  pid_t pid = ParsePid(name.substr(0, dot));
  return pid > 0 ? pid : -1;
}

// The second the system started, from /proc/stat's "btime" line.
std::optional<time_t> BootTime() {
  std::ifstream in("/proc/stat");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("btime ")) continue;
    long long value = 0;
    auto [end, error] = std::from_chars(line.data() + 6, line.data() + line.size(), value);
    if (error == std::errc() && value > 0) return time_t(value);
  }
  return std::nullopt;
}

enum class Process { kNone, kRunning, kUnknownStart };

// Whether pid names a running process (a zombie has ended), and when it started.
Process ProcessState(pid_t pid, time_t& started) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!in || !std::getline(in, text)) {
    // Without /proc the process can only be asked whether it is there.
    if (kill(pid, 0) == 0 || errno == EPERM) return Process::kUnknownStart;
    return Process::kNone;
  }
  // "pid (command) state ..." where the command may hold spaces and parentheses.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return Process::kUnknownStart;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // The state is field 3 and the start time, in clock ticks after the boot, field 22.
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 3 && (field == "Z" || field == "X" || field == "x")) return Process::kNone;
    if (number != 22) continue;
    unsigned long long ticks = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), ticks);
    std::optional<time_t> boot = BootTime();
    long perSecond = sysconf(_SC_CLK_TCK);
    if (error != std::errc() || !boot || perSecond <= 0) return Process::kUnknownStart;
    started = *boot + time_t(ticks / (unsigned long long)perSecond);
    return Process::kRunning;
  }
  return Process::kUnknownStart;
}

// Whether some open file holds a lock on the file; true when that cannot be found out.
bool SomeoneHolds(int folder, const char* name) {
  int fd = openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return true;
  int result;
  do result = flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  // A file system that keeps no locks leaves the decision to the owner's process.
  bool held = result != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL;
  close(fd);
  return held;
}

}  // namespace

std::string OwnedTempTemplate(const std::string& folder, std::string_view prefix) {
  return folder + "/" + std::string(prefix) + std::to_string(getpid()) + ".XXXXXX";
}

pid_t LeftoverOwner(std::string_view name) {
  if (pid_t owner = PrefixedOwner(name, kFolderProbePrefix)) return owner;
  if (pid_t owner = PrefixedOwner(name, kNewDocumentPrefix)) return owner;
  return WorkingCopyOwner(name);
}

namespace {

// Whether the owner of the file named name in the open folder is gone; see LeftoverOwnerIsGone.
bool OwnerIsGoneAt(int folder, const char* name, pid_t owner) {
  struct stat info;
  if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != geteuid())
    return false;
  if (owner > 0) {
    time_t started = 0;
    switch (ProcessState(owner, started)) {
      case Process::kNone:
        break;
      case Process::kUnknownStart:
        return false;
      case Process::kRunning:
        if (started <= info.st_mtime + kClockSlack) return false;
        break;
    }
  } else if (time(nullptr) - info.st_mtime < kUnownedAge) {
    return false;
  }
  return !SomeoneHolds(folder, name);
}

}  // namespace

bool LeftoverOwnerIsGone(const std::string& path, pid_t owner) {
  return OwnerIsGoneAt(AT_FDCWD, path.c_str(), owner);
}

int RemoveLeftoversIn(const std::string& folder) {
  // The folder itself, never a link to one elsewhere.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    close(fd);
    return 0;
  }
  int removed = 0;
  while (dirent* entry = readdir(listing)) {
    pid_t owner = LeftoverOwner(entry->d_name);
    if (owner == 0 || owner == getpid() || !OwnerIsGoneAt(fd, entry->d_name, owner)) continue;
    if (unlinkat(fd, entry->d_name, 0) == 0) {
      ++removed;
      ConsoleOutput("removed the leftover of an ended instance: %s/%s", folder.c_str(),
                    entry->d_name);
    }
  }
  closedir(listing);
  return removed;
}

int RemoveLeftoversAround(const std::string& documentPath) {
  size_t slash = documentPath.rfind('/');
  if (slash == std::string::npos) return 0;
  std::string folder = slash == 0 ? std::string("/") : documentPath.substr(0, slash);
  std::string base = folder == "/" ? std::string() : folder;
  return RemoveLeftoversIn(folder) + RemoveLeftoversIn(base + "/" + kTemporaryFolderLeaf);
}
