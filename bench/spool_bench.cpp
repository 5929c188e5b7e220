// Print spools, timed beside the libraries underneath, one section per part of the work.
//
// Spool file and page replay: 10^4 form pages (the invoice of formpage_support.h) recorded
// into a spool file; Preparse of that file beside expat alone parsing it in the same pieces
// (the target: at most 1.3 times expat); the peak memory of a fresh process indexing 10^4
// and 10^5 pages (the target: flat); GetPageXML of pages 1, 5000 and 10^4 (the target:
// within twice each other); SaveAsPDF of 10^3 pages beside cairo and pango drawing them
// straight into a PDF (the target: at most twice the floor).
//
// Output devices: 10^4 form pages recorded by the XML spooler (pages per second); the
// thumbnail of a form document (the target: within 100 ms); a 100-page printer run through
// the headless printer beside the PDF device writing the same pages (the target: within 3
// times, each page going once more through poppler).
#include <benchmark/benchmark.h>
#include <expat.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "formpage_support.h"
#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "helpers/headlessapp.h"
#include "platform/printing.h"
#include "render/formdocument_support.h"
#include "render/spooldevices.h"
#include "render/spoolfile.h"

extern char** environ;

namespace {

// ---- Spool file and page replay ----

const LongRect kPaper{0, 0, kPageHeight, kPageWidth};

// Records pages of the form into a spool file at the path; false when it was not written.
bool RecordForms(const std::string& path, int pages) {
  CFileSpec spec;
  spec.Specify(path.c_str());
  CSpoolFile* file = MakeSpoolFile(&spec);
  if (!file) return false;
  Handle logo = LogoHandle();
  bool ok = false;
  {
    MCanvas canvas;
    SpoolRecorder recorder(file, &canvas);
    recorder.Begin(kPaper, kPaper);
    for (int n = 0; n < pages; ++n) {
      recorder.OpenPage();
      DrawFormThroughCanvas(canvas, Page(n), logo);
      recorder.ClosePage();
    }
    ok = recorder.End();
  }
  DisposeHandle(logo);
  file->Dispose();
  return ok;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Spool files made once per run: `pages` recorded pages, or for 10^5 the pages of the 10^4
// file written ten times over (what Preparse reads does not depend on how it was made).
const std::string& SpoolOf(int pages) {
  static std::map<int, std::string> made;
  auto found = made.find(pages);
  if (found != made.end()) return found->second;
  std::string path = Folder() + "/run-" + std::to_string(pages) + ".xml";
  if (pages <= 10000) {
    if (!RecordForms(path, pages)) path.clear();
  } else {
    std::string text = ReadText(SpoolOf(10000));
    size_t first = text.find("\t<page "), end = text.rfind("</document>");
    std::ofstream out(path, std::ios::binary);
    out << text.substr(0, first);
    for (int copy = 0; copy < pages / 10000; ++copy) out << text.substr(first, end - first);
    out << "</document>\n";
  }
  return made[pages] = path;
}

void BM_RecordFormPages(benchmark::State& state) {
  const int pages = int(state.range(0));
  const std::string path = Folder() + "/record.xml";
  for (auto _ : state)
    if (!RecordForms(path, pages)) state.SkipWithError("the spool was not written");
  state.counters["pages/s"] =
      benchmark::Counter(double(state.iterations()) * pages, benchmark::Counter::kIsRate);
  state.counters["MB"] = double(std::filesystem::file_size(path)) / (1 << 20);
}
BENCHMARK(BM_RecordFormPages)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A spool file of the run as the preview opens one.
CSpoolFile* OpenSpool(const std::string& path) {
  CFileSpec spec;
  spec.Specify(path.c_str());
  auto* file = new CSpoolFile;
  file->ISpoolFile();
  file->Specify(&spec);
  return file;
}

void BM_Preparse(benchmark::State& state) {
  CSpoolFile* file = OpenSpool(SpoolOf(int(state.range(0))));
  for (auto _ : state)
    if (!file->Preparse() || file->PageCount() != state.range(0))
      state.SkipWithError("not indexed");
  file->Close();
  file->Dispose();
  state.counters["pages/s"] = benchmark::Counter(
      double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Preparse)->Arg(10000)->Unit(benchmark::kMillisecond);

// The floor: expat alone over the same bytes in the same 64 KB pieces, read the same way.
void BM_ExpatAlone(benchmark::State& state) {
  std::string path = SpoolOf(int(state.range(0)));
  std::vector<char> chunk(64 * 1024);
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    XML_Parser parser = XML_ParserCreate(nullptr);
    off_t at = 0;
    for (;;) {
      ssize_t got = pread(fd, chunk.data(), chunk.size(), at);
      if (got < 0) break;
      at += got;
      if (XML_Parse(parser, chunk.data(), int(got), got == 0) != XML_STATUS_OK) {
        state.SkipWithError("expat refused the file");
        break;
      }
      if (got == 0) break;
    }
    XML_ParserFree(parser);
    close(fd);
  }
  state.counters["pages/s"] = benchmark::Counter(
      double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExpatAlone)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr char kPreparseChild[] = "--spool-bench-preparse-child";

// The peak resident memory, in kilobytes, of a fresh process of this program indexing the
// spool file; 0 when it failed. The child reads its own high-water mark: a spawned child's
// rusage would count the parent's memory it shared before exec.
long PeakKilobytesIndexing(const std::string& path) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::string report = path + ".peak";
  std::vector<char*> argv = {self.data(), const_cast<char*>(kPreparseChild),
                             const_cast<char*>(path.c_str()), report.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  long kilobytes = std::atol(ReadText(report).c_str());
  std::filesystem::remove(report);
  return kilobytes;
}

// VmHWM of /proc/self/status, in kilobytes.
long HighWaterKilobytes() {
  std::istringstream status(ReadText("/proc/self/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

void BM_PreparsePeakMemory(benchmark::State& state) {
  std::string path = SpoolOf(int(state.range(0)));
  long kilobytes = 0;
  for (auto _ : state) kilobytes = PeakKilobytesIndexing(path);
  if (!kilobytes) state.SkipWithError("the child did not index the file");
  state.counters["peak_MB"] = double(kilobytes) / 1024;
  state.counters["file_MB"] = double(std::filesystem::file_size(path)) / (1 << 20);
}
BENCHMARK(BM_PreparsePeakMemory)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_GetPageXML(benchmark::State& state) {
  static CSpoolFile* file = [] {
    CSpoolFile* f = OpenSpool(SpoolOf(10000));
    f->Preparse();
    return f;
  }();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string page = file->GetPageXML(int32_t(state.range(0)));
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  if (bytes < 1000) state.SkipWithError("the page was not read");
  state.counters["page_KB"] = double(bytes) / 1024;
}
BENCHMARK(BM_GetPageXML)->Arg(1)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);

constexpr int kPDFPages = 1000;

void BM_SaveAsPDF(benchmark::State& state) {
  CSpoolFile* file = OpenSpool(SpoolOf(kPDFPages));
  file->Preparse();
  CFileSpec spec;
  spec.Specify((Folder() + "/saved.pdf").c_str());
  for (auto _ : state) {
    int32_t first = 1;
    if (!file->SaveAsPDF(&kPaper, &kPaper, 1, &spec, first, kPDFPages))
      state.SkipWithError("the PDF was not written");
  }
  file->Close();
  file->Dispose();
  state.counters["pages/s"] =
      benchmark::Counter(double(state.iterations()) * kPDFPages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaveAsPDF)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SaveAsPDF_Floor(benchmark::State& state) {
  const std::string path = Folder() + "/floor.pdf";
  for (auto _ : state)
    if (!FloorPDF(path, kPDFPages)) state.SkipWithError("the PDF was not written");
  state.counters["pages/s"] =
      benchmark::Counter(double(state.iterations()) * kPDFPages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaveAsPDF_Floor)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- Output devices ----

// One form a page, the whole sheet: the bench's invoice pages in order.
class FormPages : public CFormPrinter {
 public:
  explicit FormPages(int pages) : pages_(pages), logo_(LogoHandle()) {}
  ~FormPages() override { DisposeHandle(logo_); }
  bool MoreToPrint() override { return next_ < pages_; }
  void Print1Form(LongRect*) override { DrawFormThroughCanvas(*gCurrentOutputDevice, Page(next_), logo_); }
  void PostPrint1Advance() override { ++next_; }

 private:
  int pages_;
  int next_ = 0;
  Handle logo_;
};

// A device of the sheet's size with no margins, one form a page.
template <class Device>
Device* NewDevice(FormPages* forms) {
  static bool started = [] {
    qs_test::StartHeadlessApplication();
    return true;
  }();
  (void)started;
  auto* device = new Device;
  device->IXPrinter(forms);
  platform::PageFormat sheet;
  sheet.top = sheet.left = sheet.bottom = sheet.right = 0;
  device->SetPrintRecord(&sheet);
  device->cardWidth = kPageWidth;
  device->cardHeight = kPageHeight;
  return device;
}

void BM_XMLSpoolerFormPages(benchmark::State& state) {
  const int pages = int(state.range(0));
  const std::string path = Folder() + "/spooled.xml";
  for (auto _ : state) {
    FormPages forms(pages);
    auto* spooler = NewDevice<CXMLSpooler>(&forms);
    spooler->pdfFile = new CFileSpec;
    spooler->pdfFile->Specify(path.c_str());
    if (!spooler->DoPrint(false, reinterpret_cast<ConstStringPtr>("")) || spooler->pageCount != pages)
      state.SkipWithError("the pages were not spooled");
    spooler->Dispose();
  }
  state.counters["pages/s"] =
      benchmark::Counter(double(state.iterations()) * pages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XMLSpoolerFormPages)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Thumbnail(benchmark::State& state) {
  const std::string path = Folder() + "/Invoice.invc";
  if (!qs_test::MakeFormDocument(path, {{MakeFourCC("FORM"), 128, "form"}}))
    state.SkipWithError("no form document");
  for (auto _ : state) {
    FormPages forms(1);
    auto* thumbnailer = NewDevice<CThumbnailer>(&forms);
    CXDataFile* document = qs_test::OpenFormDocument(path);
    thumbnailer->DoThumbnail(document);
    if (!document->GetObject(MakeFourCC("GRAF"), -1)) state.SkipWithError("no thumbnail stored");
    document->Dispose();
    thumbnailer->Dispose();
  }
}
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond);

constexpr int kPrintedPages = 100;

void BM_PrinterRun(benchmark::State& state) {
  const std::string path = Folder() + "/printed.pdf";
  for (auto _ : state) {
    FormPages forms(kPrintedPages);
    auto* printer = NewDevice<CXPrinter>(&forms);
    platform::HeadlessPrinting::Instance().QueuePrint(path);
    if (!printer->DoPrint(false, reinterpret_cast<ConstStringPtr>("\x05" "Bench")) ||
        printer->pageCount != kPrintedPages)
      state.SkipWithError("the pages were not printed");
    printer->Dispose();
  }
  state.counters["pages/s"] =
      benchmark::Counter(double(state.iterations()) * kPrintedPages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrinterRun)->Unit(benchmark::kMillisecond);

void BM_PDFDeviceRun(benchmark::State& state) {
  const std::string path = Folder() + "/device.pdf";
  for (auto _ : state) {
    FormPages forms(kPrintedPages);
    auto* pdf = NewDevice<CXPDFer>(&forms);
    pdf->pdfFile = new CFileSpec;
    pdf->pdfFile->Specify(path.c_str());
    if (!pdf->DoPrint(false, reinterpret_cast<ConstStringPtr>("\x05" "Bench")) ||
        pdf->pageCount != kPrintedPages)
      state.SkipWithError("the PDF was not written");
    pdf->Dispose();
  }
  state.counters["pages/s"] =
      benchmark::Counter(double(state.iterations()) * kPrintedPages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PDFDeviceRun)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kPreparseChild) == 0) {
    CSpoolFile* file = OpenSpool(argv[2]);
    bool ok = file->Preparse() && file->PageCount() > 0;
    file->Dispose();
    std::ofstream(argv[3]) << HighWaterKilobytes();
    return ok ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
