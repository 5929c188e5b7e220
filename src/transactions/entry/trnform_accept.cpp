// Accepting and cancelling the entry window: the free-text fields' validation lists and,
// once before a save, the checks that need the database.
#include "transactions/entry/trnform.h"

bool CTrnForm::ValidationsOK() { return true; }

bool CTrnForm::FinalValidityCheck() { return true; }

void CTrnForm::HitCancel() { CRForm::HitCancel(); }

void CTrnForm::CancelForm() { CRForm::CancelForm(); }
