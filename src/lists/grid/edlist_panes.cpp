// The header and the footer of an embedded edit list. The header shows the grid's column
// titles, tints the sorted column, sorts on a title click and resizes columns when a
// border is dragged; the footer shows each column's footer lines (labels and totals) in
// framed cells and reports clicks on a total.
#include <algorithm>

#include <cairo.h>

#include "foundation/core/waitcursor.h"
#include "framework/views/appimages.h"
#include "framework/views/window.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/editlist.h"
#include "lists/grid/edlist.h"

// Both panes draw from, and hit-test against, the grid's own column vector, so a width changed by
// a drag in the header shows in the grid and the footer at their next drawing. Column positions
// are summed from the widths whenever they are needed. Each pane is given its number of columns
// through SetColumns and clamps it to the vector before indexing. A title click ends in the
// owner's SelectColumn; a click on a total leaves its column and row in the two globals here and
// sends a command to the supervisor, whose handler can read them.
int16_t gFooterColumnClicked = -1;
int16_t gFooterRowClicked = -1;

const RGBColor CEListHdr::kInitialColour{0xA0A0, 0xA0A0, 0xA0A0};
// Computed from kInitialColour, so it stays below it: constants in one source file are initialised
// in order of definition.
const RGBColor CEListHdr::kInitialTint = LightenedTint(CEListHdr::kInitialColour);
const RGBColor CEListHdr::kFill{0xF2F2, 0xF2F2, 0xF2F2};

namespace {

constexpr RGBColor kEdListRule{0xC8C8, 0xC8C8, 0xC8C8};
constexpr RGBColor kEdListInk{0, 0, 0};
constexpr RGBColor kEdListDimInk{0x8080, 0x8080, 0x8080};
constexpr int16_t kEdListResizeCursor = 128;
// The mark is painted 11 by 9 whatever the image's own size, centred in a box 17 wide, which
// leaves 3 on either side.
constexpr int16_t kMarkerWidth = 11, kMarkerHeight = 9, kMarkerBox = 17;

const std::vector<tColumn>* ColumnsOf(CEditList* grid) { return grid ? &grid->colList : nullptr; }

// Sums the widths before the column: with widths 80, 120 and 60, column 2 starts at 200. An index
// past the end gives the full width, and a null grid gives 0.
int32_t LeftOf(CEditList* grid, int16_t column) {
  const auto* columns = ColumnsOf(grid);
  int32_t left = 0;
  for (int16_t i = 0; columns && i < column && size_t(i) < columns->size(); ++i) left += (*columns)[size_t(i)].width;
  return left;
}

}  // namespace

// ---- header ------------------------------------------------------------------------------

void CEListHdr::IEListHdr(CView* enclosure, CEdList* listOwner, CEditList* shown, int16_t width,
                          int16_t height, int32_t hLocation, int32_t vLocation) {
  IPanorama(enclosure, listOwner, width, height, hLocation, vLocation, sizeELASTIC, sizeFIXEDTOP);
  SetScales(1, 1);
  owner = listOwner;
  grid = shown;
  SetWantsClicks(true);
  SetWantsCursorTracking();
}

void CEListHdr::SetColumns(int16_t count) { columnCount = count; }

int32_t CEListHdr::ColumnLeft(int16_t column) { return LeftOf(grid, column); }

// Needs a grid and a column inside colList; the callers clamp first. A column starting at 80 with
// width 120 gives 83 to 199, so a width of 4 or less leaves nothing to click.
LongRect CEListHdr::TitleRect(int16_t column) {
  const int32_t left = ColumnLeft(column);
  const int32_t right = left + grid->colList[size_t(column)].width;
  return LongRect{frame.top, left + 3, frame.bottom, right - 1};
}

// Gives the column to the left of the border under the point, or -1. The zone reaches 2 to either
// side, so a border at 80 answers from 78 to 82. The last column's right edge is not a border.
int16_t CEListHdr::ResizeZoneAt(const LongPoint& point) {
  const auto* columns = ColumnsOf(grid);
  if (!columns || point.v < frame.top || point.v >= frame.bottom) return -1;
  const int16_t count = int16_t(std::min<size_t>(std::max<int16_t>(columnCount, 0), columns->size()));
  int32_t right = 0;
  for (int16_t i = 0; i + 1 < count; ++i) {
    right += (*columns)[size_t(i)].width;
    // A zero-width column makes two borders coincide, and this decides which one answers. Widths
    // 80, 0, 60 without a stretch column give 1 at position 80, because the border before the
    // hidden column is passed over. If column 0 stretches, the answer is 0, and the drag can open
    // the hidden column.
    const bool zone = (grid->stretchColumn >= 0 && i >= grid->stretchColumn) || (*columns)[size_t(i + 1)].width > 0;
    if (zone && point.h >= right - 2 && point.h <= right + 2) return i;
  }
  return -1;
}

void CEListHdr::Draw(const LongRect&) {
  if (!UsingHQ() || !grid) return;
  LongRect whole = frame;
  SetForeColor(&kFill, 1);
  FillSolidRect(&whole);
  const int16_t count = int16_t(std::min<size_t>(std::max<int16_t>(columnCount, 0), grid->colList.size()));
  const int16_t sorted = owner ? owner->sortColumn : -1;
  if (clickable && sorted >= 0 && sorted < count) {
    const int32_t left = ColumnLeft(sorted);
    // Painted before the rules, as it reaches under the separators on both sides and would
    // otherwise cover them.
    LongRect cell{frame.top, left - 1, frame.bottom, left + grid->colList[size_t(sorted)].width + 2};
    SetForeColor(&tint, 1);
    FillSolidRect(&cell);
  }
  SetForeColor(&kEdListRule, 1);
  PenWidth(1);
  FrameRect(&whole);
  int32_t x = 0;
  for (int16_t i = 0; i + 1 < count; ++i) {
    x += grid->colList[size_t(i)].width;
    // Leaves out the separator while all columns so far have no width; it would sit right beside
    // the frame's left edge.
    if (x + 1 >= 2) DrawLine({frame.top, x + 1}, {frame.bottom, x + 1});
  }
  SmallFont();
  SetForeColor(IsEnabled() ? &kEdListInk : &kEdListDimInk, 1);
  for (int16_t i = 0; i < count; ++i) {
    const tColumn& column = grid->colList[size_t(i)];
    if (!column.title || column.title->empty() || column.width <= 0) continue;
    LongRect text = TitleRect(i);
    const char align = column.headAlign == 'D' ? 'R' : column.headAlign;
    WriteText(column.title->data(), int16_t(std::min<size_t>(column.title->size(), 255)), &text, align);
  }
}

void CEListHdr::AdjustCursor(const LongPoint& point) {
  if (resizing) return;
  if (ResizeZoneAt(point) >= 0)
    SetCursorResource(kEdListResizeCursor);
  else
    CPanorama::AdjustCursor(point);
}

void CEListHdr::DoClick(const LongPoint& point, CMachineEvent* event) {
  (void)event;
  if (!grid) return;
  // Tested before clickable, so columns can be resized in a header that does not sort. It also
  // settles the one position, 2 left of a border, that belongs to both the title and the zone.
  if (int16_t zone = ResizeZoneAt(point); zone >= 0) {
    DoResizeCol(point, zone);
    return;
  }
  if (!clickable) return;
  const int16_t count = int16_t(std::min<size_t>(std::max<int16_t>(columnCount, 0), grid->colList.size()));
  int16_t clicked = -1;
  for (int16_t i = 0; i < count && clicked < 0; ++i) {
    const LongRect title = TitleRect(i);
    if (point.h >= title.left && point.h < title.right) clicked = i;
  }
  if (clicked < 0) return;
  // Starts at the press, so the test after the loop has a valid point even if the button is
  // already up.
  lastMouse = point;
  while (StillDown(nullptr)) {
  }
  const LongRect title = TitleRect(clicked);
  // The release must fall in the title that was pressed; dragging off it cancels the sort.
  if (lastMouse.h < title.left || lastMouse.h >= title.right || lastMouse.v < frame.top || lastMouse.v >= frame.bottom)
    return;
  if (owner) owner->SelectColumn(clicked);
  Refresh();
}

// Moves width between two columns, so their sum stays the same and the grid keeps its total width.
// It returns only when the button is up.
void CEListHdr::DoResizeCol(const LongPoint& point, int16_t column) {
  const int16_t count = int16_t(std::min<size_t>(std::max<int16_t>(columnCount, 0), grid->colList.size()));
  if (column < 0 || column + 1 >= count) return;
  // An edit that cannot end keeps the columns as they are.
  if (CAdHocText* editor = grid->CurrentEditor(); editor && !editor->Exit()) return;
  int16_t stretch = grid->stretchColumn < count ? grid->stretchColumn : -1;
  int16_t left = column, right = int16_t(column + 1);
  // The stretch column takes up the change in place of the nearer neighbour. With stretch column
  // 1, border 3 pairs columns 1 and 4; with stretch column 3, border 0 pairs columns 0 and 3. When
  // the border is the stretch column's own, the two neighbours are used.
  if (stretch >= 0 && stretch < column) left = stretch;
  if (stretch > column) right = stretch;
  std::vector<tColumn>& columns = grid->colList;
  // Each pass works from these starting widths and the whole distance dragged, so skipped steps
  // add no error.
  const int32_t leftStart = columns[size_t(left)].width, rightStart = columns[size_t(right)].width;
  resizing = 1;
  lastMouse = point;
  // The body runs once more after StillDown reports the release, so the final position counts too.
  for (bool down = true; down;) {
    down = StillDown(nullptr);
    const int32_t dx = lastMouse.h - point.h;
    const int32_t newLeft = leftStart + dx, newRight = rightStart - dx;
    // A step that takes either width out of range is dropped whole, keeping the last accepted
    // pair. From 80 and 120, a drag of 30 gives 110 and 90, while 130 would give -10 and changes
    // nothing.
    if (newLeft < 0 || newRight < 0 || newLeft > INT16_MAX || newRight > INT16_MAX) continue;
    if (newLeft == columns[size_t(left)].width) continue;
    columns[size_t(left)].width = int16_t(newLeft);
    columns[size_t(right)].width = int16_t(newRight);
    widthsChanged = 1;
    Refresh();
    grid->Refresh();
    if (grid->footer) grid->footer->Refresh();
    // The loop holds control until the release, so the window is redrawn from here for the drag to
    // be seen.
    if (CWindow* window = GetEnclosingWindow()) window->Update();
  }
  resizing = 0;
  if (owner) owner->SetWindowMaxShrink(false);
}

// ---- footer ------------------------------------------------------------------------------

void CEListFtr::IEListFtr(CView* enclosure, CEditList* shown, int16_t width, int16_t height,
                          int32_t hLocation, int32_t vLocation) {
  IPanorama(enclosure, enclosure, width, height, hLocation, vLocation, sizeELASTIC, sizeFIXEDBOTTOM);
  SetScales(1, 1);
  grid = shown;
  SetWantsClicks(true);
}

// The row count is taken from the footer texts at this moment; Draw and DoClick use it without
// counting again.
void CEListFtr::SetColumns(int16_t count) {
  columnCount = count;
  if (grid) footerRows = CountFooterRows(grid->colList, count);
}

int32_t CEListFtr::ColumnLeft(int16_t column) { return LeftOf(grid, column); }

// Stays inside the cell's side rules, which Draw puts at left + 1 and left + width + 1.
void CEListFtr::RefreshCol(int16_t column) {
  if (!grid || column < 0 || size_t(column) >= grid->colList.size()) return;
  const int32_t left = ColumnLeft(column);
  const int32_t right = left + grid->colList[size_t(column)].width;
  Prepare();
  RefreshRect(LongRect{frame.top + 1, left + 2, frame.bottom - 1, right + 1});
}

void CEListFtr::Draw(const LongRect&) {
  if (!UsingHQ() || !grid) return;
  // Integer division: a height of 50 over 3 rows gives 16 and leaves 2 unused at the bottom.
  if (rowHeight == 0 && footerRows > 0) rowHeight = int16_t(height / footerRows);
  const int16_t count = int16_t(std::min<size_t>(std::max<int16_t>(columnCount, 0), grid->colList.size()));
  SetForeColor(&kEdListRule, 1);
  PenWidth(1);
  for (int16_t i = 0; i < count; ++i) {
    const tColumn& column = grid->colList[size_t(i)];
    if (!(column.flags & kColumnTotalled) || column.width <= 0) continue;
    const int32_t left = ColumnLeft(i);
    for (int16_t row = 0; row < footerRows; ++row) {
      // Neighbouring cells share a side rule: a column from 0 to 80 has its right rule at 81,
      // where the next cell begins, in line with the header's separator.
      LongRect cell{frame.top - 1 + row * rowHeight, left + 1, frame.top - 1 + (row + 1) * rowHeight, left + column.width + 2};
      FrameRect(&cell);
    }
  }
  SmallFont();
  SetForeColor(IsEnabled() ? &kEdListInk : &kEdListDimInk, 1);
  // A second pass, because a long label runs over cells to its left and must come after their
  // frames.
  for (int16_t i = 0; i < count; ++i) {
    const tColumn& column = grid->colList[size_t(i)];
    if (!column.footer || column.width <= 0) continue;
    const int32_t left = ColumnLeft(i), right = left + column.width;
    for (int16_t row = 1; row <= footerRows; ++row) {
      const std::string line = GetRowText(*column.footer, row);
      if (line.empty()) continue;
      const int32_t top = frame.top - 1 + (row - 1) * rowHeight;
      LongRect inner{top, left + 4, top + rowHeight, right};
      // A line counts as a label when its first byte sorts after '9', as letters do; digits, a
      // minus or a bracket mark an amount. The unsigned cast keeps bytes of multi-byte characters
      // above '9' where char is signed.
      const bool label = static_cast<unsigned char>(line[0]) > '9';
      if (column.footAlign == 'R' || (column.footAlign == 'D' && label)) {
        // A label wider than its column runs on leftwards over the cells beside it.
        inner.left = frame.left;
        inner.right = right - 10;
        WriteText(line.data(), int16_t(std::min<size_t>(line.size(), 255)), &inner, 'R');
      } else {
        WriteText(line.data(), int16_t(std::min<size_t>(line.size(), 255)), &inner, column.footAlign);
      }
    }
  }
  if (markedColumn >= 0 && markedColumn < count && markedRow >= 1 && markedRow <= footerRows &&
      grid->colList[size_t(markedColumn)].footer && GetContext()) {
    if (cairo_surface_t* image = AppImageSurface("ICON1135")) {
      const int32_t boxLeft = ColumnLeft(markedColumn) + 4;
      const int32_t boxTop = frame.top - 1 + (markedRow - 1) * rowHeight;
      const double x = boxLeft + (kMarkerBox - kMarkerWidth) / 2.0;
      const double y = boxTop + (rowHeight - 1 - kMarkerHeight) / 2.0;
      cairo_t* context = GetContext();
      cairo_save(context);
      cairo_translate(context, x, y);
      // Scaling follows the translation, so the offset is not scaled with the image.
      cairo_scale(context, double(kMarkerWidth) / cairo_image_surface_get_width(image),
                  double(kMarkerHeight) / cairo_image_surface_get_height(image));
      cairo_set_source_surface(context, image, 0, 0);
      cairo_paint(context);
      cairo_restore(context);
      // Gives up the reference obtained above; the context's own hold on the image ended with
      // cairo_restore.
      cairo_surface_destroy(image);
    }
  }
}

void CEListFtr::DoClick(const LongPoint& point, CMachineEvent*) {
  if (!grid || clickableFooters == -1 || point.v < frame.top || point.v >= frame.top + height) return;
  const int16_t count = int16_t(std::min<size_t>(std::max<int16_t>(columnCount, 0), grid->colList.size()));
  // Draw sets rowHeight, so a click that comes before it repeats the same division. A result of 0
  // ends the method before it could divide by it.
  const int16_t line = rowHeight > 0 ? rowHeight : int16_t(footerRows > 0 ? height / footerRows : 0);
  if (line <= 0) return;
  for (int16_t i = 0; i < count; ++i) {
    const tColumn& column = grid->colList[size_t(i)];
    if (!(column.flags & kColumnTotalled) || !column.footer) continue;
    const int32_t left = ColumnLeft(i);
    if (point.h < left + 3 || point.h >= left + column.width - 1) continue;
    // Rows count from 1: with a row height of 16, a click 20 below the top is in row 2. The strip
    // left over by the division gives a row past the last and is ignored.
    const int32_t row = (point.v - frame.top) / line + 1;
    if (row > std::max<int16_t>(footerRows, 1)) return;
    // Both are set before the command goes out, since DoCommand is passed only the command number.
    gFooterColumnClicked = i;
    gFooterRowClicked = int16_t(row);
    if (GetSupervisor()) GetSupervisor()->DoCommand(kFooterClickCommand);
    return;
  }
}
