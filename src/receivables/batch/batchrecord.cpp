// The batch of receipts apart from its window.
#include "receivables/batch/batchrecord.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <set>

#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/objects.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "framework/forms/tooltip.h"
#include "model/business/names.h"
#include "model/ledgers/currency.h"
#include "model/records/enumfields.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "platform/memory.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/receiptcreation.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/minireceipt/overpayments.h"
#include "schema/schema.h"

namespace {

// Checks, sums, records and reports a batch held as a list of CTempChqInfo entries, with positions
// counted from 1. An overpaymentSlot of -1 marks a new receipt, and another value means the entry
// pays from an earlier overpayment and gets no new header. The summary fills a tRecConfPB, whose
// analysis, period, bank account and rate later go into each header written. Recording first tests
// the invoices across the whole batch, then makes the entries one by one inside a transaction that
// the first failure aborts.
constexpr double kBatchTolerance = 0.001;
constexpr tDBTransaction kReceiptBatchTransaction = 22;
constexpr char kSmallDifferenceNote[] = "NOTE: It is usually simpler to write off small amounts like this.";

// Answers null for a missing list and for an item of another type, which is why the loops below
// skip null entries. Skipped entries still use up a position.
CTempChqInfo* BatchEntryAt(CList* batch, int32_t position) {
  return batch ? dynamic_cast<CTempChqInfo*>(batch->NthItem(position)) : nullptr;
}

int32_t BatchCount(CList* batch) { return batch ? batch->GetNumItems() : 0; }

// The receipt's header as the creation routines expect it: unposted, without lines.
int32_t WriteReceiptHeader(const CTempChqInfo& entry, const tRecConfPB& conf) {
  // Runs inside the transaction of RecordReceiptBatch, so a header is taken back if its lines
  // cannot be made. The casts are there because RGross and Fetch are not const.
  Held<CTransaction> trans(kTransactionFile);
  trans->New();
  Str255 text;
  trans->WContra(conf.bankAccount);
  StdToP("CRD", text);
  trans->WType(text);
  trans->WOurRef(entry.reference);
  trans->WTransDate(entry.date);
  trans->WGross(const_cast<CTempChqInfo&>(entry).RGross());
  trans->WDueDate(CurrentDate());
  trans->WPeriod(int16_t(conf.period));
  trans->WDebtorCreditor(entry.nameCode);
  // These start empty, so when the name cannot be read, any bank details on the entry count as
  // different and are stored below.
  Str255 name = {0}, bank = {0}, branch = {0}, account = {0};
  int16_t kind = int16_t(entry.details.kind);
  Records().ReadName(entry.nameCode, [&](CName& n) {
    n.RName(name);
    n.RBankDetails(kind, bank, branch, account);
  });
  trans->WToFor(name);
  const_cast<CTempChqInfo&>(entry).Fetch(CTempChqInfo::kOurRefList, text);
  trans->WDescription(text);
  trans->WAnalysis(conf.analysis);
  trans->WPaymentMethod(MenuItemToEnumeration(kNameFile, CName::kReceiptMethod, entry.receiptMethodItem));
  // The receipt carries its own bank details only when they differ from the customer's. One
  // difference is enough to store all three, so the set stays complete.
  if (MatchPStrings(bank, entry.details.bank) != 0 || MatchPStrings(branch, entry.details.branch) != 0 ||
      MatchPStrings(account, entry.details.accountName) != 0) {
    trans->SetText(kTransSpecialBank, entry.details.bank);
    trans->SetText(kTransSpecialBranch, entry.details.branch);
    trans->SetText(kTransSpecialAccount, entry.details.accountName);
  }
  trans->WTheirRef(entry.details.particulars);
  trans->WCurrency(entry.currency);
  trans->WExchangeRate(conf.exchangeRate);
  trans->Write();
  // Valid only after Write; the creation routines are given this number to work on the header.
  return int32_t(trans.Selection()->SequenceNumber());
}

// "%$" is a conversion of my_snprintf, not of the standard printf family, so std::snprintf cannot
// stand in for it.
std::string Money(double amount) {
  char text[64];
  my_snprintf(text, sizeof text, "%$", amount);
  return text;
}

}  // namespace

bool IsForeignBatchCurrency(ConstStringPtr currency) {
  // An unset currency counts as the base currency, so such an entry goes to the ordinary creation
  // routine.
  if (!currency || currency[0] == 0) return false;
  Str255 base;
  BaseCurrency(base);
  return MatchPStrings(currency, base) != 0;
}

ReceiptAmountCheck CheckReceiptAmount(double gross, double allocated, bool foreign) {
  // The tolerance absorbs rounding in the sums of doubles: 100 received against 100.0005 allocated
  // is exact. With 80 allocated, 20 is left over, which is refused for a foreign receipt and asked
  // about otherwise.
  const double d = gross - allocated;
  if (d < -kBatchTolerance) return ReceiptAmountCheck::kOverAllocated;
  if (d > kBatchTolerance) return foreign ? ReceiptAmountCheck::kForeignUnallocated : ReceiptAmountCheck::kAskCredit;
  return ReceiptAmountCheck::kExact;
}

std::string SmallDifferenceNote(double gross, double allocated) {
  // Both limits are exclusive: 99.50 against 100.00 gets the note, 101.00 against 100.00 does not.
  // Differences within the tolerance count as none.
  const double d = gross - allocated;
  if (d < -kBatchTolerance) return d > -1.0 ? kSmallDifferenceNote : "";
  if (d > kBatchTolerance) return d < 1.0 ? kSmallDifferenceNote : "";
  return "";
}

double SummariseReceiptBatch(CList* batch, tRecConfPB& conf) {
  double total = 0;
  conf.receiptCount = 0;
  conf.hasWriteOffs = conf.hasDiscounts = 0;
  conf.exchangeRate = 0;
  conf.currency[0] = 0;
  for (int32_t n = 1; n <= BatchCount(batch); ++n) {
    CTempChqInfo* entry = BatchEntryAt(batch, n);
    if (!entry) continue;
    // Entries that pay from an earlier overpayment bring in no new money, so they are left out of
    // the count and the total. Their date and their write-off and discount marks still count
    // below.
    if (entry->overpaymentSlot == -1) {
      ++conf.receiptCount;
      total += entry->RGross();
      CopyPStringLL(entry->currency, conf.currency, sizeof conf.currency);
    }
    conf.date = entry->date;
    for (const tChqAllocation& one : entry->Allocations()) {
      if (one.writeOff) conf.hasWriteOffs = 1;
      if (one.discount) conf.hasDiscounts = 1;
    }
  }
  // The analysis: the total in hundredths, at most its last nine digits.
  std::string hundredths = std::to_string(std::llround(std::fabs(total) * 100));
  if (hundredths.size() > 9) hundredths = hundredths.substr(hundredths.size() - 9);
  Str255 text;
  StdToP(hundredths, text);
  CopyPStringLL(text, conf.analysis, sizeof conf.analysis);
  return total;
}

std::string ConfirmationAdvice(bool writeOffs, bool discounts) {
  if (writeOffs && discounts) return "Please nominate accounts to account for write-offs and discounts.";
  if (writeOffs)
    return "Credit notes or invoices will be created for each amount written off. Please nominate a write-off "
           "account.";
  if (discounts)
    return "Credit notes will be created for prompt payment discounts taken. Please nominate a write-off account.";
  return "";
}

bool BatchNeedsConfirmation(const tRecConfPB& conf) {
  // A batch that only allocates earlier overpayments, with no write-off or discount, needs no
  // confirmation.
  return conf.receiptCount > 0 || conf.hasWriteOffs || conf.hasDiscounts;
}

// The first entry (its position) whose allocations, with those of the entries before it,
// pay an invoice more than it has outstanding; 0 when none does. Two entries of one batch
// can reach the same invoice (a head office and its branch). A write-off or a discount
// settles the whole rest, so nothing may reach the invoice after it.
static int32_t OverpaidInvoiceEntry(CList* batch, std::string* why) {
  // Amounts add up per invoice across entries. If an invoice has 100 outstanding, entry 1 pays 60
  // and entry 2 pays 50, the running total of 110 makes the answer 2, although each entry alone
  // would fit.
  std::map<int32_t, double> paid;
  std::set<int32_t> settled;
  for (int32_t n = 1; n <= BatchCount(batch); ++n) {
    CTempChqInfo* entry = BatchEntryAt(batch, n);
    if (!entry) continue;
    for (const tChqAllocation& one : entry->Allocations()) {
      const double amount = CTempChqInfo::AmountOf(one);
      const bool settles = one.writeOff || one.discount;
      // A zero allocation matters only when it writes off or discounts the rest, since that still
      // settles the invoice.
      if (std::fabs(amount) < 0.0001 && !settles) continue;
      // Tested before this allocation is itself marked as settling, so a write-off is not held
      // against its own payment, only against later ones.
      bool over = settled.count(one.invoice) > 0 && std::fabs(amount) >= 0.0001;
      const double total = paid[one.invoice] += amount;
      if (settles) settled.insert(one.invoice);
      Held<CTransaction> invoice(kTransactionFile);
      if (!invoice.Find(one.invoice)) continue;  // the creation routine tells
      const double outstanding = invoice->RGross() - invoice->RAmtPaid();
      // The outstanding amount can be negative, and then the comparison turns round: with -50
      // outstanding, a total of -60 is too much.
      over = over || (outstanding >= 0 ? total > outstanding + kBatchTolerance : total < outstanding - kBatchTolerance);
      if (!over) continue;
      Str255 ourRef;
      invoice->ROurRef(ourRef);
      if (why) *why = "The receipts of the batch pay invoice " + PToStd(ourRef) + " more than it owes.";
      return n;
    }
  }
  return 0;
}

bool RecordReceiptBatch(CList* batch, const tRecConfPB& conf, BatchRefusal* refusal,
                        void (*progress)(int32_t done, void* context), void* context) {
  // Done before the transaction opens, so a refusal here has nothing to take back.
  std::string overpaid;
  if (const int32_t n = OverpaidInvoiceEntry(batch, &overpaid)) {
    if (refusal) {
      CTempChqInfo* entry = BatchEntryAt(batch, n);
      refusal->position = n;
      refusal->reference = entry ? PToStd(entry->reference) : "";
      refusal->nameCode = entry ? PToStd(entry->nameCode) : "";
      refusal->reason = overpaid;
    }
    return false;
  }
  StAbortableTransaction operation(kReceiptBatchTransaction);
  const bool multiCurrency = MultiCurrencyEnabled();
  for (int32_t n = 1; n <= BatchCount(batch); ++n) {
    CTempChqInfo* entry = BatchEntryAt(batch, n);
    if (!entry) continue;
    std::string why;
    bool made = false;
    try {
      int32_t cashSeq = 0;
      // An overpayment already has its receipt, so that one is looked up instead of writing a
      // header. A result of 0 leaves made false, and the batch is refused.
      if (entry->overpaymentSlot != -1) {
        cashSeq = OverpaymentReceipt(entry->overpaymentSlot);
        if (cashSeq == 0) why = "The overpayment being allocated no longer exists.";
      } else {
        cashSeq = WriteReceiptHeader(*entry, conf);
      }
      // The routine is chosen per entry: the multi-currency one needs both the feature enabled and
      // a currency other than the base.
      if (cashSeq != 0)
        made = multiCurrency && IsForeignBatchCurrency(entry->currency)
                   ? CreateInvoicePaymentDetailsMultiCurrency(cashSeq, *entry, conf, true, &why)
                   : CreateInvoicePaymentDetails(cashSeq, *entry, conf, true, &why);
    } catch (const std::exception& failure) {
      // An exception becomes an ordinary refusal, so the caller gets the position and reason in
      // the same form either way.
      why = failure.what();
      made = false;
    }
    if (!made) {
      operation.Abort();
      if (refusal) {
        refusal->position = n;
        refusal->reference = PToStd(entry->reference);
        refusal->nameCode = PToStd(entry->nameCode);
        refusal->reason = why.empty() ? "The receipt could not be recorded." : why;
      }
      return false;
    }
    // Heard before Commit, so an entry already reported can still be undone by a later failure.
    // The number passed is the position in the list.
    if (progress) progress(n, context);
  }
  operation.Commit();
  return true;
}

std::string JoinBankDetails(const std::string& bank, const std::string& branch, const std::string& accountName) {
  std::string joined;
  for (const std::string* part : {&bank, &branch, &accountName}) {
    // Skipping empty parts avoids stray separators: "A", "" and "C" give "A, C".
    if (part->empty()) continue;
    if (!joined.empty()) joined += ", ";
    joined += *part;
  }
  return joined;
}

std::string PaymentSummaryHeader() {
  // Eight tabs make nine columns, the seventh without a heading. The lines built in
  // PaymentSummaryLines must keep the same number of tabs to stay aligned.
  return "Code\tName\tReference\tDate\tAmount\tDisc or W/O\t\tAllocation\tAllocated\n";
}

std::vector<PaymentSummaryLine> PaymentSummaryLines(CList* batch) {
  std::vector<PaymentSummaryLine> lines;
  double total = 0;
  for (int32_t n = 1; n <= BatchCount(batch); ++n) {
    CTempChqInfo* entry = BatchEntryAt(batch, n);
    if (!entry) continue;
    const int16_t style = entry->overpaymentSlot != -1 ? 2 : 0;
    const double gross = entry->RGross();
    // Unlike the total of SummariseReceiptBatch, this one includes entries that pay from an
    // earlier overpayment, so the two can differ.
    total += gross;
    Str255 name = {0}, date = {0};
    Records().ReadName(entry->nameCode, [&](CName& found) { found.RName(name); });
    ShortDate(entry->date, date);
    const std::string code = PToStd(entry->nameCode), reference = PToStd(entry->reference);
    const std::string head = code + "\t" + PToStd(name) + "\t" + reference + "\t" + PToStd(date) + "\t" + Money(gross);
    bool first = true;
    double allocated = 0;
    for (const tChqAllocation& one : entry->Allocations()) {
      const double amount = CTempChqInfo::AmountOf(one);
      if (std::fabs(amount) < 0.0001) continue;
      allocated += amount;
      Held<CTransaction> invoice(kTransactionFile);
      Str255 ourRef = {0};
      double writtenOff = 0;
      if (invoice.Find(one.invoice)) {
        invoice->ROurRef(ourRef);
        // What the payment leaves of the invoice: gross 100, already paid 20 and 75 allocated now
        // gives 5 written off.
        if (one.writeOff) writtenOff = invoice->RGross() - invoice->RAmtPaid() - amount;
      }
      if (first)
        lines.push_back({head + "\t" + Money(writtenOff) + "\t\t" + PToStd(ourRef) + "\t" + Money(amount) + "\n", style});
      else
        lines.push_back({"\t\t\t\t\t\t\t" + PToStd(ourRef) + "\t" + Money(amount) + "\n", style});
      // The customer's columns appear once per entry. Later lines start with seven tabs, which
      // puts the invoice under Allocation.
      first = false;
    }
    // When nothing was allocated, this line carries the customer's columns itself. An entry with
    // neither a gross amount nor allocations adds no line.
    if (gross > allocated + kBatchTolerance) {
      const double rest = gross - allocated;
      if (first)
        lines.push_back({head + "\t\t\tUnallocated\t" + Money(rest) + "\n", style});
      else
        lines.push_back({"\t\t\t\t\t\t\tUnallocated\t" + Money(rest) + "\n", style});
    }
  }
  // Four tabs place the total under Amount.
  lines.push_back({"\t\t\t\t" + Money(total) + "\n", kPaymentSummaryTotalStyle});
  return lines;
}

void PostHoldWarning(int32_t shown, int32_t total) {
  // With 20 shown of 23, the tip says 3; when the list shows them all there is no tip.
  if (total <= shown) return;
  char text[80];
  std::snprintf(text, sizeof text, "%d invoice(s) on hold not displayed", int(total - shown));
  DisplayCoachTipAsync(text, 0);
}
