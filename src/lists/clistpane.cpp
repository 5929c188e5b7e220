// The list pane over objects in memory: rows are the list's objects, cells their fields.
// Deleting a row disposes of its object; dragging one moves it in the list and tells the
// owner, so what the owner keeps in step with the rows can follow.
#include "lists/clistpane.h"

#include <algorithm>
#include <cstring>

#include "app/document/sessionstate.h"
#include "app/shell/shellhelpers.h"
#include "database/recordset.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/bartender.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "framework/views/control.h"
#include "framework/views/panorama.h"
#include "framework/views/window.h"
#include "model/records/record.h"
#include "parser/nametable.h"
#include "platform/cursor.h"

namespace {

// Shows a CList of objects as rows of text and lets the user delete or reorder them. PrepareLine
// looks up a row's object and keeps it in current, from which GetText then fills the cells, so a
// row must be prepared before its text is asked for. Calculated columns also need the inherited
// record bound to that object. Both pointers are borrowed from the list and are dropped before an
// object is disposed of. Changes made by the user are reported to the form through TellForm.
constexpr int32_t kDeleteCommand = 3010;
constexpr int16_t kMadeColumnWidth = 80;
// The rows start this far below the top of the heading, as in the record list panes.
constexpr int16_t kHeadingRow = 18;
constexpr uint8_t kBorderedSet = 0x40;

}  // namespace

void CCListPane::ICListPane(CView* enclosure, CForm* owner, int16_t columnSet, CList* objects, int16_t itemNumber) {
  ColumnSet set;
  int16_t stretch = -1, count = 0;
  uint8_t flags = 0;
  if (columnSet >= 1) {
    LoadCols(columnSet, flags, stretch, count, set);
  } else {
    count = int16_t(-columnSet);
    set.resize(size_t(count));
    for (int16_t k = 0; k < count; ++k) {
      set[size_t(k)].width = kMadeColumnWidth;
      set[size_t(k)].field = k;
      set[size_t(k)].align = 'L';
    }
  }
  bool titled = false;
  // Worked out before the set is moved into IRecordList. A title that is present but empty does
  // not count.
  for (const tColumns& column : set) titled = titled || (column.title && !column.title->empty());
  heading = nullptr;
  CView* rowsIn = enclosure;
  if (enclosure != nullptr && dynamic_cast<CScrollPane*>(enclosure) == nullptr && dynamic_cast<CPane*>(enclosure))
    rowsIn = FrameRows(enclosure, (flags & kBorderedSet) != 0, titled);
  list = objects;
  IRecordList(rowsIn, owner, owner, std::move(set), count, stretch, 0, objects != nullptr ? objects->GetNumItems() : 0,
              itemNumber, nullptr);
  // FrameRows has already given the heading the address of titles; its view can be tied to this
  // pane only now that the pane is initialised.
  titles.view.SetPane(this);
  current = nullptr;
  deletable = true;
}

CView* CCListPane::FrameRows(CView* placeholder, bool bordered, bool titled) {
  // The cast relies on ICListPane having checked that the enclosure is a CPane.
  auto* holder = static_cast<CPane*>(placeholder);
  CView* inside = holder;
  LongRect area{0, 0, holder->height, holder->width};
  if (bordered) {
    auto* border = new CBorder;
    border->IBorder(holder, holder, holder->width, holder->height, 0, 0, sizeELASTIC, sizeELASTIC);
    border->SetThickness(2);
    inside = border;
    border->GetInterior(area);
  }
  if (titled) {
    heading = new CHeading;
    heading->IHeading(inside, inside, &titles, sizeELASTIC, bordered);
    heading->clickable = 0;
    // An unbordered place 200 high leaves the rows 182, starting at 18. One only 10 high would
    // give -8, which the max below holds at 0.
    area.top += kHeadingRow;
  }
  auto* scroll = new CScrollPane;
  scroll->IScrollPane(inside, inside, int16_t(area.right - area.left), int16_t(std::max<int32_t>(area.bottom - area.top, 0)),
                      area.left, area.top, sizeELASTIC, sizeELASTIC, false, true, false);
  scroll->SetSteps(80, 1);
  scroll->SetOverlaps(0, 0);
  return scroll;
}

void CCListPane::Dispose() {
  // The heading goes after the rows (it was made first): it must not reach back to them.
  if (heading != nullptr) heading->owner = nullptr;
  heading = nullptr;
  titles.view.SetPane(nullptr);
  CalculateFor(nullptr);  // the row's record is the list's, not ours to dispose of
  CRecordList::Dispose();
}

// ---- Rows ---------------------------------------------------------------------------------

void CCListPane::PrepareLine(int32_t row) {
  CObject* object = list != nullptr ? list->NthItem(row + 1) : nullptr;
  // An object that is not a CStructure leaves current null, and GetText then answers empty text
  // for its cells.
  current = dynamic_cast<CStructure*>(object);
}

void CCListPane::GetText(int32_t /*row*/, int16_t column, StringPtr text) {
  text[0] = 0;
  if (current == nullptr || column < 0 || column >= columns) return;
  if (cols[size_t(column)].field != kCalculatedField) {
    current->Fetch(cols[size_t(column)].field, text);
    return;
  }
  // A calculated column reads the fields of the row's record.
  auto* row = dynamic_cast<CRecord*>(current);
  if (row == nullptr) return;
  CalculateFor(row);
  CalculatedText(column, text);
}

void CCListPane::CalculateFor(CRecord* row) {
  // Several calculated columns of one row share a single binding; the name table is thrown away
  // only when the record changes.
  if (record == row) return;
  // The calculations' names are bound to the record they were made for.
  if (nameTable != nullptr) {
    nameTable->DisposeAll();
    nameTable = nullptr;
  }
  record = row;
}

void CCListPane::ChangedListSize() {
  // The list may have lost objects since the last drawing, so neither borrowed pointer can be
  // kept.
  current = nullptr;
  CalculateFor(nullptr);
  rows = list != nullptr ? list->GetNumItems() : 0;
  // The highlight is indexed by row, so a new set of the new size replaces it instead of letting
  // old marks fall on other rows.
  auto* none = new CSet;
  none->ISet(rows);
  if (highlight != nullptr) highlight->Dispose();
  highlight = none;
  FitToRows();
  NotifyHighlight();
  Refresh();
}

// ---- Commands -----------------------------------------------------------------------------

void CCListPane::TellForm(int32_t bit) {
  // The item number shares one command value with the message bit: item 5 under the pointer is
  // sent as 0x04000005. A pane with item number 0 reports nothing.
  if (item != 0 && form != nullptr) form->DoCommand(bit | item);
}

void CCListPane::DoCommand(int32_t command) {
  if (command != kDeleteCommand || !deletable) {
    CRecordList::DoCommand(command);
    return;
  }
  const int32_t row = GetSelect(1);
  CObject* object = list != nullptr ? list->NthItem(row + 1) : nullptr;
  if (object == nullptr) return;
  current = nullptr;
  CalculateFor(nullptr);
  // The object leaves the list before it is disposed of, so the list does not keep a dead pointer.
  // The form is told last, when rows and highlight agree again.
  list->Remove(object);
  object->Dispose();
  SelectNone();
  ChangedListSize();
  TellForm(kItemMessage);
}

void CCListPane::UpdateMenus() {
  CRecordList::UpdateMenus();
  if (gBartender == nullptr) return;
  if (deletable && GetSelect(1) >= 0 && !UserIsReadOnly()) gBartender->EnableCmd(kDeleteCommand);
  Str255 noun;
  StdToP("List Item", noun);
  AdjustEditMenu(noun, false);
}

// ---- Dragging -----------------------------------------------------------------------------

void CCListPane::DoClick(const LongPoint& point, CMachineEvent* event) {
  if (!IsEnabled()) return;
  if (reorderProc == nullptr) {
    CRecordList::DoClick(point, event);
    return;
  }
  int32_t target = -1;
  bool dragged = false;
  const int32_t clicked = TrackRowDrag(point, event, target, dragged);
  if (clicked < 0) return;
  if (target != clicked && list != nullptr) {
    current = nullptr;
    // Rows count from 0 and list positions from 1: dragging row 2 to row 5 moves the object at 3
    // to 6 and reports (3, 6). The list is changed first, so the owner's procedure finds the new
    // order.
    list->MoveToIndex(list->NthItem(clicked + 1), target + 1);
    Refresh();
    reorderProc(reorderContext, clicked + 1, target + 1);
  }
  SetSelect(target, false, true);
  anchor = target;
  SetArrowCursor();
  if (CWindow* window = GetEnclosingWindow()) window->Update();
  TellForm(kItemMessage);
}

void CCListPane::AdjustCursor(const LongPoint& point) {
  if (reorderProc == nullptr || !ModifierKeyIsDown(optionKey)) {
    CRecordList::AdjustCursor(point);
    return;
  }
  const int32_t line = LineHeight();
  if (line > 0 && point.v >= 0 && point.v / line < rows) {
    SetCursorResource(kRowDragCursor);
    TellForm(kPointerOverBit);
  } else {
    SetArrowCursor();
  }
}

void CCListPane::Draw(const LongRect& area) {
  // The rows are drawn first so that the drop mark lies on top of them.
  CRecordList::Draw(area);
  DrawDropMark();
}
