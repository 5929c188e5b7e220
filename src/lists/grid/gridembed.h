// A grid with its column titles in a form item's place: an embedded edit list over a
// column list, its grid the one the form makes for the item (CForm::MakeListPane). The
// record window and the Preferences' label lists use it for their grids.
#pragma once

#include <cstdint>

class CEdList;
class CForm;

// The list built over the item (its placeholder gone), the outermost pane to show and hide
// the whole; null, nothing built, when the item has no placeholder.
CEdList* EmbedEditGrid(CForm* form, int16_t item, int16_t columnList);
