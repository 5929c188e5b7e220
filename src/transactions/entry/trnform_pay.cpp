// Receipts and payments that pay invoices, saved from the entry window. Before anything is
// written: the amounts against the invoices, an overpayment, the accounts that take
// write-offs and discounts, and the bank a payment between currencies clears through. Inside
// the save's database transaction: a supplier's overpayment pair, the payment's allocations,
// lines and posting by the posting routine of its currency, then the transfer that clears
// the money into the real bank. Every refusal is told once; the save takes back whatever
// was written and the window keeps what the user typed.
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/fail.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "lists/stringlist.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/ledgers/periodmenus.h"
#include "model/document/documentqueries.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "posting/engine/fundstransfer.h"
#include "posting/engine/posting.h"
#include "posting/engine/receiptcreation.h"
#include "posting/engine/tempchqinfo.h"
#include "schema/schema.h"
#include "transactions/entry/invoicerows.h"
#include "transactions/entry/paymentorder.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transsettings.h"

using namespace trnitem;

namespace {

constexpr int16_t kPayOverAllocatedAlert = 51;
// Amounts within these of zero count as zero: allocations, and what is left over.
constexpr double kPayNegligible = 0.0001, kPayTolerance = 0.001;
// Less than this cannot be transferred.
constexpr double kPaySmallestTransfer = 0.01;
// These bits are added together into the modes of the confirmation. A receipt with write-offs that
// clears through another bank gives 1 + 8 = 9, and a payment with discounts gives 2 + 4 = 6.
constexpr int16_t kPayModeWriteOffs = 1, kPayModeDiscounts = 2, kPayModePayment = 4, kPayModeClearing = 8;
// An account must carry this system code to count as a bank, both when a clearing bank is proposed
// and when the chosen one is checked before saving.
constexpr uint16_t kPayBankSystem = TwoLetterCode("BK");

std::string PayBase() {
  Str255 base;
  BaseCurrency(base);
  return PToStd(base);
}

// The currency a code stands for: an empty one is the base.
std::string PayCurrency(const std::string& code) { return code.empty() ? PayBase() : code; }

// Both sides go through PayCurrency first, so an empty code and the base currency's own code count
// as the same. MatchPStrings returns 0 for a match.
bool PaySameCurrency(const std::string& a, const std::string& b) {
  Str255 one, other;
  StdToP(PayCurrency(a), one);
  StdToP(PayCurrency(b), other);
  return MatchPStrings(one, other) == 0;
}

// Compared as the posting routines compare currencies, which choose between themselves by it.
bool PayIsForeign(const std::string& code) {
  // An empty code stands for the base currency, so it is settled here without a comparison.
  if (code.empty()) return false;
  Str255 text, base;
  StdToP(code, text);
  BaseCurrency(base);
  return MatchPStrings(text, base) != 0;
}

std::string PayAccountCurrency(const std::string& account) {
  Str255 code, currency;
  StdToP(account, code);
  GetCurrencyForAccount(code, currency);
  return PToStd(currency);
}

std::string PayFormatted(double amount) {
  Str255 text;
  NumberFormatter().FmtFtoP(1, amount, text);
  return PToStd(text);
}

// An account that can take write-offs or discounts: its ledger (the code with "-" when it
// names no department) exists once and is no system account.
bool PayAccountUsable(const std::string& code) {
  // Without this an empty code would become "-" below and be searched for as if it were an
  // account.
  if (code.empty()) return false;
  std::string key = code;
  // The search is on the joined ledger key, so a code without a department needs its dash: "4000"
  // is looked up as "4000-", while "4000-10" stays as it is.
  if (key.find('-') == std::string::npos || key.back() == '-') key += '-';
  Str255 text;
  StdToP(key, text);
  CSelection* found = CSelection::New(kLedgerFile, "payaccount");
  found->Search(kSearchNew, CLedger::kConcat, kRelEqual, text);
  // No match means the account is missing and several mean the code is ambiguous; both leave it
  // unusable.
  bool usable = found->RecordsInSelection() == 1;
  if (usable) {
    // The ledger reads through the selection, so it is disposed of before the selection is.
    // ReadError is looked at only after Read, and a record that could not be read makes the
    // account unusable.
    auto* ledger = new CLedger;
    ledger->IRecord(found);
    found->FirstRecord();
    ledger->Read();
    usable = ledger->ReadError() == 0 && SystemAccountType(ledger->RSystem()) == 0;
    ledger->Dispose();
  }
  found->Dispose();
  return usable;
}

// The bank the confirmation proposes for clearing: the preferred bank of the currency for
// receipts or payments, else its first bank account.
std::string PayProposedClearingBank(const std::string& currency, uint16_t type) {
  Str255 code, bank;
  if (PayIsForeign(currency)) {
    StdToP(currency, code);
    GetPreferredBankForCurrency(code, type, bank);
    return PToStd(bank);
  }
  ReadTransText(type == kCP ? tTransSettingId::kPreferredBank : tTransSettingId::kBankForReceipts, bank);
  // The remembered bank is only a suggestion. It is kept if it can be read, is a bank and is held
  // in the base currency; otherwise fits stays false and the first bank account is used.
  bool fits = false;
  if (bank[0])
    Records().ReadAccount(bank, [&](CAccount& account) {
      Str255 own;
      account.RCurrency(own);
      fits = account.RSystem() == kPayBankSystem && !PayIsForeign(PToStd(own));
    });
  if (fits) return PToStd(bank);
  // The empty code asks for a bank in the base currency, the only case that reaches this line.
  code[0] = 0;
  Queries().FirstBankAccountIn(code, bank);
  return PToStd(bank);
}

}  // namespace

// Checks the payment and fills paymentPlan, which PayInvoices later carries out, so this must have
// returned true first. The plan is cleared at the start so that a refused attempt leaves no
// overpayment or clearing behind for the next one. On the way it also brings the invoice rows and
// the bank code up to date and may fill in the description.
bool CTrnForm::PrepareInvoicePayment() {
  paymentPlan = {};
  CTransaction* trans = Trans();
  const bool receipt = transType == kCR;
  const double total = GetFloat(kGross);
  // The listed copies and the rows are walked side by side, so the shorter of the two sets the
  // limit, and a window without a list has none. Rows count from 0 and list items from 1, hence
  // the n + 1 in copy.
  const int32_t count = std::min(invoiceList ? invoiceList->GetNumItems() : 0, InvoiceRowCount(invoiceInfo));
  auto copy = [&](int32_t n) { return static_cast<CTransaction*>(invoiceList->NthItem(n + 1)); };
  // Puts the cursor where the user should correct something, with 0 for the first field, and
  // returns false so that a refusal can be a single return statement.
  auto back = [&](int16_t focus) {
    if (focus)
      GoToField(focus);
    else
      GoToFirstField();
    return false;
  };

  // Money paid out cannot pay invoices; a negative receipt may only take credit notes.
  if (total <= -kPayTolerance) {
    // A tip that stays null means the negative amount is acceptable. A payment is refused at once;
    // a receipt of -50 passes if its allocations are all zero or negative, and the first positive
    // one stops the loop.
    const char* tip = nullptr;
    if (transType == kCP) tip = "Cannot make negative payments on invoices";
    for (int32_t n = 0; !tip && n < count; ++n)
      if (copy(n)->RPayAmount() > 0)
        tip = receipt ? "Cannot use a negative receipt to make positive payments on invoices"
                      : "Cannot make negative payments on invoices";
    if (tip) {
      if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync(tip, 0);
      platform::Beep();
      return back(0);
    }
  }

  // The rows go with the invoices listed: what each is paid now and how its rest goes.
  double allocated = 0, magnitude = 0;
  // Copies the user's choices from the listed invoices into the rows. PayInvoices reads only the
  // rows, so an amount or flag not carried over here would not be posted.
  for (int32_t n = 0; n < count; ++n) {
    CTransaction* invoice = copy(n);
    tInvoiceRow* row = InvoiceRowAt(invoiceInfo, n);
    const double amount = invoice->RPayAmount();
    SetInvoiceRowAmount(*row, amount);
    row->writtenOff = (invoice->RFlags() & fTrans_WrittenOff) != 0;
    row->discountTaken = (invoice->RFlags() & fTrans_PromptDiscountTaken) != 0;
    // Two sums are needed because credits cancel invoices: 100 on an invoice and -100 on a credit
    // note give 0 allocated but a magnitude of 200, which is still something to record.
    allocated += amount;
    magnitude += std::fabs(amount);
  }
  // Rows beyond the listed invoices are dropped here, so that they do not turn into allocations
  // later.
  SetInvoiceRowCount(invoiceInfo, count);
  invoiceCount = int16_t(std::min<int32_t>(count, INT16_MAX));
  // Nothing allocated and no money means there is nothing to save. A positive total without
  // allocations goes on and is treated below as an overpayment.
  if (magnitude < kPayNegligible && total <= 0) {
    platform::Beep();
    return back(0);
  }

  // With a total of 100 and 120 allocated the difference is -20 and the save is refused; with 150
  // and 120 it is 30 and counts as an overpayment. Differences within the tolerance pass as exact.
  const double difference = total - allocated;
  if (difference < -kPayTolerance) {
    StdAlert(2, kPayOverAllocatedAlert);
    return back(kGross);
  }
  if (difference > kPayTolerance) {
    const std::string excess = PayFormatted(difference);
    SetAlertParams(excess);
    Str255 currency;
    trans->RCurrency(currency);
    if (transType == kCP) {
      std::string account;
      // The suspense account can come only from this hook, so without it a supplier's overpayment
      // has nowhere to go and is refused.
      if (!gTrnEntryHooks.confirmCreditorOverpayment) {
        SimpleAlert("Payment amount exceeds amounts allocated to invoices",
                    "The ^0 over the invoices would go to the creditor overpayment suspense account, which cannot be "
                    "confirmed in this version. Allocate the whole payment to invoices.",
                    2);
        return back(kGross);
      }
      if (!gTrnEntryHooks.confirmCreditorOverpayment(this, account) || account.empty()) return back(kGross);
      // Only a payment sets these. PayInvoices uses them to create the debit note that takes up
      // the excess.
      paymentPlan.overpayment = difference;
      paymentPlan.suspenseAccount = account;
    } else if (PayIsForeign(PToStd(currency))) {
      SimpleAlert("Receipt amount exceeds amounts allocated to invoices",
                  "Overpayments in foreign currencies are not allowed. You must issue a debit note (and a credit "
                  "note if desired) for this customer",
                  2);
      return false;
    } else {
      const std::string question = "Record " + excess + " unallocated from this receipt as an overpayment?";
      // Only the first button, which returns 1, goes on. No overpayment is noted in the plan here:
      // the receipt is posted with a gross larger than the sum of its allocations.
      if (SimpleAlert("Receipt amount exceeds amounts allocated to invoices", question.c_str(), 3, nullptr, "Overpay",
                      "Go back") != 1)
        return back(kGross);
    }
  }

  // Write-offs, discounts and a bank in another currency than the name's account.
  for (int32_t n = 0; n < count; ++n) {
    // One marked row is enough to need the account for the whole payment.
    const tInvoiceRow* row = InvoiceRowAt(invoiceInfo, n);
    paymentPlan.writeOffs = paymentPlan.writeOffs || row->writtenOff;
    paymentPlan.discounts = paymentPlan.discounts || row->discountTaken;
  }
  std::string bankCurrency, nameCurrency;
  // With multi-currency off both currencies stay empty, so they compare as the base currency and
  // no clearing is planned.
  if (MultiCurrencyEnabled()) {
    const int16_t chosen = SelectedMenuItem(kBank);
    // Menu items count from 1. The chosen bank is stored in bankCode because PayInvoices uses it
    // as the real bank of the transfer; without a valid choice the earlier code stays.
    if (bankList && chosen >= 1 && chosen <= bankList->Count()) {
      Str255 bank;
      bankList->GetString(chosen, bank);
      CopyPStringLL(bank, bankCode, sizeof bankCode);
    }
    bankCurrency = PayAccountCurrency(PToStd(bankCode));
    Str255 code;
    StdToP(GetFieldString(kName).substr(0, 31), code);
    // The currency comes from the name's receivable or payable control account, not from the
    // name's own currency field. If the name cannot be read it stays empty and counts as the base.
    Records().ReadName(code, [&](CName& name) {
      Str255 control;
      if (receipt)
        name.RAccRec(control);
      else
        name.RAccPay(control);
      nameCurrency = PayAccountCurrency(PToStd(control));
    });
  }
  paymentPlan.clearing = !PaySameCurrency(bankCurrency, nameCurrency);
  if (paymentPlan.writeOffs || paymentPlan.discounts || paymentPlan.clearing) {
    TrnReceiptConfirmation confirmation;
    confirmation.modes = int16_t((paymentPlan.writeOffs ? kPayModeWriteOffs : 0) |
                                 (paymentPlan.discounts ? kPayModeDiscounts : 0) |
                                 (receipt ? 0 : kPayModePayment) | (paymentPlan.clearing ? kPayModeClearing : 0));
    if (paymentPlan.clearing) {
      confirmation.clearingCurrency = nameCurrency;
      confirmation.destinationCurrency = bankCurrency;
      const int16_t item = SelectedMenuItem(kPeriod);
      // The menu item must be decoded by the rule that matches openPeriodsOnly, or the same item
      // number could give another period and so other rates.
      const tPeriod period = openPeriodsOnly ? OpenPerDecode(item) : UnlockedPerDecode(item);
      Str255 bankCode3, nameCode3;
      StdToP(bankCurrency, bankCode3);
      StdToP(nameCurrency, nameCode3);
      try {
        // The total is in the name's currency: dividing by its rate gives base money, and
        // multiplying by the bank's rate gives the bank's currency. A total of 100 with a name
        // rate of 2 and a bank rate of 1.5 clears as 75.
        confirmation.clearedAmount =
            total * GetCurrencyRateForPeriod(bankCode3, period) / GetCurrencyRateForPeriod(nameCode3, period);
      } catch (const Exception&) {
        return false;  // the missing rate was shown
      }
      confirmation.clearingBank = PayProposedClearingBank(nameCurrency, transType);
    }
    // Without the hook nothing is asked and the proposed bank and amount stand. The accounts must
    // be read after this call, not before it.
    if (gTrnEntryHooks.confirmReceipt && !gTrnEntryHooks.confirmReceipt(this, confirmation)) return false;
    // The accounts are the remembered ones, which the confirmation window updates.
    Str255 text;
    ReadTransText(receipt ? tTransSettingId::kDIWriteOff : tTransSettingId::kCIWriteOff, text);
    paymentPlan.writeOffAccount = PToStd(text);
    ReadTransText(receipt ? tTransSettingId::kDIDiscountWriteOff : tTransSettingId::kCIDiscountWriteOff, text);
    paymentPlan.discountAccount = PToStd(text);
    auto unusable = [](const char* what, const std::string& code) {
      SetAlertParams(what, code);
      SimpleAlert("The ^0 account cannot be used",
                  "Amounts taken as ^0 go to the account \u201c^1\u201d, which is missing or a system account. "
                  "Nothing was saved.",
                  2);
      return false;
    };
    // Both accounts were copied into the plan, but each is checked only if a row uses it, so an
    // unused setting cannot block the save.
    if (paymentPlan.writeOffs && !PayAccountUsable(paymentPlan.writeOffAccount))
      return unusable("write-off", paymentPlan.writeOffAccount);
    if (paymentPlan.discounts && !PayAccountUsable(paymentPlan.discountAccount))
      return unusable("discount", paymentPlan.discountAccount);
    if (paymentPlan.clearing) {
      // The clearing bank is checked here even if it was only proposed, since a proposal may be
      // empty or unsuitable. An account that cannot be read leaves isBank false and is refused
      // like one of the wrong kind.
      Str255 bank;
      StdToP(confirmation.clearingBank, bank);
      std::string currency;
      bool isBank = false;
      Records().ReadAccount(bank, [&](CAccount& account) {
        Str255 own;
        account.RCurrency(own);
        currency = PToStd(own);
        isBank = account.RSystem() == kPayBankSystem;
      });
      if (!isBank || !PaySameCurrency(currency, nameCurrency)) {
        SetAlertParams(PayCurrency(nameCurrency));
        SimpleAlert("There is no bank account to clear this payment through",
                    "The name's account is in ^0 but the bank is not. A bank account in ^0 is needed to receive or "
                    "pay the money before it is transferred. Nothing was saved.",
                    2);
        return false;
      }
      paymentPlan.clearingBank = confirmation.clearingBank;
      paymentPlan.clearedAmount = confirmation.clearedAmount;
    }
  }

  // Without a description the payment is described by the references it pays.
  std::string joined;
  // Allocations too small to count are left out, so the text names only what is paid, such as "A1,
  // A2". Receipts list our reference and payments list the supplier's.
  for (int32_t n = 0; n < count; ++n) {
    CTransaction* invoice = copy(n);
    if (std::fabs(invoice->RPayAmount()) < kPayNegligible) continue;
    Str255 reference;
    if (receipt)
      invoice->ROurRef(reference);
    else
      invoice->RTheirRef(reference);
    joined += (joined.empty() ? "" : ", ") + PToStd(reference);
  }
  // A description the user typed is kept.
  if (GetFieldString(kDescription).empty()) SetFieldString(kDescription, joined);
  return true;
}

// Carries out the plan made by PrepareInvoicePayment for the saved transaction with this sequence:
// any supplier overpayment first, then the allocations and posting, then the clearing transfer.
// False means that a step refused, and earlier steps may already have written, so the caller must
// not keep the result.
bool CTrnForm::PayInvoices(uint32_t sequence) {
  CTransaction* trans = Trans();
  const bool receipt = transType == kCR;
  // The shown flag says that the refusing routine has already told the user, which prevents a
  // second alert. An empty reason gets a general sentence instead.
  auto refused = [&](const std::string& why, bool shown) {
    if (!shown)
      SimpleAlert(receipt ? "The receipt was not saved." : "The payment was not saved.",
                  why.empty() ? "The document refused it. Nothing was written." : why.c_str(), 2);
    return false;
  };
  Str255 nameCode, currency, ourRef, analysis, contra;
  trans->RDebtorCreditor(nameCode);
  trans->RCurrency(currency);
  trans->ROurRef(ourRef);
  trans->RAnalysis(analysis);
  trans->RContra(contra);
  const tPeriod period = trans->RPeriod();
  const tDate date = trans->RTransDate();
  const double gross = trans->RGross();

  if (paymentPlan.clearing) {
    std::string nameCurrency;
    Records().ReadName(nameCode, [&](CName& name) {
      Str255 own;
      name.RCurrency(own);
      nameCurrency = PToStd(own);
    });
    // The transfer below treats gross as an amount in the clearing bank's currency, which is the
    // name's. A transaction in another currency would move the wrong amount.
    if (!PaySameCurrency(nameCurrency, PToStd(currency))) QS_FAIL("wrong currency");
  }

  // A supplier paid more than the invoices: the rest pays the pair's debit note.
  if (paymentPlan.overpayment > 0) {
    Str255 description, suspense;
    StdToP("Overpayment ref " + PToStd(ourRef), description);
    StdToP(paymentPlan.suspenseAccount, suspense);
    int32_t first = 0;
    std::string why;
    if (!CreateDebitCreditPair(kCI, nameCode, paymentPlan.overpayment, description, period, date, &first, nullptr,
                               currency, suspense, &why))
      return refused(why, false);
    // The excess becomes one more row after the invoices, so that the allocations add up to the
    // gross: 150 paid against 120 of invoices gets a row of 30. The count is raised before the row
    // is fetched, since the row does not exist until then.
    const int32_t at = InvoiceRowCount(invoiceInfo);
    SetInvoiceRowCount(invoiceInfo, at + 1);
    tInvoiceRow* row = InvoiceRowAt(invoiceInfo, at);
    *row = tInvoiceRow{};
    row->sequence = uint32_t(first);
    SetInvoiceRowAmount(*row, paymentPlan.overpayment);
    invoiceCount = int16_t(std::min<int32_t>(at + 1, INT16_MAX));
  }

  TrnPaymentOrder order;
  order.reference = PToStd(ourRef);
  order.nameCode = PToStd(nameCode);
  order.currency = PToStd(currency);
  order.bank = PToStd(contra);
  order.analysis = PToStd(analysis);
  order.gross = gross;
  order.exchangeRate = trans->RExchangeRate();
  order.date = date;
  order.period = period;
  order.writeOffs = paymentPlan.writeOffs;
  order.discounts = paymentPlan.discounts;
  order.writeOffAccount = paymentPlan.writeOffAccount;
  order.discountAccount = paymentPlan.discountAccount;
  // The count is read again here, so the row added for an overpayment is included.
  for (int32_t n = 0; n < InvoiceRowCount(invoiceInfo); ++n) {
    const tInvoiceRow* row = InvoiceRowAt(invoiceInfo, n);
    order.allocations.push_back(
        {int32_t(row->sequence), InvoiceRowAmount(*row), row->writtenOff != 0, row->discountTaken != 0});
  }
  // The new transaction must be locked before the posting routine works on it; failing that, the
  // save is refused.
  if (!trans->TryReadWithLock()) return refused("failed to get lock on new transaction", false);
  std::string why;
  const bool made = PayInvoicesByCurrency(int32_t(sequence), order, receipt, &why);
  if (!made) return refused(why, false);

  // The money arrived in the clearing bank: it moves on into the real one. Nothing moves
  // for a receipt of nothing; a negative one moves back.
  if (paymentPlan.clearing && std::fabs(gross) >= kPaySmallestTransfer) {
    Str255 clearing, real, description;
    StdToP(paymentPlan.clearingBank, clearing);
    CopyPString(bankCode, real);
    StdToP("Cleared invoice payment", description);
    // A receipt moves from the clearing bank to the real one and a payment is funded the other
    // way. Each amount is in the currency of its own bank: for a gross of 100 cleared as 75, a
    // receipt takes out 100 and brings in 75, and a payment takes out 75 and brings in 100.
    ConstStringPtr from = receipt ? clearing : real;
    ConstStringPtr to = receipt ? real : clearing;
    double out = receipt ? gross : paymentPlan.clearedAmount;
    double in = receipt ? paymentPlan.clearedAmount : gross;
    // A negative receipt runs backwards with positive amounts. A gross of -100 cleared as -75
    // becomes 75 out of the real bank and 100 into the clearing bank. The pair holds copies, so
    // neither value is overwritten before it is used.
    if (gross < 0) {
      std::swap(from, to);
      std::tie(out, in) = std::make_pair(-in, -out);
    }
    FundsTransferRefusal refusal;
    const int32_t transfer =
        FundsTransferPayment(from, to, date, period, ourRef, analysis, description, out, in, 0, &refusal);
    if (transfer == 0) return refused(refusal.text, refusal.shown);
    // The record is locked and read again after posting, so that the write adds the transfer's
    // sequence to its current contents.
    if (!trans->TryReadWithLock()) return refused("failed to get lock on new transaction", false);
    trans->SetLong(kTransCurrencyTransferSeq, transfer);
    trans->Write();
  }
  trans->Read();  // posted now
  return true;
}

// Turns the order into the two structures the posting routines take, the entry with its
// allocations and the confirmation settings, and calls the routine for the order's currency. It
// uses nothing of the window, so any caller that can fill an order can use it.
bool PayInvoicesByCurrency(int32_t cashSeq, const TrnPaymentOrder& order, bool receipt, std::string* why) {
  auto* entry = new CTempChqInfo;
  entry->ITempChqInfo();
  Str255 text;
  StdToP(order.reference, text);
  CopyPStringLL(text, entry->reference, sizeof entry->reference);
  entry->WGross(order.gross);
  StdToP(order.nameCode, text);
  CopyPStringLL(text, entry->nameCode, sizeof entry->nameCode);
  entry->date = order.date;
  entry->exchangeRate = order.exchangeRate;
  StdToP(order.currency, text);
  CopyPStringLL(text, entry->currency, sizeof entry->currency);
  for (const TrnPaymentOrder::Allocation& allocation : order.allocations)
    entry->AddAllocation(allocation.invoice, allocation.amount, allocation.writeOff, allocation.discount);
  tRecConfPB conf;
  // Shares the text buffer with the lines above, so each value must be copied to its field before
  // the next conversion. The size passed is that of the destination field.
  auto put = [&](const std::string& from, unsigned char* to, size_t size) {
    StdToP(from, text);
    CopyPStringLL(text, to, int16_t(size));
  };
  put(order.bank, conf.bankAccount, sizeof conf.bankAccount);
  conf.period = order.period;
  conf.date = order.date;
  put(order.analysis, conf.analysis, sizeof conf.analysis);
  conf.hasWriteOffs = order.writeOffs;
  conf.hasDiscounts = order.discounts;
  put(order.writeOffAccount, conf.writeOffAccount, sizeof conf.writeOffAccount);
  put(order.discountAccount, conf.discountAccount, sizeof conf.discountAccount);
  conf.receiptCount = 1;
  put(order.currency, conf.currency, sizeof conf.currency);
  conf.exchangeRate = order.exchangeRate;
  bool made = false;
  try {
    // An empty currency or the base currency's own code takes the plain routine; any other code
    // takes the multi-currency one.
    made = PayIsForeign(order.currency) ? CreateInvoicePaymentDetailsMultiCurrency(cashSeq, *entry, conf, receipt, why)
                                        : CreateInvoicePaymentDetails(cashSeq, *entry, conf, receipt, why);
  } catch (...) {
    // The entry must be disposed of by hand, so an exception is caught only for that and then
    // passed on to the caller.
    entry->Dispose();
    throw;
  }
  entry->Dispose();
  return made;
}
