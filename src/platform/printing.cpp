// The print backend switch, page-format geometry, the PDF pages a printer draws, and the
// headless backend that prints into PDF files.
#include "platform/printing.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/poppler.h"

namespace platform {

namespace {

// Null stands for the headless backend. The pointer is only stored, never deleted, so a backend
// must be replaced or set back to null before it is destroyed.
PrintBackend* printBackend = nullptr;

// Larger than any sheet a printer takes (200 inches).
constexpr double kLargestSheet = 14400;

}  // namespace

PrintBackend& CurrentPrintBackend() {
  return printBackend ? *printBackend : HeadlessPrinting::Instance();
}
void SetPrintBackend(PrintBackend* backend) {
  printBackend = backend;
}

// ---- page formats ----

void PageFormat::PageRect(double rect[4]) const {
  // Margins and sheet are in paper points, the result in drawing points, which the scale shrinks
  // or enlarges later. Upright default sheet at 50 percent: k is 2, so bottom is (792 - 36) * 2 =
  // 1512 and right (612 - 36) * 2 = 1152.
  double k = 100 / scale;
  rect[0] = 0;
  rect[1] = 0;
  rect[2] = (SheetHeight() - top - bottom) * k;
  rect[3] = (SheetWidth() - left - right) * k;
}

void PageFormat::PaperRect(double rect[4]) const {
  double k = 100 / scale;
  // The origin is the printable area's corner, so the sheet begins at negative coordinates: the
  // default format gives -18, -18, 774, 594.
  rect[0] = -top * k;
  rect[1] = -left * k;
  rect[2] = (SheetHeight() - top) * k;
  rect[3] = (SheetWidth() - left) * k;
}

// The paper is settled first because the margin checks measure against the sheet. The result comes
// from comparing with a copy taken at the start; a NaN field counts as changed, since it is
// replaced and NaN equals nothing.
bool PageFormat::Validate() {
  PageFormat before = *this;
  auto sane = [](double v, double low, double high) {
    return std::isfinite(v) && v >= low && v <= high;
  };
  // One bad size replaces name, width and height together, so that the name still fits the sizes.
  if (!sane(paperWidth, 1, kLargestSheet) || !sane(paperHeight, 1, kLargestSheet)) {
    PageFormat letter;
    paperName = letter.paperName;
    paperWidth = letter.paperWidth;
    paperHeight = letter.paperHeight;
  }
  for (double* margin : {&top, &left, &bottom, &right})
    if (!sane(*margin, 0, kLargestSheet)) *margin = 0;
  // The margins must leave at least a point to print on.
  if (top + bottom >= SheetHeight() - 1) top = bottom = 0;
  if (left + right >= SheetWidth() - 1) left = right = 0;
  // std::clamp would let NaN through, as its comparisons are all false. Infinity also ends up at
  // 100 rather than at the limit.
  if (!std::isfinite(scale)) scale = 100;
  scale = std::clamp(scale, 1.0, 1000.0);
  return !(before == *this);
}

int PrintChoice::LastPageWanted() const {
  int last = 0;
  // The pair is a copy, so swapping a reversed range leaves the stored choice alone. Ranges 5-2
  // and 1-3 give 5.
  for (auto [first, end] : ranges) {
    if (end < first) std::swap(first, end);
    last = std::max(last, end);
  }
  return last;
}

bool PrintChoice::Wants(int page) const {
  if (ranges.empty()) return true;
  return std::any_of(ranges.begin(), ranges.end(), [page](std::pair<int, int> range) {
    return page >= std::min(range.first, range.second) &&
           page <= std::max(range.first, range.second);
  });
}

// ---- PDF pages ----

PDFFilePages::PDFFilePages(const std::string& path) {
  // Every early return leaves the document null, which the other methods treat as a file of no
  // pages.
  const Poppler* poppler = LoadPoppler();
  if (!poppler) return;
  // GLib builds a file URI only from an absolute path; a relative one yields null and so no pages.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return;
  document_ = poppler->document_new_from_file(uri, nullptr, nullptr);
  g_free(uri);
}

PDFFilePages::~PDFFilePages() {
  if (document_) g_object_unref(document_);
}

int PDFFilePages::Count() const {
  if (!document_) return 0;  // poppler is loaded when there is a document
  return std::max(0, LoadPoppler()->document_get_n_pages(static_cast<PopplerDocument*>(document_)));
}

bool PDFFilePages::Size(int page, double* width, double* height) const {
  // Count() is 0 without a document, so this test also keeps the null document and a null function
  // table from being used below. Pages count from 1 here and from 0 in poppler.
  if (page < 1 || page > Count()) return false;
  const Poppler* poppler = LoadPoppler();
  PopplerPage* p = poppler->document_get_page(static_cast<PopplerDocument*>(document_), page - 1);
  if (!p) return false;
  poppler->page_get_size(p, width, height);
  g_object_unref(p);
  return true;
}

bool PDFFilePages::Draw(void* cairoContext, int page) const {
  if (!cairoContext || page < 1 || page > Count()) return false;
  const Poppler* poppler = LoadPoppler();
  PopplerPage* p = poppler->document_get_page(static_cast<PopplerDocument*>(document_), page - 1);
  if (!p) return false;
  poppler->page_render_for_printing(p, static_cast<cairo_t*>(cairoContext));
  g_object_unref(p);
  return true;
}

namespace {

struct PDFStream {
  int fd = -1;
  bool failed = false;
};

// Cairo's output goes to the descriptor in the closure. A write may take fewer bytes than asked,
// so the loop goes on with the rest. A failure sticks: later calls write nothing and report the
// error again.
cairo_status_t WriteStream(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<PDFStream*>(closure);
  while (length > 0 && !out->failed) {
    ssize_t written = write(out->fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0)
      out->failed = true;
    else {
      data += written;
      length -= unsigned(written);
    }
  }
  return out->failed ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Redraws the wanted pages into a temporary file, then checks cairo, the stream, fsync and close
// before the rename. Until that rename a file already at outPath stays as it was.
int CopyChosenPDFPages(const std::string& madePath, const PrintChoice& choice, double scale,
                       const std::string& outPath, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return -1;
  };
  PDFFilePages pages(madePath);
  if (pages.Count() == 0) return fail("the printed pages could not be read");
  // Written beside the file and renamed over it once whole.
  std::string temporary = outPath + ".XXXXXX";
  PDFStream stream;
  // The X's are overwritten in place, so temporary then holds the real name that the rename and
  // unlink calls need.
  stream.fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0600);
  if (stream.fd < 0) return fail("could not create " + outPath);
  // This first size is only a start; each page sets its own before it is drawn.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(WriteStream, &stream, 612, 792);
  cairo_t* context = cairo_create(surface);
  int written = 0;
  // Copies are the outer loop, so they come out collated: pages 1 and 2 twice give 1, 2, 1, 2.
  for (int copy = 0; copy < std::max(1, choice.copies); ++copy) {
    for (int n = 1; n <= pages.Count(); ++n) {
      if (!choice.Wants(n)) continue;
      double width = 0, height = 0, k = scale / 100;
      pages.Size(n, &width, &height);
      // Cairo applies a size to the current page only if nothing has been drawn on it yet. At 50
      // percent a 612 by 792 page becomes 306 by 396.
      cairo_pdf_surface_set_size(surface, std::max(1.0, width * k), std::max(1.0, height * k));
      cairo_save(context);
      cairo_scale(context, k, k);
      pages.Draw(context, n);
      cairo_restore(context);
      cairo_show_page(context);
      ++written;
    }
  }
  cairo_destroy(context);
  // Finishing writes out the rest of the PDF through WriteStream, so stream and descriptor must
  // still be alive, and the status means something only afterwards.
  cairo_surface_finish(surface);
  bool whole = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && !stream.failed;
  cairo_surface_destroy(surface);
  // The calls stand before whole so that they run even after a failure; the other way round, close
  // would be skipped and the descriptor would stay open.
  whole = fsync(stream.fd) == 0 && whole;
  whole = close(stream.fd) == 0 && whole;
  // No page among the ranges chosen: nothing is printed, and no file made.
  if (written == 0) {
    unlink(temporary.c_str());
    return 0;
  }
  if (!whole || std::rename(temporary.c_str(), outPath.c_str()) != 0) {
    unlink(temporary.c_str());
    return fail("could not write " + outPath);
  }
  return written;
}

// ---- the headless backend ----

HeadlessPrinting& HeadlessPrinting::Instance() {
  static HeadlessPrinting instance;
  return instance;
}

// Answers leave in the order they were queued, whichever dialog asks. An empty queue leaves the
// caller's answer untouched, and the dialogs take that as a cancel.
bool HeadlessPrinting::TakeAnswer(Answer& answer) {
  if (answers_.empty()) return false;
  answer = std::move(answers_.front());
  answers_.erase(answers_.begin());
  return true;
}

bool HeadlessPrinting::RunPageSetup(PageFormat& format) {
  shown_.push_back({true, {}, format});
  Answer answer;
  if (!TakeAnswer(answer) || !answer.confirm) return false;
  if (answer.changesFormat) format = answer.format;
  return true;
}

// An answer is taken, the caller makes the pages, and they are either copied to the answer's file
// or merely counted. A cancelled dialog returns the default outcome, Declined.
PrintResult HeadlessPrinting::RunPrint(PrintRequest& request) {
  PrintResult result;
  Answer answer;
  if (request.showDialog) {
    shown_.push_back({false, request.jobName, request.format});
    if (!TakeAnswer(answer) || !answer.confirm) {
      if (request.dialogClosed) request.dialogClosed();
      return result;
    }
    if (answer.changesFormat) request.format = answer.format;
  } else if (!answers_.empty() && answers_.front().confirm) {
    // Only a confirmed answer is taken here; a queued cancel stays for the next dialog. The
    // answer's format is not applied on this path, so the request's own format holds.
    TakeAnswer(answer);
  }
  if (request.dialogClosed) request.dialogClosed();
  std::string made;
  int pages = request.makePages
                  ? request.makePages(request.format, answer.choice.LastPageWanted(), made)
                  : 0;
  if (pages < 0) {
    result.outcome = PrintOutcome::Stopped;
    return result;
  }
  result.outcome = PrintOutcome::Printed;
  if (pages == 0) return result;
  if (answer.pdfPath.empty()) {
    // Nothing is written, but the count matches a real run: of 3 pages, range 2-3 in 2 copies
    // gives 4. Fewer than one copy counts as one.
    for (int n = 1; n <= pages; ++n)
      result.pagesPrinted += answer.choice.Wants(n) ? std::max(1, answer.choice.copies) : 0;
    return result;
  }
  int written =
      CopyChosenPDFPages(made, answer.choice, request.format.scale, answer.pdfPath, &result.error);
  if (written < 0) {
    result.outcome = PrintOutcome::Failed;
    return result;
  }
  result.pagesPrinted = written;
  return result;
}

bool HeadlessPrinting::RunPrintDialog(const std::string& jobName, PageFormat& format) {
  shown_.push_back({false, jobName, format});
  Answer answer;
  if (!TakeAnswer(answer) || !answer.confirm) return false;
  if (answer.changesFormat) format = answer.format;
  // The caller already has the new format, so the answer put back must not set it a second time.
  answer.changesFormat = false;
  // At the front, ahead of answers queued earlier, so that the next RunPrint is the one to find
  // it.
  answers_.insert(answers_.begin(), std::move(answer));
  return true;
}

void HeadlessPrinting::QueuePrint(std::string pdfPath, PrintChoice choice,
                                  const PageFormat* format) {
  Answer answer;
  answer.confirm = true;
  answer.pdfPath = std::move(pdfPath);
  answer.choice = std::move(choice);
  // Without a format the dialog leaves the caller's page setup as it is.
  if (format) {
    answer.changesFormat = true;
    answer.format = *format;
  }
  answers_.push_back(std::move(answer));
}

// Page setup and print answers share one queue, so a script must queue them in the order the
// dialogs will appear.
void HeadlessPrinting::QueuePageSetup(const PageFormat& format) {
  Answer answer;
  answer.confirm = true;
  answer.changesFormat = true;
  answer.format = format;
  answers_.push_back(std::move(answer));
}

void HeadlessPrinting::QueueCancel() {
  // A default answer has confirm false, which is a cancel.
  answers_.push_back({});
}

void HeadlessPrinting::Reset() {
  // The instance lives as long as the program, so answers left over would reach the next script's
  // dialogs.
  answers_.clear();
  shown_.clear();
}

}  // namespace platform
