// The log window. It is a record list pane over a selection of every Log record, shown
// newest first when it opens and again after a memo is added. Records are only ever added,
// so nothing else can make the list stale while the window is up (it is modal). The pane
// keeps the user's columns and sort in the document's settings when the window closes.
#include "posting/checks/loglist.h"

#include <algorithm>

#include "app/shell/appcommands.h"
#include "app/document/sessionstate.h"
#include "database/fsselection.h"
#include "database/recordset.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/modal.h"
#include "framework/forms/smalldialogs.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/sortbox.h"
#include "parser/evaluator.h"
#include "platform/events.h"
#include "posting/checks/doclog.h"
#include "schema/schema.h"

namespace {

constexpr int32_t kLogCommand = 1017;
constexpr int32_t kLogPrintCommand = 9;

}  // namespace

std::vector<tLogRow> ReadLogRows() {
  std::vector<tLogRow> rows;
  EachLogRecord([&](CLogEntry& record, CSelection& selection) {
    Str255 sentence;
    record.Fetch(-1, sentence);
    const tDate written = selection.LastModifiedDate();
    rows.push_back({selection.SequenceNumber(), written, LogTimeText(written), PToStd(sentence)});
  });
  std::sort(rows.begin(), rows.end(), [](const tLogRow& a, const tLogRow& b) { return a.sequence > b.sequence; });
  return rows;
}

bool CLogList::IForm(int16_t formID, CObject* /*data*/, CBureaucrat* supervisor) {
  entries = CSelection::New(kLogFile, "log");
  entries->AllRecords();
  entry = new CLogEntry;
  entry->IRecord(entries);
  logRequest.selection = entries;
  logRequest.record = entry;
  logRequest.columnSet = kColumnSet;
  logRequest.singleChoice = 0;
  logRequest.filterTab = kNoToolbarTab;
  return CEscapeList::IForm(formID, &logRequest, supervisor);
}

void CLogList::Setup(CObject* data) {
  CEscapeList::Setup(data);
  if (pane && pane->list) pane->list->DoubleClickAccept(false);  // nothing to choose
  SetTextCString(kMemoItem, "Add Memo…");
  HideItem(kMemoItem);
  HideItem(kCancelItem);
  ShowItem(kCountItem);
  SetTextCString(kCloseItem, "Close");
  EnableItem(kCloseItem);
  Reload();
}

void CLogList::Before(CObject* data) {
  CEscapeList::Before(data);
  EnableItem(kCloseItem);
}

void CLogList::Dispose() {
  // The window forgets the request's selection and record: they are this window's own.
  CSelection* ownSelection = entries;
  CRecord* ownRecord = entry;
  entries = nullptr;
  entry = nullptr;
  CEscapeList::Dispose();
  if (ownRecord) ownRecord->Dispose();
  if (ownSelection) ownSelection->Dispose();
}

// The list's status line in item 3: the entries and how many are highlighted.
void CLogList::ShowCount() {
  if (pane == nullptr || pane->list == nullptr) return;
  const int32_t rows = pane->list->rows;
  const CPane* line = GetPane(kCountItem, 0);
  SetTextCString(kCountItem,
                 StatusLineText(pane->list->Highlight().PopCount(), rows, rows, line ? line->width : 0).c_str());
}

void CLogList::Reload() {
  if (pane == nullptr || pane->list == nullptr || pane->selection == nullptr) return;
  pane->selection->AllRecords();
  pane->list->rows = pane->selection->RecordsInSelection();
  pane->list->ChangedListSize();
  pane->SelectColumn(0);
  pane->DoCommand(CSortBox::kSortDescending);
  pane->list->Refresh();
  ShowCount();
}

void CLogList::Dawdle(int32_t& sleep) {
  // Idle time has no event: the keys stay as the last event left them.
  if (platform::InputEventRef event = platform::CurrentEvent())
    optionHeld = (event->modifierFlags & platform::kOptionKeyFlag) != 0;
  SetItemVisibility(kMemoItem, optionHeld && !UserIsReadOnly());
  CForm::Dawdle(sleep);
}

void CLogList::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  EnableItem(kCloseItem);  // Close never waits for a choice
  ShowCount();
  if (item != kMemoItem || UserIsReadOnly()) return;
  MemoRecord memo;
  if (!ModalForm(new CGetMemo, CGetMemo::kForm, &memo, this)) return;
  // The memo field counts characters, the log bytes: a line is cut on a character.
  Str255 lines[3];
  for (int i = 0; i < 3; ++i) StdToP(CutOnCharacter(memo.lines[i], size_t(kLogTextMax)), lines[i]);
  gLog->Log(MakeFourCC("Memo"), lines[0], lines[1], lines[2]);
  Reload();
}

void CLogList::UpdateMenus() {
  CForm::UpdateMenus();
  if (pane != nullptr) {
    pane->UpdateMenus();
    if (pane->list != nullptr) pane->list->UpdateMenus();
  }
  if (gBartender) gBartender->EnableCmd(kLogPrintCommand);
}

bool OpenLogWindow() {
  if (gIFS == nullptr) return false;
  ModalForm(new CLogList, CLogList::kForm, nullptr, nullptr);
  return true;
}

void InstallLogWindow() {
  RegisterCommandMaker(kLogCommand, {nullptr, [](int32_t) { return OpenLogWindow(); }});
}
