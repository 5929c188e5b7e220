// Rendering, timed beside the libraries it draws and encodes with.
//
// OptimiseGraphic of a 12-megapixel JPEG photograph for a 144 × 96-point target beside
// gdk-pixbuf alone doing the same work: decoding, the PNG and JPEG encodings that choose the
// format, and the scaling to 275 pixels per inch.
//
// A form-like page (60 texts, 20 of them decimal-aligned, rules, round rectangles and a
// logo) drawn through the canvas to PDF, to PNG and into a recording, beside cairo and pango
// alone drawing the same page; a list pane's 40 rows of 8 cells redrawn on an image
// surface; and the peak memory of a 10^4-page PDF, each writer in a process of its own.
//
// A page of 30 barcode labels made and drawn, against a frame budget (no peer library
// makes these images), and the peak memory of the widest Code 128 barcode.
//
// Charts against the frame budget a window pane has (no other program does this work): a
// chart of three curves over 60 two-level periods, with legend and axes, laid out and drawn
// on an 800 × 500 bitmap within 16 ms; a line of 10^4 values within 16 ms; and hit testing
// that line within 1 ms, as every mouse move asks.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/filespec.h"
#include "foundation/pstring.h"
#include "foundation/textfile.h"
#include "foundation/xmlwriter.h"
#include "framework/views/canvas.h"
#include "parser/intrinsics/hashfns.h"
#include "parser/intrinsics/tablefns.h"
#include "platform/memory.h"
#include "render/barcode.h"
#include "render/chart.h"
#include "render/curves.h"
#include "render/imagedata.h"

extern char** environ;

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
const LongRect kTarget{0, 0, 96, 144};

// Gradients with fine grain, as a camera's photograph has.
const std::string& Photograph() {
  static const std::string bytes = [] {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, kWidth, kHeight);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    uint32_t seed = 1;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) {
          seed = seed * 1664525u + 1013904223u;
          int v = 64 +
                  (c == 0   ? x * 128 / kWidth
                   : c == 1 ? y * 128 / kHeight
                            : 64) +
                  int(seed >> 24) % 17 - 8;
          pixels[size_t(y) * stride + size_t(x) * 3 + c] = guchar(std::clamp(v, 0, 255));
        }
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "90", nullptr);
    std::string encoded(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return encoded;
  }();
  return bytes;
}

void BM_OptimiseGraphic(benchmark::State& state) {
  const std::string& photo = Photograph();
  for (auto _ : state) {
    Handle data = nullptr;
    PtrToHand(photo.data(), &data, Size(photo.size()));
    if (!OptimiseGraphic(data, &kTarget) || GetHandleSize(data) >= Size(photo.size()))
      state.SkipWithError("the photograph was not shrunk");
    DisposeHandle(data);
  }
}
BENCHMARK(BM_OptimiseGraphic)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same steps straight through gdk-pixbuf.
void BM_GdkPixbufAlone(benchmark::State& state) {
  const std::string& photo = Photograph();
  for (auto _ : state) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(photo.data()), photo.size(),
                            nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    gchar* png = nullptr;
    gchar* jpeg = nullptr;
    gsize pngSize = 0, jpegSize = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &png, &pngSize, "png", nullptr, nullptr);
    gdk_pixbuf_save_to_buffer(pixbuf, &jpeg, &jpegSize, "jpeg", nullptr, nullptr);
    double ratio = 275.0 / (kWidth / (kTarget.right / 72.0));
    GdkPixbuf* small = gdk_pixbuf_scale_simple(pixbuf, int(kWidth * ratio), int(kHeight * ratio),
                                               GDK_INTERP_BILINEAR);
    benchmark::DoNotOptimize(pngSize + jpegSize);
    g_object_unref(small);
    g_free(png);
    g_free(jpeg);
    g_object_unref(loader);
  }
}
BENCHMARK(BM_GdkPixbufAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- The form-like page ----

constexpr int kPageWidth = 612, kPageHeight = 792;  // Letter, in points
constexpr int kPagesPerDocument = 10;
constexpr const char* kFormFont = "DejaVu Sans";

// A private folder for the files the benches write, removed at exit.
const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/qs-render-bench-XXXXXX";
    if (!mkdtemp(name)) {
      std::perror("render bench: no private folder");
      std::exit(1);
    }
    return std::string(name);
  }();
  return folder;
}

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The logo: a small colour PNG with a gradient, a disc and an alpha edge.
const std::string& Logo() {
  static const std::string bytes = [] {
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
    cairo_surface_write_to_png_stream(
        surface,
        AppendToString, &png);
    cairo_surface_destroy(surface);
    return png;
  }();
  return bytes;
}

// What the page shows, drawn the same by the canvas and by the floor.
struct FormText {
  LongRect rect;
  std::string text;
  char align;  // 'L', 'R', 'C' or 'D'
  bool bold;
};

struct FormPage {
  std::vector<FormText> texts;            // 60, 20 of them 'D'
  std::vector<LongRect> boxes;            // framed round rectangles, radius 8
  LongRect shaded{};                      // the totals' filled round rectangle, radius 6
  std::vector<std::pair<LongPoint, LongPoint>> rules;
  LongRect logo{36, 36, 96, 156};
};

std::string Amount(int cents) {
  char text[32];
  int whole = cents / 100;
  if (whole >= 1000)
    std::snprintf(text, sizeof text, "%d,%03d.%02d", whole / 1000, whole % 1000, cents % 100);
  else
    std::snprintf(text, sizeof text, "%d.%02d", whole, cents % 100);
  return text;
}

FormPage MakeFormPage(int number) {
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
    int32_t top = 230 + row * 22;
    int cents = 1250 + (row * 7919 + number * 131) % 180000;
    total += cents;
    text(top, 44, top + 18, 380, kItems[row], 'L');
    text(top, 380, top + 18, 460, std::to_string(1 + row % 9), 'R');
    text(top, 460, top + 18, 576, Amount(cents), 'D');
    page.rules.push_back({LongPoint{top + 20, 40}, LongPoint{top + 20, 576}});
  }
  // Columns between description, quantity and amount.
  for (int32_t h : {40, 380, 460, 576}) page.rules.push_back({LongPoint{226, h}, LongPoint{560, h}});
  // Five totals, decimal-aligned with the amounts.
  const char* const kTotals[] = {"Subtotal", "Discount", "Net", "Tax 20%", "Total due"};
  const int values[] = {total, total / 20, total - total / 20, (total - total / 20) / 5,
                        (total - total / 20) * 6 / 5};
  for (int row = 0; row < 5; ++row) {
    int32_t top = 580 + row * 20;
    text(top, 300, top + 18, 460, kTotals[row], 'R', row == 4);
    text(top, 460, top + 18, 576, Amount(values[row]), 'D', row == 4);
  }
  page.boxes = {LongRect{110, 36, 190, 300}, LongRect{110, 312, 190, 584},
                LongRect{690, 36, 756, 584}};
  page.shaded = LongRect{574, 296, 682, 584};
  text(696, 44, 712, 576, "Payment by bank transfer to the account shown on our letterhead.", 'L');
  text(712, 44, 728, 576, "Please quote the invoice number with your payment.", 'L');
  text(728, 44, 744, 576, "Thank you for your custom.", 'C');
  return page;
}

const FormPage& Page(int number) {
  static std::vector<FormPage> pages = [] {
    std::vector<FormPage> made;
    for (int n = 0; n < kPagesPerDocument; ++n) made.push_back(MakeFormPage(n));
    return made;
  }();
  return pages[size_t(number % kPagesPerDocument)];
}

Handle LogoHandle() {
  Handle data = nullptr;
  PtrToHand(Logo().data(), &data, Size(Logo().size()));
  return data;
}

void DrawFormThroughCanvas(MCanvas& canvas, const FormPage& page, Handle logo) {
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
    canvas.WriteText(t.text.data(), int16_t(t.text.size()), &t.rect, t.align);
  }
}

// The floor: the same page straight through cairo and pango, one layout per page, the
// font described once and the decimal column found from the layout's own positions.
class FloorPainter {
 public:
  explicit FloorPainter(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    PangoContext* context = pango_layout_get_context(layout_);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_layout_context_changed(layout_);
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_font_features_new("tnum"));
    pango_layout_set_attributes(layout_, attributes);
    pango_attr_list_unref(attributes);
    for (int bold = 0; bold < 2; ++bold) {
      fonts_[bold] = pango_font_description_new();
      pango_font_description_set_family(fonts_[bold], kFormFont);
      pango_font_description_set_absolute_size(fonts_[bold], 10 * PANGO_SCALE);
      if (bold) pango_font_description_set_weight(fonts_[bold], PANGO_WEIGHT_BOLD);
    }
    pango_layout_set_font_description(layout_, fonts_[0]);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, fonts_[0], nullptr);
    ascent_ = double(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    pango_layout_set_text(layout_, ".00", -1);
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
  double Width() {
    PangoRectangle logical;
    pango_layout_get_extents(layout_, nullptr, &logical);
    return double(logical.width) / PANGO_SCALE;
  }

  void RoundRect(const LongRect& r, double radius) {
    double x = r.left + 0.5, y = r.top + 0.5, w = r.right - r.left, h = r.bottom - r.top;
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
    double left = t.rect.left + 2, right = t.rect.right - 2, width = Width(), x = left;
    if (t.align == 'R') {
      x = right - 4 - width;
    } else if (t.align == 'C') {
      x = (left + right - width) / 2;
    } else if (t.align == 'D') {
      size_t point = t.text.find('.');
      PangoRectangle at;
      pango_layout_index_to_pos(layout_, int(point), &at);
      x = right - 2 - fraction_ - double(at.x) / PANGO_SCALE - 1;
    }
    cairo_save(cr_);
    cairo_rectangle(cr_, t.rect.left, t.rect.top, t.rect.right - t.rect.left,
                    t.rect.bottom - t.rect.top);
    cairo_clip(cr_);
    cairo_move_to(cr_, std::max(x, left), std::trunc((t.rect.top + t.rect.bottom) / 2.0) + ascent_ / 2 - 1);
    pango_cairo_show_layout_line(cr_, pango_layout_get_line_readonly(layout_, 0));
    cairo_restore(cr_);
  }

  cairo_t* cr_;
  PangoLayout* layout_;
  PangoFontDescription* fonts_[2] = {};
  double ascent_ = 0;
  double fraction_ = 0;
};

cairo_surface_t* DecodeLogo() {
  struct Reader {
    const std::string* bytes;
    size_t at;
  } reader{&Logo(), 0};
  return cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
}

// One PDF document of the pages through the canvas; false when it was not written.
bool CanvasPDF(const std::string& path, int pages) {
  CFileSpec spec;
  spec.Specify(path.c_str());
  LongRect paper{0, 0, kPageHeight, kPageWidth};
  MCanvas canvas;
  if (!canvas.BeginPDFSpool(&paper, &paper, 1, &spec)) return false;
  Handle logo = LogoHandle();
  for (int n = 0; n < pages; ++n) {
    canvas.BeginPage();
    DrawFormThroughCanvas(canvas, Page(n), logo);
    canvas.EndPage();
  }
  DisposeHandle(logo);
  return canvas.EndSpool();
}

// The same document straight through cairo's PDF surface; the logo decoded on every page,
// as the canvas decodes the image data it is given.
bool FloorPDF(const std::string& path, int pages) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kPageWidth, kPageHeight);
  cairo_t* cr = cairo_create(surface);
  {
    FloorPainter painter(cr);
    for (int n = 0; n < pages; ++n) {
      cairo_surface_t* logo = DecodeLogo();
      painter.Draw(Page(n), logo);
      cairo_surface_destroy(logo);
      cairo_show_page(cr);
    }
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

void PagesPerSecond(benchmark::State& state, int64_t pagesPerIteration) {
  state.counters["pages/s"] =
      benchmark::Counter(double(state.iterations() * pagesPerIteration), benchmark::Counter::kIsRate);
}

void BM_FormPDF_Canvas(benchmark::State& state) {
  const std::string path = Folder() + "/canvas.pdf";
  for (auto _ : state)
    if (!CanvasPDF(path, kPagesPerDocument)) state.SkipWithError("the PDF was not written");
  PagesPerSecond(state, kPagesPerDocument);
}
BENCHMARK(BM_FormPDF_Canvas)->Unit(benchmark::kMillisecond);

void BM_FormPDF_Floor(benchmark::State& state) {
  const std::string path = Folder() + "/floor.pdf";
  for (auto _ : state)
    if (!FloorPDF(path, kPagesPerDocument)) state.SkipWithError("the PDF was not written");
  PagesPerSecond(state, kPagesPerDocument);
}
BENCHMARK(BM_FormPDF_Floor)->Unit(benchmark::kMillisecond);

// The page recorded into a spool document of the same pages.
void BM_FormRecording_Canvas(benchmark::State& state) {
  const std::string path = Folder() + "/spool.xml";
  LongRect paper{0, 0, kPageHeight, kPageWidth};
  Handle logo = LogoHandle();
  for (auto _ : state) {
    std::filesystem::remove(path);
    auto* file = new CTextFile;
    file->IDataFile();
    CFileSpec spec;
    spec.Specify(path.c_str());
    file->Specify(&spec);
    if (file->CreateNew(0, MakeFourCC("TEXT")) != noErr || file->Open(fsRdWrPerm) != noErr) {
      state.SkipWithError("the spool file was not made");
      file->Dispose();
      break;
    }
    MCanvas canvas;
    canvas.BeginSpool(&paper, &paper, new XMLWriter(file));
    for (int n = 0; n < kPagesPerDocument; ++n) {
      canvas.BeginPage();
      DrawFormThroughCanvas(canvas, Page(n), logo);
      canvas.EndPage();
    }
    canvas.EndSpool();
    file->Dispose();
  }
  DisposeHandle(logo);
  PagesPerSecond(state, kPagesPerDocument);
}
BENCHMARK(BM_FormRecording_Canvas)->Unit(benchmark::kMillisecond);

// The page as a colour PNG image at one pixel a point.
void BM_FormPNG_Canvas(benchmark::State& state) {
  Handle logo = LogoHandle();
  int n = 0;
  for (auto _ : state) {
    MCanvas* canvas = MCanvas::CreatePNGRenderingCanvas(kPageWidth, kPageHeight, 1);
    DrawFormThroughCanvas(*canvas, Page(n++), logo);
    Handle png = canvas->EndPNGRenderingToHandle();
    if (!png) state.SkipWithError("no PNG was made");
    DisposeHandle(png);
    delete canvas;
  }
  DisposeHandle(logo);
  PagesPerSecond(state, 1);
}
BENCHMARK(BM_FormPNG_Canvas)->Unit(benchmark::kMillisecond);

void BM_FormPNG_Floor(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPageWidth, kPageHeight);
    cairo_t* cr = cairo_create(surface);
    {
      FloorPainter painter(cr);
      cairo_surface_t* logo = DecodeLogo();
      painter.Draw(Page(n++), logo);
      cairo_surface_destroy(logo);
    }
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(
        surface,
        AppendToString, &png);
    benchmark::DoNotOptimize(png.size());
    cairo_surface_destroy(surface);
  }
  PagesPerSecond(state, 1);
}
BENCHMARK(BM_FormPNG_Floor)->Unit(benchmark::kMillisecond);

// ---- A list pane's redraw ----

// 40 rows of 8 cells on a 1280-point-wide image surface, as a list pane draws its visible
// rows: banded backgrounds, the grid, names, dates, numbers and decimal-aligned amounts,
// the long descriptions ending in "…".
void BM_ListRedraw_Canvas(benchmark::State& state) {
  constexpr int kRows = 40, kColumns = 8, kRowHeight = 16;
  static const int32_t kEdges[kColumns + 1] = {0, 90, 170, 420, 600, 760, 900, 1060, 1280};
  static const char kAligns[kColumns] = {'L', 'L', 'L', 'L', 'R', 'D', 'D', 'D'};
  std::vector<std::string> cells;
  for (int row = 0; row < kRows; ++row) {
    cells.push_back(std::to_string(12 + row % 18) + "/03/2024");
    cells.push_back(std::to_string(10400 + row));
    cells.push_back("Harbourside Joinery Ltd, fitting of the workshop's cabinets, row " +
                    std::to_string(row));
    cells.push_back(row % 2 ? "Sales:Joinery" : "Purchases:Timber");
    cells.push_back(std::to_string(row * 37 % 400));
    cells.push_back(Amount(1250 + row * 7919 % 180000));
    cells.push_back("(" + Amount(99 + row * 3571 % 90000) + ")");
    cells.push_back(Amount(250000 + row * 104729 % 9000000));
  }
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, kRows * kRowHeight);
  cairo_t* cr = cairo_create(surface);
  MCanvas canvas;
  canvas.SetContext(cr);
  const RGBColor band{0xF0F0, 0xF4F4, 0xFAFA}, white{0xFFFF, 0xFFFF, 0xFFFF},
      grid{0xD0D0, 0xD0D0, 0xD0D0}, ink{0, 0, 0};
  for (auto _ : state) {
    canvas.CanvasCreateFont(kFormFont, 11, 0);
    for (int row = 0; row < kRows; ++row) {
      int32_t top = row * kRowHeight;
      LongRect line{top, 0, top + kRowHeight, 1280};
      canvas.SetForeColor(row % 2 ? &band : &white, 1);
      canvas.FillSolidRect(&line);
      canvas.SetForeColor(&ink, 1);
      for (int column = 0; column < kColumns; ++column) {
        const std::string& text = cells[size_t(row * kColumns + column)];
        LongRect cell{top, kEdges[column], top + kRowHeight, kEdges[column + 1]};
        canvas.WriteText(text.data(), int16_t(text.size()), &cell, kAligns[column]);
      }
    }
    canvas.SetForeColor(&grid, 1);
    for (int column = 1; column < kColumns; ++column)
      canvas.DrawLine(LongPoint{0, kEdges[column]}, LongPoint{kRows * kRowHeight, kEdges[column]});
    cairo_surface_flush(surface);
  }
  canvas.SetContext(nullptr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_ListRedraw_Canvas)->Unit(benchmark::kMillisecond);

// ---- Charts ----

constexpr int kChartWidth = 800, kChartHeight = 500;

// A chart of the canvas over periods "Jan:2020", "Feb" ... with a legend.
std::unique_ptr<Chart> MakePeriodChart(MCanvas* canvas, int periods) {
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto labels = std::make_unique<Categories>("periods", 1);
  for (int p = 0; p < periods; ++p) {
    std::string label = months[p % 12];
    if (p % 12 == 0) label += ":" + std::to_string(2020 + p / 12);
    labels->AddCategory(label.c_str());
  }
  auto chart = std::make_unique<Chart>("Sales and costs", std::move(labels), canvas);
  chart->AddLegend(std::make_unique<Legend>())->visible = 1;
  return chart;
}

std::shared_ptr<Series> Wave(const char* name, int count, double base, double swing) {
  auto series = std::make_shared<Series>(name);
  for (int i = 0; i < count; ++i) series->AddValue(base + swing * std::sin(i * 0.37) + (i % 7) * swing / 10);
  return series;
}

// Lays the chart out and draws it on a white bitmap once an iteration.
void LayOutAndDraw(benchmark::State& state, Chart& chart, MCanvas& canvas) {
  const LongRect frame{0, 0, kChartHeight, kChartWidth};
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  canvas.SetBackColor(&white);
  canvas.CanvasCreateFont(kFormFont, 11, 0);
  for (auto _ : state) {
    canvas.EraseRect(&frame);
    chart.SetScales(&frame);
    chart.Draw();
    cairo_surface_flush(cairo_get_target(canvas.GetContext()));
  }
  state.counters["budget_ms"] = 16;
}

void BM_Chart_ThreeCurves60Periods(benchmark::State& state) {
  std::unique_ptr<MCanvas> canvas(MCanvas::CreatePNGRenderingCanvas(kChartWidth, kChartHeight, 1));
  std::unique_ptr<Chart> chart = MakePeriodChart(canvas.get(), 60);
  chart->AddCurve(std::make_unique<Column>(Wave("Sales", 60, 900, 300), RGBColor{0x3333, 0x6666, 0xFFFF}));
  chart->AddCurve(std::make_unique<Column>(Wave("Costs", 60, 600, 200), RGBColor{0xFFFF, 0xCCCC, 0}));
  chart->AddCurve(std::make_unique<ZigZag>(Wave("Profit", 60, 300, 150), RGBColor{0xDDDD, 0, 0}));
  chart->AddAxes();
  LayOutAndDraw(state, *chart, *canvas);
}
BENCHMARK(BM_Chart_ThreeCurves60Periods)->Unit(benchmark::kMillisecond);

constexpr int kLongLine = 10000;

// Days numbered 1 to 10^4: too many to label, one a value.
std::unique_ptr<Chart> LongLineChart(MCanvas* canvas) {
  auto days = std::make_unique<Categories>("days", 1);
  for (int d = 1; d <= kLongLine; ++d) days->AddCategory(std::to_string(d).c_str());
  auto chart = std::make_unique<Chart>("Daily balance", std::move(days), canvas);
  chart->AddLegend(std::make_unique<Legend>())->visible = 1;
  chart->AddCurve(std::make_unique<ZigZag>(Wave("Balance", kLongLine, 5000, 2500), RGBColor{0, 0x8888, 0}));
  chart->AddAxes();
  return chart;
}

void BM_Chart_Line10k(benchmark::State& state) {
  std::unique_ptr<MCanvas> canvas(MCanvas::CreatePNGRenderingCanvas(kChartWidth, kChartHeight, 1));
  std::unique_ptr<Chart> chart = LongLineChart(canvas.get());
  LayOutAndDraw(state, *chart, *canvas);
}
BENCHMARK(BM_Chart_Line10k)->Unit(benchmark::kMillisecond);

// One mouse move a pass: the point sweeps across the plot, on the line and off it.
void BM_Chart_HitTestLine10k(benchmark::State& state) {
  std::unique_ptr<MCanvas> canvas(MCanvas::CreatePNGRenderingCanvas(kChartWidth, kChartHeight, 1));
  std::unique_ptr<Chart> chart = LongLineChart(canvas.get());
  const LongRect frame{0, 0, kChartHeight, kChartWidth};
  canvas->CanvasCreateFont(kFormFont, 11, 0);
  chart->SetScales(&frame);
  const Axes& axes = *chart->axes;
  const Series& values = *chart->plot->curves[0]->series;
  int move = 0, hits = 0;
  for (auto _ : state) {
    const int index = (move * 37) % kLongLine;
    const int lift = move % 2 ? 0 : 40;  // every other move off the line
    const LongPoint point{int32_t(axes.ValueY(values.GetValue(index))) - lift, int32_t(axes.CategoryCentre(index))};
    std::string name;
    int found = -1;
    hits += chart->plot->GetHitDataPoint(point, name, found);
    ++move;
  }
  if (hits == 0) state.SkipWithError("the sweep never found the line");
  state.counters["budget_ms"] = 1;
}
BENCHMARK(BM_Chart_HitTestLine10k)->Unit(benchmark::kMicrosecond);

// ---- Peak memory of a long PDF ----

constexpr int kLongDocumentPages = 10000;
constexpr char kChildFlag[] = "--render-bench-pdf-child";

// The peak resident memory, in kilobytes, of a fresh process of this program started with
// the arguments; 0 when it failed.
long PeakKilobytesOfRun(std::vector<std::string> arguments) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::vector<char*> argv = {self.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return 0;
  return usage.ru_maxrss;
}

// The same of a process writing the long document with the writer named.
long PeakKilobytesOfChild(const char* writer) {
  std::string path = Folder() + "/long-" + writer + ".pdf";
  long kilobytes = PeakKilobytesOfRun({kChildFlag, writer, path});
  std::filesystem::remove(path);
  return kilobytes;
}

void PeakMemory(benchmark::State& state, const char* writer) {
  long kilobytes = 0;
  for (auto _ : state) kilobytes = PeakKilobytesOfChild(writer);
  if (!kilobytes) state.SkipWithError("the child did not write the document");
  state.counters["peak_MB"] = double(kilobytes) / 1024;
  state.counters["pages/s"] = benchmark::Counter(kLongDocumentPages, benchmark::Counter::kIsRate);
}

void BM_LongPDFPeakMemory_Canvas(benchmark::State& state) { PeakMemory(state, "canvas"); }
BENCHMARK(BM_LongPDFPeakMemory_Canvas)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_LongPDFPeakMemory_Floor(benchmark::State& state) { PeakMemory(state, "floor"); }
BENCHMARK(BM_LongPDFPeakMemory_Floor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- Barcode labels ----

// A Letter page of 30 labels, 3 across and 10 down, each with a Code 128 barcode of 20
// values (start, 17 characters, check, stop) placed across its top and an EAN-13 code
// below: the 60 images made, then drawn on the page at one pixel a point, as a preview
// shows them. Budget 250 ms.
constexpr int kLabelColumns = 3, kLabelRows = 10;
constexpr int kLabelWidth = kPageWidth / kLabelColumns, kLabelHeight = kPageHeight / kLabelRows;

std::string LabelText(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "QS-%05d-WIDGET-X", n);  // 17 characters of set B
  return text;
}

std::string LabelEAN(int n) {
  char twelve[16];
  std::snprintf(twelve, sizeof twelve, "5012345%05d", n);
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return std::string(twelve) + char('0' + (10 - sum % 10) % 10);
}

void DrawLabelPage(MCanvas& page, int first) {
  for (int i = 0; i < kLabelColumns * kLabelRows; ++i) {
    int32_t left = (i % kLabelColumns) * kLabelWidth, top = (i / kLabelColumns) * kLabelHeight;
    Str255 encoded, digits;
    StdToP(Code128Encode(LabelText(first + i), 0), encoded);
    StdToP(LabelEAN(first + i), digits);
    LongRect codeBounds{}, eanBounds{};
    Handle code = CreateBarcodePNG(encoded, &codeBounds);
    Handle ean = CreateEAN13PNG(digits, &eanBounds);
    LongRect area{top + 4, left + 6, top + 40, left + kLabelWidth - 6};
    int16_t used = DrawBarcodePNGWithAppropriateSizeInRect(&page, code, &area, &codeBounds, 'C');
    // The EAN-13 image at half its bounds, centred below.
    LongRect placed{0, 0, eanBounds.bottom / 2, eanBounds.right / 2};
    LongRect below{top + 4 + used, left, top + kLabelHeight, left + kLabelWidth};
    CentreRect(placed, below);
    page.DrawImage(ean, &placed, 1, nullptr, 0);
    DisposeHandle(code);
    DisposeHandle(ean);
  }
}

void BM_BarcodeLabelPage(benchmark::State& state) {
  if (Code128Encode(LabelText(0), 0).size() != 20)
    state.SkipWithError("the label is not 20 values");
  int first = 0;
  for (auto _ : state) {
    MCanvas* page = MCanvas::CreatePNGRenderingCanvas(kPageWidth, kPageHeight, 1);
    LongRect all{0, 0, kPageHeight, kPageWidth};
    page->EraseRect(&all);
    DrawLabelPage(*page, first);
    first += kLabelColumns * kLabelRows;
    delete page;
  }
  state.counters["labels/s"] = benchmark::Counter(
      double(state.iterations() * kLabelColumns * kLabelRows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BarcodeLabelPage)->Unit(benchmark::kMillisecond);

// The peak memory of a process making the widest barcode, 255 values (start, 252
// characters, check, stop): its 22616 × 288 bitmap and PNG.
constexpr char kBarcodeChildFlag[] = "--render-bench-barcode-child";

bool WidestBarcode() {
  Str255 encoded;
  StdToP(Code128Encode(std::string(252, 'Q'), 0), encoded);
  if (encoded[0] != 255) return false;
  Handle png = CreateBarcodePNG(encoded, nullptr);
  bool made = png != nullptr;
  DisposeHandle(png);
  return made;
}

void BM_WidestBarcodePeakMemory(benchmark::State& state) {
  long kilobytes = 0;
  for (auto _ : state) kilobytes = PeakKilobytesOfRun({kBarcodeChildFlag});
  if (!kilobytes) state.SkipWithError("the child did not make the barcode");
  state.counters["peak_MB"] = double(kilobytes) / 1024;
}
BENCHMARK(BM_WidestBarcodePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kBarcodeChildFlag) == 0) return WidestBarcode() ? 0 : 1;
  if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0) {
    bool canvas = std::strcmp(argv[2], "canvas") == 0;
    bool ok = canvas ? CanvasPDF(argv[3], kLongDocumentPages) : FloorPDF(argv[3], kLongDocumentPages);
    return ok ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
