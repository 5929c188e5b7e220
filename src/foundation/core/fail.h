// Fatal failure: the end of the road for a broken invariant of the program itself or a
// damaged document file. Damaged input is never a reason to call Fail. Both ways out
// end the process with kFailExitStatus, so that a script or service manager running
// the program sees the failure. Tests replace Fail's handler so that a failure becomes
// an exception they can catch.
#pragma once

#include <string>

#include "foundation/core/log.h"

// The exit status of a fatal failure (EX_SOFTWARE: internal software error).
inline constexpr int kFailExitStatus = 70;

// Support mode: a damaged file is reported but the program carries on. Off by default;
// the posting layer turns it on.
extern bool gGodMode;

// Beeps, shows the "Unrecoverable Error" alert, logs the version and the call stack and
// uploads the log (not without a user interface), then ends the process.
[[noreturn]] void Fail(const char* message, const char* function, int line);

// Called by Fail first; must not return (it may throw). Null restores the default.
using FailHandler = void (*)(const char* message, const char* function, int line);
FailHandler SetFailHandler(FailHandler handler);

// Logs and shows a damaged-file error, then ends the process unless gGodMode is on.
void FatalFilesystemAlert(const char* detail);

// Logs the current call stack, one frame a line.
void DumpBacktrace();

// Logs "[FAIL]  message (function, line)" and fails.
#define QS_FAIL(message)                                                             \
  do {                                                                               \
    std::string qs_fail_func = Shorten_Func_Name(__PRETTY_FUNCTION__);               \
    ConsoleOutput("[FAIL]  %s (%s, %d)", (message), qs_fail_func.c_str(), __LINE__); \
    Fail((message), qs_fail_func.c_str(), __LINE__);                                 \
  } while (0)
