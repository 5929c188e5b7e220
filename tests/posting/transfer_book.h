// The bank accounts of the funds transfer tests, added to a generated book (whose bank
// account 1000 is in the base currency): multiple currencies on with the base currency NZD,
// a second base bank account 1020, USD at 0.65 with its bank account 1010 and EUR at 0.5
// with 1030 (each with its delta ledger; both realise their differences in 4600), and a
// currency XXX never given a rate with its bank account 1040. Without the others, only 1020
// and 1010 are added.
#pragma once

#include <string>
#include <vector>

#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/records/recordqueries.h"
#include "model/ledgers/periods.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "posting/bookgenerator.h"
#include "posting/engine/posting.h"
#include "posting/currency_records.h"

namespace qs_test {

inline void EnableCurrencies(const std::string& base) {
  StSessionTransaction operation(25);
  gGlobals.Model().multiCurrencyEnabled = true;
  CopyCtoPstr(base.c_str(), gGlobals.Model().baseCurrency, int16_t(sizeof gGlobals.Model().baseCurrency));
  gGlobals.ModelToSections();
  CSession::WriteGlobals(kDocGlobalsArea);
}

// The account's Description: "Bank" and its code.
inline void DescribeBank(const std::string& code) {
  StSessionTransaction operation(25);
  Str255 p;
  CopyCtoPstr(code.c_str(), p, 255);
  Records().UpdateAccount(p, [&](CAccount& account) {
    Str255 text;
    CopyCtoPstr(("Bank " + code).c_str(), text, 255);
    account.WDescription(text);
  });
}

// A bank account (System BK) with its ledger; in a currency, with its delta ledger too.
inline void AddBankAccount(const std::string& code, const std::string& currency, Book* book) {
  const uint16_t asset = TwoLetterCode("CA");
  AddAccount(code, asset, TwoLetterCode("BK"), "", book);
  DescribeBank(code);
  if (currency.empty()) return;
  SetAccountCurrency(code, currency);
  AddDeltaLedger(code, asset, 0);
  if (book) book->ledgers[code + "-~~DEL"] = asset;
}

// Every bank account (System BK) flagged unbanked, as a holding account is: none is left
// to draw on or deposit to.
inline void UnbankEveryBank() {
  std::vector<std::string> banks;
  CSelection* found = CSelection::New(kAccountFile, "");
  found->Search(kSearchNew, CAccount::kSystem, kRelEqual, int(TwoLetterCode("BK")));
  auto* account = new CAccount;
  account->IRecord(found);
  for (found->FirstRecord(); !found->EndSelection(); found->NextRecord()) {
    account->Read();
    Str255 code;
    account->RCode(code);
    banks.push_back(PToStd(code));
  }
  account->Dispose();
  found->Dispose();
  StSessionTransaction operation(25);
  for (const std::string& bank : banks) {
    Str255 code;
    StdToP(bank, code);
    Records().UpdateAccount(code, [](CAccount& changed) { changed.SetFlags(2, true); });
  }
}

inline void AddTransferAccounts(Book* book, bool others = true) {
  EnableCurrencies("NZD");
  AddAccount("4600", TwoLetterCode("IN"), 0, "3100", book);
  AddCurrency("USD", 0.65, "4600");
  DescribeBank("1000");
  AddBankAccount("1020", "", book);
  AddBankAccount("1010", "USD", book);
  if (!others) return;
  AddCurrency("EUR", 0.5, "4600");
  AddCurrency("XXX", 0, "4600");
  AddBankAccount("1030", "EUR", book);
  AddBankAccount("1040", "XXX", book);
}

// In the open document: a generated book of that many transactions, all posted, with the
// transfer accounts (the others too when asked) and their bank payment series (1000 from
// 1001, 1020 from 2001, 1010 from 3001). False when the book did not post.
inline bool MakeTransferBook(int32_t transactions, bool others, Book* book) {
  BookOptions options;
  options.transactions = transactions;
  options.names = 3;
  *book = GenerateBook(options);
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  const bool posted = PostTransactions(all, 0, -1);
  all->Dispose();
  AddTransferAccounts(book, others);
  for (const auto& [bank, next] : {std::pair{"1000", "1001"}, {"1020", "2001"}, {"1010", "3001"}}) {
    StSessionTransaction series(25);
    Str255 code, number;
    StdToP(bank, code);
    StdToP(next, number);
    NumberService::ChangeSequence(kCP, number, code);
  }
  return posted;
}

}  // namespace qs_test
