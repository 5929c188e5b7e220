// Stand-ins for the values that follow from others, until their own file replaces this
// one: loading calls them, and each leaves the window as it is.
#include "transactions/trnform.h"

void CTrnForm::SetDueDates(bool, bool) {}
void CTrnForm::CheckForInvoices(int16_t) {}
void CTrnForm::BankChanged() {}
void CTrnForm::DetermineCurrency() {}
