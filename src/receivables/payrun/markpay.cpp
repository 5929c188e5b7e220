// Not built yet: the step ends the run.
#include "receivables/payrun/chequerun.h"

bool RunMarkForPaymentStep(tChequeRunPB&) { return false; }
