// Controls drawn by the desktop's theme into a pane's own drawing, as list cells show
// check boxes and list headings show column headers. Without a window toolkit a plain
// likeness is drawn; the GTK backend draws with its theme.
#pragma once

#include "platform/nativeview.h"

namespace platform {

// A check box filling the square: value 0 off, 1 on, 2 mixed; pressed while the mouse
// holds it down.
void DrawThemeCheckBox(cairo_t* context, const NRect& box, int value, bool pressed);

using CheckBoxPainter = void (*)(cairo_t* context, const NRect& box, int value, bool pressed);
// The toolkit's painter; null restores the plain likeness.
void SetCheckBoxPainter(CheckBoxPainter painter);

// The desktop icon theme's icon of that name (as "document-new") drawn into the square;
// false when there is none (no toolkit, or the theme lacks it), nothing then drawn.
bool DrawThemeIcon(cairo_t* context, const char* name, const NRect& box);
using IconPainter = bool (*)(cairo_t* context, const char* name, const NRect& box);
void SetIconPainter(IconPainter painter);

// A list's column header cell. Inactive is the dimmed look of a heading that does not
// react; on marks the column the list is sorted by; backdrop is the look of a header in a
// window that is not the active one. Neighbouring cells are given boxes that overlap by
// a point: the box's first column of pixels is left to the cell before, whose separator
// runs down its last.
enum class ColumnHeaderState : uint8_t { Inactive, Active, Pressed };
struct ColumnHeaderLook {
  ColumnHeaderState state = ColumnHeaderState::Active;
  bool on = false;
  bool backdrop = false;
};
void DrawThemeColumnHeader(cairo_t* context, const NRect& box, const ColumnHeaderLook& look);
using ColumnHeaderPainter = void (*)(cairo_t* context, const NRect& box, const ColumnHeaderLook& look);
// The toolkit's painter; null restores the plain likeness.
void SetColumnHeaderPainter(ColumnHeaderPainter painter);

}  // namespace platform
