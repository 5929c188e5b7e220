// One truth rule, not-a-number counting as true, through every road an expression takes:
// evaluated at once, as a tree, as a folded tree, and in a script as a value, an if and a
// while, with If() alongside.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "parser/parser.h"
#include "script_support.h"

namespace qs_test {
namespace {

// A number as the table below writes it.
std::string Shown(const tValue* value) {
  if (value->kind == VERROR) return "error " + std::to_string(value->error);
  if (value->kind != VNUMBER) return "kind " + std::to_string(int(value->kind));
  if (std::isnan(value->number)) return "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%g", value->number);
  return text;
}

std::string Shown(const Outcome& outcome) {
  if (outcome.error != 0) return "error " + std::to_string(outcome.error);
  if (std::isnan(outcome.number)) return "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%g", outcome.number);
  return text;
}

class TruthTest : public testing::Test {
 protected:
  void SetUp() override {
    EnsureScriptTables();
    parser->IParser();
  }
  void TearDown() override { parser->Dispose(); }

  std::string AtOnce(const std::string& text) {
    OwnedValue result;
    parser->Parse(text.c_str(), result.get(), gNameTable);
    return Shown(result.get());
  }
  std::string ThroughTree(const std::string& text, bool fold) {
    OwnedValue tree, result;
    if (!parser->BuildParseTree(text.c_str(), tree.get(), gNameTable)) return Shown(tree.get());
    if (fold) parser->OptimiseParseTree(tree.get());
    parser->Evaluate(tree.get(), result.get());
    return Shown(result.get());
  }

  CParser* parser = new CParser;
};

TEST_F(TruthTest, NotANumberIsTrueEverywhere) {
  struct {
    const char* text;
    const char *atOnce, *tree, *folded, *script;  // the value each road gives
    bool taken;                                   // an if over it runs its branch
  } cases[] = {
      {"0/0", "nan", "nan", "nan", "nan", true},
      {"Sqrt(-1)", "nan", "nan", "nan", "nan", true},
      {"!(0/0)", "0", "0", "0", "0", false},
      {"!Sqrt(-1)", "0", "0", "0", "0", false},
      // And and or at once give 1 or 0; a tree's and gives its right operand, and two
      // constants fold to 1 or 0.
      {"(0/0) & 5", "1", "5", "1", "5", true},
      {"Sqrt(-1) & 5", "1", "5", "1", "5", true},
      {"(0/0) & 0", "0", "0", "0", "0", false},
      {"(0/0) | 0", "1", "1", "1", "1", true},
      {"0 | (0/0)", "1", "nan", "1", "nan", true},
      {"0 & (0/0)", "0", "0", "0", "0", false},
      {"If(0/0, 1, 2)", "1", "1", "1", "1", true},
      {"If(!(0/0), 1, 2)", "2", "2", "2", "2", true},
      {"0/0 = 0/0", "0", "0", "0", "0", false},  // not-a-number equals nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AtOnce(c.text), c.atOnce);
    EXPECT_EQ(ThroughTree(c.text, false), c.tree);
    EXPECT_EQ(ThroughTree(c.text, true), c.folded);

    ScriptModule module;
    std::string e = c.text;
    ASSERT_TRUE(module.Compile("on Value\n  return " + e + "\nend\n" +
                               "on Branch\n  if " + e + "\n    return 1\n  endif\n  return 0\nend\n" +
                               "on Loops\n  let n = 0\n  while " + e + "\n    let n = n + 1\n"
                               "    if n >= 3\n      break\n    endif\n  endwhile\n  return n\nend\n"))
        << module.message;
    EXPECT_EQ(Shown(module.Call("Value")), c.script);
    EXPECT_EQ(module.Call("Branch"), Number(c.taken ? 1 : 0));
    EXPECT_EQ(module.Call("Loops"), Number(c.taken ? 3 : 0));
  }
}

}  // namespace
}  // namespace qs_test
