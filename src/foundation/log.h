// The one reporting channel: ConsoleOutput formats a message, remembers a tagged one
// ("[ERROR] ", "[FAIL] ", "[INFO] ") as the last error and echoes it to the standard
// error. Every layer reports through it.
#pragma once

#include <string>

void ConsoleOutput(const char* format, ...);
std::string GetLastErrorFromLog();
void ClearLastError();

// The text before the first "(" followed by "()": a function signature without its
// parameter list, as the failure lines show it.
std::string Shorten_Func_Name(const char* signature);
