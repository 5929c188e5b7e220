// A product's stock by location and batch, its stocktake counts there, the quantity of a
// batch not yet promised to sales orders and the effective stock the reorder command
// works from. The Inventory records are reached through the document's product queries;
// locations and identifiers match as the document's searches match texts (letter case
// ignored, '@' standing for the rest).
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "model/business/product.h"
#include "model/business/stock.h"

namespace {

enum Quantity { kOnHand, kStartQty, kNewQty };

double QuantityOf(const tInventoryEntry& entry, int which) {
  switch (which) {
    case kOnHand: return entry.qty;
    case kStartQty: return entry.stockTakeStartQty;
    default: return entry.stockTakeNewQty;
  }
}

bool Matches(const std::string& stored, ConstStringPtr wanted) {
  Str255 text;
  StdToP(stored, text);
  return CompPStrings(text, wanted) == 0;
}

bool TypeIs(const tStockDemand& line, const char* pattern) {
  Str255 type;
  StdToP(line.transactionType, type);
  return CompPCStrings(type, pattern) == 0;
}

}  // namespace

// --- The empty document ---

bool ProductQueries::StockLocationTracking() {
  return false;
}

std::vector<tInventoryEntry> ProductQueries::InventoryOf(uint32_t) {
  return {};
}

void ProductQueries::WriteInventory(const tInventoryEntry&) {}

void ProductQueries::DeleteInventory(uint32_t) {}

std::vector<tStockDemand> ProductQueries::SalesOrderLines(ConstStringPtr) {
  return {};
}

std::vector<tStockDemand> ProductQueries::UnpostedLines(ConstStringPtr) {
  return {};
}

bool ProductQueries::EachUnpostedLine(const std::function<void(ConstStringPtr, const tStockDemand&)>&) {
  return false;
}

void ProductQueries::ReleaseUnpostedLines() {}

bool ProductQueries::IsSupplier(ConstStringPtr) {
  return false;
}

bool ProductQueries::FindProduct(ConstStringPtr, CProduct&) {
  return false;
}

namespace {

ProductQueries gEmptyDocument;
ProductQueries* gBoundProductQueries = nullptr;

}  // namespace

ProductQueries& ProductDocument() {
  return gBoundProductQueries ? *gBoundProductQueries : gEmptyDocument;
}

void SetProductQueries(ProductQueries* queries) {
  // What answers keep between calls belongs to the document they answered for.
  if (gBoundProductQueries != nullptr) gBoundProductQueries->ReleaseUnpostedLines();
  if (queries != nullptr) queries->ReleaseUnpostedLines();
  gBoundProductQueries = queries;
}

// --- Stock by location ---

double CProduct::LocationQuantity(ConstStringPtr location, ConstStringPtr identifier, int which,
                                  int16_t productField) {
  double own = GetDouble(productField);
  if (!ProductDocument().StockLocationTracking() || location == nullptr) return own;
  std::vector<tInventoryEntry> entries = ProductDocument().InventoryOf(SequenceNumber());
  double sum = 0;
  if (location[0] == 0) {
    // What is held at no location: the product's figure less what the locations hold.
    for (const tInventoryEntry& entry : entries)
      if (!entry.location.empty()) sum += QuantityOf(entry, which);
    return own - sum;
  }
  bool wholeLocation = which == kOnHand || identifier == nullptr || (identifier[0] > 0 && identifier[1] == '@');
  for (const tInventoryEntry& entry : entries) {
    if (!Matches(entry.location, location)) continue;
    if (wholeLocation)
      sum += QuantityOf(entry, which);
    else if (Matches(entry.identifier, identifier))
      return QuantityOf(entry, which);
  }
  return sum;
}

double CProduct::GetSOHForLocation(ConstStringPtr location) {
  return LocationQuantity(location, nullptr, kOnHand, kStockOnHand);
}

double CProduct::GetLocStartQty(ConstStringPtr location, ConstStringPtr identifier) {
  return LocationQuantity(location, identifier, kStartQty, kStockTakeStartQty);
}

double CProduct::GetLocNewQty(ConstStringPtr location, ConstStringPtr identifier) {
  return LocationQuantity(location, identifier, kNewQty, kStockTakeNewQty);
}

bool CProduct::PutLocNewQty(double quantity, ConstStringPtr location, ConstStringPtr identifier) {
  bool tracked = TestFlags(kTracked) != 0;
  bool hasIdentifier = identifier != nullptr && identifier[0] > 0;
  if (tracked && !hasIdentifier) {
    ConsoleOutput("[ERROR] serial not supplied for stocktake quantity");
    return false;
  }
  if (!tracked && hasIdentifier) {
    ConsoleOutput("[ERROR] batch# supplied for non-batch-tracked product");
    return false;
  }
  ProductQueries& document = ProductDocument();
  if (!hasIdentifier && !document.StockLocationTracking()) {
    WStocktakeNewQty(quantity);
    return true;
  }
  std::vector<tInventoryEntry> entries = document.InventoryOf(SequenceNumber());
  bool noLocation = location == nullptr || location[0] == 0;
  if (noLocation && !hasIdentifier) {
    // The count at no location: the product's count is that plus what the locations hold.
    double held = 0;
    for (const tInventoryEntry& entry : entries)
      if (!entry.location.empty() && entry.identifier.empty()) held += entry.stockTakeNewQty;
    WStocktakeNewQty(quantity + held);
    return true;
  }
  static const unsigned char kNone[] = {0};
  ConstStringPtr where = location ? location : kNone;
  ConstStringPtr which = identifier ? identifier : kNone;
  tInventoryEntry changed;
  bool found = false;
  for (const tInventoryEntry& entry : entries) {
    if (Matches(entry.location, where) && Matches(entry.identifier, which)) {
      changed = entry;
      found = true;
      break;
    }
  }
  if (!found) {
    changed.productSeq = SequenceNumber();
    changed.location = PToStd(where);
    changed.identifier = PToStd(which);
  }
  double difference = quantity - changed.stockTakeNewQty;
  changed.stockTakeNewQty = quantity;
  document.WriteInventory(changed);
  WStocktakeNewQty(GetDouble(kStockTakeNewQty) + difference);
  return true;
}

// --- Stock promised and expected ---

double GetAvailStockForBatch(uint32_t productSeq, ConstStringPtr productCode, ConstStringPtr identifier,
                             ConstStringPtr location, uint32_t leaveOutTransaction) {
  ProductQueries& document = ProductDocument();
  const tInventoryEntry* batch = nullptr;
  std::vector<tInventoryEntry> entries = document.InventoryOf(productSeq);
  int found = 0;
  for (const tInventoryEntry& entry : entries) {
    if (Matches(entry.location, location) && Matches(entry.identifier, identifier)) {
      batch = &entry;
      ++found;
    }
  }
  if (found != 1) return 0;
  double promised = 0;
  for (const tStockDemand& line : document.SalesOrderLines(productCode)) {
    if (leaveOutTransaction != 0 && line.transactionSeq == leaveOutTransaction) continue;
    if (!Matches(line.location, location) || !Matches(line.serial, identifier)) continue;
    promised += line.stockQty + line.backorderQty;
  }
  return batch->qty - promised;
}

namespace {

// What one unposted line does to its product's effective stock.
enum class StockEffect { kNone, kReserves, kBrings, kAdjusts };

StockEffect EffectOf(const tStockDemand& line) {
  if (TypeIs(line, "SOI")) return StockEffect::kReserves;
  if (TypeIs(line, "POI")) return StockEffect::kBrings;
  if (TypeIs(line, "JN@")) {
    const int16_t kind = line.journalKind;
    if (kind == 1 || kind == 2 || kind == 4 || kind == 5) return StockEffect::kAdjusts;
  }
  return StockEffect::kNone;
}

// A product's unposted lines summed in the order they come. What purchase orders bring is
// kept line by line: each is divided by the product's unit conversion before it is added.
struct tProductLines {
  double reserved = 0;
  double adjustments = 0;
  std::vector<double> incoming;

  void Add(const tStockDemand& line) {
    switch (EffectOf(line)) {
      case StockEffect::kReserves: reserved += line.stockQty + line.backorderQty; break;
      case StockEffect::kBrings: incoming.push_back(line.stockQty); break;
      case StockEffect::kAdjusts: adjustments += line.stockQty; break;
      case StockEffect::kNone: break;
    }
  }

  double EffectiveStock(CProduct& product) const {
    double brought = 0;
    for (double quantity : incoming) brought += quantity / product.RUConversion();
    return product.RSOHCurrent() - reserved + brought + adjustments;
  }
};

// A stock code as the StockCode index matches it when it holds no wildcard: ASCII letters
// folded.
std::string FoldedCode(ConstStringPtr code) {
  std::string folded(reinterpret_cast<const char*>(code + 1), code[0]);
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return folded;
}

}  // namespace

double GetEffectiveStock(CProduct* product) {
  ProductQueries& document = ProductDocument();
  if (product == nullptr) {
    document.ReleaseUnpostedLines();
    return 0;
  }
  Str255 code;
  product->RCode(code);
  tProductLines lines;
  for (const tStockDemand& line : document.UnpostedLines(code)) lines.Add(line);
  return lines.EffectiveStock(*product);
}

struct EffectiveStockTotals::tTotals {
  std::unordered_map<std::string, tProductLines> byCode;
};

EffectiveStockTotals::EffectiveStockTotals() : totals(new tTotals) {
  const bool read = ProductDocument().EachUnpostedLine([this](ConstStringPtr code, const tStockDemand& line) {
    totals->byCode[FoldedCode(code)].Add(line);
  });
  if (!read) {
    delete totals;
    totals = nullptr;
  }
}

EffectiveStockTotals::~EffectiveStockTotals() { delete totals; }

double EffectiveStockTotals::Of(CProduct& product) const {
  Str255 code;
  product.RCode(code);
  // A code with a wildcard finds other products' lines through the index: asked alone.
  if (totals == nullptr || HoldsWildcard(code)) return GetEffectiveStock(&product);
  auto found = totals->byCode.find(FoldedCode(code));
  return found != totals->byCode.end() ? found->second.EffectiveStock(product) : tProductLines{}.EffectiveStock(product);
}

void EffectiveStockTotals::Count(ConstStringPtr code, const char* transactionType, double stockQty) {
  if (totals == nullptr || code[0] == 0) return;
  tStockDemand line;
  line.transactionType = transactionType;
  line.stockQty = stockQty;
  totals->byCode[FoldedCode(code)].Add(line);
}
