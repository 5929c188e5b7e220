// The automatic statement receipt and what it shares with the mini receipt window: the
// name's outstanding invoices and the test for a name in a foreign currency.
#include "receivables/minireceipt/statementreceipts.h"

#include <algorithm>
#include <cmath>

#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/ledgers/currency.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/engine/tempchqinfo.h"
#include "schema/schema.h"

namespace {

// Used in two ways below: to find the one invoice a rule matched, and to break ties between
// invoices of the same date so that their order is settled.
constexpr int32_t kStatementSequenceField = 1;
// Amounts within this of zero count as zero.
constexpr double kStatementZero = 0.0001;

}  // namespace

void InvoiceSearchPattern(ConstStringPtr nameCode, StringPtr pattern) {
  CopyPStringLL(nameCode, pattern, 255);
  // The first byte is the length, so pattern[pattern[0]] is the last character. "ACME." (5 bytes)
  // becomes "ACME.@" (6 bytes); the limit of 254 keeps room in a Str255 for the added byte.
  if (pattern[0] > 0 && pattern[pattern[0]] == '.' && pattern[0] < 254) pattern[++pattern[0]] = '@';
}

CSelection* SelectOutstandingInvoices(ConstStringPtr nameCode, bool receipt) {
  Str255 pattern, type, posted;
  InvoiceSearchPattern(nameCode, pattern);
  StdToP(receipt ? "DII" : "CII", type);
  StdToP("P", posted);
  CSelection* found = CSelection::New(kTransactionFile, "outstanding");
  // An empty code gives an empty selection rather than null, so the caller can walk it and dispose
  // of it as usual.
  if (pattern[0] == 0) {
    found->ClearSelection();
    return found;
  }
  found->Search(kSearchNew, kTransType, kRelEqual, type);
  found->Search(kSearchNarrow, kTransNameCode, kRelEqual, pattern);
  found->Search(kSearchNarrow, kTransStatus, kRelEqual, posted);
  found->SortByField(2, int(kTransTransDate), int(kAscending), int(kStatementSequenceField), int(kAscending));
  return found;
}

bool NameInForeignCurrency(ConstStringPtr nameCode) {
  Str255 currency = {0}, base;
  Records().ReadName(nameCode, [&](CName& name) { name.RCurrency(currency); });
  // A name without a currency code counts as one in the base currency. So does a code for which no
  // name was read, because the buffer starts empty.
  if (currency[0] == 0) return false;
  BaseCurrency(base);
  return MatchPStrings(currency, base) != 0;
}

CTempChqInfo* DoAutoReceiveForQIF(ConstStringPtr nameCode, double amount, tDate date, ConstStringPtr reference,
                                  uint16_t kind, int32_t invoice, const StatementBatch* batch) {
  const bool receipt = kind == kCR;
  CSelection* found = nullptr;
  if (invoice > 0) {
    // The rule's invoice alone, still when it is an unpaid posted invoice of the kind.
    found = CSelection::New(kTransactionFile, "matched");
    found->Search(kSearchNew, kStatementSequenceField, kRelEqual, invoice);
    Str255 type, posted;
    StdToP(receipt ? "DII" : "CII", type);
    StdToP("P", posted);
    found->Search(kSearchNarrow, kTransType, kRelEqual, type);
    found->Search(kSearchNarrow, kTransStatus, kRelEqual, posted);
  } else {
    found = SelectOutstandingInvoices(nameCode, receipt);
  }

  auto* entry = new CTempChqInfo;
  entry->ITempChqInfo();
  auto* trans = new CTransaction;
  trans->IRecord(found);
  double rest = amount;
  found->FirstRecord();
  // An amount of 150 over invoices of 100 and 80 pays 100 and then 50, and the loop stops there.
  // NextRecord stands in the loop header so that the continue for an unreadable record still moves
  // on.
  for (int32_t n = 0, count = found->RecordsInSelection(); n < count && std::fabs(rest) >= kStatementZero;
       ++n, found->NextRecord()) {
    trans->Read();
    if (trans->ReadError() != 0) continue;
    const uint32_t sequence = found->SequenceNumber();
    const double elsewhere = batch ? batch->PaidAgainstInvoice(int32_t(sequence)) : 0;
    // A gross of 100 with 30 paid and 50 claimed by other batch lines leaves 20. The floor of 0
    // matters when those claims exceed the invoice: a negative figure would make pay negative and
    // the rest grow.
    const double outstanding = std::max(0.0, trans->RGross() - trans->RAmtPaid() - elsewhere);
    const double pay = std::min(rest, outstanding);
    entry->AddAllocation(int32_t(sequence), pay);
    rest -= pay;
  }
  trans->Dispose();
  found->Dispose();

  if (std::fabs(rest) >= kStatementZero) {
    // The rest becomes an overpayment when the receipt is made, which only a debtor in
    // the base currency may hold: the receipt window refuses a foreign one.
    int16_t customerType = 0;
    const bool named = Records().ReadName(nameCode, [&](CName& name) { customerType = name.RCustType(); });
    if (!receipt || !named || customerType != 2 || NameInForeignCurrency(nameCode)) {
      entry->Dispose();
      return nullptr;
    }
  }
  // The gross is the whole statement amount, not the sum of the allocations: 200 received with 150
  // allocated leaves 50 to show as the difference.
  entry->WGross(amount);
  CopyPStringLL(reference, entry->reference, sizeof entry->reference);
  CopyPStringLL(nameCode, entry->nameCode, sizeof entry->nameCode);
  entry->date = date;
  if (MultiCurrencyEnabled())
    Records().ReadName(nameCode, [&](CName& name) {
      Str255 currency;
      name.RCurrency(currency);
      CopyPStringLL(currency, entry->currency, sizeof entry->currency);
    });
  return entry;
}
