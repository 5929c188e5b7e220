// The statement list of the bank reconciliation window: the ticked lines in the order they
// were ticked, with deposits, withdrawals and a running balance from the statement's
// opening balance, so that it reads as the bank's own statement. Its rows are the window's
// statement items; a row is unticked from here with Clear.
#pragma once

#include <cstdint>
#include <vector>

#include "lists/clistpane.h"

class CBankRec5;
class CBankRecItem;

class CStatementFacsimile : public CCListPane {
 public:
  static constexpr int16_t kClass = 33;
  static constexpr int16_t kRunningBalance = -101;
  static constexpr int32_t kClearCommand = 21;

  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void AddContextualCommands(CContextMenu* menu) override;
  void ChangedListSize() override;
  void PrepareLine(int32_t row) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;

  // The statement opening balance plus the amounts of items 1 to row + 1.
  double RunningBalance(int32_t row);

 private:
  CBankRec5* Window() const;
  CList* Items() const;

  CBankRecItem* shown = nullptr;  // the row prepared
  std::vector<double> balances;     // running balances by row, made when first asked
  uint8_t inMenus = 0;
};

// Registers the statement list's and the reconciliation list's pane classes.
void RegisterReconListPanes();
