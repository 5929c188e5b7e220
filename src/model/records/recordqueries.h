// The questions the name, job, reference-number and period services ask of the open
// document's tables, and the document services they call around their changes (session
// transactions, the audit log, list notifications). The open document answers through
// its selections and journal; with none bound every answer is that of an empty document
// and every change finds nothing to change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "model/document/perdata.h"
#include "platform/mactypes.h"

class CAccount;
class CJob;
class CLedger;
class CName;
class COffLedger;
struct tContactPerson;

// A posted unpaid debtor invoice as debtor ageing sees it.
struct tAgeingInvoice {
  uint32_t sequence = 0;
  std::string nameCode;
  int16_t aging = 0;       // the ageing cycle it belongs to
  double outstanding = 0;  // Gross less AmtPaid
};

// A transaction as the reference-number recovery reads it.
struct tReferenceUse {
  std::string ourRef;
  std::string type;  // two or three letters: "DI", "CRD", "CPC" ...
  int16_t paymentMethod = 0;
  std::string bank;  // Contra: the bank account of a receipt or payment
};

// A transaction as the purge weighs it.
struct tPurgeCandidate {
  struct BankLine {
    std::string dept;
    bool bankAccount = false;  // its account's System is BK and account flag 1 is clear
    int32_t statement = 0;     // reconciliation number
  };
  uint32_t sequence = 0;
  std::string type;  // two or three letters
  int32_t flags = 0;
  tPeriod period = 0;
  int32_t recurring = 0;
  int16_t taxCycle = 0;
  std::vector<BankLine> lines;  // the detail lines in order
};

// The globals areas of the session journal: the document globals, the company details and
// the periods block.
inline constexpr int16_t kDocGlobalsArea = 0;
inline constexpr int16_t kCompanyArea = 1;
inline constexpr int16_t kPeriodsArea = 2;

class RecordQueries {
 public:
  virtual ~RecordQueries() = default;

  // --- Names ---
  // Whether any name has exactly this code.
  virtual bool NameCodeExists(ConstStringPtr code);
  // The first code, in code order, that begins with prefix; false when none does.
  virtual bool FirstNameCodeWithPrefix(ConstStringPtr prefix, StringPtr code);
  // The greatest code that begins with prefix and is not above limit; false when none.
  virtual bool GreatestNameCodeWithPrefix(ConstStringPtr prefix, ConstStringPtr limit,
                                          StringPtr code);
  // Reads the name with this code (no lock) for `read`; false when none has it.
  virtual bool ReadName(ConstStringPtr code, const std::function<void(CName&)>& read);
  // Reads the name with this code for a privileged update, lets `change` alter it and
  // writes it back; false when none has it.
  virtual bool UpdateName(ConstStringPtr code, const std::function<void(CName&)>& change);
  // The same for every name whose CustomerType is 2; answers how many.
  virtual int32_t UpdateDebtors(const std::function<void(CName&)>& change);
  // Whether any transaction carries the name's code.
  virtual bool TransactionNamesCode(ConstStringPtr code);
  // The Contacts records of the name whose Role has a bit of mask, ordered by Order.
  virtual std::vector<tContactPerson> ContactsOf(const CName& name, int32_t mask);

  // Debtor ageing: the posted unpaid debtor invoices (DII) dated after the date, locked
  // and in name order; false, locking nothing, when the lock is refused.
  virtual bool LockInvoicesAfter(tDate date, std::vector<tAgeingInvoice>& invoices);
  virtual void SetInvoiceAging(uint32_t sequence, int16_t cycle);
  virtual void UnlockInvoices();

  // --- Jobs ---
  virtual bool JobCodeExists(ConstStringPtr code);
  // Whether the job has a job-sheet entry with Status PE.
  virtual bool JobHasPendingEntries(ConstStringPtr code);
  // When exactly one job has the code and its lock is granted: `change` alters it and,
  // when it answers true, the job is written. False when no single job could be locked.
  virtual bool UpdateJob(ConstStringPtr code, const std::function<bool(CJob&)>& change);
  // The code of the job with the highest SequenceNumber; false when there are no jobs.
  virtual bool NewestJobCode(StringPtr code);

  // --- Accounts ---
  // When exactly one account has the code: `read` sees it; false otherwise.
  virtual bool ReadAccount(ConstStringPtr code, const std::function<void(CAccount&)>& read);
  // As ReadAccount, read for a privileged update and written back.
  virtual bool UpdateAccount(ConstStringPtr code, const std::function<void(CAccount&)>& change);
  // Codes of the accounts whose System is PL, and of the income and expense accounts
  // (IN, EX, SA, CS) whose PandL names the profit-and-loss account.
  virtual std::vector<std::string> ProfitAndLossAccounts();
  virtual std::vector<std::string> PandLSourceAccounts(ConstStringPtr plAccount);
  // Every ledger whose Concat begins with the account code and "-", in Concat order; the
  // first only reads them, the second reads each for a privileged update, alters it and
  // writes it back.
  virtual void ReadLedgersOf(ConstStringPtr account, const std::function<void(CLedger&)>& read);
  virtual int32_t UpdateLedgersOf(ConstStringPtr account,
                                  const std::function<void(CLedger&)>& change);

  // --- Opening periods ---
  // Every ledger read for privileged update, altered and written combined; every
  // off-ledger record read with lock, altered and written.
  virtual int32_t UpdateAllLedgers(const std::function<void(CLedger&)>& change);
  virtual int32_t UpdateAllOffLedgers(const std::function<void(COffLedger&)>& change);
  virtual int32_t CountLedgersAndOffLedgers();

  // --- Transactions ---
  // Transactions whose SequenceNumber is at least `from`, newest first.
  virtual std::vector<tReferenceUse> TransactionsFrom(uint32_t from);
  // Transactions of period p or before that are not recurring.
  virtual std::vector<tPurgeCandidate> TransactionsUpTo(tPeriod p);
  // Sequence numbers of transactions that are the CashTrans of a payment record whose
  // InvoiceID is below 0.
  virtual std::vector<uint32_t> NegativePaymentCashTransactions();
  // Deletes the transaction with its detail lines, its payment records (InvoiceID or
  // CashTrans its sequence number, InvoiceID 0 or more) and, when flagged, its image.
  virtual void DeleteTransaction(uint32_t sequence);

  // --- Document services ---
  // The session journal's transactions; the empty document's answers go to the session
  // journal of the open document, when there is one.
  virtual int32_t BeginSessionTransaction(int16_t kind);
  virtual void EndSessionTransaction(int32_t reference);
  // Journals the document globals (the series and the ageing cycle among them), and the
  // periods block.
  virtual void JournalGlobals();
  virtual void JournalPeriods();
  virtual void WriteYearNames();
  virtual void AuditLog(uint32_t event, const std::string& text1, const std::string& text2,
                        const std::string& text3);
  virtual void FilesChanged(const std::vector<int32_t>& tables);
  // Creates the recurring transactions now due, reports how many were made and, when any
  // was, shows the messages of the day; answers how many.
  virtual int32_t CreateRecurringTransactions();
  // Shows the new-period dialog with the proposed end date and year name (empty when no
  // year begins); false when the user cancels. The empty document accepts.
  virtual bool AskNewPeriod(tDate& endDate, StringPtr yearName);
};

// The open document's audit log, where AuditLog writes: installed by the layer that keeps
// the log; null, the entries go nowhere.
extern void (*gRecordAuditLog)(uint32_t event, const std::string& text1, const std::string& text2,
                               const std::string& text3);

// The open document's questions that layers above the data model answer: the new-period
// dialog and the pass that makes the recurring transactions due. Installed by posting;
// unset, the empty document's answers (the period accepted, nothing made).
struct RecordQueryHooks {
  bool (*askNewPeriod)(tDate& endDate, StringPtr yearName) = nullptr;
  int32_t (*createRecurringTransactions)() = nullptr;
};
extern RecordQueryHooks gRecordQueryHooks;

// The open document's answers; never null.
RecordQueries& Records();
// Binds the open document's answers; null restores the empty document.
void SetRecordQueries(RecordQueries* queries);
