/*
 * Holds the one shared entry memory; forgetting assigns a freshly built value, so every field
 * returns to its default.
 */
#include "transactions/entry/trnmemory.h"

TrnEntryMemory gTrnEntryMemory;

void ForgetTrnEntryMemory() { gTrnEntryMemory = TrnEntryMemory{}; }
