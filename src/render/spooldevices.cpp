// The previewer, XML spooler, PDF and thumbnail devices. The first three record or write
// pages as the grid lays them out; each recorded page starts from a reset canvas, so that a
// page replayed on its own records every colour and font it uses.
#include "render/spooldevices.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/document/globals.h"
#include "app/shell/launching.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/text/textencoding.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/modal.h"
#include "parser/embedded.h"
#include "platform/memory.h"
#include "render/mailsettings.h"
#include "render/spoolfile.h"
#include "render/spoolwait.h"

namespace {

// Runs the print grid into a spool for a preview window, a spool kept as the caller's file, PDF
// files to save or mail, or a small picture of page one. Each DoPrint calls OpenPrintMgr before it
// starts recording or writing, because paperRect and pageRect are handed over at that point. The
// recording devices share spoolFile: whoever passes it on or keeps it clears the field, and
// ThrowAwaySpool deletes what is left. The PDF device tracks its open file with writing_ and, when
// mailing separately, starts and ends one per record around the forms.
constexpr OSType kPDFFileType = MakeFourCC("PDF ");
constexpr OSType kThumbnailType = MakeFourCC("GRAF");
constexpr OSType kQuickLookType = MakeFourCC("QLOK");
constexpr int16_t kThumbnailSide = 100;

// A P-string of the text, or empty for none.
void CopyOrEmpty(ConstStringPtr text, StringPtr out) {
  out[0] = 0;
  if (text) CopyPString(text, out);
}

// Edges are rounded one by one, so rectangles that share an edge still share it after scaling.
LongRect Scaled(const LongRect& r, double k) {
  auto at = [k](int32_t v) { return int32_t(std::lround(v * k)); };
  return LongRect{at(r.top), at(r.left), at(r.bottom), at(r.right)};
}

// The size is tested before the first byte is read. A text that begins with a zero byte counts as
// none.
bool HasText(Handle h) {
  return h && GetHandleSize(h) > 0 && **h != 0;
}

// HandToHand overwrites the variable it is given with the new handle, so a local one is passed and
// the caller's handle stays as it was.
Handle CopyOf(Handle h) {
  Handle copy = h;
  if (HandToHand(&copy) != noErr) return nullptr;
  return copy;
}

// Ends the specification but leaves the file on disk; Delete does the reverse. Where both are
// wanted, Delete has to come first, as it needs the path.
void Forget(CFileSpec*& spec) {
  if (spec) spec->Dispose();
  spec = nullptr;
}

void Delete(CFileSpec* spec) {
  if (spec) unlink(spec->GetNativePathString().c_str());
}

// A P-string handle of the text cut to 255 bytes on a whole character.
Handle SubjectHandle(const std::string& text) {
  Str255 subject;
  StdToP(text, subject);
  UTF8TruncatePartialPstr(subject);
  return NewString(subject);
}

}  // namespace

// ---- the previewer ----

void CXPreviewer::Dispose() {
  // The recorder was given the spool file and this device, so it goes before either of them.
  recorder.reset();
  ThrowAwaySpool();
  CXPrinter::Dispose();
}

bool CXPreviewer::OpenPrintMgr() {
  CXPrinter::OpenPrintMgr();
  SetCardRect(true);
  return true;
}

// A null spec is passed for a spool that is thrown away or handed to a window, and the output's
// own specification for one that is kept. On true the caller must finish with EndRecording.
bool CXPreviewer::BeginRecording(CFileSpec* spec) {
  spoolFile = MakeSpoolFile(spec);
  if (!spoolFile) return false;
  recorder = std::make_unique<SpoolRecorder>(spoolFile, this);
  recorder->Begin(paperRect, pageRect);
  return true;
}

// Ends the recorder but leaves spoolFile open, for the caller to hand on, keep or throw away.
// False means that the pages were not recorded whole.
bool CXPreviewer::EndRecording() {
  if (!recorder) return false;
  bool whole = recorder->End();
  recorder.reset();
  return whole;
}

// Does nothing once spoolFile has been cleared, which is how a spool given away or kept escapes
// deletion when the device is disposed of.
void CXPreviewer::ThrowAwaySpool() {
  if (!spoolFile) return;
  spoolFile->ThrowOut();
  spoolFile->Dispose();
  spoolFile = nullptr;
}

void CXPreviewer::PrintPageRange(int16_t first, int16_t last) {
  RunGrid(first, last);
}

void CXPreviewer::OpenPage() {
  IDeviceContext();
  SetOrigin(0, 0);
  ++pageCount;
  if (recorder) {
    recorder->OpenPage();
    // A line left by the form printer before a page was open is written to this page, then emptied
    // through its length byte so that it is not repeated on the next.
    if (formPrinter && formPrinter->pendingMeta[0]) {
      AddMeta(formPrinter->pendingMeta);
      formPrinter->pendingMeta[0] = 0;
    }
  }
  pageOpen = 1;
}

void CXPreviewer::ClosePage() {
  if (!pageOpen) return;
  if (recorder) {
    // The mark goes in before the recorder closes the page, so that it belongs to the page on
    // which the record ends.
    if (formPrinter && formPrinter->recordEnds)
      AddMeta(
          reinterpret_cast<ConstStringPtr>("\x06"
                                           "eject:"));
    recorder->ClosePage(false);
  }
  SpoolingPageNumIdle(pageCount);
  pageOpen = 0;
}

bool CXPreviewer::DoPrint(uint8_t, ConstStringPtr jobName) {
  Str255 job;
  CopyOrEmpty(jobName, job);
  SetLeading(0);
  CreateSpoolingProgressWindow(reinterpret_cast<ConstStringPtr>("\x14Spooling for Preview"), job,
                               -1);
  status = 0;
  if (gWatch) gWatch->Waiting();
  ShowSpoolingProgressWindow(true);
  OpenPrintMgr();
  if (!BeginRecording(nullptr)) {
    KillSpoolingProgressWindow();
    return false;
  }
  PrintPageRange(1, kLastPage);
  bool whole = EndRecording();
  KillSpoolingProgressWindow();
  if (!whole)
    ReportFailure("The pages could not be spooled for the preview: the disk may be full.");
  if (whole && status == 0 && pageCount > 0) {
    if (gPreviewDeviceHooks.instantiate) {
      // The preview is modal when asked for, or when a modeless window cannot be opened at this
      // moment.
      bool modal = gModalPreview || !TestSafeToInstantiateModeless();
      CSpoolFile* spool = spoolFile;
      // The window takes the spool over. Were the field still set, disposing of this device would
      // delete the file being shown.
      spoolFile = nullptr;
      gPreviewDeviceHooks.instantiate(job, spool, &paperRect, &pageRect, pageCount, pageFormat,
                                      GetPageScaling() / 100.0, modal);
      // The request for a modal preview holds for one preview.
      if (modal) gModalPreview = false;
      return true;
    }
    ConsoleOutput("[ERROR] no preview window: the %d pages spooled for preview are thrown away",
                  int(pageCount));
  }
  // Reached when the spool is incomplete, status is not 0, no page was made or there is no window
  // to show it. False is kept for a spool that could not be started.
  ThrowAwaySpool();
  return true;
}

// ---- the XML spooler ----

bool CXMLSpooler::DoPrint(uint8_t, ConstStringPtr) {
  SetLeading(0);
  status = 0;
  if (!pdfFile) return false;
  OpenPrintMgr();
  if (!BeginRecording(pdfFile)) return false;
  PrintPageRange(1, kLastPage);
  bool whole = EndRecording();
  // The file is the caller's output: closed and kept.
  spoolFile->Dispose();
  // Cleared so that Dispose, which calls ThrowAwaySpool, does not delete the output just written.
  spoolFile = nullptr;
  if (!whole)
    ReportFailure("The pages could not be written to " + pdfFile->GetNativePathString() + ".");
  return whole;
}

void CXMLSpooler::GetPageInfo(LongRect* paper, LongRect* page) {
  // A paper rectangle of no width means the sizes were not read yet, so they can be asked for
  // before printing starts.
  if (paperRect.left == paperRect.right && pageFormat)
    GetPageAndPaperFromTHPrint(pageFormat, &pageRect, &paperRect);
  *paper = paperRect;
  *page = pageRect;
}

// Lines that arrive while nothing is being recorded are dropped.
void CXMLSpooler::AddMeta(ConstStringPtr line) {
  if (line && line[0] && recorder) recorder->AddMeta(PToStd(line));
}

// ---- the PDF device ----

CFileSpec* MakeTempPDFSpec(bool postscript, ConstStringPtr name) {
  // The name is cleaned first and the result tested: ".." becomes "--", and a name with nothing
  // left becomes "Untitled". The caller owns the specification returned.
  Str255 clean;
  CopyOrEmpty(name, clean);
  CleanName(clean);
  // A name of dots alone would name the folder or the one above it.
  if (std::all_of(clean + 1, clean + 1 + clean[0], [](unsigned char c) { return c == '.'; }))
    std::fill(clean + 1, clean + 1 + clean[0], '-');
  if (clean[0] == 0) CopyCtoPstr("Untitled", clean, 255);
  auto* spec = new CFileSpec;
  spec->SpecifyTempFileName(
      clean, reinterpret_cast<ConstStringPtr>(postscript ? "\x03.ps" : "\x04.pdf"), true);
  if (!spec->Good()) {
    spec->Dispose();
    return nullptr;
  }
  return spec;
}

void CXPDFer::Dispose() {
  // An unfinished PDF is abandoned while pdfFile, which the inherited Dispose releases, still
  // exists.
  if (writing_) AbandonSpool();
  writing_ = false;
  CXPreviewer::Dispose();  // the file specification goes with the printer's fields
}

// The user's choice is class-wide and can outlast a run, so it counts only in e-mail mode.
bool CXPDFer::SeparateAddresses() const {
  return emailMode && CMailFormVariables::useSeparateAddresses;
}

bool CXPDFer::StartPDF() {
  // The page format's scale is the PDF's: its pages are the sheet's size, the drawing
  // scaled onto them.
  double k = GetPageScaling() / 100.0;
  // At a scaling of 50, a paper of 612 × 792 points becomes 306 × 396, and k goes along so that
  // the drawing shrinks with it.
  LongRect paper = Scaled(paperRect, k), page = Scaled(pageRect, k);
  if (!pdfFile || !BeginPDFSpool(&paper, &page, float(k), pdfFile)) {
    failed_ = true;
    return false;
  }
  writing_ = true;
  // Counts the pages of this file alone, while pageCount runs on through the files of one run.
  pagesInFile_ = 0;
  return true;
}

bool CXPDFer::DoPrint(uint8_t ask, ConstStringPtr jobName) {
  Str255 job;
  CopyOrEmpty(jobName, job);
  // With the option key held no name is asked for, and a file that is made is opened afterwards.
  if (ModifierKeyIsDown(optionKey)) {
    openAfter = 1;
  } else if (ask) {
    // The name offered carries the extension, as the file will.
    std::string offered = PToStd(job);
    if (!offered.ends_with(".pdf")) offered += ".pdf";
    Str255 name;
    StdToP(offered, name);
    CFileSpec chosen;
    if (!chosen.AskSave(reinterpret_cast<ConstStringPtr>("\x18Please name the PDF file"), name,
                        kPDFFileType))
      return false;
    Forget(pdfFile);
    pdfFile = new CFileSpec;
    pdfFile->Specify(&chosen);
  }
  SetLeading(0);
  CreateSpoolingProgressWindow(reinterpret_cast<ConstStringPtr>("\x0fSpooling to PDF"), job, -1);
  status = 0;
  failed_ = false;
  if (gWatch) gWatch->Waiting();
  ShowSpoolingProgressWindow(true);
  OpenPrintMgr();
  const bool separate = SeparateAddresses();
  // One message for the whole run. The device copies the recipients because EndPDFFile disposes of
  // its handle after sending, while the class-wide one must remain.
  if (emailMode && !separate) {
    CopyPString(job, gPDFJobName);
    if (HasText(CMailFormVariables::recipientHandle)) {
      if (recipient) DisposeHandle(recipient);
      recipient = CopyOf(CMailFormVariables::recipientHandle);
      Forget(pdfFile);
    }
  }
  // A file of our own making is removed when the run makes nothing of it.
  bool temporary = false, started = true;
  // Starts the file for a plain PDF or a single message. With separate messages BeforeForm starts
  // one per record instead.
  if (!emailMode || (!separate && recipient)) {
    if (emailMode || !pdfFile) {
      Forget(pdfFile);
      pdfFile = MakeTempPDFSpec(false, emailMode ? gPDFJobName : job);
      temporary = true;
    }
    started = StartPDF();
  }
  // Without a recipient in e-mail mode the forms still go through the form printer, into
  // no file.
  if (started) PrintPageRange(1, kLastPage);
  bool made = false;
  if (!emailMode) {
    if (writing_ && status == 0) {
      made = EndSpool();
    } else if (writing_) {
      AbandonSpool();  // stopped: a file that was at the path stays as it was
    }
    writing_ = false;
    // A file the user named is not deleted here, whatever the outcome; a temporary one goes if the
    // run was stopped or the file not completed.
    if ((!made || status != 0) && temporary) Delete(pdfFile);
  } else if (!separate) {
    EndPDFFile();
  }
  KillSpoolingProgressWindow();
  // Also catches a file that could not be started, as made is still false then. A stopped run is
  // not reported as a failure.
  if (!emailMode && status == 0 && !made) {
    std::string name = pdfFile ? pdfFile->GetNativePathString() : std::string("the PDF file");
    ReportFailure("The PDF file " + name + " could not be written.");
    return false;
  }
  if (openAfter && !emailMode && made) FinderLaunch(pdfFile);
  return true;
}

void CXPDFer::PrintPageRange(int16_t first, int16_t last) {
  // Makes the first form of the run begin a record, and with it a file when messages are separate.
  recordStarts_ = true;
  RunGrid(first, last);
  // A recipient's document the form printer never marked complete: sent when the run
  // ended of itself, dropped when it was stopped.
  if (SeparateAddresses() && (writing_ || recipient)) {
    if (status == 0) {
      EndPDFFile();
    } else {
      if (writing_) AbandonSpool();
      writing_ = false;
      Delete(pdfFile);
      if (recipient) DisposeHandle(recipient);
      recipient = nullptr;
    }
  }
}

void CXPDFer::OpenPage() {
  IDeviceContext();
  SetOrigin(0, 0);
  ++pageCount;
  if (writing_) ++pagesInFile_;
  BeginPage();
  pageOpen = 1;
}

void CXPDFer::ClosePage() {
  if (!pageOpen) return;
  EndPage();
  SpoolingPageNumIdle(pageCount);
  pageOpen = 0;
}

void CXPDFer::BeforeForm() {
  // Acts on the first form of a record; its later forms go on in the same file until AfterForm
  // sets the flag again.
  if (!SeparateAddresses() || !recordStarts_) return;
  recordStarts_ = false;
  // The job name is renewed before the temporary file is made, because the file takes its name
  // from it.
  formPrinter->GetAttachmentJobName(gPDFJobName);
  if (!HasText(CMailFormVariables::recipientHandle)) return;  // this record has no one to send to
  if (recipient) DisposeHandle(recipient);
  recipient = CopyOf(CMailFormVariables::recipientHandle);
  Forget(pdfFile);
  pdfFile = MakeTempPDFSpec(false, gPDFJobName);
  // If this fails, writing_ stays false, and EndPDFFile later drops the file and the recipient
  // without sending.
  StartPDF();
}

void CXPDFer::PrintForm(LongRect* card) {
  cairo_t* context = GetContext();
  // A cairo clip can only be narrowed, so the state is saved and restored around the form;
  // otherwise the next card would be cut to this one as well. The form printer runs even without a
  // context.
  if (context) cairo_save(context);
  ClipContext(card);
  formPrinter->Print1Form(card);
  if (context) cairo_restore(context);
}

void CXPDFer::AfterForm() {
  if (!SeparateAddresses() || !formPrinter->recordComplete) return;
  // The page is closed first so that the record's last page is in the file when it is ended and
  // sent.
  if (pageOpen) ClosePage();
  EndPDFFile();
  recordStarts_ = true;
}

// Finishes the open file and, if there is a recipient, sends it or discards it. A file is sent
// only if it was written whole and has a page. A send that fails sets stopped.
void CXPDFer::EndPDFFile() {
  bool whole = false;
  if (writing_) {
    whole = EndSpool();
    writing_ = false;
    if (!whole) failed_ = true;
  }
  if (formPrinter) formPrinter->ClearCachedPictures();
  if (!recipient) return;
  if (whole && pagesInFile_ > 0 && pdfFile) {
    // Formulas in the subject and the message are evaluated anew for each file sent.
    Handle subject = SubjectHandle(EvalEmbeddedExprs(PToStd(gPDFMailSubject), "<<", ">>", nullptr));
    std::string message = EvalEmbeddedExprs(CMailFormVariables::message, "<<", ">>", nullptr);
    // The send takes the file over and deletes it.
    if (!SendAttachmentAndDelete(recipient, pdfFile, subject, nullptr, message)) stopped = 1;
    DisposeHandle(subject);
  } else {
    Delete(pdfFile);
    Forget(pdfFile);
  }
  // With the recipient gone, a further call has nothing to send.
  DisposeHandle(recipient);
  recipient = nullptr;
  pagesInFile_ = 0;
}

// ---- the thumbnailer ----

bool CThumbnailer::DoPrint(uint8_t, ConstStringPtr) {
  // Records page one alone and leaves the spool in place for DoThumbnail, which throws it away
  // when done.
  OpenPrintMgr();
  status = 0;
  if (!BeginRecording(nullptr)) return false;
  PrintPageRange(1, 1);
  if (!EndRecording()) {
    ThrowAwaySpool();
    return false;
  }
  return true;
}

void CThumbnailer::DoThumbnail(CXDataFile* formDocument) {
  LongRect paper{}, page{};
  GetPageInfo(&paper, &page);
  // A spool already recorded by DoPrint is used as it is.
  if (!spoolFile && !DoPrint(false, reinterpret_cast<ConstStringPtr>(""))) return;
  const double paperWidth = paper.right - paper.left, paperHeight = paper.bottom - paper.top;
  // Both sides are divisors below, so paper without an area has to be turned away here.
  if (paperWidth <= 0 || paperHeight <= 0) {
    ConsoleOutput("[ERROR] no thumbnail: the paper is %d by %d points", int(paperWidth),
                  int(paperHeight));
    ThrowAwaySpool();
    return;
  }
  Handle pdf = spoolFile->PDFPage(1, page);
  // The smaller factor fits both sides into the square. Paper of 595 × 842 gives k = 100 / 842, a
  // width of 71 and a height of 100, so the thumbnail starts 14 from the left and 0 from the top.
  const double k = std::min(kThumbnailSide / paperHeight, kThumbnailSide / paperWidth);
  const auto width = int32_t(std::lround(paperWidth * k)),
             height = int32_t(std::lround(paperHeight * k));
  LongRect thumb{(kThumbnailSide - height) / 2, (kThumbnailSide - width) / 2, 0, 0};
  thumb.bottom = thumb.top + height;
  thumb.right = thumb.left + width;
  // Places the printable area inside the sheet: if the paper starts 18 points above and to the
  // left of the page, the area begins 2 pixels in at that scale.
  LongRect onPaper{thumb.top + int32_t(std::lround((page.top - paper.top) * k)),
                   thumb.left + int32_t(std::lround((page.left - paper.left) * k)), 0, 0};
  onPaper.bottom = onPaper.top + int32_t(std::lround((page.bottom - page.top) * k));
  onPaper.right = onPaper.left + int32_t(std::lround((page.right - page.left) * k));

  // The bitmap is the thumbnail's rectangle, which clips the drawing to it.
  MCanvas* canvas = MCanvas::CreatePNGRenderingCanvas(width, height, 1);
  // The thumbnail's coordinates are those of the 100-point square, so the origin is moved to bring
  // its corner to the bitmap's corner.
  canvas->SetOrigin(thumb.left, thumb.top);
  const RGBColor white{65535, 65535, 65535}, black{0, 0, 0};
  canvas->SetBackColor(&white);
  canvas->EraseRect(&thumb);
  canvas->PenWidth(0.5);
  canvas->SetForeColor(&black, 1);
  if (pdf) canvas->DrawPicture(pdf, &onPaper, 1);
  LongRect frame = thumb;
  // The frame is drawn one unit in from the right and bottom edges, so that its lines fall inside
  // the bitmap.
  frame.right -= 1;
  frame.bottom -= 1;
  canvas->FrameRect(&frame);
  Handle png = canvas->EndPNGRenderingToHandle();
  delete canvas;

  if (formDocument && formDocument->IsBlobFile() && png) {
    // Both objects change in one replacement of the document: never one without the other.
    OSErr error =
        formDocument->blobList ? noErr : formDocument->ReadBlobList(formDocument->FileType());
    if (error == noErr) {
      if (gGlobals.app.quicklook && pdf) {
        // The document keeps the handle it is given, and pdf is disposed of below, so a copy is
        // stored.
        if (Handle copy = CopyOf(pdf)) formDocument->PutObject(kQuickLookType, 1, copy);
      } else {
        // An object left from an earlier save would no longer match the new thumbnail.
        formDocument->DeleteObject(kQuickLookType, 1);
      }
      formDocument->PutObject(kThumbnailType, -1, png);
      // The document has the picture now; clearing the variable prevents its disposal below.
      png = nullptr;
      formDocument->WriteBlobList(formDocument->FileType());
    } else {
      ConsoleOutput("[ERROR] no thumbnail stored: the form document could not be read (%d)",
                    int(error));
    }
  }
  if (png) DisposeHandle(png);
  if (pdf) DisposeHandle(pdf);
  ThrowAwaySpool();
}
