// What the payment run does with the invoices marked for payment, apart from its windows:
// finding them, counting what they make, numbering the cheques (or electronic payments)
// and grouping the invoices into one cheque per supplier or head office. Only the
// reference series is written here: the payments are made by the preview step.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/dates.h"
#include "platform/mactypes.h"

class CSelection;
class CTransaction;
class StAbortableTransaction;
struct tChequeRunPB;

// Marked invoices beyond this many cannot be paid in one run.
inline constexpr int32_t kMostInvoicesInRun = 32767;
// A supplier's marked total above this makes a cheque.
inline constexpr double kChequeThreshold = 0.001;
// A pay amount below this marks a credit note.
inline constexpr double kCreditNoteThreshold = -0.001;

// The series a run numbers from: "AP" for electronic payments, else "CQ".
uint16_t RunSeries(const tChequeRunPB& run);

// The posted, unheld creditor invoices marked with a pay amount that the run may pay: of
// suppliers with the run's payment method (any when 0) and, in a document of several
// currencies, in the run's currency. A new selection the caller disposes of.
CSelection* SelectInvoicesToPay(const tChequeRunPB& run);

// What a walk of the marked invoices (by supplier code, branches under their head office)
// finds.
struct PayRunCounts {
  int32_t marked = 0;       // invoices walked
  int32_t toProcess = 0;    // of them, those that are no credit notes
  int32_t cheques = 0;      // suppliers whose marked total makes a cheque
  int32_t creditNotes = 0;
  int32_t names = 0;        // supplier codes met
  double total = 0;         // of the cheques
  bool mixedCurrencies = false;  // an invoice not in the first one's currency
  tDate discountDate = 0;   // earliest prompt-payment date of an invoice paid with its discount
};
// Walks the invoices, stopping once `wanted` cheques are counted (0: all of them).
PayRunCounts CountPayRun(CSelection* invoices, int32_t wanted, tDate today);

// The summary of the processing window: marked, processed, cheques and total, credit notes
// and the creditors left out because of them.
std::string PayRunSummary(const PayRunCounts& counts, ConstStringPtr currency);

// The width code an electronic run's numbers keep: the first number's trailing digits less
// 2 (0 with fewer than 2).
int16_t ElectronicWidthCode(ConstStringPtr first);
// The width code of the bank account's printed cheque numbers: 6 when the account cannot
// be read, 0 when negative.
int16_t ChequeWidthCode(ConstStringPtr bank);
// The number `steps` past first, padded with the width code.
void AdvancedNumber(ConstStringPtr first, int16_t width, int32_t steps, StringPtr out);

// The number at the end of a reference; -1 when it ends in no digit.
int64_t TrailingNumber(ConstStringPtr reference);

// A number of the count from first (padded with the width code) that a payment from the
// bank already carries as its reference; electronic payments collide with any payment.
// False when the range is free.
bool NumberRangeUsed(ConstStringPtr bank, bool electronic, ConstStringPtr first, int16_t width, int32_t count,
                     StringPtr used);

// Builds the run's cheques from its invoices, at most `wanted`, numbered from its first
// number, and moves the series past the last one: one operation of the session journal
// that a refusal takes back whole. A refusal (a number already used, a branch whose head
// office is in another currency, a number that cannot advance) has shown its message and
// leaves no cheque in the run. A run numbered below the series' next number leaves the
// series where it was, so that it stays above every number used.
bool BuildRunCheques(tChequeRunPB& run, int32_t wanted);

// A change of reference series made as its own operation of the session journal ("Cheque
// number update"), or inside the operation already under way; kept when the scope ends.
class StNumberUpdate {
 public:
  StNumberUpdate();
  ~StNumberUpdate();
  StNumberUpdate(const StNumberUpdate&) = delete;
  StNumberUpdate& operator=(const StNumberUpdate&) = delete;

 private:
  StAbortableTransaction* operation;
};

// The prompt-payment rule: the amount an invoice is due on `today` (its prompt-payment
// amount while that applies, else its gross).
double CreditorAmountDue(const CTransaction& invoice, tDate today);
