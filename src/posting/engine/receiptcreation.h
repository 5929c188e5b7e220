// Turning one batch entry into money in the books: each invoice it pays gets a Payments
// record and its paid amount, written-off rests and prompt-payment discounts become
// credit notes (made, paid and posted at once), the receipt or payment gets its lines and
// is posted. An entry that allocates an earlier overpayment makes no transaction: the
// overpayment record shrinks and the name's ageing moves. The foreign-currency routine
// adds the currency delta lines and realises the exchange difference against the rates
// at which the invoices were booked.
//
// Every routine holds its writes in a nested abortable transaction of the session
// journal: it either makes the whole entry or, refusing it, answers false with the reason
// and leaves the document as it found it. The caller decides what a refusal means for the
// rest of its batch. An exception (a record lock refused, a currency without a rate for
// the period) also takes back the entry's writes and passes on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/mactypes.h"

class CFreshPosting;
class CTempChqInfo;
class CTransaction;
struct tRecConfPB;

// Entries made one after another and posted in one posting run (CFreshPosting), through the
// same record objects: for a command making thousands, whose ledgers and names the run
// writes once when finished. Ended without Finish, or after an entry was refused, nothing
// any of its entries posted stays. It lives inside the caller's database transaction.
class CReceiptRun {
 public:
  CReceiptRun();
  ~CReceiptRun();
  CReceiptRun(const CReceiptRun&) = delete;
  CReceiptRun& operator=(const CReceiptRun&) = delete;

  // False when the run's records could not be written or an entry was refused: the run is
  // then taken back.
  bool Finish();

  CFreshPosting& Posting() { return *posting; }
  struct Records;  // the routines' working record objects
  Records& WorkingRecords() { return *records; }

 private:
  std::unique_ptr<CFreshPosting> posting;
  std::unique_ptr<Records> records;
};

// For a home-currency entry (its currency empty or the base currency; another one is a
// failure of the caller, who chooses the routine by the entry's currency).
//   cashSeq: when entry.overpaymentSlot is -1, the SequenceNumber of the receipt or payment
//     the caller has already written (Type CRD or CP.., Gross, the bank account as Contra,
//     NameCode, TransDate, Period; unposted, without lines): its lines are added here and
//     it is posted. Otherwise the SequenceNumber of the transaction that made the
//     overpayment being allocated.
//   conf: period, date, analysis, bank, write-off and discount accounts of the batch.
//   receipt: true for money received from a customer, false for money paid to a supplier.
//   run: when given, the receipt or payment and the credit notes are posted in the caller's
//     run, which writes the ledgers and names once for many entries when the caller
//     finishes it, rather than in a run each. A refusal or exception then abandons the run
//     (CFreshPosting::Abandon). The run is told the Payments records the routine writes as
//     every one of the receipt's, as they are of one the caller has just written. Not for
//     an entry allocating an overpayment, which writes its names' balances itself.
// True when the entry was made and posted; false with the reason in refusal (when given),
// nothing of the entry kept. Runs inside the caller's database transaction.
bool CreateInvoicePaymentDetails(int32_t cashSeq, CTempChqInfo& entry, const tRecConfPB& conf, bool receipt,
                                 std::string* refusal = nullptr, CReceiptRun* run = nullptr);

// The same for an entry in a foreign currency (the base currency here is a failure of the
// caller). The entry's exchange rate becomes conf's; a rate of 0 there means the rate of
// the entry's currency for conf's period. An entry whose gross exceeds what it allocates
// is refused: a foreign receipt is never held as an overpayment.
bool CreateInvoicePaymentDetailsMultiCurrency(int32_t cashSeq, CTempChqInfo& entry, const tRecConfPB& conf,
                                              bool receipt, std::string* refusal = nullptr,
                                              CReceiptRun* run = nullptr);

// The same in a run for an entry whose receipt or payment is given made but not stored (cash:
// CRecord::New, filled as cashSeq's header above, over a selection of the Transaction
// table). An entry paying one invoice its whole gross, with nothing written off or
// discounted, has its receipt posted from memory and stored once, posted, before its lines
// and Payments record; any other has it stored first and is made as above. The receipt's
// SequenceNumber; 0 when refused, with the reason in refusal, nothing of the entry kept.
uint32_t CreateInvoicePaymentDetails(CTransaction& cash, CTempChqInfo& entry, const tRecConfPB& conf, bool receipt,
                                     CReceiptRun& run, std::string* refusal = nullptr);
uint32_t CreateInvoicePaymentDetailsMultiCurrency(CTransaction& cash, CTempChqInfo& entry, const tRecConfPB& conf,
                                                  bool receipt, CReceiptRun& run, std::string* refusal = nullptr);

// Adds amount to the debtor ageing bucket of the name for ageing cycle age, as a
// privileged update. False, changing nothing, unless exactly one name has the code.
bool ModifyDebtorBalance(ConstStringPtr nameCode, int16_t age, double amount);

// For tests: called where a crash is worth trying ("payment" after a Payments record is
// written, "invoice" after a paid invoice is written, "creditnote" after a credit note is
// posted, "lines" after the receipt's lines are written). The program sets none.
extern void (*gReceiptCrashPoint)(const char* where);
