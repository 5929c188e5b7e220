// Spreading one sum over the rows of the allocation grid, from the row of its active cell
// (or the first row) on: the rows before keep their amounts. Invoices are locked as they
// receive an amount; a refused lock leaves its row at 0.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"

class CEntryPane;
class CList;

// 0 smart: pays the invoices and takes only as much credit as the sum needs; 1 in order,
// each invoice in full while the sum lasts, every credit met taken; 2 in order without
// credits. Any other value only clears the amounts.
using tDistribMeth = int16_t;
enum : tDistribMeth { kDistributeSmart = 0, kDistributeInOrder = 1, kDistributeInOrderNoCredits = 2 };

// Sets the pay amounts and discount marks of the rows (the grid's list of invoice copies)
// for the receipt's date and redraws the grid. The caller sums the columns again.
void DistributeToInvoices(tDistribMeth method, double amount, CEntryPane* grid, CList* rows, tDate date);
