// The currency delta check: for every foreign-currency account and every open period, the
// main balance plus its delta must agree with the main balance at the period's rate.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/offledger.h"
#include "model/ledgers/periods.h"
#include "posting/checks/diagnosticfeedback.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

// Loads the currencies' rates and the accounts that have a currency into memory, then compares the
// main and delta ledgers of those accounts period by period. Rates and both balances come from the
// same walk from..current, so one index i means one period in all three lists. A large difference
// is reported and counted; a smaller one brings a warning, once per currency in a run, and sets a
// bit in that currency's record. An account whose currency has no "CUR" record is not compared.
tPeriod GetOldestPeriod() {
  const tPeriod current = gPeriods.CurrentPeriod();
  tPeriod p = gPeriods.LastPurged();
  // Steps forward from LastPurged until a period maps to one of the balance slots 0 to
  // kBalanceSlots - 1. If none does by the current period, or within 10,000 steps, the current
  // period is returned.
  for (int guard = 0; guard < 10000; ++guard) {
    const int16_t slot = gPeriods.PerToBalIndex(p);
    if (slot >= 0 && slot < kBalanceSlots) return p;
    if (p >= current) break;
    p = gPeriods.Offset(p, 1);
  }
  return current;
}

namespace {

constexpr int32_t kDriftWarned = 0x1;

// Every record of a table, read one after another through one record object.
template <class Record, class Visit>
void ForEachCurrencyRecord(int16_t table, Visit visit) {
  CSelection* selection = CSelection::New(table, "");
  selection->AllRecords();
  auto* record = new Record;
  record->IRecord(selection);
  // The next Read refills the same record object, so visit must copy whatever it wants to keep. A
  // record that fails to read is skipped.
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    record->Read();
    if (record->ReadError() == 0) visit(*record);
  }
  record->Dispose();
  selection->Dispose();
}

// The balances of the ledger with the Concat, period by period from..to; false when there
// is not exactly one such ledger.
bool LedgerBalances(const std::string& concat, tPeriod from, tPeriod to, std::vector<double>* out) {
  CSelection* selection = CSelection::New(kLedgerFile, "");
  Str255 key;
  CopyCtoPstr(concat.c_str(), key, 255);
  const int16_t index = selection->KeyNumber(CLedger::kConcat);
  bool found = false;
  uint32_t slot = 0;
  if (selection->Exists(index, key) == 1 && selection->Lookup(index, key, 0, &slot, sizeof slot)) {
    selection->ClearSelection();
    selection->AddToSelection(int32_t(slot));
    selection->FirstRecord();
    auto* ledger = new CLedger;
    ledger->IRecord(selection);
    ledger->Read();
    if (ledger->ReadError() == 0) {
      found = true;
      // The end is tested after the push, so from equal to to still gives one balance. Balances
      // are added only after a good read, which leaves out untouched on failure.
      for (tPeriod p = from;; p = gPeriods.Offset(p, 1)) {
        out->push_back(ledger->RBalance(p));
        if (p >= to) break;
      }
    }
    ledger->Dispose();
    selection->Dispose();
    return found;
  }
  selection->Dispose();
  return false;
}

// Bit 0x1 of the currency record's Flags: a drift warning has been issued.
void SetCurrencyDriftWarned(const std::string& code) {
  CSelection* selection = CSelection::New(kOffLedgerFile, "");
  selection->AllRecords();
  auto* record = new COffLedger;
  record->IRecord(selection);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    record->Read();
    Str255 kind, name;
    record->RKind(kind);
    record->RName(name);
    if (record->ReadError() != 0 || PToStd(kind) != "CUR" || PToStd(name) != code) continue;
    // Read again under the lock before the bit is added, so that the flags written back build on
    // the record's present ones and not on those of the unlocked scan.
    record->ReadWithLock();
    record->WOffLFlags(record->ROffLFlags() | kDriftWarned);
    record->Write();
    record->Unlock();
    break;
  }
  record->Dispose();
  selection->Dispose();
}

void Report(MDiagnosticFeedback* feedback, const char* text) {
  if (feedback) {
    Str255 line;
    CopyCtoPstr(text, line, 255);
    feedback->LogError(line);
  } else {
    ConsoleOutput("%s", text);
  }
}

}  // namespace

int32_t CheckCurrencyDeltas(MDiagnosticFeedback* feedback) {
  int32_t errors = 0;
  const tPeriod current = gPeriods.CurrentPeriod();
  // The check begins one period after the oldest that has a balance slot. If that oldest is the
  // current period, from lies beyond it and there is nothing to check.
  const tPeriod from = gPeriods.Offset(GetOldestPeriod(), 1);
  if (from > current) return 0;
  struct Currency {
    std::string code;
    std::vector<double> rates;  // from..current
  };
  std::vector<Currency> currencies;
  ForEachCurrencyRecord<COffLedger>(kOffLedgerFile, [&](COffLedger& record) {
    Str255 kind, name;
    record.RKind(kind);
    record.RName(name);
    if (PToStd(kind) != "CUR") return;
    Currency currency{PToStd(name), {}};
    for (tPeriod p = from;; p = gPeriods.Offset(p, 1)) {
      currency.rates.push_back(record.RBalance(p));
      if (p >= current) break;
    }
    currencies.push_back(std::move(currency));
  });
  struct Account {
    std::string code, currency;
  };
  std::vector<Account> accounts;
  ForEachCurrencyRecord<CAccount>(kAccountFile, [&](CAccount& account) {
    Str255 code, currency;
    account.RCode(code);
    account.RCurrency(currency);
    if (currency[0] != 0) accounts.push_back({PToStd(code), PToStd(currency)});
  });
  for (const Currency& entry : currencies) {
    const std::string& currency = entry.code;
    bool warned = false;
    for (const Account& account : accounts) {
      if (account.currency != currency) continue;
      Str255 main, delta;
      CopyCtoPstr(account.code.c_str(), main, 255);
      GetDeltaAccount(main, delta);
      std::vector<double> mains, deltas;
      // The main ledger's key is the account code followed by "-", while GetDeltaAccount yields a
      // whole key. An account lacking either ledger is logged but does not raise the error count.
      if (!LedgerBalances(account.code + "-", from, current, &mains) ||
          !LedgerBalances(PToStd(delta), from, current, &deltas)) {
        ConsoleOutput("[ERROR] currency delta check: account %s lacks its main or delta ledger; skipped",
                      account.code.c_str());
        continue;
      }
      size_t i = 0;
      for (tPeriod p = from; i < mains.size() && i < deltas.size(); p = gPeriods.Offset(p, 1), ++i) {
        const double rate = i < entry.rates.size() ? entry.rates[i] : 0;
        const double m = mains[i], d = deltas[i];
        // With m = 1000, d = 1500 and a rate of 0.5, held is 2500 and byRate 2000, a drift of 500.
        // The limits for 1000 are 900 and 450, so this warns without being an error.
        const double held = m + d, byRate = m / rate;
        // To four places: binary noise in m + d must not tip a drift on the limit over it.
        const double drift = std::round(std::fabs(held - byRate) * 10000) / 10000;
        // A zero balance at a zero rate gives 0/0, which is NaN and is passed over. Any other
        // balance at a zero rate gives infinity, which goes on and counts as an error.
        if (std::isnan(drift)) continue;
        const double magnitude = std::fabs(m);
        // The logarithm is negative below 1 and unbounded at 0, so balances under 10 take fixed
        // limits. From 10 up, a tenfold balance adds 300 to the error limit and 150 to the warning
        // limit.
        const double errorLimit = magnitude < 10 ? 15 : 300 * std::log10(magnitude);
        const double warningLimit = magnitude < 10 ? 7.5 : 150 * std::log10(magnitude);
        Str255 longName;
        gPeriods.LongName(p, longName);
        char text[512];
        if (drift > errorLimit) {
          ConsoleOutput("[ERROR] bad delta: forex+delta = %0.4f, forex/rate = %0.4f", held, byRate);
          std::snprintf(text, sizeof text, "Currency %s: Account %s %s, ratio is %f, rate is %f, bal = %1.2f, delta = %0.2f",
                        currency.c_str(), account.code.c_str(), PToStd(longName).c_str(), m / held, rate, m, d);
          Report(feedback, text);
          ++errors;
        } else if (!warned && drift > warningLimit) {
          std::snprintf(text, sizeof text,
                        "Warning: Currency %s has excessive rounding drift. Please update the exchange rate for "
                        "this currency from period %s ASAP.",
                        currency.c_str(), PToStd(longName).c_str());
          // Reported unless the same reminder is there already; without reminders, every run.
          const bool known = gPostingHooks.makeImmediateMessage && !gPostingHooks.makeImmediateMessage(text);
          if (!known && feedback) {
            Report(feedback, text);
          } else if (!known) {
            ConsoleOutput("[ERROR] Currency drift warning issued for %s: forex+delta = %0.4f, forex/rate = %0.4f",
                          currency.c_str(), held, byRate);
          }
          // The bit is set even when the hook finds the reminder already there. From here on
          // warned silences further warnings for this currency, while errors are still reported
          // and counted.
          SetCurrencyDriftWarned(currency);
          warned = true;
        }
      }
    }
  }
  return errors;
}
