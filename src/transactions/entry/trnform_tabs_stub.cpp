// Stand-ins for the tab, journal kind, quote/order and process-mode hits until their own
// file comes: the tab control keeps switching an invoice's layout as before.
#include "transactions/entry/trnform.h"

void CTrnForm::HitTab() {
  if (!loading) SwitchLayoutForTab();
}
void CTrnForm::HitJournalKind() {}
void CTrnForm::HitQuoteOrSalesOrder(int16_t) {}
void CTrnForm::HitProcessMode(int16_t) {}
