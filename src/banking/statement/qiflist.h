// CQIFList, the grid of a loaded bank statement: one row per statement line (a group of
// rows per statement transaction), where the user corrects texts, chooses the account or
// the customer or supplier of a line, splits a line over several accounts, skips a line,
// ticks it reconciled and allocates it to invoices through the mini receipt. The grid keeps
// its groups sound: a group's line amounts add up to the statement amount whenever an
// amount cell is left (a remainder line is added otherwise), a skipped group has one line
// and an allocated line has no continuations.
//
// The window that holds the grid is reached only through QIFGridOwner, so that any form (the
// statement import window, a test's host form) can hold it.
#pragma once

#include <cstdint>
#include <string>

#include "lists/grid/editclist.h"
#include "platform/mactypes.h"
#include "receivables/allocation/entrypane.h"

class CList;
class CSplit;
class CStatementLine;
class CTempChqInfo;

// What the grid asks of the window that holds it.
class QIFGridOwner {
 public:
  virtual ~QIFGridOwner() = default;
  // The window's default accounts of money in and money out: a line on one of them shows
  // "Default".
  virtual std::string DefaultReceiptAccount() = 0;
  virtual std::string DefaultPaymentAccount() = 0;
  // The bank account the statement is of (the rules' Contra).
  virtual std::string BankAccount() = 0;
  // A cell of the grid was entered or typed in, or its lines changed: the window's item
  // hit of the grid's item.
  virtual void GridItemHit(int16_t item) = 0;
};

// What the statement lines other than `excluded` pay against the invoice (by sequence
// number): each allocation entry naming it adds its amount, or, when it writes off the rest
// or takes the discount, the invoice's whole outstanding amount (Gross - AmtPaid).
double SumPaymentsInBatchListAgainstInvoice(CList* lines, int32_t invoice, const CTempChqInfo* excluded);

class CQIFList : public CEditCList, public MBatchSumProvider {
 public:
  static constexpr int16_t kColumnList = 555;
  enum : int16_t {
    kStatusColumn = 0,
    kReconcileColumn = 1,
    kRefColumn = 2,
    kDateColumn = 3,
    kPayeeColumn = 4,
    kMemoColumn = 5,
    kDepositColumn = 6,
    kWithdrawalColumn = 7,
    kNameColumn = 8,
    kAccountColumn = 9,
    kAccountNameColumn = 10,
    kAmountColumn = 11,
  };
  static constexpr int32_t kDeleteSplitCommand = kDeleteLineCommand;
  static constexpr int32_t kApplyRuleCommand = 3077;
  static constexpr int32_t kNewRuleCommand = 3078;
  // The mode of the name and account cells' editors: a code (capitals, no blanks) with the
  // arrow that opens its record.
  static constexpr uint32_t kCodeCellMode = 270356;
  // GetTransactionType with no current line.
  static constexpr uint16_t kNoTransactionType = 16191;

  void IEditList(CView* enclosure, CBureaucrat* supervisor, CForm* form, std::vector<tColumn> columns,
                 int16_t stretchColumn, int16_t rowHeight, int32_t rowCount, int16_t itemNumber) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char alignment) override;
  void PrepareToExitCell(const LongPoint& cell) override;
  bool ExitTextField(const LongPoint& cell) override;
  void EnterTextField(const LongPoint& cell) override;
  void ItemHit(const LongPoint& cell) override;
  void SetText(int32_t row, int16_t column, const std::string& text) override;
  int16_t Type(const LongPoint& cell) override;
  int16_t Format(const LongPoint& cell) override;
  int16_t Length_(const LongPoint& cell) override;
  void GoToCell(const LongPoint& cell, uint8_t flag = 0) override;
  void GoToNextCell() override;
  bool IsEditable(const LongPoint& cell) override;
  void EndOfList() override;
  // What the other lines pay against the invoice; the allocation open in the mini receipt
  // is left out.
  virtual double SumPaymentsInBatchAgainstInvoice(int32_t invoice);
  // The mini receipt's question, through its batch interface.
  double SumPaymentsInBatchListAgainstInvoice(int32_t sequence) override {
    return SumPaymentsInBatchAgainstInvoice(sequence);
  }

  // Divides the current line's group by the rule: skipped, allocated to the rule's name or
  // matched invoice, or split over the rule's accounts. False when the cell being edited
  // would not let go, or with no current line.
  bool ApplySplit(CSplit* rule);

  // The current line's memo (0), payee (1) or reference (2); empty for any other or with
  // no current line.
  void GetTransactionText(StringPtr out, int16_t which);
  // The current line's absolute amount; 0 with none.
  double GetTransactionTotal();
  // The current line's type ("CR" or "CP"); kNoTransactionType with none.
  uint16_t GetTransactionType();

  // Appends a line (which the grid takes) after the last, as lines arrive one by one while
  // the window is open; the statement's whole list comes through SetList.
  void AppendLine(CStatementLine* line);

  void SetOwner(QIFGridOwner* to) { owner = to; }
  QIFGridOwner* Owner() const { return owner; }
  // The reconcile column's check boxes show, and take clicks, only while it is on.
  void SetReconcileColumn(bool on);
  bool ReconcileColumnOn() const { return reconcileColumn; }

  // The line of the row; null (logged) for a row without one.
  CStatementLine* Line(int32_t row) const;
  // The current row; -1 with none.
  int32_t CurrentRow() const { return activeCell.v >= 0 && activeCell.v < rows ? activeCell.v : -1; }
  // The first and last rows of the row's group.
  int32_t GroupFirst(int32_t row) const;
  int32_t GroupLast(int32_t row) const;
  // "Skip", "Auto", "Manual" or "Default" for a first line; empty for a continuation.
  std::string StatusText(int32_t row) const;

 private:
  // The mini receipt over the row's line: a new allocation for the line's name, or the
  // line's own allocation; the one it gives back, null when cancelled.
  CTempChqInfo* RunAllocation(int32_t row, bool isNew);
  // Adds a continuation after the row: its account and line amount given, everything else
  // as the row's line.
  void AddContinuation(int32_t row, const std::string& account, double amount);
  // Removes the continuations of the group that starts at the row; how many went.
  int32_t RemoveContinuations(int32_t first);
  void ToggleSkip(int32_t row);
  void ToggleReconcile(int32_t row);
  void DeleteSplitLine();
  void OpenCodeRecord();
  // Follows the mouse inside the rect while the button is down, showing the pressed state
  // of a check box cell; whether it was released inside.
  bool TrackInside(const LongRect& rect, int32_t row, int16_t column, CMachineEvent* event);
  void TellOwner();
  // Redraws every row from the row on (lines came or went above them).
  void RedrawFrom(int32_t row);

  QIFGridOwner* owner = nullptr;
  CTempChqInfo* editedAllocation = nullptr;  // the one open in the mini receipt: not summed
  // The check box being pressed.
  int32_t pressedRow = -1;
  int16_t pressedColumn = -1;
  bool pressedState = false;
  bool pressed = false;
  bool reconcileColumn = false;
};
