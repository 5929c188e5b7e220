// The payment file fixture books written into the open document: each fixture payment a
// posted supplier payment from the bank 1000 (its reference, payee, description, analysis,
// amount and date) and its creditor a name with the bank details of the payment. The
// headless export tests and the program's end-to-end test export these and compare with
// the hand-made fixture files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "banking/paymentfile_fixture.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"
#include "posting/bookgenerator.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "transactions/transaction_lookup.h"

namespace qs_test {

// The name's bank details, the name made as a supplier when there is none of the code.
inline void SetCreditorBankDetails(const std::string& code, const std::string& account, const std::string& theirRef,
                                   const std::string& accountName) {
  StSessionTransaction operation(25);
  Str255 text;
  StdToP(code, text);
  CSelection* selection = CSelection::New(kNameFile, "");
  selection->Search(kSearchNew, CName::kCode, kRelEqual, text);
  if (selection->RecordsInSelection() == 0) {
    AddName(code, 0, 1);
    selection->Search(kSearchNew, CName::kCode, kRelEqual, text);
  }
  ASSERT_EQ(selection->RecordsInSelection(), 1) << code;
  selection->FirstRecord();
  auto* name = new CName;
  name->IRecord(selection);
  name->Read();
  StdToP(account, text);
  name->WBankAccountNumber(text);
  StdToP(theirRef, text);
  name->WTheirRef(text);
  StdToP(accountName, text);
  name->WBankAccountName(text);
  name->Write();
  name->Dispose();
  selection->Dispose();
}

// The payments as posted supplier payments in the current period; their sequence numbers.
inline std::vector<uint32_t> AddPaymentFileBook(const std::vector<tPayFilePayment>& payments) {
  const tPeriod period = gPeriods.CurrentPeriod();
  std::vector<uint32_t> made;
  for (const tPayFilePayment& p : payments) {
    SetCreditorBankDetails(p.creditorCode, p.payeeAccount, p.theirRef, p.payeeAccountName);
    const uint32_t sequence = AddTransaction(p.ourRef, "CP", period, p.creditorCode, "1000", p.gross,
                                             {{"1000-", period, 0, p.gross}, {"6000-", period, p.gross, 0}});
    CSelection* one = SelectedTransaction(sequence);
    EXPECT_TRUE(PostTransactions(one, 0, -1)) << p.ourRef;
    one->Dispose();
    StSessionTransaction operation(25);
    ChangeTransaction(sequence, [&](CTransaction* t) {
      Str255 text;
      StdToP(p.payee, text);
      t->WLongToFor(text);
      StdToP(p.description, text);
      t->WDescription(text);
      StdToP(p.analysis, text);
      t->WAnalysis(text);
      t->WTransDate(p.date);
    });
    made.push_back(sequence);
  }
  return made;
}

}  // namespace qs_test
