// The application's records around a run: the globals record with its application data
// and the preference store, opened by InitToolbox and closed by Exit.
#pragma once

#include <cstdint>

// The globals record with the application data's defaults and the document globals
// cleared, then the preference store with the application data read from it.
void OpenApplicationRecords();
// The open document's data file and saved document file closed.
void CloseDocumentFiles();
// The application data written back when they were read at launch, then the preference
// store disposed and the globals cleared.
void CloseApplicationRecords();

// The automatic backup setting of the application data and the last backup's date-time
// (seconds since 1904) of the document globals.
struct AutoBackupSetting {
  bool enabled = false;
  int32_t intervalDays = 0;
  uint32_t lastBackup = 0;
};
AutoBackupSetting ReadAutoBackupSetting();
// Whether the user may only look at the open document.
bool CurrentUserIsReadOnly();
