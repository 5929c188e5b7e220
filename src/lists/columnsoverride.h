// The user's stored column settings, per list id, in the user-settings store: a list pane's
// columns ('COLS'), an edit list's widths ('COL#') and a pane's sort columns ('Sort' and
// 'Srt0'), and the copy and paste of column settings between lists of one table through
// the clipboard ('UBLO'). The panes call these; the formats are written and read byte for
// byte, and what is read (documents, the clipboard) is untrusted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lists/columns.h"

class CBlobList;
class CXDataFile;

// Sort directions; a sort column of kUnsorted shows the selection's own order.
enum : int16_t { kSortAscending = 999, kSortDescending = 1000, kUnsorted = -999 };

// ---- 'COLS' ------------------------------------------------------------------------------
// The title a column is stored and edited with: a calculated column's "title [calculation]",
// at most 255 bytes.
std::string StoredTitle(const tColumns& column);
// The blob of a set's columns: widths divided by the scale, a calculated column's title
// stored as "title [calculation]" (the title shortened, never the calculation, to fit 255
// bytes), each entry ending on an even offset.
std::vector<uint8_t> WriteColsOverride(const ColumnSet& columns, int16_t stretch, float scale);

// Writes the columns as 'COLS' id into target, else (when the id is 1 or more and changed)
// into the user-settings store, replacing an earlier one. True when written.
bool StoreColsOverride(int16_t id, const ColumnSet& columns, int16_t stretch, bool changed,
                       CBlobList* target);
// When the store holds a 'COLS' blob for the id (0 or more), loads the set from it; true
// when its columns came from the blob; one with no whole column loads the declaration.
bool ApplyColumnOverride(int16_t id, uint8_t& flags, int16_t& stretch, int16_t& count,
                         ColumnSet& columns);

// ---- 'Sort' and 'Srt0' -------------------------------------------------------------------
// Column c ascending is c + 1, descending -(c + 1); 0 is none.
int16_t EncodeSortColumn(int16_t column, int16_t direction);
struct StoredSort {
  int16_t column = 0;
  int16_t direction = 0;  // kSortAscending or kSortDescending; 0: leave the direction as it is
};
// A value naming no column of the set's count (or 0) gives column 0, direction unchanged.
StoredSort DecodeSortColumn(int16_t value, int16_t columnCount);
// Unless the list was last unsorted, stores both columns ('Srt0' 0 when there is no second:
// a negative column or no direction).
void StoreSortColumns(int16_t id, int16_t column, int16_t direction, int16_t second,
                      int16_t secondDirection);
// Reads both; false (nothing changed) when the store keeps no per-list settings. A stored
// 'Srt0' of 0 sets the second column to 0 and its direction to 0 (none).
bool GetStoredSortColumns(int16_t id, int16_t columnCount, int16_t& column, int16_t& direction,
                          int16_t& second, int16_t& secondDirection);

// ---- 'COL#' ------------------------------------------------------------------------------
// The count and each width divided by the scale.
std::vector<uint8_t> WriteColListOverride(const pb_colList& list, float scale);
// Takes stored widths into the list when the count matches and no more than 0.7 of the
// columns compared changed by over 30 %; the widths stop at the first column where exactly
// one of the stored and declared widths is 0. True when taken.
bool ApplyColListWidths(const uint8_t* bytes, size_t size, pb_colList& list, float scale);
// Stores the list's widths as 'COL#' id (0 or more); the grid calls it when its widths changed.
bool StoreColListOverride(int16_t id, const pb_colList& list);
// Applies the stored 'COL#' id unless the Option key is held; true when its widths were taken.
bool ApplyColListOverride(int16_t id, pb_colList& list, bool optionHeld);

// ---- Copy and paste ----------------------------------------------------------------------
// Puts a blob list holding the list's stored 'COLS' blob, or one written from its current
// columns, on the clipboard.
void CopyColumnSettings(int16_t id, const ColumnSet& columns, int16_t stretch);
// Takes the clipboard's first blob when it is a 'COLS' blob of a compatible set and stores
// it under the id; the caller then applies it. Otherwise alerts and changes nothing.
bool PasteColumnSettings(int16_t id);
