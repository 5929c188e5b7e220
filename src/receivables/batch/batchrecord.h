// What a batch of customer receipts is apart from its window: the checks an accepted
// receipt passes, the summary the confirmation shows, recording the whole batch in one
// abortable database transaction, and the payment summary's report lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mactypes.h"

class CList;
class CTempChqInfo;
struct tRecConfPB;

// The currency of an entry or a name counts as foreign when it is set and is not the base
// currency.
bool IsForeignBatchCurrency(ConstStringPtr currency);

// How an accepted receipt's amount meets what it allocates.
enum class ReceiptAmountCheck {
  kExact,            // within 0.001
  kOverAllocated,    // more allocated than received: refused
  kForeignUnallocated,  // a foreign receipt with money left over: refused
  kAskCredit,        // ask whether the rest is credited to the customer's account
};
ReceiptAmountCheck CheckReceiptAmount(double gross, double allocated, bool foreign);
// "NOTE: It is usually simpler to write off small amounts like this." for a small
// difference (over-allocation by less than 1.00, an overpayment of less than 1.00); empty
// otherwise.
std::string SmallDifferenceNote(double gross, double allocated);

// The batch's entries (a list of CTempChqInfo) summed for the confirmation: new receipts
// (those that allocate no earlier overpayment) counted and totalled, the currency of the
// last new one, the last entry's date, rate 0, the write-off and discount marks, the
// analysis (the total in hundredths, its last nine digits). Answers the new receipts' total.
double SummariseReceiptBatch(CList* batch, tRecConfPB& conf);
// The advice of the confirmation about the accounts that the marks need (empty for none).
std::string ConfirmationAdvice(bool writeOffs, bool discounts);
// Whether recording the batch asks for confirmation: new receipts, write-offs or discounts.
bool BatchNeedsConfirmation(const tRecConfPB& conf);

// Why a batch was not recorded: the receipt (its position from 1 and reference) that the
// creation routines refused and their reason.
struct BatchRefusal {
  int32_t position = 0;
  std::string reference, nameCode, reason;
};
// Records every entry of the batch in order, in one abortable transaction of the session
// journal (kind 22): a new receipt is written as a CRD transaction and given its lines,
// Payments records and credit notes by the creation routine of its currency, which posts
// it; an entry that allocates an earlier overpayment pays from it. A receipt refused (or
// one whose routine throws) takes the whole batch back, reference series included, and
// answers false with the refusal. progress, when given, hears each entry made.
bool RecordReceiptBatch(CList* batch, const tRecConfPB& conf, BatchRefusal* refusal,
                        void (*progress)(int32_t done, void* context) = nullptr, void* context = nullptr);

// The receipt's bank details as one line: bank, branch and account name with ", " only
// between two texts that are not empty.
std::string JoinBankDetails(const std::string& bank, const std::string& branch, const std::string& accountName);

// The payment summary of the batch as report lines, tab-separated in the ruler's columns
// (Code, Name, Reference, Date, Amount, Disc or W/O, an unnamed gap, Allocation,
// Allocated): per entry the first line with the customer and its first invoice, a line per
// further invoice, an "Unallocated" line for the rest; then the total of the gross
// amounts. style[i] is 2 for the lines of an entry that allocates an earlier overpayment,
// else 0; the total line has style 152.
struct PaymentSummaryLine {
  std::string text;
  int16_t style = 0;
};
inline constexpr int16_t kPaymentSummaryTotalStyle = 152;
std::vector<PaymentSummaryLine> PaymentSummaryLines(CList* batch);
// The column headings of the summary's running header.
std::string PaymentSummaryHeader();

// The coach tip for invoices on hold that a list leaves out: "%d invoice(s) on hold not
// displayed" when total is above shown.
void PostHoldWarning(int32_t shown, int32_t total);
