// The program's posting hooks: the helper scripts are not built yet, so there is no veto
// and no PostedTransactions event. The document's audit log, its window (command 1017),
// the version check at open, the reminder messages, the recurring transactions and the
// period window (command 12501) with its new-period dialog are bound here too.
#include "posting/codes/updateledgers.h"
#include "posting/corrections/cancel.h"
#include "posting/corrections/correctioncommands.h"
#include "posting/checks/doclog.h"
#include "posting/checks/loglist.h"
#include "posting/periods/periodwindow.h"
#include "posting/engine/posting.h"
#include "posting/reminders/recurring.h"
#include "posting/corrections/refundform.h"
#include "posting/checks/versioncheck.h"

void InstallPostingHooks() {
  gPostingHooks = PostingHooks();
  InstallDocumentLogHooks();
  InstallVersionCheckHooks();
  InstallLogWindow();
  InstallRecurrenceHooks();
  InstallPeriodWindow();
  InstallCancelDialog();
  InstallRefundCommands();
  InstallCorrectionCommands();
  InstallCodeChangeHooks();
  InstallSearchPosting();
}
