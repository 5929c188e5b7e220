// Names and contacts: where a posted debtor amount lands by its age, ageing that moves
// the buckets on and keeps invoices after the ageing date current, the contacts a role
// mask finds, the field rules of the names window, and the deletion rule.
#include "model/business/names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/core/alerts.h"
#include "model/document/docsettings.h"
#include "recorddocument.h"
#include "support/pstr.h"

using qs_test::P;
using qs_test::RecordDocument;

namespace {

class Names : public testing::Test {
 protected:
  void SetUp() override {
    settings = {};
    settings.agingCycle = 10;
    // The high byte is the customer type and the low byte the supplier type: 0x0103 makes a new
    // name read 1 and 3.
    settings.defaultNameTypes = 0x0103;
    settings.defaultDebtorTerms = 30;
    // The index of a role name is the bit number in a role mask: 0x0001 is Accounts, 0x0002 Sales
    // and 0x0004 Delivery.
    StdToP("Accounts", settings.roleNames[0]);
    StdToP("Sales", settings.roleNames[1]);
    StdToP("Delivery", settings.roleNames[2]);
    gDocSettings = &settings;
  }
  // The global points into this fixture, so it must be cleared before the settings are destroyed.
  void TearDown() override { gDocSettings = nullptr; }

  struct Buckets {
    double d90, d60, d30, current;
  };
  static Buckets Of(const CName& n) {
    return {n.RDBal90(), n.RDBal60(), n.RDBal30(), n.RDCurrent()};
  }
  // Checks the total as well as the four buckets, so a change that updates a bucket but forgets
  // the total fails here.
  static void ExpectBuckets(const CName& n, Buckets b) {
    EXPECT_DOUBLE_EQ(n.RDBal90(), b.d90);
    EXPECT_DOUBLE_EQ(n.RDBal60(), b.d60);
    EXPECT_DOUBLE_EQ(n.RDBal30(), b.d30);
    EXPECT_DOUBLE_EQ(n.RDCurrent(), b.current);
    EXPECT_DOUBLE_EQ(n.RDTotalBal(), b.d90 + b.d60 + b.d30 + b.current);
  }

  // Declared before doc, so the settings outlive it: members are destroyed in reverse order.
  tDocSettings settings;
  RecordDocument doc;
};

// The bucket follows from the current cycle less the posting's cycle. With the current cycle at
// 10, cycle 9 is one behind and lands in 30, 8 lands in 60, and 7 or anything older in 90.
TEST_F(Names, ADebtorAmountLandsInTheBucketOfItsAge) {
  struct Case {
    int16_t cycle;
    Buckets expected;
  } cases[] = {
      {10, {0, 0, 0, 50}}, {9, {0, 0, 50, 0}},  {8, {0, 50, 0, 0}}, {7, {50, 0, 0, 0}},
      {2, {50, 0, 0, 0}},  {11, {50, 0, 0, 0}},  // a future cycle is not current
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cycle);
    // Each case gets a name of its own, so no bucket carries an amount over from the case before.
    CName& name = doc.AddName("C" + std::to_string(c.cycle));
    // Clearing the type first shows that AdjustDebtor itself marks the name as having a balance.
    name.WCustType(0);
    name.AdjustDebtor(50, c.cycle);
    ExpectBuckets(name, c.expected);
    EXPECT_EQ(name.RCustType(), CName::kHasBalance);
  }
}

TEST_F(Names, ATinyDebtorOrCreditorAmountDoesNotMarkTheName) {
  CName& name = doc.AddName("TINY");
  name.WCustType(1);
  name.WSuppType(1);
  name.AdjustDebtor(0.00005, 10);
  name.AdjustCreditor(-0.00005);
  EXPECT_EQ(name.RCustType(), 1);
  EXPECT_EQ(name.RSuppType(), 1);
  name.AdjustCreditor(12.5);
  EXPECT_EQ(name.RSuppType(), CName::kHasBalance);
  // The earlier -0.00005 must not have been added: it would leave 12.49995, which this comparison
  // rejects.
  EXPECT_DOUBLE_EQ(name.RCCurrent(), 12.5);
}

// The values are powers of two, so each combination of buckets has its own sum. A total other than
// 15 tells which bucket was missed or counted twice.
TEST_F(Names, BucketSettersKeepTheTotalTheSumOfTheBuckets) {
  CName& name = doc.AddName("SET");
  name.WDBal90(1);
  name.WDBal60(2);
  name.WDBal30(4);
  name.WDCurrent(8);
  ExpectBuckets(name, {1, 2, 4, 8});
}

TEST_F(Names, AgeingTwiceWithoutPostingsMovesCurrentIntoSixtyAndNinetyAccumulates) {
  CName& debtor = doc.AddName("DEBT");
  debtor.WDBal90(5);
  debtor.WDBal60(7);
  debtor.WDBal30(11);
  debtor.WDCurrent(13);
  debtor.WCustType(CName::kHasBalance);
  // Holds an amount but is not marked as having a balance, so AgeDebtors must pass it by.
  CName& other = doc.AddName("NOTDEBT");
  other.WCustType(1);
  other.WDCurrent(99);

  ASSERT_TRUE(AgeDebtors(0));
  // Each bucket moves one step and the oldest accumulates: 90 becomes 5 + 7 = 12, 60 takes 11, 30
  // takes 13 and current is emptied. The second run adds that 11 to 12, giving 23, and moves 13
  // into 60.
  ExpectBuckets(debtor, {12, 11, 13, 0});
  ASSERT_TRUE(AgeDebtors(0));
  ExpectBuckets(debtor, {23, 13, 0, 0});
  ExpectBuckets(other, {0, 0, 0, 99});  // only names marked as debtors age

  // Each successful run advances the cycle by one, so two runs take it from 10 to 12. The first
  // log entry carries the cycle as it stood before its run.
  EXPECT_EQ(settings.agingCycle, 12);
  ASSERT_EQ(doc.log.size(), 2u);
  EXPECT_EQ(doc.log[0].event, MakeFourCC("aged"));
  EXPECT_EQ(doc.log[0].text1, "10");
  EXPECT_EQ(doc.log[0].text2, "");
  EXPECT_EQ(doc.globalsJournalled, 2);
  EXPECT_EQ(doc.notified.back(), (std::vector<int32_t>{1001, 10}));
}

// The whole current bucket ages first in effect, then invoices dated after the ageing date are
// brought back. A has 140 in current; the invoice of 40 dated 2 April returns, leaving 100 in 30
// and 40 in current.
TEST_F(Names, AgeingToADateKeepsLaterInvoicesCurrent) {
  const tDate ageingDate = MakeDate(31, 3, 2024);
  CName& a = doc.AddName("A");
  a.AdjustDebtor(100, 10);  // two invoices, one after the ageing date
  a.AdjustDebtor(40, 10);
  CName& b = doc.AddName("B");
  b.AdjustDebtor(20, 10);
  doc.invoices = {
      {{1, "A", 10, 100}, MakeDate(15, 3, 2024)},
      {{2, "A", 10, 40}, MakeDate(2, 4, 2024)},
      {{3, "B", 10, 0.004}, MakeDate(5, 4, 2024)},  // too small to move back
      {{4, "A", 9, 7}, MakeDate(6, 4, 2024)},       // of an older cycle: not current before
  };

  ASSERT_TRUE(AgeDebtors(ageingDate));
  ExpectBuckets(a, {0, 0, 100, 40});
  ExpectBuckets(b, {0, 0, 20, 0});
  // The invoice brought back must also move to the new cycle, 11, so that its own ageing agrees
  // with the bucket now holding its amount.
  EXPECT_EQ(doc.invoices[1].invoice.aging, 11);
  EXPECT_EQ(doc.invoices[0].invoice.aging, 10);  // dated before: not touched
  EXPECT_EQ(doc.invoices[3].invoice.aging, 9);
  EXPECT_EQ(doc.log[0].text2, "20240331");
  // The lock taken for the invoices must be released once ageing has finished.
  EXPECT_FALSE(doc.locked);
}

// A refusal must come before any change: buckets and cycle stay as they were, and no session is
// left recorded.
TEST_F(Names, AgeingRefusedWhileTheInvoicesAreLockedChangesNothing) {
  CName& a = doc.AddName("A");
  a.AdjustDebtor(100, 10);
  doc.invoicesLocked = true;
  EXPECT_FALSE(AgeDebtors(MakeDate(1, 1, 2024)));
  ExpectBuckets(a, {0, 0, 0, 100});
  EXPECT_EQ(settings.agingCycle, 10);
  EXPECT_TRUE(doc.sessions.empty());
}

// ACME has two contacts inside the name record and three in separate contact records. The Delivery
// records are added with Order 5 before Order 2, so insertion order and contact order differ. The
// record under ELSE must never turn up for ACME.
class Contacts : public Names {
 protected:
  void SetUp() override {
    Names::SetUp();
    CName& name = doc.AddName("ACME");
    name.WContact(P("Ann First"));
    name.WEmail(P("ann@acme.example"));
    name.SetShort(CName::kRole, 0x0001);  // Accounts
    name.WContact2(P("Bob Second"));
    name.WEmail2(P("bob@acme.example"));
    name.SetShort(CName::kRole2, 0x0002);  // Sales
    doc.AddContact("ACME", 5, 0x0004, "Late Delivery", "late@acme.example");
    doc.AddContact("ACME", 2, 0x0004, "Early Delivery", "a,b@acme.example");
    doc.AddContact("ACME", 1, 0x0008, "Other", "other@acme.example");
    doc.AddContact("ELSE", 0, 0x0004, "Elsewhere", "x@else.example");
    acme = doc.FindName("ACME");
  }
  std::string Found(int32_t mask) {
    tContactPerson c;
    // Filling the structure with a nonzero pattern exposes bytes left unwritten. When no contact
    // is found, the whole structure must come back zeroed, not just the name.
    std::memset(&c, 0x55, sizeof c);
    if (!acme->GetContactForRole(mask, c)) {
      tContactPerson zero = {};
      EXPECT_EQ(std::memcmp(&c, &zero, sizeof c), 0);
      return "(none)";
    }
    return PToStd(c.Contact);
  }
  CName* acme = nullptr;
};

// A zero mask falls back to the first built-in contact. A mask with several roles needs only one
// to match, so 0x0003 fits both built-in contacts and the first wins.
TEST_F(Contacts, ARoleMaskFindsItsContact) {
  struct Case {
    int32_t mask;
    const char* contact;
  } cases[] = {
      {0, "Ann First"},
      {0x0001, "Ann First"},
      {kFirstBuiltInContact, "Ann First"},
      {0x0002, "Bob Second"},
      {kSecondBuiltInContact, "Bob Second"},
      {0x0004, "Early Delivery"},  // the lowest Order of the records with the role
      {0x0040, "(none)"},
      {0x0003, "Ann First"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(Found(c.mask), c.contact);
  }
}

TEST_F(Contacts, TheEmailsOfARoleAreListedInContactOrder) {
  EXPECT_EQ(acme->GetAllContactEmailsForRole(0x0007),
            "Ann First <ann@acme.example>, Bob Second <bob@acme.example>, a,b@acme.example, "
            "Late Delivery <late@acme.example>");
  EXPECT_EQ(acme->GetAllContactEmailsForRole(0x0040), "");
  gNoGUI = true;
  EXPECT_EQ(acme->GetAllContactEmailsForRole(0x0001), "ann@acme.example");
  // The flag is global and must be put back for later tests. The EXPECT checks do not leave the
  // function on failure, so this line is still reached.
  gNoGUI = false;
}

// The mask 0x0009 joins roles 0x0001 and 0x0008. Every line has eight tab-separated columns, and
// empty fields keep their tabs so that the columns line up. The name's memo fills the last column
// of its built-in contact only.
TEST_F(Contacts, EveryFieldOfTheContactsOfARoleOneLineEach) {
  acme->SetText(CName::kMemo, std::string_view("pays late"));
  std::string lines = acme->GetAllContactFieldsForRoles(0x0009);
  EXPECT_EQ(lines,
            "Ann First\t\t\tann@acme.example\t\t\t\tpays late\n"
            "Other\t\t\tother@acme.example\t\t\t\t\n");
}

// A known field name returns that field and "*" returns all fields. An unknown name or a null
// pointer falls back to the list of emails.
TEST_F(Contacts, TheContactMethodAnswersAFieldAllFieldsOrTheEmails) {
  std::string field = "Contact";
  EXPECT_EQ(ContactForRole(*acme, 0x0004, &field), "Early Delivery");
  field = "Order";
  EXPECT_EQ(ContactForRole(*acme, 0x0004, &field), "2");
  field = "Email";
  EXPECT_EQ(ContactForRole(*acme, 0x0040, &field), "");  // none found: an empty contact
  field = "*";
  EXPECT_EQ(ContactForRole(*acme, 0x0002, &field), "Bob Second\t\t\tbob@acme.example\t\t\t\t\n");
  field = "NoSuchField";
  EXPECT_EQ(ContactForRole(*acme, 0x0002, &field), "Bob Second <bob@acme.example>");
  EXPECT_EQ(ContactForRole(*acme, 0x0002, nullptr), "Bob Second <bob@acme.example>");
}

TEST_F(Contacts, AContactsRoleReadsAsTheNamesOfItsRoles) {
  auto* person = new CPerson;
  person->IRecord(nullptr);
  // 0x0005 is 0x0001 plus 0x0004, so the text joins the first and third role names from the
  // settings.
  person->SetShort(CPerson::kRole, 0x0005);
  Str255 text;
  person->Fetch(CPerson::kRole, text);
  EXPECT_EQ(PToStd(text), "Accounts, Delivery");
  person->Dispose();
}

TEST_F(Names, ANewNameTakesTheDocumentsDefaults) {
  CName& name = doc.AddName("NEW");
  EXPECT_EQ(name.RKind(), CName::kOrdinary);
  EXPECT_EQ(name.RCustType(), 1);
  EXPECT_EQ(name.RSuppType(), 3);
  EXPECT_EQ(name.RDebtorTerms(), 30);
  EXPECT_EQ(name.RCreditorTerms(), -20);
  Str255 code;
  name.RPriceCode(code);
  EXPECT_EQ(PToStd(code), "A");
  EXPECT_FALSE(name.RSundryMaster());
}

// Overlong text is cut rather than refused: the 16-letter code keeps 11 characters and the state
// keeps 3. For the longer fields the check reads text[0], the length byte of a Pascal string.
TEST_F(Names, FieldsAreCutToTheirWidths) {
  CName& name = doc.AddName("CUT");
  name.WState(P("NSWX"));
  name.WCode(P("ABCDEFGHIJKLMNOP"));
  name.WEmail(P(std::string(200, 'e')));
  name.WAddress(2, P(std::string(80, 'a')));
  Str255 text;
  name.RState(text);
  EXPECT_EQ(PToStd(text), "NSW");
  name.RCode(text);
  EXPECT_EQ(PToStd(text), "ABCDEFGHIJK");
  name.REmail(text);
  EXPECT_EQ(text[0], 139);
  name.RAddress(2, text);
  EXPECT_EQ(text[0], 59);
  name.RAddress(9, text);  // no such line
  EXPECT_EQ(text[0], 0);

  name.WUser(6, P("six"));
  name.WUser(9, P("not a user field"));
  name.RUser(6, text);
  EXPECT_EQ(PToStd(text), "six");
  // Field number 99 reaches the same text as user field 6. It still reads "six", so the write to
  // user field 9 went nowhere near it.
  name.GetText(99, text);
  EXPECT_EQ(PToStd(text), "six");
  name.RUser(9, text);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(name.TextAt(102)[0], 0);  // TaggedText, past the user fields
}

TEST_F(Names, PriceCodesAreALetterFromAToF) {
  CName& name = doc.AddName("PRICE");
  Str255 code;
  // The setter does not refuse a letter outside the range: G is replaced by A.
  name.WPriceCode('G');
  name.RPriceCode(code);
  EXPECT_EQ(PToStd(code), "A");
  name.WPriceCode('D');
  name.RPriceCode(code);
  EXPECT_EQ(PToStd(code), "D");
  name.Stash(CName::kProductPricing, P(""));
  name.GetText(CName::kProductPricing, code);
  EXPECT_EQ(PToStd(code), "A");

  // TestMutability refuses what the setter would correct: G is turned down here, though WPriceCode
  // stores A for it. Payment methods are limited to one digit, so 9 passes and 10 does not.
  struct Case {
    int16_t field;
    const char* text;
    bool allowed;
  } cases[] = {
      {CName::kProductPricing, "F", true},   {CName::kProductPricing, "G", false},
      {CName::kProductPricing, "AB", false}, {CName::kProductPricing, "", false},
      {CName::kPaymentMethod, "9", true},    {CName::kPaymentMethod, "10", false},
      {CName::kReceiptMethod, "x", false},   {CName::kColour, "Red", true},
      {CName::kColour, "Tartan", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    P proposed(c.text);
    EXPECT_EQ(name.TestMutability(c.field, proposed), c.allowed);
  }
}

TEST_F(Names, AddressesReadAsOneTextWithReturns) {
  CName& name = doc.AddName("ADDR");
  name.WName(P("Acme Ltd"));
  name.WAddress(1, P("1 High St"));
  name.WAddress(3, P("Springfield"));
  name.WState(P("VIC"));
  name.WPostCode(P("3000"));
  name.WAddress(5, P("Australia"));
  name.WDelivery(1, P("Dock 4"));
  Str255 text;
  name.RMailingString(text);
  EXPECT_EQ(PToStd(text), "Acme Ltd\r1 High St\rSpringfield VIC 3000\rAustralia");
  name.RDeliveryString(text);
  EXPECT_EQ(PToStd(text), "Acme Ltd\rDock 4");
}

// Each balance is set back to zero before the next check, so every refusal has a single cause.
// Amounts as small as 0.00005 count as no balance, and a negative balance blocks deletion just as
// a positive one does.
TEST_F(Names, ANameGoesOnlyWithoutBalancesOrTransactions) {
  CName& name = doc.AddName("GONE");
  EXPECT_TRUE(name.IsDeletable());
  name.WDBal60(0.00005);
  EXPECT_TRUE(name.IsDeletable());
  name.WDBal60(3);
  EXPECT_FALSE(name.IsDeletable());
  name.WDBal60(0);
  name.WCCurrent(-1);
  EXPECT_FALSE(name.IsDeletable());
  name.WCCurrent(0);
  doc.namesInTransactions.push_back("GONE");
  EXPECT_FALSE(name.IsDeletable());
}

// Payment method 4 reuses the three bank outputs: bank receives the expiry, branch the name on the
// card and account the card number. Method 3 returns the real bank details.
TEST_F(Names, CardDetailsStandInForBankDetailsForCardPayments) {
  CName& name = doc.AddName("CARD");
  name.WBank(P("WBC"));
  name.WBranch(P("Main St"));
  name.WBankAccountName(P("Acme"));
  name.SetText(CName::kCreditCardNum, std::string_view("4111"));
  name.SetText(CName::kCreditCardExpiry, std::string_view("1229"));
  name.SetText(CName::kCreditCardName, std::string_view("A N Other"));
  Str255 bank, branch, account;
  name.RBankDetails(3, bank, branch, account);
  EXPECT_EQ(PToStd(bank) + "|" + PToStd(branch) + "|" + PToStd(account), "WBC|Main St|Acme");
  name.RBankDetails(4, bank, branch, account);
  EXPECT_EQ(PToStd(bank) + "|" + PToStd(branch) + "|" + PToStd(account), "1229|A N Other|4111");
}

// The fraction is dropped toward zero, so -5.5 becomes -5 and not -6. Amounts too large for a
// signed 32-bit integer stop at its maximum instead of wrapping.
TEST_F(Names, CreditLimitsAreWholeAmounts) {
  CName& name = doc.AddName("LIMIT");
  name.WCreditLimit(1999.99);
  EXPECT_DOUBLE_EQ(name.RCreditLimit(), 1999);
  name.WCreditLimit(-5.5);
  EXPECT_DOUBLE_EQ(name.RCreditLimit(), -5);
  name.WCreditLimit(1e12);
  EXPECT_DOUBLE_EQ(name.RCreditLimit(), 2147483647);
}

}  // namespace
