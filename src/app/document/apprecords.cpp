// Opening and closing the application's records.
#include "app/document/apprecords.h"

#include "app/document/appdata.h"
#include "app/document/apppreferences.h"
#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "app/document/newdocument.h"
#include "app/document/prefs.h"
#include "app/document/sessionstate.h"
#include "foundation/files/xdatafile.h"

namespace {

// The date-time of the last backup: document globals, section 1.
constexpr uint32_t kAppRecordsLastBackupOffset = 36;

}  // namespace

void OpenApplicationRecords() {
  DefaultAppDataSettings(&gGlobals.app);
  ClearGlobals();
  if (!gGlobalPrefs) gGlobalPrefs = new CGlobalPrefs;
  gGlobalPrefs->ReadPrefs();
  if (gAppPrefsHooks.preferencesRead) gAppPrefsHooks.preferencesRead();
}

void CloseDocumentFiles() {
  if (gDataFile) gDataFile->Close();
  if (gBackup) gBackup->Close();
}

void CloseApplicationRecords() {
  if (gGlobalPrefs) {
    if (gGlobalPrefs->BlockRead()) gGlobalPrefs->WritePrefs();
    gGlobalPrefs->Dispose();
    gGlobalPrefs = nullptr;
  }
  // The globals record lives as long as the process; what the document put there goes.
  ClearGlobals();
}

AutoBackupSetting ReadAutoBackupSetting() {
  AutoBackupSetting setting;
  setting.enabled = gGlobals.app.backupAuto;
  setting.intervalDays = gGlobals.app.backupPeriodicity;
  setting.lastBackup = uint32_t(gGlobals.Long(1, kAppRecordsLastBackupOffset));
  return setting;
}

bool CurrentUserIsReadOnly() {
  return UserIsReadOnly();
}
