// The reconciliation start form's two windows: the reconciliation window over its block and
// the dialog that changes the statement opening balance.
#pragma once

void InstallBankRecHooks();
