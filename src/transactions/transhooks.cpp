// The transactions list's hooks, empty until the subsystems above fill them.
#include "transactions/transhooks.h"

TransListHooks gTransListHooks;
