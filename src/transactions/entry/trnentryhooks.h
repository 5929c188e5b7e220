// What the transaction entry window asks of the subsystems above it. Receivables fills the
// invoice-payment list of frame 4 and releases the receipting locks its rows hold; with
// nothing installed frame 4 stays empty and hidden and there are no locks to release.
// Receivables also answers for head offices, invoices on hold, earlier overpayments and
// distributing an amount over invoices; each unfilled hook does the plain thing its note
// says.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/dates.h"
#include "platform/mactypes.h"

class CPane;
class CTrnForm;
class CXList;

struct TrnEntryHooks {
  // The invoice-payment list for frame 4 of the form (a CEntryPane); null for none.
  std::function<CPane*(CTrnForm* form)> makeInvoicePane;
  // Gives the row-swap procedure and the invoice list to the pane made above, so that the
  // rows' payment data move with the rows.
  std::function<void(CTrnForm* form, CPane* pane)> setUpInvoicePane;
  // Releases the receipting locks that the form's invoice list holds.
  std::function<void(CTrnForm* form)> releaseReceiptingLocks;
  // Cuts a branch code (in and out) to its head office when that exists with type 2 in the
  // name field given (22 customer type, 41 supplier type); whether it did. None: a branch
  // has no head office.
  std::function<bool(StringPtr code, int16_t typeField)> getHeadOffice;
  // Tells the user that invoices on hold are not shown (fewer shown than total). None: no
  // tip.
  std::function<void(int32_t shown, int32_t total)> postHoldWarning;
  // Offers the name's earlier overpayments for allocation over the listed invoices and their
  // rows; whether one was allocated. None: nothing is allocated.
  std::function<bool(CTrnForm* form, ConstStringPtr nameCode, CXList* invoices, Handle rows)> offerOverpayment;
  // Distributes the amount over the listed invoices by the method. None: nothing is
  // distributed and the amount stays in the form's amount field.
  std::function<void(double amount, int16_t method, CPane* pane, CXList* invoices, tDate date)> distributeToInvoices;
  // Checks the listed invoices against a new date of the receipt or payment. None: nothing
  // to check.
  std::function<void(CPane* pane, tDate date)> validateInvoicesForDate;
};
extern TrnEntryHooks gTrnEntryHooks;
