// The grid on screen and on paper: cells, tinted rows and grid lines, the drop marker,
// scrolling with the header and the footer, fitting to whole rows, and the simple report.
#include <algorithm>

#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/views/panorama.h"
#include "framework/views/window.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/editlist.h"
#include "lists/listreport.h"

namespace {

constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kGreyPen{0x8080, 0x8080, 0x8080};
constexpr RGBColor kReadOnlyBlue{0, 0, 0x8B8B};
constexpr RGBColor kLightGrey{0xD3D3, 0xD3D3, 0xD3D3};
constexpr RGBColor kVeryLightGrey{0xEEEE, 0xEEEE, 0xEEEE};
constexpr RGBColor kDarkBlue{0, 0, 0x8B8B};
constexpr double kTabWidthDivisor = 1.15;

}  // namespace

// ---- Drawing ----

void CEditList::Draw(const LongRect& area) {
  SetBackColor(&kWhite);
  SmallFont();
  EraseRect(&area);
  // Without a row height there is nothing to divide by below; the area has already been cleared to
  // white.
  if (rowHeight <= 0) return;
  const RGBColor tint = RowTint();
  // The open editor shows the cell's text itself over a clear ground: the grid's would
  // show through it.
  const CAdHocText* editor = CurrentEditor();
  const LongPoint edited = editor && editor->visible ? activeCell : kNoCell;
  // Rows count from 0 and the area's bottom is exclusive, hence the - 1: with rows of 16 points,
  // an area from 32 to 64 covers rows 2 and 3. The range may run past the last real row, so the
  // empty space below gets its stripes too.
  const int32_t firstRow = std::max<int32_t>(0, area.top / rowHeight);
  const int32_t lastRow = std::max<int32_t>(firstRow, (area.bottom - 1) / rowHeight);
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    const bool real = row < rows;
    // The row has to be prepared before DrawCell asks GetString for its cells; PrintEditList keeps
    // the same order.
    if (real) PrepareLine(row);
    const RGBColor& background = row % 2 ? tint : kWhite;
    int32_t left = 0;
    for (int16_t column = 0; column < columns; ++column) {
      const tColumn& col = colList[size_t(column)];
      const int32_t right = left + col.width;
      // A hidden column (width 0) draws nothing, and a column outside the area is skipped, but
      // left still moves on so that later columns keep their place.
      if (col.width > 0 && right >= area.left && left <= area.right) {
        LongRect cell{row * rowHeight, left, (row + 1) * rowHeight, right};
        SetBackColor(&background);
        EraseRect(&cell);
        if (real && !(row == edited.v && column == edited.h)) {
          SetForeColor(IsEnabled() ? &kBlack : &kGreyPen, 1);
          // The bottom and right points of the cell are left out, as the grid lines run there.
          LongRect inner{cell.top, cell.left, cell.bottom - 1, cell.right - 1};
          if (inner.bottom >= area.top && inner.top <= area.bottom)
            DrawCell(row, column, inner, col.cellAlign);
        }
      }
      left = right;
    }
  }
  SetBackColor(&kWhite);
  // Grid lines: light grey under each row, black under the last, very light grey below.
  PenWidth(1);
  int32_t gridRight = 0;
  for (const tColumn& col : colList) gridRight += col.width;
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    // The line takes the last point of its own row: with rows of 16 points, row 2 has its line at
    // 47.
    const int32_t v = (row + 1) * rowHeight - 1;
    if (row + 1 < rows)
      SetForeColor(&kLightGrey, 1);
    else if (row + 1 == rows)
      SetForeColor(&kBlack, 1);
    else if (hasRowTint)
      continue;
    else
      SetForeColor(&kVeryLightGrey, 1);
    DrawLine({v, area.left}, {v, std::max(area.right, gridRight)});
  }
  SetForeColor(&kLightGrey, 1);
  int32_t right = 0;
  for (const tColumn& col : colList) {
    right += col.width;
    // The line is drawn at right - 1, so a border one point past the area still has its line on
    // the area's edge.
    if (right >= area.left && right <= area.right + 1) DrawLine({area.top, right - 1}, {area.bottom, right - 1});
  }
  // An empty rectangle means no marker. It is drawn after cells and lines so that it lies over
  // both, and the pen goes back to one point afterwards.
  if (dropMarker.right > dropMarker.left) {
    SetForeColor(&kDarkBlue, 0.2f);
    FillSolidRect(&dropMarker);
    SetForeColor(&kDarkBlue, 0.4f);
    PenWidth(3);
    FrameRect(&dropMarker);
    PenWidth(1);
  }
  SetForeColor(&kBlack, 1);
}

void CEditList::DrawCell(int32_t row, int16_t column, const LongRect& rect, char alignment) {
  // Erasing uses the back colour Draw has set, so the row's tint stays, and a cell whose text has
  // become empty loses its old text.
  EraseRect(&rect);
  const std::string text = GetString(row, column);
  if (text.empty()) return;
  LongRect inner{rect.top, rect.left + 2, rect.bottom, rect.right - 2};
  const bool editable = IsEditable(LongPoint{row, column});
  // The read-only blue replaces a black pen only, so the grey that Draw sets for a disabled grid
  // is kept.
  RGBColor pen{};
  GetForeColor(&pen);
  const bool blackPen = pen == kBlack;
  if (!editable && blackPen) SetForeColor(&kReadOnlyBlue, 1);
  // Right and decimal cells stop 3 points short of the inset.
  const char align = alignment == 'C' || alignment == 'R' || alignment == 'D' ? alignment : 'L';
  // The length is passed as 16 bits, so longer text is cut at INT16_MAX rather than wrapping to a
  // negative count.
  WriteText(text.data(), int16_t(std::min<size_t>(text.size(), INT16_MAX)), &inner, align);
  if (!editable && blackPen) SetForeColor(&kBlack, 1);
}

// ---- Scrolling and size ----

void CEditList::Scroll(int32_t hSteps, int32_t vSteps, bool redraw, bool updateNow) {
  CListBase::Scroll(hSteps, vSteps, redraw, updateNow);
  // Header and footer follow sideways steps only. The hook is set by CEdList::IEdList and may be
  // null before that.
  if (hSteps && scrollFollowers) scrollFollowers(header, footer, hSteps);
  Refresh();
  if (activeCell.h >= 0) RefreshCell(activeCell);
}

// Scrolls no further than needed: a row above the view becomes the first one shown, a row below it
// the last. With rows of 20 points and 100 to 200 visible, five rows show from row 5; row 12
// scrolls to (12 - 5 + 1) * 20 = 160.
void CEditList::ScrollToSelection() {
  if (activeCell.v < 0 || rowHeight <= 0) return;
  LongRect visible{};
  GetVisibleFrame(visible);
  const int32_t shown = std::max<int32_t>(1, (visible.bottom - visible.top) / rowHeight);
  const int32_t first = visible.top / rowHeight;
  if (activeCell.v < first)
    ScrollTo(LongPoint{activeCell.v * rowHeight, visible.left}, true);
  else if (activeCell.v >= first + shown)
    ScrollTo(LongPoint{(activeCell.v - shown + 1) * rowHeight, visible.left}, true);
}

// The whole change in width goes to the stretch column. An open editor in that column widens with
// it, one further right moves along, and one further left stays as it is.
void CEditList::ChangeSize(const LongRect& delta, bool redraw) {
  const int32_t grow = (delta.right - delta.left);
  CListBase::ChangeSize(delta, redraw);
  if (stretchColumn < 0 || grow == 0) return;
  tColumn& wide = colList[size_t(stretchColumn)];
  wide.width = int16_t(std::clamp<int32_t>(wide.width + grow, 0, INT16_MAX));
  SetBounds(LongRect{0, 0, rows, bounds.right + grow});
  if (CAdHocText* editor = CurrentEditor(); editor && activeCell.h >= stretchColumn) {
    if (activeCell.h == stretchColumn)
      editor->ChangeSize(LongRect{0, 0, 0, grow}, redraw);
    else
      editor->Offset(grow, 0, redraw);
  }
  Refresh();
}

void CEditList::ResizeFrame(const LongRect& delta) { CListBase::ResizeFrame(delta); }

void CEditList::FitEnclosingWindowToMe() {
  CWindow* window = GetEnclosingWindow();
  if (!window || rowHeight <= 0) return;
  // A frame 205 points high with rows of 20 has 5 points left over, and the window loses just
  // those.
  const int32_t excess = (frame.bottom - frame.top) % rowHeight;
  if (excess) {
    LongRect interior;
    window->GetInterior(interior);
    window->ChangeSize(interior.right - interior.left, interior.bottom - interior.top - excess);
  }
  window->SetSnap(rowHeight);
}

void CEditList::FitMeToWholeLines() {
  CPane* outer = OutermostEnclosingPane();
  if (!outer || rowHeight <= 0) return;
  const int32_t visible = frame.bottom - frame.top - bottomMargin;
  // Here the outermost pane grows instead: 95 visible points with rows of 20 leave 15, so 5 are
  // added. The second modulo keeps the remainder positive when the bottom margin exceeds the
  // frame.
  const int32_t excess = ((visible % rowHeight) + rowHeight) % rowHeight;
  if (excess) outer->ChangeSize(LongRect{0, 0, rowHeight - excess, 0}, false);
}

// ---- Printing ----

void CEditList::PrintEditList(const ListPrintOptions& options) {
  if (!gListPrintHooks.openReport) return;
  std::vector<ListReportTab> ruler;
  for (int16_t column = 0; column < columns; ++column) {
    const tColumn& col = colList[size_t(column)];
    ListReportTab tab;
    // The stretch column goes to the report as a negative, undivided width; others are divided and
    // truncated, so 120 becomes 104.
    tab.width = column == stretchColumn ? int16_t(-col.width) : int16_t(col.width / kTabWidthDivisor);
    tab.align = col.cellAlign == 'D' ? 'R' : col.cellAlign;
    ruler.push_back(tab);
  }
  std::unique_ptr<ListReportDevice> report = gListPrintHooks.openReport(options, ruler);
  if (!report) return;
  // Each cell is followed by a tab and the last tab turns into the line end, giving "a\tb\n"; with
  // no columns the line is a bare line end.
  auto joined = [&](auto cellText) {
    std::string line;
    for (int16_t column = 0; column < columns; ++column) {
      line += cellText(column);
      line += '\t';
    }
    if (!line.empty()) line.back() = '\n';
    else line = "\n";
    return line;
  };
  report->RunningHeader(joined([&](int16_t column) {
                          const tColumn& col = colList[size_t(column)];
                          return col.title ? *col.title : std::string();
                        }),
                        kListHeadingAttribute);
  bool cancelled = false;
  for (int32_t row = 0; row < rows; ++row) {
    PrepareLine(row);
    report->Line(joined([&](int16_t column) { return GetString(row, column); }), 0, 0);
    if (report->Error()) break;
    if (gWatch) gWatch->Waiting();
    // Cancelling is checked once per row, after the row has gone out; Close still runs, and is
    // told that the report was cancelled.
    if (CWaitCursor::UserCancel()) {
      report->Cancel();
      cancelled = true;
      break;
    }
  }
  report->Close(!cancelled, false);
}
