// Column sets and column lists: the compiled-in declarations every list takes its columns
// from, the run-time columns built from them, and the loaders that apply the user's stored
// overrides. A list pane (read-only rows) takes a column set; an edit list (a grid) takes a
// column list. Both are looked up by a 16-bit id; a script-built list pushes its own
// declaration under a negative id just before the list is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/mactypes.h"

struct tUserColumn;

// The field number of a calculated column, whose text comes from its calculation. Other
// negative field numbers are pseudo fields the list class supplies itself.
constexpr int16_t kCalculatedField = -128;

// One column of a list pane's set, as the pane draws it.
struct tColumns {
  int16_t width = 0;  // screen points, scaled
  int16_t field = 0;
  char align = 'L';   // 'L' left, 'R' right, 'C' centred, 'D' on the decimal point
  std::optional<std::string> title;        // UTF-8, at most 255 bytes; none: no title at all
  std::optional<std::string> calculation;  // calculated columns only, at most 255 bytes
};
using ColumnSet = std::vector<tColumns>;

// One column of an edit list.
struct tColumn {
  int16_t width = 0;  // scaled
  char headAlign = 'L';
  char cellAlign = 'L';
  char footAlign = 'L';
  uint8_t flags = 0;  // kColumnEditable, kColumnHasFooter, kColumnTotalled
  std::optional<std::string> title;
  std::optional<std::string> footer;  // footer lines separated by ';'
  int16_t work = 0;                   // the grid's own
  uint16_t field = 0;                 // the field a user column shows
  const tUserColumn* userColumn = nullptr;  // the appendage a user column came from; not owned
};
enum : uint8_t { kColumnEditable = 0x80, kColumnHasFooter = 0x40, kColumnTotalled = 0x20 };

// An edit list's columns and its geometry.
struct pb_colList {
  int16_t count = 0;
  int16_t headerHeight = 0;  // 0: no header pane
  int16_t lineHeight = 0;
  int16_t footerHeight = 0;  // 0: no footer pane
  uint16_t flags = 0;
  int8_t stretch = -1;
  std::vector<tColumn> columns;
};

// Builds the set numbered id, applying the 'COLS' override being applied, if any. flags is
// left as it was when an override supplies the columns. A set the table lacks is empty; a
// stretch column that names no column comes out as -1.
void LoadCols(int16_t id, uint8_t& flags, int16_t& stretch, int16_t& count, ColumnSet& columns);
// Sets whose declarations show the same table may exchange stored column settings.
bool CompatibleCOLSID(int16_t a, int16_t b);
void DisposeCols(ColumnSet& columns);
void CopyCols(ColumnSet& columns);

// A compiled-in id the table lacks is the program's own fault (Fail); a script's negative id
// without a usable push gives an empty list.
void LoadColList(int16_t id, pb_colList& list);
void DisposeColList(pb_colList& list);

// The loaders at a given user-interface scale; LoadCols and LoadColList use GetUIScale().
// True when the override being applied supplied the columns; a blob with no whole column
// leaves the declaration to stand.
bool LoadColsAtScale(int16_t id, float scale, uint8_t& flags, int16_t& stretch, int16_t& count,
                     ColumnSet& columns);
void LoadColListAtScale(int16_t id, float scale, pb_colList& list);

// ---- Declarations ------------------------------------------------------------------------
// The compiled-in tables come from resources/columns (tools/columnc); widths are points at
// scale 1 and texts UTF-8.

// One column of a set's declaration.
struct _tColsColumnDecl {
  int16_t width;
  int16_t field;
  char align;
  const char* title;        // null: no title
  const char* calculation;  // calculated columns (field -128) only; null: none
};

// A column set's declaration. The end entry has id 0, no columns and table 0xFFFF.
struct _tColsDecl {
  uint16_t id;
  uint8_t flags;  // 0x40 a border around the list, 0x80 with 0x40 the hacked border
  uint8_t zero;
  int16_t count;
  int16_t stretch;  // negative for none
  const _tColsColumnDecl* columns;
  uint16_t table;  // sets of one table may exchange stored column settings
  const char* label;
};

// One column of a list's declaration.
struct _tColColumnDecl {
  int16_t width;
  char headAlign, cellAlign, footAlign;  // ' ' for a blank letter
  uint8_t flags;                         // kColumnEditable, kColumnHasFooter, kColumnTotalled
  const char* title;
  const char* footer;  // lines separated by ';'
  int16_t field;       // the detail field a line-item column shows; not copied by the loader
};

// A column list's declaration. The end entry has id 0.
struct _tColDecl {
  uint16_t id;
  int16_t count;
  int16_t headerHeight, lineHeight, footerHeight;
  uint16_t flags;  // 0x80 fills its enclosure, 0x40 border, 0x08 horizontal scroll bar, 0x04 size box
  int8_t stretch;  // -1 for none
  const _tColColumnDecl* columns;
};

// In table order (the search order), each ended by its end entry.
extern const _tColsDecl COLS_Resources[];
extern const _tColDecl COL_Resources[];

// A script-built list's declaration, copied, for the next load of its negative id; it stays
// until the next push. A declaration that could not be laid out (a negative count, columns
// missing, or for a list a stretch column not below its count) is refused and logged, and the
// id then loads empty.
bool Push_Columns_Defn(const _tColsDecl& declaration);
bool Push_Column_Defn(const _tColDecl& declaration);

// The stored override being applied by the next load, or null: a 'COLS' blob's data for
// LoadCols, a 'COL#' blob's for an edit list. Untrusted: read within its size only.
extern Handle gStuffCOLSOverride;
extern Handle gStuffCOLListOverride;
