// The restore and rollback windows' models (journalwindows.h): the list of a journal's
// operations with its columns and selection, the buttons each window enables, and what a
// click means; and the headless backend that plays scripted clicks.
#include "database/journalwindows.h"

#include <algorithm>

#include "database/journal.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/text/numformat.h"

namespace {

// Turns a scan list and a series of clicks into a FormOutcome. RunSessionForm and RunRollbackForm
// each build a form on the stack, prepare it with Before, lend it to the current backend, which
// feeds it clicks until it is done, and then read the outcome. The list borrows the scan, so the
// scan must outlive the form. An accepted rollback alone writes back to it, through After, by
// changing its count.
constexpr int16_t kColumnWidths[3] = {200, 130, 50};
constexpr int8_t kShortDateMediumTime = -3;

// Null stands for the headless backend. The pointer is borrowed and is not deleted here.
JournalWindowBackend* gBackend = nullptr;

}  // namespace

// ---- The list -----------------------------------------------------------------------------

void CSessionList::ISessionList(const tSessionScanPB* scan, int16_t listItem) {
  pb = scan;
  item = listItem;
  // A negative count shows as an empty list. The number is fixed here, so a later change to the
  // scan's count does not move the bounds that the selection relies on.
  rows = scan ? std::max<int32_t>(scan->count, 0) : 0;
  selected.assign(size_t(rows), false);
  // Cleared on every call, so an owner that wants another mode must set it afterwards. userColumn
  // is left as the owner set it.
  selectionMode = 0;
}

int16_t CSessionList::ColumnWidth(int16_t column) const {
  // Without the user column, column 2 answers 0 although the table holds a width for it.
  return column >= 0 && column < ColumnCount() ? kColumnWidths[column] : 0;
}

std::string CSessionList::GetText(int32_t row, int16_t column) const {
  if (pb == nullptr || row < 0 || row >= rows || column < 0 || column >= ColumnCount()) return {};
  switch (column) {
    case 0: {
      Str255 text = {};
      NumberFormatter().FmtDtoP(kShortDateMediumTime, ScanTime(*pb, row), text);
      // The text is a Pascal string: its length is in byte 0 and its characters start at byte 1.
      return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    case 1:
      return TransactionName(ScanKind(*pb, row));
    default: {
      const unsigned char* user = ScanUser(*pb, row);
      // Shows at most three characters: a length byte of 5 gives 3, one of 2 gives 2.
      return std::string(reinterpret_cast<const char*>(user + 1), std::min<int>(user[0], 3));
    }
  }
}

bool CSessionList::IsSelected(int32_t row) const {
  return row >= 0 && row < rows && selected[size_t(row)];
}

void CSessionList::SetSelected(int32_t row, bool on) {
  if (row >= 0 && row < rows) selected[size_t(row)] = on;
}

void CSessionList::SelectAll() { selected.assign(size_t(rows), true); }
void CSessionList::SelectNone() { selected.assign(size_t(rows), false); }

int32_t CSessionList::SelectedCount() const {
  return int32_t(std::count(selected.begin(), selected.end(), true));
}

int32_t CSessionList::LastSelected() const {
  for (int32_t row = rows - 1; row >= 0; --row)
    if (selected[size_t(row)]) return row;
  return -1;
}

int32_t CSessionList::FirstSelected() const {
  for (int32_t row = 0; row < rows; ++row)
    if (selected[size_t(row)]) return row;
  return -1;
}

// ---- The restore window -------------------------------------------------------------------

void CSessionForm::Before(const tSessionScanPB* pb) {
  list.ISessionList(pb, kListItem);
  // Restoring replays into the document reopened from its file: without one there is
  // nothing to restore into.
  restoreEnabled = !gSessionShell.hasDocumentFile || gSessionShell.hasDocumentFile();
  done = false;
}

void CSessionForm::ItemHit(int16_t item) {
  // The first decision stands, since Finish itself would overwrite it.
  if (done) return;
  if (item == kRestoreItem && restoreEnabled) Finish(FormOutcome::kAccepted);
  if (item == kDiscardItem) Finish(FormOutcome::kCancelled);
}

void CSessionForm::Finish(FormOutcome how) {
  done = true;
  outcome = how;
}

// ---- The rollback window ------------------------------------------------------------------

void CRollbackForm::Before(tSessionScanPB* scan) {
  pb = scan;
  list.userColumn = true;
  list.ISessionList(scan, kListItem);
  // Must follow ISessionList, which resets the mode to 0.
  list.selectionMode = kMultipleSelection;
  // Every operation starts out kept, so there is nothing to roll back yet and the button starts
  // disabled.
  list.SelectAll();
  rollbackEnabled = false;
  revertAll = false;
  done = false;
}

// With 5 rows, a click leaving {1, 3} has 3 as its last row, so rows 0 to 3 become selected. The
// count of 4 is below 5, which enables the button, and accepting keeps 4 operations and rolls back
// row 4.
void CRollbackForm::ClickList(const std::vector<int32_t>& rows) {
  if (done) return;
  list.SelectNone();
  // Row numbers outside the list are ignored by SetSelected, so a click naming only such rows
  // counts as choosing none.
  for (int32_t row : rows) list.SetSelected(row, true);
  // What is kept is always a prefix of the session: every row down to the last one chosen.
  int32_t last = list.LastSelected();
  if (last >= 0) {
    for (int32_t row = 0; row <= last; ++row) list.SetSelected(row, true);
  } else if (list.Rows() > 0) {
    // Choosing nothing means keeping everything, which disables the button again.
    list.SelectAll();
  }
  int32_t count = list.SelectedCount();
  // Something must be kept and something rolled back. A list of one row therefore never enables
  // this button; revert all is the way to drop that operation.
  rollbackEnabled = count >= 1 && count < list.Rows();
}

void CRollbackForm::ItemHit(int16_t item) {
  if (done) return;
  if (item == kRollbackItem && rollbackEnabled) {
    Finish(FormOutcome::kAccepted);
  } else if (item == kRevertAllItem) {
    // Needs no selection. If the answer is no, the window stays open with its selection unchanged.
    if (YesNoAlert("Revert all changes?", "All changes for this session will be discarded", "Revert Rollback",
                   "Revert", "Don't Revert")) {
      revertAll = true;
      Finish(FormOutcome::kAccepted);
    }
  }
}

void CRollbackForm::After() {
  if (pb == nullptr || pb->count == 0) return;
  // Turns a row number into a count: last row 3 keeps 4 operations. Revert all ignores the
  // selection and keeps 0.
  pb->count = revertAll ? 0 : list.LastSelected() + 1;
}

void CRollbackForm::Finish(FormOutcome how) {
  done = true;
  outcome = how;
}

// ---- Running them -------------------------------------------------------------------------

JournalWindowBackend& CurrentJournalWindowBackend() {
  return gBackend ? *gBackend : HeadlessJournalWindows::Instance();
}

void SetJournalWindowBackend(JournalWindowBackend* backend) { gBackend = backend; }

FormOutcome RunSessionForm(const tSessionScanPB* pb) {
  CSessionForm form;
  form.Before(pb);
  CurrentJournalWindowBackend().RunRestore(form);
  // A backend that returns without a decision counts as having closed the window.
  return form.Done() ? form.Outcome() : FormOutcome::kClosed;
}

FormOutcome RunRollbackForm(tSessionScanPB* pb) {
  CRollbackForm form;
  form.Before(pb);
  CurrentJournalWindowBackend().RunRollback(form);
  if (!form.Done()) return FormOutcome::kClosed;
  // Any other outcome leaves the scan's count as it was.
  if (form.Outcome() == FormOutcome::kAccepted) form.After();
  return form.Outcome();
}

// ---- The headless backend -----------------------------------------------------------------

namespace {

// Taken before any step is played, so it records the state Before left.
HeadlessJournalWindows::Shown Snapshot(const CSessionList& list, bool rollback, bool acceptEnabled) {
  HeadlessJournalWindows::Shown shown;
  shown.rollback = rollback;
  for (int32_t row = 0; row < list.Rows(); ++row) {
    std::vector<std::string> texts;
    for (int16_t column = 0; column < list.ColumnCount(); ++column) texts.push_back(list.GetText(row, column));
    shown.texts.push_back(std::move(texts));
  }
  shown.acceptEnabledAtStart = acceptEnabled;
  return shown;
}

void Finish(HeadlessJournalWindows::Shown* shown, const CSessionList& list, bool acceptEnabled) {
  shown->acceptEnabledAtEnd = acceptEnabled;
  for (int32_t row = 0; row < list.Rows(); ++row)
    if (list.IsSelected(row)) shown->selectedAtEnd.push_back(row);
}

std::vector<HeadlessJournalWindows::Step> TakeScript(std::vector<std::vector<HeadlessJournalWindows::Step>>& scripts,
                                                     std::vector<HeadlessJournalWindows::Step> fallback) {
  // The fallback serves only when no script is queued. A queued script with no steps is still used
  // up, and its window is then closed undecided.
  if (scripts.empty()) return fallback;
  // Moved into a value of its own, because the erase below destroys the front element.
  auto steps = std::move(scripts.front());
  scripts.erase(scripts.begin());
  return steps;
}

}  // namespace

HeadlessJournalWindows& HeadlessJournalWindows::Instance() {
  // One instance for the whole process, so queued scripts and recorded windows last from one run
  // to the next until Reset.
  static HeadlessJournalWindows instance;
  return instance;
}

void HeadlessJournalWindows::RunRestore(CSessionForm& form) {
  Shown shown = Snapshot(form.List(), false, form.ItemEnabled(CSessionForm::kRestoreItem));
  // The default hit does nothing when the restore button is disabled; the window then ends as
  // closed, not accepted. Row selection steps have no effect here.
  for (const Step& step : TakeScript(restoreScripts_, {{Step::kHit, CSessionForm::kRestoreItem, {}}})) {
    // Steps after the decision are dropped. Close does not check for one, so a hit on restore
    // followed by a close would otherwise end as closed.
    if (form.Done()) break;
    if (step.what == Step::kHit) form.ItemHit(step.item);
    if (step.what == Step::kClose || step.what == Step::kCancel) form.Close();
  }
  if (!form.Done()) form.Close();
  Finish(&shown, form.List(), form.ItemEnabled(CSessionForm::kRestoreItem));
  shown_.push_back(std::move(shown));
}

void HeadlessJournalWindows::RunRollback(CRollbackForm& form) {
  Shown shown = Snapshot(form.List(), true, form.ItemEnabled(CRollbackForm::kRollbackItem));
  for (const Step& step : TakeScript(rollbackScripts_, {{Step::kCancel, 0, {}}})) {
    if (form.Done()) break;
    if (step.what == Step::kHit) form.ItemHit(step.item);
    if (step.what == Step::kSelectRows) form.ClickList(step.rows);
    // Closing and cancelling both end this window as kCancelled, unlike the restore window, where
    // both give kClosed.
    if (step.what == Step::kCancel || step.what == Step::kClose) form.Cancel();
  }
  if (!form.Done()) form.Cancel();
  Finish(&shown, form.List(), form.ItemEnabled(CRollbackForm::kRollbackItem));
  shown_.push_back(std::move(shown));
}

void HeadlessJournalWindows::QueueRestore(std::vector<Step> steps) { restoreScripts_.push_back(std::move(steps)); }
void HeadlessJournalWindows::QueueRollback(std::vector<Step> steps) { rollbackScripts_.push_back(std::move(steps)); }

// Leaves the backend in use as it is.
void HeadlessJournalWindows::Reset() {
  restoreScripts_.clear();
  rollbackScripts_.clear();
  shown_.clear();
}
