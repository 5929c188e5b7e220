// A form-like page shared by the rendering and spool benches: an invoice of 60 texts (20
// of them decimal-aligned), rules, round rectangles and a logo; drawn through the canvas,
// or by the floor straight through cairo and pango; and a private folder for the files the
// benches write.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/views/canvas.h"
#include "platform/memory.h"

namespace {

// Builds ten invoice pages as plain data and draws them by two routes: DrawFormThroughCanvas, and
// FloorPainter, which shows what the bare libraries cost. Both take their pages from Page, so a
// change to the layout reaches both, but colours, pen widths and radii are written out in each and
// must be changed together. The logo is kept as PNG bytes, which LogoHandle wraps for the canvas
// and DecodeLogo turns into a cairo surface. Folder, logo and pages are made on first use, so a
// first call inside a timed loop counts that work too. The unnamed namespace gives each source
// file that includes this its own copies.
inline constexpr int kPageWidth = 612, kPageHeight = 792;  // Letter, in points
inline constexpr int kPagesPerDocument = 10;
inline constexpr const char* kFormFont = "DejaVu Sans";

// A private folder for the files the benches write, removed at exit.
inline const std::string& Folder() {
  static const std::string folder = [] {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/qs-bench-XXXXXX";
    if (!mkdtemp(name)) {
      std::perror("bench: no private folder");
      std::exit(1);
    }
    return std::string(name);
  }();
  return folder;
}

// A cairo write callback: closure is the std::string to extend. Cairo may deliver the PNG in
// several pieces, so each is appended.
inline cairo_status_t AppendToString(void* closure, const unsigned char* data,
                                     unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The logo: a small colour PNG with a gradient, a disc and an alpha edge.
inline const std::string& Logo() {
  static const std::string bytes = [] {
    // 240 by 120 pixels for a place of 120 by 60 points, which makes two pixels to the point.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 240, 120);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 240, 120);
    cairo_pattern_add_color_stop_rgba(gradient, 0, 0.1, 0.3, 0.7, 1);
    cairo_pattern_add_color_stop_rgba(gradient, 1, 0.8, 0.9, 1.0, 0.6);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
    cairo_set_source_rgb(cr, 1, 0.6, 0.1);
    cairo_arc(cr, 60, 60, 40, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(surface, AppendToString, &png);
    cairo_surface_destroy(surface);
    return png;
  }();
  return bytes;
}

// What the page shows, drawn the same by the canvas and by the floor.
struct FormText {
  // In the order top, left, bottom, right, as MakeFormPage fills it.
  LongRect rect;
  std::string text;
  // 'D' puts the decimal point on a column shared by all amounts, so such a text must contain a
  // '.'.
  char align;  // 'L', 'R', 'C' or 'D'
  bool bold;
};

struct FormPage {
  std::vector<FormText> texts;  // 60, 20 of them 'D'
  std::vector<LongRect> boxes;  // framed round rectangles, radius 8
  LongRect shaded{};            // the totals' filled round rectangle, radius 6
  // The points give the vertical coordinate first, then the horizontal.
  std::vector<std::pair<LongPoint, LongPoint>> rules;
  LongRect logo{36, 36, 96, 156};
};

// Turns cents into text with one thousands comma: 1234567 gives whole 12345, then 12 and 345, so
// "12,345.67". It suits amounts from zero up to 999,999.99, as no second comma is placed.
inline std::string Amount(int cents) {
  char text[32];
  int whole = cents / 100;
  if (whole >= 1000)
    std::snprintf(text, sizeof text, "%d,%03d.%02d", whole / 1000, whole % 1000, cents % 100);
  else
    std::snprintf(text, sizeof text, "%d.%02d", whole, cents % 100);
  return text;
}

// The page depends on its number alone, so every run draws the same thing. The texts are 10 in the
// head, 45 in the item rows, 10 in the totals and 3 at the foot.
inline FormPage MakeFormPage(int number) {
  FormPage page;
  auto text = [&](int32_t top, int32_t left, int32_t bottom, int32_t right, std::string t,
                  char align, bool bold = false) {
    page.texts.push_back({LongRect{top, left, bottom, right}, std::move(t), align, bold});
  };
  // Ten texts in the head: title, number, dates, the customer's address.
  text(36, 380, 60, 576, "INVOICE", 'R', true);
  text(64, 380, 80, 576, "Number " + std::to_string(1000 + number), 'R');
  text(84, 380, 100, 576, "Date 12 March 2024", 'R');
  text(104, 380, 120, 576, "Due 11 April 2024", 'R');
  text(116, 44, 132, 290, "Bill to", 'L', true);
  text(134, 44, 150, 290, "Harbourside Joinery Ltd", 'L');
  text(150, 44, 166, 290, "14 Quay Street, Unit 7", 'L');
  text(166, 44, 182, 290, "Port Wendell PW3 8QT", 'L');
  text(116, 320, 132, 576, "Terms: net 30 days", 'C');
  text(200, 44, 216, 576, "Item descriptions, quantities and amounts", 'C', true);
  // Fifteen lines of items: description, quantity, amount; a rule under each.
  static const char* const kItems[] = {
      "Oak boards, planed, 2.4 m",  "Brass hinges (pair)",     "Wood glue, 1 litre",
      "Delivery within the county", "Sanding discs, 120 grit", "Varnish, satin, 2.5 litres",
      "Labour: fitting, per hour",  "Screws, assorted box",    "Walnut veneer sheet",
      "Dust extraction hire, day",  "Door handles, chrome",    "Skirting, pine, 3 m",
      "Cabinet feet, set of four",  "Design consultation",     "Waste removal"};
  int total = 0;
  for (int row = 0; row < 15; ++row) {
    // Rows are 22 apart: the last starts at 538 and its rule lies at 558, just above the column
    // ends at 560. Another row would run into the shaded totals, which start at 574.
    int32_t top = 230 + row * 22;
    // Spreads the amounts without a random source. On page 0, row 1 gives 1250 + 7919 = 9169, or
    // 91.69. Over the ten pages they run from 12.50 to 1,132.95, and the last two rows pass 1,000,
    // so both forms of Amount are drawn.
    int cents = 1250 + (row * 7919 + number * 131) % 180000;
    total += cents;
    text(top, 44, top + 18, 380, kItems[row], 'L');
    // Quantities run from 1 to 9 and start over; they play no part in the amount.
    text(top, 380, top + 18, 460, std::to_string(1 + row % 9), 'R');
    text(top, 460, top + 18, 576, Amount(cents), 'D');
    page.rules.push_back({LongPoint{top + 20, 40}, LongPoint{top + 20, 576}});
  }
  // Columns between description, quantity and amount.
  for (int32_t h : {40, 380, 460, 576})
    page.rules.push_back({LongPoint{226, h}, LongPoint{560, h}});
  // Five totals, decimal-aligned with the amounts.
  const char* const kTotals[] = {"Subtotal", "Discount", "Net", "Tax 20%", "Total due"};
  // Integer division drops part cents, yet the sums agree. Page 0 totals 850245 cents: discount
  // 42512, net 807733, tax 161546 and due 969279, which is exactly net plus tax.
  const int values[] = {total, total / 20, total - total / 20, (total - total / 20) / 5,
                        (total - total / 20) * 6 / 5};
  for (int row = 0; row < 5; ++row) {
    int32_t top = 580 + row * 20;
    text(top, 300, top + 18, 460, kTotals[row], 'R', row == 4);
    text(top, 460, top + 18, 576, Amount(values[row]), 'D', row == 4);
  }
  // Around the customer's address, the terms and the foot texts; the coordinates must follow if
  // those texts move.
  page.boxes = {LongRect{110, 36, 190, 300}, LongRect{110, 312, 190, 584},
                LongRect{690, 36, 756, 584}};
  page.shaded = LongRect{574, 296, 682, 584};
  text(696, 44, 712, 576, "Payment by bank transfer to the account shown on our letterhead.", 'L');
  text(712, 44, 728, 576, "Please quote the invoice number with your payment.", 'L');
  text(728, 44, 744, 576, "Thank you for your custom.", 'C');
  return page;
}

// Numbers wrap, so Page(12) is page 2; they must not be negative. The vector never changes once
// built, so the references stay valid.
inline const FormPage& Page(int number) {
  static std::vector<FormPage> pages = [] {
    std::vector<FormPage> made;
    for (int n = 0; n < kPagesPerDocument; ++n) made.push_back(MakeFormPage(n));
    return made;
  }();
  return pages[size_t(number % kPagesPerDocument)];
}

// Each call copies the PNG bytes into a new handle, which is the caller's to release.
inline Handle LogoHandle() {
  Handle data = nullptr;
  PtrToHand(Logo().data(), &data, Size(Logo().size()));
  return data;
}

// The shade is filled before the texts, or it would cover the totals. Draw in FloorPainter keeps
// the same order, so the two routes do matching work.
inline void DrawFormThroughCanvas(MCanvas& canvas, const FormPage& page, Handle logo) {
  const RGBColor black{0, 0, 0}, shade{0xE800, 0xEC00, 0xF400}, rule{0x9000, 0x9000, 0x9000};
  canvas.DrawImage(logo, &page.logo, 0, nullptr, 0);
  canvas.SetForeColor(&shade, 1);
  canvas.FillRoundRect(&page.shaded, 6);
  canvas.SetForeColor(&black, 1);
  canvas.PenWidth(1);
  for (const LongRect& box : page.boxes) canvas.FrameRoundRect(&box, 8);
  canvas.SetForeColor(&rule, 1);
  canvas.PenWidth(0.5f);
  for (const auto& [a, b] : page.rules) canvas.DrawLine(a, b);
  canvas.SetForeColor(&black, 1);
  for (const FormText& t : page.texts) {
    canvas.CanvasCreateFont(kFormFont, 10, t.bold ? 1 : 0);
    // The length goes through int16_t, so a text must stay under 32,768 bytes.
    canvas.WriteText(t.text.data(), int16_t(t.text.size()), &t.rect, t.align);
  }
}

// The floor: the same page straight through cairo and pango, one layout per page, the
// font described once and the decimal column found from the layout's own positions.
class FloorPainter {
 public:
  // Does the set-up that is shared by all pages. The cairo context is borrowed and must outlive
  // the painter.
  explicit FloorPainter(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {
    cairo_font_options_t* options = cairo_font_options_create();
    // With metric hinting off, and glyph positions left unrounded below, text keeps its fractional
    // widths instead of snapping to whole units.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    PangoContext* context = pango_layout_get_context(layout_);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    // The layout already exists, so it must be told that its context was changed under it.
    pango_layout_context_changed(layout_);
    PangoAttrList* attributes = pango_attr_list_new();
    // Asks for digits of equal width, so that amounts line up on both sides of the point. The list
    // takes over the attribute, and the layout holds its own reference to the list.
    pango_attr_list_insert(attributes, pango_attr_font_features_new("tnum"));
    pango_layout_set_attributes(layout_, attributes);
    pango_attr_list_unref(attributes);
    for (int bold = 0; bold < 2; ++bold) {
      fonts_[bold] = pango_font_description_new();
      pango_font_description_set_family(fonts_[bold], kFormFont);
      // An absolute size is in device units, which are points on the PDF surface, so no screen
      // resolution comes into it.
      pango_font_description_set_absolute_size(fonts_[bold], 10 * PANGO_SCALE);
      if (bold) pango_font_description_set_weight(fonts_[bold], PANGO_WEIGHT_BOLD);
    }
    pango_layout_set_font_description(layout_, fonts_[0]);
    // Taken from the regular face and used for bold as well, so both share a baseline.
    PangoFontMetrics* metrics = pango_context_get_metrics(context, fonts_[0], nullptr);
    ascent_ = double(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    pango_layout_set_text(layout_, ".00", -1);
    // The room kept to the right of the decimal column, rounded up. Font and attributes must be
    // set before this measurement.
    fraction_ = std::ceil(Width());
  }
  ~FloorPainter() {
    for (PangoFontDescription* font : fonts_) pango_font_description_free(font);
    g_object_unref(layout_);
  }

  void Draw(const FormPage& page, cairo_surface_t* logo) {
    int w = cairo_image_surface_get_width(logo), h = cairo_image_surface_get_height(logo);
    const LongRect& l = page.logo;
    cairo_save(cr_);
    cairo_rectangle(cr_, l.left, l.top, l.right - l.left, l.bottom - l.top);
    cairo_clip(cr_);
    cairo_translate(cr_, l.left, l.top);
    // Fits the image to its place, here by 0.5 both ways. The enclosing save and restore keep this
    // scale and the clip away from the rest of the page.
    cairo_scale(cr_, double(l.right - l.left) / w, double(l.bottom - l.top) / h);
    cairo_set_source_surface(cr_, logo, 0, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_set_source_rgb(cr_, 0xE8 / 255.0, 0xEC / 255.0, 0xF4 / 255.0);
    RoundRect(page.shaded, 6);
    cairo_fill(cr_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_set_line_width(cr_, 1);
    for (const LongRect& box : page.boxes) {
      RoundRect(box, 8);
      cairo_stroke(cr_);
    }
    cairo_set_source_rgb(cr_, 0x90 / 255.0, 0x90 / 255.0, 0x90 / 255.0);
    cairo_set_line_width(cr_, 0.5);
    for (const auto& [a, b] : page.rules) {
      cairo_move_to(cr_, a.h + 0.5, a.v + 0.5);
      cairo_line_to(cr_, b.h + 0.5, b.v + 0.5);
      cairo_stroke(cr_);
    }
    cairo_set_source_rgb(cr_, 0, 0, 0);
    for (const FormText& t : page.texts) Text(t);
  }

 private:
  // Measures whatever text and font the layout holds now, so set both first. Pango counts in units
  // of 1/PANGO_SCALE.
  double Width() {
    PangoRectangle logical;
    pango_layout_get_extents(layout_, nullptr, &logical);
    return double(logical.width) / PANGO_SCALE;
  }

  // Leaves a closed path for the caller to fill or stroke. Cairo joins each arc to the one before
  // with a line, which draws the straight sides. The half unit puts a 1-point stroke on whole
  // units: a left edge at 36 covers 36 to 37. The radius must not exceed half the shorter side.
  void RoundRect(const LongRect& r, double radius) {
    double x = r.left + 0.5, y = r.top + 0.5, w = r.right - r.left, h = r.bottom - r.top;
    // Without a new sub-path the first arc would be joined to any current point by a stray line.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr_, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr_, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr_, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
  }

  void Text(const FormText& t) {
    pango_layout_set_font_description(layout_, fonts_[t.bold ? 1 : 0]);
    pango_layout_set_text(layout_, t.text.data(), int(t.text.size()));
    // Texts are inset by 2 at each side.
    double left = t.rect.left + 2, right = t.rect.right - 2, width = Width(), x = left;
    if (t.align == 'R') {
      x = right - 4 - width;
    } else if (t.align == 'C') {
      x = (left + right - width) / 2;
    } else if (t.align == 'D') {
      size_t point = t.text.find('.');
      PangoRectangle at;
      pango_layout_index_to_pos(layout_, int(point), &at);
      // Moves the text left by the offset of its own point, so the point lands at right - 3 -
      // fraction_ however many digits come before it. With a rectangle ending at 576, that is 571
      // - fraction_.
      x = right - 2 - fraction_ - double(at.x) / PANGO_SCALE - 1;
    }
    cairo_save(cr_);
    cairo_rectangle(cr_, t.rect.left, t.rect.top, t.rect.right - t.rect.left,
                    t.rect.bottom - t.rect.top);
    cairo_clip(cr_);
    // A text too wide for its rectangle starts at the left inset and is clipped at the right,
    // rather than losing its beginning.
    cairo_move_to(cr_, std::max(x, left),
                  std::trunc((t.rect.top + t.rect.bottom) / 2.0) + ascent_ / 2 - 1);
    // Only the first line is drawn; no width is set on the layout, so it does not wrap.
    pango_cairo_show_layout_line(cr_, pango_layout_get_line_readonly(layout_, 0));
    cairo_restore(cr_);
  }

  cairo_t* cr_;
  PangoLayout* layout_;
  PangoFontDescription* fonts_[2] = {};
  double ascent_ = 0;
  double fraction_ = 0;
};

// Returns a new surface that the caller must destroy. The reader can live on the stack because
// cairo reads the whole image before the call returns.
inline cairo_surface_t* DecodeLogo() {
  struct Reader {
    const std::string* bytes;
    size_t at;
  } reader{&Logo(), 0};
  return cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        // Cairo needs exactly the length it asks for, so a request past the end is an error and
        // not a short read.
        if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
}

// The same document straight through cairo's PDF surface; the logo decoded on every page,
// as the canvas decodes the image data it is given.
inline bool FloorPDF(const std::string& path, int pages) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kPageWidth, kPageHeight);
  cairo_t* cr = cairo_create(surface);
  {
    // The inner block ends the painter, and with it the layout, before the context is destroyed.
    FloorPainter painter(cr);
    for (int n = 0; n < pages; ++n) {
      cairo_surface_t* logo = DecodeLogo();
      painter.Draw(Page(n), logo);
      cairo_surface_destroy(logo);
      cairo_show_page(cr);
    }
  }
  cairo_destroy(cr);
  // Finishing writes out the rest of the file, so the status is read only after it, and before the
  // surface is released; a failed write then makes the result false.
  cairo_surface_finish(surface);
  bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace
