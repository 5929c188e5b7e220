// The built-ins that read the open document, over a small document built on disk: record
// counts and joined texts of searches, ledger balances, movements and budgets, look-ups by
// code, field labels and credential tests; each with a document open and without one
// ("no context"); and the period and date functions over the document's periods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expression_support.h"
#include "script_support.h"
#include "model/document/docsettings.h"
#include "model/records/record.h"
#include "model/transactions/refnumbers.h"
#include "parser/intrinsics/lookupfns.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/queryfns.h"
#include "parser/intrinsics/registry.h"
#include "support/querydocument.h"

namespace queryfns_test {
namespace {

using qs_test::Error;
using qs_test::Number;
using qs_test::Outcome;
using qs_test::Text;

struct Case {
  const char* expression;
  Outcome expected;
};

// Holds one parser with the built-ins registered in the root table. Formulas are parsed against
// the scope's own table and still find the built-ins. The locale is declared before the scope, so
// it is pinned before the parser exists and released after it has gone.
class Expressions {
 public:
  Expressions() { InsertIntrinsics(scope.root); }
  Outcome Eval(const std::string& text) {
    qs_test::OwnedValue result;
    bool ok = scope.parser->Parse(text.c_str(), result.get(), scope.table);
    // The parse flag and the value go in together, so an error code and a plain result come back
    // as one Outcome that EXPECT_EQ can compare.
    return qs_test::ReadOutcome(*scope.parser, result.get(), ok);
  }
  // The date an expression gives; 0 for any other kind.
  uint32_t EvalDate(const std::string& text) {
    qs_test::OwnedValue result;
    scope.parser->Parse(text.c_str(), result.get(), scope.table);
    return result->kind == VDATE ? result->date : 0;
  }
  CParser& Parser() { return *scope.parser; }

 private:
  qs_test::PinnedLocale locale{"en_AU"};
  qs_test::ParserScope scope;
};

// A namespace variable, because the delay hook is a plain function pointer and cannot carry a
// capture. SetUp empties it, so a test sees just its own delays.
std::vector<uint32_t> gDelays;
void RecordDelay(uint32_t milliseconds) { gDelays.push_back(milliseconds); }

// Ledgers 1000- (movements 100 in 101, 50 in 112, 10 in 201, 5 in 203; budget A 70 in
// 203 and 80 in 205), 1000-NY (1000 in 101) and 2000- (-40 in 202); a name, a login, a
// payment and a currency.
class QueryFunctionsTest : public testing::Test, public Expressions {
 protected:
  void SetUp() override {
    // A fatal failure here leaves SetUp and skips the test body, but TearDown still runs, so the
    // hook and the cash flag are put back in that case too.
    ASSERT_TRUE(doc.ready);
    // Periods read as a year digit and a two-digit month, so 201 follows 112. This ledger adds up
    // to 100 + 50 + 10 + 5 = 165 by period 203, the figure many cases below rest on.
    doc.AddLedger("1000", "", TwoLetterCode("AS"), {{101, 100}, {112, 50}, {201, 10}, {203, 5}},
                  {{203, 70}, {205, 80}});
    doc.AddLedger("1000", "NY", TwoLetterCode("AS"), {{101, 1000}});
    // The negative balance makes searches on the sign of a balance tell ledgers apart, and brings
    // the total of all three to 165 + 1000 - 40 = 1125.
    doc.AddLedger("2000", "", TwoLetterCode("LI"), {{202, -40}});
    // At 600 characters this is longer than a Pascal string can hold. The change of letter after
    // 300 shows up a text cut at 255 or a first part read twice.
    comment = std::string(300, 'a') + std::string(300, 'b');
    doc.AddRecordWithLongText(kNameFile, {{"Code", "ACME"}, {"Name", "Acme Ltd"}, {"Colour", "2"},
                                          {"PaymentMethod", "1"}},
                              "Comment", comment);
    // Exactly 255 characters, the longest text a Str255 holds: the boundary between a short text
    // and one that must be read in full by other means.
    doc.AddRecordWithLongText(kNameFile, {{"Code", "EXACT"}, {"Name", "Exact"}}, "Comment",
                              std::string(255, 'x'));
    Str255 stored;
    StdToP("SECRET", stored);
    // The password is turned into its stored form in place, so the login record below never holds
    // the plain word.
    OneWayEncryptPassword(stored);
    doc.AddRecord(kLoginFile, {{"Initials", "JB"}, {"Name", "Jo Bloggs"}, {"Password", PToStd(stored)}});
    doc.AddRecord(kLoginFile, {{"Initials", "NP"}, {"Name", "No Password"}});
    // The two numbers differ on purpose: a look-up by 88 succeeds and one by 77 does not, which
    // shows which of the two fields is searched.
    doc.AddRecord(kPaymentsFile, {{"InvoiceID", "77"}, {"CashTrans", "88"}});
    // The last ledger search is remembered outside the fixture. Without this call, the
    // repeated-search warning in one test would depend on which test ran before it.
    ForgetLastLedgerSearch();
    // The run of failures also outlives a test, and the expected delays start from the first step,
    // 250.
    ResetAuthenticateFailures();
    gDelays.clear();
    // Puts the recorder in place of the real sleep, so refused logins are measured without making
    // the test wait.
    gAuthenticateDelay = RecordDelay;
  }
  void TearDown() override {
    gAuthenticateDelay = SleepMilliseconds;
    // Reset here and not in the test that sets it, so a check that fails there cannot leave cash
    // mode on for the next test.
    gCashMode = false;
  }

  qs_test::QueryDocument doc;
  std::string comment;
};

TEST_F(QueryFunctionsTest, LedgerBalancesMovementsAndBudgets) {
  // Actual balances are cumulative: 112 gives 100 + 50 = 150, and 15 February 2024 falls in 202,
  // giving 160. A budget balance is the figure of its one period, so 205 gives 80 and not 70 + 80;
  // GetMovement is what adds budgets up to 150. A movement includes both ends, as 50 + 10 + 5 = 65
  // for 112 to 203, and a reversed range gives 0.
  const Case cases[] = {
      {"GetBalance(\"Concat = \\\"1000-\\\"\", 203)", Number(165)},
      {"GetBalance(\"Concat = \\\"1000-\\\"\", 112)", Number(150)},
      // A later period reads as the current one.
      {"GetBalance(\"Concat = \\\"1000-\\\"\", 208)", Number(165)},
      {"GetBalance(\"Concat = \\\"1000-\\\"\", Date(15, 2, 2024))", Number(160)},
      // Both departments of the account, found by a field without an index.
      {"GetBalance(\"AccountCode = \\\"1000\\\"\", 203)", Number(1165)},
      {"GetBalance(\"Concat = \\\"1000@\\\"\", 203)", Number(1165)},
      {"GetBalance(\"Concat = \\\"9999-\\\"\", 203)", Number(0)},
      {"GetBalance(\"Concat = \\\"1000-\\\"\", 203, \"A\")", Number(70)},
      {"GetBalance(\"Concat = \\\"1000-\\\"\", 205, \"Actual budget\")", Number(80)},
      {"GetBalance(\"Concat = \\\"1000-\\\"\", 203, \"B\")", Number(0)},
      {"GetBalance(\"Concat = \\\"1000-\\\"\", 222, \"A\")", Number(0)},
      {"GetBalance(\"Concat = \\\"1000-\\\"\", 115)", Error(kErrInvalidPeriod)},
      {"GetBalance(\"1\", 203)", Number(1125)},
      {"GetBalance(\"Concat = \\\"1000-\\\"\")", Error(kErrWrongArgumentCount)},
      {"GetMovement(\"Concat = \\\"1000-\\\"\", 112, 203)", Number(65)},
      {"GetMovement(\"Concat = \\\"1000-\\\"\", 203, 112)", Number(0)},
      // Actual figures stop at the current period; budgets go on.
      {"GetMovement(\"Concat = \\\"1000-\\\"\", 201, 205)", Number(15)},
      {"GetMovement(\"Concat = \\\"1000-\\\"\", 203, 205, \"A\")", Number(150)},
      {"GetMovement(\"AccountCode = \\\"2000\\\"\", 101, 203)", Number(-40)},
      {"GetMovement(\"Concat = \\\"1000-\\\"\", 101, 113)", Error(kErrInvalidPeriod)},
      {"GetMovement(\"Concat = \\\"1000-\\\"\", 101)", Error(kErrWrongArgumentCount)},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(QueryFunctionsTest, LedgerSearchErrorsAndCashMode) {
  // The formula is tested against each ledger: 165 and 1000 pass, -40 does not, so the sum is
  // 1165.
  EXPECT_EQ(Eval("GetBalance(\"Balance > 10\", 203)"), Number(1165));
  EXPECT_EQ(Eval("GetBalance(\"Balance >\", 203)"), Error(kErrBadSearch));
  EXPECT_EQ(Eval("GetBalance(\"Nosuch = 1\", 203)"), Error(kErrBadSearch));
  // The searches that follow are valid ones, so the error can come from nothing but the mode.
  gCashMode = true;
  EXPECT_EQ(Eval("GetBalance(\"1\", 203)"), Error(kErrCashMode));
  EXPECT_EQ(Eval("GetMovement(\"1\", 201, 203)"), Error(kErrCashMode));
}

TEST_F(QueryFunctionsTest, RepeatedLedgerSearchLeavesTheWarning) {
  // Warnings must be on before the first call, because the second call is judged against the
  // search the first one left behind.
  Parser().warnings = true;
  Eval("GetBalance(\"Concat = \\\"1000-\\\"\", 203)");
  EXPECT_EQ(Parser().warningText[0], 0);
  // Another function and a lower-case field name, yet it counts as the same search: the memory is
  // shared by both functions and the comparison ignores case.
  Eval("GetMovement(\"concat = \\\"1000-\\\"\", 201, 203)");
  // Searching backwards from position 0 matches at the start or not at all, so this checks how the
  // warning begins and leaves the rest of its text free.
  EXPECT_EQ(PToStd(Parser().warningText).rfind("GetMovement/GetBalance called again with same search.", 0), 0u);
}

TEST_F(QueryFunctionsTest, FindCountsAndJoinsFieldTexts) {
  // With a field after the dot, the third argument limits how many records are joined, so 0 gives
  // an empty text. "Concat-" sorts downwards: of 2000-, 1000-NY and 1000-, a limit of 2 keeps the
  // first two. Without a field the answer is the number of records found.
  const Case cases[] = {
      {"Find(\"Ledger\", \"1\")", Number(3)},
      {"Find(\"Ledger\", \"AccountCode = \\\"1000\\\"\")", Number(2)},
      {"Find(\"Name\", \"Code = \\\"NONE\\\"\")", Number(0)},
      {"Find(\"Ledger.Concat\", \"AccountCode = \\\"1000\\\"\", 3)", Text("1000-, 1000-NY")},
      {"Find(\"Ledger.Concat\", \"1\", 2, \"|\", \"Concat-\")", Text("2000-|1000-NY")},
      {"Find(\"Ledger.Concat\", \"1\", 0)", Text("")},
      // Empty texts are left out, delimiter and all.
      {"Find(\"Ledger.Department\", \"1\", 3)", Text("NY")},
      {"Find(\"Nosuch\", \"1\")", Error(kErrUnknownFile)},
      // A general formula, names resolved over each record.
      {"Find(\"Ledger\", \"Balance > 1\")", Number(2)},
      {"Find(\"Ledger.Concat\", \"Balance > 1 and Department = \\\"NY\\\"\", 3)", Text("1000-NY")},
      {"Find(\"Ledger\", \"Balance >\")", Error(kErrBadSearch)},
      {"Find(\"Ledger\")", Error(kErrWrongArgumentCount)},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(QueryFunctionsTest, SumSelectionAddsAFieldOverTheRecordsFound) {
  EXPECT_EQ(Eval("SumSelection(\"Ledger.Balance\", \"AccountCode = \\\"1000\\\"\")"), Number(1165));
  EXPECT_EQ(Eval("SumSelection(\"Nosuch.Balance\", \"1\")"), Error(kErrUnknownFile));
  EXPECT_EQ(Eval("SumSelection(\"Ledger.Balance\", \"Balance < 0\")"), Number(-40));
  // An expression over each record found.
  EXPECT_EQ(Eval("SumSelection(\"Ledger.Balance * 2\", \"AccountCode = \\\"1000\\\"\")"), Number(2330));
  EXPECT_EQ(Eval("SumSelection(\"Ledger.Balance +\", \"1\")"), Error(kErrBadEmbeddedExpression));
  // With this flag set the sum is 0 before the table name is even looked up: the unknown table
  // that was an error above no longer is. The flag is cleared by hand below because TearDown does
  // not touch it.
  gShortCircuitSumSelection = true;
  EXPECT_EQ(Eval("SumSelection(\"Nosuch.Balance\", \"1\")"), Number(0));
  gShortCircuitSumSelection = false;
}

TEST_F(QueryFunctionsTest, LookupAnswersAFieldOfTheRecordWithTheCode) {
  // A code that finds no record gives an empty text, while an unknown table or field is an error.
  // Codes match whatever their case, and an empty field text hands the code itself back.
  const Case cases[] = {
      {"Lookup(\"acme\", \"Name.Name\")", Text("Acme Ltd")},
      {"Lookup(\"ACME\", \"Name.Colour\")", Text("Red")},
      {"Lookup(\"NOBODY\", \"Name.Name\")", Text("")},
      // A ledger code without a department finds the account's ledger without one.
      {"Lookup(\"1000\", \"Ledger.Balance\")", Number(165)},
      {"Lookup(\"1000-NY\", \"Ledger.Balance\")", Number(1000)},
      {"Lookup(\"1000\", \"Ledger.Type\")", Text("AS")},
      // InvoiceID asks whether the cash transaction has a payment.
      {"Lookup(\"88\", \"Payments.InvoiceID\")", Number(1)},
      {"Lookup(\"77\", \"Payments.InvoiceID\")", Number(0)},
      {"Lookup(\"JB\", \"Login.Name\")", Text("Jo Bloggs")},
      {"Lookup(\"ACME\", \"\")", Text("ACME")},
      {"Lookup(\"ACME\", \"Nosuch.Name\")", Error(kErrUnknownFile)},
      {"Lookup(\"ACME\", \"Name.Nosuch\")", Error(kErrUnknownIdentifier)},
      {"Lookup(\"ACME\")", Error(kErrWrongArgumentCount)},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
  // Long fields must come back whole. They are checked apart from the table because their expected
  // texts are built at run time.
  EXPECT_EQ(Eval("Lookup(\"ACME\", \"Name.Comment\")"), Text(comment));
  EXPECT_EQ(Eval("Lookup(\"EXACT\", \"Name.Comment\")"), Text(std::string(255, 'x')));
  // A script's call of constant texts keeps what they name between calls; each answer,
  // the second time as the first, is the one above.
  for (const Case& c : cases) {
    // A new module for each case, so nothing kept for one call can answer another.
    qs_test::ScriptModule module;
    // Twice throws away Main's first answer and returns the second, so the value checked is one
    // given after the call has already run.
    ASSERT_TRUE(module.Compile(std::string("on Main\n  return ") + c.expression + "\nend\n" +
                               "on Twice\n  let a = Main()\n  return Main()\nend\n"))
        << c.expression << module.message;
    EXPECT_EQ(module.Call("Main"), c.expected) << c.expression;
    EXPECT_EQ(module.Call("Twice"), c.expected) << c.expression;
  }
}

TEST_F(QueryFunctionsTest, FieldLabelsFallBackToTheFieldName) {
  // Category1 has no label of its own in the document yet, so its field name is the answer. With a
  // second argument the answer is the name of that colour number.
  EXPECT_EQ(Eval("FieldLabel(\"Name.Category1\")"), Text("Category1"));
  EXPECT_EQ(Eval("FieldLabel(\"Transaction.Colour\", 3)"), Text("Magenta"));
  EXPECT_EQ(Eval("FieldLabel(\"Name.Code\")"), Text("Code"));
  // The hook labels whatever it is asked about "Region". Code still reads "Code" below, so the
  // hook is not consulted for that field.
  gDocumentFieldLabel = [](int16_t, int16_t, StringPtr label) { StdToP("Region", label); };
  EXPECT_EQ(Eval("FieldLabel(\"Name.Category1\")"), Text("Region"));
  EXPECT_EQ(Eval("FieldLabel(\"Name.Code\")"), Text("Code"));
  // The hook is global and TearDown leaves it alone, so it has to be cleared here.
  gDocumentFieldLabel = nullptr;
  EXPECT_EQ(Eval("FieldLabel()"), Error(kErrWrongArgumentCount));
}

TEST(FindFileAndFieldNumTest, DetailFieldsWithOrWithoutTheirPrefix) {
  int16_t table = 0, plain = 0, prefixed = 0;
  FindFileAndFieldNum(qs_test::P("Detail.Account"), &table, &plain);
  EXPECT_EQ(table, kDetailFile);
  FindFileAndFieldNum(qs_test::P("Detail.Detail.Account"), &table, &prefixed);
  // Without this check, two failed look-ups that both gave -1 would pass the comparison below.
  EXPECT_GE(plain, 4);
  EXPECT_EQ(plain, prefixed);
  FindFileAndFieldNum(qs_test::P("NoDot"), &table, &plain);
  // A name without a dot gives 0 for both numbers, and an unknown table gives -1, so a caller can
  // tell the two apart.
  EXPECT_EQ(table, 0);
  EXPECT_EQ(plain, 0);
  FindFileAndFieldNum(qs_test::P("Nosuch.Code"), &table, &plain);
  EXPECT_EQ(table, -1);
  EXPECT_EQ(plain, -1);
}

TEST_F(QueryFunctionsTest, AuthenticateComparesStoredDigestsAndSlowsFailures) {
  // The order matters to the delays checked below: three successes, then four refusals in a row,
  // then a call with too few arguments, which adds no delay. Names and initials both identify a
  // login, and case is ignored in the name and the password.
  const Case cases[] = {
      {"Authenticate(\"Jo Bloggs\", \"secret\")", Number(1)},
      {"Authenticate(\"jb\", \"Secret\", \"Anything\")", Number(1)},
      {"Authenticate(\"NP\", \"\")", Number(1)},
      {"Authenticate(\"JB\", \"\")", Number(0)},
      {"Authenticate(\"NP\", \"secret\")", Number(0)},
      {"Authenticate(\"Nobody\", \"secret\")", Number(0)},
      {"Authenticate(\"JB\", \"wrong\")", Number(0)},
      {"Authenticate(\"JB\")", Error(kErrWrongArgumentCount)},
  };
  CNameTable* scripts = qs_test::NewNameTable();
  // Filled on its own, this table shows that the script set brings Authenticate by itself, without
  // the ordinary built-ins.
  InsertScriptQueryFunctions(scripts);
  ASSERT_NE(scripts->Lookup(qs_test::P("Authenticate")), nullptr);
  scripts->DisposeAll();
  // Registered for scripts only; the tests call it through a test table.
  CNameTable* root = qs_test::NewNameTable();
  CParser* parser = new CParser;
  parser->IParser();
  InsertIntrinsics(root);
  InsertScriptQueryFunctions(root);
  for (const Case& c : cases) {
    qs_test::OwnedValue result;
    bool ok = parser->Parse(c.expression, result.get(), root);
    EXPECT_EQ(qs_test::ReadOutcome(*parser, result.get(), ok), c.expected) << c.expression;
  }
  // Each failure in a row waits longer; a success starts the count again.
  EXPECT_EQ(gDelays, (std::vector<uint32_t>{250, 500, 1000, 2000}));
  // The delay doubles from 250 and stops at 8000. After 40 failures plain doubling would no longer
  // fit 32 bits, so this also checks that the limit holds for large counts.
  EXPECT_EQ(AuthenticateFailureDelay(40), 8000u);
  parser->Dispose();
  root->DisposeAll();
}

TEST_F(QueryFunctionsTest, OffLedgerBalancesAndBudgets) {
  // The rates serve as the balances of the two currency records: 0.75 + 0.5 = 1.25 when both are
  // found. The fractions are exact in binary, so the sum has no rounding.
  doc.AddCurrency("USD", 0.75);
  doc.AddCurrency("EUR", 0.5);
  const Case cases[] = {
      {"GetOffBalance(\"Name = \\\"USD\\\"\", 203)", Number(0.75)},
      {"GetOffBalance(\"Kind = \\\"CUR\\\"\", 112)", Number(1.25)},
      {"GetOffBalance(\"Kind = \\\"CUR\\\"\", 209)", Number(1.25)},
      // Any third argument asks for budgets, which these records leave at 0.
      {"GetOffBalance(\"Name = \\\"USD\\\"\", 203, \"no letter\")", Number(0)},
      {"GetOffBalance(\"Name = \\\"JPY\\\"\", 203)", Number(0)},
      {"GetOffBalance(\"Name = \\\"USD\\\"\", 115)", Error(kErrInvalidPeriod)},
      {"GetOffBalance(\"Name = \\\"USD\\\"\")", Error(kErrWrongArgumentCount)},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(QueryFunctionsTest, AgeAllowedAndCurrencies) {
  // Ages count months, not the difference of the period numbers: 201 against 101 is 12, though the
  // numbers are 100 apart. Swapping the periods changes the sign. A month part such as 15 or 50 is
  // refused.
  const Case cases[] = {
      {"AgeByPeriod(201, 101)", Number(12)},
      {"AgeByPeriod(101, 201)", Number(-12)},
      {"AgeByPeriod(101, 115)", Error(kErrInvalidPeriod)},
      {"Allowed(\"Delete Names\")", Number(1)},
      {"CurrencyConvert(100, \"\", \"\")", Number(100)},
      {"CurrencyConvert(100, \"XYZ\", \"\")", Error(kErrUnknownCurrency)},
      {"CurrencyConvert(100, \"\", \"\", 150)", Error(kErrInvalidPeriod)},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST(QueryFunctionsWithoutDocument, AnswerNoContext) {
  // Used as a plain object and not through the fixture, so the built-ins are there but no document
  // is open.
  Expressions e;
  for (const char* expression :
       {"Find(\"Ledger\", \"1\")", "GetBalance(\"1\", 203)", "GetMovement(\"1\", 201, 203)",
        "GetOffBalance(\"1\", 203)", "SumSelection(\"Ledger.Balance\", \"1\")",
        "Lookup(\"ACME\", \"Name.Name\")", "FieldLabel(\"Name.Category1\")", "CurrentPeriod()",
        "PeriodName(203)", "AgeByPeriod(201, 101)", "CurrencyConvert(1, \"\", \"\")"}) {
    EXPECT_EQ(e.Eval(expression), Text("no context")) << expression;
  }
  // Checks that come before the document's still apply.
  EXPECT_EQ(e.Eval("Lookup(\"ACME\", \"\")"), Text("ACME"));
  // The table name is checked before the document is, so an unknown one is still an error and not
  // "no context".
  EXPECT_EQ(e.Eval("Lookup(\"ACME\", \"Nosuch.Name\")"), Error(kErrUnknownFile));
  EXPECT_EQ(e.Eval("Allowed(\"Anything\")"), Number(1));
  EXPECT_EQ(e.Eval("Date(1, 1, 2024) = Date(1, 1, 2024)"), Number(1));
}

TEST(QueryFunctionsWithoutDocument, AuthenticateAnswersZero) {
  CNameTable* root = qs_test::NewNameTable();
  CParser* parser = new CParser;
  parser->IParser();
  InsertIntrinsics(root);
  InsertScriptQueryFunctions(root);
  qs_test::OwnedValue result;
  bool ok = parser->Parse("Authenticate(\"JB\", \"secret\")", result.get(), root);
  // The answer is the number 0, as for a refused login, and not the text "no context" that the
  // other functions give.
  EXPECT_EQ(qs_test::ReadOutcome(*parser, result.get(), ok), Number(0));
  parser->Dispose();
  root->DisposeAll();
}

TEST(QueryFunctionsWithoutDocument, DocumentStillOpeningHasNoContext) {
  qs_test::QueryDocument doc;
  ASSERT_TRUE(doc.ready);
  // The document itself is ready; clearing this one flag is enough to make the built-ins treat it
  // as absent.
  gDocumentStartedUp = false;
  Expressions e;
  EXPECT_EQ(e.Eval("Find(\"Ledger\", \"1\")"), Text("no context"));
}

}  // namespace

namespace {

TEST_F(QueryFunctionsTest, ScriptsTakeAndGiveBackReferenceNumbers) {
  tDocSettings settings;
  StdToP("INV0041", settings.nextDI);
  tDocSettings* saved = gDocSettings;
  gDocSettings = &settings;
  // Reset once the settings are in place, so the service starts from INV0041 and not from numbers
  // left by an earlier test.
  NumberService::Reset();
  CNameTable* root = qs_test::NewNameTable();
  CParser* parser = new CParser;
  parser->IParser();
  InsertIntrinsics(root);
  InsertScriptQueryFunctions(root);
  // These cases depend on one another: 41 and 42 are taken, 42 is given back, and so the next call
  // gives 42 again and not 43.
  const Case cases[] = {
      {"GetNextReference(\"DI\")", Text("INV0041")},
      {"GetNextReference(\"DI\")", Text("INV0042")},
      {"TryPutBackReference(\"DI\", \"INV0042\")", Number(1)},
      {"GetNextReference(\"DI\")", Text("INV0042")},
      {"TryPutBackReference(\"DI\")", Error(kErrWrongArgumentCount)},
      {"GetNextReference()", Error(kErrWrongArgumentCount)},
  };
  for (const Case& c : cases) {
    qs_test::OwnedValue result;
    bool ok = parser->Parse(c.expression, result.get(), root);
    EXPECT_EQ(qs_test::ReadOutcome(*parser, result.get(), ok), c.expected) << c.expression;
  }
  parser->Dispose();
  root->DisposeAll();
  // Clears what the service took from the local settings while they still exist. The global
  // pointer must also go back before the function ends, or it would point at a dead object.
  NumberService::Reset();
  gDocSettings = saved;
}

}  // namespace

}  // namespace queryfns_test
