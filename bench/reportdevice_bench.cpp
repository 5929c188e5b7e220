// The report output device at size, timed beside the libraries that do the same work alone.
//
// A report of 10^5 lines of 8 columns (codes, names, dates, references and four amounts
// right-aligned) written through CReport's PutLine:
//   - to a PDF file (mode 11) beside cairo and pango drawing the same cells at the same
//     places on pages of the same size, straight into a PDF file;
//   - to a text file (mode 2) beside fwrite of the same bytes;
//   - to an HTML file (mode 5) beside libxml2's xmlTextWriter writing the same table.
// A cached built-in ruler taken by number (GetRULR) against its 1 µs budget; and the peak
// memory of a PDF of 10^4, 3 × 10^4 and 10^5 pages of one line, each written by a process
// of its own, which must stay flat.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <libxml/xmlwriter.h>
#include <pango/pangocairo.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/pstring.h"
#include "helpers/headlessapp.h"
#include "lists/reports/device/report.h"
#include "lists/reports/device/ruler.h"
#include "peakmemory.h"

namespace {

constexpr int kLines = 100000;
constexpr int kColumns = 8;
// Column widths in points; the last four are amounts, right-aligned.
constexpr int16_t kWidths[kColumns] = {50, 110, 60, 60, 50, 50, 50, 50};
constexpr char kChildFlag[] = "--peak-child";

// The page every writer uses: the device's fixed page without a user interface, 576 × 800
// points, with its margins 72 top and bottom and 54 at the sides.
constexpr double kPaperWidth = 576, kPaperHeight = 800;
constexpr double kTop = 72, kLeft = 54, kBottom = 72;
constexpr double kLineHeight = 12;

const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/reportdevicebench-XXXXXX";
    return std::string(mkdtemp(pattern.data()) ? pattern : "");
  }();
  return folder;
}

// The report's lines, each its cells separated by tabs.
const std::vector<std::string>& Lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> made;
    made.reserve(kLines);
    char line[256];
    for (int n = 0; n < kLines; ++n) {
      std::snprintf(line, sizeof line, "C%05d\tCustomer %d Ltd\t%02d/%02d/2026\tINV%06d\t%d.%02d\t%d.%02d\t%d.%02d\t%d.%02d",
                    n, n % 977, 1 + n % 28, 1 + n % 12, n, n % 9000, n % 100, (n * 7) % 9000, (n * 3) % 100,
                    (n * 11) % 9000, (n * 5) % 100, (n * 13) % 90000, (n * 17) % 100);
      made.emplace_back(line);
    }
    return made;
  }();
  return lines;
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return cells;
}

// The ruler of the report: eight columns, the last four right-aligned text.
std::unique_ptr<CRepRuler> BenchRuler() {
  std::vector<RepColumn> tabs;
  for (int c = 0; c < kColumns; ++c) tabs.push_back(RepColumn{kWidths[c], -1, c >= 4 ? 'R' : 'L'});
  return std::make_unique<CRepRuler>(0, std::move(tabs), -1);
}

void EnsureApplication() {
  static bool started = [] {
    gNoGUI = true;
    qs_test::StartHeadlessApplication();
    return true;
  }();
  (void)started;
}

// The lines (or one line a page, with pages) through the device into the file in the mode.
bool DeviceReport(int16_t mode, const std::string& path, int lines, bool pagePerLine = false) {
  EnsureApplication();
  auto* report = new CReport;
  Str255 title;
  StdToP("Bench", title);
  report->IReport(title, nullptr, nullptr, nullptr);
  report->SetKeepLines(false);
  CFileSpec spec;
  spec.Specify(path.c_str());
  auto* file = new CXDataFile;
  file->IDataFile();
  file->Specify(&spec);
  report->exportFile = file;
  bool ok = report->OpenReport(mode, 0);
  if (ok) {
    report->UseRuler(BenchRuler());
    const std::vector<std::string>& text = Lines();
    for (int n = 0; n < lines && report->Error() == 0; ++n) {
      const std::string& line = text[size_t(n) % text.size()];
      report->PutLine(line.data(), int16_t(line.size()));
      report->NewLine(0);
      if (pagePerLine) report->PageBreak();
    }
    ok = report->Error() == 0;
    report->CloseReport(true, false);
  }
  report->Dispose();
  return ok && std::filesystem::exists(path);
}

// cairo and pango alone drawing the same cells at the same places.
bool FloorPDF(const std::string& path, int lines) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kPaperWidth, kPaperHeight);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
  pango_font_description_set_absolute_size(font, 10 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  double y = kTop;
  const std::vector<std::string>& text = Lines();
  for (int n = 0; n < lines; ++n) {
    if (y + kLineHeight > kPaperHeight - kBottom) {
      cairo_show_page(cr);
      y = kTop;
    }
    const std::vector<std::string> cells = Cells(text[size_t(n) % text.size()]);
    double x = kLeft;
    for (int c = 0; c < kColumns && size_t(c) < cells.size(); ++c) {
      pango_layout_set_text(layout, cells[size_t(c)].data(), int(cells[size_t(c)].size()));
      double at = x;
      if (c >= 4) {
        int w = 0, h = 0;
        pango_layout_get_size(layout, &w, &h);
        at = x + kWidths[c] - double(w) / PANGO_SCALE;
      }
      cairo_save(cr);
      cairo_rectangle(cr, x, y, kWidths[c], kLineHeight);
      cairo_clip(cr);
      cairo_move_to(cr, at, y);
      pango_cairo_show_layout(cr, layout);
      cairo_restore(cr);
      x += kWidths[c];
    }
    y += kLineHeight;
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

bool FloorText(const std::string& path, int lines) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const std::vector<std::string>& text = Lines();
  for (int n = 0; n < lines; ++n) {
    const std::string& line = text[size_t(n) % text.size()];
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
  }
  return std::fclose(out) == 0;
}

bool FloorHTML(const std::string& path, int lines) {
  xmlTextWriterPtr writer = xmlNewTextWriterFilename(path.c_str(), 0);
  if (!writer) return false;
  xmlTextWriterStartDocument(writer, nullptr, "UTF-8", nullptr);
  xmlTextWriterStartElement(writer, BAD_CAST "html");
  xmlTextWriterStartElement(writer, BAD_CAST "body");
  xmlTextWriterStartElement(writer, BAD_CAST "table");
  const std::vector<std::string>& text = Lines();
  for (int n = 0; n < lines; ++n) {
    xmlTextWriterStartElement(writer, BAD_CAST "tr");
    for (const std::string& cell : Cells(text[size_t(n) % text.size()])) {
      xmlTextWriterStartElement(writer, BAD_CAST "td");
      xmlTextWriterWriteString(writer, BAD_CAST cell.c_str());
      xmlTextWriterEndElement(writer);
    }
    xmlTextWriterEndElement(writer);
  }
  xmlTextWriterEndDocument(writer);
  xmlFreeTextWriter(writer);
  return true;
}

void Timed(benchmark::State& state, const char* name, bool (*write)(const std::string&, int)) {
  const std::string path = Folder() + "/" + name;
  Lines();
  for (auto _ : state)
    if (!write(path, kLines)) state.SkipWithError("not written");
  state.counters["lines/s"] = benchmark::Counter(double(kLines), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}

void BM_PDF_Device(benchmark::State& state) {
  Timed(state, "device.pdf", [](const std::string& path, int lines) { return DeviceReport(11, path, lines); });
}
BENCHMARK(BM_PDF_Device)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_PDF_CairoPango(benchmark::State& state) { Timed(state, "floor.pdf", FloorPDF); }
BENCHMARK(BM_PDF_CairoPango)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Text_Device(benchmark::State& state) {
  Timed(state, "device.txt", [](const std::string& path, int lines) { return DeviceReport(2, path, lines); });
}
BENCHMARK(BM_Text_Device)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_Text_Fwrite(benchmark::State& state) { Timed(state, "floor.txt", FloorText); }
BENCHMARK(BM_Text_Fwrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HTML_Device(benchmark::State& state) {
  Timed(state, "device.html", [](const std::string& path, int lines) { return DeviceReport(5, path, lines); });
}
BENCHMARK(BM_HTML_Device)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_HTML_XmlTextWriter(benchmark::State& state) { Timed(state, "floor.html", FloorHTML); }
BENCHMARK(BM_HTML_XmlTextWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

// A built-in ruler taken again: from the cache.
void BM_GetRULR_Cached(benchmark::State& state) {
  benchmark::DoNotOptimize(GetRULR(160));
  for (auto _ : state) benchmark::DoNotOptimize(GetRULR(160));
}
BENCHMARK(BM_GetRULR_Cached)->Unit(benchmark::kNanosecond);

// ---- peak memory ----

long PeakKilobytesOfChild(int pages) {
  const std::string path = Folder() + "/pages-" + std::to_string(pages) + ".pdf";
  const long kilobytes = PeakKilobytesOfRun({kChildFlag, std::to_string(pages), path});
  std::filesystem::remove(path);
  return kilobytes;
}

void PeakMemory(benchmark::State& state) {
  const int pages = int(state.range(0));
  long kilobytes = 0;
  for (auto _ : state) kilobytes = PeakKilobytesOfChild(pages);
  if (!kilobytes) state.SkipWithError("the child did not write the document");
  state.counters["peak_MB"] = double(kilobytes) / 1024;
  state.counters["pages/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(PeakMemory)->Name("BM_PDFPages_PeakMemory")->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0) {
    return ReportPeak(DeviceReport(11, argv[3], std::atoi(argv[2]), true));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
