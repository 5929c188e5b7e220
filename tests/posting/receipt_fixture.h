// The receipt tests work on a real document holding the receipt book: a generated chart,
// the accounts, names, tax code and currency receipts need.
#pragma once

#include <gtest/gtest.h>

#include "posting/posting_fixture.h"
#include "posting/receiptbook.h"

namespace qs_test {

class ReceiptFixture : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    MakeReceiptBook();
  }
  static double AmtPaid(uint32_t sequence) {
    double paid = 0;
    ReadRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) { paid = t.RAmtPaid(); });
    return paid;
  }
  static int32_t FlagsOf(uint32_t sequence) {
    int32_t flags = 0;
    ReadRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) { flags = t.RFlags(); });
    return flags;
  }
  static double DebtorBalance(const std::string& code) {
    double balance = 0;
    Str255 p;
    StdToP(code, p);
    Records().ReadName(p, [&](CName& name) { balance = name.RDTotalBal(); });
    return balance;
  }
  // The posting oracles and the paid amounts find nothing wrong.
  static void ExpectSoundBook() {
    EXPECT_EQ(Joined(BookFaults()), "");
    EXPECT_EQ(Joined(PaidAmountFaults()), "");
  }
};

}  // namespace qs_test
