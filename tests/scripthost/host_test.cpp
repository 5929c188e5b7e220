// The host's list of scripts: names, compiling, publishing, clients, auto-unloading
// scopes, forgetting, properties, and the order of Load and Unload.
#include <filesystem>
#include <fstream>

#include "host_support.h"

namespace qs_host_test {
namespace {

using HostList = HostTest;

// Two loads per case, then a lookup by the second name. With name32 the lookup is given 32 bytes
// and must still reach the entry whose name is the first 31, so the cut applies to looking up as
// well as to loading.
TEST_F(HostList, NamesAreCutTo31BytesAndKeepExistingStandsBehind) {
  const std::string name31(31, 'a');
  const std::string name32 = name31 + "b";
  struct Case {
    std::string second;
    bool keepExisting;
    int count;          // entries afterwards
    std::string found;  // what the found entry's Probe answers
  };
  const Case cases[] = {
      {name32, false, 1, "second"},  // same first 31 bytes: replaced
      {name32, true, 2, "first"},    // kept: the newcomer stands behind, never found
      {name31, false, 1, "second"},
  };
  for (const Case& c : cases) {
    // Each case needs an empty host, or the entries of the case before would add to Count.
    SetUp();
    ASSERT_NE(Load(name31, "on Probe\n return \"first\"\nend"), nullptr);
    ASSERT_NE(Load(c.second, "on Probe\n return \"second\"\nend", c.keepExisting), nullptr);
    EXPECT_EQ(host->Count(), c.count);
    CNativeScript* found = host->GetNamedScript(PName(c.second));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name(), name31);
    tValue answer = found->NativeInvokeForResult(PName("Probe"), 0);
    // The text is copied into a std::string for the comparison, and only then is the answer freed.
    EXPECT_EQ(std::string(TextOf(&answer)), c.found) << c.second.size() << " " << c.keepExisting;
    KillOperand(&answer);
    TearDown();
  }
}

// Load returns null, yet the entry stays in the list with its source and the error, and "bad"
// finds "Bad" because case is ignored. Its table is empty: no handler of a script that failed to
// compile can be reached.
TEST_F(HostList, AFailedCompileKeepsItsNameAndTextAndRefusesAnExternalOfThatName) {
  const std::string text = "on Broken\n let x = (\nend\n";
  EXPECT_EQ(Load("Bad", text), nullptr);
  CNativeScript* entry = host->GetNamedScript(PName("bad"));
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->compiled);
  EXPECT_FALSE(entry->loaded);
  EXPECT_FALSE(entry->errorText.empty());
  EXPECT_EQ(entry->source, text);
  EXPECT_EQ(entry->table->GetNumItems(), 0);
  // The file loader asks whether the name is taken before it loads an external script.
  InstallScriptHost();
  EXPECT_TRUE(gHelperScriptHooks.scriptExists("BAD"));
  EXPECT_FALSE(gHelperScriptHooks.scriptExists("Other"));
}

TEST_F(HostList, ConvertNewlines) {
  // Each CR becomes a newline on its own, so CR LF gives two. A text that does not end in a
  // newline gets one, and an empty text stays empty.
  const std::pair<std::string, std::string> cases[] = {
      {"a\rb", "a\nb\n"}, {"a\r\n", "a\n\n"}, {"", ""}, {"a\nb\n", "a\nb\n"}, {"x", "x\n"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(ConvertNewlines(in), out) << in;
}

TEST_F(HostList, PublicHandlersArePublishedAtLoadAndWithdrawnAtUnload) {
  CNativeScript* script = Load("S", "on H(x) public\n return x * 2\nend\non Private\nend");
  ASSERT_NE(script, nullptr);
  ASSERT_NE(Published("S:H"), nullptr);
  EXPECT_NE(Published("s:h"), nullptr);  // case of letters ignored
  EXPECT_EQ(Published("S:Private"), nullptr);
  tValue result;
  // Evaluated from the global table, outside the script: the published name reaches H, which
  // returns 21 * 2 = 42.
  gParser->Parse("S:H(21)", &result, gNameTable);
  EXPECT_EQ(result.kind, VNUMBER);
  EXPECT_EQ(result.number, 42);
  KillOperand(&result);
  script->Unload();
  EXPECT_EQ(Published("S:H"), nullptr);
  EXPECT_FALSE(script->loaded);
  // Unload empties the script's table but leaves the entry itself, so its fields can still be read
  // here.
  EXPECT_EQ(script->table->GetNumItems(), 0);
}

TEST_F(HostList, ClientsUnloadFirstAndACycleEnds) {
  // Compiling App's call to Lib:F makes App a client of Lib. Unloading Lib therefore unloads App
  // first, while the handler App calls is still there.
  Load("Lib", "on F public\n return 1\nend\non Unload\n Note(\"Lib\")\nend");
  Load("App", "on Use\n return Lib:F()\nend\non Unload\n Note(\"App\")\nend");
  host->GetNamedScript(PName("Lib"))->Unload();
  EXPECT_EQ(Notes(), (std::vector<std::string>{"App", "Lib"}));

  // Two scripts calling each other's public handlers: each unloads once.
  SetUp();
  Load("A", "on FA public\n return 1\nend\non Unload\n Note(\"A\")\nend");
  Load("B", "on FB public\n return A:FA()\nend\non Unload\n Note(\"B\")\nend");
  // A call back from A into B, as a handler bound later through "uses" records it.
  host->GetNamedScript(PName("B"))->compiler->AddClient(PName("A"));
  ASSERT_EQ(host->GetNamedScript(PName("A"))->compiler->clients, std::vector<std::string>{"B"});
  Notes().clear();
  host->GetNamedScript(PName("A"))->Unload();
  std::vector<std::string> order = Notes();
  // Sorted because the check is that each script unloads exactly once, whichever goes first. A
  // second unloading would show as an extra note.
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B"}));
}

TEST_F(HostList, NestedAutoUnloaderScopesRemoveOnlyTheirOwnInnerFirst) {
  // Doc is loaded before either scope opens, so neither removes it. Count goes from 3 to 2 when
  // the inner scope ends and to 1 when the outer one does, and Doc's Unload handler never leaves a
  // note.
  Load("Doc", "on Unload\n Note(\"Doc\")\nend");
  {
    LoadedScriptsAutoUnloader outer;
    Load("Outer", "on H public\nend\non Unload\n Note(\"Outer\")\nend");
    {
      LoadedScriptsAutoUnloader inner;
      Load("Inner", "on H public\nend\non Unload\n Note(\"Inner\")\nend");
      EXPECT_NE(Published("Outer:H"), nullptr);
      EXPECT_NE(Published("Inner:H"), nullptr);
      EXPECT_EQ(host->Count(), 3);
    }
    EXPECT_EQ(Notes(), (std::vector<std::string>{"Inner"}));
    EXPECT_EQ(Published("Inner:H"), nullptr);
    EXPECT_EQ(host->Count(), 2);
  }
  EXPECT_EQ(Notes(), (std::vector<std::string>{"Inner", "Outer"}));
  EXPECT_EQ(host->Count(), 1);
  EXPECT_EQ(Published("Outer:H"), nullptr);
}

TEST_F(HostList, ForgetInternalsKeepsTheKeepEntriesAndRunsNoHandler) {
  Load("Doc", "on Unload\n Note(\"Doc\")\nend");
  CNativeScript* kept = Load("Preload", "on Unload\n Note(\"Preload\")\nend");
  // The mark shields the script twice: host->Unload() passes it over, so only "Doc" is noted, and
  // ForgetInternals leaves it in the list, still loaded, while Doc and the form's entry go.
  kept->keep = true;
  host->LoadForm(PName("Form"), "bytes", false);
  host->Unload();
  EXPECT_EQ(Notes(), (std::vector<std::string>{"Doc"}));
  host->ForgetInternals();
  ASSERT_EQ(host->Count(), 1);
  // ScriptAt counts from 1.
  EXPECT_EQ(host->ScriptAt(1), kept);
  EXPECT_TRUE(kept->loaded);
  EXPECT_EQ(Notes().size(), 1u);
}

TEST_F(HostList, LoadAndUnloadRunInOrderUnloadAfterTheScriptsObjectsAreFreed) {
  // A cleanup stays registered for the process: it notes only while this test runs.
  static std::vector<std::string>* trail = nullptr;
  trail = &Notes();
  RegisterScriptObjectCleanup([](CNativeScript* script) {
    // The cleanup gets the script while its name can still be read, and notes into the same trail
    // as the handlers, which puts both kinds of event in one order.
    if (trail) trail->push_back("freed " + script->Name());
  });
  CNativeScript* script = Load("Order", "on Load\n Note(\"Load\")\nend\non Unload\n Note(\"Unload\")\nend");
  if (script) script->Unload();
  // Cleared before the assertion, because a failing ASSERT leaves the function at once and would
  // leave the cleanup noting into later tests.
  trail = nullptr;
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"Load", "freed Order", "Unload"}));
}

// With windows the counter is saved at unload and read back at the next load: Bump gives 2 in the
// first round and 3 in the second. Without windows nothing is saved, so both rounds start from 1
// and give 2.
TEST_F(HostList, PropertiesRoundTripWithWindowsAndAreUntouchedWithout) {
  const std::string text =
      "persistent local property counter = 1\n"
      "on Bump\n let counter = counter + 1\n return counter\nend\n";
  for (bool windows : {true, false}) {
    SetUp();
    // Set after SetUp, which resets the flag to false, and before the script is loaded.
    gNoGUI = !windows;
    const std::string file = Support("Counter.properties");
    // Starts the case without saved values; a file left behind would change the first round's
    // count.
    std::filesystem::remove(file);
    for (int round = 0; round < 2; ++round) {
      CNativeScript* script = Load("Counter", text);
      ASSERT_NE(script, nullptr);
      tValue value = script->NativeInvokeForResult(PName("Bump"), 0);
      EXPECT_EQ(value.number, windows ? 2 + round : 2) << windows << round;
      KillOperand(&value);
      script->Unload();
    }
    EXPECT_EQ(std::filesystem::exists(file), windows);
    TearDown();
  }
}

TEST_F(HostList, AScriptNamedWithAPathWritesItsPropertiesInsideTheSupportFolder) {
  const std::string text = "persistent local property kept = \"yes\"\non Load\nend\n";
  for (const std::string& name : {std::string("../../x"), std::string(".hidden"), std::string("a/b")}) {
    CNativeScript* script = Load(name, text);
    ASSERT_NE(script, nullptr);
    script->Unload();
    // The leaf is derived from the script's name but may hold no slash and may not start with a
    // dot, so the file stays directly inside the support folder and is not hidden.
    const std::string leaf = PropertiesFileName(name);
    EXPECT_EQ(leaf.find('/'), std::string::npos);
    EXPECT_NE(leaf[0], '.');
    EXPECT_TRUE(std::filesystem::exists(Support(leaf))) << leaf;
  }
  // A name that climbs with "../" must leave no file in the temporary folder or in its data
  // folder.
  EXPECT_FALSE(std::filesystem::exists(folder.Path("x.properties")));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("data/x.properties")));
}

}  // namespace
}  // namespace qs_host_test
