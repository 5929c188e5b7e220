// The banking subsystem's start.
#include "banking/banking.h"

#include "banking/bankrec/bankrechooks.h"
#include "banking/bankrec/statementlist.h"

void InstallBankingHooks() {
  InstallBankRecHooks();
  RegisterReconListPanes();
}
