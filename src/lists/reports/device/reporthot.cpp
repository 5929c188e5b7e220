// Hot areas, images and pictures of the report device. A hot area covers one or more
// columns of the line just written (their last drawn rectangles): in the preview spool it
// becomes a "link" or "linkset" element, in a PDF a web or mail link. Provisional areas wait
// in one slot per column until the line that owns them is finished. Images are placed in a
// column or a rectangle, pictures at the left of the line, and HTML cells carry their images
// inline as Base64 data.
#include <algorithm>
#include <cstring>

#include "database/recordset.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/textfile.h"
#include "foundation/text/encoders.h"
#include "foundation/text/pstring.h"
#include "foundation/text/xmlwriter.h"
#include "app/document/sessionstate.h"
#include "lists/reports/device/printoptions.h"
#include "lists/reports/device/report.h"
#include "platform/memory.h"
#include "render/chart.h"
#include "render/imagedata.h"
#include "render/pdflinks.h"

// Ties links and record sets to columns that have already been drawn, and fits images into the
// page. Immediate hot areas pass through HotArea, which reads columnRects, and then to
// WriteHotLink or WriteHotSet, so the line has to be written before its area is asked for.
// Provisional areas are only stored, and get their rectangles when CommitProvisionalMetaData runs.
// The image methods draw nothing while the device is closed or once error is set; they open a page
// when none is open, and PutImage and PutPicture may break to a new one. OutputCellObject bypasses
// the canvas and writes into the HTML text file.
extern bool gPrintingPageEnd;

namespace {

// Must match the length of columnRects and of RepProvisionalAreas, because the range checks
// against it are what keep the column indexes inside both arrays.
constexpr int16_t kHotColumns = 40;

// The length is tested first, so data shorter than the eight signature bytes is never read past
// its end.
bool IsPNGData(const unsigned char* bytes, size_t length) {
  return length >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0;
}
bool IsJPEGData(const unsigned char* bytes, size_t length) {
  return length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

}  // namespace

CCellObject::~CCellObject() {
  Dispose();
}

// The handle is cleared after it is freed, so a call by hand followed by the destructor does not
// free the picture twice.
void CCellObject::Dispose() {
  if (picture) {
    DisposeHandle(picture);
    picture = nullptr;
  }
  chart.reset();
}

std::string Base64EncodeData(const void* bytes, size_t length) {
  // Four characters for each started group of three bytes: 5 bytes give 4 * (7 / 3) = 8
  // characters, padding included. Empty input gives an empty string and skips the encoder.
  std::string out(4 * ((length + 2) / 3), '\0');
  if (length > 0) HTUU_encode(bytes, int32_t(length), out.data());
  return out;
}

// ---- hot areas

bool CReport::WantMetaData() const {
  // This answer is true even while the device is closed, which is why the PutMetaData overloads
  // test pageNumber as well before they write.
  if (wantMetaData) return true;
  return pageNumber >= 0 && (effectiveMode == kRepPreview || effectiveMode == kRepPDFFile ||
                             effectiveMode == kRepXMLSpool);
}

// Joins the top, left and bottom of the first column to the right edge of the last. A last column
// beyond the ruler is cut to its final tab, and one that is zero, negative or before the first
// means the first column alone. With five tabs, first 0 and last 39 cover columns 0 to 4. False,
// with area untouched, when a column falls outside the 40 recorded rectangles.
bool CReport::HotArea(int16_t first, int16_t last, bool forLink, LongRect* area) const {
  if (first < 0 || first >= kHotColumns) return false;
  if (current && last >= int16_t(current->Count())) last = int16_t(current->Count() - 1);
  if (forLink ? last < 1 : last <= 0) last = first;
  last = std::max(last, first);
  if (last >= kHotColumns) return false;
  const LongRect& a = columnRects[size_t(first)];
  *area = LongRect{a.top, a.left, a.bottom, columnRects[size_t(last)].right};
  return true;
}

// The spool modes take whatever text the link holds, while a PDF takes only a link that IsScheme
// accepts; others are dropped silently. The four edges are set before Write because they belong to
// the element it writes.
void CReport::WriteHotLink(const LongRect& area, std::string_view link) {
  if (link.empty()) return;
  if (effectiveMode == kRepPreview || effectiveMode == kRepXMLSpool) {
    if (XMLWriter* writer = SpoolWriter()) {
      writer->Attribute("l", int(area.left));
      writer->Attribute("t", int(area.top));
      writer->Attribute("r", int(area.right));
      writer->Attribute("b", int(area.bottom));
      writer->Write("link", std::string(link).c_str());
    }
  } else if (effectiveMode == kRepPDFFile && IsScheme(link)) {
    AddPDFURL(this, &area, link);
  }
}

void CReport::WriteHotSet(const LongRect& area, int16_t table, const CSet& records) {
  if (effectiveMode != kRepPreview && effectiveMode != kRepXMLSpool) return;
  if (XMLWriter* writer = SpoolWriter()) {
    writer->Attribute("l", int(area.left));
    writer->Attribute("t", int(area.top));
    writer->Attribute("r", int(area.right));
    writer->Attribute("b", int(area.bottom));
    writer->Attribute("fileNum", int(table));
    writer->Write("linkset", records.Flatten().c_str());
  }
}

void CReport::PutMetaData(ConstStringPtr link, int16_t first, int16_t last) {
  // A P-string holds its length in byte 0 and its text from byte 1. Null becomes an empty view,
  // which WriteHotLink ignores.
  PutMetaData(link ? std::string_view(reinterpret_cast<const char*>(link + 1), link[0])
                   : std::string_view(),
              first, last);
}

void CReport::PutMetaData(std::string_view link, int16_t first, int16_t last) {
  LongRect area;
  if (!WantMetaData() || pageNumber < 0 || !HotArea(first, last, true, &area)) return;
  WriteHotLink(area, link);
}

void CReport::PutMetaData(int16_t table, CSet* records, int16_t first, int16_t last) {
  // Ownership is taken before any test, so the set is freed on the early returns too and the
  // caller must not use it afterwards.
  std::unique_ptr<CSet> owned(records);
  LongRect area;
  if (!owned || !WantMetaData() || pageNumber < 0 || !HotArea(first, last, false, &area)) return;
  WriteHotSet(area, table, *owned);
}

void CReport::PutMetaData(int16_t table, std::vector<uint32_t> records) {
  // The kept line gets its link even when the device is closed, but only if the recorder asked for
  // links. The hot area below is a separate step that needs an open page.
  if (keepLines && !lines.empty() && wantMetaData) {
    lines.back().linkTable = table;
    lines.back().linkRecords = records;
  }
  if (pageNumber < 0 || records.empty() || !WantMetaData()) return;
  const uint32_t top = *std::max_element(records.begin(), records.end());
  auto set = std::make_unique<CSet>();
  // The set is sized by the highest record number plus one, so that number itself can be selected:
  // records 4 and 9 give ISet(10, true, 2). Passing column 39 as the last lets HotArea cut the
  // area to the whole line.
  set->ISet(int32_t(top) + 1, true, int32_t(records.size()));
  for (uint32_t r : records) set->Select(int32_t(r));
  PutMetaData(table, set.release(), 0, int16_t(kHotColumns - 1));
}

void CReport::PutMetaDataProvisional(ConstStringPtr link, int16_t first, int16_t last) {
  if (!WantMetaData() || !current || first < 0 || first >= kHotColumns || last >= kHotColumns ||
      !link)
    return;
  // The slot is chosen by the first column, so a second provisional area starting at the same
  // column replaces the earlier one, whether that was a link or a record set.
  RepProvisionalArea& slot = provisional[size_t(first)];
  slot = RepProvisionalArea{};
  slot.link.assign(reinterpret_cast<const char*>(link + 1), link[0]);
  slot.firstColumn = first;
  slot.lastColumn = last;
  slot.used = true;
}

void CReport::PutMetaDataProvisional(int16_t table, CSet* records, int16_t first, int16_t last) {
  std::shared_ptr<CSet> owned(records);
  if (!owned || !WantMetaData() || !current || first < 0 || first >= kHotColumns ||
      last >= kHotColumns)
    return;
  RepProvisionalArea& slot = provisional[size_t(first)];
  slot = RepProvisionalArea{};
  slot.table = table;
  slot.records = std::move(owned);
  slot.firstColumn = first;
  slot.lastColumn = last;
  slot.used = true;
}

// The rectangles are read here and not when the area was stored, so the areas land where the
// columns were last drawn. A slot whose column is not in the ruler now current, or any slot while
// the device is closed, is cleared without being written.
void CReport::CommitProvisionalMetaData() {
  const size_t tabs = current ? current->Count() : 0;
  for (size_t i = 0; i < provisional.size(); ++i) {
    RepProvisionalArea& slot = provisional[i];
    if (slot.used && i < tabs && pageNumber >= 0) {
      const int16_t last = std::max(slot.firstColumn, slot.lastColumn);
      const LongRect& a = columnRects[size_t(slot.firstColumn)];
      const LongRect area{a.top, a.left, a.bottom, columnRects[size_t(last)].right};
      if (slot.records)
        WriteHotSet(area, slot.table, *slot.records);
      else
        WriteHotLink(area, slot.link);
    }
    slot = RepProvisionalArea{};
  }
}

void CReport::DropProvisionalMetaData() {
  for (RepProvisionalArea& slot : provisional) slot = RepProvisionalArea{};
}

std::unique_ptr<RepProvisionalAreas> CReport::SaveProvisionalMetaData() {
  auto holder = std::make_unique<RepProvisionalAreas>(std::move(provisional));
  // Moving the array only copies its numbers and used flags, so the slots must be reset or they
  // would still count as waiting in the device.
  provisional = {};
  return holder;
}

// ---- images and pictures

bool CReport::DrawsOnCanvas() const {
  // The XML spool counts as drawing even when there is no graphics context.
  return GetContext() != nullptr || effectiveMode == kRepXMLSpool;
}

// With size set, the method measures and returns before drawing or breaking the page; size stays
// untouched on every earlier return. The HTML mode can only measure.
void CReport::PutImage(Handle picture, int16_t column, LongPoint* size, int16_t page) {
  if (pageNumber < 0) return;
  if (!pageOpen) OpenPage();
  if (error != 0 || !picture) return;
  if (effectiveMode == kRepTextFile || effectiveMode == kRepClipboard) return;
  if (effectiveMode == kRepHTMLFile && !size) return;
  if (!current) UseStdRuler();
  if (!size && !gPrintingPageEnd && effectiveMode != kRepHTMLFile && LinesLeft() <= 0) BreakPage();
  runningHdrPrinted = 0;
  LongRect field;
  GetFieldBounds(column, &field);
  LongRect frame;
  GetImageSize(picture, &frame);
  const int32_t frameHeight = frame.bottom - frame.top, frameWidth = frame.right - frame.left;
  if (frameHeight <= 0 || frameWidth <= 0) return;
  // The first pass draws if the image fits the lines left or the position is already near the page
  // top. Otherwise the page is broken, the field is fetched again and the second pass draws in any
  // case, so one image causes at most one break here.
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t fieldWidth = field.right - field.left;
    double targetBottom = field.top + double(frameHeight) / frameWidth * fieldWidth;
    // Only a real placement is cut to the space above the footer, so a measured size can be taller
    // than what is later drawn.
    if (!size) {
      LongRect area;
      GetPrintable(&area);
      const double limit = area.top + (hasHeader ? headerHeight : 0) + bottomLimit - footerHeight;
      targetBottom = std::min(targetBottom, limit);
    }
    // The factor 1.0 keeps small images from being enlarged. In a field 100 wide, a 400 by 200
    // image gets 0.25 and becomes 100 by 50, while a 50 by 20 image keeps its size and is centred
    // 25 from the left.
    const double scaleBy =
        std::min({(targetBottom - field.top) / frameHeight, double(fieldWidth) / frameWidth, 1.0});
    const int32_t height = int32_t(frameHeight * scaleBy), width = int32_t(frameWidth * scaleBy);
    LongRect placed;
    placed.top = field.top;
    placed.bottom = field.top + height;
    placed.left = field.left + (fieldWidth - width) / 2;
    placed.right = placed.left + width;
    if (size) {
      size->v = int32_t(height);
      size->h = int32_t(width);
      return;
    }
    // At least 1, because the height is divided by it below.
    const int16_t lineHeight = std::max<int16_t>(LineHeight(), 1);
    if (pass == 1 || vPos <= headerHeight + lineHeight || height / lineHeight <= LinesLeft()) {
      if (DrawsOnCanvas()) DrawImage(picture, &placed, page, nullptr, 0);
      return;
    }
    BreakPage();
    GetFieldBounds(column, &field);
  }
}

void CReport::PutImageAt(Handle picture, const LongRect* rect) {
  if (pageNumber < 0) return;
  if (!pageOpen) OpenPage();
  if (error != 0 || !picture || !rect) return;
  if (effectiveMode == kRepTextFile || effectiveMode == kRepClipboard ||
      effectiveMode == kRepHTMLFile)
    return;
  if (DrawsOnCanvas()) DrawImage(picture, rect, 1, nullptr, 0);
}

void CReport::PutPicture(Handle picture, int16_t largestHeight) {
  if (pageNumber < 0 || !picture) return;
  if (effectiveMode == kRepTextFile || effectiveMode == kRepClipboard ||
      effectiveMode == kRepHTMLFile)
    return;
  if (error != 0) return;
  // A cancel is stored as the device's error, so later output stops as well.
  if (!gNoGUI && CWaitCursor::UserCancel()) {
    error = kUserCancelledStatus;
    return;
  }
  if (!pageOpen) OpenPage();
  if (error != 0) return;
  if (!current) UseStdRuler();
  LongRect frame;
  GetImageSize(picture, &frame);
  int32_t height = frame.bottom - frame.top, width = frame.right - frame.left;
  if (height <= 0 || width <= 0) return;
  // Shrinks in proportion and never enlarges: 600 wide by 400 high with a limit of 200 becomes 300
  // by 200. A limit of zero or less is ignored. The product is formed in 64 bits so that large
  // pictures do not overflow.
  auto scaleToHeight = [&](int32_t most) {
    if (height <= most || most <= 0) return;
    width = int32_t(int64_t(width) * most / height);
    height = most;
  };
  LongRect field;
  GetFieldBounds(0, &field);
  LongRect area;
  GetPrintable(&area);
  const int32_t textBottom = area.top + (hasHeader ? headerHeight : 0) + bottomLimit;
  if (!picturesNeverBreakPage) scaleToHeight(textBottom - field.top);
  if (largestHeight != -1) scaleToHeight(largestHeight);
  const int32_t textWidth = area.right - area.left;
  // Justifies against the whole text width, not the first column's: a picture 300 wide in a text
  // width of 468 starts 84 from the left for 'C' and 168 for 'R' or 'D'.
  auto place = [&](const LongRect& f) {
    LongRect r{f.top, f.left, f.top + height, f.left + width};
    const char just = current->Count() ? current->Tab(0).just : 'L';
    if (just == 'R' || just == 'D') {
      r.right = f.left + textWidth;
      r.left = r.right - width;
    } else if (just == 'C') {
      r.left = f.left + (textWidth - width) / 2;
      r.right = r.left + width;
    }
    return r;
  };
  LongRect placed = place(field);
  // Set before LinesLeft and LineHeight are asked, so the page break test reckons with the
  // picture's height. The ruler keeps this height after the method returns.
  current->SetLineHeight(int16_t(std::min<int32_t>(height, INT16_MAX)));
  if (!picturesNeverBreakPage && !gPrintingPageEnd && DrawsOnCanvas() && LinesLeft() <= 0 &&
      vPos > headerHeight + LineHeight()) {
    BreakPage();
    // The break moves the line, so the rectangle worked out before it no longer holds and is
    // placed again.
    GetFieldBounds(0, &field);
    placed = place(field);
  }
  if (GetPDFPageCount(picture) > 1 || QTGetType(picture, nullptr) == 'PDF ')
    DrawPicture(picture, &placed, 1);
  else
    DrawImage(picture, &placed, 1, nullptr, 0);
}

bool CReport::OutputCellObject(std::vector<CCellObject*>* cells, int16_t column, const CRepTab*) {
  if (!cells || !textFile) return false;
  CCellObject* cell = nullptr;
  // When several objects name the same column, the last one in the list is used.
  for (CCellObject* c : *cells)
    if (c && c->column == column) cell = c;
  if (!cell) return false;
  auto writeImage = [&](Handle data, bool png) {
    const std::string base64 = Base64EncodeData(*data, size_t(GetHandleSize(data)));
    std::string tag = "\n<img width=" + std::to_string(cell->width) +
                      " height=" + std::to_string(cell->height) + " src=\"data:image/" +
                      (png ? "png" : "jpeg") + ";base64," + base64 + "\">";
    WriteHTML(tag, true);
  };
  if (cell->picture) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(*cell->picture);
    const size_t length = size_t(GetHandleSize(cell->picture));
    const bool png = IsPNGData(bytes, length);
    // Data that is neither PNG nor JPEG is refused, since the tag can name only these two types.
    if (!png && !IsJPEGData(bytes, length)) return false;
    writeImage(cell->picture, png);
    return true;
  }
  if (!cell->chart) return false;
  MCanvas* canvas = MCanvas::CreatePNGRenderingCanvas(std::max<int16_t>(cell->width, 1),
                                                      std::max<int16_t>(cell->height, 1), 1);
  if (canvas) {
    canvas->CanvasCreateFont(gSystemFontName, 8, 0);
    // The chart borrows the PNG canvas and gets its own back before that canvas is deleted, so it
    // is not left pointing at freed memory.
    MCanvas* chartCanvas = cell->chart->canvas;
    cell->chart->canvas = canvas;
    const LongRect bounds{0, 0, cell->height, cell->width};
    cell->chart->SetScales(&bounds);
    cell->chart->Draw();
    cell->chart->canvas = chartCanvas;
    Handle png = canvas->EndPNGRenderingToHandle();
    delete canvas;
    if (png) {
      writeImage(png, true);
      DisposeHandle(png);
    }
  }
  // A chart counts as handled even when no canvas or PNG could be made; nothing is written then.
  return true;
}

namespace {
// The local settings record of the transaction image's print options.
constexpr int16_t kTransactionImageOptions = 1234;
}  // namespace

void DumpImageToPreview(Handle pdf) {
  if (!pdf || gNoGUI) return;
  // The transaction image's own print options: its page format and margins.
  CPrintOptions options;
  if (!options.Read(LocalSettingsBlobStorage(), kTransactionImageOptions)) return;  // no printer
  auto* report = new CReport;
  Str255 title;
  StdToP("Transaction Image", title);
  report->IReport(title, options.pageFormat, &options.margins, nullptr);
  report->showTitle = report->showDate = report->showPageNumber = 0;
  if (report->OpenReport(kRepPreview, 0)) {
    report->UseStdRuler();
    bool cancelled = false;
    const int pages = GetPDFPageCount(pdf);
    // Each PDF page is fitted into the standard ruler's single column and followed by a page
    // break. A cancel ends the loop and closes the report as unsuccessful. The PDF handle is not
    // freed here.
    for (int page = 1; page <= pages && !cancelled; ++page) {
      report->PutImage(pdf, 0, nullptr, int16_t(page));
      report->PageBreak();
      cancelled = CWaitCursor::UserCancel();
    }
    report->CloseReport(!cancelled, false);
  }
  report->Dispose();
}
