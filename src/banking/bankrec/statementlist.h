// The statement list of the bank reconciliation window: the ticked lines in the order they
// were ticked, with deposits, withdrawals and a running balance from the statement's
// opening balance, so that it reads as the bank's own statement. Its rows are the window's
// statement items; a row is unticked from here with Clear.
#pragma once

#include <cstdint>
#include <vector>

#include "lists/clistpane.h"
#include "model/records/record.h"

class CBankRec5;
class CDetail;

// A statement item: a copy of a ticked line keeping the line's record number.
class CStatementItem : public CStructure {
 public:
  // Takes a copy of the line.
  CStatementItem(const CDetail& line, int32_t recordNumber);
  CStatementItem(const CStatementItem&) = delete;
  CStatementItem& operator=(const CStatementItem&) = delete;
  void Dispose() override;
  CObject* Copy() override;
  void Fetch(int16_t field, StringPtr text) override;

  const CDetail& Line() const { return *line; }
  int32_t RecordNumber() const { return recordNumber; }
  double Amount() const;  // debit - credit

 private:
  CDetail* line;
  int32_t recordNumber;
};

// The item of the statement items whose line has that record number; 0 when none.
int32_t FindStatementItem(const CList& items, int32_t recordNumber);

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

  CStatementItem* shown = nullptr;  // the row prepared
  std::vector<double> balances;     // running balances by row, made when first asked
  uint8_t inMenus = 0;
};

// Registers the statement list's and the reconciliation list's pane classes.
void RegisterReconListPanes();
