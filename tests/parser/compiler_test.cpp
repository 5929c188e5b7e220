// The script compiler: declarations, handler headers, the steps statements become, and
// the message a failed compilation gives with its line and character.
#include <gtest/gtest.h>

#include "foundation/core/log.h"
#include "script_support.h"

namespace qs_test {
namespace {

// A script that must not compile and the whole message expected for it, position included.
struct CompileErrorCase {
  const char* script;
  const char* message;
};

TEST(ScriptCompiler, FailedCompilationNamesErrorLineAndCharacter) {
  const CompileErrorCase cases[] = {
      {"on Main(x)\n  x = 1\nend\n",
       "Statements consisting of comparisons are not allowed: You probably want assignment. Use "
       "a \"let\" statement at line 2, character 8"},
      {"on Main\n  break\nend\n",
       "Can't break here. Must be in a foreach or while loop at line 2, character 3"},
      {"\n\non Main\n  continue\nend\n",
       "Can't continue here. Must be in a foreach or while loop at line 4, character 3"},
      {"on Main\n  let Abs = 1\nend\n", "Identifier is not assignable by  'let' at line 2, character 7"},
      {"on Main\n  return Missing + 1\nend\n", "Unknown identifier \"Missing\" at line 2"},
      {"on Main\n  let fresh[1] = 2\nend\n", "Unknown identifier \"fresh\" at line 2"},
      {"on Abs\nend\n", "Illegal handler name at line 1, character 4"},
      {"on Main(p)\n  foreach p in (1, 2)\n  endfor\nend\n",
       "Loop control variable name previously declared as different class of identifier at line "
       "2, character 11"},
      {"on Main\n  let x = 1\n", "Syntax error at line 2, character 1"},
      {"let x = 1\n", "Syntax error at line 1, character 1"},
      {"on Main(t)\n  foreach r in table t\n  endfor\nend\n", "Syntax error at line 2, character 16"},
      {"on Main\n  let x = 1 2\nend\n", "Syntax error at line 2, character 13"},
      {"property a = 1 )\n", "Syntax error at line 1, character 16"},
      {"on Main\n  if 1\n  else\n  elseif 2\n  endif\nend\n", "Syntax error at line 4, character 3"},
  };
  for (const CompileErrorCase& c : cases) {
    // A new module for each script, so no declaration or message carries over from the case
    // before.
    ScriptModule module;
    EXPECT_FALSE(module.Compile(c.script)) << c.script;
    EXPECT_EQ(module.message, c.message) << c.script;
    // The message must reach the log as well as the module. find() allows the log entry to hold
    // more text around it.
    EXPECT_NE(GetLastErrorFromLog().find(c.message), std::string::npos) << c.script;
  }
}

TEST(ScriptCompiler, HandlerHeadersDeclarePublicHandlersAndParameters) {
  ScriptModule module;
  // "public" may stand after the parameters or before the name, and the parentheses may be left
  // out when there are no parameters. A handler without the word is not public but can still be
  // looked up in the module.
  ASSERT_TRUE(module.Compile("on Calc(a, b) public\n  return a + b\nend\n"
                             "on public Bare\nend\n"
                             "on Private(x) elevated\nend\n"))
      << module.message;
  CHandler* calc = module.Handler("Calc");
  ASSERT_NE(calc, nullptr);
  EXPECT_TRUE(calc->isPublic);
  EXPECT_EQ(calc->parameterNames, (std::vector<std::string>{"a", "b"}));
  CHandler* bare = module.Handler("Bare");
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(bare->isPublic);
  EXPECT_TRUE(bare->parameterNames.empty());
  CHandler* hidden = module.Handler("Private");
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->isPublic);
  EXPECT_TRUE(hidden->elevated);
  // The arguments go to a and b by position: 2 + 3 = 5.
  EXPECT_EQ(module.Call("Calc", {NumberValue(2), NumberValue(3)}), Number(5));
}

TEST(ScriptCompiler, DeclarationsAreEvaluatedAtOnce) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("property total = 2 + 3\n"
                             "persistent shared property kept = Upper(\"a\")\n"
                             "persistent property mine\n"
                             "constant limit = 10 * 2\n"
                             "on Read\n  return total + limit\nend\n"))
      << module.message;
  // No handler has run yet, so the value 5 was worked out while compiling.
  CVariable* total = module.Own("total");
  ASSERT_NE(total, nullptr);
  EXPECT_TRUE(total->property);
  EXPECT_FALSE(total->persistent);
  EXPECT_EQ(total->GetFloat(), 5);
  CVariable* kept = module.Own("kept");
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->persistent && kept->shared && kept->property);
  EXPECT_EQ(kept->GetString(), "A");
  CVariable* mine = module.Own("mine");
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(mine->persistent);
  EXPECT_FALSE(mine->shared);
  // Declared without a value, a property starts at 0.
  EXPECT_EQ(mine->GetFloat(), 0);
  CVariable* limit = module.Own("limit");
  ASSERT_NE(limit, nullptr);
  EXPECT_EQ(limit->GetIdentClass(), VCONST);
  // The handler sees the property and the constant alike: 5 + 20 = 25.
  EXPECT_EQ(module.Call("Read"), Number(25));
  EXPECT_EQ(module.table->parent, gScriptProperties);
}

TEST(ScriptCompiler, AssigningToAConstantIsRefused) {
  ScriptModule module;
  EXPECT_FALSE(module.Compile("constant limit = 1\non Main\n  let limit = 2\nend\n"));
  // Refused during compilation, before Main could run. Character 7 is where "limit" starts in the
  // third line.
  EXPECT_EQ(module.message, "Identifier is not assignable by  'let' at line 3, character 7");
}

TEST(ScriptCompiler, StepArrayGrowsByAHundredSteps) {
  std::string script = "on Main\n";
  // 249 assignments make one step each and the "end" adds a STEP_RETURN, which gives 250.
  for (int i = 0; i < 249; ++i) script += "  let x = " + std::to_string(i) + "\n";
  script += "end\n";
  ScriptModule module;
  ASSERT_TRUE(module.Compile(script)) << module.message;
  EXPECT_EQ(module.compiler->steps.size(), 250u);
  // 250 steps need three lots of 100. Code that appends steps must keep to this growth, since a
  // plain vector chooses its own.
  EXPECT_EQ(module.compiler->steps.capacity(), 300u);
  EXPECT_EQ(module.compiler->steps.back().op, STEP_RETURN);
  EXPECT_EQ(module.compiler->steps.front().line, 2);
}

TEST(ScriptCompiler, StatementsBecomeTheirSteps) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("on Main(n)\n"
                             "  while n > 0\n"
                             "    let n = n - 1\n"
                             "  endwhile\n"
                             "  do Abs(n)\n"
                             "  return n\n"
                             "end\n"))
      << module.message;
  const std::vector<tStep>& steps = module.compiler->steps;
  std::vector<int> ops;
  for (const tStep& step : steps) ops.push_back(step.op);
  // "while" becomes a conditional jump in front of the body and a jump back behind it, and "do"
  // becomes an evaluation whose value is not kept. The second STEP_RETURN comes from "end", even
  // though the script has just returned.
  EXPECT_EQ(ops, (std::vector<int>{STEP_JUMPIFFALSE, STEP_LET, STEP_JUMP, STEP_EVALUATE,
                                   STEP_RETURN, STEP_RETURN}));
  // The conditional jump keeps its target in b, while the plain jump keeps it in a. Targets are
  // indexes into steps: 3 is the STEP_EVALUATE of "do Abs(n)".
  EXPECT_EQ(steps[0].b->jump, 3);  // the exit, after the jump back
  EXPECT_EQ(steps[2].a->jump, 0);  // back to the test
}

TEST(ScriptCompiler, BlockCommentsHideWholeLines) {
  ScriptModule module;
  // The hidden assignment would fail with an unknown identifier if it were compiled, and "on
  // Broken(" with a syntax error. A comment that is never closed runs to the end of the script and
  // is no error.
  ASSERT_TRUE(module.Compile("on Main\n"
                             "  let x = 1 /* the next lines\n"
                             "  let x = Missing\n"
                             "  still hidden */\n"
                             "  return x\n"
                             "end\n"
                             "/* open to the end\n"
                             "on Broken(\n"))
      << module.message;
  EXPECT_EQ(module.Call("Main"), Number(1));
}

TEST(ScriptCompiler, LoopVariableNameIsFreeAfterTheLoop) {
  ScriptModule module;
  // While a loop is open its variable has a class of its own, which "let" could not treat as an
  // ordinary variable. After "endfor" the name can be declared afresh and assigned 7.
  ASSERT_TRUE(module.Compile("on Main\n"
                             "  foreach i in (1, 2)\n"
                             "  endfor\n"
                             "  let i = 7\n"
                             "  return i\n"
                             "end\n"))
      << module.message;
  EXPECT_EQ(module.Call("Main"), Number(7));
}

TEST(ScriptCompiler, LaterDefinitionOfAHandlerWins) {
  ScriptModule module;
  // Two handlers of one name are no compile error; the call then reaches the second.
  ASSERT_TRUE(module.Compile("on Value\n  return 1\nend\non Value\n  return 2\nend\n"))
      << module.message;
  EXPECT_EQ(module.Call("Value"), Number(2));
}

TEST(ScriptCompiler, DeclarationsOnlySkipsHandlerLines) {
  ScriptModule module;
  // Has to be set before Compile(), which decides by it how handler lines are treated.
  module.compiler->declarationsOnly = true;
  ASSERT_TRUE(module.Compile("property a = 4\non Ignored\nconstant b = 5\n")) << module.message;
  EXPECT_EQ(module.Own("a")->GetFloat(), 4);
  EXPECT_EQ(module.Own("b")->GetFloat(), 5);
  // The header line is passed over and leaves neither a handler nor a step, while the declarations
  // on both sides of it take effect.
  EXPECT_EQ(module.Handler("Ignored"), nullptr);
  EXPECT_TRUE(module.compiler->steps.empty());
  // A handler's body is read as declarations, which it is not.
  ScriptModule withBody;
  withBody.compiler->declarationsOnly = true;
  EXPECT_FALSE(withBody.Compile("on Ignored\nend\n"));
  EXPECT_EQ(withBody.message, "Syntax error at line 2, character 1");
}

TEST(ScriptCompiler, LinesMayEndInCarriageReturns) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("on Main\r  return 3\r\nend\r")) << module.message;
  EXPECT_EQ(module.Call("Main"), Number(3));
  EXPECT_EQ(module.compiler->steps.front().line, 2);
}

}  // namespace
}  // namespace qs_test
