// One-column text list panes and the drag-reorderable one. Both panes use a column set made
// on the spot: one left-aligned column that stretches to the pane's width.
#include "lists/stringlistpane.h"

#include <algorithm>
#include <cstdlib>

#include "database/recordset.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/core/waitcursor.h"
#include "framework/forms/form.h"
#include "lists/stringlist.h"

namespace {

// Shows strings as rows of a single column and lets the user reorder them by dragging. GetText
// fetches a row's text from an owned string list or from a string resource, and DrawCell draws a
// line instead where the text marks a separator. Rows count from 0 but list positions from 1, so 1
// is added or taken away between them. After strings are added or removed, ChangedListSize has to
// run to bring the row count and highlight into step. A drag ends in Swap, which moves the item
// within the list and calls the move callback.
constexpr int32_t kStringPointerOverMessage = 0x4000000;

// The text must be exactly "(-"; a longer one that begins so is drawn as ordinary text.
bool IsSeparatorText(ConstStringPtr text) { return text[0] == 2 && text[1] == '(' && text[2] == '-'; }

// A horizontal line across the row's middle, in place of its text.
void DrawRowSeparator(CListPane& pane, int32_t row, const LongRect& rect, const RGBColor& colour) {
  LongRect line;
  pane.GetLineRect(row, line);
  // The height comes from the whole line and the ends from the cell: a line from 20 to 36 is
  // crossed at 28.
  const int32_t middle = (line.top + line.bottom) / 2;
  pane.SetForeColor(&colour, 1);
  pane.PenWidth(1);
  pane.DrawLine({middle, rect.left}, {middle, rect.right});
  pane.RestoreColour();
}

}  // namespace

const RGBColor CStringListPane::kSeparatorLineColour{0xD000, 0xD000, 0xD000};
const RGBColor CStringResList::kSeparatorLineColour{0x8080, 0x8080, 0x8080};

ColumnSet CStringListPane::OneColumn() {
  ColumnSet set(1);
  set[0].width = 1;
  set[0].field = 0;
  set[0].align = 'L';
  return set;
}

// ---- CStringListPane ----

void CStringListPane::IStringListPane(CView* enclosure, CForm* owner, int16_t lineHeight, CStringList* strings,
                                      int16_t itemNumber) {
  // The pane takes the list over and disposes of it in Dispose; a null list gives a pane without
  // rows.
  list = strings;
  IListPane(enclosure, owner, owner, OneColumn(), 1, 0, lineHeight, list ? list->Count() : 0, itemNumber);
  SetSelectionMode(kStringListMode);
}

void CStringListPane::GetText(int32_t row, int16_t, StringPtr text) {
  text[0] = 0;
  if (list) list->GetString(row + 1, text);
}

void CStringListPane::DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) {
  Str255 text;
  GetText(row, column, text);
  if (IsSeparatorText(text)) {
    DrawRowSeparator(*this, row, rect, kSeparatorLineColour);
    return;
  }
  CTypeSelListPane::DrawCell(row, column, rect, align);
}

void CStringListPane::ChangedListSize() {
  rows = list ? list->Count() : 0;
  // Highlighted row numbers may stand for other strings after a change, so none is kept; a caller
  // that wants a row selected must select it after this call.
  highlight->SelectNone();
  CTypeSelListPane::ChangedListSize();
}

void CStringListPane::Dispose() {
  if (list) list->Dispose();
  // Cleared before the base class is disposed of, so GetText finds no list instead of a dead one.
  list = nullptr;
  CTypeSelListPane::Dispose();
}

// ---- CStringResList ----

void CStringResList::IStringResList(CView* enclosure, CForm* owner, int16_t lineHeight, int16_t number,
                                    int16_t itemNumber) {
  listNumber = number;
  IListPane(enclosure, owner, owner, CStringListPane::OneColumn(), 1, 0, lineHeight,
            GetNumberOfStringsInResource(number), itemNumber);
  SetSelectionMode(CStringListPane::kStringListMode);
}

void CStringResList::GetText(int32_t row, int16_t, StringPtr text) {
  text[0] = 0;
  if (row >= 0 && row < rows) GetIndStringFromResource(text, listNumber, int16_t(row + 1));
}

void CStringResList::DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) {
  Str255 text;
  GetText(row, column, text);
  // Here a text that merely begins with "(" is a separator, unlike in CStringListPane. The length
  // is tested first because text[1] is not set for an empty text.
  if (text[0] > 0 && text[1] == '(') {
    DrawRowSeparator(*this, row, rect, kSeparatorLineColour);
    return;
  }
  CTypeSelListPane::DrawCell(row, column, rect, align);
}

// ---- CDragStringListPane ----

void CDragStringListPane::Swap(int32_t from, int32_t to) {
  const int32_t count = list ? list->Count() : 0;
  if (from >= 1 && from <= count && to >= 1 && to <= count && from != to) {
    CObject* moving = list->NthItem(from);
    const int32_t step = to > from ? 1 : -1;
    // Moves one item along and shifts those it passes: with A B C D, from 1 to 3 gives B A C D and
    // then B C A D.
    for (int32_t at = from; at != to; at += step) {
      // Exchanging with the neighbour keeps every other item in its order.
      list->MoveToIndex(moving, at + step);
      RefreshLine(at - 1);
      RefreshLine(at + step - 1);
    }
  }
  // Called with the positions as they were passed in, also when the test above moved nothing.
  if (moveCallback) moveCallback(moveContext, from, to);
}

void CDragStringListPane::Draw(const LongRect& area) {
  CStringListPane::Draw(area);
  DrawDropMark();
}

void CDragStringListPane::DoClick(const LongPoint& point, CMachineEvent* event) {
  if (!IsEnabled()) return;
  int32_t target = -1;
  bool dragged = false;
  const int32_t clicked = TrackRowDrag(point, event, target, dragged);
  if (clicked < 0) return;
  if (dragged) {
    // A row dropped on its own place is not moved, but it is still selected below.
    if (target != clicked) Swap(clicked + 1, target + 1);
    SetSelect(target, false, true);
    RefreshLine(clicked);
    RefreshLine(target);
    anchor = std::clamp<int32_t>(target, 0, rows - 1);
  }
  SetArrowCursor();
  // Sent for a plain click as well as a drag, and after Swap, so the supervisor finds the list in
  // its new order.
  if (item >= 1 && supervisor) supervisor->DoCommand(kItemMessage | item);
}

void CDragStringListPane::AdjustCursor(const LongPoint& point) {
  if (!IsActive()) return;
  const int32_t line = LineHeight();
  const bool overRow = line > 0 && point.v >= 0 && point.v / line < rows;
  if (overRow) {
    // Over a row no cursor is set here: the supervisor gets the message combined with the item
    // number.
    if (supervisor) supervisor->DoCommand(kStringPointerOverMessage | item);
  } else {
    SetArrowCursor();
  }
}
