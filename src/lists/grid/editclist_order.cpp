// The order of a line-item grid's lines: Alt-dragging a line to another place, sorting the
// lines by a column, and exchanging two lines. Every move is reported to the owner's swap
// procedure in the convention the header states.
#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/core/dates.h"
#include "foundation/text/numformat.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "lists/columnsoverride.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/editclist.h"
#include "model/records/record.h"

namespace {

constexpr int16_t kLinesDateCell = 4;
// Passed up the chain as the pointer-over notice of the grid's item.
constexpr int32_t kLinesPointerOver = 0x4000000;

bool OptionHeld(CMachineEvent* event) {
  return event ? event->ModifierKeyWasDown(optionKey) : ModifierKeyIsDown(optionKey);
}

bool DoubleClick(CMachineEvent* event) {
  return event && event->event && event->event->clickCount >= 2;
}

// Exchanges the lines at list positions a and b (from 1).
void ExchangeItems(CList* list, int32_t a, int32_t b) {
  if (a == b) return;
  if (a > b) std::swap(a, b);
  CObject* first = list->NthItem(a);
  CObject* second = list->NthItem(b);
  list->MoveToIndex(first, b);
  if (b - a > 1) list->MoveToIndex(second, a);
}

}  // namespace

// ---- dragging ----------------------------------------------------------------------------

int32_t CEditCList::RowAtPoint(const LongPoint& point) {
  if (rows <= 0) return -1;
  LongPoint cell{};
  PointToCell(point, cell);
  return std::clamp<int32_t>(cell.v, 0, rows - 1);
}

void CEditCList::SetDropMarker(const LongRect& marker) {
  Prepare();
  if (dropMarker.right > dropMarker.left) RefreshRect(dropMarker);
  dropMarker = marker;
  if (dropMarker.right > dropMarker.left) RefreshRect(dropMarker);
}

void CEditCList::DoClick(const LongPoint& point, CMachineEvent* event) {
  if (!rowsMovable || !OptionHeld(event) || !IsEnabled()) {
    CEditList::DoClick(point, event);
    return;
  }
  DragRows(point, DoubleClick(event));
}

void CEditCList::DragRows(const LongPoint& point, bool doubleClick) {
  LongPoint cell{};
  PointToCell(point, cell);
  if (doubleClick && cell.v >= rows) {
    DoCommand(kAddLineCommand);
    return;
  }
  if (!EndCellEdit()) return;
  if (rows <= 0 || activeCell.v >= 0) return;
  const int32_t first = RowAtPoint(point);
  int32_t current = first;
  while (StillDown(nullptr)) {
    AutoScroll(lastMouse, nullptr);
    const int32_t row = RowAtPoint(lastMouse);
    if (row == current) continue;
    current = row;
    LongRect rect;
    CellToRect(LongPoint{row, 0}, rect);
    const int32_t edge = row > first ? rect.bottom + 1 : rect.top - 1;
    SetDropMarker(LongRect{edge - 1, frame.left, edge + 1, frame.right});
    if (CWindow* window = GetEnclosingWindow()) window->Update();
  }
  SetDropMarker(LongRect{});
  const int32_t final = RowAtPoint(lastMouse);
  if (final >= 0 && final != first) Swap(first + 1, final + 1);
  if (CWindow* window = GetEnclosingWindow()) window->Update();
  DoCommand(kItemMessage | itemNumber);
  if (WindowGone()) return;
  DoCommand(kLinesChangedCommand);
}

void CEditCList::AdjustCursor(const LongPoint& point) {
  if (!rowsMovable || !ModifierKeyIsDown(optionKey)) {
    CEditList::AdjustCursor(point);
    return;
  }
  LongPoint cell{};
  PointToCell(point, cell);
  if (cell.v < 0 || cell.v >= rows) {
    platform::CurrentCursorBackend().SetCursor(platform::Cursor{});
    return;
  }
  SetCursorResource(kMoveRowsCursor);
  if (!EndCellEdit()) return;
  DoCommand(kLinesPointerOver | itemNumber);
}

void CEditCList::Swap(int32_t source, int32_t destination) {
  if (!lines || source < 1 || destination < 1 || source > rows || destination > rows) return;
  const int32_t step = destination > source ? 1 : -1;
  for (int32_t at = source; at != destination; at += step) {
    ExchangeItems(lines, at, at + step);
    RedrawLine(at - 1);
    RedrawLine(at + step - 1);
  }
  if (swapProc) swapProc(swapContext, source, destination);
}

// ---- sorting -----------------------------------------------------------------------------

struct CEditCList::SortKey {
  int16_t kind = kCellText;
  double number = 0;
  tDate date = 0;
  Str255 text{};
};

CEditCList::SortKey CEditCList::KeyOf(int32_t row) {
  SortKey key;
  GetText(row, sortColumn_, key.text);
  key.kind = Type(LongPoint{row, sortColumn_});
  if (key.kind == kCellNumber || key.kind == kCellPercent)
    key.number = NumberFormatter().PtoF(key.text);
  else if (key.kind == kLinesDateCell)
    key.date = StringToDate(key.text);
  return key;
}

int CEditCList::CompareKeys(const SortKey& a, const SortKey& b) const {
  const SortKey* x = &a;
  const SortKey* y = &b;
  if (sortDirection_ != kSortAscending) std::swap(x, y);
  const auto numeric = [](const SortKey* k) { return k->kind == kCellNumber || k->kind == kCellPercent; };
  if (numeric(x) && numeric(y)) return x->number < y->number ? -1 : x->number > y->number ? 1 : 0;
  if (x->kind == kLinesDateCell && y->kind == kLinesDateCell) return x->date < y->date ? -1 : x->date > y->date ? 1 : 0;
  return MatchPStrings(x->text, y->text);
}

// Exchanges during a sort move entries of order alone (row -> the line that stood at that
// row, with its key); the list, whose moves cost a search and a shift each, is put in
// order once at the end.
struct CEditCList::SortRun {
  std::vector<SortKey> keys;
  std::vector<CObject*> lines;
  std::vector<int32_t> order;
};

int CEditCList::CompareRows(int32_t a, int32_t b) {
  if (sortRun_) {
    const std::vector<int32_t>& order = sortRun_->order;
    return CompareKeys(sortRun_->keys[size_t(order[size_t(a)])], sortRun_->keys[size_t(order[size_t(b)])]);
  }
  if (!lines || a < 0 || b < 0 || a >= rows || b >= rows || sortColumn_ < 0 || sortColumn_ >= columns) return 0;
  return CompareKeys(KeyOf(a), KeyOf(b));
}

void CEditCList::ExchangeRows(int32_t a, int32_t b) {
  if (a == b) return;
  if (sortRun_)
    std::swap(sortRun_->order[size_t(a)], sortRun_->order[size_t(b)]);
  else
    ExchangeItems(lines, a + 1, b + 1);
  if (swapProc) swapProc(swapContext, a, b);
}

// Hoare's scheme with the middle row as pivot: sorted and reversed lines cost n log n.
void CEditCList::QuickSort(int32_t low, int32_t high) {
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    ExchangeRows(middle, high);  // the pivot waits at the end
    int32_t store = low;
    for (int32_t i = low; i < high; ++i)
      if (CompareRows(i, high) < 0) ExchangeRows(i, store++);
    ExchangeRows(store, high);
    // Recurse into the smaller side so the depth stays logarithmic.
    if (store - low < high - store) {
      QuickSort(low, store - 1);
      low = store + 1;
    } else {
      QuickSort(store + 1, high);
      high = store - 1;
    }
  }
}

bool CEditCList::SortByColumn(int16_t column, int16_t direction) {
  if (!lines || rows < 2 || column < 0 || column >= columns) return false;
  const LongPoint active = activeCell;
  if (active.v >= 0 && !EndCellEdit()) return false;
  sortColumn_ = column;
  sortDirection_ = direction;
  // Each row's key is read once.
  SortRun run;
  run.keys.reserve(size_t(rows));
  run.lines.reserve(size_t(rows));
  run.order.reserve(size_t(rows));
  for (int32_t row = 0; row < rows; ++row) {
    run.keys.push_back(KeyOf(row));
    run.lines.push_back(lines->NthItem(row + 1));
    run.order.push_back(row);
  }
  sortRun_ = &run;
  QuickSort(0, rows - 1);
  sortRun_ = nullptr;
  // From the last row up, so that the lines still to place stand before the row and each
  // move searches and shifts no further than it.
  for (int32_t row = rows - 1; row >= 0; --row) {
    CObject* line = run.lines[size_t(run.order[size_t(row)])];
    if (lines->NthItem(row + 1) != line) lines->MoveToIndex(line, row + 1);
  }
  Refresh();
  if (active.v >= 0 && active.v < rows) GoToCell(active, 0);
  return true;
}

void CEditCList::SwapRows(int32_t a, int32_t b) {
  if (!lines || a == b || a < 0 || b < 0 || a >= rows || b >= rows) return;
  ExchangeRows(a, b);
  RedrawLine(a);
  RedrawLine(b);
}
