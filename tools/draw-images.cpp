// Draws the application's authored images with cairo and writes them as PNG into the
// folder given (resources/images): the application icon, the name badge that the
// document's name is written on over the icon, the nimbrel proxy icon, the coach tip's
// mark, the swatches of colour popups, the period icons of period popups (this year,
// last year, older, and each as the year's last period) and the sort box's arrows
// (ICON162 ascending, ICON163 descending), the tab strip's tabs and background, the menu
// tools' arrows (popupArrow, SICN10167), the filter pop-up's icon (ICON9210) and the
// report kinds' icons (ICON320 to ICON325, ICON327), and the toolbar's tools (ICON205,
// ICON5000 to ICON8000, ICON10102) with the search field's clear button (ICON9208) and
// magnifier (ICON9209), and the side buttons of grid cells: the eight coloured arrows
// ("1135-white-arrow-small" to "1835-brown-arrow-small", ICON1135 the white one at icon
// size, and ICON1235 to ICON1835 the others, the transaction window's name icon in the
// name's colour) and the split-line icon ("split-icon"); the transaction window's attachment
// icon ("attachment", "hasattachment"); the transaction types' pictures (ICON10103
// to ICON10109, ICON10999) and the marks of transaction list cells (SICN145 flagged,
// SICN149 printed, SICN168 recurring, SICN173 e-mailed, ICON402 no bank account, which the
// reminder windows also show for system messages beside ICON401 for the user's own and ICON403
// for contacts to call), and the entry
// window's post and print toggles in their three states (ICON9640 to ICON9642, ICON9650 to
// ICON9652), the set-up assistant's step marks (ICON997 to ICON999), the accounts list's
// sidebar views (ICON12581 to ICON12590), and the bank reconciliation's tick marks (ICON146
// debit, ICON160 credit, ICON147 pressed) and mode icons (ICON9671 tick mode, ICON9672 edit
// mode). Given a second folder
// (resources/theme), it also draws the marks of checked, mixed and chosen check boxes and
// radio buttons that the toolkit's theme shows, as recolourable PNGs: black is replaced by
// the text colour, and alpha is the shape. Run it after changing a drawing and commit the
// PNGs; the build compiles them in.
//   c++ -O1 tools/draw-images.cpp $(pkg-config --cflags --libs cairo) -o /tmp/draw-images
//   /tmp/draw-images resources/images resources/theme
#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// A ledger page with ruled lines and a quill across it.
void DrawApplicationIcon(cairo_t* cr) {
  RoundedRect(cr, 8, 8, 112, 112, 18);
  cairo_set_source_rgb(cr, 0.16, 0.36, 0.58);
  cairo_fill(cr);
  RoundedRect(cr, 24, 18, 80, 92, 6);
  cairo_set_source_rgb(cr, 0.98, 0.97, 0.92);
  cairo_fill(cr);
  cairo_set_line_width(cr, 2);
  cairo_set_source_rgb(cr, 0.55, 0.68, 0.82);
  for (int y = 36; y <= 96; y += 12) {
    cairo_move_to(cr, 30, y + 0.5);
    cairo_line_to(cr, 98, y + 0.5);
  }
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.80, 0.30, 0.25);
  cairo_move_to(cr, 44.5, 22);
  cairo_line_to(cr, 44.5, 106);
  cairo_stroke(cr);
  // The quill: a vane and its shaft.
  cairo_move_to(cr, 100, 14);
  cairo_curve_to(cr, 82, 30, 66, 58, 58, 86);
  cairo_curve_to(cr, 76, 66, 94, 40, 100, 14);
  cairo_set_source_rgb(cr, 0.95, 0.78, 0.30);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.45, 0.32, 0.10);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_move_to(cr, 99, 16);
  cairo_line_to(cr, 52, 98);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
}

// A label across the top 50 pixels; the icon shows it in its lower part.
void DrawNameBadge(cairo_t* cr) {
  RoundedRect(cr, 3, 6, 122, 38, 10);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.96);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.16, 0.36, 0.58);
  cairo_set_line_width(cr, 2.5);
  cairo_stroke(cr);
}

// A small cloud for documents kept by the nimbrel service.
void DrawNimbrelIcon(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0.20, 0.50, 0.80);
  cairo_arc(cr, 5.5, 10, 3.5, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_arc(cr, 9, 7.5, 4.5, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_arc(cr, 12, 10.5, 3, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_rectangle(cr, 5.5, 10, 6.5, 3.5);
  cairo_fill(cr);
}

// The coach tip's mark: a white "i" on a blue disc.
void DrawCoachTipIcon(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0.20, 0.47, 0.78);
  cairo_arc(cr, 8, 8, 7.5, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_arc(cr, 8, 4.4, 1.3, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_rectangle(cr, 6.9, 6.6, 2.2, 5.8);
  cairo_fill(cr);
}

// A rounded swatch of the colour with a darker edge.
void DrawColourSwatch(cairo_t* cr, double r, double g, double b) {
  RoundedRect(cr, 2.5, 2.5, 11, 11, 3);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, r * 0.6, g * 0.6, b * 0.6);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// A calendar leaf in the year's colour; the year's last period has a bar across its foot.
void DrawPeriodIcon(cairo_t* cr, double r, double g, double b, bool yearEnd) {
  cairo_rectangle(cr, 2.5, 3.5, 11, 10);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, r * 0.7, g * 0.7, b * 0.7);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_rectangle(cr, 2, 3, 12, 3);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
  for (int y = 8; y <= 10; y += 2)
    for (int x = 4; x <= 10; x += 3) cairo_rectangle(cr, x, y, 2, 1);
  cairo_fill(cr);
  if (yearEnd) {
    cairo_rectangle(cr, 2, 12, 12, 2);
    cairo_set_source_rgb(cr, 0.80, 0.20, 0.15);
    cairo_fill(cr);
  }
}

// A small solid triangle in the middle of the square, its point up for ascending order.
void DrawSortArrow(cairo_t* cr, bool up) {
  double tip = up ? 5.5 : 10.5, base = up ? 10.5 : 5.5;
  cairo_move_to(cr, 8, tip);
  cairo_line_to(cr, 12, base);
  cairo_line_to(cr, 4, base);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.30, 0.30, 0.30);
  cairo_fill(cr);
}

// The toolkit's marks, 14 pixels square, in black on transparency.
void DrawCheckMark(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 2.2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 2.5, 7.5);
  cairo_line_to(cr, 5.5, 10.5);
  cairo_line_to(cr, 11.5, 3.5);
  cairo_stroke(cr);
}

void DrawDashMark(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, 3, 6, 8, 2);
  cairo_fill(cr);
}

void DrawBulletMark(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_arc(cr, 7, 7, 3, 0, 2 * M_PI);
  cairo_fill(cr);
}

// Tab strip images are 254 by 28: the tab's shape starts 128 points in, is 126 wide and
// leans out at its sides; the front tabs stay open at the bottom.
constexpr double kTabInset = 128, kTabWidth = 126, kTabHeight = 28;

void TabPath(cairo_t* cr, bool closed) {
  const double l = kTabInset + 0.5, r = kTabInset + kTabWidth - 0.5, b = kTabHeight - (closed ? 1.5 : 0);
  cairo_move_to(cr, l, b);
  cairo_curve_to(cr, l + 6, b, l + 7, 3.5, l + 14, 3.5);
  cairo_line_to(cr, r - 14, 3.5);
  cairo_curve_to(cr, r - 7, 3.5, r - 6, b, r, b);
  if (closed) cairo_close_path(cr);
}

void DrawTab(cairo_t* cr, double top, double bottom, double edge, bool closed) {
  TabPath(cr, closed);
  cairo_pattern_t* face = cairo_pattern_create_linear(0, 3, 0, kTabHeight);
  cairo_pattern_add_color_stop_rgb(face, 0, top, top, top);
  cairo_pattern_add_color_stop_rgb(face, 1, bottom, bottom, bottom);
  cairo_set_source(cr, face);
  cairo_fill(cr);
  cairo_pattern_destroy(face);
  TabPath(cr, closed);
  cairo_set_source_rgb(cr, edge, edge, edge);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// The strip's background while the window is active: a soft band darkening downwards.
void DrawTabShadow(cairo_t* cr) {
  cairo_pattern_t* band = cairo_pattern_create_linear(0, 0, 0, kTabHeight);
  cairo_pattern_add_color_stop_rgb(band, 0, 0.90, 0.90, 0.91);
  cairo_pattern_add_color_stop_rgb(band, 1, 0.80, 0.80, 0.82);
  cairo_set_source(cr, band);
  cairo_paint(cr);
  cairo_pattern_destroy(band);
}

// A small triangle pointing down, filling the image's width.
void DrawDownTriangle(cairo_t* cr, double width, double height, double grey) {
  cairo_move_to(cr, 0.5, 0.5);
  cairo_line_to(cr, width - 0.5, 0.5);
  cairo_line_to(cr, width / 2, height - 0.5);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, grey, grey, grey);
  cairo_fill(cr);
}

// The filter pop-up's icon: a magnifier with a small triangle beside it, 38 by 26.
void DrawFilterIcon(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0.30, 0.30, 0.34);
  cairo_set_line_width(cr, 3);
  cairo_arc(cr, 13, 11, 7, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 4);
  cairo_move_to(cr, 18, 16);
  cairo_line_to(cr, 24, 23);
  cairo_stroke(cr);
  cairo_move_to(cr, 27, 9);
  cairo_line_to(cr, 37, 9);
  cairo_line_to(cr, 32, 16);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// A report document's icon, 32 by 32: a folded page in the kind's colour with its glyph.
void DrawReportKindIcon(cairo_t* cr, double r, double g, double b, int glyph) {
  cairo_move_to(cr, 6.5, 2.5);
  cairo_line_to(cr, 20.5, 2.5);
  cairo_line_to(cr, 26.5, 8.5);
  cairo_line_to(cr, 26.5, 29.5);
  cairo_line_to(cr, 6.5, 29.5);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.99, 0.99, 0.97);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, r * 0.7, g * 0.7, b * 0.7);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_move_to(cr, 20.5, 2.5);
  cairo_line_to(cr, 20.5, 8.5);
  cairo_line_to(cr, 26.5, 8.5);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, r, g, b);
  switch (glyph) {
    case 0:  // lines of a report
      for (int y = 12; y <= 24; y += 4) cairo_rectangle(cr, 9, y, y == 12 ? 9 : 14, 2);
      break;
    case 1:  // bars of a chart
      cairo_rectangle(cr, 9, 18, 3, 8);
      cairo_rectangle(cr, 14, 13, 3, 13);
      cairo_rectangle(cr, 19, 16, 3, 10);
      break;
    case 2:  // boxes of a form
      cairo_rectangle(cr, 9, 11, 15, 5);
      cairo_rectangle(cr, 9, 19, 15, 5);
      break;
    case 3:  // a label
      cairo_arc(cr, 16.5, 18.5, 5, 0, 2 * M_PI);
      break;
    case 4:  // links of a chain
      cairo_set_line_width(cr, 2);
      cairo_arc(cr, 13, 18, 3.5, 0, 2 * M_PI);
      cairo_stroke(cr);
      cairo_arc(cr, 20, 18, 3.5, 0, 2 * M_PI);
      cairo_stroke(cr);
      return;
    case 5:  // a grid
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) cairo_rectangle(cr, 9 + i * 5, 12 + j * 5, 4, 4);
      break;
    default:  // a help page: a question mark
      cairo_set_line_width(cr, 2.5);
      cairo_arc(cr, 16.5, 15, 4, M_PI, 2.3 * M_PI);
      cairo_stroke(cr);
      cairo_rectangle(cr, 15.5, 23, 2.5, 2.5);
      break;
  }
  cairo_fill(cr);
}

// Tree rows: a folder, closed or open, and a report document with a band of its kind's
// colour.
void DrawFolder(cairo_t* cr, bool open) {
  cairo_set_line_width(cr, 1);
  RoundedRect(cr, 1.5, 3.5, 6, 3, 1);
  cairo_set_source_rgb(cr, 0.36, 0.62, 0.90);
  cairo_fill(cr);
  RoundedRect(cr, 1.5, 4.5, 13, 9.5, 1.2);
  cairo_set_source_rgb(cr, 0.45, 0.70, 0.95);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.22, 0.45, 0.72);
  cairo_stroke(cr);
  if (open) {
    cairo_move_to(cr, 3.5, 7.5);
    cairo_line_to(cr, 15.5, 7.5);
    cairo_line_to(cr, 13.5, 14);
    cairo_line_to(cr, 1.5, 14);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.68, 0.84, 0.99);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.22, 0.45, 0.72);
    cairo_stroke(cr);
  }
}

void DrawReportDocument(cairo_t* cr, double r, double g, double b) {
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, 3.5, 1.5);
  cairo_line_to(cr, 10, 1.5);
  cairo_line_to(cr, 13.5, 5);
  cairo_line_to(cr, 13.5, 14.5);
  cairo_line_to(cr, 3.5, 14.5);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
  cairo_stroke(cr);
  cairo_rectangle(cr, 4, 11, 9, 3);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
  for (double y = 5.5; y < 10; y += 2) {
    cairo_move_to(cr, 5, y);
    cairo_line_to(cr, 12, y);
  }
  cairo_stroke(cr);
}

// ---- the toolbar's tools: 32 by 32, a page or an object with a coloured mark ----

void Colour(cairo_t* cr, double r, double g, double b, double a = 1) { cairo_set_source_rgba(cr, r, g, b, a); }

// A page with a folded corner and ruled lines, at (x, y) of the size.
void Page(cairo_t* cr, double x, double y, double w, double h) {
  cairo_new_path(cr);
  cairo_move_to(cr, x + 0.5, y + 0.5);
  cairo_line_to(cr, x + w - 6.5, y + 0.5);
  cairo_line_to(cr, x + w - 0.5, y + 6.5);
  cairo_line_to(cr, x + w - 0.5, y + h - 0.5);
  cairo_line_to(cr, x + 0.5, y + h - 0.5);
  cairo_close_path(cr);
  Colour(cr, 0.99, 0.99, 0.97);
  cairo_fill_preserve(cr);
  Colour(cr, 0.42, 0.45, 0.50);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_move_to(cr, x + w - 6.5, y + 0.5);
  cairo_line_to(cr, x + w - 6.5, y + 6.5);
  cairo_line_to(cr, x + w - 0.5, y + 6.5);
  cairo_stroke(cr);
  Colour(cr, 0.70, 0.76, 0.84);
  for (double line = y + 10.5; line < y + h - 3; line += 4) {
    cairo_move_to(cr, x + 4, line);
    cairo_line_to(cr, x + w - 4, line);
  }
  cairo_stroke(cr);
}

// A round badge with a glyph in white, centred at (cx, cy).
void Badge(cairo_t* cr, double cx, double cy, double radius, double r, double g, double b, const char* glyph) {
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
  Colour(cr, r, g, b);
  cairo_fill(cr);
  if (!glyph || !*glyph) return;
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, radius * 1.6);
  cairo_text_extents_t e;
  cairo_text_extents(cr, glyph, &e);
  cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
  Colour(cr, 1, 1, 1);
  cairo_show_text(cr, glyph);
}

// A glyph in the colour, centred in the box.
void Glyph(cairo_t* cr, const char* text, double cx, double cy, double size, double r, double g, double b,
           bool bold = true) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
  Colour(cr, r, g, b);
  cairo_show_text(cr, text);
}

void Magnifier(cairo_t* cr, double cx, double cy, double radius, double width) {
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
  Colour(cr, 0.85, 0.92, 0.98, 0.9);
  cairo_fill_preserve(cr);
  Colour(cr, 0.25, 0.30, 0.38);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, width * 1.5);
  cairo_move_to(cr, cx + radius * 0.75, cy + radius * 0.75);
  cairo_line_to(cr, cx + radius * 1.7, cy + radius * 1.7);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// An arrow from (x1, y1) to (x2, y2) with its head.
void Arrow(cairo_t* cr, double x1, double y1, double x2, double y2, double r, double g, double b, double width = 3) {
  const double angle = std::atan2(y2 - y1, x2 - x1), head = width * 2.2;
  Colour(cr, r, g, b);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2 - std::cos(angle) * head * 0.8, y2 - std::sin(angle) * head * 0.8);
  cairo_stroke(cr);
  cairo_move_to(cr, x2, y2);
  cairo_line_to(cr, x2 - std::cos(angle - 0.5) * head * 1.4, y2 - std::sin(angle - 0.5) * head * 1.4);
  cairo_line_to(cr, x2 - std::cos(angle + 0.5) * head * 1.4, y2 - std::sin(angle + 0.5) * head * 1.4);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// A grid of cells, the ledger of grids and analyses.
void Grid(cairo_t* cr, double x, double y, double w, double h) {
  cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
  Colour(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  Colour(cr, 0.45, 0.50, 0.58);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  for (double c = x + w / 3; c < x + w - 1; c += w / 3) {
    cairo_move_to(cr, std::floor(c) + 0.5, y);
    cairo_line_to(cr, std::floor(c) + 0.5, y + h);
  }
  for (double r = y + h / 4; r < y + h - 1; r += h / 4) {
    cairo_move_to(cr, x, std::floor(r) + 0.5);
    cairo_line_to(cr, x + w, std::floor(r) + 0.5);
  }
  cairo_stroke(cr);
}

void Pencil(cairo_t* cr, double x, double y) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, -M_PI / 4);
  cairo_rectangle(cr, 0, -2.5, 14, 5);
  Colour(cr, 0.96, 0.70, 0.15);
  cairo_fill_preserve(cr);
  Colour(cr, 0.45, 0.30, 0.05);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_move_to(cr, 0, -2.5);
  cairo_line_to(cr, -5, 0);
  cairo_line_to(cr, 0, 2.5);
  cairo_close_path(cr);
  Colour(cr, 0.95, 0.85, 0.65);
  cairo_fill_preserve(cr);
  Colour(cr, 0.45, 0.30, 0.05);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Eye(cairo_t* cr, double cx, double cy, double w) {
  cairo_new_path(cr);
  cairo_move_to(cr, cx - w / 2, cy);
  cairo_curve_to(cr, cx - w / 4, cy - w / 3, cx + w / 4, cy - w / 3, cx + w / 2, cy);
  cairo_curve_to(cr, cx + w / 4, cy + w / 3, cx - w / 4, cy + w / 3, cx - w / 2, cy);
  Colour(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  Colour(cr, 0.25, 0.30, 0.38);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_arc(cr, cx, cy, w / 6, 0, 2 * M_PI);
  Colour(cr, 0.20, 0.45, 0.75);
  cairo_fill(cr);
  cairo_arc(cr, cx, cy, w / 14, 0, 2 * M_PI);
  Colour(cr, 0.05, 0.05, 0.10);
  cairo_fill(cr);
}

void Printer(cairo_t* cr) {
  Page(cr, 9, 3, 14, 12);
  RoundedRect(cr, 3.5, 12.5, 25, 11, 2);
  Colour(cr, 0.55, 0.58, 0.64);
  cairo_fill_preserve(cr);
  Colour(cr, 0.30, 0.32, 0.38);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_rectangle(cr, 8.5, 19.5, 15, 9);
  Colour(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  Colour(cr, 0.30, 0.32, 0.38);
  cairo_stroke(cr);
  cairo_arc(cr, 25, 16, 1.2, 0, 2 * M_PI);
  Colour(cr, 0.30, 0.80, 0.35);
  cairo_fill(cr);
}

void Envelope(cairo_t* cr) {
  cairo_rectangle(cr, 3.5, 8.5, 25, 17);
  Colour(cr, 0.99, 0.97, 0.90);
  cairo_fill_preserve(cr);
  Colour(cr, 0.45, 0.40, 0.30);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_move_to(cr, 3.5, 8.5);
  cairo_line_to(cr, 16, 18);
  cairo_line_to(cr, 28.5, 8.5);
  cairo_stroke(cr);
}

void Clock(cairo_t* cr, double cx, double cy, double radius) {
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
  Colour(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  Colour(cr, 0.30, 0.32, 0.38);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, cx, cy);
  cairo_line_to(cr, cx, cy - radius * 0.65);
  cairo_move_to(cr, cx, cy);
  cairo_line_to(cr, cx + radius * 0.5, cy + radius * 0.2);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void CircleArrow(cairo_t* cr, double cx, double cy, double radius, double r, double g, double b) {
  Colour(cr, r, g, b);
  cairo_set_line_width(cr, 3);
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, radius, -M_PI * 0.35, M_PI * 1.35);
  cairo_stroke(cr);
  const double ax = cx + radius * std::cos(-M_PI * 0.35), ay = cy + radius * std::sin(-M_PI * 0.35);
  cairo_move_to(cr, ax + 5, ay + 1);
  cairo_line_to(cr, ax - 3, ay - 5);
  cairo_line_to(cr, ax - 3, ay + 5);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void Gear(cairo_t* cr, double cx, double cy, double radius) {
  cairo_new_path(cr);
  for (int tooth = 0; tooth < 8; ++tooth) {
    const double a = tooth * M_PI / 4;
    cairo_arc(cr, cx, cy, radius, a - 0.22, a + 0.22);
    cairo_arc(cr, cx, cy, radius * 0.72, a + 0.40, a + M_PI / 4 - 0.40);
  }
  cairo_close_path(cr);
  Colour(cr, 0.50, 0.54, 0.60);
  cairo_fill(cr);
  cairo_arc(cr, cx, cy, radius * 0.32, 0, 2 * M_PI);
  Colour(cr, 1, 1, 1);
  cairo_fill(cr);
}

// Every tool's icon by its id.
void DrawToolIcon(cairo_t* cr, int id) {
  const double kBlue[3] = {0.20, 0.45, 0.80}, kGreen[3] = {0.20, 0.62, 0.28}, kRed[3] = {0.82, 0.20, 0.18},
               kOrange[3] = {0.92, 0.55, 0.10};
  switch (id) {
    case 5000:  // New
      Page(cr, 5, 3, 19, 25);
      Badge(cr, 23, 22, 7, kGreen[0], kGreen[1], kGreen[2], "+");
      break;
    case 5001:  // Modify
      Page(cr, 4, 3, 19, 25);
      Pencil(cr, 14, 24);
      break;
    case 5002:  // Delete
      RoundedRect(cr, 8.5, 9.5, 15, 19, 2);
      Colour(cr, 0.90, 0.90, 0.92);
      cairo_fill_preserve(cr);
      Colour(cr, 0.40, 0.42, 0.48);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
      for (double x = 12.5; x < 21; x += 3.5) {
        cairo_move_to(cr, x, 12.5);
        cairo_line_to(cr, x, 26);
      }
      cairo_stroke(cr);
      cairo_rectangle(cr, 6.5, 6.5, 19, 3);
      Colour(cr, kRed[0], kRed[1], kRed[2]);
      cairo_fill(cr);
      cairo_rectangle(cr, 13.5, 3.5, 5, 3);
      cairo_fill(cr);
      break;
    case 5003:  // Find
      Magnifier(cr, 13, 13, 8, 2.5);
      break;
    case 5004:  // Export
      Page(cr, 4, 3, 18, 25);
      Arrow(cr, 12, 17, 29, 17, kBlue[0], kBlue[1], kBlue[2]);
      break;
    case 5005:  // Print, List, Details
      Printer(cr);
      break;
    case 5006:  // Enquiry, Sales, Purchases
      Colour(cr, 0.40, 0.42, 0.48);
      cairo_set_line_width(cr, 1);
      cairo_move_to(cr, 4.5, 3);
      cairo_line_to(cr, 4.5, 28.5);
      cairo_line_to(cr, 29, 28.5);
      cairo_stroke(cr);
      Colour(cr, kBlue[0], kBlue[1], kBlue[2]);
      cairo_rectangle(cr, 8, 16, 5, 12);
      cairo_rectangle(cr, 15, 8, 5, 20);
      cairo_fill(cr);
      Colour(cr, kOrange[0], kOrange[1], kOrange[2]);
      cairo_rectangle(cr, 22, 12, 5, 16);
      cairo_fill(cr);
      break;
    case 5007:  // Build
      Gear(cr, 16, 16, 12);
      break;
    case 5011:  // Related
      RoundedRect(cr, 3.5, 5.5, 12, 10, 2);
      RoundedRect(cr, 16.5, 16.5, 12, 10, 2);
      Colour(cr, 0.85, 0.91, 0.98);
      cairo_fill_preserve(cr);
      Colour(cr, kBlue[0], kBlue[1], kBlue[2]);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      cairo_move_to(cr, 15.5, 10.5);
      cairo_curve_to(cr, 22, 10.5, 22.5, 12, 22.5, 16.5);
      cairo_stroke(cr);
      break;
    case 5012:  // Post
      Page(cr, 4, 3, 19, 25);
      Badge(cr, 22, 22, 8, kGreen[0], kGreen[1], kGreen[2], "✓");
      break;
    case 5013:  // Fill Down
      Grid(cr, 3, 3, 20, 26);
      Arrow(cr, 26, 6, 26, 29, kBlue[0], kBlue[1], kBlue[2]);
      break;
    case 5014:  // Fill Right
      Grid(cr, 3, 3, 26, 20);
      Arrow(cr, 5, 26, 30, 26, kBlue[0], kBlue[1], kBlue[2]);
      break;
    case 5015:  // Distribute
      Grid(cr, 3, 3, 26, 18);
      Arrow(cr, 16, 25, 4, 25, kBlue[0], kBlue[1], kBlue[2], 2);
      Arrow(cr, 16, 25, 28, 25, kBlue[0], kBlue[1], kBlue[2], 2);
      break;
    case 5016:  // Sum
      Glyph(cr, "Σ", 16, 16, 26, 0.25, 0.30, 0.40);
      break;
    case 5017:  // Cancel
      cairo_new_path(cr);
      cairo_arc(cr, 16, 16, 11, 0, 2 * M_PI);
      Colour(cr, kRed[0], kRed[1], kRed[2]);
      cairo_set_line_width(cr, 4);
      cairo_stroke(cr);
      cairo_move_to(cr, 8.5, 23.5);
      cairo_line_to(cr, 23.5, 8.5);
      cairo_stroke(cr);
      break;
    case 5018:  // Adjust, Revalue, Reverse, Dispose, Depreciate
      Page(cr, 4, 3, 19, 25);
      Badge(cr, 22, 22, 8, kOrange[0], kOrange[1], kOrange[2], "±");
      break;
    case 5020:  // Duplicate
      Page(cr, 3, 2, 17, 22);
      Page(cr, 11, 8, 17, 22);
      break;
    case 5021:  // View
      Eye(cr, 16, 16, 26);
      break;
    case 5022:  // Append
      Grid(cr, 3, 3, 18, 26);
      Badge(cr, 24, 22, 7, kGreen[0], kGreen[1], kGreen[2], "+");
      break;
    case 5024:  // Options, Settings
      Colour(cr, 0.40, 0.42, 0.48);
      cairo_set_line_width(cr, 2);
      for (int row = 0; row < 3; ++row) {
        cairo_move_to(cr, 4, 8 + row * 8);
        cairo_line_to(cr, 28, 8 + row * 8);
      }
      cairo_stroke(cr);
      for (int row = 0; row < 3; ++row) {
        const double x = row == 1 ? 20 : row == 0 ? 10 : 15;
        RoundedRect(cr, x - 3, 4 + row * 8, 6, 8, 1.5);
        Colour(cr, kBlue[0], kBlue[1], kBlue[2]);
        cairo_fill(cr);
      }
      break;
    case 5025:  // Layout, Margins
      Page(cr, 5, 3, 22, 26);
      cairo_rectangle(cr, 9.5, 9.5, 13, 15);
      Colour(cr, kBlue[0], kBlue[1], kBlue[2]);
      cairo_set_line_width(cr, 1);
      cairo_set_dash(cr, std::array<double, 1>{2}.data(), 1, 0);
      cairo_stroke(cr);
      cairo_set_dash(cr, nullptr, 0, 0);
      break;
    case 5027:  // Set Help
      Badge(cr, 16, 16, 12, 0.35, 0.55, 0.85, "?");
      break;
    case 5032:  // Reorder
      RoundedRect(cr, 3.5, 12.5, 16, 15, 1.5);
      Colour(cr, 0.85, 0.70, 0.45);
      cairo_fill_preserve(cr);
      Colour(cr, 0.50, 0.35, 0.15);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      CircleArrow(cr, 22, 10, 6, kGreen[0], kGreen[1], kGreen[2]);
      break;
    case 5033:  // Age
      Clock(cr, 16, 16, 12);
      break;
    case 5034:  // Page Setup
      Page(cr, 8, 3, 20, 26);
      Colour(cr, 0.75, 0.60, 0.30);
      cairo_rectangle(cr, 2, 22, 18, 6);
      cairo_fill(cr);
      Colour(cr, 0.30, 0.22, 0.10);
      cairo_set_line_width(cr, 1);
      for (double x = 4.5; x < 20; x += 3) {
        cairo_move_to(cr, x, 22);
        cairo_line_to(cr, x, 25);
      }
      cairo_stroke(cr);
      break;
    case 5035:  // Type Style
      Glyph(cr, "A", 12, 15, 22, 0.20, 0.25, 0.35);
      Glyph(cr, "a", 24, 20, 14, kBlue[0], kBlue[1], kBlue[2], false);
      break;
    case 5038:  // Apply Rule
      Page(cr, 4, 3, 19, 25);
      Arrow(cr, 14, 20, 29, 20, kGreen[0], kGreen[1], kGreen[2]);
      break;
    case 5048:  // Edit Rules
      Grid(cr, 3, 3, 20, 24);
      Pencil(cr, 17, 26);
      break;
    case 5050:  // the gap between groups of tools
      Colour(cr, 0.78, 0.78, 0.80);
      cairo_rectangle(cr, 15, 2, 1, 28);
      cairo_fill(cr);
      break;
    case 5051:  // Fields
      Page(cr, 4, 3, 24, 26);
      Colour(cr, 0.80, 0.86, 0.95);
      for (int row = 0; row < 4; ++row) cairo_rectangle(cr, 14, 8 + row * 5, 11, 3);
      cairo_fill(cr);
      break;
    case 5052:  // Find All
      Page(cr, 3, 2, 17, 22);
      Magnifier(cr, 19, 18, 6.5, 2.2);
      break;
    case 5060:  // Info
      Badge(cr, 16, 16, 12, kBlue[0], kBlue[1], kBlue[2], "i");
      break;
    case 5080:  // Show
      Grid(cr, 3, 3, 26, 26);
      Eye(cr, 16, 17, 22);
      break;
    case 6000:  // Fit
      Page(cr, 7, 4, 18, 24);
      Arrow(cr, 12, 12, 3, 3, kBlue[0], kBlue[1], kBlue[2], 2);
      Arrow(cr, 20, 20, 29, 29, kBlue[0], kBlue[1], kBlue[2], 2);
      break;
    case 6001:  // Zoom Out
      Magnifier(cr, 13, 13, 9, 2.5);
      Glyph(cr, "−", 13, 13, 14, 0.25, 0.30, 0.38);
      break;
    case 6002:  // Zoom In
      Magnifier(cr, 13, 13, 9, 2.5);
      Glyph(cr, "+", 13, 13, 14, 0.25, 0.30, 0.38);
      break;
    case 6003:  // Own Window
      RoundedRect(cr, 3.5, 5.5, 25, 21, 2);
      Colour(cr, 1, 1, 1);
      cairo_fill_preserve(cr);
      Colour(cr, 0.35, 0.38, 0.45);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      cairo_rectangle(cr, 4, 6, 24, 5);
      Colour(cr, kBlue[0], kBlue[1], kBlue[2]);
      cairo_fill(cr);
      break;
    case 6004:  // Refresh
      CircleArrow(cr, 16, 16, 10, kGreen[0], kGreen[1], kGreen[2]);
      break;
    case 6005:  // PDF
      Page(cr, 5, 2, 22, 28);
      cairo_rectangle(cr, 3, 16, 21, 10);
      Colour(cr, kRed[0], kRed[1], kRed[2]);
      cairo_fill(cr);
      Glyph(cr, "PDF", 13.5, 21, 8, 1, 1, 1);
      break;
    case 6006:  // Email
      Envelope(cr);
      break;
    case 7000:  // Copy
      RoundedRect(cr, 6.5, 5.5, 19, 24, 2);
      Colour(cr, 0.80, 0.62, 0.38);
      cairo_fill(cr);
      Page(cr, 9, 9, 14, 18);
      cairo_rectangle(cr, 11.5, 3.5, 9, 5);
      Colour(cr, 0.55, 0.58, 0.64);
      cairo_fill(cr);
      break;
    case 8000:  // Add Note
      cairo_rectangle(cr, 5, 5, 22, 22);
      Colour(cr, 1.0, 0.90, 0.35);
      cairo_fill(cr);
      Colour(cr, 0.75, 0.62, 0.15);
      cairo_set_line_width(cr, 1);
      for (double y = 11.5; y < 25; y += 4) {
        cairo_move_to(cr, 9, y);
        cairo_line_to(cr, 23, y);
      }
      cairo_stroke(cr);
      Badge(cr, 24, 24, 6, kGreen[0], kGreen[1], kGreen[2], "+");
      break;
    case 10102:  // the transaction types of a new transaction
      Page(cr, 5, 2, 21, 28);
      Glyph(cr, "$", 15.5, 17, 15, kGreen[0], kGreen[1], kGreen[2]);
      break;
    case 205:  // Process, Ship
      RoundedRect(cr, 2.5, 10.5, 17, 13, 1.5);
      Colour(cr, 0.85, 0.70, 0.45);
      cairo_fill_preserve(cr);
      Colour(cr, 0.50, 0.35, 0.15);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      Arrow(cr, 14, 17, 30, 17, kGreen[0], kGreen[1], kGreen[2], 3.5);
      break;
    default:
      break;
  }
}

// A transaction type's picture: a page with the type's mark in its colour.
void DrawTypePicture(cairo_t* cr, const char* mark, double r, double g, double b) {
  Page(cr, 5, 2, 21, 28);
  Glyph(cr, mark, 15.5, 17, std::strlen(mark) > 1 ? 11 : 15, r, g, b);
}

// The small status marks of list cells, 12 points high or less.
// A red pennant on a pole: the transaction carries a flag.
void DrawFlagMark(cairo_t* cr) {
  Colour(cr, 0.35, 0.35, 0.40);
  cairo_set_line_width(cr, 1.2);
  cairo_move_to(cr, 2.5, 1);
  cairo_line_to(cr, 2.5, 12);
  cairo_stroke(cr);
  cairo_move_to(cr, 3, 1.5);
  cairo_line_to(cr, 11, 4);
  cairo_line_to(cr, 3, 7);
  cairo_close_path(cr);
  Colour(cr, 0.88, 0.20, 0.16);
  cairo_fill(cr);
}

// Two arrows chasing round: the transaction recurs.
void DrawRecurringMark(cairo_t* cr) {
  Colour(cr, 0.15, 0.50, 0.80);
  cairo_set_line_width(cr, 1.6);
  cairo_new_path(cr);
  cairo_arc(cr, 5.5, 6, 4, M_PI * 1.1, M_PI * 1.9);
  cairo_stroke(cr);
  cairo_new_path(cr);
  cairo_arc(cr, 5.5, 6, 4, M_PI * 0.1, M_PI * 0.9);
  cairo_stroke(cr);
  cairo_move_to(cr, 8.3, 0.8);
  cairo_line_to(cr, 10.8, 4.6);
  cairo_line_to(cr, 6.6, 4.4);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_move_to(cr, 2.7, 11.2);
  cairo_line_to(cr, 0.2, 7.4);
  cairo_line_to(cr, 4.4, 7.6);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// A small printer: the transaction was printed.
void DrawPrintedMark(cairo_t* cr) {
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, 3.5, 0.5, 5, 4);
  Colour(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  Colour(cr, 0.30, 0.32, 0.38);
  cairo_stroke(cr);
  RoundedRect(cr, 0.5, 4.5, 11, 5, 1);
  Colour(cr, 0.55, 0.58, 0.64);
  cairo_fill_preserve(cr);
  Colour(cr, 0.30, 0.32, 0.38);
  cairo_stroke(cr);
  cairo_rectangle(cr, 2.5, 7.5, 7, 4);
  Colour(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  Colour(cr, 0.30, 0.32, 0.38);
  cairo_stroke(cr);
}

// A small envelope: the transaction was e-mailed.
void DrawEmailedMark(cairo_t* cr) {
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, 1.5, 1.5, 13, 9);
  Colour(cr, 0.99, 0.97, 0.90);
  cairo_fill_preserve(cr);
  Colour(cr, 0.45, 0.40, 0.30);
  cairo_stroke(cr);
  cairo_move_to(cr, 1.5, 1.5);
  cairo_line_to(cr, 8, 6.5);
  cairo_line_to(cr, 14.5, 1.5);
  cairo_stroke(cr);
}

// A yellow warning triangle with "!": the payee has no bank account.
void DrawWarningTriangle(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, 8, 1);
  cairo_line_to(cr, 15.2, 14.5);
  cairo_line_to(cr, 0.8, 14.5);
  cairo_close_path(cr);
  Colour(cr, 0.98, 0.80, 0.15);
  cairo_fill_preserve(cr);
  Colour(cr, 0.55, 0.40, 0.05);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  Glyph(cr, "!", 8, 9.5, 10, 0.15, 0.12, 0.05);
}

// A user's reminder: a yellow note with a folded corner, two lines written on it and a red
// pin at its top, 32 by 32 (the message lists show it at 16).
void DrawReminderNote(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, 5.5, 6.5);
  cairo_line_to(cr, 26.5, 6.5);
  cairo_line_to(cr, 26.5, 22.5);
  cairo_line_to(cr, 20.5, 28.5);
  cairo_line_to(cr, 5.5, 28.5);
  cairo_close_path(cr);
  Colour(cr, 1.00, 0.91, 0.40);
  cairo_fill_preserve(cr);
  Colour(cr, 0.62, 0.50, 0.10);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_move_to(cr, 26.5, 22.5);
  cairo_line_to(cr, 20.5, 22.5);
  cairo_line_to(cr, 20.5, 28.5);
  cairo_close_path(cr);
  Colour(cr, 0.90, 0.76, 0.25);
  cairo_fill_preserve(cr);
  Colour(cr, 0.62, 0.50, 0.10);
  cairo_stroke(cr);
  Colour(cr, 0.35, 0.30, 0.20);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, 9, 15);
  cairo_line_to(cr, 23, 15);
  cairo_move_to(cr, 9, 20.5);
  cairo_line_to(cr, 17.5, 20.5);
  cairo_stroke(cr);
  cairo_new_path(cr);
  cairo_arc(cr, 16, 6.5, 4, 0, 2 * M_PI);
  Colour(cr, 0.85, 0.15, 0.12);
  cairo_fill_preserve(cr);
  Colour(cr, 0.50, 0.05, 0.05);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_new_path(cr);
  cairo_arc(cr, 14.8, 5.3, 1.2, 0, 2 * M_PI);
  Colour(cr, 1, 1, 1, 0.8);
  cairo_fill(cr);
}

// A contact to call: a person, head and shoulders in white, on a green disc, 32 by 32.
void DrawCallBadge(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_arc(cr, 16, 16, 14.5, 0, 2 * M_PI);
  Colour(cr, 0.20, 0.62, 0.30);
  cairo_fill_preserve(cr);
  Colour(cr, 0.10, 0.40, 0.18);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_arc(cr, 16, 16, 14, 0, 2 * M_PI);
  cairo_clip(cr);
  Colour(cr, 1, 1, 1);
  cairo_new_path(cr);
  cairo_arc(cr, 16, 12, 5.5, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, 5, 31);
  cairo_curve_to(cr, 5, 22, 9.5, 19, 16, 19);
  cairo_curve_to(cr, 22.5, 19, 27, 22, 27, 31);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_restore(cr);
}

// The search field's clear button: a grey disc with a white cross, 16 by 16.
void DrawClearIcon(cairo_t* cr) {
  cairo_arc(cr, 8, 8, 6.5, 0, 2 * M_PI);
  Colour(cr, 0.62, 0.62, 0.65);
  cairo_fill(cr);
  Colour(cr, 1, 1, 1);
  cairo_set_line_width(cr, 1.6);
  cairo_move_to(cr, 5.5, 5.5);
  cairo_line_to(cr, 10.5, 10.5);
  cairo_move_to(cr, 10.5, 5.5);
  cairo_line_to(cr, 5.5, 10.5);
  cairo_stroke(cr);
}

// The search field's magnifier, 16 by 16.
void DrawSearchMagnifier(cairo_t* cr) { Magnifier(cr, 6.5, 6.5, 4.5, 1.5); }

// A grid cell's side button: a small disc of the colour with an arrow pointing right,
// dark on the white disc and white on the coloured ones.
void DrawCellArrow(cairo_t* cr, double size, double r, double g, double b) {
  const double c = size / 2, radius = size / 2 - 1;
  cairo_arc(cr, c, c, radius, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
  cairo_stroke(cr);
  const bool white = r > 0.9 && g > 0.9 && b > 0.9;
  if (white)
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
  else
    cairo_set_source_rgb(cr, 1, 1, 1);
  const double u = size / 11;
  cairo_move_to(cr, c - 2.5 * u, c - 1 * u);
  cairo_line_to(cr, c + 0.2 * u, c - 1 * u);
  cairo_line_to(cr, c + 0.2 * u, c - 3 * u);
  cairo_line_to(cr, c + 3.3 * u, c);
  cairo_line_to(cr, c + 0.2 * u, c + 3 * u);
  cairo_line_to(cr, c + 0.2 * u, c + 1 * u);
  cairo_line_to(cr, c - 2.5 * u, c + 1 * u);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// The attachment icon of the transaction window: a paper clip, over a page when the
// transaction has an attachment.
void DrawAttachment(cairo_t* cr, bool has) {
  if (has) {
    RoundedRect(cr, 6, 3, 17, 22, 2);
    cairo_set_source_rgb(cr, 0.98, 0.98, 0.96);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.50);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.62, 0.70, 0.82);
    for (double y = 10.5; y <= 21; y += 3.5) {
      cairo_move_to(cr, 9, y);
      cairo_line_to(cr, 20, y);
    }
    cairo_stroke(cr);
  }
  // The clip: three nested loops of one wire.
  cairo_set_line_width(cr, 1.8);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_source_rgb(cr, has ? 0.20 : 0.40, has ? 0.35 : 0.40, has ? 0.65 : 0.45);
  cairo_move_to(cr, 11, 9);
  cairo_line_to(cr, 11, 20);
  cairo_arc_negative(cr, 13.5, 20, 2.5, M_PI, 0);
  cairo_line_to(cr, 16, 6);
  cairo_arc_negative(cr, 12.5, 6, 3.5, 0, M_PI);
  cairo_line_to(cr, 9, 22);
  cairo_arc_negative(cr, 13.5, 22, 4.5, M_PI, 0);
  cairo_line_to(cr, 18, 10);
  cairo_stroke(cr);
}

// The side button that splits an order line: one line forking into two.
void DrawSplitIcon(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0.20, 0.35, 0.65);
  cairo_set_line_width(cr, 1.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 5.5, 13);
  cairo_line_to(cr, 5.5, 8);
  cairo_curve_to(cr, 5.5, 6, 2.5, 5.5, 2.5, 3.5);
  cairo_move_to(cr, 5.5, 8);
  cairo_curve_to(cr, 5.5, 6, 8.5, 5.5, 8.5, 3.5);
  cairo_stroke(cr);
  for (double x : {2.5, 8.5}) {
    cairo_move_to(cr, x - 2, 4);
    cairo_line_to(cr, x, 1.5);
    cairo_line_to(cr, x + 2, 4);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

// A note's record kind: a rounded tile in the kind's colour with its letter.
void DrawNoteIcon(cairo_t* cr, double r, double g, double b, const char* letter) {
  RoundedRect(cr, 2, 2, 28, 28, 6);
  Colour(cr, r, g, b);
  cairo_fill_preserve(cr);
  Colour(cr, 0, 0, 0, 0.35);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  Glyph(cr, letter, 16, 16, 17, 1, 1, 1);
}

// The hover buttons of a note: a round button with a cross, a pencil's "Edit" pill and an
// arrow into the record, darker while pressed.
void DrawNoteButton(cairo_t* cr, double w, double h, bool pressed, int kind) {
  const double shade = pressed ? 0.35 : 0.55;
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, (h - 1) / 2);
  Colour(cr, shade, shade, shade, 0.85);
  cairo_fill(cr);
  Colour(cr, 1, 1, 1);
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  if (kind == 0) {
    cairo_move_to(cr, w / 2 - 3, h / 2 - 3);
    cairo_line_to(cr, w / 2 + 3, h / 2 + 3);
    cairo_move_to(cr, w / 2 + 3, h / 2 - 3);
    cairo_line_to(cr, w / 2 - 3, h / 2 + 3);
    cairo_stroke(cr);
  } else if (kind == 1) {
    Glyph(cr, "Edit", w / 2, h / 2, 9, 1, 1, 1);
  } else {
    cairo_move_to(cr, w / 2 - 3, h / 2);
    cairo_line_to(cr, w / 2 + 3, h / 2);
    cairo_move_to(cr, w / 2, h / 2 - 3);
    cairo_line_to(cr, w / 2 + 3, h / 2);
    cairo_line_to(cr, w / 2, h / 2 + 3);
    cairo_stroke(cr);
  }
}

// A note colour's swatch: a rounded square with a darker edge, inset so that the ring of
// the chosen swatch fits around it.
void DrawNoteSwatch(cairo_t* cr, double r, double g, double b) {
  RoundedRect(cr, 6.5, 6.5, 19, 19, 4);
  Colour(cr, r, g, b);
  cairo_fill_preserve(cr);
  Colour(cr, r * 0.55, g * 0.55, b * 0.55);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// The disclosure triangle: pointing right when closed, down when open, between while it
// turns.
void DrawDisclosure(cairo_t* cr, double degrees) {
  cairo_translate(cr, 8, 8);
  cairo_rotate(cr, degrees * M_PI / 180);
  cairo_move_to(cr, -2.5, -4.5);
  cairo_line_to(cr, 4, 0);
  cairo_line_to(cr, -2.5, 4.5);
  cairo_close_path(cr);
  Colour(cr, 0.30, 0.30, 0.32);
  cairo_fill(cr);
}

// The mark of an account with a department group: a small table of two rows.
void DrawGroupMark(cairo_t* cr) {
  cairo_rectangle(cr, 2.5, 3.5, 11, 9);
  Colour(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  Colour(cr, 0.33, 0.33, 0.33);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_move_to(cr, 3, 6.5);
  cairo_line_to(cr, 13, 6.5);
  cairo_move_to(cr, 3, 9.5);
  cairo_line_to(cr, 13, 9.5);
  cairo_move_to(cr, 6.5, 4);
  cairo_line_to(cr, 6.5, 12);
  cairo_stroke(cr);
}

// The entry window's post and print toggles, 22 by 22: off the picture is only outlined in
// grey, on it is in colour, and on and remembered for the next transaction it carries a
// padlock.
enum ToggleState { kToggleOff, kToggleOn, kToggleKept };

// Fill and line of a toggle's part: its colours when on, greys when off.
void TogglePart(cairo_t* cr, bool off, const double fill[3], const double line[3], double width = 1) {
  if (off)
    Colour(cr, 0.97, 0.97, 0.97);
  else
    Colour(cr, fill[0], fill[1], fill[2]);
  cairo_fill_preserve(cr);
  if (off)
    Colour(cr, 0.58, 0.58, 0.60);
  else
    Colour(cr, line[0], line[1], line[2]);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

// A small gold padlock, its foot at (x, y), haloed in white so that it stands off the picture.
void Padlock(cairo_t* cr, double x, double y) {
  const double body[3] = {0.96, 0.72, 0.16}, edge[3] = {0.45, 0.30, 0.02};
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (double halo : {3.0, 1.4}) {
    const bool white = halo > 2;
    cairo_new_path(cr);
    cairo_arc(cr, x + 4, y - 6.5, 2.4, M_PI, 2 * M_PI);
    if (white) {
      Colour(cr, 1, 1, 1);
      cairo_set_line_width(cr, 1.4 + 2 * halo / 1.5);
    } else {
      Colour(cr, edge[0], edge[1], edge[2]);
      cairo_set_line_width(cr, halo);
    }
    cairo_move_to(cr, x + 1.6, y - 6.5);
    cairo_line_to(cr, x + 1.6, y - 4);
    cairo_move_to(cr, x + 6.4, y - 6.5);
    cairo_line_to(cr, x + 6.4, y - 4);
    cairo_stroke(cr);
  }
  RoundedRect(cr, x - 1, y - 6, 10, 8, 1.5);
  Colour(cr, 1, 1, 1);
  cairo_fill(cr);
  RoundedRect(cr, x + 0.5, y - 4.5, 7, 5, 1);
  TogglePart(cr, false, body, edge);
  cairo_rectangle(cr, x + 3.5, y - 3, 1, 2);
  Colour(cr, edge[0], edge[1], edge[2]);
  cairo_fill(cr);
}

// Post: a ruled ledger page with a green tick across it.
void DrawPostToggle(cairo_t* cr, ToggleState state) {
  const bool off = state == kToggleOff;
  const double page[3] = {0.99, 0.99, 0.97}, pageEdge[3] = {0.42, 0.45, 0.50};
  cairo_new_path(cr);
  cairo_move_to(cr, 2.5, 1.5);
  cairo_line_to(cr, 12.5, 1.5);
  cairo_line_to(cr, 16.5, 5.5);
  cairo_line_to(cr, 16.5, 20.5);
  cairo_line_to(cr, 2.5, 20.5);
  cairo_close_path(cr);
  TogglePart(cr, off, page, pageEdge);
  cairo_move_to(cr, 12.5, 1.5);
  cairo_line_to(cr, 12.5, 5.5);
  cairo_line_to(cr, 16.5, 5.5);
  cairo_stroke(cr);
  if (off)
    Colour(cr, 0.80, 0.80, 0.82);
  else
    Colour(cr, 0.70, 0.76, 0.84);
  for (double line = 8.5; line < 19; line += 3) {
    cairo_move_to(cr, 4.5, line);
    cairo_line_to(cr, 14.5, line);
  }
  cairo_stroke(cr);
  // The tick, drawn as a wide dark stroke under a narrower coloured one.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (int pass = 0; pass < 2; ++pass) {
    cairo_move_to(cr, 5.5, 11.5);
    cairo_line_to(cr, 9, 15.5);
    cairo_line_to(cr, 19.5, 3.5);
    if (off)
      pass == 0 ? Colour(cr, 0.58, 0.58, 0.60) : Colour(cr, 0.97, 0.97, 0.97);
    else
      pass == 0 ? Colour(cr, 0.08, 0.38, 0.14) : Colour(cr, 0.20, 0.62, 0.28);
    cairo_set_line_width(cr, pass == 0 ? 4.2 : 2.2);
    cairo_stroke(cr);
  }
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  if (state == kToggleKept) Padlock(cr, 13, 21);
}

// Print: a printer with a page going in at the top and one coming out at the front.
void DrawPrintToggle(cairo_t* cr, ToggleState state) {
  const bool off = state == kToggleOff;
  const double paper[3] = {1, 1, 1}, body[3] = {0.55, 0.58, 0.64}, edge[3] = {0.30, 0.32, 0.38};
  cairo_rectangle(cr, 5.5, 1.5, 11, 7);
  TogglePart(cr, off, paper, edge);
  RoundedRect(cr, 1.5, 7.5, 19, 9, 2);
  TogglePart(cr, off, body, edge);
  cairo_rectangle(cr, 4.5, 12.5, 13, 8);
  TogglePart(cr, off, paper, edge);
  if (off)
    Colour(cr, 0.80, 0.80, 0.82);
  else
    Colour(cr, 0.45, 0.55, 0.72);
  for (double line = 15.5; line < 20; line += 2) {
    cairo_move_to(cr, 6.5, line);
    cairo_line_to(cr, 15.5, line);
  }
  cairo_stroke(cr);
  if (!off) {
    cairo_arc(cr, 17.5, 10, 1.2, 0, 2 * M_PI);
    Colour(cr, 0.30, 0.80, 0.35);
    cairo_fill(cr);
  }
  if (state == kToggleKept) Padlock(cr, 13, 21);
}

// The accounts list's sidebar views, 16 by 16 (ICON12581 to ICON12590, by view command
// 125301 to 125310): the chart, assets, liabilities, income, expenses, shareholders' funds,
// system accounts, bank accounts, the balance sheet and profit and loss.
void DrawAccountViewIcon(cairo_t* cr, int view) {
  cairo_set_line_width(cr, 1);
  switch (view) {
    case 1:  // the whole chart: a ruled page
      RoundedRect(cr, 2.5, 1.5, 11, 13, 1.5);
      Colour(cr, 1, 1, 1);
      cairo_fill_preserve(cr);
      Colour(cr, 0.25, 0.40, 0.70);
      cairo_stroke(cr);
      for (double y = 4.5; y < 13; y += 2.5) {
        cairo_move_to(cr, 4.5, y);
        cairo_line_to(cr, 11.5, y);
      }
      cairo_stroke(cr);
      break;
    case 2:  // assets: a stack of coins
      for (int n = 0; n < 3; ++n) {
        cairo_save(cr);
        cairo_translate(cr, 8, 12.5 - n * 3.5);
        cairo_scale(cr, 5.5, 2.2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        Colour(cr, 0.95, 0.78, 0.25);
        cairo_fill_preserve(cr);
        Colour(cr, 0.60, 0.45, 0.05);
        cairo_stroke(cr);
      }
      break;
    case 3:  // liabilities: a bill with a minus
      RoundedRect(cr, 2.5, 2.5, 11, 11, 1.5);
      Colour(cr, 0.98, 0.90, 0.90);
      cairo_fill_preserve(cr);
      Colour(cr, 0.75, 0.20, 0.20);
      cairo_stroke(cr);
      cairo_set_line_width(cr, 2);
      cairo_move_to(cr, 5, 8);
      cairo_line_to(cr, 11, 8);
      cairo_stroke(cr);
      break;
    case 4:  // income: a rising arrow
    case 5:  // expenses: a falling arrow
    {
      const bool up = view == 4;
      if (up)
        Colour(cr, 0.20, 0.62, 0.25);
      else
        Colour(cr, 0.88, 0.45, 0.10);
      cairo_set_line_width(cr, 2.5);
      cairo_move_to(cr, 8, up ? 14 : 2);
      cairo_line_to(cr, 8, up ? 6 : 10);
      cairo_stroke(cr);
      cairo_move_to(cr, 3, up ? 7 : 9);
      cairo_line_to(cr, 8, up ? 1.5 : 14.5);
      cairo_line_to(cr, 13, up ? 7 : 9);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    }
    case 6:  // shareholders' funds: a pie with a slice out
      cairo_move_to(cr, 8, 8);
      cairo_arc(cr, 8, 8, 6, -M_PI / 2, M_PI);
      cairo_close_path(cr);
      Colour(cr, 0.55, 0.35, 0.75);
      cairo_fill(cr);
      cairo_move_to(cr, 8.5, 7.5);
      cairo_arc(cr, 8.5, 7.5, 6, M_PI, 3 * M_PI / 2);
      cairo_close_path(cr);
      Colour(cr, 0.80, 0.68, 0.92);
      cairo_fill(cr);
      break;
    case 7:  // system accounts: a gear
      Colour(cr, 0.42, 0.45, 0.50);
      for (int tooth = 0; tooth < 8; ++tooth) {
        const double a = tooth * M_PI / 4;
        cairo_save(cr);
        cairo_translate(cr, 8, 8);
        cairo_rotate(cr, a);
        cairo_rectangle(cr, -1.2, -7, 2.4, 3);
        cairo_restore(cr);
      }
      cairo_fill(cr);
      cairo_arc(cr, 8, 8, 4.6, 0, 2 * M_PI);
      cairo_fill(cr);
      Colour(cr, 1, 1, 1);
      cairo_arc(cr, 8, 8, 1.8, 0, 2 * M_PI);
      cairo_fill(cr);
      break;
    case 8:  // bank accounts: a bank's front
      Colour(cr, 0.20, 0.38, 0.68);
      cairo_move_to(cr, 1.5, 5.5);
      cairo_line_to(cr, 8, 1.5);
      cairo_line_to(cr, 14.5, 5.5);
      cairo_close_path(cr);
      cairo_fill(cr);
      for (double x = 3; x < 14; x += 3.5) cairo_rectangle(cr, x, 6.5, 1.8, 6);
      cairo_rectangle(cr, 1.5, 13, 13, 2);
      cairo_fill(cr);
      break;
    case 9:  // the balance sheet: a pair of scales
      Colour(cr, 0.35, 0.35, 0.40);
      cairo_set_line_width(cr, 1.2);
      cairo_move_to(cr, 8, 2);
      cairo_line_to(cr, 8, 14);
      cairo_move_to(cr, 5, 14.5);
      cairo_line_to(cr, 11, 14.5);
      cairo_move_to(cr, 2, 4.5);
      cairo_line_to(cr, 14, 4.5);
      cairo_stroke(cr);
      for (double x : {3.5, 12.5}) {
        cairo_move_to(cr, x - 2.5, 9);
        cairo_line_to(cr, x + 2.5, 9);
        cairo_line_to(cr, x, 4.5);
        cairo_close_path(cr);
        Colour(cr, 0.55, 0.55, 0.62);
        cairo_fill(cr);
      }
      break;
    default:  // profit and loss: a bar chart
    {
      const double heights[] = {5, 9, 7, 12};
      const double colours[][3] = {{0.88, 0.45, 0.10}, {0.20, 0.62, 0.25}, {0.88, 0.45, 0.10}, {0.20, 0.62, 0.25}};
      for (int n = 0; n < 4; ++n) {
        cairo_rectangle(cr, 1.5 + n * 3.5, 15 - heights[n], 2.6, heights[n]);
        Colour(cr, colours[n][0], colours[n][1], colours[n][2]);
        cairo_fill(cr);
      }
      break;
    }
  }
}

bool Write(const std::string& folder, const char* name, int width, int height,
           const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  cairo_destroy(cr);
  std::string path = folder + "/" + name + ".png";
  bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!written) std::fprintf(stderr, "could not write %s\n", path.c_str());
  return written;
}

bool Write(const std::string& folder, const char* name, int size,
           const std::function<void(cairo_t*)>& draw) {
  return Write(folder, name, size, size, draw);
}

}  // namespace

// The products list's stock location tool (ICON15012): a map pin over a shelf.
void DrawLocationPin(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.60);
  cairo_rectangle(cr, 5, 25, 22, 3);
  cairo_fill(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, 16, 24);
  cairo_curve_to(cr, 12, 18, 8, 14, 8, 10);
  cairo_arc(cr, 16, 10, 8, M_PI, 2 * M_PI);
  cairo_curve_to(cr, 24, 14, 20, 18, 16, 24);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.85, 0.25, 0.20);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.55, 0.12, 0.10);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_arc(cr, 16, 10, 3, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
}

// The bank reconciliation list's tick marks, 12 pixels square: a tick on a round badge,
// green for a ticked debit (ICON146), red for a ticked credit (ICON160), and the pressed
// cell's hollow grey badge (ICON147).
void DrawReconTick(cairo_t* cr, double r, double g, double b, bool pressed) {
  cairo_arc(cr, 6, 6, 5.5, 0, 2 * M_PI);
  if (pressed) {
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    return;
  }
  cairo_set_source_rgb(cr, r, g, b);
  cairo_fill(cr);
  cairo_move_to(cr, 3.2, 6.2);
  cairo_line_to(cr, 5.2, 8.4);
  cairo_line_to(cr, 8.9, 3.8);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 1.7);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// The bank reconciliation's mode icons, 32 pixels square: tick mode (ICON9671) a statement
// page with a green tick over its lines, edit mode (ICON9672) the page with a pencil.
void DrawReconModeIcon(cairo_t* cr, bool edit) {
  // Outlines only: the selected state shows the icon's shape as a silhouette.
  cairo_rectangle(cr, 6.5, 3.5, 19, 25);
  cairo_set_source_rgb(cr, 0.40, 0.40, 0.45);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.62, 0.66, 0.72);
  for (int line = 0; line < 5; ++line) {
    cairo_rectangle(cr, 10, 8 + 4 * line, 12, 1.5);
    cairo_fill(cr);
  }
  if (!edit) {
    cairo_move_to(cr, 11, 17);
    cairo_line_to(cr, 16, 23);
    cairo_line_to(cr, 27, 9);
    cairo_set_source_rgb(cr, 0.20, 0.58, 0.25);
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    return;
  }
  // The pencil, from the lower left up to the right.
  cairo_save(cr);
  cairo_translate(cr, 15, 22);
  cairo_rotate(cr, -M_PI / 4);
  cairo_rectangle(cr, 0, -2.5, 14, 5);
  cairo_set_source_rgb(cr, 0.95, 0.70, 0.15);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.45, 0.30, 0.05);
  cairo_stroke(cr);
  cairo_rectangle(cr, 14, -2.5, 3, 5);
  cairo_set_source_rgb(cr, 0.90, 0.45, 0.50);
  cairo_fill(cr);
  cairo_move_to(cr, 0, -2.5);
  cairo_line_to(cr, -5, 0);
  cairo_line_to(cr, 0, 2.5);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.93, 0.85, 0.70);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.45, 0.30, 0.05);
  cairo_stroke(cr);
  cairo_restore(cr);
// The set-up assistant's step marks, 32 points: a hollow circle (to do), an amber circle
// with "!" (look again), a green circle with a tick (done).
void DrawStepIcon(cairo_t* cr, int state) {
  const double cx = 16, cy = 16, radius = 12;
  cairo_arc(cr, cx, cy, radius, 0, 2 * 3.14159265358979);
  if (state == 0) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.58);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    return;
  }
  if (state == 1)
    cairo_set_source_rgb(cr, 0.95, 0.65, 0.10);
  else
    cairo_set_source_rgb(cr, 0.22, 0.66, 0.30);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  if (state == 1) {
    cairo_move_to(cr, cx, 9);
    cairo_line_to(cr, cx, 18);
    cairo_stroke(cr);
    cairo_arc(cr, cx, 23, 1.8, 0, 2 * 3.14159265358979);
    cairo_fill(cr);
    return;
  }
  cairo_move_to(cr, 10, 16.5);
  cairo_line_to(cr, 14.5, 21);
  cairo_line_to(cr, 22.5, 11.5);
  cairo_stroke(cr);
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: draw-images FOLDER [THEME-FOLDER]\n");
    return 2;
  }
  bool ok = Write(argv[1], "app_icon", 128, DrawApplicationIcon) &&
            Write(argv[1], "name_badge", 128, DrawNameBadge) &&
            Write(argv[1], "qsnimbrel_icon", 16, DrawNimbrelIcon) &&
            Write(argv[1], "ICON406", 16, DrawCoachTipIcon) &&
            Write(argv[1], "ICON162", 16, [](cairo_t* cr) { DrawSortArrow(cr, true); }) &&
            Write(argv[1], "ICON163", 16, [](cairo_t* cr) { DrawSortArrow(cr, false); });
  struct Colour {
    const char* name;
    double r, g, b;
  };
  const Colour colours[] = {
      {"301-set-colour-orange", 0.98, 0.58, 0.10}, {"302-set-colour-red", 0.90, 0.18, 0.15},
      {"303-set-colour-magenta", 0.85, 0.20, 0.75}, {"304-set-colour-cyan", 0.15, 0.78, 0.88},
      {"305-set-colour-blue", 0.18, 0.40, 0.90},   {"306-set-colour-green", 0.25, 0.72, 0.25},
      {"307-set-colour-brown", 0.60, 0.38, 0.18},
  };
  for (const Colour& c : colours)
    ok = ok && Write(argv[1], c.name, 16, [&](cairo_t* cr) { DrawColourSwatch(cr, c.r, c.g, c.b); });
  const Colour years[] = {
      {"TY", 0.18, 0.45, 0.85}, {"LY", 0.30, 0.65, 0.35}, {"Y", 0.60, 0.60, 0.60}};
  for (const Colour& y : years) {
    ok = ok && Write(argv[1], y.name, 16, [&](cairo_t* cr) { DrawPeriodIcon(cr, y.r, y.g, y.b, false); });
    std::string end = std::string("EO") + y.name;
    ok = ok && Write(argv[1], end.c_str(), 16,
                     [&](cairo_t* cr) { DrawPeriodIcon(cr, y.r, y.g, y.b, true); });
  }
  const int tabW = int(kTabInset + kTabWidth), tabH = int(kTabHeight);
  ok = ok && Write(argv[1], "New-tab-shadow", 16, tabH, DrawTabShadow) &&
       Write(argv[1], "New-tab-bg", tabW, tabH, [](cairo_t* cr) { DrawTab(cr, 0.86, 0.78, 0.55, true); }) &&
       Write(argv[1], "New-tab-leopard", tabW, tabH,
             [](cairo_t* cr) { DrawTab(cr, 0.99, 0.93, 0.45, false); }) &&
       Write(argv[1], "New-tab-inactive-leopard", tabW, tabH,
             [](cairo_t* cr) { DrawTab(cr, 0.97, 0.96, 0.70, false); }) &&
       Write(argv[1], "New-tab-selected", tabW, tabH,
             [](cairo_t* cr) { DrawTab(cr, 0.72, 0.64, 0.40, false); }) &&
       Write(argv[1], "popupArrow", 7, 7, [](cairo_t* cr) { DrawDownTriangle(cr, 7, 5, 0.25); }) &&
       Write(argv[1], "SICN10167", 9, 6, [](cairo_t* cr) { DrawDownTriangle(cr, 9, 6, 0.30); }) &&
       Write(argv[1], "ICON9210", 38, 26, DrawFilterIcon);
  const Colour kinds[] = {{"ICON320", 0.20, 0.40, 0.75}, {"ICON321", 0.80, 0.45, 0.10},
                          {"ICON322", 0.25, 0.60, 0.30}, {"ICON323", 0.65, 0.25, 0.60},
                          {"ICON324", 0.45, 0.45, 0.50}, {"ICON325", 0.15, 0.55, 0.60},
                          {"ICON327", 0.75, 0.20, 0.20}};
  int glyph = 0;
  for (const Colour& k : kinds) {
    const int g = glyph++;
    ok = ok && Write(argv[1], k.name, 32, [&](cairo_t* cr) { DrawReportKindIcon(cr, k.r, k.g, k.b, g); });
  }
  ok = ok && Write(argv[1], "FolderClosed", 16, [](cairo_t* cr) { DrawFolder(cr, false); }) &&
       Write(argv[1], "FolderOpen", 16, [](cairo_t* cr) { DrawFolder(cr, true); });
  const Colour reportKinds[] = {{"DocCREP", 0.20, 0.55, 0.90}, {"DocRCHN", 0.55, 0.35, 0.80},
                                {"DocHREP", 0.25, 0.65, 0.35}, {"DocADF_", 0.90, 0.55, 0.15},
                                {"DocREPT", 0.55, 0.55, 0.55}, {"DocALIS", 0.55, 0.55, 0.55}};
  for (const Colour& kind : reportKinds)
    ok = ok && Write(argv[1], kind.name, 16, [&](cairo_t* cr) { DrawReportDocument(cr, kind.r, kind.g, kind.b); });
  for (int id : {5000, 5001, 5002, 5003, 5004, 5005, 5006, 5007, 5011, 5012, 5013, 5014, 5015, 5016,
                 5017, 5018, 5020, 5021, 5022, 5024, 5025, 5027, 5032, 5033, 5034, 5035, 5038, 5048,
                 5050, 5051, 5052, 5060, 5080, 6000, 6001, 6002, 6003, 6004, 6005, 6006, 7000, 8000,
                 10102, 205}) {
    const std::string name = "ICON" + std::to_string(id);
    ok = ok && Write(argv[1], name.c_str(), 32, [&](cairo_t* cr) { DrawToolIcon(cr, id); });
  }
  for (int view = 1; view <= 10; ++view) {
    const std::string name = "ICON" + std::to_string(12580 + view);
    ok = ok && Write(argv[1], name.c_str(), 16, [&](cairo_t* cr) { DrawAccountViewIcon(cr, view); });
  }
  ok = ok && Write(argv[1], "ICON15012", 32, DrawLocationPin);
  ok = ok && Write(argv[1], "ICON146", 12, [](cairo_t* cr) { DrawReconTick(cr, 0.20, 0.58, 0.25, false); }) &&
       Write(argv[1], "ICON160", 12, [](cairo_t* cr) { DrawReconTick(cr, 0.80, 0.20, 0.18, false); }) &&
       Write(argv[1], "ICON147", 12, [](cairo_t* cr) { DrawReconTick(cr, 0, 0, 0, true); }) &&
       Write(argv[1], "ICON9671", 32, [](cairo_t* cr) { DrawReconModeIcon(cr, false); }) &&
       Write(argv[1], "ICON9672", 32, [](cairo_t* cr) { DrawReconModeIcon(cr, true); });
  ok = ok && Write(argv[1], "ICON9208", 16, DrawClearIcon) && Write(argv[1], "ICON9209", 16, DrawSearchMagnifier);
  const Colour arrows[] = {{"1135-white-arrow-small", 1.00, 1.00, 1.00},
                           {"1235-orange-arrow-small", 0.98, 0.58, 0.10},
                           {"1335-red-arrow-small", 0.90, 0.18, 0.15},
                           {"1435-magenta-arrow-small", 0.85, 0.20, 0.75},
                           {"1535-cyan-arrow-small", 0.15, 0.70, 0.85},
                           {"1635-blue-arrow-small", 0.18, 0.40, 0.90},
                           {"1735-green-arrow-small", 0.25, 0.65, 0.25},
                           {"1835-brown-arrow-small", 0.60, 0.38, 0.18}};
  for (const Colour& a : arrows)
    ok = ok && Write(argv[1], a.name, 11, 15, [&](cairo_t* cr) {
      cairo_translate(cr, 0, 2);
      DrawCellArrow(cr, 11, a.r, a.g, a.b);
    });
  // At icon size the arrows are also the transaction window's name icon, in the name's
  // colour (ICON1135 to ICON1835).
  for (size_t n = 0; n < std::size(arrows); ++n) {
    const std::string name = "ICON" + std::to_string(1135 + 100 * n);
    const Colour& a = arrows[n];
    ok = ok && Write(argv[1], name.c_str(), 16, [&](cairo_t* cr) { DrawCellArrow(cr, 16, a.r, a.g, a.b); });
  }
  ok = ok && Write(argv[1], "split-icon", 11, 15, DrawSplitIcon) &&
       Write(argv[1], "attachment", 28, [](cairo_t* cr) { DrawAttachment(cr, false); }) &&
       Write(argv[1], "hasattachment", 28, [](cairo_t* cr) { DrawAttachment(cr, true); });
  struct NoteKind {
    const char* name;
    double r, g, b;
    const char* letter;
  };
  const NoteKind noteKinds[] = {{"ICON10993", 0.20, 0.45, 0.80, "A"}, {"ICON10995", 0.85, 0.50, 0.10, "P"},
                                {"ICON10996", 0.30, 0.60, 0.30, "J"}, {"ICON10997", 0.60, 0.30, 0.70, "N"},
                                {"ICON687", 0.50, 0.50, 0.55, "R"}};
  for (const NoteKind& k : noteKinds)
    ok = ok && Write(argv[1], k.name, 32, [&](cairo_t* cr) { DrawNoteIcon(cr, k.r, k.g, k.b, k.letter); });
  const struct {
    const char* name;
    int width, kind;
  } noteButtons[] = {{"ClosePreview", 14, 0}, {"EditNote", 40, 1}, {"Drill", 14, 2}};
  for (const auto& button : noteButtons)
    for (bool pressed : {false, true}) {
      const std::string name = std::string(button.name) + (pressed ? "Pressed" : "");
      ok = ok && Write(argv[1], name.c_str(), button.width, 14,
                       [&](cairo_t* cr) { DrawNoteButton(cr, button.width, 14, pressed, button.kind); });
    }
  // The note editor's colours, as the notes show them; its options' disclosure.
  const Colour noteColours[] = {{"ICON3003", 0xFE / 255.0, 0xF4 / 255.0, 0x9C / 255.0},
                                {"ICON3004", 0xAD / 255.0, 0xF4 / 255.0, 0xFF / 255.0},
                                {"ICON3005", 0xB2 / 255.0, 0xFF / 255.0, 0xA1 / 255.0},
                                {"ICON3006", 0xFF / 255.0, 0xC7 / 255.0, 0xC7 / 255.0},
                                {"ICON3007", 0xB6 / 255.0, 0xCA / 255.0, 0xFF / 255.0}};
  for (const Colour& c : noteColours)
    ok = ok && Write(argv[1], c.name, 32, [&](cairo_t* cr) { DrawNoteSwatch(cr, c.r, c.g, c.b); });
  ok = ok && Write(argv[1], "ICON3000", 16, [](cairo_t* cr) { DrawDisclosure(cr, 0); }) &&
       Write(argv[1], "ICON3001", 16, [](cairo_t* cr) { DrawDisclosure(cr, 45); }) &&
       Write(argv[1], "ICON3002", 16, [](cairo_t* cr) { DrawDisclosure(cr, 90); }) &&
       Write(argv[1], "SICN10148", 16, DrawGroupMark);
  // The transaction types' pictures (ICON10102, the receipt, is the toolbar's New tool).
  const struct {
    const char* name;
    const char* mark;
    double r, g, b;
  } typePictures[] = {{"ICON10103", "$", 0.82, 0.20, 0.18}, {"ICON10104", "CI", 0.85, 0.45, 0.10},
                      {"ICON10105", "DI", 0.20, 0.45, 0.80}, {"ICON10106", "JN", 0.55, 0.30, 0.70},
                      {"ICON10107", "SO", 0.15, 0.55, 0.60}, {"ICON10108", "PO", 0.60, 0.38, 0.18},
                      {"ICON10109", "QU", 0.45, 0.45, 0.50}, {"ICON10999", "?", 0.45, 0.45, 0.50}};
  for (const auto& t : typePictures)
    ok = ok && Write(argv[1], t.name, 32, [&](cairo_t* cr) { DrawTypePicture(cr, t.mark, t.r, t.g, t.b); });
  ok = ok && Write(argv[1], "SICN145", 12, DrawFlagMark) && Write(argv[1], "SICN168", 11, 12, DrawRecurringMark) &&
       Write(argv[1], "SICN149", 12, DrawPrintedMark) && Write(argv[1], "SICN173", 16, 12, DrawEmailedMark) &&
       Write(argv[1], "ICON402", 16, DrawWarningTriangle) && Write(argv[1], "ICON401", 32, DrawReminderNote) &&
       Write(argv[1], "ICON403", 32, DrawCallBadge);
  // The entry window's toggles: post ICON9640 to ICON9642 and print ICON9650 to ICON9652,
  // off, on and remembered.
  for (int state : {kToggleOff, kToggleOn, kToggleKept}) {
    const std::string post = "ICON" + std::to_string(9640 + state), print = "ICON" + std::to_string(9650 + state);
    const auto shown = ToggleState(state);
    ok = ok && Write(argv[1], post.c_str(), 22, [&](cairo_t* cr) { DrawPostToggle(cr, shown); }) &&
         Write(argv[1], print.c_str(), 22, [&](cairo_t* cr) { DrawPrintToggle(cr, shown); });
  }
  // The set-up assistant's steps: to do, look again, done.
  for (int state : {0, 1, 2}) {
    const std::string name = "ICON" + std::to_string(997 + state);
    ok = ok && Write(argv[1], name.c_str(), 32, [&](cairo_t* cr) { DrawStepIcon(cr, state); });
  }
  if (argc == 3)
    ok = ok && Write(argv[2], "check-symbolic.symbolic", 14, DrawCheckMark) &&
         Write(argv[2], "dash-symbolic.symbolic", 14, DrawDashMark) &&
         Write(argv[2], "bullet-symbolic.symbolic", 14, DrawBulletMark);
  return ok ? 0 : 1;
}
