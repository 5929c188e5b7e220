// Foreign-currency records for the tests of the currency delta check and of transfers: a
// currency at one rate in every period (with its realised-gain account), and an account in
// it whose main and delta ledgers hold chosen balances in the current period (0 before).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/offledger.h"
#include "model/ledgers/periods.h"
#include "posting/bookgenerator.h"
#include "schema/schema.h"

namespace qs_test {

// A currency at one rate in every period, its realised exchange differences going to the
// account given.
inline void AddCurrency(const std::string& code, double rate = 1, const std::string& realised = "") {
  StSessionTransaction operation(25);
  CSelection* selection = CSelection::New(kOffLedgerFile, "");
  auto* record = new COffLedger;
  record->IRecord(selection);
  record->New();
  Str255 p;
  CopyCtoPstr("CUR", p, 255);
  record->SetText(COffLedger::kKind, p);
  CopyCtoPstr(code.c_str(), p, 255);
  record->SetText(COffLedger::kName, p);
  for (int16_t slot = 0; slot < kBalanceSlots; ++slot) record->SetSlotValue(slot, rate);
  CopyCtoPstr(realised.c_str(), p, 255);
  record->WLinkedR(p);
  record->Write();
  record->Dispose();
  selection->Dispose();
}

// The current balance of the ledger with the Concat.
inline void SetCurrentBalance(const std::string& concat, double balance) {
  StSessionTransaction operation(25);
  CSelection* selection = CSelection::New(kLedgerFile, "");
  Str255 p;
  CopyCtoPstr(concat.c_str(), p, 255);
  uint32_t slot = 0;
  ASSERT_TRUE(selection->Lookup(selection->KeyNumber(CLedger::kConcat), p, 0, &slot, sizeof slot));
  selection->AddToSelection(int32_t(slot));
  auto* ledger = new CLedger;
  ledger->IRecord(selection);
  selection->FirstRecord();
  ledger->Read();
  ledger->WBalance(gPeriods.CurrentPeriod(), balance);
  ledger->WriteCombined();  // balances are posted fields
  ledger->Dispose();
  selection->Dispose();
}

// The account's currency.
inline void SetAccountCurrency(const std::string& code, const std::string& currency) {
  StSessionTransaction operation(25);
  CSelection* selection = CSelection::New(kAccountFile, "");
  Str255 p;
  CopyCtoPstr(code.c_str(), p, 255);
  selection->Search(kSearchNew, CAccount::kCode, kRelEqual, p);
  auto* account = new CAccount;
  account->IRecord(selection);
  selection->FirstRecord();
  account->Read();
  CopyCtoPstr(currency.c_str(), p, 255);
  account->SetText(CAccount::kCurrency, p);
  account->Write();
  account->Dispose();
  selection->Dispose();
}

// The account's currency delta ledger ("code-~~DEL"), holding d in the current period.
inline void AddDeltaLedger(const std::string& code, uint16_t type, double d) {
  StSessionTransaction operation(25);
  CSelection* selection = CSelection::New(kLedgerFile, "");
  auto* ledger = new CLedger;
  ledger->IRecord(selection);
  ledger->New();
  Str255 p;
  CopyCtoPstr(code.c_str(), p, 255);
  ledger->WCode(p);
  CopyCtoPstr("~~DEL", p, 255);
  ledger->WDept(p);
  ledger->WType(type);
  ledger->WBalance(gPeriods.CurrentPeriod(), d);
  ledger->Write();
  ledger->Dispose();
  selection->Dispose();
}

// The account in the currency, its main ledger holding m and its delta ledger d.
inline void AddCurrencyAccount(const std::string& code, const std::string& currency, double m, double d) {
  AddAccount(code, TwoLetterCode("CA"), 0, "", nullptr);
  SetAccountCurrency(code, currency);
  SetCurrentBalance(code + "-", m);
  AddDeltaLedger(code, TwoLetterCode("CA"), d);
}

}  // namespace qs_test
