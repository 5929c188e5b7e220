// Rendering, timed beside the libraries it draws and encodes with.
//
// OptimiseGraphic of a 12-megapixel JPEG photograph for a 144 × 96-point target beside
// gdk-pixbuf alone doing the same work: decoding, the PNG and JPEG encodings that choose the
// format, and the scaling to 275 pixels per inch.
//
// A picture pane showing that photograph as an image file's data, redrawn after its first
// draw within a frame's 16 ms, beside cairo scaling the whole decoded photograph into the
// same pane at each redraw (what a pane keeping only the full-size image would pay).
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
//
// The peak memory of a process e-mailing a 10 MB attachment to a loopback SMTP server,
// beside the same process sending a 1 kB one.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "foundation/smtp/smtp.h"
#include "foundation/files/textfile.h"
#include "foundation/text/xmlwriter.h"
#include "framework/views/canvas.h"
#include "framework/views/picture.h"
#include "framework/views/pictureimage.h"
#include "peakmemory.h"
#include "window_scene.h"
#include "parser/intrinsics/hashfns.h"
#include "parser/intrinsics/tablefns.h"
#include "platform/memory.h"
#include "render/barcode.h"
#include "render/chart.h"
#include "render/curves.h"
#include "render/imagedata.h"
#include "support/smtpserver.h"
#include "formpage_support.h"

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

constexpr int kPaneWidth = 600, kPaneHeight = 450;

void BM_PhotographPictureRedraw(benchmark::State& state) {
  BenchWindowScene scene(kPaneWidth + 20, kPaneHeight + 20);
  auto* picture = new CQTPicture;
  picture->IPicture(scene.window, scene.director, kPaneWidth, kPaneHeight, 10, 10, sizeFIXEDLEFT, sizeFIXEDTOP);
  Handle data = nullptr;
  PtrToHand(Photograph().data(), &data, Size(Photograph().size()));
  picture->Specify(data);
  DisposeHandle(data);
  // The first draw decodes. A redraw that showed nothing would be fast for nothing: the
  // pane's middle must show the photograph, not the window's grey, after the first draw and
  // after the last.
  const auto photographShown = [&] {
    cairo_surface_t* shown = scene.window->nativeWindow->RenderContent();
    cairo_surface_flush(shown);
    const unsigned char* row =
        cairo_image_surface_get_data(shown) + (10 + kPaneHeight / 2) * cairo_image_surface_get_stride(shown);
    uint32_t middle = 0;
    std::memcpy(&middle, row + 4 * (10 + kPaneWidth / 2), sizeof middle);
    cairo_surface_destroy(shown);
    return (middle & 0xFFFFFF) != 0xECECEC;
  };
  const auto first = std::chrono::steady_clock::now();
  const bool drawn = photographShown();
  state.counters["first_draw_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count();
  for (auto _ : state) {
    picture->Refresh();
    cairo_surface_destroy(scene.window->nativeWindow->RenderContent());
  }
  picture->Refresh();
  if (!drawn || !photographShown()) state.SkipWithError("the photograph was not drawn");
  state.counters["ms_budget"] = 16;
}
BENCHMARK(BM_PhotographPictureRedraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PhotographFullSizeRedraw_Floor(benchmark::State& state) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(Photograph().data()), Photograph().size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  cairo_surface_t* image = SurfaceOfPixbuf(gdk_pixbuf_loader_get_pixbuf(loader));
  g_object_unref(loader);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPaneWidth + 20, kPaneHeight + 20);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(target);
    cairo_translate(cr, 10, 10);
    cairo_scale(cr, double(kPaneWidth) / kWidth, double(kPaneHeight) / kHeight);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
  }
  cairo_surface_destroy(target);
  cairo_surface_destroy(image);
}
BENCHMARK(BM_PhotographFullSizeRedraw_Floor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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

// ---- The form-like page (bench/formpage_support.h) ----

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

// ---- Peak memory of an e-mailed attachment ----

// A process sending a file of the size to a loopback server (in the same process, which
// counts but keeps nothing): the attachment is read and encoded a piece at a time, so a
// 10 MB file should cost about what a small one does.
constexpr char kMailChildFlag[] = "--render-bench-mail-child";

bool SendAttachmentOfSize(long bytes) {
  std::string path = Folder() + "/attachment-" + std::to_string(bytes) + ".bin";
  {
    std::string chunk(1 << 16, 'x');
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = char(i * 31 + 7);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    for (long done = 0; done < bytes; done += long(chunk.size()))
      std::fwrite(chunk.data(), 1, size_t(std::min<long>(long(chunk.size()), bytes - done)), out);
    std::fclose(out);
  }
  SmtpTestServer server({.offerAuth = false, .keepMessage = false});
  SmtpMail mail;
  mail.server = server.Address();
  mail.from = "office@example.com";
  mail.recipients = "ann@example.com";
  mail.subject = "Report";
  mail.text = "Attached";
  mail.attachmentPath = path;
  std::string reason;
  bool sent = SendSmtpMail(mail, &reason) == 0;
  server.Wait();
  std::filesystem::remove(path);
  return sent && server.messageBytes > uint64_t(bytes);
}

void MailPeakMemory(benchmark::State& state, long bytes) {
  long kilobytes = 0, small = 0;
  for (auto _ : state) {
    kilobytes = PeakKilobytesOfRun({kMailChildFlag, std::to_string(bytes)});
    small = PeakKilobytesOfRun({kMailChildFlag, "1000"});
  }
  if (!kilobytes || !small) state.SkipWithError("the child did not send the file");
  state.counters["peak_MB"] = double(kilobytes) / 1024;
  state.counters["over_1kB_file_MB"] = double(kilobytes - small) / 1024;
  state.counters["file_MB"] = double(bytes) / (1 << 20);
}

void BM_MailTenMegabyteAttachmentPeakMemory(benchmark::State& state) { MailPeakMemory(state, 10L << 20); }
BENCHMARK(BM_MailTenMegabyteAttachmentPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kBarcodeChildFlag) == 0) return ReportPeak(WidestBarcode());
  if (argc == 3 && std::strcmp(argv[1], kMailChildFlag) == 0) {
    bool sent = SendAttachmentOfSize(std::atol(argv[2]));
    std::filesystem::remove_all(Folder());
    return ReportPeak(sent);
  }
  if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0) {
    bool canvas = std::strcmp(argv[2], "canvas") == 0;
    bool ok = canvas ? CanvasPDF(argv[3], kLongDocumentPages) : FloorPDF(argv[3], kLongDocumentPages);
    return ReportPeak(ok);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
