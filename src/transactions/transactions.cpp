#include "transactions/transactions.h"

void InstallTransactions() {}
