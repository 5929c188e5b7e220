// Name balances at posting: an invoice's receivables go into the name's current debtor
// bucket and its payables into the creditor balance; a receipt takes its payments off the
// buckets of the invoices they pay (read from the Payments table), the rest off the current
// one. A receipt or payment through a head office is spread over the names of the branch
// invoices it pays, and refused before anything is written when its Payments records do not
// account for its receivables and payables lines. Names go through the batch's cache.
#include "posting/engine/namebalances.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "model/document/docsettings.h"
#include "model/business/names.h"
#include "model/transactions/payments.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/effecttypes.h"
#include "posting/engine/posting.h"
#include "posting/engine/postingcontext.h"
#include "schema/schema.h"

namespace posting {

bool IsHeadOfficeCode(ConstStringPtr code) { return code[0] != 0 && code[code[0]] == '.'; }

namespace {

// Head-office totals agree within half a cent.
constexpr double kHeadOfficeTolerance = 0.005;

// A paid invoice as the allocation reads it.
struct PaidInvoice {
  bool found = false;
  int16_t aging = 0;
  Str255 nameCode = {};
  double gross = 0;
};

PaidInvoice ReadInvoice(int32_t sequence) {
  PaidInvoice invoice;
  if (sequence <= 0) return invoice;
  // Found through the sequence index's leaves, as a posting run does it once per receipt;
  // several records of the sequence (a damaged table) give the first.
  Held<CTransaction> trans(kTransactionFile);
  if (!trans.Find(sequence)) {
    if (trans.Selection()->RecordsInSelection() < 2) return invoice;
    trans.Selection()->FirstRecord();
    trans->Read();
  }
  if (trans->ReadError() == 0) {
    invoice.found = true;
    invoice.aging = trans->RAging();
    trans->RDebtorCreditor(invoice.nameCode);
    invoice.gross = trans->RGross();
  }
  return invoice;
}

// The Payments records of the transaction being posted, as the caller gave them or read.
std::vector<tPaymentLink> CashLinks(PostingContext& ctx) {
  if (ctx.givenPayments == nullptr) return PaymentsByCash(int32_t(SequenceOf(*ctx.trans)));
  std::vector<tPaymentLink> links;
  links.reserve(ctx.givenPayments->size());
  for (const PostedPayment& payment : *ctx.givenPayments) links.push_back(payment.link);
  return links;
}

// The ageing cycle of the n-th link's invoice (from 0), as given or read; the current
// cycle when the invoice cannot be read.
int16_t AgingOfLink(PostingContext& ctx, const std::vector<tPaymentLink>& links, size_t n, int16_t cycle) {
  if (ctx.givenPayments != nullptr && n < ctx.givenPayments->size() && (*ctx.givenPayments)[n].agingKnown)
    return (*ctx.givenPayments)[n].aging;
  const PaidInvoice invoice = ReadInvoice(links[n].invoice);
  return invoice.found ? invoice.aging : cycle;
}

bool TakesHeadOfficePath(PostingContext& ctx, ConstStringPtr nameCode) {
  const uint16_t type = ctx.trans->RShortType();
  return IsHeadOfficeCode(nameCode) && ctx.fullType.size() >= 3 && (type == kTypeCP || type == kTypeCR);
}

bool MovesNoBalance(const CTransaction& trans) {
  return (trans.RFlags() & (fTrans_WriteOffDummy | fTrans_ContraDummy)) != 0;
}

// Spreads a head-office receipt or payment over the names of the invoices it pays (only
// when apply is set) and answers whether its Payments records account for its receivables
// and payables.
bool HeadOffice(PostingContext& ctx, CName* headOffice, bool apply) {
  CTransaction& trans = *ctx.trans;
  const int16_t cycle = DocSettings().agingCycle;
  const bool reversing = ctx.paymentsSeq > 0;
  const int32_t cash = reversing ? ctx.paymentsSeq : int32_t(SequenceOf(trans));
  const double s = reversing ? -1 : 1;
  const int32_t flags = trans.RFlags();
  const bool isReceipt = trans.RShortType() == kTypeCR;
  double ar = ctx.receivables;
  double ap = ctx.payables;
  auto adjust = [&](CName* name, auto change) {
    if (!apply || name == nullptr) return;
    ctx.Changing(name);
    change(*name);
  };
  for (const tPaymentLink& link : PaymentsByCash(cash)) {
    const double g = link.amount;
    if (link.invoice == 0 && reversing) {
      adjust(headOffice, [&](CName& n) { n.AdjustDebtor(-g, cycle); });
      ar += g;
      continue;
    }
    if (link.invoice < 0) {
      adjust(headOffice, [&](CName& n) { n.AdjustDebtor(-s * g, cycle); });
      ar += s * g;
      continue;
    }
    // An invoice that cannot be read names nobody to credit: its amount stays unaccounted.
    const PaidInvoice invoice = ReadInvoice(link.invoice);
    CName* name = invoice.found ? ctx.Name(invoice.nameCode) : nullptr;
    if (name == nullptr) continue;
    if (flags & fTrans_DebtorReimburse) {
      const double a = reversing || invoice.gross >= 0 ? g : -g;
      adjust(name, [&](CName& n) { n.AdjustDebtor(a, invoice.aging); });
      ar -= a;
    } else if ((flags & fTrans_CreditorReimburse) || !isReceipt) {
      adjust(name, [&](CName& n) { n.AdjustCreditor(-s * g); });
      ap += s * g;
    } else {
      adjust(name, [&](CName& n) { n.AdjustDebtor(-s * g, invoice.aging); });
      ar += s * g;
    }
  }
  return std::fabs(ap) < kHeadOfficeTolerance && std::fabs(ar) < kHeadOfficeTolerance;
}

std::string HeadOfficeRefusal(CTransaction& trans, ConstStringPtr nameCode) {
  Str255 ref;
  trans.ROurRef(ref);
  return "\"" + PToStd(ref) + "\" cannot be posted: its allocations to the branches of \"" +
         PToStd(nameCode) + "\" do not add up to its amount.";
}

}  // namespace

bool HasHO(ConstStringPtr code) {
  const int16_t dot = Position(code, '.', 1);
  if (dot <= 0) return false;
  Str255 headOffice;
  headOffice[0] = uint8_t(dot);
  std::memcpy(headOffice + 1, code + 1, size_t(dot));
  return Records().NameCodeExists(headOffice);
}

std::string CheckNameEffects(PostingContext& ctx) {
  CTransaction& trans = *ctx.trans;
  Str255 nameCode;
  trans.RDebtorCreditor(nameCode);
  if (nameCode[0] == 0 || MovesNoBalance(trans) || !TakesHeadOfficePath(ctx, nameCode)) return {};
  return HeadOffice(ctx, nullptr, false) ? std::string() : HeadOfficeRefusal(trans, nameCode);
}

void PostNameEffects(PostingContext& ctx) {
  CTransaction& trans = *ctx.trans;
  Str255 nameCode;
  trans.RDebtorCreditor(nameCode);
  if (nameCode[0] == 0 || MovesNoBalance(trans)) return;
  CName* name = ctx.Name(nameCode);
  if (name == nullptr) return;  // the name check refused such a transaction
  const int16_t cycle = DocSettings().agingCycle;

  if (TakesHeadOfficePath(ctx, nameCode)) {
    // Decided before the first write by CheckNameEffects; met here only if the records
    // changed since, and then the transaction is put back whole.
    if (!HeadOffice(ctx, name, true)) throw PostingRefusal{HeadOfficeRefusal(trans, nameCode)};
    trans.WAging(cycle);
    return;
  }

  ctx.Changing(name);
  const uint16_t type = trans.RShortType();
  double ar = ctx.receivables;
  if (type == kTypeCR) {
    const std::vector<tPaymentLink> links = CashLinks(ctx);
    for (size_t n = 0; n < links.size(); ++n) {
      name->AdjustDebtor(-links[n].amount, AgingOfLink(ctx, links, n, cycle));
      ar += links[n].amount;
    }
    name->AdjustDebtor(ar, cycle);
  } else if (type == kTypeCP) {
    const std::vector<tPaymentLink> links = CashLinks(ctx);
    name->AdjustDebtor(ar, links.empty() ? cycle : AgingOfLink(ctx, links, 0, cycle));
  } else {
    name->AdjustDebtor(ar, cycle);
  }
  trans.WAging(cycle);
  name->AdjustCreditor(ctx.payables);
  const bool cashSale = type == kTypeCR && ctx.fullType.size() == 2;
  if ((type == kTypeDI || cashSale) && trans.RTransDate() > name->RDateOfLastSale())
    name->WDateOfLastSale(trans.RTransDate());
}

}  // namespace posting
