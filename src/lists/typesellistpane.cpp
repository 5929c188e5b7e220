// The type-select list pane: the typing rule is the framework's TypeAhead; this pane
// looks the typed text up in its first column, or in its selection's field when the
// column shows one.
#include "lists/typesellistpane.h"

#include <cstring>

#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "framework/bridges/qsview.h"
#include "framework/core/application.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "schema/schema.h"

namespace {

// Lets the user pick a list row from the keyboard. DoKeyDown sorts the keys: arrows step
// alphabetically by the first column, Space can act as a double click, typed characters go through
// KeyboardSelect into typeAhead, and the rest go to CListPane. Typed text is looked up later, when
// Dawdle finds a pattern due and passes it to HighlightByText. Both ways of selecting a row end by
// sending the item command if item is positive.
enum : int { kLeftArrow = 28, kRightArrow = 29, kSpace = 32, kFirstTyped = 33, kLastTyped = 122 };
// The focus class of lists.
constexpr uint8_t kListFocusClass = 2;

bool AnyCommandKey(CMachineEvent* event) {
  return CListPane::KeyHeld(event, cmdKey) || CListPane::KeyHeld(event, optionKey) ||
         CListPane::KeyHeld(event, controlKey);
}

}  // namespace

void CTypeSelListPane::IListPane(CView* encl, CBureaucrat* sup, CForm* owner, ColumnSet set,
                                 int16_t count, int16_t stretch, int16_t height, int32_t rowCount,
                                 int16_t itemNumber) {
  wantsFocus = kListFocusClass;
  focusBorderWanted = 1;
  CListPane::IListPane(encl, sup, owner, std::move(set), count, stretch, height, rowCount, itemNumber);
}

void CTypeSelListPane::DoKeyDown(int key, CMachineEvent* event) {
  if (key == kLeftArrow || key == kRightArrow) {
    const int32_t first = highlight->NextMember(0);
    // Without a highlighted row in range there is no text to step from, so the arrows do nothing.
    if (first < 0 || first >= rows) return;
    PrepareLine(first);
    Str255 text;
    text[0] = 0;
    GetText(first, 0, text);
    HighlightNextAlphabetical(text, key == kLeftArrow ? -1 : 1);
    return;
  }
  // While typed text is held, or with nothing selected, Space goes on to CListPane, as the typed
  // range below starts at 33.
  if (key == kSpace && !typeAhead.Holding(GetCurrentTicks()) && highlight->PopCount() > 0) {
    gClicks = 2;
    DoDoubleClick(event);
    return;
  }
  // Shift is not among the tested modifiers, so capitals count as typing, while command, option
  // and control combinations reach CListPane.
  if (key >= kFirstTyped && key <= kLastTyped && !AnyCommandKey(event)) {
    KeyboardSelect(uint8_t(key), event && event->event ? uint32_t(event->GetTime()) : GetCurrentTicks());
    BecomeGopher();
    return;
  }
  CListPane::DoKeyDown(key, event);
}

void CTypeSelListPane::KeyboardSelect(unsigned char key, uint32_t time) {
  typeAhead.Key(key, time, GetCurrentTicks(), gSleepTime);
}

void CTypeSelListPane::Dawdle(int32_t& sleep) {
  Str31 pattern;
  if (typeAhead.Due(GetCurrentTicks(), sleep, pattern)) HighlightByText(pattern);
  CListPane::Dawdle(sleep);
}

void CTypeSelListPane::HighlightByText(ConstStringPtr pattern) {
  const int32_t row = FindTypedRow(pattern);
  // Without a match the selection and scroll position stay as they were and no command is sent.
  if (row < 0) return;
  SetSelect(row, false, true);
  ScrollToSelectionCentred();
  if (item > 0) DoCommand(kItemMessage | item);
}

int32_t CTypeSelListPane::FindTypedRow(ConstStringPtr pattern) {
  CSelection* selection = RowSelection();
  // The quick lookup needs as many records as rows, so that a position can serve as a row number,
  // and a string field that is not secret. Anything else, such as a pane without columns (field
  // -1), is compared row by row.
  const int16_t field = columns > 0 ? cols[0].field : -1;
  // Formatting every row reads each record whole; the field alone is enough for a text.
  if (selection != nullptr && selection->RecordsInSelection() == rows && field >= 0 &&
      field < selection->NumFields() && selection->FieldType(field) == kString &&
      !IsSecretField(*selection->FieldSchema(field)))
    return selection->FirstPositionMatching(field, pattern);
  Str255 text;
  for (int32_t row = 0; row < rows; ++row) {
    PrepareLine(row);
    text[0] = 0;
    GetText(row, 0, text);
    if (CompPStrings(text, pattern) == 0) return row;
  }
  return -1;
}

// One pass over the rows, which need not be sorted, keeps in best the nearest text on the wanted
// side. Going up from "Bern" through Cairo, Accra, Bonn: Cairo is taken, Accra is not greater than
// Bern, and Bonn then replaces Cairo.
void CTypeSelListPane::HighlightNextAlphabetical(ConstStringPtr given, int16_t direction) {
  if (rows <= 0) return;
  Str255 best, text;
  best[0] = 1;
  best[1] = direction > 0 ? 255 : 0;
  int32_t bestRow = -1;
  for (int32_t row = 0; row < rows; ++row) {
    PrepareLine(row);
    text[0] = 0;
    GetText(row, 0, text);
    const int16_t toGiven = MatchPStrings(text, given), toBest = MatchPStrings(text, best);
    // Both comparisons are strict, so rows with the given text itself are passed over, and among
    // equal candidates the first row wins.
    if (toGiven == direction && toBest == -direction) {
      std::memcpy(best, text, size_t(text[0]) + 1);
      bestRow = row;
    }
  }
  if (bestRow < 0) bestRow = direction > 0 ? 0 : rows - 1;
  SetSelect(bestRow, false, true);
  ScrollToSelection();
  if (item > 0) DoCommand(kItemMessage | item);
}
