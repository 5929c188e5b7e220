// Handing files to other programs: starting a program with arguments, opening a file in
// the application the desktop chose for it, showing a file in the file manager, moving a
// file to the Trash and starting another copy of this program on a document. Programs
// start from an argument vector, never through a shell, and inherit none of our files;
// a file handed to the desktop is never a program, a script or a desktop entry.
#pragma once

#include <string>
#include <vector>

#include "platform/mactypes.h"

class CFileSpec;

// The desktop's side of the file operations. GIO's by default; tests put recorders here.
struct FileLaunchHooks {
  // Opens the file (or folder) in the desktop's default application for it.
  bool (*openWithDefault)(const std::string& path, std::string* error) = nullptr;
  // Asks the file manager to show the item selected in its folder.
  bool (*showInFileManager)(const std::string& path, std::string* error) = nullptr;
  bool (*trash)(const std::string& path, std::string* error) = nullptr;
  // Opens the file in the desktop's default application for the first of the content
  // types that has one; false, with the reason, when none has.
  bool (*openWithApplicationForTypes)(const std::vector<std::string>& types, const std::string& path,
                                      std::string* error) = nullptr;
};
extern FileLaunchHooks gFileLaunchHooks;
// GIO's operations, which the program starts with.
FileLaunchHooks GioFileLaunchHooks();

// FinderLaunch's answer for a file that is a program, a script or a desktop entry.
inline constexpr OSErr kLaunchRefusedErr = -5000;

// The argument vector of a launch: the program, the argument when not empty, then the
// document's path when there is one.
std::vector<std::string> LaunchArguments(const std::string& program, const std::string& document,
                                         const std::string& argument);
// Why the file must not be handed to the desktop ("a program", "a script", "a desktop
// entry"), or empty when it may.
std::string RefusalToOpen(const std::string& path);

// Starts the program with the argument (when not empty) and the document (may be null).
// A failure is logged as "Launch Error: …".
bool LaunchApp(CFileSpec* application, CFileSpec* document, const char* argument);
// Opens the file in the desktop's application for it: fnfErr for a missing file,
// kLaunchRefusedErr for one that would run, 1 when the desktop did not take it.
OSErr FinderLaunch(CFileSpec* file);
// Shows the file in the file manager, or opens its folder when none answers.
OSErr FinderReveal(CFileSpec* file);
// Opens the log file and disposes of the specification.
void OpenLogFile(CFileSpec* file);
// Moves the file to the Trash; the outcome is only logged.
OSErr MoveToTrash(CFileSpec* file);
// Starts another copy of this program on the document, its output discarded.
bool LaunchCopy(const char* documentPath);

// What LaunchCopy starts; the running program's own file by default.
extern std::string gProgramPathForCopies;
// Starts an argument vector; the launch road of LaunchApp and LaunchCopy.
bool SpawnDetached(const std::vector<std::string>& words, bool discardOutput);
