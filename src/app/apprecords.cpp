// Opening and closing the application's records.
#include "app/apprecords.h"

void OpenApplicationRecords() {}

void CloseApplicationRecords() {}

AutoBackupSetting ReadAutoBackupSetting() {
  return {};
}

bool CurrentUserIsReadOnly() {
  return false;
}
