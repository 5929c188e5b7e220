// Stands in for deleting transactions until that lands; the merge removes this file.
#include "transactions/transdelete.h"

bool DeleteTransactions(CSelection*, int16_t) { return false; }
