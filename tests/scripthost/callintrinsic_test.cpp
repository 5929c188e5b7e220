// Native code calling built-ins and published handlers by name. The suite runs under the
// leak checker, so the values a call makes must all be freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "foundation/text/value.h"
#include "framework/core/importchore.h"
#include "parser/compiler/compiler.h"
#include "parser/intrinsics/registry.h"
#include "scripthost/helperscript.h"
#include "parser/identifiers.h"
#include "scripthost/callintrinsic.h"
#include "scripthost/functions_support.h"
#include "support/errorlog.h"
#include "support/pstr.h"

namespace {

std::string Text(const tValue& value) {
  return value.kind == VTEXT ? std::string(TextOf(&value)) : std::string("kind ") + std::to_string(value.kind);
}

TEST(CallIntrinsic, CallsABuiltInAsAnExpressionWould) {
  qs_test::EnsureScriptHostTables();
  Value text(std::string("a b&c"));
  Value escape(std::string("="));
  tValue result;
  MakeNumberValue(&result, 0);
  CallIntrinsic(qs_test::P("URLEncode"), &result, 1, &text);
  EXPECT_EQ(Text(result), "a%20b%26c");
  CallIntrinsic(qs_test::P("urlencode"), &result, 2, &text, &escape);
  EXPECT_EQ(Text(result), "a b&c");
  // No arguments: the built-in's own error, and the shared parser is left clean.
  CallIntrinsic(qs_test::P("URLEncode"), &result, 0);
  ASSERT_EQ(result.kind, VERROR);
  EXPECT_EQ(result.error, 6);
  EXPECT_EQ(ConversionParser().error, 0);
  KillOperand(&result);
}

TEST(CallIntrinsic, AnUnknownNameIsLoggedAndTheResultKept) {
  qs_test::EnsureScriptHostTables();
  qs_test::ErrorLog log;
  tValue result;
  MakeNumberValue(&result, 7);
  Value argument(std::string("text the call never takes"));
  CallIntrinsic(qs_test::P("Nobody:Handler"), &result, 1, &argument);
  EXPECT_TRUE(log.Has("Function not found: Nobody:Handler"));
  ASSERT_EQ(result.kind, VNUMBER);
  EXPECT_EQ(result.number, 7);
  // A name that is neither a built-in nor a handler calls nothing either, nor do more
  // arguments than a call takes.
  CallIntrinsic(qs_test::P("true"), &result, 1, &argument);
  EXPECT_EQ(result.number, 7);
  std::vector<const Value*> many(kMaxIntrinsicArguments + 1, &argument);
  CallIntrinsic(qs_test::P("URLEncode"), &result, many);
  EXPECT_TRUE(log.Has("Wrong number of arguments to call: URLEncode"));
  EXPECT_EQ(result.number, 7);
}

}  // namespace

namespace {

TEST(CallIntrinsic, RunsAPublishedHandlerAndFreesWhatItMade) {
  qs_test::LoadedScript script(
      "Sums",
      "on Join(a, b) public\n  return a + \"-\" + b\nend\n"
      "on public Nothing\n  return \"none\"\nend\n");
  ASSERT_TRUE(script.Loaded()) << script.Message();
  Value first(std::string("left"));
  Value second(std::string("right"));
  Value surplus(std::string("a text the handler has no parameter for"));
  struct Case {
    const char* name;
    std::vector<const Value*> arguments;
    const char* expected;
  } cases[] = {
      {"Sums:Join", {&first, &second}, "left-right"},
      {"sums:join", {&first, &second, &surplus}, "left-right"},
      {"Sums:Nothing", {}, "none"},
      {"Sums:Nothing", {&surplus, &surplus}, "none"},
  };
  for (const Case& c : cases) {
    tValue result;
    MakeNumberValue(&result, 0);
    CallIntrinsic(qs_test::P(c.name), &result, c.arguments);
    EXPECT_EQ(Text(result), c.expected) << c.name;
    KillOperand(&result);
  }
}

// Unloading withdraws what the script published: the name is not found any more.
TEST(CallIntrinsic, AnUnloadedScriptsHandlerIsNotFound) {
  qs_test::LoadedScript script("Gone", "on Here public\n  return \"here\"\nend\n");
  ASSERT_TRUE(script.Loaded()) << script.Message();
  tValue result;
  MakeNumberValue(&result, 0);
  CallIntrinsic(qs_test::P("Gone:Here"), &result, 0);
  EXPECT_EQ(Text(result), "here");
  script.Unload();
  qs_test::ErrorLog log;
  KillOperand(&result);
  MakeNumberValue(&result, 5);
  CallIntrinsic(qs_test::P("Gone:Here"), &result, 0);
  EXPECT_TRUE(log.Has("Function not found: Gone:Here"));
  ASSERT_EQ(result.kind, VNUMBER);
  EXPECT_EQ(result.number, 5);
}

// A test built-in that removes the script named by its argument from the host.
void FnRemoveScript(CParser*, tParamList* arguments, tValue*) {
  if (arguments->Count() < 1 || (*arguments)[0]->kind != VTEXT) return;
  Str255 name;
  StdToP(std::string(TextOf((*arguments)[0])), name);
  if (CNativeScript* script = HelperScript()->GetNamedScript(name)) HelperScript()->Remove(script);
}

// The handler called by name removes its own script: the call ends on what it has, nothing
// read after it was freed (the suite runs under the address checker).
TEST(CallIntrinsic, AHandlerThatRemovesItsOwnScriptEndsTheCall) {
  qs_test::EnsureScriptHostTables();
  static bool inserted = [] {
    gNameTable->Insert(MakeFunction("RemoveScript", FnRemoveScript));
    return true;
  }();
  (void)inserted;
  qs_test::LoadedScript script("Self",
                               "on Go(text) public\n  RemoveScript(\"Self\")\n  return text + \" still here\"\nend\n");
  ASSERT_TRUE(script.Loaded()) << script.Message();
  Value argument(std::string("Self"));
  tValue result;
  MakeNumberValue(&result, 0);
  CallIntrinsic(qs_test::P("Self:Go"), &result, 1, &argument);
  EXPECT_EQ(Text(result), "Self still here");
  KillOperand(&result);
  EXPECT_EQ(HelperScript()->GetNamedScript(qs_test::P("Self")), nullptr);
  qs_test::ErrorLog log;
  MakeNumberValue(&result, 0);
  CallIntrinsic(qs_test::P("Self:Go"), &result, 1, &argument);
  EXPECT_TRUE(log.Has("Function not found: Self:Go"));
}

std::vector<std::string>& Kept() {
  static std::vector<std::string> kept;
  return kept;
}

void FnKeep(CParser*, tParamList* arguments, tValue*) {
  if (arguments->Count() >= 1 && (*arguments)[0]->kind == VTEXT) Kept().emplace_back(TextOf((*arguments)[0]));
}

// The deferred import of an asset file calls the plug-in's handler by name with the file's
// whole text.
TEST(CallIntrinsic, TheAssetImportHandsTheFilesTextToThePlugIn) {
  qs_test::EnsureScriptHostTables();
  static bool inserted = [] {
    gNameTable->Insert(MakeFunction("Keep", FnKeep));
    return true;
  }();
  (void)inserted;
  ASSERT_NE(gImportHooks.assetImport, nullptr);
  Kept().clear();
  {
    qs_test::ErrorLog log;
    gImportHooks.assetImport("no plug-in");
    EXPECT_TRUE(log.Has("Function not found: VADevev:DoAssetImport"));
  }
  qs_test::LoadedScript script("VADevev", "on DoAssetImport(text) public\n  Keep(text)\nend\n");
  ASSERT_TRUE(script.Loaded()) << script.Message();
  gImportHooks.assetImport("Code\tName\nVAN1\tDelivery van\n");
  EXPECT_EQ(Kept(), (std::vector<std::string>{"Code\tName\nVAN1\tDelivery van\n"}));
}

}  // namespace
