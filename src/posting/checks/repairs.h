// The data repairs of the Diagnostics window's Repair menu. Each runs as one abortable
// database transaction of the repairs kind: it changes the document completely or, when
// anything in it fails, not at all (Rollback takes a finished one back). The questions
// before a repair are the window's; the repairs ask only what their own steps need.
//
// Each answers 0 when it finished (having changed what it found, possibly nothing), or the
// error that made it take everything back.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

class MDiagnosticFeedback;

// The fields the window passes to the re-codings: the product's Custom4, the job's OrderNum.
inline constexpr int16_t kReCodeProductField = 66;
inline constexpr int16_t kReCodeJobField = 20;

// Profit and loss ledgers that do not start the financial year at zero are brought back,
// the difference moved to their P&L account; broken PandL links are pointed at the first
// P&L account.
OSErr FixYearEndPL(MDiagnosticFeedback* feedback);
// Inventory records of products that are neither serial- nor batch-tracked become (or merge
// into) the plain record of their product and location. A product with two plain records
// at one location is logged and left as it is.
OSErr FixSerialQuantities(MDiagnosticFeedback* feedback);
// Products of type "P" (all jobs) take their new code from the given field, cleaned and
// upper-cased (a number from 1000000 when empty); the old code goes into that field, and
// detail lines, recipes' PartCode and job sheets' Resource/Job follow the new code. A code
// already in use is skipped and logged. Reports to the application log and the shared
// progress window.
OSErr ReCodeProducts(int16_t field);
OSErr ReCodeJobs(int16_t field);
// Tax code "Q" becomes of the G.S.T. kind, and the tax its posted purchases (CP, CI)
// expensed is paid back per period by a posted correcting payment. Refused with an alert,
// changing nothing, while any purchase is unposted.
OSErr DoQuebecFix(MDiagnosticFeedback* feedback);

// "Clear delta system types": every currency delta ledger's System becomes blank.
OSErr ClearDeltaSystemTypes();
// "Fix invoice completion...": posted invoices paid in full become complete ("DII" to
// "DIC", "CII" to "CIC"); count receives the number changed. The caller shows "Operation
// complete" with "%d invoices were marked as complete".
OSErr FixInvoiceCompletion(int32_t* count);
// "Fix Inexact Zero Stock Quantities...": stock on hand that is zero but for rounding, or
// a value left beside zero stock, becomes zero; each product logged, then the count.
OSErr FixInexactZeroStockQuantities(MDiagnosticFeedback* feedback);
