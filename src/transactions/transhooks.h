// What the transactions list asks of the subsystems above it: export, the bank transfer
// dialog, invoice printing, reordering and the bank reconciliation line of Get Info. Each
// subsystem fills its hook as it lands; a hook left empty keeps its command dim.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/dates.h"

class CBureaucrat;
class CRecord;
class CSelection;

struct TransListHooks {
  // Exports the transactions of the selection (the caller's).
  std::function<void(CSelection* transactions)> exportTransactions;
  // The bank transfer dialog over the payments: their record, their bank account and the
  // date to pay on.
  std::function<void(CRecord* payment, const std::string& bankAccount, tDate today)> bankTransfer;
  // Prints the invoices of the selection (the caller's, in table order) of that type;
  // true when the dialog was accepted.
  std::function<bool(CSelection* transactions, uint16_t type)> printInvoices;
  // Shows the products of the orders in the products list and reorders them for the
  // orders' references (at most 255 bytes) and the sequence number of a single order.
  std::function<void(CSelection* orders, const std::string& references, int32_t sequence)> reorder;
  // The reconciliation line Get Info shows for a transaction; empty for none.
  std::function<std::string(CRecord* transaction)> bankRecString;
};
extern TransListHooks gTransListHooks;
