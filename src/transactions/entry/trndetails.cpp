// The detail-line grid's layouts: which field of a line each column of a layout shows,
// each cell's kind, number format, length, bounds and editability, the optional columns a
// document adds, and the defaults of a new line. The layouts are the built-in column
// lists of the entry window: the tables below name their columns' fields by position.
#include "transactions/entry/trndetails.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "lists/grid/edlist.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "schema/schema.h"

namespace {

using D = CDetail;

// "Override Pricing and Terms": typing a price, discount or extension on a sale.
constexpr tPrivilege kOverridePricing = 111;
// Range hands these out. Ordinary numbers run from minus to plus this amount, while unit and cost
// prices on item lines run from 0 to kLargestPrice.
constexpr double kLargestAmount = 99999999999.99;
constexpr double kLargestPrice = 99999999999.0;
// FieldToColumn answers column 0 for every field on this set, where other sets without a table
// raise a failure.
constexpr int16_t kNoGridSet = 999;

// Only the first count entries of fields are meaningful. The rest of the 12 are zero, so loops
// must stop at count.
struct tLayoutTable {
  int16_t set;
  int16_t count;
  int16_t fields[12];
  // The index after the table shows Tax or JobCode by the document's tax column option.
  bool taxOrJobNext;
};

// Fields by column index of each layout.
constexpr tLayoutTable kLayouts[] = {
    {199, 5, {D::kAccount, kFieldAccountName, D::kDescription, D::kDebit, D::kCredit}, false},
    {200, 8, {D::kAccount, kFieldAccountName, D::kDescription, D::kDebit, D::kTaxCode, D::kTax, D::kGross, D::kJobCode}, false},
    {208, 8, {D::kAccount, kFieldAccountName, D::kDescription, D::kDebit, D::kTaxCode, D::kTax, D::kGross, D::kJobCode}, false},
    {198, 8, {D::kStockCode, D::kStockQty, D::kDescription, D::kUnitPrice, D::kSaleUnit, D::kDiscount, D::kDebit, D::kTaxCode}, true},
    {209, 8, {D::kStockCode, D::kStockQty, D::kDescription, D::kUnitPrice, D::kSaleUnit, D::kDiscount, D::kDebit, D::kTaxCode}, true},
    {211, 12, {D::kStockCode, D::kOrderQty, kFieldAvailable, D::kStockQty, D::kBackorderQty, D::kPrevShipQty, D::kDescription, D::kUnitPrice, D::kSaleUnit, D::kDiscount, D::kDebit, D::kTaxCode}, true},
    {212, 12, {D::kStockCode, D::kOrderQty, kFieldAvailable, D::kStockQty, D::kBackorderQty, D::kPrevShipQty, D::kDescription, D::kUnitPrice, D::kSaleUnit, D::kDiscount, D::kDebit, D::kTaxCode}, true},
    {213, 12, {D::kStockCode, D::kOrderQty, kFieldAvailable, D::kStockQty, D::kBackorderQty, D::kPrevShipQty, D::kDescription, D::kCostPrice, D::kSaleUnit, D::kDiscount, D::kDebit, D::kTaxCode}, true},
    {194, 6, {D::kStockCode, D::kStockQty, D::kDescription, D::kUnitPrice, D::kCostPrice, D::kDebit}, false},
    {195, 5, {D::kStockCode, D::kStockQty, D::kDescription, D::kCostPrice, D::kDebit}, false},
    {196, 5, {D::kStockCode, D::kStockQty, D::kDescription, D::kCostPrice, D::kDebit}, false},
};

// Null means the set has no table, and the callers differ on it: ColumnToField then answers 0,
// while FieldToColumn fails with an alert text.
const tLayoutTable* LayoutOf(int16_t set) {
  for (const tLayoutTable& layout : kLayouts)
    if (layout.set == set) return &layout;
  return nullptr;
}

bool IsJournalItemSet(int16_t set) { return set >= 194 && set <= 196; }

// Without document globals, tax counts as not suppressed and locations as not tracked.
bool TaxSuppressed() { return gDocGlobals && gDocGlobals->gstProcessingSuppressed; }
bool LocationTracking() { return gDocGlobals && gDocGlobals->stockLocationTracking; }

// Journal kinds whose lines move quantities (transfers, write-offs, creations, changes).
bool MovesQuantities(uint8_t kind) { return kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 6; }

// In item layouts these fields make a cell numeric in Type. The date field is in neither this list
// nor the text list, so callers test D::kDate separately.
bool IsNumberField(int16_t field) {
  switch (field) {
    case D::kTax: case D::kDebit: case D::kCredit: case D::kGross: case D::kStockQty: case D::kCostPrice:
    case D::kUnitPrice: case D::kDiscount: case D::kOrderQty: case D::kBackorderQty: case D::kPrevShipQty:
    case kFieldAvailable:
      return true;
    default:
      return false;
  }
}

bool IsTextField(int16_t field) {
  switch (field) {
    case D::kAccount: case kFieldAccountName: case D::kTaxCode: case D::kDescription: case D::kStockCode:
    case D::kJobCode: case D::kSaleUnit: case D::kSerialNumber: case D::kStockLocation: case kDetailTaggedText:
      return true;
    default:
      return false;
  }
}

// The bounds test also turns away the negative pseudo fields (-99 and -98), which have no schema
// entry.
const tFieldSchema* DetailField(int16_t field) {
  const tFileSchema& table = gSchema8.tables[kDetailFile];
  return field >= 0 && field < table.fieldCount ? &table.fields[field] : nullptr;
}

// The column carries its own field number, so ColumnToField finds the field wherever the column
// lands and needs no table entry. The width is scaled and rounded: 46 at a scale of 1.5 becomes
// 69.
tColumn OptionalColumn(const std::string& title, int16_t width, char align, int16_t field) {
  tColumn column;
  column.width = int16_t(std::lround(width * GetUIScale()));
  column.headAlign = column.cellAlign = column.footAlign = align;
  column.flags = kColumnEditable;
  column.title = title;
  column.field = uint16_t(field);
  return column;
}

// The footer's "GST" labels in the country's tax name.
void LocaliseFooter(tColumn& column) {
  if (!column.footer) return;
  std::string text = *column.footer;
  const std::string name = PToStd(gTaxName);
  // The search resumes after the inserted name, so a tax name that itself contains "GST" is not
  // replaced again without end. An empty name leaves the text as it was.
  for (size_t at = text.find("GST"); at != std::string::npos && !name.empty(); at = text.find("GST", at + name.size()))
    text.replace(at, 3, name);
  Str255 label;
  StdToP(text, label);
  InsertParams(label);
  column.footer = PToStd(label);
}

}  // namespace

// ---- the owner and the lines ----

bool CEditTrnDetails::Permitted(int16_t privilege, bool tell) {
  // When the shell has set a hook, its answer replaces Allowed entirely; the two are not combined.
  return gAppCommandHooks.allowed ? gAppCommandHooks.allowed(privilege, tell) : Allowed(privilege, tell);
}

// The type is copied while the owner is known, so ShortType still answers after the owner is set
// to null. The swap procedure is registered with this grid as its context either way.
void CEditTrnDetails::SetOwner(ITrnDetailsOwner* newOwner) {
  owner = newOwner;
  if (owner) transType = owner->TransType();
  SetSwapProc(QuicksortSwapProc, this);
}

CSubFile* CEditTrnDetails::SubFile() const { return dynamic_cast<CSubFile*>(lines); }

// Rows count from 0 but list items from 1, so row 0 is item 1. Rows outside the list give null,
// which callers must test.
CDetail* CEditTrnDetails::DetailAt(int32_t row) const {
  if (!lines || row < 0 || row >= lines->GetNumItems()) return nullptr;
  return dynamic_cast<CDetail*>(lines->NthItem(row + 1));
}

uint16_t CEditTrnDetails::ShortType() { return owner ? owner->TransType() : transType; }

// A nonzero list id of the embedding list wins over the owner's column set. With neither, the set
// is 0, which has no layout table.
int16_t CEditTrnDetails::Set() {
  if (auto* embedding = dynamic_cast<CEdList*>(container); embedding && embedding->listId) return embedding->listId;
  return owner ? owner->ColumnSet() : 0;
}

bool CEditTrnDetails::IsOrderType() {
  const uint16_t type = ShortType();
  return type == kPO || type == kSO || type == kQU;
}

// 0 stands for no mode: no owner, a type that is not an order, or no item selected in the pop-up.
int16_t CEditTrnDetails::ProcessMode() {
  if (!owner || !IsOrderType()) return 0;
  const int16_t item = owner->ProcessModeItem();
  return item > 0 ? GetProcessModeFromMenuItem(ShortType(), item) : 0;
}

tTrnGridOptions CEditTrnDetails::Options() { return owner ? owner->GridOptions() : tTrnGridOptions{}; }

bool CEditTrnDetails::TaxColumnShown() { return Options().taxColumnOnItems && !TaxSuppressed(); }

// ---- column mapping ----

int16_t CEditTrnDetails::ColumnToField(int16_t column) {
  if (column < 0 || size_t(column) >= colList.size()) return 0;
  // A field stored on the column itself wins over the layout table. Optional columns rely on this,
  // since their positions shift with the document's options.
  if (colList[size_t(column)].field) return int16_t(colList[size_t(column)].field);
  const tLayoutTable* layout = LayoutOf(Set());
  if (!layout) return 0;
  if (column < layout->count) return layout->fields[column];
  if (!layout->taxOrJobNext) return 0;
  // Set 198 declares 8 fields, so a column 8 without a field of its own is Tax when the tax column
  // is shown and JobCode otherwise. Such a column further right is JobCode.
  if (column == layout->count && TaxColumnShown()) return D::kTax;
  return D::kJobCode;
}

// This is the reverse of ColumnToField. It tries the table first, then the Tax or Job column right
// after it, then the columns' own fields. A field not shown gives -1, so test the result before
// using it as an index.
int16_t CEditTrnDetails::FieldToColumn(int16_t field) {
  const int16_t set = Set();
  if (set == kNoGridSet) return 0;
  const tLayoutTable* layout = LayoutOf(set);
  if (!layout) QS_FAIL("unk. col#");
  for (int16_t index = 0; index < layout->count; ++index)
    if (layout->fields[index] == field) return index;
  // The column after the table counts only if the list really has it and it carries no field of
  // its own; otherwise the loop below finds it by its field.
  if (layout->taxOrJobNext && layout->count < int16_t(colList.size()) && !colList[size_t(layout->count)].field &&
      field == (TaxColumnShown() ? D::kTax : D::kJobCode))
    return layout->count;
  for (size_t column = 0; column < colList.size(); ++column)
    if (colList[column].field && int16_t(colList[column].field) == field) return int16_t(column);
  return -1;
}

int16_t CEditTrnDetails::GetFilterByTransType(uint16_t shortType) {
  if (shortType == kCI || shortType == kCP) return 2;
  if (shortType == kCR || shortType == kDI) return 1;
  return 0;
}

// ---- what a cell holds ----

int16_t CEditTrnDetails::Type(const LongPoint& cell) {
  const int16_t column = int16_t(cell.h);
  const int16_t field = ColumnToField(column);
  const bool userColumn = column >= 0 && size_t(column) < colList.size() && colList[size_t(column)].userColumn;
  // A user column whose field is in neither list and is not the date gets kind 0. User columns
  // showing a known field go on to the usual rules.
  if (userColumn && !IsNumberField(field) && !IsTextField(field) && field != D::kDate) return 0;
  const auto laterColumn = [&] { return field == D::kDate ? kCellDate : kCellText; };
  if (ShortType() == kJN) {
    if (MovesQuantities(journalKind)) {
      switch (column) {
        case 0: case 2: return kCellText;
        case 1: case 3: case 4: return kCellPercent;
        default: return laterColumn();
      }
    }
    // Journals outside the quantity-moving kinds go by position: columns 3 and 4 are numbers, and
    // kind 7 adds column 5. In set 199, columns 3 and 4 are Debit and Credit.
    const int16_t lastNumber = journalKind == 7 ? 5 : 4;
    return column >= 3 && column <= lastNumber ? kCellPercent : laterColumn();
  }
  // In the account layouts 200 and 208 these positions are Debit, Tax and Gross. Column 4 between
  // them is the tax code and stays text.
  if (!itemLayout) return column == 3 || column == 5 || column == 6 ? kCellPercent : laterColumn();
  if (IsNumberField(field)) return kCellPercent;
  return laterColumn();
}

int16_t CEditTrnDetails::Format(const LongPoint& cell) {
  const int16_t column = int16_t(cell.h);
  if (column < 0 || size_t(column) >= colList.size()) return -1;
  const int16_t field = ColumnToField(column);
  // User columns take their format from the schema type and return here, so the position rules
  // below do not touch them.
  if (colList[size_t(column)].userColumn) {
    const tFieldSchema* schema = DetailField(field);
    if (!schema) return -1;
    switch (schema->type) {
      case kDate: case kTime: return -9;
      case kLong: case kShort: case kDecimal: case kDouble: case kBoolean: case kFloat: return 19;
      default: return -1;
    }
  }
  // In item journals the position outranks the field. Column 3 of a quantity-moving journal gets
  // format 11 even where the table names CostPrice, which the switch below would give 12.
  if (ShortType() == kJN && itemLayout) {
    if (MovesQuantities(journalKind)) {
      if (column == 1 || column == 3) return 11;
      if (column == 4) return 1;
    } else if (journalKind == 7) {
      if (column == 3 || column == 4) return 12;
      if (column == 5) return 1;
    }
  }
  if (!itemLayout && (column == 3 || column == 5 || column == 6)) return 1;
  switch (field) {
    case D::kTax: case D::kDebit: case D::kCredit: case D::kGross: return 1;
    case D::kStockQty: case D::kOrderQty: case D::kBackorderQty: case D::kPrevShipQty: case kFieldAvailable:
    case D::kDiscount: return 11;
    case D::kCostPrice: case D::kUnitPrice: return 12;
    default: return -1;
  }
}

int16_t CEditTrnDetails::Length_(const LongPoint& cell) {
  const int16_t column = int16_t(cell.h);
  const int16_t set = Set();
  const int16_t field = ColumnToField(column);
  const bool orderLayout = IsOrderLayoutSet(set);
  // Only user columns with an otherwise unknown field take their length from the schema. One
  // showing a known field gets that field's usual length.
  if (column >= 0 && size_t(column) < colList.size() && colList[size_t(column)].userColumn &&
      field != kDetailTaggedText && !IsNumberField(field) && !IsTextField(field) && field != D::kDate) {
    const tFieldSchema* schema = DetailField(field);
    if (!schema) return 64;
    switch (schema->type) {
      // One is taken off the schema length, so a string declared as 32 takes 31 characters, and
      // the result is capped at kLongFieldMaxText.
      case kString: return int16_t(std::min<int>(schema->length, kLongFieldMaxText + 1) - 1);
      case kChar: return 1;
      case kCharShort: return 2;
      case kCharLong: return 4;
      default: return 64;
    }
  }
  switch (field) {
    case D::kAccount: return 13;
    case kFieldAccountName: return 63;
    case D::kDescription: return kLongFieldMaxText;
    case D::kTaxCode: return 5;
    case D::kSaleUnit: return orderLayout ? 3 : 5;
    // Order layouts and journal item sets take shorter stock codes than the other item layouts, so
    // the limit depends on the set as well as the field.
    case D::kStockCode: return orderLayout || IsJournalItemSet(set) ? 31 : 39;
    case D::kJobCode: return 9;
    case D::kSerialNumber: return 31;
    case D::kStockLocation: return 15;
    default: return 64;
  }
}

void CEditTrnDetails::Range(const LongPoint& cell, double* low, double* high) {
  const int16_t field = ColumnToField(int16_t(cell.h));
  // Only prices on item lines are barred from going negative. Quantities, discounts and extensions
  // may, as may every number of an account layout.
  if (itemLayout && (field == D::kCostPrice || field == D::kUnitPrice)) {
    *low = 0;
    *high = kLargestPrice;
    return;
  }
  *low = -kLargestAmount;
  *high = kLargestAmount;
}

// Besides answering, this can mark the cell being entered as read-only through perCellMode, and
// only while decidingCell is set, so a plain query leaves the mode alone. False keeps the cell
// closed; a true answer may still come with the read-only mark.
bool CEditTrnDetails::IsEditable(const LongPoint& cell) {
  const int16_t column = int16_t(cell.h);
  if (column < 0 || column >= columns || size_t(column) >= colList.size()) return false;
  const int16_t field = ColumnToField(column);
  // Field 0 is a column with no known field, and the two pseudo fields have no storage that a
  // typed value could go to.
  if (field == 0 || field == kFieldAvailable || field == kFieldAccountName) return false;
  CDetail* line = DetailAt(cell.v);
  // A line with this flag is locked in every column, whatever the type or layout.
  if (line && line->TestFlags(fDetail_anomalous_tax)) return false;
  const uint16_t type = ShortType();
  const bool sale = type == kSO || type == kQU || type == kCR || type == kDI;
  Str255 code;
  if (itemLayout) {
    // On a purchase order the quantity is open only in some processing modes. The pop-up's first
    // item closes it before the mode is even looked up.
    if (type == kPO && field == D::kStockQty) {
      if (owner && owner->ProcessModeItem() == 1) return false;
      const int16_t mode = ProcessMode();
      if (mode != 1 && mode != 2 && mode != 5 && mode != 6 && mode != 7) return false;
    }
    // The serial cell of a purchase order answers true without asking the base class. It becomes
    // read-only when there is no line yet or when the line has a previously shipped quantity.
    if (type == kPO && field == D::kSerialNumber) {
      if (decidingCell && (!line || std::fabs(line->RPrevShipQty()) > 0.0001)) perCellMode |= kCellReadOnly;
      return true;
    }
    if (IsOrderType() && line && decidingCell) {
      const double previous = line->RPrevShipQty();
      // Sales orders ignore tiny remainders, while other orders compare exactly. A previous
      // quantity of 0.00005 leaves a sales order line unprocessed but makes a purchase order line
      // processed, which locks its stock code.
      const bool processed = type == kSO ? std::fabs(previous) > 0.0001 : previous != 0;
      if (field == D::kStockCode && processed) perCellMode |= kCellReadOnly;
      if (type == kPO && field == D::kOrderQty && ProcessMode() == 5) perCellMode |= kCellReadOnly;
    }
    // Column 3 of these journal kinds is open without the base class being asked.
    if (type == kJN && (journalKind == 2 || journalKind == 5) && column == 3) return true;
    // Permitted is called with tell left false, so this test gives no message to the user. It runs
    // for each such cell the grid asks about.
    if (sale && (field == D::kDebit || field == D::kUnitPrice || field == D::kDiscount) && !Permitted(kOverridePricing))
      return false;
    // A line with the tax code "*" takes no typed tax. New lines start with that code, so their
    // Tax cell stays closed until another code is set.
    if (field == D::kTax && line) {
      line->RTaxRate(code);
      if (PToStd(code) == "*") return false;
    }
  } else if (type != kJN) {
    // In the account layouts column 5 is Tax and column 4 the tax code.
    if (column == 5 && line) {
      line->RTaxRate(code);
      if (PToStd(code) == "*") return false;
    }
    if (column == 4 && line) {
      Str255 account;
      line->RAccount(account);
      Str255 accountCode;
      // The tax code is closed when the account's own code is "*". A line without an account skips
      // the look-up and keeps the cell open.
      if (account[0]) {
        LookupAccountTaxRate(account, accountCode);
        if (PToStd(accountCode) == "*") return false;
      }
    }
    if ((type == kDI || type == kCR) && (field == D::kGross || field == D::kTax || field == D::kDebit) &&
        !Permitted(kOverridePricing))
      return false;
  }
  // Passing all the tests above is not enough: the base class has the last word.
  return CBaseDetails::IsEditable(cell);
}

void CEditTrnDetails::TweakColumnList(int16_t listId, pb_colList* list, int16_t table) {
  if (!list) return;
  const tTrnGridOptions options = Options();
  const int16_t itemSet = owner ? owner->ItemLayoutSet() : 0;
  const int16_t accountSet = owner ? owner->AccountLayoutSet() : 0;
  const bool suppressed = TaxSuppressed();
  if (gCountryCode >= 2) {
    if (IsOrderLayoutSet(listId) && list->columns.size() > 9) LocaliseFooter(list->columns[9]);
    if (listId == itemSet && !suppressed && list->columns.size() > 5) LocaliseFooter(list->columns[5]);
  }
  // The test for 0 matters because without an owner itemSet is 0, and a list id of 0 would
  // otherwise match it.
  const bool itemSetHere = itemSet != 0 && listId == itemSet;
  // Set 195 gets the serial, date and location columns like the item layout, but not Tax or Job.
  const bool stockSets = itemSetHere || listId == 195;
  // The count is kept apart from the vector, so both must change together.
  auto add = [&](tColumn column) {
    list->columns.push_back(std::move(column));
    list->count = int16_t(list->columns.size());
  };
  // The order of these calls fixes the order on screen. With eight declared columns, Tax lands at
  // 8 and Job at 9, or Job at 8 when Tax is off. The base class runs last and so sees the full
  // list.
  if (itemSetHere && options.taxColumnOnItems && !suppressed) add(OptionalColumn(PToStd(gTaxName), 40, 'D', D::kTax));
  if (options.jobsOnLines && (itemSetHere || (accountSet != 0 && listId == accountSet)))
    add(OptionalColumn("Job", 46, 'L', D::kJobCode));
  if (options.serialTracking && stockSets) add(OptionalColumn("Serial/Batch", 100, 'L', D::kSerialNumber));
  if (options.detailDateColumn && stockSets) add(OptionalColumn("Date", 70, 'L', D::kDate));
  if (LocationTracking() && stockSets) add(OptionalColumn("Location", 60, 'L', D::kStockLocation));
  CBaseDetails::TweakColumnList(listId, list, table);
}

// ---- a new line ----

CStructure* CEditTrnDetails::MakeItem() {
  maxLines = 10000;
  CSubFile* subFile = SubFile();
  // The sub-file makes the record when there is one. Otherwise a free-standing CDetail is set up
  // with a null argument, so the defaults below always have a line to write to.
  auto* line = subFile ? static_cast<CDetail*>(subFile->MakeSubRecord()) : nullptr;
  if (!line) {
    line = new CDetail;
    line->IRecord(nullptr);
  }
  const uint16_t type = ShortType();
  const int32_t count = lines ? lines->GetNumItems() : 0;
  // A new account line is offered what is left of the transaction's gross. With a gross of 100 and
  // lines of 60 and 25 it starts at 15, and it goes negative once the lines exceed the total.
  if (!itemLayout) {
    double used = 0;
    for (int32_t row = 0; row < count; ++row)
      if (CDetail* other = DetailAt(row)) used += other->RGross();
    line->WGross((owner ? owner->TransGross() : 0) - used);
  }
  Str15 noCode;
  StdToP("*", noCode);
  line->WTaxRate(noCode);
  // The starting quantity is 1 except in some journals: kinds 0 and 7 start at 0, and kinds 1 and
  // 4 at -1. The ordered quantity starts the same, as does the backorder quantity on a purchase
  // order.
  double quantity = 1;
  if (type == kJN) {
    if (journalKind == 0 || journalKind == 7) quantity = 0;
    if (journalKind == 1 || journalKind == 4) quantity = -1;
  }
  line->WStockQty(quantity);
  line->WOrderQty(quantity);
  if (type == kPO) line->WBOQty(quantity);
  // The job code carries over from the last line in the list, so a run of lines for one job needs
  // it typed once. An empty list leaves the job unset.
  if (count > 0) {
    if (CDetail* last = DetailAt(count - 1)) {
      Str255 job;
      last->RJobCode(job);
      line->WJobCode(job);
    }
  }
  if (LocationTracking() && owner) {
    Str255 location;
    StdToP(owner->DefaultLocation(), location);
    line->WLocation(location);
  }
  NotifyLinesChanged();
  return line;
}
