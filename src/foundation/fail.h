// Fatal failure: the end of the road for a broken invariant of the program itself.
// Damaged input is never a reason to call it. Tests replace the handler so that a
// failure becomes an exception they can catch.
#pragma once

#include <string>

#include "foundation/log.h"

[[noreturn]] void Fail(const char* message, const char* function, int line);

// Called by Fail; must not return (it may throw). Null restores the default.
using FailHandler = void (*)(const char* message, const char* function, int line);
FailHandler SetFailHandler(FailHandler handler);

// Logs "[FAIL]  message (function, line)" and fails.
#define QS_FAIL(message)                                                              \
  do {                                                                                \
    std::string qs_fail_func = Shorten_Func_Name(__PRETTY_FUNCTION__);                \
    ConsoleOutput("[FAIL]  %s (%s, %d)", (message), qs_fail_func.c_str(), __LINE__); \
    Fail((message), qs_fail_func.c_str(), __LINE__);                                  \
  } while (0)
