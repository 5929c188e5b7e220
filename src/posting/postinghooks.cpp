// The program's posting hooks: the helper scripts are not built yet, so there is no veto
// and no PostedTransactions event. The document's audit log, its window (command 1017),
// the version check at open, the reminder messages, the recurring transactions and the
// period window (command 12501) with its new-period dialog are bound here too.
#include "posting/cancel.h"
#include "posting/doclog.h"
#include "posting/loglist.h"
#include "posting/periodwindow.h"
#include "posting/posting.h"
#include "posting/recurring.h"
#include "posting/refundform.h"
#include "posting/versioncheck.h"

void InstallPostingHooks() {
  gPostingHooks = PostingHooks();
  InstallDocumentLogHooks();
  InstallVersionCheckHooks();
  InstallLogWindow();
  InstallRecurrenceHooks();
  InstallPeriodWindow();
  InstallCancelDialog();
  InstallRefundCommands();
}
