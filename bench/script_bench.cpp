// The script virtual machine's speed: a million-pass loop of `let x = x + 1`, and a
// million-pass loop that calls a handler each time, measured in steps per second, beside
// the same two loops in Lua (when the bench is built with Lua) and in plain C++, in the
// same run, as wall-clock times. One more bench measures a single call of a handler from
// C++, which is what a report or form pays per script call, beside one lua_pcall. Every
// bench checks its answer; each is run five times, the runs of all benches interleaved,
// and the medians and the ratios against Lua are printed at the end. The locale is pinned
// to en_US.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "parser/compiler/compiler.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/registry.h"
#include "parser/intrinsics/lookupfns.h"
#include "parser/nametable.h"
#include "platform/locale.h"
#include "../tests/support/querydocument.h"

#if defined(QS_BENCH_WITH_LUA)
#include <lua5.4/lua.hpp>
#endif

namespace {

constexpr int64_t kPasses = 1'000'000;
// Each bench of the comparison is repeated and its median kept.
constexpr int kRepetitions = 5;

// Each pass of a foreach over a range runs three steps: the test, the body's let, the jump
// back; the handler that is called runs one more, its return.
constexpr double kStepsPerPass = 3;
constexpr double kStepsPerCallingPass = 4;

constexpr const char* kScript =
    "on CountUp(n)\n"
    "  let x = 0\n"
    "  foreach i in (1, n)\n"
    "    let x = x + 1\n"
    "  endfor\n"
    "  return x\n"
    "end\n"
    "on Inc(v)\n"
    "  return v + 1\n"
    "end\n"
    "on Calls(n)\n"
    "  let x = 0\n"
    "  foreach i in (1, n)\n"
    "    let x = Inc(x)\n"
    "  endfor\n"
    "  return x\n"
    "end\n";

struct Module {
  explicit Module(const char* script = kScript) {
    platform::SetLocaleID("en_US");
    if (gFormat == nullptr) gFormat = new CNumFormatter;
    if (gNameTable == nullptr) {
      gNameTable = new CNameTable;
      gNameTable->INameTable(nullptr);
      InsertIntrinsics(gNameTable);
    }
    InitScriptingNametables();
    table = new CNameTable;
    table->INameTable(nullptr);
    compiler = new CCompiler;
    compiled = compiler->Compile(script, table, message);
  }
  ~Module() {
    compiler->Dispose();
    table->DisposeAll();
  }

  // Runs the handler with one number; the number it answers, or -1 after a failure.
  double Run(const char* name, double argument) {
    Str255 pName;
    StdToP(name, pName);
    ScopedSetting<CNameTable*> alone(table->parent, nullptr);
    auto* handler = dynamic_cast<CHandler*>(table->Lookup(pName));
    if (handler == nullptr) return -1;
    tValue value, result;
    MakeNumberValue(&value, argument);
    tParamList arguments;
    arguments.params.push_back(&value);
    bool ran = RunHandler(handler, table, &arguments, &result);
    double answer = ran && result.kind == VNUMBER ? result.number : -1;
    KillOperand(&value);
    KillOperand(&result);
    return answer;
  }

  CNameTable* table = nullptr;
  CCompiler* compiler = nullptr;
  std::string message;
  bool compiled = false;
};

void SetRates(benchmark::State& state, double stepsPerPass) {
  double passes = double(state.iterations()) * double(kPasses);
  state.counters["passes/s"] = benchmark::Counter(passes, benchmark::Counter::kIsRate);
  state.counters["steps/s"] =
      benchmark::Counter(passes * stepsPerPass, benchmark::Counter::kIsRate);
}

void ScriptLetLoop(benchmark::State& state) {
  Module module;
  if (!module.compiled) return state.SkipWithError(module.message.c_str());
  for (auto _ : state) {
    if (module.Run("CountUp", double(kPasses)) != double(kPasses)) {
      return state.SkipWithError("wrong count");
    }
  }
  SetRates(state, kStepsPerPass);
}
BENCHMARK(ScriptLetLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);

void ScriptHandlerCallLoop(benchmark::State& state) {
  Module module;
  if (!module.compiled) return state.SkipWithError(module.message.c_str());
  for (auto _ : state) {
    if (module.Run("Calls", double(kPasses)) != double(kPasses)) {
      return state.SkipWithError("wrong count");
    }
  }
  SetRates(state, kStepsPerCallingPass);
}
BENCHMARK(ScriptHandlerCallLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);

// One call from C++ into a script, as a report cell or a form makes it.
void ScriptCallFromHost(benchmark::State& state) {
  Module module;
  if (!module.compiled) return state.SkipWithError(module.message.c_str());
  double x = 0;
  for (auto _ : state) x = module.Run("Inc", x);
  if (x != double(state.iterations())) return state.SkipWithError("wrong sum");
  state.counters["calls/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ScriptCallFromHost)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(kRepetitions);

// The suite of loop shapes of real scripts, each a handler of the script module below and
// the same loop as a Lua function, timed in the same run. Each answers a number that both
// sides must agree on; the shapes are (the handler is Loop<shape>):
//   Sum         let x = x + i                      the loop variable added up
//   TwoLets     let x = x + 1 / let y = y          two lets, one a plain copy
//   TwoSums     let x = x + 1 / let y = y + i * 2  two lets of arithmetic
//   TwoVars     let t = x * 0.5 + y / let x = t - y / let y = y + 1
//   While       while i < n: let i = i + 1 / let x = x + i
//   Nested      foreach over 1000 within foreach over n / 1000
//   Branch      if Mod(i, 3) = 0 / else, each a let
//   Wrap        let x = x + 7 / if x >= 1000 let x = x - 1000, count the wraps
//   Call        let x = AddTwo(x, i), a handler of two parameters
//   CallBranch  let x = x + Clipped(i), a handler that branches before it returns
//   Text        a text of 100 "ab"s built afresh each 100 passes, its length summed
//   ArrayWrite  let a[Mod(i, 100)] = i
//   ArrayRead   let x = x + a[Mod(i, 100)] over an array of 100 numbers
//   Lookup      let x = x + Lookup("1000", "Ledger.Balance") in a document on disk
// Lua calls the same Lookup function of ours through a C function, so both pay the look-up.
constexpr const char* kSuiteScript =
    "on LoopSum(n)\n"
    "  let x = 0\n"
    "  foreach i in (1, n)\n"
    "    let x = x + i\n"
    "  endfor\n"
    "  return x\n"
    "end\n"
    "on LoopTwoLets(n)\n"
    "  let x = 0\n"
    "  let y = 5\n"
    "  foreach i in (1, n)\n"
    "    let x = x + 1\n"
    "    let y = y\n"
    "  endfor\n"
    "  return x + y\n"
    "end\n"
    "on LoopTwoSums(n)\n"
    "  let x = 0\n"
    "  let y = 0\n"
    "  foreach i in (1, n)\n"
    "    let x = x + 1\n"
    "    let y = y + i * 2\n"
    "  endfor\n"
    "  return x + y\n"
    "end\n"
    "on LoopTwoVars(n)\n"
    "  let x = 1\n"
    "  let y = 0\n"
    "  foreach i in (1, n)\n"
    "    let t = x * 0.5 + y\n"
    "    let x = t - y\n"
    "    let y = y + 1\n"
    "  endfor\n"
    "  return x + y\n"
    "end\n"
    "on LoopWhile(n)\n"
    "  let i = 0\n"
    "  let x = 0\n"
    "  while i < n\n"
    "    let i = i + 1\n"
    "    let x = x + i\n"
    "  endwhile\n"
    "  return x\n"
    "end\n"
    "on LoopNested(n)\n"
    "  let x = 0\n"
    "  foreach i in (1, n / 1000)\n"
    "    foreach j in (1, 1000)\n"
    "      let x = x + j\n"
    "    endfor\n"
    "  endfor\n"
    "  return x\n"
    "end\n"
    "on LoopBranch(n)\n"
    "  let x = 0\n"
    "  let y = 0\n"
    "  foreach i in (1, n)\n"
    "    if Mod(i, 3) = 0\n"
    "      let x = x + 1\n"
    "    else\n"
    "      let y = y + i\n"
    "    endif\n"
    "  endfor\n"
    "  return x + y\n"
    "end\n"
    "on LoopWrap(n)\n"
    "  let x = 0\n"
    "  let wraps = 0\n"
    "  foreach i in (1, n)\n"
    "    let x = x + 7\n"
    "    if x >= 1000\n"
    "      let x = x - 1000\n"
    "      let wraps = wraps + 1\n"
    "    endif\n"
    "  endfor\n"
    "  return x + wraps\n"
    "end\n"
    "on AddTwo(a, b)\n"
    "  return a + b\n"
    "end\n"
    "on LoopCall(n)\n"
    "  let x = 0\n"
    "  foreach i in (1, n)\n"
    "    let x = AddTwo(x, i)\n"
    "  endfor\n"
    "  return x\n"
    "end\n"
    "on Clipped(v)\n"
    "  if v > 500000\n"
    "    return 500000\n"
    "  endif\n"
    "  return v\n"
    "end\n"
    "on LoopCallBranch(n)\n"
    "  let x = 0\n"
    "  foreach i in (1, n)\n"
    "    let x = x + Clipped(i)\n"
    "  endfor\n"
    "  return x\n"
    "end\n"
    "on LoopText(n)\n"
    "  let total = 0\n"
    "  foreach i in (1, n / 100)\n"
    "    let s = \"\"\n"
    "    foreach j in (1, 100)\n"
    "      let s = s + \"ab\"\n"
    "    endfor\n"
    "    let total = total + Length(s)\n"
    "  endfor\n"
    "  return total\n"
    "end\n"
    "on LoopArrayWrite(n)\n"
    "  let a = CreateArray()\n"
    "  foreach i in (1, n)\n"
    "    let a[Mod(i, 100)] = i\n"
    "  endfor\n"
    "  return a[7] + a[0]\n"
    "end\n"
    "on LoopArrayRead(n)\n"
    "  let a = CreateArray()\n"
    "  foreach k in (0, 99)\n"
    "    let a[k] = k * 2\n"
    "  endfor\n"
    "  let x = 0\n"
    "  foreach i in (1, n)\n"
    "    let x = x + a[Mod(i, 100)]\n"
    "  endfor\n"
    "  return x\n"
    "end\n"
    "on LoopLookups(n)\n"
    "  let x = 0\n"
    "  foreach i in (1, n)\n"
    "    let x = x + Lookup(\"1000\", \"Ledger.Balance\")\n"
    "  endfor\n"
    "  return x\n"
    "end\n";

// Each shape's answer on each side, by bench name, compared at the end.
std::map<std::string, double> gAnswers;

struct Shape {
  const char* handler;
  const char* lua;
  int64_t passes;
};

constexpr Shape kShapes[] = {
    {"Sum", "sum", kPasses},
    {"TwoLets", "twolets", kPasses},
    {"TwoSums", "twosums", kPasses},
    {"TwoVars", "twovars", kPasses},
    {"While", "while_", kPasses},
    {"Nested", "nested", kPasses},
    {"Branch", "branch", kPasses},
    {"Wrap", "wrap", kPasses},
    {"Call", "call", kPasses},
    {"CallBranch", "callbranch", kPasses},
    {"Text", "text", kPasses},
    {"ArrayWrite", "arraywrite", kPasses},
    {"ArrayRead", "arrayread", kPasses},
    {"Lookups", "lookups", kPasses / 10},
};

// The document the Lookup shape reads: ledger 1000 with a balance of 165 in the current
// period.
qs_test::QueryDocument& SuiteDocument() {
  static qs_test::QueryDocument* document = [] {
    auto* made = new qs_test::QueryDocument;
    made->AddLedger("1000", "", 0, {{101, 100}, {112, 50}, {201, 10}, {203, 5}});
    return made;
  }();
  return *document;
}

// The module of the suite, compiled once; its answers are checked against Lua's.
Module& SuiteModule() {
  static Module* module = [] {
    SuiteDocument();
    return new Module(kSuiteScript);
  }();
  return *module;
}

void ScriptShape(benchmark::State& state, const Shape& shape) {
  Module& module = SuiteModule();
  if (!module.compiled) return state.SkipWithError(module.message.c_str());
  double answer = 0;
  std::string handler = std::string("Loop") + shape.handler;
  for (auto _ : state) answer = module.Run(handler.c_str(), double(shape.passes));
  gAnswers[std::string("Script/") + shape.handler] = answer;
  state.counters["passes/s"] =
      benchmark::Counter(double(state.iterations()) * double(shape.passes), benchmark::Counter::kIsRate);
}

#if defined(QS_BENCH_WITH_LUA)

constexpr const char* kLuaScript =
    "function count(n)\n"
    "  local x = 0\n"
    "  for i = 1, n do x = x + 1 end\n"
    "  return x\n"
    "end\n"
    "function inc(v) return v + 1 end\n"
    "function calls(n)\n"
    "  local x = 0\n"
    "  for i = 1, n do x = inc(x) end\n"
    "  return x\n"
    "end\n";

void RunLua(benchmark::State& state, const char* function, double stepsPerPass) {
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  if (luaL_dostring(lua, kLuaScript) != LUA_OK) {
    lua_close(lua);
    return state.SkipWithError("Lua script failed");
  }
  for (auto _ : state) {
    lua_getglobal(lua, function);
    lua_pushinteger(lua, kPasses);
    if (lua_pcall(lua, 1, 1, 0) != LUA_OK || lua_tointeger(lua, -1) != kPasses) {
      lua_close(lua);
      return state.SkipWithError("Lua loop failed");
    }
    lua_pop(lua, 1);
  }
  lua_close(lua);
  SetRates(state, stepsPerPass);
}

// One call from C++ into Lua, the counterpart of ScriptCallFromHost: the function found by
// name, its argument pushed, lua_pcall, the answer read back.
void LuaCallFromHost(benchmark::State& state) {
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  if (luaL_dostring(lua, kLuaScript) != LUA_OK) {
    lua_close(lua);
    return state.SkipWithError("Lua script failed");
  }
  double x = 0;
  for (auto _ : state) {
    lua_getglobal(lua, "inc");
    lua_pushnumber(lua, x);
    if (lua_pcall(lua, 1, 1, 0) != LUA_OK) break;
    x = lua_tonumber(lua, -1);
    lua_pop(lua, 1);
  }
  lua_close(lua);
  if (x != double(state.iterations())) return state.SkipWithError("wrong sum");
  state.counters["calls/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(LuaCallFromHost)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(kRepetitions);

void LuaLetLoop(benchmark::State& state) {
  RunLua(state, "count", kStepsPerPass);
}
BENCHMARK(LuaLetLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);

void LuaFunctionCallLoop(benchmark::State& state) {
  RunLua(state, "calls", kStepsPerCallingPass);
}
BENCHMARK(LuaFunctionCallLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);

constexpr const char* kLuaSuite =
    "function sum(n) local x = 0 for i = 1, n do x = x + i end return x end\n"
    "function twolets(n) local x, y = 0, 5 for i = 1, n do x = x + 1 y = y end return x + y end\n"
    "function twosums(n) local x, y = 0, 0 for i = 1, n do x = x + 1 y = y + i * 2 end\n"
    "  return x + y end\n"
    "function twovars(n) local x, y, t = 1, 0, 0\n"
    "  for i = 1, n do t = x * 0.5 + y x = t - y y = y + 1 end return x + y end\n"
    "function while_(n) local i, x = 0, 0 while i < n do i = i + 1 x = x + i end return x end\n"
    "function nested(n) local x = 0\n"
    "  for i = 1, n // 1000 do for j = 1, 1000 do x = x + j end end return x end\n"
    "function branch(n) local x, y = 0, 0\n"
    "  for i = 1, n do if i % 3 == 0 then x = x + 1 else y = y + i end end return x + y end\n"
    "function wrap(n) local x, wraps = 0, 0\n"
    "  for i = 1, n do x = x + 7 if x >= 1000 then x = x - 1000 wraps = wraps + 1 end end\n"
    "  return x + wraps end\n"
    "function add(a, b) return a + b end\n"
    "function call(n) local x = 0 for i = 1, n do x = add(x, i) end return x end\n"
    "function clip(v) if v > 500000 then return 500000 end return v end\n"
    "function callbranch(n) local x = 0 for i = 1, n do x = x + clip(i) end return x end\n"
    "function text(n) local total = 0\n"
    "  for i = 1, n // 100 do local s = '' for j = 1, 100 do s = s .. 'ab' end\n"
    "    total = total + #s end return total end\n"
    "function arraywrite(n) local a = {} for i = 1, n do a[i % 100] = i end return a[7] + a[0] end\n"
    "function arrayread(n) local a = {} for k = 0, 99 do a[k] = k * 2 end local x = 0\n"
    "  for i = 1, n do x = x + a[i % 100] end return x end\n"
    "function lookups(n) local x = 0\n"
    "  for i = 1, n do x = x + lookup('1000', 'Ledger.Balance') end return x end\n";

// lookup(code, reference) for Lua: the script's own Lookup function, called with the two
// texts as the script machine calls it, its number answered.
int LuaLookup(lua_State* lua) {
  static CParser* parser = [] {
    auto* made = new CParser;
    made->IParser();
    return made;
  }();
  tValue code, reference, result;
  MakeTextValue(&code, lua_tostring(lua, 1));
  MakeTextValue(&reference, lua_tostring(lua, 2));
  tParamList arguments;
  arguments.params.push_back(&code);
  arguments.params.push_back(&reference);
  MakeNumberValue(&result, 1);
  Fn_Lookup(parser, &arguments, &result);
  lua_pushnumber(lua, result.kind == VNUMBER ? result.number : -1);
  KillOperand(&code);
  KillOperand(&reference);
  KillOperand(&result);
  return 1;
}

void LuaShape(benchmark::State& state, const Shape& shape) {
  SuiteDocument();
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  lua_register(lua, "lookup", LuaLookup);
  if (luaL_dostring(lua, kLuaSuite) != LUA_OK) {
    lua_close(lua);
    return state.SkipWithError("Lua suite failed");
  }
  double answer = 0;
  for (auto _ : state) {
    lua_getglobal(lua, shape.lua);
    lua_pushinteger(lua, shape.passes);
    if (lua_pcall(lua, 1, 1, 0) != LUA_OK) break;
    answer = lua_tonumber(lua, -1);
    lua_pop(lua, 1);
  }
  lua_close(lua);
  gAnswers[std::string("Lua/") + shape.handler] = answer;
  state.counters["passes/s"] =
      benchmark::Counter(double(state.iterations()) * double(shape.passes), benchmark::Counter::kIsRate);
}

#endif

// The same loops as plain C++, with the counter kept in memory so that they are not folded.
void NativeLetLoop(benchmark::State& state) {
  for (auto _ : state) {
    volatile double x = 0;
    for (int64_t i = 1; i <= kPasses; ++i) x = x + 1;
    benchmark::DoNotOptimize(x);
  }
  SetRates(state, kStepsPerPass);
}
BENCHMARK(NativeLetLoop)->Unit(benchmark::kMillisecond);

[[gnu::noinline]] double Inc(double v) {
  return v + 1;
}

void NativeFunctionCallLoop(benchmark::State& state) {
  for (auto _ : state) {
    volatile double x = 0;
    for (int64_t i = 1; i <= kPasses; ++i) x = Inc(x);
    benchmark::DoNotOptimize(x);
  }
  SetRates(state, kStepsPerCallingPass);
}
BENCHMARK(NativeFunctionCallLoop)->Unit(benchmark::kMillisecond);

// The suite's benches, Script/<shape> and Lua/<shape>, registered by name.
[[maybe_unused]] const bool kSuiteRegistered = [] {
  for (const Shape& shape : kShapes) {
    benchmark::RegisterBenchmark((std::string("Script/") + shape.handler).c_str(), ScriptShape, shape)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
#if defined(QS_BENCH_WITH_LUA)
    benchmark::RegisterBenchmark((std::string("Lua/") + shape.handler).c_str(), LuaShape, shape)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
#endif
  }
  return true;
}();

}  // namespace

namespace {

// Prints as the console does and keeps each bench's median wall-clock time in seconds.
class MedianKeeper : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name != "median" && run.repetitions > 1) continue;
      medians[run.run_name.function_name] =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }
  std::map<std::string, double> medians;
};

void PrintComparison(const std::map<std::string, double>& medians) {
  struct Pair {
    const char* what;
    const char* script;
    const char* lua;
    bool speed;  // the ratio is Lua's time over the script's (a speed), else the reverse
    const char* target;
  };
  const Pair pairs[] = {
      {"arithmetic loop", "ScriptLetLoop", "LuaLetLoop", true, ">= 1"},
      {"handler-call loop", "ScriptHandlerCallLoop", "LuaFunctionCallLoop", true, ">= 1"},
      {"C++ -> script call", "ScriptCallFromHost", "LuaCallFromHost", false, "<= 1.5"},
  };
  std::printf("\nscript machine against Lua 5.4, medians of %d runs\n", kRepetitions);
  std::printf("%-20s %14s %14s %8s %8s\n", "work", "script", "Lua", "ratio", "target");
  for (const Pair& pair : pairs) {
    auto script = medians.find(pair.script);
    auto lua = medians.find(pair.lua);
    if (script == medians.end() || lua == medians.end() || script->second <= 0 ||
        lua->second <= 0) {
      continue;
    }
    double ratio = pair.speed ? lua->second / script->second : script->second / lua->second;
    std::printf("%-20s %12.3f us %12.3f us %8.2f %8s\n", pair.what, script->second * 1e6,
                lua->second * 1e6, ratio, pair.target);
  }
  std::printf("\nloop shapes, Lua's time over the script's (target >= 1)\n");
  std::printf("%-12s %12s %12s %8s  %s\n", "shape", "script ms", "Lua ms", "ratio", "answers");
  for (const Shape& shape : kShapes) {
    std::string script = std::string("Script/") + shape.handler;
    std::string lua = std::string("Lua/") + shape.handler;
    if (medians.count(script) == 0 || medians.count(lua) == 0) continue;
    double ours = medians.at(script), theirs = medians.at(lua);
    double a = gAnswers[script], b = gAnswers[lua];
    std::printf("%-12s %12.3f %12.3f %8.2f  %s\n", shape.handler, ours * 1e3, theirs * 1e3,
                ours > 0 ? theirs / ours : 0, a == b ? "agree" : "DIFFER");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The repetitions of the script and Lua benches are interleaved, so that a change in the
  // machine's load meets both sides alike; a flag given on the command line still wins.
  std::vector<char*> arguments(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), interleave);
  argc = int(arguments.size());
  argv = arguments.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianKeeper reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintComparison(reporter.medians);
  return 0;
}
