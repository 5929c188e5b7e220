// The list view options dialog (form 3200), where the user chooses a record list's columns:
// which fields, in which order, with which titles and alignment, which column stretches, and
// calculated columns written in the expression language through the calculation editor.
// The edited columns become the list's stored column override. Also the rules the dialog
// keeps as data changes: headings split into title and calculation, the stretch row kept
// when rows are dragged, which columns may go, and alignment by field type.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"
#include "lists/columns.h"
#include "lists/namespace.h"
#include "lists/stringlist.h"
#include "lists/stringlistpane.h"

class CFieldList;
class CNameTable;
class CRecList;
class CRecordList;

// A calculated column's heading split: the calculation is what follows the first '[' less
// one final ']', the title what comes before it without trailing blanks; a text without
// '[' gives both empty.
void ParseHeading(const std::string& text, std::string& title, std::string& calculation);

// The alignment a new column of a field of that schema type takes ('L' for other types).
char AlignmentForFieldType(int type);
// The alignment pop-up's items 1 to 4 are Left, Centre, Right and Decimal.
int16_t AlignmentMenuItem(char align);
char AlignmentOfMenuItem(int16_t item);

// The stretch row after the row at position from (from 1) was dragged to position to.
int16_t StretchRowAfterMove(int16_t stretch, int16_t from, int16_t to);
// Whether a column may be removed: never the stretch row nor a pseudo field of the list;
// a field of the table, a calculated column or (in a Detail list) a Transaction field may.
bool ColumnRemovable(int16_t field, bool stretchRow, int16_t table);

// A column as the dialog edits it: its heading text (a calculated column's as
// "title [calculation]"), alignment, field and width.
struct ViewColumnEntry {
  std::string text;
  char align = 'L';
  int16_t field = 0;
  int16_t width = 0;
};
ViewColumnEntry EntryForColumn(const tColumns& column);
// The column the entry stands for; a calculated column's heading is split again as the
// stored override's reader splits it.
tColumns ColumnForEntry(const ViewColumnEntry& entry);
// What the columns pane shows for an entry of a list over the table: nothing for field
// numbers of 301 and above; a calculated column's heading; otherwise the text with the
// field's name in brackets ("\t<special>" for a pseudo field of the list).
std::string ViewColumnText(const ViewColumnEntry& entry, int16_t table);
// Whether the columns pane draws the entry grey: a pseudo field of the list.
bool ViewColumnIsPseudo(int16_t field, int16_t table);

// ---- The dialog -------------------------------------------------------------------------

// One row of the columns pane: the heading text with the column's alignment, field and
// width.
class CViewColumn : public CString {
 public:
  void IViewColumn(const ViewColumnEntry& entry);
  ViewColumnEntry Entry() const;
  void SetText(const std::string& text);

  char align = 'L';
  int16_t field = 0;
  int16_t width = 0;
};

// The columns pane (item 7): rows are dragged to reorder them; the stretch row is drawn
// grey, as are pseudo fields of the list.
class CViewFieldList : public CDragStringListPane {
 public:
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) override;
  // The entry of a row from 0; null outside the rows.
  CViewColumn* ColumnAt(int32_t row) const;
  int32_t ViewColumnCount() const;  // the rows: the view's columns

  int16_t stretchRow = -1;
  int16_t table = 0;
};

// The columns pane's move callback: keeps its stretch row on the same column.
void VFLSwapProc(void* pane, int32_t from, int32_t to);

// What the record list pane hands the dialog: a copy of its columns, its stretch column,
// the selection's table and the column set id to revert to.
struct ListViewOptionsParams {
  int16_t table = 0;
  int16_t stretch = -1;
  ColumnSet columns;
  int16_t listId = 0;
};

class CListViewOptions : public CForm, public MNameSpace {
 public:
  static constexpr int16_t kForm = 3200;
  enum : int16_t {
    kOKItem = 1,
    kRevertItem = 3,
    kAddItem = 4,
    kRemoveItem = 5,
    kFieldsItem = 6,
    kColumnsItem = 7,
    kTitleItem = 11,
    kListFontItem = 12,
    kCalculationItem = 15,
    kAlignItem = 16,
  };
  static constexpr int16_t kNewColumnWidth = 90;
  static constexpr int16_t kTitleLimit = 20;
  static constexpr int16_t kHeadingLimit = 255;
  // Fields numbered from here on are never offered.
  static constexpr int32_t kFirstFieldNotOffered = 128;
  static constexpr int16_t kCalculatedColumnPrivilege = 107;
  static constexpr int16_t kFontPanel = 2;

  // The dialog edits a copy of the parameters' columns; After hands the edited ones back.
  // The record list, when given, lends the names of its name table to calculations.
  void Take(ListViewOptionsParams* parameters, CRecordList* recordList);

  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;
  void After() override;
  void Dispose() override;

  // MNameSpace
  void AddNamesToNameTable(CNameTable* table, unsigned char flag) override;
  void AddNamesToStringList(CFieldList* list) override;
  bool Strict() override { return true; }

  // The highlighted column's row, -1 when none.
  int32_t ChosenRow() const;
  // The columns as the dialog holds them now, with the stretch row.
  ColumnSet EditedColumns() const;

  ListViewOptionsParams* params = nullptr;
  CRecordList* recordList = nullptr;
  CFieldList* available = nullptr;  // owned by its pane
  CStringListPane* fieldsPane = nullptr;
  CViewFieldList* columnsPane = nullptr;

 private:
  void FillColumns(const ColumnSet& columns, int16_t stretch);
  void AddChosenField();
  void RemoveChosenColumn();
  void Revert();
  void LoadEditors();
  void TitleEdited();
  void EditCalculation();
  void SetTitleLimit(int16_t limit);
};

// Runs the dialog modally over the list's columns; true on acceptance, the parameters'
// columns and stretch column then replaced.
bool RunListViewOptions(CRecordList* list, ListViewOptionsParams& params);

// Command 3100 of a record list pane: the dialog over a copy of its columns; accepted, the
// list takes the columns, stores them as its override and shows them. Without a selection,
// a beep.
void CustomiseColumns(CRecList& pane);
