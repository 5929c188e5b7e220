// The static text item: its own copy of the text, drawn on the canvas, with the number
// and date conversions every text item of a form shares.
#include "framework/forms/xstatictext.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "framework/forms/formtemplate.h"
#include "platform/alert.h"
#include "platform/memory.h"

// Keeps a form item's text as bytes, converts it to and from numbers and dates, and draws it. The
// setters here end in SetTextPtr, which stores a changed text, recomputes the bounds in lines and
// asks for a redraw. The numeric and date getters parse the text afresh on each call, so no
// separate value is kept in step with it. Reformat joins the two directions by reading the value
// and writing it back in the item's format. Draw relies on the bounds, scales, font and flags that
// the initialiser and the setters left behind.
const RGBColor userColours[10] = {
    {0x0000, 0x0000, 0x0000}, {0xDD3F, 0x58A0, 0x0000}, {0xD523, 0x0000, 0x0000},
    {0xD64C, 0x0000, 0xD647}, {0x0000, 0x7E5F, 0xD2D2}, {0x0000, 0x0004, 0xCF58},
    {0x0000, 0x6666, 0x0000}, {0x6666, 0x3333, 0x0000}, {0x6600, 0x6600, 0x6600},
    {0xFFFF, 0xFFFF, 0xFFFF},
};

namespace {

constexpr double kNumberLimit = 9999999999999.0;
const RGBColor kGrey{0x8000, 0x8000, 0x8000};

}  // namespace

// The frame and the scales are set before SetString, because storing the text computes the bounds
// from them. The text goes in as the template has it: nothing here calls Reformat, so the field
// type and format set further down do not alter it.
void CXStaticText::IXStaticText(CView* encl, CBureaucrat* sup, const tTemplate& entry,
                                int16_t item) {
  const LongRect& r = entry.rect;
  IPanorama(encl, sup, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left, r.top,
            entry.hSizing, entry.vSizing);
  alignment = 'L';
  Refresh();
  SetScales(1, 13);
  itemNumber = item;
  alignment = char(entry.alignment);
  std::string text(reinterpret_cast<const char*>(entry.text + 1), entry.text[0]);
  // A trailing tilde is a flag, not text: "Total~" shows as "Total", and Draw then leaves the
  // background unerased.
  if (!text.empty() && text.back() == '~') {
    transparent = 1;
    text.pop_back();
  }
  SetString(text);
  if (entry.flags & kItemFlagEnabled)
    enabled = 1;
  else
    enabled = 0;
  if (!(entry.flags & kItemFlagVisible)) Hide();
  fieldType = entry.fieldType;
  SetFontSpec(gSystemFontName, entry.style, float(entry.fontSize ? entry.fontSize : 11));
  // Only types 2 and 3 take the template's format: 3 there becomes 2 here, while 0 or anything
  // from 20 up becomes -1. A negative format makes ReadingFormat fall back to 1 when the text is
  // parsed.
  switch (fieldType) {
    case 2:
    case 3: formatNumber = FormatOfTemplate(entry.formatNumber); break;
    case 4: formatNumber = 0; break;
    case 1: formatNumber = -1; break;
    default: formatNumber = 0; break;
  }
  SetWantsClicks(true);
}

void CXStaticText::Dispose() {
  text_.clear();
  hasText_ = false;
  CPanorama::Dispose();
}

// ---- text ----

bool CXStaticText::SetTextPtr(const char* bytes, size_t length) {
  // The hasText_ test lets the first store through even when the text is empty, so the bounds
  // become one line instead of none. The length test keeps memcmp away from a null pointer when
  // there is nothing to compare.
  if (hasText_ && text_.size() == length && (length == 0 || std::memcmp(text_.data(), bytes, length) == 0))
    return false;
  text_.assign(bytes ? bytes : "", bytes ? length : 0);
  hasText_ = true;
  AdjustBounds();
  Refresh();
  return true;
}

void CXStaticText::SetTextHandle(Handle text) {
  if (!text) {
    SetTextPtr("", 0);
    return;
  }
  // The length comes from the handle's size, so the block needs no terminating zero.
  SetTextPtr(reinterpret_cast<const char*>(*text), size_t(GetHandleSize(text)));
}

bool CXStaticText::SetTextString(ConstStringPtr text) {
  return SetTextPtr(reinterpret_cast<const char*>(text + 1), text[0]);
}

bool CXStaticText::SetCString(const char* text) {
  return SetTextPtr(text ? text : "", text ? std::strlen(text) : 0);
}

void CXStaticText::SetTextAndRedraw(ConstStringPtr text) {
  if (SetTextString(text)) Reformat();
}

// The handle is a fresh copy that the item does not keep, so releasing it falls to the caller. It
// is null when the allocation fails.
Handle CXStaticText::GetTextHandle() {
  std::string text = GetString();
  Handle handle = NewHandle(int32_t(text.size()));
  if (handle && !text.empty()) std::memcpy(*handle, text.data(), text.size());
  return handle;
}

bool CXStaticText::GetCString(char* buffer, size_t size) {
  if (!buffer || size == 0) return true;
  size_t n = std::min(size - 1, text_.size());
  std::memcpy(buffer, text_.data(), n);
  buffer[n] = 0;
  return true;
}

bool CXStaticText::GetPString(StringPtr buffer, size_t size) {
  if (!buffer) return true;
  std::string text = GetString();
  // The size counts the length byte, so a buffer of 32 receives at most 31 bytes of text, and a
  // larger one never more than 255.
  size_t n = std::min({size > 0 ? size - 1 : 0, size_t(255), text.size()});
  buffer[0] = uint8_t(n);
  std::memcpy(buffer + 1, text.data(), n);
  return true;
}

std::string CXStaticText::GetString() { return text_; }

// With a null buffer only the length is reported, which lets a caller measure first. The bytes
// copied get no terminating zero, and a length of 0 means either an empty line or no such line.
void CXStaticText::GetLineOfText(int32_t n, char* buffer, size_t& length) {
  length = 0;
  if (n < 1 || !hasText_) return;
  size_t at = 0;
  for (int32_t line = 1; line < n; ++line) {
    size_t cr = text_.find('\r', at);
    if (cr == std::string::npos) return;
    at = cr + 1;
    if (at < text_.size() && text_[at] == '\n') ++at;
  }
  size_t end = text_.find('\r', at);
  if (end == std::string::npos) return;  // a line counts only with its carriage return
  length = end - at;
  if (buffer) std::memcpy(buffer, text_.data() + at, length);
}

// ---- numbers and dates ----

double CXStaticText::ReadNumber(const std::string& text, int16_t format) {
  Str255 p;
  CopyCtoPstr(text.substr(0, 255).c_str(), p, 255);
  return NumberFormatter().FmtPtoF(format, p);
}

void CXStaticText::SetLong(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  SetCString(text);
}

void CXStaticText::SetFloat(double value) {
  if (value == 0) value = 0;  // minus zero shows as zero
  Str255 text;
  NumberFormatter().FmtFtoP(formatNumber, value, text);
  SetTextString(text);
}

void CXStaticText::SetDate(int32_t date) {
  // Zero stands for no date and shows the null date text instead of going through the formatter.
  if (date == 0) {
    SetTextString(nullDateStr);
    return;
  }
  Str255 text;
  NumberFormatter().FmtDtoP(0, tDate(date), text);
  SetTextString(text);
}

int32_t CXStaticText::GetDate() {
  Str255 text;
  GetPString(text, 32);
  return int32_t(NumberFormatter().PtoD(text));
}

double CXStaticText::GetFloat() {
  std::string text = GetString();
  if (!text.empty() && text[0] == '=') return 0;
  double value = ReadNumber(text, ReadingFormat());
  // Not-a-number fails both comparisons and is returned as it is, so callers must test for it as
  // GetLong does.
  if (value < -kNumberLimit || value > kNumberLimit) {
    platform::Beep();
    return 0;
  }
  return value;
}

int32_t CXStaticText::GetLong() {
  std::string text = GetString();
  // A leading "#" marks hexadecimal: "#1F" gives 1 * 16 + 15 = 31. With more than eight digits the
  // upper ones are shifted out.
  if (!text.empty() && text[0] == '#') {
    uint32_t value = 0;
    for (size_t i = 1; i < text.size() && i < 31; ++i) {
      char c = char(std::toupper(static_cast<unsigned char>(text[i])));
      if (c >= '0' && c <= '9')
        value = (value << 4) + uint32_t(c - '0');
      else if (c >= 'A' && c <= 'F')
        value = (value << 4) + uint32_t(c - 'A' + 10);
      else
        value = 0xFFFFFFFFu;
    }
    return int32_t(value);
  }
  double value = GetFloat();
  // Converting not-a-number to an integer is undefined, so an unreadable text gives 0 here.
  if (std::isnan(value)) return 0;
  double rounded = std::round(value);  // halves away from zero
  // Going through 64 bits makes values beyond 32 bits wrap instead of overflowing: 4294967295
  // comes back as -1.
  return int32_t(uint32_t(int64_t(rounded)));
}

// ---- display ----

void CXStaticText::Reformat() {
  // Type 2 is rewritten as a whole number, so a text reading as 3.6 becomes "4" and an unreadable
  // one "0". Types 1 and those not listed keep their text.
  switch (fieldType) {
    case 1:
      Refresh();
      break;
    case 2: {
      char text[16];
      std::snprintf(text, sizeof text, "%d", GetLong());
      if (GetString() != text) SetCString(text);
      break;
    }
    case 3: {
      double value = GetFloat();
      // This limit is tighter than the one in GetFloat; a larger value keeps its text as it
      // stands.
      if (value < -99999999999.99 || value > 99999999999.99) break;
      Str255 text;
      NumberFormatter().FmtFtoP(formatNumber, value == 0 ? 0 : value, text);
      if (GetString() != PToStd(text)) SetTextString(text);
      break;
    }
    case 4:
      SetDate(GetDate());
      break;
    default:
      break;
  }
}

void CXStaticText::SetBounds(const LongRect& newBounds) {
  // A text that is not scrolled keeps its native view where its frame is.
  bounds = newBounds;
  if (scrollPane) CPanorama::SetBounds(newBounds);
}

void CXStaticText::AdjustBounds() {
  int32_t lines = 0;
  if (hasText_) {
    lines = 1;
    for (char c : text_)
      if (c == '\r') ++lines;
  }
  // The bounds are in scale units, not points: the height is the number of lines, and the width is
  // the frame's rounded up, so 10 points at a scale of 4 give 9 / 4 + 1 = 3. The lower limit of 1
  // prevents a division by zero.
  SetBounds(LongRect{0, 0, lines, (frame.right - 1) / std::max<int16_t>(hScale, 1) + 1});
}

void CXStaticText::ResizeFrame(const LongRect& delta) {
  CPanorama::ResizeFrame(delta);
  if (nativeView && !scrollPane) {
    // Its view covers the frame, not the lines of its bounds.
    LongRect r = frame;
    FrameToEnclR(r);
    nativeView->SetFrame(NSRectFromQDRect(r));
  }
  // Comes last because the width is taken from the frame, which has just changed.
  AdjustBounds();
}

void CXStaticText::Scroll(int32_t hSteps, int32_t vSteps, bool redraw, bool updateNow) {
  CPanorama::Scroll(hSteps, vSteps, redraw, updateNow);
  Refresh();
}

void CXStaticText::Enable() {
  if (enabled) return;
  enabled = 1;
  if (ReallyVisible()) Refresh();
}

void CXStaticText::Disable() {
  if (!enabled) return;
  enabled = 0;
  if (ReallyVisible()) Refresh();
}

void CXStaticText::DoClick(const LongPoint& point, CMachineEvent* event) {
  CView::DoClick(point, event);
  // The cast to 16 bits keeps a negative item number from spreading its sign over the message bits
  // above it.
  DoCommand(kItemMessage | int32_t(uint16_t(itemNumber)));
}

void CXStaticText::SetFontSpec(const char* name, int16_t style, float size) {
  std::string cut = name ? name : "";
  // The array holds 64 bytes, one of them the length, which leaves 63 for the name.
  if (cut.size() > 63) cut.resize(63);
  fontName[0] = char(cut.size());
  std::memcpy(fontName + 1, cut.data(), cut.size());
  fontStyle = style;
  fontSize = size;
}

void CXStaticText::SetFontSpec(ConstStringPtr name, int16_t style, float size) {
  SetFontSpec(PToStd(name).c_str(), style, size);
}

void CXStaticText::UserChangeFontStyle(const char* name, int16_t style, int16_t size) {
  SetFontSpec(name, style, float(size));
  Refresh();
  DoCommand(kItemMessage | int32_t(uint16_t(itemNumber)));
}

void CXStaticText::Activate() {
  CPanorama::Activate();
  Refresh();
}

void CXStaticText::Deactivate() {
  CPanorama::Deactivate();
  Refresh();
}

void CXStaticText::Draw(const LongRect& area) {
  if (eraseBackground && !transparent && !whiteBackground) EraseViewBackground(area);
  UseHQRendering(true);
  if (whiteBackground) {
    static const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
    SetBackColor(&kWhite);
    EraseRect(&area);
  }
  LongRect r = frame;
  if (scrollPane) {
    // In a scroll pane the rectangle spans the whole text, not just the frame: 5 lines at a
    // vertical scale of 13 make 65 points. The offset below then moves it up by the lines
    // scrolled.
    r.bottom = r.top + vScale * (bounds.bottom - bounds.top);
    LongInsetRect(r, 4, 1);
  }
  LongOffsetRect(r, 0, -vScale * position.v);
  // Widened only vertically: each pane is clipped to its frame here, so text begun two
  // points to the left would lose the edge of its first letter.
  LongInsetRect(r, 0, -1);
  r.left += indent;
  LongInsetRect(r, 0, -1);
  // Together with the two insets this leaves the top 1 point higher and the bottom 3 points lower
  // than before them.
  LongOffsetRect(r, 0, 1);
  CanvasCreateFont(reinterpret_cast<ConstStringPtr>(fontName), fontSize, fontStyle);
  if (colourIndex > 0 && colourIndex < 10) SetForeColor(&userColours[colourIndex], 1.0f);
  // Set after the user colour so that grey wins when the item is inactive or disabled. Index 0
  // sets no colour at all.
  if (!IsActive() || !IsEnabled()) SetForeColor(&kGrey, 1.0f);
  if (hasText_ && !text_.empty()) {
    if (singleLine)
      WriteText(text_.data(), int16_t(std::min<size_t>(text_.size(), 32767)), &r, alignment);
    else
      TextBox(text_.data(), int32_t(text_.size()), &r, alignment);
  }
  BlackPen();
  UseHQRendering(false);
}
