// The transactions subsystem's start: its list window, entry window and commands join the
// program.
#include "transactions/transactions.h"

#include "app/shell/changenotify.h"
#include "lists/listwindows.h"
#include "lists/reclist.h"
#include "lists/windows/filelist.h"
#include "posting/corrections/recordchooser.h"
#include "transactions/list/getinfo.h"
#include "transactions/list/transdelete.h"
#include "transactions/list/transpane.h"
#include "transactions/list/translist.h"
#include "transactions/list/transsum.h"
#include "transactions/entry/depositform.h"
#include "transactions/entry/recursetup.h"
#include "transactions/entry/trnform.h"

void InstallTransactions() {
  // The registry answers the change notices and the navigator's verbs for the list.
  RegisterListWindow(CTransList::kCommand, tListWindow::kTransactions,
                     [](int32_t) -> ListWindow* { return OpenTransList(); });
  // The pane's join kind follows the window's tab.
  gTransPaneHooks.currentTab = [](CForm* window) -> int32_t {
    auto* list = dynamic_cast<CTransList*>(window);
    return list ? list->currentCommand : 0;
  };
  InstallGetInfo();
  InstallTransactionDeletion();
  // New, Modify and Duplicate of the list open the entry window.
  InstallTransactionEntry();
  // The entry window's Recurring box and the messages list open the recurrence window.
  InstallRecurrenceWindow();
  InstallDepositForm();
  // The record chooser's Sum totals its highlighted transactions as the list's Sum does.
  gRecordChooserHooks.sumHighlighted = [](CForm* chooser) {
    auto* list = dynamic_cast<CFileList*>(chooser);
    if (list && list->pane && list->pane->list) SumSelectedTrans(list->pane->list, false, 0);
  };
}
