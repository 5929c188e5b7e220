// The head office of a branch code over a real document's names: the code cut after its
// first "." when that head office exists on credit on the side asked, every other code left
// as it is; and the entry window, with the program's hooks, addressing a branch's invoice
// at its head office.
#include <gtest/gtest.h>

#include <string>

#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "platform/alert.h"
#include "posting/addrecord.h"
#include "receivables/headoffice.h"
#include "receivables/receivables.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform_open_fixture.h"
#include "transactions/transactions.h"

namespace qs_test {
namespace {

class HeadOfficeTest : public TrnFormOpenTest {
 protected:
  void SetUp() override {
    TrnFormOpenTest::SetUp();
    savedHooks = gTrnEntryHooks;
    savedType = CTransaction::defaultNewType;
    InstallTransactionEntry();
    InstallReceivablesHooks();
    // DOVA. is a head office on credit for suppliers and cash only for customers; ACME. is on
    // credit for customers only.
    AddName("DOVA.", 1, 2, "1 Dova Lane");
    AddName("DOVA.NORTH", 2, 2, "9 North Road");
    AddName("ACME.", 2, 0, "5 Acme Street");
    AddName("ACME.WEST", 2, 0, "7 West Quay");
  }
  void TearDown() override {
    Close();
    gTrnEntryHooks = savedHooks;
    CTransaction::defaultNewType = savedType;
    TrnFormOpenTest::TearDown();
  }

  static void AddName(const std::string& code, int16_t customerType, int16_t supplierType, const char* address) {
    AddRecord<CName>(kNameFile, [&](CName& name) {
      Str255 p;
      StdToP(code, p);
      name.WCode(p);
      name.WCustType(customerType);
      name.WSuppType(supplierType);
      StdToP(address, p);
      name.WAddress(1, p);
    });
  }

  TrnEntryHooks savedHooks;
  uint16_t savedType = 0;
};

TEST_F(HeadOfficeTest, ABranchIsCutToItsHeadOfficeOnlyWhenThatIsOnCreditOnTheSideAsked) {
  struct Case {
    const char* code;
    int16_t field;
    const char* after;
    bool answer;
  };
  const Case cases[] = {
      {"DOVA.NORTH", CName::kSupplierType, "DOVA.", true},
      {"DOVA.NORTH", CName::kCustomerType, "DOVA.NORTH", false},  // cash only for customers
      {"DOVA.", CName::kSupplierType, "DOVA.", false},            // a head office itself
      {"D", CName::kSupplierType, "D", false},                    // too short
      {"", CName::kSupplierType, "", false},
      {"ACME.WEST", CName::kCustomerType, "ACME.", true},
      {"ACME.WEST", CName::kSupplierType, "ACME.WEST", false},
      {"ACME.WEST.DOCK", CName::kCustomerType, "ACME.", true},    // cut after the first "."
      {"NOHQ.EAST", CName::kCustomerType, "NOHQ.EAST", false},    // no such head office
      {".X", CName::kCustomerType, ".X", false},
      {"DOVANORTH", CName::kSupplierType, "DOVANORTH", false},    // no "." at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Str255 code;
    StdToP(c.code, code);
    EXPECT_EQ(GetHeadOffice(code, c.field), c.answer);
    EXPECT_EQ(PToStd(code), c.after);
  }
}

TEST_F(HeadOfficeTest, TheProgramsHookAddressesABranchInvoiceAtItsHeadOffice) {
  ASSERT_TRUE(gTrnEntryHooks.getHeadOffice);
  struct Case {
    const char* type;
    const char* name;
    const char* mailing;
  };
  const Case cases[] = {
      {"CI", "DOVA.NORTH", "1 Dova Lane"},   // a supplier's branch: its head office
      {"DI", "DOVA.NORTH", "9 North Road"},  // the head office is cash only for customers
      {"DI", "ACME.WEST", "5 Acme Street"},
      {"DI", "ACME.", "5 Acme Street"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.name);
    ASSERT_NE(OpenNew(c.type), nullptr);
    form->SetFieldString(trnitem::kName, c.name);
    form->LookupAddresses(true, false);
    EXPECT_NE(form->GetFieldString(trnitem::kMailing).find(c.mailing), std::string::npos)
        << form->GetFieldString(trnitem::kMailing);
  }
}

}  // namespace
}  // namespace qs_test
