// The list view options dialog (form 3200), where the user chooses a record list's columns:
// which fields, in which order, with which titles and alignment, which column stretches, and
// calculated columns written in the expression language through the calculation editor.
// The edited columns become the list's stored column override. Also the rules the dialog
// keeps as data changes: headings split into title and calculation, the stretch row kept
// when rows are dragged, which columns may go, and alignment by field type.
#pragma once

#include <cstdint>
#include <string>

#include "lists/columns.h"

// A calculated column's heading split: the calculation is what follows the first '[' less
// one final ']', the title what comes before it without trailing blanks; a text without
// '[' gives both empty.
void ParseHeading(const std::string& text, std::string& title, std::string& calculation);
// "title [calculation]", the title shortened to fit 255 bytes, never the calculation.
std::string CalculatedHeading(const std::string& title, const std::string& calculation);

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
