// The entry window's commands and the order-line operations.
#include "transactions/entry/trnform.h"

void CTrnForm::UpdateMenus() { CRForm::UpdateMenus(); }

void CTrnForm::Reverse() {}

void CTrnForm::ApplyHotSplit() {}

void CTrnForm::ForceGSTRounding(CSubFile*) {}

bool CTrnForm::CheckSerialsOnAllLines() { return true; }

bool CTrnForm::CheckSerialsSupplied() { return true; }

void CTrnForm::AddStockJournalLine(int16_t) {}
