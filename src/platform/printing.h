// Page formats and print runs, in place of the platform's printing system. A page format is
// the sheet, the edges the printer cannot reach, the orientation and a scale; a print run
// shows the print dialog (unless printing without asking), then has the caller make the
// run's pages as one PDF file, and hands those pages to the printer, which applies the page
// ranges and copies the user chose. The default backend is headless: it answers the dialogs
// from a script of queued answers (a cancel when none is queued), prints into the PDF file a
// test names, and records every dialog it was shown. The GTK backend installs its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Lengths in points (1/72 inch). The sheet's sizes are those of the paper held upright;
// the margins are those of the sheet as it lies in the orientation.
struct PageFormat {
  std::string paperName = "na_letter";  // the paper's standard (PWG) name
  double paperWidth = 612;
  double paperHeight = 792;
  double top = 18, left = 18, bottom = 18, right = 18;
  bool landscape = false;
  double scale = 100;  // percent

  // The sheet's sizes as it lies in the orientation.
  double SheetWidth() const { return landscape ? paperHeight : paperWidth; }
  double SheetHeight() const { return landscape ? paperWidth : paperHeight; }
  // The printable area at (0, 0) and the sheet around it, in the points of a drawing that
  // is scaled by scale / 100 on the way to the paper: top, left, bottom, right.
  void PageRect(double rect[4]) const;
  void PaperRect(double rect[4]) const;
  // Brings every field into range: known sizes, margins that leave a printable area, a
  // scale from 1 to 1000 percent. Answers whether anything had to change.
  bool Validate();
  bool operator==(const PageFormat&) const = default;
};

// What the user chose in the print dialog.
struct PrintChoice {
  // Pages from 1, inclusive, in the order given; empty for all pages.
  std::vector<std::pair<int, int>> ranges;
  int copies = 1;
  // The last page any range asks for; 0 when there is no limit.
  int LastPageWanted() const;
  // Whether page n (from 1) is among the ranges.
  bool Wants(int page) const;
};

// The caller's part of a print run, called once the user confirmed: makes the run's pages
// as one PDF file of the format's sheets, at most up to lastPage (0: no limit). Answers
// the number of pages made, 0 when there are none, or -1 when the run was stopped or
// failed; `pdfPath` receives the file, which stays the caller's.
using MakePrintPages =
    std::function<int(const PageFormat& format, int lastPage, std::string& pdfPath)>;

struct PrintRequest {
  std::string jobName;  // UTF-8
  PageFormat format;    // the page format; the dialog's page setup comes back here
  bool showDialog = true;
  MakePrintPages makePages;
  // Called as the dialog goes, before the pages are made.
  std::function<void()> dialogClosed;
};

enum class PrintOutcome { Printed, Declined, Stopped, Failed };
struct PrintResult {
  PrintOutcome outcome = PrintOutcome::Declined;  // Declined: the dialog was cancelled
  int pagesPrinted = 0;                           // pages handed to the printer, copies counted
  std::string error;                              // what went wrong, for a Failed run
};

class PrintBackend {
 public:
  virtual ~PrintBackend() = default;
  // The page setup dialog; true, and the format changed, when the user confirmed.
  virtual bool RunPageSetup(PageFormat& format) = 0;
  virtual PrintResult RunPrint(PrintRequest& request) = 0;
  // The print dialog alone, before any page is made: true when the user confirmed, the
  // dialog's page setup then in the format. The printer and the choice (ranges, copies) are
  // kept for the next RunPrint without a dialog, which hands the pages over unasked.
  virtual bool RunPrintDialog(const std::string& jobName, PageFormat& format) = 0;
  // The default page format of a new printing session.
  virtual PageFormat DefaultPageFormat() { return PageFormat{}; }
};

// The backend in use; never null. Setting null restores the headless backend.
PrintBackend& CurrentPrintBackend();
void SetPrintBackend(PrintBackend* backend);

// A PDF file's pages as the printer draws them, read through poppler with their vectors
// kept. The file is read while the object lives.
class PDFFilePages {
 public:
  explicit PDFFilePages(const std::string& path);
  ~PDFFilePages();
  PDFFilePages(const PDFFilePages&) = delete;
  PDFFilePages& operator=(const PDFFilePages&) = delete;
  // 0 when the file could not be read.
  int Count() const;
  // Page n (from 1) in points; false when there is no such page.
  bool Size(int page, double* width, double* height) const;
  // Page n drawn onto a cairo context (void* keeps cairo out of this header) at its
  // origin, in points, as for printing; false when there is no such page.
  bool Draw(void* cairoContext, int page) const;

 private:
  void* document_ = nullptr;  // PopplerDocument
};

// The headless backend's script and record.
class HeadlessPrinting : public PrintBackend {
 public:
  struct ShownDialog {
    bool pageSetup = false;  // the page setup dialog, else the print dialog
    std::string jobName;
    PageFormat format;  // as the dialog came up
  };

  static HeadlessPrinting& Instance();
  bool RunPageSetup(PageFormat& format) override;
  // Without the dialog the next queued print answer, when there is one, still names where
  // the pages go; with none they are made and dropped.
  PrintResult RunPrint(PrintRequest& request) override;
  // Takes the next queued answer; a confirmed one stays first in the queue, so that the
  // run that follows without a dialog prints where it says.
  bool RunPrintDialog(const std::string& jobName, PageFormat& format) override;

  // The print dialog: the user prints the pages chosen into the PDF file (empty: made and
  // dropped), and may change the page setup first.
  void QueuePrint(std::string pdfPath, PrintChoice choice = {}, const PageFormat* format = nullptr);
  void QueuePageSetup(const PageFormat& format);
  void QueueCancel();

  const std::vector<ShownDialog>& Shown() const { return shown_; }
  void Reset();

 private:
  struct Answer {
    bool confirm = false;
    std::string pdfPath;
    PrintChoice choice;
    bool changesFormat = false;
    PageFormat format;
  };
  bool TakeAnswer(Answer& answer);
  std::vector<Answer> answers_;
  std::vector<ShownDialog> shown_;
};

// The pages of a made run that the choice wants, each copies times and scaled by the
// percentage onto the sheet as a printer scales them, written into a new PDF file at
// outPath (replacing it whole); answers the pages written (0: none chosen, no file) or -1
// on failure.
int CopyChosenPDFPages(const std::string& madePath, const PrintChoice& choice, double scale,
                       const std::string& outPath, std::string* error);

}  // namespace platform
