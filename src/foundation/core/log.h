// The one reporting channel. ConsoleOutput formats a message, remembers a tagged one
// ("[ERROR] ", "[FAIL] ", "[INFO] ") as the last error, appends it as one line to the
// per-run log file and echoes it to the standard error as "%s: %s\r\n". Any thread may
// log; a message logged by the logging code itself never deadlocks.
#pragma once

#include <string>

// "Quillstack_Lumo.log"; older runs keep theirs as "Quillstack_Lumo.<0..8>.log".
extern const unsigned char kLogFileName[];

// Called with the text after "[ERROR] " of every error message; null unless a caller
// (an import collecting its errors) sets it.
using ErrorHook = void (*)(const char* message);
extern ErrorHook gErrorHook;

void ConsoleOutput(const char* format, ...);
std::string GetLastErrorFromLog();
void ClearLastError();

// The date and time text that starts a log line and its echo; empty until the number
// formatter exists to make it.
std::string LogDateText();

// The folder of the log files: $XDG_STATE_HOME/quillstack/Logs, or
// ~/.local/state/quillstack/Logs. Empty when there is no home folder.
std::string LogFolderPath();
// The log file in use; empty before InitLogFile, when messages reach the standard
// error only.
std::string LogFilePath();

// Rotates the older logs, then starts this run's log empty and logs to it from now on.
void InitLogFile();
// Makes `path` the log file and renumbers the older logs beside it (.log -> .0.log,
// .N.log -> .N+1.log up to .8.log); nothing is renamed when `path` does not exist. An
// empty path leaves no log file.
void RotateLogs(const char* path);
// Appends one line "<date> <pid>/<tid>:\t<message>\n" to the log file. The file is
// opened and closed for each line so that everything logged survives a crash.
void LogToFile(const char* message);

// The text before the first "(" followed by "()": a function signature without its
// parameter list, as the failure lines show it.
std::string Shorten_Func_Name(const char* signature);
