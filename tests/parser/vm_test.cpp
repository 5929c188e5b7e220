// The script virtual machine: handlers calling handlers, frames, control flow, the
// recursion limit, missing arguments, and one report per failing chain of calls.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "parser/compiler/loops.h"
#include "platform/alert.h"
#include "platform/clock.h"
#include "script_support.h"

namespace qs_test {
namespace {

class ScriptMachineTest : public testing::Test {
 protected:
  void SetUp() override { platform::HeadlessAlerts::Instance().Reset(); }
  void TearDown() override { platform::HeadlessAlerts::Instance().Reset(); }
  static size_t AlertsShown() { return platform::HeadlessAlerts::Instance().Shown().size(); }
};

// A clock that moves on by a fifth of a second each time it is read: every
// 256th step then finds the 10 ticks passed and asks whether the user stopped the script.
// Standing, it does not move, and no 256th step asks.
struct HurryingClock : platform::TestClock {
  HurryingClock() { platform::SetClock(this); }
  ~HurryingClock() override { platform::SetClock(nullptr); }
  uint64_t MonotonicNanoseconds() override {
    if (!standing) AdvanceNanoseconds(200'000'000);
    return TestClock::MonotonicNanoseconds();
  }
  bool standing = false;
};

constexpr const char* kDepthScript =
    "on Depth(n)\n"
    "  if n <= 1\n"
    "    return ThreadOfDeepestCall()\n"
    "  endif\n"
    "  return 1 + Depth(n - 1)\n"
    "end\n";

// The thread the deepest level of the recursion ran on, as its id less the process id: 0 on
// the main thread.
void FnThreadOfDeepestCall(CParser*, tParamList*, tValue* result) {
  KillOperand(result);
  MakeNumberValue(result, double(gettid() - getpid()) + 1);
}

struct DepthModule : ScriptModule {
  DepthModule() {
    table->Insert(MakeFunction("ThreadOfDeepestCall", FnThreadOfDeepestCall));
    EXPECT_TRUE(Compile(kDepthScript)) << message;
  }
};

// Runs the body on a thread of its own with a stack of that size, and waits for it.
void OnSmallStack(size_t bytes, void (*body)(void*), void* context) {
  struct Job {
    void (*body)(void*);
    void* context;
  } job{body, context};
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    auto* given = static_cast<Job*>(argument);
    given->body(given->context);
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
}

TEST_F(ScriptMachineTest, RecursionReachesThreeHundredLevelsOnTheCallersThread) {
  ASSERT_EQ(gettid(), getpid()) << "the tests run on the main thread";
  DepthModule module;
  // Each level adds one to the deepest level's answer, which is 1 on the main thread.
  EXPECT_EQ(module.Call("Depth", {NumberValue(300)}), Number(300));
  EXPECT_EQ(AlertsShown(), 0u);
}

TEST_F(ScriptMachineTest, TheThreeHundredAndFirstLevelFailsAtTheRecursiveCall) {
  DepthModule module;
  EXPECT_EQ(module.Call("Depth", {NumberValue(301)}), Error(55));
  ASSERT_EQ(AlertsShown(), 1u);
  const platform::AlertSpec& alert = platform::HeadlessAlerts::Instance().Shown()[0];
  EXPECT_EQ(alert.messageText, "Run-time error in script Test at line 5");
  EXPECT_EQ(alert.informativeText,
            "Error: Stack limit reached. You may be calling a handler recursively.");
  // The machine is whole again afterwards.
  EXPECT_EQ(module.Call("Depth", {NumberValue(10)}), Number(10));
}

// A thread whose stack cannot hold 300 levels gets the stack-limit error, not a crash.
TEST_F(ScriptMachineTest, RecursionDeeperThanTheThreadsStackFailsAsTooDeep) {
  DepthModule module;
  struct Outcomes {
    DepthModule* module;
    Outcome deep, shallow;
  } outcomes{&module, {}, {}};
  OnSmallStack(
      size_t(512) << 10,
      [](void* context) {
        auto* out = static_cast<Outcomes*>(context);
        out->deep = out->module->Call("Depth", {NumberValue(300)});
        out->shallow = out->module->Call("Depth", {NumberValue(5)});
      },
      &outcomes);
  EXPECT_EQ(outcomes.deep, Error(55));
  ASSERT_EQ(AlertsShown(), 1u);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown()[0].messageText,
            "Run-time error in script Test at line 5");
  EXPECT_EQ(outcomes.shallow.error, 0);
}

TEST_F(ScriptMachineTest, MissingArgumentFailsWhenReadAndSurplusOnesAreIgnored) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("on Pair(a, b)\n  let first = a\n  return first + b\nend\n"))
      << module.message;
  EXPECT_EQ(module.Call("Pair", {NumberValue(1)}), Error(44));
  EXPECT_EQ(AlertsShown(), 1u);
  EXPECT_EQ(module.Call("Pair", {NumberValue(1), NumberValue(2), NumberValue(40)}), Number(3));
}

TEST_F(ScriptMachineTest, HandlerWithoutReturnGivesOne) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("on Quiet\n  let x = 5\nend\non Caller\n  return Quiet() + 1\nend\n"))
      << module.message;
  EXPECT_EQ(module.Call("Quiet"), Number(1));
  EXPECT_EQ(module.Call("Caller"), Number(2));
}

TEST_F(ScriptMachineTest, ErrorThreeHandlersDeepIsReportedOnceFromTheInnermost) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("property reached = 0\n"
                             "on Missing(a, b)\n"
                             "  return b\n"
                             "end\n"
                             "on Inner(x)\n"
                             "  let y = x\n"
                             "  return y + Missing(1)\n"
                             "end\n"
                             "on Middle\n"
                             "  return Inner(1)\n"
                             "end\n"
                             "on Outer\n"
                             "  let r = Middle()\n"
                             "  let reached = 1\n"
                             "  return r\n"
                             "end\n"))
      << module.message;
  EXPECT_EQ(module.Call("Outer"), Error(44));
  ASSERT_EQ(AlertsShown(), 1u);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown()[0].messageText,
            "Run-time error in script Test at line 3");
  EXPECT_EQ(module.Own("reached")->GetFloat(), 0);
}

TEST_F(ScriptMachineTest, VariablesMadeByLetLiveInTheCallsFrame) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("property counter = 1\n"
                             "on Bump\n"
                             "  let made = counter * 10\n"
                             "  let counter = counter + 1\n"
                             "  return made\n"
                             "end\n"))
      << module.message;
  EXPECT_EQ(module.Call("Bump"), Number(10));
  EXPECT_EQ(module.Call("Bump"), Number(20));
  EXPECT_EQ(module.Own("made"), nullptr);
  EXPECT_EQ(module.Own("counter")->GetFloat(), 3);
}

TEST_F(ScriptMachineTest, BranchesAndLoopsFollowTheirConditions) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("on Classify(n)\n"
                             "  if n < 0\n"
                             "    return \"negative\"\n"
                             "  elseif n = 0\n"
                             "    return \"zero\"\n"
                             "  elseif n < 10\n"
                             "    return \"small\"\n"
                             "  else\n"
                             "    return \"large\"\n"
                             "  endif\n"
                             "end\n"
                             "on SumOdd(limit)\n"
                             "  let total = 0\n"
                             "  let i = 0\n"
                             "  while 1\n"
                             "    let i = i + 1\n"
                             "    if i > limit\n"
                             "      break\n"
                             "    endif\n"
                             "    if Mod(i, 2) = 0\n"
                             "      continue\n"
                             "    endif\n"
                             "    let total = total + i\n"
                             "  endwhile\n"
                             "  return total\n"
                             "end\n"))
      << module.message;
  struct Case {
    double n;
    const char* text;
  };
  for (Case c : {Case{-3, "negative"}, Case{0, "zero"}, Case{4, "small"}, Case{12, "large"}}) {
    EXPECT_EQ(module.Call("Classify", {NumberValue(c.n)}), Text(c.text)) << c.n;
  }
  EXPECT_EQ(module.Call("SumOdd", {NumberValue(9)}), Number(25));
}

TEST_F(ScriptMachineTest, AStepRunAgainWithOtherKindsOfValueGivesWhatTheEvaluatorGives) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("on Grow(start)\n"
                             "  let x = start\n"
                             "  foreach i in (1, 3)\n"
                             "    let x = x + 1\n"
                             "  endfor\n"
                             "  return x\n"
                             "end\n"
                             "on Logic(a, b)\n"
                             "  return (a and b) * 100 + (a or b)\n"
                             "end\n"
                             "on Near(a, b)\n"
                             "  return a = b\n"
                             "end\n"))
      << module.message;
  // The same steps, first over numbers, then over a text, then over numbers again.
  EXPECT_EQ(module.Call("Grow", {NumberValue(1)}), Number(4));
  EXPECT_EQ(module.Call("Grow", {TextValue("a")}), Text("a111"));
  EXPECT_EQ(module.Call("Grow", {NumberValue(-1)}), Number(2));
  struct Case {
    const char* handler;
    double a, b, expected;
  };
  for (Case c : {Case{"Logic", 2, 5, 501}, Case{"Logic", 0, 7, 7}, Case{"Logic", 0, 0, 0},
                 Case{"Near", 1, 1.00005, 1}, Case{"Near", 1, 1.001, 0}}) {
    EXPECT_EQ(module.Call(c.handler, {NumberValue(c.a), NumberValue(c.b)}), Number(c.expected))
        << c.handler << "(" << c.a << ", " << c.b << ")";
  }
}

TEST_F(ScriptMachineTest, EachCallFromAScriptStartsWithOnlyItsOwnArguments) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("on Pair(a, b)\n"
                             "  let a = a + 1\n"
                             "  return a + b\n"
                             "end\n"
                             "on Both\n"
                             "  return Pair(1, 2) + Pair(10, 20)\n"
                             "end\n"
                             "on One\n"
                             "  let r = Pair(1)\n"
                             "  return r\n"
                             "end\n"
                             "on Texts\n"
                             "  let r = Pair(\"a\", \"b\")\n"
                             "  return r\n"
                             "end\n"))
      << module.message;
  EXPECT_EQ(module.Call("Both"), Number(35));
  EXPECT_EQ(module.Call("Texts"), Text("a1b"));
  EXPECT_EQ(module.Call("One"), Error(44));
  EXPECT_EQ(AlertsShown(), 1u);
  EXPECT_EQ(module.Call("Both"), Number(35));
}

TEST_F(ScriptMachineTest, AVariableMadeByOneCallIsGoneInTheNextCallOfTheSameHandler) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("on Keep(v, first)\n"
                             "  if first\n"
                             "    let t = v\n"
                             "    return t\n"
                             "  endif\n"
                             "  return t + v\n"
                             "end\n"
                             "on Again\n"
                             "  let a = Keep(5, 1)\n"
                             "  return Keep(6, 0)\n"
                             "end\n"
                             "on Add(v, w)\n"
                             "  return v + w\n"
                             "end\n"
                             "on Grow\n"
                             "  let s = 0\n"
                             "  foreach i in (1, 5)\n"
                             "    let s = s + Add(i, s)\n"
                             "  endfor\n"
                             "  return s + Add(\"a\", 1)\n"
                             "end\n"
                             "on Ten(a, b, c, d, e, f, g, h, i, j)\n"
                             "  return a + b + c + d + e + f + g + h + i + j\n"
                             "end\n"
                             "on Tens\n"
                             "  return Ten(1, 2, 3, 4, 5, 6, 7, 8, 9, 10) * Ten(1, 1, 1, 1, 1, 1, 1, 1, 1, 1)\n"
                             "end\n"))
      << module.message;
  EXPECT_EQ(module.Call("Again"), Error(44));
  EXPECT_EQ(module.Call("Grow"), Text("57a1"));
  EXPECT_EQ(module.Call("Tens"), Number(550));
  EXPECT_EQ(module.Call("Tens"), Number(550));
  EXPECT_EQ(module.Call("Again"), Error(44));
}

TEST_F(ScriptMachineTest, ArrayElementsAreAssignedByLet) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("on Fill\n"
                             "  let a = CreateArray()\n"
                             "  let a[\"x\"] = 4\n"
                             "  let a[2] = a[\"x\"] * 2\n"
                             "  return a[\"x\"] + a[2]\n"
                             "end\n"
                             "on NotAnArray\n"
                             "  let n = 1\n"
                             "  let n[1] = 2\n"
                             "end\n"))
      << module.message;
  EXPECT_EQ(module.Call("Fill"), Number(12));
  EXPECT_EQ(module.Call("NotAnArray"), Error(40));
}

TEST_F(ScriptMachineTest, EvaluatedErrorValueStopsTheHandler) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("property after = 0\n"
                             "on Fails\n"
                             "  do Val(\"1 +\")\n"
                             "  let after = 1\n"
                             "end\n"))
      << module.message;
  EXPECT_NE(module.Call("Fails").error, 0);
  EXPECT_EQ(module.Own("after")->GetFloat(), 0);
}

TEST_F(ScriptMachineTest, ExternalHandlersAreBoundWhenCalled) {
  ScriptModule library;
  ASSERT_TRUE(library.Compile("on public Twice(x)\n  return x * 2\nend\n")) << library.message;
  ScriptModule user;
  ASSERT_TRUE(user.Compile("uses Lib:Twice\nuses Absent\n"
                           "on Main\n  return Lib:Twice(21)\nend\n"
                           "on Broken\n  return Absent(1)\nend\n"))
      << user.message;
  EXPECT_EQ(user.Call("Main"), Error(54));  // not loaded yet

  // The script host publishes a loaded script's public handlers as "module:handler".
  auto* published = static_cast<CHandler*>(library.Handler("Twice")->Copy());
  published->SetName(P("Lib:Twice"));
  gNameTable->Insert(published);
  EXPECT_EQ(user.Call("Main"), Number(42));
  gNameTable->Remove(published);
  published->Dispose();

  EXPECT_EQ(user.Call("Broken"), Error(54));
  EXPECT_NE(GetLastErrorFromLog().find("handler Absent not defined or not loaded"),
            std::string::npos);
}

// A module that names a loaded module's public handler is recorded as its client, once.
TEST_F(ScriptMachineTest, ModulesCallingAPublishedHandlerAreItsClients) {
  ScriptModule library;
  ASSERT_TRUE(library.Compile("on public Twice(x)\n  return x * 2\nend\n"
                              "on Quad(x)\n  return Twice(Twice(x))\nend\n"))
      << library.message;
  auto* published = static_cast<CHandler*>(library.Handler("Twice")->Copy());
  published->SetName(P("Lib:Twice"));
  gNameTable->Insert(published);
  ScriptModule declared;
  StdToP("Declared", declared.compiler->moduleName);
  ASSERT_TRUE(declared.Compile("uses Lib:Twice\non Main\n  return Lib:Twice(21)\nend\n"))
      << declared.message;
  ScriptModule direct;
  StdToP("Direct", direct.compiler->moduleName);
  ASSERT_TRUE(direct.Compile("on Main\n  return Lib:Twice(1) + Lib:Twice(2)\nend\n"))
      << direct.message;
  EXPECT_EQ(declared.Call("Main"), Number(42));
  EXPECT_EQ(direct.Call("Main"), Number(6));
  gNameTable->Remove(published);
  published->Dispose();
  EXPECT_EQ(library.compiler->clients, (std::vector<std::string>{"Declared", "Direct"}));
  EXPECT_TRUE(declared.compiler->clients.empty());
}

TEST_F(ScriptMachineTest, ProfiledScriptReportsSlowLines) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("on Busy\n"
                             "  let text = \"\"\n"
                             "  foreach i in (1, 20000)\n"
                             "    let text = Concat(\"a\", i)\n"
                             "  endfor\n"
                             "  return GetProfile()\n"
                             "end\n"))
      << module.message;
  EXPECT_TRUE(module.compiler->profiling);
  Outcome profile = module.Call("Busy");
  EXPECT_NE(profile.text.find("   4: "), std::string::npos) << profile.text;
  EXPECT_NE(profile.text.find(" ms\n"), std::string::npos) << profile.text;
}

TEST_F(ScriptMachineTest, UserStopEndsALongScriptWithoutAnAlertUnlessInterruptsAreOff) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("property script_interrupt_disable = 0\n"
                             "property passes = 0\n"
                             "on Long(n)\n"
                             "  foreach i in (1, n)\n"
                             "    let passes = i\n"
                             "  endfor\n"
                             "  return passes\n"
                             "end\n"))
      << module.message;
  HurryingClock clock;
  ScopedSetting<bool> cancelled(gSpoolCancelHit, true);
  EXPECT_EQ(module.Call("Long", {NumberValue(1000000)}), Error(51));
  EXPECT_LE(module.Own("passes")->GetFloat(), 256);
  EXPECT_EQ(AlertsShown(), 0u);

  tValue off = NumberValue(1);
  module.Own("script_interrupt_disable")->SetValue(&off);
  EXPECT_EQ(module.Call("Long", {NumberValue(3000)}), Number(3000));
}

// The progress window the window layer will put up, as hooks that record what the machine
// asks of it; Stop is pressed at the given update.
struct RecordingProgress {
  static inline int opened = 0, updates = 0, closed = 0, stopAt = 0;
  static inline bool stoppable = false;
  RecordingProgress() : saved_(gProgressHooks) {
    opened = updates = closed = stopAt = 0;
    gProgressHooks = ProgressHooks();
    gProgressHooks.openForScript = [](const char*, bool canStop) {
      ++opened;
      stoppable = canStop;
    };
    gProgressHooks.update = [] { ++updates; };
    gProgressHooks.stopped = [] { return stopAt != 0 && updates >= stopAt; };
    gProgressHooks.close = [] { ++closed; };
  }
  ~RecordingProgress() { gProgressHooks = saved_; }

 private:
  ProgressHooks saved_;
};

// A handler called with numbers runs its numeric steps without a frame, from C++ and from
// another handler's step alike, and a loop whose body is one let runs its passes in one go;
// the user's stop still comes within 256 steps.
TEST_F(ScriptMachineTest, UserStopComesWithin256StepsOfFusedSteps) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("property passes = 0\n"
                             "on Spin(n)\n"
                             "  while n > 0\n"
                             "    let n = n - 1\n"
                             "    let passes = passes + 1\n"
                             "  endwhile\n"
                             "  return passes\n"
                             "end\n"
                             "on Outer(n)\n"
                             "  return Spin(n)\n"
                             "end\n"
                             "on Tally(n)\n"
                             "  foreach i in (1, n)\n"
                             "    let passes = i\n"
                             "  endfor\n"
                             "  return passes\n"
                             "end\n"))
      << module.message;
  HurryingClock clock;
  ScopedSetting<bool> cancelled(gSpoolCancelHit, true);
  struct Case {
    const char* name;
    int stepsPerPass;
  };
  // A while pass runs the test, two lets and the jump back; a foreach pass its let, the
  // jump back and the advance.
  for (Case loop : {Case{"Spin", 4}, Case{"Outer", 4}, Case{"Tally", 3}}) {
    tValue none = NumberValue(0);
    module.Own("passes")->SetValue(&none);
    EXPECT_EQ(module.Call(loop.name, {NumberValue(1000000)}), Error(51)) << loop.name;
    EXPECT_LE(module.Own("passes")->GetFloat(), 256 / loop.stepsPerPass + 1) << loop.name;
  }
  EXPECT_EQ(AlertsShown(), 0u);
}

// A loop of additions, a handler of one step, and a loop of calls of it.
constexpr const char* kStopLoopHandlers =
    "property passes = 0\n"
    "on Add(n)\n"
    "  foreach i in (1, n)\n"
    "    let passes = passes + 1\n"
    "  endfor\n"
    "  return passes\n"
    "end\n"
    "on Inc(v)\n"
    "  return v + 1\n"
    "end\n"
    "on Calls(n)\n"
    "  foreach i in (1, n)\n"
    "    let passes = Inc(passes)\n"
    "  endfor\n"
    "  return passes\n"
    "end\n";

// A loop whose body is two lets, one calling a built-in: a pass is the two lets, the jump
// back and the advance.
constexpr const char* kStopPairsHandler =
    "on Pairs(n)\n"
    "  let k = 0\n"
    "  foreach i in (1, n)\n"
    "    let passes = passes + 1\n"
    "    let k = Mod(k + i, 7)\n"
    "  endfor\n"
    "  return passes\n"
    "end\n";

// Stop after stop, each comes within 256 steps: a loop of additions run in one go, a loop
// of in-line handler calls, and a call that starts without a frame and needs one. The
// step counter is the process's, so the count may stand anywhere when a loop starts: after
// a stop it stands at the check, and each call of Inc, one step, moves it on by one.
TEST_F(ScriptMachineTest, EveryUserStopComesWithin256StepsOfLoopsAndInlineCalls) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile(std::string(kStopLoopHandlers) + kStopPairsHandler +
                             "on Nested(n)\n"
                             "  return Calls(n)\n"
                             "end\n"))
      << module.message;
  HurryingClock clock;
  ScopedSetting<bool> cancelled(gSpoolCancelHit, true);
  auto runUntilStopped = [&module](const char* name) {
    tValue none = NumberValue(0);
    module.Own("passes")->SetValue(&none);
    EXPECT_EQ(module.Call(name, {NumberValue(1000000)}), Error(51)) << name;
    return module.Own("passes")->GetFloat();
  };
  // Whatever the tests before left, a stop leaves the count at the check.
  runUntilStopped("Add");
  struct Case {
    const char* name;
    int stepsPerPass;  // with the advance of the loop and the return of Inc
  };
  for (Case loop : {Case{"Add", 3}, Case{"Calls", 4}, Case{"Nested", 4}, Case{"Pairs", 4}}) {
    for (int moved = 0; moved < 256; ++moved) {
      for (int i = 0; i < moved; ++i) ASSERT_EQ(module.Call("Inc", {NumberValue(i)}), Number(i + 1));
      double passes = runUntilStopped(loop.name);
      EXPECT_LE(passes * loop.stepsPerPass, 256 - moved) << loop.name << " after " << moved;
      // A second stop straight after: a full 256 steps.
      passes = runUntilStopped(loop.name);
      EXPECT_LE(passes * loop.stepsPerPass, 256) << loop.name << ", second stop";
      EXPECT_GT(passes * loop.stepsPerPass, 256 - 12) << loop.name << ", second stop";
    }
  }
  EXPECT_EQ(AlertsShown(), 0u);
}

// While no user-stop check is due, loops and calls run on through every 256th step without
// the machine; the count must still move on exactly as the machine's, so after any such run
// the next stop comes at the same pass as when every step's tree goes to the evaluator.
TEST_F(ScriptMachineTest, StepsRunWhileNoStopCheckIsDueKeepTheCountExact) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile(std::string(kStopLoopHandlers) + kStopPairsHandler +
                             "on Spin(n)\n"
                             "  while n > 0\n"
                             "    let n = n - 1\n"
                             "    let passes = passes + 1\n"
                             "  endwhile\n"
                             "  return passes\n"
                             "end\n"))
      << module.message;
  HurryingClock clock;
  ScopedSetting<bool> cancelled(gSpoolCancelHit, true);
  auto runUntilStopped = [&](const char* name) {
    tValue none = NumberValue(0);
    module.Own("passes")->SetValue(&none);
    EXPECT_EQ(module.Call(name, {NumberValue(1000000)}), Error(51)) << name;
    return module.Own("passes")->GetFloat();
  };
  // The pass at which `loop` is stopped after a stop and then `warm` run `count` times over
  // with the clock standing.
  auto stopAfter = [&](bool plans, const char* warm, int count, const char* loop) {
    module.compiler->runPlans = plans;
    runUntilStopped("Add");
    clock.standing = true;
    tValue none = NumberValue(0);
    module.Own("passes")->SetValue(&none);
    EXPECT_EQ(module.Call(warm, {NumberValue(count)}), Number(count)) << warm;
    clock.standing = false;
    return runUntilStopped(loop);
  };
  for (const char* warm : {"Add", "Calls", "Spin", "Pairs"}) {
    for (int count : {1000, 1001, 1002, 5000}) {
      for (const char* loop : {"Add", "Calls", "Spin", "Pairs"}) {
        EXPECT_EQ(stopAfter(true, warm, count, loop), stopAfter(false, warm, count, loop))
            << warm << " " << count << " then " << loop;
      }
    }
  }
  EXPECT_EQ(AlertsShown(), 0u);
}

// Handlers called in turn with texts, as an event runs one at each level of its name, each
// find their own parameters, whether their frame was kept for them or taken by another.
TEST_F(ScriptMachineTest, HandlersCalledInTurnWithTextsBindTheirOwnParameters) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("on A(x, y)\n return Concat(x, \"-\", y)\nend\n"
                             "on B(y, x)\n return Concat(x, \"-\", y)\nend\n"
                             "on C(t)\n let u = Concat(t, \"!\")\n return u\nend\n"
                             "on D(x, y)\n return Concat(y, x)\nend\n"))
      << module.message;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(module.Call("A", {TextValue("a"), TextValue("b")}), Text("a-b"));
    EXPECT_EQ(module.Call("B", {TextValue("a"), TextValue("b")}), Text("b-a"));
    EXPECT_EQ(module.Call("C", {TextValue("c")}), Text("c!"));
    EXPECT_EQ(module.Call("D", {TextValue("a"), TextValue("b")}), Text("ba"));
    EXPECT_EQ(module.Call("A", {TextValue("x")}), module.Call("A", {TextValue("x")}));
  }
}

TEST_F(ScriptMachineTest, ProgressWindowsStopEndsAnEndlessLoopOnlyWithAUserInterface) {
  ScriptModule module;
  ASSERT_TRUE(module.Compile("property script_interrupt_disable = 0\n"
                             "property passes = 0\n"
                             "on Spin(limit)\n"
                             "  while 1\n"
                             "    let passes = passes + 1\n"
                             "    if limit > 0 and passes >= limit\n"
                             "      return passes\n"
                             "    endif\n"
                             "  endwhile\n"
                             "end\n"))
      << module.message;
  HurryingClock clock;
  RecordingProgress progress;
  auto* watch = new CWaitCursor;
  watch->IWaitCursor();
  ScopedSetting<CWaitCursor*> watching(gWatch, watch);
  auto reset = [&module] {
    tValue zero = NumberValue(0);
    module.Own("passes")->SetValue(&zero);
  };

  // The window comes up once the script has kept the user waiting, and its Stop ends the
  // script quietly; the window goes when the script ends.
  RecordingProgress::stopAt = 5;
  EXPECT_EQ(module.Call("Spin", {NumberValue(0)}), Error(51));
  EXPECT_EQ(RecordingProgress::opened, 1);
  EXPECT_TRUE(RecordingProgress::stoppable);
  EXPECT_EQ(RecordingProgress::updates, 5);
  EXPECT_EQ(RecordingProgress::closed, 1);
  EXPECT_EQ(AlertsShown(), 0u);

  // Interrupts turned off: Stop is not heeded.
  reset();
  tValue on = NumberValue(1);
  module.Own("script_interrupt_disable")->SetValue(&on);
  EXPECT_EQ(module.Call("Spin", {NumberValue(5000)}), Number(5000));
  EXPECT_EQ(RecordingProgress::opened, 2);
  EXPECT_EQ(RecordingProgress::closed, 2);
  tValue off = NumberValue(0);
  module.Own("script_interrupt_disable")->SetValue(&off);

  // Without a user interface nobody is asked and the answer is no.
  reset();
  ScopedSetting<bool> commandLine(gNoGUI, true);
  EXPECT_EQ(module.Call("Spin", {NumberValue(5000)}), Number(5000));
  EXPECT_EQ(RecordingProgress::opened, 2);
  watch->Dispose();
}

}  // namespace
}  // namespace qs_test
