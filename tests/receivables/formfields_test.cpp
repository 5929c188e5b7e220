// Form printing's own pieces over a real document: transaction addresses that go to a
// debtor head office, ToFrom or the name; head office balances summed over branches; one
// form per detail line; form group members with pauses; help texts evaluated, where a
// call of an unsafe function changes nothing.
#include <fstream>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/transactions/transaction.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/values.h"
#include "platform/memory.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "receivables/receivables.h"
#include "render/formfields.h"
#include "transactions/entry/trnform_open_fixture.h"

namespace qs_test {
namespace {

// The operand is released only after its text has been copied into a std::string, so the result
// outlives it. The caller must not use the value again.
std::string Text(tValue* value) {
  std::string text = ConversionParser().ValueToString(value);
  KillOperand(value);
  return text;
}

class FormFieldsTest : public TrnFormOpenTest {
 protected:
  // The base fixture goes first because the names below are added to the document it sets up.
  void SetUp() override {
    TrnFormOpenTest::SetUp();
    InstallReceivablesHooks();
    // ACME. is a debtor head office; DOVA. is cash only for customers.
    Name("ACME.", 2, "5 Acme Street", 100);
    Name("ACME.WEST", 2, "7 West Quay", 50);
    Name("ACME.EAST", 2, "3 East Pier", 25);
    // Shares the letters of "ACME." but not its dot. A branch match on "ACME" alone would take
    // this 1000 into the head office's balance and give 1175 instead of 175.
    Name("ACMEX", 2, "1 Other Road", 1000);
    Name("DOVA.", 1, "1 Dova Lane", 0);
    Name("DOVA.NORTH", 2, "9 North Road", 0);
  }
  void TearDown() override {
    // The hooks are global, so they are emptied here to keep them from reaching tests that run
    // later.
    gFormPrintingHooks = {};
    TrnFormOpenTest::TearDown();
  }
  static void Name(const std::string& code, int16_t customerType, const char* address, double current) {
    AddRecord<CName>(kNameFile, [&](CName& name) {
      name.WCode(P(code));
      name.WCustType(customerType);
      // Every name is on credit as a supplier, ACME. included. The CI case therefore gets the
      // branch's own address because of the transaction type, not because the head office lacks
      // supplier credit.
      name.WSuppType(2);
      name.WAddress(1, P(address));
      name.WDCurrent(current);
    });
  }
  // Hands out four static buffers in turn, so a result lasts only until the fourth call after it.
  // Pass it straight on, and use no more than four in one expression.
  static ConstStringPtr P(const std::string& text) {
    static Str255 buffers[4];
    static int next = 0;
    StringPtr out = buffers[next++ % 4];
    StdToP(text, out);
    return out;
  }
};

// An address field's value for a transaction held in memory with the named name.
struct AddressCase {
  const char* type;
  const char* nameCode;  // "" for none
  const char* ownText;   // the transaction's own address text
  // Decides both which of the transaction's own texts is filled and which variable is looked up.
  int16_t field;
  const char* contains;
};

TEST_F(FormFieldsTest, AddressesByTransactionTypeAndHeadOffice) {
  const AddressCase cases[] = {
      {"DI", "ACME.WEST", "", kTransMailingAddress, "5 Acme Street"},  // the debtor head office's
      {"QU", "ACME.WEST", "", kTransMailingAddress, "5 Acme Street"},
      {"DI", "DOVA.NORTH", "", kTransMailingAddress, "9 North Road"},  // head office not a debtor
      {"CI", "ACME.WEST", "", kTransMailingAddress, "7 West Quay"},    // a purchase: the name's own
      {"DI", "ACME.WEST", "By hand", kTransMailingAddress, "By hand"},
      {"CS", "", "", kTransDeliveryAddress, "Walk-in customer"},      // no name: ToFrom
  };
  for (const AddressCase& c : cases) {
    CSelection* transactions = CSelection::New(kTransactionFile, "");
    auto* transaction = new CTransaction;
    transaction->IRecord(transactions);
    transaction->New();
    transaction->WType(P(c.type));
    transaction->WDebtorCreditor(P(c.nameCode));
    // Set in every case, so a wrong fall back to ToFrom would show up as a missing street address
    // in the cases that have a name.
    transaction->WLongToFor(P("Walk-in customer"));
    if (c.field == kTransMailingAddress)
      transaction->WSpecialMailing(P(c.ownText));
    else
      transaction->WSpecialDelivery(P(c.ownText));
    CSelection* names = CSelection::New(kNameFile, "");
    // This name is built in memory with only its own code and address. The head office's address
    // can come only from the name records added in SetUp.
    auto* name = new CName;
    name->IRecord(names);
    name->New();
    name->WCode(P(c.nameCode));
    name->WAddress(1, P(c.nameCode == std::string("ACME.WEST") ? "7 West Quay" : "9 North Road"));
    auto* table = new CNameTable;
    table->INameTable(nullptr);
    // Without a code the name is withheld altogether, so the address given to it above plays no
    // part in the walk-in case.
    InsertTransactionAddressFields(table, transaction, c.nameCode[0] ? name : nullptr);
    auto* variable = dynamic_cast<CTrnField*>(table->Lookup(P(c.field == kTransMailingAddress ? "MailingAddress" : "Transaction.DeliveryAddress")));
    ASSERT_NE(variable, nullptr);
    tValue value{};
    variable->GetValue(&value);
    EXPECT_NE(Text(&value).find(c.contains), std::string::npos) << c.type << " " << c.nameCode << " " << c.field;
    // The table goes first because its fields were built over the transaction and the name; each
    // record then goes before its selection.
    table->Dispose();
    name->Dispose();
    names->Dispose();
    transaction->Dispose();
    transactions->Dispose();
  }
}

TEST_F(FormFieldsTest, AHeadOfficesBalanceIsTheSumOfItsBranches) {
  CSelection* names = CSelection::New(kNameFile, "");
  auto* name = new CName;
  name->IRecord(names);
  auto* table = new CNameTable;
  table->INameTable(nullptr);
  // The fields are inserted once, before any name is read, so each GetValue in the loop has to
  // work from the record loaded at that moment.
  InsertNameBalanceFields(table, name);
  // ACME. expects its own 100 plus 50 for WEST and 25 for EAST, which is 175; a branch gives just
  // its own balance.
  for (const auto& [code, balance] : {std::pair<const char*, double>{"ACME.", 175}, {"ACME.WEST", 50}, {"ACMEX", 1000}}) {
    names->Search(kSearchNew, CName::kCode, kRelEqual, P(code));
    names->FirstRecord();
    name->Read();
    tValue value{};
    static_cast<CVariable*>(table->Lookup(P("Name.DBalance")))->GetValue(&value);
    ConversionParser().ForceNumeric(&value);
    EXPECT_NEAR(value.number, balance, 0.001) << code;
    KillOperand(&value);
  }
  table->Dispose();
  name->Dispose();
  names->Dispose();
}

TEST_F(FormFieldsTest, InvoicesOfThreeAndTwoLinesWalkAsFiveForms) {
  const tPeriod period = gPeriods.CurrentPeriod();
  const uint32_t first = AddTransaction("INV-1", "DI", period, "ACME.WEST", "", 60,
                                        {{"1000", period, 10, 0}, {"1000", period, 20, 0}, {"1000", period, 30, 0}});
  const uint32_t second = AddTransaction("INV-2", "DI", period, "ACMEX", "", 30, {{"1000", period, 10, 0}, {"1000", period, 20, 0}});
  CSelection* lines = CSelection::New(kDetailFile, "");
  lines->Search(kSearchNew, CDetail::kParentSeq, kRelEqual, int32_t(first));
  // Extending adds the second invoice's two lines to the first one's three; a new search here
  // would leave only two.
  lines->Search(kSearchExtend, CDetail::kParentSeq, kRelEqual, int32_t(second));
  ASSERT_EQ(lines->RecordsInSelection(), 5);
  DetailLineWalk walk;
  walk.CreateContext(lines, nullptr);
  std::vector<std::string> printed;
  while (walk.MoreToPrint()) {
    ASSERT_TRUE(walk.LoadNextRecord());
    Str255 ref, code;
    // The walk's transaction, name and table belong to the line just loaded, so they are read
    // before the next load.
    walk.Transaction()->ROurRef(ref);
    walk.Name()->RCode(code);
    tValue value{};
    static_cast<CVariable*>(walk.Names()->Lookup(P("MailingAddress")))->GetValue(&value);
    const std::string address = Text(&value);
    // Leading returns are skipped, then 13 characters are taken, the length of "5 Acme Street". "1
    // Other Road" has 12, so it matches only if nothing follows it.
    printed.push_back(PToStd(ref) + " " + PToStd(code) + " " + address.substr(address.find_first_not_of('\r'), 13));
  }
  EXPECT_FALSE(walk.LoadNextRecord());
  EXPECT_EQ(printed, (std::vector<std::string>{"INV-1 ACME.WEST 5 Acme Street", "INV-1 ACME.WEST 5 Acme Street",
                                               "INV-1 ACME.WEST 5 Acme Street", "INV-2 ACMEX 1 Other Road",
                                               "INV-2 ACMEX 1 Other Road"}));
  walk.DisposeContext();
  lines->Dispose();
}

// A "#" member is a pause, not a form. The first form asks, and so does the one after a pause; the
// others print without asking.
TEST(FormGroup, MembersPrintInTurnAndAPauseMayStopThem) {
  struct Case {
    std::vector<std::string> members;
    // neverAsk silences the forms' own questions but not the pauses: the fourth case still reports
    // a pause before B. confirm is the answer given to each pause, and false ends the group with a
    // false result.
    bool neverAsk, confirm;
    std::vector<std::string> printed;  // name and whether asked
    std::vector<std::string> pauses;
    bool result;
  } cases[] = {
      {{"A", "#", "B"}, false, true, {"A ask", "B ask"}, {"B"}, true},
      {{"A", "#", "B"}, false, false, {"A ask"}, {"B"}, false},
      {{"A", "B", "C"}, false, true, {"A ask", "B", "C"}, {}, true},
      {{"A", "#", "B", "C"}, true, true, {"A", "B", "C"}, {"B"}, true},
      {{"A", "FAIL", "C"}, false, true, {"A ask", "FAIL"}, {}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> printed, pauses;
    const bool result = PrintFormGroup(
        c.members, c.neverAsk,
        [&](const std::string& name, bool ask) {
          printed.push_back(name + (ask ? " ask" : ""));
          // A form that fails ends the group, so C is never reached in the last case.
          return name != "FAIL";
        },
        [&](const std::string& next) {
          // The pause is told the name of the form that comes next, not the one just printed.
          pauses.push_back(next);
          return c.confirm;
        });
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(pauses, c.pauses);
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(FormFieldsTest, HelpTextsBeginningWithAnEqualsSignAreEvaluated) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"=1+1", "2"},
      {"=1+", "=1+"},                        // does not evaluate: shown as written
      {"Prints the statement", "Prints the statement"},
      {"=\"Total \" + 3", "Total 3"},
      {"=CreateSelection(\"Name\")", "=CreateSelection(\"Name\")"},  // unsafe: refused
  };
  // The document's bytes are kept from before the loop, to show that the refused CreateSelection
  // call left the file alone.
  std::ifstream before(path, std::ios::binary);
  const std::string bytesBefore((std::istreambuf_iterator<char>(before)), {});
  for (const auto& [text, shown] : cases) {
    Handle h = nullptr;
    ASSERT_EQ(PtrToHand(text.data(), &h, Size(text.size())), noErr);
    EvaluateExpressionInHandle(h);
    // The text is replaced inside the handle and has no terminator, so its length comes from the
    // handle's size: "=1+1" goes in as 4 bytes and "2" comes out as 1.
    EXPECT_EQ(std::string(*h, size_t(GetHandleSize(h))), shown) << text;
    DisposeHandle(h);
  }
  std::ifstream after(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), bytesBefore);
}

}  // namespace
}  // namespace qs_test
