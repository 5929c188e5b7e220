// Stand-ins for the reconciliation summary until its own file joins this library: no
// summary prints, and the silent one only notes the change counter.
#include "banking/bankrec/bankrec5.h"

void CBankRec5::Summary() {}

void CBankRec5::SilentSummary() {
  ledgerDifference = 0;
  counterAtSummary = changeCounter;
}
