// The reorder walk: products in supplier order, one order per supplier, each line priced
// and taxed as purchase order entry would, each order finished alike.
#include "setup/productlist/reorder.h"

#include <cmath>
#include <cstdio>
#include <cctype>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/shell/changenotify.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "framework/forms/progress.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/ledgers/accounts.h"
#include "model/records/subfile.h"
#include "model/transactions/detail.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "schema/schema.h"
#include "lists/listwindows.h"
#include "setup/productlist/productlist.h"
#include "app/document/globals.h"

namespace {

constexpr uint8_t kProcessOrdersKind = 38;
constexpr int16_t kReorderProgressMessage = 78;
constexpr uint32_t kSerialTrackingByte = 163;  // section 4
const unsigned char kEmptyText[1] = {0};
// The transactions list's view of purchase orders, where new orders are seen.
constexpr int32_t kPurchaseOrdersTab = 5928;

// The order being prepared, with its lines and running totals.
class ReorderRun {
 public:
  // Each record object is tied to the selection it reads and writes through, so a selection has to
  // exist before its record is initialised.
  ReorderRun(const std::string& description, int32_t origin)
      : description(description), origin(origin),
        transactions(CSelection::New(kTransactionFile, "reorder")),
        trans(new CTransaction),
        details(CSelection::New(kDetailFile, "reorder lines")),
        lines(new CSubFile),
        names(CSelection::New(kNameFile, "reorder suppliers")),
        name(new CName) {
    trans->IRecord(transactions);
    lines->ISubFile(details, kDetailFile);
    name->IRecord(names);
  }
  // Tear-down runs opposite to set-up: the line records and each bound record go first, then the
  // selection they work through.
  ~ReorderRun() {
    lines->DisposeAll();
    details->Dispose();
    trans->Dispose();
    transactions->Dispose();
    name->Dispose();
    names->Dispose();
  }
  // The destructor disposes raw pointers, so a copied run would dispose the same objects a second
  // time.
  ReorderRun(const ReorderRun&) = delete;
  ReorderRun& operator=(const ReorderRun&) = delete;

  // One product of the walk; false when it was skipped without a progress step.
  bool Take(CProduct& product, EffectiveStockTotals& stock) {
    const double effective = stock.Of(product);
    const bool kept = product.TestFlags(CProduct::kStocked) != 0;
    const double reorderLevel = product.RReorderLevel();
    // A stocked product is due when its rounded effective stock is below the reorder level; any
    // other product only when its effective stock is negative. With level 10, stock of 10 is left
    // alone and stock of 4 is due. A product that is not due still returns true, so it counts as a
    // progress step.
    if (kept ? !(StockRound(effective) < reorderLevel) : !(effective < 0)) return true;
    Str255 supplier;
    product.RSupplier(supplier);
    // This relies on the products arriving sorted by supplier: a change of code closes the order
    // in hand, and Finish clears supplierCode so that the next test starts a new order. If the
    // same supplier came back later in the walk, it would get a second order.
    if (!supplierCode.empty() && !EqualIgnoringCase(supplierCode, PToStd(supplier))) Finish(stock);
    // When the supplier's code finds no name, supplierCode stays empty. The next product then
    // tries again, and each product of that supplier is counted in notOrdered.
    if (supplierCode.empty() && !StartOrder(supplier)) {
      ++outcome.notOrdered;
      return false;
    }
    // The quantity is the shortfall before any minimum or unit conversion: level 10 with effective
    // stock 4 asks for 6, and an unstocked product at -3 asks for 3.
    AddLine(product, kept ? reorderLevel - effective : -effective, kept);
    ++outcome.ordered;
    return true;
  }

  // The order in hand, if any, finished and written; its lines told to the stock totals.
  void Finish(EffectiveStockTotals& stock) {
    // With no order in hand there is nothing to write, so the closing call after the walk does
    // nothing when no product was ordered.
    if (supplierCode.empty()) return;
    Str255 text;
    // A Pascal string keeps its length in one byte, so the description is cut to 255 characters
    // before conversion.
    StdToP(description.substr(0, 255), text);
    trans->WDescription(text);
    CleanTransAndGetTotal(*trans, *lines);
    double gross = 0, tax = 0;
    // Totals are summed only after CleanTransAndGetTotal has been over the lines. Items in the
    // subfile are numbered from 1.
    for (int32_t n = 1; n <= lines->GetNumItems(); ++n) {
      auto* line = static_cast<CDetail*>(lines->NthRecord(n));
      gross += line->RGross();
      tax += line->RTax();
    }
    trans->WGross(gross);
    trans->WOrderTotal(gross);
    trans->WGSTAmount(tax);
    // The order is written before its lines because they are stored under its sequence number,
    // which is read from the transactions selection.
    trans->Write();
    lines->WriteSubRecords(transactions->SequenceNumber());
    // The quantities are reported while the line records still exist; DisposeItems below removes
    // them.
    for (int32_t n = 1; n <= lines->GetNumItems(); ++n) {
      auto* line = static_cast<CDetail*>(lines->NthRecord(n));
      Str255 code;
      line->RStockCode(code);
      stock.Count(code, "POI", line->RStockQty());
    }
    ++outcome.orders;
    lines->DisposeItems();
    // An empty code is the mark for no order in hand. Take and Finish both test it, so it has to
    // be cleared together with the lines.
    supplierCode.clear();
  }

  ReorderOutcome outcome;

 private:
  // Bytes are compared after lower-casing. The cast to uint8_t matters because tolower is
  // undefined for negative values, which accented characters give where char is signed.
  static bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
    return true;
  }

  // Looks the supplier up before anything else, so an unknown code returns false without using up
  // a purchase order number or touching the order record.
  bool StartOrder(ConstStringPtr supplier) {
    names->Search(kSearchNew, CName::kCode, kRelEqual, supplier);
    if (names->RecordsInSelection() < 1) return false;
    names->FirstRecord();
    name->Read();
    Str255 ref = {}, text;
    // An exhausted number series throws instead of returning false: the handler in ReorderProducts
    // then aborts the whole operation, including orders already written in this walk.
    if (!NumberService::GetNextReferenceNumberAndIncrementIfShared(kPO, ref, nullptr))
      throw std::runtime_error("The purchase order numbers cannot go past their last number.");
    trans->New();
    trans->SetText(kTransNameCode, supplier);
    name->RName(text);
    trans->SetText(kTransToFrom, text);
    trans->WOurRef(ref);
    Str255 type;
    StdToP("POI", type);
    trans->WType(type);
    trans->SetLong(kTransOriginatingOrderSeq, origin);
    const tDate today = CurrentDate();
    trans->WTransDate(today);
    trans->WDueDate(today);
    trans->WStatus(kEmptyText);
    name->RCurrency(text);
    trans->WCurrency(text);
    name->RTaxCode(supplierTax);
    // Set last, so that an exception earlier in this method leaves no half-prepared order marked
    // as in hand.
    supplierCode = PToStd(supplier);
    return true;
  }

  void AddLine(CProduct& product, double quantity, bool kept) {
    // The normal build quantity acts as a minimum and is applied before conversion. A shortfall of
    // 6 with a build quantity of 10 becomes 10, and a conversion factor of 0.5 then makes it 5.
    if (quantity < product.RNormalBuildQty()) quantity = product.RNormalBuildQty();
    const double factor = product.RUConversion();
    // A factor within 0.0001 of 1 leaves the quantity as it is, fractions included. Any other
    // factor converts it and rounds to a whole number, halves going away from zero: 2.5 times 3 is
    // 7.5, which becomes 8.
    if (std::fabs(factor - 1) >= 0.0001) quantity = std::round(quantity * factor);
    auto* line = static_cast<CDetail*>(lines->MakeSubRecord());
    Str255 text;
    product.RCode(text);
    line->WStockCode(text);
    if (serialTracking) {
      // The first argument is the mask of bits to change, so a bit whose product flag is off is
      // cleared and the line's other flags are left alone.
      line->SetMoreFlags(1 | 2 | 4, (product.TestFlags(CProduct::kSerialTracked) ? 1 : 0) |
                                        (product.TestFlags(CProduct::kBatchTracked) ? 2 : 0) |
                                        (product.TestFlags(0x4000000) ? 4 : 0));
    }
    line->WOrderQty(quantity);
    line->WStockQty(quantity);
    Str255 account;
    // A stocked product is posted to its stock account, any other to its cost of goods account.
    // The same choice decides which account supplies the fallback tax code below.
    if (kept) product.RStockAcct(account);
    else product.RCOGSAcct(account);
    line->WAccount(account);
    Str255 taxCode;
    CopyPString(supplierTax, taxCode);
    // The supplier's own tax code wins; the account's code is looked up only when the supplier has
    // none.
    if (taxCode[0] == 0) AccountTaxCode(account, taxCode);
    line->WTaxRate(taxCode);
    // The quantity and tax code are on the line before these three steps, which run in order:
    // price, then extension, then the tax worked out from the net.
    line->CalcPricing(kPO, product, 'A', false, quantity);
    line->CalcExtension(kPO);
    line->CalcTaxFromNet(kPO, CurrentDate(), trans, 0);
    lines->Append(line);
    Str255 suppliersCode;
    product.RSuppCode(suppliersCode);
    const std::string lineText = PToStd(suppliersCode) + ": " + product.RLongDesc();
    // The description is stored by line number, and the line just appended is the last one, so
    // this has to follow Append.
    StoreDetailDescription(*trans, *lines, int16_t(lines->GetNumItems()), lineText.data(),
                           int32_t(lineText.size()));
  }

  // Leaves the code empty when no account matches, since it is cleared before the search. The size
  // of 256 is that of the Str255 the caller passes.
  static void AccountTaxCode(ConstStringPtr account, StringPtr taxCode) {
    taxCode[0] = 0;
    CSelection* accounts = CSelection::New(kAccountFile, "reorder tax");
    accounts->Search(kSearchNew, CAccount::kCode, kRelEqual, account);
    if (accounts->RecordsInSelection() > 0) {
      accounts->FirstRecord();
      accounts->FetchField(CAccount::kTaxCode, taxCode, 256);
    }
    accounts->Dispose();
  }

 public:
  // Set by ReorderProducts before the walk starts; while false, the tracking flags of new lines
  // are not touched.
  bool serialTracking = false;

 private:
  std::string description;
  int32_t origin;
  CSelection* transactions;
  CTransaction* trans;
  CSelection* details;
  CSubFile* lines;
  CSelection* names;
  CName* name;
  std::string supplierCode;  // the prepared order's supplier; empty: none yet
  // Filled by StartOrder from the supplier's name record and used by AddLine for each line of that
  // order.
  Str255 supplierTax = {};
};

// Builds the text from the counts: 5 ordered, 2 orders and 1 not ordered give "5 product(s)
// ordered from 2 supplier(s)." and, after a carriage return, a second sentence about the one left
// out.
std::string ReportText(const ReorderOutcome& outcome) {
  char text[256];
  if (outcome.ordered == 0 && outcome.notOrdered == 0)
    return "All selected products are in stock or already on order.";
  std::snprintf(text, sizeof text, "%d product(s) ordered from %d supplier(s).", outcome.ordered, outcome.orders);
  std::string report = text;
  if (outcome.notOrdered > 0) {
    std::snprintf(text, sizeof text, "\r%d product(s) not ordered because no Usual Supplier specified.",
                  outcome.notOrdered);
    report += text;
  }
  return report;
}

}  // namespace

ReorderOutcome ReorderProducts(CSelection* products, bool quiet, const std::string& description,
                               int32_t originSequence) {
  ReorderOutcome outcome;
  if (!products) return outcome;
  // Narrowing and sorting are done on a copy, which keeps the caller's selection as it was.
  auto* eligible = static_cast<CSelection*>(products->Copy());
  const int32_t highlighted = eligible->RecordsInSelection();
  eligible->Search(kSearchNarrow, CProduct::kSupplier, kRelNotEqual, kEmptyText);
  // Keeps the products that have the bit of value 2 set; the alerts below describe those dropped
  // here as ones you don't buy.
  eligible->Search(kSearchNarrow, CProduct::kHash, kRelBits, int32_t(2));
  const int32_t left = eligible->RecordsInSelection();
  if (!quiet) {
    if (left == 0) {
      SimpleAlert("Can't reorder any of these products.",
                  "Either they have no Usual Supplier specified or you don't buy them.");
      eligible->Dispose();
      return outcome;
    }
    // With 10 products highlighted and 7 left, the user is asked whether to go on with the 7. Any
    // answer other than the first button returns an empty outcome. A quiet call skips both
    // questions and walks whatever is left, even nothing.
    if (left < highlighted &&
        SimpleAlert("Some of the selected products have no Usual Supplier specified or you don't buy them.\r"
                    "Continue?",
                    "", 3, nullptr, "Reorder", "Cancel") != 1) {
      eligible->Dispose();
      return outcome;
    }
  }
  // Sorting brings the products of one supplier together, which ReorderRun::Take needs to write
  // one order for each.
  eligible->SortByField(1, int(CProduct::kSupplier), int(kAscending));
  auto* product = new CProduct;
  product->IRecord(eligible);
  {
    // One operation covers all the orders, so they are kept or dropped together. The run is
    // declared after it and is therefore destroyed first.
    StAbortableTransaction operation(kProcessOrdersKind);
    ReorderRun run(description, originSequence);
    run.serialTracking = gGlobals.Byte(4, kSerialTrackingByte) != 0;
    try {
      ProgressOpen(kReorderProgressMessage, left, false);
      ProgressSetStoppable(true, false);
      GetEffectiveStock(nullptr);
      EffectiveStockTotals stock;
      for (eligible->FirstRecord(); !eligible->EndSelection(); eligible->NextRecord()) {
        product->Read();
        if (run.Take(*product, stock)) ProgressUpdate();
        // Stopping only ends the walk. The order in hand is still finished below and the operation
        // committed, so what was ordered up to then is kept.
        if (ProgressStopped()) break;
      }
      ProgressClose();
      GetEffectiveStock(nullptr);
      // A change of supplier finishes each earlier order but not the last one, so it is written
      // here, before the commit.
      run.Finish(stock);
      operation.Commit();
      outcome = run.outcome;
    } catch (const std::exception& failure) {
      ProgressClose();
      GetEffectiveStock(nullptr);
      operation.Abort();
      // The counts are reset because the abort took back the orders they describe; callers then
      // see zero orders.
      outcome = ReorderOutcome{};
      outcome.failed = true;
      outcome.report = std::string("No orders were written: ") + failure.what();
    }
  }
  product->Dispose();
  eligible->Dispose();
  if (!outcome.failed) {
    // Other windows are told only after the commit, and not at all after a failure, whose report
    // is kept as set in the handler.
    NotifyFilesChanged({kTransactionFile, kProductFile});
    outcome.report = ReportText(outcome);
  }
  if (!quiet) SimpleAlert(outcome.report.c_str(), "", 3, nullptr, "OK");
  return outcome;
}

void ReorderFromOrders(CSelection* orders, const std::string& references, int32_t sequence) {
  if (!orders || orders->RecordsInSelection() == 0) return;
  CSelection* products = CSelection::New(kProductFile, "products to reorder");
  // The selection must start empty, because each search below extends it with the products of one
  // more stock code.
  products->ClearSelection();
  CSelection* details = CSelection::New(kDetailFile, "lines to reorder");
  for (orders->FirstRecord(); !orders->EndSelection(); orders->NextRecord()) {
    details->Search(kSearchNew, CSubFile::kParentField, kRelEqual, int32_t(orders->SequenceNumber()));
    for (details->FirstRecord(); !details->EndSelection(); details->NextRecord()) {
      Str255 code;
      details->FetchField(CDetail::kStockCode, code, sizeof code);
      if (code[0] != 0) products->Search(kSearchExtend, CProduct::kCode, kRelEqual, code);
    }
  }
  details->Dispose();
  // The products are shown before the reorder asks its questions. If the list does not open, the
  // reorder goes ahead without it.
  if (CProductList* list = OpenProductsList()) list->FindMatchingRecords(0, products);
  const ReorderOutcome outcome = ReorderProducts(products, false, references.substr(0, 255), sequence);
  products->Dispose();
  // A failed or cancelled reorder reports zero orders and leaves the transactions list on its
  // current tab.
  if (outcome.orders > 0)
    if (ListWindow* transactions = ListWindowOfKind(tListWindow::kTransactions)) transactions->SelectTab(kPurchaseOrdersTab);
}
