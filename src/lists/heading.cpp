// The column heading: drawing the titles over theme header cells, and the three things a
// click in it can become: a resize of the columns beside a border, a drag of a column to
// another place, or a click on a title that sorts by that column (or, on the sorted
// column, reverses the direction through the sort box).
#include "lists/heading.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "foundation/core/waitcursor.h"
#include "framework/views/listbase.h"
#include "framework/views/window.h"
#include "lists/headingcell.h"
#include "lists/sortbox.h"

namespace {

constexpr int16_t kResizeCursor = 128;
constexpr int16_t kColumnDragCursor = 354;
// Half of this stands in for the width of the column before the first.
constexpr int32_t kWidthBeforeFirst = 80;

bool Inside(const LongPoint& point, const LongRect& rect) {
  return point.h >= rect.left && point.h < rect.right && point.v >= rect.top && point.v < rect.bottom;
}

LongRect Union(const LongRect& a, const LongRect& b) {
  return {std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
          std::max(a.right, b.right)};
}

}  // namespace

void DrawColumnDragIndicator(MCanvas& canvas, const LongRect& rect) {
  if (!canvas.IsHQRendering() || rect.right <= rect.left || rect.bottom <= rect.top) return;
  RGBColor blue{0, 0, 0xA000};
  RGBColor saved;
  canvas.GetForeColor(&saved);
  float pen = canvas.GetPenWidth();
  canvas.SetForeColor(&blue, 0.2f);
  canvas.FillSolidRect(&rect);
  canvas.SetForeColor(&blue, 0.4f);
  canvas.PenWidth(3);
  canvas.FrameRect(&rect);
  canvas.PenWidth(pen);
  canvas.SetForeColor(&saved, 1);
}

// ---- geometry ----

HeadingListView* CHeading::List() {
  return owner ? owner->HeadingList() : nullptr;
}

int16_t CHeading::ColumnCount() {
  HeadingListView* list = List();
  if (!list) return 0;
  int16_t count = list->HeadingColumnCount();
  size_t held = list->HeadingColumns().size();
  return int16_t(std::clamp<int32_t>(count, 0, int32_t(std::min<size_t>(held, INT16_MAX))));
}

int32_t CHeading::ColumnLeft(int16_t column) {
  HeadingListView* list = List();
  int32_t left = 0;
  int16_t count = ColumnCount();
  for (int16_t i = 0; i < column && i < count; ++i) left += list->HeadingColumns()[size_t(i)].width;
  return left;
}

LongRect CHeading::CellRect(int16_t column) {
  int32_t left = ColumnLeft(column);
  bool held = column >= 0 && column < ColumnCount();
  int32_t width = held ? List()->HeadingColumns()[size_t(column)].width : 0;
  return {frame.top, left + 1, frame.bottom, left + width + 1};
}

int16_t CHeading::ColumnAt(int32_t h) {
  int16_t count = ColumnCount();
  for (int16_t i = 0; i < count; ++i) {
    LongRect cell = CellRect(i);
    if (h >= cell.left && h < cell.right) return i;
  }
  return -1;
}

int16_t CHeading::ResizeZoneAt(const LongPoint& point) {
  int16_t count = ColumnCount();
  if (count < 2 || point.v < frame.top || point.v >= frame.bottom) return -1;
  const ColumnSet& columns = List()->HeadingColumns();
  int16_t stretch = List()->HeadingStretch();
  int32_t right = 0;
  for (int16_t i = 0; i + 1 < count; ++i) {
    right += columns[size_t(i)].width;
    // Beside a column squeezed to nothing left of the stretch column, the border belongs
    // to the next column, so that the hidden one can be pulled out again.
    bool zone = i >= stretch || columns[size_t(i + 1)].width > 0;
    if (zone && point.h >= right - 2 && point.h < right + 2) return i;
  }
  return -1;
}

// ---- making and drawing ----

void CHeading::IHeading(CView* enclosure, CBureaucrat* supervisor, HeadingSupervisor* headingOwner,
                        uint8_t hSizing, bool border) {
  LongRect outer{};
  if (enclosure) enclosure->GetFrame(outer);
  int32_t right = outer.right - (border ? 9 : 11);
  int16_t w = int16_t(std::max<int32_t>(right - (outer.left - 1), 0));
  IPanorama(enclosure, supervisor, w, border ? kHeight + 1 : kHeight, outer.left - 1, outer.top - 1,
            hSizing, sizeFIXEDTOP);
  owner = headingOwner;
  selColumn = pressedColumn = -1;
  resizing = changed = 0;
  clickable = 1;
  wantsClicks = 1;
  SetWantsCursorTracking();
}

void CHeading::ChangeSelColumn(int16_t column) {
  selColumn = column;
  Refresh();
}

void CHeading::DrawHead(int16_t column, const LongRect& rect, bool pressed) {
  bool selected = column == selColumn || column == pressedColumn;
  DrawStdColumnHead(this, rect, pressed, selected, clickable);
  const tColumns& c = List()->HeadingColumns()[size_t(column)];
  if (!c.title || c.title->empty()) return;
  SmallFont();
  RGBColor ink = IsEnabled() ? RGBColor{0, 0, 0} : RGBColor{0x8080, 0x8080, 0x8080};
  SetForeColor(&ink, 1);
  LongRect text{rect.top, rect.left + 3, rect.bottom, rect.right - 3};
  // A title over figures aligned on the decimal point sits at the right like them.
  char align = c.align == 'D' ? 'R' : c.align;
  WriteText(c.title->data(), int16_t(std::min<size_t>(c.title->size(), 255)), &text, align);
}

void CHeading::Draw(const LongRect& area) {
  if (!UsingHQ()) return;
  int16_t count = ColumnCount();
  int32_t end = 0;
  for (int16_t i = 0; i < count; ++i) {
    if (List()->HeadingColumns()[size_t(i)].width <= 0) continue;
    LongRect cell = CellRect(i);
    // A plain list heads every field of its table, most of them scrolled out of sight.
    // The cell is drawn a point wider on the left.
    if (cell.right >= area.left && cell.left - 1 <= area.right) DrawHead(i, cell, i == pressedColumn);
    end = cell.right;
  }
  // The heading runs on past the last column as one empty cell.
  if (end < frame.right)
    DrawStdColumnHead(this, LongRect{frame.top, end, frame.bottom, frame.right + 1}, false, false, clickable);
  if (HeadingListView* list = List(); list && list->HeadingDrag().shown) {
    const LongRect& dragged = list->HeadingDrag().column;
    DrawColumnDragIndicator(*this, LongRect{frame.top, dragged.left, frame.bottom, dragged.right});
  }
}

void CHeading::Activate() {
  CPanorama::Activate();
  RefreshActiveLook(this, shownActive_, true);
}

void CHeading::Deactivate() {
  CPanorama::Deactivate();
  RefreshActiveLook(this, shownActive_, false);
}

void CHeading::RefreshColumns(int16_t a, int16_t b) {
  LongRect span = Union(CellRect(a), CellRect(b));
  span.left -= 1;  // the cell is drawn a point wider on the left
  RefreshRect(span);
  HeadingListView* list = List();
  if (CListBase* pane = list ? list->HeadingPane() : nullptr) {
    LongRect visible;
    pane->GetVisibleFrame(visible);
    pane->RefreshRect(LongRect{visible.top, span.left - 1, visible.bottom, span.right});
  }
}

void CHeading::RefreshBoth() {
  Refresh();
  if (HeadingListView* list = List())
    if (CListBase* pane = list->HeadingPane()) pane->Refresh();
}

// ---- clicks ----

void CHeading::DoClick(const LongPoint& point, CMachineEvent*) {
  if (!IsEnabled()) return;
  HeadingListView* list = List();
  if (list)
    if (CListBase* pane = list->HeadingPane()) pane->BecomeGopher();
  lastMouse = point;
  if (int16_t border = ResizeZoneAt(point); border >= 0) {
    DoResizeCol(point, int16_t(border + 1));
    return;
  }
  int16_t column = ColumnAt(point.h);
  if (column < 0) return;
  LongRect cell = CellRect(column);
  // The cell is drawn a point wider on the left.
  auto refreshCell = [&] { RefreshRect(LongRect{cell.top, cell.left - 1, cell.bottom, cell.right}); };
  if (clickable) {
    pressedColumn = column;
    refreshCell();
  }
  if (GeneralWaitMouseMoved(point, kDragSlopH, kDragSlopV, INT32_MAX)) {
    LongPoint at = lastMouse;
    if (at.v >= frame.top && at.v < frame.bottom && std::abs(at.h - point.h) > kDragSlopH) {
      pressedColumn = -1;
      refreshCell();
      DoDragCol(point);  // moved or not, the click sorts nothing
      return;
    }
    while (StillDown(nullptr)) {
    }
  }
  pressedColumn = -1;
  if (!clickable || !Inside(lastMouse, cell) || !owner) {
    refreshCell();
    return;
  }
  SetWatchCursor();
  owner->GetHighlight();
  CSortBox* sortBox = owner->HeadingSortBox();
  if (column == selColumn && sortBox)
    sortBox->QuasiHit();
  else
    owner->SelectColumn(column);
  owner->ReapplyHighlight();
  refreshCell();
}

void CHeading::DoResizeCol(const LongPoint& point, int16_t number) {
  HeadingListView* list = List();
  int16_t count = ColumnCount();
  int16_t k = int16_t(number - 1);
  if (!list || k < 0 || k + 1 >= count) return;
  int16_t stretch = list->HeadingStretch();
  if (stretch >= count) stretch = -1;
  int16_t left = k, right = int16_t(k + 1);
  if (stretch >= 0 && stretch < k) left = stretch;
  if (stretch > k) right = stretch;
  ColumnSet& columns = list->HeadingColumns();
  const int32_t leftStart = columns[size_t(left)].width, rightStart = columns[size_t(right)].width;
  resizing = 1;
  for (bool down = true; down;) {
    down = StillDown(nullptr);
    int32_t dx = lastMouse.h - point.h;
    int32_t newLeft = leftStart + dx, newRight = rightStart - dx;
    if (newLeft < 0 || newRight < 0 || newLeft > INT16_MAX || newRight > INT16_MAX) continue;
    if (newLeft == columns[size_t(left)].width) continue;
    columns[size_t(left)].width = int16_t(newLeft);
    columns[size_t(right)].width = int16_t(newRight);
    changed = 1;
    RefreshColumns(left, right);
    if (CWindow* window = GetEnclosingWindow()) window->Update();
  }
  resizing = 0;
  if (owner) owner->SetWindowMaxShrink(false);
}

int16_t CHeading::CalculateInsertionPoint(int32_t x, const LongRect& dragRect, LongRect& indicator,
                                          int16_t dragged) {
  indicator = LongRect{};
  int16_t count = ColumnCount();
  if (count == 0) return -1;
  const ColumnSet& columns = List()->HeadingColumns();
  int16_t position = -1;
  int32_t left = 0;
  for (int16_t i = 0; i < count && position < 0; ++i) {
    int32_t width = columns[size_t(i)].width;
    int32_t before = i == 0 ? kWidthBeforeFirst : columns[size_t(i - 1)].width;
    if (x >= left - before / 2 && x <= left + width / 2)
      position = i;
    else
      left += width;
  }
  if (position < 0) {
    // left is now the total width
    if (x <= left - columns[size_t(count - 1)].width / 2) return -1;
    position = count;
  }
  if (position == dragged || position == dragged + 1) return position;
  indicator.left = std::max(left - 1, int32_t(1));
  indicator.right = std::max(std::min(left + 1, frame.right - 1), int32_t(2));
  indicator.top = dragRect.top + kHeight;
  indicator.bottom = dragRect.bottom - 2;
  return position;
}

bool CHeading::DoDragCol(const LongPoint& point) {
  HeadingListView* list = List();
  int16_t column = ColumnAt(point.h);
  if (!list || column < 0) return false;
  SetCursorResource(kColumnDragCursor);
  LongRect visible{};
  if (CListBase* pane = list->HeadingPane()) pane->GetVisibleFrame(visible);
  LongRect cell = CellRect(column);
  const LongRect start{visible.top - kHeight, cell.left, visible.bottom, cell.right};
  ColumnDrag drag;
  drag.shown = true;
  drag.column = start;
  list->SetHeadingDrag(drag);
  resizing = 1;
  int16_t position = -1;
  for (bool down = true; down;) {
    down = StillDown(nullptr);
    int32_t dx = lastMouse.h - point.h;
    drag.column = LongRect{start.top, start.left + dx, start.bottom, start.right + dx};
    position = CalculateInsertionPoint(lastMouse.h, drag.column, drag.insertion, column);
    if (down) {
      list->SetHeadingDrag(drag);
      Refresh();
    }
  }
  resizing = 0;
  list->SetHeadingDrag(ColumnDrag{});
  SetArrowCursor();
  bool moves = position >= 0 && position != column && position != column + 1;
  if (!moves) {
    RefreshBoth();
    return false;
  }
  MoveColumn(column, position);
  if (CListBase* pane = list->HeadingPane()) pane->ClearRowCache();
  RefreshBoth();
  changed = 1;
  return true;
}

void CHeading::MoveColumn(int16_t from, int16_t to) {
  HeadingListView* list = List();
  int16_t count = ColumnCount();
  if (!list || from < 0 || from >= count || to < 0 || to > count) return;
  int16_t dest = to > from ? int16_t(to - 1) : to;
  ColumnSet& columns = list->HeadingColumns();
  if (dest > from)
    std::rotate(columns.begin() + from, columns.begin() + from + 1, columns.begin() + dest + 1);
  else if (dest < from)
    std::rotate(columns.begin() + dest, columns.begin() + from, columns.begin() + from + 1);
  auto follow = [&](int16_t index) -> int16_t {
    if (index == from) return dest;
    if (dest > from && index > from && index <= dest) return int16_t(index - 1);
    if (dest < from && index >= dest && index < from) return int16_t(index + 1);
    return index;
  };
  list->SetHeadingStretch(follow(list->HeadingStretch()));
  selColumn = follow(selColumn);
  // Sorted again by the same column under its new number; nothing to do while unsorted.
  if (clickable && owner && selColumn >= 0) owner->SelectColumn(selColumn);
}

void CHeading::AdjustCursor(const LongPoint& point) {
  if (!IsEnabled() || resizing) return;
  LongPoint inFrame = point;
  WindToFrame(inFrame);
  if (ResizeZoneAt(inFrame) >= 0)
    SetCursorResource(kResizeCursor);
  else
    SetArrowCursor();
}
