// Pango layouts kept for drawing text into cairo. Making a pango context and layout for each
// piece of text cost as much as laying the text out, so drawers keep one and bring it up to
// date with the cairo context before each text. Main thread only.
#pragma once

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace platform {

// The layout kept in `kept` (made on first use) with the transform and font options of
// `cr`, as pango_cairo_create_layout(cr) would make it.
PangoLayout* LayoutForContext(PangoLayout*& kept, cairo_t* cr);
// The layout's font and text set, every other setting back to a new layout's.
void SetLayoutText(PangoLayout* layout, const PangoFontDescription* font, const char* text,
                   int length);
}  // namespace platform
