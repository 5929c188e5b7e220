// The data repairs of the Repair menu (see repairs.h).
#include "posting/repairs.h"

// Every repair here refuses at once with -4 and touches no data; the invoice completion repair
// first sets its count to 0, so count must not be null.
OSErr FixYearEndPL(MDiagnosticFeedback*) { return -4; }
OSErr FixSerialQuantities(MDiagnosticFeedback*) { return -4; }
OSErr ReCodeProducts(int16_t) { return -4; }
OSErr ReCodeJobs(int16_t) { return -4; }
OSErr DoQuebecFix(MDiagnosticFeedback*) { return -4; }
OSErr ClearDeltaSystemTypes() { return -4; }
OSErr FixInvoiceCompletion(int32_t* count) { *count = 0; return -4; }
OSErr FixInexactZeroStockQuantities(MDiagnosticFeedback*) { return -4; }
