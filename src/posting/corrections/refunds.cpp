// The refund engine. Everything it writes (the settled overpayments and credit notes, the
// new Payments records, the refund and its lines, and the posting) happens inside one
// abortable database transaction: a refusal anywhere, from the document's own data or from
// posting, takes all of it back. The currency's rate is read before anything is written.
#include "posting/corrections/refunds.h"

#include <cmath>
#include <cstdio>

#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/transactions/payments.h"
#include "model/records/recordqueries.h"
#include "model/business/servicerecords.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace refunds {
namespace {

// Finds the credits a name can have refunded and turns the chosen ones into a written and posted
// refund. GatherCredits builds the rows and RefundRefusal judges them before a form opens; later
// MakeRefund opens the database transaction and runs Write over the same rows. Time passes in
// between, so Write reads each chosen credit again under lock and compares it with its row. Any
// objection inside Write is thrown as a Refusal, which MakeRefund catches, so Write has to be
// called from there.
constexpr tDBTransaction kTransDebtorRefund = 17;
constexpr tDBTransaction kTransCreditorRefund = 18;
constexpr double kZero = 0.0001;
// Exchange differences up to this size get no realised and unrealised lines.
constexpr double kExchangeThreshold = 0.005;

// Shares no base with Exception, so MakeRefund can tell a refusal by the data from a failure of
// the store and word them differently.
struct Refusal {
  std::string text;
};
[[noreturn]] void Refuse(std::string text) { throw Refusal{std::move(text)}; }

std::string Quoted(const std::string& text) { return "\u201c" + text + "\u201d"; }


bool IsForeign(ConstStringPtr currency) {
  // A name without a currency counts as trading in the base currency, so no rate is looked up for
  // it.
  if (currency[0] == 0) return false;
  Str255 base;
  BaseCurrency(base);
  return MatchPStrings(currency, base) != 0;
}

std::string Text(ConstStringPtr p) { return PToStd(p); }

// The rate stored on the transaction; 0 when it stores none or cannot be read.
double StoredRate(uint32_t sequence) {
  // A holder of its own keeps this lookup from moving the selections that Write is working with.
  Held<CTransaction> trans(kTransactionFile);
  return trans.Find(int32_t(sequence)) ? trans->RExchangeRate() : 0;
}

CDetail* Line(CSubFile& lines, const std::string& account, double debit, double credit, uint16_t lineType,
              int16_t period, uint16_t flags) {
  Str255 code, star;
  StdToP(account, code);
  StdToP("*", star);
  // One of debit and credit is expected to be zero, and the other is passed on as the line's
  // amount. The sign is kept, so a negative debit stays a debit.
  CDetail* line = AddSimpleLine(lines, code, debit, credit, 0, debit != 0 ? debit : credit, star, lineType, period);
  if (line && flags) line->SetFlags(flags, flags);
  return line;
}

// Answers the sequence number of the posted refund; failures leave by exception, some after
// records were changed, and depend on the caller's abort.
uint32_t Write(const tRefundEntry& entry, const std::vector<tCreditRow>& rows) {
  const bool debtor = entry.kind == tRefundKind::kToDebtor;
  Str255 nameCode;
  StdToP(entry.nameCode, nameCode);
  Str255 nameText = {}, control = {}, currency = {};
  bool found = Records().ReadName(nameCode, [&](CName& name) {
    name.RName(nameText);
    if (debtor) name.RAccRec(control);
    else name.RAccPay(control);
    name.RCurrency(currency);
  });
  if (!found) Refuse("The name " + Quoted(entry.nameCode) + " cannot be found.");
  // The choice is added up in a pass of its own so that an empty or cancelling choice is refused
  // before the second pass starts changing records.
  double chosen = 0;
  for (const tCreditRow& row : rows)
    if (row.selected) chosen += row.gross;
  if (std::fabs(chosen) < kZero) Refuse("No credit is chosen to refund.");
  const bool foreign = IsForeign(currency);
  // The rate divides: a currency without one for the period is refused before any write.
  double rate = 1;
  if (foreign) {
    rate = CurrencyRateOrZero(currency, entry.period);
    if (std::fabs(rate) < 1e-9)
      Refuse("The currency " + Quoted(Text(currency)) + " has no exchange rate for the refund's period.");
  }

  const int16_t gstCycle = gGlobals.Short(2, 10);
  Held<CTransaction> refund(kTransactionFile);
  // The Payments records below have to name the refund before it exists, so its number is taken in
  // advance. This holds as long as no other transaction is written before the refund itself.
  const uint32_t n = refund.Selection()->NextSequenceNumber();
  Held<CPayment> payment(kPaymentsFile);
  Held<CTransaction> note(kTransactionFile);
  double total = 0, overpaid = 0, exchange = 0;
  for (const tCreditRow& row : rows) {
    if (!row.selected) continue;
    total += row.gross;
    if (foreign) {
      const double stored = StoredRate(row.transaction);
      // Without a stored rate there is nothing to compare with, so the row adds no exchange
      // difference and a warning is logged instead.
      if (std::fabs(stored) < 1e-9)
        ConsoleOutput("[WARNING] refund to %s: %s stores no exchange rate; entered at the period's rate",
                      entry.nameCode.c_str(), row.text.c_str());
      else
        exchange += row.gross / rate - row.gross / stored;
    }
    if (row.type == tCreditRow::kOverpayment) {
      if (!debtor || !payment.Find(int32_t(row.reference), true))
        Refuse("The overpayment " + Quoted(row.text) + " has no single Payments record to refund.");
      // The record must still be an overpayment of the amount listed; otherwise something else has
      // used it since, and refunding it would pay the same money twice.
      if (!IsOverpaymentID(payment->RInvoice()) || std::fabs(payment->RGross() - row.gross) >= kZero)
        Refuse("The overpayment " + Quoted(row.text) + " has changed since the credits were listed.");
      // Invoice 0 takes the record out of the name's overpayments, so GatherCredits no longer
      // lists it.
      payment->WInvoice(0);
      payment->WGSTCycle(gstCycle);
      payment->Write();
      overpaid += row.gross;
    } else {
      if (!note.Find(int32_t(row.reference), true))
        Refuse("The credit note " + Quoted(row.text) + " cannot be found.");
      const double gross = note->RGross();
      // The same sum GatherCredits used for the row, so a part of the note settled in the meantime
      // shows up as a difference.
      if (std::fabs(-(gross - note->RAmtPaid()) - row.gross) >= kZero)
        Refuse("The credit note " + Quoted(row.text) + " has changed since the credits were listed.");
      payment->New();
      payment->WInvoice(int32_t(row.reference));
      payment->WCash(int32_t(n));
      // The link to the note carries the note's own sign: a credit of 70 is written as -70 from
      // the refund to the note.
      payment->WGross(-row.gross);
      payment->WGSTCycle(note->RGSTCycle());
      payment->WDate(entry.date);
      payment->Write();
      // Both branches settle the note in full: with a gross of -100, -30 already paid and a row of
      // 70, the debtor's gives -100 and the creditor's -30 - 70 = -100.
      note->WAmtPaid(debtor ? gross : note->RAmtPaid() - row.gross);
      note->SetComplete();
      note->Write();
    }
  }
  // The refunded overpayments are matched by a single record against the refund: overpayments of
  // 40 and 25 give one of 65. When credit notes alone were chosen, none is written.
  if (std::fabs(overpaid) >= kZero) {
    payment->New();
    payment->WInvoice(0);
    payment->WGSTCycle(gstCycle);
    payment->WCash(int32_t(n));
    payment->WGross(overpaid);
    payment->WDate(entry.date);
    payment->Write();
  }

  Str255 text;
  refund->New();
  StdToP(debtor ? "CPD" : "CRC", text);
  refund->WType(text);
  StdToP(entry.bank, text);
  refund->WContra(text);
  // A debtor refund is referenced by the cheque number, a creditor's by the name code, as that
  // form has no reference item.
  StdToP(debtor ? entry.reference : entry.nameCode, text);
  refund->WOurRef(text);
  refund->WDebtorCreditor(nameCode);
  refund->WToFor(nameText);
  StdToP(entry.description, text);
  refund->WDescription(text);
  refund->WGross(total);
  refund->WPeriod(entry.period);
  refund->WTransDate(entry.date);
  refund->WDueDate(entry.date);
  StdToP(entry.analysis, text);
  refund->WAnalysis(text);
  // Added to the flags already on the record, so whatever New has set is kept.
  refund->WFlags(refund->RFlags() | (debtor ? fTrans_DebtorReimburse : fTrans_CreditorReimburse));
  refund->WCurrency(currency);
  if (foreign) refund->WExchangeRate(rate);

  const uint16_t lineType = TwoLetterCode(debtor ? "CP" : "CR");
  CSelection* lineSelection = CSelection::New(kDetailFile, "");
  auto* lines = new CSubFile;
  lines->ISubFile(lineSelection, kDetailFile);
  // What has to be added to the foreign amount to reach the base amount: 100 at a rate of 0.5 is
  // worth 200, so the delta is 100. The bank and the control account each get the foreign amount
  // on their own line and the delta on a second one.
  const double delta = foreign ? total / rate - total : 0;
  // A debtor refund pays out of the bank into receivables; a creditor's the other way.
  auto side = [&](bool bankSide, double amount, uint16_t flags, const std::string& account) {
    // Debtor refund: the bank side gives false and is credited, the other side is debited.
    // Creditor refund: the bank side is debited and the other credited. Each amount is entered
    // once on either side, which keeps the lines in balance.
    const bool debit = bankSide != debtor;
    Line(*lines, account, debit ? amount : 0, debit ? 0 : amount, lineType, entry.period, flags);
  };
  side(true, total, fDetail_system, entry.bank);
  if (foreign) {
    Str255 bank, deltaAccount;
    StdToP(entry.bank, bank);
    GetDeltaAccount(bank, deltaAccount);
    side(true, delta, fDetail_system | fDetail_contra_delta, Text(deltaAccount));
  }
  side(false, total, 0, Text(control));
  if (foreign) {
    Str255 deltaAccount;
    GetDeltaAccount(control, deltaAccount);
    side(false, delta, fDetail_system, Text(deltaAccount));
    // A gain or loss keeps its sign: an exchange of -50 goes to both accounts as -50 on the sides
    // given below, instead of changing sides.
    if (std::fabs(exchange) > kExchangeThreshold) {
      Str255 realised, unrealised;
      GetRealisedAccount(currency, realised);
      GetUnrealisedAccount(currency, unrealised);
      // Realised takes the side the control account takes; unrealised the bank's.
      side(false, exchange, fDetail_system, Text(realised));
      side(true, exchange, fDetail_system, Text(unrealised));
    }
  }
  const uint32_t sequence = WriteTransactionAndDetails(*refund, *lines);
  // The lines are ended before the selection they were built on; both are done with once the
  // refund is written.
  lines->DisposeAll();
  lineSelection->Dispose();
  // Leaves exactly the new refund in the selection, since PostTransactions works on the selection
  // it is given.
  if (refund.Select(int32_t(sequence)) != 1) Refuse("The refund just written cannot be read.");
  if (!PostTransactions(refund.Selection(), 0, -1)) {
    std::string why;
    for (const PostingReport& message : LastPostingMessages())
      if (!message.text.empty()) why += (why.empty() ? "" : "\n") + message.text;
    Refuse(why.empty() ? "The refund could not be posted." : why);
  }
  return sequence;
}

}  // namespace
}  // namespace refunds

// Overpayments come first, and for debtors alone, followed by credit notes in order of sequence
// number. A code that does not match exactly one name gives no rows.
std::vector<tCreditRow> GatherCredits(tRefundKind kind, const std::string& nameCode) {
  std::vector<tCreditRow> rows;
  Str255 code;
  StdToP(nameCode, code);
  Held<CName> name(kNameFile);
  name.Selection()->Search(kSearchNew, CName::kCode, kRelEqual, code);
  if (name.Selection()->RecordsInSelection() != 1) return rows;
  name.Selection()->FirstRecord();
  const uint32_t nameSeq = name.Selection()->SequenceNumber();
  const bool debtor = kind == tRefundKind::kToDebtor;
  Held<CTransaction> trans(kTransactionFile);
  if (debtor) {
    for (const tPaymentLink& link : PaymentsByInvoice(OverpaymentInvoiceID(nameSeq))) {
      tCreditRow row;
      row.type = tCreditRow::kOverpayment;
      row.reference = link.sequence;
      row.date = link.date;
      row.gross = link.amount;
      // The reference is the Payments record to settle, while this is the receipt that brought the
      // money, whose stored rate Write uses. For a credit note the two are the same number.
      row.transaction = uint32_t(link.cash);
      // If the receipt cannot be found, the overpayment is still listed, with an empty text.
      if (trans.Find(link.cash)) {
        Str255 ref;
        row.text = PToStd(trans->ROurRef(ref));
      }
      rows.push_back(row);
    }
  }
  trans.Selection()->Search(kSearchNew, kTransNameCode, kRelEqual, code);
  trans.Selection()->SortByField(1, int(1), int(kAscending));
  for (trans.Selection()->FirstRecord(); !trans.Selection()->EndSelection(); trans.Selection()->NextRecord()) {
    trans->Read();
    if (trans->ReadError() != 0) continue;
    Str255 type, status, ref;
    if (PToStd(trans->RType(type)) != (debtor ? "DII" : "CII")) continue;
    if (PToStd(trans->RStatus(status)) != "P" || trans->RGross() >= 0) continue;
    tCreditRow row;
    row.type = tCreditRow::kCreditNote;
    row.reference = trans.Selection()->SequenceNumber();
    row.transaction = row.reference;
    row.date = trans->RTransDate();
    // The open part of the note, turned positive: a gross of -100 with -30 paid leaves 70 to
    // refund.
    row.gross = -(trans->RGross() - trans->RAmtPaid());
    row.text = PToStd(debtor ? trans->ROurRef(ref) : trans->RTheirRef(ref));
    rows.push_back(row);
  }
  return rows;
}

int16_t RefundRefusal(tRefundKind kind, const std::string& nameCode, const std::vector<tCreditRow>& rows) {
  const bool debtor = kind == tRefundKind::kToDebtor;
  Str255 code;
  StdToP(nameCode, code);
  // Both stay 0 when the name cannot be read, so an unknown name is refused by the same test as
  // one of the wrong type.
  int16_t customer = 0, supplier = 0;
  Records().ReadName(code, [&](CName& name) {
    customer = name.RCustType();
    supplier = name.RSuppType();
  });
  if (debtor ? customer != 2 : supplier != 2) return debtor ? 86 : 111;
  double total = 0;
  // Every row counts here, chosen or not, because this check runs before the user has picked any.
  for (const tCreditRow& row : rows) total += row.gross;
  if (total <= 0) return debtor ? 85 : 110;
  return 0;
}

std::string CreditRowColumn(const tCreditRow& row, int16_t column) {
  switch (column) {
    case 0: return row.type == tCreditRow::kCreditNote ? "Credit Note" : "Overpayment";
    case 2: {
      Str255 date;
      ShortDate(row.date, date);
      return PToStd(date);
    }
    case 3: {
      char amount[64];
      std::snprintf(amount, sizeof amount, "%1.2f", row.gross);
      return amount;
    }
    case 4: return row.text;
    // Columns not handled above, column 1 among them, show as empty.
    default: return {};
  }
}

uint32_t MakeRefund(const tRefundEntry& entry, const std::vector<tCreditRow>& rows, std::string* refusal) {
  // The kind of refund picks the transaction number. The commit stands as the last step inside the
  // try, so an exception from Write reaches an abort with nothing committed.
  StAbortableTransaction whole(entry.kind == tRefundKind::kToDebtor ? refunds::kTransDebtorRefund
                                                                     : refunds::kTransCreditorRefund);
  try {
    const uint32_t sequence = refunds::Write(entry, rows);
    whole.Commit();
    return sequence;
  } catch (const refunds::Refusal& refused) {
    whole.Abort();
    ConsoleOutput("[ERROR] the refund to %s was not made: %s", entry.nameCode.c_str(), refused.text.c_str());
    // The reason is optional: a caller that passes null still gets the 0, and the log keeps the
    // text.
    if (refusal) *refusal = refused.text;
    return 0;
  } catch (const Exception& failed) {
    // A write the store refused: nothing of the refund stays.
    whole.Abort();
    ConsoleOutput("[ERROR] the refund to %s was not made: %s", entry.nameCode.c_str(), failed.what());
    if (refusal) *refusal = std::string("The refund could not be written: ") + failed.what();
    return 0;
  }
}
