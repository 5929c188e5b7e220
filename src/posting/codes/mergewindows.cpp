// The merge windows of the account and names lists and the roads that run them. The window
// shows a copy of the opener's candidates, checks the typed target as it is typed (on
// another copy, so that the next code typed is still found) and merges from its merge
// button; the road around it holds one abortable database transaction, so a refusal, a
// failed write or an exception anywhere takes the merge and the deletion back together.
#include "posting/codes/mergewindows.h"

#include <exception>

#include "app/shell/changenotify.h"
#include "database/fsselection.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/rform.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "lists/checks/codechecks.h"
#include "lists/clistpane.h"
#include "lists/filters/xreclist.h"
#include "lists/listpane.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/transactions/payments.h"
#include "model/records/sticky.h"
#include "posting/checks/doclog.h"
#include "posting/codes/coderecords.h"
#include "posting/codes/namecodes.h"
#include "posting/codes/updateledgers.h"
#include "posting/corrections/heldrecord.h"
#include "schema/schema.h"

namespace mergewindows {

// The session journal's kinds of the two merges.
constexpr tDBTransaction kTransMergeAccounts = 7;
constexpr tDBTransaction kTransMergeNames = 8;
// The cast keeps the sixteen bits as they are, so the constant is -32768 with just the highest bit
// set. TestFlags on a target account uses it to turn header accounts away.
constexpr int16_t kHeaderAccountFlag = int16_t(0x8000);
constexpr int16_t kOverpaymentAlert = 169;
constexpr int16_t kNameOrdinary = 1;



// Selects the records of the table whose field equals the text (never as a pattern).
int32_t SelectCode(CSelection* selection, int16_t field, const std::string& code) {
  Str255 text;
  StdToP(code, text);
  // An empty code or one with a wildcard clears the selection and counts as 0 matches, so callers
  // that ask for exactly 1 treat it as not found, and no records from an earlier search stay
  // behind.
  if (code.empty() || HoldsWildcard(text)) {
    selection->ClearSelection();
    return 0;
  }
  selection->Search(kSearchNew, field, kRelEqual, text);
  return selection->RecordsInSelection();
}

// Gives the sticky notes of the record (table, sequence number) to another record.
void MoveStickies(int16_t table, uint32_t from, uint32_t to) {
  Held<CSticky> notes(kStickiesFile);
  // Sequence numbers are unsigned but the field is searched and written as a signed long, so the
  // same cast is needed here and at the write: 3000000000 becomes -1294967296 in both places. The
  // second search by table is needed because an owner number alone does not say which table the
  // owner is in.
  notes.Selection()->Search(kSearchNew, CSticky::kOwnerSeqField, kRelEqual, int32_t(from));
  notes.Selection()->Search(kSearchNarrow, CSticky::kFileNumField, kRelEqual, int(table));
  std::vector<int32_t> numbers;
  // The record numbers are gathered before anything is written, because each write changes the
  // very field the selection was searched on and the loop below reuses that selection for one note
  // at a time.
  for (notes.Selection()->FirstRecord(); !notes.Selection()->EndSelection(); notes.Selection()->NextRecord())
    numbers.push_back(notes.Selection()->RecordNumber());
  for (int32_t number : numbers) {
    notes.Selection()->ClearSelection();
    notes.Selection()->AddToSelection(number);
    notes.Selection()->FirstRecord();
    notes->ReadWithLock();
    notes->SetLong(CSticky::kOwnerSeqField, int32_t(to));
    notes->Write();
  }
  notes.Selection()->ClearSelection();
}

// The SequenceNumber of the one record with the code; 0 when there is not exactly one.
uint32_t SequenceOfCode(int16_t table, int16_t field, const std::string& code) {
  CSelection* selection = CSelection::New(table, "");
  // The comma expression moves to the first record before asking for its sequence number. Two
  // records with the same code give 0 just as none does, so callers read 0 as "no single owner".
  const uint32_t sequence = SelectCode(selection, field, code) == 1 ? (selection->FirstRecord(), selection->SequenceNumber()) : 0;
  selection->Dispose();
  return sequence;
}

// A blank code counts as not open. The form in except is left out of the test, which lets the
// merge window pass itself while it shows the code; callers without a window pass null.
bool InOpenWindow(int16_t table, const std::string& code, const CForm* except) {
  Str255 text;
  StdToP(code, text);
  return !code.empty() && CodeUsedInOpenRecord(table, text, except);
}

// Checks the merge of account `from` into the typed target may go ahead now: neither code
// is held by another entry window, which would write the old code back.
bool AccountsFree(const std::string& from, const std::string& typed, const CForm* except, std::string* why) {
  // The typed target may carry a department, so it is cut down to its account part before the
  // test; the windows are looked up by account code.
  for (const std::string& code : {from, AccountPartOf(typed)})
    if (InOpenWindow(kAccountFile, code, except)) {
      if (why) *why = "The account " + code + " is open in another window. Close it and merge again.";
      return false;
    }
  return true;
}

// The merge button's work for accounts, inside the opener's transaction.
bool MergeAccountBody(const std::string& from, uint32_t fromSequence, const std::string& typed,
                      const CForm* except, std::string* why) {
  // The list road tests only the source before the window opens, since no target is known then.
  // Here the target is known, so both are tested just before the first write.
  if (!AccountsFree(from, typed, except, why)) return false;
  Str255 s, t;
  StdToP(from, s);
  // The department stays attached to the target passed to UpdateLedgers, while the sticky notes
  // below belong to the account record and are looked up by the account part alone.
  StdToP(typed.substr(0, 14), t);
  if (!UpdateLedgers(chgMergeAccounts, s, t, why)) return false;
  const uint32_t target = SequenceOfCode(kAccountFile, CAccount::kCode, AccountPartOf(typed));
  // A zero on either side skips the move: with a zero source the search would pick up notes whose
  // owner is 0, and with a zero target the notes would lose their owner.
  if (target != 0 && fromSequence != 0) MoveStickies(kAccountFile, fromSequence, target);
  return true;
}

// The merged-away account and its ledgers, deleted.
bool DeleteMergedAccount(const std::string& code, std::string* why) {
  CSelection* accounts = CSelection::New(kAccountFile, "");
  // A refused delete is not a refused write: it is answered here.
  const bool one = SelectCode(accounts, CAccount::kCode, code) == 1 && accounts->TryDeleteSelection();
  accounts->Dispose();
  // The account record goes first and its ledgers after it. If the ledger step then fails, the
  // false result makes the surrounding transaction bring the account back as well.
  if (!one) {
    if (why) *why = "The account " + code + " could not be deleted.";
    return false;
  }
  Str255 s, none = {0};
  StdToP(code, s);
  return UpdateLedgers(chgDeleteAccount, s, none, why);
}

bool HoldsOverpayment(uint32_t nameSequence) {
  double held = 0;
  for (const tPaymentLink& link : PaymentsByInvoice(OverpaymentInvoiceID(nameSequence))) held += link.amount;
  return held > 0.0001 || held < -0.0001;
}

// The merge button's work for names, inside the opener's transaction.
bool MergeNameBody(const std::string& from, uint32_t fromSequence, const std::string& typed, const CForm* except,
                   std::string* why) {
  for (const std::string& code : {from, typed})
    if (InOpenWindow(kNameFile, code, except)) {
      if (why) *why = "The name " + code + " is open in another window. Close it and merge again.";
      return false;
    }
  // Without this test source and target would be the same record: a balance of 100 would be
  // written back as 200, and the caller would then delete that record.
  if (FoldedCode(from) == FoldedCode(typed)) {
    if (why) *why = "A name cannot be merged into itself.";
    return false;
  }
  // Each record sits on its own selection, so the source can stay read while the target is
  // updated.
  Held<CName> source(kNameFile);
  Held<CName> target(kNameFile);
  if (SelectCode(source.Selection(), CName::kCode, from) != 1 || SelectCode(target.Selection(), CName::kCode, typed) != 1) {
    // The source is searched again to learn which of the two failed: if it gives exactly one
    // record, the typed target is the one to name. Duplicates end here too, since anything but 1
    // is refused.
    if (why) *why = "The name " + (SelectCode(source.Selection(), CName::kCode, from) != 1 ? from : typed) + " does not exist.";
    return false;
  }
  source.Selection()->FirstRecord();
  source->Read();
  target.Selection()->FirstRecord();
  // The target is read for a privileged update and saved with WritePrivileged below; the source is
  // only read. Its balances are added but not cleared, because both roads delete the source after
  // this body succeeds.
  target->ReadForPrivilegedUpdate();
  // The aged and current balances are summed field by field, so 70 on the target and 30 on the
  // source in the same field give 100.
  target->WDBal90(target->RDBal90() + source->RDBal90());
  target->WDBal60(target->RDBal60() + source->RDBal60());
  target->WDBal30(target->RDBal30() + source->RDBal30());
  target->WDCurrent(target->RDCurrent() + source->RDCurrent());
  target->WCCurrent(target->RCCurrent() + source->RCCurrent());
  target->WritePrivileged();
  MoveStickies(kNameFile, fromSequence, target.Selection()->SequenceNumber());
  Str255 s, t;
  StdToP(from, s);
  StdToP(typed, t);
  // ConvertTransNames runs its own abortable step inside the caller's transaction. The new
  // balances and moved notes are already written by now, so its false must be passed up for the
  // outer transaction to take them back.
  if (!ConvertTransNames(s, t, why)) return false;
  // Logged only once the records carry the new code; the log object may be absent.
  if (gLog) gLog->Log(MakeFourCC("MERN"), s, t, nullptr);
  NotifyFilesChanged({kNameFile, kTransactionFile});
  return true;
}

// Deletes only when the code matches exactly one record. The transactions must have been moved to
// the target before this, which is why the roads call it after MergeNameBody.
bool DeleteMergedName(const std::string& code, std::string* why) {
  CSelection* names = CSelection::New(kNameFile, "");
  const bool one = SelectCode(names, CName::kCode, code) == 1 && names->TryDeleteSelection();
  names->Dispose();
  if (!one && why) *why = "The name " + code + " could not be deleted.";
  return one;
}

void TellRefusal(const std::string& title, const std::string& why) {
  // An empty reason means the user cancelled, so nothing is shown.
  if (!why.empty()) SimpleAlert(title.c_str(), why.c_str(), 3);
}

// InsertParams replaces the ^0 style markers in place in a Pascal string, hence the round trip.
// The values come from SetAlertParams, which must have run before the window is set up.
std::string Expanded(std::string text) {
  Str255 p;
  StdToP(text, p);
  InsertParams(p);
  return PToStd(p);
}

// Reads one record of the table with the code into a new record object on its own
// selection; null when there is not exactly one.
template <class Record>
Record* ReadOne(int16_t table, int16_t field, const std::string& code) {
  // On success the selection lives on under the returned record, and the caller must release both
  // with DisposeRecord. On failure it is disposed here.
  CSelection* selection = CSelection::New(table, "");
  if (SelectCode(selection, field, code) != 1) {
    selection->Dispose();
    return nullptr;
  }
  auto* record = new Record;
  record->IRecord(selection);
  selection->FirstRecord();
  record->Read();
  return record;
}
void DisposeRecord(CRecord* record) {
  if (!record) return;
  // The selection is fetched first, because the record cannot be asked for it once it has been
  // disposed.
  CSelection* selection = record->Selection();
  record->Dispose();
  if (selection) selection->Dispose();
}

}  // namespace mergewindows

using namespace mergewindows;

// ---- the window ----

bool CMergeForm::IForm(int16_t formID, CObject* data, CBureaucrat* supervisor) {
  block = dynamic_cast<tMergePB*>(data);
  // A form that lacks its block, candidates or record disposes of itself, so after a false result
  // the caller must not touch it.
  if (!block || !block->candidates || !block->record) {
    Dispose();
    return false;
  }
  shown = static_cast<CSelection*>(block->candidates->Copy());
  // The record class follows from the table of the candidates, which lets this one method serve
  // both accounts and names.
  shownRecord = MakeNativeRecord(shown->FileNum());
  shownRecord->IRecord(shown);
  // The base class expects a choice request and not the merge block, so one is filled in over the
  // copies. It is a member so that it lasts as long as the form does.
  ownRequest.selection = shown;
  ownRequest.record = shownRecord;
  ownRequest.columnSet = block->listLayout;
  ownRequest.singleChoice = block->singleChoice;
  ownRequest.filterTab = kNoToolbarTab;
  // The results are reset before the window is shown, so closing it without merging leaves merged
  // false and the reason empty, which the road reads as a cancel.
  block->merged = false;
  block->why.clear();
  return CChooseRecs::IForm(formID, &ownRequest, supervisor);
}

void CMergeForm::Setup(CObject* /*data*/) {
  auto* list = new CXRecList;
  list->IXRecList(this, block->listLayout, shown, kListItem2, kPlainRecordListClass,
                  static_cast<CRecord*>(shownRecord->Copy()));
  pane = list;
  if (pane->list) {
    if (block->singleChoice)
      pane->list->SetSelectionMode(CListPane::kSelectable | CListPane::kSingleRow | CListPane::kNotifyWhileTracking);
    // A double click must not close the window as an accepted choice; only the merge button
    // merges.
    pane->list->DoubleClickAccept(false);
  }
  SaveStartingSet();
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kCodeItem, 0))) {
    field->SetMode(kCodeEntryMode);
    // The limit is virtual: 13 characters for accounts, where a department may follow the code,
    // and 12 for names.
    field->SetLengthLimit(int32_t(CodeLimit()));
  }
  // The texts name the record merged away (^0) and its kind (^1, ^2).
  for (int16_t item : {int16_t(4), int16_t(5)}) {
    Str255 text;
    GetTextString(item, text, 255);
    if (text[0] > 0) SetTextCString(item, Expanded(PToStd(text)).c_str());
  }
  if (window) {
    Str255 title;
    window->GetTitle(title);
    window->SetTitleString(Expanded(PToStd(title)).c_str());
  }
  SetTextCString(kMessageItem, "");
  // The button starts disabled and is enabled by ValidityCheck once a target passes.
  DisableItem(kMergeItem);
}

void CMergeForm::ItemHit(int16_t item) {
  if (item == kMergeItem) {
    // The merge runs while the window is still up and inside the transaction the road opened. The
    // window then closes as a cancel whether it merged or was refused, so the road must go by
    // block->merged and not by how the form ended.
    block->merged = DoMerge();
    gAccepted = false;
    HitCancel();
    return;
  }
  if (item == kListItem2 && HighlightedCount() >= 1) {
    const std::string code = CodeOfHighlight();
    SetFieldString(kCodeItem, code.substr(0, CodeLimit()));
    if (MFormField* field = EditText(kCodeItem)) {
      field->Reformat();
    }
    // The check is run straight after the code is filled in from the list, so the message and the
    // button match the clicked row.
    ValidityCheck();
  }
  // The call names CFileList, so any ItemHit of CChooseRecs in between is passed over.
  CFileList::ItemHit(item);
}

std::string CMergeForm::CodeOfHighlight() {
  if (!pane || !pane->list) return {};
  const int32_t row = pane->list->Highlight().NthSetBit(1);
  // NthSetBit gives a negative row when nothing is highlighted, and the empty result then leaves
  // no code to use.
  if (row < 0) return {};
  shown->SeekToIndex(row);
  Str255 code;
  shown->FetchField(CAccount::kCode, code, sizeof code);
  std::string text = PToStd(code);
  // Byte 0 is the length, and a department of one single space counts as none. With account 4000
  // and department 10 chosen the result is "4000-10"; with a lone space it is "4000".
  const bool deptChosen = gPopDepartment[0] > 0 && !(gPopDepartment[0] == 1 && gPopDepartment[1] == ' ');
  if (deptChosen) text += "-" + PToStd(gPopDepartment);
  return text;
}

void CMergeForm::ValidityCheck() {
  std::string message;
  const bool ok = MergeAccountTargetValid(block->candidates, block->record, GetFieldString(kCodeItem), &message);
  SetTextCString(kMessageItem, message.c_str());
  SetItemEnable(kMergeItem, ok);
  // The form itself always counts as valid; a bad target shows in the message and the disabled
  // button instead.
  valid = 1;
}

bool CMergeForm::DoMerge() {
  Str255 code;
  block->record->Fetch(CAccount::kCode, code);
  // Passing this exempts the merge window from the open-window test. A record without a selection
  // gives sequence 0, which skips moving the sticky notes.
  return MergeAccountBody(PToStd(code), block->record->Selection() ? block->record->Selection()->SequenceNumber() : 0,
                          GetFieldString(kCodeItem), this, &block->why);
}

// The opener's candidates are never narrowed: the window works on its copy.
void CMergeForm::After() { CForm::After(); }
void CMergeForm::CancelForm() { CForm::CancelForm(); }

void CMergeForm::Dispose() {
  // The pointers are put aside and cleared before the base class disposes of the form, whose
  // request still refers to the same objects. Only afterwards are they released, the record before
  // the selection it reads from. The opener's candidates are left alone.
  CSelection* ownShown = shown;
  CRecord* ownRecord = shownRecord;
  shown = nullptr;
  shownRecord = nullptr;
  CChooseRecs::Dispose();
  if (ownRecord) ownRecord->Dispose();
  if (ownShown) ownShown->Dispose();
}

void CMergeNameForm::ValidityCheck() {
  CSelection* copy = static_cast<CSelection*>(block->candidates->Copy());
  const std::string typed = GetFieldString(kCodeItem).substr(0, CodeLimit());
  // SelectCode starts a new search over the whole table and so discards the copied candidates. The
  // intersection brings the result back within them, so an existing name in another currency
  // leaves 0 records and the button disabled.
  SelectCode(copy, CName::kCode, typed);
  copy->Intersect(block->candidates);
  SetItemEnable(kMergeItem, copy->RecordsInSelection() >= 1);
  copy->Dispose();
  valid = 1;
}

std::string CMergeNameForm::CodeOfHighlight() {
  if (!pane || !pane->list) return {};
  const int32_t row = pane->list->Highlight().NthSetBit(1);
  if (row < 0) return {};
  shown->SeekToIndex(row);
  Str255 code;
  shown->FetchField(CName::kCode, code, sizeof code);
  return PToStd(code);
}

bool CMergeNameForm::DoMerge() {
  Str255 code;
  block->record->Fetch(CName::kCode, code);
  return MergeNameBody(PToStd(code), block->record->Selection() ? block->record->Selection()->SequenceNumber() : 0,
                       GetFieldString(kCodeItem).substr(0, CodeLimit()), this, &block->why);
}

// ---- the checks ----

bool MergeAccountTargetValid(CSelection* candidates, CRecord* account, const std::string& typed,
                             std::string* message) {
  message->clear();
  const std::string TA = AccountPartOf(typed), TD = DeptPartOf(typed);
  CSelection* copy = static_cast<CSelection*>(candidates->Copy());
  Str255 text;
  StdToP(TA, text);
  if (TA.empty() || HoldsWildcard(text)) copy->ClearSelection();
  else copy->Search(kSearchNarrow, CAccount::kCode, kRelEqual, text);
  bool ok = false;
  if (copy->RecordsInSelection() == 0) {
    // An empty field gives no message, only a disabled button, so the window does not complain
    // before anything is typed.
    if (!TA.empty()) *message = "Account code does not exist.\n";
  } else if (!TD.empty() && SequenceOfCode(kDepartmentFile, CDepartment::kCode, TD) == 0) {
    *message = "Department code does not exist.\n";
  } else {
    auto* target = new CAccount;
    target->IRecord(copy);
    copy->FirstRecord();
    target->Read();
    Str255 group;
    target->RSet(group);
    const std::string TG = PToStd(group), SG = [&] {
      Str255 g;
      account->Fetch(CAccount::kGroup, g);
      return PToStd(g);
    }();
    CSelection* ledgers = CSelection::New(kLedgerFile, "");
    // The first test that applies decides. For a source without a group and a target in group A,
    // "4000" alone is refused without a message, while "4000-10" goes on to the ledger test and
    // then to the security levels. If both are in group A, no department is needed and only the
    // security levels remain.
    if (target->TestFlags(kHeaderAccountFlag)) {
      *message = "Cannot merge header accounts.\n";
    } else if (SG.empty() && TD.empty() && !TG.empty()) {
      // A plain account goes into a departmentalised one only with a department named.
    } else if (!SG.empty() && TD.empty() && !TG.empty() && FoldedCode(SG) != FoldedCode(TG)) {
      *message = "Department groups don't match.\n";
    } else if (!TD.empty() && SelectCode(ledgers, CLedger::kConcat, typed) != 1) {
      *message = "Merge department not found.\n";
    } else if (int16_t(target->GetShort(CAccount::kSecurityLevel)) != int16_t(account->GetShort(CAccount::kSecurityLevel))) {
      *message = "Security levels do not match.\n";
    } else {
      ok = true;
    }
    ledgers->Dispose();
    target->Dispose();
  }
  copy->Dispose();
  return ok;
}

// ---- the roads ----

namespace mergewindows {

// The caller owns the returned selection. The first search covers the table and the later ones
// narrow it, so their order after the first does not change the result.
CSelection* AccountCandidates(CAccount& account) {
  CSelection* candidates = CSelection::New(kAccountFile, "");
  candidates->Search(kSearchNew, CAccount::kType, kRelEqual, int(account.RType()));
  candidates->Search(kSearchNarrow, CAccount::kSystem, kRelEqual, int(account.RSystem()));
  Str255 currency;
  account.RCurrency(currency);
  candidates->Search(kSearchNarrow, CAccount::kCurrency, kRelEqual, currency);
  // Taking out the account itself keeps it from being offered as its own target. This needs the
  // account's selection to stand on its record, as ReadOne leaves it.
  candidates->RemoveFromSelection(account.Selection()->RecordNumber());
  return candidates;
}

CSelection* NameCandidates(CName& name) {
  CSelection* candidates = CSelection::New(kNameFile, "");
  candidates->Search(kSearchNew, CName::kKind, kRelEqual, int(kNameOrdinary));
  Str255 currency;
  name.RCurrency(currency);
  candidates->Search(kSearchNarrow, CName::kCurrency, kRelEqual, currency);
  // The target must be at least what the source is: a source with customer type 1 and supplier
  // type 0 is offered names with customer type 1 or higher and any supplier type from 0 up.
  candidates->Search(kSearchNarrow, CName::kCustomerType, kRelGreaterEqual, int(name.RCustType()));
  candidates->Search(kSearchNarrow, CName::kSupplierType, kRelGreaterEqual, int(name.RSuppType()));
  candidates->RemoveFromSelection(name.Selection()->RecordNumber());
  return candidates;
}

}  // namespace mergewindows

bool MergeAccountAway(ConstStringPtr account, ConstStringPtr target, std::string* why) {
  const std::string from = PToStd(account), typed = PToStd(target);
  const uint32_t sequence = SequenceOfCode(kAccountFile, CAccount::kCode, from);
  return RunAbortable(kTransMergeAccounts, [&](std::string& text) {
    // The deletion runs only if the merge succeeded, and a false from either one aborts both.
    // There is no window to exempt, hence the null form.
    return MergeAccountBody(from, sequence, typed, nullptr, &text) && DeleteMergedAccount(from, &text);
  }, why);
}

bool MergeNameAway(ConstStringPtr name, ConstStringPtr target, std::string* why) {
  const std::string from = PToStd(name), typed = PToStd(target);
  const uint32_t sequence = SequenceOfCode(kNameFile, CName::kCode, from);
  // A sequence of 0 skips the overpayment test and leaves MergeNameBody to report the name that
  // was not found. The refusal is returned as text here, where the list road shows it as an alert.
  if (sequence != 0 && HoldsOverpayment(sequence)) {
    if (why) *why = StdAlertText(kOverpaymentAlert);
    return false;
  }
  return RunAbortable(kTransMergeNames, [&](std::string& text) {
    return MergeNameBody(from, sequence, typed, nullptr, &text) && DeleteMergedName(from, &text);
  }, why);
}

namespace mergewindows {

// Runs the window over the candidates for the record (both given up here) inside one
// abortable transaction that also deletes the merged record; a cancel deletes nothing.
bool RunMergeWindow(CMergeForm* form, tDBTransaction kind, CSelection* candidates, CRecord* record,
                    int16_t listLayout, const std::string& code, const char* title,
                    bool (*deleteMerged)(const std::string&, std::string*)) {
  tMergePB block;
  block.candidates = candidates;
  block.listLayout = listLayout;
  block.record = record;
  std::string why;
  const bool merged = RunAbortable(kind, [&](std::string& text) {
    // The window runs inside the transaction, so what its button writes and the deletion below are
    // kept or taken back together. The block lives on this stack frame and must outlast the form.
    ModalForm(form, CMergeForm::kForm, &block, nullptr);
    if (!block.merged) {
      text = block.why;
      return false;
    }
    return deleteMerged(code, &text);
  }, &why);
  // Both are released on every outcome, after the form that read from them has ended, so callers
  // must not use the record once they have passed it in.
  candidates->Dispose();
  DisposeRecord(record);
  if (!merged) TellRefusal(title, why);
  return merged;
}

}  // namespace mergewindows

bool MergeAccountFromList(ConstStringPtr accountCode) {
  const std::string code = PToStd(accountCode);
  auto* account = ReadOne<CAccount>(kAccountFile, CAccount::kCode, code);
  if (!account) return false;
  std::string why;
  // No target has been chosen yet, so the source code stands in both places and only the source is
  // tested.
  if (!AccountsFree(code, code, nullptr, &why)) {
    DisposeRecord(account);
    TellRefusal("Merge Accounts", why);
    return false;
  }
  // These values must be set before the form is built, because its Setup puts them into the texts
  // and the title.
  SetAlertParams(code, "account", "Account");
  return RunMergeWindow(new CMergeForm, kTransMergeAccounts, AccountCandidates(*account), account, 990, code,
                        "Merge Accounts", DeleteMergedAccount);
}

bool MergeNameFromList(ConstStringPtr nameCode) {
  const std::string code = PToStd(nameCode);
  auto* name = ReadOne<CName>(kNameFile, CName::kCode, code);
  if (!name) return false;
  // This is asked before the window opens, so the user does not pick a target for a name that
  // cannot be merged away. The record is released before the alert, as RunMergeWindow never takes
  // it over on this path.
  if (HoldsOverpayment(name->Selection()->SequenceNumber())) {
    DisposeRecord(name);
    StdAlert(3, kOverpaymentAlert);
    return false;
  }
  SetAlertParams(code, "name", "Name");
  return RunMergeWindow(new CMergeNameForm, kTransMergeNames, NameCandidates(*name), name, 982, code, "Merge Names",
                        DeleteMergedName);
}
