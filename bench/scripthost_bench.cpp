// The script host's speed beside Lua 5.4, in one run:
// - an item hit raised over 1, 10 and 100 loaded scripts, the scripts without handlers of
//   it and with handlers at all three levels of its name (ItemHit:f_names:Button1,
//   ItemHit:f_names, ItemHit); Lua calls the same names looked up in 1, 10 and 100
//   tables;
// - loading 100 scripts of 500 lines each (registered, compiled, handlers published),
//   beside luaL_loadstring and a call of the chunk for the same handlers in Lua;
// - the peak resident memory after the load.
// Each figure is the median of five repetitions; ratios are ours over Lua's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/document/scripts.h"
#include "foundation/core/alerts.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "peakmemory.h"
#include "platform/locale.h"
#include "scripthost/helperscript.h"

#if defined(QS_BENCH_WITH_LUA)
#include <lua5.4/lua.hpp>
#endif

namespace {

constexpr int kRepetitions = 5;
constexpr char kEvent[] = "ItemHit:f_names:Button1:";
// The first entry ends in a colon and matches none of the keys in the Lua tables, so a table with
// handlers costs four look-ups and three calls, and one without costs four failed look-ups.
const char* const kLevels[] = {"ItemHit:f_names:Button1:", "ItemHit:f_names:Button1", "ItemHit:f_names", "ItemHit"};

// Takes the list by value, so the caller's order survives the sort. The list must not be empty; of
// five values it returns the third smallest, and of an even number the upper of the middle two.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Seconds per call of `work`, timed over enough calls to last about 20 ms.
double SecondsPerCall(const std::function<void()>& work) {
  // Batches grow 1, 4, 16 and so on, and only the last one is reported, the shorter ones serving
  // as warm-up. Work of 1 µs takes about 16 ms at 16384 calls, too short, so the figure comes from
  // the batch of 65536. The bound on calls ends the loop even for work the clock barely registers.
  int64_t calls = 1;
  for (;;) {
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < calls; ++i) work();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > 0.02 || calls > (int64_t(1) << 30)) return seconds / double(calls);
    calls *= 4;
  }
}

std::string HandlerScript(bool handlers) {
  // Other is no level of the event's name, so this script is loaded and searched but adds nothing
  // to handlersRun.
  if (!handlers) return "on Other\n return 1\nend\n";
  return "on ItemHit:f_names:Button1(w, item)\n return 1\nend\n"
         "on ItemHit:f_names(w, item)\n return 1\nend\n"
         "on ItemHit(w, item)\n return 1\nend\n";
}

// A script of 500 lines: 100 handlers of five lines each.
std::string LongScript(int number) {
  std::string text;
  for (int h = 0; h < 100; ++h) {
    // Script number and handler index both go into the name, as in H3_7, so no two of the 100
    // scripts publish the same handler. H3_7 multiplies by 8: a = 1 and b = 4 give c = 12, and the
    // answer is 2.
    text += "on H" + std::to_string(number) + "_" + std::to_string(h) + "(a, b) public\n";
    text += "  let c = a * " + std::to_string(h + 1) + " + b\n";
    text += "  if c > 10\n    return c - 10\n";
    text += "  endif\n  return c\nend\n";
  }
  return text;
}

#if defined(QS_BENCH_WITH_LUA)
std::string LongLuaScript(int number) {
  std::string text = "local M = {}\n";
  for (int h = 0; h < 100; ++h) {
    text += "function M.H" + std::to_string(number) + "_" + std::to_string(h) + "(a, b)\n";
    text += "  local c = a * " + std::to_string(h + 1) + " + b\n";
    text += "  if c > 10 then return c - 10\n";
    text += "  end\n  return c\nend\n";
  }
  return text + "return M\n";
}
#endif

// Times are in seconds; a peer of 0 means there was no Lua run, and target is the highest ratio of
// ours to peer that still passes.
struct Row {
  std::string work;
  double ours = 0, peer = 0;
  double target = 0;
};

}  // namespace

int main() {
  platform::SetLocaleID("en_US");
  if (gFormat == nullptr) gFormat = new CNumFormatter;
  gNoGUI = true;
  MakeParser();
  std::vector<Row> rows;

  for (int count : {1, 10, 100}) {
    for (bool handlers : {false, true}) {
      std::vector<double> ours, peer;
      for (int repetition = 0; repetition < kRepetitions; ++repetition) {
        // Each repetition starts from a fresh host; scripts left from the one before would add to
        // the count being measured.
        DeleteHelperScript();
        NativeHelperScript* host = HelperScript();
        for (int i = 0; i < count; ++i) {
          Str255 name;
          StdToP("S" + std::to_string(i), name);
          host->LoadHelperScript(name, HandlerScript(handlers), true, false, false, false);
        }
        Str255 event;
        StdToP(kEvent, event);
        Value window(int64_t(0)), item(std::string("Button1"));
        ours.push_back(SecondsPerCall([&] { host->NativeInvokeForCollection(kEventItemHit, event, 2, &window, &item); }));
        // SecondsPerCall has dispatched many times by now, yet the expected number is that of one
        // dispatch, such as 30 for ten scripts with handlers. A mismatch is only reported on
        // stderr and the timing is kept.
        if (host->handlersRun != (handlers ? 3 * count : 0)) std::fprintf(stderr, "dispatch ran %d\n", host->handlersRun);
#if defined(QS_BENCH_WITH_LUA)
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        for (int i = 0; i < count; ++i) {
          std::string chunk = handlers ? "return { ['ItemHit:f_names:Button1'] = function(w, i) return 1 end, "
                                         "['ItemHit:f_names'] = function(w, i) return 1 end, "
                                         "['ItemHit'] = function(w, i) return 1 end }"
                                       : "return { Other = function() return 1 end }";
          luaL_loadstring(L, chunk.c_str());
          lua_pcall(L, 0, 1, 0);
        }
        // The chunks leave their tables on the stack, and this is the absolute index of the first:
        // with 10 tables and a top of 10 it is 1. Being absolute, it stays valid while the timed
        // code pushes and pops.
        const int base = lua_gettop(L) - count + 1;
        peer.push_back(SecondsPerCall([&] {
          for (int t = 0; t < count; ++t) {
            for (const char* level : kLevels) {
              if (lua_getfield(L, base + t, level) == LUA_TFUNCTION) {
                lua_pushinteger(L, 0);
                lua_pushstring(L, "Button1");
                lua_pcall(L, 2, 1, 0);
              }
              // One pop balances both paths: lua_getfield pushes a nil when the key is absent, and
              // lua_pcall replaces the function and its two arguments with one result.
              lua_pop(L, 1);
            }
          }
        }));
        lua_close(L);
#endif
      }
      rows.push_back({"item hit over " + std::to_string(count) + (handlers ? " scripts, 3 handlers each" : " scripts, no handler"),
                      Median(ours), peer.empty() ? 0 : Median(peer), 2});
    }
  }

  // All source texts are built before the clock starts, so the load times hold no string building,
  // and the texts are already part of the memory baseline.
  std::vector<std::string> sources, luaSources;
  for (int i = 0; i < 100; ++i) sources.push_back(LongScript(i));
#if defined(QS_BENCH_WITH_LUA)
  for (int i = 0; i < 100; ++i) luaSources.push_back(LongLuaScript(i));
#endif
  std::vector<double> ours, peer;
  double peak = 0;
  for (int repetition = 0; repetition < kRepetitions; ++repetition) {
    DeleteHelperScript();
    ResetPeakMegabytes();
    const double before = ResidentMegabytes();
    NativeHelperScript* host = HelperScript();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
      Str255 name;
      StdToP("Long" + std::to_string(i), name);
      host->LoadHelperScript(name, sources[size_t(i)], true, false, false, false);
    }
    ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Read before this repetition's Lua state is created, so that Lua's memory stays out of the
    // figure; the largest growth of the five repetitions is kept.
    peak = std::max(peak, PeakMegabytes() - before);
    if (host->Count() != 100 || !host->ScriptAt(100)->loaded) std::fprintf(stderr, "load failed\n");
#if defined(QS_BENCH_WITH_LUA)
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // The clock restarts after the state and its libraries are set up. Loading only compiles a
    // chunk; the call then creates its functions and table, so both are timed.
    start = std::chrono::steady_clock::now();
    for (const std::string& text : luaSources) {
      luaL_loadstring(L, text.c_str());
      lua_pcall(L, 0, 1, 0);
    }
    peer.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    lua_close(L);
#endif
  }
  rows.push_back({"loading 100 scripts of 500 lines", Median(ours), peer.empty() ? 0 : Median(peer), 3});
  DeleteHelperScript();

  std::printf("| work | ours | Lua 5.4 | ratio | target | met |\n|---|---|---|---|---|---|\n");
  for (const Row& row : rows) {
    // Without a Lua time the ratio is 0 and the last column reads n/a. The test uses the unrounded
    // ratio, so 2.004 against a target of 2 prints as 2.00 but answers no.
    const double ratio = row.peer > 0 ? row.ours / row.peer : 0;
    std::printf("| %s | %.3g µs | %.3g µs | %.2f | ≤ %.0f× | %s |\n", row.work.c_str(), row.ours * 1e6,
                row.peer * 1e6, ratio, row.target, row.peer > 0 ? (ratio <= row.target ? "yes" : "no") : "n/a");
  }
  std::printf("\npeak resident memory of the 100 loaded scripts: %.1f MB\n", peak);
  return 0;
}
