// The report output device every list, built-in report and summary writes through. A caller
// makes one device, sets its options, opens it in one output mode, writes lines of
// tab-separated fields through a ruler of column tabs and closes it: the same calls print,
// spool pages for the preview, or make a PDF, PNG, HTML, text or spreadsheet file, the
// clipboard or an e-mail attachment. The device keeps the page: margins, scale, the title
// header, the footer, running headers, the vertical position and the page breaks; drawing
// goes to its own canvas (CDeviceContext is an MCanvas).
//
// The built-in reports write cells (Print): a cell line goes to Emit, which keeps it (tests
// compare the figures) and lays it out as a tab-separated line in the current ruler's number
// formats through PutLine.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/geometry.h"
#include "lists/reports/device/ruler.h"
#include "platform/mactypes.h"
#include "render/devices.h"
#include "render/pageformat.h"

class CFileSpec;
class CFontRegistry;
class CPreview;
class CSet;
class CSpoolFile;
class CTextFile;
class CXDataFile;
class XMLWriter;
class Chart;

// One image or chart of an HTML cell, made by the report interpreter.
struct CCellObject {
  CCellObject() = default;
  ~CCellObject();
  CCellObject(const CCellObject&) = delete;
  CCellObject& operator=(const CCellObject&) = delete;
  // Frees the picture and the chart.
  void Dispose();

  int16_t column = 0;
  Handle picture = nullptr;  // owned
  int16_t height = 0, width = 0;
  std::unique_ptr<Chart> chart;
};

// Set while a page's end (its callback and footer) is printed: no page breaks then.
extern bool gPrintingPageEnd;

// Field text bytes an HTML cell encodes at most, and the buffer HTMLEncodeField needs.
inline constexpr size_t kHTMLFieldLimit = 991;
inline constexpr size_t kHTMLFieldBufferSize = 1024;
// "#rrggbb" from the high bytes of the components.
std::string HexColour(const RGBColor& colour);
// Carriage returns become vertical tabs, line feeds but a final one blanks.
std::string NewlinesToVTs(std::string_view text);
// Field text as HTML ("&nbsp;" when empty, bold in <B> with style bit 0) into out, which
// holds kHTMLFieldBufferSize bytes; the output length.
int16_t HTMLEncodeField(const char* text, int16_t length, char* out, int16_t style);
// Standard Base64 without line breaks.
std::string Base64EncodeData(const void* bytes, size_t length);
// Previews the pages of a stored transaction image (a PDF).
void DumpImageToPreview(Handle pdf);

// One cell: text, an amount in the column's format, or an amount followed by a currency code.
struct RepCell {
  enum Kind : uint8_t { kText, kAmount, kCurrencyAmount };
  Kind kind = kText;
  std::string text;  // the text, or the currency code
  double amount = 0;
  std::string label;  // written before an amount ("Open: ")

  static RepCell Text(std::string t) { return {kText, std::move(t), 0, {}}; }
  static RepCell Amount(double a) { return {kAmount, {}, a, {}}; }
  static RepCell Money(double a, std::string currency) {
    return {kCurrencyAmount, std::move(currency), a, {}};
  }
  static RepCell Labelled(std::string label, double a) {
    return {kAmount, {}, a, std::move(label)};
  }
  bool operator==(const RepCell&) const = default;
};

// A line as written.
struct RepLine {
  enum Kind : uint8_t {
    kCells,
    kNewLine,
    kRule,
    kCentred,
    kCompanyHeader,
    kRunningHeader,
    kPageBreak
  };
  Kind kind = kCells;
  std::vector<RepCell> cells;
  int16_t ruler = 0;  // the ruler's number
  int16_t style = 0;
  int16_t attribute = 0;
  RGBColor text = kRepBlack, rules = kRepBlack, shading = kRepWhite;
  float thickness = 0;      // of a rule
  uint32_t ruleColour = 0;  // of a rule, 0xRRGGBB
  // A drill-down link: records of a table (0: none).
  int16_t linkTable = 0;
  std::vector<uint32_t> linkRecords;

  // The cells as tab-separated text, amounts to two decimals.
  std::string Text() const;
};

// One movement line of a ledger listing: a posted detail line with its transaction's
// reference, date and description.
struct RepMovement {
  uint32_t transaction = 0;
  int16_t period = 0;
  std::string type, date, reference, description;
  double tax = 0, debit = 0, credit = 0;
};
// The movement lines to write and how: option 2 writes each line's period, 0 leaves it to
// the period's own heading.
struct tWriteMoveSpec {
  int16_t option = 0;
  const std::vector<RepMovement>* lines = nullptr;
};

class CReport;
// Set while a listing wants the tax column of its movement lines.
extern bool gShowingGSTInRepMovements;
// Writes the movement lines through the current ruler (ruler 167's columns), each linked to
// its transaction.
void RepWriteMovements(CReport* report, const tWriteMoveSpec& spec);

// The output mode of a report or form run. 12 and 13 are requests that report runs turn
// into others; 7 is the form thumbnail. A device never opens in 7, 12 or 13.
enum tRepMode : uint8_t {
  kRepPrinter = 0,
  kRepPreview = 1,
  kRepTextFile = 2,
  kRepPrinterNoDialog = 3,
  kRepClipboard = 4,
  kRepHTMLFile = 5,
  kRepEmail = 6,
  kRepThumbnail = 7,
  kRepWord = 8,
  kRepExcel = 9,
  kRepPDFPrint = 10,
  kRepPDFFile = 11,
  kRepRequest12 = 12,
  kRepRequest13 = 13,
  kRepXMLSpool = 14,
  kRepNumbers = 15,
  kRepHTMLNoStyle = 16,
  kRepPNG = 17,
};

// Called after the title line (page top) or before the footer (page end) of each page.
using RepPageCallback = void (*)(CReport* report, int64_t argument);

// Where a provisional hot area waits for its line.
struct RepProvisionalArea {
  std::string link;   // a hot-link string, or empty for a record set
  int16_t table = 0;  // the record set's table
  std::shared_ptr<CSet> records;
  int16_t firstColumn = 0, lastColumn = 0;
  bool used = false;
};
using RepProvisionalAreas = std::array<RepProvisionalArea, 40>;

class CReport : public CDeviceContext {
 public:
  // The report font (class data, from the application preferences): "Verdana" 10 when the
  // preference is empty.
  static std::string fontName;
  static int16_t fontSize;
  // Set while a device is open, from a successful OpenReport to CloseReport.
  static bool generatingReport;
  // The report font of the class and of the font registries' default; an empty name is
  // "Verdana" 10.
  static void SetReportFont(const std::string& name, int16_t size);

  CReport();
  ~CReport() override;
  void Dispose() override;

  // ---- set-up and page

  // Title (null: none), page format (copied; null: the session's default), margins (null:
  // 72, 54, 72, 54) and font registry (taken over; null: a new one). True when validation
  // changed the page format. OpenReport initialises a device nobody initialised.
  bool IReport(ConstStringPtr title, const OpaquePMPageFormat* format, const LongRect* margins,
               CFontRegistry* registry);
  void SetTitle(ConstStringPtr title);
  std::string Title() const { return title; }
  // Takes the margins; unless the page is fixed, copies the format and refreshes the page
  // and paper rectangles.
  void UsePREC(const OpaquePMPageFormat* format, const LongRect* margins);
  void GetMarginRect(LongRect* margins) const;
  // The text area: the paper less the margins scaled by 100/scale.
  void GetPrintable(LongRect* area);
  // Before opening: fits the page to a width in points by scale or wider margins.
  void SetBestPageWidth(int16_t width);
  // Before opening: the scale in percent, kept to 10..1000.
  void SetPageScaling(int16_t percent);
  int16_t PageScaling();
  // The page setup dialog; true when the user confirmed (never for a fixed page).
  bool DoPageSetup();
  const OpaquePMPageFormat* PageFormat() const { return pageFormat; }

  // Opens the output in a mode; flag in the printer modes: 0 no dialog, 1 the print dialog
  // (any other fails). False when nothing can be written.
  virtual bool OpenReport(int16_t mode, int16_t flag);
  // success: the report ran to its end. Finishes the output of the mode; the preview window
  // in the preview mode, else null.
  virtual CPreview* CloseReport(bool success, bool modalPreview);
  void CancelReport() { error = kUserCancelledStatus; }
  // Non-zero after a failure of the output or a cancel (128); output stops then.
  virtual int16_t Error() const { return error; }
  void SetError(int16_t e) { error = e; }
  CPreview* ShowSpooledPages();

  void OpenPage() override;
  void ClosePage() override;
  void PrintHeader();
  void PrintFooter();
  void PrintRunningHdr();
  // Lines that still fit on the page.
  virtual int32_t LinesLeft() const;
  // Ends the current line; a non-zero flag writes an empty line instead.
  void NewLine(uint8_t flag = 0);
  void AdvanceToNLinesFromBottom(int16_t n);
  // The next line starts a new page.
  void PageBreak();
  // The line height of the current ruler (16 in the text modes and without a ruler).
  int16_t LineHeight();

  // ---- rulers

  // A new one-column ruler over the text width becomes current; the device disposes of it.
  CRepRuler* UseStdRuler();
  // The ruler becomes current; the one that was current is not disposed of. Null leaves a
  // standard ruler current. The device disposes of a ruler it is given whole (at
  // ForgetRuler or Dispose); one it is lent stays its maker's.
  void UseRuler(CRepRuler* ruler);
  void UseRuler(std::unique_ptr<CRepRuler> ruler);
  CRepRuler* CurrentRuler() const { return current; }
  // Stretches the ruler's stretch tab to the text width.
  void SizeRuler(CRepRuler* ruler);
  // Disposes of the current ruler; none is current afterwards.
  void ForgetRuler(CRepRuler* unused = nullptr);
  // Takes the ruler and the text over: running header 1, or 2 when 1 is set.
  void InstallRunningHeader(CRepRuler* ruler, Handle text);
  // The recorder's form: the heading's cells through a copy of the ruler.
  void InstallRunningHeader(const CRepRuler& ruler, std::vector<RepCell> cells);
  void KillRunningHeader();
  bool HasRunningHeader() const { return runningHeader1 != nullptr; }

  // The canvas font by the registry's number (0: the report font), colour black; nothing
  // when the canvas neither draws nor records.
  using CDeviceContext::CanvasCreateFont;
  void CanvasCreateFont(int index, float size, int16_t style) override;

  // ---- the cell road of the built-in reports

  // One line of cells through the current ruler.
  void Print(std::vector<RepCell> cells);
  // Links the last line written to records of a table.
  void PutMetaData(int16_t table, std::vector<uint32_t> records);
  const std::vector<RepLine>& Lines() const { return lines; }
  // Lines are kept for Lines() unless cleared (long runs clear it).
  void SetKeepLines(bool keep) { keepLines = keep; }
  bool IsOpen() const { return pageNumber >= 0; }
  bool Completed() const { return completed; }
  int32_t PageWidth() const { return bestWidth; }
  int32_t PageNumber() const { return pageNumber; }
  int16_t EffectiveMode() const { return effectiveMode; }
  int16_t RequestedMode() const { return requestedMode; }

  // ---- lines, fields and HTML

  // Writes one tab-separated line through the current ruler; the vertical position at which
  // it was placed.
  int16_t PutLine(const char* text, int16_t length, std::vector<CCellObject*>* cells = nullptr);
  void CompanyHeader();
  void CentredHeader(const std::string& text);
  // The device's printf, centred on its own line with a blank line after it.
  void CentredHeader(const char* format, ...);
  // The device's printf ("%#s" P-string, "%$" and "%&" money in the column's format, "%#$"
  // and "%#&" in a currency given after the amount, "%0.2f"-like C forms for a double,
  // "%ld" a 32-bit integer) as one line of at most 2047 bytes through PutLine.
  int16_t RPrintF(const char* format, ...);
  int16_t vrprintf(const char* format, va_list args);
  // Draws one field of the current ruler's column into its rectangle, with its shading and
  // rules; records the column's rectangle.
  void PutField(const LongRect* rect, int16_t column, const char* text, int16_t length);
  // The rectangle of the column's tab on the current line.
  void GetFieldBounds(int16_t column, LongRect* rect);
  // A row whose wrapping columns run over several lines, kept on one page when it fits one.
  int16_t PutWrappedLines(const char* text, int16_t length);
  // Copies as much of a field as fits the width into the line (a P-string), ending it with
  // a tab (a line feed after the last tab); the bytes consumed.
  int16_t CopyField(const char* text, StringPtr line, int16_t tabNumber, int16_t width, int16_t left);
  void RuleLine(float thickness, uint32_t colour = 0);
  // A cell line laid out as a tab-separated line in the ruler's number formats.
  void PutCells(const RepLine& line);
  // The HTML file's head and tail, and the line that restarts its table.
  void PutHTMLHead();
  void PutHTMLTail();
  void RestartHTMLTable();
  // What the recorder's rule, centred heading and company heading draw.
  void DrawRule(float thickness, uint32_t colour);
  void DrawCentred(const std::string& text);
  void DrawCompanyHeader();

  // ---- hot areas and pictures

  // Whether the effective mode keeps hot areas: the preview, PDF and XML spool (or a
  // recorder asked to keep links).
  virtual bool WantMetaData() const;
  void SetWantMetaData(bool want) { wantMetaData = want; }
  // A hot area over the columns first to last of the line just written: a link text, or a
  // record set (taken over).
  void PutMetaData(ConstStringPtr link, int16_t first, int16_t last);
  void PutMetaData(std::string_view link, int16_t first, int16_t last);
  void PutMetaData(int16_t table, CSet* records, int16_t first, int16_t last);
  // The same, waiting in the first column's slot until committed or dropped.
  void PutMetaDataProvisional(ConstStringPtr link, int16_t first, int16_t last);
  void PutMetaDataProvisional(int16_t table, CSet* records, int16_t first, int16_t last);
  void CommitProvisionalMetaData();
  void DropProvisionalMetaData();
  // The waiting areas, taken out of the device.
  std::unique_ptr<RepProvisionalAreas> SaveProvisionalMetaData();
  // An image scaled into the column's width (a PDF's page); with size, only its placed size.
  void PutImage(Handle picture, int16_t column, LongPoint* size, int16_t page);
  void PutImageAt(Handle picture, const LongRect* rect);
  // A picture at the line's left (by the first tab's justification); the line is as tall.
  void PutPicture(Handle picture, int16_t largestHeight);
  // Writes the column's image or chart into the HTML file; false when it has none.
  bool OutputCellObject(std::vector<CCellObject*>* cells, int16_t column, const CRepTab* tab);

  // ---- options (set between IReport and OpenReport)

  LongRect margins{72, 54, 72, 54};
  uint8_t showTitle = 1;
  uint8_t showDate = 1;
  uint8_t showPageNumber = 1;
  uint8_t unpostedWarning = 0;
  uint8_t cashBasisNote = 0;
  uint8_t picturesNeverBreakPage = 0;
  int16_t stripePeriod = 0;
  Handle* textResult = nullptr;  // not owned: mode 4 hands its text here instead of the clipboard
  CXDataFile* exportFile = nullptr;         // the file of the file modes; owned from OpenReport on
  ConstStringPtr attachmentName = nullptr;  // not owned
  CRepRuler* thirdHeaderRuler = nullptr;    // not owned
  RepPageCallback pageTopCallback = nullptr;
  int64_t pageTopArgument = 0;
  RepPageCallback pageEndCallback = nullptr;
  int64_t pageEndArgument = 0;
  int16_t reservedLines = 0;
  Handle recipients = nullptr;  // owned
  uint8_t widenMargins = 0;
  uint8_t rawText = 0;
  Handle* pdfData = nullptr;  // when set, the PDF of modes 10 and 11 comes back here
  uint8_t plainText = 0;
  uint8_t fixedPage = 0;
  LongRect fixedPageRect{}, fixedPaperRect{};
  uint8_t styledHTML = 1;
  CFileSpec* reportDocument = nullptr;  // owned; handed to the preview window

  // ---- state

  OpaquePMPageFormat* pageFormat = nullptr;  // owned
  std::string title;
  int16_t effectiveMode = kRepPreview;
  int16_t requestedMode = kRepPreview;
  uint8_t hasHeader = 0, hasFooter = 0;
  int16_t headerHeight = 0, footerHeight = 0;
  LongRect pageRect{}, paperRect{};
  int16_t error = 0;
  int32_t lineCount = 0;
  int32_t rulerChangeCount = 0;
  CSpoolFile* spoolFile = nullptr;  // owned
  int32_t pageNumber = -1;  // -1 while closed; 32 bits, reports run past 32767 pages
  CRepRuler* current = nullptr;  // see UseRuler
  int16_t bottomLimit = 0;
  int16_t vPos = 0;
  CRepRuler* runningHeader1 = nullptr;  // owned
  Handle runningText1 = nullptr;        // owned
  CRepRuler* runningHeader2 = nullptr;  // owned
  Handle runningText2 = nullptr;        // owned
  uint8_t runningHdrPrinted = 0;
  uint8_t wrapping = 0;
  int16_t wrappedLineNumber = 0;
  int16_t stretchTab = -1;
  std::array<LongRect, 40> columnRects{};
  RepProvisionalAreas provisional{};
  CFileSpec* outputFile = nullptr;  // owned: the file of the PDF, e-mail and PNG modes
  int16_t scale = 100;
  uint8_t ownsProgressWindow = 0;
  // The text and HTML modes' file (a memory file in mode 4); owned.
  CTextFile* textFile = nullptr;

 protected:
  // Where each cell line goes: the base keeps it and lays it out on the output.
  virtual void Emit(RepLine line);

 private:
  RepLine Styled(RepLine::Kind kind, const CRepRuler* ruler) const;
  void OutputLine(const RepLine& line);
  void RefreshRects();
  bool OpenPrinter(int16_t flag);
  bool OpenTextFile();
  bool OpenPDFFile();
  void ClosePrinter(bool success);
  void CloseTextFile(bool success);
  void ClosePDFFile(bool success);
  void EndLine();
  void BreakPage();
  bool TextMode() const;

  // Recorder state.
  std::vector<RepLine> lines;
  bool keepLines = true;
  bool wantMetaData = false;
  bool completed = false;
  bool initialised = false;
  int32_t bestWidth = 0;
  // The rulers the device was given or made, kept until it forgets them or is disposed of.
  std::vector<std::unique_ptr<CRepRuler>> ownedRulers;
  void ReleaseAll();
  bool Owns(const CRepRuler* ruler) const;
  // The printer mode draws into a private PDF handed to the printer at closing.
  std::string printPDFPath;
  // Mode 11 with Option down: the temporary PDF opens in the viewer at closing.
  bool showPDFAtClose = false;
  // The recorder's running heading: its cells, drawn through legacyHeaderRuler.
  RepLine legacyHeader;
  CRepRuler* legacyHeaderRuler = nullptr;

  void WriteSpoolMeta();
  // The spool of the preview and XML modes (null: a new temporary file); false, logged, when
  // none can be made.
  bool StartSpool(CFileSpec* spec);
  void DropSpoolFile();
  bool SendAttachment(CFileSpec* attachment);
  void LaunchEnclosure(const std::string& path);
  int16_t RulerLineHeight(CRepRuler* ruler);
  int16_t RulerHeightOf(CRepRuler* ruler);
  void PageBreakNow();
  void ForgetOwned(CRepRuler* ruler);
  // The ruler draws on this device's canvas with its font registry.
  void AttachRuler(CRepRuler* ruler);
  // Grows or shrinks the ruler's stretch tab to the width (kept to 200..600 while closed).
  void FitStretchTab(CRepRuler* ruler, int32_t width, bool closed);

  // Lines, fields and HTML.
  void PutTextLine(const char* text, int16_t length);
  void PutHTMLRow(const char* text, int16_t length, std::vector<CCellObject*>* cells);
  void WriteHTML(const std::string& text, bool line);
  std::string FormatLine(const char* format, va_list args);
  // Hot areas and pictures.
  bool HotArea(int16_t first, int16_t last, bool forLink, LongRect* area) const;
  void WriteHotLink(const LongRect& area, std::string_view link);
  void WriteHotSet(const LongRect& area, int16_t table, const CSet& records);
  bool DrawsOnCanvas() const;
};

// True when the recorded figure has the Microsoft applications' newer names. Always true
// here: none of the folders it looks for exist on this system.
bool Office2008OrLater();

// The report font follows the application preferences (read at start, changed in the
// Preferences window).
void InstallReportDeviceHooks();
