// The entry window's hooks, empty until the subsystems above fill them.
#include "transactions/trnentryhooks.h"

TrnEntryHooks gTrnEntryHooks;
