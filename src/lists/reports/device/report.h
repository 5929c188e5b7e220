// The report output device the built-in reports write on, and its rulers. A report is a
// sequence of lines, each a row of cells laid out by a ruler (column widths, number formats,
// justification) with the ruler's style, attribute and colours at the time of writing. The
// device keeps the lines it was given, with numbers as numbers, so that the report engine
// can lay them out on any output and tests can compare figures; the report engine derives
// from it to draw pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lists/reports/device/ruler.h"

// One cell: text, an amount in the column's format, or an amount followed by a currency code.
struct RepCell {
  enum Kind : uint8_t { kText, kAmount, kCurrencyAmount };
  Kind kind = kText;
  std::string text;   // the text, or the currency code
  double amount = 0;
  std::string label;  // written before an amount ("Open: ")

  static RepCell Text(std::string t) { return {kText, std::move(t), 0, {}}; }
  static RepCell Amount(double a) { return {kAmount, {}, a, {}}; }
  static RepCell Money(double a, std::string currency) { return {kCurrencyAmount, std::move(currency), a, {}}; }
  static RepCell Labelled(std::string label, double a) { return {kAmount, {}, a, std::move(label)}; }
  bool operator==(const RepCell&) const = default;
};

// A line as written.
struct RepLine {
  enum Kind : uint8_t { kCells, kNewLine, kRule, kCentred, kCompanyHeader, kRunningHeader, kPageBreak };
  Kind kind = kCells;
  std::vector<RepCell> cells;
  int16_t ruler = 0;  // the ruler's number
  int16_t style = 0;
  int16_t attribute = 0;
  RGBColor text = kRepBlack, rules = kRepBlack, shading = kRepWhite;
  float thickness = 0;  // of a rule
  // A drill-down link: records of a table (0: none).
  int16_t linkTable = 0;
  std::vector<uint32_t> linkRecords;

  // The cells as tab-separated text, amounts to two decimals.
  std::string Text() const;
};

// One movement line of a ledger listing: a posted detail line with its transaction's
// reference, date and description.
struct RepMovement {
  uint32_t transaction = 0;
  int16_t period = 0;
  std::string type, date, reference, description;
  double tax = 0, debit = 0, credit = 0;
};
// The movement lines to write and how: option 2 writes each line's period, 0 leaves it to
// the period's own heading.
struct tWriteMoveSpec {
  int16_t option = 0;
  const std::vector<RepMovement>* lines = nullptr;
};

class CReport;
// Set while a listing wants the tax column of its movement lines.
extern bool gShowingGSTInRepMovements;
// Writes the movement lines through the current ruler (ruler 167's columns), each linked to
// its transaction.
void RepWriteMovements(CReport* report, const tWriteMoveSpec& spec);

class CReport {
 public:
  // The report font's size (class data, from the application preferences).
  static int16_t fontSize;

  CReport();
  virtual ~CReport() = default;

  // False when the output cannot be opened.
  virtual bool OpenReport(int16_t mode, int16_t flag);
  // success: the report ran to its end.
  virtual void CloseReport(bool success, bool flag);
  // Non-zero after a failure of the output or a cancel (128).
  virtual int16_t Error() const { return error; }
  void SetError(int16_t e) { error = e; }
  // Whether lines carry drill-down links (an on-screen preview).
  virtual bool WantMetaData() const { return wantMetaData; }
  void SetWantMetaData(bool want) { wantMetaData = want; }

  void CompanyHeader();
  // Null leaves the report without a current ruler (the standard one).
  void UseRuler(CRepRuler* ruler) { current = ruler != nullptr ? ruler : &stdRuler; }
  // The one-column ruler of headings and notes.
  CRepRuler* UseStdRuler();
  CRepRuler* CurrentRuler() const { return current; }
  void SizeRuler(CRepRuler* ruler);
  void SetBestPageWidth(int32_t width) { pageWidth = width; }
  void PageBreak();
  // Lines still free on the page; the base has no pages.
  virtual int32_t LinesLeft() const { return 1000; }
  int32_t PageWidth() const { return pageWidth; }

  // One line of cells through the current ruler.
  void Print(std::vector<RepCell> cells);
  void NewLine();
  void RuleLine(float thickness);
  void CentredHeader(const std::string& text);
  // The heading repeated at the top of each page until removed.
  void InstallRunningHeader(const CRepRuler& ruler, std::vector<RepCell> cells);
  void PrintRunningHdr();
  void KillRunningHeader() { runningHeader.reset(); }
  bool HasRunningHeader() const { return runningHeader != nullptr; }
  // Links the last line written to records of a table.
  void PutMetaData(int16_t table, std::vector<uint32_t> records);

  bool IsOpen() const { return open; }
  bool Completed() const { return completed; }
  const std::vector<RepLine>& Lines() const { return lines; }

 protected:
  // Where each line goes; the base keeps it.
  virtual void Emit(RepLine line) { lines.push_back(std::move(line)); }

 private:
  RepLine Styled(RepLine::Kind kind, const CRepRuler* ruler) const;

  std::vector<RepLine> lines;
  CRepRuler stdRuler;
  CRepRuler* current = &stdRuler;
  std::unique_ptr<RepLine> runningHeader;
  int32_t pageWidth = 0;
  int16_t error = 0;
  bool wantMetaData = false;
  bool open = false;
  bool completed = false;
};
