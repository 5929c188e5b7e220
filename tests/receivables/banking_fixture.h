// A generated book for the banking tests: the holding account 1090 ("Receipts-for
// Banking", an unbanked bank account), the bank 1000, a cash float 1050 and a fees account
// 6200; posted receipts are added into the holding account as the tests ask.
#pragma once

#include <string>
#include <vector>

#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "posting/bookgenerator.h"
#include "posting/engine/posting.h"
#include "posting/oracles.h"
#include "posting/transfer_book.h"
#include "receivables/banking_book.h"
#include "transactions/list/transforms_fixture.h"

namespace qs_test {


class BankingTest : public TransFormsTest {
 protected:
  void SetUp() override {
    TransFormsTest::SetUp();
    BookOptions options;
    options.transactions = 6;
    options.names = 3;
    book = GenerateBook(options);
    CSelection* all = CSelection::New(kTransactionFile, "");
    all->AllRecords();
    ASSERT_TRUE(PostTransactions(all, 0, -1));
    all->Dispose();
    AddBankingAccounts(&book);
  }

  static void AddBankingAccounts(Book* book, bool holding = true) { AddBankingBook(book, holding); }
  static HeldReceipt AddReceipt(const std::string& ref, double gross, int16_t method, const std::string& toFrom = "",
                                const std::string& name = "", const std::string& theirRef = "",
                                const std::string& holding = "1090") {
    return AddHeldReceipt(ref, gross, method, toFrom, name, theirRef, holding);
  }

  static std::string Digest() {
    return TablesDigest({kTransactionFile, kDetailFile, kLedgerFile, kAccountFile, kNameFile, kPaymentsFile});
  }

  Book book;
};

}  // namespace qs_test
