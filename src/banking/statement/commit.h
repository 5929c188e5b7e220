// Committing a loaded bank statement: its lines become unposted transactions of the
// document. A group of unallocated lines becomes one cash receipt or payment whose detail
// lines go to the lines' accounts; a line allocated to invoices becomes a receipt from a
// customer or a payment to a supplier, its allocations made by the receipt builder. The
// statement window holds the lines and the settings; these functions need neither the
// window nor its grid.
//
// A commit is whole or nothing: one abortable database transaction holds the check pass's
// reconcile marks of existing bank lines, every transaction, allocation and note written,
// and the bank account's next start date and import format. A receipt the builder refuses,
// or any exception, takes all of it back; a line failing a check keeps only the marks
// made before it, as a later commit makes them again anyway.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/dates.h"
#include "platform/mactypes.h"

class CList;
class CTempChqInfo;
class CTransaction;

// What the statement window hands the commit.
struct StatementCommitSettings {
  std::string bankAccount;  // the Contra of every transaction; its Currency theirs
  // The window's defaults: an untouched line on one of them gets Flag "?" for review.
  std::string defaultReceiptAccount;
  std::string defaultPaymentAccount;
  // The write-off and discount accounts of marked allocations, as last confirmed.
  std::string writeOffAccount;
  std::string discountAccount;
  // Written to the bank account with the transactions when not 0: where the next
  // statement starts (LastStatementImport) and the importer used (ImportFormat, cut to 9).
  tDate nextStatementStart = 0;
  std::string importFormat;
};

// Results of CommitTransactions besides 0 (written) and n > 0 (line n refused).
inline constexpr int16_t kCommitBankGone = -1;
inline constexpr int16_t kCommitBusy = -2;  // a commit is already running

// The alerts and tips a commit shows.
inline constexpr const char* kBankGoneTip = "Bank account no longer exists!";
inline constexpr const char* kWrongCurrencyTip = "Invoice being paid does not match bank currency";
inline constexpr const char* kBadAccountTip = "Bad account.";
inline constexpr const char* kControlAccountTip = "Control account not allowed.";
inline constexpr const char* kForeignBankTip =
    "Can't use statement import to effect foreign currency transfer. Use Transfer Funds command";
inline constexpr const char* kUnbalancedTip = "Transaction does not balance.";
inline constexpr const char* kOverpaymentNote =
    "Imported transaction would have resulted in unsupported overpayment";

struct StatementCommitOutcome {
  std::string shown;               // the tip or alert text of a refusal; empty when none
  int32_t transactionsBefore = 0;  // records of the Transaction file before the commit
};

// Commits the lines (CStatementLine, in grid order; the invoices of allocated lines are
// expected locked for receipting by the caller). 0: written, and the list emptied of its
// lines (disposed) so that nothing is written twice. kCommitBankGone: the bank account
// no longer exists, nothing written. n > 0: line n (from 1) was refused, its error flag
// set and the reason shown; nothing of the statement written. kCommitBusy: refused while
// another commit runs (its progress window lets events through).
int16_t CommitTransactions(CList* lines, const StatementCommitSettings& settings,
                           StatementCommitOutcome* outcome = nullptr);
bool StatementCommitRunning();

// False, after the alert, when an allocation of the entry takes more from a credit note
// than the credit note has left.
bool VerifyReceivable(const CTempChqInfo& entry);

// The reconciliation state of each of the transaction's lines on a bank account, one
// line each ended by a carriage return, for its Get Info.
void GetBankRecString(CTransaction& transaction, StringPtr out);

// "Credit note <reference> has been used already."
std::string CreditNoteUsedText(const std::string& reference);

// The whole-number amount the receipt block carries, clamped to its 16 bits.
int16_t ClampedWholeAmount(double amount);
