// The log window. The rows are read once when the window opens and again after a memo is
// added; records are only ever added, so nothing else can make the list stale while the
// window is up (it is modal). The list is a list pane in the columns of set 977 with the
// user's stored override, under a heading and a sort box; the columns go back to the
// document's settings when the window closes, if the user changed them.
#include "posting/loglist.h"

#include <algorithm>

#include "app/shell/appcommands.h"
#include "app/document/sessionstate.h"
#include "database/fsselection.h"
#include "database/recordset.h"
#include "foundation/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/smalldialogs.h"
#include "framework/views/control.h"
#include "framework/views/panorama.h"
#include "lists/columnsoverride.h"
#include "lists/sortbox.h"
#include "parser/evaluator.h"
#include "platform/events.h"
#include "posting/doclog.h"
#include "schema/schema.h"

namespace {

constexpr int32_t kLogCommand = 1017;
// The fields of set 977's columns; the sentence is the record's pseudo field.
constexpr int16_t kSequenceField = 1;
constexpr int16_t kWrittenField = 2;
constexpr int16_t kSentenceField = -1;
// The list starts below the heading's row, inside the border.
constexpr int32_t kListTop = CHeading::kHeight - 1;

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

// ---- The list pane ----

void CLogListPane::Load(std::vector<tLogRow> loaded) {
  entries = std::move(loaded);
  rows = int32_t(entries.size());
  SelectNone();
  ChangedListSize();
}

void CLogListPane::Reverse() {
  std::reverse(entries.begin(), entries.end());
  const std::vector<int32_t> was = SelectedRows();
  auto* next = new CSet;
  next->ISet(rows);
  for (int32_t row : was) next->Select(rows - 1 - row);
  anchor = rows > 0 ? std::clamp<int32_t>(rows - 1 - anchor, 0, rows - 1) : 0;
  if (focusRow >= 0 && focusRow < rows) focusRow = rows - 1 - focusRow;
  ReplaceHighlight(next);
  Refresh();
  NotifyHighlight();
}

void CLogListPane::GetText(int32_t row, int16_t column, StringPtr text) {
  text[0] = 0;
  if (row < 0 || row >= int32_t(entries.size()) || column < 0 || column >= columns) return;
  const tLogRow& entry = entries[size_t(row)];
  std::string shown;
  switch (cols[size_t(column)].field) {
    case kSequenceField:
      shown = std::to_string(entry.sequence);
      break;
    case kWrittenField:
      shown = entry.when;
      break;
    case kSentenceField:
      shown = entry.sentence;
      break;
    default:
      break;  // a field a pasted set names that the log does not show
  }
  StdToP(CutOnCharacter(shown, 255), text);
}

// ---- The window ----

void CLogList::Setup(CObject* data) {
  CForm::Setup(data);
  HideItem(kChooseItem);
  HideItem(kMemoItem);
  SetTextCString(kCloseItem, "Close");
  EnableItem(kCloseItem);

  uint8_t flags = 0;
  int16_t stretch = -1, count = 0;
  ColumnSet columns;
  LoadCols(kColumnSet, flags, stretch, count, columns);
  ApplyColumnOverride(kColumnSet, flags, stretch, count, columns);

  // The list's place becomes a border holding the heading with its sort box and, below
  // them, the scrolling list.
  CPane* holder = GetPane(kListItem, 0);
  auto* border = new CBorder;
  border->IBorder(holder->enclosure, this, holder->width, holder->height, holder->hLocation, holder->vLocation,
                  holder->hSizing, holder->vSizing);
  holder->Dispose();
  LongRect outer, interior;
  border->GetFrame(outer);
  border->GetInterior(interior);
  heading = new CHeading;
  heading->IHeading(border, this, this, sizeELASTIC, true);
  sortBox = new CSortBox;
  sortBox->ISortBox(border, this, outer, false, true);
  auto* scroll = new CScrollPane;
  scroll->IScrollPane(border, this, int16_t(interior.right - interior.left),
                      int16_t(std::max<int32_t>(interior.bottom - kListTop, 0)), interior.left, kListTop,
                      sizeELASTIC, sizeELASTIC, false, true, false);
  scroll->SetOverlaps(0, 0);
  list = new CLogListPane;
  list->IListPane(scroll, this, this, std::move(columns), count, stretch, CLogListPane::kRowHeight, 0, kListItem);
  view_.SetPane(list);
  InstallNewListPane(kListItem, list);
  // Newest first: the number column, descending.
  heading->ChangeSelColumn(SequenceColumn());
  Reload();
}

void CLogList::Dispose() {
  // The user's widths and order, kept with the document's settings for the next opening.
  if (list && heading)
    StoreColsOverride(kColumnSet, list->Columns(), list->StretchColumn(), heading->changed != 0, nullptr);
  view_.SetPane(nullptr);
  list = nullptr;
  heading = nullptr;
  sortBox = nullptr;
  CForm::Dispose();
}

void CLogList::Reload() {
  if (list == nullptr) return;
  std::vector<tLogRow> rows = ReadLogRows();
  if (!newestFirst) std::reverse(rows.begin(), rows.end());
  list->Load(std::move(rows));
  SetTextStringF(kCountItem, "%d %s", int(list->rows), list->rows == 1 ? "entry" : "entries");
}

int16_t CLogList::SequenceColumn() const {
  if (!list) return -1;
  for (int16_t column = 0; column < list->columns; ++column)
    if (list->Columns()[size_t(column)].field == kSequenceField) return column;
  return -1;
}

int16_t CLogList::SelectColumn(int16_t column) {
  // The log is read in number order; the other columns sort once the log is a record list.
  if (column < 0 || column != SequenceColumn() || !heading) return -1;
  heading->ChangeSelColumn(column);
  return kSequenceField;
}

void CLogList::DoCommand(int32_t command) {
  if (command == CSortBox::kSortAscending || command == CSortBox::kSortDescending) {
    const bool wanted = command == CSortBox::kSortDescending;
    if (list && wanted != newestFirst) {
      newestFirst = wanted;
      list->Reverse();
    }
    if (heading) heading->ChangeSelColumn(SequenceColumn());
    return;
  }
  CForm::DoCommand(command);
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
  if (list != nullptr) list->UpdateMenus();
}

bool OpenLogWindow() {
  if (gIFS == nullptr) return false;
  ModalForm(new CLogList, CLogList::kForm, nullptr, nullptr);
  return true;
}

void InstallLogWindow() {
  RegisterCommandMaker(kLogCommand, {nullptr, [](int32_t) { return OpenLogWindow(); }});
}
