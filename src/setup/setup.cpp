// The setup subsystem's start.
#include "setup/setup.h"

#include "setup/accountform.h"

void InstallSetupHooks() { InstallAccountForm(); }
