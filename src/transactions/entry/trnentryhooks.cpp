// The entry window's hooks, empty until the subsystems above fill them.
#include "transactions/entry/trnentryhooks.h"

TrnEntryHooks gTrnEntryHooks;
