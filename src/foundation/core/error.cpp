// The error table and the checks built on it. The table keeps codes positive: a code is
// looked up by its absolute value, so -43 and 43 share the message.
#include "foundation/core/error.h"

#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "foundation/core/alerts.h"
#include "foundation/core/geometry.h"
#include "foundation/text/pstring.h"
#include "platform/memory.h"

// Turns system error codes into alerts and, where the program cannot continue, into the end of the
// process. Codes go through one table lookup, and a code the table lacks gets a general text or
// just its number. The checks for a missing resource or allocation join the same severe path:
// alert first, then the exit hook, then the exit. The version helpers work on gSystem, which has
// to be filled from uname before a version comparison means anything.
void (*gSevereErrorExitHook)() = nullptr;
// Stays all zero until InspectSystem succeeds, so until then a comparison with any major version
// above 0 answers false.
SystemVersion gSystem = {0, 0, 0};

namespace {

// The messages are literals, so a pointer to one can be handed out and kept without ownership.
struct ErrorRow {
  int16_t code;
  const char* message;
};

// Ended by the row whose code is 0.
const ErrorRow Estr[] = {
    {1, "Unexpected operating system error"},
    {7,
     "The file format does not conform to what was expected.\n\nPerhaps the file extension "
     "has been changed?"},
    {8,
     "Cyclic Redundancy Check (CRC) Error.\nThe data in this file has been corrupted, "
     "possibly due to network or disk faults. You should restore your latest backup."},
    {34, "The disk is full."},
    {36,
     "The disk is faulty. This is very serious: you should contact your computer hardware "
     "supplier."},
    {43, "The file could not be found"},
    {45, "The file is locked."},
    {49, "The file is already open from another application."},
    {54,
     "Permissions error. Either the file is already open in another copy of Quillstack, or "
     "you do not have privileges to open this file."},
    {61, "You do not have write permission for the file."},
    {108, "Insufficient memory"},
    {119, "Couldn't get a temp directory on the volume."},
    {123, "The disk volume does not support Macintosh safe saving. Quillstack cannot use it."},
    {124, "The file is in an obsolete format that is not supported on this architecture."},
    {192, "Tried to get a nonexistent resource"},
    {996, "The Cyclic Redundancy Check indicates that the backup file was damaged. Sorry."},
    {997, "Object too large."},
    {998, "The number of objects is out of range."},
    {1001, "Cannot open file created by newer version of ^4"},
    {1003,
     "This file has been damaged since Quillstack last opened it (length has changed or "
     "contents scrambled). It is no longer readable by Quillstack. Please revert to a "
     "good backup."},
    {4101, "The printer could not be found."},
    {5098, "MAPI is not installed."},
    {5099, "MAPI library is bad. Try reinstaling or updating Outlook Express."},
    {8887, "Could not open default scripting component."},
    {8888, "Could not get path of attachment."},
    {8889, "Could not load attachment script source."},
    {0, nullptr},
};

constexpr OSErr kResourceNotFound = -192;

std::atomic<ExitToShellHandler> exitToShellHandler{nullptr};

// Widens the code before negating it, because -32768 has no positive counterpart in 16 bits. Null
// means the table has no text, which is also the answer for 0, the end mark.
const char* TableMessage(OSErr error) {
  int32_t code = error < 0 ? -int32_t(error) : int32_t(error);
  for (const ErrorRow* row = Estr; row->code != 0; ++row)
    if (row->code == code) return row->message;
  return nullptr;
}

void ShowErrorAlert(const char* title, OSErr error) {
  char text[32];
  std::snprintf(text, sizeof text, "Error code = %d", int(error));
  SimpleAlert(title, text, 0);
}

[[noreturn]] void ExitToShell(int status) {
  // One load serves both the null test and the call, so a handler swapped by another thread in
  // between cannot turn the call into a null one.
  if (ExitToShellHandler handler = exitToShellHandler.load()) handler(status);
  std::exit(status);
}

}  // namespace

bool CError::CheckOSError(OSErr error) {
  if (error == noErr) return true;
  const char* message = TableMessage(error);
  ShowErrorAlert(message ? message : "Operating system error", error);
  return false;
}

// The hook runs after the user has dismissed the alert and before the exit, while the program's
// state still exists.
void CError::SevereMacError(OSErr error) {
  const char* message = TableMessage(error);
  ShowErrorAlert(message ? message : "Unrecoverable OS Error", error);
  if (gSevereErrorExitHook) gSevereErrorExitHook();
  ExitToShell(EXIT_FAILURE);
}

ExitToShellHandler SetExitToShellHandler(ExitToShellHandler handler) {
  return exitToShellHandler.exchange(handler);
}

void CheckResource(const void* resource) {
  if (!resource) CError::SevereMacError(kResourceNotFound);
}

void CheckAllocation(const void* allocation) {
  if (allocation) return;
  // A null result with no error recorded still means the memory was not there.
  OSErr error = MemError();
  CError::SevereMacError(error != noErr ? error : OSErr(memFullErr));
}

void GetErrorString(OSErr error, StringPtr text) {
  char buffer[256];
  if (const char* message = TableMessage(error))
    std::snprintf(buffer, sizeof buffer, "%d, %s", int(error), message);
  else
    std::snprintf(buffer, sizeof buffer, "%d", int(error));
  // A Pascal string's length byte counts to 255 at most, so text must have room for 256 bytes;
  // snprintf has already cut longer messages to fit.
  CopyCtoPstr(buffer, text, 255);
}

SystemVersion ParseSystemVersion(const char* release) {
  int32_t numbers[3] = {0, 0, 0};
  const char* at = release ? release : "";
  for (int32_t& number : numbers) {
    // A part that does not start with a digit ends the parse and leaves the rest 0: "6.x" gives 6,
    // 0, 0.
    if (*at < '0' || *at > '9') break;
    int64_t value = 0;
    // Pinning at INT32_MAX after each digit keeps the 64-bit product from overflowing, however
    // long the run of digits.
    for (; *at >= '0' && *at <= '9'; ++at)
      value = std::min<int64_t>(value * 10 + (*at - '0'), INT32_MAX);
    number = int32_t(value);
    if (*at != '.') break;
    ++at;
  }
  return {numbers[0], numbers[1], numbers[2]};
}

void InspectSystem() {
  struct utsname names;
  if (uname(&names) == 0) gSystem = ParseSystemVersion(names.release);
}

std::string GetOSVersionStr(const char* osReleasePath) {
  // os-release is shell-style KEY=value lines, the value optionally quoted.
  std::string version, fallback;
  if (FILE* file = std::fopen(osReleasePath, "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      const size_t equals = text.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = text.substr(0, equals);
      std::string value = text.substr(equals + 1);
      // The length test keeps a lone quote character from matching itself as both ends, which
      // would make size() - 2 wrap.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      if (key == "VERSION_ID") version = value;
      else if (key == "VERSION") fallback = value;
    }
    std::fclose(file);
  }
  // Choosing after the loop makes VERSION_ID win wherever it stands in the file; an empty
  // VERSION_ID counts as absent.
  if (version.empty()) version = fallback;
  if (version.empty()) {
    struct utsname names;
    if (uname(&names) == 0) version = names.release;
  }
  return version;
}

std::string GetArchitectureStr() {
  struct utsname names;
  if (uname(&names) != 0) return "";
  const std::string machine = names.machine;
  return machine == "aarch64" ? "arm64" : machine;
}

// The minor number matters only when the majors are equal: 6.1 passes for 5.15 but not for 6.2.
// The patch number is ignored.
bool CheckOSVersionGreaterThanOrEqualTo(int16_t major, int16_t minor) {
  return gSystem.major > major || (gSystem.major == major && gSystem.minor >= minor);
}

void PinInRect(const LongRect& rect, LongPoint& point) {
  point.h = std::min(std::max(point.h, rect.left), rect.right);
  point.v = std::min(std::max(point.v, rect.top), rect.bottom);
}
