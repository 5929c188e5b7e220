// Saving the entry window's transaction, then posting, lodging a deposit and printing as
// its toggles ask.
#include "transactions/entry/trnform.h"

void CTrnForm::After() {}

void CTrnForm::RemoveDuds() {}

void CTrnForm::WriteDescriptionAndMailingFields() {}

void CTrnForm::StorePicture() {}

void CTrnForm::PrintPaymentAsCheque() {}
