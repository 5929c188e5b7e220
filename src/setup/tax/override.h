// The tax amount override window: the tax of one transaction per tax code, as the entry
// window totalled it into the tax table's scratch accumulators, corrected by the user to
// the amounts on the supplier's document. An accepted run leaves the corrected amounts in
// the accumulators for the entry window to turn into override lines; a posted
// transaction's amounts are shown and never changed.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"
#include "lists/grid/editclist.h"
#include "transactions/entry/trnentryhooks.h"

class CEdList;
class CTransaction;

// The grid: one tax override line per row (a detail line used as a holder: its tax code
// and tax amount).
class CTaxOverride : public CEditCList {
 public:
  enum : int16_t { kCodeColumn = 0, kNameColumn = 1, kRateColumn = 2, kTaxColumn = 3 };
  static constexpr int32_t kMostRows = 99;

  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void SetText(int32_t row, int16_t column, const std::string& text) override;
  void ItemHit(const LongPoint& cell) override;
  CStructure* MakeItem() override;
  void EnterTextField(const LongPoint& cell) override;
  bool ExitTextField(const LongPoint& cell) override;
  int16_t Type(const LongPoint& cell) override;
  int16_t Format(const LongPoint& cell) override;
  int16_t Length_(const LongPoint& cell) override;
  bool IsEditable(const LongPoint& cell) override;

  // The sum of the rows' tax.
  double Total();

  bool readOnly = false;  // a posted transaction's amounts
};

class CTaxOverrideForm : public CForm {
 public:
  static constexpr int16_t kForm = 5596;
  static constexpr int16_t kColumnList = 401;
  enum : int16_t { kOK = 1, kRemove = 2, kGrid = 3, kAdd = 4, kDelete = 5, kCancel = 7 };

  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override { valid = 1; }
  CPane* MakeListPane(int16_t item, int16_t flags) override;

  CTaxOverride* Grid() const { return grid; }
  bool Posted() const { return posted; }
  // How the window was closed: by OK, by the remove button, or cancelled.
  TrnTaxOverride closed = TrnTaxOverride::kCancelled;

 private:
  CTaxOverride* grid = nullptr;
  CEdList* embedded = nullptr;
  bool posted = false;
};

// The item that closes the window to take the overrides off the transaction.
inline constexpr int16_t gTaxOverrideDefaultButton = CTaxOverrideForm::kRemove;

// Runs the window modally over the transaction, whose tax per code the tax table's scratch
// accumulators hold. Accepted (never for a posted transaction), the accumulators hold the
// amounts to override with.
TrnTaxOverride RunTaxOverride(CTransaction& transaction);

// The window as the transaction entry window's tax footer opens it.
void InstallTaxOverride();
