// A grid in a form item's place: the item's placeholder gives way to a bordered scroll
// pane holding the grid, with the columns of a column list. The record window and the
// Preferences' label lists use it for their grids.
#pragma once

#include <cstdint>

class CEditList;
class CForm;
class CPane;

// Sets up the grid (new, not yet initialised) over the item with rows rows and makes it
// the item's pane; the outermost pane made (to show and hide the whole), or null when the
// item has no placeholder, the grid then disposed.
CPane* EmbedEditGrid(CForm* form, int16_t item, int16_t columnList, CEditList* grid, int32_t rows);
