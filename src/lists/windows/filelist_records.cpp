// The list window's record commands: entry forms for new, duplicated and highlighted
// records, deleting the highlighted records as one undoable step, colouring them, and
// finding a record again after a form added it or an import brought it in.
#include <algorithm>
#include <string>

#include "app/windows/windowfactory.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/formtemplate.h"
#include "framework/core/appdelegate.h"
#include "framework/forms/modal.h"
#include "framework/forms/rform.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/windows/filelist.h"
#include "model/records/record.h"
#include "schema/schema.h"

namespace {

// Runs the list window's record commands on copies of its selection, so the rows on show stay put
// while a form or a delete works. Highlighted rows are copied out, handed to DoForm, deleted or
// coloured, and the list is then rebuilt or refreshed. The finding commands work on the shown
// selection itself and locate a record by its slot, because row numbers change with each sort,
// filter or rebuild. Most commands return quietly when the selection, pane or list is absent.
constexpr const char* kNotInView = "The record can't be displayed in the current tab view and/or filter";
constexpr int16_t kSlotField = 0;
constexpr int16_t kSequenceField = 1;
constexpr tDBTransaction kColourTransaction = 33;
constexpr tDBTransaction kDeleteTransaction = 34;
// Equal to the colour transaction's 33, but this one is a message number for ProgressScope, so the
// two can change independently.
constexpr int16_t kColourMessage = 33;
constexpr int16_t kMatchingMessage = 52;

// A copy of the selection holding only the list's highlighted rows.
CSelection* HighlightedCopy(CSelection* selection, CRecordList* list) {
  auto* copy = static_cast<CSelection*>(selection->Copy());
  CSet* rows = list->Highlight().Copy();
  copy->UseSubset(rows);
  rows->Dispose();
  return copy;
}

}  // namespace

void CFileList::ShowCoachTip(const std::string& text) {
  coachTip = text;
  // The tip is kept in coachTip even when no display hook is installed.
  if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync(text, 0);
}

// ---- entry forms ----

void CFileList::AddRecord() {
  if (entryClass < 0 || !selection) return;
  auto* form = dynamic_cast<CForm*>(new_by_enum(entryClass));
  if (!form) return;
  auto* empty = static_cast<CSelection*>(selection->Copy());
  empty->ClearSelection();
  // Reset first, so that a slot of 1 or more after DoForm can only have been set during this call.
  // A form that adds nothing leaves -1 and the highlight is untouched.
  gLastSlot = -1;
  DoForm(form, entryFormId, empty);
  if (gLastSlot >= 1) SelectBySlot(gLastSlot);
}

void CFileList::ModifyHighlight() {
  if (entryClass < 0 || !selection || !pane || !pane->list || pane->list->Highlight().PopCount() == 0) return;
  // Only positive form numbers need a template. Negative ones are custom forms, which DoForm
  // checks against the helper script.
  if (entryFormId > 0 && !FindFormTemplateIn(gFormTemplateTable, entryFormId)) return;
  CSelection* chosen = HighlightedCopy(selection, pane->list);
  chosen->Tabularise();
  // A window already open on these records is brought forward instead of opening a second one,
  // except while a modal form is running.
  if (CForm* open = FindAlreadyOpen(chosen); open && !gModal) {
    chosen->Dispose();
    if (open->window) open->window->Select();
    return;
  }
  auto* form = dynamic_cast<CForm*>(new_by_enum(entryClass));
  if (!form) {
    chosen->Dispose();
    return;
  }
  DoForm(form, entryFormId, chosen);
}

void CFileList::DuplicateRec() {
  if (entryClass < 0 || !selection || !pane || !pane->list || pane->list->Highlight().PopCount() != 1) return;
  CSelection* chosen = HighlightedCopy(selection, pane->list);
  chosen->FirstRecord();
  chosen->PrevRecord();  // before the first: the form makes a copy of it
  auto* form = dynamic_cast<CForm*>(new_by_enum(entryClass));
  if (!form) {
    chosen->Dispose();
    return;
  }
  DoForm(form, entryFormId, chosen);
}

// Takes over both the form and the selection: callers must not use or dispose of either
// afterwards, since the custom form failure disposes of both here.
void CFileList::DoForm(CForm* form, int16_t formID, CSelection* chosen) {
  if (formID < 0) {
    // A custom form comes from the helper script the window names.
    if (!gFormScriptHooks.getNamedScript || gFormScriptHooks.getNamedScript(customFormScript).empty()) {
      ConsoleOutput("[ERROR] custom form not found");
      form->Dispose();
      chosen->Dispose();
      return;
    }
  }
  // The record is attached before IForm or ModalForm runs, so the form starts with its selection
  // and record in place.
  if (auto* recordForm = dynamic_cast<CRForm*>(form)) {
    recordForm->selection = chosen;
    CRecord* record = MakeNativeRecord(chosen->FileNum());
    record->IRecord(chosen);
    recordForm->record = record;
  }
  // None or one record may open modeless, which covers new and duplicated records; three
  // highlighted records always go to ModalForm.
  if (chosen->RecordsInSelection() < 2 && AllowModeless(formID)) {
    if (!form->IForm(formID, chosen, this)) return;
    form->notifyFormNumber = formNumber;
    // Whatever its template says, the record window asked for comes in front: left behind
    // (or never shown) it would also keep the keyboard from the list.
    if (form->window && !gSuppressNewWindowSelect) form->window->Select();
    return;
  }
  ModalForm(form, formID, chosen, pane ? static_cast<CBureaucrat*>(pane->list) : nullptr);
}

// ---- deleting ----

void CFileList::DeleteHighlight(int16_t mode) {
  if (!selection || !pane || !pane->list) return;
  CRecordList* list = pane->list;
  list->Disable();
  auto* rest = static_cast<CSelection*>(selection->Copy());
  CSelection* doomed = HighlightedCopy(selection, list);
  // Counted before any narrowing, so records open in forms and undeletable ones both show up as
  // refused. With 5 highlighted and 2 dropped, ConfirmDelete gets 2 and 3.
  const int32_t asked = doomed->RecordsInSelection();
  if (EntryFormOfTable(TableNumber())) RemoveOpenRecordsFromSelection(doomed);
  if (!HaveGodMode()) {
    CRecord* probe = MakeNativeRecord(doomed->FileNum());
    probe->IRecord(nullptr);
    doomed->SearchGeneral(probe, nullptr, "*deletable");
    probe->Dispose();
  }
  const int32_t deletable = doomed->RecordsInSelection();
  if (ConfirmDelete(mode, asked - deletable, deletable)) {
    // Only the records really being deleted leave the list; refused ones stay. If the user
    // declines, rest remains a full copy and the list keeps its records, though the highlight is
    // still cleared below.
    rest->Difference(doomed);
    // All or nothing: a record that cannot be freed takes every deletion back.
    CSession::tAbortMark mark = CSession::SessionBeginAbortableTransaction(kDeleteTransaction);
    if (doomed->TryDeleteSelection()) {
      CSession::SessionEndTransaction(mark);
    } else {
      CSession::SessionAbortTransaction(mark);
      rest->Union(doomed);
      SimpleAlert("Delete Failed", "Some of the records are being used by other users");
    }
  }
  doomed->Dispose();
  selection->UseSelection(rest, true);  // takes the copy over
  list->SelectNone();
  RebuildRows(false);
  // With 40 rows, 35 at the top and 10 deleted, row 35 no longer exists among 30, so the view
  // returns to the start.
  if (list->FirstVisibleRow() >= list->rows) ScrollHome();
  ContentsChanged();
  DoCommand(kTableChanged);
  list->Enable();
}

// ---- colours ----

void CFileList::SetColour(int16_t colour) {
  if (!colourField || !selection || !pane || !pane->list) {
    SysBeep();
    return;
  }
  CSelection* chosen = HighlightedCopy(selection, pane->list);
  // Each write loses the key walk's place: record by record through the key would find
  // every record again from an end of the table.
  chosen->Tabularise();
  CRecord* record = MakeNativeRecord(chosen->FileNum());
  record->IRecord(chosen);
  int32_t failed = 0;
  {
    CSession::tAbortMark mark = CSession::SessionBeginAbortableTransaction(kColourTransaction);
    ProgressScope progress(kColourMessage, chosen->RecordsInSelection(), true);
    try {
      for (chosen->FirstRecord(); !chosen->EndSelection(); chosen->NextRecord()) {
        // A record that cannot be locked is counted and passed over; the others are still
        // coloured.
        if (!record->TryReadWithLock()) {
          ++failed;
          continue;
        }
        record->SetShort(colourField, colour);
        record->Write();
        record->Unlock();
        // Stopping early leaves the loop normally, so the colours written so far are committed.
        if (progress.Step()) break;
      }
    } catch (...) {
      // A record the document refused to store takes every colour back.
      CSession::SessionAbortTransaction(mark);
      record->Dispose();
      chosen->Dispose();
      throw;
    }
    CSession::SessionEndTransaction(mark);
  }
  record->Dispose();
  chosen->Dispose();
  pane->list->Refresh();
  if (failed > 0) {
    // The lock alert of the lower layers shows nothing: these words are the user's news.
    SimpleAlert("Set Colour failed for some of the records", "Another user had the record(s) locked for writing");
  }
  pane->list->BecomeGopher();
}

// ---- finding records again ----

void CFileList::SelectBySlot(int32_t slot) {
  if (!selection || !pane || !pane->list) return;
  int32_t row = selection->IndexFromSlot(slot);
  // The record may be hidden by the present search, so the tab's own search is run once and the
  // slot looked up again before giving up.
  if (row < 0) {
    DoCommand(kTabSearch);
    row = selection->IndexFromSlot(slot);
  }
  if (row < 0) {
    pane->list->SelectNone();
    SendSelectionChanged();
    ShowCoachTip(kNotInView);
    return;
  }
  HighlightRowAlone(row);
  SendSelectionChanged();
}

void CFileList::SelectNew(uint32_t sequenceNumber) {
  if (!selection || !pane || !pane->list) return;
  PerformTabSearch(selection);
  // Narrows the tab's records to those numbered from the given one up: with 120, record 119 drops
  // out and 120 stays.
  selection->Search(kSearchNarrow, kSequenceField, kRelGreaterEqual, int32_t(sequenceNumber));
  ScrollHome();
  RebuildRows(false);
  pane->Resort();
  PaneCommand(3006);
}

void CFileList::AddRecordToSelection(int32_t slot) {
  if (!selection || !pane || !pane->list) return;
  selection->AddToSelection(slot);
  RebuildRows(false);
  pane->Resort();
  pane->list->Refresh();
  // Looked up after the sort, which can move the record to another row.
  const int32_t row = selection->IndexFromSlot(slot);
  if (row >= 0) {
    HighlightRowAlone(row);
    SendSelectionChanged();
  }
}

// Tests on a copy, so the shown list is undisturbed: the tab's search runs first, then only the
// given slot is kept, and one record left means it belongs.
bool CFileList::RecordBelongsInView(int32_t slot, CRecord*) {
  if (!selection) return false;
  auto* copy = static_cast<CSelection*>(selection->Copy());
  PerformTabSearch(copy);
  copy->Search(kSearchNarrow, kSlotField, kRelEqual, slot);
  const bool belongs = copy->RecordsInSelection() > 0;
  copy->Dispose();
  return belongs;
}

void CFileList::SelectMatchingRecords(int32_t, CSelection* other) {
  if (!selection || !pane || !pane->list || !other) return;
  ClearFilter();
  DoCommand(kTabSearch);
  pane->list->SelectNone();
  {
    ProgressScope progress(kMatchingMessage, other->RecordsInSelection(), true);
    selection->Tabularise();
    for (other->FirstRecord(); !other->EndSelection(); other->NextRecord()) {
      const int32_t row = selection->IndexFromSlot(other->RecordNumber());
      // Records outside the tab have no row and are skipped: if 7 of 10 are in view, 7 are
      // highlighted.
      if (row >= 0 && row < pane->list->rows) pane->list->Highlight().Select(row);
      if (progress.Step()) break;
    }
  }
  pane->list->Refresh();
  pane->list->ScrollToSelectionCentred();
  SendSelectionChanged();
}

void CFileList::FindMatchingRecords(int32_t, CSelection* other) {
  if (!selection || !other) return;
  if (ClearFilter()) DoCommand(kTabSearch);
  // Unlike SelectMatchingRecords, this removes the other rows from the list instead of
  // highlighting the matches.
  selection->Intersect(other);
  RebuildRows(false);
  ContentsChanged();
  ScrollHome();
  SendSelectionChanged();
}
