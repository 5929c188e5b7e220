// The log channel: formatting, tags and the last error, the error hook, the per-run log
// file with its rotation, and the standard-error echo. One re-entrant lock serialises
// everything, so a message logged by code the log itself calls (the error hook, the
// date text) cannot deadlock; one logged from inside a file write loses its file line
// to the writer's guard rather than recursing.
#include "foundation/core/log.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/core/dates.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"

const unsigned char kLogFileName[] = "\x13Quillstack_Lumo.log";
ErrorHook gErrorHook = nullptr;

namespace {

std::recursive_mutex log_mutex;
std::string lastError;
std::string log_file;      // empty: no log file yet
bool writingLine = false;  // LogToFile's guard against its own nested messages

// The text after a known tag, or null when the message carries none.
const char* TaggedText(const char* message) {
  for (const char* tag : {"[ERROR] ", "[FAIL] ", "[INFO] "}) {
    size_t n = std::strlen(tag);
    if (std::strncmp(message, tag, n) == 0) return message + n;
  }
  return nullptr;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return {};
}

// Makes every missing folder of an absolute path, private to the user.
bool MakeLogFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

namespace {

constexpr long kRepeatsWritten = 9;

// The last line logged and how often it came again at once.
std::string previousLine;
long repeats = 0;

// One line to the log file and to standard error.
void WriteLine(const char* text) {
  if (!log_file.empty()) LogToFile(text);
  std::string dateText = LogDateText();
  std::fprintf(stderr, "%s: %s\n", dateText.c_str(), text);
}

// The count of repeats only counted, once another line comes or the program ends.
void WriteRepeatCount() {
  std::lock_guard<std::recursive_mutex> lock(log_mutex);
  if (repeats > kRepeatsWritten) {
    std::string counted = "(the line above was repeated " + std::to_string(repeats - kRepeatsWritten) + " more times)";
    WriteLine(counted.c_str());
  }
  repeats = 0;
}

}  // namespace

void ConsoleOutput(const char* format, ...) {
  std::lock_guard<std::recursive_mutex> lock(log_mutex);
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  int length = my_vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::vector<char> text(size_t(length > 0 ? length : 0) + 1, '\0');
  if (length > 0) my_vsprintf(text.data(), format, args);
  va_end(args);

  if (const char* tagged = TaggedText(text.data())) {
    lastError = tagged;
    if (gErrorHook && std::strncmp(text.data(), "[ERROR] ", 8) == 0) gErrorHook(tagged);
  }
  // A line repeated at once is written its first few times, then only counted until another
  // line comes: damage met in a loop must not fill the disk with one line.
  if (previousLine == text.data()) {
    if (++repeats <= kRepeatsWritten) WriteLine(text.data());
    static const bool countedAtExit = std::atexit(WriteRepeatCount) == 0;
    (void)countedAtExit;
    return;
  }
  WriteRepeatCount();
  previousLine = text.data();
  WriteLine(text.data());
}

std::string GetLastErrorFromLog() {
  std::lock_guard<std::recursive_mutex> lock(log_mutex);
  return lastError;
}

void ClearLastError() {
  std::lock_guard<std::recursive_mutex> lock(log_mutex);
  lastError.clear();
}

std::string LogDateText() {
  // Formatting may itself log; the nested message goes without a date rather than
  // recursing.
  static thread_local bool formatting = false;
  if (!gFormat || formatting) return {};
  formatting = true;
  Str255 text;
  gFormat->FmtDtoP(-3, CurrentDateTime(0), text);
  formatting = false;
  return PToStd(text);
}

std::string LogFolderPath() {
  // A relative XDG_STATE_HOME is invalid and ignored, as the XDG rules ask.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/quillstack/Logs";
  std::string home = HomeFolder();
  if (home.empty()) return {};
  return home + "/.local/state/quillstack/Logs";
}

std::string LogFilePath() {
  std::lock_guard<std::recursive_mutex> lock(log_mutex);
  return log_file;
}

void InitLogFile() {
  std::lock_guard<std::recursive_mutex> lock(log_mutex);
  std::string folder = LogFolderPath();
  if (folder.empty() || !MakeLogFolders(folder)) {
    log_file.clear();
    ConsoleOutput("cannot make the log folder \"%s\"; logging to the standard error only",
                  folder.c_str());
    return;
  }
  std::string path =
      folder + "/" + std::string(kLogFileName + 1, kLogFileName + 1 + kLogFileName[0]);
  RotateLogs(path.c_str());
  log_file.clear();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    ConsoleOutput("cannot create the log file \"%s\": %s", path.c_str(), std::strerror(errno));
    return;
  }
  close(fd);
  log_file = path;
}

void RotateLogs(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(log_mutex);
  log_file = path ? path : "";
  if (log_file.empty() || !Exists(log_file)) return;

  size_t slash = log_file.rfind('/');
  std::string folder = slash == std::string::npos ? "." : log_file.substr(0, slash);
  std::string name = slash == std::string::npos ? log_file : log_file.substr(slash + 1);
  std::string stem = name;
  if (name.size() >= 5 && name.compare(name.size() - 4, 4, ".log") == 0)
    stem = name.substr(0, name.size() - 4);
  auto numbered = [&](int n) { return folder + "/" + stem + "." + std::to_string(n) + ".log"; };
  auto move = [](const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
      ConsoleOutput("cannot rename \"%s\": %s", from.c_str(), std::strerror(errno));
  };

  // Oldest first, so each rename lands on a name already moved along; .8 is dropped.
  for (int n = 7; n >= 0; --n) {
    std::string from = numbered(n);
    if (Exists(from)) move(from, numbered(n + 1));
  }
  move(log_file, numbered(0));
}

void LogToFile(const char* message) {
  std::lock_guard<std::recursive_mutex> lock(log_mutex);
  if (writingLine || log_file.empty()) return;
  writingLine = true;

  std::string line = LogDateText();
  line += ' ';
  line += std::to_string(getpid());
  line += '/';
  line += std::to_string(gettid());
  line += ":\t";
  line += message ? message : "";
  line += '\n';

  int fd = open(log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    WriteAll(fd, line);
    close(fd);
  } else {
    syslog(LOG_INFO, "failed to open log file");
  }
  writingLine = false;
}

std::string Shorten_Func_Name(const char* signature) {
  if (!signature) return {};
  const char* paren = std::strchr(signature, '(');
  if (!paren) return signature;
  return std::string(signature, paren) + "()";
}
