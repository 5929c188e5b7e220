// CListPane, the pane of every read-only list: rows in the columns of a column set, drawn
// with alternating stripes, a highlight and column separators; a set of highlighted rows
// changed by mouse and keyboard, with the supervisor told of every change; the standard
// list commands (select all, invert, speak, page setup, print); and printing of the rows
// as a report. Rows and columns count from 0. Coordinates in the pane are content
// coordinates: row r lies from r times the line height down.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/speech.h"
#include "framework/views/listbase.h"
#include "lists/columns.h"
#include "lists/listreport.h"

class CForm;
class CMachineEvent;
class CSet;

class CListPane : public CListBase, public SpeakableList {
 public:
  // Selection modes.
  static constexpr uint16_t kSelectable = 0x8000;
  static constexpr uint16_t kSingleRow = 0x4000;
  static constexpr uint16_t kNotifyWhileTracking = 0x2000;
  static constexpr uint16_t kDoubleClickAccepts = 0x1000;
  static constexpr uint16_t kClickToggles = 0x0800;
  static constexpr uint16_t kOwnDoubleClick = 0x0400;  // read by record lists
  // The highlight is redrawn line by line below this many changed rows.
  static constexpr int32_t kWholeRefreshRows = 51;
  // A row drag starts once the pointer has moved this far up or down; its cursor.
  static constexpr int32_t kRowDragSlop = 4;
  static constexpr int16_t kRowDragCursor = 131;

  static const RGBColor kStripeColour, kActiveHighlight, kInactiveHighlight, kSeparatorColour,
      kDisabledText, kDragIndicatorColour;

  // The pane takes the columns.
  virtual void IListPane(CView* enclosure, CBureaucrat* supervisor, CForm* form,
                         ColumnSet columns, int16_t columnCount, int16_t stretch,
                         int16_t lineHeight, int32_t rows, int16_t item);
  virtual void DrawCell(int32_t row, int16_t column, const LongRect& rect, char align);
  virtual void PrepareLineForDrawing(int32_t row) { PrepareLine(row); }
  // The row's user colour number; 0 is black.
  virtual int16_t GetRowColour(int32_t /*row*/) { return 0; }
  virtual void SetColour(int32_t row);
  virtual void RestoreColour();
  // Whether the row position is striped (odd rows); even ones are erased white.
  virtual bool GetLineBGColour(int32_t row);
  virtual void PaintHighlight(const LongRect& rect, bool active);
  virtual bool LineIsSelectable(int32_t /*row*/) { return true; }
  virtual void DoDoubleClick(CMachineEvent* event);
  virtual void SelectColumn(int16_t /*column*/) {}
  virtual void GetLineRect(int32_t row, LongRect& rect);
  virtual bool SelectableLine(int32_t /*row*/) { return true; }
  virtual void DoubleClickAccept(bool on);
  virtual int32_t GetPreferredWidth();
  virtual void ScrollToSelectionCentred() { ScrollToSelection(); }
  virtual bool InSpecialTracking(const LongPoint& /*point*/) { return false; }
  virtual void DoSpecialTracking(const LongPoint& /*point*/, CMachineEvent* /*event*/) {}
  virtual void GetSortedColumnName(StringPtr name);
  // Prints the rows (or only the highlighted ones), with subtotals at each change of the
  // sorted column's text when asked and the supervisor sorts by a valid column.
  virtual void PrintList(const ListPrintOptions& options, bool highlightedOnly, bool subtotal);
  // The supervisor's sort column; -1 when it has none (record lists answer theirs).
  virtual int16_t SortColumn() { return -1; }

  // CListBase, rows and columns from 0.
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  bool RowIsSelected(int32_t row) override;
  void PrepareLine(int32_t /*row*/) override {}
  bool PointToCell(const LongPoint& point, LongPoint& cell) override;
  void CellToRect(const LongPoint& cell, LongRect& rect) override;
  void ChangedListSize() override;

  void Dispose() override;
  void Activate() override;
  void Deactivate() override;
  bool BecomeGopher() override;
  void UnbecomeGopher() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoAutoKey(char key, CMachineEvent* event) override { DoKeyDown(uint8_t(key), event); }
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  bool HitSamePart(const LongPoint& first, const LongPoint& second) override;
  void Draw(const LongRect& area) override;
  void ChangeSize(const LongRect& delta, bool redraw) override;
  void Enable() override;
  void Disable() override;
  void AdjustCursor(const LongPoint& point) override;
  void Scroll(int32_t hSteps, int32_t vSteps, bool redraw, bool updateNow) override;
  void ScrollToSelection() override;

  // SpeakableList
  int16_t ListIdentity() override { return item; }
  int16_t ColumnCount() override { return columns; }
  std::string ColumnName(int16_t column) override;
  std::vector<int32_t> SelectedRows() override;
  void PrepareRow(int32_t row) override { PrepareLine(row); }
  std::string CellText(int32_t row, int16_t column) override;

  // row: added to the highlight with extend (multiple selection), else the highlight
  // becomes that row alone (nothing for a row out of range).
  void SetSelect(int32_t row, bool extend, bool setAnchor);
  void SelectAll();
  void SelectNone();
  // The n-th highlighted row from 1; -1 when there is none.
  int32_t GetSelect(int32_t n);
  void SetSelectionMode(uint16_t mode) { selectionMode = mode; }
  // Redraws the lines of the rows in the set, or the whole pane from 51 rows on.
  void RefreshHighlighted(const CSet& set, bool focusToAnchor);
  void ChangedHighlightedRecs(bool updateNow);
  // Tells the supervisor the highlight or the row count changed.
  void NotifyHighlight();
  bool MultipleSelection() const { return (selectionMode & kSingleRow) == 0; }
  // Whether the modifier key (cmdKey, shiftKey, optionKey, controlKey) was held for the
  // event; a record without a platform event carries its own flags.
  static bool KeyHeld(CMachineEvent* event, uint16_t key);
  CSet& Highlight() { return *highlight; }
  int32_t FirstVisibleRow();

  // For the column heading.
  const ColumnSet& Columns() const { return cols; }
  ColumnSet& MutableColumns() { return cols; }
  int16_t StretchColumn() const { return stretchColumn; }
  void SetStretchColumn(int16_t column) { stretchColumn = column; }
  // The left edge of the column (the sum of the earlier widths).
  int32_t ColumnLeft(int16_t column) const;
  // Set while a column is dragged in the heading; the rectangle is drawn over the rows.
  bool DragIndicatorShown() const { return dragIndicatorShown != 0; }
  // The dragged column over the rows and, when the drop would move it, where it would land.
  void SetDragIndicator(bool shown, const LongRect& rect, const LongRect& insertion = {});
  const LongRect& DragIndicatorRect() const { return dragIndicator; }
  // The bounds follow the widths of the columns; redraws.
  void ColumnsChanged();
  // The stretch column takes the width the others leave of the width given, or of the
  // scroll view's clip beside its scroller when that is less (none below 0); the columns'
  // total width.
  int32_t FitStretchColumn(int32_t width);

  int16_t item = 0;
  int32_t anchor = 0;
  CSet* highlight = nullptr;
  uint16_t selectionMode = kSelectable | kNotifyWhileTracking;
  uint8_t updatingMenus = 0;
  uint8_t focusBorderWanted = 0;
  uint8_t noGopherOnClick = 0;
  uint8_t focusRowMode = 0;
  uint8_t retainHighlight = 1;
  uint8_t dragIndicatorShown = 0;
  int16_t focusFrameDrawn = 0;
  int32_t focusRow = -1;
  int16_t stretchColumn = -1;
  ColumnSet cols;
  LongRect dragIndicator{};
  LongRect dragInsertion{};

 protected:
  // The highlight, focus row and anchor fit the row count; bounds and scroll bars follow.
  void FitToRows();
  // The highlight becomes the set (taken); the lines that changed are redrawn.
  void ReplaceHighlight(CSet* next);
  // Applies a click's rule to the row; firstWasOn: the first clicked row's state.
  void ClickRow(int32_t row, bool shift, bool command, bool firstWasOn, bool dragging);
  void RefreshLine(int32_t row);
  void SetRowRange(CSet& set, int32_t a, int32_t b);
  int32_t LastHighlighted() const;
  void DrawFocusFrame();
  // A press on a row tracked until release, for panes whose rows the user reorders: the
  // clicked row is selected, and once the pointer has moved kRowDragSlop points up or down
  // the closed hand shows with a mark where the row would land. Answers the clicked row, -1
  // when the pane is inactive or empty; target is the row it was dropped on (the clicked row
  // when released off the rows or never dragged).
  int32_t TrackRowDrag(const LongPoint& point, CMachineEvent* event, int32_t& target, bool& dragged);
  // The landing mark of a row drag, drawn over the rows.
  void DrawDropMark();
  // Page setup over the print options kept under the number in the local settings.
  void PageSetup(int16_t optionsNumber = kListPrintOptionsNumber);
  void Print();
};

// Fills the framework's hooks that make list panes for forms and name their columns, and
// has the record lists follow the user's list font (InitUserFonts).
void InstallListPaneHooks();
