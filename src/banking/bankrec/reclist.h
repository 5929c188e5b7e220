// The reconciliation list of the bank reconciliation window: the candidate lines of the
// bank account, ticked off against the statement by a click in the tick column, by Space
// on the cursor row, or a whole analysis group at once with Alt. A ticked row shows a
// mark by the amount's sign and its colours two thirds of the way to white. The list
// sorts the tick column by the ticked set and the amount column by the amount.
#pragma once

#include <cstdint>

#include "database/selection.h"
#include "lists/filters/xreclist.h"
#include "lists/recordlist.h"

class CBankRec5;
class CSet;
class CMachineEvent;

// Images of the tick column: a ticked debit (or zero), a ticked credit, and a pressed cell.
inline constexpr const char* kTickedDebitIcon = "ICON146";
inline constexpr const char* kTickedCreditIcon = "ICON160";
inline constexpr const char* kPressedTickIcon = "ICON147";
// Sounds of a tick and an untick.
inline constexpr int16_t kTickSound = 128, kUntickSound = 129;

class CReconListPane5 : public CRecordList {
 public:
  static constexpr int16_t kClass = 32;

  // The list keeps a keyboard cursor row, which Space ticks.
  void IRecordList(CView* enclosure, CBureaucrat* supervisor, CForm* form, ColumnSet columns, int16_t columnCount,
                   int16_t stretch, int16_t lineHeight, int32_t rows, int16_t item, CRecord* record) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void PrepareLine(int32_t row) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) override;
  void PrepareLineForDrawing(int32_t row) override { PrepareLine(row); }
  void SetColour(int32_t row) override;

  // Flips the row's tick (and, with Alt, the rows of its analysis group, after asking).
  void FlipLine(int32_t row, bool group);
  // The row's transaction may be ticked: off hold, or taken off it now.
  bool CheckNotOnHold(int32_t row);
  // Ticks or unticks the line through the window, which keeps the statement items, the
  // change counter and the totals.
  bool SetLineReconciled(uint32_t recordNumber, unsigned char tick);
  // The record number of the row; -1 outside the rows.
  int32_t RowRecord(int32_t row);
  // The rectangle of the row's tick cell: the last tick column to the pane's right edge;
  // empty when the list has no tick column.
  LongRect TickCell(int32_t row);

  // Draws the row pressed (light grey, the pressed mark in the tick cell) or as it is, as
  // a press in the tick cell shows it until the release.
  void ShowPressed(int32_t row, bool pressed);
  // Ticking (tick mode) and reviewing are the window's.
  bool Ticking() const;
  bool Reviewing() const;

 private:
  CBankRec5* Window() const;

  bool rowTicked = false;   // the prepared row's
  bool rowLoaded = false;   // its transaction was found
  int32_t pressedRow = -1;  // drawn pressed while the button is held
};

class CBankRecRecList5 : public CXRecList {
 public:
  // The tick column sorts by the ticked set, the amount column by amount, the description
  // by the transaction's payee then description, any other by its field and, with Alt,
  // the column sorted before.
  int16_t SelectColumn(int16_t column) override;
};

// Sort keys: 1 for a ticked line, else 0; the amount as hundredths.
void Face_fn(CRecord* record, void* key);
void Amt_fn(CRecord* record, void* key);
// Sorts Detail lines (read through `line`) by tick (the set's members, read from no record)
// or by amount; false when the sort gave up (the lines are then in record order).
bool SortReconLines(CSelection* lines, CRecord* line, const CSet* ticked, bool byTick, tDirection direction);
