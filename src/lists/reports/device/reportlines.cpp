// Report lines: a tab-separated line laid out through the current ruler on the canvas, as
// text in the text modes or as an HTML table row; the cell road's formatting; rules,
// centred and company headings; the HTML file's head and tail.
#include <algorithm>
#include <cstring>

#include "app/document/globals.h"
#include "foundation/core/fail.h"
#include "foundation/files/textfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "lists/reports/device/report.h"

namespace {

bool IsTextMode(int16_t mode) {
  return mode == kRepTextFile || mode == kRepClipboard;
}

std::string HTMLEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

int16_t CReport::PutLine(const char* text, int16_t length, std::vector<CCellObject*>*) {
  if (pageNumber < 0) QS_FAIL("RepNotOpen");
  if (error != 0) return vPos;
  if (!pageOpen) {
    OpenPage();
    if (error != 0) return vPos;
  }
  const bool textual = IsTextMode(effectiveMode) || effectiveMode == kRepHTMLFile;
  if (!textual && LinesLeft() <= 0) {
    CRepRuler* kept = current;
    ClosePage();
    OpenPage();
    current = kept;
  }
  const int16_t placed = vPos;
  runningHdrPrinted = 0;
  std::string_view line(text ? text : "", size_t(std::max<int16_t>(0, length)));
  bool endsLine = !line.empty() && line.back() == '\n';
  if (endsLine) line.remove_suffix(1);
  if (IsTextMode(effectiveMode)) {
    if (textFile) {
      OSErr result = textFile->WriteSome(line.data(), uint32_t(line.size()));
      if (result != noErr) error = result;
    }
  } else if (effectiveMode == kRepHTMLFile) {
    std::string row = "<TR>";
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      std::string_view field =
          line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
      row += "<TD>" + HTMLEscaped(field) + "</TD>";
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    row += "</TR>";
    if (textFile) {
      OSErr result = textFile->WriteLine(row.c_str(), int32_t(row.size()), 10);
      if (result != noErr) error = result;
    }
  } else {
    LongRect area;
    GetPrintable(&area);
    const int32_t top = area.top + headerHeight + vPos;
    const int32_t height = LineHeight();
    int32_t left = area.left;
    size_t start = 0;
    const std::vector<RepTab> tabs =
        current ? current->Tabs() : std::vector<RepTab>{{int16_t(area.right - area.left), -1, 'L'}};
    for (size_t i = 0; i < tabs.size() && start <= line.size(); ++i) {
      size_t tab = line.find('\t', start);
      std::string_view field =
          line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
      LongRect r{top, left, top + height, left + std::abs(tabs[i].width)};
      char just = tabs[i].just == 'D' ? 'R' : tabs[i].just;
      if (just == 'R') r.right -= 1;
      if (!field.empty()) WriteText(field.data(), int16_t(field.size()), &r, just);
      left += std::abs(tabs[i].width);
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
  }
  if (endsLine) NewLine(0);
  return placed;
}

void CReport::PutCells(const RepLine& line) {
  std::string text;
  const std::vector<RepTab> noTabs;
  const std::vector<RepTab>& tabs = current ? current->Tabs() : noTabs;
  for (size_t i = 0; i < line.cells.size(); ++i) {
    if (i) text += '\t';
    const RepCell& cell = line.cells[i];
    if (cell.kind == RepCell::kText) {
      text += cell.text;
      continue;
    }
    int16_t format = i < tabs.size() ? tabs[i].format : int16_t(1);
    if (format < 0) format = 1;
    Str255 number;
    NumberFormatter().FmtFtoP(format, cell.amount, number);
    text += cell.label + PToStd(number);
    if (cell.kind == RepCell::kCurrencyAmount && !cell.text.empty()) text += " " + cell.text;
  }
  PutLine(text.c_str(), int16_t(std::min<size_t>(text.size(), INT16_MAX)));
}

void CReport::DrawRule(float thickness, uint32_t colour) {
  if (error != 0) return;
  if (!pageOpen) OpenPage();
  if (IsTextMode(effectiveMode)) return;
  if (effectiveMode == kRepHTMLFile) {
    RestartHTMLTable();
    const char* rule = thickness <= 1.0f ? "<HR SIZE=1 NOSHADE>" : "<HR SIZE=2 NOSHADE>";
    if (textFile) textFile->WriteLine(rule, -1, 10);
    RestartHTMLTable();
    return;
  }
  LongRect area;
  GetPrintable(&area);
  const RGBColor c{uint16_t(((colour >> 16) & 0xFF) * 0x101),
                   uint16_t(((colour >> 8) & 0xFF) * 0x101), uint16_t((colour & 0xFF) * 0x101)};
  SetForeColor(&c, 1);
  PenWidth(thickness);
  const int32_t v = area.top + headerHeight + vPos + LineHeight() / 2;
  const int32_t width = current ? current->Width() : area.right - area.left;
  MoveTo(area.left, v);
  LineTo(area.left + width, v);
  const RGBColor black{0, 0, 0};
  SetForeColor(&black, 1);
}

void CReport::DrawCentred(const std::string& text) {
  if (error != 0) return;
  if (!pageOpen) OpenPage();
  if (effectiveMode == kRepHTMLFile || IsTextMode(effectiveMode)) {
    PutLine(text.c_str(), int16_t(std::min<size_t>(text.size(), INT16_MAX)));
    return;
  }
  LongRect area;
  GetPrintable(&area);
  const int32_t top = area.top + headerHeight + vPos;
  LongRect r{top, area.left, top + LineHeight(), area.right};
  WriteText(text.c_str(), int16_t(std::min<size_t>(text.size(), INT16_MAX)), &r, 1);
}

void CReport::DrawCompanyHeader() {
  Str255 name;
  gGlobals.Text(7, gtext::kName, name);
  DrawCentred(PToStd(name));
}

void CReport::PutHTMLHead() {
  if (!textFile) return;
  LongRect area;
  GetPrintable(&area);
  const char* lines[] = {
      "<HTML>", "<HEAD>",
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />",
      "<META NAME=GENERATOR CONTENT=\"Quillstack\">"};
  for (const char* l : lines) textFile->WriteLine(l, -1, 10);
  std::string titleLine = "<TITLE>" + HTMLEscaped(title) + "</TITLE>";
  textFile->WriteLine(titleLine.c_str(), -1, 10);
  textFile->WriteLine("</HEAD>", -1, 10);
  textFile->WriteLine("<BODY>", -1, 10);
  std::string table = "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0 WIDTH=" +
                      std::to_string(area.right - area.left) + ">";
  textFile->WriteLine(table.c_str(), -1, 10);
}

void CReport::PutHTMLTail() {
  if (!textFile) return;
  textFile->WriteLine("</TABLE>", -1, 10);
  textFile->WriteLine("</BODY>", -1, 10);
  textFile->WriteLine("</HTML>", -1, 10);
}

void CReport::RestartHTMLTable() {
  if (!textFile) return;
  LongRect area;
  GetPrintable(&area);
  std::string line = "</TABLE><TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0 WIDTH=" +
                     std::to_string(area.right - area.left) + ">";
  textFile->WriteLine(line.c_str(), -1, 10);
}
