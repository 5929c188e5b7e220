// The banking tests' book: the holding account 1090 ("Receipts-for Banking", an unbanked
// bank account), the bank 1000, a cash float 1050 and a fees account 6200, added to a
// generated book; posted receipts held in an account; and detail lines marked reconciled on
// statements.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "posting/bookgenerator.h"
#include "posting/engine/posting.h"
#include "posting/oracles.h"
#include "posting/transfer_book.h"
#include "transactions/transaction_lookup.h"

namespace qs_test {

struct HeldReceipt {
  uint32_t sequence = 0;
  int32_t slot = -1;
};

inline void AddBankingBook(Book* book, bool holding = true) {
  if (holding) {
    AddBankAccount("1090", "", book);
    StSessionTransaction operation(25);
    Str255 code;
    StdToP("1090", code);
    Records().UpdateAccount(code, [](CAccount& account) {
      account.SetFlags(2, true);
      Str255 text;
      StdToP("Receipts for Banking", text);
      account.WDescription(text);
    });
  }
  AddBankAccount("1050", "", book);
  DescribeBank("1000");
  AddAccount("6200", TwoLetterCode("EX"), 0, "3100", book);
}

// A posted receipt of the holding account: the payment method (1 cash, 2 cheque), the
// payer text, its name code and their reference.
inline HeldReceipt AddHeldReceipt(const std::string& ref, double gross, int16_t method,
                                  const std::string& toFrom = "", const std::string& name = "",
                                  const std::string& theirRef = "", const std::string& holding = "1090") {
  const tPeriod period = gPeriods.CurrentPeriod();
  HeldReceipt made;
  made.sequence = AddTransaction(ref, "CR", period, name, holding, gross,
                                 {{"4000-", period, 0, gross}, {holding + "-", period, gross, 0}});
  {
    StSessionTransaction operation(25);
    ChangeTransaction(made.sequence, [&](CTransaction* t) {
      t->WPaymentMethod(method);
      Str255 text;
      StdToP(toFrom, text);
      t->WToFor(text);
      StdToP(theirRef, text);
      t->WTheirRef(text);
      t->WTransDate(gPeriods.ClampedCurrentDate());
    });
  }
  CSelection* one = SelectedTransaction(made.sequence);
  one->FirstRecord();
  made.slot = one->RecordNumber();
  EXPECT_TRUE(PostTransactions(one, 0, -1)) << ref;
  one->Dispose();
  return made;
}

// Marks the account's detail lines reconciled on the statements, one line each in turn;
// answers the statement of each line by its record number.
inline std::map<int32_t, int32_t> ReconcileLines(const std::string& concat, const std::vector<uint32_t>& statements) {
  std::map<int32_t, int32_t> marked;
  StSessionTransaction operation(25);
  CSelection* lines = CSelection::New(kDetailFile, "");
  Str255 key;
  StdToP(concat, key);
  lines->Search(kSearchNew, CDetail::kAccount, kRelEqual, key);
  auto* line = new CDetail;
  line->IRecord(lines);
  size_t n = 0;
  for (lines->FirstRecord(); !lines->EndSelection() && n < 3 * statements.size(); lines->NextRecord(), ++n) {
    line->Read();
    const int32_t statement = int32_t(statements[n % statements.size()]);
    line->WReconSeq(statement);
    line->Write();
    marked[lines->RecordNumber()] = statement;
  }
  line->Dispose();
  lines->Dispose();
  return marked;
}

// The detail lines reconciled on a statement: its SequenceNumber by the line's record number.
inline std::map<int32_t, int32_t> ReconciledLines() {
  std::map<int32_t, int32_t> found;
  Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection& s) {
    if (d.RReconSeq() != 0) found[s.RecordNumber()] = d.RReconSeq();
  });
  return found;
}

}  // namespace qs_test
