// Totals of the highlighted transactions of a list, shown in the sum window: gross and
// outstanding, or for orders what was ordered and what is on backorder.
#pragma once

#include <cstdint>

class CRecordList;
class CSelection;
class CSet;

struct TransTotals {
  int32_t count = 0;
  double first = 0;   // gross, or ordered
  double second = 0;  // outstanding, or backordered
  bool stopped = false;
};

// Orders kinds: 5926 sales orders, 5928 purchase orders, 0 other transactions.
constexpr int32_t kSalesOrdersSum = 5926;
constexpr int32_t kPurchaseOrdersSum = 5928;

// The totals of the selection's transactions under a stoppable progress window.
TransTotals TotalTransactions(CSelection* transactions, int32_t orders);

// Gross and outstanding of the shown selection's members at the highlighted positions,
// those two amounts alone read from the stored records; false, nothing totalled, when
// they cannot be read so (TotalTransactions then reads the records whole).
bool TotalHighlightedAmounts(CSelection* shown, const CSet& highlight, TransTotals& totals);

// Totals the list's highlighted transactions and shows them in the sum window; a walk the
// user stopped shows nothing.
void SumSelectedTrans(CRecordList* list, bool outstanding, int32_t orders);
