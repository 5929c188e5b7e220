// The transactions list's commands: new, duplicate, modify and delete with the type of
// the tab, posting the highlighted transactions, the bank transfer of payments, reorder,
// printing, Get Info and sums, and the menus titled for the tab.
#include <string>
#include <vector>

#include "app/document/sessionstate.h"
#include "app/shell/changenotify.h"
#include "app/shell/commandstrings.h"
#include "app/shell/shellhelpers.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "framework/core/bartender.h"
#include "framework/forms/modal.h"
#include "framework/forms/rform.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "model/ledgers/currency.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "posting/corrections/cancel.h"
#include "posting/corrections/contra.h"
#include "posting/corrections/correctioncommands.h"
#include "posting/engine/posting.h"
#include "posting/corrections/writeoff.h"
#include "schema/schema.h"
#include "transactions/list/duplicateform.h"
#include "transactions/list/getinfo.h"
#include "transactions/list/transdelete.h"
#include "transactions/transhooks.h"
#include "transactions/list/transsum.h"
#include "transactions/list/translist.h"
#include "transactions/list/transtabs.h"

namespace {

// DoCommand has no case for Delete or Duplicate, so both fall to the base class; UpdateMenus dims
// the one and retitles the other.
enum : int32_t { cmdDelete = 3010, cmdDuplicate = 3011, cmdSort = 3012 };
constexpr int16_t kTypeWords = 133;
constexpr tFmtIndex kTransferTotalFormat = 129;

// The record must have been read first. The text passes through a Str255, so it holds at most 255
// characters.
std::string FieldText(CRecord* record, int16_t field) {
  Str255 text;
  record->GetText(field, text);
  return PToStd(text);
}

bool IsTab(int32_t command, std::initializer_list<int32_t> tabs) {
  for (int32_t tab : tabs)
    if (tab == command) return true;
  return false;
}

}  // namespace

// Tells UpdateMenus whether to leave Delete lit. The walk stops at the first deletable row; a
// missing pane or list gives false, and so does a highlight whose rows were all looked at in vain.
bool CTransList::HighlightHoldsDeletable() {
  CRecordList* list = pane ? pane->list : nullptr;
  if (!list) return false;
  // Each menu update reads the rows looked at: past that many, the deletion itself tells
  // the deletable ones from the others.
  constexpr int32_t kMostLooked = 200;
  const CSet& rows = list->Highlight();
  int32_t row = rows.NextMember(0);
  for (int32_t looked = 0; row >= 0 && looked < kMostLooked; row = rows.NextMember(row + 1), ++looked) {
    // PrepareLine comes first because the test reads list->record, which has to hold this row. A
    // record that is not a CTransaction counts as not deletable.
    list->PrepareLine(row);
    if (auto* transaction = dynamic_cast<CTransaction*>(list->record); transaction && transaction->IsDeletable())
      return true;
  }
  // A row still at hand means the limit ended the loop, and the answer is then yes without looking
  // further. With 500 highlighted rows and none deletable in the first 200, row is the 201st and
  // Delete stays lit; with exactly 200 such rows, row is negative and the answer is no.
  return row >= 0;
}

// The caller owns the new selection and has to dispose of it, or pass it to a form that takes it
// over as DuplicateToNames does. An empty highlight still gives a selection, so callers count its
// records rather than test for null.
CSelection* CTransList::HighlightedCopy() {
  auto* copy = CSelection::New(kTransactionFile, "highlighted");
  CopyHighlighted(copy);
  return copy;
}

void CTransList::DoCommand(int32_t command) {
  // Notices are marked by bits in the command number. The sign is tested first because a negative
  // number has its high bits set: -1 would match both masks and pass for a notice.
  const bool notice = command > 0 && (command & (kItemMessage | 0x4000000));
  // Marks where new records will start before the command can make any. Table changes and notices
  // must not move the mark, since they follow a command and would put it past the records just
  // added. A kTableChanged sent from within another command therefore leaves that command's mark
  // in place.
  if (command != kTableChanged && !notice && selection) notedSequence = selection->NextSequenceNumber();
  if (FindTransTab(command)) {
    SwitchTab(command);
    return;
  }
  switch (command) {
    case kExportCommand:
      // The hooks may be null. The command then does nothing, and UpdateMenus does not enable it.
      if (gTransListHooks.exportTransactions) {
        CSelection* copy = HighlightedCopy();
        gTransListHooks.exportTransactions(copy);
        copy->Dispose();
      }
      return;
    case kBankTransferCommand: BankTransfer(); return;
    case kPostCommand: Post(); return;
    case kCancelCommand: Cancel(); return;
    case kContraCommand: Contra(); return;
    case kWriteOffCommand: WriteOff(); return;
    case kPrintInvoicesCommand: PrintInvoices(); return;
    case kReorderCommand: Reorder(); return;
    case kSumCommand: Sum(); return;
    case kGetInfoCommand: GetInfo(); return;
    case kDuplicateToNamesCommand: DuplicateToNames(); return;
    case kDetailsReportCommand:
      if (gNavHooks.printNamedReport) gNavHooks.printNamedReport("Details");
      return;
    case cmdSort:
      CTabbedFileList::DoCommand(command);
      if (pane && pane->list) pane->list->Refresh();
      return;
    case kTableChanged: Refresh(); return;
    default: CTabbedFileList::DoCommand(command);
  }
}

// ---- record commands ----

void CTransList::AddRecord() {
  const uint16_t tabType = newType;
  newType = NewTransTypeFor(tabType, CTransaction::defaultNewType);
  CTransaction::defaultNewType = newType;
  newFromStatus = tabSet != kByType;
  ShowTypePicture();
  CTabbedFileList::AddRecord();
  NotifyFilesChanged({65531, -1});
  newFromStatus = false;
  newType = tabType;
  ShowTypePicture();
}

void CTransList::DuplicateRec() {
  const uint16_t tabType = newType;
  // A tab that mixes types can't tell the type of the duplicate, so it is read from the first
  // highlighted transaction. On a tab with one type, or with nothing highlighted, the tab's type
  // serves.
  if (tabType == kAnyTransType && selection && pane && pane->list && pane->list->Highlight().PopCount() > 0) {
    CSelection* copy = HighlightedCopy();
    copy->FirstRecord();
    auto* record = new CTransaction;
    record->IRecord(copy);
    record->Read();
    CTransaction::defaultNewType = record->RShortType();
    // The record was set up on the copy, so it goes before the copy does.
    record->Dispose();
    copy->Dispose();
  } else {
    CTransaction::defaultNewType = tabType;
  }
  newFromStatus = tabSet != kByType;
  CTabbedFileList::DuplicateRec();
  newFromStatus = false;
  newType = tabType;
  CTransaction::defaultNewType = tabType;
}

void CTransList::ModifyHighlight() {
  CTabbedFileList::ModifyHighlight();
  NotifyFilesChanged({65531, -1});
}

void CTransList::DeleteHighlight(int16_t) {
  if (!selection || !pane || !pane->list) return;
  CSelection* copy = HighlightedCopy();
  // The list is disabled while the deletion runs and enabled again before the result is looked at,
  // so a deletion that did not run can't leave it dead. Without a run there is no notice and no
  // refresh.
  pane->list->Disable();
  const bool ran = DeleteTransactions(copy, tabSet == kByPeriod ? 46 : 1);
  pane->list->Enable();
  copy->Dispose();
  if (!ran) return;
  NotifyFilesChanged({65531, -1});
  DoCommand(kTableChanged);
}

// ---- posting ----

void CTransList::Post() {
  if (!Allowed(kElectivePostingPrivilege, true) || !selection) return;
  CSelection* copy = HighlightedCopy();
  if (copy->RecordsInSelection() == 0) {
    copy->Dispose();
    return;
  }
  // One open transaction stops the posting of the whole highlight, and the check has to come
  // before PostTransactions, which changes the records.
  if (FindAlreadyOpen(copy)) {
    SimpleAlert("Cannot post transactions that are being modified",
                "You have one of more of these transactions open in a window");
    copy->Dispose();
    return;
  }
  PostTransactions(copy, 1, -1);
  copy->Dispose();
  // Posting can change which transactions these tabs show, so they filter again.
  if (IsTab(currentCommand, {kAllTab, kPostedTab, kUnpostedTab})) DoCommand(kFilterChanged);
}

// ---- corrections ----

void CTransList::Cancel() {
  if (!selection) return;
  CSelection* copy = HighlightedCopy();
  // One highlighted transaction is cancelled directly; none or several go to the dialog, which
  // gets the copy as its starting point.
  if (copy->RecordsInSelection() == 1)
    CancelTransaction(copy, nullptr);
  else
    ModalCancel(copy);
  copy->Dispose();
  DoCommand(kTableChanged);
}

void CTransList::Contra() {
  if (!selection) return;
  CSelection* copy = HighlightedCopy();
  // A contra sets two transactions against each other, so exactly two go straight through and any
  // other number opens the dialog. The list refreshes only when a contra was made.
  const bool made = copy->RecordsInSelection() == 2 ? ContraTransactions(copy) : ModalContra(copy);
  copy->Dispose();
  if (made) DoCommand(kTableChanged);
}

void CTransList::WriteOff() {
  if (!selection) return;
  CSelection* copy = HighlightedCopy();
  // Any highlight at all is written off directly; the dialog serves for an empty one.
  const bool done = copy->RecordsInSelection() > 0 ? WriteOffInvoices(copy) : ModalWriteOff(copy);
  copy->Dispose();
  if (done) DoCommand(kTableChanged);
}

// ---- bank transfer ----

void CTransList::BankTransfer() {
  // Reads the highlighted payments in one pass, gathering what CheckTransferPayments needs and the
  // total, and hands over to the hook only if the check refuses nothing.
  if (!selection || !pane || !pane->list) return;
  CSelection* copy = HighlightedCopy();
  auto* record = new CTransaction;
  record->IRecord(copy);
  std::vector<tTransferPayment> payments;
  double total = 0;
  for (copy->FirstRecord(); !copy->EndSelection(); copy->NextRecord()) {
    record->Read();
    payments.push_back({FieldText(record, kTransType), FieldText(record, kTransStatus),
                        FieldText(record, kTransNameCode), FieldText(record, kTransContra)});
    total += record->GetMoney(kTransGross);
  }
  // The refusal is the number of the alert to show. An empty list that is not refused ends without
  // a message, and must end here because payments.front() is read further down.
  if (const int16_t refusal = CheckTransferPayments(payments); refusal || payments.empty()) {
    if (refusal) StdAlert(2, refusal);
    record->Dispose();
    copy->Dispose();
    return;
  }
  const int32_t count = int32_t(payments.size());
  // Payments of 100, 250.50 and 49.50 give a count of 3 and a total of 400.
  SetAlertParams(TransferCountWords(count), TransferVerb(count),
                 FormatCurrency(total, nullptr, kTransferTotalFormat));
  // The loop left the copy past its end and the record on the last payment. Both go back to the
  // first, so that the record matches payments.front().
  copy->FirstRecord();
  record->Read();
  if (gTransListHooks.bankTransfer) gTransListHooks.bankTransfer(record, payments.front().bankAccount, CurrentDate());
  record->Dispose();
  copy->Dispose();
}

// ---- orders ----

void CTransList::Reorder() {
  if (!selection || !gTransListHooks.reorder) return;
  CSelection* copy = HighlightedCopy();
  auto* record = new CTransaction;
  record->IRecord(copy);
  std::vector<std::string> references;
  int32_t sequence = 0;
  for (copy->FirstRecord(); !copy->EndSelection(); copy->NextRecord()) {
    record->Read();
    references.push_back(FieldText(record, kTransOurRef));
    sequence = int32_t(copy->SequenceNumber());
  }
  // The sequence number is passed on for a single order. With three orders the loop leaves the
  // third one's number in sequence, which would stand for the wrong set, so 0 goes instead.
  if (references.size() != 1) sequence = 0;
  record->Dispose();
  gTransListHooks.reorder(copy, JoinOrderReferences(references), sequence);
  copy->Dispose();
  if (pane && pane->list) pane->list->BecomeGopher();
}

void CTransList::PrintInvoices() {
  if (!selection || !gTransListHooks.printInvoices) return;
  CSelection* copy = HighlightedCopy();
  copy->FirstRecord();
  auto* record = new CTransaction;
  record->IRecord(copy);
  record->Read();
  // The first highlighted transaction's type stands for the whole set.
  const uint16_t type = record->RShortType();
  record->Dispose();
  // Works on a copy of the window's selection cut down to the highlight, since Intersect changes
  // the selection it is called on and the window's own has to stay whole.
  auto* ordered = static_cast<CSelection*>(selection->Copy());
  ordered->Intersect(copy);
  ordered->Tabularise();
  if (gTransListHooks.printInvoices(ordered, type) && pane && pane->list) pane->list->Refresh();
  ordered->Dispose();
  copy->Dispose();
}

void CTransList::GetInfo() {
  if (!selection) return;
  CSelection* copy = HighlightedCopy();
  // The window keeps only the transaction's number: the copy stays ours. It reports its
  // closing to nobody, since it may outlive this window.
  if (copy->RecordsInSelection() == 1) (new CGetInfo)->IForm(CGetInfo::kForm, copy, nullptr);
  copy->Dispose();
}

void CTransList::DuplicateToNames() {
  if (!selection || !pane || !pane->list || pane->list->Highlight().PopCount() != 1 || UserIsReadOnly()) return;
  CSelection* copy = HighlightedCopy();
  copy->FirstRecord();
  auto* record = new CTransaction;
  record->IRecord(copy);
  record->Read();
  // The record decides, not the tab, because the command may arrive without the menu having been
  // lit for it.
  const bool invoice = record->RShortType() == kDI;
  record->Dispose();
  if (!invoice) {
    copy->Dispose();
    platform::Beep();
    return;
  }
  // Commands that reach DoCommand while the form is up would move notedSequence, so its value is
  // put back at the end. The number in first is taken before the form can add records, which lets
  // SelectNew pick out the duplicates from there on.
  const uint32_t kept = notedSequence;
  const uint32_t first = selection->NextSequenceNumber();
  // The window owns the copy.
  if (ModalForm(new CDuplicate, CDuplicate::kForm, copy, this)) {
    NotifyFilesChanged({65531, -1});
    SelectNew(first);
  }
  notedSequence = kept;
}

void CTransList::Sum() {
  if (!pane || !pane->list) return;
  // The payable and receivable tabs sum what is still owed. The order tabs pass their own kind of
  // sum, and every other tab passes 0.
  const bool outstanding = IsTab(currentCommand, {kPayableTab, kReceivableTab});
  const int32_t orders = currentCommand == kSalesOrdersTab ? kSalesOrdersSum
                         : currentCommand == kPurchaseOrdersTab ? kPurchaseOrdersSum : 0;
  SumSelectedTrans(pane->list, outstanding, orders);
}

// ---- menus ----

void CTransList::UpdateMenus() {
  CFileList::UpdateMenus();
  if (!gBartender) return;
  const int32_t highlighted = HighlightedCount();
  const bool readOnly = UserIsReadOnly();
  std::string word;
  // The order tabs have no row in the type folder: their word is the general one.
  if (tabSet != kByType || currentCommand < kPaymentsTab || currentCommand > kJournalsTab) {
    Str255 first;
    GetIndStringFromResource(first, kTypeWords, 1);
    // An empty string from the resource would leave menu titles without a noun.
    word = first[0] ? PToStd(first) : "Transaction";
  } else {
    word = TransTypeWord(kByType, newType, currentCommand);
  }
  // The Details report is printed by the navigator's reports: dim without them.
  if (gNavHooks.printNamedReport) gBartender->EnableCmd(kDetailsReportCommand);
  // Every view answers its command, from the command line and scripts too: the order views
  // have no sidebar row to click.
  for (const tTransTab& tab : TransTabs()) gBartender->EnableCmd(tab.command);
  // Posted transactions stay: Delete is dim while the highlight holds nothing to delete.
  if (highlighted > 0 && !HighlightHoldsDeletable()) gBartender->DisableCmd(cmdDelete);
  if (highlighted > 0) {
    if (highlighted == 1) gBartender->EnableCmd(kGetInfoCommand);
    if (highlighted == 1 && currentCommand == kSalesInvoicesTab && !readOnly)
      gBartender->EnableCmd(kDuplicateToNamesCommand);
    gBartender->EnableCmd(kSumCommand);
    if (gTransListHooks.exportTransactions) gBartender->EnableCmd(kExportCommand);
    if (!readOnly && gTransListHooks.bankTransfer) gBartender->EnableCmd(kBankTransferCommand);
    if (currentCommand == kSalesOrdersTab && !readOnly && gTransListHooks.reorder)
      gBartender->EnableCmd(kReorderCommand);
    // These two tabs are not type tabs and got the general word above; with a highlight they take
    // the word of their status, which the titles below then use.
    if (IsTab(currentCommand, {kPayableTab, kReceivableTab})) word = TransTypeWord(kByStatus, newType, currentCommand);
    // Post does a different thing for each kind of tab, so its title follows the tab. The
    // completed order tabs neither title nor enable it here.
    switch (currentCommand) {
      case kQuotesTab:
        gBartender->SetCmdString(kPostCommand, "Accept Quotes as Jobs");
        if (!readOnly) gBartender->EnableCmd(kPostCommand);
        break;
      case kSalesOrdersTab:
        gBartender->SetCmdString(kPostCommand, "Ship Orders");
        if (!readOnly) gBartender->EnableCmd(kPostCommand);
        break;
      case kPurchaseOrdersTab:
        gBartender->SetCmdString(kPostCommand, "Receive Ordered Goods");
        break;
      case kCompletedSalesOrdersTab:
      case kCompletedPurchaseOrdersTab:
        break;
      default:
        gBartender->SetCmdString(kPostCommand, "Post Transactions");
        if (!readOnly) gBartender->EnableCmd(kPostCommand);
    }
    std::string printed = newType == TransTypeCode('J', 'N') ? std::string("Transaction") : word;
    Str255 noun;
    StdToP(printed, noun);
    // With the word "Transaction", one row gives "Print Transaction..." and three rows give "Print
    // Transactions...".
    if (highlighted != 1) Pluralise(noun);
    gBartender->SetCmdString(kPrintInvoicesCommand, ("Print " + PToStd(noun) + "...").c_str());
    if (gTransListHooks.printInvoices) gBartender->EnableCmd(kPrintInvoicesCommand);
  }
  // Made afresh from word: the noun above may already be plural, or have been replaced for
  // journals. No highlight counts as plural, like several rows.
  Str255 noun;
  StdToP(word, noun);
  AdjustEditMenu(noun, highlighted != 1);
  // Duplicate names one transaction whatever the highlight.
  gBartender->SetCmdString(cmdDuplicate, ("Duplicate " + word).c_str());
}
