// The program's posting hooks: the helper scripts are not built yet, so there is no veto
// and no PostedTransactions event. The document's audit log, its window (command 1017),
// the version check at open, the reminder messages and the recurring transactions are
// bound here too.
#include "posting/doclog.h"
#include "posting/loglist.h"
#include "posting/posting.h"
#include "posting/recurring.h"
#include "posting/versioncheck.h"

void InstallPostingHooks() {
  gPostingHooks = PostingHooks();
  InstallDocumentLogHooks();
  InstallVersionCheckHooks();
  InstallLogWindow();
  InstallRecurrenceHooks();
}
