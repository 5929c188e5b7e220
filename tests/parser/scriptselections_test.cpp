// The selection builders of scripts over a small document on disk: selections made by a
// search, sorted by a field or by an expression, intersected and united with another
// selection or a search; what each refuses; that the arguments are left as they were; and
// a script file that puts them together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/selection.h"
#include "expression_support.h"
#include "model/document/docsettings.h"
#include "model/transactions/refnumbers.h"
#include "schema/schema.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/queryfns.h"
#include "parser/intrinsics/registry.h"
#include "script_support.h"
#include "support/fixtures.h"
#include "support/querydocument.h"

namespace {

using qs_test::Error;
using qs_test::Outcome;

// Parses and evaluates expressions over the script functions, with the document's names.
class ScriptExpressions {
 public:
  ScriptExpressions() {
    InsertIntrinsics(scope.root);
    InsertScriptQueryFunctions(scope.root);
  }
  Outcome Eval(const std::string& text) {
    qs_test::OwnedValue result;
    bool ok = scope.parser->Parse(text.c_str(), result.get(), scope.table);
    return qs_test::ReadOutcome(*scope.parser, result.get(), ok);
  }
  // The Code of each record of the selection the expression gives, in walk order, joined
  // by blanks; "not a selection" when it gives anything else.
  std::string Codes(const std::string& text) {
    qs_test::OwnedValue result;
    bool ok = scope.parser->Parse(text.c_str(), result.get(), scope.table);
    if (!ok || result->kind != VSELECTION) return "not a selection";
    return CodesOf(dynamic_cast<CSelection*>(result->selection));
  }
  static std::string CodesOf(CSelection* selection) {
    if (selection == nullptr) return "not a selection";
    int16_t code = FindFieldNum(selection->FileNum(), qs_test::P("Code"));
    std::vector<unsigned char> image(size_t(selection->BufferSize()));
    std::string codes;
    for (int32_t i = 0; i < selection->RecordsInSelection(); ++i) {
      selection->LoadRecordAtIndex(i, image.data());
      Str255 text;
      selection->Fetch(image.data(), code, text);
      codes += (codes.empty() ? "" : " ") + PToStd(text);
    }
    return codes;
  }
  // The text ValueToText gives for the selection an expression makes, and the global name
  // the selection then has.
  std::pair<std::string, std::string> NamedText(const std::string& text) {
    qs_test::OwnedValue result;
    scope.parser->Parse(text.c_str(), result.get(), scope.table);
    auto* selection = result->kind == VSELECTION ? dynamic_cast<CSelection*>(result->selection) : nullptr;
    if (selection == nullptr) return {"not a selection", ""};
    char shown[64];
    scope.parser->ValueToText(result.get(), shown, sizeof shown);
    return {shown, PToStd(selection->GlobalName())};
  }
  // A variable holding the selection the expression gives.
  void Keep(const std::string& name, const std::string& text) {
    tValue value;
    scope.parser->Parse(text.c_str(), &value, scope.table);
    ASSERT_EQ(value.kind, VSELECTION) << text;
    qs_test::AddVariable(scope.table, name, value);
  }
  CSelection* Variable(const std::string& name) {
    auto* variable = dynamic_cast<CVariable*>(scope.table->Lookup(qs_test::P(name)));
    return variable != nullptr && variable->value.kind == VSELECTION
               ? dynamic_cast<CSelection*>(variable->value.selection)
               : nullptr;
  }

 private:
  qs_test::PinnedLocale locale{"en_AU"};
  qs_test::ParserScope scope;
};

// Five names: code, Category1, CreditLimit, Colour.
class ScriptSelectionBuildersTest : public testing::Test, public ScriptExpressions {
 protected:
  void SetUp() override {
    ASSERT_TRUE(doc.ready);
    struct Row {
      const char *code, *category, *limit, *colour;
    };
    for (const Row& r : {Row{"CRANE", "Trade", "3000", "2"}, Row{"ACME", "Trade", "150", "2"},
                         Row{"EAGLE", "Retail", "900", "1"}, Row{"BOLT", "Retail", "20", "1"},
                         Row{"DELTA", "Retail", "100", "0"}}) {
      doc.AddRecord(kNameFile, {{"Code", r.code}, {"Name", r.code}, {"Category1", r.category},
                                {"CreditLimit", r.limit}, {"Colour", r.colour}});
    }
    doc.AddRecord(kAccountFile, {{"Code", "1000"}});
  }

  qs_test::QueryDocument doc;
};

TEST_F(ScriptSelectionBuildersTest, CreateSelectionSearchesAndSortsByFieldOrExpression) {
  struct Case {
    const char* expression;
    const char* codes;
  };
  const Case cases[] = {
      {"CreateSelection(\"Name\", \"1\", \"Code\", 1)", "EAGLE DELTA CRANE BOLT ACME"},
      {"CreateSelection(\"name\", \"1\", \"Code\")", "ACME BOLT CRANE DELTA EAGLE"},
      {"CreateSelection(\"Name\", \"1\", \"Code\", 0)", "ACME BOLT CRANE DELTA EAGLE"},
      // The direction is a signed byte: 256 is 0.
      {"CreateSelection(\"Name\", \"1\", \"Code\", 256)", "ACME BOLT CRANE DELTA EAGLE"},
      {"CreateSelection(\"Name\", \"Category1 = \\\"Trade\\\"\")", "CRANE ACME"},
      {"CreateSelection(\"Name\", \"CreditLimit > 120\", \"CreditLimit\")", "ACME EAGLE CRANE"},
      {"CreateSelection(\"Name\", \"CreditLimit > 120\", \"CreditLimit\", -1)", "CRANE EAGLE ACME"},
      // No field of that name: the expression's value orders them, numbers as numbers.
      {"CreateSelection(\"Name\", \"1\", \"CreditLimit * 1\")", "BOLT DELTA ACME EAGLE CRANE"},
      {"CreateSelection(\"Name\", \"1\", \"Right(Code, 2)\", 1)", "DELTA CRANE ACME BOLT EAGLE"},
      {"CreateSelection(\"Name\", \"Colour = 9\", \"Code\")", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Codes(c.expression), c.codes) << c.expression;
}

TEST_F(ScriptSelectionBuildersTest, ASelectionShownAsTextIsNamedForLaterExpressions) {
  auto [shown, name] = NamedText("CreateSelection(\"Name\", \"1\")");
  ASSERT_EQ(shown.size(), 27u) << shown;
  EXPECT_EQ(shown[0], '_');
  EXPECT_EQ(shown.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 1), std::string::npos) << shown;
  EXPECT_EQ(name, shown);
  EXPECT_NE(NamedText("CreateSelection(\"Name\", \"1\")").first, shown);  // each one afresh
}

TEST_F(ScriptSelectionBuildersTest, ABadSortExpressionLeavesTheSearchOrder) {
  std::string unsorted = Codes("CreateSelection(\"Name\", \"1\")");
  EXPECT_EQ(Codes("CreateSelection(\"Name\", \"1\", \"NoSuchName + \")"), unsorted);
  EXPECT_EQ(Codes("CreateSelection(\"Name\", \"1\", \"\", 1)"), unsorted);
}

TEST_F(ScriptSelectionBuildersTest, CombiningGivesANewSelectionAndLeavesItsArguments) {
  Keep("all", "CreateSelection(\"Name\", \"1\", \"Code\", 1)");
  Keep("trade", "CreateSelection(\"Name\", \"Category1 = \\\"Trade\\\"\")");
  Keep("big", "CreateSelection(\"Name\", \"CreditLimit > 120\")");
  struct Case {
    const char* expression;
    const char* codes;
  };
  const Case cases[] = {
      // With itself, or with a search that finds nothing, the result is a copy.
      {"IntersectSelection(all, all)", "EAGLE DELTA CRANE BOLT ACME"},
      {"UnionSelection(all, \"Code = \\\"NOBODY\\\"\")", "EAGLE DELTA CRANE BOLT ACME"},
      {"IntersectSelection(trade, big, \"Code\")", "ACME CRANE"},
      {"UnionSelection(trade, big, \"Code\", 1)", "EAGLE CRANE ACME"},
      {"IntersectSelection(all, \"Colour = 1\", \"Code\")", "BOLT EAGLE"},
      {"UnionSelection(trade, \"Code = \\\"DELTA\\\"\", \"CreditLimit\")", "DELTA ACME CRANE"},
      {"IntersectSelection(trade, \"Colour = 1\")", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Codes(c.expression), c.codes) << c.expression;
  EXPECT_EQ(CodesOf(Variable("all")), "EAGLE DELTA CRANE BOLT ACME");
  // Searches keep the records in the order they were added.
  EXPECT_EQ(CodesOf(Variable("trade")), "CRANE ACME");
  EXPECT_EQ(CodesOf(Variable("big")), "CRANE ACME EAGLE");
  EXPECT_EQ(Eval("RecordsSelected(UnionSelection(trade, big))"), qs_test::Number(3));
}

TEST_F(ScriptSelectionBuildersTest, RefusalsFreeWhatTheyMade) {
  Keep("names", "CreateSelection(\"Name\", \"1\")");
  Keep("accounts", "CreateSelection(\"Account\", \"1\")");
  const std::pair<const char*, int16_t> cases[] = {
      {"CreateSelection(\"Name\")", kErrWrongArgumentCount},
      {"CreateSelection(\"Nosuch\", \"1\")", kErrUnknownFile},
      {"CreateSelection(\"Name\", \"Code = = 1\")", kErrBadSearch},
      {"IntersectSelection(names)", kErrWrongArgumentCount},
      {"IntersectSelection(\"Name\", names)", kErrTypeConversion},
      {"UnionSelection(3, names)", kErrTypeConversion},
      {"IntersectSelection(names, accounts)", 12},
      {"UnionSelection(accounts, names)", 12},
      {"IntersectSelection(names, \"Code = = 1\")", kErrBadSearch},
      {"UnionSelection(names, \"Code = = 1\", \"Code\")", kErrBadSearch},
  };
  for (const auto& [expression, error] : cases) {
    EXPECT_EQ(Eval(expression), Error(error)) << expression;
  }
  EXPECT_EQ(CodesOf(Variable("names")), "CRANE ACME EAGLE BOLT DELTA");
}

TEST_F(ScriptSelectionBuildersTest, RefuseToRunInsideSearchesAndWithoutAStartedDocument) {
  Keep("names", "CreateSelection(\"Name\", \"1\")");
  {
    ScopedSetting<bool> searching(gSuppressUnsafeFuncs, true);
    for (const char* expression : {"CreateSelection(\"Name\", \"1\")",
                                   "IntersectSelection(names, names)",
                                   "UnionSelection(names, names)"}) {
      EXPECT_EQ(Eval(expression), Error(kErrUnsafeFunction)) << expression;
    }
  }
  // Not the "no context" text: scripts would take that for a selection.
  ScopedSetting<bool> opening(gDocumentStartedUp, false);
  for (const char* expression : {"CreateSelection(\"Name\", \"1\")",
                                 "IntersectSelection(names, names)",
                                 "UnionSelection(names, \"1\")", "CreateSelection(\"Name\")"}) {
    EXPECT_EQ(Eval(expression), Error(20)) << expression;
  }
}

}  // namespace

namespace {

// A script from the fixtures builds selections of the names, combines them, counts them
// and takes reference numbers from the document's invoice series.
TEST_F(ScriptSelectionBuildersTest, AScriptBuildsSelectionsAndTakesReferences) {
  tDocSettings settings;
  StdToP("INV0041", settings.nextDI);
  ScopedSetting<tDocSettings*> series(gDocSettings, &settings);
  NumberService::Reset();
  qs_test::ScriptModule module;
  std::string script = qs_test::ReadFixture("scripts/selections.txt");
  ASSERT_FALSE(script.empty());
  ASSERT_TRUE(module.Compile(script)) << module.message;
  EXPECT_EQ(module.Call("Run"),
            qs_test::Text("EAGLE DELTA CRANE BOLT ACME|ACME EAGLE CRANE|ACME CRANE|DELTA CRANE ACME"
                          "|2,3|INV0041,INV0042,1,INV0042"));
  EXPECT_EQ(module.Call("Refused"), Error(12));
  NumberService::Reset();
}

}  // namespace
