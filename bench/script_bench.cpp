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
#include "parser/nametable.h"
#include "platform/locale.h"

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
  Module() {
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
    compiled = compiler->Compile(kScript, table, message);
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
