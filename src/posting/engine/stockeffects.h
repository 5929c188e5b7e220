// What posting does to products besides their ledgers, offered to the rest of the program:
// the Inventory table's quantities by product, location and serial or batch number, and
// whether the parts on hand suffice to build a product.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"
#include "platform/mactypes.h"

class CProduct;

namespace posting {

// Adds qty to the Inventory record of the product, serial or batch number and location,
// creating the record or deleting it when it comes to nothing (kept at 0 in stocktake mode).
// Both texts empty: nothing is held there, nothing done. A receipt (qty above 0) stamps a
// batch's expiry with date (unless 0).
void UpdateStockQtyForSerial(uint32_t productSeq, ConstStringPtr serial, ConstStringPtr location,
                             tDate date, double qty);

// Whether the stocked parts on hand suffice to build qty of the product, in whole builds of
// its MinBuildQty (0 or less counts as 1). maxBuildable: the most the parts allow;
// shortText: the parts missing or limiting, joined by ", " (cut to 255 bytes).
bool CanBuildProduct(CProduct& product, double qty, double& maxBuildable, StringPtr shortText);

// Whether the document is in stocktake mode (Inventory records at 0 are then kept).
bool StocktakeModeActive();

}  // namespace posting
