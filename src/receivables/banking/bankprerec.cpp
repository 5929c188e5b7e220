// The start of a bank reconciliation. The block follows the account chosen: its current
// statement is loaded into the fields, and OK stores the fields back into that statement
// (never while an old one is shown). An old statement without a date recorded its balances
// nowhere: they show empty and are never saved.
#include "receivables/banking/bankprerec.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/exceptions.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "lists/checks/checksupport.h"
#include "lists/checks/codechecks.h"
#include "lists/filters/recordmenus.h"
#include "lists/stringlist.h"
#include "model/business/bankrec.h"
#include "model/ledgers/accounts.h"
#include "receivables/banking/bankingjournal.h"
#include "model/records/recordqueries.h"
#include "schema/schema.h"

BankRecHooks gBankRecHooks;

namespace {

constexpr int16_t kDefaultStatement = 1000;
constexpr int16_t kClearPrivilege = 126;
constexpr int16_t kClearItem = 3;  // of pop-up 16
// Remembered while the program runs.
bool gRememberUnposted = false;
constexpr int16_t kTransactionEntryForm = 20745;
constexpr const char* kCloseTransactionWindows =
    "Please close any open transaction windows if you wish to include unposted in the reconciliation";

// Unposted transactions can't be reconciled while a transaction window may be changing one.
bool TransactionWindowsOpen() {
  // Without a desktop or window list, no transaction window can be open.
  if (!gDesktop || !gDesktop->windows) return false;
  for (int32_t i = gDesktop->windows->GetNumItems(); i >= 1; --i) {
    auto* window = dynamic_cast<CWindow*>(gDesktop->windows->NthItem(i));
    // The form is the window's supervisor. Windows supervised by something else give null here and
    // are passed over.
    auto* form = window ? dynamic_cast<CForm*>(window->supervisor) : nullptr;
    if (form && form->formNumber == kTransactionEntryForm) return true;
  }
  return false;
}

}  // namespace

bool CBankPreRec::IForm(int16_t number, CObject* data, CBureaucrat* owner) {
  // The block is taken before CForm::IForm, as the methods that fill the fields work on it.
  block = dynamic_cast<tReconPB*>(data);
  if (!block || !AnyBankAccountWhere(Reconcile_Proc)) {
    if (block) StdAlert(3, 165);
    // On failure the form disposes of itself, so it must not be used after false is returned.
    Dispose();
    return false;
  }
  return CForm::IForm(number, data, owner);
}

void CBankPreRec::Setup(CObject* data) {
  CForm::Setup(data);
  auto* popup = dynamic_cast<CPopup*>(GetPane(kAccount));
  // Menu item n belongs to entry n of this list, and AccountCode relies on that.
  if (popup) accounts = MakeBankMenuList(popup, Reconcile_Proc);
  if (!popup || !accounts) return;
  popup->PAppendMenu("(-;Other...");
  // "Other..." is the last item, behind a divider. If the accounts fill items 1 to 4, the divider
  // is 5 and otherItem is 6, both beyond the list.
  otherItem = popup->PCountMItems();
  for (int16_t item : {kOpening, kClosing}) SetFloat(item, 0);
  SetCheck(kUnposted, gRememberUnposted && !TransactionWindowsOpen());
  HideItem(kClear);
  if (auto* clear = dynamic_cast<CPopup*>(GetPane(kClear))) {
    // The first item names the statement shown; choosing the last clears from it.
    clear->PDelAllItems();
    // The semicolons make three items: the heading, a divider and the clear command, which is why
    // kClearItem is 3. Adding an item before it means changing that constant.
    clear->PAppendMenu("Old statement;(-;Clear all reconciliations from this one...");
    clear->PSetDfltItem(1);
  }
  SetItemEnable(kChangeOpening, gBankRecHooks.changeOpening != nullptr);
  AccountChosen();
}

std::string CBankPreRec::AccountCode(int16_t item) const {
  // Menu items count from 1. The divider and "Other..." lie past the list's end and give an empty
  // code.
  if (!accounts || item < 1 || item > accounts->Count()) return {};
  return accounts->Text(item);
}

void CBankPreRec::ShowCurrent() {
  if (!block) return;
  // Loads by the account in the block, so block->account must be set before ShowCurrent is called.
  LoadBankRecDetails(*block);
  SetDate(kDate, int32_t(block->date));
  SetLong(kStatement, block->statement);
  SetFloat(kOpening, block->opening);
  SetFloat(kClosing, block->closing);
  SetTextCString(kLoadOld, "Load Old...");
  SetTextCString(kReconcile, "Reconcile...");
  // Gives back the fields that ShowOld disabled. It also enables kUnposted whatever the account,
  // so AccountChosen has to disable it again for a typed one.
  for (int16_t item : {kStatement, kClosing, kUnposted, kDate}) EnableItem(item);
  SetItemEnable(kChangeOpening, gBankRecHooks.changeOpening != nullptr);
  HideItem(kClear);
}

void CBankPreRec::AccountChosen() {
  if (!block) return;
  const int16_t chosen = SelectedMenuItem(kAccount);
  auto* popup = dynamic_cast<CPopup*>(GetPane(kAccount));
  if (chosen == otherItem) {
    auto* field = dynamic_cast<CXEditText*>(GetPane(kOtherCode));
    if (!field || GetFieldString(kOtherCode).empty() || !CheckAccount(field, 0, 0, kNoToolbarTab)) {
      // Back to the account shown before.
      SelectMenuItem(kAccount, shownItem ? shownItem : 1);
      // A shownItem of 0 means no account has been loaded yet, so item 1 is loaded now. The
      // recursion ends there, because the divider keeps "Other..." from being item 1.
      if (shownItem == 0) AccountChosen();
      return;
    }
    const std::string code = GetFieldString(kOtherCode);
    Str255 pcode, name = {0};
    StdToP(code, pcode);
    Records().ReadAccount(pcode, [&](CAccount& account) { account.RDescription(name); });
    StdToP(code.substr(0, 13), block->account);
    if (popup) {
      Str255 title;
      StdToP(code + ": " + PToStd(name), title);
      // The menu item now names the typed account; choosing a listed account puts "Other..." back.
      popup->PSetItem(otherItem, title);
    }
    SetCheck(kUnposted, false);
    DisableItem(kUnposted);
  } else {
    if (popup) {
      Str255 title;
      StdToP("Other...", title);
      popup->PSetItem(otherItem, title);
    }
    StdToP(AccountCode(chosen).substr(0, 13), block->account);
    EnableItem(kUnposted);
  }
  // Set only once a choice is accepted, so a rejected code can return to the account before it.
  shownItem = chosen;
  ShowCurrent();
  if (chosen == otherItem) DisableItem(kUnposted);
}

bool CBankPreRec::ShowOld(int32_t sequence) {
  if (!block) return false;
  CSelection* found = CSelection::New(kBankRecsFile, "");
  auto* record = new CBankRecInfo;
  record->IRecord(found);
  found->Search(kSearchNew, 1, kRelEqual, sequence);
  // Narrowing by account keeps a statement of another account from being shown, even if its
  // sequence number is passed in.
  found->Search(kSearchNarrow, CBankRecInfo::kAccount, kRelEqual, block->account);
  bool shown = false;
  if (found->RecordsInSelection() == 1) {
    found->FirstRecord();
    record->Read();
    // A record without a reconciled time isn't an old statement, and ShowOld returns false for it.
    if (record->ReadError() == 0 && record->RReconciledTime() != 0) {
      const bool dated = record->RDate() != 0;
      // Infinity marks a balance as unknown, where 0 would pass for a real one.
      const double unknown = std::numeric_limits<double>::infinity();
      block->date = dated ? record->RDate() : record->RReconciledTime();
      block->opening = dated ? record->ROpening() : unknown;
      block->closing = dated ? record->RClosing() : unknown;
      block->discrepancy = dated ? record->RDiscrepancy() : unknown;
      block->statement = record->RStatement();
      block->oldStatement = sequence;
      SetDate(kDate, int32_t(block->date));
      SetLong(kStatement, block->statement);
      if (dated) {
        SetFloat(kOpening, block->opening);
        SetFloat(kClosing, block->closing);
      } else {
        // Not recorded: shown empty.
        SetFieldString(kOpening, "");
        SetFieldString(kClosing, "");
      }
      SetTextCString(kReconcile, "View...");
      SetTextCString(kLoadOld, "New");
      for (int16_t item : {kStatement, kClosing, kUnposted, kChangeOpening}) DisableItem(item);
      // An undated statement shows its reconciled time as the date, and only then can the date be
      // changed.
      SetItemEnable(kDate, !dated);
      ShowItem(kClear);
      shown = true;
    }
  }
  record->Dispose();
  found->Dispose();
  return shown;
}

void CBankPreRec::LoadOld() {
  // The same button works both ways: while an old statement is shown it reads "New" and goes back
  // to the current one.
  if (ShowingOld()) {
    ShowCurrent();
    return;
  }
  CSelection* old = CSelection::New(kBankRecsFile, "old statements");
  old->Search(kSearchNew, CBankRecInfo::kAccount, kRelEqual, block->account);
  old->Search(kSearchNarrow, CBankRecInfo::kReconciledTime, kRelNotEqual, int32_t(0));
  const bool option = gModalHooks.optionKeyWasDown && gModalHooks.optionKeyWasDown();
  // Undated statements are listed only if the Option key was down. If the hook isn't set, the key
  // counts as not pressed.
  if (!option) old->Search(kSearchNarrow, CBankRecInfo::kDate, kRelNotEqual, int32_t(0));
  if (old->RecordsInSelection() == 0) {
    StdAlert(3, 225);
    old->Dispose();
    return;
  }
  old->SortByField(1, int(CBankRecInfo::kStatement), int(kAscending));
  codecheck::RunChoiceList(old, kOldStatementsColumnSet, "", false, kNoToolbarTab);
  // Exactly one record left after the list counts as the choice; with any other number the window
  // stays as it was.
  if (old->RecordsInSelection() == 1) {
    old->FirstRecord();
    ShowOld(int32_t(old->SequenceNumber()));
  }
  old->Dispose();
}

void CBankPreRec::ClearFromShown() {
  if (!ShowingOld()) return;
  // Nobody else may reconcile while the statements are taken back.
  if (!TryEnterSingleUserMode(true, false)) return;
  try {
    ClearBankRecs(*block);
  } catch (...) {
    // Single-user mode is ended on the failing path too; otherwise it would outlast the exception.
    DoneSingleUserOperation(false);
    throw;
  }
  DoneSingleUserOperation(false);
  // The statement that was shown has been taken back, so the account's current one is loaded in
  // its place.
  ShowCurrent();
}

void CBankPreRec::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  switch (item) {
    case kAccount:
      AccountChosen();
      break;
    case kLoadOld:
      LoadOld();
      break;
    case kUnposted:
      if (IsSet(kUnposted) && TransactionWindowsOpen()) {
        // The tick is taken back at once, and the tip, if its hook is set, tells the user why.
        SetCheck(kUnposted, false);
        if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync(kCloseTransactionWindows, 0);
      }
      break;
    case kChangeOpening:
      if (gBankRecHooks.changeOpening && block && gBankRecHooks.changeOpening(*block)) SetFloat(kOpening, block->opening);
      break;
    case kClear:
      if (SelectedMenuItem(kClear) != kClearItem) break;
      // The pop-up returns to its heading before the privilege check and the question, so it
      // doesn't stay on the clear command whatever the outcome.
      SelectMenuItem(kClear, 1);
      if (!ShowingOld() || !Allowed(kClearPrivilege, true)) break;
      if (_SimpleAlert("Really clear bank recs",
                       "Do you really want to redo all bank reconciliaitons from this statement for this account", 2,
                       nullptr, "Clear", "Cancel", nullptr, 0) == 1)
        ClearFromShown();
      break;
    default:
      break;
  }
}

void CBankPreRec::After() {
  if (!block) return;
  const tDate date = tDate(GetDate(kDate));
  // An empty date field leaves the block's date as it was.
  if (date != 0) block->date = date;
  // For an old statement the block keeps what ShowOld put there. Its balance fields may be empty,
  // and reading them back would lose the mark for unknown.
  if (!ShowingOld()) {
    block->opening = GetFloat(kOpening);
    block->closing = GetFloat(kClosing);
    // Statement numbers run from 1 to 32767; an empty field means 1000.
    const int32_t typed = GetFieldString(kStatement).empty() ? kDefaultStatement : GetLong(kStatement);
    // The clamp comes before the narrowing to 16 bits: a typed 40000 becomes 32767 and 0 becomes
    // 1.
    block->statement = int16_t(std::clamp<int32_t>(typed, 1, 32767));
  }
  gRememberUnposted = IsSet(kUnposted);
  if (!ShowingOld() && !UserIsReadOnly()) {
    try {
      SaveBankRecDetails(*block, false);
    } catch (const Exception& problem) {
      // Only "busy" is handled here; other exceptions go on to the caller. The form is marked
      // invalid and CForm::After is skipped, so the typed values can be tried again.
      if (std::string(problem.what()) != "busy") throw;
      LockFailedAlert("Bank account is in use.", "Another user is reconciling that bank account.");
      valid = 0;
      return;
    }
  }
  CForm::After();
}

void CBankPreRec::Dispose() {
  if (accounts) accounts->Dispose();
  // Cleared so that a second call doesn't dispose of the list twice. The list is also null when
  // IForm gives up before Setup has run.
  accounts = nullptr;
  CForm::Dispose();
}

bool RunBankPreRec() {
  auto* block = new tReconPB;
  const bool accepted = ModalForm(new CBankPreRec, CBankPreRec::kForm, block, nullptr);
  // The block belongs to this function and has to outlive the reconciliation, so it is disposed of
  // only afterwards. The unposted tick travels in gRememberUnposted, which After has just set.
  if (accepted && gBankRecHooks.reconcile) gBankRecHooks.reconcile(*block, gRememberUnposted);
  block->Dispose();
  return accepted;
}
