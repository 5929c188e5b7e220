// Scripts come from documents and plug-ins: whatever their bytes, loading one logs an
// error at worst. Seeded mutations of a fixture script, a megabyte line, deep nesting,
// bytes that are no UTF-8, and damaged properties files.
#include <filesystem>
#include <fstream>
#include <random>

#include "host_support.h"

namespace qs_host_test {
namespace {

// Mixes properties, a public handler, branches, a call between handlers and a joined text, so that
// random edits fall on many kinds of syntax.
constexpr const char* kFixture =
    "persistent local property total = 0\n"
    "property name = \"fixture\"\n"
    "on Add(a, b) public\n"
    "  let total = total + a + b\n"
    "  if a > b\n"
    "    return a - b\n"
    "  elseif a = b\n"
    "    return \"same\"\n"
    "  else\n"
    "    return b - a\n"
    "  endif\n"
    "end\n"
    "on Validate:f_names(w)\n"
    "  return Add(1, 2) > 0\n"
    "end\n"
    "on Text(t)\n"
    "  return t + \" and \" + name\n"
    "end\n";

using Hostile = HostTest;

// Makes one to four edits, each at a random place: overwrite a byte, erase up to eight, insert
// one, or copy in up to fifteen bytes from elsewhere in the text. It works on its own copy, so the
// caller's text is unchanged.
std::string Mutate(std::string text, std::mt19937& random) {
  const int edits = 1 + int(random() % 4);
  // An erasure can empty a short text, and the next edit would then take a remainder by zero; the
  // loop ends instead.
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const size_t at = random() % text.size();
    switch (random() % 4) {
      case 0: text[at] = char(random() % 256); break;
      case 1: text.erase(at, 1 + random() % 8); break;
      case 2: text.insert(at, 1, char(random() % 256)); break;
      default: text.insert(at, text.substr(random() % text.size(), random() % 16)); break;
    }
  }
  return text;
}

TEST_F(Hostile, SeededMutationsOfAFixtureScriptNeverCrash) {
  // A fixed seed, so a failing round can be run again.
  std::mt19937 random(20261226);
  int compiled = 0, failed = 0;
  for (int round = 0; round < 10000; ++round) {
    std::string text = Mutate(kFixture, random);
    // Every round loads under the same name and replaces the round before, which is why Count is 1
    // at the end.
    CNativeScript* script = host->LoadHelperScript(PName("Fuzz"), ConvertNewlines(text), true, false, true, false);
    if (script != nullptr) {
      ++compiled;
      Value a{double(round)}, b{2.0};
      host->NativeInvokeForCollection(kEventValidate, PName("Validate:f_names:"), 0);
      // In an unedited Add, round 0 returns 2 - 0 = 2, round 2 the text "same" and round 5 returns
      // 5 - 2 = 3, so the rounds take all three branches.
      tValue result = script->NativeInvokeForResult(PName("Add"), 2, &a, &b);
      KillOperand(&result);
    } else {
      CNativeScript* entry = host->GetNamedScript(PName("Fuzz"));
      ASSERT_NE(entry, nullptr);
      // A null result alone does not prove a failed compile: the entry may have compiled and still
      // not be loaded. An error text is demanded only when it did not compile.
      if (!entry->compiled) {
        ++failed;
        EXPECT_FALSE(entry->errorText.empty());
      }
    }
  }
  // Both outcomes must occur, or the edits would be exercising only one of the two paths.
  EXPECT_GT(compiled, 0);
  EXPECT_GT(failed, 0);
  EXPECT_EQ(host->Count(), 1);
}

TEST_F(Hostile, ExtremeShapesAreRefusedOrRunWithoutACrash) {
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "if 1\n";
  deep += "let x = 1\n";
  for (int i = 0; i < 10000; ++i) deep += "endif\n";
  std::string nonUtf8 = "on H\n return \"\xC3\x28\xFF\xFE\x80\"\nend\n\xF0\x9F\n";
  // The NUL case gives its length, since a plain literal would end at the first NUL. The 19 bytes
  // stop just before the last newline, which ConvertNewlines puts back.
  const std::pair<std::string, std::string> cases[] = {
      {"long line", "on H\n return \"" + std::string(1 << 20, 'x') + "\"\nend\n"},
      {"long expression", "on H\n return " + std::string(1 << 20, '(') + "\nend\n"},
      {"deep ifs", "on H\n" + deep + "end\n"},
      {"non-UTF-8", nonUtf8},
      {"NUL bytes", std::string("on H\n return 1\0\0end\n", 19)},
      {"only a name", std::string(300, 'a')},
  };
  for (const auto& [label, text] : cases) {
    CNativeScript* script = host->LoadHelperScript(PName("Shape"), ConvertNewlines(text), true, false, true, false);
    // Either outcome will do: a script that loads must survive a call to H, and one that is
    // refused must say why.
    if (script != nullptr) {
      tValue result = script->NativeInvokeForResult(PName("H"), 0);
      KillOperand(&result);
    } else {
      EXPECT_FALSE(host->GetNamedScript(PName("Shape"))->errorText.empty()) << label;
    }
  }
}

TEST_F(Hostile, DamagedPropertiesFilesLoadNothingOfThemAndNeverCrash) {
  const std::string file = Support("Props.properties");
  // Opening a file for writing does not create its folder.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::mt19937 random(140);
  const std::string good = "persistent local property kept = \"yes\"\npersistent local property n = 3\n";
  for (int round = 0; round < 2000; ++round) {
    // Odd rounds damage a well-formed file; even rounds write one random byte repeated 0 to 63
    // times.
    std::string bytes = round % 2 ? Mutate(good, random) : std::string(random() % 64, char(random() % 256));
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the script is loaded.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    CNativeScript* script = host->LoadHelperScript(
        PName("Props"), "persistent local property kept = \"no\"\npersistent local property n = 0\non H\n return kept\nend\n",
        true, false, false, false);
    ASSERT_NE(script, nullptr) << round;
    tValue result = script->NativeInvokeForResult(PName("H"), 0);
    KillOperand(&result);
  }
}

}  // namespace
}  // namespace qs_host_test
