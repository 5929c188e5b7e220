// The reconciliation list. The window owns the ticked state; the list asks it whether a
// row is ticked (its ticked set, never a record) and ticks through it, so that a tick from
// a click, from Space, from a group marking or from the statement list's Clear all take
// the same road.
#include "banking/bankrec/reclist.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "banking/bankrec/bankrec5.h"
#include "banking/bankrec/reccells.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/waitcursor.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/xstatictext.h"
#include "framework/views/appimages.h"
#include "lists/heading.h"
#include "lists/sortbox.h"
#include "app/document/sessionstate.h"
#include "lists/columnsoverride.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "platform/events.h"
#include "receivables/banking/bankrecs.h"
#include "schema/schema.h"

namespace {

// Draws the list of candidate lines, flips ticks by click or Space, and sorts the rows by column.
// The pane keeps no ticks of its own: PrepareLine asks the window for the row's tick and loads its
// transaction into the window's one lookup record, and the text, colour and cell drawing read that
// state, so the row must be prepared first. FlipLine sends each change to the window through
// SetLineReconciled. Sorting reorders the list's selection itself, with the ticked set lent to the
// key function while the sort runs.
enum : int { kReconDownArrowKey = 31, kReconSpaceKey = 32 };
constexpr RGBColor kPressedRowColour{0xD8D8, 0xD8D8, 0xD8D8};
constexpr RGBColor kReconWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr int32_t kClickNotice = 1 << 26;
// Commands of edit mode that ticking leaves dim.
constexpr int32_t kTickingDims[] = {3006, 3016, 3017, 3033};
constexpr int32_t kCancelCommand = 2015, kModifyCommand = 3009, kDuplicateCommand = 3011,
                  kSumCommand = 3023, kNewCommand = 3008, kRecordCommand2059 = 2059,
                  kPageSetupCommand = 8;

// The ticked set the tick column's sort keys read while a sort runs.
const CSet* gSortingTicks = nullptr;

void PlotReconImage(CPane& pane, const char* name, double h, double v) {
  cairo_t* context = pane.GetContext();
  cairo_surface_t* image = context ? SharedAppImageSurface(name) : nullptr;
  if (!image) return;
  cairo_save(context);
  cairo_set_source_surface(context, image, h, v);
  cairo_paint(context);
  cairo_restore(context);
  // Gives back the reference obtained for this call. The save and restore around the painting keep
  // the image from staying the context's source.
  cairo_surface_destroy(image);
}

void PlayTickSound(bool ticked) {
  if (ticked ? gGlobals.app.bankRecSoundClick : gGlobals.app.bankRecSoundUnclick)
    PlayResource(ticked ? kTickSound : kUntickSound);
}

// Right and bottom are outside, so a point on the border of two rows belongs to one of them only.
bool InsideCell(const LongRect& rect, const LongPoint& point) {
  return point.h >= rect.left && point.h < rect.right && point.v >= rect.top && point.v < rect.bottom;
}

// Two thirds of the way to white, on the 8-bit components.
RGBColor Lightened(const RGBColor& colour) {
  auto towardWhite = [](uint16_t component) {
    const int c = component >> 8;
    // Black, 0, becomes 255 - 85 = 170, and 255 stays 255. The byte is then repeated in both
    // halves, so white comes out as 0xFFFF and not 0xFF00.
    const int lighter = 255 - (255 - c) / 3;
    return uint16_t(lighter << 8 | lighter);
  };
  return RGBColor{towardWhite(colour.red), towardWhite(colour.green), towardWhite(colour.blue)};
}

}  // namespace

CBankRec5* CReconListPane5::Window() const { return CBankRec5::Current(); }

bool CReconListPane5::Ticking() const { return Window() && Window()->Ticking(); }

// A missing window counts as reviewing, and as not ticking, so a pane without one cannot change a
// tick.
bool CReconListPane5::Reviewing() const { return !Window() || Window()->Reviewing(); }

void CReconListPane5::IRecordList(CView* enclosure, CBureaucrat* supervisor, CForm* form, ColumnSet columns,
                                  int16_t columnCount, int16_t stretch, int16_t lineHeight, int32_t count,
                                  int16_t itemNumber, CRecord* lineRecord) {
  CRecordList::IRecordList(enclosure, supervisor, form, std::move(columns), columnCount, stretch, lineHeight, count,
                           itemNumber, lineRecord);
  // Space flips the focus row only while this mode is on.
  focusRowMode = 1;
}

// Answers -1 for a row outside either the list or its selection, so both sizes are checked. It
// also moves the selection to the row, which callers must expect.
int32_t CReconListPane5::RowRecord(int32_t row) {
  CSelection* selection = Selection();
  if (!selection || row < 0 || row >= rows || row >= selection->RecordsInSelection()) return -1;
  // The walk position, not the record-number order SlotFromIndex answers.
  selection->SeekToIndex(row);
  return selection->RecordNumber();
}

void CReconListPane5::PrepareLine(int32_t row) {
  CRecordList::PrepareLine(row);
  // Cleared before the early return, so a row that cannot be read does not show the tick or
  // transaction of the row prepared before it.
  rowTicked = false;
  rowLoaded = false;
  CBankRec5* window = Window();
  const int32_t recordNumber = RowRecord(row);
  if (!window || !record || recordNumber < 0) return;
  // The lookup record is shared by all rows: preparing another row replaces what it holds.
  rowLoaded = window->LoadTransactionOf(*static_cast<CDetail*>(record));
  rowTicked = window->IsTicked(uint32_t(recordNumber));
}

void CReconListPane5::GetText(int32_t row, int16_t column, StringPtr text) {
  text[0] = 0;
  if (column < 0 || column >= columns) return;
  const int16_t code = cols[size_t(column)].field;
  if (code == kReconTickColumn) {
    if (rowTicked) StdToP("\xE2\x80\xA2", text);  // a bullet
    return;
  }
  CBankRec5* window = Window();
  // A negative code other than the two excluded here is a field of the transaction, and its cell
  // stays empty when no transaction was loaded. The remaining codes go to the base class.
  if (code < 0 && code != kReconCalculatedColumn && code != CRecList::kNoField) {
    if (window && rowLoaded && record)
      ReconCellText(*window->LookupRecord(), *static_cast<CDetail*>(record), code, cols[size_t(column)].width, text);
    return;
  }
  CRecordList::GetText(row, column, text);
}

void CReconListPane5::SetColour(int32_t row) {
  int16_t colour = 0;
  if (CBankRec5* window = Window(); window && rowLoaded) colour = window->LookupRecord()->RColour();
  // Colours 1 to 9 pick from userColours. Any other value, or a row without its transaction, is
  // drawn in black.
  RGBColor pen = colour > 0 && colour < 10 ? userColours[colour] : RGBColor{0, 0, 0};
  if (!IsEnabled()) {
    CRecordList::SetColour(row);
    return;
  }
  if (rowTicked) pen = Lightened(pen);
  SetForeColor(&pen, 1);
}

void CReconListPane5::DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) {
  const int16_t code = cols[size_t(column)].field;
  if (row == pressedRow) {
    // The cell's whole width, up to the separators.
    LongRect fill{rect.top - 1, rect.left - 2, rect.bottom + 1, rect.right};
    SetBackColor(&kPressedRowColour);
    EraseRect(&fill);
    // The background goes back to white at once, so that later drawing does not erase in the
    // pressed colour.
    SetBackColor(&kReconWhite);
  }
  if (code == kReconTickColumn) {
    const double h = rect.left + 2, v = rect.top + 2;
    if (row == pressedRow) {
      PlotReconImage(*this, kPressedTickIcon, h, v);
    } else if (rowTicked && record) {
      const auto* line = static_cast<const CDetail*>(record);
      // The sign of debit less credit chooses the icon: a credit of 50 gives -50 and the credit
      // icon, and a zero amount takes the debit one.
      PlotReconImage(*this, line->RDebit() - line->RCredit() >= 0 ? kTickedDebitIcon : kTickedCreditIcon, h, v);
    }
    return;
  }
  CRecordList::DrawCell(row, column, rect, align);
}

LongRect CReconListPane5::TickCell(int32_t row) {
  int16_t tick = -1;
  for (int16_t column = 0; column < columns; ++column)
    if (cols[size_t(column)].field == kReconTickColumn) tick = column;
  if (tick < 0) return LongRect{};
  const int32_t line = LineHeight();
  const int32_t right = std::max<int32_t>(bounds.right - bounds.left, ColumnLeft(int16_t(columns - 1)) +
                                                                         cols[size_t(columns - 1)].width);
  return LongRect{row * line, ColumnLeft(tick), (row + 1) * line, right};
}

void CReconListPane5::ShowPressed(int32_t row, bool pressed) {
  pressedRow = pressed ? row : -1;
  RefreshLine(row);
}

void CReconListPane5::DoClick(const LongPoint& point, CMachineEvent* event) {
  if (!Ticking()) {
    CRecordList::DoClick(point, event);
    return;
  }
  if (GetGopher() != this) BecomeGopher();
  // The pane has taken the keyboard focus by now, but a click with Control, or during a review,
  // never reaches a tick.
  if (KeyHeld(event, controlKey) || Reviewing()) return;
  if (supervisor) supervisor->DoCommand(kClickNotice | item);
  const int32_t line = LineHeight();
  if (line <= 0 || point.v < 0) return;
  const int32_t row = point.v / line;
  if (row >= rows) return;
  // The row losing the focus is redrawn as well, and its number is gone after the next line.
  if (focusRow >= 0 && focusRow < rows) RefreshLine(focusRow);
  focusRow = anchor = row;
  PrepareLine(row);
  const LongRect cell = TickCell(row);
  bool inside = InsideCell(cell, point);
  ShowPressed(row, inside);
  lastMouse = point;
  // Redraws only when the mouse crosses the edge of the area. Letting go outside it leaves the
  // tick unchanged.
  while (StillDown(event)) {
    const bool now = InsideCell(cell, lastMouse);
    if (now == inside) continue;
    inside = now;
    ShowPressed(row, inside);
  }
  ShowPressed(row, false);
  // Alt marks the group; a click without its event (a script's) reads the keys held now.
  const bool alt = event ? KeyHeld(event, optionKey)
                         : (platform::CurrentEventModifierFlags() & platform::kOptionKeyFlag) != 0;
  if (inside) FlipLine(row, alt);
}

bool CReconListPane5::CheckNotOnHold(int32_t row) {
  CBankRec5* window = Window();
  const int32_t recordNumber = RowRecord(row);
  if (!window || recordNumber < 0) return false;
  const bool free = window->CheckNotOnHold(uint32_t(recordNumber));
  // The window's check may leave another state in the lookup record, so the row is prepared again
  // before anything reads it.
  PrepareLine(row);
  return free;
}

bool CReconListPane5::SetLineReconciled(uint32_t recordNumber, unsigned char tick) {
  CBankRec5* window = Window();
  return window && window->TickLine(recordNumber, tick != 0);
}

void CReconListPane5::FlipLine(int32_t row, bool group) {
  CBankRec5* window = Window();
  const int32_t recordNumber = RowRecord(row);
  if (!window || recordNumber < 0 || Reviewing()) return;
  focusRow = row;
  PrepareLine(row);
  // The wanted state is fixed here, once. For a group it applies to every matching line, so a
  // mixed group ends up all alike and is not inverted line by line.
  const bool tick = !rowTicked;
  RefreshLine(row);
  // The window's tick asks to take a held transaction off hold first.
  if (!SetLineReconciled(uint32_t(recordNumber), tick)) {
    RefreshLine(row);
    PlayTickSound(false);
    return;
  }
  RefreshLine(row);
  bool finalTicked = tick;
  if (group) {
    // Ticking may have used the lookup record, so the row is loaded again. Its analysis is copied
    // out because the loop below loads other rows over it.
    PrepareLine(row);
    Str255 analysis;
    window->LookupRecord()->RAnalysis(analysis);
    // Fills the ^0 in the question, which then reads mark or unmark.
    SetAlertParams(tick ? "" : "un");
    const bool mark = YesNoAlert(tick ? "Reconcile group?" : "Unreconcile group?",
                                 "Do you want to ^0mark all transactions with the same analysis value as this one?",
                                 nullptr, "Mark Group", "Just this one");
    // Answering Just this one leaves mark false, and the loop does not run at all.
    for (int32_t other = 0; mark && other < rows; ++other) {
      const int32_t otherRecord = RowRecord(other);
      if (otherRecord == recordNumber) continue;
      PrepareLine(other);
      // Lines already in the wanted state are passed over, as are those whose transaction cannot
      // be loaded and so cannot be compared.
      if (!rowLoaded || rowTicked == tick) continue;
      Str255 otherAnalysis;
      window->LookupRecord()->RAnalysis(otherAnalysis);
      if (MatchPStrings(otherAnalysis, analysis) != 0) continue;
      if (!SetLineReconciled(uint32_t(otherRecord), tick)) {
        // A refused hold ends the marking; the lines flipped so far stay flipped.
        finalTicked = false;
        break;
      }
      RefreshLine(other);
    }
  }
  PlayTickSound(finalTicked);
}

void CReconListPane5::DoKeyDown(int key, CMachineEvent* event) {
  if (KeyHeld(event, cmdKey) && (key == '1' || key == '0')) {
    // A reference, so the change goes straight into the global preference: Command-1 switches the
    // ticking sound and Command-0 the unticking one.
    bool& preference = key == '1' ? gGlobals.app.bankRecSoundClick : gGlobals.app.bankRecSoundUnclick;
    preference = !preference;
    return;
  }
  if (key == kReconSpaceKey && Ticking()) {
    if (!focusRowMode) return;
    if (focusRow < 0 || focusRow >= rows) return;
    FlipLine(focusRow, false);
    // Passing on a down arrow moves the focus to the next row, so that repeated Space works down
    // the list. It moves even when the tick was refused.
    CRecordList::DoKeyDown(kReconDownArrowKey, event);
    return;
  }
  CRecordList::DoKeyDown(key, event);
}

void CReconListPane5::DoCommand(int32_t command) {
  if (command == kPageSetupCommand) {
    if (CBankRec5* window = Window()) window->DoCommand(command);
    return;
  }
  CRecordList::DoCommand(command);
}

void CReconListPane5::UpdateMenus() {
  CRecordList::UpdateMenus();
  if (!gBartender) return;
  if (Ticking()) {
    // Comes after the base class has set the menus, so that anything it enabled among these is
    // dimmed again.
    for (int32_t command : kTickingDims) gBartender->DisableCmd(command);
    return;
  }
  const int32_t chosen = highlight ? highlight->PopCount() : 0;
  const bool readOnly = UserIsReadOnly();
  if (chosen == 1) {
    if (!readOnly)
      for (int32_t command : {kDuplicateCommand, kCancelCommand, kRecordCommand2059}) gBartender->EnableCmd(command);
    gBartender->EnableCmd(kModifyCommand);
  }
  if (chosen >= 1) gBartender->EnableCmd(kSumCommand);
  if (!readOnly) gBartender->EnableCmd(kNewCommand);
}

// ---- sorting ----

void Face_fn(CRecord* record, void* key) {
  int16_t ticked = 0;
  CSelection* selection = record ? record->Selection() : nullptr;
  if (gSortingTicks && selection) {
    const int32_t recordNumber = selection->RecordNumber();
    // A record number beyond the set's extent counts as unticked. The keys are 0 and 1, so an
    // ascending sort puts the unticked lines first.
    ticked = recordNumber >= 0 && recordNumber < gSortingTicks->Extent() && gSortingTicks->Test(recordNumber) ? 1 : 0;
  }
  std::memcpy(key, &ticked, sizeof ticked);
}

void Amt_fn(CRecord* record, void* key) {
  const auto* line = static_cast<const CDetail*>(record);
  int48 amount{};
  // The signed amount goes into six bytes, the key length SortReconLines declares for it. Credits
  // are negative, so they come first when ascending.
  Num2Fi48(line->RDebit() - line->RCredit(), amount);
  std::memcpy(key, &amount, sizeof amount);
}

bool SortReconLines(CSelection* lines, CRecord* line, const CSet* ticked, bool byTick, tDirection direction) {
  // A Pascal string: the octal 4 is the length of the name after it.
  static const unsigned char kKeyName[] = "\004_key";
  tFieldSchema key;
  key.name = kKeyName;
  key.type = byTick ? kShort : kDecimal;
  key.length = byTick ? 2 : 6;
  // The key function receives only the record and the key buffer, so the set reaches it through
  // this pointer. It is cleared after the sort, as the set belongs to the caller.
  gSortingTicks = ticked;
  const bool sorted = lines->SortGeneral(line, byTick ? Face_fn : Amt_fn, &key, direction, nullptr);
  gSortingTicks = nullptr;
  return sorted;
}

// Sorts the list by a column and answers that column's field code, or -1 when there is nothing to
// sort. A column out of range is taken as the first, while the calculated column and kShowUnsorted
// go to the base class.
int16_t CBankRecRecList5::SelectColumn(int16_t column) {
  if (!selection || !list) return -1;
  const int16_t chosen = column >= 0 && column < ColumnCount() ? column : int16_t(0);
  const int16_t code = ColumnToField(chosen);
  if (code == kReconCalculatedColumn || column == kShowUnsorted) return CRecList::SelectColumn(column);

  list->ClearRowCache();
  if (chosen != sortColumn) {
    // With Alt held, the column sorted by until now becomes the second key: sorted by date, an Alt
    // click on the type column gives type, then date. Without Alt the second key is dropped.
    // Choosing the same column again keeps it.
    const bool alt = (platform::CurrentEventModifierFlags() & platform::kOptionKeyFlag) != 0;
    if (alt && sortColumn >= 0) {
      secondColumn = sortColumn < ColumnCount() ? sortColumn : int16_t(0);
      secondDirection = sortDirection;
    } else {
      secondColumn = -1;
      secondDirection = 0;
    }
  }
  if (sortBox) sortBox->SetAscending(sortDirection != kSortDescending);
  if (heading) heading->ChangeSelColumn(chosen);
  sortColumn = chosen;
  const auto direction = tDirection(sortDirection);
  // Neither the tick nor the signed amount is a field that can be sorted by number, so both use
  // their own key function. The second key plays no part here.
  if (code == kReconTickColumn || code == kReconAmountColumn) {
    CBankRec5* window = CBankRec5::Current();
    const CSet* ticks = window ? window->TickedSet() : nullptr;
    if (!SortReconLines(selection, list->Record(), code == kReconTickColumn ? ticks : nullptr,
                        code == kReconTickColumn, direction))
      return CRecList::SelectColumn(kShowUnsorted);
  } else {
    // A negative code is a field of the line's transaction, which the sort reads as -field.
    std::vector<int16_t> fields;
    std::vector<tDirection> directions;
    if (code == kReconDescriptionColumn) {
      // The description cell is put together from more than one field, so the sort uses two stored
      // fields in its place.
      fields = {int16_t(-kTransToFrom), int16_t(-kTransDescription)};
      directions = {direction, direction};
    } else {
      fields = {code};
      directions = {direction};
      // Here -999 stands for no second key. The special columns are refused as well, and so is the
      // main column itself, which would add nothing.
      const int16_t second = secondColumn >= 0 && secondDirection != 0 ? ColumnToField(secondColumn) : int16_t(-999);
      if (second != -999 && second != kReconCalculatedColumn && second != kReconTickColumn &&
          second != kReconAmountColumn && second != kReconDescriptionColumn && second != code) {
        fields.push_back(second);
        directions.push_back(tDirection(secondDirection));
      }
    }
    selection->VSortByField(int16_t(fields.size()), fields.data(), directions.data());
  }
  list->Refresh();
  if (supervisor) supervisor->DoCommand(kSortChanged);
  DoCommand(SelectionNotice());
  return code;
}
