// What the transaction entry window asks of the subsystems above it. Receivables fills the
// invoice-payment list of frame 4 and releases the receipting locks its rows hold; with
// nothing installed frame 4 stays empty and hidden and there are no locks to release.
// Receivables also answers for head offices, invoices on hold, earlier overpayments and
// distributing an amount over invoices; each unfilled hook does the plain thing its note
// says.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "platform/mactypes.h"

class CName;
class CPane;
class CSelection;
class CTransaction;
class CTrnForm;
class CXList;

// One part of an amount split by a name's split rule: the account and its share.
struct TrnSplitPart {
  std::string account;
  double amount = 0;
};

// What the receipt bank details dialog edits: the payment method (a pop-up item), the
// payer's bank, branch and account, and their reference; the name whose bank details
// fill an empty dialog.
struct TrnReceiptDetails {
  int16_t method = 0;
  std::string bank, branch, account, theirRef, nameCode;
};

// What the auto-allocation rules are matched on, and the rule found.
struct TrnSplitQuery {
  uint16_t type = 0;
  std::string description, toFrom, reference, bank;
  double amount = 0;
};
struct TrnSplitMatch {
  bool found = false;
  bool refused = false;  // the rule's flag 4: not applied
  std::vector<TrnSplitPart> parts;
};

// What the receipt confirmation window is asked for (modes: 1 write-offs, 2 discounts, 4 a
// payment, 8 currency clearing) and, with clearing, the currencies, the amount that arrives
// and the bank the money clears through.
struct TrnReceiptConfirmation {
  int16_t modes = 0;
  std::string clearingCurrency, destinationCurrency;  // empty: the base currency
  double clearedAmount = 0;
  std::string clearingBank;
};

// How the tax override window was closed.
enum class TrnTaxOverride { kCancelled, kAccepted, kRemoveOverrides };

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
  // The parts of the amount by the name's split rule (its SplitPercent, SplitMode and split
  // accounts). None: a typed amount is not split.
  std::function<std::vector<TrnSplitPart>(CName& name, double amount)> splitAmount;
  // The receipt bank details dialog, modal; whether it was accepted. None: the button
  // stays disabled.
  std::function<bool(CTrnForm* form, TrnReceiptDetails& details)> editReceiptDetails;
  // The terms dialog over the form's transaction, modal; whether it was accepted. None:
  // the button stays disabled.
  std::function<bool(CTrnForm* form)> editTerms;
  // The account form, modal, on the one account of the selection (which it takes over).
  // None: the account button beeps.
  std::function<void(CSelection* account)> openAccountForm;
  // The auto-allocation rule that matches the query. None: the command stays disabled.
  std::function<TrnSplitMatch(const TrnSplitQuery& query)> findSplit;
  // The print window over the saved transaction (the selection holds it alone). None: the
  // print toggle stays off and dim, so no print is reported that never happened.
  std::function<void(CTrnForm* form, CSelection* transaction)> printTransaction;
  // The receipt confirmation window over a receipt or payment of invoices, modal; whether
  // it was accepted. It remembers the write-off and discount accounts in the document's
  // settings and answers the clearing bank and the amount arriving. None: what it would
  // propose stands (the remembered accounts, the preferred or first bank in the clearing
  // currency, the amount at the period's rates).
  std::function<bool(CTrnForm* form, TrnReceiptConfirmation& confirmation)> confirmReceipt;
  // The creditor overpayment window, modal, with ^0 the excess: whether the user agreed to
  // record it on the creditor overpayment suspense account, which it answers. None: a
  // payment larger than the invoices it pays is refused.
  std::function<bool(CTrnForm* form, std::string& suspenseAccount)> confirmCreditorOverpayment;
  // Prints the saved supplier payment (its SequenceNumber) on a cheque form through the
  // payment run's preview, view-only. None (no form printer): the payment prints as any
  // other transaction.
  std::function<void(CTrnForm* form, uint32_t payment)> printPaymentAsCheque;
  // The tax override window over the transaction, modal: the tax table's scratch
  // accumulators hold the transaction's tax per code and, after an accepted run, the
  // amounts to override with. None: the tax footer beeps.
  std::function<TrnTaxOverride(CTrnForm* form, CTransaction& transaction)> overrideTax;
};
extern TrnEntryHooks gTrnEntryHooks;
