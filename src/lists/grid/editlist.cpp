// The grid's set-up, geometry, cells, footer texts, detached editors and user columns.
#include "lists/grid/editlist.h"

#include <algorithm>
#include <cmath>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/panorama.h"
#include "framework/views/window.h"
#include "lists/grid/adhoctext.h"
#include "lists/listreport.h"
#include "platform/nativeview.h"

// Sets up the editable grid and supplies what its cell movement and drawing rely on: column
// widths, cell rectangles, default cell contents, footer texts and script-made columns. IEditList
// must run first, because it fills colList, columns, rows and rowHeight, which the geometry and
// the cell tests read. The active editor is found through the global gEditText, so it can be
// detached while a script runs and put back afterwards. Since scripts and form calls may dispose
// of the form, code that runs them checks for disposal before it touches the grid again.
RGBColor (*CEditList::headerBackground)(CEListHdr* header) = nullptr;
// Null until it is filled from elsewhere; SetFooterStr tests it, and without it stores the new
// text with no redraw.
void (*CEditList::refreshFooterColumn)(CEListFtr* footer, int16_t column) = nullptr;
void (*CEditList::scrollFollowers)(CEListHdr* header, CEListFtr* footer, int32_t hSteps) = nullptr;

namespace {

// Bytes kept of each line when a footer has several lines; a footer of one line may use 255.
constexpr size_t kFooterLineLimit = 32;
constexpr RGBColor kWhiteColour{0xFFFF, 0xFFFF, 0xFFFF};
// The header's grey when a grid has neither a header nor an override tint.
constexpr RGBColor kDefaultHeaderGrey{0xDDDD, 0xDDDD, 0xDDDD};

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  Str255 x, y;
  StdToP(a, x);
  StdToP(b, y);
  return MatchPStrings(x, y) == 0;
}

// The footer text's lines, split at ';'.
std::vector<std::string> FooterLines(const std::string& text) {
  // There is at least one line in the result: an empty text gives one empty line, and "a;b;" gives
  // "a", "b" and an empty third.
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

// ---- Making ----

void CEditList::IEditList(CView* enclosure, CBureaucrat* supervisor, CForm* owner,
                          std::vector<tColumn> cols, int16_t stretch, int16_t height,
                          int32_t rowCount, int16_t item) {
  gridForm = owner;
  if (owner) DetectDisposal(owner);  // WindowGone can tell from now on
  itemNumber = item;
  colList = std::move(cols);
  // Kept equal to the size of colList, up to the 16-bit limit, because cell tests compare with
  // columns and then index colList.
  columns = int16_t(std::min<size_t>(colList.size(), INT16_MAX));
  rows = std::max<int32_t>(rowCount, 0);
  rowHeight = height > 0 ? height : 16;
  lineHeight = rowHeight;
  // A stretch column outside the grid becomes -1, which leaves the widths as given.
  stretchColumn = stretch >= 0 && stretch < columns ? stretch : -1;
  int32_t sum = 0;
  for (const tColumn& column : colList) sum += column.width;
  LongRect interior{};
  enclosure->GetInterior(interior);
  int32_t interiorWidth = interior.right - interior.left;
  // In a scroll pane, the clip beside the native scroller, which the pane's own hidden
  // bar does not count: the last column is not covered by it.
  if (auto* scroll = dynamic_cast<CScrollPane*>(enclosure))
    if (platform::NativeScrollView* view = scroll->ScrollView(); view && view->ContentView())
      interiorWidth = std::min<int32_t>(interiorWidth, int32_t(view->ContentView()->Frame().width));
  int32_t gridWidth = sum;
  if (stretchColumn >= 0) {
    tColumn& wide = colList[size_t(stretchColumn)];
    // The stretch column takes up the difference between the interior and the sum of the widths.
    // With an interior of 500 and widths adding up to 420, a stretch column of 100 becomes 180;
    // with widths adding up to 540 it shrinks to 60.
    wide.width = int16_t(std::clamp<int32_t>(wide.width + interiorWidth - sum, 0, INT16_MAX));
    gridWidth = interiorWidth;
  }
  SetForm(owner);
  IPanorama(enclosure, supervisor, int16_t(std::clamp<int32_t>(gridWidth, 0, INT16_MAX)),
            int16_t(std::clamp<int32_t>(interior.bottom - interior.top, 0, INT16_MAX)), 0, 0,
            sizeELASTIC, sizeELASTIC);
  SetWantsClicks(true);
  SetWantsCommands(true);
  wantsKeys = 0;  // keys come from the cell editor
  wantsFocus = kFocusList;
  whiteBackground = 1;
  header = nullptr;
  footer = nullptr;
  // Clears the other state flags but keeps the mark of a cell move in progress.
  gridFlags &= kGridMovingToCell;
  bottomMargin = 2;
  SetWantsCursorTracking();
  activeCell = kNoCell;
  // The bounds mix units: the vertical extent is a count of rows, the horizontal one a width in
  // points.
  SetBounds(LongRect{0, 0, rows, std::max<int32_t>(gridWidth, 0)});
  // A scroll pane that already has a panorama keeps it.
  if (auto* scroll = dynamic_cast<CScrollPane*>(enclosure); scroll && !scroll->panorama)
    scroll->InstallPanorama(this);
}

void CEditList::Dispose() {
  // A detached editor is no longer in gEditText, so this pointer is the grid's way to reach it if
  // the grid goes while a script runs.
  if (protectedEditor) {
    protectedEditor->Dispose();
    protectedEditor = nullptr;
  }
  pb_colList list;
  // The columns go back through DisposeColList before userColumns is cleared, because a column's
  // userColumn points into that list.
  list.columns = std::move(colList);
  DisposeColList(list);
  colList.clear();
  userColumns.clear();
  columns = 0;
  CListBase::Dispose();
}

// ---- Cells ----

bool CEditList::IsEditable(const LongPoint& cell) {
  // The bounds are tested first because the next line indexes colList with the column.
  if (cell.h < 0 || cell.h >= columns || cell.v < 0 || cell.v >= rows) return false;
  return (colList[size_t(cell.h)].flags & kColumnEditable) != 0;
}

int16_t CEditList::NextEditable(const LongPoint& cell) {
  // A cell with column -1 starts the search at column 0. The test goes through the virtual
  // IsEditable, so a derived grid's own rule decides.
  for (int32_t column = std::max<int32_t>(cell.h + 1, 0); column < columns; ++column)
    if (IsEditable(LongPoint{cell.v, column})) return int16_t(column);
  return -1;
}

// GetString below reads through this method, so a derived grid can supply its texts by overriding
// GetText alone. One that overrides GetText to call GetString, as CEditFields does, must override
// GetString too, or the two would call each other without end.
void CEditList::GetText(int32_t, int16_t, StringPtr text) { text[0] = 0; }

std::string CEditList::GetString(int32_t row, int16_t column) {
  Str255 text;
  text[0] = 0;
  GetText(row, column, text);
  return PToStd(text);
}

void CEditList::Range(const LongPoint&, double* low, double* high) {
  *low = -99999999999.99;
  *high = 99999999999.99;
}

void CEditList::TweakTemplate(int16_t row, int16_t column, tTemplate* entry) {
  LongPoint cell{row, column};
  entry->fieldType = uint8_t(Type(cell));
  // Format's -1 for no format becomes 0 in the template, and format 0 becomes 1.
  entry->formatNumber = uint8_t(Format(cell) + 1);
}

void CEditList::GetCellColour(const LongPoint& cell, RGBColor* colour) {
  // Odd rows get the tint. On even rows the colour is left as it came in, so the caller must have
  // set it beforehand.
  if (cell.v % 2 != 0) *colour = RowTint();
}

RGBColor CEditList::RowTint() {
  if (hasRowTint) return rowTint;
  // The header's colour needs both a header and the hook; if either is missing the default grey is
  // used.
  RGBColor base = header && headerBackground ? headerBackground(header) : kDefaultHeaderGrey;
  auto lighten = [](uint16_t channel) {
    int c = channel >> 8;
    // Keeps a third of the distance to white. For the default grey, 0xDD is 221: 34 / 3 is 11, 255
    // - 11 is 244, so the channel becomes 0xF4F4.
    int lit = 255 - (255 - c) / 3;
    return uint16_t(lit << 8 | lit);
  };
  return RGBColor{lighten(base.red), lighten(base.green), lighten(base.blue)};
}

bool CEditList::ExitTextField(const LongPoint&) { return true; }

void CEditList::EnterTextField(const LongPoint&) {
  // Entering a cell counts as a hit on the grid's item in the form.
  if (gridForm) gridForm->ItemHit(itemNumber);
}

void CEditList::ItemHit(const LongPoint&) {
  if (ScriptsListen() && gFormScriptHooks.itemHit) gFormScriptHooks.itemHit(gridForm, itemNumber);
}

bool CEditList::ScriptsListen() {
  // Tests gridForm first, so callers that get true may use the form without a null test of their
  // own.
  return gridForm && gFormScriptHooks.installed && gridForm->hasScriptHost &&
         !gridForm->noScriptMessages && !gridForm->suppressValidation;
}

bool CEditList::WindowGone() { return gridForm && Disposed(gridForm); }

CAdHocText* CEditList::CurrentEditor() const {
  // gEditText is shared by all windows, so an editor counts only when this grid supervises it. The
  // result is null while the cell's editor is detached.
  auto* editor = dynamic_cast<CAdHocText*>(gEditText);
  return editor && editor->GetSupervisor() == this ? editor : nullptr;
}

// ---- Geometry ----

bool CEditList::PointToCell(const LongPoint& point, LongPoint& cell) {
  int16_t column = 0;
  int32_t right = 0;
  for (; column < columns; ++column) {
    right += colList[size_t(column)].width;
    // A column's right edge belongs to the next one: with widths 100 and 50, h = 100 falls in
    // column 1. Past the last column cell.h equals columns and the result is false, though cell
    // has been filled in.
    if (right > point.h) break;
  }
  cell.h = column;
  // The panorama's coordinates are the document's: the scroll position is in them.
  cell.v = rowHeight > 0 && point.v >= 0 ? point.v / rowHeight : -1;
  return column < columns && cell.v >= 0 && cell.v < rows;
}

void CEditList::CellToRect(const LongPoint& cell, LongRect& rect) {
  // Only the column is checked; a row outside the grid still gets a rectangle.
  if (columns <= 0 || cell.h < 0 || cell.h >= columns) {
    rect = LongRect{};
    return;
  }
  int32_t left = 0;
  for (int32_t column = 0; column < cell.h; ++column) left += colList[size_t(column)].width;
  // The rectangle lies one point inside the cell at left and right. With widths 100 and 50 and a
  // row height of 16, row 2 of column 1 gives left 101, right 149, top 32 and bottom 47.
  rect.left = left + 1;
  rect.right = left + colList[size_t(cell.h)].width - 1;
  rect.top = cell.v * rowHeight;
  rect.bottom = rect.top + rowHeight - 1;
}

void CEditList::RefreshCell(int32_t row, int16_t column) {
  LongRect rect;
  CellToRect(LongPoint{row, column}, rect);
  Prepare();
  RefreshRect(rect);
}

// ---- Footer texts ----

void CEditList::SetFooterStr(int16_t column, int16_t line, const std::string& text) {
  if (column < 0 || column >= columns || !footer) return;
  tColumn& col = colList[size_t(column)];
  if (!col.footer) {
    col.footer = std::string();
    return;
  }
  std::string value = CutAtUtf8Boundary(text, 255);
  std::string updated;
  std::vector<std::string> lines = FooterLines(*col.footer);
  // A footer of one line is replaced whole, whatever line was asked for.
  if (lines.size() <= 1) {
    updated = value;
  } else {
    if (line < 1 || size_t(line) > lines.size()) return;
    lines[size_t(line - 1)] = value;
    for (size_t n = 0; n < lines.size(); ++n) {
      if (n) updated += ';';
      updated += CutAtUtf8Boundary(lines[n], kFooterLineLimit);
    }
  }
  // A matching text ends here, so repeated totals cause no redraw.
  if (SameTextIgnoringCase(updated, *col.footer)) return;
  col.footer = updated;
  if (refreshFooterColumn) refreshFooterColumn(footer, column);
}

void CEditList::SetFooterFloat(int16_t column, int16_t line, double value) {
  if (!footer) return;
  Str255 text;
  NumberFormatter().FmtFtoP(1, value, text);
  SetFooterStr(column, line, PToStd(text));
}

// ---- Detaching the editor ----

CAdHocText* CEditList::ProtectCurrentCellFromDestruction() {
  CAdHocText* editor = CurrentEditor();
  // The pointer is kept before gEditText is cleared, so that Dispose can still find the editor.
  // From here until UnprotectCurrentCell, CurrentEditor returns null and the grid itself stands in
  // as the form's target.
  protectedEditor = editor;
  gEditText = nullptr;
  if (editor && GetGopher() == editor) SetGopher(this);
  CBureaucrat::BecomeGopher();
  if (gridForm) gridForm->target = this;
  return editor;
}

void CEditList::UnprotectCurrentCell(CAdHocText* editor) {
  // Cleared even without an editor, so Dispose does not dispose of one that is back in use.
  protectedEditor = nullptr;
  if (!editor) return;
  gEditText = editor;
  SetGopher(editor);
  if (gridForm) gridForm->target = editor;
  // Re-entered without a second entering report: the scripts already heard of the cell.
  editor->Activate();
}

// ---- User columns ----

void CEditList::ScriptAppendUserColumn(const std::string& name, const std::string& specification) {
  auto column = std::make_unique<tUserColumn>();
  static_cast<tColumnAppendage&>(*column) = MakeColumnAppendage(name, specification);
  // Each appendage is allocated on its own, so its address stays the same when the vector grows;
  // TweakColumnList stores that address in the columns it makes.
  userColumns.push_back(std::move(column));
}

void CEditList::TweakColumnList(int16_t, pb_colList* list, int16_t table) {
  if (table < 0 || !list || !gridForm || !gridForm->hasScriptHost || !gFormScriptHooks.installed) return;
  // Destroys the appendages of an earlier call, so columns made from them must no longer follow
  // their userColumn pointers.
  userColumns.clear();
  if (!gFormScriptHooks.tweakColumnList) return;
  CForm* owner = gridForm;
  DetectDisposal(owner);
  // The hook is handed this grid so that ScriptAppendUserColumn can fill userColumns. If the form
  // went meanwhile, the method returns without reading any member.
  gFormScriptHooks.tweakColumnList(owner, this);
  if (Disposed(owner)) return;
  std::vector<int16_t> shown;
  for (const tColumn& column : list->columns)
    if (column.field) shown.push_back(int16_t(column.field));
  for (const auto& appendage : userColumns) {
    std::optional<tAppendedColumn> made =
        ResolveColumnAppendage(*appendage, table, shown, GetUIScale());
    // An appendage that could not be resolved is passed over, and the later ones are still tried.
    if (!made || list->count >= INT16_MAX) continue;
    tColumn column = made->column;
    column.field = uint16_t(made->field);
    column.userColumn = appendage.get();
    column.footer.reset();
    list->columns.push_back(std::move(column));
    list->count = int16_t(list->columns.size());
    // Recorded so that resolving the next appendage takes this field into account as shown.
    shown.push_back(made->field);
  }
}

// ---- Showing, enabling, menus ----

void CEditList::Hide() {
  // An open editor is asked to exit while the grid is still showing, so its text goes through the
  // usual leaving report.
  if (activeCell.h >= 0) {
    if (auto* editor = dynamic_cast<CXEditText*>(gEditText); editor && editor->SameWindowAs(this))
      editor->Exit();
  }
  CListBase::Hide();
}

void CEditList::Activate() { CListBase::Activate(); }
void CEditList::Deactivate() { CListBase::Deactivate(); }

void CEditList::Enable() {
  if (IsEnabled()) return;
  CListBase::Enable();
  // The view three levels up is enabled along with the grid, provided it is a pane and not the
  // window itself; Disable mirrors this.
  CView* outer = enclosure && enclosure->enclosure ? enclosure->enclosure->enclosure : nullptr;
  if (auto* pane = dynamic_cast<CPane*>(outer); pane && outer != GetEnclosingWindow()) pane->Enable();
}

void CEditList::Disable() {
  if (!IsEnabled()) return;
  CListBase::Disable();
  // The form moves on if the grid had the keyboard or an active cell, so typing does not stay with
  // a disabled grid.
  if (gridForm && (GetGopher() == this || activeCell.h >= 0)) gridForm->GoToNextField();
  CView* outer = enclosure && enclosure->enclosure ? enclosure->enclosure->enclosure : nullptr;
  if (auto* pane = dynamic_cast<CPane*>(outer); pane && outer != GetEnclosingWindow()) pane->Disable();
}

void CEditList::UpdateMenus() {
  // The flag ends a nested call at once if the base class's update leads back here.
  if (gridFlags & kGridUpdatingMenus) return;
  gridFlags |= kGridUpdatingMenus;
  printable = ListPrintingAvailable() ? 1 : 0;
  CListBase::UpdateMenus();
  gridFlags &= uint16_t(~kGridUpdatingMenus);
}
