// What the payment history shows, worked out from the Payments table: a name's invoices
// each followed by the payments allocated to it, or its payments each followed by the
// invoices they paid, or all its posted transactions; for one invoice or one payment by its
// reference the same around it. The rows, their cell texts and the name's balances live
// here, apart from the window, so that the window, its print and the tests share them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/transactions/payments.h"

class CTransaction;

// The lookup pop-up's items that look something up.
enum : int16_t {
  kHistoryLookupNone = 1,
  kHistoryLookupDebtor = 3,
  kHistoryLookupCreditor = 4,
  kHistoryLookupInvoice = 6,
  kHistoryLookupPayment = 7,
};
enum class tHistoryTab : uint8_t { kPayments, kInvoices, kAll };

// One row: a transaction (by record number) with the Payments record that ties it to its
// group's head, or an allocation with no transaction to show (a contra or write-off, an
// overpayment, or a Payments record whose transaction is missing).
struct tHistoryRow {
  int32_t record = -1;     // the transaction's record number; -1 for none
  bool hasLink = false;    // a Payments record goes with the row
  tPaymentLink link;
  bool missing = false;    // the transaction the record points to is not there
  bool head = false;       // an invoice on Invoices, a payment on Payments
};

struct tHistoryQuery {
  int16_t lookup = kHistoryLookupDebtor;
  std::string code;  // a name code, or a transaction reference for 6 and 7
  tHistoryTab tab = tHistoryTab::kInvoices;
  bool unpaidOnly = false;  // items 3 and 4 only
};

// The rows of the tab for the query, in display order; none for an empty code or one that
// is neither a name nor a reference.
std::vector<tHistoryRow> BuildHistoryRows(const tHistoryQuery& query);

// The name a reference or code stands for, and the lookup item it chooses: a name code keeps
// 3 or 4 by its types (both or neither: 3 when it has a posted debtor invoice), a reference
// of an invoice 6, of a payment or receipt 7. False when the text is neither.
bool ResolveHistoryLookup(tHistoryQuery& query, std::string* shownName);

// Pseudo field of the outstanding column (Gross - AmtPaid).
inline constexpr int16_t kHistoryOutstandingField = -1;
// The cell text of the row for a column showing the field; the transaction is the row's,
// read (null for a row without one).
std::string HistoryCellText(const tHistoryRow& row, int16_t field, CTransaction* transaction);

// The debtor buckets, their total and the creditor balance of the name, summed over the
// branches of a head office code (ending in ".").
struct tHistoryBalances {
  double d90 = 0, d60 = 0, d30 = 0, current = 0, total = 0, creditor = 0;
};
tHistoryBalances HistoryBalances(const std::string& code);

// The transaction of the record number read into the record; false when there is none.
bool ReadTransactionAt(int32_t record, CTransaction* transaction);
