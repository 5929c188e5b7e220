/*
 * Keeps one global entry memory, which forgetting replaces with a newly constructed one.
 */
#include "transactions/trnmemory.h"

TrnEntryMemory gTrnEntryMemory;

void ForgetTrnEntryMemory() { gTrnEntryMemory = TrnEntryMemory{}; }
