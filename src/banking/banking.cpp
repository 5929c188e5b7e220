// The banking subsystem's start.
#include "banking/banking.h"

void InstallBankingHooks() {
}
