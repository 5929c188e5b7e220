// The plain likeness of a check box, and the toolkit's painter when there is one.
#include "platform/themedraw.h"

#include <cairo.h>

namespace platform {

namespace {

CheckBoxPainter gPainter = nullptr;
IconPainter gIconPainter = nullptr;

void DrawPlainCheckBox(cairo_t* cr, const NRect& box, int value, bool pressed) {
  cairo_save(cr);
  double grey = pressed ? 0.75 : 1.0;
  cairo_rectangle(cr, box.x + 0.5, box.y + 0.5, box.width - 1, box.height - 1);
  cairo_set_source_rgb(cr, grey, grey, grey);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, box.width > 12 ? 2 : 1.5);
  if (value == 1) {
    cairo_move_to(cr, box.x + box.width * 0.22, box.y + box.height * 0.5);
    cairo_line_to(cr, box.x + box.width * 0.42, box.y + box.height * 0.72);
    cairo_line_to(cr, box.x + box.width * 0.78, box.y + box.height * 0.28);
    cairo_stroke(cr);
  } else if (value == 2) {
    cairo_move_to(cr, box.x + box.width * 0.25, box.y + box.height / 2);
    cairo_line_to(cr, box.x + box.width * 0.75, box.y + box.height / 2);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace

void DrawThemeCheckBox(cairo_t* context, const NRect& box, int value, bool pressed) {
  if (!context || box.width <= 0 || box.height <= 0) return;
  (gPainter ? gPainter : DrawPlainCheckBox)(context, box, value, pressed);
}

void SetCheckBoxPainter(CheckBoxPainter painter) { gPainter = painter; }

bool DrawThemeIcon(cairo_t* context, const char* name, const NRect& box) {
  if (!context || !name || box.width <= 0 || box.height <= 0 || !gIconPainter) return false;
  return gIconPainter(context, name, box);
}

void SetIconPainter(IconPainter painter) { gIconPainter = painter; }

}  // namespace platform
