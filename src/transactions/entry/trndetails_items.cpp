// What leaving a cell of the item layouts checks and recomputes: an item code brings in
// the item's price, unit, discount, description, control account and tax code; quantities
// re-price items with price breaks; sales orders ship what is available and keep the rest
// on backorder; purchase orders keep theirs; stock journals take their amounts from cost;
// and sales that take stock below zero are reported. The tax arithmetic is the account
// layouts'. Quantities beyond what may be shipped or invoiced are clamped, not refused.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/forms/tooltip.h"
#include "lists/checks/codechecks.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/parseonecol.h"
#include "lists/validation/validation.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/records/subfile.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "transactions/entry/trndetails.h"
#include "transactions/entry/trnhelpers.h"

// Compiled in one unit with the library's other files: a namespace of its own.
namespace trnitems {

// RecalcDiscount divides by price times quantity; a product smaller than this counts as zero, so
// the division is skipped and the discount stays as it was.
constexpr double kZeroTolerance = 0.0001;
constexpr double kDiscountRoundsToZero = 0.05;
constexpr int16_t kMessageNoProduct = 129;
constexpr int16_t kMessageWrongProduct = 124;
// Item Flags bits.
constexpr int32_t kItemBought = 0x2;
constexpr int32_t kItemSold = 0x4;
// AvailableStock tests this bit before it asks whether the item is stocked, so such an item is
// always limited by its plain count, and open orders are never taken off it.
constexpr int32_t kItemCountedOnly = 0x800000;
constexpr int32_t kItemPurchaseTracked = 0x4000000;
// Line MoreFlags bits.
constexpr uint16_t kLineSerialTracked = 0x1;
constexpr uint16_t kLineBatchTracked = 0x2;
constexpr uint16_t kLinePurchaseTracked = 0x4;
// Item filters of the product check.
constexpr tFilterID kSoldItemsFilter = 33;
constexpr tFilterID kOtherItemsFilter = 12;
// The process mode of purchase orders that invoices goods already received.
constexpr int16_t kInvoiceReceivedMode = 5;
// A description that fills this length may have been cut, so ExitProductField does not take it as
// equal to the product's even when the bytes match.
constexpr size_t kDescriptionCellBytes = 255;
constexpr unsigned char kEmptyText[1] = {0};
// A Pascal string: the length byte 1, then the character. The tax step of setUp tests an account's
// code for the same two bytes.
constexpr unsigned char kNoTaxCode[2] = {1, '*'};


// A currency code, the base currency's for none.
std::string CurrencyOrBase(ConstStringPtr code) {
  if (code[0] != 0) return PToStd(code);
  Str255 base;
  BaseCurrency(base);
  return PToStd(base);
}

// What the marks of one cell exit say has changed.
struct tExitMarks {
  // Set when a new code is entered, and also by orderSteps when the grid options ask for the
  // defaults again on a quantity change. setUp treats both as a new item.
  bool item = false;
  // Set only when the stock quantity cell itself is left. A stock quantity worked out from the
  // order quantity leaves it false, so orderQuantity decides the re-pricing there.
  bool quantity = false;
  bool orderQuantity = false;
};

}  // namespace trnitems

bool CBaseDetails::InsertAccount(CDetail* line, CProduct* item) {
  auto* grid = dynamic_cast<CEditTrnDetails*>(this);
  // An entry grid with an owner takes the type from the owner; other grids use their own
  // transType. The cell's editor is held aside while InsertAccountX runs and is put back whether
  // or not an account was inserted.
  const uint16_t type = grid && grid->Owner() ? grid->Owner()->TransType() : transType;
  CAdHocText* detached = ProtectCurrentCellFromDestruction();
  const bool inserted = InsertAccountX(line, short(type), kNotQuiet, salesPersonField, nullptr, item);
  UnprotectCurrentCell(detached);
  return inserted;
}

// Adds up the item over the whole grid, the given line included, so that price breaks see the
// total. Lines of 6 and 4 of one code give 10 for either line. Sales orders and quotes count
// ordered quantities, other types stock quantities. A null line gives 0.
double CEditTrnDetails::TotalQtyFor(uint16_t shortType, CDetail* line) {
  if (line == nullptr) return 0;
  Str255 code, other;
  line->RStockCode(code);
  const bool ordered = shortType == kSO || shortType == kQU;
  double total = 0;
  for (int32_t row = 0; row < rows; ++row) {
    CDetail* each = DetailAt(row);
    if (each == nullptr) continue;
    each->RStockCode(other);
    if (MatchPStrings(code, other) != 0) continue;
    total += ordered ? each->ROrderQty() : each->RStockQty();
  }
  return total;
}

// Works the discount back from an amount the user typed. With a price of 10 and a quantity of 4
// the full amount is 40; an amount of 30 gives (1 - 30/40) * 100 = 25 percent. An amount above the
// full one gives a negative discount. Types that neither buy nor sell items are left alone.
void CEditTrnDetails::RecalcDiscount(CDetail* line) {
  using namespace trnitems;
  if (line == nullptr) return;
  const uint16_t type = ShortType();
  double base = 0;
  if (BuysItems(type))
    base = line->RCostPrice();
  else if (SellsItems(type))
    base = line->RStockPrice();
  else
    return;
  // A line with a tax-inclusive price must be compared by its gross, or the tax would show up as
  // part of the discount.
  const double amount = line->TestFlags(fDetail_uprice_inclusive) ? line->RGross() : line->RNet(type);
  const double full = base * line->RStockQty();
  if (std::fabs(full) < kZeroTolerance) return;
  double discount = (1 - amount / full) * 100;
  // Rounding of the amount leaves tiny discounts: 39.99 against 40 gives 0.025 percent, which is
  // stored as 0.
  if (discount > -kDiscountRoundsToZero && discount < kDiscountRoundsToZero) discount = 0;
  line->WDiscount(discount);
}

double CEditTrnDetails::AvailableStock(const unsigned char* code, CProduct* product, const unsigned char* location) {
  using namespace trnitems;
  // Infinity stands for no limit. The callers only compare it and take minimums, so an item that
  // is unknown or not stocked ships all that is still outstanding.
  constexpr double kUnlimited = std::numeric_limits<double>::infinity();
  // Holds the looked-up product until the method returns; product points into it from here on when
  // the caller passed null.
  std::unique_ptr<FoundProduct> found;
  if (product == nullptr) {
    found = std::make_unique<FoundProduct>(code);
    if (!*found) return kUnlimited;
    product = found->get();
  }
  static const unsigned char kNoLocation[1] = {0};
  const unsigned char* where = location ? location : kNoLocation;
  const bool stocked = product->TestFlags(CProduct::kStocked) != 0;
  const double onHand = stocked ? product->GetSOHForLocation(where) : product->RCount();
  if (product->TestFlags(kItemCountedOnly)) return onHand;
  if (!stocked) return kUnlimited;
  if (!owner || !owner->GridOptions().availabilityNetOfOrders) return onHand;
  // Built on first use and kept in the grid, so later cells reuse the same figures instead of
  // gathering them again. The order's own sequence number goes in with it.
  if (!committedStock) committedStock = std::make_shared<CommittedStock>(owner->OrderSeqNum());
  const bool byLocation = gDocGlobals && gDocGlobals->stockLocationTracking;
  Str255 itemCode;
  product->RCode(itemCode);
  // This goes below zero when more is committed than is on hand; the availability step treats that
  // as nothing to ship.
  return onHand - committedStock->Committed(itemCode, where, byLocation);
}

// Each case of the switch at the end stores the typed value and then enters a chain of local
// steps. A new item goes to setUp, a stock quantity to orderSteps and then setUp, and a sales
// order quantity to availability, orderSteps and setUp. The chain normally ends in close, which
// refreshes tax and totals. The result tells whether the cell may be left; false keeps the user in
// it.
bool CEditTrnDetails::ExitProductField(const LongPoint& cell) {
  using namespace trnitems;
  const uint16_t type = ShortType();
  const bool journal = type == kJN;
  tCellExit exit;
  if (!BeginCellExit(cell, exit)) return true;
  CDetail* line = exit.line;
  CAdHocText* editor = exit.editor;
  const double oldNet = exit.oldNet, oldRate = exit.oldRate;
  const tDate date = exit.date;
  const bool changed = exit.changed;
  const int32_t row = cell.v;
  const int16_t field = ColumnToField(int16_t(cell.h));
  // A grid without an owner works with default options, and without a transaction with price code
  // 'A', so the steps below need not test for them again.
  const tTrnGridOptions options = owner ? owner->GridOptions() : tTrnGridOptions{};
  CTransaction* transaction = owner ? owner->Transaction() : nullptr;
  const char priceCode = transaction ? transaction->RPriceCode() : 'A';
  // Stores what was typed through the cell's own conversion, so the steps below see it.
  auto storeTyped = [&] { SetText(row, int16_t(cell.h), editor->GetString()); };

  tExitMarks marks;
  // Owns the product that findItem returns. Each call of findItem replaces it, so a pointer from
  // an earlier call must not be used afterwards.
  std::unique_ptr<FoundProduct> item;
  auto findItem = [&]() -> CProduct* {
    Str255 code;
    line->RStockCode(code);
    item = std::make_unique<FoundProduct>(code);
    return item->get();
  };
  bool accepted = true;
  bool availabilityDone = false;

  // The closing steps; accepted tells whether the exit stands.
  auto close = [&]() -> bool {
    RefreshField(row, CDetail::kDebit);
    CProduct* product = item ? item->get() : nullptr;
    const bool stocked = product && product->TestFlags(CProduct::kStocked);
    // Only a new item or stock quantity can bring up the shortfall report; editing a price, a
    // discount or an amount sets neither mark, so it does not repeat it.
    const bool moved = marks.item || marks.quantity;
    const double quantity = line->RStockQty();
    if (journal) {
      // Kinds 1 and 4 always take stock out, kinds 2 and 5 only with a negative quantity. Journal
      // quantities carry their own sign and are passed on as they are, while the sale below
      // negates its quantity: selling 5 is checked as -5.
      const bool out = journalKind == 1 || journalKind == 4 ||
                       ((journalKind == 2 || journalKind == 5) && quantity < 0);
      if (options.warnStockShortfalls && moved && stocked && out) CheckStockHolding(product, quantity);
    } else {
      // The gross is worked out before the tax, and the tax is then taken from the gross or the
      // net according to the line's inclusive flag.
      line->CalcOrderGross(type, date);
      RefreshField(row, CDetail::kTaxCode);
      RecalcTax(line, int16_t(row), line->TestFlags(fDetail_uprice_inclusive) != 0, date);
      if (quantity > 0 && options.warnStockShortfalls && moved && stocked &&
          (type == kCR || type == kSO || type == kDI))
        CheckStockHolding(product, -quantity);
    }
    if (!accepted) editor->SetChanged(true);
    if (owner) owner->GridItemHit(itemNumber);
    return accepted;
  };

  // The journal's debit, credit and gross from the line's cost.
  auto journalAmounts = [&](CProduct* product) {
    const double q = line->RStockQty();
    const double c = line->RCostPrice();
    // Stock going out has a negative quantity, so it is negated for the credit: -3 at a cost of 5
    // gives a credit of 15, and the gross repeats it.
    auto out = [&] {
      line->WDebit(0);
      line->WCredit(c * -q);
      line->WGross(line->RCredit());
    };
    auto in = [&] {
      line->WDebit(c * q);
      line->WCredit(0);
      line->WGross(line->RDebit());
    };
    switch (journalKind) {
      case 1: case 4: out(); break;
      case 2: case 5: in(); break;
      case 6: if (q >= 0) in(); else out(); break;
      // A change of value for the stock on hand: the difference between cost and stock price,
      // times the current holding. With 5 on hand, a cost of 12 against 10 gives a debit of 10,
      // and 8 against 10 a credit of 10. The gross is 10 both times. Without a product the holding
      // counts as 0.
      case 7: {
        const double v = (c - line->RStockPrice()) * (product ? product->RSOHCurrent() : 0);
        line->WDebit(v >= 0 ? v : 0);
        line->WCredit(v < 0 ? -v : 0);
        line->WGross(std::fabs(v));
        RefreshCell(row, 4);
        break;
      }
      default: break;
    }
  };

  // The item set-up; answers the exit.
  std::function<bool()> setUp;
  // The order steps after a quantity change.
  std::function<bool()> orderSteps = [&]() -> bool {
    if (type == kSO) {
      const double ordered = line->ROrderQty();
      // What is still outstanding. With 10 ordered and 4 shipped before, it is 6: a typed 8
      // becomes 6, and so does a negative quantity. For a negative order both tests turn round, so
      // -10 ordered with -4 shipped allows from -6 to 0.
      const double most = ordered - line->RPrevShipQty();
      const double ship = line->RStockQty();
      const bool over = ordered >= 0 ? (ship > most || ship < 0) : (ship < most || ship > 0);
      if (over) {
        line->WStockQty(most);
        if (field == CDetail::kStockQty) ShowInEditor(editor, 11, most);
        RefreshField(row, CDetail::kStockQty);
        SysBeep(10);
      }
    }
    Str255 code;
    line->RStockCode(code);
    // Without an item there is nothing to price or to keep on backorder. A journal line is left as
    // typed; other lines still get their extension and tax.
    if (code[0] == 0) {
      if (journal) return true;
      line->CalcExtension(type);
      return close();
    }
    if (field == CDetail::kStockQty) marks.quantity = true;
    // Marking the item as changed makes setUp bring in its price, description, account and tax
    // code again. Purchase and sales orders are excluded, so shipping or receiving part of a line
    // does not reset what was entered on it.
    if (options.reapplyDefaultsOnQuantity && type != kPO && type != kSO) marks.item = true;
    if (type == kPO) {
      const int16_t mode = ProcessMode();
      if (mode == kInvoiceReceivedMode) {
        // Only goods received and not yet invoiced can be invoiced in this mode: with 5 such
        // units, a typed 7 becomes 5. The backorder quantity is not touched here.
        const double received = line->RReceivedAndNotInvoicedQty();
        if (line->RStockQty() > received) {
          line->WStockQty(received);
          if (field == CDetail::kStockQty) ShowInEditor(editor, 11, received);
          RefreshField(row, CDetail::kStockQty);
          DisplayCoachTip(this, "Invoiced qty cannot exceed received qty; enter invoice for unreceived stock separately");
        }
      } else {
        // In mode 0 the line's quantity does not reduce the backorder. With 10 ordered, 4 received
        // before and 3 on the line, the backorder is 6 in mode 0 and 3 in the others. It never
        // falls below zero.
        const double shipping = mode == 0 ? 0 : line->RStockQty();
        line->WBOQty(std::max(0.0, line->ROrderQty() - shipping - line->RPrevShipQty()));
        const double received = line->RStockQty() + line->RPrevShipQty();
        if (line->RStockQty() > 0) {
          // Exactly twice the order means it has arrived in full once already, as with 5 ordered,
          // 5 received before and 5 now. This must be tested before the general excess, which
          // would match as well.
          if (received == 2 * line->ROrderQty())
            DisplayCoachTip(this,
                            "Note: Total quantity received exceeds quantity ordered. You have already received this "
                            "item into stock. You should probably select Receive Invoice After Goods processing mode.");
          else if (received > line->ROrderQty())
            DisplayCoachTip(this, "Note: Total quantity received exceeds quantity ordered");
        }
      }
      RefreshField(row, CDetail::kBackorderQty);
      RefreshField(row, CDetail::kPrevShipQty);
    } else if (type == kSO) {
      // The clamp above has already limited the shipment, so for a positive order this does not go
      // negative through the quantity shipped now: 10 ordered, 4 before and 5 now leave 1.
      line->WBOQty(line->ROrderQty() - line->RStockQty() - line->RPrevShipQty());
      RefreshField(row, CDetail::kBackorderQty);
      RefreshField(row, CDetail::kPrevShipQty);
    }
    return setUp();
  };

  // What a sales order ships of a new item, or of a new order quantity: what is there.
  auto availability = [&](CProduct* product) -> bool {
    // Set before anything else, because orderSteps below runs setUp, which would otherwise call
    // this step again.
    availabilityDone = true;
    Str255 code, location;
    line->RStockCode(code);
    line->RLocation(location);
    double available = AvailableStock(code, product, location);
    const double prev = line->RPrevShipQty();
    // Ships the smaller of what is available and what is outstanding. With 10 ordered, 4 shipped
    // before and 3 available, it ships 3 and orderSteps puts 3 on backorder.
    if (line->ROrderQty() - prev < available) available = line->ROrderQty() - prev;
    // An order cannot be cut below what has already gone out: 2 ordered with 4 shipped is raised
    // to 4. The outstanding quantity was taken as -2 just before, so the line then ships 0.
    if (line->ROrderQty() < prev && prev > 0) {
      line->WOrderQty(prev);
      if (field == CDetail::kOrderQty) ShowInEditor(editor, 11, prev);
      RefreshField(row, CDetail::kOrderQty);
    }
    // The order of the two limits keeps returns working: for an order of -3 the inner maximum
    // gives 0 and the outer minimum brings back -3, so the whole of it is taken.
    line->WStockQty(std::min(line->ROrderQty(), std::max(0.0, available)));
    RefreshField(row, CDetail::kStockQty);
    // This reaches findItem again, so product must not be used after the call.
    return orderSteps();
  };

  // The first pass for a new item does everything; a pass for a quantity only re-prices items with
  // price breaks. It and availability call each other through orderSteps, and the marks and
  // availabilityDone end that loop.
  setUp = [&]() -> bool {
    CProduct* product = findItem();
    Str255 code;
    line->RStockCode(code);
    if (product == nullptr) {
      // A code with no product is reported and wiped from the line together with its amounts and
      // flags, so that no figures of the former item remain. The exit stands, leaving an empty
      // cell.
      SetAlertParams(PToStd(code));
      StdAlert(2, kMessageNoProduct);
      line->WDebit(0);
      line->WCredit(0);
      line->WGross(0);
      line->WTax(0);
      line->SetFlags(fDetail_is_freight_prod | fDetail_is_time_prod, 0);
      line->WStockCode(kEmptyText);
      if (field == CDetail::kStockCode) editor->SetTextPtr("", 0);
      Refresh();
      return true;
    }
    const bool itemChanged = marks.item;
    bool nameOverride = false;
    if (marks.item || marks.quantity || marks.orderQuantity) {
      Str255 itemType;
      product->RType(itemType);
      const char letter = itemType[0] > 0 ? char(itemType[1]) : 0;
      // SetFlags gets the bit as mask and then its new value, so a flag left by the former item is
      // cleared as well as set.
      line->SetFlags(fDetail_is_time_prod, letter == 'T' ? fDetail_is_time_prod : 0);
      line->SetFlags(fDetail_is_freight_prod, letter == 'S' ? fDetail_is_freight_prod : 0);
      if (options.serialTracking) {
        line->SetMoreFlags(kLineSerialTracked, product->TestFlags(CProduct::kSerialTracked) ? kLineSerialTracked : 0);
        line->SetMoreFlags(kLineBatchTracked, product->TestFlags(CProduct::kBatchTracked) ? kLineBatchTracked : 0);
        if (BuysItems(type))
          line->SetMoreFlags(kLinePurchaseTracked, product->TestFlags(kItemPurchaseTracked) ? kLinePurchaseTracked : 0);
        if (product->TestFlags(CProduct::kTracked)) RefreshField(row, CDetail::kSerialNumber);
      }

      if (itemChanged) {
        // Sales need an item marked as sold, and purchases one marked as bought. Journals need a
        // stocked item, except that kinds 1, 2 and 6 also take one with a cost of goods account.
        bool suits = false;
        const char* verb = "buy";
        if (SellsItems(type)) {
          suits = product->TestFlags(kItemSold);
          verb = "sell";
        } else if (!journal) {
          suits = product->TestFlags(kItemBought);
        } else {
          Str255 cogs;
          product->RCOGSAcct(cogs);
          suits = product->TestFlags(CProduct::kStocked) ||
                  ((journalKind == 1 || journalKind == 2 || journalKind == 6) && cogs[0] != 0);
          verb = journalKind == 1 ? "stock, buy, or sell" : "stock";
        }
        if (!suits) {
          SetAlertParams(verb);
          StdAlert(2, kMessageWrongProduct);
          // The cell counts as changed again, since an unchanged one is let go without any check
          // and the refused item would pass on the next try.
          editor->SetChanged(true);
          return false;
        }
      }

      // Holding the Option key keeps the description already on the line.
      if (itemChanged && !ModifierKeyIsDown(optionKey)) {
        const std::string current = CutAtUtf8Boundary(Description(row), kDescriptionCellBytes);
        const std::string wanted = product->RLongDesc();
        if (current != wanted || current.size() == kDescriptionCellBytes) {
          bool replace = true;
          if (options.askBeforeReplacingDescription && gInSetListField == 0 && !current.empty()) {
            SetAlertParams();
            replace = SimpleAlert("Replace product description?", "", 3, nullptr, "Replace", "Don't Replace") == 1;
          }
          if (replace) {
            StoreDescription(row, wanted);
            // The serial text goes with the old description; when the user keeps the description,
            // the serial text stays too.
            line->WSerial(kEmptyText);
            RefreshCell(row, DescriptionColumn());
          }
        }
      }

      Str255 accountCode, accountTax, nameCode;
      // Left empty when there is no name record, which makes the account's tax code the one used.
      nameCode[0] = 0;
      if (journal) {
        if (itemChanged && !InsertAccount(line, product)) {
          DisplayCoachTip(this, "&Item lacks appropriate control account");
          editor->SetChanged(true);
          return false;
        }
        line->WTaxRate(kNoTaxCode);
      } else {
        if (type == kSO) RefreshField(row, kFieldAvailable);
        if (itemChanged && !InsertAccount(line, product)) {
          DisplayCoachTip(this, "&Item lacks appropriate control account");
          editor->SetChanged(true);
          return false;
        }
        line->RConcatKey(accountCode);
        LookupAccountTaxRate(accountCode, accountTax);
        if (CName* name = owner ? owner->NameRecord() : nullptr) name->RTaxCode(nameCode);
        // The name's tax code normally replaces the account's, but an account coded * stays
        // without tax whatever the name says. The line's code is only written for a new item, so
        // one the user changed survives a new quantity.
        const bool noTax = accountTax[0] == 1 && accountTax[1] == '*';
        if (nameCode[0] != 0 && !noTax) {
          nameOverride = true;
          if (itemChanged) line->WTaxRate(nameCode);
        } else if (itemChanged) {
          line->WTaxRate(accountTax);
        }
      }

      // Price breaks follow the quantity that matters to the type: the order quantity on orders
      // and quotes, the stock quantity elsewhere. Only this line is priced again, though the total
      // covers the other lines of the item.
      const bool rePrice = itemChanged || (product->HasPriceBreaks() && ((marks.quantity && !IsOrderOrQuote(type)) ||
                                                                         (marks.orderQuantity && IsOrderOrQuote(type))));
      if (rePrice) {
        line->CalcPricing(type, *product, priceCode, nameOverride, TotalQtyFor(type, line));
        if (BuysItems(type) && MultiCurrencyEnabled() && transaction) {
          Str255 buy, ours;
          product->RBuyCurrency(buy);
          transaction->RCurrency(ours);
          // A missing currency code is turned into the base currency first, so that an empty code
          // and the base code compare as equal and nothing is converted.
          const std::string buyCurrency = CurrencyOrBase(buy), ourCurrency = CurrencyOrBase(ours);
          Str255 buyP, oursP;
          StdToP(buyCurrency, buyP);
          StdToP(ourCurrency, oursP);
          if (MatchPStrings(buyP, oursP) != 0) {
            const double buyRate = CurrencyRateOrZero(buyP, 0);
            const double ourRate = CurrencyRateOrZero(oursP, 0);
            // A rate never set would make the cost infinite or nothing: the price stays as bought.
            if (buyRate == 0 || ourRate == 0) {
              ConsoleOutput("[WARN] no exchange rate to convert the buy price of %s from %s to %s",
                            PToStd(code).c_str(), buyCurrency.c_str(), ourCurrency.c_str());
            } else {
              // Dividing by the buying currency's rate and multiplying by the transaction's
              // converts the cost: 10 at rates of 0.5 and 1.5 becomes 30, rounded as the
              // transaction's currency requires.
              line->WCostPrice(CurrencyRound(line->RCostPrice() / buyRate * ourRate, oursP));
              DisplayCoachTip(this, "Converted previous buy price for this product to this transaction's currency");
            }
          }
        }
      }

      if (journal) {
        RefreshCell(row, 3);
        if (journalKind == 7) RefreshCell(row, 4);
      } else {
        RefreshField(row, CDetail::kCostPrice);
        RefreshField(row, CDetail::kUnitPrice);
        RefreshField(row, CDetail::kSaleUnit);
        RefreshField(row, CDetail::kDiscount);
        // The discount is set after the price and before the extension, which needs both. A new
        // quantity alone keeps the discount on the line.
        if (itemChanged)
          line->CalcDiscount(type, *product, owner ? owner->NameDiscount() : 0, priceCode);
      }
    }

    if (journal)
      journalAmounts(product);
    else
      line->CalcExtension(type);
    const bool result = close();
    if (result && type == kSO && marks.item && !marks.quantity && !marks.orderQuantity && !availabilityDone) {
      // The item's set-up is done: the quantities follow without setting it up again.
      marks.item = false;
      return availability(product);
    }
    return result;
  };

  switch (field) {
    case CDetail::kTaxCode: {
      if (!changed || journal) return true;
      CAdHocText* detached = ProtectCurrentCellFromDestruction();
      const bool checked = CheckTaxCode(detached, 1, 1, 1);
      UnprotectCurrentCell(detached);
      if (!checked) return false;
      Str255 code;
      editor->GetPString(code, 6);
      line->WTaxRate(code);
      RecalcTax(line, int16_t(row), false, date);
      line->CalcOrderGross(type, date);
      if (owner) owner->GridItemHit(itemNumber);
      return true;
    }
    case CDetail::kTax:
      if (changed) ExitTaxCell(line, editor, oldNet, oldRate, false);
      return true;
    case CDetail::kDebit: {
      if (!changed || journal) return true;
      storeTyped();
      findItem();
      // The typed amount is taken as net. The tax comes first, since RecalcDiscount then reads the
      // line's net or gross to find the discount that explains the amount.
      if (RecalcTax(line, int16_t(row), false, date)) ShowInEditor(editor, 1, 0);
      RecalcDiscount(line);
      RefreshField(row, CDetail::kDiscount);
      RefreshField(row, CDetail::kDebit);
      RefreshField(row, CDetail::kTaxCode);
      if (owner) owner->GridItemHit(itemNumber);
      return close();
    }
    case CDetail::kStockQty:
      if (!changed) return true;
      storeTyped();
      return orderSteps();
    case CDetail::kStockCode: {
      if (!changed) return true;
      CAdHocText* detached = ProtectCurrentCellFromDestruction();
      const bool checked = CheckProduct(detached, 0, 0, SellsItems(type) ? kSoldItemsFilter : kOtherItemsFilter);
      UnprotectCurrentCell(detached);
      if (!checked || !CustomValidate(editor, 0)) return false;
      Str255 code;
      editor->GetPString(code, sizeof code);
      if (code[0] == 0) return true;
      line->WStockCode(code);
      marks.item = true;
      return setUp();
    }
    // No mark is set here, so a typed price or discount is not overwritten by the item's own; only
    // the amounts are worked out again.
    case CDetail::kCostPrice:
    case CDetail::kUnitPrice:
    case CDetail::kDiscount: {
      if (!changed) return true;
      storeTyped();
      CProduct* product = findItem();
      if (journal)
        journalAmounts(product);
      else
        line->CalcExtension(type);
      return close();
    }
    case CDetail::kJobCode: {
      if (journal) return true;
      const bool jobAccepted = ExitJobCell(line, editor, changed, false);
      if (jobAccepted && options.extendedJobCosting) {
        // The job must be on the line before the account is inserted again, so that InsertAccount
        // works with the new one.
        storeTyped();
        if (CProduct* product = findItem()) InsertAccount(line, product);
      }
      return jobAccepted;
    }
    case CDetail::kOrderQty:
      if (!changed) return true;
      storeTyped();
      marks.orderQuantity = true;
      // Other types take the whole outstanding quantity at once: 10 ordered with 4 processed
      // before puts 6 on the line. Only sales orders look at the stock first.
      if (type != kSO) {
        line->WStockQty(line->ROrderQty() - line->RPrevShipQty());
        RefreshField(row, CDetail::kStockQty);
        return orderSteps();
      }
      return availability(findItem());
    case CDetail::kSerialNumber:
      if (changed || gTabbed) UnprotectCurrentCell(ProtectCurrentCellFromDestruction());
      return true;
    case CDetail::kStockLocation: {
      if (!changed) return true;
      CProduct* product = findItem();
      // The location is only validated for stocked items. It then becomes the owner's default, and
      // on a sales order the available quantity is drawn again because it depends on the location.
      if (product && product->TestFlags(CProduct::kStocked) && !CustomValidate(editor, 0)) return false;
      storeTyped();
      if (owner) owner->SetDefaultLocation(editor->GetString());
      if (type == kSO) RefreshField(row, kFieldAvailable);
      return true;
    }
    default:
      return true;
  }
}
