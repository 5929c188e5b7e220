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
  // The posting oracles and the paid amounts find nothing wrong.
  static void ExpectSoundBook() {
    EXPECT_EQ(Joined(BookFaults()), "");
    EXPECT_EQ(Joined(PaidAmountFaults()), "");
  }
};

}  // namespace qs_test
