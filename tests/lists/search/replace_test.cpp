// Find and replace's engine over a real generated book: what DoReplace writes and how it
// stops (declined, locked, refused, a failing formula), line breaks in a returns-allowed
// field, the privileged path, credentials; ReplaceField through the expression language;
// DoSum and DoConcat; and GetToken reading back the literals formulas carry.
#include <gtest/gtest.h>

#include "app/program_runner.h"

#include <string>
#include <vector>

#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "lists/search/gettoken.h"
#include "lists/search/replace.h"
#include "lists/sortbook_fixture.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "parser/formularoot.h"
#include "parser/formulasearch.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/registry.h"
#include "parser/intrinsics/replacefield.h"
#include "parser/textliteral.h"
#include "parser/parser.h"
#include "parser/values.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

constexpr int16_t kReplaceTestProductStockTake = 59;

std::string ReplaceTestFetch(CSelection* sel, int32_t index, int16_t field) {
  CRecord* record = MakeNativeRecord(sel->FileNum());
  record->IRecord(sel);
  Str255 text = {0};
  if (record->ReadAtIndex(index)) record->Fetch(field, text);
  record->Dispose();
  return PToStd(text);
}

Str255* ReplaceTestP(const std::string& text, Str255& out) {
  StdToP(text, out);
  return &out;
}

class ReplaceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    MakeSortBook(folder.Path("Replace.qsd"), 30);
    InstallFindAndReplace();
    transactions = CSelection::New(kTransactionFile, "");
    transactions->AllRecords();
  }
  void TearDown() override {
    gFormulaFastPaths = true;
    SetLockGrant(nullptr);
    if (transactions) transactions->Dispose();
    if (DocumentIsOpenHere()) CloseOpenDocument();
  }
  int32_t Replace(int16_t field, const std::string& formula, CSelection* sel, bool quiet, int32_t* count) {
    Str255 p;
    StdToP(formula, p);
    return DoReplace(field, p, sel, false, quiet, count);
  }

  TempFolder folder{"replace"};
  CSelection* transactions = nullptr;
};

TEST_F(ReplaceTest, EveryRecordTakesTheFormulasValueForItsOwnRecord) {
  int32_t count = -1;
  ASSERT_EQ(Replace(kTransTheirRef, "Concat(\"R-\", OurRef)", transactions, true, &count), kReplaceDone);
  EXPECT_EQ(count, 30);
  CSelection* fresh = CSelection::New(kTransactionFile, "");
  fresh->AllRecords();
  for (int32_t i = 0; i < fresh->RecordsInSelection(); ++i)
    EXPECT_EQ(ReplaceTestFetch(fresh, i, kTransTheirRef), "R-" + ReplaceTestFetch(fresh, i, kTransOurRef)) << i;
  fresh->Dispose();
}

// A value with no field in it is worked out once; every record must still get it, checked
// and converted for its field.
TEST_F(ReplaceTest, AValueTheSameForEveryRecordReachesEachRecord) {
  struct Case {
    int16_t field;
    const char* formula;
    std::string stored;
  };
  const Case cases[] = {
      {kTransTheirRef, "\"fixed\"", "fixed"},
      {kTransTheirRef, "Concat(\"a\", \"b\", Char(66))", "abB"},
      {kTransTheirRef, "1 + 2", "3"},
      {kTransUser1, "Concat(\"x\", Char(13), \"y\")", "x\x0By"},
  };
  for (const Case& c : cases) {
    int32_t count = -1;
    ASSERT_EQ(Replace(c.field, c.formula, transactions, true, &count), kReplaceDone) << c.formula;
    EXPECT_EQ(count, 30) << c.formula;
    CSelection* fresh = CSelection::New(kTransactionFile, "");
    fresh->AllRecords();
    for (int32_t i = 0; i < fresh->RecordsInSelection(); ++i)
      EXPECT_EQ(ReplaceTestFetch(fresh, i, c.field), c.stored) << c.formula << " record " << i;
    fresh->Dispose();
  }
  // A constant refused by the field is refused at the first record, nothing written.
  int32_t count = -1;
  EXPECT_EQ(Replace(kTransTheirRef, "Char(1)", transactions, true, &count), kReplaceRefused);
  EXPECT_EQ(count, 0);
}

// The usual forms of value run compiled, the rest through the evaluator: each formula
// stores the same text in every record with the compiled forms on and off.
TEST_F(ReplaceTest, TheCompiledFormsStoreWhatTheEvaluatorStores) {
  const char* const formulas[] = {
      "Concat(\"R-\", OurRef)", "OurRef + \"/\" + NameCode", "Gross * 2 - 0.5", "NameCode",
      "Concat(\"x\", Gross)",  // a number made text by Concat: the evaluator's
      "TransDate",                // a date: the evaluator's
  };
  auto stored = [&]() {
    std::vector<std::string> texts;
    CSelection* fresh = CSelection::New(kTransactionFile, "");
    fresh->AllRecords();
    for (int32_t i = 0; i < fresh->RecordsInSelection(); ++i) texts.push_back(ReplaceTestFetch(fresh, i, kTransTheirRef));
    fresh->Dispose();
    return texts;
  };
  for (const char* formula : formulas) {
    int32_t count = -1;
    gFormulaFastPaths = false;
    ASSERT_EQ(Replace(kTransTheirRef, formula, transactions, true, &count), kReplaceDone) << formula;
    const std::vector<std::string> evaluated = stored();
    gFormulaFastPaths = true;
    ASSERT_EQ(Replace(kTransTheirRef, formula, transactions, true, &count), kReplaceDone) << formula;
    EXPECT_EQ(count, 30) << formula;
    EXPECT_EQ(stored(), evaluated) << formula;
  }
}

TEST_F(ReplaceTest, TheWaysAReplacementStopsAndWhatItKeeps) {
  int32_t count = -1;
  // Without a user to confirm, the question is declined.
  gNoGUI = true;
  EXPECT_EQ(Replace(kTransTheirRef, "\"x\"", transactions, false, &count), kReplaceDeclined);
  gNoGUI = false;
  EXPECT_EQ(count, 0);
  EXPECT_NE(ReplaceTestFetch(transactions, 0, kTransTheirRef), "x");

  // A formula failing on a record: 30, the error text left for alert 206.
  EXPECT_EQ(Replace(kTransTheirRef, "Left()", transactions, true, &count), kReplaceFormulaFailed);
  EXPECT_EQ(count, 0);
  Str255 p0, p1, p2, p3;
  GetParamText(p0, p1, p2, p3);
  EXPECT_EQ(PToStd(p0), ScriptErrorText(kErrWrongArgumentCount));

  // A control character in a plain text field is refused; records before it keep theirs.
  EXPECT_EQ(Replace(kTransTheirRef, "If(SequenceNumber > 5, Char(1), \"ok\")", transactions, true, &count),
            kReplaceRefused);
  EXPECT_GT(count, 0);
  EXPECT_LT(count, 30);
  EXPECT_EQ(ReplaceTestFetch(transactions, 0, kTransTheirRef), "ok");

  // Locks refused: every record counted as locked, nothing changed.
  SetLockGrant([](const CSelection*, int32_t record) { return record < 0; });
  EXPECT_EQ(Replace(kTransTheirRef, "\"locked\"", transactions, true, &count), kReplaceLocked);
  EXPECT_EQ(count, 0);
  SetLockGrant(nullptr);

  // A field no user may replace, and a credential, are refused before anything is written.
  EXPECT_EQ(Replace(kTransGross, "1", transactions, true, &count), kReplaceRefused);
  CSelection* logins = CSelection::New(kLoginFile, "");
  logins->AllRecords();
  EXPECT_EQ(Replace(6, "\"pw\"", logins, true, &count), kReplaceRefused);
  EXPECT_EQ(count, 0);
  logins->Dispose();
}

TEST_F(ReplaceTest, LineBreaksInAReturnsAllowedFieldAreStoredAsVerticalTabs) {
  const std::string line(70, 'a');
  const std::string formula = "Concat(\"" + line + "\", Char(13), \"" + line + "\", Char(10), \"end\")";
  int32_t count = 0;
  ASSERT_EQ(Replace(kTransUser1, formula, transactions, true, &count), kReplaceDone);
  EXPECT_EQ(ReplaceTestFetch(transactions, 3, kTransUser1), line + "\x0B" + line + "\x0B" + "end");
  // The same text is refused by a field that takes no line breaks.
  EXPECT_EQ(Replace(kTransTheirRef, "Concat(\"a\", Char(13))", transactions, true, &count), kReplaceRefused);
}

TEST_F(ReplaceTest, ReplaceFieldRunsTheEngineAndAValueHoldingQuotesArrivesWhole) {
  CParser* parser = new CParser;
  parser->IParser();
  const std::string value = "say \"hi\" \\ @";
  const std::string call = "ReplaceField(\"Transaction.TheirRef\", \"1\", " + TextLiteral(TextLiteral(value)) + ")";
  tValue result;
  ASSERT_TRUE(parser->Parse(call.c_str(), &result, FormulaRoot())) << call;
  ASSERT_EQ(result.kind, VNUMBER);
  EXPECT_EQ(result.number, 30);
  KillOperand(&result);
  EXPECT_EQ(ReplaceTestFetch(transactions, 7, kTransTheirRef), value);
  // A table or field the schema does not have.
  EXPECT_FALSE(parser->Parse("ReplaceField(\"Nope.TheirRef\", \"1\", \"1\")", &result, FormulaRoot()) &&
               parser->error == 0);
  KillOperand(&result);
  parser->Dispose();
}

TEST_F(ReplaceTest, SumsAndJoinsOverASelection) {
  double total = -1;
  Str255 formula;
  CSelection* none = CSelection::New(kTransactionFile, "");
  EXPECT_TRUE(DoSum(*ReplaceTestP("Gross", formula), none, &total, nullptr));
  EXPECT_EQ(total, 0);
  none->Dispose();

  double expected = 0;
  CRecord* record = MakeNativeRecord(kTransactionFile);
  record->IRecord(transactions);
  for (int32_t i = 0; i < transactions->RecordsInSelection(); ++i) {
    ASSERT_TRUE(record->ReadAtIndex(i));
    expected += record->GetMoney(kTransGross);
  }
  record->Dispose();
  EXPECT_TRUE(DoSum(*ReplaceTestP("Gross * 2", formula), transactions, &total, nullptr));
  EXPECT_NEAR(total, 2 * expected, 1e-6);
  EXPECT_FALSE(DoSum(*ReplaceTestP("Left()", formula), transactions, &total, nullptr));

  // Three records holding nothing, b and c: the separator only between values present.
  CSelection* three = CSelection::New(kTransactionFile, "");
  three->AllRecords();
  three->SortByField(1, 1, 999);
  three->SeekToIndex(2);
  uint32_t third = three->SequenceNumber();
  three->SearchRaw(0, 1, kRelLessEqual, &third, nullptr);
  three->SortByField(1, 1, 999);
  ASSERT_EQ(three->RecordsInSelection(), 3);
  CRecord* line = MakeNativeRecord(kTransactionFile);
  line->IRecord(three);
  const char* const values[] = {"", "b", "c"};
  for (int32_t i = 0; i < 3; ++i) {
    three->SeekToIndex(i);
    ASSERT_TRUE(line->TryReadWithLock());
    line->SetText(kTransTheirRef, std::string_view(values[i]));
    line->Write();
    line->Unlock();
  }
  line->Dispose();
  Str255 out, separator;
  StdToP(", ", separator);
  ASSERT_TRUE(DoConcat(*ReplaceTestP("TheirRef", formula), three, out, 100, separator, false));
  EXPECT_EQ(PToStd(out), "b, c");
  ASSERT_TRUE(DoConcat(*ReplaceTestP("TheirRef", formula), three, out, 2, separator, false));
  EXPECT_EQ(PToStd(out), "b");
  three->Dispose();
}

// The real program from the command line: ReplaceField with a value holding quotes over a
// search, saved; a second run finds the records by that value.
TEST(ReplaceProgramTest, ReplaceFieldFromTheCommandLineIsSavedAndFoundAgain) {
  TempFolder folder{"replaceprogram"};
  ASSERT_TRUE(folder.Made());
  const std::string path = folder.Path("Books.qsd");
  MakeSortBook(path, 30);
  CSelection* invoices = CSelection::New(kTransactionFile, "");
  Str255 type;
  StdToP("DI", type);
  SelectEqual(invoices, kTransType, type);
  const int32_t expected = invoices->RecordsInSelection();
  invoices->Dispose();
  ASSERT_GT(expected, 0);
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);

  const std::string value = "say \"hi\" \\ now";
  const std::string replace = "ReplaceField(\"Transaction.TheirRef\", \"Type = \\\"DI\\\"\", " +
                              TextLiteral(TextLiteral(value)) + ")";
  ProgramRun run = RunProgram({"--no-gui", path, "--eval", replace, "--save", "--close"}, folder.Root());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(std::to_string(expected)), std::string::npos) << run.out;

  const std::string find = "Find(\"Transaction.Type\", " + TextLiteral("TheirRef = " + TextLiteral(value)) +
                           ", 1000, \"|\")";
  ProgramRun again = RunProgram({"--no-gui", path, "--eval", find, "--close"}, folder.Root());
  ASSERT_EQ(again.status, 0) << again.err;
  std::string all = "DI";
  for (int32_t i = 1; i < expected; ++i) all += "|DI";
  EXPECT_NE(again.out.find(all), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find(all + "|"), std::string::npos) << again.out;
}

TEST(GetTokenTest, WordsOperatorsQuotedValuesAndEscapes) {
  struct Case {
    std::string text;
    bool allowSpaces;
    std::vector<std::pair<int16_t, std::string>> tokens;
  };
  const Case cases[] = {
      {"Name = \"smith\"", false, {{kTokenWord, "Name"}, {kTokenWord, "="}, {kTokenQuoted, "smith"}}},
      {"Gross>=  12.5", false, {{kTokenWord, "Gross"}, {kTokenWord, ">="}, {kTokenWord, "12.5"}}},
      {"TransDate <> '1/2/24'", false, {{kTokenWord, "TransDate"}, {kTokenWord, "<>"}, {kTokenWord, "1/2/24"}}},
      {"Name ^ \"a b\"", false, {{kTokenWord, "Name"}, {kTokenWord, "^"}, {kTokenQuoted, "a b"}}},
      {"Code = \"q\\\"x\\\\y\\r\"", false, {{kTokenWord, "Code"}, {kTokenWord, "="}, {kTokenQuoted, "q\"x\\y\r"}}},
      {"Long name  = x", true, {{kTokenWord, "Long name"}, {kTokenWord, "="}, {kTokenWord, "x"}}},
      {"Long name", false, {{kTokenWord, "Long"}, {kTokenWord, "name"}}},
      {"Detail.Account=\"1000\"", false, {{kTokenWord, "Detail.Account"}, {kTokenWord, "="}, {kTokenQuoted, "1000"}}},
  };
  for (const Case& c : cases) {
    Str255 text, out;
    StdToP(c.text, text);
    int16_t position = 1;
    for (const auto& [kind, token] : c.tokens) {
      EXPECT_EQ(GetToken(text, out, 255, &position, c.allowSpaces), kind) << c.text;
      EXPECT_EQ(PToStd(out), token) << c.text;
    }
    EXPECT_EQ(GetToken(text, out, 255, &position, c.allowSpaces), kTokenNone) << c.text;
  }
  // An unclosed quotation mark: alert 12, and 0.
  Str255 text, out;
  StdToP("Name = \"smith", text);
  int16_t position = 1;
  GetToken(text, out, 255, &position, false);
  GetToken(text, out, 255, &position, false);
  EXPECT_EQ(GetToken(text, out, 255, &position, false), kTokenError);
  // Whatever text a literal carries, the token gives it back.
  for (const std::string value : {"plain", "a\"b", "back\\slash", "@x@", "tab\there", "\"\\\"", ""}) {
    StdToP("Code = " + TextLiteral(value), text);
    position = 1;
    GetToken(text, out, 255, &position, false);
    GetToken(text, out, 255, &position, false);
    EXPECT_EQ(GetToken(text, out, 255, &position, false), kTokenQuoted) << value;
    EXPECT_EQ(PToStd(out), value);
  }
}

}  // namespace
}  // namespace qs_test
