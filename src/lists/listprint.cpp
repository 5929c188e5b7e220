// Printing a list pane: the rows as a report with a ruler of the columns, optionally only
// the highlighted rows and optionally subtotalled at each change of the sorted column's
// text; and the Page Setup and Print commands, which need the report engine's hooks.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "database/recordset.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/forms/form.h"
#include "framework/forms/modal.h"
#include "lists/listpane.h"
#include "lists/listreport.h"

// Page setup and print run in the same order: read the stored options, test the page format, show
// the dialog, and go on only when it is accepted. Printing then passes the options to the row
// loop, which opens a report device, sends it headers, one tabbed line per row and the totals, and
// closes it. Hooks in this global do the work outside the pane, so they must be filled before
// either command has an effect.
ListPrintHooks gListPrintHooks;

// clearListChoices is not required here, so its caller tests it separately.
bool ListPrintingAvailable() {
  const ListPrintHooks& h = gListPrintHooks;
  return h.readOptions && h.writeOptions && h.usablePageFormat && h.pageSetup && h.printDialog &&
         h.openReport;
}

namespace {

// The size test must come first, since std::equal reads as many characters of b as a has. The
// unsigned char parameters keep bytes above 127 from reaching tolower as negative values, which is
// undefined.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// A line of cells, each followed by a tab, the last tab a line feed.
void EndLine(std::string& line) {
  // "a\tb\t" becomes "a\tb\n"; an empty line becomes a lone line feed.
  if (!line.empty() && line.back() == '\t')
    line.back() = '\n';
  else
    line += '\n';
}

}  // namespace

void CListPane::PrintList(const ListPrintOptions& options, bool highlightedOnly, bool subtotal) {
  if (!gListPrintHooks.openReport) return;
  const int16_t sortColumn = SortColumn();
  // Without a valid sort column there is no text to group by, and CellText would be asked for a
  // column out of range.
  if (sortColumn < 0 || sortColumn >= columns) subtotal = false;

  std::vector<ListReportTab> ruler;
  bool anyDecimal = false;
  for (int16_t c = 0; c < columns; ++c) {
    const tColumns& column = cols[size_t(c)];
    ListReportTab tab;
    // A width of 100 gives 86; for the stretch column the sign is flipped, so the ruler holds -86.
    tab.width = int16_t(std::trunc(column.width / 1.15));
    if (c == stretchColumn) tab.width = int16_t(-tab.width);
    tab.numberFormat = column.align == 'D' ? 1 : -1;
    tab.align = column.align;
    ruler.push_back(tab);
    // A 'D' column beyond the totalled ones does not count, so it alone produces no totals lines.
    if (column.align == 'D' && c < kListTotalledColumns) anyDecimal = true;
  }
  std::unique_ptr<ListReportDevice> report = gListPrintHooks.openReport(options, ruler);
  if (!report) return;

  report->CompanyHeader();
  if (subtotal) {
    Str255 name;
    GetSortedColumnName(name);
    report->CentredHeader("Subtotalled by " + PToStd(name) + "\n");
  }
  std::string heading;
  for (int16_t c = 0; c < columns; ++c) heading += cols[size_t(c)].title.value_or(std::string{}) + '\t';
  EndLine(heading);
  report->RunningHeader(heading, kListHeadingAttribute);

  const int16_t totalled = std::min<int16_t>(columns, kListTotalledColumns);
  std::vector<double> groupTotals(size_t(totalled), 0.0), grandTotals(size_t(totalled), 0.0);
  auto totalsLine = [&](const std::vector<double>& totals) {
    std::string line;
    for (int16_t c = 0; c < totalled; ++c) {
      if (cols[size_t(c)].align == 'D') {
        Str255 text;
        NumberFormatter().FmtFtoP(1, totals[size_t(c)], text);
        line += PToStd(text);
      }
      // Columns without a total still get their tab, which keeps the sums under their own columns.
      line += '\t';
    }
    EndLine(line);
    return line;
  };

  bool cancelled = false, inGroup = false;
  std::string groupKey;
  // Answers the row to print after the given one, or -1 at the end; starting from -1 yields row 0
  // when all rows print. A highlighted row at or past the row count also ends the loop.
  auto nextRow = [&](int32_t after) {
    if (highlightedOnly) {
      const int32_t row = highlight->NextMember(after + 1);
      return row >= 0 && row < rows ? row : -1;
    }
    return after + 1 < rows ? after + 1 : -1;
  };
  for (int32_t row = nextRow(-1); row >= 0; row = nextRow(row)) {
    PrepareLine(row);
    if (subtotal) {
      // Only the first 31 bytes are compared, so longer texts that differ later share a group.
      std::string key = CellText(row, sortColumn).substr(0, 31);
      if (!inGroup) {
        inGroup = true;
        groupKey = key;
      } else if (!SameIgnoringCase(key, groupKey)) {
        // The finished group is written before this row's amounts are added. Keys "Oslo", "OSLO",
        // "Rome" with 10, 5 and 7 give a subtotal of 15 here, 7 after the loop and a grand total
        // of 22.
        if (anyDecimal) report->Line(totalsLine(groupTotals), kListSubtotalAttribute, 0);
        std::fill(groupTotals.begin(), groupTotals.end(), 0.0);
        report->BlankLine();
        groupKey = key;
      }
    }
    std::string line;
    for (int16_t c = 0; c < columns; ++c) {
      std::string cell = CellText(row, c);
      if (c < totalled && cols[size_t(c)].align == 'D') {
        Str255 text;
        StdToP(cell, text);
        // Amounts are parsed back from the cell's text, and before the length check below, so a
        // cell dropped from the line still counts in the totals.
        const double value = NumberFormatter().FmtPtoF(11, text);
        groupTotals[size_t(c)] += value;
        grandTotals[size_t(c)] += value;
      }
      // A cell that would overrun the limit is left out whole, but its tab stays so later cells
      // keep their columns.
      if (line.size() + cell.size() + 1 > kListPrintLineLimit) cell.clear();
      line += cell;
      line += '\t';
    }
    EndLine(line);
    report->Line(line, 0, GetRowColour(row));
    if (report->Error()) break;
    if (gWatch) gWatch->Waiting();
    if (CWaitCursor::UserCancel()) {
      report->Cancel();
      cancelled = true;
      break;
    }
  }
  // The last group has no following key change to trigger its subtotal.
  if (subtotal && inGroup && anyDecimal) report->Line(totalsLine(groupTotals), kListSubtotalAttribute, 0);
  report->BlankLine();
  if (anyDecimal) report->Line(totalsLine(grandTotals), kListTotalAttribute, 0);

  auto* owner = dynamic_cast<CForm*>(form);
  const bool previewModally = stateTOS > 0 && owner && owner->modalAtCreation && !owner->afterDone;
  report->Close(!cancelled, previewModally);
}

void CListPane::PageSetup(int16_t optionsNumber) {
  if (!ListPrintingAvailable()) return;
  ListPrintOptions options;
  gListPrintHooks.readOptions(optionsNumber, options);
  if (!gListPrintHooks.usablePageFormat(options)) return;
  if (gListPrintHooks.pageSetup(options)) gListPrintHooks.writeOptions(optionsNumber, options);
}

void CListPane::Print() {
  if (!ListPrintingAvailable()) return;
  ListPrintOptions options;
  gListPrintHooks.readOptions(kListPrintOptionsNumber, options);
  if (options.jobName.empty())
    if (auto* owner = dynamic_cast<CForm*>(form)) options.jobName = PToStd(owner->name);
  // This runs before the dialog, so the dialog starts from the cleared choices.
  if (gListPrintHooks.clearListChoices) gListPrintHooks.clearListChoices(options);
  Str255 sorted;
  GetSortedColumnName(sorted);
  if (!gListPrintHooks.usablePageFormat(options)) return;
  if (!gListPrintHooks.printDialog(options, PToStd(sorted))) return;
  // This pane prints every row without subtotals, whatever the dialog offered.
  PrintList(options, false, false);
  gListPrintHooks.writeOptions(kListPrintOptionsNumber, options);
}
