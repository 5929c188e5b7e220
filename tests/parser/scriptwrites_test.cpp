// The script functions that write one record or propose a code, over a small document on
// disk: budgets stored by SetBudget and what it refuses, name codes from SuggestNameCode
// against the codes the document holds, and the has-image flag that SyncTransactionImage
// keeps in step with the pictures folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/selection.h"
#include "expression_support.h"
#include "foundation/files/magicfolders.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periodops.h"
#include "model/records/recordqueries.h"
#include "schema/schema.h"
#include "model/transactions/transaction.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/queryfns.h"
#include "parser/intrinsics/registry.h"
#include "script_support.h"
#include "support/querydocument.h"

namespace {

using qs_test::Error;
using qs_test::Number;
using qs_test::Outcome;
using qs_test::Text;

// Error numbers that SetBudget and SyncTransactionImage answer with, compared through Error()
// against the Outcome of an expression.
constexpr int16_t kErrNumberOutOfRange = 23;
constexpr int16_t kErrPrivilegeViolation = 24;
constexpr int16_t kErrBadBudgetLetter = 31;

class ScriptWritesTest : public testing::Test {
 protected:
  ScriptWritesTest() {
    InsertIntrinsics(scope.root);
    InsertScriptQueryFunctions(scope.root);
  }
  void SetUp() override {
    ASSERT_TRUE(doc.ready);
    // A period is the year's number times 100 plus the month, and in this document 2023 is year 1,
    // so 31 March 2024 falls in 203. The 70 in budget A of that period is what the refusal tests
    // expect to find unchanged.
    doc.AddLedger("1000", "", TwoLetterCode("AS"), {}, {{203, 70}});
    // Shares the code 1000 with the ledger above. Their Concat values are "1000-" and "1000-NY",
    // so a write that matched on the code alone would show up in the wrong one.
    doc.AddLedger("1000", "NY", TwoLetterCode("AS"), {});
    doc.AddLedger("2000", "", TwoLetterCode("LI"), {});
  }

  // A failed parse is not a test failure here: ok goes into ReadOutcome with the value, so a
  // refusal comes back as an Outcome that can be compared with Error().
  Outcome Eval(const std::string& text) {
    qs_test::OwnedValue result;
    bool ok = scope.parser->Parse(text.c_str(), result.get(), scope.table);
    return qs_test::ReadOutcome(*scope.parser, result.get(), ok);
  }

  // Budget A or B of the period in the ledger with this Concat; -1 when there is none.
  double Budget(const char* concat, tPeriod p, bool b = false) {
    // A new selection and ledger object are made on each call, so the figure is read after the
    // script has run. The -1 for a missing ledger is a value that no case here stores.
    CSelection* ledgers = CSelection::New(kLedgerFile, "");
    double budget = -1;
    if (SelectEqual(ledgers, CLedger::kConcat, qs_test::P(concat)) && !ledgers->Empty()) {
      auto* ledger = new CLedger;
      // The ledger is tied to the selection first, then the selection moves to its match, and Read
      // loads from that position.
      ledger->IRecord(ledgers);
      ledgers->FirstRecord();
      ledger->Read();
      budget = ledger->RBudget(p, b);
      // The ledger goes before the selection it was set up with.
      ledger->Dispose();
    }
    ledgers->Dispose();
    return budget;
  }

  // Members are built in this order and destroyed in reverse, so the parser scope goes first, then
  // the document, and the locale stays pinned around both.
  qs_test::PinnedLocale locale{"en_AU"};
  qs_test::QueryDocument doc;
  qs_test::ParserScope scope;
};

// --- SetBudget ---

TEST_F(ScriptWritesTest, SetBudgetStoresWholeAmountsInTheNamedLedger) {
  struct Case {
    const char* expression;
    const char* concat;
    tPeriod period;
    bool b;
    double stored;
  };
  // The first two rows write the same slot, since 1 and 31 March both fall in 203, so each result
  // has to be checked before the next row runs. "1000" and "1000-" reach the same ledger, "Actual"
  // is taken as budget A, and 1000000000 is still accepted as an amount.
  const Case cases[] = {
      // Halves go to the even neighbour.
      {"SetBudget(\"A\", \"1000\", Date(31, 3, 2024), 10.5)", "1000-", 203, false, 10},
      {"SetBudget(\"A\", \"1000\", Date(1, 3, 2024), 11.5)", "1000-", 203, false, 12},
      {"SetBudget(\"B\", \"1000\", Date(15, 5, 2024), -2.5)", "1000-", 205, true, -2},
      {"SetBudget(\"Actual\", \"1000-\", Date(15, 1, 2023), 1000000000)", "1000-", 101, false,
       1000000000},
      {"SetBudget(\"A\", \"1000-NY\", Date(15, 2, 2024), 99.4)", "1000-NY", 202, false, 99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.expression), Number(0)) << c.expression;
    EXPECT_EQ(Budget(c.concat, c.period, c.b), c.stored) << c.expression;
  }
  // Budget B of the same period and the other ledger are untouched.
  EXPECT_EQ(Budget("1000-", 203, true), 0);
  EXPECT_EQ(Budget("1000-NY", 203), 0);
}

// A Lookup of constant texts keeps what the texts name, never the record's figures: a
// budget changed between two Lookups of one script, and between the passes of a loop at
// the same call, is read afresh each time.
TEST_F(ScriptWritesTest, LookupsOfConstantTextsSeeTheBudgetsAScriptChanges) {
  qs_test::ScriptModule module;
  ASSERT_TRUE(module.Compile(
      "on Twice\n"
      "  let before = Lookup(\"1000\", \"Ledger.BudgetA\")\n"
      "  SetBudget(\"A\", \"1000\", Date(31, 3, 2024), 95)\n"
      "  let after = Lookup(\"1000\", \"Ledger.BudgetA\")\n"
      "  return before * 1000 + after\n"
      "end\n"
      "on Rising\n"
      "  let total = 0\n"
      "  foreach i in (1, 3)\n"
      "    SetBudget(\"A\", \"1000\", Date(31, 3, 2024), i * 10)\n"
      "    let total = total * 100 + Lookup(\"1000\", \"Ledger.BudgetA\")\n"
      "  endfor\n"
      "  return total\n"
      "end\n"))
      << module.message;
  // Both readings are packed into one number: 70 * 1000 + 95. A second Lookup that repeated the
  // first figure would give 70070.
  EXPECT_EQ(module.Call("Twice"), Number(70095));
  // The loop counts 1, 2, 3 and each pass appends two digits: 10, then 10 * 100 + 20 = 1020, then
  // 1020 * 100 + 30 = 102030. A figure kept from the first pass would give 101010.
  EXPECT_EQ(module.Call("Rising"), Number(102030));
  EXPECT_EQ(Budget("1000-", 203), 30);
}

TEST_F(ScriptWritesTest, SetBudgetRefusesBadArgumentsWithoutWriting) {
  // The letter must be a capital, and an amount half a unit beyond minus 1000000000 is already out
  // of range. A period number or a text that looks like a date does not count as a date. "2000-NY"
  // joins a code and a branch that both occur, but not in one ledger.
  const std::pair<const char*, int16_t> cases[] = {
      {"SetBudget(\"C\", \"1000\", Date(31, 3, 2024), 5)", kErrBadBudgetLetter},
      {"SetBudget(\"a\", \"1000\", Date(31, 3, 2024), 5)", kErrBadBudgetLetter},
      {"SetBudget(\"\", \"1000\", Date(31, 3, 2024), 5)", kErrBadBudgetLetter},
      {"SetBudget(\"A\", \"1000\", Date(31, 3, 2024), 2000000000)", kErrNumberOutOfRange},
      {"SetBudget(\"A\", \"1000\", Date(31, 3, 2024), -1000000000.5)", kErrNumberOutOfRange},
      {"SetBudget(\"A\", \"1000\", 203, 5)", kErrDateRequired},
      {"SetBudget(\"A\", \"1000\", \"31/3/2024\", 5)", kErrDateRequired},
      {"SetBudget(\"A\", \"9999\", Date(31, 3, 2024), 5)", kErrBadSearch},
      {"SetBudget(\"A\", \"2000-NY\", Date(31, 3, 2024), 5)", kErrBadSearch},
      {"SetBudget(\"A\", \"1000\", Date(31, 3, 2024))", kErrWrongArgumentCount},
  };
  for (const auto& [expression, error] : cases) {
    EXPECT_EQ(Eval(expression), Error(error)) << expression;
  }
  EXPECT_EQ(Budget("1000-", 203), 70);
}

TEST_F(ScriptWritesTest, SetBudgetNeedsAWritableDocumentAndTheLedgersLock) {
  // One valid call is used throughout, so each refusal can only come from the state set around it.
  const char* expression = "SetBudget(\"A\", \"1000\", Date(31, 3, 2024), 5)";
  {
    ScopedSetting<bool (*)()> readOnly(gUserIsReadOnly, [] { return true; });
    EXPECT_EQ(Eval(expression), Error(kErrPrivilegeViolation));
  }
  // SetLockGrant hands back the function it replaces, which is put back by hand below. The check
  // in between is an EXPECT, so a failure there still reaches the restoring line.
  LockGrantFunc previous = SetLockGrant([](const CSelection*, int32_t) { return false; });
  EXPECT_EQ(Eval(expression), Error(kErrPrivilegeViolation));
  SetLockGrant(previous);
  {
    ScopedSetting<bool> searching(gSuppressUnsafeFuncs, true);
    EXPECT_EQ(Eval(expression), Error(kErrUnsafeFunction));
  }
  {
    // Before the document has started, SetBudget answers an error, unlike SuggestNameCode and
    // SyncTransactionImage, which give the text "no context".
    ScopedSetting<bool> opening(gDocumentStartedUp, false);
    EXPECT_EQ(Eval(expression), Error(kErrPrivilegeViolation));
  }
  EXPECT_EQ(Budget("1000-", 203), 70);
  // With every setting restored the same call succeeds, which shows that the expression itself was
  // never the reason for a refusal.
  EXPECT_EQ(Eval(expression), Number(0));
  EXPECT_EQ(Budget("1000-", 203), 5);
}

// A period whose budget slot has scrolled away answers an error and leaves the process
// running.
TEST_F(ScriptWritesTest, SetBudgetRefusesPeriodsBeforeTheFirstBudgetSlot) {
  // Moves the current period on to January of year 4, far enough for the earliest periods to lose
  // their budget slots.
  doc.periods.CurrentPeriod = 401;
  doc.periods.OpenCount = 1;
  // The dates of each period up to the current one are filled in to match. Offset steps over the
  // year's end, from 112 to 201, where adding 1 would give 113.
  for (tPeriod p = 101; p <= 401; p = gPeriods.Offset(p, 1)) {
    int16_t slot = gPeriods.PerToBalIndex(p);
    // A period opens one day, 86400 seconds, after the end of the month before it. For January the
    // month passed is 0.
    doc.periods.OpenedDates[slot] =
        qs_test::QueryDocument::PeriodEnd(CPeriods::PYearOf(p), CPeriods::PMonthOf(p) - 1) + 86400;
    doc.periods.EndDates[slot] =
        qs_test::QueryDocument::PeriodEnd(CPeriods::PYearOf(p), CPeriods::PMonthOf(p));
  }
  // The refusal below means something only if period 101 really is out of reach, so the test stops
  // here otherwise.
  ASSERT_GT(gPeriods.FirstAccessibleBudget(), tPeriod(101));
  EXPECT_EQ(Eval("SetBudget(\"A\", \"1000\", Date(15, 1, 2023), 5)"), Error(kErrInvalidPeriod));
  tPeriod first = gPeriods.FirstAccessibleBudget();
  // The date depends on the period found above, so it is handed to the script as a variable.
  // Despite its name it holds the last day of that period, and any day of the month would select
  // the same slot.
  qs_test::AddVariable(scope.table, "firstDay",
                       qs_test::DateValue(qs_test::QueryDocument::PeriodEnd(
                           CPeriods::PYearOf(first), CPeriods::PMonthOf(first))));
  EXPECT_EQ(Eval("SetBudget(\"A\", \"1000\", firstDay, 5)"), Number(0));
  EXPECT_EQ(Budget("1000-", first), 5);
}

// --- SuggestNameCode ---

// The name codes of an in-memory document.
class NameCodes : public RecordQueries {
 public:
  // The test appends to this list to play the part of a name being saved with a proposed code.
  std::vector<std::string> codes;

  bool NameCodeExists(ConstStringPtr code) override {
    return std::find(codes.begin(), codes.end(), PToStd(code)) != codes.end();
  }
  // Gives the lowest code that starts with the prefix. Calling rfind with position 0 tests the
  // start of the text only, and the comma expression copies the code out before returning true.
  // When nothing matches, code is left as it was.
  bool FirstNameCodeWithPrefix(ConstStringPtr prefix, StringPtr code) override {
    std::vector<std::string> sorted = Sorted();
    for (const std::string& c : sorted) {
      if (c.rfind(PToStd(prefix), 0) == 0) return StdToP(c, code), true;
    }
    return false;
  }
  // Walks down from the highest code to the first that has the prefix and does not exceed the
  // limit. With AB1, AB5 and AB9 and the limit AB6, it gives AB5.
  bool GreatestNameCodeWithPrefix(ConstStringPtr prefix, ConstStringPtr limit,
                                  StringPtr code) override {
    std::vector<std::string> sorted = Sorted();
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
      if (it->rfind(PToStd(prefix), 0) == 0 && *it <= PToStd(limit)) return StdToP(*it, code), true;
    }
    return false;
  }

 private:
  // Sorts a copy, so codes itself stays in the order of insertion.
  std::vector<std::string> Sorted() const {
    std::vector<std::string> sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }
};

TEST_F(ScriptWritesTest, SuggestNameCodeUsesTheCleanedUpperCasedStartOfTheName) {
  NameCodes names;
  // The global then points at a local object, so it must be cleared before this test returns. The
  // checks in between are EXPECTs, which do not leave early.
  SetRecordQueries(&names);
  // In "zo\xC3\xAB" the third byte is only the first half of a two-byte letter, so the prefix
  // stops at ZO. In "\xC3\xA9ta" the letter takes two bytes and t the third, and both are
  // upper-cased.
  struct Case {
    const char* name;
    const char* prefix;
  };
  // The first three bytes, never part of a character; '@' and blanks become '_'.
  const Case cases[] = {
      {"ab c", "AB_"}, {"a@bc", "A_B"}, {"zo\xC3\xAB", "ZO"}, {"\xC3\xA9ta", "\xC3\x89T"},
      {"x", "X"},
  };
  for (const Case& c : cases) {
    Outcome first = Eval(std::string("SuggestNameCode(\"") + c.name + "\")");
    EXPECT_EQ(first.text.rfind(c.prefix, 0), 0u) << c.name << " gave " << first.text;
    // A bare prefix is not enough: something must follow it. What follows is left open.
    EXPECT_GT(first.text.size(), std::string(c.prefix).size()) << c.name;
    // Once a name holds it, the next proposal is another code.
    names.codes.push_back(first.text);
    Outcome second = Eval(std::string("SuggestNameCode(\"") + c.name + "\")");
    EXPECT_EQ(second.text.rfind(c.prefix, 0), 0u) << c.name;
    EXPECT_NE(second.text, first.text) << c.name;
  }
  EXPECT_EQ(Eval("SuggestNameCode()"), Error(kErrWrongArgumentCount));
  EXPECT_EQ(Eval("SuggestNameCode(\"a\", \"b\")"), Error(kErrWrongArgumentCount));
  {
    ScopedSetting<bool> searching(gSuppressUnsafeFuncs, true);
    EXPECT_EQ(Eval("SuggestNameCode(\"ab\")"), Error(kErrUnsafeFunction));
  }
  {
    ScopedSetting<bool> opening(gDocumentStartedUp, false);
    EXPECT_EQ(Eval("SuggestNameCode(\"ab\")"), Text("no context"));
  }
  SetRecordQueries(nullptr);
}

// --- SyncTransactionImage ---

class TransactionImagesTest : public ScriptWritesTest {
 protected:
  void SetUp() override {
    // The base builds the ledgers and checks the document. An ASSERT that fails inside it leaves
    // only that function, not this one.
    ScriptWritesTest::SetUp();
    ASSERT_TRUE(pictures.Made());
    gTransactionImagesFolderSpec.SpecifyExistingFolder(pictures.Root().c_str());
    ASSERT_TRUE(gTransactionImagesFolderSpec.Good());
    // Cancelled (bit 0) and marked as having an image.
    doc.AddRecord(kTransactionFile, {{"OurRef", "INV1"}, {"Flags", std::to_string(1 | 0x100000)}});
    doc.AddRecord(kTransactionFile, {{"OurRef", "INV2"}});
    // Picture files are named by sequence number, so the numbers given to the two records are
    // collected here. The tests rely on the walk following the order of adding: sequences[0] is
    // INV1 and sequences[1] is INV2.
    CSelection* all = CSelection::New(kTransactionFile, "");
    all->AllRecords();
    for (all->FirstRecord(); !all->EndSelection(); all->NextRecord()) {
      sequences.push_back(all->SequenceNumber());
    }
    all->Dispose();
    ASSERT_EQ(sequences.size(), 2u);
  }
  // The folder specification is global and the temporary folder goes with the fixture, so it is
  // reset before another test can use it.
  void TearDown() override { gTransactionImagesFolderSpec.IFileSpec(); }

  // Finds the record by field 1, the sequence number given as text, and reads it through a new
  // object. A missing record gives -1, which differs from the 0 of a record with no flags set.
  int32_t Flags(uint32_t sequence) {
    CSelection* selection = CSelection::New(kTransactionFile, "");
    int32_t flags = -1;
    if (SelectEqual(selection, 1, qs_test::P(std::to_string(sequence))) && !selection->Empty()) {
      auto* transaction = new CTransaction;
      transaction->IRecord(selection);
      selection->FirstRecord();
      transaction->Read();
      flags = transaction->RFlags();
      transaction->Dispose();
    }
    selection->Dispose();
    return flags;
  }
  Outcome Sync(uint32_t sequence) {
    return Eval("SyncTransactionImage(" + std::to_string(sequence) + ")");
  }

  qs_test::TempFolder pictures{"pictures"};
  std::vector<uint32_t> sequences;
};

TEST_F(TransactionImagesTest, FlagFollowsTheImageFile) {
  uint32_t flagged = sequences[0], plain = sequences[1];
  // SyncTransactionImage answers 1 or 0 for whether an image is there. INV1 starts as 1 | 0x100000
  // with no file, so only the image bit is dropped and the cancelled bit stays.
  EXPECT_EQ(Sync(flagged), Number(0));
  EXPECT_EQ(Flags(flagged), 1);
  pictures.MakeFile(std::to_string(plain) + ".png", "image");
  EXPECT_EQ(Sync(plain), Number(1));
  EXPECT_EQ(Flags(plain), 0x100000);
  // The .jpg counts just as the .png did, and setting the bit again keeps bit 0.
  pictures.MakeFile(std::to_string(flagged) + ".jpg", "image");
  EXPECT_EQ(Sync(flagged), Number(1));
  EXPECT_EQ(Flags(flagged), 1 | 0x100000);
  // Without a pictures folder no transaction has an image.
  gTransactionImagesFolderSpec.IFileSpec();
  EXPECT_EQ(Sync(flagged), Number(0));
  EXPECT_EQ(Flags(flagged), 1);
}

TEST_F(TransactionImagesTest, MissingOrLockedTransactionsAnswerAnErrorValue) {
  // With a picture in place, a sync that got through would set the flag. The 0 read further down
  // therefore shows that the locked record was not written.
  pictures.MakeFile(std::to_string(sequences[1]) + ".png", "image");
  // Only two records exist, so a number 100 beyond the second belongs to neither.
  EXPECT_EQ(Sync(sequences[1] + 100), Error(kErrPrivilegeViolation));
  EXPECT_EQ(Eval("SyncTransactionImage(-1)"), Error(kErrPrivilegeViolation));
  LockGrantFunc previous = SetLockGrant([](const CSelection*, int32_t) { return false; });
  EXPECT_EQ(Sync(sequences[1]), Error(kErrPrivilegeViolation));
  SetLockGrant(previous);
  EXPECT_EQ(Flags(sequences[1]), 0);
  EXPECT_EQ(Eval("SyncTransactionImage()"), Error(kErrWrongArgumentCount));
  EXPECT_EQ(Eval("SyncTransactionImage(1, 2)"), Error(kErrWrongArgumentCount));
  {
    ScopedSetting<bool> searching(gSuppressUnsafeFuncs, true);
    EXPECT_EQ(Sync(sequences[1]), Error(kErrUnsafeFunction));
  }
  ScopedSetting<bool> opening(gDocumentStartedUp, false);
  EXPECT_EQ(Sync(sequences[1]), Text("no context"));
}

}  // namespace
