// The record list pane's building, geometry, status line and commands. The pane takes
// the place of a list item of its form: a border (when the column set asks for one), the
// heading with the sort box at its right end, the scrolling record list below them and an
// optional status line along the bottom. Sorting lives in reclist_sort.cpp.
#include "lists/reclist.h"

#include <algorithm>
#include <cstdio>

#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/bridges/qscontrols.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/control.h"
#include "framework/views/panorama.h"
#include "framework/views/paneborder.h"
#include "framework/forms/xwindow.h"
#include "framework/views/listbase.h"
#include "framework/views/window.h"
#include "database/recordset.h"
#include "lists/columnsoverride.h"
#include "lists/listviewoptions.h"
#include "lists/sortbox.h"
#include "model/records/record.h"
#include "platform/alert.h"
#include "foundation/core/waitcursor.h"
#include "schema/schema.h"

namespace {

// The heading row: the list starts this far down (a point more inside a border).
constexpr int16_t kHeadingRow = 18;
// The short status texts below this width.
constexpr int32_t kWideStatus = 201;
// The status line's progress bar colour and its frame.
constexpr RGBColor kProgressColour{0xD1D1, 0xD7D7, 0xE2E2};
constexpr RGBColor kProgressFrame{0xC000, 0xC000, 0xC000};
constexpr RGBColor kStatusRule{0xB000, 0xB000, 0xB000};

// Widths of the columns of a list of every field, by the field's type.
int16_t WidthOfType(const tFieldSchema& field, char& align) {
  // Only the four number types above the dates change align; the others keep the 'L' the caller
  // set. A type not listed, or a binary field whose length is not 38, gets width 0, and
  // ColumnsOfTable still adds its column.
  switch (field.type) {
    case kLong:
    case kDecimal:
    case kDouble:
    case kFloat:
      align = 'D';
      return 90;
    case kDate: return 90;
    case kTime: return 140;
    case kCharLong:
    case kShort:
    case kCharShort: return 50;
    case kBoolean:
    case kChar:
    case kByte: return 40;
    // Six points a character within 24 to 200: length 3 gives 24 instead of 18, length 10 gives
    // 60, and length 40 gives 200 instead of 240.
    case kString: return int16_t(std::clamp<int32_t>(6 * int32_t(field.length), 24, 200));
    case kBinary: return field.length == 38 ? 140 : 0;
  }
  return 0;
}

}  // namespace

// ---- The status line ----

void CStatusText::IStatusText(CView* enclosure, CBureaucrat* supervisor, const LongRect& rect,
                              uint8_t hSizing, uint8_t vSizing) {
  tTemplate entry{};
  entry.kind = kItemStaticText;
  entry.flags = kItemFlagEnabled | kItemFlagVisible;
  entry.rect = rect;
  entry.hSizing = hSizing;
  entry.vSizing = vSizing;
  entry.alignment = 'L';
  entry.fontSize = 10;
  IXStaticText(enclosure, supervisor, entry, 0);
  SetWantsClicks(false);
}

// A value other than 0 also shows a hidden line. Going back to 0 takes away just the bar at the
// next drawing; the text stays as visible as it was.
void CStatusText::SetProgress(float value) {
  progress = std::clamp(value, 0.0f, 100.0f);
  if (progress != 0) Show();
  Refresh();
}

// The bar goes down first and the inherited text last, so the text stays readable over it. Without
// HQ drawing, or at progress 0, only the text is drawn.
void CStatusText::Draw(const LongRect& area) {
  if (progress > 0 && UsingHQ()) {
    EraseViewBackground(frame);
    LongRect box{frame.top, frame.left, frame.bottom - 1, frame.right - 1};
    SetForeColor(&kProgressFrame, 1);
    FrameRoundRect(&box, 3);
    LongRect bar = box;
    // The fill is a share of the box's width: a box 200 points wide at progress 25 is filled for
    // 50 points from its left edge.
    bar.right = bar.left + int32_t(float(box.right - box.left) * progress / 100.0f);
    SetForeColor(&kProgressColour, 1);
    FillRoundRect(&bar, 3);
    // The frame is drawn a second time because the fill starts at the box's own edges and covers
    // part of the first one.
    SetForeColor(&kProgressFrame, 1);
    FrameRoundRect(&box, 3);
  }
  CXStaticText::Draw(area);
}

void CStatusText::AdjustCursor(const LongPoint&) { SetArrowCursor(); }

std::string StatusLineText(int32_t highlighted, int32_t found, int32_t total, int32_t width) {
  // A total of -1 never counts as filtered, whatever was found. With 5 found of 20 and 2
  // highlighted, a wide line reads "found 5 out of 20; 2 highlighted" and a narrow one "5 of 20; 2
  // h/l".
  const bool filtered = total != found && total != -1;
  char text[128];
  if (width < kWideStatus) {
    if (filtered)
      std::snprintf(text, sizeof text, "%d of %d; %d h/l", int(found), int(total), int(highlighted));
    else
      std::snprintf(text, sizeof text, "%d record%s; %d h/l", int(total), total == 1 ? "" : "s", int(highlighted));
  } else if (filtered) {
    std::snprintf(text, sizeof text, "found %d out of %d; %d highlighted", int(found), int(total), int(highlighted));
  } else {
    std::snprintf(text, sizeof text, "%d record%s; %d highlighted", int(total), total == 1 ? "" : "s",
                  int(highlighted));
  }
  return text;
}

// Skipped fields leave no gap, so a column's index is not its field number: with fields 0 to 2
// shown and 3 left out, field 4 becomes column 3. Go through the column's field member, as
// ColumnToField does.
ColumnSet ColumnsOfTable(const CSelection& selection) {
  ColumnSet columns;
  for (int16_t field = 0; field < selection.NumFields(); ++field) {
    if (field == 3) continue;
    const tFieldSchema* schema = selection.FieldSchema(field);
    if (!schema || (schema->flags & kFieldSecret)) continue;
    tColumns column;
    column.field = field;
    column.align = 'L';
    column.title = PToStd(schema->name);
    if (field <= 1)
      column.width = 80;
    else if (field == 2)
      column.width = 160;
    else
      column.width = WidthOfType(*schema, column.align);
    columns.push_back(std::move(column));
  }
  return columns;
}

// ---- Building ----

void CRecList::IRecList(CForm* owner, int16_t id, CSelection* shown, int16_t item, bool hasStatus,
                        bool hasSizeBox, bool withBorder, CRecord* record) {
  // The building order matters: the placeholder's place is read before it is disposed, the list
  // exists before the heading's width and the column override are worked out, and the sort comes
  // last because it needs list, heading and sort box.
  form = owner;
  listId = id;
  selection = shown;
  useWindowTotal = 1;

  int16_t stretch = -1, count = 0;
  ColumnSet columns;
  if (listId != 0) {
    LoadCols(listId, flags, stretch, count, columns);
  } else {
    columns = selection ? ColumnsOfTable(*selection) : ColumnSet{};
    count = int16_t(columns.size());
    // Both bits set: 0x40 asks for a border, and 0x80 makes it a CHackedBorder.
    flags = 0xC0;
  }

  CPane* holder = form->GetPane(item, 0);
  IPane(holder->enclosure, form, holder->width, holder->height, holder->hLocation, holder->vLocation,
        holder->hSizing, holder->vSizing);
  SetWantsClicks(true);
  const int16_t statusRoom = hasStatus ? kStatusHeight : 0;

  // From here on inside and area stand for whatever holds the heading and list: this pane less the
  // status line, or the border and its interior. Later rectangles are built from area, so they
  // suit both cases.
  CView* inside = this;
  LongRect area{0, 0, height - statusRoom, width};
  const bool bordered = (flags & 0x40) != 0;
  if (bordered) {
    CBorder* border = (flags & 0x80) ? new CHackedBorder : new CBorder;
    border->IBorder(this, this, width, int16_t(height - statusRoom), 0, 0, sizeELASTIC, sizeELASTIC);
    border->SetThickness(2);
    inside = border;
    border->GetInterior(area);
  }

  heading = new CHeading;
  if (listId == 0) {
    // A list of every field is wider than any window: its heading scrolls with it.
    headingScroll = new CScrollPane;
    headingScroll->IScrollPane(inside, this, int16_t(area.right - area.left - CHeading::kHeight + 4),
                               CHeading::kHeight, area.left, area.top, sizeELASTIC, sizeFIXEDTOP, false,
                               false, false);
    headingScroll->SetOverlaps(0, 0);
    heading->IHeading(headingScroll, this, this, sizeELASTIC, withBorder);
    headingScroll->InstallPanorama(heading);
  } else {
    heading->IHeading(inside, this, this, sizeELASTIC, withBorder);
  }
  LongRect outer;
  inside->GetFrame(outer);
  sortBox = new CSortBox;
  sortBox->ISortBox(inside, this, outer, true, withBorder);

  // Inside a border, whose interior starts a point down, the list starts 19 points down.
  const int32_t top = area.top + kHeadingRow;
  // LongRect runs top, left, bottom, right. The list is drawn in by a point at each side, except
  // inside a plain border (0x40 without 0x80), where it fills the width.
  LongRect scrollRect{top, area.left, area.bottom, area.right};
  if (!(bordered && !(flags & 0x80))) {
    scrollRect.left += 1;
    scrollRect.right -= 1;
  }
  // A set without its own frame, whose place stops short of the window's bottom, draws
  // the focus border round the list.
  bool focusBorder = false;
  if (!(flags & 0x80) && GetEnclosingWindow()) {
    LongRect interior;
    GetEnclosingWindow()->GetInterior(interior);
    LongRect placed = frame;
    FrameToWindR(placed);
    // With the window's interior ending at 400, a pane ending at 397 gets the focus border and one
    // ending at 398 does not. The list gives up a point at the bottom for it.
    if (placed.bottom < interior.bottom - 2) {
      focusBorder = true;
      scrollRect.bottom -= 1;
    }
  }
  listScroll = new CScrollPane;
  listScroll->IScrollPane(inside, this, int16_t(scrollRect.right - scrollRect.left),
                          int16_t(std::max<int32_t>(scrollRect.bottom - scrollRect.top, 0)), scrollRect.left,
                          scrollRect.top, sizeELASTIC, sizeELASTIC, listId == 0, true, hasSizeBox);
  listScroll->SetSteps(80, 1);
  listScroll->SetOverlaps(0, 0);

  if (hasStatus) {
    status = new CStatusText;
    // In a pane 300 points high the text runs from 287 to 299, below the rule that Draw puts at
    // the top of the 14-point strip. The right margin grows from 4 to 20 points to clear the size
    // box.
    status->IStatusText(this, this, LongRect{height - statusRoom + 1, 4, height - 1, width - (hasSizeBox ? 20 : 4)},
                        sizeELASTIC, sizeFIXEDBOTTOM);
  }

  list = MakeRecordList();
  // The columns are moved into the list, so the local set must not be used after this call; the
  // code below asks the list instead.
  list->IRecordList(listScroll, this, form, std::move(columns), count, stretch, 0,
                    selection ? selection->RecordsInSelection() : 0, item, record);
  listScroll->InstallPanorama(list);
  if (focusBorder) list->focusBorderWanted = 1;
  headingView_.SetPane(list);
  // The placeholder can go now that its enclosure, size, place and sizing have been taken over.
  // The form's item then becomes the record list itself, not this surrounding pane.
  holder->Dispose();
  form->InstallNewListPane(item, list);
  form->listPane = list;
  if (headingScroll) {
    // The left edge of the column after the last is the width of all columns together, with 40
    // points to spare. The bounds are one unit high, and the scale makes that unit the heading's
    // height.
    heading->SetBounds(LongRect{0, 0, 1, list->ColumnLeft(list->columns) + 40});
    heading->SetScales(1, CHeading::kHeight);
    headingScroll->Calibrate();
    if (QSScrollView* follower = headingScroll->ScrollBridge())
      follower->SetSynchronizedScrollViewHorizVert(listScroll->ScrollView(), nullptr);
    // The two scroll views follow each other, so scrolling either one sideways moves the other.
    // Dispose has to undo both directions.
    if (QSScrollView* follower = listScroll->ScrollBridge())
      follower->SetSynchronizedScrollViewHorizVert(headingScroll->ScrollView(), nullptr);
  }

  list->FitEnclosingWindowToMe();
  if (listId != 0)
    ApplyColumnOverride();
  else
    SetWindowMaxShrink(false);

  // Column 0 ascending is the fallback that GetStoredSortColumn leaves in place when nothing is
  // stored. The override has been applied by now, so the stored column is looked up against the
  // final column count.
  sortDirection = kSortAscending;
  sortColumn = 0;
  GetStoredSortColumn();
  // While this is set, SelectColumn marks a calculated column as the sort column but does not
  // evaluate it, so opening the list does not run its expression.
  initialSort = 1;
  DoDefaultSort();
  initialSort = 0;
  if (status) SetStatus(0, list->rows);
}

CRecordList* CRecList::MakeRecordList() { return new CRecordList; }

int16_t CRecList::ColumnCount() const { return list ? list->columns : 0; }

// The item number sits in the low 16 bits, where DoCommand looks for it to recognise the list's
// own notice.
int32_t CRecList::SelectionNotice() const { return kItemMessage | (list ? list->item : 0); }

// ---- Stored settings ----

bool CRecList::ApplyColumnOverride() {
  // The stored settings are read into copies, so a failed load leaves the list as it was. The
  // flags read are not kept: the border was already built from the member flags.
  if (!list) return false;
  uint8_t setFlags = flags;
  int16_t stretch = list->StretchColumn(), count = list->columns;
  ColumnSet columns = list->Columns();
  if (!::ApplyColumnOverride(listId, setFlags, stretch, count, columns)) return false;
  TakeColumns(std::move(columns), count, stretch);
  return true;
}

// Keeps list->columns equal to the size of list->cols, which code indexing the columns relies on.
// A count of 12 with 9 columns becomes 9, a count of 5 drops the last four, and a stretch index
// outside the result becomes -1.
void CRecList::TakeColumns(ColumnSet columns, int16_t count, int16_t stretch) {
  list->cols = std::move(columns);
  list->columns = int16_t(std::clamp<int32_t>(count, 0, int32_t(list->cols.size())));
  list->cols.resize(size_t(list->columns));
  list->SetStretchColumn(stretch >= 0 && stretch < list->columns ? stretch : -1);
  // The stored stretch width is the one of the window it was stored from.
  if (list->enclosure) {
    LongRect view;
    list->enclosure->GetInterior(view);
    list->FitStretchColumn(view.right - view.left);
  }
  // Rows cached for the old columns would no longer match the new ones.
  list->ClearRowCache();
  list->ColumnsChanged();
  if (heading) heading->Refresh();
}

void CRecList::StoreColsOverride() {
  if (!list || listId == 0) return;
  ::StoreColsOverride(listId, list->Columns(), list->StretchColumn(), heading && heading->changed, nullptr);
}

void CRecList::ReloadColDef() {
  if (!list || listId == 0) return;
  uint8_t setFlags = 0;
  int16_t stretch = -1, count = 0;
  ColumnSet columns;
  LoadCols(listId, setFlags, stretch, count, columns);
  TakeColumns(std::move(columns), count, stretch);
}

// Only fills in the members; the rows are not sorted until SelectColumn runs. A stored direction
// of 0 keeps the current direction, and a second direction of 0 means there is no second column.
void CRecList::GetStoredSortColumn() {
  int16_t column = sortColumn, direction = sortDirection, second = secondColumn, secondDir = secondDirection;
  if (!GetStoredSortColumns(listId, ColumnCount(), column, direction, second, secondDir)) return;
  sortColumn = column;
  if (direction != 0) sortDirection = direction;
  secondColumn = secondDir != 0 ? second : -1;
  secondDirection = secondDir;
}

void CRecList::StoreSortColumn() {
  StoreSortColumns(listId, sortColumn, sortDirection, secondColumn, secondDirection);
}

// ---- Geometry and drawing ----

void CRecList::SetWindowMaxShrink(bool redraw) {
  if (hSizing != sizeELASTIC || noWindowShrinkLimit || !list) return;
  const int16_t stretch = list->StretchColumn();
  if (stretch < 0 || stretch >= list->columns) return;
  auto* window = dynamic_cast<CXWindow*>(GetEnclosingWindow());
  if (!window) return;
  // Lets the window shrink until about five lines remain: a list 200 high with 15-point lines may
  // lose 126. Sideways the limit comes from the stretch column, whose width is what can be given
  // up.
  const int32_t vertical = list->height - 5 * list->vScale + 1;  // the drawn line height
  const int32_t horizontal = list->Columns()[size_t(stretch)].width - hLocation;
  window->SetMaxShrink(LongPoint{std::max<int32_t>(vertical, 0), std::max<int32_t>(horizontal, 0)}, false);
  (void)redraw;
}

void CRecList::Draw(const LongRect&) {
  if (!status || !UsingHQ()) return;
  SetForeColor(&kStatusRule, 1);
  PenWidth(1);
  const int32_t y = frame.bottom - kStatusHeight;
  DrawLine({y, frame.left}, {y, frame.right});
}

void CRecList::ChangeSize(const LongRect& delta, bool redraw) {
  // The inherited resize is told not to redraw, so that the area refreshed is chosen here: the
  // whole pane when a side moved, otherwise the bottom 16 points, which take in the status line.
  CPane::ChangeSize(delta, false);
  if (!redraw) return;
  if (delta.left != 0 || delta.right != 0)
    Refresh();
  else
    RefreshRect(LongRect{frame.bottom - 16, frame.left, frame.bottom, frame.right});
}

void CRecList::Hide() {
  // The keyboard focus is given up before hiding, so that keys do not go on to a list nobody can
  // see.
  if (list && GetGopher() == list) list->UnbecomeGopher();
  CPane::Hide();
}

void CRecList::EnableHeading(bool enabled) {
  for (CPane* pane : {static_cast<CPane*>(heading), static_cast<CPane*>(sortBox)}) {
    if (!pane) continue;
    enabled ? pane->Enable() : pane->Disable();
    pane->Refresh();
  }
}

// ---- Status ----

void CRecList::SetStatus(int32_t highlighted, int32_t found) {
  // The total falls back to the found count when the window keeps none (below 1): 12 found then
  // reads "12 records", while a window total of 40 gives "found 12 out of 40".
  if (!status) return;
  int32_t total = found;
  if (useWindowTotal) {
    const int32_t windowTotal = WindowTableTotal();
    if (windowTotal >= 1) total = windowTotal;
  }
  const std::string text = StatusLineText(highlighted, found, total, status->width);
  status->SetString(text);
  status->Refresh();
}

// ---- Commands ----

void CRecList::DoCommand(int32_t command) {
  // The list's own notice updates the counts first and then goes up the chain. The test for a
  // positive command is needed because a negative number can have the same bits set.
  if (command > 0 && (command & kItemMessage) && list && (command & 0xFFFF) == list->item) {
    SetStatus(list->Highlight().PopCount(), list->rows);
    if (supervisor) supervisor->DoCommand(command);
    return;
  }
  switch (command) {
    case CSortBox::kSortAscending:
    case CSortBox::kSortDescending:
      sortDirection = command == CSortBox::kSortAscending ? kSortAscending : kSortDescending;
      Resort();
      return;
    case kContentsChanged:
      // Sorts again by the same column without keeping the highlight, unlike Resort. An unsorted
      // list is left in its order.
      if (sortColumn != kUnsorted) SelectColumn(sortColumn);
      return;
    case kResortAndPass:
      if (list) list->Refresh();
      // The sort is finished before the command goes up, so supervisors find the list in its new
      // order.
      Resort();
      if (supervisor) supervisor->DoCommand(command);
      return;
    case kShowUnsorted:
      if (list) list->Refresh();
      SelectColumn(kUnsorted);
      return;
    case kCustomiseColumns:
      CustomiseColumns(*this);
      return;
    case kPasteColumns:
      // The tests run in order: a list without a column set of its own never pastes, and the
      // override is applied only after a successful paste. The sort is then repeated because the
      // sort column's index may now name another field.
      if (listId > 0 && PasteColumnSettings(listId) && ApplyColumnOverride()) {
        Resort();
        Refresh();
      }
      return;
    default:
      if (supervisor) supervisor->DoCommand(command);
  }
}

void CRecList::UpdateMenus() {
  // The supervisor chain can lead back to this pane through the keyboard focus; the flag ends that
  // loop.
  if (updatingMenus_) return;
  updatingMenus_ = 1;
  if (listId >= 1 && listId <= 29999 && selection && gListHooks.enableCommand) {
    gListHooks.enableCommand(kCustomiseColumns);
    gListHooks.enableCommand(kCopyColumns);
  }
  // The chain goes on to the window, whose commands the list's keyboard focus offers too.
  if (supervisor) supervisor->UpdateMenus();
  updatingMenus_ = 0;
}

// The highlight is saved before the sort and put back after it, since the rows change places.
// Passing the current sortColumn also makes SelectColumn leave the second column alone, even with
// the Option key down.
void CRecList::Resort() {
  if (!list) return;
  GetHighlight();
  SelectColumn(sortColumn);
  ReapplyHighlight();
}

void CRecList::GetHighlight() {
  if (list) list->GetHighlight(kept_);
}

void CRecList::ReapplyHighlight() {
  if (list) list->ReapplyHighlight(kept_);
  // Cleared even when there is no list, so a later sort cannot bring back an old highlight.
  kept_.Clear();
}

// ---- Disposal ----

void CRecList::Dispose() {
  // The settings must be stored first: they are read from list and heading, which are set to null
  // below, and StoreColsOverride does nothing without a list.
  StoreColsOverride();
  StoreSortColumn();
  if (headingScroll)
    if (QSScrollView* follower = headingScroll->ScrollBridge()) follower->StopSynchronizing();
  if (listScroll)
    if (QSScrollView* follower = listScroll->ScrollBridge()) follower->StopSynchronizing();
  // The form's references to the list and this pane are dropped while list still holds its value
  // for the comparison.
  if (form && form->listPane == list) form->listPane = nullptr;
  if (form && form->findingList == this) form->SetFindingState(nullptr, nullptr, 0);
  headingView_.SetPane(nullptr);
  // The members are cleared before the inherited disposal, so methods called back during it, such
  // as Hide or SetStatus, meet null and skip their work instead of using a disposed pane.
  list = nullptr;
  heading = nullptr;
  sortBox = nullptr;
  status = nullptr;
  listScroll = nullptr;
  headingScroll = nullptr;
  CPane::Dispose();
}
