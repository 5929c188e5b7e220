// Output devices: objects with a drawing canvas that print runs draw pages on. The form
// printer (CFormPrinter, the base of the custom forms' printers) supplies invoices,
// statements, cheques and labels one form at a time; a device lays them out as cards in a
// grid on its pages. CXPrinter prints through the platform's print dialog and printer;
// CXPreviewer records the pages into a spool file for the preview window; the XML spooler,
// PDF and thumbnail devices build on the previewer (render/spooldevices.h).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/geometry.h"
#include "foundation/core/objects.h"
#include "framework/views/canvas.h"
#include "platform/mactypes.h"
#include "render/pageformat.h"

class CFileSpec;
class CFontRegistry;
class CSpoolFile;

// The printer of forms a device drives, card by card. The custom forms' printers derive
// from it; the defaults print nothing.
class CFormPrinter : public CObject {
 public:
  // Whether a record is left to print.
  virtual bool MoreToPrint() { return false; }
  // Whether the current record prints a form now; false leaves its place to the next one.
  virtual bool PrePrint1Test() { return true; }
  // Draws one form into the card rectangle through the device's canvas.
  virtual void Print1Form(LongRect* card) { (void)card; }
  virtual void PostPrint1Advance() {}
  // The name of the current record's PDF when each recipient gets a file of their own.
  virtual void GetAttachmentJobName(StringPtr name) { name[0] = 0; }
  virtual void ClearCachedPictures() {}
  virtual void CalculateRequiredCardSize(LongPoint& size) { (void)size; }

  // Points from the paper's edges.
  LongRect margins{};
  // Forms fill a column before the next one.
  int16_t downFirst = 0;
  // Written by the device.
  int32_t cardsPerPage = 0;
  // One form centred on the page.
  uint8_t centre = 0;
  // The current record's last page is being printed.
  uint8_t recordEnds = 0;
  // The current record's form is complete.
  uint8_t recordComplete = 0;
  // A meta line the device writes at the next page it opens, then empties.
  Str255 pendingMeta = {0};
};

// The root of output devices: a canvas with a font registry and a page-open flag.
class CDeviceContext : public CObject, public MCanvas {
 public:
  // Makes the device the current one, resets the canvas, and makes an empty registry when
  // it has none. Called again at the start of every recorded page.
  virtual void IDeviceContext();
  void Dispose() override;
  virtual void OpenPage() { pageOpen = 1; }
  virtual void ClosePage() { pageOpen = 0; }
  using MCanvas::CanvasCreateFont;
  // A family by its index in the registry.
  void CanvasCreateFont(int index, float size, int16_t style) override;
  void CanvasCreateFont(const char* name, float size, int16_t style) override;
  MCanvas* GetCanvas() { return this; }

  CFontRegistry* fontRegistry = nullptr;  // owned
  uint8_t pageOpen = 0;
};

// The device initialised last; none after its disposal.
extern CDeviceContext* gCurrentOutputDevice;
extern int16_t kPrintingDPI;

// The status of a run the user stopped.
constexpr int16_t kUserCancelledStatus = 128;
// Pages from 1. A run asked for pages up to this one goes on until the forms are done:
// a long run of statements is never cut short of its last page.
constexpr int16_t kLastPage = 9999;

class CXPrinter : public CDeviceContext {
 public:
  // Unless noPrinter is set first, the device gets a new session's default page format.
  virtual void IXPrinter(CFormPrinter* printer);
  void Dispose() override;
  // Margins from the form printer, paper and page from the page format; with the form
  // printer's centre flag, margins that centre one card. True.
  virtual bool OpenPrintMgr();
  virtual void GetPageInfo(LongRect* paper, LongRect* page);
  // Asks (with ask) and prints the run; false when the dialog was cancelled or the run
  // could not start.
  virtual bool DoPrint(uint8_t ask, ConstStringPtr jobName);
  // The grid of forms from page first to last.
  virtual void PrintPageRange(int16_t first, int16_t last);
  virtual void AddMeta(ConstStringPtr line) { (void)line; }
  // E-mails the run's PDF to the recipient.
  virtual void EndPDFFile();
  void OpenPage() override;
  void ClosePage() override;

  OpaquePMPageFormat* GetPrintRecord() { return pageFormat; }
  void SetPrintRecord(OpaquePMPageFormat* format);
  // The page format's scale in percent, truncated; 100 without one.
  int16_t GetPageScaling();
  // The page setup dialog on the page format; true when confirmed.
  bool DoPageSetup();
  // Shrinks the page format's scale so that a card larger than the page fits it.
  void ScaleToFitPage();

  CFormPrinter* formPrinter = nullptr;
  OpaquePMPageFormat* pageFormat = nullptr;  // owned
  int32_t cardHeight = 0, cardWidth = 0;
  int32_t verticalGap = 0, horizontalGap = 0;
  LongRect cardRect{};
  int32_t pageCount = 0;  // 32 bits: a long run passes the 16 a page number once had
  uint8_t stopped = 0;  // an e-mail could not be sent
  int16_t cardsToSkip = 0;
  uint8_t emailMode = 0;
  CFileSpec* pdfFile = nullptr;  // owned
  Handle recipient = nullptr;    // owned
  LongRect paperRect{}, pageRect{};
  LongRect margins{};
  uint8_t noPrinter = 0;
  int16_t status = 0;  // 0, kUserCancelledStatus, or an error

 protected:
  // The grid loop of every device; false when the card size leaves no grid. The hooks
  // below are where the devices differ.
  bool RunGrid(int16_t first, int16_t last);
  // A non-zero status ends the run (the spooling devices).
  virtual bool StatusEndsRun() { return false; }
  // The stop flag ends the run (devices that e-mail).
  virtual bool StopFlagEndsRun() { return true; }
  // Before the form printer prints in a place, before its page opens.
  virtual void BeforeForm() {}
  virtual void PrintForm(LongRect* card);
  virtual void AfterForm() {}
  // The card rectangle; with the centre flag, scaled for the page scale.
  void SetCardRect(bool scaledForCentre);
  // Reports a run that cannot start.
  void ReportFailure(const std::string& what);
};

// The hook through which the previewer shows a finished spool file in the preview window;
// the report engine fills it. It takes the spool file over (title, spool file, paper, page,
// pages, page format, scale, run modally). None: the spool file is thrown away, logged.
struct PreviewDeviceHooks {
  void (*instantiate)(ConstStringPtr title, CSpoolFile* spool, LongRect* paper, LongRect* page,
                      int32_t pages, OpaquePMPageFormat* format, double scale,
                      bool modal) = nullptr;
};
extern PreviewDeviceHooks gPreviewDeviceHooks;
// Previews run modally (the report engine's preference); cleared after a modal preview.
extern bool gModalPreview;
