// The application shell's small shared operations: opening an analysis or custom form
// document from a file, the record commands of the Edit menu, the about box and the
// version text, the front window's help keywords, whether a backup is due at close, and
// the parsing of a command text with named parameters.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mactypes.h"

class AssociativeList;
class CDirector;
class CFileSpec;
class CXDataFile;

inline constexpr char kVersionNumber[] = "9.0.1";
inline constexpr char kProcessorName[] = "x86_64";
// The day this program was built, as "Jun 2 2021".
const char* BuildDate();

// The windows these operations end in belong to later parts of the program (analysis
// documents, the forms designer and form groups, the about box), which fill these in.
// Without them nothing opens.
struct ShellHelperHooks {
  // The window already showing the file, or null.
  CDirector* (*windowShowing)(const std::string& path) = nullptr;
  // An analysis window on the file; null when it could not open. Takes the file.
  CDirector* (*openAnalysis)(CXDataFile* file) = nullptr;
  // Whether the form document carries a form-group macro.
  bool (*hasFormGroupMacro)(CXDataFile* file) = nullptr;
  // A form group, or the forms designer, on the file. Each takes the file.
  void (*openFormGroup)(CXDataFile* file) = nullptr;
  void (*openFormDesigner)(CXDataFile* file, OSType type) = nullptr;
  // Brings the about window to the front, or opens it.
  void (*openAbout)() = nullptr;
};
extern ShellHelperHooks gShellHelperHooks;

// The report file types the open-report panel offers.
extern const OSType kReportFileTypes[4];

// Opens a report file of the type; without a file the user chooses one in the reports
// folder.
void OpenReport(OSType type, CFileSpec* file);
// Opens an analysis document (type 'ADF_'); other types open nothing. Takes the file.
// A missing file is error -43. Answers the window, or null.
CDirector* OpenReportDoc(CXDataFile* file);
// Opens a form document as a form group when it carries the macro, otherwise in the forms
// designer. Type 0 takes the file's own type.
void OpenForm(OSType type, CFileSpec* file);

// The record commands of the Edit menu for records of the name (New, Duplicate, Delete,
// Modify or View), the last three in the plural when asked.
void AdjustEditMenu(ConstStringPtr name, bool plural);

void DoAbout();
void GetVersionNumberStr(StringPtr out);
// The pending help search key, or the front form's keywords (its window's title); the
// text is left as it was when there are none.
void GetFrontWindowHelpKeyWords(StringPtr out);

// Whether closing the document should back it up: automatic backups on and the last
// backup plus the interval earlier than six hours from now (seconds since 1904).
bool DoAutoBackup();
bool AutoBackupDue(bool enabled, int32_t intervalDays, uint32_t lastBackup, uint32_t now);

// Splits "word key=/value/ key2="value"" into the word (left in the text) and the
// parameters; "=expression" becomes "evaluate" with "expr". False on a malformed text.
bool ParseCommand(std::string& command, AssociativeList& parameters);

// Memory is the system's here: these do nothing.
void InitMemory(int16_t blocks, int32_t size1, int32_t size2);
void RequestMemory(uint8_t a, uint8_t b);
void MemoryIdle();
void SetFrameWindowTitle();
