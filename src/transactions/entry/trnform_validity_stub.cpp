// The window's validity check until its own comes: the record form's.
#include "transactions/entry/trnform.h"

void CTrnForm::ValidityCheck(int16_t /*lastHit*/) { CRForm::ValidityCheck(); }
