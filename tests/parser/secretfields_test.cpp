// A login's password digest through every road a formula or a script has to a stored
// field, over a real document: field reads, Lookup, Find and its sort, the sums, the
// selection builders and their sort, searches by `=`, `@`, `<` and `>` (the one-field
// shortcut and the general engine), the full-text find and rows of text. None yields the
// digest or picks records by it; Authenticate still compares it, and waits after a miss.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/fsselection.h"
#include "expression_support.h"
#include "foundation/text/pstring.h"
#include "parser/formulasearch.h"
#include "parser/intrinsics/expressionhooks.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/queryfns.h"
#include "parser/intrinsics/registry.h"
#include "schema/schema.h"
#include "support/querydocument.h"

namespace {

using qs_test::Number;
using qs_test::Outcome;
using qs_test::Text;

std::vector<uint32_t> gWaits;

// Two logins: JB with the password "secret", NP with none.
class SecretFieldTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(doc.ready);
    InstallExpressionHooks();
    InsertIntrinsics(scope.root);
    InsertScriptQueryFunctions(scope.root);
    Str255 stored;
    StdToP("SECRET", stored);
    OneWayEncryptPassword(stored);
    digest = PToStd(stored);
    doc.AddRecord(kLoginFile, {{"Initials", "JB"}, {"Name", "Jo Bloggs"}, {"Password", digest}});
    doc.AddRecord(kLoginFile, {{"Initials", "NP"}, {"Name", "No Password"}});
    ResetAuthenticateFailures();
    gWaits.clear();
    gAuthenticateDelay = [](uint32_t milliseconds) { gWaits.push_back(milliseconds); };
  }
  void TearDown() override { gAuthenticateDelay = SleepMilliseconds; }

  Outcome Eval(const std::string& text) {
    qs_test::OwnedValue result;
    bool ok = scope.parser->Parse(text.c_str(), result.get(), scope.table);
    return qs_test::ReadOutcome(*scope.parser, result.get(), ok);
  }
  // The initials of the selection an expression gives, in its order.
  std::string InitialsOf(const std::string& text) {
    qs_test::OwnedValue result;
    scope.parser->Parse(text.c_str(), result.get(), scope.table);
    auto* selection = result->kind == VSELECTION ? dynamic_cast<CSelection*>(result->selection) : nullptr;
    if (selection == nullptr) return "not a selection";
    std::vector<unsigned char> image(size_t(selection->BufferSize()));
    std::string initials;
    for (int32_t i = 0; i < selection->RecordsInSelection(); ++i) {
      selection->LoadRecordAtIndex(i, image.data());
      Str255 field;
      initials += (initials.empty() ? "" : " ") + PToStd(selection->Fetch(image.data(), 4, field));
    }
    return initials;
  }
  // A quoted text for inside a formula that is itself a quoted argument.
  static std::string Quoted(const std::string& text) { return "\\\"" + text + "\\\""; }

  qs_test::PinnedLocale locale{"en_AU"};
  qs_test::QueryDocument doc;
  qs_test::ParserScope scope;
  std::string digest;
};

TEST_F(SecretFieldTest, NoFormulaPathYieldsOrMatchesThePasswordDigest) {
  ASSERT_EQ(digest.size(), 32u);
  const std::string half = digest.substr(0, 16);
  struct Case {
    std::string expression;
    Outcome expected;
  } cases[] = {
      {"Lookup(\"JB\", \"Login.Password\")", Text("")},
      {"Lookup(\"JB\", \"Login.Name\")", Text("Jo Bloggs")},
      {"Find(\"Login.Password\", \"1\", 9)", Text("")},
      // A field read in a formula over each record.
      {"Find(\"Login.Password + Initials\", \"1\", 9)", Text("JB, NP")},
      // Sorted by the password either way round, the records keep their order.
      {"Find(\"Login.Initials\", \"1\", 9, \", \", \"Password\")", Text("JB, NP")},
      {"Find(\"Login.Initials\", \"1\", 9, \", \", \"Password-\")", Text("JB, NP")},
      // The one-field shortcut, the general engine, patterns and orderings.
      {"Find(\"Login\", \"Password = " + Quoted(digest) + "\")", Number(0)},
      {"Find(\"Login\", \"Password == " + Quoted(digest) + "\")", Number(0)},
      {"Find(\"Login\", \"Password = " + Quoted(half + "@") + "\")", Number(0)},
      {"Find(\"Login\", \"Password = " + Quoted(half + "@") + " and 1\")", Number(0)},
      {"Find(\"Login\", \"Password = " + Quoted(digest) + " or 0\")", Number(0)},
      {"Find(\"Login\", \"Password > " + Quoted("") + "\")", Number(0)},
      {"Find(\"Login.Initials\", \"Password < " + Quoted(digest) + "\", 9)", Text("JB, NP")},
      {"Find(\"Login.Initials\", \"Password = " + Quoted("") + "\", 9)", Text("JB, NP")},
      {"Find(\"Login.Initials\", \"Initials = " + Quoted("JB") + " and Password = " + Quoted(digest) + "\", 9)",
       Text("")},
      // Sums: the digest begins with digits that would count.
      {"SumSelection(\"Login.Password\", \"1\")", Number(0)},
      {"SumSelection(\"Login.Val(Password)\", \"1\")", Number(0)},
      {"SumSelection(\"Login.Password\", CreateSelection(\"Login\", \"1\"))", Number(0)},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;

  // The selection builders: their search and their sort.
  EXPECT_EQ(InitialsOf("CreateSelection(\"Login\", \"Password = \\\"" + digest + "\\\"\")"), "");
  EXPECT_EQ(InitialsOf("CreateSelection(\"Login\", \"Password = \\\"4@\\\" and 1\")"), "");
  EXPECT_EQ(InitialsOf("CreateSelection(\"Login\", \"1\", \"Password\")"), "JB NP");
  EXPECT_EQ(InitialsOf("CreateSelection(\"Login\", \"1\", \"Password\", 1)"), "JB NP");
  EXPECT_EQ(InitialsOf("CreateSelection(\"Login\", \"1\", \"Password + Initials\", 1)"), "NP JB");
  EXPECT_EQ(InitialsOf("IntersectSelection(CreateSelection(\"Login\", \"1\"), \"Password > \\\"3\\\"\")"), "");

  // Rows of text, a column named or numbered, and the sums of the rows.
  auto* logins = static_cast<CFilesystemSelection*>(CSelection::New(kLoginFile, ""));
  logins->AllRecords();
  std::string rows;
  logins->SelectProgressive("Initials\tPassword\t@6", 0, 2, 0, rows, nullptr);
  EXPECT_EQ(rows.find(digest), std::string::npos) << rows;
  EXPECT_NE(rows.find("JB"), std::string::npos) << rows;

  // The full-text find reads the stored record, not the formula names.
  auto* found = static_cast<CFilesystemSelection*>(CSelection::New(kLoginFile, ""));
  std::string find = "#fulltext1:" + digest.substr(0, 12);
  EXPECT_EQ(found->FindByFormulaProgressive(logins, find.c_str(), 0, 0), -1);
  EXPECT_EQ(found->RecordsInSelection(), 0);
  find = "#fulltext1:Bloggs";
  EXPECT_EQ(found->FindByFormulaProgressive(logins, find.c_str(), 0, 0), -1);
  EXPECT_EQ(found->RecordsInSelection(), 1);
  found->Dispose();
  logins->Dispose();
}

TEST_F(SecretFieldTest, AuthenticateStillComparesTheDigestAndWaitsAfterAMiss) {
  EXPECT_EQ(Eval("Authenticate(\"JB\", \"secret\")"), Number(1));
  EXPECT_TRUE(gWaits.empty());
  EXPECT_EQ(Eval("Authenticate(\"JB\", \"" + digest + "\")"), Number(0));
  EXPECT_EQ(Eval("Authenticate(\"JB\", \"guess\")"), Number(0));
  EXPECT_EQ(gWaits, (std::vector<uint32_t>{250, 500}));
  EXPECT_EQ(Eval("Authenticate(\"Jo Bloggs\", \"Secret\")"), Number(1));
}

TEST(SecretFieldSchema, OnlyCredentialsAreSecret) {
  for (int16_t t = 0; t < gSchema8.tableCount; ++t) {
    const tFileSchema& table = gSchema8.tables[t];
    for (int16_t f = 0; f < table.fieldCount; ++f) {
      bool password = t == kLoginFile && f == FindFieldNum(kLoginFile, qs_test::P("Password"));
      EXPECT_EQ(IsSecretField(t, f), password) << t << "." << f;
    }
  }
  EXPECT_TRUE(IsSecretField(gSchema7.tables[kLoginFile].fields[6]));
  EXPECT_FALSE(IsSecretField(kLoginFile, 99));
  EXPECT_FALSE(IsSecretField(-1, 6));
}

}  // namespace
