// CTaxCombo, the grid of a combined tax code's parts in the tax code window: one row per
// sub-code in the order of the formula, with its name and today's rate from the window's
// own tax table, and a box that compounds it on the taxes above it (never on the first
// row). A combined code, "*", an all-tax code or a code already on another row is refused
// as a part.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/dates.h"
#include "lists/grid/editclist.h"
#include "model/records/record.h"

class CTaxTab;

// One row: the sub-code and whether it is compounded ("*" before it in the formula).
class CSubTax : public CStructure {
 public:
  Str15 code = {};
  bool compound = false;
};

class CTaxCombo : public CEditCList {
 public:
  enum : int16_t { kCodeColumn = 0, kNameColumn = 1, kRateColumn = 2, kCompoundColumn = 3 };
  static constexpr int16_t kColumnList = 400;
  static constexpr int16_t kCodeChars = 5;
  // The rate column: format 11 with a percent sign.
  static constexpr int16_t kRateFormat = 267;

  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char alignment) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void SetText(int32_t row, int16_t column, const std::string& text) override;
  void ItemHit(const LongPoint& cell) override;
  CStructure* MakeItem() override;
  void EnterTextField(const LongPoint& cell) override;
  bool ExitTextField(const LongPoint& cell) override;
  int16_t Format(const LongPoint&) override { return -1; }
  int16_t Length_(const LongPoint&) override { return kCodeChars; }
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  bool IsEditable(const LongPoint& cell) override;

  // The row's line; fails for a row outside the grid.
  CSubTax* Row(int32_t row);
  // Flips the row's compound flag as a click released in its box does and tells the window;
  // false (nothing changed) for the first row, a row outside the grid or a code in use.
  bool ToggleCompound(int32_t row);
  // The box of a row's compound flag, in the grid's coordinates; empty for the first row.
  LongRect CompoundBox(int32_t row);

  const CTaxTab* table = nullptr;  // the window's; not owned
  bool inUse = false;              // the combined code is on detail lines: read only

 private:
  int32_t pressedRow = -1;
};

// Why the code cannot be a part of the combined code on the row `row` of the grid's lines
// (empty: it can): unknown to the table, combined, "*", all tax, or on another row.
std::string SubTaxRefusal(const CTaxTab& table, const CList* lines, int32_t row, ConstStringPtr code);
// The combined rate of the rows at the date, as a fraction: from 1, each row's rate added,
// or for a compounded row multiplied in as (1 + rate), then 1 taken off; 0 without rows.
double CombinedRowsRate(const CTaxTab& table, const CList* lines, tDate date);
