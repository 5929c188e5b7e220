// The column heading above a list pane: it shows the titles of the pane's columns, marks
// the column the list is sorted by, sorts when a title is clicked, resizes columns when a
// border between titles is dragged and reorders them when a title is dragged sideways.
// The heading holds no columns of its own: it works on the list pane's, which it reaches
// through HeadingListView, and it asks the pane that owns both (HeadingSupervisor) to sort.
#pragma once

#include <cstdint>

#include "framework/views/panorama.h"
#include "lists/columns.h"

class CListBase;
class CSortBox;
class MCanvas;

// A column being dragged in the heading, as the list pane shows it. The heading and the
// pane place column i at the same horizontal position (the sum of the widths before it);
// vertically the rectangles are in the pane's frame, the dragged one starting a heading's
// height above the pane's visible top.
struct ColumnDrag {
  bool shown = false;
  LongRect column{};     // the dragged column, following the mouse
  LongRect insertion{};  // where it would land; empty when it would not move
};

// Dark blue, a fifth opaque inside and two fifths on its 3-point frame.
void DrawColumnDragIndicator(MCanvas& canvas, const LongRect& rect);

// What the heading needs of the list pane under it.
class HeadingListView {
 public:
  virtual ~HeadingListView() = default;
  // The pane itself: the gopher after a click in the heading, redrawn with it.
  virtual CListBase* HeadingPane() = 0;
  virtual ColumnSet& HeadingColumns() = 0;
  virtual int16_t HeadingColumnCount() = 0;
  // The column that takes the width the others leave; -1 for none.
  virtual int16_t HeadingStretch() = 0;
  virtual void SetHeadingStretch(int16_t column) = 0;
  virtual const ColumnDrag& HeadingDrag() = 0;
  // The pane redraws what the change uncovers and covers.
  virtual void SetHeadingDrag(const ColumnDrag& drag) = 0;
};

// What the heading needs of the pane that owns it and the list.
class HeadingSupervisor {
 public:
  virtual ~HeadingSupervisor() = default;
  virtual HeadingListView* HeadingList() = 0;  // null while there is none
  virtual CSortBox* HeadingSortBox() = 0;      // null: none
  // Sorts by the column and marks it in the heading (ChangeSelColumn); -1 when it cannot.
  virtual int16_t SelectColumn(int16_t column) = 0;
  virtual void SetWindowMaxShrink(bool redraw) = 0;
  // The list's highlight, taken before a sort and put back on the same records after it.
  virtual void GetHighlight() = 0;
  virtual void ReapplyHighlight() = 0;
};

class CHeading : public CPanorama {
 public:
  static constexpr int16_t kHeight = 20;
  // A title must move this far sideways before a click becomes a drag of its column.
  static constexpr int16_t kDragSlopH = 15;
  static constexpr int16_t kDragSlopV = 8;

  // Placed one point above and left of the enclosure's frame, reaching to 11 points left
  // of its right edge (9 with a border), 20 points high (21 with a border).
  void IHeading(CView* enclosure, CBureaucrat* supervisor, HeadingSupervisor* owner,
                uint8_t hSizing, bool border);
  void ChangeSelColumn(int16_t column);
  virtual void DrawHead(int16_t column, const LongRect& rect, bool pressed);
  virtual void DoResizeCol(const LongPoint& point, int16_t number);  // number counts from 1
  // Whether the drag moved the column.
  virtual bool DoDragCol(const LongPoint& point);
  // The position (0 to the column count) the column dragged to x would be moved before,
  // -1 for none; indicator is where to show it, empty when the column would stay.
  int16_t CalculateInsertionPoint(int32_t x, const LongRect& dragRect, LongRect& indicator,
                                  int16_t dragged);
  // The column at from moved before the one at to; the stretch and selected columns follow.
  void MoveColumn(int16_t from, int16_t to);

  void Draw(const LongRect& area) override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void AdjustCursor(const LongPoint& point) override;
  void Activate() override;
  void Deactivate() override;

  // The list's columns as far as the heading can trust them; 0 without a list.
  int16_t ColumnCount();
  int32_t ColumnLeft(int16_t column);
  // A column's title cell: from its left edge + 1 to its right edge + 1.
  LongRect CellRect(int16_t column);
  // The column whose cell holds h; -1 for none.
  int16_t ColumnAt(int32_t h);
  // The column whose right border's resize zone holds the point; -1 for none.
  int16_t ResizeZoneAt(const LongPoint& point);

  HeadingSupervisor* owner = nullptr;
  uint8_t resizing = 0;         // a border or a title is being dragged
  int16_t selColumn = -1;       // shown as the sort column
  int16_t pressedColumn = -1;   // under the mouse while its title is clicked
  uint8_t changed = 0;          // the user resized or moved a column
  uint8_t clickable = 1;

 private:
  HeadingListView* List();
  // The heading's and the list's part from column a's left edge to column b's right.
  void RefreshColumns(int16_t a, int16_t b);
  void RefreshBoth();
  uint8_t shownActive_ = 1;
};
