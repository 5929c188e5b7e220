// The transactions subsystem's start: its list window and commands join the program.
#include "transactions/transactions.h"

#include "app/shell/changenotify.h"
#include "lists/listwindows.h"
#include "transactions/translist.h"

void InstallTransactions() {
  // The registry answers the change notices and the navigator's verbs for the list.
  RegisterListWindow(CTransList::kCommand, tListWindow::kTransactions,
                     [](int32_t) -> ListWindow* { return OpenTransList(); });
}
