// What products ask of the open document beyond one product's record: finding a product
// by code, the stock a product holds by location and batch (the Inventory table, one
// record per product, location and serial or batch number), the detail lines of open
// orders and unposted journals that promise or move it, and whether a name is a supplier. The open document
// answers through its selections; with none bound every answer is that of an empty
// document that does not track stock by location.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "platform/mactypes.h"

class CProduct;

// One Inventory record.
struct tInventoryEntry {
  uint32_t sequence = 0;  // of the stored record; 0 for one not yet stored
  uint32_t productSeq = 0;
  std::string location;
  std::string identifier;  // the serial or batch number
  tDate expiry = 0;
  double qty = 0;
  double stockTakeStartQty = 0;
  double stockTakeNewQty = 0;
};

// A detail line of a product on a transaction that is not posted.
struct tStockDemand {
  uint32_t transactionSeq = 0;
  std::string transactionType;  // the transaction's Type, such as "SOI" or "JN"
  int16_t journalKind = 0;      // bits 8 to 10 of the transaction's Flags
  double stockQty = 0;
  double backorderQty = 0;
  std::string location;
  std::string serial;
};

class ProductQueries {
 public:
  virtual ~ProductQueries() = default;

  // The document's setting that stock is held by location and batch.
  virtual bool StockLocationTracking();
  // The Inventory records of a product, in key order.
  virtual std::vector<tInventoryEntry> InventoryOf(uint32_t productSeq);
  // Stores an entry: a stored one (sequence set) read with its lock and overwritten, a
  // new one added.
  virtual void WriteInventory(const tInventoryEntry& entry);
  // Deletes the stored entry with that sequence number; none: nothing.
  virtual void DeleteInventory(uint32_t sequence);
  // The lines carrying the product code on transactions of Type "SOI" (incomplete sales
  // orders).
  virtual std::vector<tStockDemand> SalesOrderLines(ConstStringPtr productCode);
  // The lines carrying the product code on transactions whose Status is not "P".
  virtual std::vector<tStockDemand> UnpostedLines(ConstStringPtr productCode);
  // Every line UnpostedLines would answer for some product, each with the stock code it
  // carries, in one pass; each product's lines come in the order UnpostedLines gives
  // them. False, visiting nothing, where the document answers product by product only.
  virtual bool EachUnpostedLine(const std::function<void(ConstStringPtr code, const tStockDemand&)>& visit);
  // The questions above may keep what they found between calls until this.
  virtual void ReleaseUnpostedLines();
  // Whether the code is a name's whose SupplierType is 1 or more.
  virtual bool IsSupplier(ConstStringPtr nameCode);
  // Reads the product's fields with the code into the record; false, leaving it, when
  // none. A record standing alone has no header, so its sequence number reads 0: read
  // through a selection of the Product table for what needs it (stock by location).
  virtual bool FindProduct(ConstStringPtr code, CProduct& product);
};

// The open document's answers; never null.
ProductQueries& ProductDocument();
// Binds the open document's answers; null restores the empty document. The answers
// bound before and after let go of what they kept between calls.
void SetProductQueries(ProductQueries* queries);
