// CEdList, an editable grid embedded in a form with its header and footer: from a column
// list it builds the header (CEListHdr, the titles, which sort and resize), the scroll pane
// with the grid the form makes, and the footer (CEListFtr, labels and totals under the
// columns). It restores the user's column widths, stores them again, and can switch to
// another column list while the form is open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/views/panorama.h"
#include "lists/columns.h"
#include "platform/cursor.h"

class CBorder;
class CEditList;
class CEdList;
class CForm;

// The command a footer click sends up the chain, and where it was.
constexpr int32_t kFooterClickCommand = 8247056;
extern int16_t gFooterColumnClicked;  // from 0
extern int16_t gFooterRowClicked;     // from 1
constexpr int16_t kMaxFooterRows = 3;
// The footer grows by two rows for this list when tax is off and margins are shown.
constexpr int16_t kSalesMarginList = 209;

// Line n (from 1) of a ';'-separated footer text; empty past its last line.
std::string GetRowText(const std::string& text, int16_t n);
// The most lines any of the first count columns' footer texts has, at most 3; 0 when no
// column has a footer text.
int16_t CountFooterRows(const std::vector<tColumn>& columns, int16_t count);
// A colour lightened to a third of its distance from white, channel by channel.
RGBColor LightenedTint(const RGBColor& colour);

class CEListHdr : public CPanorama {
 public:
  static const RGBColor kInitialColour;  // grey
  static const RGBColor kInitialTint;    // the grey lightened: the sorted title's fill
  static const RGBColor kFill;           // very light grey behind the titles

  void IEListHdr(CView* enclosure, CEdList* owner, CEditList* grid, int16_t width, int16_t height,
                 int32_t hLocation, int32_t vLocation);
  void SetColumns(int16_t count);
  void Draw(const LongRect& area) override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void AdjustCursor(const LongPoint& point) override;
  // Drags the border right of the column; refused while the cell being edited stays.
  void DoResizeCol(const LongPoint& point, int16_t column);
  // The column whose right border's zone holds the point; -1 for none.
  int16_t ResizeZoneAt(const LongPoint& point);
  int32_t ColumnLeft(int16_t column);
  // The title's area, where clicks sort: left edge + 3 to right edge - 1.
  LongRect TitleRect(int16_t column);

  int16_t columnCount = 0;
  CEditList* grid = nullptr;  // its columns; not owned
  CEdList* owner = nullptr;
  uint8_t clickable = 0;
  uint8_t resizing = 0;
  uint8_t widthsChanged = 0;
  RGBColor tint = kInitialTint;
  RGBColor headerColour = kInitialColour;
};

class CEListFtr : public CPanorama {
 public:
  void IEListFtr(CView* enclosure, CEditList* grid, int16_t width, int16_t height, int32_t hLocation,
                 int32_t vLocation);
  void SetColumns(int16_t count);
  void Draw(const LongRect& area) override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  // Redraws the column's cell.
  void RefreshCol(int16_t column);
  int32_t ColumnLeft(int16_t column);

  int16_t columnCount = 0;
  CEditList* grid = nullptr;  // its columns; not owned
  int16_t footerRows = 0;
  int16_t clickableFooters = -1;  // -1: footer cells take no clicks
  int16_t markedColumn = -1;      // the cell showing the marker icon, from 0
  int16_t markedRow = -1;         // from 1
  int16_t rowHeight = 0;          // 0 until known
};

class CEdList : public CPane {
 public:
  // Builds the panes in place of the form's item (a placeholder) from column list id.
  // False, nothing built, when the item is not there or the form would not make a grid.
  bool IEdList(CForm* form, int16_t id, int16_t item, bool fitWindow, int16_t extra);
  // Loads list id with the user's stored widths (Alt held: the declared ones); the grid,
  // once there, adds its appendages first.
  static void IEdList_ColLoad(int16_t id, pb_colList& list, int16_t extra, CEditList* grid);
  void StoreColListOverride(int16_t id);
  void ChangeListDef(int16_t id, int16_t extra);
  // Sorts the grid by the column (the same column again: the other way); answers -99.
  int16_t SelectColumn(int16_t column);
  void SetColumnTitle(int16_t column, const std::string& title);
  void SetHeaderColour(const RGBColor& colour);
  void SetWindowMaxShrink(bool redraw);

  void Dispose() override;
  void Enable() override;
  void Disable() override;

  int16_t listId = 0;
  CEditList* grid = nullptr;
  CEListHdr* header = nullptr;
  int16_t sortColumn = -1;
  int16_t sortDirection = 999;
  CEListFtr* footer = nullptr;
  CScrollPane* scroll = nullptr;
  CBorder* borderPane = nullptr;
  pb_colList geometry;  // the list's heights and flags; its columns are the grid's
  CForm* form = nullptr;

 private:
  void SetEnabledAll(bool on);
};
