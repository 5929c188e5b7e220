// The debit/credit pair of an overpayment: an invoice and its negative twin, posted
// together or not at all.
#include <cmath>
#include <cstring>

#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/records/recordqueries.h"
#include "model/transactions/refnumbers.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace {

// Writes two invoices from one set of values, the second with gross and tax negated, and posts
// them in one call. Between the two writes only the reference in the shared values changes.
// Numbering, writing and posting all run under one abort mark: unless both invoices are posted,
// the abort takes them back and the caller gets a refusal text instead of the sequence numbers.
struct PairValues {
  uint16_t type;
  Str255 contra, ourRef, name, description, currency, account, taxCode;
  tPeriod period;
  tDate date;
};

// One invoice of the pair, written with its completed lines; its sequence number.
uint32_t WriteInvoice(const PairValues& v, double gross, double tax) {
  CSelection* selection = CSelection::New(kTransactionFile, "");
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  trans->New();
  Str255 text;
  trans->WContra(v.contra);
  CopyCtoPstr(v.type == kDI ? "DII" : "CII", text, 255);
  trans->WType(text);
  trans->WOurRef(v.ourRef);
  trans->WTransDate(v.date);
  trans->WGross(gross);
  trans->WDueDate(CurrentDate());
  trans->WPeriod(int16_t(v.period));
  trans->WDebtorCreditor(v.name);
  // text still holds the type at this point, so it is emptied first: a name that cannot be read
  // then leaves ToFor blank and not "DII".
  text[0] = 0;
  Records().ReadName(v.name, [&](CName& name) { name.Fetch(CName::kName, text); });
  trans->WToFor(text);
  trans->WDescription(v.description);
  trans->WGSTAmount(tax);
  trans->WCurrency(v.currency);
  // Zero means the invoice has no rate of its own, which leaves posting to take the currency's
  // rate for the period.
  trans->WExchangeRate(0);
  CSelection* lineSelection = CSelection::New(kDetailFile, "");
  auto* lines = new CSubFile;
  lines->ISubFile(lineSelection, kDetailFile);
  const double net = gross - tax;
  // The net goes on the credit side for kDI and on the debit side for kCI. The twin stays on the
  // same side with a minus: a kDI gross of 110 with tax 10 credits 100, its twin -100.
  AddSimpleLine(*lines, v.account, v.type == kCI ? net : 0, v.type == kDI ? net : 0, tax, gross, v.taxCode, v.type,
                int16_t(v.period));
  TransAddSystemLines(*trans, *lines, nullptr, 0);
  const uint32_t sequence = WriteTransactionAndDetails(*trans, *lines);
  lines->DisposeAll();
  lineSelection->Dispose();
  trans->Dispose();
  selection->Dispose();
  return sequence;
}

}  // namespace

bool CreateDebitCreditPair(uint16_t type, ConstStringPtr nameCode, double amount, ConstStringPtr description,
                           tPeriod period, tDate date, int32_t* firstSeq, int32_t* secondSeq,
                           ConstStringPtr currency, ConstStringPtr suspenseAccount, std::string* refusal) {
  PairValues v{};
  v.type = type;
  v.period = period;
  v.date = date;
  CopyPString(nameCode, v.name);
  CopyPString(description, v.description);
  CopyPString(currency ? currency : reinterpret_cast<ConstStringPtr>(""), v.currency);
  CopyPString(suspenseAccount, v.account);
  Records().ReadName(nameCode, [&](CName& name) {
    if (type == kDI)
      name.RAccRec(v.contra);
    else
      name.RAccPay(v.contra);
  });
  Str255 accountCode;
  CopyPString(suspenseAccount, accountCode);
  // Cuts the code at its first "-", so "200-SYD" becomes "200" for the tax code lookup. The lines
  // still use the full suspenseAccount, kept in v.account.
  for (int i = 1; i <= accountCode[0]; ++i)
    if (accountCode[i] == '-') accountCode[0] = uint8_t(i - 1);
  Records().ReadAccount(accountCode, [&](CAccount& account) { account.GetText(CAccount::kTaxCode, v.taxCode); });
  const double rate = gTaxTab ? gTaxTab->GetTaxRate(v.taxCode, date) : 0;
  // The amount includes its tax: 110 at a rate of 0.1 gives 110 - 110 / 1.1 = 10. Without a tax
  // table the rate is 0, and so is the tax.
  const double tax = DollarRound(amount - amount / (1 + rate));

  CSession::tAbortMark pair = CSession::SessionBeginAbortableTransaction(25);
  NumberService::GetNextReferenceNumberAndIncrement(type, v.ourRef, nullptr);
  const uint32_t first = WriteInvoice(v, amount, tax);
  // The twin shares the first invoice's number, told apart by a trailing "-": "1001" and "1001-".
  if (v.ourRef[0] < 254) v.ourRef[++v.ourRef[0]] = '-';
  const uint32_t second = WriteInvoice(v, -amount, -tax);

  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->AllRecords();
  CSelection* both = CSelection::New(kTransactionFile, "");
  both->ClearSelection();
  // WriteInvoice returns sequence numbers, but a selection is filled by record number, so the
  // transactions are scanned from the start for each of the two.
  for (uint32_t sequence : {first, second})
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord())
      if (selection->SequenceNumber() == sequence) {
        both->AddToSelection(selection->RecordNumber());
        break;
      }
  selection->Dispose();
  int32_t index = 0, held = 0, locked = 0;
  PostingReport message;
  const int32_t posted = PostTransactions_Progressive(both, &index, &held, &locked, -1, 0, &message);
  both->Dispose();
  // A count of 1 is a failure too, since half a pair would leave the overpayment unbalanced. The
  // abort comes first, and only then is the number handed back.
  if (posted != 2) {
    CSession::SessionAbortTransaction(pair);
    v.ourRef[0] = uint8_t(v.ourRef[0] - 1);  // without the "-"
    NumberService::PutBackReferenceNumberIfShared(type, v.ourRef, nullptr);
    ConsoleOutput("[ERROR] the overpayment's debit and credit notes were not posted: %s", message.text.c_str());
    if (refusal) *refusal = message.text.empty() ? "The overpayment could not be posted." : message.text;
    return false;
  }
  CSession::SessionEndTransaction(pair);
  if (firstSeq) *firstSeq = int32_t(first);
  if (secondSeq) *secondSeq = int32_t(second);
  return true;
}
