// Stock effects of a posted line: a counted product's count, the Inventory records of a
// stocked product held by location or serial and batch number, a revaluation's stock value
// and cost, and a purchase's cost and buy price. Posting leaves StockOnHand and StockValue
// (a revaluation aside) as they are and raises no reorder notices. Products go through the
// batch's cache; Inventory records are written at once inside the transaction's own
// database transaction, which an abort puts back.
#include "posting/engine/stockeffects.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/business/product.h"
#include "model/business/stock.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "posting/engine/effecttypes.h"
#include "posting/engine/postingcontext.h"
#include "schema/schema.h"

namespace posting {

namespace {

constexpr tJnType kRevaluationJournal = 7;
// The stocktake switch: section 4, byte 159 of the document globals.
constexpr uint32_t kStocktakeModeByte = 159;
constexpr double kMaxBuildable = 99999999999.99;

bool IsRevaluation(const CTransaction& trans) {
  return trans.RShortType() == kTypeJN && trans.RJournalType() == kRevaluationJournal;
}

bool SameText(const std::string& stored, ConstStringPtr wanted) {
  Str255 text;
  StdToP(stored, text);
  return MatchPStrings(text, wanted) == 0;
}

void AppendShort(std::string& text, const std::string& entry) {
  if (!text.empty()) text += ", ";
  text += entry;
}

}  // namespace

bool StocktakeModeActive() { return gGlobals.Byte(4, kStocktakeModeByte) != 0; }

void UpdateStockQtyForSerial(uint32_t productSeq, ConstStringPtr serial, ConstStringPtr location,
                             tDate date, double qty) {
  if (serial[0] == 0 && location[0] == 0) return;
  ProductQueries& document = ProductDocument();
  for (tInventoryEntry& entry : document.InventoryOf(productSeq)) {
    if (serial[0] != 0 && !SameText(entry.identifier, serial)) continue;
    if (!SameText(entry.location, location)) continue;
    entry.qty += qty;
    if (date != 0 && qty > 0) entry.expiry = date;
    if (std::fabs(entry.qty) < 0.0000001 && !StocktakeModeActive())
      document.DeleteInventory(entry.sequence);
    else
      document.WriteInventory(entry);
    return;
  }
  if (qty == 0) return;
  tInventoryEntry entry;
  entry.productSeq = productSeq;
  entry.location = PToStd(location);
  entry.identifier = PToStd(serial);
  entry.expiry = date;
  entry.qty = qty;
  document.WriteInventory(entry);
}

// A revaluation reads its products a second time; one gone by then cannot be revalued, so the
// journal is refused before anything is written.
std::string CheckStockEffects(PostingContext& ctx) {
  if (!IsRevaluation(*ctx.trans)) return {};
  for (int32_t n = ctx.LineCount(); n >= 1; --n) {
    Str255 code;
    ctx.Line(n)->RStockCode(code);
    if (code[0] == 0 || ctx.Product(code) != nullptr) continue;
    Str255 ref;
    ctx.trans->ROurRef(ref);
    return "The stock revaluation \"" + PToStd(ref) + "\" cannot be posted: its product \"" +
           PToStd(code) + "\" no longer exists.";
  }
  return {};
}

void PostStockEffects(PostingContext& ctx, CDetail& line) {
  Str255 code;
  line.RStockCode(code);
  if (code[0] == 0) return;
  CProduct* product = ctx.Product(code);
  if (product == nullptr) return;  // the checks refused such a transaction
  CTransaction& trans = *ctx.trans;
  const uint16_t type = trans.RShortType();
  const double stockQty = line.RStockQty();
  const double factor = product->RUConversion();
  double q = -stockQty;
  if (type == kTypeJN) q = stockQty;
  else if (IsPurchase(type)) q = stockQty / factor;

  const bool stocked = product->TestFlags(CProduct::kStocked) != 0;
  const bool tracked = product->TestFlags(CProduct::kTracked) != 0;
  if (product->TestFlags(CProduct::kClearedWhenStocked)) {  // counted, not held in Inventory
    ctx.Changing(product);
    product->WCount(product->RCount() + q);
  } else if (stocked && line.TestFlags(fDetail_no_stock_effect) == 0 &&
             (tracked || ProductDocument().StockLocationTracking())) {
    Str255 serial = {}, location;
    if (tracked) line.RSerial(serial);
    line.RLocation(location);
    UpdateStockQtyForSerial(product->SequenceNumber(), serial, location, line.RDate(), q);
  }

  if (IsRevaluation(trans)) {
    ctx.Changing(product);
    product->WStockValue(line.RCostPrice() * product->RSOHCurrent());
    product->WCostPrice(line.RCostPrice());
    return;
  }

  Str255 job;
  line.RJobCode(job);
  if (!IsPurchase(type) || !(stockQty > 0) || (stocked && job[0] == 0)) return;
  ctx.Changing(product);
  const bool fixedBuyPrice = product->TestFlags(0x400000) != 0;
  if (!fixedBuyPrice) product->WBuyPrice(line.RCostPrice());
  const double unitCost =
      stockQty < 0.0001 ? line.RCostPrice() * factor : line.RDebit() / stockQty * factor;
  Str255 currency;
  trans.RCurrency(currency);
  product->WCostPrice(ToBaseCurrency(unitCost, currency));
  if (!fixedBuyPrice) product->WBuyCurrency(currency);
}

bool CanBuildProduct(CProduct& product, double qty, double& maxBuildable, StringPtr shortText) {
  double minBuild = product.RMinBuildQty();
  if (!(minBuild > 0)) minBuild = 1;
  const double total = minBuild * std::ceil(qty / minBuild);
  bool result = true;
  maxBuildable = kMaxBuildable;
  shortText[0] = 0;

  struct Part {
    std::string code;
    bool found = false;
    bool limits = false;  // a stocked part needed in some quantity
    double onHand = 0;
    double allows = kMaxBuildable;
  };
  std::vector<Part> parts;
  CSelection* selection = CSelection::New(kBuildFile, "");
  auto* recipe = new CSubFile;
  recipe->ISubFile(selection, kBuildFile);
  recipe->ReadSubRecords(product.SequenceNumber());
  for (int32_t n = 1; n <= recipe->GetNumItems(); ++n) {
    CRecord* build = recipe->NthRecord(n);  // of the Build table, not always a CBuildRec
    Str255 partCode;
    build->GetText(CBuildRec::kPartCode, partCode);
    Part part;
    part.code = PToStd(partCode);
    auto* found = new CProduct;
    found->IRecord(nullptr);
    part.found = ProductDocument().FindProduct(partCode, *found);
    if (!part.found) {
      maxBuildable = 0;
    } else if (found->TestFlags(CProduct::kStocked)) {
      part.onHand = found->RSOHCurrent();
      const double perUnit = build->GetDouble(CBuildRec::kQty);
      // A part needed in no quantity never limits the build.
      if (perUnit != 0) {
        part.limits = true;
        part.allows = minBuild * std::floor(part.onHand / perUnit / minBuild);
        maxBuildable = std::min(maxBuildable, part.allows);
        if (part.onHand < perUnit * total) result = false;
      }
    }
    found->Dispose();
    parts.push_back(std::move(part));
  }
  recipe->DisposeAll();
  selection->Dispose();

  std::string text;
  for (const Part& part : parts) {
    if (!part.found) {
      AppendShort(text, part.code + " (missing!)");
    } else if (part.limits && !(part.allows > maxBuildable)) {
      Str255 onHand;
      gFormat->FmtFtoP(11, part.onHand, onHand);
      AppendShort(text, part.code + " (SOH = " + PToStd(onHand) + ")");
    }
  }
  StdToP(text.substr(0, 255), shortText);
  return result;
}

}  // namespace posting
