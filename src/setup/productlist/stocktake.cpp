// Counting stock in place: the Counted column of the products list takes typed counts
// while the document is in stocktake mode. The field remembers the product it was opened
// for, so a refresh that moves rows while it is open cannot put the count on another.
#include <algorithm>
#include <string>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/log.h"
#include "foundation/core/waitcursor.h"
#include "foundation/text/pstring.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "lists/listpane.h"
#include "lists/windows/filelist.h"
#include "model/business/product.h"
#include "model/records/record.h"
#include "platform/alert.h"
#include "platform/cursor.h"
#include "schema/schema.h"
#include "setup/productlist/productlist.h"

namespace {

constexpr tPrivilege kStocktakePrivilege = 129;
constexpr tDBTransaction kStocktakeKind = 39;
constexpr uint32_t kStocktakeModeByte = 159;  // section 4
constexpr int16_t kSequenceField = 1;
constexpr int16_t kCountFormat = 12;  // a template's number format: format index 11
// A length byte of 6, then the six keys that StockEditKey handles. The two must agree, since the
// count field is given this list as the keys to pass through.
const unsigned char kExitKeys[] = {6, 3, 13, 7, 27, 30, 31};
const unsigned char kNoBatch[] = {0};
const unsigned char kAllBatchesAt[] = {1, '@'};
constexpr const char* kTrackedTip =
    "For serial- and batch-tracked inventory, set stocktake values in the Inventory tab of the item";

// A row's background darkened to about 13/14, as the count cells are shaded.
uint16_t DarkenComponent(uint16_t component) {
  // Works on the high byte in whole numbers: 18725/131072 is close to 1/7, so with the halving the
  // result is about 13/14. For 255, 3315 / 2 gives 1657 and the result is 236. The byte is then
  // repeated in both halves, so 0xFFFF becomes 0xECEC.
  const uint32_t c = component >> 8;
  const uint32_t dark = ((13 * c) / 2 * 18725) / 131072;
  return uint16_t(dark << 8 | dark);
}

}  // namespace

// The 8-bit form of the same shading: the byte is widened by repeating it, darkened, and the high
// byte returned, so 0xFF gives 0xEC.
uint8_t DarkenedCountComponent(uint8_t c) { return uint8_t(DarkenComponent(uint16_t(c << 8 | c)) >> 8); }

bool StoreStocktakeCount(uint32_t sequence, double quantity, ConstStringPtr location, int32_t slot) {
  CSelection* one = CSelection::New(kProductFile, "counted product");
  // The slot the product stood in finds it at once; a slot since given to another record
  // is not trusted, and the sequence number is searched for (a scan of the table).
  bool found = false;
  if (slot >= 0) {
    one->ClearSelection();
    one->SetRecordInSelection(slot, true);
    if (one->RecordsInSelection() == 1) {
      one->FirstRecord();
      // The sequence number decides whether the slot still holds the product that was counted.
      found = one->SequenceNumber() == sequence;
    }
  }
  if (!found) one->Search(kSearchNew, kSequenceField, kRelEqual, int32_t(sequence));
  // The product must be found exactly once. A product that has gone ends here, with no beep and
  // before any operation is opened.
  if (one->RecordsInSelection() != 1) {
    one->Dispose();
    return false;
  }
  one->FirstRecord();
  auto* product = new CProduct;
  product->IRecord(one);
  bool stored = false;
  // The product and its Inventory records in one operation: a refused or failed count takes
  // back whatever it wrote, the privileged update left open inside it included.
  StAbortableTransaction operation(kStocktakeKind);
  try {
    product->ReadForPrivilegedUpdate();
    // A refusal comes back as false, while a fault in the store arrives as an exception. Both
    // leave the operation uncommitted.
    stored = product->PutLocNewQty(quantity, location, kNoBatch);
    if (stored) {
      product->WritePrivileged();
      operation.Commit();
    }
  } catch (const std::exception& failure) {
    ConsoleOutput("[ERROR] the count of product %u was not stored: %s", sequence, failure.what());
    // The flag may already be true if the write or the commit threw, so it is reset; otherwise the
    // caller would be told that the count was kept.
    stored = false;
  }
  // The one place where an unfinished operation is taken back, for a refusal and an exception
  // alike. After a commit it is no longer open.
  if (operation.IsOpen()) operation.Abort();
  if (!stored) {
    platform::Beep();
    ConsoleOutput("[ERROR] the count of product %u was refused: nothing was written", sequence);
  }
  product->Dispose();
  one->Dispose();
  return stored;
}

bool CProdListPane::StocktakeEditing() {
  return gGlobals.Byte(4, kStocktakeModeByte) != 0 && Allowed(kStocktakePrivilege);
}

void CProdListPane::DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) {
  // Only unhighlighted cells of the count column are shaded, so the highlight of a selected row
  // stays visible. The highlight set may be null, which counts as nothing highlighted.
  if (column >= 0 && column < columns && cols[size_t(column)].field == stocktakeField && StocktakeEditing() &&
      !(highlight && highlight->Test(row))) {
    const RGBColor base = GetLineBGColour(row) ? kStripeColour : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    const RGBColor dark{DarkenComponent(base.red), DarkenComponent(base.green), DarkenComponent(base.blue)};
    // The shading reaches one unit above and below the cell and two to its left, so it also covers
    // the space around the text rectangle.
    const LongRect shaded{rect.top - 1, rect.left - 2, rect.bottom + 1, rect.right};
    SetBackColor(&dark);
    EraseRect(&shaded);
    // The background colour outlasts this call, so it is set back to white before the inherited
    // drawing and whatever is drawn next.
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    SetBackColor(&white);
  }
  CRecordList::DrawCell(row, column, rect, align);
}

void CProdListPane::DoClick(const LongPoint& point, CMachineEvent* event) {
  // The open count is stored before the click can change the selection. The point is kept because
  // DoDoubleClick works out its cell from it.
  CommitStockEdit();
  lastClick = point;
  CRecordList::DoClick(point, event);
}

void CProdListPane::DoDoubleClick(CMachineEvent* event) {
  LongPoint cell{};
  if (StocktakeEditing() && PointToCell(lastClick, cell) && cell.h >= 0 && cell.h < columns &&
      cols[size_t(cell.h)].field == stocktakeField) {
    StartStockEdit(cell.v, int16_t(cell.h));
    return;
  }
  CRecordList::DoDoubleClick(event);
}

void CProdListPane::Scroll(int32_t hSteps, int32_t vSteps, bool redraw, bool updateNow) {
  // The field was placed over the cell's rectangle at the time it opened, so the count is stored
  // and the field closed before the rows move.
  CommitStockEdit();
  CRecordList::Scroll(hSteps, vSteps, redraw, updateNow);
}

void CProdListPane::Deactivate() {
  CommitStockEdit();
  CRecordList::Deactivate();
}

bool CProdListPane::BecomeGopher() {
  // Taking the keyboard back discards an open count. Code that wants it kept has to call
  // CommitStockEdit first.
  KillStockEdit();
  return CRecordList::BecomeGopher();
}

void CProdListPane::Dispose() {
  KillStockEdit();
  CRecordList::Dispose();
}

bool CProdListPane::StartStockEdit(int32_t row, int16_t column) {
  if (row < 0 || row >= rows || column < 0 || column >= columns || !record) return false;
  // A field still open is dropped without storing. The callers here have already committed:
  // DoClick before a double-click, StockEditKey before it moves on.
  KillStockEdit();
  // Makes the shared record and the selection stand on this row; the flags, sequence number, slot
  // and count read below all depend on it.
  PrepareLine(row);
  auto* product = dynamic_cast<CProduct*>(record);
  CSelection* selection = Selection();
  if (!product || !selection) return false;
  if (product->TestFlags(CProduct::kTracked)) {
    // The row is selected first because the modify command opens the window for the list's
    // selection. The result is false even though a window opens, as no count field does.
    SetSelect(row, false, true);
    if (auto* list = dynamic_cast<CFileList*>(form)) {
      list->coachTip = kTrackedTip;
      if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync(kTrackedTip, 0);
      list->DoCommand(CProductList::kModifyCommand);
    }
    return false;
  }
  editRow = row;
  editColumn = column;
  editSequence = selection->SequenceNumber();
  editSlot = selection->RecordNumber();
  const double count = product->GetLocNewQty(location, kAllBatchesAt);
  LongRect cell;
  CellToRect(LongPoint{row, column}, cell);
  tTemplate entry{};
  entry.kind = kItemEditText;
  entry.flags = kItemFlagEnabled | kItemFlagVisible;
  entry.rect = LongRect{cell.top, cell.left, cell.bottom, cell.right};
  entry.fontSize = fontSize;
  entry.alignment = 'R';
  entry.formatNumber = kCountFormat;
  entry.fieldType = 3;
  entry.hSizing = entry.vSizing = sizeFIXEDLEFT;
  stockField = new CXEditText;
  if (auto* owner = dynamic_cast<CForm*>(form)) {
    // The field becomes the form's last item and takes the new item count as its number.
    // KillStockEdit relies on that position to remove it again.
    owner->items.push_back(CForm::Item{});
    owner->items.back().pane = stockField;
    owner->items.back().kind = kItemEditText;
    fieldItem = ++owner->itemCount;
  }
  CXEditText* field = stockField;
  field->IXEditText(this, this, entry, fieldItem);
  field->passThrough = kExitKeys;
  field->SetFloat(count);
  // Entering ends the field that had the keyboard (the search field's search commits
  // counts): the new field is not open until it has the keyboard.
  stockField = nullptr;
  field->Enter();
  stockField = field;
  return true;
}

void CProdListPane::KillStockEdit() {
  if (!stockField) return;
  CXEditText* field = stockField;
  // Cleared before the field is disposed, so that a commit or kill set off on the way finds no
  // open field and returns at once.
  stockField = nullptr;
  auto* owner = dynamic_cast<CForm*>(form);
  // Only the last entry can be popped, so the form's list is changed just when the field still
  // holds the final item number.
  if (owner && fieldItem > 0 && fieldItem == owner->itemCount) {
    owner->items.pop_back();
    --owner->itemCount;
  }
  fieldItem = 0;
  field->Dispose();
  // Calls the inherited method by name; this class's own BecomeGopher would come back into
  // KillStockEdit.
  CRecordList::BecomeGopher();
  Refresh();
}

void CProdListPane::CommitStockEdit() {
  if (!stockField) return;
  // The count and the product's identity are copied out first, because closing the field disposes
  // it. Closing comes before storing, so a refused count also leaves no field open.
  const double count = stockField->GetFloat();
  const uint32_t sequence = editSequence;
  const int32_t slot = editSlot, row = editRow;
  KillStockEdit();
  if (StoreStocktakeCount(sequence, count, location, slot)) {
    // Cached rows still hold the old count, so they are dropped before the repaint. The row is
    // selected again only if it is still within the list.
    ClearRowCache();
    if (row >= 0 && row < rows) SetSelect(row, false, true);
  }
  Refresh();
}

void CProdListPane::DoKeyDown(int key, CMachineEvent* event) {
  if (stockField && StockEditKey(key, KeyHeld(event, shiftKey))) return;
  CRecordList::DoKeyDown(key, event);
}

bool CProdListPane::StockEditKey(int key, bool shift) {
  if (!stockField) return false;
  switch (key) {
    case kEscapeKey:
      KillStockEdit();
      return true;
    case kEnterKey: case kReturnKey: case kKey7: case kUpKey: case kDownKey: {
      const int16_t column = editColumn;
      // Column and target row are worked out before the commit closes the field. From row 4,
      // Return or Down goes to 5, while Up, or any of these keys with Shift, goes to 3.
      const int32_t next = editRow + ((key == kUpKey || shift) ? -1 : 1);
      CommitStockEdit();
      // Past either end the count has been stored and the key is taken, but no new field opens:
      // with 10 rows, Return on row 9 ends the editing.
      if (next < 0 || next >= rows) return true;
      SetSelect(next, false, true);
      ScrollToSelection();
      StartStockEdit(next, column);
      return true;
    }
    default:
      return false;
  }
}
