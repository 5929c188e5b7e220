// The report device's pages and modes: opening and closing in every output mode, the page
// rectangles, margins and scale, the title header, the footer, running headers, the
// vertical position and page breaks, and the recorder's cell road.
#include "lists/reports/device/report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/document/apppreferences.h"
#include "app/document/globals.h"
#include "app/shell/launching.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/error.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/filespec.h"
#include "foundation/files/textfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/xmlwriter.h"
#include "framework/core/appdelegate.h"
#include "framework/core/clipboard.h"
#include "model/transactions/detail.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/printing.h"
#include "render/email.h"
#include "render/fontregistry.h"
#include "render/mailsettings.h"
#include "render/spooldevices.h"
#include "render/spoolfile.h"
#include "render/spoolwait.h"

// Runs a report from opening to closing and turns its lines into printed pages, a PDF, a PNG, a
// spool file, text, HTML or clipboard text. OpenReport prepares the output for a mode, Emit passes
// each line to OutputLine, EndLine opens and breaks pages, and CloseReport finishes the output and
// delivers it. pageNumber carries the state: -1 when closed, 0 when open without a page, then the
// current page. Once error is set, OutputLine drops further lines. The font settings here are
// shared by all reports.
std::string CReport::fontName = "Verdana";
int16_t CReport::fontSize = 10;
bool CReport::generatingReport = false;

namespace {

constexpr LongRect kDefaultMargins{72, 54, 72, 54};
constexpr int16_t kTextLineHeight = 16;

const char kUnpostedNote[] = "  * may include unposted items - subject to change or omissions * ";
const char kCashUnpostedNote[] = "  * cash basis, and may include unposted items * ";
const char kCashNote[] = "  * prepared on cash basis * ";

// The class and the program each keep a flag for this; setting both here keeps them equal.
void SetGenerating(bool on) {
  CReport::generatingReport = on;
  gGeneratingReport = on;
}

// Gives a length in report units, of which more fit on the page as the scale shrinks: at 50
// percent 72 becomes 144, at 200 it becomes 36. The 64-bit product cannot overflow, and a scale of
// zero or less leaves the length alone.
int32_t Scaled(int32_t length, int16_t scale) {
  return scale > 0 ? int32_t(int64_t(length) * 100 / scale) : length;
}

std::string Progress(int16_t mode) {
  switch (mode) {
    case kRepPrinter:
    case kRepPrinterNoDialog:
      return "Printing Report";
    case kRepPreview:
      return "Spooling Report for Preview";
    case kRepTextFile:
    case kRepHTMLFile:
    case kRepHTMLNoStyle:
      return "Exporting Report";
    case kRepClipboard:
      return "Generating Report";
    case kRepEmail:
      return "Saving as Email Attachment";
    default:
      return "";
  }
}

// Whether the progress window opens for the mode (Algorithms' message table).
bool ProgressWindowFor(int16_t mode, bool haveExportFile) {
  // An export to a given file goes without a window only while the program is in the background,
  // and a clipboard report shows one only in the foreground.
  if (gNoGUI) return false;
  switch (mode) {
    case kRepPDFPrint:
    case kRepPDFFile:
    case kRepXMLSpool:
      return false;
    case kRepTextFile:
    case kRepHTMLFile:
    case kRepHTMLNoStyle:
      return !(haveExportFile && gInBackground);
    case kRepClipboard:
      return !gInBackground;
    default:
      return true;
  }
}

// Nulls the caller's pointer, so a second call does nothing.
void Forget(CFileSpec*& spec) {
  if (spec) spec->Dispose();
  spec = nullptr;
}

std::string AppName() {
  Str255 text;
  StdToP("^9", text);
  InsertParams(text);
  return PToStd(text);
}

constexpr OSType kTextType = MakeFourCC("TEXT");
constexpr OSType kHTMLType = MakeFourCC("HTML");
constexpr OSType kTextCreator = MakeFourCC("R*ch");

// Only names the file; nothing is created or opened yet. The caller disposes of the object.
CTextFile* TextFileAt(const CFileSpec& spec) {
  auto* file = new CTextFile;
  file->IDataFile();
  file->Specify(&spec);
  return file;
}

Handle ReadWholeFile(CFileSpec* spec) {
  CTextFile* file = TextFileAt(*spec);
  Handle data = file->ReadFileIntoHandle();
  file->Dispose();
  return data;
}

void Message(const std::string& title, const std::string& text) {
  if (gNoGUI)
    ConsoleOutput("[ERROR] %s%s%s", title.c_str(), text.empty() ? "" : ": ", text.c_str());
  else
    SimpleAlert(title.c_str(), text.c_str(), 2);
}

}  // namespace

// ---- life

CReport::CReport() {
  IReport(nullptr, nullptr, nullptr, nullptr);
}

CReport::~CReport() {
  ReleaseAll();
}

// Runs from Dispose and again from the destructor, so pointers are cleared as their objects go and
// the second pass finds nothing. A report still open is cut short: the generating flags drop, and
// a text export is abandoned rather than put in place.
void CReport::ReleaseAll() {
  if (gCurrentOutputDevice == this) gCurrentOutputDevice = nullptr;
  if (pageNumber >= 0 && generatingReport) SetGenerating(false);
  ReleasePREC(pageFormat);
  // Cleared before the owned rulers go, as current may point at one of them.
  current = nullptr;
  ownedRulers.clear();
  KillRunningHeader();
  if (recipients) {
    DisposeHandle(recipients);
    recipients = nullptr;
  }
  Forget(outputFile);
  Forget(reportDocument);
  DropSpoolFile();
  if (textFile) {
    textFile->AbandonReplacement();
    textFile->Dispose();
    textFile = nullptr;
  }
  if (exportFile) {
    exportFile->Dispose();
    exportFile = nullptr;
  }
  // Set only while a print run is unfinished; ClosePrinter deletes the file itself and empties the
  // path.
  if (!printPDFPath.empty()) {
    unlink(printPDFPath.c_str());
    printPDFPath.clear();
  }
  AbandonSpool();
  if (fontRegistry) {
    fontRegistry->Dispose();
    fontRegistry = nullptr;
  }
}

void CReport::Dispose() {
  ReleaseAll();
  CDeviceContext::Dispose();
}

// Resets the device to a closed report in preview mode. It may run more than once, as the
// constructor calls it too. The format and margins are copied and stay the caller's, while the
// registry is taken over and disposed of with the device or when another replaces it. The result
// is what Validate returned for a given format, otherwise false.
bool CReport::IReport(ConstStringPtr titleText, const OpaquePMPageFormat* format,
                      const LongRect* givenMargins, CFontRegistry* registry) {
  initialised = true;
  scale = 100;
  kPrintingDPI = 72;
  stripePeriod = 0;
  SetLeading(uint16_t(std::max<int16_t>(0, gGlobals.app.leading)));
  // Without a user interface the page is fixed at 800 high and 576 wide, and no page format is
  // made. With one, a page fixed earlier stays fixed.
  fixedPage = gNoGUI ? 1 : fixedPage;
  if (fixedPage && gNoGUI) fixedPageRect = fixedPaperRect = pageRect = paperRect = {0, 0, 800, 576};
  styledHTML = 1;
  bool changed = false;
  ReleasePREC(pageFormat);
  if (!fixedPage) {
    if (format) {
      pageFormat = new platform::PageFormat(*format);
      changed = pageFormat->Validate();
    } else {
      pageFormat = NewDefaultPageFormat();
    }
  }
  title = titleText ? PToStd(titleText) : std::string();
  margins = givenMargins ? *givenMargins : kDefaultMargins;
  current = nullptr;
  effectiveMode = requestedMode = kRepPreview;
  showTitle = showDate = showPageNumber = 1;
  hasHeader = hasFooter = 0;
  headerHeight = footerHeight = 0;
  KillRunningHeader();
  pageTopCallback = pageEndCallback = nullptr;
  pageNumber = -1;
  if (registry) {
    // The registry already held may be passed again and must then survive, hence the comparison.
    if (fontRegistry && fontRegistry != registry) fontRegistry->Dispose();
    fontRegistry = registry;
  }
  IDeviceContext();
  SetTextIsUTF8(true);
  return changed;
}

void CReport::SetTitle(ConstStringPtr titleText) {
  title = titleText ? PToStd(titleText) : std::string();
}

// Margins are taken even on a fixed page, the format is not. New margins alone need no refresh,
// because GetPrintable applies them on each call.
void CReport::UsePREC(const OpaquePMPageFormat* format, const LongRect* givenMargins) {
  if (givenMargins) margins = *givenMargins;
  if (fixedPage || !format) return;
  if (!pageFormat)
    pageFormat = new platform::PageFormat(*format);
  else
    *pageFormat = *format;
  RefreshRects();
}

void CReport::GetMarginRect(LongRect* out) const {
  if (out) *out = margins;
}

// ---- page geometry

void CReport::RefreshRects() {
  if (fixedPage) {
    // Rectangles without a width fall back to a page 800 high and 600 wide.
    if (fixedPageRect.right <= fixedPageRect.left || fixedPaperRect.right <= fixedPaperRect.left) {
      fixedPageRect = fixedPaperRect = {0, 0, 800, 600};
    }
    auto scaled = [this](const LongRect& r) {
      return LongRect{Scaled(r.top, scale), Scaled(r.left, scale), Scaled(r.bottom, scale),
                      Scaled(r.right, scale)};
    };
    pageRect = scaled(fixedPageRect);
    paperRect = scaled(fixedPaperRect);
    return;
  }
  GetPageAndPaperFromTHPrint(pageFormat, &pageRect, &paperRect);
}

int16_t CReport::PageScaling() {
  if (fixedPage || !pageFormat) return scale;
  return int16_t(pageFormat->scale);
}

// A new scale, on the page format (validated) or on the fixed page.
static void ApplyScale(CReport& report, int16_t percent) {
  // Validate may change the percentage, so the scale kept is read back from the format. The
  // rectangles are stale afterwards until GetPrintable refreshes them.
  if (report.fixedPage || !report.pageFormat) {
    report.scale = percent;
    return;
  }
  report.pageFormat->scale = percent;
  report.pageFormat->Validate();
  report.scale = int16_t(report.pageFormat->scale);
}

// The rectangles are refreshed only while the report is closed; after that its pages keep the
// geometry they began with. Margins grow in report units as the scale shrinks, which keeps their
// printed size: at 50 percent a margin of 72 takes 144 units.
void CReport::GetPrintable(LongRect* area) {
  if (pageNumber == -1) RefreshRects();
  const int16_t s = PageScaling();
  area->top = paperRect.top + Scaled(margins.top, s);
  area->left = paperRect.left + Scaled(margins.left, s);
  area->bottom = paperRect.bottom - Scaled(margins.bottom, s);
  area->right = paperRect.right - Scaled(margins.right, s);
}

// Fits the page to a report of this width before opening, by widening the margins when
// widenMargins allows it and there is room, or else by shrinking the scale. On the 576 wide fixed
// page with side margins of 54 the text area is 468: a width of 400 adds 34 to each side, while
// 600 gives 100 * 468 / 600 = 78 percent.
void CReport::SetBestPageWidth(int16_t width) {
  bestWidth = width;
  if (!gNoGUI && gGlobals.app.suppressAutoScale) return;
  if (width <= 0 || pageNumber != -1) return;
  LongRect area;
  GetPrintable(&area);
  const bool portrait = area.bottom - area.top > area.right - area.left;
  // A scale of 59 or less on a portrait page, or 79 or less on another, is dropped and the fitting
  // starts from 100. Higher scales are kept as the starting point.
  if ((portrait && PageScaling() <= 59) || (!portrait && PageScaling() <= 79))
    ApplyScale(*this, 100);
  for (;;) {
    GetPrintable(&area);
    int32_t textWidth = area.right - area.left;
    if (textWidth - 1 > width) {
      if (PageScaling() >= 100 && widenMargins) {
        const int32_t half = (textWidth - width) / 2;
        margins.left += half;
        margins.right += half;
        return;
      }
      // There is room to spare at a reduced scale, so full size is tried. If the width does not
      // fit there, the steps below shrink the page again from 100.
      if (PageScaling() < 100) {
        ApplyScale(*this, 100);
        GetPrintable(&area);
        textWidth = area.right - area.left;
      }
    }
    if (textWidth >= width) return;
    // Margins wider than the defaults give way before the scale does. After the reset this test
    // cannot hold again, so the next pass ends the loop.
    if (widenMargins &&
        (margins.left > kDefaultMargins.left || margins.right > kDefaultMargins.right ||
         margins.top > kDefaultMargins.top || margins.bottom > kDefaultMargins.bottom)) {
      margins = kDefaultMargins;
      continue;
    }
    // At 78 percent the 576 wide page measures 738 units and each side margin 69, which leaves
    // exactly the 600 of the example above.
    const int64_t wanted = int64_t(PageScaling()) * textWidth / width;
    ApplyScale(*this, int16_t(std::clamp<int64_t>(wanted, 10, 1000)));
    return;
  }
}

// Ignored once the report is open, since GetPrintable no longer refreshes the rectangles then.
void CReport::SetPageScaling(int16_t percent) {
  if (pageNumber != -1) return;
  ApplyScale(*this, std::clamp<int16_t>(percent, 10, 1000));
}

// The dialog works on a copy, so cancelling changes nothing. A fixed page has nothing to set up
// and gives false.
bool CReport::DoPageSetup() {
  if (!initialised) IReport(nullptr, nullptr, nullptr, nullptr);
  if (fixedPage || !pageFormat) return false;
  RefreshRects();
  platform::PageFormat chosen = *pageFormat;
  if (!platform::CurrentPrintBackend().RunPageSetup(chosen)) return false;
  *pageFormat = chosen;
  RefreshRects();
  return true;
}

// ---- opening

bool CReport::TextMode() const {
  return effectiveMode == kRepTextFile || effectiveMode == kRepClipboard ||
         effectiveMode == kRepHTMLFile || effectiveMode == kRepHTMLNoStyle;
}

// Resets the state, opens the progress window and then prepares the output for the mode. No page
// is opened here; that waits until a line needs one. On failure the window is closed and
// pageNumber goes back to -1, so the device counts as closed; only success raises the generating
// flags.
bool CReport::OpenReport(int16_t mode, int16_t flag) {
  if (!initialised) IReport(nullptr, nullptr, nullptr, nullptr);
  AbandonSpool();
  if (error != 0) {
    Message("Could not get printer settings for pagination.", "");
    return false;
  }
  // OpenPrinter shows the dialog only for flag 1, so printing without one is ordinary printing
  // with flag 0.
  if (mode == kRepPrinterNoDialog) {
    mode = kRepPrinter;
    flag = 0;
  }
  hasHeader = showTitle;
  headerHeight = hasHeader ? 20 : 0;
  hasFooter = showDate || showPageNumber || unpostedWarning || cashBasisNote;
  footerHeight = hasFooter ? 20 : 0;
  LongRect area;
  // Called for its effect on pageRect and paperRect, which it refreshes only while pageNumber is
  // still -1. The area itself is not needed.
  GetPrintable(&area);
  effectiveMode = requestedMode = mode;
  pageNumber = 0;
  error = 0;
  lineCount = rulerChangeCount = 0;
  runningHdrPrinted = 0;
  wrapping = 0;
  completed = false;
  lines.clear();
  ownsProgressWindow = 0;
  if (!HaveSpoolWindow() && ProgressWindowFor(mode, exportFile != nullptr) &&
      mode != kRepThumbnail && mode != kRepRequest12 && mode != kRepRequest13) {
    Str255 message, job;
    StdToP(Progress(mode), message);
    StdToP(title, job);
    CreateSpoolingProgressWindow(message, job, -1);
    // Remembers that this report opened the window, so that closing it leaves alone a window that
    // was already up.
    ownsProgressWindow = 1;
  }
  if (unpostedWarning) SpoolingUnpostedWarning();

  bool opened = false;
  switch (mode) {
    case kRepPrinter:
    case kRepPDFPrint:
      opened = OpenPrinter(mode == kRepPDFPrint ? 0 : flag);
      break;
    case kRepPreview:
      opened = StartSpool(nullptr);
      break;
    case kRepTextFile:
    case kRepHTMLFile:
    case kRepWord:
    case kRepExcel:
    case kRepNumbers:
    case kRepHTMLNoStyle:
      opened = OpenTextFile();
      break;
    case kRepClipboard: {
      auto* memory = new CMemTextFile;
      memory->IMemTextFile(nullptr);
      textFile = memory;
      textFile->writeLfForCr = 1;  // this system's texts end their lines with line feeds
      opened = true;
      break;
    }
    case kRepEmail:
      if (CMailFormVariables::recipientHandle) {
        if (recipients) DisposeHandle(recipients);
        recipients = CMailFormVariables::recipientHandle;
        // Swaps the handle for a copy, so the device can dispose of its recipients without
        // touching the mail form's.
        HandToHand(&recipients);
      }
      // The report is made as a PDF from here on. requestedMode still says e-mail, which is how
      // OpenPDFFile knows to use a temporary file.
      effectiveMode = kRepPDFFile;
      opened = OpenPDFFile();
      break;
    case kRepPDFFile:
      opened = OpenPDFFile();
      break;
    case kRepXMLSpool: {
      if (!exportFile) QS_FAIL("export file required to spool to xml");
      CFileSpec spec;
      spec.Specify(exportFile);
      opened = StartSpool(&spec);
      break;
    }
    case kRepPNG: {
      if (!exportFile) {
        ConsoleOutput("[ERROR] a PNG report needs an export file");
        break;
      }
      Forget(outputFile);
      outputFile = new CFileSpec;
      outputFile->Specify(exportFile);
      opened = BeginPNGSpool(&pageRect);
      break;
    }
    default:
      break;
  }
  // The meta block goes into the spool before the first page.
  if (opened && (effectiveMode == kRepPreview || effectiveMode == kRepXMLSpool)) WriteSpoolMeta();
  if (ownsProgressWindow) ShowSpoolingProgressWindow(true);
  // Running headers installed before this point are dropped, so they must be installed after the
  // report is opened.
  KillRunningHeader();
  if (!opened) {
    if (ownsProgressWindow) KillSpoolingProgressWindow();
    ownsProgressWindow = 0;
    pageNumber = -1;
    return false;
  }
  SetGenerating(true);
  return true;
}

bool CReport::StartSpool(CFileSpec* spec) {
  spoolFile = MakeSpoolFile(spec);
  if (!spoolFile) {
    ConsoleOutput("[ERROR] could not create spool file");
    return false;
  }
  BeginSpool(&paperRect, &pageRect, new XMLWriter(spoolFile));
  return true;
}

void CReport::DropSpoolFile() {
  if (!spoolFile) return;
  spoolFile->ThrowOut();
  spoolFile->Dispose();
  spoolFile = nullptr;
}

void CReport::WriteSpoolMeta() {
  XMLWriter* writer = SpoolWriter();
  if (!writer) return;
  writer->Begin("meta");
  if (!title.empty()) writer->Write("title", title.c_str());
  Str255 when;
  NumberFormatter().FmtDtoP(-3, CurrentDateTime(), when);
  writer->Write("generated", PToStd(when).c_str());
  char host[256] = {0};
  // One byte short of the zeroed buffer, so the name stays terminated even when it is cut.
  gethostname(host, sizeof host - 1);
  writer->Write("generator", (std::string("Quillstack-Linux-") + host).c_str());
  writer->End("meta");
}

// Both print modes make a PDF. For kRepPrinter it is a temporary file that ClosePrinter sends to
// the print backend; for kRepPDFPrint it is the export file when there is one. A fixed page has no
// format yet, so a default one is made for it.
bool CReport::OpenPrinter(int16_t flag) {
  if (flag != 0 && flag != 1) return false;
  if (effectiveMode == kRepPrinter && gNoGUI) {
    ConsoleOutput("[ERROR] The report cannot be printed without a display.");
    return false;
  }
  if (!pageFormat) pageFormat = NewDefaultPageFormat();
  if (effectiveMode == kRepPrinter && flag == 1) {
    platform::PageFormat chosen = *pageFormat;
    // A cancel keeps the old format but counts as an error, and OpenReport then fails.
    if (!platform::CurrentPrintBackend().RunPrintDialog(title, chosen)) {
      error = kUserCancelledStatus;
      DoUserCancelledPrintgDialog();
      return false;
    }
    *pageFormat = chosen;
  }
  pageFormat->Validate();
  // The dialog or Validate may have changed the paper after OpenReport measured it.
  RefreshRects();
  Forget(outputFile);
  if (effectiveMode == kRepPDFPrint && exportFile) {
    outputFile = new CFileSpec;
    outputFile->Specify(exportFile);
  } else {
    Str255 name;
    StdToP(title.empty() ? std::string("Report") : title, name);
    outputFile = MakeTempPDFSpec(false, name);
  }
  if (!outputFile) {
    ConsoleOutput("[ERROR] no temporary file for the printed pages");
    return false;
  }
  // Lets ReleaseAll delete the temporary file if the report is never closed.
  if (effectiveMode == kRepPrinter) printPDFPath = outputFile->GetNativePathString();
  // The printer scales the pages onto the sheet: they are made at the format's size.
  if (!BeginPDFSpool(&paperRect, &pageRect, 1.0f, outputFile)) {
    error = ioErr;
    CError::CheckOSError(error);
    return false;
  }
  return true;
}

// Settles the file and its format together: a temporary file for the enclosure modes, the export
// file as named, or one the user picks, where a cancel returns false without setting an error.
// effectiveMode ends as HTML or plain text, which is what the page and line code tests, while
// requestedMode keeps the original request for CloseTextFile.
bool CReport::OpenTextFile() {
  const int16_t mode = requestedMode;
  const bool enclosure = mode == kRepWord || mode == kRepExcel || mode == kRepNumbers;
  if (mode == kRepWord || mode == kRepExcel || mode == kRepHTMLNoStyle) styledHTML = 0;
  bool html =
      mode == kRepHTMLFile || mode == kRepWord || mode == kRepExcel || mode == kRepHTMLNoStyle;
  Str255 named;
  StdToP(title.empty() ? std::string("From Quillstack") : title, named);
  if (enclosure) {
    const OSType creator = mode == kRepWord    ? MakeFourCC("MSWD")
                           : mode == kRepExcel ? MakeFourCC("XCEL")
                                               : MakeFourCC("NMBR");
    textFile = CreateTempTextFileForEnclosure(html ? kHTMLType : kTextType, named, creator);
    if (!textFile) {
      error = ioErr;
      return false;
    }
  } else if (exportFile) {
    CFileSpec spec;
    spec.Specify(exportFile);
    // The path overrules the mode: one containing .htm is written as HTML, any other as plain
    // text.
    html = spec.GetNativePathString().find(".htm") != std::string::npos;
    textFile = TextFileAt(spec);
  } else {
    std::string name = title.substr(0, 24);
    if (name.empty()) name = "Untitled";
    name += html ? ".html" : ".txt";
    Str255 offered;
    StdToP(name, offered);
    unsigned char isHTML = html;
    // The user may switch between text and HTML while naming the file, so isHTML is read back.
    textFile = CreateTextOrHTMLFile(offered, &isHTML);
    if (!textFile) return false;
    html = isHTML;
  }
  effectiveMode = html ? kRepHTMLFile : kRepTextFile;
  Str255 message;
  StdToP(html ? "Exporting Report as HTML" : "Exporting Report as Text", message);
  ChangeSpoolingMessage(message);
  OSErr result = noErr;
  // The enclosure's temporary file skips this creating and opening; the export file and the user's
  // choice go through it.
  if (!enclosure) {
    // A file at the path stays whole until the new one is complete (see CloseTextFile).
    result =
        textFile->CreateReplacing(html ? gHTMLCreator : kTextCreator, html ? kHTMLType : kTextType);
    if (result == noErr) result = textFile->Open(fsRdWrPerm);
  }
  if (result == noErr) result = textFile->UseBufferedIO(16 * 1024);
  textFile->writeLfForCr = 1;  // lines end as this system's text files end them
  if (result != noErr) {
    error = result;
    textFile->AbandonReplacement();
    textFile->Dispose();
    textFile = nullptr;
    return false;
  }
  if (html) PutHTMLHead();
  return error == 0;
}

// E-mail is tested first, so it uses a temporary file even when an export file is set. pdfData or
// the option key also leads to a temporary file, and it is shown at the end only when pdfData is
// not waiting for it. Otherwise the user names the file, and a cancel returns false.
bool CReport::OpenPDFFile() {
  Forget(outputFile);
  if (requestedMode == kRepEmail) {
    Str255 name;
    StdToP(title.empty() ? std::string("Attachment") : title, name);
    outputFile = MakeTempPDFSpec(false, name);
  } else if (exportFile) {
    outputFile = new CFileSpec;
    outputFile->Specify(exportFile);
  } else if (pdfData || ModifierKeyIsDown(optionKey)) {
    Str255 name;
    StdToP(title.empty() ? std::string("Report") : title, name);
    outputFile = MakeTempPDFSpec(false, name);
    showPDFAtClose = pdfData == nullptr;
  } else {
    std::string offered = title.empty() ? std::string("Report") : title;
    if (!offered.ends_with(".pdf")) offered += ".pdf";
    Str255 name;
    StdToP(offered, name);
    CFileSpec chosen;
    // The prompt is a Pascal string: its first byte, hexadecimal 18, is the length 24 and must
    // change with the wording.
    if (!chosen.AskSave(reinterpret_cast<ConstStringPtr>("\x18Please name the PDF file"), name,
                        MakeFourCC("PDF ")))
      return false;
    outputFile = new CFileSpec;
    outputFile->Specify(&chosen);
  }
  if (!outputFile) {
    ConsoleOutput("[ERROR] no file for the PDF");
    return false;
  }
  // Brings the rectangles from report units back to sheet size: at 50 percent a paper 1152 wide
  // becomes 576. The spool gets the same factor, 0.5, for the drawing.
  const int16_t s = PageScaling();
  auto scaled = [s](const LongRect& r) {
    return LongRect{r.top * s / 100, r.left * s / 100, r.bottom * s / 100, r.right * s / 100};
  };
  const LongRect paper = scaled(paperRect), page = scaled(pageRect);
  return BeginPDFSpool(&paper, &page, float(s) / 100.0f, outputFile);
}

// ---- closing

CPreview* CReport::CloseReport(bool success, bool modalPreview) {
  SetGenerating(false);
  if (pageNumber < 0) return nullptr;
  if (pageNumber > 0) {
    // LinesLeft already leaves out the reserved lines, so this fills the last page down to them.
    if (reservedLines > 0) AdvanceToNLinesFromBottom(0);
    ClosePage();
  }
  if (ownsProgressWindow) KillSpoolingProgressWindow();
  ownsProgressWindow = 0;
  success = success && error == 0;
  CPreview* preview = nullptr;
  switch (effectiveMode) {
    case kRepPrinter:
    case kRepPDFPrint:
      ClosePrinter(success);
      break;
    case kRepPreview:
    case kRepXMLSpool: {
      // Recording a cancel makes ShowSpooledPages drop the spool file instead of previewing it.
      if (!success) error = kUserCancelledStatus;
      EndSpool();
      if (spoolFile) {
        spoolFile->UseBufferedIO(0);
        spoolFile->Close();
      }
      if (effectiveMode == kRepPreview) {
        if (modalPreview) gModalPreview = true;
        preview = ShowSpooledPages();
      } else if (spoolFile) {
        spoolFile->Dispose();
        spoolFile = nullptr;
      }
      break;
    }
    case kRepTextFile:
    case kRepHTMLFile:
    case kRepClipboard:
      CloseTextFile(success);
      break;
    case kRepPDFFile:
      ClosePDFFile(success);
      break;
    case kRepPNG: {
      if (outputFile) {
        if (!EndPNGSpool(outputFile->GetNativePathString().c_str())) error = ioErr;
      }
      Forget(outputFile);
      break;
    }
    default:
      break;
  }
  if (recipients) {
    DisposeHandle(recipients);
    recipients = nullptr;
  }
  completed = success && error == 0;
  // Reset only now, because ClosePrinter and ShowSpooledPages take the page count from it.
  pageNumber = -1;
  return preview;
}

// EndSpool stands first in the test so that it runs for a failed report too, before the file is
// sent or deleted. A failure without an error of its own becomes a cancel. Errors are reported at
// the end through CheckOSError, cancels through the cancel dialog.
void CReport::ClosePrinter(bool success) {
  if (!EndSpool() && success) {
    error = ioErr;
    success = false;
  }
  if (!success && error == 0) error = kUserCancelledStatus;
  if (effectiveMode == kRepPrinter) {
    if (error == 0) {
      platform::PrintRequest request;
      request.jobName = title;
      request.format = *pageFormat;
      request.showDialog = false;
      const std::string made = printPDFPath;
      const int pages = pageNumber;
      // The pages already exist, so the callback ignores the format it is offered and just returns
      // the finished file and its page count.
      request.makePages = [made, pages](const platform::PageFormat&, int, std::string& path) {
        path = made;
        return pages;
      };
      platform::PrintResult result = platform::CurrentPrintBackend().RunPrint(request);
      if (result.outcome == platform::PrintOutcome::Failed) {
        ConsoleOutput("[ERROR] The report could not be printed: %s", result.error.c_str());
        error = ioErr;
      } else if (result.outcome != platform::PrintOutcome::Printed) {
        error = kUserCancelledStatus;
      }
    }
    // Deleted whatever the outcome, but only after RunPrint has returned.
    unlink(printPDFPath.c_str());
    printPDFPath.clear();
    Forget(outputFile);
  } else if (outputFile) {
    if (error == 0 && pdfData) {
      *pdfData = ReadWholeFile(outputFile);
      outputFile->ThrowOut();
    } else if (error != 0 && !exportFile) {
      outputFile->ThrowOut();
    }
    Forget(outputFile);
  }
  if (error != 0 && error != kUserCancelledStatus) CError::CheckOSError(error);
  if (error == kUserCancelledStatus) DoUserCancelledPrintgDialog();
}

// The HTML tail is written before the outcome is settled, since writing it can still fail and the
// export is then abandoned. Once closed, the file is mailed if there are recipients, opened in an
// application for the enclosure modes, or simply left in place.
void CReport::CloseTextFile(bool success) {
  if (!textFile) return;
  if (effectiveMode == kRepClipboard) {
    auto* memory = static_cast<CMemTextFile*>(textFile);
    Handle text = memory->text;
    // Taken out before the file object is disposed of, so the text has one owner: whoever set
    // textResult, or else this function, which frees it after filling the clipboard.
    memory->text = nullptr;
    if (success && text) {
      if (textResult) {
        *textResult = text;
      } else {
        PutTextToClipboard(text);
        DisposeHandle(text);
      }
    } else if (text) {
      DisposeHandle(text);
    }
    textFile->Dispose();
    textFile = nullptr;
    return;
  }
  if (effectiveMode == kRepHTMLFile && success) PutHTMLTail();
  success = success && error == 0;
  if (!success) {
    // The file at the path is what it was before the export.
    if (!textFile->AbandonReplacement()) textFile->ThrowOut();
    textFile->Dispose();
    textFile = nullptr;
    return;
  }
  OSErr closed = textFile->Close();
  if (closed != noErr) {
    error = closed;
    textFile->Dispose();
    textFile = nullptr;
    return;
  }
  if (recipients) {
    CFileSpec* file = new CFileSpec;
    // The location is taken before the text file object goes; SendAttachment then disposes of the
    // spec.
    file->Specify(textFile);
    textFile->Dispose();
    textFile = nullptr;
    SendAttachment(file);
    return;
  }
  CFileSpec file;
  file.Specify(textFile);
  textFile->Dispose();
  textFile = nullptr;
  if (requestedMode == kRepWord || requestedMode == kRepExcel || requestedMode == kRepNumbers)
    LaunchEnclosure(file.GetNativePathString());
}

// EndSpool comes first so that the PDF is finished before it is read, mailed or shown; a PDF that
// could not be finished turns success into ioErr. At most one delivery happens, tried in the order
// pdfData, recipients, showPDFAtClose.
void CReport::ClosePDFFile(bool success) {
  const bool whole = EndSpool();
  if (!whole && success) {
    error = ioErr;
    success = false;
  }
  if (!outputFile) return;
  if (error == 0 && success && pdfData) {
    *pdfData = ReadWholeFile(outputFile);
    outputFile->ThrowOut();
  } else if (error == 0 && success && recipients) {
    CFileSpec* attachment = outputFile;
    // SendAttachment disposes of the spec, so the member is cleared to keep Forget from doing it
    // again.
    outputFile = nullptr;
    SendAttachment(attachment);
  } else if (error == 0 && success && showPDFAtClose) {
    if (FinderLaunch(outputFile) != noErr) ConsoleOutput("[ERROR] the PDF could not be shown");
  }
  showPDFAtClose = false;
  Forget(outputFile);
}

// Takes over the attachment, which is thrown out and disposed of whether or not the mail went. The
// last error is cleared beforehand so that a reason found in the log belongs to this attempt.
bool CReport::SendAttachment(CFileSpec* attachment) {
  Handle subject = NewHandle(sizeof(Str255));
  if (subject) std::memcpy(*subject, CMailFormVariables::subject, sizeof(Str255));
  ClearLastError();
  const bool sent = SendAttachmentAndDelete(recipients, attachment, subject, attachmentName,
                                            CMailFormVariables::message);
  if (subject) DisposeHandle(subject);
  if (attachment) {
    attachment->ThrowOut();
    attachment->Dispose();
  }
  if (sent) return true;
  // Callers see a cancel; the user sees why.
  error = kUserCancelledStatus;
  std::string reason = GetLastErrorFromLog();
  if (reason.empty()) reason = "The mail service did not say why.";
  Message("The report could not be sent by e-mail", reason);
  return false;
}

// When no application takes the file, or no hook is installed, the file is kept and the user is
// told its path, so the report is not lost.
void CReport::LaunchEnclosure(const std::string& path) {
  std::vector<std::string> types;
  if (requestedMode == kRepWord) {
    types = {"application/vnd.oasis.opendocument.text", "application/msword", "text/html"};
  } else {
    types = {"application/vnd.oasis.opendocument.spreadsheet", "application/vnd.ms-excel",
             "text/tab-separated-values"};
  }
  std::string failure;
  if (gFileLaunchHooks.openWithApplicationForTypes &&
      gFileLaunchHooks.openWithApplicationForTypes(types, path, &failure))
    return;
  const std::string kind = requestedMode == kRepWord ? "word processor" : "spreadsheet";
  Message("No " + kind + " to open the report",
          "The report was kept in " + path +
              (failure.empty() ? std::string() : " (" + failure + ")") + ".");
}

// A report without pages or with an error has nothing to show, and its spool file is dropped.
// Otherwise the file goes to the preview and the member is cleared, so that ReleaseAll does not
// dispose of it as well.
CPreview* CReport::ShowSpooledPages() {
  if (pageNumber == 0) {
    DropSpoolFile();
    return nullptr;
  }
  if (error != 0) {
    DropSpoolFile();
    return nullptr;
  }
  if (!spoolFile) QS_FAIL("no spool file");
  Str255 name;
  StdToP(title, name);
  CSpoolFile* spool = spoolFile;
  spoolFile = nullptr;
  const bool modal = gModalPreview;
  if (gPreviewDeviceHooks.instantiate) {
    gPreviewDeviceHooks.instantiate(name, spool, &paperRect, &pageRect, pageNumber, pageFormat,
                                    PageScaling() / 100.0, modal);
  } else {
    ConsoleOutput("[ERROR] no preview window: the spooled report was thrown away");
    spool->ThrowOut();
    spool->Dispose();
  }
  // A request for a modal preview holds for one report only.
  gModalPreview = false;
  return nullptr;
}

// ---- pages

void CReport::OpenPage() {
  vPos = 0;
  const int16_t s = PageScaling();
  int32_t limit =
      (paperRect.bottom - paperRect.top) - Scaled(margins.top, s) - Scaled(margins.bottom, s);
  if (hasFooter) limit -= footerHeight;
  auto headerLine = [this](CRepRuler* ruler) -> int32_t {
    if (!ruler) return 0;
    return TextMode() ? kTextLineHeight : RulerLineHeight(ruler);
  };
  limit -= headerLine(runningHeader1) + headerLine(runningHeader2) + headerLine(thirdHeaderRuler);
  // The floor of 216 keeps room for lines however large the margins are.
  bottomLimit = int16_t(std::clamp<int32_t>(limit, 216, INT16_MAX));
  switch (effectiveMode) {
    case kRepPrinter:
    case kRepPDFPrint:
    case kRepPDFFile:
      BeginPage();
      IDeviceContext();
      break;
    case kRepPreview:
    case kRepXMLSpool:
      // Entry 0 marks where page 1 begins. ClosePage adds an entry after each page, so page n lies
      // between entries n - 1 and n.
      if (spoolFile && spoolFile->TableEntries() == 0) spoolFile->MarkPage(0);
      BeginPage();
      if (spoolFile) spoolFile->CountPage();
      IDeviceContext();
      break;
    case kRepPNG:
      IDeviceContext();
      break;
    default:
      break;
  }
  CDeviceContext::OpenPage();
  ++pageNumber;
  if (!TextMode()) CanvasCreateFont(fontName.c_str(), float(fontSize), 0);
  if (error != 0 || effectiveMode == kRepTextFile || effectiveMode == kRepClipboard ||
      effectiveMode == kRepHTMLFile)
    return;
  if (showTitle) PrintHeader();
  if (pageTopCallback) pageTopCallback(this, pageTopArgument);
  if (runningHeader1 && !runningHdrPrinted) PrintRunningHdr();
}

// Sends the headers through the normal line path with their rulers made current for the time.
// NewLine ends in EndLine, which clears runningHdrPrinted, so the flag can only be set after the
// loop.
void CReport::PrintRunningHdr() {
  if (error != 0 || runningHdrPrinted || !runningHeader1) return;
  CRepRuler* kept = current;
  for (int n = 0; n < 2; ++n) {
    CRepRuler* ruler = n == 0 ? runningHeader1 : runningHeader2;
    Handle text = n == 0 ? runningText1 : runningText2;
    if (!ruler) continue;
    current = ruler;
    if (text) {
      const int32_t size = GetHandleSize(text);
      PutLine(*text, int16_t(std::min<int32_t>(size, INT16_MAX)));
    } else if (ruler == legacyHeaderRuler) {
      PutCells(legacyHeader);
    }
    NewLine(0);
  }
  current = kept;
  runningHdrPrinted = 1;
}

void CReport::PrintHeader() {
  if (error != 0) return;
  if (!TextMode()) CanvasCreateFont(fontName.c_str(), float(fontSize), 0);
  if (!showTitle || title.empty()) return;
  const int16_t s = PageScaling();
  LongRect r;
  r.top = paperRect.top + Scaled(margins.top, s);
  r.left = paperRect.left + Scaled(margins.left, s);
  r.bottom = r.top + headerHeight;
  r.right = paperRect.right - Scaled(margins.right, s);
  WriteText(title.c_str(), int16_t(std::min<size_t>(title.size(), INT16_MAX)), &r, 1);
}

// A note on unposted items or cash basis shares the date's line when there is a date, whose box
// then reaches to 60 units before the right margin if a page number follows. Without a date the
// note is written by itself.
void CReport::PrintFooter() {
  const int16_t s = PageScaling();
  if (!TextMode()) CanvasCreateFont(fontName.c_str(), float(fontSize), 0);
  const RGBColor black{0, 0, 0};
  SetForeColor(&black, 1);
  const int32_t left = paperRect.left + Scaled(margins.left, s);
  const int32_t right = paperRect.right - Scaled(margins.right, s);
  LongRect line;
  line.bottom = paperRect.bottom - Scaled(margins.bottom, s);
  line.top = line.bottom - GetLineHeight();
  const char* note = nullptr;
  if (cashBasisNote)
    note = unpostedWarning ? kCashUnpostedNote : kCashNote;
  else if (unpostedWarning)
    note = kUnpostedNote;
  if (showDate) {
    LongRect r = line;
    r.left = left;
    r.right = right / 2;
    Str255 when;
    std::string text;
    // On the 576 wide page with side margins of 54 the box runs from 54 to 522 / 2 = 261. That is
    // 207 wide, just enough for the longer form.
    if (r.right - r.left > 200) {
      NumberFormatter().FmtDtoP(-2, CurrentDateTime(), when);
      text = "Printed: " + PToStd(when);
    } else {
      NumberFormatter().FmtDtoP(-3, CurrentDateTime(), when);
      text = PToStd(when);
    }
    if (note) {
      text += note;
      r.right = right - (showPageNumber ? 60 : 0);
    }
    WriteText(text.c_str(), int16_t(text.size()), &r, 0);
  }
  if (showPageNumber) {
    char text[64];
    if (unpostedWarning || cashBasisNote)
      std::snprintf(text, sizeof text, "Page %d ", pageNumber);
    else
      std::snprintf(text, sizeof text, "%s - Page %d ", AppName().c_str(), pageNumber);
    LongRect r = line;
    r.left = right / 2;
    r.right = right - 1;
    WriteText(text, int16_t(std::strlen(text)), &r, -1);
  }
  if (note && !showDate) {
    LongRect r = line;
    r.left = left;
    r.right = right;
    WriteText(note, int16_t(std::strlen(note)), &r, 1);
  }
}

// The callback and the footer may print lines themselves. While gPrintingPageEnd is set, LinesLeft
// answers 1 and EndLine does not break the page, so closing cannot start again from inside. After
// an error both are skipped, but EndPage still runs to match BeginPage.
void CReport::ClosePage() {
  if (!pageOpen || gPrintingPageEnd) return;
  if (effectiveMode == kRepTextFile || effectiveMode == kRepClipboard ||
      effectiveMode == kRepHTMLFile) {
    CDeviceContext::ClosePage();
    return;
  }
  gPrintingPageEnd = true;
  if (error == 0) {
    if (pageEndCallback) pageEndCallback(this, pageEndArgument);
    if (hasFooter) PrintFooter();
  }
  CDeviceContext::ClosePage();
  gPrintingPageEnd = false;
  switch (effectiveMode) {
    case kRepPreview:
    case kRepXMLSpool:
      EndPage();
      if (spoolFile) spoolFile->MarkPage(spoolFile->PageCount());
      break;
    case kRepPrinter:
    case kRepPDFPrint:
    case kRepPDFFile:
      EndPage();
      break;
    default:
      break;
  }
  if (gAlertIsUp == 0) SpoolingPageNumIdle(pageNumber);
}

// ---- lines and page breaks

int16_t CReport::RulerLineHeight(CRepRuler* ruler) {
  int16_t height = RulerHeightOf(ruler);
  if (height == 0) {
    ConsoleOutput("[ERROR] zero lineheight: 'can not happen'");
    // Keeps LinesLeft from dividing by zero.
    height = 12;
  }
  return height;
}

int16_t CReport::LineHeight() {
  if (TextMode() || !current) return kTextLineHeight;
  return RulerLineHeight(current);
}

int32_t CReport::LinesLeft() const {
  if (gPrintingPageEnd) return 1;
  if (effectiveMode == kRepTextFile || effectiveMode == kRepClipboard ||
      effectiveMode == kRepHTMLFile)
    return 9999;
  const int32_t height = const_cast<CReport*>(this)->LineHeight();
  // Keeps back the reserved lines and one more. With bottomLimit 636, vPos 0, a footer of 20 and
  // lines of 16, 616 / 16 gives 38 and the result is 37.
  return (bottomLimit - vPos - footerHeight) / height - reservedLines - 1;
}

// Callbacks and headers can print while the pages change, so a plain full-width ruler stands in
// for the report's own, and the provisional areas are set aside until the new page is open.
// current is nulled before the old ruler returns, so that its return does not count as a ruler
// change.
void CReport::BreakPage() {
  CRepRuler* kept = current;
  CRepRuler* standard = UseStdRuler();
  RepProvisionalAreas waiting = std::move(provisional);
  provisional = {};
  ClosePage();
  OpenPage();
  provisional = std::move(waiting);
  ForgetOwned(standard);
  current = nullptr;
  UseRuler(kept);
}

void CReport::NewLine(uint8_t flag) {
  if (flag) {
    PutLine("\n", 1);
    return;
  }
  Emit(Styled(RepLine::kNewLine, nullptr));
}

// Opens a page if none is open, breaks it when no line is left, then moves down by the ruler's
// height. Plain text gets an empty write that supplies the line ending, unless plainText is set.
// HTML has no vertical position to move.
void CReport::EndLine() {
  if (pageNumber < 0) QS_FAIL("RepNotOpen");
  if (error != 0) return;
  ++lineCount;
  if (!pageOpen) OpenPage();
  const bool textual = effectiveMode == kRepTextFile || effectiveMode == kRepClipboard ||
                       effectiveMode == kRepHTMLFile;
  if (!gPrintingPageEnd && !textual && LinesLeft() < 1) BreakPage();
  if (effectiveMode == kRepTextFile || effectiveMode == kRepClipboard) {
    if (!plainText && textFile) {
      OSErr result = textFile->WriteLine("", 0, textFile->writeLfForCr ? 10 : kLineEndCR);
      if (result != noErr) error = result;
    }
  } else if (effectiveMode != kRepHTMLFile) {
    vPos = int16_t(std::min<int32_t>(vPos + LineHeight(), INT16_MAX));
  }
  runningHdrPrinted = 0;
}

// Text output has no foot to reach, so a single line end stands in. Elsewhere each line brings
// vPos closer to the foot, and the error test ends the loop once NewLine no longer has any effect.
void CReport::AdvanceToNLinesFromBottom(int16_t n) {
  if (effectiveMode == kRepTextFile || effectiveMode == kRepClipboard ||
      effectiveMode == kRepHTMLFile) {
    NewLine(0);
    return;
  }
  while (error == 0 && LinesLeft() > n) NewLine(0);
}

void CReport::PageBreak() {
  Emit(Styled(RepLine::kPageBreak, nullptr));
}

// Does not close the page but moves vPos so far down that the next EndLine breaks it. With lines
// of 16, a footer of 20 and nothing reserved, LinesLeft becomes (16 - 20) / 16 - 1 = -1, the
// division giving 0. A ruler is borrowed if none is current, to supply the line height.
void CReport::PageBreakNow() {
  if (pageNumber < 0) return;
  CRepRuler* standard = nullptr;
  if (!current) standard = UseStdRuler();
  vPos = int16_t(bottomLimit - LineHeight() * (reservedLines + 1));
  if (standard) {
    ForgetOwned(standard);
    current = nullptr;
  }
}

// ---- rulers

bool CReport::Owns(const CRepRuler* ruler) const {
  for (const auto& owned : ownedRulers)
    if (owned.get() == ruler) return true;
  return false;
}

// current is cleared before the erase destroys the ruler it may point to.
void CReport::ForgetOwned(CRepRuler* ruler) {
  if (current == ruler) current = nullptr;
  std::erase_if(ownedRulers,
                [ruler](const std::unique_ptr<CRepRuler>& owned) { return owned.get() == ruler; });
}

// Makes a ruler with one tab as wide as the printable area. It stays in ownedRulers, so a caller
// that needs it only briefly, such as BreakPage, must remove it with ForgetOwned.
CRepRuler* CReport::UseStdRuler() {
  LongRect area;
  GetPrintable(&area);
  const int16_t width = int16_t(std::clamp<int32_t>(area.right - area.left, 0, INT16_MAX));
  auto ruler = std::make_unique<CRepRuler>(fontRegistry);
  CRepTab tab;
  tab.IRepTab(width, 0, fontSize, 0, -1, 'L', 0);
  ruler->Append(tab);
  ruler->serial = NextRulerSerial();
  CRepRuler* made = ruler.get();
  ownedRulers.push_back(std::move(ruler));
  AttachRuler(made);
  current = made;
  stretchTab = -1;
  return made;
}

// The device does not take ownership here, so the ruler must outlive its use; the unique_ptr form
// hands it over. Only a different serial counts as a change, so two rulers sharing one do not. In
// HTML another ruler restarts the table.
void CReport::UseRuler(CRepRuler* ruler) {
  if (!ruler) {
    UseStdRuler();
    return;
  }
  if (current && current != ruler && current->serial != ruler->serial) ++rulerChangeCount;
  const bool changed = current != ruler;
  current = ruler;
  AttachRuler(ruler);
  if (effectiveMode == kRepHTMLFile && changed && pageNumber >= 0 && textFile) RestartHTMLTable();
  // SizeRuler does nothing under this setting, so the stretch tab is fitted directly and without
  // the limits used for a closed report.
  if (gGlobals.app.suppressAutoScale) {
    LongRect area;
    GetPrintable(&area);
    FitStretchTab(ruler, area.right - area.left, false);
  } else {
    SizeRuler(ruler);
  }
}

void CReport::UseRuler(std::unique_ptr<CRepRuler> ruler) {
  CRepRuler* given = ruler.get();
  if (given) ownedRulers.push_back(std::move(ruler));
  UseRuler(given);
}

void CReport::SizeRuler(CRepRuler* ruler) {
  if (!ruler || gGlobals.app.suppressAutoScale) return;
  LongRect area;
  GetPrintable(&area);
  const int32_t width = area.right - area.left;
  FitStretchTab(ruler, width, pageNumber < 0);
}

// Acts on the current ruler, whatever is passed. A running header is only detached, since its slot
// still owns it; another ruler is destroyed if the device owns it.
void CReport::ForgetRuler(CRepRuler*) {
  if (!current) return;
  CRepRuler* ruler = current;
  current = nullptr;
  if (ruler == runningHeader1 || ruler == runningHeader2) return;
  ForgetOwned(ruler);
}

// Takes over the ruler and the text, which KillRunningHeader later frees, so the ruler must come
// from new and not be in ownedRulers. The first fills slot one, the second slot two, and later
// ones replace slot two. With a null ruler the text stays the caller's.
void CReport::InstallRunningHeader(CRepRuler* ruler, Handle text) {
  if (!ruler) return;
  ruler->SetAttr(int16_t(ruler->Attr() | kRepHeadingAttribute));
  AttachRuler(ruler);
  if (!runningHeader1) {
    runningHeader1 = ruler;
    runningText1 = text;
  } else {
    if (runningHeader2) {
      if (current == runningHeader2) current = nullptr;
      delete runningHeader2;
    }
    if (runningText2) DisposeHandle(runningText2);
    runningHeader2 = ruler;
    runningText2 = text;
  }
}

// The device keeps a copy, so the caller's ruler stays its own. There is no text handle;
// PrintRunningHdr recognises the copy by legacyHeaderRuler and prints these cells instead.
void CReport::InstallRunningHeader(const CRepRuler& ruler, std::vector<RepCell> cells) {
  auto copy = ruler.Copy();
  legacyHeader = Styled(RepLine::kRunningHeader, copy.get());
  legacyHeader.cells = std::move(cells);
  legacyHeaderRuler = copy.get();
  InstallRunningHeader(copy.release(), nullptr);
}

void CReport::KillRunningHeader() {
  for (CRepRuler** header : {&runningHeader1, &runningHeader2}) {
    if (!*header) continue;
    if (current == *header) current = nullptr;
    delete *header;
    *header = nullptr;
  }
  for (Handle* text : {&runningText1, &runningText2}) {
    if (*text) DisposeHandle(*text);
    *text = nullptr;
  }
  legacyHeaderRuler = nullptr;
  legacyHeader = {};
}

void CReport::CanvasCreateFont(int index, float size, int16_t style) {
  if (!IsHQRendering()) return;
  std::string name =
      fontRegistry ? fontRegistry->FontName(int16_t(index)) : std::string("Helvetica");
  // Index 0, or one the registry has no name for, means the report font.
  if (index == 0 || name.empty()) name = fontName;
  MCanvas::CanvasCreateFont(name.c_str(), size, style);
  const RGBColor black{0, 0, 0};
  SetForeColor(&black, 1);
}

// ---- the recorder's cell road

std::string RepLine::Text() const {
  std::string text;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) text += '\t';
    const RepCell& cell = cells[i];
    if (cell.kind == RepCell::kText) {
      text += cell.text;
      continue;
    }
    char amount[64];
    std::snprintf(amount, sizeof amount, "%.2f", cell.amount);
    text += cell.label + amount;
    if (cell.kind == RepCell::kCurrencyAmount && !cell.text.empty()) text += " " + cell.text;
  }
  return text;
}

// Copies what a line needs from its ruler, so that a kept line carries its own style.
RepLine CReport::Styled(RepLine::Kind kind, const CRepRuler* ruler) const {
  RepLine line;
  line.kind = kind;
  if (ruler != nullptr) {
    line.ruler = ruler->Id();
    line.style = ruler->Style();
    line.attribute = ruler->Attr();
    line.text = ruler->TextColour();
  }
  return line;
}

// Recorded before it is output, so with keepLines a line is kept even when OutputLine drops it
// because of an error or a closed report.
void CReport::Emit(RepLine line) {
  if (keepLines) lines.push_back(line);
  OutputLine(line);
}

void CReport::OutputLine(const RepLine& line) {
  if (pageNumber < 0 || error != 0) return;
  switch (line.kind) {
    case RepLine::kCells:
    case RepLine::kRunningHeader:
      PutCells(line);
      break;
    case RepLine::kNewLine:
      EndLine();
      break;
    case RepLine::kRule:
      DrawRule(line.thickness, line.ruleColour);
      break;
    case RepLine::kCentred:
      DrawCentred(line.cells.empty() ? std::string() : line.cells[0].text);
      break;
    case RepLine::kCompanyHeader:
      DrawCompanyHeader();
      break;
    case RepLine::kPageBreak:
      PageBreakNow();
      break;
  }
}

void CReport::Print(std::vector<RepCell> cells) {
  RepLine line = Styled(RepLine::kCells, current);
  line.cells = std::move(cells);
  Emit(std::move(line));
}

// The name goes into the recorded line only; DrawCompanyHeader is not given the line.
void CReport::CompanyHeader() {
  RepLine line = Styled(RepLine::kCompanyHeader, nullptr);
  Str255 name;
  gGlobals.Text(7, gtext::kName, name);
  line.cells.push_back(RepCell::Text(PToStd(name)));
  Emit(std::move(line));
}

void CReport::CentredHeader(const std::string& text) {
  RepLine line = Styled(RepLine::kCentred, current);
  line.cells.push_back(RepCell::Text(text));
  Emit(std::move(line));
}

void CReport::RuleLine(float thickness, uint32_t colour) {
  RepLine line = Styled(RepLine::kRule, nullptr);
  line.thickness = thickness;
  line.ruleColour = colour;
  Emit(std::move(line));
}

bool gShowingGSTInRepMovements = false;

// Writes one row of eleven cells per movement, where blank cells hold columns open, and stops at
// the first error. The period appears only for option 2, the tax only while
// gShowingGSTInRepMovements is set.
void RepWriteMovements(CReport* report, const tWriteMoveSpec& spec) {
  if (spec.lines == nullptr) return;
  for (const RepMovement& m : *spec.lines) {
    report->Print({RepCell::Text(spec.option == 2 ? std::to_string(m.period) : ""),
                   RepCell::Text(m.type), RepCell::Text(m.date), RepCell::Text(""),
                   RepCell::Text(m.reference), RepCell::Text(m.description),
                   gShowingGSTInRepMovements ? RepCell::Amount(m.tax) : RepCell::Text(""),
                   RepCell::Text(""), RepCell::Amount(m.debit), RepCell::Amount(m.credit),
                   RepCell::Text("")});
    if (m.transaction != 0) report->PutMetaData(5, {m.transaction});
    if (report->Error() != 0) return;
  }
}

// ---- the rest

bool Office2008OrLater() {
  return true;
}

// An empty name brings back both the default face and size 10, even when a size is given. A size
// of zero or less resets only the size.
void CReport::SetReportFont(const std::string& name, int16_t size) {
  fontName = name.empty() ? std::string("Verdana") : name;
  fontSize = name.empty() || size <= 0 ? 10 : size;
  SetDefaultReportFont(fontName, fontSize);
}

namespace {
void (*gPreferencesReadBefore)() = nullptr;
void ReportFontFromPreferences() {
  // The hook that was installed before still gets its call, and gets it first.
  if (gPreferencesReadBefore) gPreferencesReadBefore();
  CReport::SetReportFont(PToStd(gGlobals.app.reportFont), gGlobals.app.reportFontSize);
}
}  // namespace

// May run twice: the comparison keeps ReportFontFromPreferences from being saved as its own
// predecessor, which would make it call itself without end. The last call applies preferences that
// were read before the hooks were in place.
void InstallReportDeviceHooks() {
  gAppPrefsHooks.reportFontChanged = CReport::SetReportFont;
  if (gAppPrefsHooks.preferencesRead != ReportFontFromPreferences) {
    gPreferencesReadBefore = gAppPrefsHooks.preferencesRead;
    gAppPrefsHooks.preferencesRead = ReportFontFromPreferences;
  }
  CReport::SetReportFont(PToStd(gGlobals.app.reportFont), gGlobals.app.reportFontSize);
}

// ---- what the device asks of its rulers

void CReport::AttachRuler(CRepRuler* ruler) {
  if (!ruler) return;
  ruler->fontRegistry = fontRegistry;
  ruler->canvas = this;
}

int16_t CReport::RulerHeightOf(CRepRuler* ruler) {
  return ruler ? ruler->LineHeight() : 0;
}

// Spare width goes to one tab. With 468 available, a ruler width of 330 and a marked tab of 150,
// the tab becomes 150 + 468 - 330 = 288. The marks are used up by this, so a second call on the
// same ruler resizes nothing.
void CReport::FitStretchTab(CRepRuler* ruler, int32_t width, bool closed) {
  // Negative widths mark stretch tabs; they become positive and the last of them stretches.
  stretchTab = -1;
  for (size_t i = 0; i < ruler->Count(); ++i) {
    CRepTab& tab = ruler->Tab(i);
    if (tab.width < 0) {
      tab.width = int16_t(-tab.width);
      stretchTab = int16_t(i);
    }
  }
  if (stretchTab < 0) return;
  const int16_t old = ruler->Tab(size_t(stretchTab)).width;
  int32_t wanted = std::max<int32_t>(0, old + width - ruler->Width());
  if (closed) {
    // Before the report is open the number of tabs bounds the result: up to 3 tabs allow 200 to
    // 600, 4 or 5 allow 200 to 400, and 6 or more fix it at 200. Stopping k at 3 keeps the upper
    // bound from falling below the lower.
    const int32_t k = std::clamp<int32_t>(int32_t(ruler->Count()) / 2, 1, 3);
    wanted = std::clamp<int32_t>(wanted, 200, (4 - k) * 200);
  }
  ruler->SetFieldWidth(stretchTab, int16_t(std::min<int32_t>(wanted, INT16_MAX)));
}
