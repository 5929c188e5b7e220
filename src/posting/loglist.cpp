// The log window. The rows are read once when the window opens and again after a memo is
// added; records are only ever added, so nothing else can make the list stale while the
// window is up (it is modal).
#include "posting/loglist.h"

#include <algorithm>
#include <cstdlib>

#include "app/shell/appcommands.h"
#include "app/document/sessionstate.h"
#include "database/fsselection.h"
#include "foundation/pstring.h"
#include "foundation/stringlists.h"
#include "framework/forms/modal.h"
#include "framework/views/panorama.h"
#include "framework/forms/smalldialogs.h"
#include "parser/evaluator.h"
#include "platform/events.h"
#include "posting/doclog.h"
#include "schema/schema.h"

namespace {

constexpr int16_t kLogColumnSet = 977;
constexpr int32_t kLogCommand = 1017;
constexpr int16_t kCellInset = 4;

}  // namespace

std::vector<tLogRow> ReadLogRows() {
  std::vector<tLogRow> rows;
  EachLogRecord([&](CLogEntry& record, CSelection& selection) {
    Str255 sentence;
    record.Fetch(-1, sentence);
    const tDate written = selection.LastModifiedDate();
    rows.push_back({selection.SequenceNumber(), written, LogTimeText(written), PToStd(sentence)});
  });
  std::sort(rows.begin(), rows.end(), [](const tLogRow& a, const tLogRow& b) {
    return a.written != b.written ? a.written > b.written : a.sequence > b.sequence;
  });
  return rows;
}

std::vector<tLogColumn> LogColumns() {
  std::vector<tLogColumn> columns;
  for (int16_t item = 1;; ++item) {
    Str255 text;
    GetIndStringFromResource(text, kLogColumnSet, item);
    if (text[0] == 0) break;
    const std::string line = PToStd(text);
    const size_t tab = line.find('\t');
    const int width = std::atoi(line.c_str());
    if (tab == std::string::npos || width <= 0) break;
    columns.push_back({int16_t(std::min(width, 2000)), line.substr(tab + 1)});
  }
  return columns;
}

// ---- The list pane ----

void CLogListPane::ILogListPane(CScrollPane* scroll, CForm* owner) {
  whiteBackground = 1;
  lineHeight = kRowHeight;
  font = kSmallListFont;
  IPanorama(scroll, owner, scroll->width, scroll->height, 0, 0, sizeELASTIC, sizeELASTIC);
  SetForm(owner);
  set = LogColumns();
  columns = int16_t(set.size());
  SetPrintable();
  scroll->InstallPanorama(this);
}

void CLogListPane::Load(std::vector<tLogRow> loaded) {
  entries = std::move(loaded);
  rows = int32_t(entries.size());
  ChangedListSize();
  Refresh();
}

void CLogListPane::GetText(int32_t row, int16_t column, StringPtr text) {
  text[0] = 0;
  if (row < 1 || row > int32_t(entries.size())) return;
  const tLogRow& entry = entries[size_t(row - 1)];
  StdToP(std::string_view(column == 1 ? entry.when : entry.sentence).substr(0, 255), text);
}

void CLogListPane::Draw(const LongRect& area) {
  const int32_t first = std::max<int32_t>(1, area.top / kRowHeight + 1);
  const int32_t last = std::min<int32_t>(rows, (area.bottom - 1) / kRowHeight + 1);
  BlackPen();
  for (int32_t row = first; row <= last; ++row) {
    const int32_t top = (row - 1) * kRowHeight;
    int32_t left = 0;
    for (int16_t column = 1; column <= columns; ++column) {
      // The last column takes what is left of the width.
      const int32_t right = column == columns ? std::max<int32_t>(frame.right, left + set[size_t(column - 1)].width)
                                              : left + set[size_t(column - 1)].width;
      LongRect cell{top, left + kCellInset, top + kRowHeight, right - kCellInset};
      Str255 text;
      GetText(row, column, text);
      WriteText(reinterpret_cast<char*>(text) + 1, text[0], &cell, 'L');
      left = right;
    }
  }
}

// ---- The window ----

void CLogList::Setup(CObject* data) {
  CForm::Setup(data);
  HideItem(kChooseItem);
  HideItem(kMemoItem);
  SetTextCString(kCloseItem, "Close");
  EnableItem(kCloseItem);
  CScrollPane* scroll = GetScrollPane(kListItem);
  list = new CLogListPane;
  list->ILogListPane(scroll, this);
  InstallNewListPane(kListItem, list);
  Reload();
}

void CLogList::Reload() {
  if (list == nullptr) return;
  list->Load(ReadLogRows());
  SetTextStringF(kCountItem, "%d %s", int(list->rows), list->rows == 1 ? "entry" : "entries");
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
