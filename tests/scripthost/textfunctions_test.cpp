// The text, identifier, error and plug-in list built-ins, called as expressions call them.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "foundation/core/log.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "scripthost/functions/textfunctions.h"
#include "support/tempfolder.h"
#include "scripthost/functions_support.h"

namespace {

using qs_test::Evaluate;

// Checks the built-ins by evaluating expression text, by calling a function directly and from a
// compiled script, comparing the kind, text or error of the value that comes back. The GetPlugins
// tests share a fixture that points four global folder specs at a temporary folder before each
// test and puts the saved ones back afterwards. The last log message is global too, so its test
// clears it first. Values obtained without Evaluate are released with KillOperand.
struct EncodeCase {
  const char* expression;
  const char* expected;
};

TEST(URLEncode, EncodesByTheEscapeOfItsSecondArgument) {
  const EncodeCase cases[] = {
      {R"(URLEncode("a b&c"))", "a%20b%26c"},
      {R"(URLEncode("é"))", "%C3%A9"},
      {R"(URLEncode("Az09-._~"))", "Az09-._%7E"},
      {R"(URLEncode(12))", "12"},
      {R"(URLEncode(""))", ""},
      // Quoted-printable: a line feed, a tab and plain bytes pass, "=" and bytes from 0x80
      // are escaped, and so is a control byte.
      {R"(URLEncode("a=b" + Char(10) + Char(9) + "é" + Char(1), "="))", "a=3Db\n\t=C3=A9=01"},
      {R"(URLEncode("a b", "#"))", "a b"},
      // The escape falls back to "%" when it is empty or not ASCII.
      {R"(URLEncode("a b", ""))", "a%20b"},
      {R"(URLEncode("a b", "é"))", "a%20b"},
  };
  // The kind is checked as well as the text: the number 12 must come back as text, and an empty
  // argument as empty text.
  for (const EncodeCase& c : cases) {
    qs_test::Evaluated got = Evaluate(c.expression);
    EXPECT_EQ(got.kind, VTEXT) << c.expression;
    EXPECT_EQ(got.text, c.expected) << c.expression;
  }
}

TEST(URLEncode, RefusesAMissingArgument) {
  EXPECT_EQ(Evaluate("URLEncode()").error, 6);
  // The inner call's error value is the outer call's argument, and the outer call must answer an
  // error instead of encoding it.
  EXPECT_EQ(Evaluate("URLEncode(URLEncode())").error, 6);
}

// Each blank grows to three bytes: text from a document cannot grow past the one cap on text.
TEST(URLEncode, AnEncodingBeyondTheTextCapIsAnErrorValue) {
  qs_test::EnsureScriptHostTables();
  tValue text;
  // One blank more than a third of the cap is just enough: with a cap of 10, 10 / 3 + 1 = 4 blanks
  // encode to 12 bytes, while the input itself stays below the cap.
  MakeTextValue(&text, std::string(kMaxTextBytes / 3 + 1, ' '));
  tParamList arguments;
  arguments.params.push_back(&text);
  tValue result;
  Fn_URLEncode(&ConversionParser(), &arguments, &result);
  EXPECT_EQ(result.kind, VERROR);
  EXPECT_EQ(result.error, kErrTextTooLong);
  // The argument list only points at text, so text is released here, after the call that reads it.
  KillOperand(&text);
  KillOperand(&result);
}

TEST(MakeGUID, EveryCallAnswersANewUUID) {
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  qs_test::Evaluated first = Evaluate("MakeGUID()");
  qs_test::Evaluated second = Evaluate("MakeGUID(1, 2)");
  EXPECT_TRUE(std::regex_match(first.text, uuid)) << first.text;
  EXPECT_TRUE(std::regex_match(second.text, uuid)) << second.text;
  EXPECT_NE(first.text, second.text);
}

// A call without arguments looks constant: a tree folded once must still call it each time.
TEST(MakeGUID, IsNeverFoldedIntoAConstant) {
  qs_test::EnsureScriptHostTables();
  CParser parser;
  tValue tree;
  ASSERT_TRUE(parser.BuildParseTree("MakeGUID()", &tree, gNameTable));
  // Folding comes before both evaluations of the same tree, so a constant put in place of the call
  // would give equal texts below.
  parser.OptimiseParseTree(&tree);
  tValue first, second;
  parser.Evaluate(&tree, &first);
  parser.Evaluate(&tree, &second);
  ASSERT_EQ(first.kind, VTEXT);
  EXPECT_NE(TextOf(&first), TextOf(&second));
  KillOperand(&first);
  KillOperand(&second);
}

// Compiled scripts reach the built-ins through the host functions' table, and a handler's
// steps, made once, still make a new identifier on every run.
TEST(MakeGUID, AScriptGetsANewOneOnEveryRun) {
  qs_test::LoadedScript script("Ids", "on Tagged\n  return URLEncode(\"a b\") + \" \" + MakeGUID()\nend\n");
  ASSERT_TRUE(script.Loaded()) << script.Message();
  tValue first = script.Call("Tagged");
  tValue second = script.Call("Tagged");
  ASSERT_EQ(first.kind, VTEXT);
  ASSERT_EQ(second.kind, VTEXT);
  EXPECT_EQ(TextOf(&first).substr(0, 6), "a%20b ");
  // 36 is 32 hexadecimal digits and 4 hyphens; the 6 before them are the encoded a%20b and a
  // blank.
  EXPECT_EQ(TextOf(&first).size(), 6u + 36u);
  EXPECT_NE(TextOf(&first), TextOf(&second));
  KillOperand(&first);
  KillOperand(&second);
}

TEST(GetLastErrorMessage, AnswersTheLastTaggedMessageWithoutItsTag) {
  ClearLastError();
  EXPECT_EQ(Evaluate("GetLastErrorMessage()").text, "");
  ConsoleOutput("[ERROR] x");
  EXPECT_EQ(Evaluate("GetLastErrorMessage()").text, "x");
  // An [INFO] line replaces the [ERROR] one: the function answers the latest tagged line, with its
  // format arguments filled in, and not only errors.
  ConsoleOutput("[INFO] %s", "later");
  EXPECT_EQ(Evaluate("GetLastErrorMessage(1)").text, "later");
  ConsoleOutput("untagged");
  EXPECT_EQ(Evaluate("GetLastErrorMessage()").text, "later");
}

// The plug-in folders pointed at a folder of the test's own for as long as it lives.
class PluginFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    for (CFileSpec* spec : {&gUserRepFolderSpec, &gStandardRepFolderSpec, &gUserFormsFolderSpec,
                            &gStandardFormsFolderSpec}) {
      saved_.emplace_back();
      saved_.back().Specify(spec);
    }
    Point(gUserRepFolderSpec, "custom/Reports");
    Point(gStandardRepFolderSpec, "standard/Reports");
    Point(gUserFormsFolderSpec, "custom/Forms");
    Point(gStandardFormsFolderSpec, "standard/Forms");
  }
  void TearDown() override {
    CFileSpec* specs[] = {&gUserRepFolderSpec, &gStandardRepFolderSpec, &gUserFormsFolderSpec,
                          &gStandardFormsFolderSpec};
    // The array has the order in which SetUp saved the specs, so index i pairs each with its own
    // copy. The bound is saved_.size(), which is zero when SetUp stopped before saving.
    for (size_t i = 0; i < saved_.size(); ++i) specs[i]->Specify(&saved_[i]);
  }
  void Point(CFileSpec& spec, const std::string& relative) {
    folder_.MakeFolder(relative);
    spec.Specify(folder_.Path(relative).c_str());
  }

  qs_test::TempFolder folder_{"plugins"};
  std::vector<CFileSpec> saved_;
};

// The custom list is A and b, then c from Sub; notes.txt, names starting with a tilde and files
// two folders down are left out. Aged comes last although it sorts before b, because the standard
// folder follows the custom one. Both arguments are case-sensitive, and an unknown word gives an
// empty list.
TEST_F(PluginFolders, ListsReportsCustomFirstOneSubfolderDeep) {
  folder_.MakeFile("custom/Reports/b.crep");
  folder_.MakeFile("custom/Reports/A.crep");
  folder_.MakeFile("custom/Reports/notes.txt");
  folder_.MakeFile("custom/Reports/~set aside.crep");
  folder_.MakeFile("custom/Reports/Sub/c.crep");
  folder_.MakeFile("custom/Reports/Sub/Deeper/d.crep");
  folder_.MakeFile("custom/Reports/~Old/e.crep");
  folder_.MakeFile("standard/Reports/Aged.crep");
  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {R"(GetPlugins("reports", "all"))", "A.crep\nb.crep\nc.crep\nAged.crep\n"},
      {R"(GetPlugins("reports", "user"))", "A.crep\nb.crep\nc.crep\n"},
      {R"(GetPlugins("reports", "standard"))", "Aged.crep\n"},
      {R"(GetPlugins("Reports", "all"))", ""},
      {R"(GetPlugins("reports", "All"))", ""},
      {R"(GetPlugins("reports", "some"))", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Evaluate(c.expression).text, c.expected) << c.expression;
}

TEST_F(PluginFolders, ListsFormsOfAKindOrEveryFile) {
  // The optional third argument is an extension without its dot. Without it readme.txt is listed
  // too, but ~draft.invc still is not.
  folder_.MakeFile("custom/Forms/Invoice.invc");
  folder_.MakeFile("custom/Forms/readme.txt");
  folder_.MakeFile("custom/Forms/~draft.invc");
  folder_.MakeFile("standard/Forms/Cheque.remt");
  folder_.MakeFile("standard/Forms/Plain.invc");
  EXPECT_EQ(Evaluate(R"(GetPlugins("forms", "user"))").text, "Invoice.invc\nreadme.txt\n");
  EXPECT_EQ(Evaluate(R"(GetPlugins("forms", "all", "invc"))").text, "Invoice.invc\nPlain.invc\n");
  EXPECT_EQ(Evaluate(R"(GetPlugins("forms", "standard", "remt"))").text, "Cheque.remt\n");
}

TEST_F(PluginFolders, SkipsAMissingFolderAndChecksItsArguments) {
  // SetUp made this folder, so it is removed again while its spec still points at it.
  std::filesystem::remove_all(folder_.Path("custom/Reports"));
  folder_.MakeFile("standard/Reports/Aged.crep");
  EXPECT_EQ(Evaluate(R"(GetPlugins("reports", "all"))").text, "Aged.crep\n");
  EXPECT_EQ(Evaluate(R"(GetPlugins("reports"))").error, 6);
  EXPECT_EQ(Evaluate(R"(GetPlugins("forms", "all", URLEncode()))").error, 6);
}

}  // namespace
