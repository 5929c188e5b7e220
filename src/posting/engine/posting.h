// Posting: a selection of transactions into the ledgers, products, jobs, names and the
// Payments table, in batches of at most 200 ms, each one database transaction and each
// transaction in it a nested one that is either posted whole or refused with a message,
// nothing of it written. Also the ledger arithmetic of a posted line (the carry to later
// periods and the year-end roll into the profit-and-loss account), the check of the
// currency delta ledgers, and the debit/credit pair of an overpayment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "model/ledgers/ledger.h"
#include "model/document/perdata.h"
#include "model/transactions/payments.h"
#include "platform/mactypes.h"

class CDetail;
class CSelection;
class CStringTable;
class CSubFile;
class CTransaction;
class MDiagnosticFeedback;

// What posting needs from the rest of the application; unset hooks answer as none.
struct PostingHooks {
  // The helper scripts' veto and their PostedTransactions event (raised later from the
  // idle loop); the selection is the caller's to dispose of.
  bool (*allowPostTransactions)(CSelection* selection) = nullptr;
  void (*postedTransactionsAsync)(CSelection* posted) = nullptr;
  // A reminder message dated today unless one with the same text exists; answers
  // whether it was added.
  bool (*makeImmediateMessage)(const std::string& text) = nullptr;
};
extern PostingHooks gPostingHooks;

// A message of a batch (kinds: 2 refused or skipped, 3 P&L substituted, 4 job missing,
// 5 stopped) and the run's messages as the driver shows them.
struct PostingReport {
  std::string text;
  int16_t kind = 0;
};

// checking: 0 no counts, veto, question or alerts (the caller reports what
// LastPostingMessages holds); -1 counts, veto and refusal alerts but no question; other
// values ask too. paymentsSeq: above 0, the head-office allocation reads
// that transaction's Payments records with reversed signs; else -1. True when every record
// of the selection was posted.
bool PostTransactions(CSelection* selection, int32_t checking, int32_t paymentsSeq);
// One batch from index for at most timeLimit ms (0: no limit, 1: one transaction). The
// message is the batch's last. Answers how many it posted.
int32_t PostTransactions_Progressive(CSelection* selection, int32_t* index, int32_t* onHold,
                                     int32_t* inLockedPeriod, int32_t paymentsSeq, int32_t timeLimit,
                                     PostingReport* message);
// While one lives, posting an invoice (DI or CI) also settles it in full in the same write:
// complete, paid on today's date, AmtPaid its Gross. For a command whose credit notes are
// settled as soon as they are posted, so that each is stored once rather than posted and
// then read and written again.
class StPostingSettlesInvoices {
 public:
  StPostingSettlesInvoices();
  ~StPostingSettlesInvoices();
  StPostingSettlesInvoices(const StPostingSettlesInvoices&) = delete;
  StPostingSettlesInvoices& operator=(const StPostingSettlesInvoices&) = delete;

 private:
  bool outer;
};
// While one lives, a posting run leaves its currency delta check to it, and Check makes
// the check once if a run owed it: for a command posting many transactions a run each
// inside one database transaction, where checking after each (every foreign account's
// ledgers read) costs more than the posting. Ended without Check, the owed check is
// dropped: the caller took its transaction back.
class StDeferredDeltaCheck {
 public:
  StDeferredDeltaCheck();
  ~StDeferredDeltaCheck();
  StDeferredDeltaCheck(const StDeferredDeltaCheck&) = delete;
  StDeferredDeltaCheck& operator=(const StDeferredDeltaCheck&) = delete;
  void Check();

 private:
  bool outerOwed;
};
// A Payments record of a transaction CFreshPosting::PostStored posts, as the caller that
// has just written it knows it, with the ageing cycle of the transaction it pays when the
// caller read that too (posting would read it).
struct PostedPayment {
  tPaymentLink link;
  bool agingKnown = false;
  int16_t aging = 0;
};

// Posts transactions made in memory and not yet stored, each stored once, already posted,
// with its lines: for a command that makes many transactions and posts them all, where
// writing each unposted and then reading it and its lines back to post it would store it
// twice. The checks, effects and marks are PostTransactions' own; the run is one batch,
// whose ledgers, names, products and jobs are written by Finish. It lives inside the
// caller's database transaction, which takes back all of it when Post or Finish refuses;
// ended without Finish, the run is taken back. Its messages are LastPostingMessages. A
// receipt, a payment or a transaction with a job line is stored unposted first and then
// posted: what posting writes of it names its SequenceNumber.
class CFreshPosting {
 public:
  // expected: how many it will post at most (a progress window from two).
  explicit CFreshPosting(int32_t expected);
  ~CFreshPosting();
  CFreshPosting(const CFreshPosting&) = delete;
  CFreshPosting& operator=(const CFreshPosting&) = delete;

  // The new transaction (CRecord::New, filled, not written) and its lines checked, posted
  // and written; its sequence number. 0 when refused, nothing of it written and the reason
  // in LastPostingMessages.
  uint32_t Post(CTransaction& trans, CSubFile& lines);
  // A transaction stored unposted with its lines (trans read and current; lines as
  // CSubFile::ReadSubRecords reads them), checked and posted as PostTransactions posts it,
  // neither read again: for a command that has just written them and posts many so. True
  // when posted or already posted; false when refused or passed over (on hold, in a locked
  // period, an order), nothing of it written, why in refusal and LastPostingMessages.
  // payments: when given, every Payments record of the transaction in the order written,
  // which posting then does not search for.
  bool PostStored(CTransaction& trans, CSubFile& lines, std::string* refusal = nullptr,
                  const std::vector<PostedPayment>* payments = nullptr);
  // A new receipt or payment (CRecord::New, filled, not written) with its lines in memory
  // as a read would give them and every Payments record it will have, none stored yet: it
  // is checked, posted and written once, posted; its lines and Payments records are the
  // caller's to store after, naming the SequenceNumber answered. 0 when refused or passed
  // over, nothing written, why in refusal and LastPostingMessages. For lines whose system
  // lines posting keeps (no stock; a receipt or payment of invoices).
  uint32_t PostNew(CTransaction& trans, CSubFile& lines, const std::vector<PostedPayment>* payments,
                   std::string* refusal = nullptr);
  // The caller took back writes of its own made after posting into the run (its nested
  // database transaction aborted): the run's records may hold postings so taken back, so
  // Finish refuses and the run is taken back.
  void Abandon();
  // Writes the run's changed records and ends its batch; posted selects what the run
  // posted, for the helper scripts' event (null: none). False when the records could not
  // be written or the run was abandoned: the batch is taken back.
  bool Finish(CSelection* posted);
  // The same, the event naming every transaction the run posted.
  bool Finish();

 private:
  void Posted(CTransaction& trans);
  bool PostCash(CTransaction& trans, CSubFile& lines, std::string* refusal,
                const std::vector<PostedPayment>* payments, bool stored);
  struct Run;
  Run* run;
};
// The messages of the last PostTransactions, in order: shown as alerts when it checked,
// left to the caller when it did not.
const std::vector<PostingReport>& LastPostingMessages();
// The posting counter reports compare to notice postings made while they run.
uint32_t LastPostingTime();
// Raised by whatever changes ledger balances outside a posting batch (a repost).
void SetLastPostingTime();

// A temporary ledger: a copy of a ledger's balances that takes postings of unposted lines
// for reports.
class CPostingTempLedger : public CTempLedger {
 public:
  explicit CPostingTempLedger(CLedger& from);
  double RBalance(tPeriod p) override;
  double RActual(tPeriod p, CLedger& ledger) override;
  double RActualYTD(tPeriod p, CLedger& ledger) override;
  // Adds to p's balance; outside the slots only logged.
  void Debit(tPeriod p, double amount);
  const std::string& Name() const { return name; }
  uint16_t Type() const { return type; }
  uint16_t System() const { return system; }
  // The ledger's account code.
  ConstStringPtr Code() const { return code; }

 private:
  std::string name;
  Str255 code = {0};
  double balances[kBalanceSlots] = {};
  uint16_t type = 0;
  uint16_t system = 0;
};

// The posting total and AR/AP control key of ExtendedPostLine, reset by its caller.
extern double gPostingTotal;
extern std::string gARAPControlKey;

// Posts Debit - Credit of the line into its period and carries it to the later periods up
// to the current one, stopping at a year end for profit-and-loss types (the amount then
// goes into plTable under the account's PandL key). Into temp when given, else into the
// ledger, which the caller writes. Answers the first period of the first year begun after
// the line's period (and not after the current one), or 9999. A period of 0, one without a
// balance slot or a balance beyond the largest throws PostingRefusal.
tPeriod PostLine(CDetail& line, CLedger& ledger, CStringTable* plTable, CPostingTempLedger* temp);
// PostLine of a line's period and Debit - Credit into its ledger.
tPeriod PostAmount(tPeriod period, double amount, CLedger& ledger, CStringTable* plTable);
tPeriod ExtendedPostLine(tPeriod period, CDetail& line, CLedger& ledger, CStringTable* plTable,
                         CPostingTempLedger* temp, double factor);
// The line's Debit - Credit times the factor, rounded to hundredths unless the factor is 1.
double PostingAmount(const CDetail& line, double factor);
// ExtendedPostLine of an amount into a temporary ledger: no ledger record is read.
tPeriod PostIntoTempLedger(tPeriod period, double amount, CPostingTempLedger& temp, CStringTable* plTable);
int SignNum(double x);
// A new profit-and-loss table (14-byte keys, a double each).
CStringTable* NewPLTable();

// The currency delta check: the number of errors; messages to the feedback or the log.
int32_t CheckCurrencyDeltas(MDiagnosticFeedback* feedback);

// Two offsetting invoices of the name (type DI or CI) on the suspense account's line, made
// and posted in one database transaction; both are taken back when either is refused.
// False with the refusal's text.
bool CreateDebitCreditPair(uint16_t type, ConstStringPtr nameCode, double amount, ConstStringPtr description,
                           tPeriod period, tDate date, int32_t* firstSeq, int32_t* secondSeq,
                           ConstStringPtr currency, ConstStringPtr suspenseAccount,
                           std::string* refusal = nullptr);

// For tests: called at the points of a batch where a crash is worth trying ("ledger" after
// a line's ledger is posted, "mark" before the transaction is marked posted, "flush" after
// each table of records the batch writes at its end, "end" before the batch's database
// transaction ends). The program sets none.
extern void (*gPostingCrashPoint)(const char* where);

// Installs the posting hooks of the program.
void InstallPostingHooks();
// The command line's and other processes' posting of the transactions a search selects.
void InstallSearchPosting();
