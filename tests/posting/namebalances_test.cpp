// Name balances at posting on a real document: invoices into the current debtor bucket or
// the creditor balance, a receipt's payments off the buckets of the invoices they pay and
// its rest off the current one, a supplier payment at its first invoice's cycle, write-offs
// and contras left alone, the date of the last sale, a head-office receipt spread over its
// branches (or refused, before anything is written, when its allocations do not add up),
// and whether a branch's head office exists.
#include <gtest/gtest.h>

#include "effects_fixture.h"
#include "model/transactions/payments.h"
#include "posting/engine/namebalances.h"

namespace {

using qs_test::P;

// Each test stores names, invoices and payment records, posts one document with Run, and compares
// what Now reads back with figures worked out by hand. Run takes the document, its debtor amount
// and its creditor amount, and for a cancellation also the document being cancelled. The buckets
// follow the distance from kCycle: one cycle back is d30, two is d60, three is d90. Invoice and
// Named store a transaction without moving the name's balances, so a test that needs an opening
// balance sets it with AdjustDebtor.
class NameBalances : public qs_test::EffectsFixture {
 protected:
  struct Balances {
    double current = 0, d30 = 0, d60 = 0, d90 = 0, total = 0, creditor = 0;
    tDate lastSale = 0;
  };
  static Balances Now(const std::string& code) {
    Balances b;
    // A name that can't be read fails the test here, and the zeroes b started with are returned.
    EXPECT_TRUE(With<CName>(kNameFile, CName::kCode, code, [&](CName& n) {
      b.current = n.RDCurrent();
      b.d30 = n.RDBal30();
      b.d60 = n.RDBal60();
      b.d90 = n.RDBal90();
      b.total = n.RDTotalBal();
      b.creditor = n.RCCurrent();
      b.lastSale = n.RDateOfLastSale();
    }));
    return b;
  }
  static int16_t AgingOf(uint32_t sequence) {
    // The -1 stays when the transaction isn't read, so a missing record can't pass for one aged at
    // kCycle.
    int16_t aging = -1;
    WithTransaction(sequence, [&](CTransaction& trans) { aging = trans.RAging(); });
    return aging;
  }
  // A posted invoice of the name, of the ageing cycle given.
  static uint32_t Invoice(const std::string& name, double gross, int16_t aging, const char* type = "DII") {
    return AddTransaction(type, [&](CTransaction& t) {
      t.WDebtorCreditor(P(name));
      t.WGross(gross);
      t.WAging(aging);
      t.WStatus(P("P"));
    }, {});
  }
  static uint32_t Named(const std::string& type, const std::string& name,
                        const std::function<void(CTransaction&)>& more = {}) {
    return AddTransaction(type, [&](CTransaction& t) {
      t.WDebtorCreditor(P(name));
      t.WTransDate(MakeDate(20, 3, 2021));
      // The extra changes run last, so a test can replace the date set above, as the last-sale
      // cases do.
      if (more) more(t);
    }, {});
  }
};

TEST_F(NameBalances, InvoicesGoToTheCurrentBucketOrTheCreditorBalance) {
  AddName("CUST");
  AddName("SUPP");
  const uint32_t sale = Named("DI", "CUST");
  ASSERT_EQ(Run(sale, 115.00, 0).refusal, "");
  Balances cust = Now("CUST");
  EXPECT_EQ(cust.current, 115.00);
  EXPECT_EQ(cust.total, 115.00);
  EXPECT_EQ(cust.lastSale, MakeDate(20, 3, 2021));
  // Named sets no ageing cycle, so the value read here was stamped on the sale by posting.
  EXPECT_EQ(AgingOf(sale), kCycle);

  ASSERT_EQ(Run(Named("CI", "SUPP"), 0, 230.00).refusal, "");
  Balances supp = Now("SUPP");
  EXPECT_EQ(supp.creditor, 230.00);
  EXPECT_EQ(supp.total, 0);
  ExpectSound();
}

TEST_F(NameBalances, AReceiptComesOffTheBucketsOfTheInvoicesItPays) {
  const uint32_t customer = AddName("CUST");
  const uint32_t old = Invoice("CUST", 60, kCycle - 3);
  const uint32_t recent = Invoice("CUST", 25, kCycle - 1);
  // Puts in the balances the two stored invoices stand for: 60 in d90 and 25 in d30, 85 in total.
  // The receipt of 100 then leaves 85 - 100 = -15.
  ASSERT_TRUE(Records().UpdateName(P("CUST"), [](CName& n) {
    n.AdjustDebtor(60, kCycle - 3);
    n.AdjustDebtor(25, kCycle - 1);
  }));
  const uint32_t receipt = Named("CRD", "CUST");
  AddPayment(int32_t(old), int32_t(receipt), 60);
  AddPayment(int32_t(recent), int32_t(receipt), 25);
  // The 15 left after 60 and 25 is recorded against the customer's overpayment ID instead of an
  // invoice, and comes off the current bucket.
  AddPayment(OverpaymentInvoiceID(customer), int32_t(receipt), 15);
  ASSERT_EQ(Run(receipt, -100.00, 0).refusal, "");
  const Balances b = Now("CUST");
  EXPECT_EQ(b.d90, 0);
  EXPECT_EQ(b.d30, 0);
  EXPECT_EQ(b.current, -15.00);
  EXPECT_EQ(b.total, -15.00);
  EXPECT_EQ(b.lastSale, 0) << "a receipt with a third letter is no cash sale";
  EXPECT_EQ(AgingOf(receipt), kCycle);
}

TEST_F(NameBalances, AReceiptOfAnUnallocatedRestGoesToTheCurrentBucket) {
  AddName("CUST");
  const uint32_t old = Invoice("CUST", 60, kCycle - 3);
  const uint32_t receipt = Named("CRD", "CUST");
  AddPayment(int32_t(old), int32_t(receipt), 60);
  // Only 60 of the 100 has a payment record, so the other 40 has to reach the current bucket with
  // no record naming it. The buckets started at zero, hence the negative figures.
  ASSERT_EQ(Run(receipt, -100.00, 0).refusal, "");
  const Balances b = Now("CUST");
  EXPECT_EQ(b.d90, -60.00);
  EXPECT_EQ(b.current, -40.00);
}

TEST_F(NameBalances, ASupplierPaymentAgesAsItsFirstInvoice) {
  AddName("BOTH");
  const uint32_t first = Invoice("BOTH", 10, kCycle - 2, "CII");
  const uint32_t second = Invoice("BOTH", 10, kCycle, "CII");
  const uint32_t payment = Named("CPC", "BOTH");
  AddPayment(int32_t(first), int32_t(payment), 10);
  AddPayment(int32_t(second), int32_t(payment), 10);
  // The debtor amount of 7 goes whole into d60, the cycle of the first invoice paid. Following the
  // second invoice would have put it in the current bucket.
  ASSERT_EQ(Run(payment, 7.00, -20.00).refusal, "");
  const Balances b = Now("BOTH");
  EXPECT_EQ(b.d60, 7.00);
  EXPECT_EQ(b.creditor, -20.00);
}

TEST_F(NameBalances, WriteOffsAndContrasLeaveTheNameAlone) {
  AddName("CUST");
  for (int32_t flag : {fTrans_WriteOffDummy, fTrans_ContraDummy}) {
    // A plain CR would normally move the date of last sale, so a zero date shows that the flag
    // stops that as well as the balance change.
    const uint32_t dummy = Named("CR", "CUST", [&](CTransaction& t) { t.WFlags(flag); });
    ASSERT_EQ(Run(dummy, -50, 0).refusal, "");
    const Balances b = Now("CUST");
    EXPECT_EQ(b.total, 0);
    EXPECT_EQ(b.lastSale, 0);
  }
}

TEST_F(NameBalances, OnlyInvoicesAndCashSalesMoveTheLastSaleOnward) {
  AddName("CUST", [](CName& n) { n.WDateOfLastSale(MakeDate(1, 3, 2021)); });
  struct Case {
    const char* type;
    tDate date;
    tDate lastSale;
  };
  // The rows share one name and run in order, so each expected date builds on the row before. CRD
  // leaves 1 March, CR moves it to 10 March, an invoice of 5 March can't take it back, and one of
  // 12 March moves it on.
  const Case cases[] = {
      {"CRD", MakeDate(10, 3, 2021), MakeDate(1, 3, 2021)},
      {"CR", MakeDate(10, 3, 2021), MakeDate(10, 3, 2021)},
      {"DI", MakeDate(5, 3, 2021), MakeDate(10, 3, 2021)},
      {"DI", MakeDate(12, 3, 2021), MakeDate(12, 3, 2021)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(Run(Named(c.type, "CUST", [&](CTransaction& t) { t.WTransDate(c.date); }), 0, 0).refusal, "");
    EXPECT_EQ(Now("CUST").lastSale, c.lastSale);
  }
}

TEST_F(NameBalances, AHeadOfficeReceiptIsSpreadOverItsBranches) {
  AddName("HQ.");
  AddName("HQ.NORTH");
  AddName("HQ.SOUTH");
  const uint32_t north = Invoice("HQ.NORTH", 100, kCycle - 1);
  const uint32_t south = Invoice("HQ.SOUTH", 200, kCycle - 2);
  const uint32_t receipt = Named("CRD", "HQ.");
  AddPayment(int32_t(north), int32_t(receipt), 100);
  AddPayment(int32_t(south), int32_t(receipt), 200);
  // The allocations of 100 and 200 add up to the whole receipt, so each branch is credited in its
  // own invoice's bucket and the head office keeps nothing.
  ASSERT_EQ(Run(receipt, -300.00, 0).refusal, "");
  EXPECT_EQ(Now("HQ.NORTH").d30, -100.00);
  EXPECT_EQ(Now("HQ.SOUTH").d60, -200.00);
  EXPECT_EQ(Now("HQ.").total, 0);
  EXPECT_EQ(AgingOf(receipt), kCycle);
  ExpectSound();
}

TEST_F(NameBalances, AHeadOfficeReceiptWhoseAllocationsFallShortIsRefusedUntouched) {
  AddName("HQ.");
  AddName("HQ.NORTH");
  const uint32_t north = Invoice("HQ.NORTH", 100, kCycle - 1);
  const uint32_t receipt = Named("CRD", "HQ.", [](CTransaction& t) { t.WOurRef(P("RC77")); });
  AddPayment(int32_t(north), int32_t(receipt), 100);
  const auto before = Snapshot();
  // Only 100 of the 300 is allocated. The refusal has to quote the document's reference so that
  // the user can find it.
  const auto run = Run(receipt, -300.00, 0);
  EXPECT_NE(run.refusal.find("RC77"), std::string::npos) << run.refusal;
  EXPECT_TRUE(Snapshot() == before) << "nothing written";
}

TEST_F(NameBalances, ReversingAHeadOfficeReceiptReadsTheCancelledOnesRecords) {
  AddName("HQ.");
  // The branch starts at -100 in d30, as posting the receipt would have left it.
  AddName("HQ.NORTH", [](CName& n) { n.AdjustDebtor(-100, kCycle - 1); });
  const uint32_t north = Invoice("HQ.NORTH", 100, kCycle - 1);
  const uint32_t receipt = Named("CRD", "HQ.");
  AddPayment(int32_t(north), int32_t(receipt), 100);
  const uint32_t cancellation = Named("CRD", "HQ.");
  // The cancellation has no payment records of its own. The split comes from the receipt passed as
  // the last argument, and the branch goes from -100 back to 0.
  ASSERT_EQ(Run(cancellation, 100.00, 0, int32_t(receipt)).refusal, "");
  EXPECT_EQ(Now("HQ.NORTH").total, 0);
}

TEST_F(NameBalances, ABranchHasAHeadOfficeOnlyWhenThatNameExists) {
  AddName("HQ.");
  struct Case {
    const char* code;
    bool has;
  };
  // The head office code is the part up to and including the dot, so HQ.NORTH looks for HQ. and
  // finds it. HQ. counts as having itself, and a code without a dot has none.
  const Case cases[] = {{"HQ.NORTH", true}, {"HQ.", true}, {"XY.NORTH", false},
                        {"HQNORTH", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(posting::HasHO(P(c.code)), c.has) << c.code;
}

}  // namespace
