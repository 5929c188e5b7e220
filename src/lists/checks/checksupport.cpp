// The parts every code check shares.
#include "lists/checks/checksupport.h"

#include <algorithm>

#include "app/shell/appcommands.h"
#include "app/windows/windowfactory.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/appdelegate.h"
#include "framework/forms/modal.h"
#include "framework/forms/rform.h"
#include "framework/forms/xedittext.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "lists/checks/codechecks.h"
#include "lists/choice/chooserecs.h"
#include "lists/windows/filelist.h"
#include "model/records/record.h"

namespace codecheck {

// Gives the code checks their common steps: reading and rewriting the field, searching a
// selection, and running the choice list or a new-record form modally. A check reads the text,
// searches, asks GuardedOut before opening a list, and then either fills the field or ends in
// Refuse. The selection is the channel between these steps, since the list leaves its choice in
// it. Privileges and notes go through hooks, and without them everything is allowed and no notes
// are shown.
bool Allowed(int16_t privilege) {
  return !gAppCommandHooks.allowed || gAppCommandHooks.allowed(privilege, false);
}

std::string Lower(std::string text) {
  // The character is taken as unsigned because tolower is undefined for negative values other than
  // EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string ReadField(CXEditText* field, size_t max) {
  Str255 text;
  // The extra byte is for the length, so max may be at most 255, which fills the Str255 exactly.
  field->GetPString(text, max + 1);
  return PToStd(text);
}

void FillField(CXEditText* field, const std::string& text) {
  Str255 value;
  StdToP(text, value);
  field->SetTextString(value);
  // Marked after the text is set. A caller that wants the field unchanged must clear the mark
  // after this call.
  field->SetChanged(true);
  field->Reformat();
}

std::string WithoutTrailingAt(const std::string& text) {
  // One "@" goes: "AB@@" gives "AB@", while Refuse would leave "AB".
  return !text.empty() && text.back() == '@' ? text.substr(0, text.size() - 1) : text;
}

bool Refuse(CXEditText* field, std::string text) {
  while (!text.empty() && text.back() == '@') text.pop_back();
  FillField(field, text);
  return false;
}

void MarkFormModified(CXEditText* field) {
  CWindow* window = field->GetEnclosingWindow();
  // The form is reached as the window's supervisor. With no window, or another kind of supervisor,
  // nothing is marked.
  if (auto* form = window ? dynamic_cast<CForm*>(window->supervisor) : nullptr) form->changed = 1;
}

bool GuardedOut(CXEditText* field) {
  CWindow* window = field->GetEnclosingWindow();
  // Having no desktop counts as being behind.
  const bool behind = !gDesktop || gDesktop->GetTopWindow() != window;
  const bool progress = gWatch && gWatch->progress;
  if (!(behind && gModal && !progress)) return false;
  // A list must never open under another modal window: the field is given up instead.
  field->SetTextString(reinterpret_cast<ConstStringPtr>("\0"));
  field->SetChanged(false);
  // The checks return true on this answer, so the emptied field passes and the user isn't held in
  // it.
  return true;
}

void SearchText(CSelection* selection, int16_t mode, int16_t field, int16_t relation, const std::string& text) {
  Str255 value;
  StdToP(text, value);
  // The text is passed as a Pascal string, and "@" in it acts as the wildcard.
  selection->Search(mode, field, tRelop(relation), static_cast<unsigned char*>(value));
}

void SearchTwoLetter(CSelection* selection, int16_t mode, int16_t field, int16_t relation, uint16_t value) {
  // The two letters are compared as one number, the first in the high byte: "CA" is 0x4341.
  selection->Search(mode, field, tRelop(relation), int(value));
}

void DropHidden(CSelection* selection, int16_t codeField) {
  // Works by narrowing, so it must follow the search that fills the selection.
  SearchText(selection, kSearchNarrow, codeField, kRelNotEqual, "~@");
}

std::string BeforeWildcard(const std::string& text, size_t max) {
  // Without "@" the whole text is kept. With max 7, "SALES@X" gives "SALES" and "ABCDEFGHI" gives
  // "ABCDEFG".
  std::string cut = text.substr(0, text.find('@'));
  return cut.size() > max ? cut.substr(0, max) : cut;
}

std::string FirstText(CSelection* selection, int16_t field) {
  if (selection->RecordsInSelection() == 0) return {};
  // Moves the selection to its first record, which callers must expect. An empty selection gives
  // an empty text.
  selection->SeekToIndex(0);
  Str255 text = {};
  selection->FetchField(field, text, sizeof text);
  return PToStd(text);
}

bool RunChoiceList(CSelection* selection, int16_t columnSet, const std::string& typed, bool allowNew,
                   tFilterID filterTab, bool accountChooser) {
  // A list never opens over an alert: a field left while one is up (its window losing the
  // keyboard to it) asks for none, and the check fails on what was typed.
  if (gAlertIsUp > 0) return false;
  tChoiceRequest request;
  Str255 typedText;
  StdToP(WithoutTrailingAt(typed), typedText);
  CRecord* record = MakeNativeRecord(selection->FileNum());
  record->IRecord(selection);
  // The request points to the selection, the record and the local text, so all three must outlive
  // the modal run. The record is disposed only after it.
  request.selection = selection;
  request.record = record;
  request.columnSet = columnSet;
  request.singleChoice = 1;
  request.typed = typedText;
  request.allowNew = allowNew;
  request.filterTab = filterTab;
  if (accountChooser)
    ModalForm(new CEscapeAccDeptList, CEscapeAccDeptList::kForm, &request, nullptr);
  else
    ModalForm(new CEscapeList, CEscapeList::kForm, &request, nullptr);
  record->Dispose();
  return request.newRequested != 0;
}

bool CanMakeRecordForm(int16_t formClass) { return HasClassMaker(formClass); }

bool RunNewRecordForm(int16_t table, int16_t formClass, int16_t formNumber) {
  if (!HasClassMaker(formClass)) return false;
  auto* form = dynamic_cast<CForm*>(new_by_enum(formClass));
  if (!form) return false;
  CSelection* empty = CSelection::New(table, "new on the fly");
  // The form starts on no record, so it can't open on an existing one.
  empty->ClearSelection();
  if (auto* recordForm = dynamic_cast<CRForm*>(form)) {
    recordForm->selection = empty;
    CRecord* record = MakeNativeRecord(table);
    record->IRecord(empty);
    recordForm->record = record;
  }
  CFileList* list = FileListForFile(table);
  // Reset before the run so that no slot from an earlier form is left in it.
  gLastSlot = -1;
  gEditText = nullptr;
  return ModalForm(form, formNumber, empty, list);
}

void ShowNotes(int16_t table, uint32_t sequence, bool first, bool second) {
  if (gCodeCheckHooks.checkForNotes) gCodeCheckHooks.checkForNotes(table, sequence, first, second);
}

}  // namespace codecheck
