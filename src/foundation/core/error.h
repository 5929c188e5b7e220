// Turning operating-system error codes into what the user sees: CError shows an alert
// for an error the user can act on, or ends the program for one nobody can recover from.
// Beside it the small checks that stop the program when a resource or an allocation is
// missing, the text of an error code, the running system's version, and PinInRect.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/objects.h"
#include "platform/mactypes.h"

struct LongRect;
struct LongPoint;

// One instance is made at start-up; the operations need none.
class CError : public CObject {
 public:
  // True for 0; otherwise shows the error's alert and answers false.
  static bool CheckOSError(OSErr error);
  // Shows the error's alert, runs the application's exit steps and ends the process with
  // a failure status.
  [[noreturn]] static void SevereMacError(OSErr error);
};

// The application's exit steps, run by SevereMacError before the process ends; none
// until the application sets them.
extern void (*gSevereErrorExitHook)();

// Ends the process for SevereMacError; must not return (it may throw). Null restores the
// default, exit with the given status.
using ExitToShellHandler = void (*)(int status);
ExitToShellHandler SetExitToShellHandler(ExitToShellHandler handler);

void CheckResource(const void* resource);      // null: SevereMacError(-192)
void CheckAllocation(const void* allocation);  // null: SevereMacError with MemError()

// "%d, %s" with the code and its message when the table knows the code, else "%d".
void GetErrorString(OSErr error, StringPtr text);

// The running system's version, filled by InspectSystem at start-up.
struct SystemVersion {
  int32_t major;
  int32_t minor;
  int32_t patch;
};
extern SystemVersion gSystem;
void InspectSystem();
// "6.1.0-18-amd64" gives 6, 1, 0; missing or unreadable numbers are 0.
SystemVersion ParseSystemVersion(const char* release);
bool CheckOSVersionGreaterThanOrEqualTo(int16_t major, int16_t minor);
// The distribution's version as os-release gives it (VERSION_ID, else VERSION, else the
// kernel release); `osReleasePath` is for tests.
std::string GetOSVersionStr(const char* osReleasePath = "/etc/os-release");
// The machine's architecture as update servers and the system report name it: "x86_64",
// "arm64" (uname's aarch64), else uname's own word.
std::string GetArchitectureStr();

// Moves the point into the rectangle, edges included; right and bottom win when the
// rectangle is inverted.
void PinInRect(const LongRect& rect, LongPoint& point);
