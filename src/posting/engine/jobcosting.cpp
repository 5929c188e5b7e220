// Job costing of a posted line: a sale adds to the job's billed-to-date amount, and every
// line with a job code makes a job-sheet entry with its cost, sell price and quantity and
// sets the job open. Jobs and products go through the batch's cache, so that the job's
// Billed and Status are written once with the batch; entries are added at once.
#include "posting/engine/jobcosting.h"

#include <cmath>
#include <string>

#include "app/document/globals.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/document/docsettings.h"
#include "model/business/jobs.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/transactions/transaction.h"
#include "posting/engine/effecttypes.h"
#include "posting/engine/postingcontext.h"
#include "schema/schema.h"

namespace posting {

namespace {

constexpr uint16_t kTypeIN = TwoLetterCode("IN");
constexpr uint16_t kTypeEX = TwoLetterCode("EX");
// The keep-billable switch: section 4, byte 165 of the document globals.
constexpr uint32_t kKeepBillableByte = 165;

constexpr int32_t kProductSalesAccount = 0x4;
constexpr int32_t kProductCOGSAccount = 0x2;
constexpr int32_t kProductStockedBits = CProduct::kStocked | 0x400;

// What EnsureJobMiscExists changes on an existing product; false when nothing.
bool CompleteJobMisc(CProduct& product, ConstStringPtr salesAccount, ConstStringPtr cogsAccount,
                     bool apply) {
  bool changes = false;
  if (product.TestFlags(CProduct::kStocked)) {
    changes = true;
    if (apply) {
      product.SetFlags(kProductStockedBits, 0);
      product.WSOHCurrent(0);
    }
  }
  if (salesAccount && !product.TestFlags(kProductSalesAccount)) {
    changes = true;
    if (apply) {
      product.SetFlags(kProductSalesAccount, kProductSalesAccount);
      product.WSalesAcct(salesAccount);
    }
  }
  if (cogsAccount && !product.TestFlags(kProductCOGSAccount)) {
    changes = true;
    if (apply) {
      product.SetFlags(kProductCOGSAccount, kProductCOGSAccount);
      product.WCOGSAcct(cogsAccount);
    }
  }
  // The hash follows the flags on every write, the batch's combined one too.
  if (apply && changes) product.SetShort(CProduct::kHash, int16_t(product.TestFlags(CProduct::kHashBits)));
  return changes;
}

// The rate step 2.15 of posting will store: the transaction's own, else the currency's for
// the transaction's period; 0 when the currency has none.
double RateToStore(const CTransaction& trans) {
  const double rate = trans.RExchangeRate();
  if (!Equal(rate, 0, 4)) return rate;
  Str255 currency;
  trans.RCurrency(currency);
  return CurrencyRateOrZero(currency, trans.RPeriod());
}

}  // namespace

bool KeepBillableEntries() { return gGlobals.Byte(4, kKeepBillableByte) != 0; }

void EnsureJobMiscExists(ConstStringPtr salesAccount, ConstStringPtr cogsAccount, ConstStringPtr code,
                         PostingContext* ctx) {
  Str255 productCode;
  if (code != nullptr && code[0] != 0)
    CopyPString(code, productCode);
  else
    StdToP(kJobMiscCode, productCode);

  if (ctx != nullptr) {
    if (CProduct* cached = ctx->Product(productCode)) {
      if (!CompleteJobMisc(*cached, salesAccount, cogsAccount, false)) return;
      ctx->Changing(cached);
      CompleteJobMisc(*cached, salesAccount, cogsAccount, true);
      return;
    }
  }
  // Not held by the batch: none existed when it first asked, or there is no batch.
  CSelection* selection = CSelection::New(kProductFile, "");
  auto* product = new CProduct;
  product->IRecord(selection);
  selection->Search(kSearchNew, CProduct::kCode, kRelEqual, productCode);
  selection->FirstRecord();
  if (!selection->EndSelection()) {
    product->ReadWithLock();
    // Combined: StockOnHand is a field only posting writes.
    if (CompleteJobMisc(*product, salesAccount, cogsAccount, true)) product->WriteCombined();
    product->Unlock();
  } else {
    product->New();
    product->WCode(productCode);
    if (salesAccount) {
      product->SetFlags(kProductSalesAccount, kProductSalesAccount);
      product->WSalesAcct(salesAccount);
    }
    if (cogsAccount) {
      product->SetFlags(kProductCOGSAccount, kProductCOGSAccount);
      product->WCOGSAcct(cogsAccount);
    }
    product->Write();
  }
  product->Dispose();
  selection->Dispose();
}

std::string CheckJobEffects(PostingContext&) { return {}; }

void PostJobEffects(PostingContext& ctx, CDetail& line) {
  if (!DocSettings().extendedJobCosting) return;
  Str255 jobCode;
  line.RJobCode(jobCode);
  if (jobCode[0] == 0) return;
  CTransaction& trans = *ctx.trans;
  const uint16_t type = trans.RShortType();
  Str255 stockCode;
  line.RStockCode(stockCode);
  if (stockCode[0] == 0) {
    Str255 account;
    line.RAccDept(account);
    if (IsPurchase(type))
      EnsureJobMiscExists(nullptr, account, nullptr, &ctx);
    else if (IsSale(type))
      EnsureJobMiscExists(account, nullptr, nullptr, &ctx);
  }

  CJob* job = ctx.Job(jobCode);
  if (job == nullptr) {
    ctx.Report(kMessageJobMissing, "The job \"" + PToStd(jobCode) +
                                       "\" could not be found. No Billed-To-Date updating was performed.");
    return;
  }
  double net = line.RNet(type);
  if (IsSale(type)) {
    ctx.Changing(job);
    job->WBilled(job->RBilled() + net);
  }

  // Only the line's own product prices the entry; a line without one is charged as JOB_MISC
  // at cost plus the job's markup.
  CProduct* product = stockCode[0] != 0 ? ctx.Product(stockCode) : nullptr;
  const double markup = job->RMarkup();
  double q = 0;
  double sell = net * (1 + markup / 100);
  if (product != nullptr) {
    q = line.RStockQty();
    switch (product->RJobPricingMode()) {
      case 3: sell = q * line.RCostPrice(); break;
      case 2: break;  // cost plus markup, as above
      case 1: {
        Str255 letter;
        job->RPriceCode(letter);
        const char priceCode = letter[0] != 0 ? char(letter[1]) : 'A';
        sell = q * product->RUnitPrice(priceCode, kPriceCharged, q, nullptr, true);
        if (IsPurchase(type) && product->RDiscountMode() != 0) {
          Str255 client;
          job->RClient(client);
          CName* name = client[0] != 0 ? ctx.Name(client) : nullptr;
          const double discount =
              CalcDiscount(kTypeDI, *product, name ? name->RDiscount() : 0, priceCode, false);
          sell = sell * (100 - discount) / 100;
        }
        break;
      }
      default: sell = 0; break;
    }
  }
  Str255 currency;
  trans.RCurrency(currency);
  if (MultiCurrencyEnabled() && currency[0] != 0) {
    const double rate = RateToStore(trans);
    if (rate != 0) {
      net /= rate;
      sell /= rate;
    } else {
      Str255 ref;
      ConsoleOutput("[Posting] no exchange rate for %s on %s: job costs left in the currency",
                    PToStd(currency).c_str(), PToStd(trans.ROurRef(ref)).c_str());
    }
  }

  const uint32_t sequence = SequenceOf(trans);
  const bool jobInvoice = (trans.RFlags() & fTrans_IsJobInvoice) != 0;
  const bool income = IsSale(type);
  CSelection* selection = CSelection::New(kJobSheetFile, "");
  auto* entry = new CJobEntry;
  entry->IRecord(selection);
  entry->New();
  entry->WJob(jobCode);
  Str255 text;
  line.RLocation(text);
  entry->WLocation(text);
  line.RSerial(text);
  entry->WSerial(text);
  if (stockCode[0] != 0)
    entry->WResource(stockCode);
  else
    entry->SetText(CJobEntry::kResource, std::string_view(kJobMiscCode));
  entry->WType(income ? kTypeIN : kTypeEX);
  entry->WCostPrice(income ? -net : net);
  entry->WSellPrice(income ? -net : sell);
  line.RStockUnit(text);
  entry->WUnit(text);
  line.RDept(text);
  entry->WCostCentre(text);
  line.RAccount(text);
  entry->WAccount(text);
  entry->WDate(trans.RTransDate());
  entry->WPeriod(trans.RPeriod());
  const double stored = entry->RSellPrice();
  double qty = q;
  if (q != 0 && stored != 0)
    qty = (q >= 0) == (stored >= 0) ? q : std::copysign(std::fabs(q), stored);
  else if (income && stored == 0)
    qty = -q;
  entry->WQty(qty);
  line.RDescription(text);
  if (text[0] == 0) GetGeneralDetailDescription(trans, line, text, false);
  entry->WDescription(text);
  int16_t kind = 0;
  if (product != nullptr) {
    Str255 productType;
    product->RType(productType);
    if (productType[0] >= 1 && productType[1] == 'P') kind = 2;
    else if (productType[0] >= 1 && productType[1] == 'T') kind = 1;
  }
  entry->SetFlags(0x3, kind);
  entry->SetLong(CJobEntry::kSourceTransSeq, jobInvoice ? 0 : int32_t(sequence));
  entry->WBilled(jobInvoice || income ? int32_t(sequence) : 0);
  if (income && (jobInvoice || !KeepBillableEntries())) entry->WStatus(kEntryProcessed);
  entry->Write();
  entry->Dispose();
  selection->Dispose();

  if (job->RStatus() == kJobActive || (job->RStatus() == kJobCompleted && jobInvoice)) return;
  ctx.Changing(job);
  job->WStatus(kJobActive);
}

}  // namespace posting
