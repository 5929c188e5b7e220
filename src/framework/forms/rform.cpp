// Record forms: the record cycle of a window over one table (the mode, loading with the
// lock, OK, Next and Previous, saving, the buttons' enabling), the pseudo fields scripts
// read, the custom validation property of edit fields, and the question whether an open
// entry window uses a code.
#include "framework/forms/rform.h"

#include <algorithm>
#include <iterator>

#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "framework/core/bartender.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "framework/views/desktop.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/window.h"
#include "framework/forms/xedittext.h"
#include "model/ledgers/periodops.h"
#include "model/records/record.h"

int32_t gLastSlot = -1;
RecordFormHooks gRecordFormHooks;

namespace {

constexpr int16_t kReadOnlyNotice = 214;  // "Changes you made in this form will not be saved..."
constexpr OSType kValidationSpecBlob = MakeFourCC("vali");
constexpr OSType kValidationFlagsBlob = MakeFourCC("reva");
constexpr tDBTransaction kTransRecordWithNotes = 3;
constexpr const char* kNotInViewTip =
    "The record can't be displayed in the current tab view and/or filter";

bool UserReadOnly() { return gUserIsReadOnly != nullptr && gUserIsReadOnly(); }

// Commands a record form's list pane handles itself.
bool IsListCommand(int32_t command) {
  static constexpr int32_t kCommands[] = {8, 9, 19, 3006, 3016, 3017, 3033};
  return std::find(std::begin(kCommands), std::end(kCommands), command) != std::end(kCommands);
}

// The windows that show records whose codes other records use.
bool IsEntryForm(int16_t formNumber) {
  static constexpr int16_t kForms[] = {3114, 14242, 20745, 19699, 19833, 8637, 29146};
  return std::find(std::begin(kForms), std::end(kForms), formNumber) != std::end(kForms);
}

// The forms of the desktop's windows, from the last window to the first.
template <class Visit>
void ForEachFormFromLast(Visit visit) {
  if (!gDesktop || !gDesktop->windows) return;
  for (int32_t i = gDesktop->windows->GetNumItems(); i >= 1; --i) {
    auto* window = dynamic_cast<CWindow*>(gDesktop->windows->NthItem(i));
    auto* form = window ? dynamic_cast<CForm*>(window->supervisor) : nullptr;
    if (form && !visit(form)) return;
  }
}

}  // namespace

// ---- the record cycle ----

bool CRForm::IForm(int16_t number, CObject* data, CBureaucrat* theCaller) {
  int32_t count = selection ? selection->RecordsInSelection() : 0;
  if (count == 0)
    mode = kNewRecordMode;
  else if (count == 1 && selection->BeforeSelection())
    mode = kDuplicateMode;
  else
    mode = kExistingMode;
  if (UserReadOnly()) readOnly = 1;
  return CForm::IForm(number, data, theCaller);
}

void CRForm::LoadRec() {
  if (!selection || !record) return;
  switch (mode) {
    case kNewRecordMode:
      changed = 1;
      // Shift: the new record starts as a copy of the one the selection holds by now.
      if (ModifierKeyIsDown(shiftKey) && selection->RecordsInSelection() == 1) {
        selection->FirstRecord();
        record->Read();
        record->Duplicate();
      } else {
        record->New();
      }
      return;
    case kDuplicateMode:
      selection->NextRecord();
      record->Read();
      record->Duplicate();
      changed = 1;
      return;
    default:
      break;
  }
  // A cursor off the records would read no record, and a save would write zeros over one.
  if (selection->BeforeSelection())
    selection->FirstRecord();
  else if (selection->EndSelection())
    selection->LastRecord();
  bool userReadOnly = UserReadOnly();
  if (userReadOnly && readOnly) {
    record->Read();
    return;
  }
  if (!userReadOnly) readOnly = 0;
  if (!record->TryReadWithLock()) {
    record->Read();
    readOnly = 1;
    LockFailedAlert("Record is locked",
                    "Another user has the record locked for modification - you can only view "
                    "it at this time");
  }
}

void CRForm::Before(CObject* data) {
  afterDone = 0;
  moreRecords = mode != kExistingMode || (selection && !selection->IsLastRecord());
  changed = 0;
  CForm::Before(data);
  if (record && record->IsNew()) changed = 1;
  if (mode == kExistingMode && selection && record && gRecordFormHooks.showRecordNotes)
    gRecordFormHooks.showRecordNotes(this, record->FileNum(), selection->SequenceNumber());
}

void CRForm::ValidityCheck() {
  CForm::ValidityCheck();
  if (previousItem && nextItem && okItem) ButtonHighlighting(previousItem, nextItem, okItem);
}

void CRForm::ButtonHighlighting(int16_t previous, int16_t next, int16_t ok) {
  bool first = !selection || selection->IsFirstRecord();
  if (ok) SetItemEnable(ok, valid);
  if (next) SetItemEnable(next, valid && moreRecords);
  if (previous) SetItemEnable(previous, valid && mode == kExistingMode && !first);
  ChangeDefaultButton(moreRecords ? next : ok);
}

void CRForm::HitDefault() {
  if (formNumber > 0 || (nextItem && okItem)) {
    if (defaultItem) ItemHit(defaultItem);
    return;
  }
  CForm::HitDefault();
}

bool CRForm::CloseWind(CWindow*) {
  HitCancel();
  return true;
}

bool CRForm::ExitOwnEditField() {
  if (!gEditText) return true;
  auto* field = dynamic_cast<MFormField*>(gEditText);
  return gEditText->WorksUnder(this) && (!field || field->ExitField());
}

void CRForm::LeaveEditField() {
  if (!gEditText || !gEditText->WorksUnder(this)) return;
  if (auto* field = dynamic_cast<MFormField*>(gEditText)) (void)field->ExitField();
}

void CRForm::DropReadOnlyChanges() {
  if (!changed) return;
  StdAlert(2, kReadOnlyNotice);
  changed = 0;
}

void CRForm::AcceptForm() {
  if (readOnly) {
    DropReadOnlyChanges();
    LeaveEditField();
  } else if (changed && valid) {
    if (!ExitOwnEditField()) {
      valid = 0;
    } else {
      if (!SaveAccepted(true)) return;
      if (record) CSelection::InvalidateRecordCaches(record->FileNum());
    }
  } else {
    LeaveEditField();
    if (!ScriptsAccept()) valid = 0;
  }
  changed = !valid;
}

// The scripts may refuse every accepting, an unchanged record's too: the window stays.
bool CRForm::ScriptsAccept() {
  closingCommand |= kClosingAccepted;
  return !(ScriptHost() && gFormScriptHooks.validate && !gFormScriptHooks.validate(this));
}

bool CRForm::SaveAccepted(bool withNotes) {
  gEditText = nullptr;
  if (!ScriptsAccept()) {
    valid = 0;
    return false;
  }
  DetectDisposal(this);
  accepted = 1;
  if (withNotes)
    SaveWithNotes();
  else
    After();
  if (Disposed(this)) return false;
  accepted = valid;
  if (mode == kDuplicateMode) mode = kNewRecordMode;
  return true;
}

void CRForm::OKRecord() {
  DetectDisposal(this);
  FinishPendingTyping();  // OK need not be the default that would have done it
  if (Disposed(this)) return;
  gChanged = changed;
  gAccepted = false;
  closing = 1;
  DetectDisposal(this);
  AcceptForm();
  if (Disposed(this)) return;
  if (valid) {
    gAccepted = true;
    accepted = 1;  // also with nothing to save
    Close(false);
  } else {
    changed = 1;
  }
}

void CRForm::SaveWithNotes() {
  const RecordFormHooks& hooks = gRecordFormHooks;
  if (!stickyNote || !hooks.holdsNewNotes || !hooks.writeNewNotes || !hooks.holdsNewNotes(this)) {
    After();
    return;
  }
  // The record's new sequence number is known only once After wrote it.
  StSessionTransaction operation(kTransRecordWithNotes);
  After();
  if (Disposed(this)) return;
  if (valid && record && selection && !record->IsNew() && !selection->BeforeSelection() &&
      !selection->EndSelection())
    hooks.writeNewNotes(this, record->FileNum(), selection->SequenceNumber());
}

void CRForm::NextRecord() { StepRecord(true); }

void CRForm::PreviousRecord() { StepRecord(false); }

// Next and Previous differ only in that Next closes the sticky note, turns a saved
// duplicate into a new record and gives up when the subclass cancelled.
void CRForm::StepRecord(bool forward) {
  DetectDisposal(this);
  FinishPendingTyping();  // the text typed last belongs to the record being left
  if (Disposed(this)) return;
  uint8_t keptValid = valid;
  if (changed && readOnly) {
    // A read-only form never saves, whichever way it steps.
    LeaveEditField();
    DropReadOnlyChanges();
  } else if (changed) {
    if (!ExitOwnEditField()) {
      valid = 0;
    } else {
      if (!ScriptsAccept()) {
        valid = 0;
        return;
      }
      gAccepted = gChanged = true;
      closing = 0;
      DetectDisposal(this);
      SaveWithNotes();
      if (Disposed(this)) return;
      if (forward && mode == kDuplicateMode) mode = kNewRecordMode;
    }
  } else {
    LeaveEditField();
  }
  if (forward) CloseStickyNote();
  if (!valid) {
    changed = 1;
    valid = keptValid;
    return;
  }
  if (selection) forward ? selection->NextRecord() : selection->PrevRecord();
  hostBeforeHandled = 0;  // the helper script hears of each record
  DetectDisposal(this);
  Before(nullptr);
  if (forward && !Disposed(this) && cancelled) HitCancel();
}

void CRForm::NotifyRecordAdded(int32_t slot, CRecord* added) {
  const RecordFormHooks& hooks = gRecordFormHooks;
  if (!hooks.recordBelongsInView || !hooks.addRecordToSelection) return;
  if (caller) {
    if (hooks.recordBelongsInView(caller, added)) hooks.addRecordToSelection(caller, slot);
    return;
  }
  if (!notifyFormNumber) return;
  ForEachFormFromLast([&](CForm* form) {
    if (form == this || form->formNumber != notifyFormNumber) return true;
    if (hooks.recordBelongsInView(form, added))
      hooks.addRecordToSelection(form, slot);
    else if (gFormHooks.displayCoachTipAsync)
      gFormHooks.displayCoachTipAsync(kNotInViewTip, 0);
    return true;
  });
}

void CRForm::Dispose() {
  gLastSlot = selection && !selection->BeforeSelection() && !selection->EndSelection()
                  ? selection->RecordNumber()
                  : -1;
  CSelection* ownSelection = selection;
  CRecord* ownRecord = record;
  // The base disposal tells no one: a save already did.
  caller = nullptr;
  closingCommand = 0;
  notifyFormNumber = 0;
  CForm::Dispose();  // the form is gone now: only the locals remain
  if (ownSelection) ownSelection->Dispose();
  if (ownRecord) ownRecord->Dispose();
}

// ---- commands, idle, fields ----

void CRForm::DoCommand(int32_t command) {
  if (listPane && IsListCommand(command) && gRecordFormHooks.listDoCommand &&
      gRecordFormHooks.listDoCommand(listPane, command))
    return;
  if (command == kNewStickyNoteCommand && gRecordFormHooks.newStickyNote) {
    if (gRecordFormHooks.newStickyNote(this)) changed = 1;
    return;
  }
  CForm::DoCommand(command);
}

void CRForm::UpdateMenus() {
  CForm::UpdateMenus();
  if (gBartender && gRecordFormHooks.newStickyNote && record && !readOnly)
    gBartender->EnableCmd(kNewStickyNoteCommand);
}

void CRForm::Dawdle(int32_t& sleep) {
  CForm::Dawdle(sleep);
  bool modified = changed && !readOnly;
  if (window && window->IsModified() != modified) window->SetWindowModifiedIndicator(modified);
}

bool CRForm::ExitTextField(int16_t item) {
  return formNumber < 0 || CForm::ExitTextField(item);
}

// ---- scripts ----

int16_t CRForm::ScriptFindNamedField(const std::string& wanted) {
  if (wanted == "SEQUENCE_NUMBER") return kSequenceNumberItem;
  return CForm::ScriptFindNamedField(wanted);
}

int16_t CRForm::ScriptGetFieldValue(int16_t item, std::string& value) {
  if (item == kSequenceNumberItem) {
    // A new record has none until it is saved.
    bool stored = mode == kExistingMode || afterDone;
    value = stored && selection ? std::to_string(selection->SequenceNumber()) : "0";
    return 0;
  }
  if (item == kReadOnlyItem) {
    value = readOnly ? "1" : "0";
    return 0;
  }
  return CForm::ScriptGetFieldValue(item, value);
}

// ---- the custom validation property ----

namespace {

// Settings blobs reach the file with the document's next save, both together; no
// validation keeps no flags.
void StoreValidation(CXDataFile* storage, int16_t number, const std::string& spec, int16_t flags) {
  if (gRecordFormHooks.storeValidation) return gRecordFormHooks.storeValidation(number, spec, flags);
  storage->PutStringObject(kValidationSpecBlob, number, spec);
  if (!spec.empty()) storage->PutShortObject(kValidationFlagsBlob, number, flags);
}

int16_t ValidationNumber(CForm& form, int16_t item) {
  if (form.KindOf(item) != kItemEditText) return 0;
  auto* field = dynamic_cast<CXEditText*>(form.GetPane(item, kItemEditText));
  return field ? field->validationList : 0;
}

}  // namespace

bool CRForm::GetItemPropertyInfo(int16_t item, std::string* definition, std::vector<bool>* on) {
  int16_t number = ValidationNumber(*this, item);
  if (!number) return false;
  if (definition) *definition = "Custom Validation...;No Validation";
  if (on) *on = {gRecordFormHooks.hasValidation && gRecordFormHooks.hasValidation(number)};
  return true;
}

void CRForm::ItemPropertyChanged(int16_t item, int16_t property, bool on) {
  int16_t number = ValidationNumber(*this, item);
  CXDataFile* storage = gRecordFormHooks.userSettings ? gRecordFormHooks.userSettings() : nullptr;
  if (property != 0 || !number || !storage) return;
  auto* field = dynamic_cast<CXEditText*>(GetPane(item, kItemEditText));
  if (!on) {
    StoreValidation(storage, number, std::string(), 0);
  } else {
    if (field) field->SetChanged(false);
    std::string spec = storage->GetStringObject(kValidationSpecBlob, number);
    int16_t flags = storage->GetShortObject(kValidationFlagsBlob, number, 0);
    if (gRecordFormHooks.editValidationSpec && gRecordFormHooks.editValidationSpec(spec, flags))
      StoreValidation(storage, number, spec, flags);
  }
  if (field) field->SetChanged(true);
}

// ---- codes in use in open windows ----

bool CodeUsedInOpenRecord(int16_t table, ConstStringPtr code, const CForm* except) {
  if (gNoGUI) return false;
  bool used = false;
  ForEachFormFromLast([&](CForm* form) {
    auto* holder = dynamic_cast<MCodeUsedInWindow*>(form);
    if (!holder || form == except || !IsEntryForm(form->formNumber)) return true;
    used = holder->CodeUsedInRecord(table, code);
    return !used;
  });
  return used;
}

bool gLockPrimaryKeyCodes = false;

int16_t EntryFormOfTable(int16_t table) {
  static constexpr struct {
    int16_t table;
    int16_t form;
  } kEntryWindows[] = {{0, 3114}, {3, 26848}, {5, 20745}, {10, 19833}, {13, 17528}, {15, 8637}, {28, 5992}};
  for (const auto& entry : kEntryWindows)
    if (entry.table == table) return entry.form;
  return 0;
}

CRForm* FindAlreadyOpen(CSelection* selection) {
  if (gNoGUI || !selection) return nullptr;
  const int16_t entryForm = EntryFormOfTable(selection->FileNum());
  if (entryForm == 0) return nullptr;
  CRForm* found = nullptr;
  ForEachFormFromLast([&](CForm* form) {
    auto* recordForm = dynamic_cast<CRForm*>(form);
    if (!recordForm || form->formNumber != entryForm || !recordForm->selection ||
        recordForm->selection->FileNum() != selection->FileNum())
      return true;
    CSelection* common = static_cast<CSelection*>(selection->Copy());
    common->Intersect(recordForm->selection);
    if (common->RecordsInSelection() > 0) found = recordForm;
    common->Dispose();
    return found == nullptr;
  });
  return found;
}

void InstallRecordFormHooks() {
  gCodeUsedInOpenRecord = [](int16_t table, ConstStringPtr code) {
    return CodeUsedInOpenRecord(table, code, nullptr);
  };
}
