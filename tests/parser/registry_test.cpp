// The built-in registry: what a root table holds after InsertIntrinsics (reserved words,
// constants with libcurl's own numbers, permanent functions), the argument-count, side-
// effect and command-line checks, which calls are never folded, and the dump, log, memo
// and alert functions with the sample-variable fillers.
#include "parser/intrinsics/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>

#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/text/stringlists.h"
#include "schema/schema.h"
#include "parser/evaluator.h"
#include "parser/expression_support.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "platform/alert.h"
#include "platform/cursor.h"

namespace {

using qs_test::Error;
using qs_test::Number;
using qs_test::Outcome;
using qs_test::Text;

using qs_test::AddVariable;
using qs_test::NumberValue;
using qs_test::OwnedValue;
using qs_test::P;
using qs_test::TextValue;

// The result of an expression: its number or text, or the error it raised.

// A parser that answers as the compiler of a named script does.
class ScriptParser : public CParser {
 public:
  // The name and the description below reappear in the help key that the named-script alert test
  // expects, so changing either text means changing that expectation too.
  void GetModuleName(StringPtr name) override { StdToP("Payroll", name); }
  void GetModuleMeta(std::string& meta) override { meta = "Pays the staff."; }
};

// Records the help key each alert was shown with.
class HelpRecordingAlerts : public platform::AlertBackend {
 public:
  // The key is copied while the alert is being run, since it is a global that a later alert may
  // change. Forwarding to the headless backend keeps its Shown() list and queued answers working
  // for tests that install this recorder.
  int RunModalAlert(const platform::AlertSpec& alert) override {
    helpKeys.push_back(gHelpSearchKey);
    return platform::HeadlessAlerts::Instance().RunModalAlert(alert);
  }
  void Beep() override {}
  std::vector<std::string> helpKeys;
};

// Holds copies of the three texts, so an entry stays readable after the strings handed to the
// writer are gone.
struct MemoEntry {
  FourCharCode kind;
  std::string texts[3];
};
// Global because the audit writer is a plain function pointer and cannot carry a test's own state.
// SetUp empties it before each test.
std::vector<MemoEntry> gMemos;

void RecordMemo(FourCharCode kind, ConstStringPtr a, ConstStringPtr b, ConstStringPtr c) {
  gMemos.push_back({kind, {PToStd(a), PToStd(b), PToStd(c)}});
}

// A function without side effects, for the folding test. It reads the first argument without
// looking at the count or kind, so call it with a number: Twice(2) gives 4.
void FnTwice(CParser*, tParamList* arguments, tValue* result) {
  result->kind = VNUMBER;
  result->number = 2 * (*arguments)[0]->number;
}

// Carries what FnSeeObject found back to the test. Tests preset it to the opposite of what they
// expect, so a function that was never called cannot pass.
CVariable* gSeenObjectVariable = nullptr;
void FnSeeObject(CParser* parser, tParamList*, tValue*) {
  CObjectFunction* function = PendingObjectFunction(parser);
  gSeenObjectVariable = function != nullptr ? function->objectVariable : nullptr;
}

class RegistryTest : public testing::Test {
 protected:
  // The volatile test is saved before InsertIntrinsics runs, so TearDown can put back what was
  // there earlier. The other globals are reset here as well as in TearDown, so a test does not
  // depend on what ran before it.
  void SetUp() override {
    savedVolatileTest = gVolatileFunctionTest;
    gNoGUI = false;
    gSuppressUnsafeFuncs = false;
    gAuditLogWriter = nullptr;
    gMemos.clear();
    platform::HeadlessAlerts::Instance().Reset();
    platform::HeadlessCursors::Instance().SetModifierFlags(0);
    // Must come after gNoGUI is cleared: a table filled in command-line mode gets Fn_RuntimeError
    // in place of the real Alert.
    InsertIntrinsics(root);
  }
  void TearDown() override {
    gVolatileFunctionTest = savedVolatileTest;
    gNoGUI = false;
    gSuppressUnsafeFuncs = false;
    gAuditLogWriter = nullptr;
    platform::HeadlessCursors::Instance().SetModifierFlags(0);
    // Backends installed by the tests are locals of the test body and are already destroyed at
    // this point, so the pointer to them must not stay set.
    platform::SetAlertBackend(nullptr);
  }

  // Evaluates the text against the fixture's table, with the given parser or else the fixture's
  // own. The outcome is read out before the owned result goes out of scope. An exception passes
  // straight through, which the control-key test relies on.
  Outcome AtOnce(const std::string& text, CParser* with = nullptr) {
    CParser& p = with != nullptr ? *with : *parser;
    OwnedValue result;
    bool ok = p.Parse(text.c_str(), result.get(), table);
    return qs_test::ReadOutcome(p, result.get(), ok);
  }

  // Null means either that the name is missing or that its entry is not a CVariable, so check the
  // pointer before using it where the entry is in doubt.
  CVariable* Named(CNameTable* in, const std::string& name) {
    return dynamic_cast<CVariable*>(in->Lookup(P(name)));
  }

  qs_test::PinnedLocale locale{"en_US"};
  bool (*savedVolatileTest)(tBuiltInFunction) = nullptr;
  // Has to stay above root, table and parser: members are initialised in the order they are
  // declared, and those three copy their pointers out of it.
  qs_test::ParserScope scope;
  CNameTable* root = scope.root;
  CNameTable* table = scope.table;
  CParser* parser = scope.parser;
};

// --- What the root table holds ---

TEST_F(RegistryTest, EveryFunctionIsAPermanentVariableNamingItsImplementation) {
  std::vector<std::string> names;
  for (const tIntrinsic& row : IntrinsicFunctions()) {
    names.push_back(row.name);
    CVariable* function = Named(root, row.name);
    // An assertion rather than an expectation, because the lines below dereference the pointer.
    ASSERT_NE(function, nullptr) << row.name;
    EXPECT_EQ(function->GetIdentClass(), VFUNCTION) << row.name;
    EXPECT_TRUE(function->permanent) << row.name;
    EXPECT_EQ(function->value.function.function, row.function) << row.name;
    // A function value points back at the variable that holds it. The test of copied tables checks
    // that this link follows the copy.
    EXPECT_EQ(function->value.function.variable, function) << row.name;
  }
  // The loop above checks just the rows that are present, so a row dropped from the registry would
  // go unnoticed there. These four are therefore asked for by name.
  for (const char* own : {"_NTDump", "SysLog", "LogMemoImmutable", "Alert"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), own), names.end()) << own;
  }
}

TEST_F(RegistryTest, ANewcomerNeverReplacesABuiltInButReplacesAConstant) {
  CVariable* sysLog = Named(root, "SysLog");
  // The newcomer differs in case as well as kind. Comparing pointers afterwards shows that the
  // original object is still the one found, not an equal one put in its place.
  root->Insert(MakeVariable(P("SYSLOG"), VNUMBER, 7.0));
  EXPECT_EQ(Named(root, "syslog"), sysLog);
  EXPECT_EQ(AtOnce("SysLog(\"kept\")"), Text("kept"));

  root->Insert(MakeVariable(P("TRUE"), VNUMBER, 7.0));
  EXPECT_EQ(AtOnce("true"), Number(7));
}

TEST_F(RegistryTest, ReservedWordsInAnyCaseAndNullAsZero) {
  struct {
    const char* text;
    double value;
  } cases[] = {
      {"1 and 0", 0}, {"1 AND 1", 1}, {"1 And 1", 1},  {"0 or 1", 1},   {"0 OR 0", 0},
      {"not 0", 1},   {"NOT 1", 0},   {"NULL = 0", 1}, {"null + 2", 2},
  };
  for (auto& c : cases) EXPECT_EQ(AtOnce(c.text), Number(c.value)) << c.text;
  // NULL is stored as VINT, while the rows of IntrinsicConstants are VNUMBER. The cases above show
  // that it still compares and adds as 0.
  EXPECT_EQ(Named(root, "NULL")->value.kind, VINT);
  EXPECT_EQ(Named(root, "NULL")->GetIdentClass(), VCONST);
}

TEST_F(RegistryTest, EveryConstantIsANumberConstantOfItsValue) {
  for (const tNamedConstant& row : IntrinsicConstants()) {
    CVariable* constant = Named(root, row.name);
    ASSERT_NE(constant, nullptr) << row.name;
    EXPECT_EQ(constant->GetIdentClass(), VCONST) << row.name;
    // Not being permanent is what separates constants from the built-in functions, and it goes
    // with a later insert being able to replace them, as with TRUE above.
    EXPECT_FALSE(constant->permanent) << row.name;
    ASSERT_EQ(constant->value.kind, VNUMBER) << row.name;
    EXPECT_EQ(constant->value.number, row.value) << row.name;
  }
}

TEST_F(RegistryTest, ConstantsReadInExpressions) {
  struct {
    const char* name;
    double value;
  } cases[] = {
      {"true", 1},
      {"false", 0},
      {"TypeArray", 23},
      {"TypeDate", 3},
      {"NumFormHex32", -32},
      {"NumFormMin2DP", 12},
      {"DateFormISO8601Time", -12},
      {"DateFormDDMMYY", 3},
      {"SortDescending", 1},
      {"fDetail_system", 32768},
      {"fDetail_discountable", 64},
      {"fTrans_JournalType", 1792},
      {"fTrans_UpdateOrderLinesFn", 33554432},
      {"PayMethCreditCard", 4},
      {"RoundHalfAwayFromZero", 1},
      {"fListMode_Draggable", 512},
      {"fWindowMode_Floating", 1},
      {"IN_BYTES", 1},
      // libcurl's own numbers, from its header.
      {"CURLOPT_URL", CURLOPT_URL},
      {"CURLOPT_WRITEDATA", CURLOPT_WRITEDATA},
      {"CURLOPT_BUFFERSIZE", CURLOPT_BUFFERSIZE},
      {"CURLOPT_FTP_RESPONSE_TIMEOUT", CURLOPT_FTP_RESPONSE_TIMEOUT},
      {"CURLOPT_SSL_ENABLE_ALPN", CURLOPT_SSL_ENABLE_ALPN},
      {"CURLINFO_RESPONSE_CODE", CURLINFO_RESPONSE_CODE},
      {"CURLINFO_CONTENT_TYPE", CURLINFO_CONTENT_TYPE},
      {"CURLINFO_TOTAL_TIME", CURLINFO_TOTAL_TIME},
  };
  for (auto& c : cases) EXPECT_EQ(AtOnce(c.name), Number(c.value)) << c.name;
  // Written as a literal so the value is also pinned apart from the header. libcurl builds an info
  // code from a type mask and an index, here 0x200000 for a long plus 2.
  EXPECT_EQ(AtOnce("CURLINFO_RESPONSE_CODE"), Number(0x200002));
}

TEST_F(RegistryTest, TheLibcurlCodesAreAllThere) {
  int curl = 0;
  for (const tNamedConstant& row : IntrinsicConstants()) {
    std::string name = row.name;
    // Both prefixes share one counter, so the expected figure is their sum and must be changed
    // whenever a row of either sort is added or removed.
    if (name.starts_with("CURLOPT_") || name.starts_with("CURLINFO_")) ++curl;
  }
  EXPECT_EQ(curl, 136);  // 137 codes, one of them named twice
}

// --- The checks every built-in makes ---

TEST_F(RegistryTest, WrongArgumentCountsRaiseError6) {
  // With a writer installed, a memo call that got past the count check would leave an entry, so
  // the empty list below shows that the refusal comes before any work.
  gAuditLogWriter = RecordMemo;
  for (const char* text : {"_NTDump(1)", "LogMemoImmutable()", "LogMemoImmutable(1, 2, 3, 4)",
                           "Alert(1, 2, 3, 4, 5, 6, 7)"}) {
    EXPECT_EQ(AtOnce(text), Error(kErrWrongArgumentCount)) << text;
  }
  EXPECT_TRUE(gMemos.empty());
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
  // The accepted ends of the ranges: SysLog may have no arguments at all, and LogMemoImmutable
  // takes three but not the four tried above.
  EXPECT_EQ(AtOnce("SysLog()"), Text(""));
  EXPECT_EQ(AtOnce("LogMemoImmutable(1, 2, 3)").error, 0);
}

TEST_F(RegistryTest, FunctionsWithSideEffectsRefuseWhileSuppressed) {
  gAuditLogWriter = RecordMemo;
  gSuppressUnsafeFuncs = true;
  // The SysLog text below carries the error mark and would set the last error if it were logged.
  // Starting from an empty one makes the later check meaningful.
  ClearLastError();
  for (const char* text : {"_NTDump()", "SysLog(\"[ERROR] logged\")", "Alert(\"shown\")",
                           "LogMemoImmutable(\"memo\")"}) {
    EXPECT_EQ(AtOnce(text), Error(kErrUnsafeFunction)) << text;
  }
  EXPECT_EQ(GetLastErrorFromLog(), "");
  EXPECT_TRUE(gMemos.empty());
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());

  // The same table works again as soon as the flag is cleared, so suppression is decided when the
  // call is made and not when the names are inserted.
  gSuppressUnsafeFuncs = false;
  EXPECT_EQ(AtOnce("SysLog(\"ok\")"), Text("ok"));
}

TEST_F(RegistryTest, FunctionsNeedingAUserInterfaceRaiseError56InCommandLineMode) {
  // Set before the new table is filled, because InsertIntrinsics looks at it when choosing what
  // Alert is bound to.
  gNoGUI = true;
  CNameTable* commandLine = qs_test::NewNameTable();
  InsertIntrinsics(commandLine);
  EXPECT_EQ(Named(commandLine, "Alert")->value.function.function, Fn_RuntimeError);
  EXPECT_TRUE(Named(commandLine, "Alert")->permanent);
  OwnedValue result;
  parser->Parse("Alert(\"x\")", result.get(), commandLine);
  EXPECT_EQ(qs_test::ReadOutcome(*parser, result.get(), false), Error(kErrCommandLineMode));
  commandLine->DisposeAll();

  // A table made before command-line mode was set still refuses.
  EXPECT_EQ(AtOnce("Alert(\"x\")"), Error(kErrCommandLineMode));
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
}

TEST_F(RegistryTest, CallsWithSideEffectsAreNeverFolded) {
  EXPECT_EQ(gVolatileFunctionTest, IsVolatileFunction);
  for (const tIntrinsic& row : IntrinsicFunctions()) {
    // Either flag is enough: a function marked unsafe but not volatile must still be kept from
    // folding, or its effect would happen while optimising instead of when the expression runs.
    bool sideEffects = (row.flags & (kIntrinsicVolatile | kIntrinsicUnsafe)) != 0;
    if (sideEffects) {
      EXPECT_TRUE(IsVolatileFunction(row.function)) << row.name;
    }
  }
  EXPECT_FALSE(IsVolatileFunction(FnTwice));
  EXPECT_FALSE(IsVolatileFunction(nullptr));

  table->Insert(MakeFunction("Twice", FnTwice));
  for (auto [text, folded] :
       {std::pair{"Twice(2)", "4.000000"}, std::pair{"SysLog(\"a\")", "SysLog(\"a\")"}}) {
    // The tree is printed after optimising to show what became of the call. Twice(2) has been
    // replaced by its value, printed with six decimals, while the SysLog call is still there as
    // written.
    OwnedValue tree;
    ASSERT_TRUE(parser->BuildParseTree(text, tree.get(), table)) << text;
    parser->OptimiseParseTree(tree.get());
    std::string printed;
    parser->CatParseTree(tree.get(), printed);
    EXPECT_EQ(printed, folded);
  }
}

// --- Function variables ---

TEST_F(RegistryTest, ACopiedFunctionVariableNamesItsCopy) {
  CNameTable* other = qs_test::NewNameTable();
  other->CopyNamesFrom(root);
  CVariable* copy = Named(other, "SysLog");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, Named(root, "SysLog"));
  // A plain member-by-member copy would leave this pointing at the root's variable, which would
  // dangle if the root were disposed of first.
  EXPECT_EQ(copy->value.function.variable, copy);
  EXPECT_TRUE(copy->permanent);
  other->DisposeAll();
}

TEST_F(RegistryTest, AnObjectFunctionFindsItsVariableThroughThePendingCall) {
  CVariable* object = AddVariable(table, "Customer", NumberValue(1));
  CObjectFunction* method = MakeObjectFunction("Customer.Balance", FnSeeObject, object, nullptr);
  table->Insert(method);
  // Cleared first, so finding the object afterwards proves that the function ran and reached it
  // through the pending call.
  gSeenObjectVariable = nullptr;
  AtOnce("Customer.Balance()");
  EXPECT_EQ(gSeenObjectVariable, object);
  EXPECT_TRUE(method->permanent);

  // Now preset to the object, so a null afterwards proves that a plain function ran and found no
  // pending object function.
  gSeenObjectVariable = object;
  table->Insert(MakeFunction("Plain", FnSeeObject));
  AtOnce("Plain()");
  EXPECT_EQ(gSeenObjectVariable, nullptr);
}

TEST_F(RegistryTest, TextConversionsCopyTheText) {
  OwnedValue value;
  // Starts as a number, so the conversion has to change the kind as well as store the text.
  MakeNumberValue(value.get(), 3);
  StringToValue("abc", value.get());
  EXPECT_EQ(TextOf(value.get()), "abc");
  PStringToValue(P("déf"), value.get());
  EXPECT_EQ(TextOf(value.get()), "déf");
  // A null string gives an empty text value; the earlier "déf" must not survive.
  PStringToValue(nullptr, value.get());
  EXPECT_EQ(value->kind, VTEXT);
  EXPECT_EQ(TextOf(value.get()), "");
}

TEST_F(RegistryTest, TheNullFunctionLeavesThePresetResult) {
  table->Insert(MakeFunction("Nothing", Fn_Null_NoError));
  EXPECT_EQ(AtOnce("Nothing(1, 2)"), Number(0));
}

// --- Dump, log, memo ---

TEST_F(RegistryTest, TheDumpListsTheWholeChainFromTheCallersTable) {
  AddVariable(table, "n", NumberValue(2));
  AddVariable(table, "name", TextValue("Smith"));
  Outcome dump = AtOnce("_NTDump()");
  ASSERT_EQ(dump.error, 0);
  // Each table opens with a heading, followed by a line per entry holding name, class and value
  // separated by tabs. The second heading shows that the dump goes on into the next table of the
  // chain.
  const std::string own = "NAMETABLE:\nn\tident\t2\nname\tident\tSmith\nNAMETABLE:\n";
  EXPECT_EQ(dump.text.substr(0, own.size()), own);
  for (const char* line : {"\nAnd\treserved_word\t\n", "\ntrue\tconst\t\n",
                           "\nSysLog\tfunction\t\n", "\nNULL\tconst\t\n"}) {
    // The leading newline ties each match to the start of a line, so "And" cannot be found at the
    // end of a longer name. The value column is empty for these entries.
    EXPECT_NE(dump.text.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(dump.text, NTDump(table));
  EXPECT_EQ(NTDump(nullptr), "");
}

TEST_F(RegistryTest, SysLogJoinsItsArgumentsIntoOneLogLine) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(AtOnce("SysLog(\"total \", 12, \" of \", 3 + 4)"), Text("total 12 of 7"));
  std::string logged = testing::internal::GetCapturedStderr();
  // Just the end of the line is compared, from the colon onwards, so whatever the log writes ahead
  // of it does not matter.
  EXPECT_NE(logged.find(": total 12 of 7\n"), std::string::npos) << logged;

  // The mark and the message are separate arguments, so the mark must be recognised after joining.
  // The answer keeps it, while the recorded error is the message without it.
  EXPECT_EQ(AtOnce("SysLog(\"[ERROR] \", \"disk full\")"), Text("[ERROR] disk full"));
  EXPECT_EQ(GetLastErrorFromLog(), "disk full");
}

TEST_F(RegistryTest, SysLogOfAnErrorLogsThatAndPassesTheErrorOn) {
  AddVariable(table, "broken", [] {
    tValue value;
    MakeErrorValue(&value, 8);
    return value;
  }());
  // The error replaces the joined text as the answer, so "a" is lost, and the log records a fixed
  // message instead.
  EXPECT_EQ(AtOnce("SysLog(\"a\", broken)"), Error(8));
  EXPECT_EQ(GetLastErrorFromLog(), "error in syslog");
}

TEST_F(RegistryTest, MemoEntriesTakeFifteenBytesOfEachText) {
  gAuditLogWriter = RecordMemo;
  // The first text has 20 bytes and is cut to 15. The second has nine two-byte letters, 18 bytes,
  // where a cut at 15 would split a letter, so it ends one byte earlier.
  EXPECT_EQ(AtOnce("LogMemoImmutable(\"12345678901234567890\", \"ééééééééé\")").error, 0);
  EXPECT_EQ(AtOnce("LogMemoImmutable(1, 2, 3)").error, 0);
  ASSERT_EQ(gMemos.size(), 2u);
  EXPECT_EQ(gMemos[0].kind, MakeFourCC("Memo"));
  EXPECT_EQ(gMemos[0].texts[0], "123456789012345");
  EXPECT_EQ(gMemos[0].texts[1], "ééééééé");  // 14 bytes: the eighth é would be cut
  // An argument left out reaches the writer as an empty string.
  EXPECT_EQ(gMemos[0].texts[2], "");
  EXPECT_EQ(gMemos[1].texts[2], "3");
}

TEST_F(RegistryTest, MemoWithoutADocumentAnswersNoContext) {
  // SetUp leaves the writer null, and the call then answers with a text, not an error.
  EXPECT_EQ(AtOnce("LogMemoImmutable(\"x\")"), Text("no context"));
}

// --- Alert ---

TEST_F(RegistryTest, AlertWithoutArgumentsShowsAlertAndAnswersTheButton) {
  HelpRecordingAlerts backend;
  platform::SetAlertBackend(&backend);
  EXPECT_EQ(AtOnce("Alert()"), Number(1));
  auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].messageText, "Alert");
  EXPECT_EQ(shown[0].informativeText, "");
  EXPECT_EQ(backend.helpKeys, std::vector<std::string>{"The Alert function"});
}

TEST_F(RegistryTest, AlertShowsItsTextsAndButtons) {
  // The backend counts buttons from 0 and the script from 1, so a queued 2 picks the third button,
  // "Maybe", and Alert answers 3.
  platform::HeadlessAlerts::Instance().QueueAnswer(2);
  EXPECT_EQ(AtOnce("Alert(\"Title\", \"Detail \" + 1, \"Yes\", \"No\", \"Maybe\", 30)"), Number(3));
  auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].messageText, "Title");
  EXPECT_EQ(shown[0].informativeText, "Detail 1");
  ASSERT_EQ(shown[0].buttons.size(), 3u);
  EXPECT_EQ(shown[0].buttons[2].title, "Maybe");
  EXPECT_EQ(shown[0].timeoutSeconds, 30);
}

TEST_F(RegistryTest, AlertFromANamedScriptNamesItAndStopsItWhenControlIsHeld) {
  HelpRecordingAlerts backend;
  platform::SetAlertBackend(&backend);
  ScriptParser script;
  script.IParser();
  EXPECT_EQ(AtOnce("Alert(\"Hi\")", &script), Number(1));
  EXPECT_EQ(
      backend.helpKeys,
      std::vector<std::string>{"This alert was posted by a script named Payroll. Pays the staff."});

  // Stays set until TearDown, so the last call of this test also runs with the key held, but from
  // a parser with no script name.
  platform::HeadlessCursors::Instance().SetModifierFlags(platform::kControlKeyFlag);
  // Stopping a script arrives as a thrown exception and not as an error value in the result, so
  // AtOnce never gets to return an outcome here.
  try {
    AtOnce("Alert(\"Hi\")", &script);
    ADD_FAILURE() << "the script was not stopped";
  } catch (const Exception& stop) {
    EXPECT_EQ(stop.GetErrorCode(), kErrUserBreak);
  }
  // An alert of no script is never a way to stop one.
  EXPECT_EQ(AtOnce("Alert(\"Hi\")"), Number(1));
}

// --- Sample variables ---

TEST_F(RegistryTest, FixedNamesTakeTheirKindFromTheValueList) {
  // The two lists are matched by position, and the first letter of a value picks the kind: d for a
  // date, n for a number, t for text. The unknown letter, the empty value and the empty name make
  // no variable, which leaves three of the six.
  static const char* const names[] = {"Due", "Amount", "Memo", "Odd", "Blank", ""};
  static const char* const values[] = {"d31/12/2024", "n12.5", "tHello", "x1", "", "t"};
  // The values are found under the names' number plus 1000, here 146 and 1146. The row with the
  // null pointer closes the array.
  static const tStringList lists[] = {{146, 6, names}, {1146, 6, values}, {0, 0, nullptr}};
  // The sample date is written day first, so it needs a British locale in place of the fixture's
  // American one.
  qs_test::PinnedLocale british("en_GB");
  InsertFixedNames(146, table, lists);
  EXPECT_EQ(Named(table, "Due")->value.kind, VDATE);
  EXPECT_EQ(Named(table, "Due")->value.date, MakeDate(31, 12, 2024));
  EXPECT_EQ(Named(table, "Amount")->value.number, 12.5);
  EXPECT_EQ(Named(table, "Memo")->GetString(), "Hello");
  EXPECT_EQ(table->GetNumItems(), 3);

  // The compiled-in lists give names whose values make no variables yet.
  CNameTable* fromResources = qs_test::NewNameTable();
  InsertFixedNames(146, fromResources);
  InsertFixedNames(999, fromResources);
  EXPECT_EQ(fromResources->GetNumItems(), 0);
  fromResources->DisposeAll();
}

TEST_F(RegistryTest, DummyDataGivesEveryVisibleFieldASampleOfItsType) {
  // The last argument puts the file's name before each field, as in "Account.Code". With false, as
  // for the log file below, the field name stands alone.
  InsertNamesWithDummyData(table, kAccountFile, true);
  EXPECT_EQ(Named(table, "Account.Code")->GetString(), "");
  EXPECT_EQ(Named(table, "Account.Type")->GetString(), "DI");
  EXPECT_EQ(Named(table, "Account.Flags")->value.number, 999);
  EXPECT_EQ(Named(table, "Account.UserNum")->value.number, 999999.99);
  EXPECT_EQ(Named(table, "Account.Created")->value.date, CurrentDate());
  EXPECT_EQ(table->Lookup(P("Account.Slot")), nullptr);          // hidden
  EXPECT_EQ(table->Lookup(P("Account.BalanceLimit")), nullptr);  // hidden

  CNameTable* details = qs_test::NewNameTable();
  InsertNamesWithDummyData(details, kDetailFile, true);
  EXPECT_EQ(Named(details, "Detail.Gross")->value.number, 999999.99);
  EXPECT_EQ(Named(details, "Detail.Sort")->value.number, 999);
  for (const char* extra : {"Detail.Net", "Detail.Tax1Amt", "Detail.Tax2Amt"}) {
    EXPECT_EQ(Named(details, extra)->value.number, 999999.99) << extra;
  }
  // The field names must not get the file's prefix twice.
  EXPECT_EQ(details->Lookup(P("Detail.Detail.Gross")), nullptr);
  details->DisposeAll();

  CNameTable* bare = qs_test::NewNameTable();
  InsertNamesWithDummyData(bare, kLogFile, false);
  EXPECT_EQ(Named(bare, "Description")->GetString(), "XXXX");
  // Taken after the log fields went in, so the two calls below are shown to add nothing for file
  // numbers -1 and 31.
  int32_t count = bare->GetNumItems();
  InsertNamesWithDummyData(bare, -1, false);
  InsertNamesWithDummyData(bare, 31, false);
  EXPECT_EQ(bare->GetNumItems(), count);
  bare->DisposeAll();
}

}  // namespace
