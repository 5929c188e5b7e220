// The machine's plans against the tree evaluator: generated expressions and scripts (from
// a fixed seed) run once with the plans and once with every step's tree given to the
// evaluator, and must give the same values, the same errors and the same variables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "platform/alert.h"
#include "platform/cursor.h"
#include "script_support.h"

namespace qs_test {
namespace {

// A value as text, exact for numbers (not-a-number and the infinities included).
std::string Describe(const tValue* value) {
  char buffer[64];
  switch (value->kind) {
    case VNUMBER:
      if (std::isnan(value->number)) return "number nan";
      std::snprintf(buffer, sizeof buffer, "number %a", value->number);
      return buffer;
    case VTEXT:
      return "text \"" + std::string(TextOf(value)) + "\"";
    case VERROR:
      return "error " + std::to_string(value->error);
    case VDATE:
      return "date " + std::to_string(value->date);
    default:
      return "kind " + std::to_string(int(value->kind));
  }
}

// Builds random expressions over the handler's parameters a, b, c (d is never given, so
// reading it is error 44) and a few constants, functions and handlers.
class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  std::string Expression(int depth) {
    if (depth <= 0 || Pick(4) == 0) return Leaf();
    switch (Pick(16)) {
      case 0:
        return "not " + Expression(depth - 1);
      case 1:
        return "-" + Leaf();
      case 2:
        return "Abs(" + Expression(depth - 1) + ")";
      case 3:
        return "Twice(" + Expression(depth - 1) + ")";
      case 4:
        return "Max(" + Expression(depth - 1) + ", " + Expression(depth - 1) + ")";
      default: {
        static const char* const kOperators[] = {"+", "-", "*",  "/",  "=", "<>", "<",
                                                 "<=", ">", ">=", "==", "&", "|"};
        const char* op = kOperators[Pick(std::size(kOperators))];
        return "(" + Expression(depth - 1) + " " + op + " " + Expression(depth - 1) + ")";
      }
    }
  }

  // Mostly numbers, so that most trees are ones the plans take; now and then a text, an
  // error or a missing argument, which they must leave to the evaluator.
  std::string Leaf() {
    static const char* const kNumbers[] = {"a", "b", "x", "x", "0", "1", "2.5", "-3", "0.5",
                                           "99999", "0.00005"};
    static const char* const kOthers[] = {"c", "y", "d", "\"ab\"", "\"7\"", "\"\""};
    if (Pick(10) != 0) return kNumbers[Pick(std::size(kNumbers))];
    return kOthers[Pick(std::size(kOthers))];
  }

  // A handler body of lets, branches and loops over x, y and the parameters; every loop is
  // bounded whatever the values.
  std::string Body(int depth, int indent) {
    std::string pad(size_t(indent) * 2, ' ');
    std::string out;
    int statements = 1 + int(Pick(4));
    for (int i = 0; i < statements; ++i) {
      switch (depth > 0 ? Pick(6) : Pick(2)) {
        case 0:
        case 1:
          out += pad + "let " + (Pick(2) == 0 ? "x" : "y") + " = " + Expression(3) + "\n";
          break;
        case 2:
          out += pad + "if " + Expression(2) + "\n" + Body(depth - 1, indent + 1);
          if (Pick(2) == 0) out += pad + "else\n" + Body(depth - 1, indent + 1);
          out += pad + "endif\n";
          break;
        case 3: {
          std::string loop = "i" + std::to_string(indent);
          out += pad + "foreach " + loop + " in (" + std::to_string(Pick(3)) + ", " +
                 std::to_string(Pick(5)) + ")\n" + pad + "  let x = x + " + loop + "\n" +
                 Body(depth - 1, indent + 1) + pad + "endfor\n";
          break;
        }
        case 4: {
          std::string count = "n" + std::to_string(indent);
          out += pad + "let " + count + " = 0\n" + pad + "while " + count + " < " +
                 std::to_string(Pick(4)) + "\n" + pad + "  let " + count + " = " + count +
                 " + 1\n" + Body(depth - 1, indent + 1) + pad + "endwhile\n";
          break;
        }
        default:
          out += pad + "Twice(" + Expression(2) + ")\n";
          break;
      }
    }
    return out;
  }

 private:
  uint32_t Pick(size_t n) { return uint32_t(random_() % n); }
  std::mt19937 random_;
};

constexpr const char* kHelpers =
    "on Twice(v)\n"
    "  return v * 2\n"
    "end\n";

// What compiling the script and running F(3, -0.25, "12") gave, and the alerts it showed;
// F(3, -0.25, 12) when the arguments are to be numbers only, which starts F without a frame.
struct ScriptRun {
  std::string result;
  std::string compileMessage;
  std::string alerts;
};

ScriptRun RunScript(const std::string& script, bool plans, bool numbersOnly = false) {
  platform::HeadlessAlerts::Instance().Reset();
  ScriptModule module;
  ScriptRun run;
  if (!module.Compile(script)) {
    run.compileMessage = module.message;
    return run;
  }
  module.compiler->runPlans = plans;
  CHandler* handler = module.Handler("F");
  if (handler == nullptr) {
    run.compileMessage = "no handler";
    return run;
  }
  std::vector<tValue> arguments(3);
  MakeNumberValue(&arguments[0], 3);
  MakeNumberValue(&arguments[1], -0.25);
  if (numbersOnly) {
    MakeNumberValue(&arguments[2], 12);
  } else {
    MakeTextValue(&arguments[2], "12");
  }
  tParamList list;
  for (tValue& argument : arguments) list.params.push_back(&argument);
  tValue result;
  RunHandler(handler, module.table, &list, &result);
  run.result = Describe(&result);
  for (const platform::AlertSpec& alert : platform::HeadlessAlerts::Instance().Shown()) {
    run.alerts += alert.messageText + ": " + alert.informativeText + "\n";
  }
  KillOperand(&result);
  for (tValue& argument : arguments) KillOperand(&argument);
  return run;
}

// The script run with plans and by the evaluator alone gives the same, with a text
// argument and with numbers only, which starts F without a frame.
void ExpectPlansGiveWhatTheEvaluatorGives(const std::string& script, const char* body) {
  for (bool numbersOnly : {false, true}) {
    ScriptRun planned = RunScript(script, true, numbersOnly);
    ScriptRun evaluated = RunScript(script, false, numbersOnly);
    ASSERT_EQ(planned.compileMessage, evaluated.compileMessage) << body;
    EXPECT_EQ(planned.result, evaluated.result) << body << numbersOnly;
    EXPECT_EQ(planned.alerts, evaluated.alerts) << body << numbersOnly;
  }
}

class MachineDifferentialTest : public testing::Test {
 protected:
  void SetUp() override { platform::HeadlessAlerts::Instance().Reset(); }
  void TearDown() override { platform::HeadlessAlerts::Instance().Reset(); }
};

TEST_F(MachineDifferentialTest, GeneratedExpressionsGiveWhatTheTreeEvaluatorGives) {
  Generator generator(20261214);
  int errors = 0;
  for (int i = 0; i < 400; ++i) {
    std::string expression = generator.Expression(4);
    std::string script = std::string(kHelpers) +
                         "on F(a, b, c, d)\n"
                         "  let x = 4\n"
                         "  let y = \"5\"\n"
                         "  let x = " +
                         expression + "\n  return " +
                         expression + "\nend\n";
    ScriptRun planned = RunScript(script, true);
    ScriptRun evaluated = RunScript(script, false);
    ASSERT_EQ(planned.compileMessage, evaluated.compileMessage) << expression;
    EXPECT_EQ(planned.result, evaluated.result) << expression;
    EXPECT_EQ(planned.alerts, evaluated.alerts) << expression;
    if (planned.result.rfind("error", 0) == 0) ++errors;
  }
  // The cases reach the errors as well as the values.
  EXPECT_GT(errors, 20);
}

TEST_F(MachineDifferentialTest, GeneratedScriptsGiveWhatTheTreeEvaluatorGives) {
  Generator generator(4242);
  int ran = 0;
  for (int i = 0; i < 300; ++i) {
    std::string script = std::string(kHelpers) +
                         "on F(a, b, c, d)\n"
                         "  let x = 1\n"
                         "  let y = 2\n" +
                         generator.Body(3, 1) +
                         // Both variables are compared, joined as text.
                         "  return x + \"|\" + y\n"
                         "end\n";
    ScriptRun planned = RunScript(script, true);
    ScriptRun evaluated = RunScript(script, false);
    ASSERT_EQ(planned.compileMessage, evaluated.compileMessage) << script;
    EXPECT_EQ(planned.result, evaluated.result) << script;
    EXPECT_EQ(planned.alerts, evaluated.alerts) << script;
    if (planned.compileMessage.empty()) ++ran;
  }
  EXPECT_GT(ran, 250);
}

// Handlers called from steps with numbers run by the direct road; the same calls through
// the evaluator must give the same answers, errors and alerts: recursion up to and past
// the limit, errors inside handlers, parameters bound by position, missing and surplus
// arguments, handlers that make variables or change properties.
TEST_F(MachineDifferentialTest, HandlerCallsFromStepsGiveWhatTheEvaluatorGives) {
  constexpr const char* kHandlers =
      "property g = 5\n"
      "on Down(n)\n"
      "  if n <= 0\n"
      "    return 0\n"
      "  endif\n"
      "  return Down(n - 1)\n"
      "end\n"
      "on Fact(n)\n"
      "  if n <= 1\n"
      "    return 1\n"
      "  endif\n"
      "  let r = Fact(n - 1)\n"
      "  return n * r\n"
      "end\n"
      "on Pair(p, q)\n"
      "  return p - q\n"
      "end\n"
      "on Middle(v)\n"
      "  let m = Pair(v)\n"
      "  return m\n"
      "end\n"
      "on Outer(v)\n"
      "  return Middle(v)\n"
      "end\n"
      "on Scaled(v)\n"
      "  let t = v * 3\n"
      "  return t\n"
      "end\n"
      "on SetG(v)\n"
      "  let g = v\n"
      "  return g\n"
      "end\n"
      "on Text(v)\n"
      "  return \"t\" + v\n"
      "end\n"
      "on Nothing(v)\n"
      "  let v = v + 1\n"
      "end\n"
      // Handlers whose calls start without a frame and need one part way.
      "on Wrap(v)\n"
      "  let w = Text(v)\n"
      "  return w\n"
      "end\n"
      "on Rewrap(v)\n"
      "  let v = Text(v)\n"
      "  Text(v)\n"
      "  return v\n"
      "end\n"
      "on Spin(n, m)\n"
      "  while n > 0\n"
      "    let n = n - 1\n"
      "    let m = m + n\n"
      "  endwhile\n"
      "  return m\n"
      "end\n"
      "on Same(v, V)\n"
      "  return v\n"
      "end\n"
      // Handlers that branch to their returns.
      "on Clip(v, top)\n"
      "  if v > top\n"
      "    return top\n"
      "  else\n"
      "    if v < g\n"
      "      return 0 - v\n"
      "    endif\n"
      "  endif\n"
      "  return v\n"
      "end\n"
      "on Odd(v)\n"
      "  if Mod(v, 2 - v) = 1\n"
      "    return 1\n"
      "  endif\n"
      "  return 0\n"
      "end\n"
      // A handler answered in place for some arguments only.
      "on Half(v)\n"
      "  if v > 150\n"
      "    return \"big\"\n"
      "  endif\n"
      "  return v / 2\n"
      "end\n";
  const char* const kBodies[] = {
      "  let x = Down(10)\n  return x\n",
      "  let x = Down(297)\n  return x\n",
      "  let x = Down(298)\n  return x\n",
      "  let x = Down(299)\n  return x\n",
      "  return Down(400)\n",
      "  Down(1000)\n  return 1\n",
      "  let x = Fact(a + 5)\n  return x\n",
      "  return Fact(290)\n",
      "  let x = Fact(400)\n  return x\n",
      "  let x = Pair(a, b)\n  return x\n",
      "  let x = Pair(a, b, 9)\n  return x\n",
      "  let x = Pair(a)\n  return x\n",
      "  Pair(a)\n  return 2\n",
      "  return Outer(a)\n",
      "  let z = Scaled(a)\n  return z\n",
      "  let x = 0\n  foreach i in (1, 6)\n    let y = Scaled(i)\n    let x = x + y\n"
      "    let y = Pair(i, x, a)\n    let x = x + y\n  endfor\n  return x\n",
      "  let x = 0\n  foreach i in (1, 300)\n    let x = Pair(x, -1)\n  endfor\n  return x\n",
      "  let x = SetG(a)\n  return x + \"|\" + g\n",
      "  let x = Text(a)\n  return x\n",
      "  let x = Nothing(a)\n  return x\n",
      "  let x = 7\n  let x = Pair(x, d)\n  return x\n",
      "  let x = Twice(Pair(a, 1))\n  return x\n",
      "  let x = Pair(Twice(a), 1)\n  return x\n",
      "  let x = Wrap(a)\n  return x\n",
      "  let x = Rewrap(b)\n  return x\n",
      "  let x = Spin(1000, 0)\n  return x\n",
      "  let x = Spin(a, b, 5)\n  return x\n",
      "  let x = Spin(a)\n  return x\n",
      "  let x = Same(a, b)\n  return x\n",
      "  let x = Same(a)\n  return x\n",
      // Calls as the right operand of an operator, the left read before the call: numbers,
      // a text, an error inside, no answer, a property the call changes, a comparison, a
      // return and a statement of one, and too deep a call.
      "  let x = 0\n  foreach i in (1, 300)\n    let x = x + Scaled(i)\n  endfor\n  return x\n",
      "  let x = 2\n  let x = x - Pair(a, b)\n  let x = 1.5 * Text(x)\n  return x\n",
      "  let x = 3\n  let x = x + Text(a)\n  return x\n",
      "  let x = 3\n  let x = x / Pair(a)\n  return x\n",
      "  let x = 3\n  let x = x + Nothing(a)\n  return x\n",
      "  let x = g + SetG(a)\n  return x + \"|\" + g\n",
      "  let x = 0\n  foreach i in (1, 20)\n    let x = x + (i < Scaled(a))\n  endfor\n  return x\n",
      "  return b * Fact(a + 2)\n",
      "  a + Down(2)\n  return a\n",
      "  let x = 1 + Down(299)\n  return x\n",
      "  let x = d + Down(2)\n  return x\n",
      "  let x = 0\n  foreach i in (-5, 300)\n    let x = x + Clip(i, 100)\n  endfor\n  return x\n",
      "  let x = Clip(0 / 0, 5) + Clip(a, b) + Clip(a)\n  return x\n",
      "  let x = 0\n  foreach i in (-3, 3)\n    let x = x * 2 + Odd(i)\n  endfor\n  return x\n",
      // Loops whose body is one let.
      "  let x = 0\n  foreach i in (1, 1000)\n    let x = x + i\n  endfor\n  return x\n",
      "  let x = 0\n  foreach i in (10, 1, -3)\n    let x = x * 2 - i\n  endfor\n  return x\n",
      "  let x = \"a\"\n  foreach i in (1, 300)\n    let x = x + 1\n  endfor\n  return x\n",
      "  let x = 0\n  foreach i in (1, 300)\n    let x = x + c\n  endfor\n  return x\n",
      "  let x = 0\n  foreach i in (1, 300)\n    let x = Pair(x, i)\n  endfor\n  return x\n",
      // Appends in place up to the cap on text and one past it.
      "  let x = \"ab\" * 8388607\n  foreach i in (1, 3)\n    let x = x + \"ab\"\n  endfor\n"
      "  return Length(x)\n",
      // Loops whose body is one let of the variable and a constant, run in registers: a
      // sum that rounds, steps down and of 0, one pass and none, a comparison, a division
      // by 0, and loops of every length up to 120 starting where the last one left the count.
      "  let x = 0\n  foreach i in (1, 1000)\n    let x = x + 0.1\n  endfor\n  return x\n",
      "  let x = 0\n  foreach i in (1000, 1, -7)\n    let x = x - 3\n  endfor\n  return x\n",
      "  let x = 0\n  foreach i in (1, 1000, 0)\n    let x = x + 1\n  endfor\n  return x\n",
      "  let x = 2\n  foreach i in (5, 5)\n    let x = x * 3\n  endfor\n  return x\n",
      "  let x = 2\n  foreach i in (5, 4)\n    let x = x * 3\n  endfor\n  return x\n",
      "  let x = 0\n  foreach i in (1, 301)\n    let x = x = 0\n  endfor\n  return x\n",
      "  let x = 1\n  foreach i in (1, 300)\n    let x = x / 0\n  endfor\n  return x\n",
      "  let x = 0\n  foreach j in (0, 120)\n    foreach i in (1, j)\n      let x = x + 2\n"
      "    endfor\n    let x = x * 3\n  endfor\n  return x\n",
      // Loops whose body is one let of a handler's answer, run pass after pass: over many
      // user-stop checks, a handler that stops being answered in place part way (its
      // answer a text), a parameter as the target, and one pass.
      "  let x = 0\n  foreach i in (1, 1000)\n    let x = x - Clip(i, 500)\n  endfor\n  return x\n",
      "  let x = 0\n  foreach i in (1, 300)\n    let x = x + Half(i)\n  endfor\n  return x\n",
      "  foreach i in (1, 300)\n    let a = Pair(a, i)\n  endfor\n  return a\n",
      "  let x = 1\n  foreach i in (4, 4)\n    let x = Pair(x, i)\n  endfor\n  return x\n",
  };
  for (const char* body : kBodies) {
    std::string script = std::string(kHelpers) + kHandlers + "on F(a, b, c, d)\n" + body + "end\n";
    for (bool numbersOnly : {false, true}) {
      ScriptRun planned = RunScript(script, true, numbersOnly);
      ScriptRun evaluated = RunScript(script, false, numbersOnly);
      ASSERT_EQ(planned.compileMessage, "") << body;
      ASSERT_EQ(evaluated.compileMessage, "") << body;
      EXPECT_EQ(planned.result, evaluated.result) << body << numbersOnly;
      EXPECT_EQ(planned.alerts, evaluated.alerts) << body << numbersOnly;
    }
  }
  // The table reaches the limit and the errors inside handlers.
  EXPECT_EQ(RunScript(std::string(kHelpers) + kHandlers + "on F(a, b, c, d)\n" + kBodies[3] +
                          "end\n",
                      true)
                .result,
            "error 55");
  EXPECT_EQ(RunScript(std::string(kHelpers) + kHandlers + "on F(a, b, c, d)\n" + kBodies[11] +
                          "end\n",
                      true)
                .result,
            "error 44");
}

// Loops whose bodies are several lets of numbers, calls of pure built-ins and elements of
// arrays run whole passes without the machine; where a pass cannot finish so (a built-in
// that fails or answers a text, a variable that comes to hold a text, an element not yet
// made, a number past the largest) the outcome and the variables must still be the
// evaluator's.
TEST_F(MachineDifferentialTest, LoopsOfLetsAndBuiltInsGiveWhatTheEvaluatorGives) {
  const char* const bodies[] = {
      // A built-in that fails part way: Mod by zero at the fifth pass.
      "    let x = x + Mod(i, 3)\n"
      "    let y = Mod(y + i, 5 - i)\n",
      // A built-in that answers a text in the middle of the numbers.
      "    let x = x + 1\n"
      "    let y = Abs(x) + Left(\"12\", i)\n",
      // A variable that comes to hold a text at the third pass, read by the next let.
      "    let x = x + i\n"
      "    if i = 3\n"
      "      let y = \"7\"\n"
      "    endif\n",
      "    let x = x + i\n"
      "    let y = y * 2\n"
      "    let x = x + y\n",
      // Numbers past the largest, and not-a-number from them.
      "    let x = x * 99999999999\n"
      "    let y = x - x\n"
      "    let x = Max(x, y)\n",
      // Elements of an array: written, read before they are there (which makes them), at
      // indexes cut to whole numbers, holding a text, and the array replaced by a number.
      "    let a[i] = i * 2\n"
      "    let x = x + a[i - 1] + a[Mod(i, 7)] + a[i / 3]\n",
      "    let a[i] = i\n"
      "    let x = x + a[i / 2] - a[-i]\n"
      "    if i = 9\n"
      "      let a[4] = \"t\"\n"
      "    endif\n",
      "    let a[i] = i\n"
      "    let x = x + a[i]\n"
      "    if i = 5\n"
      "      let a = 3\n"
      "    endif\n",
      // A parameter read as an array: a number, never the array.
      "    let x = x + 1\n"
      "    let y = y + c[1]\n",
      // Mod of negative, fractional and large numbers, and by a divisor cut to 0.
      "    let x = Mod(i - 300, 7) + Mod(i * 0.75, -2.5) + Mod(-i, 4)\n"
      "    let y = y + Mod(i * 4000000, 3000001) + Mod(2147483647.5 + i, 10)\n"
      "    if i = 400\n"
      "      let y = Mod(i, 0.5)\n"
      "    endif\n",
      // Texts built by appends in place: a number to begin with, then a text, then a
      // number again; an append to the text a parameter holds.
      "    let y = y + \"ab\"\n"
      "    if i = 300\n"
      "      let y = 5\n"
      "    endif\n"
      "    let c = c + \"-\"\n"
      "    let x = Length(y) + Length(c)\n",
      // Nested loops of lets, the inner's variable read by the outer's body.
      "    foreach j in (1, 4)\n"
      "      let x = x + j * i\n"
      "      let y = y - Int(j / 2)\n"
      "    endfor\n"
      "    let y = y + x\n",
  };
  for (const char* body : bodies) {
    std::string script = std::string(kHelpers) +
                         "on F(a, b, c, d)\n"
                         "  let x = 1\n"
                         "  let y = 2\n"
                         "  let a = CreateArray()\n"
                         "  foreach i in (1, 600)\n" +
                         body +
                         "  endfor\n"
                         "  return x + \"|\" + y\n"
                         "end\n";
    ExpectPlansGiveWhatTheEvaluatorGives(script, body);
  }
}

// Loop bodies of lets and branches on numbers, and while loops of them, run as operations
// on the numbers the names hold; the variables they leave, the errors and where a pass
// stops short (a built-in that declines, a variable that holds a text when the loop
// starts, a let of the loop variable) must be the evaluator's.
TEST_F(MachineDifferentialTest, LoopBodiesOfBranchesAndWhileLoopsGiveWhatTheEvaluatorGives) {
  const char* const bodies[] = {
      // Branches with an else, and a branch inside a branch.
      "  foreach i in (1, 700)\n"
      "    if Mod(i, 3) = 0\n"
      "      let x = x + 1\n"
      "    else\n"
      "      let y = y + i\n"
      "      if y > 1000 && !(x < 5)\n"
      "        let y = y - 1000\n"
      "      endif\n"
      "    endif\n"
      "  endfor\n",
      // The same variable read and assigned in several lets, or, and negation.
      "  foreach i in (1, 500)\n"
      "    let x = x + 7\n"
      "    if x >= 100 || x = -1\n"
      "      let x = x - 100\n"
      "      let y = -y + x * x / 7\n"
      "    endif\n"
      "    let t = x * 0.5 + y / 3\n"
      "  endfor\n",
      // A built-in that declines part way, in a test and in a let.
      "  foreach i in (1, 300)\n"
      "    if Mod(x, 5 - i) = 1\n"
      "      let x = x + 2\n"
      "    endif\n"
      "    let x = x + 1\n"
      "  endfor\n",
      // A variable holding a text when the loop starts, then a number.
      "  let y = \"4\"\n"
      "  foreach i in (1, 400)\n"
      "    let x = x + y\n"
      "    let y = i\n"
      "  endfor\n",
      // Mod by whole constants, of whole numbers, fractions, negatives, 0 and numbers
      // past 2^31, by 1 and by the largest divisor taken as an integer.
      "  foreach i in (0, 400)\n"
      "    let x = x + Mod(i * 5368709, 2147483647) + Mod(i, 1) + Mod(i - 200, 3)\n"
      "    let y = Mod(i * 0.75, 7) + Mod(i * 9999999, 3) + Mod(-0 * i, 5)\n"
      "    if Mod(i, 65536) = 0\n"
      "      let t = t + 1 / (Mod(i, 4) - Mod(i, 4))\n"
      "    endif\n"
      "  endfor\n",
      // A let of the loop variable.
      "  foreach i in (1, 300)\n"
      "    let x = x + i\n"
      "    let i = 4\n"
      "  endfor\n",
      // While loops: of lets, with a branch, with && in the test, a test of a call.
      "  let i = 0\n"
      "  while i < 900\n"
      "    let i = i + 1\n"
      "    let x = x + i\n"
      "  endwhile\n",
      "  let i = 0\n"
      "  while i < 700 && x > -1\n"
      "    let i = i + 1\n"
      "    if Mod(i, 7) = 3\n"
      "      let y = y * 2\n"
      "    else\n"
      "      let x = x + i / 4\n"
      "    endif\n"
      "  endwhile\n",
      "  let i = 0\n"
      "  while Mod(400, 300 - i) > 0\n"
      "    let i = i + 1\n"
      "    let y = y + i\n"
      "  endwhile\n",
      // Comparisons within 0.0001, of not-a-number and of the infinities, as values and
      // as tests; == beside =.
      "  foreach i in (1, 2000)\n"
      "    let y = y + 0.00003\n"
      "    let t = t + (y = 2) + (y == 2.0002) * 10 + (y <> 2) * 100 + (y <= 2.00005) * 1000\n"
      "    let x = x * 3\n"
      "    let z = x - x\n"
      "    if z = z || z <> z && z >= 0\n"
      "      let t = t + 0.5\n"
      "    endif\n"
      "    if x > 1\n"
      "      let t = t + (x >= x) + (z < 1)\n"
      "    endif\n"
      "  endfor\n",
      // Results taken from the operation before: as the left operand, as the right, as both,
      // after a branch joins (where the number held is not the one to read), and a
      // temporary read further on.
      "  foreach i in (1, 3000)\n"
      "    let x = x + 1\n"
      "    let y = x * x - y / 9\n"
      "    let t = 3 - y * 0.5\n"
      "    if Mod(i, 4) = 1\n"
      "      let x = x - 2\n"
      "    endif\n"
      "    let y = x * 2 + t\n"
      "    let t = (x + 1) * (y - 1) + (x * 2) / (y + 3)\n"
      "    let x = -x + t / (t * t + 1)\n"
      "  endfor\n",
      // A while loop's test of a plain name, and one taken from the let before it.
      "  let k = 5000\n"
      "  while k\n"
      "    let k = k - 1\n"
      "    let x = x + k * 0.5\n"
      "  endwhile\n"
      "  let i = 0\n"
      "  while i <= 2500.00002\n"
      "    let y = y + 1 / (i + 1)\n"
      "    let i = i + 0.5\n"
      "  endwhile\n",
      // Nested whiles: the inner loop's body is made; the outer's is not.
      "  let i = 0\n"
      "  while i < 30\n"
      "    let i = i + 1\n"
      "    let j = 0\n"
      "    while j < i\n"
      "      let j = j + 1\n"
      "      let x = x + j * i\n"
      "    endwhile\n"
      "  endwhile\n",
  };
  for (const char* body : bodies) {
    std::string script = std::string(kHelpers) +
                         "on F(a, b, c, d)\n"
                         "  let x = 1\n"
                         "  let y = 2\n"
                         "  let t = 0\n" +
                         body +
                         "  return x + \"|\" + y + \"|\" + t\n"
                         "end\n";
    ExpectPlansGiveWhatTheEvaluatorGives(script, body);
  }
}

// Passes of a body on slots run on past a 256th step only while the user-stop check there
// is not due: Escape typed stops a long loop of each kind within the check's interval, long
// before its end.
TEST_F(MachineDifferentialTest, LoopBodiesOnSlotsStopWhenTheUserAsks) {
  const char* const loops[] = {
      "  foreach i in (1, 200000000)\n"
      "    let x = x + i * 2\n"
      "    let y = y - x\n"
      "  endfor\n",
      "  foreach i in (1, 200000000)\n"
      "    if Mod(i, 3) = 0\n"
      "      let x = x + 1\n"
      "    endif\n"
      "  endfor\n",
      "  while x < 200000000\n"
      "    let x = x + 1\n"
      "  endwhile\n",
  };
  ScopedSetting<bool> gui(gNoGUI, false);
  for (const char* loop : loops) {
    platform::HeadlessCursors::Instance().QueueKeyDown(0x1B, 0);
    ScriptModule module;
    ASSERT_TRUE(module.Compile(std::string("on F(a)\n  let x = 0\n  let y = 0\n") + loop +
                               "  return x\nend\n"))
        << module.message;
    int16_t error = 0;
    try {
      Outcome outcome = module.Call("F");
      if (outcome == Error(kErrUserBreak)) error = kErrUserBreak;
    } catch (const Exception& stop) {
      error = stop.GetErrorCode();
    }
    EXPECT_EQ(error, kErrUserBreak) << loop;
  }
  platform::HeadlessCursors::Instance().DiscardWaitingInput();
}

// Loop bodies that read and assign elements of arrays by number run as operations too;
// what the array holds after them (its keys in order, each element's value), the other
// variables and where a pass stops short must be the evaluator's.
TEST_F(MachineDifferentialTest, LoopBodiesOfArrayElementsGiveWhatTheEvaluatorGives) {
  const char* const bodies[] = {
      // Elements there before the loop, written and read by a remainder; a second name of
      // the same array.
      "  foreach i in (1, 700)\n"
      "    let a[Mod(i, 10)] = i\n"
      "    let x = x + b[Mod(i * 3, 10)]\n"
      "  endfor\n",
      // Remainders of a loop variable from below 0, and of one that runs past 2^31.
      "  foreach i in (-40, 300)\n"
      "    let a[Mod(i, 10)] = i\n"
      "    let x = x + a[Mod(i, 7)]\n"
      "  endfor\n"
      "  foreach i in (2147483000, 2147484000)\n"
      "    let a[Mod(i, 10)] = a[Mod(i, 9)] + 1\n"
      "  endfor\n",
      // Indexes worked out otherwise than by Mod, whole and not.
      "  foreach i in (1, 600)\n"
      "    let a[i - 10 * Int(i / 10)] = a[i / 60] + i\n"
      "  endfor\n",
      // An element read before it is there (which makes it) and one written before it is.
      "  foreach i in (1, 400)\n"
      "    let x = x + a[i + 5]\n"
      "    let a[i * 2] = x\n"
      "  endfor\n",
      // Indexes that are not whole numbers from 0: fractions, negatives, numbers past 2^31
      // and not-a-number; "7" and 7.0 find the element of 7.
      "  foreach i in (1, 300)\n"
      "    let a[i / 4] = i\n"
      "    let x = x + a[-Mod(i, 3)] + a[i * 10000000000] + a[7.0] + a[\"7\"]\n"
      "    let y = a[(i - i) / (i - i)]\n"
      "  endfor\n",
      // An element that comes to hold a text, and one read before it is there.
      "  foreach i in (1, 500)\n"
      "    let x = x + a[Mod(i, 10)]\n"
      "    if i = 200\n"
      "      let a[4] = \"t\"\n"
      "    endif\n"
      "    let a[Mod(i, 10)] = i\n"
      "    let y = y + a[11]\n"
      "  endfor\n",
      // Elements removed and made while the loop runs: the array is searched again after.
      "  foreach i in (1, 500)\n"
      "    let x = x + a[Mod(i, 10)] * 2\n"
      "    if Mod(i, 97) = 0\n"
      "      let t = t + DeleteElement(a, Mod(i, 10)) + DeleteElement(b, 3)\n"
      "    endif\n"
      "  endfor\n",
      // The array replaced by a number part way, and a number read as an array.
      "  foreach i in (1, 400)\n"
      "    let a[Mod(i, 5)] = i\n"
      "    let y = y + t[2]\n"
      "    if i = 150\n"
      "      let a = 3\n"
      "    endif\n"
      "  endfor\n",
      // A while loop whose test reads an element, with a branch on one.
      "  let i = 0\n"
      "  while a[Mod(i, 10)] < 3000\n"
      "    let i = i + 1\n"
      "    if a[Mod(i, 3)] > a[Mod(i, 4)]\n"
      "      let a[Mod(i, 10)] = a[Mod(i, 10)] + i\n"
      "    else\n"
      "      let a[Mod(i, 10)] = a[Mod(i, 10)] + 1\n"
      "    endif\n"
      "  endwhile\n"
      "  let x = i\n",
  };
  for (const char* body : bodies) {
    std::string script = std::string(kHelpers) +
                         "on F(p, q, r, s)\n"
                         "  let x = 1\n"
                         "  let y = 2\n"
                         "  let t = 0\n"
                         "  let a = CreateArray(0, 5, 1, 6, 2, 7, 3, 8, 4, 9, 5, 1, 6, 2, 7, 3, 8, 4, 9, 5)\n"
                         "  let b = a\n" +
                         body +
                         "  let out = x + \"|\" + y + \"|\" + t + \"|\"\n"
                         "  foreach k in array b\n"
                         "    let out = out + k + \"=\" + b[k] + \";\"\n"
                         "  endfor\n"
                         "  return out\n"
                         "end\n";
    ExpectPlansGiveWhatTheEvaluatorGives(script, body);
  }
}

// A long loop of element lets, run as operations on slots, still meets the user-stop
// check: the cancel key typed before it stops it part way, as it stops the evaluator.
TEST_F(MachineDifferentialTest, ALoopOfElementLetsStopsWhenTheUserCancels) {
  const std::string script = std::string(kHelpers) +
                             "on F(p, q, r, s)\n"
                             "  let a = CreateArray(0, 0, 1, 0)\n"
                             "  foreach i in (1, 20000000)\n"
                             "    let a[Mod(i, 2)] = i\n"
                             "  endfor\n"
                             "  return a[0]\n"
                             "end\n";
  for (bool plans : {true, false}) {
    platform::HeadlessCursors::Instance().QueueKeyDown(0x1B, 0);
    ScriptRun run = RunScript(script, plans);
    EXPECT_NE(run.result, "number 20000000") << plans;
    EXPECT_EQ(run.result, "error " + std::to_string(kErrUserBreak)) << plans;
  }
}

}  // namespace
}  // namespace qs_test
