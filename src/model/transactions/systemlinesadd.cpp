// Completing a transaction with its system lines, and taking them out again.
//
// The lines of a transaction are a sub-file of detail records in line order; a removed
// line is disposed of at once and the next one takes its position.
#include <cmath>

#include "foundation/core/fail.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "model/transactions/detail.h"
#include "model/business/product.h"
#include "model/business/stock.h"
#include "model/ledgers/currency.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"

namespace {

// The product flag that puts the salesperson's department on a cost-of-goods line.
constexpr int32_t kProductSalespersonDept = 0x20;

CDetail* SystemLineAt(const CSubFile& lines, int32_t index) {
  return static_cast<CDetail*>(lines.NthRecord(index));
}

void RemoveLine(CSubFile& lines, CDetail* line) {
  lines.Remove(line);
  line->Dispose();
}

CDetail* NewLine(CSubFile& lines) {
  auto* line = static_cast<CDetail*>(lines.MakeSubRecord());
  lines.Append(line);
  return line;
}

// A system line stamped with the transaction's period and type.
CDetail* NewSystemLine(CTransaction& transaction, CSubFile& lines, ConstStringPtr account, uint16_t flags) {
  CDetail* line = NewLine(lines);
  line->WAccount(account);
  line->SetFlags(0xFFFF, flags);
  line->WPeriod(transaction.RPeriod());
  line->WType(transaction.RShortType());
  return line;
}

int32_t LastStockLine(const CSubFile& lines) {
  int32_t found = 0;
  for (int32_t i = 1; i <= lines.GetNumItems(); ++i)
    if (SystemLineAt(lines, i)->TestFlags(kStockJournalLine)) found = i;
  return found;
}

// A stock journal of kind 1 costs its stock line at what the other lines give up.
void CostTheStockLine(CSubFile& lines) {
  int32_t stock = LastStockLine(lines);
  if (stock == 0) QS_FAIL("missing stock jn line");
  double credits = 0;
  for (int32_t i = 1; i <= lines.GetNumItems(); ++i) {
    CDetail* line = SystemLineAt(lines, i);
    if (!line->TestFlags(kStockJournalLine)) credits += line->RCredit();
  }
  CDetail* line = SystemLineAt(lines, stock);
  line->WDebit(credits);
  // A line without a quantity keeps its cost rather than taking an infinite one.
  if (line->RStockQty() != 0) line->WCostPrice(credits / line->RStockQty());
}

// A payment or receipt flagged "magic" takes its bank amount from the gross as it stands.
bool IsMagicCash(CTransaction& transaction) {
  Str255 flag;
  transaction.RFlag(flag);
  return MatchPCStrings(flag, "magic") == 0;
}

// The bank line of a payment or receipt takes what every other line comes to, the tax
// control lines included: the lines hold their net, so a bank line set from them alone
// would fall short of the gross by the tax.
void BalanceOnTheBankLine(CSubFile& lines, CDetail& bank, uint16_t type) {
  double others = 0;
  for (int32_t i = 1; i <= lines.GetNumItems(); ++i) {
    CDetail* line = SystemLineAt(lines, i);
    if (line != &bank) others += line->RDebit() - line->RCredit();
  }
  bank.WDebit(0);
  bank.WCredit(0);
  if (type == kCP)
    bank.WCredit(others);
  else
    bank.WDebit(-others);
}

tTaxLine TaxLineOf(const CDetail& line) {
  tTaxLine amounts;
  amounts.gross = line.RGross();
  amounts.tax = line.RTax();
  amounts.expensedTax = line.RExpensedTax();
  return amounts;
}

// A sales or purchase invoice in a foreign currency holds its lines in that currency.
// Its control line stays in it, and the control's delta ledger takes the difference to
// its value at the period's rate, the value a receipt or payment takes off it again. Every
// other line is on an account of the base currency and gets a line beside it that brings
// it to its value at the invoice's rate; what the two rates make of the gross apart is
// unrealised gain until the invoice is paid. The added lines balance to the cent.
void AddCurrencyLines(CTransaction& transaction, CSubFile& lines, CDetail& contra) {
  Str255 currency;
  transaction.RCurrency(currency);
  if (!MultiCurrencyEnabled() || !IsGoodForeignCurrency(currency)) return;
  const uint16_t type = transaction.RShortType();
  const double periodRate = GetCurrencyRateForPeriod(currency, transaction.RPeriod());
  double rate = transaction.RExchangeRate();
  if (Equal(rate, 0, 4)) rate = periodRate;
  const double toBase = 1 / rate - 1;
  contra.SetFlags(fDetail_foreign_currency, fDetail_foreign_currency);
  static const unsigned char kNoTax[] = {1, '*'};

  double balanced = 0;  // debits less credits of the lines added so far
  const int32_t count = lines.GetNumItems();
  for (int32_t i = 1; i <= count; ++i) {
    CDetail* line = SystemLineAt(lines, i);
    if (line == &contra || line->TestFlags(fDetail_foreign_currency)) continue;
    const double debit = CurrencyRound(line->RDebit() * toBase, nullptr);
    const double credit = CurrencyRound(line->RCredit() * toBase, nullptr);
    if (std::fabs(debit) < 0.005 && std::fabs(credit) < 0.005) continue;
    Str255 key, code;
    line->RConcatKey(key);
    // A tax control line's tax is reported from the lines it came from.
    const bool taxControl = line->TestFlags(kTaxControlLine);
    CDetail* added = NewSystemLine(transaction, lines, key, taxControl ? kSystemLine : kSystemLine | kSystemLineTaxCounts);
    added->WDebit(debit);
    added->WCredit(credit);
    if (taxControl) {
      added->WTaxRate(kNoTax);
      added->WGross(added->RNet(type));
    } else {
      line->RTaxRate(code);
      added->WTaxRate(code);
      added->WTax(CurrencyRound(line->RTax() * toBase, nullptr));
      added->WGross(CurrencyRound(line->RGross() * toBase, nullptr));
    }
    added->WBaseCurrencyNet(added->RNet(type));
    balanced += debit - credit;
  }

  const double gross = type == kDI ? transaction.RGross() : -transaction.RGross();
  double delta = CurrencyRound(gross / periodRate - gross, nullptr);
  double unrealised = -(balanced + delta);
  Str255 contraCode, deltaAccount, gainAccount;
  transaction.RContra(contraCode);
  GetUnrealisedAccount(currency, gainAccount);
  // Without an unrealised-gain account the control is carried at the invoice's rate.
  if (gainAccount[0] == 0) {
    delta += unrealised;
    unrealised = 0;
  }
  GetDeltaAccount(contraCode, deltaAccount);
  // Debits less credits as a line on the given side, as the cash lines write theirs.
  auto add = [&](ConstStringPtr account, double amount, bool debitSide) {
    if (std::fabs(amount) < 0.005) return;
    CDetail* line = NewSystemLine(transaction, lines, account, kSystemLine);
    const double written = debitSide ? amount : -amount;
    if (debitSide)
      line->WDebit(written);
    else
      line->WCredit(written);
    line->WTaxRate(kNoTax);
    line->WGross(written);
    line->WBaseCurrencyNet(line->RNet(type));
  };
  add(deltaAccount, delta, type == kDI);
  add(gainAccount, unrealised, type != kDI);
}

}  // namespace

// --- The empty document ---

uint16_t SystemLineQueries::AccountSystem(ConstStringPtr) {
  return 0;
}

namespace {
SystemLineQueries gNoAccounts;
SystemLineQueries* gBoundAccounts = nullptr;
}  // namespace

SystemLineQueries& SystemLineDocument() {
  return gBoundAccounts ? *gBoundAccounts : gNoAccounts;
}

void SetSystemLineQueries(SystemLineQueries* queries) {
  gBoundAccounts = queries;
}

StRunAccountSystems::StRunAccountSystems() : document(SystemLineDocument()) { SetSystemLineQueries(this); }

StRunAccountSystems::~StRunAccountSystems() { SetSystemLineQueries(&document); }

uint16_t StRunAccountSystems::AccountSystem(ConstStringPtr account) {
  auto [at, added] = known.try_emplace(PToStd(account), 0);
  if (added) at->second = document.AccountSystem(account);
  return at->second;
}

// --- Adding ---

bool PurchaseTaxCodesHeld(CTransaction& transaction, const CSubFile& lines) {
  const uint16_t type = transaction.RShortType();
  if ((type != kCI && type != kPO && type != kCP) || gTaxTab == nullptr) return true;
  for (int32_t i = 1; i <= lines.GetNumItems(); ++i) {
    CDetail* line = SystemLineAt(lines, i);
    Str255 code;
    line->RTaxRate(code);
    if (line->TestFlags(kSystemLine) || code[0] == 0) continue;
    // Exists lets every code through a table without codes; only a held one can be divided.
    if (gTaxTab->Exists(code) && gTaxTab->GetTaxRateRec(code) == nullptr) {
      TaxRateMissingAlert(code);
      return false;
    }
  }
  return true;
}

CDetail* TransAddSystemLines(CTransaction& transaction, CSubFile& lines, CStringTable*, int32_t statement,
                             bool* refused) {
  if (refused) *refused = false;
  if (!PurchaseTaxCodesHeld(transaction, lines)) {
    if (refused) *refused = true;
    return nullptr;
  }
  uint16_t type = transaction.RShortType();
  if (type == kJN) {
    tJnType kind = transaction.RJournalType();
    if (kind == 1) CostTheStockLine(lines);
    if (kind != 4 && kind != 5 && kind != 6) {
      static const unsigned char kEmpty[] = {0};
      for (int32_t i = 1; i <= lines.GetNumItems(); ++i) {
        SystemLineAt(lines, i)->WLocation(kEmpty);
        SystemLineAt(lines, i)->WSerial(kEmpty);
      }
    }
  }
  double total = CleanTransAndGetTotal(transaction, lines);
  int32_t stockLine = type == kJN ? LastStockLine(lines) : 0;
  CDetail* contra = AddContraAccount(transaction, lines, total, statement, stockLine);
  ExpenseSalesTaxes(transaction, lines, true);
  AccumulateGST(transaction, lines);
  AddGSTControlLines(transaction, lines);
  if (contra && (type == kCP || type == kCR) && !IsMagicCash(transaction)) BalanceOnTheBankLine(lines, *contra, type);
  if (contra && (type == kCI || type == kDI)) AddCurrencyLines(transaction, lines, *contra);
  return contra;
}

double CleanTransAndGetTotal(CTransaction& transaction, CSubFile& lines) {
  uint16_t type = transaction.RShortType();
  int16_t period = transaction.RPeriod();
  double total = 0;
  for (int32_t i = 1; i <= lines.GetNumItems();) {
    CDetail* line = SystemLineAt(lines, i);
    Str255 account;
    line->RAccount(account);
    if (account[0] == 0) {
      RemoveLine(lines, line);
      continue;
    }
    total += line->RDebit() - line->RCredit();
    line->WPeriod(period);
    line->WType(type);
    line->WBaseCurrencyNet(line->RNet(type));
    ++i;
  }
  return total;
}

CDetail* AddContraAccount(CTransaction& transaction, CSubFile& lines, double total, int32_t statement,
                          int32_t stockLine) {
  uint16_t type = transaction.RShortType();
  Str255 contraAccount;
  transaction.RContra(contraAccount);
  if (type == kCI || type == kDI) {
    CDetail* line = NewSystemLine(transaction, lines, contraAccount, kSystemLine);
    if (type == kCI)
      line->WCredit(transaction.RGross());
    else
      line->WDebit(transaction.RGross());
    return line;
  }
  if (type == kCP || type == kCR) {
    CDetail* line = NewSystemLine(transaction, lines, contraAccount, kSystemLine);
    if (IsMagicCash(transaction)) {
      if (type == kCP)
        line->WCredit(transaction.RGross());
      else
        line->WDebit(transaction.RGross());
    } else if (type == kCP) {
      line->WCredit(total);
    } else {
      line->WDebit(-total);
    }
    line->WReconSeq(statement);
    return line;
  }
  if (type == kJN) {
    tJnType kind = transaction.RJournalType();
    if (kind == 7) {
      if (stockLine == 0) QS_FAIL("No journal line");
      CDetail* line = SystemLineAt(lines, stockLine);
      double x = total - (line->RDebit() - line->RCredit());
      if (x > 0.005) {
        line->WCredit(x);
        line->WDebit(0);
      } else {
        line->WDebit(std::fabs(x));
        line->WCredit(0);
      }
      transaction.WGross(std::fabs(x));
    } else if (kind == 2 && std::fabs(total) > 0.005) {
      if (stockLine == 0) QS_FAIL("No journal line");
      Str255 code;
      SystemLineAt(lines, stockLine)->RStockCode(code);
      if (code[0] == 0) return nullptr;
      auto* product = new CProduct;
      AutoDispose ending(&product);
      product->IRecord(nullptr);
      if (!ProductDocument().FindProduct(code, *product)) return nullptr;
      Str255 account;
      product->RCOGSAcct(account);
      if (account[0] == 0) return nullptr;
      if (product->TestFlags(kProductSalespersonDept)) {
        Str255 salesperson;
        transaction.RSalesPerson(salesperson);
        ConcatCtoPString(account, "-");
        ConcatPStrings(account, salesperson);
      }
      CDetail* line = NewSystemLine(transaction, lines, account, kSystemLine);
      if (total > 0.005)
        line->WCredit(total);
      else
        line->WDebit(std::fabs(total));
      transaction.WGross(total);
    }
    return nullptr;
  }
  if (type == kPO || type == kQU || type == kSO) {
    static const unsigned char kEmpty[] = {0};
    transaction.WContra(kEmpty);
    return nullptr;
  }
  QS_FAIL("");
}

void ExpenseSalesTaxes(CTransaction& transaction, CSubFile& lines, bool expense) {
  transaction.WFlags(transaction.RFlags() | kTransTaxesExpensed);
  uint16_t type = transaction.RShortType();
  if ((type != kCI && type != kPO && type != kCP) || lines.GetNumItems() == 0) return;
  tDate date = transaction.RTransDate();
  for (int32_t i = 1; i <= lines.GetNumItems(); ++i) {
    CDetail* line = SystemLineAt(lines, i);
    Str255 code;
    line->RTaxRate(code);
    if (line->TestFlags(kSystemLine) || code[0] == 0) continue;
    if (expense) {
      // A code the table does not hold has nothing that could be expensed.
      if (gTaxTab == nullptr || !gTaxTab->Exists(code)) continue;
      double claimable = 0, salesTax = 0;
      if (!gTaxTab->CalculateByType(code, TaxLineOf(*line), date, claimable, salesTax)) continue;
      double tax = line->RTax();
      double expensed = tax - claimable;
      if ((tax > 0 && expensed < 0) || (tax <= 0 && expensed > 0)) expensed = 0;
      line->WNet(line->RNet(type) + expensed, type);
      line->WTax(tax - expensed);
      line->WExpensedTax(expensed);
      transaction.WGSTAmount(transaction.RGSTAmount() - expensed);
    } else {
      double expensed = line->RExpensedTax();
      line->WNet(line->RNet(type) - expensed, type);
      line->WTax(line->RTax() + expensed);
      line->WExpensedTax(0);
      transaction.WGSTAmount(transaction.RGSTAmount() + expensed);
    }
  }
}

void AccumulateGST(CTransaction& transaction, CSubFile& lines) {
  if (gTaxTab == nullptr) return;
  gTaxTab->ClearScratchpad();
  if (transaction.RShortType() == kJN) return;
  tDate date = transaction.RTransDate();
  for (int32_t i = 1; i <= lines.GetNumItems(); ++i) {
    CDetail* line = SystemLineAt(lines, i);
    if (line->TestFlags(kSystemLine) && !line->TestFlags(kSystemLineTaxCounts)) continue;
    Str255 code;
    line->RTaxRate(code);
    gTaxTab->AccumulateBaseTaxes(code, TaxLineOf(*line), date);
  }
}

void AddGSTControlLines(CTransaction& transaction, CSubFile& lines) {
  if (gTaxTab == nullptr) return;
  uint16_t type = transaction.RShortType();
  tDate date = transaction.RTransDate();
  for (int32_t i = gTaxTab->GetNumItems(); i >= 1; --i) {
    CTaxRate* rate = gTaxTab->NthRate(i);
    double amount = rate->scratchpad;
    if (amount > -0.0001 && amount < 0.0001) continue;
    Str255 account = {0};
    if (type == kCI || type == kCP)
      rate->RAccountEx(account);
    else if (type == kCR || type == kDI)
      rate->RAccountIn(account);
    else if (type == kJN)
      QS_FAIL("bad jn");
    CDetail* line = NewSystemLine(transaction, lines, account, kSystemLine | kTaxControlLine);
    if (type == kCI || type == kCP)
      line->WDebit(amount);
    else if (type == kCR || type == kDI)
      line->WCredit(amount);
    if (rate->RType() == kTaxCombined) QS_FAIL("AddGSTControlLines");
    Str255 code, description;
    rate->RCode(code);
    double primary = rate->EffectiveTaxPrimaryRate(date, *gTaxTab);
    psprintf(description, "%#s @ %1.4f%%", code, primary * 100);
    line->WDescription(description);
    line->WDiscount(primary);
    line->WTaxRate(code);
  }
}

// --- Removing ---

int32_t RemoveSystemDetailLines(CTransaction& transaction, CSubFile& lines) {
  int32_t statement = 0;
  for (int32_t i = 1; i <= lines.GetNumItems();) {
    CDetail* line = SystemLineAt(lines, i);
    if (!line->TestFlags(kSystemLine)) {
      ++i;
      continue;
    }
    Str255 code, account;
    line->RConcatKey(code);
    line->RAccount(account);
    int16_t dash = Position(code, '-', 1);
    bool noDept = dash == 0 || dash == code[0];
    if (noDept && SystemLineDocument().AccountSystem(account) == kBK) statement = line->RReconSeq();
    RemoveLine(lines, line);
  }
  ExpenseSalesTaxes(transaction, lines, false);
  return statement;
}

void RemoveTaxOverrideLines(CSubFile& lines) {
  for (int32_t i = 1; i <= lines.GetNumItems();) {
    CDetail* line = SystemLineAt(lines, i);
    if (line->TestFlags(kTaxOverrideLine))
      RemoveLine(lines, line);
    else
      ++i;
  }
}

void ClearReconciliationFlags(CSubFile& lines) {
  for (int32_t i = 1; i <= lines.GetNumItems(); ++i) {
    CDetail* line = SystemLineAt(lines, i);
    line->WReconSeq(0);
    line->WPrevShipQty(0);
    line->SetDouble(CDetail::kNonInvRcvdNotInvoicedQty, 0);
    uint16_t type = line->RType();
    if (type == kSO || type == kPO) {
      line->SetBool(CDetail::kOrderStatus, false);
      line->WStockQty(0);
      line->WBOQty(line->ROrderQty() - line->RPrevShipQty());
    } else {
      line->WBOQty(0);
    }
  }
}

CDetail* AddSimpleLine(CSubFile& lines, ConstStringPtr account, double debit, double credit, double tax,
                       double gross, ConstStringPtr taxCode, uint16_t shortType, int16_t period) {
  CDetail* line = NewLine(lines);
  line->WAccount(account);
  line->WPeriod(period);
  line->WType(shortType);
  line->WDebit(debit);
  line->WCredit(credit);
  line->WTax(tax);
  line->WGross(gross);
  line->WTaxRate(taxCode);
  return line;
}
