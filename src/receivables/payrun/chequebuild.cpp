// The payment run's invoices and cheques. The marked invoices are read once, in supplier
// code and date order, with each code taken to its head office; consecutive invoices of
// one code make one cheque when their pay amounts add up to more than a tenth of a cent.
// Numbering refuses a range that reaches a number a payment from the bank already carries
// before any series moves, and every series change is journalled, so an abort puts the
// series back with everything else.
#include "receivables/payrun/chequebuild.h"

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/objects.h"
#include "foundation/text/moneytext.h"
#include "foundation/text/pstring.h"
#include "foundation/core/country.h"
#include "model/business/names.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/records/recordqueries.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/headoffice.h"
#include "receivables/payrun/chequerun.h"
#include "schema/schema.h"

namespace {

// Both the number update object and BuildRunCheques open their transactions under this kind.
constexpr tDBTransaction kChequeNumberUpdate = 51;
// Serves twice: as the tolerance when a pay amount is compared with the discounted amount, and as
// the size below which a pay amount counts as nothing to pay.
constexpr double kEqualAmounts = 0.0001;
constexpr int16_t kUnreadableWidth = 6;

// One marked invoice as the walk needs it.
struct MarkedInvoice {
  int32_t sequence = 0;
  std::string code;  // the supplier's, or its head office's
  // Empty for the base currency, otherwise upper case, so two of these compare directly with ==.
  std::string currency;
  double payAmount = 0;
  bool discount = false;  // paid at its prompt-payment amount in time
  // Zero when the invoice has no prompt date; an invoice with discount set has a real date here.
  tDate promptDate = 0;
};

// Works byte by byte; the cast matters because toupper is undefined for a negative char.
std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The base currency as the empty code, so that either spelling compares equal.
std::string SameCurrencyCode(ConstStringPtr code) {
  Str255 base;
  BaseCurrency(base);
  if (code[0] == 0 || MatchPStrings(code, base) == 0) return "";
  return Upper(PToStd(code));
}

// Infers the discount from the amounts, the last day included. With gross 100, prompt amount 95
// and nothing paid, a pay amount of 95 counts as discounted and 100 does not; with 20 already
// paid, 75 is the amount that matches.
bool DiscountTaken(const CTransaction& invoice, tDate today) {
  const tDate prompt = invoice.RPromptDiscountDueDate();
  if (prompt == 0 || today > prompt) return false;
  const double due = CreditorAmountDue(invoice, today) - invoice.RAmtPaid();
  return std::fabs(invoice.RPayAmount() - due) < kEqualAmounts;
}

// The invoices in supplier code and date order, codes taken to their head offices.
std::vector<MarkedInvoice> ReadMarked(CSelection* invoices, tDate today) {
  std::vector<MarkedInvoice> marked;
  if (!invoices) return marked;
  // The date order set here survives the later regrouping by head office, because that sort is
  // stable.
  invoices->SortByField(2, int(kTransNameCode), int(kAscending), int(kTransTransDate), int(kAscending));
  // Remembers the head office of each code met, so a supplier with many invoices is looked up
  // once.
  std::map<std::string, std::string> heads;
  auto* invoice = new CTransaction;
  invoice->IRecord(invoices);
  for (invoices->FirstRecord(); !invoices->EndSelection(); invoices->NextRecord()) {
    invoice->Read();
    // An unreadable invoice is left out altogether, so it reaches neither the counts nor a cheque.
    if (invoice->ReadError() != 0) continue;
    MarkedInvoice one;
    one.sequence = int32_t(invoices->SequenceNumber());
    Str255 text;
    invoice->Fetch(kTransNameCode, text);
    const std::string code = PToStd(text);
    auto found = heads.find(code);
    if (found == heads.end()) {
      // Replaces the code in text with the head office's; the supplier's own code was copied out
      // beforehand to serve as the map key.
      GetHeadOffice(text, CName::kSupplierType);
      found = heads.emplace(code, PToStd(text)).first;
    }
    one.code = found->second;
    one.currency = SameCurrencyCode(invoice->RCurrency(text));
    one.payAmount = invoice->RPayAmount();
    one.discount = DiscountTaken(*invoice, today);
    one.promptDate = invoice->RPromptDiscountDueDate();
    marked.push_back(one);
  }
  invoice->Dispose();
  // The head office's code may sort apart from its branches' ("DOVA." before "DOVA-X",
  // "DOVA.NORTH" after): keep each code's invoices together, in date order.
  std::stable_sort(marked.begin(), marked.end(),
                   [](const MarkedInvoice& a, const MarkedInvoice& b) { return Upper(a.code) < Upper(b.code); });
  return marked;
}

// The consecutive invoices of one code: [first, end).
template <typename F>
void ForEachSupplier(const std::vector<MarkedInvoice>& marked, F&& supplier) {
  // Needs equal codes to be adjacent, as ReadMarked leaves them. Codes A, A, B give the ranges [0,
  // 2) and [2, 3). A false result from the callback ends the walk early.
  for (size_t first = 0; first < marked.size();) {
    size_t end = first + 1;
    while (end < marked.size() && Upper(marked[end].code) == Upper(marked[first].code)) ++end;
    if (!supplier(first, end)) return;
    first = end;
  }
}

std::string Plural(int32_t count, const char* one, const char* many) { return count == 1 ? one : many; }

// The payment references of the bank (of every bank for electronic payments), upper case.
std::set<std::string> PaymentReferences(ConstStringPtr bank, bool electronic) {
  std::set<std::string> references;
  CSelection* payments = CSelection::New(kTransactionFile, "paidreferences");
  if (electronic)
    payments->AllRecords();
  else
    payments->Search(kSearchNew, kTransContra, kRelEqual, bank);
  auto* payment = new CTransaction;
  payment->IRecord(payments);
  for (payments->FirstRecord(); !payments->EndSelection(); payments->NextRecord()) {
    payment->Read();
    if (payment->ReadError() != 0) continue;
    Str255 text;
    const std::string type = PToStd(payment->RType(text));
    // Keeps the types that begin with "CP"; other transactions on the bank do not block a number.
    if (type.rfind("CP", 0) != 0) continue;
    payment->Fetch(kTransOurRef, text);
    // Stored in upper case, so a lookup must convert its number the same way, as NumberRangeUsed
    // does.
    references.insert(Upper(PToStd(text)));
  }
  payment->Dispose();
  payments->Dispose();
  return references;
}

// Whether the two references have the same text before their numbers, letter case ignored.
bool SamePrefix(ConstStringPtr a, ConstStringPtr b) {
  // Cuts the trailing digits off each reference: "AP0099" and "ap0100" both leave "AP" and match.
  // Two purely numeric references leave empty prefixes and match too.
  const std::string x = PToStd(a), y = PToStd(b);
  return Upper(x.substr(0, x.size() - size_t(CountRefNumDigits(a)))) ==
         Upper(y.substr(0, y.size() - size_t(CountRefNumDigits(b))));
}

// Empties the list but leaves the list object itself to its owner. Each cheque is taken off before
// it is disposed, so the list does not hold a dead pointer.
void DisposeCheques(CList* cheques) {
  if (!cheques) return;
  while (cheques->GetNumItems() > 0) {
    CObject* cheque = cheques->LastItem();
    cheques->Remove(cheque);
    cheque->Dispose();
  }
}

}  // namespace

// The prompt amount applies up to and including its date, and needs a positive gross, so a
// negative invoice falls through to its gross. Earlier payments are not deducted here;
// DiscountTaken subtracts them itself.
double CreditorAmountDue(const CTransaction& invoice, tDate today) {
  const double prompt = invoice.RPromptPaymentGross();
  const double gross = invoice.RGross();
  const tDate date = invoice.RPromptDiscountDueDate();
  if (prompt > 0 && gross > 0 && date != 0 && today <= date) return prompt;
  return gross;
}

uint16_t RunSeries(const tChequeRunPB& run) { return run.electronic ? kAP : kCQ; }

// The caller owns the returned selection. The type and hold searches narrow it first; pay amount,
// payment method and currency are then tested invoice by invoice.
CSelection* SelectInvoicesToPay(const tChequeRunPB& run) {
  CSelection* found = CSelection::New(kTransactionFile, "invoicestopay");
  Str255 type;
  StdToP("CII", type);
  found->Search(kSearchNew, kTransType, kRelEqual, type);
  found->Search(kSearchNarrow, kTransHold, kRelEqual, int32_t(0));
  const bool byCurrency = MultiCurrencyEnabled();
  std::map<std::string, int16_t> methods;
  // Record numbers are gathered during the walk and removed after it, so the selection does not
  // change while it is being stepped through.
  std::vector<int32_t> out;
  auto* invoice = new CTransaction;
  invoice->IRecord(found);
  for (found->FirstRecord(); !found->EndSelection(); found->NextRecord()) {
    invoice->Read();
    // The absolute value keeps credit notes, whose negative pay amounts must reduce their
    // supplier's cheque.
    bool keep = invoice->ReadError() == 0 && std::fabs(invoice->RPayAmount()) >= kEqualAmounts;
    Str255 text;
    // Method 0 means no filter by payment method.
    if (keep && run.paymentMethod != 0) {
      invoice->Fetch(kTransNameCode, text);
      const std::string code = PToStd(text);
      auto method = methods.find(code);
      if (method == methods.end()) {
        // Stays -1 when the supplier's record can't be read, so the invoice drops out under any
        // other method asked for.
        int16_t value = -1;
        Records().ReadName(text, [&](CName& name) { value = name.GetShort(CName::kPaymentMethod); });
        method = methods.emplace(code, value).first;
      }
      keep = method->second == run.paymentMethod;
    }
    if (keep && byCurrency) {
      keep = SameCurrencyCode(invoice->RCurrency(text)) == SameCurrencyCode(run.currency);
    }
    if (!keep) out.push_back(found->RecordNumber());
  }
  invoice->Dispose();
  for (int32_t record : out) found->RemoveFromSelection(record);
  return found;
}

// Forecasts the run without making cheques or touching the series, using the same grouping and
// threshold as BuildRunCheques. A wanted of zero or less means no limit.
PayRunCounts CountPayRun(CSelection* invoices, int32_t wanted, tDate today) {
  PayRunCounts counts;
  const std::vector<MarkedInvoice> marked = ReadMarked(invoices, today);
  // Comparing with the first invoice is enough to find a mixture. This looks at every marked
  // invoice, including those beyond the wanted number of cheques.
  if (!marked.empty())
    for (const MarkedInvoice& one : marked)
      if (one.currency != marked.front().currency) counts.mixedCurrencies = true;
  ForEachSupplier(marked, [&](size_t first, size_t end) {
    double sum = 0;
    for (size_t n = first; n < end; ++n) {
      const MarkedInvoice& one = marked[n];
      ++counts.marked;
      if (one.payAmount < kCreditNoteThreshold)
        ++counts.creditNotes;
      else
        ++counts.toProcess;
      sum += one.payAmount;
      // Keeps the earliest prompt date among the discounted invoices, the first day on which one
      // of the discounts runs out.
      if (one.discount && (counts.discountDate == 0 || one.promptDate < counts.discountDate))
        counts.discountDate = one.promptDate;
    }
    // Counts suppliers that get no cheque as well; PayRunSummary takes the difference between
    // names and cheques as those left unprocessed.
    ++counts.names;
    // Invoices of 100 and a credit note of -100 sum to nothing, so that supplier adds to the names
    // but to neither the cheques nor the total.
    if (sum > kChequeThreshold) {
      ++counts.cheques;
      counts.total += sum;
    }
    // Stops straight after the supplier whose cheque reaches the wanted number, so later suppliers
    // are missing from the counts as well.
    return wanted <= 0 || counts.cheques < wanted;
  });
  return counts;
}

std::string PayRunSummary(const PayRunCounts& counts, ConstStringPtr currency) {
  Str255 code, amount;
  CopyPString(currency, code);
  // An empty currency stands for the base currency, which is needed by name for formatting.
  if (code[0] == 0) BaseCurrency(code);
  FormatCurrencySymbolic(counts.total, code, amount);
  const std::string word = PToStd(gcheque);
  std::string text = std::to_string(counts.marked) + " invoice" + Plural(counts.marked, " is", "s are") +
                     " marked for processing\r" + std::to_string(counts.toProcess) + " invoice" +
                     Plural(counts.toProcess, "", "s") + " will be processed: " + std::to_string(counts.cheques) +
                     " " + word + Plural(counts.cheques, "", "s") + " for a total value of " + PToStd(amount);
  if (counts.creditNotes > 0)
    text += "\r" + std::to_string(counts.creditNotes) + " credit note" + Plural(counts.creditNotes, " is", "s are") +
            " included in invoices to be processed.";
  if (counts.names > counts.cheques)
    text += "\r" + std::to_string(counts.names - counts.cheques) +
            " creditor(s) will remain unprocessed because of credit notes.";
  return text;
}

// The code is the digit count less two, and not below zero: "AP0012" has four digits and gives 2.
int16_t ElectronicWidthCode(ConstStringPtr first) {
  const int16_t digits = CountRefNumDigits(first);
  return digits < 2 ? 0 : int16_t(digits - 2);
}

int16_t ChequeWidthCode(ConstStringPtr bank) {
  // This width stands when the account can't be read, since the callback then leaves it alone.
  int16_t width = kUnreadableWidth;
  Records().ReadAccount(bank, [&](CAccount& account) {
    width = account.GetByte(CAccount::kPrintedChequeNumDigits);
  });
  return width < 0 ? 0 : width;
}

// With steps of zero or less, out is simply a copy of the first number. The buffer must hold
// kMaxReferenceLength characters and the length byte.
void AdvancedNumber(ConstStringPtr first, int16_t width, int32_t steps, StringPtr out) {
  CopyPStringLL(first, out, kMaxReferenceLength + 1);
  if (steps > 0) IncrRef(out, width, true, steps);
}

// "AP0120" gives 120. A reference without trailing digits gives -1, which ranks below every real
// number.
int64_t TrailingNumber(ConstStringPtr reference) {
  const int16_t digits = CountRefNumDigits(reference);
  if (digits == 0) return -1;
  int64_t value = 0;
  // Characters of a P-string start at index 1, so with length 6 and four digits the loop runs from
  // 3 to 6.
  for (int16_t n = int16_t(reference[0] - digits + 1); n <= reference[0]; ++n) value = value * 10 + (reference[n] - '0');
  return value;
}

// Tests count numbers, the first included: three from 000101 are 000101, 000102 and 000103. On a
// clash, used receives the first number taken; otherwise it comes back empty.
bool NumberRangeUsed(ConstStringPtr bank, bool electronic, ConstStringPtr first, int16_t width, int32_t count,
                     StringPtr used) {
  used[0] = 0;
  const std::set<std::string> references = PaymentReferences(bank, electronic);
  if (references.empty()) return false;
  Str255 number;
  CopyPStringLL(first, number, kMaxReferenceLength + 1);
  for (int32_t n = 0; n < count; ++n) {
    if (references.count(Upper(PToStd(number)))) {
      CopyPString(number, used);
      return true;
    }
    bool noRoom = false;
    IncrRef(number, width, true, 1, &noRoom);
    // No further number exists to test, so the range counts as unused; BuildRunCheques checks for
    // lack of room itself as it numbers.
    if (noRoom) return false;
  }
  return false;
}

StNumberUpdate::StNumberUpdate() : operation(new StAbortableTransaction(kChequeNumberUpdate)) {}

// Commits whenever the object goes out of scope, on an early return or an exception too, so its
// lifetime sets how long the number update stays open.
StNumberUpdate::~StNumberUpdate() {
  operation->Commit();
  delete operation;
}

// Needs a wanted above zero: unlike CountPayRun, zero here makes no cheques and returns false. On
// any false result after the list check, the run's cheque list is left empty.
bool BuildRunCheques(tChequeRunPB& run, int32_t wanted) {
  if (!run.cheques) return false;
  DisposeCheques(run.cheques);
  const uint16_t series = RunSeries(run);
  Str255 used;
  // Checked before the transaction opens, so a refusal here has no series change to undo.
  if (NumberRangeUsed(run.bankAccount, run.electronic, run.firstNumber, run.numberWidth, wanted, used)) {
    SetAlertParams(PToStd(used));
    SimpleAlert("Cheque number already used", "^0 has already been used on a payment from this bank account.", 2);
    return false;
  }
  const std::vector<MarkedInvoice> marked = ReadMarked(run.invoices, CurrentDate());
  const bool byCurrency = MultiCurrencyEnabled();
  StAbortableTransaction operation(kChequeNumberUpdate);
  bool refused = false;
  Str255 current, before = {0};
  // Remembers where the series stood, so that a run numbered from an earlier point does not pull
  // it back.
  NumberService::Int_GetNextReferenceNumber(series, before, run.bankAccount);
  try {
    if (!NumberService::ChangeSequence(series, run.firstNumber, run.bankAccount)) throw std::runtime_error("series");
    CopyPStringLL(run.firstNumber, current, kMaxReferenceLength + 1);
    ForEachSupplier(marked, [&](size_t first, size_t end) {
      // The limit is on cheques made, not suppliers visited, so a supplier netting to nothing does
      // not use up a place.
      if (run.cheques->GetNumItems() >= wanted) return false;
      const MarkedInvoice& lead = marked[first];
      if (byCurrency) {
        Str255 code, currency = {0};
        StdToP(lead.code, code);
        // If the head office can't be read, currency stays empty and is compared as the base
        // currency.
        Records().ReadName(code, [&](CName& name) { name.RCurrency(currency); });
        if (SameCurrencyCode(currency) != lead.currency) {
          SimpleAlert("Wrong currency", "Head office must be same currency as branch", 2);
          // Returning false merely ends the walk; this flag is what makes the code after it abort
          // the whole run.
          refused = true;
          return false;
        }
      }
      double sum = 0;
      for (size_t n = first; n < end; ++n) sum += marked[n].payAmount;
      // A supplier whose credit notes take its total to nothing makes no cheque and uses
      // no number.
      if (sum <= kChequeThreshold) return true;
      auto* cheque = new CTempChqInfo;
      cheque->ITempChqInfo();
      CopyPStringLL(current, cheque->reference, sizeof cheque->reference);
      Str255 code;
      StdToP(lead.code, code);
      CopyPStringLL(code, cheque->nameCode, sizeof cheque->nameCode);
      CopyPStringLL(run.currency, cheque->currency, sizeof cheque->currency);
      cheque->overpaymentSlot = -1;
      cheque->date = run.date;
      for (size_t n = first; n < end; ++n)
        cheque->AddAllocation(marked[n].sequence, marked[n].payAmount, false, marked[n].discount);
      // The gross is the same sum that passed the threshold, credit notes included, so it agrees
      // with the allocations added above.
      cheque->WGross(sum);
      // From here the list holds the cheque, and DisposeCheques frees it if the run is refused.
      run.cheques->Append(cheque);
      bool noRoom = false;
      // Advancing after each cheque leaves current at the number following the last one used,
      // which is where the series must continue.
      IncrRef(current, run.numberWidth, true, 1, &noRoom);
      if (noRoom) throw std::runtime_error("no room");
      return true;
    });
    // If the series stood at 000250 and three cheques were numbered from 000101, current is 000104
    // and the series returns to 000250. With a different prefix the two numbers are not
    // comparable, and the new one stands.
    if (!refused && TrailingNumber(before) > TrailingNumber(current) && SamePrefix(before, current))
      CopyPString(before, current);
    if (!refused && !NumberService::ChangeSequence(series, current, run.bankAccount))
      throw std::runtime_error("series");
  } catch (const std::exception&) {
    SimpleAlert("Cheque number used by another user",
                "Another user has made a payment using a cheque number in this range since you started. Please try "
                "again.",
                2);
    refused = true;
  }
  // A run without cheques is aborted as well, because the series was already moved to the first
  // number.
  if (refused || run.cheques->GetNumItems() == 0) {
    operation.Abort();
    DisposeCheques(run.cheques);
    return false;
  }
  operation.Commit();
  return true;
}
