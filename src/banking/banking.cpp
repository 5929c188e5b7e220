// The banking subsystem's start.
#include "banking/banking.h"

#include "banking/bankrec/bankrechooks.h"
#include "banking/bankrec/statementlist.h"
#include "banking/payimport/paymentroads.h"
#include "banking/rules/splitform5.h"
#include "banking/statement/qifform.h"
#include "banking/transfer/banktransfer.h"

// Runs the set-up of each banking part in turn, reconciliation first and payment import last,
// keeping no state and passing back no result.
void InstallBankingHooks() {
  InstallBankRecHooks();
  RegisterReconListPanes();
  InstallRuleWindow();
  InstallBankTransferHooks();
  InstallStatementImportWindow();
  InstallPaymentImport();
}
