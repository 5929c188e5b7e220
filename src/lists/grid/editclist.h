// CEditCList, the editable grid over a list of line objects: row n shows line n + 1 of the
// list, and a cell's text is the line's field numbered by the column. On top of the grid it
// adds, inserts and deletes lines, moves them by Alt-dragging, sorts them by a column, lets
// an owner that keeps data for each line elsewhere follow every move through a swap
// procedure, and answers the scripts' list functions. Detail grids and the smaller grids
// of other windows derive from it: keep the virtual operations in this order.
#pragma once

#include <cstdint>
#include <string>

#include "lists/grid/editlist.h"

class CList;
class CStructure;

// Called after lines moved so that the owner can move what it keeps per line. Two
// conventions, as the callers have always used them:
// - a drag passes list positions counted from 1 and means "the line at a now stands at
//   b", the lines between shifting by one (one call per drag);
// - sorting and SwapRows pass rows counted from 0 and mean "a and b exchanged" (one call
//   per exchange; a sort puts the list itself in its new order after the last call).
using tSwapProc = void (*)(void* context, int32_t a, int32_t b);

// Script answers.
enum : int16_t { kScriptCellOK = 0, kScriptCellOutside = 514, kScriptCellLocked = 515, kScriptCellRefused = 516 };

// Grid commands and notices.
constexpr int32_t kAddLineCommand = 3008;
constexpr int32_t kDeleteLineCommand = 3010;
constexpr int32_t kReverseLinesCommand = 3014;
constexpr int32_t kLinesChangedCommand = 108748;
constexpr int32_t kDefaultMaxLines = 1919;
// The cursor shown over the rows of a grid whose lines can be dragged.
constexpr int16_t kMoveRowsCursor = 131;

class CEditCList : public CEditList {
 public:
  // Takes the list (the previous one is disposed of with its lines when it is another).
  virtual void SetList(CList* list);
  virtual void RedrawLine(int32_t row);
  // A new empty line; grids of records make their own.
  virtual CStructure* MakeItem();
  // Inserts after list position position (0 to the row count), else appends; with activate
  // the new row's first editable cell is entered.
  virtual void AddLine(uint8_t activate, int32_t position);
  virtual void DeleteLine(int32_t row);
  // Moves the line at list position source (from 1) to destination.
  virtual void Swap(int32_t source, int32_t destination);
  virtual int16_t ScriptGetFieldValue(int32_t row, int16_t column, std::string& value);
  virtual int16_t ScriptSetFieldValue(int32_t row, int16_t column, const std::string& value);
  virtual int16_t GetColumnNameString(int16_t column, std::string& name);
  virtual void ScriptGetName(std::string& name);
  virtual int32_t ScriptCapabilities() { return 0; }
  // Sorts the lines by the column (kSortAscending or kSortDescending); false when nothing
  // was sorted (fewer than 2 rows, or the cell being edited would not let go).
  virtual bool SortByColumn(int16_t column, int16_t direction);
  // Exchanges two different rows (from 0).
  virtual void SwapRows(int32_t a, int32_t b);
  // Return passed the last line without adding one.
  virtual void EndOfList() {}

  // The first column whose title is the name, letter case aside; -1 when none.
  int16_t ScriptFindNamedColumn(const std::string& name);
  // How rows a and b order by the column and direction of the last sort: negative, 0 or
  // positive.
  int CompareRows(int32_t a, int32_t b);
  void SetSwapProc(tSwapProc proc, void* context) {
    swapProc = proc;
    swapContext = context;
  }
  CList* List() const { return lines; }
  CStructure* LineAt(int32_t row);  // "no line item" for a row without one

  void IEditList(CView* enclosure, CBureaucrat* supervisor, CForm* form,
                 std::vector<tColumn> columns, int16_t stretchColumn, int16_t rowHeight,
                 int32_t rowCount, int16_t itemNumber) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void SetText(int32_t row, int16_t column, const std::string& text) override;
  void Dispose() override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void AddContextualCommands(CContextMenu* menu) override;
  void AdjustCursor(const LongPoint& point) override;

  CList* lines = nullptr;  // owned, with its lines
  int32_t maxLines = kDefaultMaxLines;
  uint8_t rowsMovable = 0;
  uint8_t addOnReturn = 1;
  tSwapProc swapProc = nullptr;
  void* swapContext = nullptr;
  uint8_t lineAdded = 0;

 protected:
  // Asks an open cell editor of this window to finish; false when it stays.
  bool EndCellEdit();
  // Closes the open cell editor without its exit tests and without storing its text.
  void DropCellEditor();
  // The row under a point of the pane, clamped to the rows; -1 without rows.
  int32_t RowAtPoint(const LongPoint& point);
  // The drag of rows that starts with an Alt-click.
  void DragRows(const LongPoint& point, bool doubleClick);
  void SetDropMarker(const LongRect& marker);
  void ExchangeRows(int32_t a, int32_t b);
  // The value as if typed into the cell being edited; false when its exit tests refused.
  bool EnterValueInEditor(CAdHocText* editor, const std::string& value);

 private:
  // The sort in progress: the column, direction, each row's key and the rows' order.
  struct SortKey;
  struct SortRun;
  int16_t sortColumn_ = -1;
  int16_t sortDirection_ = 999;
  SortRun* sortRun_ = nullptr;
  void QuickSort(int32_t low, int32_t high);
  SortKey KeyOf(int32_t row);
  int CompareKeys(const SortKey& a, const SortKey& b) const;
};
