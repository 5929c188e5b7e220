// The transactions list pane's rows: cell texts of the transaction columns and their
// pseudo columns, texts reformatted for the row's currency, the marks drawn over cells
// (italic state-typed payment types, struck lapsed prompt discounts, recurring, flagged,
// printed and e-mailed icons, the no-bank-account warning), and sorting by name with the
// description as the second key.
#include "transactions/list/transpane.h"

#include <cairo.h>

#include <cstdio>

#include "database/selection.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/views/appimages.h"
#include "lists/columnsoverride.h"
#include "lists/heading.h"
#include "lists/selectionorder.h"
#include "lists/sortbox.h"
#include "model/ledgers/currency.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/events.h"

// Both pointers start out null, so a caller tests them before the call.
TransPaneHooks gTransPaneHooks;

namespace {

// From this column width up StatusText writes the whole word; DrawCell leaves the icons out of
// cells narrower than the second width.
constexpr int16_t kWideStatusColumn = 61;
constexpr int16_t kStatusIconMinWidth = 34;

const char* const kStatusIconRecurring = "SICN168";
const char* const kStatusIconFlagged = "SICN145";
const char* const kPrintedIcon = "SICN149";
const char* const kEmailedIcon = "SICN173";
const char* const kNoBankAccountImage = "ICON402";

// A Pascal string keeps its length in one byte, hence the cut at 255.
void Put(const std::string& text, StringPtr out) { StdToP(text.substr(0, 255), out); }

// A period's short name; "-" for none.
void PutPeriod(int16_t period, StringPtr out) {
  if (period <= 0)
    Put("-", out);
  else
    gPeriods.ShortName(period, out);
}

// A compiled-in image with its top left at (h, v); nothing without drawing context.
void PlotImage(CPane* pane, const char* name, double h, double v) {
  cairo_t* context = pane->GetContext();
  cairo_surface_t* image = context ? SharedAppImageSurface(name) : nullptr;
  if (!image) return;
  // Saving and restoring keeps the image from staying the context's source for whatever is drawn
  // next.
  cairo_save(context);
  cairo_set_source_surface(context, image, h, v);
  cairo_paint(context);
  cairo_restore(context);
  // Gives back the reference taken for this call; cairo holds its own for as long as it needs the
  // surface.
  cairo_surface_destroy(image);
}

int ImageWidth(const char* name) {
  cairo_surface_t* image = SharedAppImageSurface(name);
  // A missing image counts as 16 wide so that callers can still work out a position.
  if (!image) return 16;
  const int width = cairo_image_surface_get_width(image);
  cairo_surface_destroy(image);
  return width;
}

}  // namespace

// ---- Transaction facts the cells share -------------------------------------------------

bool StateTypedPayment(const CTransaction& transaction) {
  Str255 type;
  transaction.RType(type);
  const uint16_t shortType = transaction.RShortType();
  // The first byte is the length of the type. A plain two-letter payment has the same short type
  // but fails on the length.
  return type[0] == 3 && (shortType == kCP || shortType == kCR);
}

bool PromptDiscountRuns(const CTransaction& transaction, tDate today) {
  const tDate due = transaction.RPromptDiscountDueDate();
  // The due date itself still counts as running.
  return transaction.RPromptPaymentGross() > 0 && transaction.RGross() > 0 && due > 0 && today <= due;
}

// Not the opposite of PromptDiscountRuns: with no due date, or with a future one and no
// prompt-payment gross, both are false. The amounts play no part here.
bool PromptDiscountLapsed(const CTransaction& transaction, tDate today) {
  const tDate due = transaction.RPromptDiscountDueDate();
  return due > 0 && due < today;
}

double OutstandingAmount(const CTransaction& transaction, bool prompt, tDate today) {
  // With a gross of 110, a prompt-payment gross of 100 and 20 paid, 80 is owed while the discount
  // runs and 90 afterwards. A negative gross never meets the discount's conditions, so it is taken
  // as it is.
  const double owed = prompt && PromptDiscountRuns(transaction, today) ? transaction.RPromptPaymentGross()
                                                                        : transaction.RGross();
  return owed - transaction.RAmtPaid();
}

bool NameLacksBankAccount(const CTransaction& transaction) {
  Str255 code;
  transaction.RDebtorCreditor(code);
  // Starts as true because the callback may not run: a code without a name then keeps this answer.
  bool lacks = true;
  Records().ReadName(code, [&](CName& name) {
    Str255 account;
    name.RBankAccountNumber(account);
    lacks = account[0] == 0;
  });
  return lacks;
}

std::string StatusText(bool posted, int16_t width) {
  // A width of 61 gives "Posted", 60 gives "P".
  if (width >= kWideStatusColumn) return posted ? "Posted" : "Unposted";
  return posted ? "P" : "U";
}

// ---- CTrnRecList ------------------------------------------------------------------------

void CTrnRecList::IRecList(CForm* owner, int16_t id, CSelection* shown, int16_t itemNumber, bool,
                           bool hasSizeBox, bool border, CRecord* rec) {
  CRecList::IRecList(owner, id, shown, itemNumber, false, hasSizeBox, border, rec);
}

// The cell methods of CTransListPane cast the record to CTransaction without a check, so the
// record given to IRecList has to be one.
CRecordList* CTrnRecList::MakeRecordList() { return new CTransListPane; }

// Takes over the click when sorting by name without a second column of the user's own, and leaves
// all other sorting to the base class. The description is then an unseen second key of the sort.
int16_t CTrnRecList::SelectColumn(int16_t column) {
  const bool optionHeld = (platform::CurrentEventModifierFlags() & platform::kOptionKeyFlag) != 0;
  const bool byName = selection && list && column >= 0 && column < ColumnCount() &&
                      ColumnToField(column) == kTransToFrom;
  // On a new column, holding Option asks for a second column and goes to the base class. On the
  // column already sorted, what counts is whether a second column is set.
  const bool noSecond = column != sortColumn ? !optionHeld : (secondColumn < 0 || secondDirection == 0);
  if (!byName || !noSecond) return CRecList::SelectColumn(column);
  // By name and description: the description breaks ties, in the same direction.
  secondColumn = -1;
  // The description is not recorded as the second column. SortOrder relies on this state to know
  // that it has to add the key itself.
  secondDirection = 0;
  if (sortBox) sortBox->SetAscending(sortDirection != kSortDescending);
  if (heading) heading->ChangeSelColumn(column);
  sortColumn = column;
  const auto direction = tDirection(sortDirection);
  const int16_t fields[2] = {kTransToFrom, kTransDescription};
  const tDirection directions[2] = {direction, direction};
  selection->VSortByField(2, fields, directions);
  list->Refresh();
  if (supervisor) supervisor->DoCommand(kSortChanged);
  // The same row numbers now stand for other records, so texts cached by row are stale.
  list->ClearRowCache();
  DoCommand(SelectionNotice());
  return kTransToFrom;
}

bool CTrnRecList::SortOrder(tSelectionOrder& order) {
  if (!CRecList::SortOrder(order)) return false;
  // Reports the order that SelectColumn sorted by: name descending alone becomes name descending,
  // then description descending. A second column chosen by the user stays as the base class gave
  // it.
  if (order.count == 1 && order.fields[0] == kTransToFrom && (secondColumn < 0 || secondDirection == 0)) {
    order.count = 2;
    order.fields[1] = kTransDescription;
    order.directions[1] = order.directions[0];
  }
  return true;
}

// ---- Cell texts -------------------------------------------------------------------------

double CTransListPane::Outstanding(bool prompt) {
  auto* transaction = static_cast<CTransaction*>(record);
  return OutstandingAmount(*transaction, prompt, CurrentDate());
}

void CTransListPane::GetText(int32_t row, int16_t column, StringPtr text) {
  // Emptied first, so a column out of range or a missing record gives an empty cell. The listed
  // fields are read from record, which must already hold the row; the row number matters only to
  // the base class.
  text[0] = 0;
  if (column < 0 || column >= columns || record == nullptr) return;
  auto& transaction = *static_cast<CTransaction*>(record);
  const tColumns& col = cols[size_t(column)];
  Str255 currency;
  switch (col.field) {
    case kTransPeriod:
      PutPeriod(transaction.RPeriod(), text);
      return;
    case kTransType:
      TransTypeName(transaction.RShortType(), text, col.width);
      return;
    case kTransGross:
      FormatCurrency(transaction.RGross(), transaction.RCurrency(currency), 1, text);
      return;
    case kTransToFrom:
      transaction.RNameAndDesc(text);
      return;
    case kTransStatus:
      Put(StatusText(transaction.IsPosted(), col.width), text);
      return;
    case kTransPrinted:
      Put(transaction.RPrinted() != 0 ? "P" : "", text);
      return;
    case kNoBankAccountField:
      Put(NameLacksBankAccount(transaction) ? "!" : "", text);
      return;
    case kNetField:
      // Net is gross less tax, 100 for a gross of 110 with 10 tax, as in PseudoFieldExpr.
      FormatCurrency(transaction.RGross() - transaction.RGSTAmount(), transaction.RCurrency(currency), 1,
                     text);
      return;
    case kOutstandingField:
      NumberFormatter().FmtFtoP(1, Outstanding(promptPayment != 0), text);
      return;
    default:
      CRecordList::GetText(row, column, text);
  }
}

// Rewrites in place a text that arrives as a plain value. The record still has to hold the row,
// since it supplies the currency; fields not listed keep their text.
void CTransListPane::ReformatColumnText(int32_t, int16_t column, StringPtr text) {
  if (column < 0 || column >= columns || record == nullptr) return;
  const tColumns& col = cols[size_t(column)];
  auto& transaction = *static_cast<CTransaction*>(record);
  switch (col.field) {
    case kNetField:
    case kOutstandingField:
    case kTransGross: {
      Str255 currency;
      // The number is scanned before FormatCurrency is entered, so reading from and writing to the
      // same buffer is sound.
      FormatCurrency(ScanNum(text), transaction.RCurrency(currency), 1, text);
      return;
    }
    case kTransPeriod:
      PutPeriod(int16_t(ScanNum(text)), text);
      return;
    case kTransType: {
      // Copied out because TransTypeName writes into the same buffer. The first two letters are
      // packed high byte first, so "CR" becomes 0x4352; a shorter text stays as it is.
      const std::string code = PToStd(text);
      if (code.size() >= 2)
        TransTypeName(uint16_t((uint8_t(code[0]) << 8) | uint8_t(code[1])), text, col.width);
      return;
    }
    case kTransStatus:
      // An empty text or a lone dash holds no status and would otherwise turn into "Unposted".
      if (text[0] == 0 || (text[0] == 1 && text[1] == '-')) return;
      Put(StatusText(text[1] == 'P', col.width), text);
      return;
    default:
      return;
  }
}

// ---- Drawing ----------------------------------------------------------------------------

void CTransListPane::DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) {
  if (column < 0 || column >= columns || record == nullptr) return CRecordList::DrawCell(row, column, rect, align);
  auto& transaction = *static_cast<CTransaction*>(record);
  const int16_t field = cols[size_t(column)].field;
  const int32_t middle = (rect.left + rect.right) / 2;
  switch (field) {
    case kTransType:
    case kTransContra:
      if (UsingHQ() && StateTypedPayment(transaction)) {
        CanvasCreateFont(GetFontName(), GetFontSize(), 2);
        CRecordList::DrawCell(row, column, rect, align);
        // Puts the pane's usual font back, or the cells drawn next would be italic too.
        SelectFont();
        return;
      }
      break;
    case kTransPromptPaymentDate:
    case kTransPromptPaymentAmt:
      CRecordList::DrawCell(row, column, rect, align);
      // The line goes over the text, so the cell is drawn first. In a cell from 100 to 180 it runs
      // from 103 to 177 at mid-height.
      if (PromptDiscountLapsed(transaction, CurrentDate())) {
        const int32_t v = (rect.top + rect.bottom) / 2;
        DrawLine({v, rect.left + 3}, {v, rect.right - 3});
      }
      return;
    case kTransStatus: {
      const bool icons = rect.right - rect.left >= kStatusIconMinWidth;
      Str255 flag;
      // In a narrow cell both marks come out false, which sends it to the plain drawing below.
      const bool recurring = icons && transaction.RRecurring();
      const bool flagged = icons && transaction.RFlag(flag)[0] != 0;
      if (!recurring && !flagged) {
        CRecordList::DrawCell(row, column, rect, align);
        return;
      }
      // The text keeps clear of the icons, in its short form when the long one has no room.
      const LongRect text{rect.top, rect.left + 2, rect.bottom, rect.right - (recurring ? 24 : 13) - 1};
      // The 2 gives back the left inset, so the width compares like a column's. In a cell 80 wide,
      // a flag alone leaves 66 and "Posted" fits; the recurring icon leaves 55, which gives "P".
      const std::string shown = StatusText(transaction.IsPosted(), int16_t(text.right - text.left + 2));
      WriteText(shown.data(), int16_t(shown.size()), &text, align);
      if (recurring) PlotImage(this, kStatusIconRecurring, rect.right - 24, rect.top + 2);
      if (flagged) PlotImage(this, kStatusIconFlagged, rect.right - 13, rect.top + 2);
      return;
    }
    case kTransPrinted:
      if (transaction.RPrinted() != 0 || (transaction.RFlags() & fTrans_InvReceiptPrinted) != 0)
        PlotImage(this, kPrintedIcon, middle - 6, rect.top + 2);
      return;
    case kTransEmailed:
      if (transaction.REmailed() != 0) PlotImage(this, kEmailedIcon, middle - 8, rect.top + 2);
      return;
    case kNoBankAccountField:
      if (NameLacksBankAccount(transaction)) {
        const int width = ImageWidth(kNoBankAccountImage);
        // The width serves for the height as well, which centres a square image. At 32 wide in a
        // cell from 100 to 140, it starts at 104.
        PlotImage(this, kNoBankAccountImage, middle - width / 2.0,
                  (rect.top + rect.bottom) / 2.0 - width / 2.0);
      }
      return;
    default:
      break;
  }
  CRecordList::DrawCell(row, column, rect, align);
}

// ---- Expressions ------------------------------------------------------------------------

std::string CTransListPane::PseudoFieldExpr(int16_t field) {
  // These expressions have to agree with the values the cells compute, or a column would differ
  // between the two ways of filling it.
  switch (field) {
    case kNoBankAccountField:
      return "if(Lookup(NameCode, `Name.BankAccountNumber`) = ``, `1`, `0`)";
    case kNetField:
      return "Gross - TaxAmount";
    case kOutstandingField:
      // Follows PromptDiscountRuns condition by condition; the comparison with 19040101 takes the
      // place of the test that a due date is set.
      if (promptPayment)
        return "if(PromptPaymentAmt > 0 and Gross > 0 and (PromptPaymentDate > '19040101' and Today() <= "
               "PromptPaymentDate), PromptPaymentAmt - AmtPaid, Gross - AmtPaid)";
      return "Gross - AmtPaid";
    case kTransToFrom:
      return "NameAndDesc";
    default:
      return CRecordList::PseudoFieldExpr(field);
  }
}

std::string CTransListPane::BuildSelectString() {
  // Cells need fields other than their own: amounts the currency, the contra cell the type, the
  // status cell the flag and recurring marks. They are asked for whichever columns are shown, and
  // the leading tab separates them from the base class's list.
  return CRecordList::BuildSelectString() +
         "\tCurrency\tPrinted or TestFlags(Flags, #20)\tFlag\tType\tRecurring\tEmailed";
}
