// Report lines: one tab-separated line laid out through the current ruler, as positioned and
// styled fields on the canvas (with shading and rules), as tab-separated text in the text
// modes, or as an HTML table row (reporthtml.cpp). Also the device's printf, rows whose long
// fields wrap within their columns, centred and company headings, rules and the cell road's
// formatting in the ruler's number formats.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/document/globals.h"
#include "foundation/core/error.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/textfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "lists/reports/device/report.h"
#include "model/ledgers/currency.h"

namespace {

// Lays out tab-separated report lines through the current ruler and sends them to the canvas, a
// text file or HTML. FormatLine and PutCells build a line, and PutLine opens or breaks the page
// and picks the route by effectiveMode. On the canvas it splits the line with FieldCursor, places
// each field with GetFieldBounds and draws it with PutField. Rulers that wrap take a detour:
// PutWrappedLines cuts the row into several lines with CopyField and feeds them back to PutLine
// while wrapping is set. The methods share the ruler, vPos and a lasting error code that stops
// further output.
constexpr int16_t kTextModeLineHeight = 16;
// Stripes of a striped report.
constexpr RGBColor rgbPYJAMA{0xFFFF, 0xEEEE, 0xA000};
constexpr RGBColor kLineBlack{0, 0, 0};
constexpr RGBColor kLineWhite{0xFFFF, 0xFFFF, 0xFFFF};
// Keeps formatted lines far below the int16_t length that PutLine takes.
constexpr size_t kMaxPrintedLine = 2047;

bool WritesText(int16_t mode) {
  return mode == kRepTextFile || mode == kRepClipboard;
}
// In these modes the line height is nominal and PutLine and DrawRule skip the check for lines left
// on the page.
bool WritesNoCanvas(int16_t mode) {
  return WritesText(mode) || mode == kRepHTMLFile;
}

// A field runs to the next tab or line feed (or the end); the line has ended after a line
// feed or when the text ran out.
struct FieldCursor {
  const char* text;
  int32_t length;
  int32_t at = 0;
  // Also set when the text runs out, so endedWithLineFeed is what tells a finished line from a
  // partial one.
  bool ended = false;
  bool endedWithLineFeed = false;

  // The next field's bytes; empty once the line has ended.
  std::string_view Next() {
    // For a, tab, b, line feed the calls give "a", then "b" with both flags set, then empty views
    // whose data() is null. Bytes after the line feed are never read.
    if (ended) return {};
    const int32_t start = at;
    while (at < length && text[at] != '\t' && text[at] != '\n') ++at;
    std::string_view field(text + start, size_t(at - start));
    if (at >= length) {
      ended = true;
    } else {
      if (text[at] == '\n') ended = endedWithLineFeed = true;
      ++at;
    }
    return field;
  }
};

// The decimal template of a number format: the text of -8.0034 in it from its decimal
// separator on, kept for the last format asked.
ConstStringPtr DecimalHintFor(tFmtIndex format) {
  // The result points into this static buffer, so it holds only until a call with another format
  // overwrites it.
  static Str255 hint;
  static tFmtIndex cached = -32768;
  if (format != cached) {
    Str255 text;
    NumberFormatter().FmtFtoP(format, -8.0034, text);
    FindDecimal(text, hint);
    cached = format;
  }
  return hint;
}

// Continuation bytes of the UTF-8 sequence a lead byte starts; -1 for a byte that starts none.
int Utf8Continuations(unsigned char c) {
  if (c < 0x80) return 0;
  if ((c & 0xE0) == 0xC0) return 1;
  // For example, 0xE2 masked with 0xF0 is 0xE0, so two continuation bytes follow.
  if ((c & 0xF0) == 0xE0) return 2;
  if ((c & 0xF8) == 0xF0) return 3;
  return -1;
}

// Cuts a text to at most max bytes without splitting a UTF-8 character.
void CutOnCharacter(std::string& text, size_t max) {
  if (text.size() <= max) return;
  // text[cut] is the first byte to go. If it is a continuation byte, the cut would fall inside a
  // character and moves back to its lead byte: 61 E2 82 AC cut to 3 bytes keeps only 61.
  size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
}

}  // namespace

// While this is set, PutLine and DrawRule do not break the page even when no lines are left, so
// printing at the end of a page does not start another one.
bool gPrintingPageEnd = false;

// ---- fields

void CReport::GetFieldBounds(int16_t column, LongRect* rect) {
  // Margins are divided by the scaling in percent, so a margin of 36 at 50 percent takes 72 units.
  // Tab positions and vPos are added unscaled.
  const int16_t s = PageScaling();
  const int32_t left = paperRect.left + margins.left * 100 / s;
  const int32_t top = paperRect.top + margins.top * 100 / s + (hasHeader ? headerHeight : 0);
  int32_t height = kTextModeLineHeight;
  if (!WritesNoCanvas(effectiveMode) && current) height = LineHeight();
  rect->top = top + vPos;
  rect->bottom = rect->top + height;
  if (current && current->HasTab(column)) {
    const CRepTab& tab = current->Tab(size_t(column));
    rect->left = left + tab.position;
    // A tab's width may be negative; only its size counts here.
    rect->right = rect->left + std::abs(tab.width);
  } else {
    // Without a ruler or such a tab, the caller still gets a usable rectangle as wide as the page.
    ConsoleOutput("[ERROR] report column out of range");
    rect->left = pageRect.left;
    rect->right = pageRect.right;
  }
}

// Works from back to front: fill, rules, then text, so that the fill cannot cover the others. The
// black pen and white background are put back at the end for the next field.
void CReport::PutField(const LongRect* given, int16_t column, const char* text, int16_t length) {
  if (!current || !current->HasTab(column)) return;
  const CRepTab& tab = current->Tab(size_t(column));
  char just = tab.just;
  // Headings set decimal columns flush right instead of on a decimal separator. Otherwise the hint
  // set here steers WriteText and is cleared after the text is drawn, so it cannot affect the next
  // field.
  if (just == 'D') {
    if (current->Attr() & kRepHeadingAttribute)
      just = 'R';
    else if (tab.HasFormat())
      gDecimalPointHint = DecimalHintFor(tab.format);
  }
  CanvasCreateFont(int(tab.font), float(tab.size), tab.style);
  const bool suppressed = length <= 0 && (tab.attributes & kRepNoRulesWhenEmpty);

  const int16_t n = stripePeriod;
  bool shaded = false;
  if (n == -5)
    shaded = rulerChangeCount % 2 != 0;
  else
    shaded = (current->Attr() & kRepShade) || (n > 0 && lineCount % n == 0) ||
             (n < 0 && (lineCount / -n) % 2 == 0);
  // An empty field that suppresses its rules also loses its tab shading, but only when the report
  // has no stripes.
  const bool tabFill = (tab.attributes & kRepShade) && !(suppressed && n == 0);
  if (tabFill || shaded) {
    // In a striped report the stripe colour replaces the tab's own background, even for a tab that
    // asks for shading itself.
    const RGBColor fill = n != 0 ? rgbPYJAMA : tab.backColour;
    SetForeColor(&fill, 1);
    FillSolidRect(given);
    SetForeColor(&kLineBlack, 1);
  }

  LongRect r = *given;
  if (!suppressed && (tab.attributes & (kRepBox | kRepRulesAboveAndBelow | kRepDoubleRuleAbove |
                                        kRepDoubleRuleBelow))) {
    SetForeColor(&tab.ruleColour, 1);
    PenWidth(0.5f);
    auto across = [&](int32_t v) {
      MoveTo(r.left, v);
      LineTo(r.right, v);
    };
    if (tab.attributes & kRepBox) FrameRect(&r);
    // A double rule draws here and again in the next test. With the top at 100 the lines fall at
    // 100 and 102; below, with the bottom at 116, they fall at 115 and 113.
    if (tab.attributes & kRepDoubleRuleAbove) {
      across(r.top);
      r.top += 2;
    }
    if (tab.attributes & (kRepDoubleRuleAbove | kRepRuleAbove)) {
      across(r.top);
      r.top += 1;
    }
    if (tab.attributes & kRepDoubleRuleBelow) {
      across(r.bottom - 1);
      r.bottom -= 2;
    }
    if (tab.attributes & (kRepDoubleRuleBelow | kRepRuleBelow)) {
      across(r.bottom - 1);
      r.bottom -= 1;
    }
    SetForeColor(&kLineBlack, 1);
  }

  // The text goes in the field as given; the rules' steps above do not carry over.
  LongRect textRect = *given;
  if ((tab.attributes & kRepBox) && !suppressed) {
    textRect.left += 2;
    textRect.right -= 2;
  }
  const bool rightSide = just == 'R' || just == 'D' || just == char(255);
  if (rightSide) textRect.right -= 1;
  textRect.top += current->TextTop();
  textRect.bottom += current->TextBottom();
  // Taken before the insets, so the recorded rectangle spans the column rather than the narrower
  // area of the text.
  LongRect columnRect = textRect;
  textRect.left += tab.leftInset;
  textRect.right -= tab.rightInset;
  SetForeColor(&tab.textColour, 1);
  if (length > 0) WriteText(text, length, &textRect, just);
  if (just == 'D' && gDecimalPointHint) gDecimalPointHint = nullptr;

  // Only the first 40 columns have their rectangles recorded; later ones are drawn all the same.
  if (column >= 0 && column < 40) {
    if (just == 'L' || just == 0)
      LongOffsetRect(columnRect, -4, 0);
    else if (rightSide)
      columnRect.left += 4;
    // Later lines of a wrapped row keep the top of the first, so the rectangle grows to cover the
    // whole wrapped field.
    if (wrapping && wrappedLineNumber > 0 && (tab.attributes & kRepWrap))
      columnRect.top = columnRects[size_t(column)].top;
    columnRects[size_t(column)] = columnRect;
  }
  SetBackColor(&kLineWhite);
  SetForeColor(&kLineBlack, 1);
}

// ---- lines

int16_t CReport::PutLine(const char* text, int16_t length, std::vector<CCellObject*>* cells) {
  if (pageNumber < 0) QS_FAIL("RepNotOpen");
  // A cancel is stored like any other error, so this line and later ones print nothing and callers
  // can simply run to their end.
  if (!gNoGUI && error == 0 && CWaitCursor::UserCancel()) error = kUserCancelledStatus;
  if (error != 0) return vPos;
  if (!pageOpen) {
    OpenPage();
    if (error != 0) return vPos;
  }
  if (text == nullptr) length = 0;
  length = std::max<int16_t>(length, 0);
  if (!current) UseStdRuler();
  // This must come before vPos is saved, so that the returned position belongs to the page the
  // line really lands on.
  if (!gPrintingPageEnd && !WritesNoCanvas(effectiveMode) && LinesLeft() <= 0) BreakPage();
  const int16_t placed = vPos;
  runningHdrPrinted = 0;
  // PutWrappedLines calls back into PutLine; the wrapping flag keeps those calls from wrapping
  // again without end.
  if (!wrapping && current->Wraps() && !WritesNoCanvas(effectiveMode) &&
      effectiveMode != kRepRequest13)
    return PutWrappedLines(text, length);
  if (WritesText(effectiveMode)) {
    PutTextLine(text, length);
    return placed;
  }
  if (effectiveMode == kRepHTMLFile) {
    PutHTMLRow(text, length, cells);
    return placed;
  }

  FieldCursor fields{text, length};
  LongRect r{};
  for (size_t i = 0; i < current->Count(); ++i) {
    // Read before Next(), because Next() sets ended while returning the last real field. Reading
    // it afterwards would blank that field.
    const bool alreadyEnded = fields.ended;
    const std::string_view field = fields.Next();
    GetFieldBounds(int16_t(i), &r);
    if (r.bottom > pageRect.bottom) ConsoleOutput("[ERROR] output is outside page rect");
    // The field is already consumed, so a hidden column swallows its text and later fields stay in
    // their columns.
    if (r.right - r.left < 6) continue;
    PutField(&r, int16_t(i), alreadyEnded ? "" : field.data(),
             alreadyEnded ? 0 : int16_t(field.size()));
  }
  // r still holds the last column's bounds, so the frame runs from the printable left edge to the
  // right side of the last tab, one unit outside on each side.
  if ((current->Attr() & kRepBox) && current->Count() > 0) {
    LongRect area;
    GetPrintable(&area);
    LongRect frame{r.top - 1, area.left - 1, r.bottom + 1, r.right + 1};
    PenWidth(0.5f);
    FrameRect(&frame);
    PenWidth(1);
  }
  // A line feed may come in a field past the ruler's last tab.
  while (!fields.ended) fields.Next();
  // Only a line feed moves on to the next line. Without one vPos stays, and the next call draws
  // over the same line.
  if (fields.endedWithLineFeed) EndLine();
  return placed;
}

// The ruler decides only how many fields are written, since text files have no positions. rawText
// skips even that, and plainText keeps control bytes as they are.
void CReport::PutTextLine(const char* text, int16_t length) {
  if (!textFile) return;
  std::string line(text ? text : "", size_t(length));
  if (!plainText) line = NewlinesToVTs(line);
  const int8_t lineEnd = textFile->writeLfForCr ? int8_t(10) : kLineEndCR;
  auto write = [&](std::string_view bytes, bool withLineEnd) {
    OSErr result = textFile->WriteLine(bytes.data(), int32_t(bytes.size()),
                                       withLineEnd ? lineEnd : kNoLineEnd);
    if (result != noErr) {
      CError::CheckOSError(result);
      error = result;
    }
  };
  // Outside plain text a closing line feed is dropped and the file's own line end written in its
  // place. A line without one gets no line end, so the next write continues it.
  auto finish = [&](std::string_view out) {
    if (!plainText && !out.empty() && out.back() == '\n')
      write(out.substr(0, out.size() - 1), true);
    else
      write(out, false);
  };
  if (rawText) {
    finish(line);
    return;
  }
  // The text up to the end of the last shown field among the ruler's tabs; hidden columns
  // before it keep their place, fields after it and past the last tab are left out.
  size_t end = 0;
  int16_t column = 0;
  LongRect r;
  // A field ends at a tab, a line end or the last byte. With column widths 50, 0 and 50, the
  // fields a, b, c, d give ends 2, 4, 6 and 8; the hidden second column does not move the end but
  // the third sets it to 6, so b stays and d is dropped.
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const bool last = i + 1 == line.size();
    if (c != '\t' && c != '\n' && c != '\r' && !last) continue;
    const size_t fieldEnd = i + 1;  // with the byte that ends it
    if (current->HasTab(column)) {
      GetFieldBounds(column, &r);
      if (r.right - r.left >= 6) end = fieldEnd;
    }
    ++column;
  }
  std::string out = line.substr(0, end);
  // The cut may have removed the line end together with the surplus fields, so it is put back.
  const char lastByte = line.empty() ? 0 : line.back();
  if ((lastByte == '\n' || lastByte == '\r') && (out.empty() || out.back() != lastByte))
    out += lastByte;
  finish(out);
}

// Tabs separate the cells, so a tab inside a cell's text would push the following cells one column
// on.
void CReport::PutCells(const RepLine& line) {
  std::string text;
  for (size_t i = 0; i < line.cells.size(); ++i) {
    if (i) text += '\t';
    const RepCell& cell = line.cells[i];
    if (cell.kind == RepCell::kText) {
      text += cell.text;
      continue;
    }
    // Format 1 serves columns without a format of their own, and every column if no ruler is set
    // yet.
    tFmtIndex format = 1;
    if (current && current->HasTab(int32_t(i)) && current->Tab(i).HasFormat())
      format = current->Tab(i).format;
    text += cell.label;
    // For a currency amount, text holds the currency code; if it is empty, the amount prints as a
    // plain number.
    if (cell.kind == RepCell::kCurrencyAmount && !cell.text.empty()) {
      Str255 code;
      StdToP(cell.text, code);
      text += FormatCurrency(cell.amount, code, format);
    } else {
      Str255 number;
      NumberFormatter().FmtFtoP(format, cell.amount, number);
      text += PToStd(number);
    }
  }
  text += '\n';
  // PutLine takes its length as int16_t, so the text is held to 32767 bytes.
  CutOnCharacter(text, size_t(INT16_MAX));
  PutLine(text.c_str(), int16_t(text.size()));
}

// ---- wrapped rows

int16_t CReport::PutWrappedLines(const char* text, int16_t length) {
  wrapping = 1;
  // Each entry is one output line as a Pascal string: byte 0 is the length, so a line holds at
  // most 255 bytes.
  std::vector<std::array<unsigned char, 256>> lines(1);
  lines[0][0] = 0;
  int32_t at = 0;
  auto tabsIn = [](const std::array<unsigned char, 256>& line) {
    return int(std::count(line.begin() + 1, line.begin() + 1 + line[0], '\t'));
  };
  // The tabs in a line count the columns it has closed. If only the second column runs on, its
  // later lines get one leading tab and so start under that column.
  auto padTo = [&](std::array<unsigned char, 256>& line, size_t column) {
    while (size_t(tabsIn(line)) < column && line[0] < 255) line[++line[0]] = '\t';
  };
  bool rowEnded = false;
  for (size_t i = 0; i < current->Count() && !rowEnded; ++i) {
    const CRepTab& tab = current->Tab(i);
    const int16_t tabNumber = int16_t(i + 1);
    // Columns that do not wrap go on the first line only, with a width large enough that it should
    // not stop them.
    if (!(tab.attributes & kRepWrap)) {
      padTo(lines[0], i);
      at += CopyField(text + at, lines[0].data(), tabNumber, 9999, int16_t(length - at));
    } else {
      // Each pass puts the next piece of the field one line lower, adding lines as needed, until
      // the field's tab, its line feed or the end of the text is reached.
      for (size_t k = 0;; ++k) {
        if (k == lines.size()) {
          lines.emplace_back();
          lines.back()[0] = 0;
        }
        padTo(lines[k], i);
        const int16_t room = int16_t(std::abs(tab.width) - tab.leftInset - tab.rightInset);
        const int16_t taken =
            CopyField(text + at, lines[k].data(), tabNumber, room, int16_t(length - at));
        at += taken;
        const bool fieldEnded = at >= length || text[at - 1] == '\t' || text[at - 1] == '\n';
        if (taken == 0 || fieldEnded) break;
      }
    }
    if (at > 0 && at <= length && text[at - 1] == '\n') rowEnded = true;
    if (at >= length) break;
  }
  wrappedLineNumber = 0;
  // Breaks the page first if the row would not fit, which keeps its lines together; a row longer
  // than a page still breaks inside PutLine.
  if (int32_t(lines.size()) > LinesLeft()) PageBreakNow();
  int16_t top = INT16_MAX;
  for (auto& line : lines) {
    std::string out(reinterpret_cast<const char*>(line.data() + 1), line[0]);
    // Every piece has to end its line, so a trailing tab turns into the line feed that makes
    // PutLine move down.
    if (!out.empty() && out.back() == '\t') out.back() = '\n';
    if (out.empty() || out.back() != '\n') out += '\n';
    const int16_t before = vPos;
    top = std::min(top, PutLine(out.c_str(), int16_t(out.size())));
    if (vPos == before && !WritesText(effectiveMode)) EndLine();
    // PutField reads this number to know whether it is drawing the first line of the row.
    ++wrappedLineNumber;
    if (error != 0) break;
  }
  wrapping = 0;
  return top == INT16_MAX ? vPos : top;
}

// Appends one field, or as much of it as fits the width, to a Pascal string, closes it with a tab
// and returns the bytes taken from text. The caller continues from there, so the count includes
// the byte that ended the field.
int16_t CReport::CopyField(const char* text, StringPtr line, int16_t tabNumber, int16_t width,
                           int16_t left) {
  const CRepTab* tab =
      current && current->HasTab(tabNumber - 1) ? &current->Tab(size_t(tabNumber - 1)) : nullptr;
  // The font must be set before any measuring, since XTextWidth is given no font of its own.
  if (tab) CanvasCreateFont(int(tab->font), float(tab->size), tab->style);
  const int32_t m = int32_t(std::ceil(XTextWidth("M", 0, 1)));
  const int32_t room = width - m;
  auto appendByte = [&](unsigned char c) {
    if (line[0] < 255) line[++line[0]] = c;
  };
  int32_t used = 0;
  // Besides empty fields, this skips the text of a column narrower than two Ms: with an M of 10
  // and a width of 15 the room is 5, less than one M.
  if (left <= 0 || text[0] == '\t' || m > room) {
    appendByte('\t');
    while (used < left && text[used] != '\t' && text[used] != '\n') ++used;
    if (used < left) ++used;
  } else {
    const uint8_t startLength = line[0];
    int32_t breakAt = -1;  // line length just after the last blank or hyphen
    int32_t breakUsed = 0;
    bool widthStopped = false;
    while (used < left) {
      const unsigned char c = static_cast<unsigned char>(text[used]);
      if (line[0] >= 255) {
        line[255] = '\n';
        break;
      }
      // These bytes close the piece early. In a wrapping column, PutWrappedLines then carries the
      // rest of the field on to a new line after a CR or VT, while a line feed ends the row.
      if (c == '\n' || c == '\v' || c == '\r') {
        appendByte('\t');
        ++used;
        break;
      }
      if (c == '\t') {
        appendByte('\t');
        ++used;
        break;
      }
      int extra = Utf8Continuations(c);
      if (extra < 0) {
        ConsoleOutput("[ERROR] bad utf-8 sequence");
        extra = 0;
      }
      // A sequence cut short by the end of the text must not be read past it.
      extra = std::min<int>(extra, left - used - 1);
      const int32_t soFar = line[0] - startLength;
      const float wide =
          XTextWidth(reinterpret_cast<const char*>(line + 1 + startLength), 0, int16_t(soFar)) +
          XTextWidth(text + used, 0, int16_t(1 + extra));
      // At least one character goes on each line, so a field narrower than its first
      // character still moves on.
      if (wide > room && soFar > 0) {
        widthStopped = true;
        break;
      }
      if (line[0] + 1 + extra > 255) {
        used += 1 + extra;  // a character that does not fit is dropped whole
        continue;
      }
      for (int k = 0; k <= extra; ++k) line[++line[0]] = static_cast<unsigned char>(text[used + k]);
      used += 1 + extra;
      if (c == ' ' || c == '-') {
        breakAt = line[0];
        breakUsed = used;
      }
    }
    if (widthStopped) {
      // Falls back to the last blank or hyphen. If "net payment" stops inside the second word, the
      // line returns to "net ", used becomes 4 and the next piece starts with "payment". Without
      // such a point the word is split between characters.
      if (breakAt > startLength) {
        line[0] = uint8_t(breakAt);
        used = breakUsed;
      }
      // A blank at the break gives way to the closing tab; a hyphen stays, with the tab after it.
      if (line[0] > startLength && line[line[0]] == ' ')
        line[line[0]] = '\t';
      else
        appendByte('\t');
    }
  }
  // The ruler's last column closes the line rather than opening another field.
  if (line[0] > 0 && line[line[0]] == '\t' && current && tabNumber == int16_t(current->Count()))
    line[line[0]] = '\n';
  return int16_t(used);
}

// ---- printf

int16_t CReport::RPrintF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int16_t placed = vrprintf(format, args);
  va_end(args);
  return placed;
}

// This is a small format language of its own, not printf's, and the arguments must match it
// exactly. Letters it does not know print nothing and consume no argument.
std::string CReport::FormatLine(const char* format, va_list args) {
  std::string out;
  // Counts tabs in the format string only; a tab arriving through %s does not change which
  // column's number format applies.
  int16_t column = 1;
  // Once set by %#$ or %#&, the currency also applies to later amounts in the same call.
  ConstStringPtr currency = nullptr;
  auto columnFormat = [&]() -> tFmtIndex {
    if (current && current->HasTab(column - 1) && current->Tab(size_t(column - 1)).HasFormat())
      return current->Tab(size_t(column - 1)).format;
    return 1;
  };
  auto money = [&](double x, bool skipTiny) {
    // The caller has already fetched the argument, so a blank amount does not shift those after
    // it.
    if (skipTiny && std::fabs(x) < 0.00001) return;
    Str255 text;
    if (currency)
      FormatCurrency(x, currency, columnFormat(), text);
    else
      NumberFormatter().FmtFtoP(columnFormat(), x, text);
    out += PToStd(text);
  };
  for (const char* p = format; p && *p; ++p) {
    if (*p != '%') {
      out += *p;
      if (*p == '\t') ++column;
      continue;
    }
    const char c = *++p;
    if (c == 0) break;
    switch (c) {
      case '%':
        out += '%';
        break;
      case 'c':
        out += char(va_arg(args, int));
        break;
      case 'd':
        out += std::to_string(va_arg(args, int));
        break;
      // Takes the letter after the l along unchecked, so %ld reads one int32_t.
      case 'l':
        if (p[1] == 0) break;
        ++p;
        out += std::to_string(va_arg(args, int32_t));
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        if (s) out += s;
        break;
      }
      case '$':
        money(va_arg(args, double), false);
        break;
      case '&':
        money(va_arg(args, double), true);
        break;
      case '#': {
        const char kind = *++p;
        if (kind == 0) {
          // Steps back so that the loop's own increment lands on the terminator and not beyond it.
          --p;
          break;
        }
        if (kind == 's') {
          ConstStringPtr s = va_arg(args, ConstStringPtr);
          if (s) out += PToStd(s);
        } else if (kind == '$' || kind == '&') {
          // The amount comes first in the arguments, then its currency code as a Pascal string.
          const double x = va_arg(args, double);
          currency = va_arg(args, ConstStringPtr);
          money(x, kind == '&');
        } else {
          money(va_arg(args, double), false);
        }
        break;
      }
      case '0':
      case '1': {
        // A C format for one double, as far as its "f"; only flags, widths and precision
        // may come between, so no other conversion reaches snprintf.
        const char* f = p;
        while (*f && *f != 'f' && (std::isdigit(static_cast<unsigned char>(*f)) || *f == '.')) ++f;
        // A rejected format prints nothing and reads no argument.
        if (*f != 'f' || f - p > 12) {
          p = *f ? f : f - 1;
          break;
        }
        // The accepted part goes to snprintf unchanged, so %10.2f with 3.14159 gives 3.14 padded
        // to ten places.
        const std::string spec = "%" + std::string(p, size_t(f - p + 1));
        char number[128];
        std::snprintf(number, sizeof number, spec.c_str(), va_arg(args, double));
        out += number;
        p = f;
        break;
      }
      default:
        break;
    }
  }
  // A line cut at the limit keeps its line end.
  if (out.size() > kMaxPrintedLine) {
    const bool ended = out.back() == '\n';
    // Leaves room for the line feed: 2046 bytes plus one make 2047 again.
    CutOnCharacter(out, kMaxPrintedLine - (ended ? 1 : 0));
    if (ended) out += '\n';
  }
  return out;
}

int16_t CReport::vrprintf(const char* format, va_list args) {
  const std::string line = FormatLine(format, args);
  return PutLine(line.c_str(), int16_t(line.size()));
}

// ---- headings and rules

void CReport::CentredHeader(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatLine(format, args);
  va_end(args);
  // The finished text goes to the string overload, so a percent sign that came from an argument is
  // not formatted again.
  CentredHeader(text);
}

void CReport::DrawCentred(const std::string& text) {
  if (pageNumber < 0 || error != 0) return;
  CRepRuler* kept = current;
  // Borrows the standard ruler with its first field centred; the caller's ruler is put back at the
  // end.
  CRepRuler* standard = UseStdRuler();
  standard->SetFieldJust(0, 'C');
  PutLine(text.c_str(), int16_t(std::min<size_t>(text.size(), kMaxPrintedLine)));
  // Ends the line if the text had no line feed of its own, and otherwise adds a blank line below
  // it.
  PutLine("\n", 1);
  ForgetOwned(standard);
  current = kept;
}

void CReport::DrawCompanyHeader() {
  Str255 name;
  gGlobals.Text(7, gtext::kName, name);
  DrawCentred(PToStd(name) + "\n");
}

void CReport::DrawRule(float thickness, uint32_t colour) {
  // Unlike PutLine, a report that is not open is passed over silently here.
  if (pageNumber < 0 || error != 0) return;
  if (!pageOpen) {
    OpenPage();
    if (error != 0) return;
  }
  if (!gPrintingPageEnd && !WritesNoCanvas(effectiveMode) && LinesLeft() <= 0) BreakPage();
  if (WritesText(effectiveMode)) return;
  if (effectiveMode == kRepHTMLFile) {
    // The rows before and after the rule end up in separate tables, and any thickness above 1
    // becomes size 2.
    RestartHTMLTable();
    const char* rule = thickness <= 1.0f ? "<HR SIZE=1 NOSHADE>" : "<HR SIZE=2 NOSHADE>";
    if (textFile) textFile->WriteLine(rule, -1, 10);
    RestartHTMLTable();
    return;
  }
  if (!current) UseStdRuler();
  // Multiplying by 0x101 spreads a byte over 16 bits, so 0x80 becomes 0x8080 and 0xFF becomes
  // 0xFFFF.
  const RGBColor c{uint16_t(((colour >> 16) & 0xFF) * 0x101),
                   uint16_t(((colour >> 8) & 0xFF) * 0x101), uint16_t((colour & 0xFF) * 0x101)};
  LongRect first;
  GetFieldBounds(0, &first);
  SetForeColor(&c, 1);
  PenWidth(thickness);
  // The rule runs through the middle of the current line, at 108 for a line from 100 to 116. vPos
  // does not move, so the caller has to end the line itself.
  const int32_t v = first.top + (first.bottom - first.top) / 2;
  MoveTo(first.left, v);
  LineTo(first.left + std::abs(current->Width()), v);
  PenWidth(1);
  SetForeColor(&kLineBlack, 1);
}
