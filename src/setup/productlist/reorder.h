// Reordering: a purchase order per usual supplier for the products whose stock has fallen
// below their reorder level, all written in one database operation.
#pragma once

#include <cstdint>
#include <string>

class CSelection;

struct ReorderOutcome {
  int32_t ordered = 0;     // products ordered
  int32_t orders = 0;      // purchase orders written
  int32_t notOrdered = 0;  // products whose supplier code names no name
  bool failed = false;     // a store fault or an exhausted PO series: nothing kept
  std::string report;      // what the user is told
};

// Reorders the products of the selection (the caller's, left as it was): quiet asks no
// question and shows no report. description is each order's description, originSequence
// the sales order they came from (0 for none).
ReorderOutcome ReorderProducts(CSelection* products, bool quiet, const std::string& description,
                               int32_t originSequence);

// The transactions list's Reorder: the products on the orders (the caller's selection) are
// shown in the products list and reordered for the orders' references and the sequence
// number of a single order.
void ReorderFromOrders(CSelection* orders, const std::string& references, int32_t sequence);
