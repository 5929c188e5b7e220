// Showing a log file: handed, as a file address, to the application the desktop chose for
// its kind. Nothing goes through a shell, so no path can be read as a command.
#pragma once

#include <string>

class CFileSpec;

// Opens the file in the desktop's default application for it; a refusal is logged.
void OpenLog(CFileSpec* file);
// The file address the desktop is given for a native path; empty when it has none.
std::string LogFileURI(const std::string& path);
// Opens this run's log (Shift with Preferences).
void OpenCurrentLog();
