// The chart preview: the rows index the text in place, so a template of ten thousand lines
// is shown without copying it, and the importer later reads the very text shown.
#include "setup/assistant/chartpreview.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/country.h"
#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "lists/listreport.h"
#include "lists/stringlistpane.h"
#include "platform/memory.h"
#include "setup/charts/acdimport.h"

namespace {

// Shows and prints a chart of accounts text. SetText takes ownership of the handle, adapts an
// extended template to the document's locale and records in index the byte offset of each row;
// drawing and printing then reach a row through Line and GetText. The offsets hold only while the
// text's bytes keep their positions, so the locale conversion has to come before indexing. A
// line's first byte gives its kind: '>' a setting line without a row, '/' a comment, '#' a
// heading.
constexpr int16_t cmdPageSetup = 8;
constexpr int16_t cmdPrint = 9;
constexpr int32_t kIndent = 8;
constexpr int32_t kAccountIndent = 12;
constexpr int32_t kDescriptionAt = 90;
constexpr size_t kLineLimit = 255;

const char* Bytes(Handle h) { return h ? reinterpret_cast<const char*>(*h) : nullptr; }

// The text's lines: [start, end) of each, the carriage return left out.
template <class Each>
void ForEachLine(const char* bytes, size_t size, Each each) {
  // An empty line is reported with start equal to end, but a final carriage return adds no further
  // line: "a\rb\r" gives [0, 1) and [2, 3).
  size_t at = 0;
  while (at < size) {
    const void* found = std::memchr(bytes + at, '\r', size - at);
    const size_t end = found ? size_t(static_cast<const char*>(found) - bytes) : size;
    each(at, end);
    at = end + 1;
  }
}

// The column (from 0) of a tab-separated line, empty when it has fewer.
std::string_view Column(std::string_view line, int n) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) return {};
    start = tab + 1;
  }
  const size_t end = line.find('\t', start);
  return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

bool IsComment(std::string_view line) { return line.empty() || line[0] == '/' || line[0] == '#'; }

}  // namespace

const RGBColor CAccSetupPreviewList::kAccountColour = {0, 0, 0};
const RGBColor CAccSetupPreviewList::kCommentColour = {0, 0x8000, 0};
const RGBColor CAccSetupPreviewList::kHeadingColour = {0xDDDD, 0, 0};
const RGBColor CAccSetupPreviewList::kHeaderAccountColour = {0x8000, 0x8000, 0x8000};

void CAccSetupPreviewList::IPreviewList(CView* enclosure, CForm* owner, int16_t itemNumber) {
  IListPane(enclosure, owner, owner, CStringListPane::OneColumn(), 1, 0, 0, 0, itemNumber);
  // No selection: the list only shows.
  SetSelectionMode(0);
}

void CAccSetupPreviewList::SetText(Handle given) {
  if (given == nullptr) QS_FAIL("null text");
  DisposeHandle(text);
  text = given;
  index.clear();
  extended = GetHandleSize(text) > 0 && Bytes(text)[0] == '!';
  char locale = 0;
  if (extended) {
    locale = GetProvincialCOATLocale(gDocCountrySettings ? gDocCountrySettings->letter : 'N',
                                     gDocCountrySettings ? PToStd(gDocCountrySettings->subLocale) : "");
    if (locale != 'q') ConvertGSTToLocaleTaxName(text);
  }
  // Size and address are taken only now because the conversion may have changed both.
  const size_t size = size_t(GetHandleSize(text));
  const char* bytes = Bytes(text);
  if (!extended) {
    // A setting line belongs to the row before it.
    ForEachLine(bytes, size, [&](size_t start, size_t) {
      if (bytes[start] != '>') index.push_back(uint32_t(start));
    });
  } else {
    // Counted from the header mark at column 7: a result of 1 makes the filter read column 8,
    // where a lone "-" hides the account. A line too short to have that column yields an empty
    // string and stays.
    const int16_t column = ChartTaxColumn(locale);
    bool first = true;
    ForEachLine(bytes, size, [&](size_t start, size_t end) {
      if (first) {
        first = false;
        return;
      }
      const std::string_view line(bytes + start, end - start);
      if (!line.empty() && line[0] == '>') return;
      // The locale's tax code follows code, description, type, group, tax code, category,
      // P&L account and the header mark.
      if (!IsComment(line) && Column(line, 7 + column) == "-") return;
      index.push_back(uint32_t(start));
    });
  }
  rows = int32_t(index.size());
  ChangedListSize();
  ScrollTo(LongPoint{0, 0}, true);
}

std::string CAccSetupPreviewList::Line(int32_t row) const {
  if (row < 0 || row >= int32_t(index.size()) || !text) return {};
  const size_t size = size_t(GetHandleSize(text));
  const char* bytes = Bytes(text);
  const size_t start = index[size_t(row)];
  // The index holds only row starts, so the end is searched for again; a last line without a
  // carriage return runs to the end of the text.
  const void* found = std::memchr(bytes + start, '\r', size - start);
  const size_t end = found ? size_t(static_cast<const char*>(found) - bytes) : size;
  return std::string(bytes + start, end - start);
}

std::string CAccSetupPreviewList::GetText(int32_t row) const {
  // The limit lets the result fit a Pascal string. "1000\tCash\tCA" comes out as "1000\tCash", and
  // "1000\t\tCA" as "1000" once the trailing tab goes.
  std::string line = Line(row).substr(0, kLineLimit);
  const size_t first = line.find('\t');
  if (first != std::string::npos) {
    const size_t second = line.find('\t', first + 1);
    if (second != std::string::npos) line.resize(second);
  }
  if (!line.empty() && line.back() == '\t') line.pop_back();
  return line;
}

void CAccSetupPreviewList::GetText(int32_t row, int16_t, StringPtr out) { StdToP(GetText(row), out); }

void CAccSetupPreviewList::DrawCell(int32_t row, int16_t, const LongRect& rect, char) {
  if (row < 0 || row >= rows) return;
  if (extended && index[size_t(row)] == 0) return;  // the template's header line
  const std::string whole = Line(row);
  std::string text = GetText(row);
  LongRect cell{rect.top, rect.left + kIndent, rect.bottom, rect.right};
  const RGBColor* colour = &kAccountColour;
  if (!text.empty() && text[0] == '/') {
    colour = &kCommentColour;
    text.erase(0, 1);
  } else if (!text.empty() && text[0] == '#') {
    colour = &kHeadingColour;
    text.erase(0, 1);
  } else if (!text.empty()) {
    // The header mark lies beyond the second tab, so it is looked up in the whole line, not the
    // shortened text. Header accounts stay at indent 8; the others move to 20.
    if (Column(whole, 7).substr(0, 1) == "1")
      colour = &kHeaderAccountColour;
    else
      cell.left += kAccountIndent;
  }
  SetForeColor(colour, 1);
  const size_t tab = text.find('\t');
  // The leading mark is already erased from text, so the kind is tested on the whole line; a
  // comment or heading that holds a tab is thus drawn in one piece.
  if (tab == std::string::npos || IsComment(whole)) {
    WriteText(text.data(), int16_t(std::min<size_t>(text.size(), 255)), &cell, 'L');
  } else {
    LongRect code = cell, description = cell;
    // With rect.left 0, an ordinary account has its code from 20 to 108 and its description from
    // 110; a narrow cell clips the code and may leave the description no room.
    code.right = std::min(cell.right, cell.left + kDescriptionAt - 2);
    description.left = cell.left + kDescriptionAt;
    WriteText(text.data(), int16_t(tab), &code, 'L');
    if (description.left < description.right)
      WriteText(text.data() + tab + 1, int16_t(text.size() - tab - 1), &description, 'L');
  }
  RestoreColour();
}

void CAccSetupPreviewList::DoCommand(int32_t command) {
  if (command == cmdPageSetup) {
    PageSetup(kPrintOptionsNumber);
    return;
  }
  if (command != cmdPrint) {
    CListPane::DoCommand(command);
    return;
  }
  if (!ListPrintingAvailable()) return;
  ListPrintOptions options;
  gListPrintHooks.readOptions(kPrintOptionsNumber, options);
  // Set after the stored options are read, so they cannot replace the name. A refusal at either of
  // the next two steps returns before anything is printed or written back.
  options.jobName = chartName;
  if (!gListPrintHooks.usablePageFormat(options)) return;
  if (!gListPrintHooks.printDialog(options, "<")) return;
  AccPrintList(options);
  gListPrintHooks.writeOptions(kPrintOptionsNumber, options);
}

void CAccSetupPreviewList::AccPrintList(const ListPrintOptions& options) {
  if (!gListPrintHooks.openReport) return;
  const std::vector<ListReportTab> ruler = {{kDescriptionAt, -1, 'L'}, {-1, -1, 'L'}};
  std::unique_ptr<ListReportDevice> report = gListPrintHooks.openReport(options, ruler);
  if (!report) return;
  // Rows hidden by the locale filter have no index entry and so are not printed; a device error
  // ends the loop, and the report is still closed.
  for (int32_t row = 0; row < rows && !report->Error(); ++row) {
    std::string line = GetText(row);
    if (!line.empty() && line[0] == '#') {
      report->Line(line.substr(1) + "\n", kListHeadingAttribute, 0);
    } else if (!line.empty() && line[0] == '/') {
      report->StyledLine(line.substr(1) + "\n", 0, 0, 0, "");
    } else {
      report->Line(line + "\n", 0, 0);
    }
  }
  report->Close(true, false);
}

void CAccSetupPreviewList::Dispose() {
  // The list owns the handle, so it is released here, and the offsets into it are dropped with it.
  DisposeHandle(text);
  text = nullptr;
  index.clear();
  CListPane::Dispose();
}
