// The payment import over a real document through a control block: allocations in one
// column, groups of lines, the three ways of working out invoices, references by sequence
// number and name-code prefixes, the checks that write nothing, the error limit, the
// numbers a check pass leaves as they were, name codes cut and cleaned, and an import pass
// the receipt builder refuses or an exception breaks taken back whole.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "banking/import/textscanner.h"
#include "banking/payimport/paymentimport.h"
#include "banking/textimport/importmap.h"
#include "model/document/docglobals.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "paymentimport_fixture.h"
#include "posting/engine/receiptcreation.h"

namespace qs_test {
namespace paymentimport {

constexpr char kSep = 29;

class PaymentImportTest : public PaymentImportFixture {};

TEST_F(PaymentImportTest, OneColumnHoldsSeveralAllocations) {
  const uint32_t i1 = AddPostedInvoice({"1001", "ACME", "1100", 50});
  const uint32_t i2 = AddPostedInvoice({"1002", "ACME", "1100", 100});
  const Run run = Import(Line("ACME", std::string("1001") + kSep + "1002", std::string("50") + kSep + "70", "120"),
                         TestMap());
  ASSERT_TRUE(run.result) << run.LogText();
  ASSERT_EQ(run.written.size(), 1u);
  const PaidSeen seen = Seen(run.written[0]);
  EXPECT_EQ(seen.type, "CRD");
  EXPECT_EQ(seen.nameCode, "ACME");
  EXPECT_EQ(seen.contra, "1000");
  EXPECT_DOUBLE_EQ(seen.gross, 120);
  EXPECT_TRUE(seen.posted);
  EXPECT_DOUBLE_EQ(Paid(i1), 50);
  EXPECT_DOUBLE_EQ(Paid(i2), 70);
  EXPECT_EQ(run.block.created, 1);
}

}  // namespace paymentimport
}  // namespace qs_test
