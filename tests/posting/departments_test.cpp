// Departments, groups and classifications changed over a posted book: each change carries
// its codes through ledgers, links, detail lines, products, jobs and currencies; accounts
// join and leave groups and groups gain and lose departments with their balances kept; a
// foreign account's delta ledger is never taken for a department; and what cannot be done
// is refused with nothing written. After each change the book passes the oracles, both
// integrity checks and a repost.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "departments_fixture.h"
#include "model/ledgers/currency.h"
#include "posting/checks/doclog.h"

namespace qs_test {
namespace {

using Keys = std::vector<std::string>;

// Runs each change on the posted book from SetUp. Where a change starts from an edited record or
// link, the test makes that edit first and then calls Update, which carries it into the ledgers,
// lines and references. The expected keys and balances therefore depend on the departments, links
// and sales made in SetUp.
class DepartmentChanges : public DepartmentsFixture {
 protected:
  // Changes the code on the department record alone. Ledgers, detail lines and account references
  // still carry the old code until Update runs with chgDeptCode.
  static void RenameDepartment(const std::string& from, const std::string& to) {
    Change<CDepartment>(kDepartmentFile, CDepartment::kCode, from,
                        [&](CDepartment& d) { d.SetText(CDepartment::kCode, P(to)); });
  }
  // Each entry visited overwrites the text, so the result is the last one in Walk's order, or
  // empty when the log has none. When the second info field is empty the text still ends in a
  // space, as in "DSST 4200 ".
  static std::string LastLog() {
    std::string text;
    Walk<CLogEntry>(kLogFile, [&](CLogEntry& e, CSelection&) {
      Str255 a, b;
      e.Fetch(logfield::kInfo1, a);
      e.Fetch(logfield::kInfo2, b);
      const uint32_t ev = e.REvent();
      // The event is four characters packed high byte first: 0x43444550 yields 0x43, 0x44, 0x45,
      // 0x50, that is "CDEP". The casts to char drop the higher bits left by each shift.
      text = std::string{char(ev >> 24), char(ev >> 16), char(ev >> 8), char(ev)} + " " + PToStd(a) + " " + PToStd(b);
    });
    return text;
  }
};

TEST_F(DepartmentChanges, ANewDepartmentCodeReachesEveryRecordOfThatDepartmentOnly) {
  // Read before the change, because no ledger answers to 4200-B afterwards.
  const double b = Balance("4200-B");
  RenameDepartment("B", "RETL");
  ASSERT_TRUE(Update(chgDeptCode, "B", "RETL"));
  EXPECT_EQ(Ledgers("4200"), (Keys{"4200-A", "4200-RETL"}));
  EXPECT_EQ(Ledgers("4300"), (Keys{"4300-A", "4300-RETL"}));
  EXPECT_NEAR(Balance("4200-RETL"), b, 1e-9);
  // LineAccounts joins the line's account key and its own department field with a slash, so both
  // must have changed. A line with a new key but an old field would show as "4200-RETL/B" and
  // fail.
  for (const std::string& line : LineAccounts("4200"))
    EXPECT_TRUE(line == "4200-A/A" || line == "4200-RETL/RETL") << line;
  EXPECT_EQ(ProductField(CProduct::kSalesAcct), "4200-RETL");
  EXPECT_EQ(ProductField(CProduct::kStockAcct), "4300-A");  // another department: untouched
  // An account reference without a department has nothing to rename and must come through
  // unaltered.
  EXPECT_EQ(ProductField(CProduct::kCOGAcct), "5000");
  EXPECT_EQ(JobWIP(), "4200-RETL");
  EXPECT_EQ(CurrencyField(COffLedger::kLinkedAccountR), "4200-RETL");
  EXPECT_EQ(CurrencyField(COffLedger::kLinkedAccountU), "4300-A");
  EXPECT_EQ(LastLog(), "CDEP B RETL");
  ExpectSound("department B renamed");
}

TEST_F(DepartmentChanges, GroupAndClassificationCodesFollow) {
  // No record is edited beforehand here: Update itself has to rewrite the group code on the links
  // and on the accounts.
  ASSERT_TRUE(Update(chgGroupCode, "G", "H"));
  int linksOfH = 0;
  Walk<CDeptSetLink>(kLinkFile, [&](CDeptSetLink& l, CSelection&) {
    Str255 g;
    l.RSet(g);
    linksOfH += PToStd(g) == "H";
  });
  // The two links are those SetUp made for departments A and B.
  EXPECT_EQ(linksOfH, 2);
  std::map<std::string, std::string> groups;
  Walk<CAccount>(kAccountFile, [&](CAccount& a, CSelection&) {
    Str255 c, g;
    a.RCode(c);
    a.RSet(g);
    groups[PToStd(c)] = PToStd(g);
  });
  EXPECT_EQ(groups["4200"], "H");
  EXPECT_EQ(groups["4300"], "H");
  EXPECT_EQ(groups["4000"], "");
  EXPECT_EQ(LastLog(), "CSET G H");
  ExpectSound("group G renamed H");

  // EAST is the classification of departments A and C, while B has WEST. The rename must therefore
  // reach two department records and the ledgers of A, but none of B's.
  ASSERT_TRUE(Update(chgClassCode, "EAST", "NORTH"));
  std::map<std::string, std::string> classes;
  Walk<CLedger>(kLedgerFile, [&](CLedger& l, CSelection&) {
    Str255 c, k;
    l.RConcat(c);
    l.RClass(k);
    classes[PToStd(c)] = PToStd(k);
  });
  EXPECT_EQ(classes["4200-A"], "NORTH");
  EXPECT_EQ(classes["4000-"], "");  // a ledger without department never takes one
  int north = 0;
  Walk<CDepartment>(kDepartmentFile, [&](CDepartment& d, CSelection&) {
    Str255 k;
    d.RClass(k);
    north += PToStd(k) == "NORTH";
  });
  EXPECT_EQ(north, 2);  // A and C

  // Unlike chgClassCode, this kind takes a department first and its new classification second.
  // Only B's ledgers move to SOUTH; those of A keep the NORTH they got above.
  ASSERT_TRUE(Update(chgDeptClass, "B", "SOUTH"));
  // The second walk writes over the same map keys, so the checks below see the classes after this
  // change and not those of the earlier walk.
  Walk<CLedger>(kLedgerFile, [&](CLedger& l, CSelection&) {
    Str255 c, k;
    l.RConcat(c);
    l.RClass(k);
    classes[PToStd(c)] = PToStd(k);
  });
  EXPECT_EQ(classes["4300-B"], "SOUTH");
  EXPECT_EQ(classes["4300-A"], "NORTH");
  EXPECT_EQ(LastLog(), "CDCL B SOUTH");
  ExpectSound("classifications changed");
}

TEST_F(DepartmentChanges, AnAccountLeavingItsGroupKeepsTheSumInOneLedger) {
  const double sum = Balance("4200-A") + Balance("4200-B");
  SetGroup("4200", "");
  // With the group cleared there is no receiving department to name, so the last argument is empty
  // and both ledgers merge into the plain one.
  ASSERT_TRUE(Update(chgAccountGroup, "4200", ""));
  EXPECT_EQ(Ledgers("4200"), (Keys{"4200-"}));
  EXPECT_NEAR(Balance("4200-"), sum, 1e-9);
  // An empty department leaves nothing after the slash: key "4200-" plus "/" plus "".
  for (const std::string& line : LineAccounts("4200")) EXPECT_EQ(line, "4200-/");
  // A reference loses its dash along with the department, so "4200-B" becomes "4200", whereas the
  // ledger's own key keeps the dash as "4200-".
  EXPECT_EQ(ProductField(CProduct::kSalesAcct), "4200");
  EXPECT_EQ(JobWIP(), "4200");
  EXPECT_EQ(CurrencyField(COffLedger::kLinkedAccountR), "4200");
  EXPECT_EQ(LastLog(), "DSST 4200 ");
  ExpectSound("4200 left G");
}

TEST_F(DepartmentChanges, AnAccountJoiningAGroupGivesItsBalanceToTheReceivingDepartment) {
  const double was = Balance("4000-");
  SetGroup("4000", "G");
  // For an account joining a group, the last argument names the department that receives the
  // existing balance. It must be linked to the group, as the refusals below show.
  ASSERT_TRUE(Update(chgAccountGroup, "4000", "B"));
  EXPECT_EQ(Ledgers("4000"), (Keys{"4000-A", "4000-B"}));
  EXPECT_NEAR(Balance("4000-B"), was, 1e-9);
  EXPECT_NEAR(Balance("4000-A"), 0, 1e-9);
  for (const std::string& line : LineAccounts("4000")) EXPECT_EQ(line, "4000-B/B");
  // The log names the group joined, not the receiving department B.
  EXPECT_EQ(LastLog(), "ASST 4000 G");
  ExpectSound("4000 joined G");
}

TEST_F(DepartmentChanges, AGroupLosingADepartmentMovesItsBalancesToTheReceivingOne) {
  const double a = Balance("4200-A"), b = Balance("4200-B");
  // The link goes first, since the change compares the ledgers with the departments the group has
  // now. B's ledgers are then left over and have to be merged into those of A.
  Unlink("B", "G");
  ASSERT_TRUE(Update(chgGroupDepts, "G", "A"));
  EXPECT_EQ(Ledgers("4200"), (Keys{"4200-A"}));
  EXPECT_EQ(Ledgers("4300"), (Keys{"4300-A"}));
  EXPECT_NEAR(Balance("4200-A"), a + b, 1e-9);
  for (const std::string& line : LineAccounts("4200")) EXPECT_EQ(line, "4200-A/A");
  EXPECT_EQ(ProductField(CProduct::kSalesAcct), "4200-A");
  EXPECT_EQ(JobWIP(), "4200-A");
  EXPECT_EQ(CurrencyField(COffLedger::kLinkedAccountR), "4200-A");
  ExpectSound("B left G");
}

TEST_F(DepartmentChanges, AGroupGainingADepartmentGivesEachAccountAnEmptyLedger) {
  Link("C", "G");
  ASSERT_TRUE(Update(chgGroupDepts, "G", "A"));
  EXPECT_EQ(Ledgers("4200"), (Keys{"4200-A", "4200-B", "4200-C"}));
  // No department left the group, so there is no balance to move and C's ledger starts at zero.
  EXPECT_NEAR(Balance("4200-C"), 0, 1e-9);
  ExpectSound("C joined G");
}

// The group's departments swapped in one change: the count stays, yet B's ledger goes
// into A's and C's is made.
TEST_F(DepartmentChanges, AGroupSwappingADepartmentMovesAndMakesLedgersAlike) {
  const double a = Balance("4300-A"), b = Balance("4300-B");
  Unlink("B", "G");
  Link("C", "G");
  ASSERT_TRUE(Update(chgGroupDepts, "G", "A"));
  EXPECT_EQ(Ledgers("4300"), (Keys{"4300-A", "4300-C"}));
  EXPECT_NEAR(Balance("4300-A"), a + b, 1e-9);
  ExpectSound("B swapped for C");
}

TEST_F(DepartmentChanges, AGroupLosingItsLastDepartmentLosesItsAccounts) {
  const double sum = Balance("4200-A") + Balance("4200-B");
  Unlink("A", "G");
  Unlink("B", "G");
  // A is named as receiver although it is no longer linked. With no department left in the group
  // this is accepted and the sum goes to the plain ledger; while the group still has departments,
  // a receiver outside it is refused.
  ASSERT_TRUE(Update(chgGroupDepts, "G", "A"));
  EXPECT_EQ(Ledgers("4200"), (Keys{"4200-"}));
  EXPECT_NEAR(Balance("4200-"), sum, 1e-9);
  // Starts as a value no account has, so the check fails if 4200 is not found instead of passing
  // on an empty string.
  std::string group = "?";
  Walk<CAccount>(kAccountFile, [&](CAccount& acc, CSelection&) {
    Str255 c, g;
    acc.RCode(c);
    acc.RSet(g);
    if (PToStd(c) == "4200") group = PToStd(g);
  });
  EXPECT_EQ(group, "");
  ExpectSound("G emptied");
}

TEST_F(DepartmentChanges, TheFirstDepartmentOfAGroupTakesOverEachSingleLedgerTheSecondAddsOne) {
  AddAccount("4600", TwoLetterCode("IN"), 0, "3000", &book);
  // E has no linked department yet, so 4600 keeps its plain ledger and the sale below can be
  // posted to "4600-".
  SetGroup("4600", "E");
  ASSERT_TRUE(Post({DeptSale("D3", "4600-", 33, current)}));
  const double was = Balance("4600-");
  Link("C", "E");
  // This kind starts from a department whose links have changed, and no receiver is given. C is
  // the first department of E, so the plain ledger becomes 4600-C with its balance and lines.
  ASSERT_TRUE(Update(chgDeptGroups, "C", ""));
  EXPECT_EQ(Ledgers("4600"), (Keys{"4600-C"}));
  EXPECT_NEAR(Balance("4600-C"), was, 1e-9);
  for (const std::string& line : LineAccounts("4600")) EXPECT_EQ(line, "4600-C/C");
  ExpectSound("C the first of E");
  Link("A", "E");
  ASSERT_TRUE(Update(chgDeptGroups, "A", ""));
  // C already holds the balance, so the second department gets a ledger of its own beside it.
  EXPECT_EQ(Ledgers("4600"), (Keys{"4600-A", "4600-C"}));
  ExpectSound("A the second of E");
}

// A foreign account's delta ledger holds home-currency differences, not a department's
// balance: joining, leaving and a group's change keep it whole and apart.
TEST_F(DepartmentChanges, TheDeltaLedgerIsNoDepartment) {
  // The entry balances across main and delta ledgers: debits of 40 and 10 against a credit of 50.
  // Both ledgers of 1200 then hold an amount that can be followed.
  ASSERT_TRUE(Post({AddTransaction("FX1", "JN", current, "", "", 0,
                                   {{"1200-", current, 40, 0}, {"1200-~~DEL", current, 10, 0}, {"3100-", current, 0, 50}})}));
  const double main = Balance("1200-"), delta = Balance("1200-~~DEL");
  SetGroup("1200", "G");
  ASSERT_TRUE(Update(chgAccountGroup, "1200", "A"));
  EXPECT_EQ(Ledgers("1200"), (Keys{"1200-A", "1200-B", "1200-~~DEL"}));
  EXPECT_NEAR(Balance("1200-A"), main, 1e-9);
  EXPECT_NEAR(Balance("1200-~~DEL"), delta, 1e-9);
  // The main line moves to A, while the delta line keeps both its key and its department field.
  EXPECT_EQ(LineAccounts("1200"), (Keys{"1200-A/A", "1200-~~DEL/~~DEL"}));
  // The ledger check counts a grouped foreign account's delta ledger as one too many.
  const std::string extraLedger =
      " ledger check: Extra ledger: 1200-@\r | Problems found in ledgers. Please call technical support.";
  ExpectSound("1200 joined G", extraLedger);

  // ~~DEL has no link to G either. Merging every ledger whose department is not linked would
  // swallow the delta ledger into A along with B's.
  Unlink("B", "G");
  ASSERT_TRUE(Update(chgGroupDepts, "G", "A"));
  EXPECT_EQ(Ledgers("1200"), (Keys{"1200-A", "1200-~~DEL"}));
  ExpectSound("B left G", extraLedger);

  SetGroup("1200", "");
  ASSERT_TRUE(Update(chgAccountGroup, "1200", ""));
  EXPECT_EQ(Ledgers("1200"), (Keys{"1200-", "1200-~~DEL"}));
  EXPECT_NEAR(Balance("1200-"), main, 1e-9);
  EXPECT_NEAR(Balance("1200-~~DEL"), delta, 1e-9);
  EXPECT_EQ(LineAccounts("1200"), (Keys{"1200-/", "1200-~~DEL/~~DEL"}));
  // No fault is expected any more, because the extra ledger is reported only while the account is
  // in a group.
  ExpectSound("1200 left G");
}

// The lambdas put into gRecordStoreFault capture nothing, so they count through these globals. The
// count must be set back to 0 before each run.
int gDeptChangeStores = 0, gDeptChangeFailAt = 0;

// A store refused anywhere in a change takes the whole change back: the caller is told and
// the document is as it was, byte for byte.
TEST_F(DepartmentChanges, AFailedWriteAnywhereTakesTheWholeChangeBack) {
  struct Case {
    const char* name;
    uint8_t kind;
    const char *from, *to;
    std::function<void()> prepare;
  };
  const std::vector<Case> cases = {
      {"4200 leaving G", chgAccountGroup, "4200", "", [] { SetGroup("4200", ""); }},
      {"4000 joining G", chgAccountGroup, "4000", "A", [] { SetGroup("4000", "G"); }},
      {"B leaving G", chgGroupDepts, "G", "A", [] { Unlink("B", "G"); }},
      {"B renamed", chgDeptCode, "B", "RETL", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.prepare) c.prepare();
    // Taken after prepare, whose edit is committed and is not part of the change to be taken back.
    const std::string before = Everything();
    gDeptChangeStores = 0;
    // Lets each store succeed and only counts it; the comma operator returns noErr after the
    // increment.
    gRecordStoreFault = [](int16_t, tPRec) { return ++gDeptChangeStores, OSErr(noErr); };
    {
      // A trial run that learns how many stores the change makes. It calls UpdateLedgers directly,
      // inside a transaction that is then aborted, so the document is ready for the failing runs.
      StSessionTransaction caller(25);
      StAbortableTransaction probe(25);
      ASSERT_TRUE(UpdateLedgers(c.kind, P(c.from), P(c.to)));
      probe.Abort();
    }
    const int stores = gDeptChangeStores;
    // Several stores are needed for a failure to fall midway, with some records already written.
    ASSERT_GT(stores, 3);
    ASSERT_EQ(Everything(), before);
    for (int at = 1; at <= stores; ++at) {
      gDeptChangeStores = 0;
      gDeptChangeFailAt = at;
      // Refuses exactly one store. With gDeptChangeFailAt at 2, the first store passes, the second
      // returns ioErr and later ones would pass again, so an error ignored midway shows up as a
      // change that succeeded.
      gRecordStoreFault = [](int16_t, tPRec) { return ++gDeptChangeStores == gDeptChangeFailAt ? OSErr(ioErr) : OSErr(noErr); };
      std::string why;
      EXPECT_FALSE(Update(c.kind, c.from, c.to, &why)) << "store " << at;
      gRecordStoreFault = nullptr;
      EXPECT_FALSE(why.empty());
      // Stops at the first difference, since each further round needs to start from the same
      // document.
      ASSERT_EQ(Everything(), before) << "store " << at << " of " << stores;
    }
    // The edit made by prepare outlasts the rollbacks, so the next case needs a new book.
    Fresh();
  }
}

// What cannot be done is refused before anything is written: the document stays as it
// was, byte for byte, and the caller is told why.
TEST_F(DepartmentChanges, RefusalsWriteNothing) {
  struct Case {
    const char* name;
    std::function<void(DepartmentChanges&)> prepare;
    uint8_t kind;
    const char *from, *to;
    const char* why;
  };
  // Cases without a prepare step are refused on their arguments or on the book as SetUp made it: B
  // cannot become A, for instance, because 4200-A and 4300-A already exist.
  const std::vector<Case> cases = {
      {"an empty old department", nullptr, chgDeptCode, "", "X", "department"},
      {"an empty new department", nullptr, chgDeptCode, "B", "", "department"},
      {"a department renamed to one with ledgers", nullptr, chgDeptCode, "B", "A", "already has ledgers"},
      {"the delta ledgers' department", nullptr, chgDeptCode, "~~DEL", "X", "department"},
      {"an empty old group", nullptr, chgGroupCode, "", "H", "group"},
      {"a receiving department outside the group", [](DepartmentChanges&) { SetGroup("4000", "G"); },
       chgAccountGroup, "4000", "C", "not in the group"},
      {"an account already departmental joining another group", [](DepartmentChanges&) { SetGroup("4200", "G2"); Link("C", "G2"); },
       chgAccountGroup, "4200", "C", "already has departmental ledgers"},
      {"a group whose linked department does not exist",
       [](DepartmentChanges&) { Link("Z", "G3"); Link("A", "G3"); SetGroup("4000", "G3"); }, chgAccountGroup, "4000",
       "A", "\"Z\" was not found"},
      {"an account that does not exist", nullptr, chgAccountGroup, "9999", "A", "not found"},
      {"a group losing a department to one not in it", [](DepartmentChanges&) { Unlink("B", "G"); }, chgGroupDepts,
       "G", "C", "not in the group"},
      {"a group account without a ledger",
       [](DepartmentChanges&) {
         AddAccount("4700", TwoLetterCode("IN"), 0, "3000", nullptr);
         SetGroup("4700", "G");
         // AddAccount leaves a ledger behind, which is deleted here so that 4700 belongs to G with
         // none. Linking C then gives the group a change that has to reach this account.
         StSessionTransaction operation(25);
         CSelection* l = CSelection::New(kLedgerFile, "");
         l->Search(kSearchNew, CLedger::kConcat, kRelEqual, static_cast<ConstStringPtr>(P("4700-@")));
         l->DeleteSelection();
         l->Dispose();
         Link("C", "G");
       },
       chgGroupDepts, "G", "A", "\"4700\" has no ledger"},
      {"balances past what one ledger holds",
       [](DepartmentChanges&) {
         // Each ledger can hold 900,000,000,000 by itself, but leaving the group would put
         // 1,800,000,000,000 into one.
         for (const char* key : {"4200-A", "4200-B"})
           ChangeLedger(key, [](CLedger& l) { l.WBalance(gPeriods.CurrentPeriod(), 900000000000.0); });
         SetGroup("4200", "");
       },
       chgAccountGroup, "4200", "", "would not fit"},
      {"a department linked that does not exist", nullptr, chgDeptGroups, "Q", "", "not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    if (c.prepare) c.prepare(*this);
    // Taken after prepare, so the comparison covers only what the refused change might have
    // written.
    const std::string before = Everything();
    std::string why;
    EXPECT_FALSE(Update(c.kind, c.from, c.to, &why));
    // The expected text is a fragment of the reason, which ties each refusal to its own cause and
    // not merely to some failure.
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(Everything(), before);
  }
}

}  // namespace
}  // namespace qs_test
