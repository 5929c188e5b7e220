// The list pane: geometry of rows and columns, drawing, the highlight and how clicks,
// keys and commands change it, and the supervisor's notices. Printing is listprint.cpp's.
#include "lists/listpane.h"

#include <algorithm>
#include <cstdlib>

#include "app/document/globals.h"
#include "database/recordset.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/bridges/qsview.h"
#include "framework/core/contextmenu.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "framework/forms/xstatictext.h"
#include "framework/views/panorama.h"
#include "framework/views/paneborder.h"
#include "framework/views/window.h"
#include "lists/listreport.h"

const RGBColor CListPane::kStripeColour{0xF1F1, 0xF5F5, 0xFAFA};
const RGBColor CListPane::kActiveHighlight{0xFFFF, 0xDDDD, 0x1E1E};
const RGBColor CListPane::kInactiveHighlight{0xD0D0, 0xD0D0, 0xD0D0};
const RGBColor CListPane::kSeparatorColour{0xC000, 0xC000, 0xC000};
const RGBColor CListPane::kDisabledText{0x8080, 0x8080, 0x8080};
const RGBColor CListPane::kDragIndicatorColour{0, 0, 0xA000};

namespace {

const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kBlack{0, 0, 0};

enum : int32_t {
  cmdPageSetup = 8,
  cmdPrint = 9,
  cmdSelectAll = 3006,
  cmdSpeak = 3016,
  cmdSpeakAgain = 3017,
  cmdInvert = 3033,
};
enum : int { kEnterKey = 3, kUpArrow = 30, kDownArrow = 31, kSpace = 32 };
constexpr int32_t kPointerOverMessage = 0x4000000;
// Stands for the stretch column's width in the preferred width.
constexpr int32_t kPreferredStretchWidth = 420;

bool Held(CMachineEvent* event, tModifierKey key) { return CListPane::KeyHeld(event, key); }

// The width the rows show in: in a scroll pane, its scroll view's clip, which the scroll view
// keeps beside its scroller while one shows (the pane's own bar only stands for it, hidden).
int32_t ShownWidth(const CView* enclosure, int32_t width) {
  auto* scroll = dynamic_cast<const CScrollPane*>(enclosure);
  platform::NativeScrollView* view = scroll ? scroll->ScrollView() : nullptr;
  if (!view || !view->ContentView()) return width;
  return std::min(width, int32_t(view->ContentView()->Frame().width));
}

}  // namespace

bool CListPane::KeyHeld(CMachineEvent* event, uint16_t key) {
  if (!event) return false;
  return event->event ? event->ModifierKeyWasDown(key) : ModifierFlagsHoldKey(event->modifiers, key);
}

// ---- Making and geometry ----

void CListPane::IListPane(CView* encl, CBureaucrat* sup, CForm* owner, ColumnSet columnSet,
                          int16_t columnCount, int16_t stretch, int16_t height, int32_t rowCount,
                          int16_t itemNumber) {
  cols = std::move(columnSet);
  columns = int16_t(std::clamp<int32_t>(columnCount, 0, int32_t(cols.size())));
  cols.resize(size_t(columns));
  stretchColumn = stretch >= 0 && stretch < columns ? stretch : -1;
  lineHeight = std::max<int16_t>(height, 0);
  rows = std::max<int32_t>(rowCount, 0);
  item = itemNumber;
  SetForm(owner);
  whiteBackground = 1;
  LongRect interior{};
  encl->GetInterior(interior);
  const int32_t enclosureWidth = interior.right - interior.left;
  const int32_t total = FitStretchColumn(enclosureWidth);
  IPanorama(encl, sup, int16_t(std::clamp<int32_t>(enclosureWidth, 0, INT16_MAX)),
            int16_t(std::clamp<int32_t>(interior.bottom - interior.top, 0, INT16_MAX)), 0, 0,
            sizeELASTIC, sizeELASTIC);
  highlight = new CSet;
  highlight->ISet(rows);
  focusRowMode = gGlobals.app.useWindowsFocusBehaviour ? 1 : 0;
  SetBounds(LongRect{0, 0, rows, std::max<int32_t>(total, 0)});
  FitToEnclosure(true, true);
  if (auto* scroll = dynamic_cast<CScrollPane*>(encl); scroll && !scroll->panorama)
    scroll->InstallPanorama(this);
}

void CListPane::Dispose() {
  if (highlight) highlight->Dispose();
  highlight = nullptr;
  cols.clear();
  if (auto* owner = dynamic_cast<CForm*>(form); owner && owner->listPane == this)
    owner->listPane = nullptr;
  CListBase::Dispose();
}

int32_t CListPane::ColumnLeft(int16_t column) const {
  int32_t left = 0;
  for (int16_t c = 0; c < column && c < columns; ++c) left += cols[size_t(c)].width;
  return left;
}

void CListPane::GetLineRect(int32_t row, LongRect& rect) {
  const int32_t line = LineHeight();
  rect.top = row * line;
  rect.bottom = rect.top + line;
  rect.left = frame.left;
  rect.right = std::max(frame.right, bounds.right - bounds.left);
}

bool CListPane::PointToCell(const LongPoint& point, LongPoint& cell) {
  int16_t column = 0;
  int32_t right = 0;
  for (; column < columns; ++column) {
    right += cols[size_t(column)].width;
    if (right > point.h) break;
  }
  const int32_t line = LineHeight();
  cell.h = column;
  cell.v = line > 0 ? point.v / line : 0;
  return column < columns && cell.v >= 0 && cell.v < rows;
}

void CListPane::CellToRect(const LongPoint& cell, LongRect& rect) {
  const int16_t column = int16_t(std::clamp<int32_t>(cell.h, 0, std::max<int16_t>(columns - 1, 0)));
  const int32_t line = LineHeight();
  rect.left = ColumnLeft(column) + 1;
  rect.right = rect.left + (columns > 0 ? cols[size_t(column)].width : 0) - 2;
  rect.top = cell.v * line;
  rect.bottom = rect.top + line - 1;
}

bool CListPane::HitSamePart(const LongPoint& first, const LongPoint& second) {
  const int32_t line = LineHeight();
  return line > 0 && first.v / line == second.v / line;
}

int32_t CListPane::GetPreferredWidth() {
  int32_t total = 0;
  for (int16_t c = 0; c < columns; ++c)
    total += c == stretchColumn ? kPreferredStretchWidth : cols[size_t(c)].width;
  return total;
}

int32_t CListPane::FirstVisibleRow() {
  LongPoint at;
  GetPosition(at);
  return at.v;
}

int32_t CListPane::FitStretchColumn(int32_t width) {
  width = ShownWidth(enclosure, width);
  int32_t total = 0;
  for (const tColumns& column : cols) total += std::max<int16_t>(column.width, 0);
  if (stretchColumn >= 0 && stretchColumn < int32_t(cols.size())) {
    tColumns& wide = cols[size_t(stretchColumn)];
    wide.width = int16_t(std::clamp<int32_t>(wide.width + width - total, 0, INT16_MAX));
    total = 0;
    for (const tColumns& column : cols) total += std::max<int16_t>(column.width, 0);
  }
  return total;
}

void CListPane::ColumnsChanged() {
  SetBounds(LongRect{0, 0, rows, ColumnLeft(columns)});
  Refresh();
}

void CListPane::ChangeSize(const LongRect& delta, bool redraw) {
  if (delta.top == 0 && delta.left == 0 && delta.bottom == 0 && delta.right == 0) return;
  CListBase::ChangeSize(delta, redraw);
  if (stretchColumn >= 0 && stretchColumn < columns) {
    // Fitted afresh rather than moved by the change: a scroller coming or going changes
    // the shown width by its own width, not by the pane's.
    FitStretchColumn(frame.right - frame.left);
    SetBounds(LongRect{0, 0, rows, ColumnLeft(columns)});
    if (scrollPane) scrollPane->Calibrate();
  }
}

void CListPane::ChangedListSize() {
  FitToRows();
  NotifyHighlight();
  Refresh();
}

void CListPane::FitToRows() {
  rows = std::max<int32_t>(rows, 0);
  highlight->ChangeExtent(rows);
  // A bitmap keeps members beyond a smaller extent: they go here.
  for (int32_t gone = highlight->NextMember(rows); gone >= 0; gone = highlight->NextMember(gone + 1))
    highlight->Clear(gone);
  if (focusRow >= rows) focusRow = rows - 1;
  if (anchor >= rows) anchor = std::max<int32_t>(rows - 1, 0);
  SetBounds(LongRect{0, 0, rows, bounds.right});
  if (scrollPane) {
    scrollPane->AdjustScrollMax();
    scrollPane->Calibrate();
  }
}

void CListPane::Scroll(int32_t, int32_t, bool, bool) {
  ConsoleOutput("[ERROR] FIXME CListPane::Scroll called");
}

void CListPane::ScrollToSelection() {
  const int32_t target = focusRowMode ? focusRow : (highlight ? highlight->NextMember(0) : -1);
  if (target < 0 || target >= rows) return;
  const int32_t line = LineHeight();
  LongRect visible;
  GetVisibleFrame(visible);
  const int32_t top = visible.top, shown = frame.bottom - frame.top;
  if (target * line < top)
    ScrollTo(LongPoint{target * line, visible.left}, true);
  else if ((target + 1) * line > top + shown)
    ScrollTo(LongPoint{target * line + line - shown, visible.left}, true);
}

// ---- Texts ----

void CListPane::GetText(int32_t, int16_t, StringPtr text) { text[0] = 0; }

bool CListPane::RowIsSelected(int32_t row) {
  return highlight && row >= 0 && row < rows && highlight->Test(row);
}

void CListPane::GetSortedColumnName(StringPtr name) { CopyCtoPstr("<none>", name, 255); }

std::string CListPane::ColumnName(int16_t column) {
  if (column < 0 || column >= columns) return {};
  return cols[size_t(column)].title.value_or(std::string{});
}

std::vector<int32_t> CListPane::SelectedRows() {
  std::vector<int32_t> selected;
  if (!highlight) return selected;
  for (int32_t row = highlight->NextMember(0); row >= 0 && row < rows; row = highlight->NextMember(row + 1))
    selected.push_back(row);
  return selected;
}

std::string CListPane::CellText(int32_t row, int16_t column) {
  Str255 text;
  text[0] = 0;
  GetText(row, column, text);
  return PToStd(text);
}

// ---- Drawing ----

bool CListPane::GetLineBGColour(int32_t row) { return (row & 1) != 0; }

namespace {

// Fills whole pixels (the canvas's fills sit half a point off the pixel grid).
void FillRow(MCanvas& canvas, const LongRect& rect, const RGBColor& colour) {
  canvas.SetBackColor(&colour);
  canvas.EraseRect(&rect);
  canvas.SetBackColor(&kWhite);
}

}  // namespace

void CListPane::PaintHighlight(const LongRect& rect, bool active) {
  FillRow(*this, rect, active || !UsingHQ() ? kActiveHighlight : kInactiveHighlight);
}

void CListPane::SetColour(int32_t row) {
  const int16_t colour = GetRowColour(row);
  if (!IsEnabled())
    SetForeColor(&kDisabledText, 1);
  else if (colour > 0 && colour < 10)
    SetForeColor(&userColours[colour], 1);
  else
    SetForeColor(&kBlack, 1);
}

void CListPane::RestoreColour() { SetForeColor(IsEnabled() ? &kBlack : &kDisabledText, 1); }

void CListPane::DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) {
  Str255 text;
  text[0] = 0;
  GetText(row, column, text);
  if (text[0] == 0) return;
  LongRect inner{rect.top, rect.left + 2, rect.bottom, rect.right - 2};
  const char* bytes = reinterpret_cast<const char*>(text) + 1;
  // Decimal columns line their separators up where the format's decimals begin.
  if (align == 'D') gDecimalPointHint = DecimalPointHintForFormat(1);
  WriteText(bytes, text[0], &inner, align);
}

void CListPane::Draw(const LongRect& area) {
  const int32_t line = LineHeight();
  if (line <= 0) return;
  SetBackColor(&kWhite);
  EraseRect(&area);
  SelectFont();
  RestoreColour();
  const bool active = IsActive();
  const int32_t first = std::max<int32_t>(0, area.top / line);
  const int32_t last = std::max<int32_t>(first, (area.bottom - 1) / line);
  try {
    for (int32_t row = first; row <= last; ++row) {
      const bool exists = row < rows;
      if (exists) PrepareLineForDrawing(row);
      LongRect rect;
      GetLineRect(row, rect);
      rect.left = std::max(rect.left, area.left);
      rect.right = std::min(rect.right, area.right);
      if (exists && highlight->Test(row)) {
        PaintHighlight(rect, active);
      } else if (GetLineBGColour(row)) {
        FillRow(*this, rect, kStripeColour);
      }
      if (!exists) continue;
      SetColour(row);
      int32_t left = 0;
      for (int16_t column = 0; column < columns; ++column) {
        const tColumns& set = cols[size_t(column)];
        const int32_t right = left + set.width;
        if (left > area.right) break;
        if (right >= area.left && set.width > 0) {
          LongRect cell{row * line + 1, left + 2, (row + 1) * line - 1, right - 1};
          DrawCell(row, column, cell, set.align);
        }
        left = right;
      }
      RestoreColour();
    }
  } catch (const LoadFaultException&) {
    // A record that cannot be read ends this pass's rows; the rest still draws.
  }
  SetForeColor(&kSeparatorColour, 1);
  PenWidth(1);
  int32_t right = 0;
  for (int16_t column = 0; column + 1 < columns; ++column) {
    right += cols[size_t(column)].width;
    // From half a point above the area: lines sit on pixel centres.
    DrawLine({area.top - 1, right - 1}, {area.bottom, right - 1});
  }
  RestoreColour();
  DrawFocusFrame();
  if (dragIndicatorShown) {
    for (const LongRect* rect : {&dragIndicator, &dragInsertion}) {
      if (rect->right <= rect->left || rect->bottom <= rect->top) continue;
      SetForeColor(&kDragIndicatorColour, 0.2f);
      FillSolidRect(rect);
      SetForeColor(&kDragIndicatorColour, 0.4f);
      PenWidth(3);
      FrameRect(rect);
      PenWidth(1);
    }
    RestoreColour();
  }
}

void CListPane::DrawFocusFrame() {
  if (!focusRowMode || GetGopher() != this || rows == 0 || focusRow < 0 || focusRow >= rows) return;
  LongRect rect;
  GetLineRect(focusRow, rect);
  DrawFocusRect(&rect);
}

void CListPane::SetDragIndicator(bool shown, const LongRect& rect, const LongRect& insertion) {
  if (dragIndicatorShown) {
    RefreshRect(dragIndicator);
    RefreshRect(dragInsertion);
  }
  dragIndicatorShown = shown ? 1 : 0;
  dragIndicator = rect;
  dragInsertion = shown ? insertion : LongRect{};
  if (shown) {
    RefreshRect(rect);
    RefreshRect(dragInsertion);
  }
}

void CListPane::RefreshLine(int32_t row) {
  LongRect rect;
  GetLineRect(row, rect);
  if (focusRowMode && row == focusRow) {
    // The focus frame is stroked outside the line: what it covers goes with the line, or
    // moving the focus would leave the old frame's edges on the rows beside it.
    constexpr int32_t kFocusFrameReach = 5;
    rect.top -= kFocusFrameReach;
    rect.bottom += kFocusFrameReach;
    rect.left -= kFocusFrameReach;
    rect.right += kFocusFrameReach;
  }
  RefreshRect(rect);
}

void CListPane::RefreshHighlighted(const CSet& set, bool focusToAnchor) {
  if (set.PopCount() >= kWholeRefreshRows) {
    Refresh();
  } else {
    for (int32_t row = set.NextMember(0); row >= 0; row = set.NextMember(row + 1)) RefreshLine(row);
  }
  if (!focusRowMode) return;
  if (focusToAnchor && highlight->PopCount() > 0) focusRow = anchor;
  if (focusRow >= rows) focusRow = rows - 1;
  if (focusRow >= 0) RefreshLine(focusRow);
}

void CListPane::ChangedHighlightedRecs(bool updateNow) {
  ClearRowCache();
  RefreshHighlighted(*highlight, false);
  if (updateNow)
    if (CWindow* window = GetEnclosingWindow()) window->Update();
}

// ---- The highlight ----

void CListPane::NotifyHighlight() {
  if (item > 0 && supervisor) supervisor->DoCommand(kItemMessage | item);
}

void CListPane::ReplaceHighlight(CSet* next) {
  CSet* changed = next->Copy();
  changed->Xor(highlight);
  highlight->Dispose();
  highlight = next;
  RefreshHighlighted(*changed, false);
  changed->Dispose();
}

int32_t CListPane::LastHighlighted() const { return highlight->NthSetBit(highlight->PopCount()); }

void CListPane::SetRowRange(CSet& set, int32_t a, int32_t b) {
  if (rows == 0) return;
  a = std::clamp<int32_t>(a, 0, rows - 1);
  b = std::clamp<int32_t>(b, 0, rows - 1);
  set.SelectRange(std::min(a, b), std::max(a, b), true);
}

void CListPane::SetSelect(int32_t row, bool extend, bool setAnchor) {
  if (setAnchor) anchor = row;
  const bool valid = row >= 0 && row < rows;
  if (extend && MultipleSelection()) {
    if (valid && !highlight->Test(row)) {
      highlight->Select(row);
      RefreshLine(row);
    }
  } else {
    auto* next = new CSet;
    next->ISet(rows);
    if (valid) next->Select(row);
    ReplaceHighlight(next);
  }
  if (focusRowMode && valid) {
    if (focusRow >= 0 && focusRow < rows) RefreshLine(focusRow);
    focusRow = row;
    RefreshLine(row);
  }
}

void CListPane::SelectAll() {
  auto* next = new CSet;
  next->ISet(rows);
  next->SelectAll();
  ReplaceHighlight(next);
  NotifyHighlight();
}

void CListPane::SelectNone() {
  auto* next = new CSet;
  next->ISet(rows);
  ReplaceHighlight(next);
  NotifyHighlight();
}

int32_t CListPane::GetSelect(int32_t n) {
  if (n < 1 || !highlight) return -1;
  return highlight->NthSetBit(n);
}

void CListPane::DoubleClickAccept(bool on) {
  selectionMode = on ? selectionMode | kDoubleClickAccepts : selectionMode & ~kDoubleClickAccepts;
}

// ---- Mouse ----

void CListPane::ClickRow(int32_t row, bool shift, bool command, bool firstWasOn, bool dragging) {
  const bool multiple = MultipleSelection();
  auto* next = new CSet;
  next->ISet(rows);
  if (shift && multiple) {
    SetRowRange(*next, anchor, row);
  } else if ((command || (selectionMode & kClickToggles)) && multiple) {
    delete next;
    next = highlight->Copy();
    // While dragging every row passed takes the opposite of the first row's old state.
    next->SetState(row, dragging ? !firstWasOn : !next->Test(row));
  } else {
    next->Select(row);
  }
  ReplaceHighlight(next);
  if (focusRowMode && highlight->PopCount() > 0 && focusRow != row) {
    if (focusRow >= 0 && focusRow < rows) RefreshLine(focusRow);
    focusRow = row;
    RefreshLine(row);
  }
}

void CListPane::DoClick(const LongPoint& point, CMachineEvent* event) {
  if (!noGopherOnClick && IsEnabled()) BecomeGopher();
  if (!(selectionMode & kSelectable)) return;
  const int32_t line = LineHeight();
  if (line <= 0) return;
  const int32_t row = point.v < 0 ? -1 : point.v / line;
  const bool exists = row >= 0 && row < rows;
  if (gClicks >= 2 && exists) {
    DoDoubleClick(event);
    return;
  }
  if (!exists) {
    anchor = row < 0 ? 0 : std::max<int32_t>(rows - 1, 0);
    auto* none = new CSet;
    none->ISet(rows);
    ReplaceHighlight(none);
    NotifyHighlight();
    return;
  }
  const bool shift = Held(event, shiftKey), command = Held(event, cmdKey);
  if (Held(event, controlKey) && highlight->Test(row)) return;
  const bool firstWasOn = highlight->Test(row);
  if (!shift && firstWasOn && !InSpecialTracking(point) &&
      CContextMenu::TestForAutoPop(point, event)) {
    NotifyHighlight();
    return;
  }
  if (shift && MultipleSelection()) {
    if (highlight->PopCount() > 0) {
      const int32_t f = highlight->NextMember(0), l = LastHighlighted();
      anchor = std::abs(row - f) <= std::abs(row - l) ? l : f;
    } else {
      anchor = row;
    }
  }
  if (SelectableLine(row)) ClickRow(row, shift, command, firstWasOn, false);
  if (selectionMode & kNotifyWhileTracking) NotifyHighlight();
  if (InSpecialTracking(point)) {
    DoSpecialTracking(point, event);
    return;
  }
  int32_t under = row;
  while (StillDown(event)) {
    LongPoint at = lastMouse;
    AutoScroll(at, event);
    if (!firstWasOn && CContextMenu::TestForAutoPop(at, event)) break;
    int32_t now = at.v < 0 ? 0 : at.v / line;
    if (now >= rows) now = rows - 1;
    if (now == under || !LineIsSelectable(now)) continue;
    under = now;
    ClickRow(now, shift, command, firstWasOn, true);
    if (selectionMode & kNotifyWhileTracking) NotifyHighlight();
  }
  NotifyHighlight();
}

void CListPane::DoDoubleClick(CMachineEvent* event) {
  if (selectionMode & kDoubleClickAccepts)
    CListBase::DoKeyDown(kEnterKey, event);
  else
    NotifyHighlight();
}

void CListPane::AdjustCursor(const LongPoint& point) {
  CListBase::AdjustCursor(point);
  SetArrowCursor();
  if (supervisor) supervisor->DoCommand(kPointerOverMessage | item);
}

// ---- Keys ----

void CListPane::DoKeyDown(int key, CMachineEvent* event) {
  if (!IsEnabled()) return;
  const bool selectable = (selectionMode & kSelectable) != 0;
  if (!selectable && !focusRowMode) {
    CListBase::DoKeyDown(key, event);
    return;
  }
  if (key == kUpArrow || key == kDownArrow) {
    const int32_t step = key == kUpArrow ? -1 : 1;
    if (focusRowMode && (Held(event, cmdKey) || !selectable)) {
      if (rows == 0) return;
      const int32_t moved = std::clamp<int32_t>(focusRow + step, 0, rows - 1);
      if (focusRow >= 0 && focusRow < rows) RefreshLine(focusRow);
      focusRow = anchor = moved;
      RefreshLine(moved);
      ScrollToSelection();
      return;
    }
    int32_t target;
    const bool any = highlight->PopCount() > 0;
    if (key == kUpArrow) {
      if (any)
        target = (focusRowMode ? focusRow : highlight->NextMember(0)) - 1;
      else
        target = focusRowMode ? std::max<int32_t>(focusRow - 1, 0) : rows - 1;
    } else {
      if (any)
        target = (focusRowMode ? focusRow : LastHighlighted()) + 1;
      else
        target = focusRowMode ? (focusRow < -1 ? 0 : focusRow + 1) : 0;
    }
    if (target < 0 || target >= rows) return;
    SetSelect(target, Held(event, shiftKey), true);
    ScrollToSelection();
    NotifyHighlight();
    return;
  }
  if (key == kSpace) {
    if (!focusRowMode || !selectable) return;
    if (focusRow < 0 || focusRow >= rows) return;
    anchor = focusRow;
    if (MultipleSelection()) {
      highlight->Invert(focusRow);
      RefreshLine(focusRow);
    } else {
      auto* next = new CSet;
      next->ISet(rows);
      if (!highlight->Test(focusRow)) next->Select(focusRow);
      ReplaceHighlight(next);
    }
    NotifyHighlight();
    return;
  }
  CListBase::DoKeyDown(key, event);
}

// ---- Commands ----

void CListPane::DoCommand(int32_t command) {
  switch (command) {
    case cmdSelectAll:
      if (MultipleSelection()) SelectAll();
      return;
    case cmdInvert: {
      if (!MultipleSelection()) return;
      auto* next = highlight->Copy();
      auto* all = new CSet;
      all->ISet(rows);
      all->SelectAll();
      next->Xor(all);
      all->Dispose();
      ReplaceHighlight(next);
      NotifyHighlight();
      return;
    }
    case cmdSpeak:
    case cmdSpeakAgain:
      SpeakListPane(*this, command == cmdSpeak);
      return;
    case cmdPageSetup:
      PageSetup();
      return;
    case cmdPrint:
      Print();
      return;
    default:
      CListBase::DoCommand(command);
  }
}

void CListPane::UpdateMenus() {
  if (updatingMenus) return;
  updatingMenus = 1;
  CListBase::UpdateMenus();
  if (gListHooks.enableCommand) {
    if (MultipleSelection()) {
      gListHooks.enableCommand(cmdSelectAll);
      gListHooks.enableCommand(cmdInvert);
    }
    if (highlight && highlight->PopCount() > 0 && SpeechAvailable()) {
      gListHooks.enableCommand(cmdSpeak);
      gListHooks.enableCommand(cmdSpeakAgain);
    }
    // Page setup and print need the report engine.
    if (ListPrintingAvailable()) {
      gListHooks.enableCommand(cmdPageSetup);
      gListHooks.enableCommand(cmdPrint);
    }
  }
  updatingMenus = 0;
}

// ---- Activation and the keyboard ----

void CListPane::Activate() {
  CListBase::Activate();
  RefreshHighlighted(*highlight, false);
  if (auto* owner = dynamic_cast<CForm*>(form); owner && owner->listPane == this) BecomeGopher();
}

void CListPane::Deactivate() {
  CListBase::Deactivate();
  if (highlight) RefreshHighlighted(*highlight, false);
  if (GetGopher() == this) UnbecomeGopher();
}

bool CListPane::BecomeGopher() {
  if (GetGopher() == this) return true;
  if (!CListBase::BecomeGopher()) return false;
  if (auto* owner = dynamic_cast<CForm*>(form)) owner->listPane = this;
  if (focusBorderWanted)
    if (auto* encl = dynamic_cast<CPane*>(enclosure); encl && !encl->GetBorder()) {
      auto* ring = new CPaneBorder;
      ring->IPaneBorder(kBorderAllSides);
      encl->SetBorder(ring);
    }
  if (focusRowMode && focusRow >= 0 && focusRow < rows) {
    ++focusFrameDrawn;
    RefreshLine(focusRow);
  }
  return true;
}

void CListPane::UnbecomeGopher() {
  CListBase::UnbecomeGopher();
  if (GetGopher() == this) return;  // kept
  if (focusBorderWanted)
    if (auto* encl = dynamic_cast<CPane*>(enclosure); encl && encl->GetBorder()) encl->SetBorder(nullptr);
  if (focusFrameDrawn > 0) {
    --focusFrameDrawn;
    if (focusRow >= 0 && focusRow < rows) RefreshLine(focusRow);
  }
}

void CListPane::Enable() {
  CListBase::Enable();
  Refresh();
}

void CListPane::Disable() {
  const bool wasGopher = GetGopher() == this;
  CListBase::Disable();
  Refresh();
  if (wasGopher)
    if (auto* owner = dynamic_cast<CForm*>(form)) owner->GoToNextField();
}
