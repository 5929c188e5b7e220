// Draws the application's authored images with cairo and writes them as PNG into the
// folder given (resources/images): the application icon, the name badge that the
// document's name is written on over the icon, the nimbrel proxy icon, the coach tip's
// mark, the swatches of colour popups, the period icons of period popups (this year,
// last year, older, and each as the year's last period) and the sort box's arrows
// (ICON162 ascending, ICON163 descending). Given a second folder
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

bool Write(const std::string& folder, const char* name, int size,
           const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  cairo_destroy(cr);
  std::string path = folder + "/" + name + ".png";
  bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!written) std::fprintf(stderr, "could not write %s\n", path.c_str());
  return written;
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
  ok = ok && Write(argv[1], "FolderClosed", 16, [](cairo_t* cr) { DrawFolder(cr, false); }) &&
       Write(argv[1], "FolderOpen", 16, [](cairo_t* cr) { DrawFolder(cr, true); });
  const Colour reportKinds[] = {{"DocCREP", 0.20, 0.55, 0.90}, {"DocRCHN", 0.55, 0.35, 0.80},
                                {"DocHREP", 0.25, 0.65, 0.35}, {"DocADF_", 0.90, 0.55, 0.15},
                                {"DocREPT", 0.55, 0.55, 0.55}, {"DocALIS", 0.55, 0.55, 0.55}};
  for (const Colour& kind : reportKinds)
    ok = ok && Write(argv[1], kind.name, 16, [&](cairo_t* cr) { DrawReportDocument(cr, kind.r, kind.g, kind.b); });
  if (argc == 3)
    ok = ok && Write(argv[2], "check-symbolic.symbolic", 14, DrawCheckMark) &&
         Write(argv[2], "dash-symbolic.symbolic", 14, DrawDashMark) &&
         Write(argv[2], "bullet-symbolic.symbolic", 14, DrawBulletMark);
  return ok ? 0 : 1;
}
