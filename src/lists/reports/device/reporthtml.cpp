// HTML output of the report device: the fixed head (with or without its style sheet) and
// tail of an HTML report, a table row per line with legacy or styled cells, the table restart
// a ruler change or rule needs, and the encodings of field text.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/document/globals.h"
#include "foundation/files/textfile.h"
#include "foundation/text/pstring.h"
#include "lists/reports/device/report.h"

namespace {

// Turns the device's report lines into HTML and writes them to its text file. PutHTMLHead opens
// the page and leaves a table open, PutHTMLRow adds a row to that table for each line,
// RestartHTMLTable swaps it for a fresh one, and PutHTMLTail closes what the head opened, so the
// calls must come in that order. These methods write through WriteHTML, which goes quiet once the
// shared error field is set. The styledHTML flag picks between FONT markup and cells that use the
// head's style sheet, so it must not change between head and tail.
constexpr int8_t kHTMLLineEnd = 10;

// Maps points to the FONT tag's size scale, using 2 to 7 of it; 12 points fails the first test,
// meets the second and gives 3.
int HTMLFontSize(int16_t points) {
  if (points <= 10) return 2;
  if (points <= 14) return 3;
  if (points <= 17) return 4;
  if (points <= 23) return 5;
  if (points <= 35) return 6;
  return 7;
}

std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...) {
  // Anything past 1023 bytes is cut by vsnprintf, so this suits short markup; PutHTMLRow writes
  // field text without it.
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Channels are 16 bits wide but HTML gets only their high byte, so a value below 256 would print
// as 00 and counts as black.
bool IsBlack(const RGBColor& c) {
  return c.red < 256 && c.green < 256 && c.blue < 256;
}
bool IsWhite(const RGBColor& c) {
  return c.red >= 0xFF00 && c.green >= 0xFF00 && c.blue >= 0xFF00;
}

}  // namespace

std::string HexColour(const RGBColor& colour) {
  // Eight bytes hold the hash sign, six digits and the terminator. Shifting out the low bytes
  // turns 0xFFFF, 0xEEEE, 0xA000 into #ffeea0.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red >> 8, colour.green >> 8,
                colour.blue >> 8);
  return text;
}

// A line feed survives only as the very last byte, where it marks the end of the line; any earlier
// one would split the record in a text file, so it becomes a space.
std::string NewlinesToVTs(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r')
      out[i] = '\v';
    else if (out[i] == '\n' && i + 1 < out.size())
      out[i] = ' ';
  }
  return out;
}

// Returns the encoded length without the terminating zero. The buffer at out needs kHTMLFieldLimit
// + 12 bytes: up to 4 bytes of overshoot, 7 for the bold tags and 1 for the zero.
int16_t HTMLEncodeField(const char* text, int16_t length, char* out, int16_t style) {
  std::string encoded;
  if (style & 1) encoded += "<B>";
  if (length <= 0) {
    // An empty field still gets a space that browsers do not collapse, so its cell has content.
    encoded += "&nbsp;";
  } else {
    const size_t start = encoded.size();
    for (int16_t i = 0; i < length; ++i) {
      // The limit counts encoded bytes, leaves out the bold tag and is tested before each input
      // byte, so a last &amp; can run 4 bytes past it.
      if (encoded.size() - start >= kHTMLFieldLimit) {
        // Never end on part of a character.
        size_t cut = encoded.size();
        // Steps back over continuation bytes until lead is just past the lead byte. If E2 82 of a
        // three-byte character has been stored, 2 bytes are there and 3 are needed, so both are
        // removed.
        size_t lead = cut;
        while (lead > start && (static_cast<unsigned char>(encoded[lead - 1]) & 0xC0) == 0x80)
          --lead;
        if (lead > start) {
          const unsigned char c = static_cast<unsigned char>(encoded[lead - 1]);
          const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
          if (cut - (lead - 1) < need) encoded.resize(lead - 1);
        }
        break;
      }
      // Bytes from 0x80 up take the default branch unchanged, which fits the UTF-8 charset
      // declared in the head.
      switch (text[i]) {
        case '\r':
          encoded += "<br>";
          break;
        case '&':
          encoded += "&amp;";
          break;
        case '<':
          encoded += "&lt;";
          break;
        case '>':
          encoded += "&gt;";
          break;
        default:
          encoded += text[i];
      }
    }
  }
  if (style & 1) encoded += "</B>";
  std::memcpy(out, encoded.data(), encoded.size());
  out[encoded.size()] = 0;
  return int16_t(encoded.size());
}

void CReport::WriteHTML(const std::string& text, bool line) {
  // The first failure stays in error and turns later writes into no-ops, so callers can emit a
  // whole row without checking each call.
  if (!textFile || error != 0) return;
  OSErr result =
      textFile->WriteLine(text.data(), int32_t(text.size()), line ? kHTMLLineEnd : kNoLineEnd);
  if (result != noErr) error = result;
}

// Needs a current ruler, which PutLine makes sure of. Passing cells, even an empty vector, gives
// the row an explicit height: the line height or the tallest cell object, whichever is greater.
void CReport::PutHTMLRow(const char* text, int16_t length, std::vector<CCellObject*>* cells) {
  if (cells) {
    int32_t height = current->LineHeight();
    for (const CCellObject* cell : *cells)
      if (cell) height = std::max<int32_t>(height, cell->height);
    WriteHTML(Printed("<TR height=%d>", int(height)), true);
  } else {
    WriteHTML("<TR>", true);
  }
  if (current->Count() == 0) {
    WriteHTML("</TR>", true);
    return;
  }
  const char* vAlign = "TOP";
  int32_t at = 0;
  // A line feed ends the row at once, while text that merely runs out leaves empty cells for the
  // remaining tabs. On a four-tab ruler, a line of two fields gives two cells with a line feed and
  // four without.
  bool endedWithLineFeed = false;
  for (size_t i = 0; i < current->Count() && !endedWithLineFeed; ++i) {
    const CRepTab& tab = current->Tab(i);
    const int32_t start = at;
    while (at < length && text[at] != '\t' && text[at] != '\n') ++at;
    const int16_t fieldLength = int16_t(at - start);
    const char* field = text + start;
    if (at < length) {
      if (text[at] == '\n') endedWithLineFeed = true;
      ++at;
    }
    LongRect r;
    GetFieldBounds(int16_t(i), &r);
    const int32_t width = r.right - r.left;
    // The field has already been consumed here, so skipping a narrow column does not shift later
    // fields. A column made at 6 or wider and narrowed since still gets its cell.
    if (width < 6 && tab.widthAsMade < 6) continue;
    // Suppression removes only the rules of a cell; its shading and text are still written.
    const bool suppressed = (fieldLength == 0 && (tab.attributes & kRepNoRulesWhenEmpty)) ||
                            ((current->Attr() & kRepNumericOnly) && !tab.HasFormat());
    const bool left = tab.just == 'L';
    // Anything but L and C ends up on the right, including decimal columns.
    const char* align = tab.just == 'C' ? "CENTER" : "RIGHT";
    char encoded[kHTMLFieldBufferSize];
    if (!styledHTML) {
      const std::string colour = Printed("#%02x%02x%02x", tab.textColour.red >> 8,
                                         tab.textColour.green >> 8, tab.textColour.blue >> 8);
      const std::string back = (tab.attributes & kRepShade)
                                   ? Printed("#%02x%02x%02x", tab.backColour.red >> 8,
                                             tab.backColour.green >> 8, tab.backColour.blue >> 8)
                                   : std::string();
      const int size = HTMLFontSize(tab.size);
      if (left)
        WriteHTML(Printed("<TD WIDTH=%d VALIGN=%s %s>\n<FONT size=%d color=%s>", int(width), vAlign,
                          back.c_str(), size, colour.c_str()),
                  true);
      else
        WriteHTML(Printed("<TD WIDTH=%d VALIGN=%s %s>\n<DIV ALIGN=%s><FONT size=%d color=%s>",
                          int(width), vAlign, back.c_str(), align, size, colour.c_str()),
                  true);
      // This branch takes its rules from the ruler's attributes, whereas the styled branch below
      // takes them from the tab's.
      const int16_t rulerAttr = current->Attr();
      if ((rulerAttr & (kRepRuleAbove | kRepDoubleRuleAbove)) && !suppressed)
        WriteHTML((rulerAttr & kRepRuleAbove) ? "<HR SIZE=1 NOSHADE>" : "<HR SIZE=2 NOSHADE>",
                  true);
      const int16_t n = HTMLEncodeField(field, fieldLength, encoded, tab.style);
      WriteHTML(n > 0 ? std::string(encoded, size_t(n)) : std::string(" "), false);
      if ((rulerAttr & (kRepRuleBelow | kRepDoubleRuleBelow)) && !suppressed)
        WriteHTML((rulerAttr & kRepRuleBelow) ? "<HR SIZE=1 NOSHADE>" : "<HR SIZE=2 NOSHADE>",
                  true);
      if (!left) WriteHTML("</DIV>", true);
      WriteHTML("</FONT></TD>", true);
    } else {
      std::string declarations;
      // Black text and a white background are left out to keep the cells short.
      if (!IsBlack(tab.textColour)) declarations += "color: " + HexColour(tab.textColour) + ";";
      if ((tab.attributes & kRepShade) && !IsWhite(tab.backColour))
        declarations += "background: " + HexColour(tab.backColour) + ";";
      const std::string style =
          declarations.empty() ? std::string() : " style=\"" + declarations + "\"";
      std::string classes;
      const int16_t a = tab.attributes;
      // The class names must match the selectors in PutHTMLHead. A box overrides the separate
      // rules, and a double rule wins over a single one on the same side; a single rule above with
      // a double one below gives "oscore duscore".
      if (!suppressed &&
          (a & (kRepBox | kRepRulesAboveAndBelow | kRepDoubleRuleAbove | kRepDoubleRuleBelow))) {
        if (a & kRepBox) {
          classes = "boxed";
        } else {
          const bool over = a & (kRepRuleAbove | kRepDoubleRuleAbove);
          const bool under = a & (kRepRuleBelow | kRepDoubleRuleBelow);
          if (over) classes += (a & kRepDoubleRuleAbove) ? "doscore" : "oscore";
          if (over && under) classes += " ";
          if (under) classes += (a & kRepDoubleRuleBelow) ? "duscore" : "uscore";
        }
        classes = " class=\"" + classes + "\"";
      }
      if (left)
        WriteHTML(Printed("<td%s width=%d valign=%s%s>", classes.c_str(), int(width), vAlign,
                          style.c_str()),
                  false);
      else
        WriteHTML(Printed("<td%s width=%d valign=%s%s>\n<DIV align=%s>", classes.c_str(),
                          int(width), vAlign, style.c_str(), align),
                  false);
      // The field's text is the fallback, written when there are no cell objects or
      // OutputCellObject returns false for this column.
      if (!cells || !OutputCellObject(cells, int16_t(i), &tab)) {
        const int16_t n = HTMLEncodeField(field, fieldLength, encoded, tab.style);
        WriteHTML(n > 0 ? std::string(encoded, size_t(n)) : std::string(" "), false);
      }
      if (!left) WriteHTML("</DIV>", true);
      WriteHTML("</td>", true);
    }
    // Columns to the right of a wrapping one align with the last line of its text.
    if (tab.attributes & kRepWrap) vAlign = "BOTTOM";
  }
  WriteHTML("</TR>", true);
}

void CReport::PutHTMLHead() {
  LongRect area;
  GetPrintable(&area);
  const int32_t textWidth = area.right - area.left;
  WriteHTML("<HTML>", true);
  WriteHTML("<HEAD>", true);
  WriteHTML("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />", true);
  WriteHTML("<META NAME=GENERATOR CONTENT=\"Quillstack\">", true);
  if (styledHTML) {
    const int16_t s = PageScaling();
    // Margins are divided by the page scaling in percent, as in GetFieldBounds, so a margin of 36
    // at 50 percent becomes 72.
    LongRect m{margins.top * 100 / s, margins.left * 100 / s, margins.bottom * 100 / s,
               margins.right * 100 / s};
    // Widens the bottom margin so that content stops at the page rectangle: with paper ending at
    // 842, a margin of 20 and a page ending at 800, it becomes 42.
    if (paperRect.bottom - m.bottom > pageRect.bottom)
      m.bottom = paperRect.bottom - pageRect.bottom;
    const std::string lines[] = {
        "<style type=\"text/css\">",
        "\t   div.paper {",
        Printed("\t\t\twidth: %dpx;", int(textWidth)),
        "\t\t\tmargin: auto;",
        Printed("\t\t\tpadding: %dpx %dpx %dpx %dpx;", int(m.top), int(m.right), int(m.bottom),
                int(m.left)),
        "\t\t\tborder: 1px solid #000;",
        "\t\t\tbox-shadow: 0px 0px 9px #ccc;",
        "\t\t\tbackground-color: #fff;",
        "\t\t\t}",
        "\t\tdiv.content\t{",
        "\t\t\t}",
        "\t\ttd.oscore\t{",
        "\t\t\tborder-top: solid 1px #000;",
        "\t\t\t}",
        "\t\ttd.uscore\t{",
        "\t\t\tborder-bottom: solid 1px #000;",
        "\t\t\t}",
        "\t\ttd.bboxed\t{",
        "\t\t\tborder: solid 1px #000;",
        "\t\t\t}",
        "\t\ttd.boxed\t{",
        "\t\t\tborder: solid 1px #000;",
        "\t\t\t}",
        "\t\ttd.doscore\t{",
        "\t\t\tborder-top: solid 3px #000;",
        "\t\t\tborder-top-style: double;",
        "\t\t\t}",
        "\t\ttd.duscore\t{",
        "\t\t\tborder-bottom: solid 3px #000;",
        "\t\t\tborder-bottom-style: double;",
        "\t\t\t}",
        "\t\ttable\t{",
    };
    for (const std::string& line : lines) WriteHTML(line, true);
    // The last line of the array left the table rule open; the lines below fill it and close it.
    // UseStdRuler also replaces the current ruler, so a caller must set its own afterwards.
    UseStdRuler();
    WriteHTML(Printed("\t\t\tline-height: %dpx;", int(fontSize + gGlobals.app.leading)), true);
    WriteHTML(Printed("\t\t\tfont-family: \"%s\" Sans-Serif;", fontName.c_str()), true);
    WriteHTML(Printed("\t\t\tfont-size: %dpx;", int(fontSize)), true);
    WriteHTML("\t\t\t}", true);
    WriteHTML("\t </style>", true);
  } else {
    WriteHTML(Printed("<BASEFONT FACE=\"%s\" SIZE=\"1\" />", fontName.c_str()), true);
  }
  WriteHTML("</HEAD>", true);
  WriteHTML("<BODY style=\"background-color: #f7f6f2;\">", true);
  WriteHTML("<div class=\"paper\">", true);
  WriteHTML("<div class=\"content\" id=\"quillstackreport\">", true);
  // The table, both divs and the body stay open for the rows to come.
  WriteHTML(Printed("<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0 WIDTH=%d>", int(textWidth)), true);
}

void CReport::PutHTMLTail() {
  // The order mirrors the opening tags of PutHTMLHead, so a new wrapper there needs its closing
  // tag here.
  for (const char* line : {"</TABLE>", "</div>", "</div>", "</BODY>", "</HTML>"})
    WriteHTML(line, true);
}

// Rows of one HTML table share their column widths, so a new ruler needs a table of its own. The
// width is the same printable width the head uses.
void CReport::RestartHTMLTable() {
  LongRect area;
  GetPrintable(&area);
  WriteHTML(Printed("</TABLE>\n<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0 WIDTH=%d>\r",
                    int(area.right - area.left)),
            true);
}
