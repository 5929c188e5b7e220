// Draws the application's authored images with cairo and writes them as PNG into the
// folder given (resources/images): the application icon, the name badge that the
// document's name is written on over the icon, the nimbrel proxy icon, the coach tip's
// mark, the swatches of colour popups, the period icons of period popups (this year,
// last year, older, and each as the year's last period) and the sort box's arrows
// (ICON162 ascending, ICON163 descending), the tab strip's tabs and background, the menu
// tools' arrows (popupArrow, SICN10167), the filter pop-up's icon (ICON9210) and the
// report kinds' icons (ICON320 to ICON325, ICON327), the toolbar's tools (ICON205, ICON5000 to
// ICON10102) and the search field's clear button and magnifier (ICON9208, ICON9209). Given a second folder
// (resources/theme), it also draws the marks of checked, mixed and chosen check boxes and
// radio buttons that the toolkit's theme shows, as recolourable PNGs: black is replaced by
// the text colour, and alpha is the shape. Run it after changing a drawing and commit the
// PNGs; the build compiles them in.
//   c++ -O1 tools/draw-images.cpp $(pkg-config --cflags --libs cairo) -o /tmp/draw-images
//   /tmp/draw-images resources/images resources/theme
#include <cairo.h>

#include <cmath>
#include <cstdio>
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

// The toolbar's tools: a soft tile in the tool's colour and a plain glyph on it.
enum class Glyph { kPlus, kPencil, kSheets, kCross, kLens, kLensPlus, kArrowOut, kLines, kLink, kEye, kGear,
                   kPage, kSum, kBolt, kDown, kRight, kSplit, kZoomIn, kZoomOut, kFit, kCircle, kNote };

void DrawToolGlyph(cairo_t* cr, Glyph glyph) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 2.6);
  auto line = [&](double x1, double y1, double x2, double y2) {
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
  };
  auto lens = [&](double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    line(cx + r * 0.7, cy + r * 0.7, cx + r * 1.9, cy + r * 1.9);
  };
  switch (glyph) {
    case Glyph::kPlus: line(16, 8, 16, 24); line(8, 16, 24, 16); break;
    case Glyph::kPencil: line(9, 23, 22, 10); line(9, 23, 8, 25); line(20, 8, 24, 12); break;
    case Glyph::kSheets: cairo_rectangle(cr, 8, 10, 11, 13); cairo_rectangle(cr, 13, 7, 11, 13); break;
    case Glyph::kCross: line(10, 10, 22, 22); line(22, 10, 10, 22); break;
    case Glyph::kLens: lens(14, 14, 5.5); break;
    case Glyph::kLensPlus: lens(14, 14, 5.5); line(14, 11, 14, 17); line(11, 14, 17, 14); break;
    case Glyph::kArrowOut: line(9, 16, 23, 16); line(18, 11, 23, 16); line(18, 21, 23, 16); break;
    case Glyph::kLines: for (double y = 10; y <= 22; y += 4) line(9, y, 23, y); break;
    case Glyph::kLink:
      cairo_new_sub_path(cr); cairo_arc(cr, 12, 16, 4.5, 0, 2 * M_PI);
      cairo_new_sub_path(cr); cairo_arc(cr, 20, 16, 4.5, 0, 2 * M_PI);
      break;
    case Glyph::kEye:
      cairo_move_to(cr, 7, 16); cairo_curve_to(cr, 12, 9, 20, 9, 25, 16); cairo_curve_to(cr, 20, 23, 12, 23, 7, 16);
      cairo_new_sub_path(cr); cairo_arc(cr, 16, 16, 2.5, 0, 2 * M_PI);
      break;
    case Glyph::kGear:
      cairo_new_sub_path(cr); cairo_arc(cr, 16, 16, 5, 0, 2 * M_PI);
      for (int i = 0; i < 8; ++i) {
        double a = i * M_PI / 4;
        line(16 + 6.5 * std::cos(a), 16 + 6.5 * std::sin(a), 16 + 9 * std::cos(a), 16 + 9 * std::sin(a));
      }
      break;
    case Glyph::kPage: cairo_rectangle(cr, 10, 8, 12, 16); line(13, 13, 19, 13); line(13, 17, 19, 17); break;
    case Glyph::kSum: cairo_move_to(cr, 22, 9); cairo_line_to(cr, 10, 9); cairo_line_to(cr, 16, 16);
      cairo_line_to(cr, 10, 23); cairo_line_to(cr, 22, 23); break;
    case Glyph::kBolt: cairo_move_to(cr, 18, 7); cairo_line_to(cr, 11, 17); cairo_line_to(cr, 17, 17);
      cairo_line_to(cr, 14, 25); cairo_line_to(cr, 21, 14); cairo_line_to(cr, 15, 14); cairo_close_path(cr); break;
    case Glyph::kDown: line(16, 8, 16, 23); line(11, 18, 16, 23); line(21, 18, 16, 23); break;
    case Glyph::kRight: line(8, 16, 23, 16); line(18, 11, 23, 16); line(18, 21, 23, 16); line(8, 10, 8, 22); break;
    case Glyph::kSplit: line(16, 8, 16, 24); line(8, 16, 13, 16); line(19, 16, 24, 16); break;
    case Glyph::kZoomIn: lens(14, 14, 6); line(14, 11, 14, 17); line(11, 14, 17, 14); break;
    case Glyph::kZoomOut: lens(14, 14, 6); line(11, 14, 17, 14); break;
    case Glyph::kFit: cairo_rectangle(cr, 9, 9, 14, 14); line(12, 12, 20, 20); break;
    case Glyph::kCircle: cairo_new_sub_path(cr); cairo_arc(cr, 16, 16, 7, 0, 2 * M_PI); break;
    case Glyph::kNote: cairo_move_to(cr, 9, 9); cairo_line_to(cr, 23, 9); cairo_line_to(cr, 23, 19);
      cairo_line_to(cr, 19, 23); cairo_line_to(cr, 9, 23); cairo_close_path(cr); break;
  }
  cairo_stroke(cr);
}

void DrawToolIcon(cairo_t* cr, double r, double g, double b, Glyph glyph) {
  RoundedRect(cr, 1.5, 1.5, 29, 29, 7);
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, 32);
  cairo_pattern_add_color_stop_rgb(fill, 0, std::fmin(r + 0.18, 1), std::fmin(g + 0.18, 1), std::fmin(b + 0.18, 1));
  cairo_pattern_add_color_stop_rgb(fill, 1, r, g, b);
  cairo_set_source(cr, fill);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(fill);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  DrawToolGlyph(cr, glyph);
}

// The search field's marks: the clear button (a grey disc with a cross) and the magnifier.
void DrawClearMark(cairo_t* cr) {
  cairo_arc(cr, 8, 8, 6.5, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, 0.62, 0.62, 0.62);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 1.6);
  cairo_move_to(cr, 5.5, 5.5);
  cairo_line_to(cr, 10.5, 10.5);
  cairo_move_to(cr, 10.5, 5.5);
  cairo_line_to(cr, 5.5, 10.5);
  cairo_stroke(cr);
}

void DrawMagnifierMark(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
  cairo_set_line_width(cr, 1.6);
  cairo_arc(cr, 6.5, 6.5, 4, 0, 2 * M_PI);
  cairo_move_to(cr, 9.5, 9.5);
  cairo_line_to(cr, 14, 14);
  cairo_stroke(cr);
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
  struct Tool {
    int id;
    double r, g, b;
    Glyph glyph;
  };
  const Tool tools[] = {
      {5000, 0.25, 0.62, 0.30, Glyph::kPlus},    {5001, 0.22, 0.45, 0.78, Glyph::kPencil},
      {5002, 0.80, 0.25, 0.22, Glyph::kCross},   {5003, 0.40, 0.40, 0.48, Glyph::kLens},
      {5004, 0.55, 0.40, 0.75, Glyph::kArrowOut}, {5005, 0.45, 0.50, 0.55, Glyph::kLines},
      {5006, 0.20, 0.55, 0.65, Glyph::kPage},    {5007, 0.60, 0.45, 0.20, Glyph::kGear},
      {5011, 0.85, 0.55, 0.15, Glyph::kLink},    {5012, 0.25, 0.60, 0.35, Glyph::kBolt},
      {5013, 0.35, 0.45, 0.65, Glyph::kDown},    {5014, 0.35, 0.45, 0.65, Glyph::kRight},
      {5015, 0.35, 0.45, 0.65, Glyph::kSplit},   {5016, 0.30, 0.50, 0.45, Glyph::kSum},
      {5017, 0.70, 0.30, 0.25, Glyph::kCross},   {5018, 0.55, 0.50, 0.30, Glyph::kGear},
      {5020, 0.30, 0.55, 0.70, Glyph::kSheets},  {5021, 0.30, 0.50, 0.70, Glyph::kEye},
      {5022, 0.25, 0.62, 0.30, Glyph::kPlus},    {5024, 0.45, 0.45, 0.50, Glyph::kGear},
      {5025, 0.45, 0.45, 0.50, Glyph::kFit},     {5027, 0.40, 0.55, 0.40, Glyph::kNote},
      {5032, 0.55, 0.35, 0.60, Glyph::kDown},    {5033, 0.55, 0.45, 0.25, Glyph::kLines},
      {5034, 0.45, 0.50, 0.55, Glyph::kPage},    {5035, 0.50, 0.40, 0.55, Glyph::kPencil},
      {5038, 0.30, 0.55, 0.45, Glyph::kBolt},    {5048, 0.45, 0.45, 0.50, Glyph::kLines},
      {5050, 0.85, 0.85, 0.85, Glyph::kCircle},  {5051, 0.40, 0.50, 0.60, Glyph::kLines},
      {5052, 0.40, 0.40, 0.48, Glyph::kLensPlus}, {5060, 0.30, 0.50, 0.75, Glyph::kCircle},
      {5080, 0.45, 0.45, 0.50, Glyph::kEye},     {6000, 0.40, 0.45, 0.55, Glyph::kFit},
      {6001, 0.40, 0.45, 0.55, Glyph::kZoomOut}, {6002, 0.40, 0.45, 0.55, Glyph::kZoomIn},
      {6003, 0.40, 0.45, 0.55, Glyph::kSheets},  {6004, 0.40, 0.45, 0.55, Glyph::kCircle},
      {6005, 0.75, 0.25, 0.22, Glyph::kPage},    {6006, 0.25, 0.50, 0.75, Glyph::kArrowOut},
      {7000, 0.30, 0.55, 0.70, Glyph::kSheets},  {8000, 0.85, 0.75, 0.25, Glyph::kNote},
      {10102, 0.45, 0.45, 0.50, Glyph::kPage},   {205, 0.25, 0.62, 0.30, Glyph::kBolt},
  };
  for (const Tool& t : tools) {
    const std::string name = "ICON" + std::to_string(t.id);
    ok = ok && Write(argv[1], name.c_str(), 32, [&](cairo_t* cr) { DrawToolIcon(cr, t.r, t.g, t.b, t.glyph); });
  }
  ok = ok && Write(argv[1], "ICON9208", 16, DrawClearMark) && Write(argv[1], "ICON9209", 16, DrawMagnifierMark);
  if (argc == 3)
    ok = ok && Write(argv[2], "check-symbolic.symbolic", 14, DrawCheckMark) &&
         Write(argv[2], "dash-symbolic.symbolic", 14, DrawDashMark) &&
         Write(argv[2], "bullet-symbolic.symbolic", 14, DrawBulletMark);
  return ok ? 0 : 1;
}
