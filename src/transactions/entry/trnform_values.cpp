// The entry window's values that follow from others: due dates and the prompt-payment
// discount from the name's terms, the discountable gross, prices from products and the
// price level, addresses from the name (or its head office), the cheque number from the
// bank, the currency from the name or the bank, the totals of the lines or of the invoices
// being paid, ship quantities from stock, the base-currency amount, which footer cells take
// clicks, and the tax on freight. The invoices a receipt or payment can pay are in
// trnform_invoices.cpp.
#include <cmath>
#include <cstring>

#include "database/selection.h"
#include "foundation/core/country.h"
#include "foundation/core/fail.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "framework/views/control.h"
#include "lists/grid/edlist.h"
#include "lists/grid/editlist.h"
#include "lists/stringlist.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "model/business/product.h"
#include "model/transactions/refnumbers.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "schema/schema.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transsettings.h"

namespace {

using namespace trnitem;

constexpr int32_t kOwnPromptTerms = 0x400000;  // fTrans_PPDTermsLocked
constexpr uint16_t kDiscountable = fDetail_discountable;
constexpr uint16_t kPriceIncludesTax = fDetail_uprice_inclusive;
constexpr int32_t kStockedProduct = 8;
constexpr int32_t kRequiresOrderNumber = 1;
constexpr int16_t kUntaxedAccount = 32;
// Prices, discounts and totals that differ by less than this count as equal, so floating-point
// noise does not set off a refresh or show a write-off.
constexpr double kMoved = 0.0001;
// Items of the invoice list's footer: the gross, outstanding and pay columns.
constexpr int16_t kGrossFooter = 4, kOutstandingFooter = 7, kPayFooter = 8;
// SumColumns shows or hides both items together but writes the amount into the second one only, so
// their order here matters.
constexpr int16_t kWriteOffItems[] = {62, 69};
constexpr int16_t kMarginsItem = 47;
// Detail fields whose columns take footer clicks.
constexpr int16_t kDebitField = 12, kGrossField = 10, kTaxField = 11;

// Item 7's code as a P-string of at most max characters.
void NameCodeOf(CForm* form, StringPtr code, int max) {
  // Text beyond max characters is cut off before the conversion, so a longer entry is looked up by
  // its first characters only.
  StdToP(form->GetFieldString(kName).substr(0, size_t(max)), code);
}

// Each %#s takes a Pascal string and %% prints one percent sign, so amount and when must stay
// length-prefixed.
std::string PercentText(float percent, int16_t format, tDate date) {
  Str255 amount, when, text;
  NumberFormatter().FmtFtoP(tFmtIndex(format), percent, amount);
  ShortDate(date, when);
  psprintf(text, "%#s%% disc by %#s", amount, when);
  return PToStd(text);
}

// Money rounded to hundredths the way stored amounts are.
double RoundedToCents(double value) {
  // The value makes a round trip through the fixed-point form, so the result is exactly what a
  // stored amount would read back as. When it cannot be converted, DollarRound gives the answer
  // instead.
  int48 stored{};
  double rounded = 0;
  if (!Num2Fi48(value, stored)) return DollarRound(value);
  Fi482Num(stored, rounded);
  return rounded;
}

// The freight product's account for the type: what a purchase order pays, else what a sale
// earns.
double FreightTax(CProduct& freight, uint16_t type, double amount, tDate date, bool* taxable) {
  // The tax is the rate of the account's tax code on the date times the amount: a rate of 0.1 on
  // freight of 50 gives 5. The caller may pass null for taxable, and the account record is then
  // not loaded at all.
  Str255 account, accountPart, taxCode;
  if (type == kPO)
    freight.RCOGSAcct(account);
  else
    freight.RSalesAcct(account);
  ExtractAccount(account, accountPart);
  LookupAccountTaxRate(accountPart, taxCode);
  // Without a tax table the rate is 0, and so is the tax.
  const double rate = gTaxTab ? gTaxTab->GetTaxRate(taxCode, date) : 0;
  if (taxable) {
    // The account is read through a selection and record made for this call alone. It counts as
    // taxable only if it is found and lacks the untaxed flag, so a missing account reports false.
    CSelection* accounts = CSelection::New(kAccountFile, "freightaccount");
    auto* record = new CAccount;
    record->IRecord(accounts);
    *taxable = accounts->LoadRecordByCode(accountPart, nullptr, 0, CAccount::kCode, record) &&
               !record->TestFlags(kUntaxedAccount);
    // The record was set up on this selection, so it is disposed of first.
    record->Dispose();
    accounts->Dispose();
  }
  return RoundedToCents(rate * amount);
}

}  // namespace

// ---- due dates and the prompt-payment discount ----

void CTrnForm::SetDueDates(bool setDue, bool setDiscount) {
  // Only these two types have due dates here: kDI takes the name's debtor and receipt terms, kCI
  // its creditor and payment terms. With setDiscount the discount is worked out afresh; without
  // it, only the date and text of an existing discount are renewed.
  if (transType != kDI && transType != kCI) return;
  CTransaction* trans = Trans();
  if (!trans) return;
  Str255 code;
  NameCodeOf(this, code, 11);
  // A successful lookup leaves nameRecord holding the window's name, and the terms read below come
  // from it. The outcome is kept in nameKnown as well.
  const bool found = code[0] && nameSel && nameRecord &&
                     nameSel->LoadRecordByCode(code, nullptr, 0, CName::kCode, nameRecord);
  nameKnown = found;
  const bool sale = transType == kDI;
  const tDate date = tDate(GetDate(trnitem::kDate));
  const bool posted = trans->IsPosted();
  if (setDue && found)
    SetDate(kDueDate, int32_t(CalcDueDate(date, sale ? nameRecord->RDebtorTerms() : nameRecord->RCreditorTerms())));

  const int16_t nameTerms = found ? (sale ? nameRecord->RPromptReceiptTerms() : nameRecord->RPromptPaymentTerms()) : 0;
  const double gross = GetFloat(kGross);
  if (setDiscount) {
    // The date is cleared first so that an unposted transaction without terms ends with 0, which
    // the refresh path below reads as no discount. A posted transaction keeps its date.
    if (!posted) trans->WPromptDiscountDueDate(0);
    // With this flag set, the transaction's own terms and percentage win over the name's.
    // Otherwise the name's terms are copied into the transaction, and the percentage follows once
    // there is a discount to give.
    const bool own = (trans->RFlags() & kOwnPromptTerms) != 0;
    bool haveTerms = own;
    int16_t terms = 0;
    if (own) {
      terms = trans->GetShort(kTransPromptPaymentTerms);
    } else if (found) {
      terms = nameTerms;
      haveTerms = true;
      trans->SetShort(kTransPromptPaymentTerms, terms);
    }
    std::string text;
    // A discount needs non-zero terms and a positive gross. Failing either, the percentage becomes
    // 0 and the text stays empty.
    if (haveTerms && terms != 0 && gross > 0) {
      promptDiscountPct = own ? trans->GetFloat(kTransPromptPaymentDisc)
                              : (sale ? nameRecord->RPromptReceiptDiscount() : nameRecord->RPromptPaymentDiscount());
      trans->SetFloat(kTransPromptPaymentDisc, promptDiscountPct);
      const tDate discountDate = CalcDueDate(date, terms);
      text = PercentText(promptDiscountPct, 9, discountDate);
      if (!posted) trans->WPromptDiscountDueDate(discountDate);
    } else {
      promptDiscountPct = 0;
    }
    SetFieldString(kPromptDiscount, text);
    SetItemVisibility(kPromptDiscount, gross >= 0);
    return;
  }
  // From here on no new discount is granted: a date of 0 means there is none, so the text is
  // blanked and nothing else is touched.
  if (trans->RPromptDiscountDueDate() == 0) {
    SetFieldString(kPromptDiscount, "");
    return;
  }
  if (!posted && found) trans->WPromptDiscountDueDate(CalcDueDate(date, nameTerms));
  // The percentage shown is whatever promptDiscountPct already holds, as this path does not read
  // it again from the name or the transaction.
  SetFieldString(kPromptDiscount, PercentText(promptDiscountPct, 10, trans->RPromptDiscountDueDate()));
  SetItemVisibility(kPromptDiscount, gross > 0);
}

// The gross passed in serves only as a test for zero; the result is summed from the lines flagged
// discountable. For a flagged line with gross 110 and tax 10, basis 1 or 2 adds 100 and any other
// basis adds 110.
double CTrnForm::GetDiscountableGross(double gross, CSubFile* lines) {
  if (gross == 0 || !lines) return 0;
  const int32_t basis = ReadTransSetting(tTransSettingId::kPromptDiscountBasis);
  const bool onNet = basis == 1 || basis == 2;
  double total = 0;
  for (int32_t n = 1; n <= lines->GetNumItems(); ++n) {
    auto* line = dynamic_cast<CDetail*>(lines->NthRecord(n));
    if (!line || !line->TestFlags(kDiscountable)) continue;
    total += onNet ? line->RGross() - line->RTax() : line->RGross();
  }
  return total;
}

// ---- prices ----

void CTrnForm::RecalcPricing(bool orderGrossOnly) {
  // With orderGrossOnly set, prices, discounts and tax stay as they are and only each line's order
  // gross is worked out again. Otherwise the shared product record is loaded for one line after
  // another, and afterwards holds the last product found.
  CTransaction* trans = Trans();
  if (!trans || !details) return;
  const tDate date = tDate(GetDate(trnitem::kDate));
  const char priceCode = trans->RPriceCode();
  bool changedAny = false;
  for (int32_t n = details->GetNumItems(); n >= 1; --n) {
    auto* line = dynamic_cast<CDetail*>(details->NthRecord(n));
    if (!line) continue;
    Str255 code;
    line->RStockCode(code);
    // A line whose product is gone keeps the prices it has.
    if (!orderGrossOnly && code[0] && productSel && product &&
        productSel->LoadRecordByCode(code, nullptr, 0, CProduct::kCode, product)) {
      // The old price and discount are taken before CalcPricing and CalcDiscount run, since the
      // test for movement below compares against them.
      const double price = line->RStockPrice(), discount = line->RDiscount();
      const double quantity = grid ? grid->TotalQtyFor(transType, line) : line->RStockQty();
      line->CalcPricing(transType, *product, priceCode, false, quantity);
      line->CalcDiscount(transType, *product, nameDiscount, priceCode);
      line->CalcExtension(transType);
      // The flag decides the direction of the tax: inclusive prices have it taken out of the
      // gross, others have it worked out from the net, with the prompt-payment percentage passed
      // along.
      if (line->TestFlags(kPriceIncludesTax))
        line->CalcTaxFromGross(transType, date);
      else
        line->CalcTaxFromNet(transType, date, trans, promptDiscountPct);
      // Only a moved price or discount counts as a change; a different tax or order gross alone
      // does not refresh the window.
      if (std::fabs(line->RStockPrice() - price) >= kMoved || std::fabs(line->RDiscount() - discount) >= kMoved)
        changedAny = true;
    }
    line->CalcOrderGross(transType, date);
  }
  if (!changedAny) return;
  if (grid) grid->Refresh();
  lastHitItem = 0;
  ValidityCheck();
  ItemHit(kMarginsItem);
}

// ---- addresses ----

void CTrnForm::LookupAddresses(bool mailing, bool delivery) {
  // For each side, 0 means the type does not belong to it, 1 a receipt or payment, and 2 an
  // invoice, order or quote. Only side 2 may take its mailing address from a head office: kSO
  // gives customerSide 2 and can be redirected, while kCR gives 1 and keeps the name's own
  // address.
  int16_t customerSide = 0, supplierSide = 0;
  switch (transType) {
    case kCR: customerSide = 1; break;
    case kDI:
    case kSO:
    case kQU: customerSide = 2; break;
    case kCP: supplierSide = 1; break;
    case kCI:
    case kPO: supplierSide = 2; break;
    default: return;
  }
  Str255 code;
  NameCodeOf(this, code, 11);
  const bool found = code[0] && nameSel && nameRecord &&
                     nameSel->LoadRecordByCode(code, nullptr, 0, CName::kCode, nameRecord);
  nameKnown = found;
  if (found) {
    orderNumberRequired = customerSide != 0 && nameRecord->TestFlags(kRequiresOrderNumber);
    if (delivery) {
      Str255 text;
      // Purchases are delivered to the company itself, so its own address is used rather than the
      // supplier's.
      if (transType == kCI || transType == kPO || transType == kCP)
        ConcatCompanyAddress(text);
      else
        nameRecord->RDeliveryString(text);
      SetTextString(kDelivery, text);
    }
    if (mailing) {
      Str255 text;
      nameRecord->RMailingString(text);
      const int16_t side = customerSide ? customerSide : supplierSide;
      Str255 office;
      // The hook receives the branch's code in this buffer and, when it returns true, the buffer
      // is read as the head office's code. Working on a copy keeps code intact for the reload
      // below.
      CopyPStringLL(code, office, sizeof office);
      if (side == 2 && gTrnEntryHooks.getHeadOffice &&
          gTrnEntryHooks.getHeadOffice(office, customerSide ? CName::kCustomerType : CName::kSupplierType)) {
        // A branch is billed at its head office, whose order-number rule holds for it too.
        auto* head = new CName;
        // The head office gets a record of its own because nameRecord must go on describing the
        // branch. If the head office cannot be loaded, text still holds the branch's address and
        // that is shown.
        head->IRecord(nameSel);
        if (nameSel->LoadRecordByCode(office, nullptr, 0, CName::kCode, head)) {
          head->RMailingString(text);
          if (customerSide && head->TestFlags(kRequiresOrderNumber)) orderNumberRequired = true;
        }
        head->Dispose();
        // The window's name stays the branch.
        nameSel->LoadRecordByCode(code, nullptr, 0, CName::kCode, nameRecord);
      }
      SetTextString(kMailing, text);
      DisableItem(kMailing);
    }
  } else {
    if (delivery) SetFieldString(kDelivery, "");
    if (mailing) {
      SetFieldString(kMailing, "");
      DisableItem(kMailing);
    }
  }
  if (delivery) DisableItem(kDelivery);
}

// ---- bank and currency ----

void CTrnForm::BankChanged() {
  // Cheque numbers run per bank, so a new bank means a new number, unless keepReference holds the
  // present one.
  if (transType != kCP || keepReference || !bankList) return;
  const int16_t item = SelectedMenuItem(kBank);
  // Without a bank account to list there is no bank to move to.
  if (item < 1 || item > bankList->Count()) return;
  Str255 bank;
  bankList->GetString(item, bank);
  // Choosing the same bank again must not use up another number.
  if (PToStd(bank) == PToStd(bankCode)) return;
  if (mode != kExistingMode) {
    Str255 shown;
    StdToP(GetFieldString(kOurRef), shown);
    // The reserved number goes back only while the field still shows exactly that number. This has
    // to happen before bankCode is overwritten, because the number belongs to the old bank.
    if (shown[0] && PToStd(shown) == PToStd(reservedRef))
      NumberService::PutBackReferenceNumberIfShared(kCP, reservedRef, bankCode);
  }
  reservedRef[0] = 0;
  CopyPStringLL(bank, bankCode, sizeof bankCode);
  Str255 next;
  next[0] = 0;
  // The next number is drawn against the new bankCode and replaces whatever the reference field
  // showed, a typed number included.
  NumberService::GetNextReferenceNumberAndIncrementIfShared(kCP, next, bankCode);
  CopyPStringLL(next, reservedRef, sizeof reservedRef);
  SetTextString(kOurRef, reservedRef);
}

void CTrnForm::DetermineCurrency() {
  CTransaction* trans = Trans();
  if (!trans) return;
  Str255 code, currency;
  currency[0] = 0;
  NameCodeOf(this, code, 31);
  bool lookedUp = false;
  auto fromName = [&] {
    // A temporary record is used, so finding the currency does not disturb the name held in
    // nameRecord.
    auto* name = new CName;
    name->IRecord(nameSel);
    if (code[0] && nameSel && nameSel->LoadRecordByCode(code, nullptr, 0, CName::kCode, name)) {
      name->RCurrency(currency);
      lookedUp = true;
    }
    name->Dispose();
  };
  switch (transType) {
    case kCI:
    case kDI:
    case kPO:
    case kQU:
    case kSO: fromName(); break;
    case kCP:
    case kCR:
      if (payingInvoices) {
        fromName();
      } else if (bankList) {
        // For a receipt or payment that pays no invoices, a name that has been entered decides,
        // and the bank counts only while the name is empty. A code that is not found does not fall
        // back to the bank.
        if (code[0]) {
          fromName();
        } else {
          const int16_t item = SelectedMenuItem(kBank);
          if (item >= 1 && item <= bankList->Count()) {
            Str255 bank;
            bankList->GetString(item, bank);
            GetCurrencyForAccount(bank, currency);
            lookedUp = true;
          }
        }
      }
      break;
    case kJN: break;
    default: QS_FAIL("bad type");
  }
  // The currency is written only when a name or bank was consulted, so an unknown code leaves the
  // transaction's currency alone. A name found with an empty currency does clear it.
  if (lookedUp) trans->WCurrency(currency);
}

void CTrnForm::ShowBaseAmount() {
  CTransaction* trans = Trans();
  Str255 currency;
  if (trans) trans->RCurrency(currency);
  // The order of these tests matters: currency is filled only when there is a transaction, so its
  // length byte may not be read before trans is checked.
  if (!trans || !MultiCurrencyEnabled() || currency[0] == 0) {
    SetFieldString(kBaseAmount, "");
    return;
  }
  // Orders take the current period. Other types take the one chosen in the period menu, whose item
  // number must be decoded by the same rule, open or unlocked periods, that the window uses.
  tPeriod period = gPeriods.CurrentPeriod();
  if (!isOrder) {
    const int16_t item = SelectedMenuItem(kPeriod);
    period = openPeriodsOnly ? OpenPerDecode(item) : UnlockedPerDecode(item);
  }
  double rate = trans->RExchangeRate();
  // The transaction's own rate wins; one under 0.00005 counts as not set and gives way to the
  // currency's rate for the period.
  if (std::fabs(rate) < 0.00005) rate = CurrencyRateOrZero(currency, period);
  // A currency without a rate for the period has no base amount to show.
  if (rate == 0) {
    SetFieldString(kBaseAmount, "");
    return;
  }
  Str255 base, amount, text;
  BaseCurrency(base);
  // Rates are foreign units per base unit, hence the division: a gross of 150 at a rate of 1.5
  // shows 100.
  NumberFormatter().FmtFtoP(3, GetFloat(kGross) / rate, amount);
  psprintf(text, "%#s %s", base, PToStd(amount).c_str());
  SetTextString(kBaseAmount, text);
}

// ---- totals ----

void CTrnForm::SumColumns() {
  // Only the first four sums are cleared for both kinds of window. Slots 4 and 5 belong to the
  // line totals and are cleared further down, so the invoice path leaves them as they were.
  for (int n = 0; n < 4; ++n) sums[n] = 0;
  const tDate date = tDate(GetDate(trnitem::kDate));
  if (payingInvoices) {
    // In this mode the slots hold the invoices' gross, outstanding, write-off and pay totals, in
    // that order. For lines they hold debit, credit, tax and gross instead, so readers of sums
    // must know which mode is on.
    invoiceTotals.Sum(invoiceList, date, sums);
    paymentTotal = sums[3];
    if (invoiceEdList && invoiceEdList->grid) {
      invoiceEdList->grid->SetFooterFloat(kGrossFooter, 1, sums[0]);
      invoiceEdList->grid->SetFooterFloat(kOutstandingFooter, 1, sums[1]);
      invoiceEdList->grid->SetFooterFloat(kPayFooter, 1, sums[3]);
      if (invoiceEdList->footer) invoiceEdList->footer->clickableFooters = kPayFooter;
    }
    // The write-off shows only on a new record and only when there is an amount to speak of.
    for (int16_t item : kWriteOffItems) SetItemVisibility(item, mode == kNewRecordMode && std::fabs(sums[2]) >= kMoved);
    SetFloat(kWriteOffItems[1], sums[2]);
    return;
  }
  orderGross = orderTax = sums[4] = sums[5] = 0;
  for (int32_t n = 1; details && n <= details->GetNumItems(); ++n) {
    auto* line = dynamic_cast<CDetail*>(details->NthRecord(n));
    if (!line) continue;
    sums[0] += line->RDebit();
    sums[1] += line->RCredit();
    sums[2] += line->RTax();
    // A journal line's gross is set from its net just before it is summed; the other way round,
    // the total would use a stale gross.
    if (transType == kJN) line->WGross(line->RNet(kJN));
    sums[3] += line->RGross();
    if (itemLayout) {
      // Slot 5 is the cost of the quantities shipped now and slot 4 the cost of the quantities
      // ordered.
      sums[5] += line->RCostPrice() * line->RStockQty();
      sums[4] += line->RCostPrice() * line->ROrderQty();
    }
    orderGross += line->ROrderGross();
    if (isOrder) orderTax += line->ROrderLineTax(transType, date);
  }
  // This keeps the gross of the lines alone, before freight and its tax are added to orderGross.
  orderLinesGross = orderGross;
  if (isOrder) {
    const double freight = GetFloat(kFreightAmount);
    Str255 freightCode;
    StdToP(GetFieldString(kFreightCode).substr(0, 31), freightCode);
    const double freightTax = GstOnFreight(transType, freightCode, freight, date, nullptr);
    (transType == kPO ? sums[0] : sums[1]) += freight;
    // Freight joins the debit side on a purchase order and the credit side on other orders. With
    // purchase lines of 100 and tax of 10, freight of 20 taxed at 2 gives a debit of 120, tax of
    // 12 and a gross of 132.
    sums[2] += freightTax;
    sums[3] = sums[2] + (transType == kPO ? sums[0] : sums[1]);
    orderGross += freight + freightTax;
  }
  SetClickableFooter();
}

void CTrnForm::SetClickableFooter() {
  if (!detailEdList || !detailEdList->footer) return;
  CEListFtr* footer = detailEdList->footer;
  // A column of -1 with mode 0 means no footer cell accepts a tax override, and that stands unless
  // the conditions below are met.
  footerTaxColumn = -1;
  footerTaxMode = 0;
  if (transType != kCI && transType != kPO && transType != kCP) {
    footer->clickableFooters = 0;
    return;
  }
  if (!grid) return;
  footer->clickableFooters = grid->FieldToColumn(itemLayout ? kDebitField : kGrossField);
  const bool overridesTax = gCountryCode == kCountryUSA || gCountryCode == kCountryCanada || gCountryCode == 17;
  if (overridesTax && !TransOption(tTransSettingId::kTaxSuppressed)) {
    // In the item layout the tax shares the debit column's cell, marked as mode 2. In the other
    // layout it has a column of its own, marked as mode 1.
    footerTaxColumn = itemLayout ? footer->clickableFooters : grid->FieldToColumn(kTaxField);
    footerTaxMode = itemLayout ? 2 : 1;
  }
}

// ---- ship quantities ----

void CTrnForm::UpdateShipQuantities(CSubFile* lines) {
  if (!lines) return;
  auto* radio = dynamic_cast<CControl*>(GetPane(kQuote));
  // The control counts only while visible, so a hidden one that is still switched on does not make
  // this a quote.
  const bool quote = radio && radio->IsVisible() && radio->GetValue() != 0;
  for (int32_t n = lines->GetNumItems(); n >= 1; --n) {
    auto* line = dynamic_cast<CDetail*>(lines->NthRecord(n));
    if (!line) continue;
    Str255 code;
    line->RStockCode(code);
    const bool known = code[0] && productSel && product &&
                       productSel->LoadRecordByCode(code, nullptr, 0, CProduct::kCode, product);
    const double ordered = line->ROrderQty();
    double ship;
    if (quote) {
      ship = ordered;
    } else {
      // What is left to ship is the order less earlier shipments. With 10 ordered, 4 shipped
      // before and 5 on hand, rest is 6, ship becomes 5 and 1 goes on back order.
      const double rest = ordered - line->RPrevShipQty();
      double q;
      if (known && product->TestFlags(kStockedProduct)) {
        const double onHand = product->RSOHCurrent();
        q = onHand > rest ? rest : onHand;
      } else {
        // Unstocked or unknown items are not limited by stock: all that is left ships, along with
        // what was received but not yet invoiced.
        q = rest + line->RReceivedAndNotInvoicedQty();
      }
      // A return ships what it takes back, negative as it is.
      ship = ordered < 0 ? q : (q > 0 ? q : 0);
    }
    line->WStockQty(ship);
    // A quote ships its full quantity and never has a back order.
    line->WBOQty(quote ? 0 : ordered - line->RPrevShipQty() - ship);
    line->CalcExtension(transType);
    if (line->TestFlags(kPriceIncludesTax))
      line->CalcTaxFromGross(transType, tDate(GetDate(trnitem::kDate)));
    else
      line->CalcTaxFromNet(transType, tDate(GetDate(trnitem::kDate)), nullptr, 0);
  }
  SumColumns();
  // The gross is rewritten only when the total really moved, and the base amount, being derived
  // from it, is renewed at the same time.
  if (std::fabs(GetFloat(kGross) - sums[3]) >= kMoved) {
    SetFloat(kGross, sums[3]);
    ShowBaseAmount();
  }
  // The title follows the total: a negative one names the type's credit form.
  SetWindowTitle();
  changed = 1;
  ValidityCheck();
}

bool CTrnForm::HaveBackorders(CSubFile* lines) {
  if (!lines) return false;
  for (int32_t n = lines->GetNumItems(); n >= 1; --n) {
    auto* line = dynamic_cast<CDetail*>(lines->NthRecord(n));
    // Back-order quantities up to 0.00005, negative ones included, count as none.
    if (!line || line->RBOQty() <= 0.00005) continue;
    Str255 code;
    line->RStockCode(code);
    // Stock must exceed what the line already ships: with 5 shipping and 3 on back order, 5 on
    // hand is not enough but 6 is. The search loads the shared product record and stops at the
    // first line that qualifies.
    if (code[0] && productSel && product && productSel->LoadRecordByCode(code, nullptr, 0, CProduct::kCode, product) &&
        product->RSOHCurrent() > line->RStockQty())
      return true;
  }
  return false;
}

// ---- freight ----

double CTrnForm::GstOnFreight(uint16_t type, ConstStringPtr freightCode, double amount, tDate date, bool* taxable) {
  // This version loads the freight product into the form's shared product record, so a caller that
  // needs another product afterwards must load it again. When it returns early, taxable is left
  // unwritten, so the caller should set it beforehand.
  if (!freightCode || freightCode[0] == 0 || !productSel || !product) return 0;
  if (!productSel->LoadRecordByCode(freightCode, nullptr, 0, CProduct::kCode, product)) return 0;
  return FreightTax(*product, type, amount, date, taxable);
}

// This version opens a selection and record of its own, so it needs no window and leaves a form's
// product record alone. With an empty freight code it returns 0 without writing taxable.
double GstOnFreight_uncached(uint16_t type, ConstStringPtr freightCode, double amount, tDate date, bool* taxable) {
  if (!freightCode || freightCode[0] == 0) return 0;
  CSelection* products = CSelection::New(kProductFile, "freight");
  auto* freight = new CProduct;
  freight->IRecord(products);
  // A missing product reads as an empty one: no account, so no tax.
  if (!products->LoadRecordByCode(freightCode, nullptr, 0, CProduct::kCode, freight)) freight->New();
  const double tax = FreightTax(*freight, type, amount, date, taxable);
  freight->Dispose();
  products->Dispose();
  return tax;
}
