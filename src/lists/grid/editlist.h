// CEditList, the editable grid that forms embed: a fixed set of columns from a column list,
// a number of rows, and at most one active cell, edited in place by a CAdHocText laid over
// the cell. The grid draws the cells, moves the active cell with Tab, Shift-Tab, Return and
// the vertical arrows, keeps its header's titles and its footer's lines in step, prints
// itself as a simple report and lets helper scripts add user columns (appendages). What a
// cell holds (text, kind, format, length, range) comes from the virtual operations below,
// which the line-item grids override: keep them in this order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/views/listbase.h"
#include "lists/columns.h"
#include "lists/grid/parseonecol.h"
#include "platform/cursor.h"

class CAdHocText;
class CEListFtr;
class CEListHdr;
class CForm;
struct ListPrintOptions;
struct tTemplate;

// A user column a helper script asks for: the field's name and its specification
// "title|width|alignment|access", both cut at UTF-8 character boundaries.
struct tUserColumn : tColumnAppendage {};

// Cell kinds (the editor template's field type).
enum : int16_t { kCellText = 1, kCellNumber = 2, kCellPercent = 3 };
// State flags.
enum : uint16_t { kGridMovingToCell = 0x8000, kGridUpdatingMenus = 0x4000 };
// The active cell when there is none.
constexpr LongPoint kNoCell{-1, -1};
// The local settings number of a grid's print options.
constexpr int16_t kGridPrintOptionsNumber = 199;

class CEditList : public CListBase {
 public:
  // Rows and columns count from 0 here. The grid's column count and row count are the
  // list base's columns and rows.
  virtual void IEditList(CView* enclosure, CBureaucrat* supervisor, CForm* form,
                         std::vector<tColumn> columns, int16_t stretchColumn, int16_t rowHeight,
                         int32_t rowCount, int16_t itemNumber);
  virtual void DrawCell(int32_t row, int16_t column, const LongRect& rect, char alignment);
  // Called before the active cell is left by a key.
  virtual void PrepareToExitCell(const LongPoint& /*cell*/) {}
  // False keeps the editor on the cell.
  virtual bool ExitTextField(const LongPoint& cell);
  virtual void EnterTextField(const LongPoint& cell);
  virtual void ItemHit(const LongPoint& cell);
  virtual void SetText(int32_t /*row*/, int16_t /*column*/, const std::string& /*text*/) {}
  virtual void TweakTemplate(int16_t row, int16_t column, tTemplate* entry);
  virtual std::string GetString(int32_t row, int16_t column);
  virtual int16_t Type(const LongPoint& /*cell*/) { return kCellText; }
  virtual int16_t Format(const LongPoint& /*cell*/) { return -1; }
  virtual int16_t Length_(const LongPoint& /*cell*/) { return 255; }
  virtual void Range(const LongPoint& cell, double* low, double* high);
  // Makes the cell active and opens its editor; flag: unused by the grid itself.
  virtual void GoToCell(const LongPoint& cell, uint8_t flag = 0);
  virtual void GetCellColour(const LongPoint& cell, RGBColor* colour);
  virtual void GoToNextCell();
  // A column of the grid that is editable, in a row of the grid.
  virtual bool IsEditable(const LongPoint& cell);
  virtual void PrintEditList(const ListPrintOptions& options);
  // Adds the helper scripts' user columns to a column list about to be used for table.
  virtual void TweakColumnList(int16_t listId, pb_colList* list, int16_t table);
  // The active cell's properties for its contextual menu: pairs of names separated by ";"
  // and per pair whether its first name holds. False: none.
  virtual bool GetActiveCellPropertyInfo(std::string* /*names*/, std::vector<bool>* /*on*/) {
    return false;
  }
  virtual void ActiveCellPropertyChanged(int16_t /*pair*/, bool /*on*/) {}

  // CListBase (GetText here counts rows and columns from 0).
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void PrepareLine(int32_t /*row*/) override {}
  bool PointToCell(const LongPoint& point, LongPoint& cell) override;
  void CellToRect(const LongPoint& cell, LongRect& rect) override;
  void Scroll(int32_t hSteps, int32_t vSteps, bool redraw, bool updateNow) override;
  void ScrollToSelection() override;
  void FitEnclosingWindowToMe() override;
  void FitMeToWholeLines() override;
  void Dispose() override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void Hide() override;
  void Activate() override;
  void Deactivate() override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void AdjustCursor(const LongPoint& point) override;
  void ChangeSize(const LongRect& delta, bool redraw) override;
  void Draw(const LongRect& area) override;
  void ResizeFrame(const LongRect& delta) override;
  void Enable() override;
  void Disable() override;

  void GoToPrevCell();
  // The first editable column after the cell's in its row, or -1.
  int16_t NextEditable(const LongPoint& cell);
  void RefreshCell(int32_t row, int16_t column);
  void RefreshCell(const LongPoint& cell) { RefreshCell(cell.v, int16_t(cell.h)); }
  // Footer lines count from 1.
  void SetFooterStr(int16_t column, int16_t line, const std::string& text);
  void SetFooterFloat(int16_t column, int16_t line, double value);
  CAdHocText* ProtectCurrentCellFromDestruction();
  void UnprotectCurrentCell(CAdHocText* editor);
  void ScriptAppendUserColumn(const std::string& name, const std::string& specification);

  // The row tint: the override when set, else the header's grey lightened.
  RGBColor RowTint();
  void SetRowTint(const RGBColor& colour) {
    rowTint = colour;
    hasRowTint = 1;
  }
  void SetHeader(CEListHdr* pane) { header = pane; }
  void SetFooter(CEListFtr* pane) { footer = pane; }
  void SetContainer(CPane* pane) { container = pane; }
  // The header's background; the lists that build headers fill it.
  static RGBColor (*headerBackground)(CEListHdr* header);
  // Redraws a footer column; the lists that build footers fill it.
  static void (*refreshFooterColumn)(CEListFtr* footer, int16_t column);
  // Moves the header and the footer horizontally with the grid (either may be null).
  static void (*scrollFollowers)(CEListHdr* header, CEListFtr* footer, int32_t hSteps);
  const std::vector<tColumn>& Columns() const { return colList; }
  const LongPoint& ActiveCell() const { return activeCell; }
  CAdHocText* CurrentEditor() const;

  CForm* gridForm = nullptr;
  int16_t itemNumber = 0;
  CEListHdr* header = nullptr;
  int16_t rowHeight = 0;
  LongRect dropMarker{};
  CPane* container = nullptr;
  std::vector<tColumn> colList;
  LongPoint activeCell = kNoCell;
  int16_t stretchColumn = -1;
  uint16_t gridFlags = 0;
  CEListFtr* footer = nullptr;
  int16_t bottomMargin = 2;
  uint8_t hasRowTint = 0;
  RGBColor rowTint{};
  CAdHocText* protectedEditor = nullptr;
  std::vector<std::unique_ptr<tUserColumn>> userColumns;

 protected:
  // A new editor over the cell, as every grid lays one: the cell widened by a point left and
  // two right, justified by the column's alignment, of the kind given (numbers bounded by
  // Range). Not yet entered.
  CAdHocText* NewCellEditor(const LongPoint& cell, int16_t kind);
  // Whether the form's helper scripts hear the cell events now.
  bool ScriptsListen();
  // The form or its window went while a script or an item hit ran.
  bool WindowGone();
  // Asks the window's editor to exit, then the form goes to its first (or last) field;
  // false when the editor stayed or the window went.
  bool LeaveForField(bool first);
};
