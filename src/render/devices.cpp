// The device root, the grid of forms every form device lays its pages out with, and the
// printer. The printer makes the run's pages as a private temporary PDF once the user
// confirmed the print dialog (so memory stays flat however long the run), and the platform
// hands that file's pages to the printer, which applies the ranges and copies chosen.
#include "render/devices.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/core/fail.h"
#include "foundation/files/filespec.h"
#include "foundation/core/panels.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/text/textencoding.h"
#include "foundation/core/waitcursor.h"
#include "platform/memory.h"
#include "platform/printing.h"
#include "render/fontregistry.h"
#include "render/mailsettings.h"
#include "render/spoolwait.h"

// Lays forms out as cards on pages and prints them. DoPrint hands the platform a request with a
// callback, which takes over the chosen format, measures the paper again, opens a PDF spool and
// runs the grid loop. That loop asks the form printer for one record after another and opens a
// page only when a form is due. The result travels in status and pageCount, so both are read after
// the loop. Margins and paper must be set before the grid, which divides the card size into them.
CDeviceContext* gCurrentOutputDevice = nullptr;
int16_t kPrintingDPI = 72;
PreviewDeviceHooks gPreviewDeviceHooks;
bool gModalPreview = false;

namespace {

// Cards are kept this far from the paper's edges when a card is scaled to fit.
constexpr int32_t kFitEdge = 36;

int32_t Width(const LongRect& r) {
  return r.right - r.left;
}
int32_t Height(const LongRect& r) {
  return r.bottom - r.top;
}

}  // namespace

// ---- the device root ----

void CDeviceContext::IDeviceContext() {
  gCurrentOutputDevice = this;
  kPrintingDPI = 72;
  Reset();
  // A repeated call keeps the registry, so font indexes handed out earlier still name the same
  // families.
  if (!fontRegistry) {
    fontRegistry = new CFontRegistry;
    fontRegistry->IFontRegistry();
  }
}

void CDeviceContext::Dispose() {
  if (fontRegistry) {
    fontRegistry->Dispose();
    fontRegistry = nullptr;
  }
  // Another device may have been initialised since; the global is cleared only when it still
  // points here.
  if (gCurrentOutputDevice == this) gCurrentOutputDevice = nullptr;
  DestroyCanvas();
  CObject::Dispose();
}

void CDeviceContext::CanvasCreateFont(int index, float size, int16_t style) {
  // Without high-quality rendering the index is never looked up, so a missing registry matters
  // only past this line.
  if (!IsHQRendering()) return;
  if (!fontRegistry) QS_FAIL("no font list");
  std::string name = fontRegistry->FontName(int16_t(index));
  MCanvas::CanvasCreateFont(name.c_str(), size, style);
}

void CDeviceContext::CanvasCreateFont(const char* name, float size, int16_t style) {
  MCanvas::CanvasCreateFont(name, size, style);
}

// ---- the printer ----

void CXPrinter::IXPrinter(CFormPrinter* printer) {
  IDeviceContext();
  SetTextIsUTF8(true);
  if (!noPrinter) pageFormat = NewDefaultPageFormat();
  formPrinter = printer;
}

void CXPrinter::Dispose() {
  ReleasePREC(pageFormat);
  if (pdfFile) {
    pdfFile->Dispose();
    pdfFile = nullptr;
  }
  if (recipient) {
    DisposeHandle(recipient);
    recipient = nullptr;
  }
  CDeviceContext::Dispose();
}

void CXPrinter::SetPrintRecord(OpaquePMPageFormat* format) {
  if (!format) return;
  // The contents are copied into a format this device owns; the caller's pointer is not kept.
  if (!pageFormat) pageFormat = NewDefaultPageFormat();
  *pageFormat = *format;
  MyPrValidate(pageFormat);
}

int16_t CXPrinter::GetPageScaling() {
  if (!pageFormat) return 100;
  // Truncated first, then limited: 79.6 gives 79 and 0.4 gives 1. The lower limit keeps
  // SetCardRect from dividing by zero.
  return int16_t(std::clamp(std::trunc(pageFormat->scale), 1.0, 1000.0));
}

bool CXPrinter::DoPageSetup() {
  if (gNoGUI) return false;
  if (!pageFormat) pageFormat = NewDefaultPageFormat();
  // Lives until the method returns, so it spans the dialog.
  PanelModality modal;
  bool confirmed = platform::CurrentPrintBackend().RunPageSetup(*pageFormat);
  MyPrValidate(pageFormat);
  return confirmed;
}

void CXPrinter::GetPageInfo(LongRect* paper, LongRect* page) {
  // The callee takes the page before the paper, the reverse of this method's own order.
  GetPageAndPaperFromTHPrint(pageFormat, page, paper);
}

bool CXPrinter::OpenPrintMgr() {
  if (formPrinter) margins = formPrinter->margins;
  GetPageInfo(&paperRect, &pageRect);
  // Equal margins on opposite sides leave room for one card. Paper 792 high and 612 wide with a
  // card of 400 by 300 gives 196 above and below and 156 at the sides, so RunGrid finds 300 points
  // of width and one column.
  if (formPrinter && formPrinter->centre) {
    auto v = int16_t((Height(paperRect) - cardHeight) / 2);
    auto h = int16_t((Width(paperRect) - cardWidth) / 2);
    margins = LongRect{v, h, v, h};
  }
  SetCardRect(false);
  return true;
}

void CXPrinter::SetCardRect(bool scaledForCentre) {
  cardRect = LongRect{0, 0, cardHeight, cardWidth};
  if (!scaledForCentre || !formPrinter || !formPrinter->centre) return;
  // Enlarges the rectangle by the inverse of the page scale: at 50 percent the factor is 2, and a
  // card 300 wide gets a rectangle 600 wide.
  double factor = 100.0 / GetPageScaling();
  cardRect.bottom = int32_t(cardHeight * factor);
  cardRect.right = int32_t(cardWidth * factor);
}

void CXPrinter::ScaleToFitPage() {
  if (!pageFormat) return;
  LongRect paper, page;
  GetPageInfo(&paper, &page);
  if (int16_t(Width(page) - cardWidth) >= 0 && int16_t(Height(page) - cardHeight) >= 0) return;
  // The usable area is the page, drawn in where it comes nearer than kFitEdge to the paper's edge.
  LongRect work = page;
  work.left = std::max(work.left, paper.left + kFitEdge);
  work.top = std::max(work.top, paper.top + kFitEdge);
  if (paper.right - work.right > kFitEdge) work.right = paper.right - kFitEdge;
  if (paper.bottom - work.bottom > kFitEdge) work.bottom = paper.bottom - kFitEdge;
  double w = Width(work), h = Height(work);
  if (w <= 0 || h <= 0) return;
  // The tighter direction decides. With 500 points of width for a card of 600, the first term is
  // 100 * -100 / 500 + 100 = 80; if the height allows more, 0.99 * 80 is truncated to 79, and the
  // card takes 474 points.
  double scale = std::min(100 * (w - cardWidth) / w + 100, 100 * (h - cardHeight) / h + 100);
  pageFormat->scale = int16_t(std::trunc(0.99 * scale));
  MyPrValidate(pageFormat);
}

void CXPrinter::ReportFailure(const std::string& what) {
  ConsoleOutput("[ERROR] %s", what.c_str());
  SimpleAlert("Printing", what.c_str(), 0);
}

void CXPrinter::PrintForm(LongRect* card) {
  formPrinter->Print1Form(card);
}

bool CXPrinter::RunGrid(int16_t first, int16_t last) {
  pageCount = 0;
  status = 0;
  if (!formPrinter) return false;
  // Cards are divided into the paper: a card of no size would divide by zero or never end.
  if (cardWidth <= 0 || cardHeight <= 0 || cardWidth + horizontalGap <= 0 ||
      cardHeight + verticalGap <= 0) {
    status = -1;
    ReportFailure("The form cannot be printed: its size is " + std::to_string(cardWidth) + " by " +
                  std::to_string(cardHeight) + " points.");
    return false;
  }
  const int32_t x0 = paperRect.left + margins.left, y0 = paperRect.top + margins.top;
  // The last column needs no gap after it, so one gap is added to the room before dividing. With
  // 540 points, cards of 170 and gaps of 15, 555 / 185 gives 3 columns, where 540 / 185 would give
  // 2. At least one column is kept even for a card wider than the paper.
  const auto columns = int16_t(std::max<int32_t>(
      1, (paperRect.right - x0 - margins.right + horizontalGap) / (cardWidth + horizontalGap)));
  const auto rows = int16_t(std::max<int32_t>(
      1, (paperRect.bottom - y0 - margins.bottom + verticalGap) / (cardHeight + verticalGap)));
  const int16_t across = std::max<int16_t>(columns, 1), down = std::max<int16_t>(rows, 1);
  const int32_t places = int32_t(across) * down;
  formPrinter->cardsPerPage = places;
  bool more = true;
  while (more) {
    for (int32_t place = 0; place < places;) {
      // Tested before every place, so a stop takes effect between forms and not within one. A
      // raised stop flag ends the run with the same status as the user's cancel.
      if (CWaitCursor::UserCancel() || (StopFlagEndsRun() && stopped)) {
        status = kUserCancelledStatus;
        more = false;
        break;
      }
      if (StatusEndsRun() && status != 0) {
        more = false;
        break;
      }
      if (!formPrinter->MoreToPrint()) {
        more = false;
        break;
      }
      // Leaves the first places of a partly used sheet blank. The count lasts beyond one page: 5
      // places to skip on a page of 4 leave one for the next.
      if (cardsToSkip > 0) {
        // An empty place: no record is used up.
        --cardsToSkip;
        ++place;
        continue;
      }
      bool placed = true;
      if (formPrinter->PrePrint1Test()) {
        BeforeForm();
        // Opened only now, so a page without forms is neither made nor counted.
        if (!pageOpen) OpenPage();
        // With 2 across and 3 down, place 4 is column 1, row 1 when filling downwards, and column
        // 0, row 2 when filling across.
        int32_t column = formPrinter->downFirst ? place / down : place % across;
        int32_t row = formPrinter->downFirst ? place % down : place / across;
        // Moves the origin to the card's corner, so each form draws from 0, 0 wherever its place
        // is.
        SetOrigin(-(x0 + column * (cardWidth + horizontalGap)),
                  -(y0 + row * (cardHeight + verticalGap)));
        // The form printer gets a pointer and may change the rectangle; a fresh copy keeps
        // cardRect as it was for the next card.
        LongRect card = cardRect;
        PrintForm(&card);
        AfterForm();
      } else {
        placed = false;  // the next record takes this place
      }
      // Also done for a record that printed nothing; otherwise the loop would test the same record
      // again.
      formPrinter->PostPrint1Advance();
      if (placed) ++place;
    }
    if (pageOpen) ClosePage();
    // Pages 1 to 3 stop once pageCount is 3, which is greater than 3 - 1. From kLastPage on there
    // is no such limit.
    if (last < kLastPage && pageCount > last - first) more = false;
  }
  // True says that the grid could be laid out. A cancelled run also ends here, so callers must
  // look at status.
  return true;
}

void CXPrinter::PrintPageRange(int16_t first, int16_t last) {
  MyPrValidate(pageFormat);
  RunGrid(first, last);
}

void CXPrinter::OpenPage() {
  CDeviceContext::OpenPage();
  ++pageCount;
  BeginPage();
}

void CXPrinter::ClosePage() {
  // Lets callers close without knowing whether a page was opened.
  if (!pageOpen) return;
  EndPage();
  SpoolingPageNumIdle(pageCount);
  CDeviceContext::ClosePage();
}

void CXPrinter::EndPDFFile() {
  if (!recipient) return;
  // The subject and message go as they are: no formulas are evaluated here.
  if (pageCount > 0 && pdfFile) {
    Handle subject = NewString(gPDFMailSubject);
    // A failed send raises the flag that RunGrid tests before each place.
    if (!SendAttachmentAndDelete(recipient, pdfFile, subject, nullptr, CMailFormVariables::message))
      stopped = 1;
    DisposeHandle(subject);
  }
  // Released whether or not anything was sent; a second call then returns at the top.
  DisposeHandle(recipient);
  recipient = nullptr;
}

bool CXPrinter::DoPrint(uint8_t ask, ConstStringPtr jobName) {
  if (gNoGUI) {
    ReportFailure("Printing needs a display. Save the output as a PDF instead.");
    return false;
  }
  SetLeading(0);
  OpenPrintMgr();
  if (!pageFormat) pageFormat = NewDefaultPageFormat();
  platform::PrintRequest request;
  Str255 name;
  CopyPString(jobName ? jobName : reinterpret_cast<ConstStringPtr>(""), name);
  ForceValidUTF8(name + 1, name[0]);
  request.jobName = PToStd(name);
  request.format = *pageFormat;
  request.showDialog = ask != 0;
  PanelModality modal;
  // Ends the modality as soon as the dialog closes, before the request as a whole is done. The
  // call after RunPrint covers a request that ends without this callback.
  request.dialogClosed = [&modal] { modal.End(); };
  // GTK's Preview makes the pages once more before they print: every file made goes.
  std::vector<std::string> made;
  bool failed = false;
  // Captures this method's locals by reference, so it may be called only while DoPrint is running.
  request.makePages = [&](const platform::PageFormat& format, int lastPage, std::string& pdfPath) {
    *pageFormat = format;
    MyPrValidate(pageFormat);
    // The dialog may have changed paper or scale, so rectangles and centring margins are worked
    // out again from the new format.
    OpenPrintMgr();
    if (gWatch) gWatch->Waiting();
    ShowSpoolingProgressWindow(true);
    CFileSpec temporary;
    // Pascal strings: the first byte is the length, 5 for the stem and 4 for the suffix.
    const unsigned char stem[] = "\x05Print";
    const unsigned char suffix[] = "\x04.pdf";
    temporary.SpecifyTempFileName(stem, suffix);
    if (!temporary.Good()) {
      failed = true;
      return -1;
    }
    made.push_back(temporary.GetNativePathString());
    // The platform scales the pages onto the sheet.
    if (!BeginPDFSpool(&paperRect, &pageRect, 1, &temporary)) {
      failed = true;
      return -1;
    }
    // A lastPage of 3 prints pages 1 to 3; zero or less means no limit. The cap also keeps the
    // number within 16 bits.
    PrintPageRange(1, int16_t(lastPage > 0 ? std::min<int>(lastPage, kLastPage) : kLastPage));
    // The half-made spool is dropped. A cancel does not count as a failure, so it gets its own
    // message below.
    if (status != 0) {
      AbandonSpool();
      failed = status != kUserCancelledStatus;
      return -1;
    }
    if (!EndSpool()) {
      failed = true;
      return -1;
    }
    pdfPath = made.back();
    return int(pageCount);
  };
  platform::PrintResult result = platform::CurrentPrintBackend().RunPrint(request);
  modal.End();
  KillSpoolingProgressWindow();
  // Only after RunPrint has returned, since the platform reads these files to print them.
  for (const std::string& path : made) unlink(path.c_str());
  if (result.outcome == platform::PrintOutcome::Declined) {
    if (emailMode) EndPDFFile();
    return false;
  }
  // The cancel is tested first so that it is not reported as an error. The last branch asks for a
  // status of 0 because RunGrid has already reported a card of no size.
  if (status == kUserCancelledStatus) {
    DoUserCancelledPrintgDialog();
  } else if (result.outcome == platform::PrintOutcome::Failed) {
    ReportFailure("The document could not be printed: " + result.error);
  } else if (failed && status == 0) {
    ReportFailure("The pages could not be made for printing.");
  }
  if (emailMode) EndPDFFile();
  return true;
}
