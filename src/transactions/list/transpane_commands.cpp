// The transactions list pane's commands: related records by the window's tab, paying or
// receiving one invoice (the pay-invoice request and a New up the chain), the commands
// its menus and contextual menu enable, and exporting its selection as text.
#include <unistd.h>

#include "app/document/sessionstate.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/files/textfile.h"
#include "framework/core/contextmenu.h"
#include "framework/forms/form.h"
#include "framework/views/listbase.h"
#include "lists/related/showrelated.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "foundation/core/waitcursor.h"
#include "transactions/entry/payrequest.h"
#include "transactions/list/transpane.h"
#include "transactions/list/transtabs.h"

// Carries out the list pane's commands on its highlighted rows. Reading a transaction takes two
// steps: FirstHighlighted finds the row and PrepareLine brings it into record, which is then read
// as a CTransaction. Paying or receiving leaves its details in the global request and then sends
// New to the supervisor, so the request must be complete before that call. Menu code enables
// commands through an optional hook.
PayInvoiceRequest gPayInvoiceRequest;

namespace {

// The payment commands send kPaneNew to the supervisor. The others are enabled or listed here but
// have no case in DoCommand, which hands them to CRecordList.
enum : int32_t {
  kPaneNew = 3008,
  kPaneModify = 3009,
  kPanePost = 2009,
  kPaneGetInfo = 3053,
};
constexpr tPrivilege kExportPrivilege = 45;

void EnableCommand(int32_t command) {
  if (gListHooks.enableCommand) gListHooks.enableCommand(command);
}

// Gives 0 when there is no hook or no window; 0 matches no tab in JoinKind.
int32_t CurrentTab(CForm* window) {
  return gTransPaneHooks.currentTab && window ? gTransPaneHooks.currentTab(window) : 0;
}

}  // namespace

// Rows count from 0 and -1 means none. A member at or past rows also gives -1: with 5 rows, member
// 7 is refused.
int32_t CTransListPane::FirstHighlighted() {
  if (highlight == nullptr || highlight->PopCount() == 0) return -1;
  const int32_t row = highlight->NextMember(0);
  return row < rows ? row : -1;
}

int32_t CTransListPane::JoinKind() {
  auto* window = dynamic_cast<CForm*>(form);
  // Outside the transactions list form there is no tab to go by, so the transaction type decides.
  if (window == nullptr || window->formNumber != kTransListForm) return kJoinByTransactionType;
  switch (CurrentTab(window)) {
    case 5900: return 16;
    case 5901: return 12;
    case 5902: return 64;
    case 5903: return 32;
    case 5904: return 2;
    case 5921:
    case 5924:
    case 5930: return kJoinByTransactionType;
    default: return 0;
  }
}

void CTransListPane::DoCommand(int32_t command) {
  switch (command) {
    case kJoin:
      JoinList(this, JoinKind(), nullptr, nullptr);
      return;
    case kPayInvoice:
    case kReceiveForInvoice: {
      const int32_t row = FirstHighlighted();
      if (row < 0 || record == nullptr) return;
      // Must come before the record and the selection's sequence number are read, or they could
      // belong to another row.
      PrepareLine(row);
      auto& invoice = *static_cast<CTransaction*>(record);
      // A held invoice stops here, leaving the request as it was and sending no New.
      if (invoice.RHold()) {
        if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync("Invoice is on hold", 0);
        return;
      }
      PayInvoiceRequest& request = gPayInvoiceRequest;
      request.sequence = Selection()->SequenceNumber();
      invoice.RDebtorCreditor(request.nameCode);
      request.amount = OutstandingAmount(invoice, true, CurrentDate());
      request.type = command == kPayInvoice ? kCP : kCR;
      request.invoiceRow = -1;
      request.active = 1;
      if (supervisor) supervisor->DoCommand(kPaneNew);
      return;
    }
    default:
      CRecordList::DoCommand(command);
  }
}

void CTransListPane::UpdateMenus() {
  if (updatingMenus) return;
  CRecordList::UpdateMenus();
  if (highlight != nullptr && highlight->PopCount() == 1) EnableCommand(kPaneModify);
}

void CTransListPane::AddContextualCommands(CContextMenu* menu) {
  const int32_t highlighted = highlight != nullptr ? highlight->PopCount() : 0;
  // Paying one invoice is offered for a posted invoice still owing.
  if (highlighted == 1 && record != nullptr) {
    const int32_t row = FirstHighlighted();
    if (row >= 0) {
      PrepareLine(row);
      auto& transaction = *static_cast<CTransaction*>(record);
      if (transaction.IsPosted() && !transaction.IsComplete()) {
        // Both payment commands are listed below for a single row, but the type decides which is
        // enabled here: kDI receives, kCI pays.
        if (transaction.RShortType() == kDI) EnableCommand(kReceiveForInvoice);
        if (transaction.RShortType() == kCI) EnableCommand(kPayInvoice);
      }
    }
  }
  auto* window = dynamic_cast<CForm*>(form);
  if (window != nullptr && window->formNumber == kTransListForm) {
    const int32_t tab = CurrentTab(window);
    if (highlighted > 0 && tab != kPostedTab && tab != kPayableTab && tab != kReceivableTab)
      menu->AddCommands({kPanePost});
    if (highlighted == 1) menu->AddCommands({kPaneGetInfo, kReceiveForInvoice, kPayInvoice});
  }
  CRecordList::AddContextualCommands(menu);
}

// On success the caller gets the path of a temporary file left on disk; on failure path is empty.
bool CTransListPane::CanonicalExportSelection(CSelection* chosen, std::string& path) {
  path.clear();
  if (chosen == nullptr || !Allowed(kExportPrivilege) || gTransPaneHooks.exportTransactions == nullptr)
    return false;
  std::string file = CreateTempFile("txt");
  if (file.empty()) return false;
  const bool payments = ModifierKeyIsDown(optionKey);
  const bool commandKey = ModifierKeyIsDown(cmdKey);
  // A failed export may leave a partial file, so it is removed and path stays empty.
  if (!gTransPaneHooks.exportTransactions(chosen, file, payments, commandKey)) {
    ::unlink(file.c_str());
    return false;
  }
  path = file;
  return true;
}
