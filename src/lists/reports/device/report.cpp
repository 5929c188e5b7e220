// The report device's lines.
#include "lists/reports/device/report.h"

#include <cstdio>
#include <cstdlib>

#include "app/document/globals.h"
#include "foundation/text/pstring.h"

std::string RepLine::Text() const {
  std::string text;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) text += '\t';
    const RepCell& cell = cells[i];
    if (cell.kind == RepCell::kText) {
      text += cell.text;
      continue;
    }
    char amount[64];
    std::snprintf(amount, sizeof amount, "%.2f", cell.amount);
    text += cell.label + amount;
    if (cell.kind == RepCell::kCurrencyAmount && !cell.text.empty()) text += " " + cell.text;
  }
  return text;
}

int16_t CReport::fontSize = 10;

CReport::CReport() {
  CRepTab tab;
  tab.IRepTab(500, 0, fontSize, 0, -1, 'L', 0);
  stdRuler.Append(tab);
}

bool CReport::OpenReport(int16_t, int16_t) {
  open = true;
  completed = false;
  return true;
}

void CReport::CloseReport(bool success, bool) {
  open = false;
  completed = success && error == 0;
  runningHeader.reset();
}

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

CRepRuler* CReport::UseStdRuler() {
  current = &stdRuler;
  return current;
}

void CReport::SizeRuler(CRepRuler* ruler) {
  if (ruler == nullptr || pageWidth <= 0 || ruler->Stretching() < 0) return;
  const int16_t column = ruler->Stretching();
  const int16_t width = int16_t(std::abs(ruler->Tab(size_t(column)).width));
  ruler->SetFieldWidth(column, width);
  const int32_t spare = pageWidth - ruler->Width();
  if (spare > 0) ruler->SetFieldWidth(column, int16_t(width + spare));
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
  lines.back().linkTable = table;
  lines.back().linkRecords = std::move(records);
}

bool gShowingGSTInRepMovements = false;

void CReport::PageBreak() {
  Emit(Styled(RepLine::kPageBreak, nullptr));
  PrintRunningHdr();
}

void RepWriteMovements(CReport* report, const tWriteMoveSpec& spec) {
  if (spec.lines == nullptr) return;
  for (const RepMovement& m : *spec.lines) {
    report->Print({RepCell::Text(spec.option == 2 ? std::to_string(m.period) : ""), RepCell::Text(m.type),
                   RepCell::Text(m.date), RepCell::Text(""), RepCell::Text(m.reference),
                   RepCell::Text(m.description),
                   gShowingGSTInRepMovements ? RepCell::Amount(m.tax) : RepCell::Text(""), RepCell::Text(""),
                   RepCell::Amount(m.debit), RepCell::Amount(m.credit), RepCell::Text("")});
    if (m.transaction != 0) report->PutMetaData(5, {m.transaction});
    if (report->Error() != 0) return;
  }
}
