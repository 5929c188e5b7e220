// The chore contract's defaults.
#include "framework/core/chore.h"

// Default chores do no work, may run at once and are not menu-safe.
void CChore::Perform(int32_t&) {}

bool CChore::SafeToDoNow() {
  mustDefer = 0;
  return true;
}

bool CChore::MenuSafe() {
  return false;
}

void GbgCol::Perform(int32_t&) {}

bool CAutoReleaseChore::deferAutorelease = false;
