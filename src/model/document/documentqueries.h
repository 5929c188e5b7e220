// The questions the ledger and currency services ask of the open document's other
// records: which ledgers roll into a profit-and-loss account, what was posted to a
// ledger in a period, and which currency records, accounts and bank accounts there are.
// The open document answers them through its selections; with none bound every answer
// is that of an empty document.
#pragma once

#include <cstdint>
#include <functional>

#include "model/document/perdata.h"
#include "platform/mactypes.h"

class CLedger;
class COffLedger;

class DocumentQueries {
 public:
  virtual ~DocumentQueries() = default;

  // Every ledger of each account whose PandL account is `plAccount`, with that account's
  // type.
  virtual void ForEachPandLSource(ConstStringPtr plAccount,
                                  const std::function<void(uint16_t type, CLedger&)>& visit);
  // Debits less credits of the detail lines of ledger `concat` in period p, of posted
  // transactions only unless `anyStatus` (then of unposted ones too, orders and quotes
  // never).
  virtual double PostedMovement(ConstStringPtr concat, tPeriod p, bool anyStatus);
  // The Concat of the account's first ledger in Concat order, the one the year's
  // profit-and-loss roll is booked into; empty when the account has no ledger.
  virtual void FirstLedgerOf(ConstStringPtr account, StringPtr concat);

  // The currency records (kind "CUR") named `code`, letter case ignored.
  virtual void ForEachCurrency(ConstStringPtr code, const std::function<void(COffLedger&)>& visit);
  // Reads the one currency record of `code` with its lock, lets `change` alter it and
  // writes it back; false when the currency has no record.
  virtual bool UpdateCurrency(ConstStringPtr code, const std::function<void(COffLedger&)>& change);
  // The Currency field of the account with this code; empty when there is no such account.
  virtual void AccountCurrency(ConstStringPtr account, StringPtr currency);
  // The code of the first bank account (system type BK) in the currency; empty for none.
  virtual void FirstBankAccountIn(ConstStringPtr currency, StringPtr account);
  // Whether any account keeps its books in the currency.
  virtual bool CurrencyInUse(ConstStringPtr currency);
};

// The open document's answers; never null (an empty document while none is bound).
DocumentQueries& Queries();
// Binds the open document's answers; null restores the empty document.
void SetDocumentQueries(DocumentQueries* queries);
