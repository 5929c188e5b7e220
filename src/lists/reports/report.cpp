// The report device's lines and the built-in rulers of the tax return and the ledger
// movements listing, stated once as data.
#include "lists/reports/report.h"

#include <cstdio>

#include "app/document/globals.h"
#include "foundation/text/pstring.h"

namespace {

// A template row, copied by GetRULR into a new CRepRuler each time, so widths a report changes on
// its ruler never reach this table.
struct BuiltInRuler {
  int16_t id;
  // Zero-based index of the column that takes up spare page width in SizeRuler; negative means
  // none stretches. In ruler 143 below, 4 picks the column 99 wide.
  int16_t stretching;
  std::vector<RepTab> tabs;
};

const std::vector<BuiltInRuler>& BuiltInRulers() {
  static const std::vector<BuiltInRuler> rulers = {
      // Tax code summary: code, rate, count, net, primary, secondary, gross.
      {143, 4, {{40, -1, 'L'}, {60, -1, 'R'}, {70, 1, 'D'}, {30, -1, 'C'}, {99, -1, 'L'},
                {75, 3, 'D'}, {75, 3, 'D'}, {75, 3, 'D'}, {75, 3, 'D'}}},
      // Transactions and detail lines of the tax return.
      {144, 4, {{20, -1, 'C'}, {65, -1, 'R'}, {22, -1, 'L'}, {90, -1, 'L'}, {160, -1, 'L'},
                {75, 3, 'D'}, {75, 3, 'D'}, {75, 3, 'D'}, {75, 3, 'D'}}},
      // Journal lines: reference, account, debit, credit.
      {145, 1, {{128, -1, 'L'}, {90, -1, 'L'}, {75, 1, 'D'}, {75, 1, 'D'}, {50, -1, 'L'}}},
      // Ledger balance lines.
      {151, -1, {{220, -1, 'L'}, {135, 3, 'R'}, {165, 3, 'R'}, {135, 3, 'R'}}},
      // Ledger movement lines.
      {167, 5, {{40, -1, 'R'}, {28, -1, 'C'}, {60, -1, 'R'}, {10, -1, 'L'}, {105, -1, 'L'},
                {160, -1, 'L'}, {60, 1, 'D'}, {20, -1, 'C'}, {70, 1, 'D'}, {70, 1, 'D'},
                {20, -1, 'L'}}},
  };
  return rulers;
}

}  // namespace

void CRepRuler::SetFieldWidth(int16_t column, int16_t width) {
  // Columns count from zero, and one outside the tabs is ignored; the sign is tested first because
  // a negative index would turn huge as size_t.
  if (column >= 0 && size_t(column) < tabs.size()) tabs[size_t(column)].width = width;
}
void CRepRuler::SetFieldFormat(int16_t column, int16_t format) {
  if (column >= 0 && size_t(column) < tabs.size()) tabs[size_t(column)].format = format;
}
void CRepRuler::SetFieldJust(int16_t column, char just) {
  if (column >= 0 && size_t(column) < tabs.size()) tabs[size_t(column)].just = just;
}
int32_t CRepRuler::Width() const {
  int32_t width = 0;
  for (const RepTab& tab : tabs) width += tab.width;
  return width;
}

// An unknown id yields a ruler without tabs rather than null, and its -1 stretching makes
// SizeRuler leave it alone.
std::unique_ptr<CRepRuler> GetRULR(int16_t id) {
  for (const BuiltInRuler& r : BuiltInRulers())
    if (r.id == id) return std::make_unique<CRepRuler>(r.id, r.tabs, r.stretching);
  return std::make_unique<CRepRuler>(id, std::vector<RepTab>{}, -1);
}

std::string RepLine::Text() const {
  std::string text;
  for (size_t i = 0; i < cells.size(); ++i) {
    // Separators go between cells only, so an empty cell still holds its column.
    if (i) text += '\t';
    const RepCell& cell = cells[i];
    if (cell.kind == RepCell::kText) {
      text += cell.text;
      continue;
    }
    char amount[64];
    std::snprintf(amount, sizeof amount, "%.2f", cell.amount);
    text += cell.label + amount;
    // With an empty label, amount 12.5 and text "EUR" this gives "12.50 EUR"; without a text no
    // trailing space is left.
    if (cell.kind == RepCell::kCurrencyAmount && !cell.text.empty()) text += " " + cell.text;
  }
  return text;
}

bool CReport::OpenReport(int16_t, int16_t) {
  open = true;
  completed = false;
  return true;
}

void CReport::CloseReport(bool success, bool) {
  open = false;
  // A recorded error overrides the caller's success.
  completed = success && error == 0;
  // Dropped here so that the next report on this device does not inherit it.
  runningHeader.reset();
}

// Without a ruler the line keeps its default styling. The values are copied, so restyling the
// ruler later leaves lines already made unchanged.
RepLine CReport::Styled(RepLine::Kind kind, const CRepRuler* ruler) const {
  RepLine line;
  line.kind = kind;
  if (ruler != nullptr) {
    line.ruler = ruler->Id();
    line.style = ruler->Style();
    line.attribute = ruler->Attr();
    line.text = ruler->TextColour();
  }
  return line;
}

void CReport::CompanyHeader() {
  RepLine line = Styled(RepLine::kCompanyHeader, &stdRuler);
  Str255 name;
  gGlobals.Text(7, gtext::kName, name);
  line.cells.push_back(RepCell::Text(PToStd(name)));
  Emit(std::move(line));
}

// The caller must not delete the result: it is the same ruler CompanyHeader styles its line from.
CRepRuler* CReport::UseStdRuler() {
  current = &stdRuler;
  return current;
}

// Only ever widens. Ruler 145 is 418 wide, so a page of 500 leaves 82 spare and column 1 grows
// from 90 to 172; a second call then finds nothing spare. The stretching index must lie within the
// tabs.
void CReport::SizeRuler(CRepRuler* ruler) {
  if (ruler == nullptr || pageWidth <= 0 || ruler->Stretching() < 0) return;
  const int32_t spare = pageWidth - ruler->Width();
  if (spare > 0) {
    const int16_t column = ruler->Stretching();
    ruler->SetFieldWidth(column, int16_t(ruler->Tabs()[size_t(column)].width + spare));
  }
}

void CReport::Print(std::vector<RepCell> cells) {
  RepLine line = Styled(RepLine::kCells, current);
  line.cells = std::move(cells);
  Emit(std::move(line));
}

void CReport::NewLine() { Emit(Styled(RepLine::kNewLine, nullptr)); }

void CReport::RuleLine(float thickness) {
  RepLine line = Styled(RepLine::kRule, nullptr);
  line.thickness = thickness;
  Emit(std::move(line));
}

void CReport::CentredHeader(const std::string& text) {
  RepLine line = Styled(RepLine::kCentred, current);
  line.cells.push_back(RepCell::Text(text));
  Emit(std::move(line));
}

// Only stores the line, replacing any earlier one; its styling is fixed now, not when it is
// printed.
void CReport::InstallRunningHeader(const CRepRuler& ruler, std::vector<RepCell> cells) {
  runningHeader = std::make_unique<RepLine>(Styled(RepLine::kRunningHeader, &ruler));
  runningHeader->cells = std::move(cells);
}

void CReport::PrintRunningHdr() {
  if (runningHeader) Emit(*runningHeader);
}

void CReport::PutMetaData(int16_t table, std::vector<uint32_t> records) {
  if (!wantMetaData) return;
  // The base keeps its lines; a deriving device that draws at once links as it emits.
  if (lines.empty()) return;
  // The link goes to the line emitted last, so call this straight after printing it; a second call
  // replaces the first link.
  lines.back().linkTable = table;
  lines.back().linkRecords = std::move(records);
}

bool gShowingGSTInRepMovements = false;

void CReport::PageBreak() {
  Emit(Styled(RepLine::kPageBreak, nullptr));
  // Comes after the break so that the header opens the new page.
  PrintRunningHdr();
}

// Prints with the ruler already current, so the caller must choose one first; the eleven cells
// match the columns of ruler 167, blanks included.
void RepWriteMovements(CReport* report, const tWriteMoveSpec& spec) {
  if (spec.lines == nullptr) return;
  for (const RepMovement& m : *spec.lines) {
    report->Print({RepCell::Text(spec.option == 2 ? std::to_string(m.period) : ""), RepCell::Text(m.type),
                   RepCell::Text(m.date), RepCell::Text(""), RepCell::Text(m.reference),
                   RepCell::Text(m.description),
                   gShowingGSTInRepMovements ? RepCell::Amount(m.tax) : RepCell::Text(""), RepCell::Text(""),
                   RepCell::Amount(m.debit), RepCell::Amount(m.credit), RepCell::Text("")});
    // Zero marks a movement without a transaction to link to.
    if (m.transaction != 0) report->PutMetaData(5, {m.transaction});
    // Tested after each movement, so the remaining ones are skipped once the device reports an
    // error.
    if (report->Error() != 0) return;
  }
}
