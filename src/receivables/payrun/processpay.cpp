// Not built yet: the step ends the run.
#include "receivables/payrun/chequerun.h"

bool RunProcessPayStep(tChequeRunPB&) { return false; }
