// The plain likenesses of a check box and of a column header, and the toolkit's painters
// when there are some.
#include "platform/themedraw.h"

#include <cairo.h>

namespace platform {

namespace {

// Null in the check box or header hook selects the plain drawing below. Icons have no plain form,
// so DrawThemeIcon answers false while its hook is null.
CheckBoxPainter gPainter = nullptr;
IconPainter gIconPainter = nullptr;
ColumnHeaderPainter gHeaderPainter = nullptr;

void DrawPlainCheckBox(cairo_t* cr, const NRect& box, int value, bool pressed) {
  cairo_save(cr);
  double grey = pressed ? 0.75 : 1.0;
  // The half-point inset keeps the one-point outline on whole pixels and inside the box: at x 10
  // and width 16 the path runs from 10.5 to 25.5 and its stroke covers 10 to 26.
  cairo_rectangle(cr, box.x + 0.5, box.y + 0.5, box.width - 1, box.height - 1);
  cairo_set_source_rgb(cr, grey, grey, grey);
  // Keeps the rectangle as the current path, which the grey stroke below outlines.
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, box.width > 12 ? 2 : 1.5);
  // Any value but 1 or 2 leaves the box empty. In a 16-point box the tick goes from (3.52, 8) down
  // to (6.72, 11.52) and up to (12.48, 4.48).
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

// A light bevel; the sorted column tinted blue while its window is the active one,
// grey behind; pressed darker; a heading that does not react flat and pale.
void DrawPlainColumnHeader(cairo_t* cr, const NRect& box, const ColumnHeaderLook& look) {
  struct Shade {
    double top[3], bottom[3];
  };
  Shade shade{{0.99, 0.99, 0.99}, {0.91, 0.91, 0.91}};
  // Blue needs all three: the sorted column, a window in front and a heading that reacts. A
  // pressed heading can still be blue, which is why the state is tested again below.
  bool blue = look.on && !look.backdrop && look.state != ColumnHeaderState::Inactive;
  if (look.state == ColumnHeaderState::Inactive) {
    shade = look.on ? Shade{{0.90, 0.90, 0.90}, {0.88, 0.88, 0.88}} : Shade{{0.97, 0.97, 0.97}, {0.95, 0.95, 0.95}};
  } else if (look.state == ColumnHeaderState::Pressed) {
    shade = blue ? Shade{{0.66, 0.77, 0.93}, {0.58, 0.70, 0.89}} : Shade{{0.80, 0.80, 0.80}, {0.74, 0.74, 0.74}};
  } else if (blue) {
    shade = Shade{{0.86, 0.91, 0.98}, {0.74, 0.83, 0.95}};
  } else if (look.on) {
    shade = Shade{{0.91, 0.91, 0.91}, {0.84, 0.84, 0.84}};
  }
  // Leaves the first column of pixels to the cell before. A box at 100 of width 80 fills 101 to
  // 180; its neighbour starts at 179 but fills from 180, so the separator centred on 179.5
  // survives whichever is drawn first.
  double x = box.x + 1, right = box.x + box.width;
  cairo_save(cr);
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, box.y, 0, box.y + box.height);
  cairo_pattern_add_color_stop_rgb(fill, 0, shade.top[0], shade.top[1], shade.top[2]);
  cairo_pattern_add_color_stop_rgb(fill, 1, shade.bottom[0], shade.bottom[1], shade.bottom[2]);
  cairo_rectangle(cr, x, box.y, right - x, box.height);
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  // The context holds its own reference to the pattern, so this gives up only the one from its
  // creation.
  cairo_pattern_destroy(fill);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgb(cr, 0.62, 0.62, 0.62);
  cairo_move_to(cr, x, box.y + box.height - 0.5);
  cairo_line_to(cr, right, box.y + box.height - 0.5);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.72, 0.72, 0.72);
  // Stops three points short of the top and bottom edges, so the separator does not meet the
  // bottom line.
  cairo_move_to(cr, right - 0.5, box.y + 3);
  cairo_line_to(cr, right - 0.5, box.y + box.height - 3);
  cairo_stroke(cr);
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

void DrawThemeColumnHeader(cairo_t* context, const NRect& box, const ColumnHeaderLook& look) {
  if (!context || box.width <= 0 || box.height <= 0) return;
  (gHeaderPainter ? gHeaderPainter : DrawPlainColumnHeader)(context, box, look);
}

void SetColumnHeaderPainter(ColumnHeaderPainter painter) { gHeaderPainter = painter; }

}  // namespace platform
