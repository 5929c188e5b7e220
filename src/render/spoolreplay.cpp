// The page replay: a chain of three readers over one spool document. The top reader hands
// the document element to a DocumentReader, which keeps the decimal separator in force
// before it (restored when it ends) and hands each wanted page to a PageReader. The
// PageReader remembers the attributes of the element it reads, checks every number, and
// calls the canvas as the element says; elements with content act at their end tag.
#include "render/spoolreplay.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "database/recordset.h"
#include "foundation/text/expatpp.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/textencoding.h"
#include "framework/views/canvas.h"
#include "framework/views/imagedata.h"
#include "framework/views/pictureimage.h"
#include "framework/views/preview.h"
#include "platform/memory.h"
#include "render/pdflinks.h"
#include "render/spoolfile.h"
#include "schema/schema.h"

// These statics are shared by every replay in the process, not held per parser, so a caller that
// sets one must clear it again or the next replay, whatever its canvas, draws with it too. An
// unset area means no restriction.
std::optional<LongRect> XMLSpoolParser::drawArea;
std::optional<LongRect> XMLSpoolParser::clipArea;
std::optional<LongRect> XMLSpoolParser::highlightArea;
// The strength works in two ways: a tenth of it is the tint's alpha over images and round
// rectangles (3 gives 0.3, 10 or more gives 1), and three times it is the blur of the glow behind
// text. Zero turns highlighting off even while an area is set.
int16_t XMLSpoolParser::highlightIntensity = 0;
RGBColor XMLSpoolParser::highlightColour = {0, 0, 0x8B8B};
SpoolSearchContext* XMLSpoolParser::currentSearchContext = nullptr;

// ---- Hot areas ----

namespace {

// At most max bytes, never ending inside a UTF-8 character.
std::string CutUTF8(std::string_view text, size_t max) {
  // The cut can come out shorter than max: with max 255, a three-byte character starting at offset
  // 254 would leave one stray byte, so the result has 254 bytes.
  if (text.size() <= max) return std::string(text);
  uint32_t length = uint32_t(max);
  UTF8TruncatePartial(text.data(), length);
  return std::string(text.substr(0, length));
}

}  // namespace

CHotRect::~CHotRect() {
  // The area owns its record set. CSet is released through Dispose, so a set handed to an area
  // must not be disposed by anyone else.
  if (recordSet) recordSet->Dispose();
}

// Adds a link area and returns it so that the caller can fill in tips and key. The list keeps
// ownership, and the pointer is null when nothing was added. Table number -1 tells a link from an
// area with records, and the link text is cut to 255 bytes.
CHotRect* MHotList::PutMetaData(int32_t page, const LongRect* rect, std::string_view link) {
  if (link.empty() || !rect) return nullptr;
  auto area = std::make_unique<CHotRect>();
  area->rect = *rect;
  area->pageNumber = page;
  area->tableNumber = -1;
  area->link = CutUTF8(link, 255);
  areas_.push_back(std::move(area));
  return areas_.back().get();
}

CHotRect* MHotList::PutMetaData(int32_t page, const LongRect* rect, ConstStringPtr link) {
  if (!link) return nullptr;
  // Byte 0 of a Pascal string is its length, so the text starts one byte further on.
  return PutMetaData(page, rect,
                     std::string_view(reinterpret_cast<const char*>(link) + 1, link[0]));
}

CHotRect* MHotList::PutMetaData(int32_t page, const LongRect* rect, int16_t table, CSet* set) {
  if (!rect) {
    // The list takes over the set whether or not an area results. Without a rectangle it is
    // disposed here, so the caller need not clean up in either case.
    if (set) set->Dispose();
    return nullptr;
  }
  auto area = std::make_unique<CHotRect>();
  area->rect = *rect;
  area->pageNumber = page;
  area->tableNumber = table;
  area->recordSet = set;
  areas_.push_back(std::move(area));
  return areas_.back().get();
}

// The key is the page, the page within an embedded PDF, and the byte position in the spool
// document, so the same picture used twice is kept twice. The cache still owns the image returned;
// the pointer holds only until a later Store replaces or clears it.
PNGImage* SpoolImageCache::Lookup(int32_t page, int32_t pdfPage, int64_t position) const {
  auto found = images_.find({page, pdfPage, position});
  return found == images_.end() ? nullptr : found->second.get();
}

void SpoolImageCache::Store(int32_t page, int32_t pdfPage, int64_t position, PNGImage* image) {
  if (!image) return;
  // A full cache is emptied as a whole instead of dropping single entries. This deletes every
  // image handed out by Lookup, so finish drawing a looked-up image before storing another.
  if (images_.size() >= kMostImages) images_.clear();
  // The cache owns the image from here on, and an image already kept under the same key is
  // deleted.
  images_[{page, pdfPage, position}].reset(image);
}

// ---- The readers ----

namespace {

// What the readers of one replay share.
struct ReplayTarget {
  int32_t wantedPage;
  MCanvas* canvas;
  MHotList* hotList;
  std::string* meta;
  SpoolImageCache* images;
};

// Limits of the numbers a page may hold; anything else makes its element do nothing.
constexpr double kMostCoordinate = 1e6;
constexpr double kMostFontSize = 1000;
constexpr double kMostPenWidth = 1000;
constexpr double kMostRadius = 10000;
constexpr double kMostBlur = 100;      // form shadows blur by 4, highlights by 12
constexpr double kMostSpacing = 1000;  // leading and line height
constexpr double kMostAngle = 10000;   // radians
constexpr double kMostPDFPage = 1e6;
constexpr int kMostLayers = 16;
constexpr size_t kMostFormatBytes = 32;
constexpr size_t kMostNameBytes = 63;  // a font family's name
constexpr size_t kMostLinkBytes = 255;
// Text elements: a line is drawn with a 16-bit length; a box shows no more than this.
constexpr size_t kMostLineBytes = 32767;
constexpr size_t kMostBoxBytes = 65535;
// Image data arrives as two hex digits a byte; larger images are refused when decoded.
constexpr size_t kMostContentBytes = 2 * kMostImageBytes + 2;

const RGBColor kBlack = {0, 0, 0};
const RGBColor kRed = {0xFFFF, 0, 0};
const RGBColor kDarkBlue = {0, 0, 0x8B8B};
const RGBColor kSearchYellow = {0xFFFF, 0xDDDD, 0x1414};
const RGBColor kSearchGrey = {0xDDDD, 0xDDDD, 0xDDDD};

bool Named(const char* name, const char* wanted) {
  return std::strcmp(name, wanted) == 0;
}

// A number within ±limit (and at least `least`); false for anything else.
bool ReadNumber(const char* text, double least, double limit, double* out) {
  char* end = nullptr;
  double value = std::strtod(text, &end);
  // The finite test is needed besides the limits, because NaN compares false with both of them and
  // would pass. The output is written only on success, so a remembered value survives a bad
  // attribute.
  if (end == text || !std::isfinite(value) || value < least || value > limit) return false;
  *out = value;
  return true;
}

bool Overlaps(const LongRect& a, const LongRect& b) {
  // Areas that merely touch do not overlap: one ending at 100 and one starting at 100 share no
  // point.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// "#" and eight hex digits: alpha, red, green, blue.
bool ReadColour(const char* text, uint32_t* value) {
  // The length and digits are checked first because strtoul alone would also take signs, spaces or
  // a shorter number. For example, "#80FF0000" gives 0x80FF0000, a half-transparent red.
  if (text[0] != '#' || std::strlen(text) != 9) return false;
  for (int i = 1; i < 9; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  *value = uint32_t(std::strtoul(text + 1, nullptr, 16));
  return true;
}

// Repeats each byte to fill 16 bits, so 0x8B becomes 0x8B8B and 0xFF becomes 0xFFFF, full
// intensity.
RGBColor ColourOf(uint32_t argb) {
  auto wide = [](uint32_t byte) { return uint16_t(byte << 8 | byte); };
  return {wide((argb >> 16) & 255), wide((argb >> 8) & 255), wide(argb & 255)};
}

// The alpha byte as the canvas takes it, so that recording it again gives the same byte.
float AlphaOf(uint32_t argb) {
  // The added half keeps a later multiplication by 255 from falling just below the byte when
  // truncated: 128 becomes 128.5 / 255, which gives 128.5 and then 128 again. Byte 255 would go
  // over 1 and is capped, and byte 0 stays exactly transparent.
  uint32_t byte = argb >> 24;
  if (byte == 0) return 0;
  return std::min(1.0f, (float(byte) + 0.5f) / 255.0f);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex data in a new handle; none for odd lengths or other characters.
Handle DecodeHex(const std::string& text) {
  // "1aF0" gives the two bytes 0x1A and 0xF0. White space counts as a wrong character, so the
  // digits must come unbroken. The caller owns the handle and disposes it.
  if (text.empty() || text.size() % 2 != 0) return nullptr;
  Handle data = NewHandle(Size(text.size() / 2));
  if (!data) return nullptr;
  auto* out = reinterpret_cast<uint8_t*>(*data);
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexValue(text[i]), low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) {
      DisposeHandle(data);
      return nullptr;
    }
    out[i / 2] = uint8_t(high << 4 | low);
  }
  return data;
}

// True only when drawing lands directly in a PDF surface. A recording canvas is excluded even when
// it has a context, and links are then handled as on a screen canvas.
bool WritesPDF(MCanvas* canvas) {
  cairo_t* context = canvas ? canvas->GetContext() : nullptr;
  return context && !canvas->IsRecording() &&
         cairo_surface_get_type(cairo_get_target(context)) == CAIRO_SURFACE_TYPE_PDF;
}

// Reads the elements inside one page. Attributes are stored in fields at the start tag, character
// data collects in text_, and content elements draw at the end tag from both. Some attributes
// carry over to later elements, so the order of elements matters. The canvas may be null: links,
// record sets and meta lines are still collected then. A given canvas must outlive the reader,
// whose destructor may still call it.
class PageReader : public expatppNesting {
 public:
  PageReader(expatppNesting* parent, const ReplayTarget& target, int32_t page)
      : expatppNesting(parent), target_(target), canvas_(target.canvas), page_(page) {
    // A high-quality canvas keeps the fore colour it already has until the page sets one; on any
    // other canvas the page is taken to start in black. This value is what highlights restore.
    if (canvas_ && canvas_->IsHQRendering()) canvas_->GetForeColor(&fg_);
  }
  ~PageReader() override {
    // Layers still open close with the page.
    for (bool opened : layers_)
      if (opened && canvas_) canvas_->EndShadowLayer();
    // The hint points into this object, so it must not outlive it.
    if (gDecimalPointHint == format_) gDecimalPointHint = nullptr;
  }

  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;
  // Expat may deliver one element's text in several pieces, so they are appended. Once the limit
  // is passed the collected text is freed and the rest ignored until the next start tag; the end
  // tag then reports the fault instead of drawing a truncated element.
  void charData(const char* text, int length) override {
    if (overlong_) return;
    if (text_.size() + size_t(length) > kMostContentBytes) {
      overlong_ = true;
      text_.clear();
      return;
    }
    text_.append(text, size_t(length));
  }

 private:
  void ReadAttributes(const char** attributes);
  void Fault(const char* what);
  LongRect Rect() const { return {int32_t(t_), int32_t(l_), int32_t(b_), int32_t(r_)}; }
  bool HasRect() const { return hasL_ && hasT_ && hasR_ && hasB_; }
  bool OutsideAreas(const LongRect& rect) const;
  bool Highlighted(const LongRect& rect) const;
  void SetFore(const RGBColor& colour, float alpha);
  void HighlightSearchResult(const LongRect* rect, uint8_t current);
  void State();
  void Rectangle(bool round);
  void BeginLayer();
  void EndLayer();
  void Text(bool wrapped);
  void Image();
  void Picture();
  void Builtin();
  void Link();
  void LinkSet();

  ReplayTarget target_;
  MCanvas* canvas_;
  int32_t page_;
  bool faultLogged_ = false;

  // The element being read. These are reset at every start tag...
  double l_ = 0, t_ = 0, r_ = 0, b_ = 0;
  bool hasL_ = false, hasT_ = false, hasR_ = false, hasB_ = false;
  bool stroke_ = false, fill_ = false;
  int32_t pdfPage_ = 1;
  char key_ = 0;
  bool hasFormat_ = false;
  std::string tip_, extendedTip_, clickCoach_, arrow_;
  bool bad_ = false;
  bool hasFg_ = false, hasFont_ = false, hasSize_ = false, hasStyle_ = false, hasLeading_ = false,
       hasPenWidth_ = false, hasLineStyle_ = false;
  // ... these are remembered from element to element.
  double h_ = 0, v_ = 0;
  float penWidth_ = 1;
  uint32_t fgValue_ = 0xFF000000u;
  std::string fontName_;
  float size_ = 10;
  int16_t style_ = 0;
  int32_t fileNum_ = -1;
  char align_ = 0;
  int16_t radius_ = 0;
  float shadowH_ = 0, shadowV_ = 0, shadowSize_ = 0;
  double start_ = 0, finish_ = 0;
  int16_t lineHeight_ = 10;
  uint16_t leading_ = 0;
  uint8_t dotted_ = 0, dashed_ = 0;
  int16_t cap_ = 0;
  // A Pascal string with its length in byte 0. Number formatting sees it through gDecimalPointHint
  // only while a line of text is written.
  Str255 format_ = {0};

  // The fore colour drawn with now, restored after highlights.
  RGBColor fg_ = kBlack;
  float fgAlpha_ = 1;

  std::string text_;
  bool overlong_ = false;
  int64_t textStart_ = 0;
  std::vector<bool> layers_;  // per open transparencylayer element: whether it began a layer
  int openLayers_ = 0;
};

// Logs only the first fault of a page, so a damaged page with thousands of elements does not flood
// the log. Replay goes on with the next element.
void PageReader::Fault(const char* what) {
  if (faultLogged_) return;
  faultLogged_ = true;
  ConsoleOutput("[ERROR] spool page %d: %s", int(page_), what);
}

// Resets what belongs to one element only, then reads the new attributes. Fields not reset here
// keep their value from earlier elements, so a new attribute must be placed deliberately in one
// group or the other.
void PageReader::ReadAttributes(const char** attributes) {
  l_ = t_ = r_ = b_ = 0;
  hasL_ = hasT_ = hasR_ = hasB_ = false;
  stroke_ = fill_ = false;
  pdfPage_ = 1;
  key_ = 0;
  hasFormat_ = false;
  tip_.clear();
  extendedTip_.clear();
  clickCoach_.clear();
  arrow_.clear();
  bad_ = false;
  hasFg_ = hasFont_ = hasSize_ = hasStyle_ = hasLeading_ = hasPenWidth_ = hasLineStyle_ = false;
  // Expat passes names and values alternately, ended by a null.
  for (const char** a = attributes; a[0] && a[1]; a += 2) {
    const char* name = a[0];
    const char* value = a[1];
    double number = 0;
    auto coordinate = [&](double* field, bool* present) {
      if (ReadNumber(value, -kMostCoordinate, kMostCoordinate, field)) {
        if (present) *present = true;
      } else {
        bad_ = true;
      }
    };
    // A failed check marks the whole element bad, so this must be called only after the name has
    // matched. The conditions below rely on && for that order; reversed, the text of an unrelated
    // attribute could spoil the element.
    auto within = [&](double least, double most) {
      bool ok = ReadNumber(value, least, most, &number);
      if (!ok) bad_ = true;
      return ok;
    };
    switch (name[0]) {
      case 'l':
        if (Named(name, "l")) {
          coordinate(&l_, &hasL_);
        } else if (Named(name, "leading") && within(0, kMostSpacing)) {
          leading_ = uint16_t(number);
          hasLeading_ = true;
        } else if (Named(name, "lineheight") && within(0, kMostSpacing)) {
          lineHeight_ = int16_t(number);
        }
        break;
      case 't':
        if (Named(name, "t"))
          coordinate(&t_, &hasT_);
        else if (Named(name, "tip"))
          tip_ = CutUTF8(value, 255);
        break;
      case 'r':
        if (Named(name, "r"))
          coordinate(&r_, &hasR_);
        else if (Named(name, "radius") && within(0, kMostRadius))
          radius_ = int16_t(number);
        break;
      case 'b':
        if (Named(name, "b")) coordinate(&b_, &hasB_);
        break;
      case 'h':
        if (Named(name, "h")) coordinate(&h_, nullptr);
        break;
      case 'v':
        if (Named(name, "v")) coordinate(&v_, nullptr);
        break;
      case 'f':
        if (Named(name, "fg")) {
          if (ReadColour(value, &fgValue_))
            hasFg_ = true;
          else
            bad_ = true;
        } else if (Named(name, "fill")) {
          fill_ = !Named(value, "no");
        } else if (Named(name, "font")) {
          fontName_ = CutUTF8(value, kMostNameBytes);
          hasFont_ = true;
        } else if (Named(name, "format")) {
          // The limit of 32 bytes keeps the copy inside format_ and its length inside one byte.
          std::string format = CutUTF8(value, kMostFormatBytes);
          format_[0] = uint8_t(format.size());
          std::memcpy(format_ + 1, format.data(), format.size());
          hasFormat_ = true;
        } else if (Named(name, "fileNum") && within(-32768, 32767)) {
          fileNum_ = int32_t(number);
        } else if (Named(name, "finish") && within(-kMostAngle, kMostAngle)) {
          finish_ = number;
        }
        break;
      case 's':
        if (Named(name, "stroke")) {
          stroke_ = !Named(value, "no");
        } else if (Named(name, "size")) {
          if (within(1, kMostFontSize)) {
            // Font sizes are whole points: 10.8 becomes 10.
            size_ = float(std::trunc(number));
            hasSize_ = true;
          }
        } else if (Named(name, "style")) {
          if (within(0, 255)) {
            style_ = int16_t(number);
            hasStyle_ = true;
          }
        } else if (Named(name, "start") && within(-kMostAngle, kMostAngle)) {
          start_ = number;
        } else if (Named(name, "sh_hoff") && within(-kMostCoordinate, kMostCoordinate)) {
          shadowH_ = float(number);
        } else if (Named(name, "sh_voff") && within(-kMostCoordinate, kMostCoordinate)) {
          shadowV_ = float(number);
        } else if (Named(name, "sh_size") && within(0, kMostBlur)) {
          shadowSize_ = float(number);
        }
        break;
      case 'p':
        if (Named(name, "penWidth")) {
          if (within(0, kMostPenWidth)) {
            penWidth_ = float(number);
            hasPenWidth_ = true;
          }
        } else if (Named(name, "pdfpage")) {
          if (within(1, kMostPDFPage)) pdfPage_ = int32_t(number);
        } else if (Named(name, "penstyle")) {
          dotted_ = Named(value, "dotted");
          dashed_ = Named(value, "dashed");
          hasLineStyle_ = true;
        }
        break;
      case 'c':
        if (Named(name, "cap")) {
          if (within(0, 2)) {
            cap_ = int16_t(number);
            hasLineStyle_ = true;
          }
        } else if (Named(name, "clickCoach")) {
          clickCoach_ = CutUTF8(value, 255);
        }
        break;
      case 'a':
        if (Named(name, "align"))
          align_ = value[0];
        else if (Named(name, "arrow"))
          arrow_ = CutUTF8(value, 16);
        break;
      case 'e':
        if (Named(name, "extendedTip")) extendedTip_ = CutUTF8(value, 255);
        break;
      case 'k':
        if (Named(name, "key")) key_ = value[0];
        break;
      default:
        break;
    }
  }
}

void PageReader::startElement(const char* name, const char** attributes) {
  text_.clear();
  overlong_ = false;
  ReadAttributes(attributes);
  // This is the offset of the start tag, not of the first character of text. Search matches are
  // looked up by it, so they must be recorded with the same offset.
  if (Named(name, "text") || Named(name, "wrapped_text")) textStart_ = CurrentByteIndex();
  if (bad_) {
    Fault("an element holds a number out of range");
    // The end tag still arrives for a refused layer and pops one entry. Without this placeholder
    // it would close the layer around it instead.
    if (Named(name, "transparencylayer")) layers_.push_back(false);
    return;
  }
  // Runs before the element is dispatched, so a pen style given on a drawing element already
  // applies to that element, and remains for later ones.
  if (hasLineStyle_ && canvas_) canvas_->SetLineStyle(dotted_, dashed_, cap_, 0);
  if (Named(name, "state")) return State();
  if (Named(name, "transparencylayer")) return BeginLayer();
  // From here on everything draws. The state and layer handlers test for a missing canvas
  // themselves, and layers must be noted even without one.
  if (!canvas_) return;
  if (Named(name, "moveto")) return canvas_->MoveTo(int32_t(h_), int32_t(v_));
  if (Named(name, "lineto")) return canvas_->LineTo(int32_t(h_), int32_t(v_));
  if (Named(name, "line")) {
    LongPoint a{int32_t(t_), int32_t(l_)}, b{int32_t(b_), int32_t(r_)};
    bool both = arrow_ == "both", atEnd = arrow_ == "end";
    bool atStart = !arrow_.empty() && !both && !atEnd;  // "start", or any other value
    return canvas_->DrawLine(a, b, both || atEnd, both || atStart);
  }
  if (Named(name, "rect")) return Rectangle(false);
  if (Named(name, "roundrect")) return Rectangle(true);
  if (Named(name, "segment")) {
    LongRect rect = Rect();
    return canvas_->Segment(&rect, start_, finish_);
  }
}

void PageReader::endElement(const char* name) {
  if (Named(name, "transparencylayer")) return EndLayer();
  bool content = Named(name, "text") || Named(name, "wrapped_text") || Named(name, "image") ||
                 Named(name, "pdf") || Named(name, "qdpic") || Named(name, "builtin") ||
                 Named(name, "link") || Named(name, "linkset") || Named(name, "x_meta");
  // Other elements leave before the length check, so stray text inside a drawing element is never
  // reported as overlong content.
  if (!content || bad_) return;
  if (overlong_) return Fault("an element's content is too long");
  if (Named(name, "text")) return Text(false);
  if (Named(name, "wrapped_text")) return Text(true);
  if (Named(name, "image")) return Image();
  if (Named(name, "pdf") || Named(name, "qdpic")) return Picture();
  if (Named(name, "builtin")) return Builtin();
  if (Named(name, "link")) return Link();
  if (Named(name, "linkset")) return LinkSet();
  // Each meta element becomes one line of the caller's text, in document order. It needs no
  // canvas, so a page can be read for its meta lines alone.
  if (Named(name, "x_meta") && target_.meta) {
    target_.meta->append(text_);
    target_.meta->push_back('\n');
  }
}

// Lets a partial redraw skip text and pictures that cannot show, before their data is decoded.
// Elements at the start tag, such as lines and rectangles, are not tested.
bool PageReader::OutsideAreas(const LongRect& rect) const {
  if (XMLSpoolParser::clipArea && !Overlaps(rect, *XMLSpoolParser::clipArea)) return true;
  if (XMLSpoolParser::drawArea && !Overlaps(rect, *XMLSpoolParser::drawArea)) return true;
  return false;
}

bool PageReader::Highlighted(const LongRect& rect) const {
  if (!XMLSpoolParser::highlightArea || XMLSpoolParser::highlightIntensity == 0) return false;
  const LongRect& area = *XMLSpoolParser::highlightArea;
  LongRect common;
  if (!SectRect(rect, area, common)) return false;
  // The element must lie in the area almost entirely: up to 5 units of height may stick out, and 1
  // unit on each side. A line from 100 to 120 with an area from 104 to 130 shares 16 of 20 and
  // counts; with the area starting at 106 it shares 14 and does not.
  return common.bottom - common.top >= rect.bottom - rect.top - 5 && rect.left + 1 >= area.left &&
         area.right >= rect.right - 1;
}

// The way to change the page's own colour, keeping fg_ in step with the canvas. Highlights call
// the canvas directly instead, so that the remembered colour stays the one to restore.
void PageReader::SetFore(const RGBColor& colour, float alpha) {
  canvas_->SetForeColor(&colour, alpha);
  fg_ = colour;
  fgAlpha_ = alpha;
}

// Must run before the text is written, because the filled box would cover it. The current match is
// yellow and reports its grown rectangle to the search context; other matches are grey.
void PageReader::HighlightSearchResult(const LongRect* rect, uint8_t current) {
  LongRect grown = *rect;
  LongInsetRect(grown, -1, -1);
  RGBColor savedColour = fg_;
  float savedAlpha = fgAlpha_;
  canvas_->SetForeColor(current ? &kSearchYellow : &kSearchGrey, 1);
  canvas_->FillRoundRect(&grown, 4);
  if (current && XMLSpoolParser::currentSearchContext)
    XMLSpoolParser::currentSearchContext->SetCurrentMatchRect(grown);
  canvas_->SetForeColor(&savedColour, savedAlpha);
}

void PageReader::State() {
  if (!canvas_) return;
  if (hasFg_) SetFore(ColourOf(fgValue_), AlphaOf(fgValue_));
  // A font is made only when name, size and style all come in the same state element. One that
  // gives the size alone leaves the current font in place.
  if (hasFont_ && hasSize_ && hasStyle_ && !fontName_.empty()) {
    canvas_->SetLeading(hasLeading_ ? leading_ : 0);
    canvas_->CanvasCreateFont(fontName_.c_str(), size_, style_);
  }
  if (hasPenWidth_) canvas_->PenWidth(penWidth_);
}

void PageReader::Rectangle(bool round) {
  if (!HasRect()) return;
  LongRect rect = Rect();
  // Filling comes first so that the outline lies on top of it.
  if (fill_) round ? canvas_->FillRoundRect(&rect, radius_) : canvas_->FillSolidRect(&rect);
  if (stroke_) round ? canvas_->FrameRoundRect(&rect, radius_) : canvas_->FrameRect(&rect);
  // Only round rectangles are tinted. The tint is painted over the finished shape, inside it when
  // filled and otherwise along its frame.
  if (round && (fill_ || stroke_) && Highlighted(rect)) {
    RGBColor savedColour = fg_;
    float savedAlpha = fgAlpha_;
    float alpha = std::min(1.0f, XMLSpoolParser::highlightIntensity * 0.1f);
    canvas_->SetForeColor(&XMLSpoolParser::highlightColour, alpha);
    fill_ ? canvas_->FillRoundRect(&rect, radius_) : canvas_->FrameRoundRect(&rect, radius_);
    canvas_->SetForeColor(&savedColour, savedAlpha);
  }
}

// Each layer element gets an entry in layers_, also when the canvas is missing or the depth limit
// is reached, so that begin and end stay paired. With 16 layers open, the contents of a
// seventeenth are drawn straight into the sixteenth.
void PageReader::BeginLayer() {
  bool begin = canvas_ && openLayers_ < kMostLayers;
  if (canvas_ && !begin) Fault("transparency layers nest too deep");
  layers_.push_back(begin);
  if (!begin) return;
  ++openLayers_;
  // The recorded area was grown by the blur and the offsets already; the canvas grows the
  // area it is given, so it gets the area before growing.
  int32_t blur = int32_t(shadowSize_), h = int32_t(shadowH_), v = int32_t(shadowV_);
  // Without a usable width the canvas gets no area at all.
  if (r_ <= l_) return canvas_->BeginShadowLayer(float(h), float(v), float(blur), nullptr);
  LongRect area = {int32_t(t_) + blur, int32_t(l_) + blur, int32_t(b_) - blur + v,
                   int32_t(r_) - blur - h};
  canvas_->BeginShadowLayer(float(h), float(v), float(blur), &area);
}

void PageReader::EndLayer() {
  // An end without a matching begin is an expat error before it gets here; the stack
  // still guards against ending a layer this page never began.
  if (layers_.empty()) return;
  bool opened = layers_.back();
  layers_.pop_back();
  if (!opened) return;
  --openLayers_;
  canvas_->EndShadowLayer();
}

void PageReader::Text(bool wrapped) {
  if (!canvas_ || !HasRect()) return;
  LongRect rect = Rect();
  if (OutsideAreas(rect)) return;
  // The cut also keeps the casts below within range: a single line's length is passed as a 16-bit
  // number, at most 32767.
  std::string text = CutUTF8(text_, wrapped ? kMostBoxBytes : kMostLineBytes);
  // One byte replaces one byte, so the text length used for the search stays right.
  std::replace(text.begin(), text.end(), '\t', '\r');
  canvas_->SetLeading(leading_);
  SpoolSearchContext* search = XMLSpoolParser::currentSearchContext;
  uint8_t current = 0;
  if (search &&
      search->RangeContainsMatch(page_, int32_t(textStart_), int32_t(text.size()), &current))
    HighlightSearchResult(&rect, current);
  bool glow = Highlighted(rect);
  RGBColor savedColour = fg_;
  float savedAlpha = fgAlpha_;
  if (glow) {
    int16_t intensity = XMLSpoolParser::highlightIntensity;
    // Strength 4 blurs by 12; the cap keeps a large strength within the limit that recorded
    // shadows have, 100.
    canvas_->BeginShadowLayer(0, 0, std::min(3.0f * intensity, float(kMostBlur)), &rect);
    // Only plain opaque black text changes colour, to dark blue at strength 2 and red at strength
    // 4. Coloured or translucent text keeps its colour and gets just the glow.
    bool opaqueBlack = SameColour(fg_, kBlack) && fgAlpha_ >= 1;
    const RGBColor* colour = &fg_;
    if (opaqueBlack && intensity == 2) colour = &kDarkBlue;
    if (opaqueBlack && intensity == 4) colour = &kRed;
    canvas_->SetForeColor(colour, fgAlpha_);  // a recording layer starts in black
  }
  if (wrapped) {
    canvas_->TextBox(text.data(), int32_t(text.size()), &rect, align_);
  } else {
    if (hasFormat_) gDecimalPointHint = format_;
    canvas_->WriteText(text.data(), int16_t(text.size()), &rect, align_);
    // Cleared at once, or the format of this line would affect numbers written later by other
    // code.
    gDecimalPointHint = nullptr;
  }
  if (glow) {
    canvas_->EndShadowLayer();
    // The remembered colour is set again because the glow changed it on the canvas behind fg_.
    canvas_->SetForeColor(&savedColour, savedAlpha);
  }
}

void PageReader::Image() {
  if (!canvas_ || !HasRect()) return;
  LongRect rect = Rect();
  if (OutsideAreas(rect)) return;
  bool highlighted = Highlighted(rect);
  float tintAlpha = std::min(1.0f, XMLSpoolParser::highlightIntensity * 0.1f);
  const RGBColor* tint = highlighted ? &XMLSpoolParser::highlightColour : nullptr;
  // At the end tag this is the end tag's offset. It is the same each time the same document is
  // replayed, which makes it usable as a cache key.
  int64_t position = CurrentByteIndex();
  // A recording canvas records the data again; kept images are drawn only.
  SpoolImageCache* cache = canvas_->IsRecording() ? nullptr : target_.images;
  if (cache) {
    // A hit skips both the hex decoding and the image decoding; image and tint are then drawn in
    // one call.
    if (PNGImage* kept = cache->Lookup(page_, pdfPage_, position))
      return canvas_->DrawPNG(kept, &rect, fgAlpha_, highlighted, tint, tintAlpha);
  }
  Handle data = DecodeHex(text_);
  if (!data) return Fault("image data is not hexadecimal");
  PNGImage* decoded = nullptr;
  // The decoded image is asked for only when something needs it afterwards, the cache or the tint.
  // It then belongs to this method, which must store or delete it.
  canvas_->DrawImage(data, &rect, pdfPage_, cache || highlighted ? &decoded : nullptr, 0);
  DisposeHandle(data);
  // DrawImage has already painted the picture, so this pass gives it alpha 0 and adds only the
  // tint.
  if (decoded && highlighted) canvas_->DrawPNG(decoded, &rect, 0, 1, tint, tintAlpha);
  if (decoded && cache)
    cache->Store(page_, pdfPage_, position, decoded);
  else
    delete decoded;
}

void PageReader::Picture() {
  if (!canvas_ || !HasRect()) return;
  LongRect rect = Rect();
  if (OutsideAreas(rect)) return;
  Handle data = DecodeHex(text_);
  if (!data) return Fault("picture data is not hexadecimal");
  canvas_->DrawPicture(data, &rect, pdfPage_);
  DisposeHandle(data);
}

void PageReader::Builtin() {
  if (!canvas_ || !HasRect()) return;
  LongRect rect = Rect();
  if (OutsideAreas(rect)) return;
  std::string name = CutUTF8(text_, 255);
  SpoolImageCache* cache = target_.images;
  int64_t position = CurrentByteIndex();
  // PDF page 0 keeps these apart from image elements, whose PDF page is at least 1.
  PNGImage* image = cache ? cache->Lookup(page_, 0, position) : nullptr;
  std::unique_ptr<PNGImage> loaded;
  if (!image) {
    loaded = std::make_unique<PNGImage>(name.c_str());
    if (!loaded->GetImage()) {
      ConsoleOutput("[ERROR] %s ", ("missing builtin image: " + name).c_str());
      return;
    }
    image = loaded.get();
  }
  // Fitted into the rectangle, proportions kept, centred.
  LongRect bounds;
  image->GetBounds(&bounds);
  double w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
  double boxW = rect.right - rect.left, boxH = rect.bottom - rect.top;
  // Empty sizes are left out here because the scale divides by the image's width and height.
  if (w > 0 && h > 0 && boxW > 0 && boxH > 0) {
    // The smaller ratio makes both sides fit: an image of 200 by 100 in a box of 100 by 100 is
    // scaled by 0.5 to 100 by 50 and placed 25 below the top.
    double scale = std::min(boxW / w, boxH / h);
    int32_t fw = int32_t(std::lround(w * scale)), fh = int32_t(std::lround(h * scale));
    int32_t left = rect.left + int32_t((boxW - fw) / 2), top = rect.top + int32_t((boxH - fh) / 2);
    LongRect fitted = {top, left, top + fh, left + fw};
    bool highlighted = Highlighted(rect);
    float tintAlpha = std::min(1.0f, XMLSpoolParser::highlightIntensity * 0.1f);
    canvas_->DrawPNG(image, &fitted, fgAlpha_, highlighted,
                     highlighted ? &XMLSpoolParser::highlightColour : nullptr, tintAlpha);
  }
  // Stored only after drawing, since the cache owns it from then on. Without a cache the unique
  // pointer frees it on return.
  if (loaded && cache) cache->Store(page_, 0, position, loaded.release());
}

void PageReader::Link() {
  std::string link = CutUTF8(text_, kMostLinkBytes);
  if (link.empty()) return;
  LongRect rect = Rect();
  // In a PDF the link becomes part of the file and never reaches the hot list, even when one was
  // given. Links without a scheme are dropped there.
  if (WritesPDF(canvas_)) {
    if (IsScheme(link)) AddPDFURL(canvas_, &rect, link);
    return;
  }
  if (!target_.hotList) return;
  CHotRect* area = target_.hotList->PutMetaData(int16_t(page_), &rect, link);
  if (!area) return;
  area->tip = tip_;
  area->extendedTip = extendedTip_;
  area->clickCoach = clickCoach_;
  area->key = key_;
}

void PageReader::LinkSet() {
  if (!target_.hotList) return;
  // The table number is remembered from earlier elements and starts at -1, so a page that never
  // names a table ends here. The check keeps the number within the schema's tables before it is
  // passed on.
  if (fileNum_ < 0 || fileNum_ >= gSchema8.tableCount) return Fault("a record set names no table");
  auto* set = new CSet;
  set->ISet(0);
  // Until the set is handed to the hot list it belongs to this method, so a failed read must
  // dispose it.
  if (!set->Unflatten(text_)) {
    set->Dispose();
    return Fault("a record set does not read");
  }
  LongRect rect = Rect();
  target_.hotList->PutMetaData(int16_t(page_), &rect, int16_t(fileNum_), set);
}

// Picks the wanted pages out of the document element. The separator is saved when the reader is
// made and put back by its destructor, so it is restored after a parse error too.
class DocumentReader : public expatppNesting {
 public:
  DocumentReader(expatppNesting* parent, const ReplayTarget& target)
      : expatppNesting(parent), target_(target), savedSeparator_(gDecimalSeparator) {}
  ~DocumentReader() override { gDecimalSeparator = savedSeparator_; }

  void startElement(const char* name, const char** attributes) override {
    // Only direct children of the document element count; whatever lies inside a skipped page is
    // deeper and ignored.
    if (depth_ != 1 || !Named(name, "page")) return;
    double page = 0, separator = 0;
    for (const char** a = attributes; a[0] && a[1]; a += 2) {
      if (Named(a[0], "pageNum") && !ReadNumber(a[1], 0, 1e9, &page)) page = 0;
      // Only a printable character separates decimals.
      if (Named(a[0], "decimal_sep") && ReadNumber(a[1], 32, 126, &separator))
        gDecimalSeparator = char(int(separator));
    }
    // The separator has been taken over before this test, so a skipped page's separator also holds
    // for later pages that give none. A page with an unreadable number counts as 0: it is replayed
    // with all pages but never as a single wanted one.
    if (target_.wantedPage != 0 && int32_t(page) != target_.wantedPage) return;
    // The new reader attaches itself to its parent and receives what follows up to the page's end
    // tag. The nesting base releases it, so no pointer is kept here.
    new PageReader(this, target_, int32_t(page));
  }

 private:
  ReplayTarget target_;
  char savedSeparator_;
};

}  // namespace

class XMLSpoolParser::Reader : public expatppNesting {
 public:
  explicit Reader(const ReplayTarget& target) : target_(target) { RefuseDocumentTypes(); }
  // Readers further down end while this one is still whole. Their destructors close layers on the
  // canvas and restore the separator.
  ~Reader() override { ReleaseSubParsers(); }

  void startElement(const char* name, const char** /*attributes*/) override {
    if (depth_ == 1 && Named(name, "document")) new DocumentReader(this, target_);
  }

 private:
  ReplayTarget target_;
};

XMLSpoolParser::XMLSpoolParser(int32_t wantedPage, MCanvas* canvas, MHotList* hotList,
                               std::string* meta)
    : wantedPage_(wantedPage), canvas_(canvas), hotList_(hotList), meta_(meta) {}

XMLSpoolParser::~XMLSpoolParser() = default;

// Takes the document in pieces of any size, the final one marked last. After a failure every
// further call returns false without parsing. What was drawn before the fault stays on the canvas.
bool XMLSpoolParser::Feed(std::string_view piece, bool last) {
  if (failed_) return false;
  // The reader is made at the first piece and copies its targets then, so an image cache set on
  // the parser later has no effect.
  if (!reader_)
    reader_ = std::make_unique<Reader>(ReplayTarget{wantedPage_, canvas_, hotList_, meta_, images});
  if (reader_->Parse(piece, last)) return true;
  failed_ = true;
  ConsoleOutput("[ERROR] spool page did not parse: %s, line %lld", reader_->ErrorText(),
                static_cast<long long>(reader_->ErrorLine()));
  // The readers still in control end now: open layers close, the separator comes back.
  reader_.reset();
  return false;
}

bool XMLSpoolParser::Replay(std::string_view document) {
  return Feed(document, true);
}

// ---- The preview pages' renderer ----

namespace {

// Draws one page of a spool file into a preview's cairo context. The file is opened anew on each
// call, and Preparse must come before ReplayPage because it builds the page table. When it fails
// nothing is drawn, but the file is still closed and disposed.
void DrawSpool(cairo_t* context, const CPreviewRec& page) {
  if (page.spoolPath.empty()) return;
  CFileSpec spec;
  spec.Specify(page.spoolPath.c_str());
  auto* file = new CSpoolFile;
  file->ISpoolFile();
  file->Specify(&spec);
  if (file->Preparse()) {
    // The spool's coordinates start at the page's corner, which lies inside the paper.
    LongRect paper = file->paperRect, printable = file->pageRect;
    // A spool without a paper rectangle falls back to the preview record's pair. Both are replaced
    // together, since only their difference is used.
    if (EmptyRect(paper)) paper = page.paperRect, printable = page.pageRect;
    // A page number outside the file shows page 1 instead of nothing.
    int32_t n = page.firstShown >= 1 && page.firstShown <= file->PageCount() ? page.firstShown : 1;
    cairo_save(context);
    // With the paper's left edge at -18 and the page's at 0, the drawing moves 18 to the right,
    // leaving the margin free.
    cairo_translate(context, printable.left - paper.left, printable.top - paper.top);
    MCanvas canvas;
    canvas.SetTextIsUTF8(true);
    canvas.SetContext(context);
    file->ReplayPage(n, &canvas);
    canvas.SetContext(nullptr);
    cairo_restore(context);
  }
  if (file->IsOpen()) file->Close();
  file->Dispose();
}

}  // namespace

// Must run before the first spool preview is drawn. It only stores a function pointer, so calling
// it again does no harm.
void InstallSpoolReplayHooks() {
  gPreviewHooks.drawSpool = DrawSpool;
}
