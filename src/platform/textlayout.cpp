#include "platform/textlayout.h"

#include <pango/pangocairo.h>

namespace platform {

PangoLayout* LayoutForContext(PangoLayout*& kept, cairo_t* cr) {
  if (!kept)
    kept = pango_cairo_create_layout(cr);
  else
    pango_cairo_update_layout(cr, kept);
  return kept;
}

void SetLayoutText(PangoLayout* layout, const PangoFontDescription* font, const char* text,
                   int length) {
  // Setters that change nothing leave the layout as laid out; the text always lays it out anew.
  pango_layout_set_width(layout, -1);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
  pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
  pango_layout_set_single_paragraph_mode(layout, FALSE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text, length);
}

}  // namespace platform
