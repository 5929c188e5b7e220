// The setup subsystem's start.
#include "setup/setup.h"

void InstallSetupHooks() {}
