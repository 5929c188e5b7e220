// What the transaction entry window asks of the subsystems above it. Receivables fills the
// invoice-payment list of frame 4 and releases the receipting locks its rows hold; with
// nothing installed frame 4 stays empty and hidden and there are no locks to release.
#pragma once

#include <functional>

class CPane;
class CTrnForm;

struct TrnEntryHooks {
  // The invoice-payment list for frame 4 of the form (a CEntryPane); null for none.
  std::function<CPane*(CTrnForm* form)> makeInvoicePane;
  // Gives the row-swap procedure and the invoice list to the pane made above, so that the
  // rows' payment data move with the rows.
  std::function<void(CTrnForm* form, CPane* pane)> setUpInvoicePane;
  // Releases the receipting locks that the form's invoice list holds.
  std::function<void(CTrnForm* form)> releaseReceiptingLocks;
};
extern TrnEntryHooks gTrnEntryHooks;
