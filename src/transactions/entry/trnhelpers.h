// Rules every item line of a transaction needs, wherever the line is made (the entry
// window's detail grid, its form, the transaction import): which ledger account the line
// posts to (the item's control account, with a department when the account is
// departmentalised), the warning when a sale or stock journal takes an item below zero,
// and the stock that open sales orders have already committed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "model/transactions/transactiontypes.h"
#include "platform/mactypes.h"

class CDetail;
class CProduct;
class CSelection;
class CXEditText;

// The sides of the two-letter types: CR, DI, QU and SO sell items; CI, CP and PO buy them.
inline bool SellsItems(uint16_t type) { return type == kCR || type == kDI || type == kQU || type == kSO; }
inline bool BuysItems(uint16_t type) { return type == kCI || type == kCP || type == kPO; }

// Whether a helper may ask or tell the user anything; the importer reports its own errors.
enum tQuiet : uint8_t { kNotQuiet = 0, kQuiet = 1 };

// The item's control account for a transaction of the two-letter type: sales for sales
// types, stock for a stocked item unless the cost account is asked for, else cost of goods
// (a journal falls back on sales when the item has none).
void GetProdControlAcct(CProduct* item, unsigned char* code, short type, unsigned char costAccount);

// Puts the item's control account into the line, with a department (from the field, else
// the text) when the account is departmentalised and the item asks for one. False when
// the line got no valid account: the line keeps the account code, its discountable flag
// and security level, nothing else. departmentField and departmentText may be null.
bool InsertAccountX(CDetail* line, short type, tQuiet quiet, CXEditText* departmentField,
                    unsigned char* departmentText, CProduct* item);

// Warns when the change (negative for stock going out) leaves the item short; an item
// built automatically warns only when its parts cannot cover the shortfall. Never refuses.
void CheckStockHolding(CProduct* item, double change);

// A product found by its code through a selection of the Product table, so that what
// needs its sequence number (stock by location, parts of a build) has it. Empty when no
// product has the code.
class FoundProduct {
 public:
  explicit FoundProduct(ConstStringPtr code);
  ~FoundProduct();
  FoundProduct(const FoundProduct&) = delete;
  FoundProduct& operator=(const FoundProduct&) = delete;
  CProduct* get() const { return product; }
  CProduct* operator->() const { return product; }
  explicit operator bool() const { return product != nullptr; }

 private:
  CSelection* selection = nullptr;
  CProduct* product = nullptr;
};

// The quantities committed to open sales orders (shipping now plus backordered), by item
// code or by code and location. The orders' lines are searched once, at first use; each
// key's sum is then kept for the life of the object. The order being edited is left out.
class CommittedStock {
 public:
  explicit CommittedStock(uint32_t leaveOutOrder) : leaveOut(leaveOutOrder) {}

  // byLocation: the key is the code and the location separated by a tab.
  double Committed(ConstStringPtr code, ConstStringPtr location, bool byLocation);
  size_t CachedKeys() const { return cache.size(); }
  // The memory the kept sums take, the table's own buckets included.
  size_t MemoryBytes() const;

 private:
  uint32_t leaveOut;
  std::unordered_map<std::string, double> cache;
};
