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
// left as it was when an override supplies the columns.
void LoadCols(int16_t id, uint8_t& flags, int16_t& stretch, int16_t& count, ColumnSet& columns);
// Sets whose declarations show the same table may exchange stored column settings.
bool CompatibleCOLSID(int16_t a, int16_t b);
void DisposeCols(ColumnSet& columns);
void CopyCols(ColumnSet& columns);

void LoadColList(int16_t id, pb_colList& list);
void DisposeColList(pb_colList& list);
