// CTypeSelListPane, the list pane that selects by typing: keys typed in quick succession
// select the first row whose first column starts with them, the left and right arrows
// step to the alphabetically previous and next row (wrapping round), and Space acts as a
// double click on the selection. A pane over a selection's records looks typed text up in
// the first column's field alone, through its index when it has one.
#pragma once

#include <cstdint>

#include "framework/views/typeselect.h"
#include "lists/listpane.h"

class CSelection;

class CTypeSelListPane : public CListPane {
 public:
  void IListPane(CView* enclosure, CBureaucrat* supervisor, CForm* form, ColumnSet columns,
                 int16_t columnCount, int16_t stretch, int16_t lineHeight, int32_t rows,
                 int16_t item) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void Dawdle(int32_t& sleep) override;

  // time: the key's event time in ticks.
  virtual void KeyboardSelect(unsigned char key, uint32_t time);
  // Selects the first row whose first column matches the pattern ("@" a wildcard, case
  // ignored); nothing when none does.
  virtual void HighlightByText(ConstStringPtr pattern);
  // The first row HighlightByText selects, -1 for none: through the rows' selection when the
  // first column shows a text field of its table, else each row's text read in turn.
  int32_t FindTypedRow(ConstStringPtr pattern);
  // The selection whose walk positions are this pane's rows and whose text fields its field
  // columns show as they are stored; null when the rows are not a selection's.
  virtual CSelection* RowSelection() { return nullptr; }
  // direction +1: the row with the smallest text greater than the text, -1: the greatest
  // smaller one; none: the first (+1) or last (-1) row.
  virtual void HighlightNextAlphabetical(ConstStringPtr text, int16_t direction);

  TypeAhead typeAhead;
};
