// The banking subsystem's start.
#include "banking/banking.h"

#include "banking/bankrec/bankrechooks.h"

void InstallBankingHooks() {
  InstallBankRecHooks();
}
