// The loop domains of foreach: numeric ranges, text items, lines of local files and of
// URLs served by a loopback server the test runs, and array keys. The record domains are
// tested over a document in selection_test.cpp.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "parser/compiler/loops.h"
#include "platform/panels.h"
#include "script_support.h"
#include "support/loopbackserver.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// Every handler that gathers items adds "|" after each one, so the result also shows the number of
// passes and any empty item: "a||b|" is three passes, "" is none. FirstLine returns from inside
// its loop instead, and gives "none" only when the loop makes no pass.
constexpr const char* kLoopScript =
    "on Range(a, b)\n"
    "  let out = \"\"\n"
    "  foreach i in (a, b)\n"
    "    let out = out + i + \"|\"\n"
    "  endfor\n"
    "  return out\n"
    "end\n"
    "on Stepped(a, b, s)\n"
    "  let out = \"\"\n"
    "  foreach i in (a, b, s)\n"
    "    let out = out + i + \"|\"\n"
    "  endfor\n"
    "  return out\n"
    "end\n"
    "on Items(t)\n"
    "  let out = \"\"\n"
    "  foreach item in text t\n"
    "    let out = out + item + \"|\"\n"
    "  endfor\n"
    "  return out\n"
    "end\n"
    "on Keys(arr)\n"
    "  let out = \"\"\n"
    "  foreach k in array arr\n"
    "    let out = out + k + \"|\"\n"
    "  endfor\n"
    "  return out\n"
    "end\n"
    "on Lines(path)\n"
    "  let out = \"\"\n"
    "  foreach ln in textfile path\n"
    "    let out = out + ln + \"|\"\n"
    "  endfor\n"
    "  return out\n"
    "end\n"
    "on LineLengths(path)\n"
    "  let out = \"\"\n"
    "  foreach ln in textfile path\n"
    "    let out = out + Length(ln) + \"|\"\n"
    "  endfor\n"
    "  return out\n"
    "end\n"
    "on FirstLine(path)\n"
    "  foreach ln in textfile path\n"
    "    return ln\n"
    "  endfor\n"
    "  return \"none\"\n"
    "end\n";

class LoopDomainTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test calls handlers of a script
  // that did not compile. Each test gets its own fixture and module, so setting restricted in one
  // does not reach the next.
  void SetUp() override {
    ASSERT_TRUE(module.Compile(kLoopScript)) << module.message;
  }
  ScriptModule module;
};

TEST_F(LoopDomainTest, NumericRangesIncludeBothBounds) {
  struct Case {
    double from, to, step;
    const char* items;
  };
  // The last value need not hit the bound: 1 to 3.9 by 1 stops after 3 because 4 is past it, and 0
  // to 10 by 4 stops after 8. A step of zero, or one leading away from the bound as in 3 to 1 by
  // 1, makes no pass.
  const Case cases[] = {
      {1, 3, 1, "1|2|3|"}, {3, 1, -1, "3|2|1|"}, {1, 3, 0, ""}, {1, 3.9, 1, "1|2|3|"},
      {3, 1, 1, ""},       {0, 10, 4, "0|4|8|"}, {2, 2, 1, "2|"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(module.Call("Stepped", {NumberValue(c.from), NumberValue(c.to), NumberValue(c.step)}),
              Text(c.items))
        << c.from << ".." << c.to << " by " << c.step;
  }
  // Without a third value the step is 1.
  EXPECT_EQ(module.Call("Range", {NumberValue(1), NumberValue(3)}), Text("1|2|3|"));
}

TEST_F(LoopDomainTest, TextItemsSplitAtTheFirstDelimiterKindFound) {
  // A line end wins over a comma even when the comma comes first: "x,y\nz" gives "x,y" and "z". An
  // empty item in the middle counts, as in "a,b,,c", but a delimiter at the very end adds no empty
  // item, and the space after a comma is dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"a,b,,c", "a|b||c|"},       {"a,b,", "a|b|"},       {"a, b", "a|b|"},
      {"", ""},                    {"one", "one|"},        {"x,y\nz", "x,y|z|"},
      {"p\rq,r", "p|q,r|"},        {"l1\nl2\n", "l1|l2|"},
  };
  for (const auto& [text, items] : cases) {
    EXPECT_EQ(module.Call("Items", {TextValue(text)}), Text(items)) << text;
  }
  // A number is taken as its text, which holds no delimiter and so makes one item.
  EXPECT_EQ(module.Call("Items", {NumberValue(12)}), Text("12|"));
}

TEST_F(LoopDomainTest, ArrayLoopsGiveKeysInNameOrder) {
  ScriptModule maker;
  ASSERT_TRUE(maker.Compile("on Make\n  return CreateArray(\"Banana\", 1, \"apple\", 2)\nend\n"));
  OwnedValue array;
  {
    CHandler* make = maker.Handler("Make");
    tParamList none;
    // The handler is run directly so that its result lands in array as a value that can be passed
    // on to Keys.
    ASSERT_TRUE(RunHandler(make, maker.table, &none, array.get()));
  }
  ASSERT_EQ(array->kind, VARRAY);
  tValue argument;
  CopyOperand(array.get(), &argument);
  // Names sort without regard to case; by plain byte order "Banana" would come before "apple".
  EXPECT_EQ(module.Call("Keys", {argument}), Text("apple|Banana|"));
  EXPECT_EQ(module.Call("Keys", {TextValue("not an array")}), Error(17));
}

TEST_F(LoopDomainTest, TextFileLoopsGiveEachLineWithoutItsEnd) {
  TempFolder folder;
  // The file mixes a return with line feed, single line feeds, an empty line and a last line
  // without an end. The pair must count as one end, or an empty item would follow the first line;
  // the tab stays part of its line.
  std::string mixed = folder.MakeFile("mixed.txt", "caf\xC3\xA9\r\nline\ttwo\n\nlast");
  EXPECT_EQ(module.Call("Lines", {TextValue(mixed)}), Text("caf\xC3\xA9|line\ttwo||last|"));
  EXPECT_EQ(module.Call("Lines", {TextValue("file://" + mixed)}),
            Text("caf\xC3\xA9|line\ttwo||last|"));
  // A lone return ends a line too, and the one at the end of the file starts no further line.
  std::string classic = folder.MakeFile("classic.txt", "a\rb\r");
  EXPECT_EQ(module.Call("Lines", {TextValue(classic)}), Text("a|b|"));
  std::string empty = folder.MakeFile("empty.txt", "");
  // No pass at all, unlike a file with one empty line, which would give "|".
  EXPECT_EQ(module.Call("Lines", {TextValue(empty)}), Text(""));
  // A line of 25000 characters must arrive whole. If it were handed out in pieces, more than one
  // number would stand before the 3, and comparing lengths keeps a failure message short.
  std::string longLine = folder.MakeFile("long.txt", std::string(25000, 'x') + "\nend\n");
  EXPECT_EQ(module.Call("LineLengths", {TextValue(longLine)}), Text("25000|3|"));
  EXPECT_EQ(module.Call("FirstLine", {TextValue(mixed)}), Text("caf\xC3\xA9"));
}

// A file that cannot be opened lets the user pick another; without one the loop makes no
// pass and the script goes on.
TEST_F(LoopDomainTest, FileThatCannotBeOpenedAsksForAnotherOrMakesNoPass) {
  TempFolder folder;
  std::string absent = folder.Path("absent.txt");
  std::string other = folder.MakeFile("other.txt", "picked\n");
  // The panels object is shared by the whole process, so it is reset before use and again at the
  // end; otherwise queued answers and counted panels would carry over between tests.
  platform::HeadlessPanels& panels = platform::HeadlessPanels::Instance();
  panels.Reset();
  panels.QueueChoose({other});
  EXPECT_EQ(module.Call("Lines", {TextValue(absent)}), Text("picked|"));
  ASSERT_EQ(panels.Shown().size(), 1u);
  EXPECT_EQ(panels.Shown()[0].asShown.message, "Please choose a text file");
  // Cancelling gives an empty result, not an error.
  panels.QueueCancel();
  EXPECT_EQ(module.Call("Lines", {TextValue(absent)}), Text(""));
  {
    ScopedSetting<bool> commandLine(gNoGUI, true);
    EXPECT_EQ(module.Call("Lines", {TextValue(absent)}), Text(""));
  }
  // The two panels are the one answered with a file and the one cancelled; the run with gNoGUI set
  // added none.
  EXPECT_EQ(panels.Shown().size(), 2u);
  // A script without file access is not offered one either.
  module.compiler->restricted = true;
  // Here the script gets an error, where an unrestricted one would go on with an empty result.
  EXPECT_EQ(module.Call("Lines", {TextValue("file://" + absent)}), Error(24));
  EXPECT_EQ(panels.Shown().size(), 2u);
  panels.Reset();
}

TEST_F(LoopDomainTest, NestedLoopOverTheSameVariableFailsCleanly) {
  ScriptModule nested;
  // Using i twice is accepted by the compiler; the failure comes only at run time, once the inner
  // loop has ended and the outer one tries to go on.
  ASSERT_TRUE(nested.Compile("on Twice\n"
                             "  foreach i in (1, 2)\n"
                             "    foreach i in (1, 2)\n"
                             "    endfor\n"
                             "  endfor\n"
                             "end\n"))
      << nested.message;
  // The inner loop took the outer loop's place, so the outer one has nothing to advance.
  EXPECT_EQ(nested.Call("Twice"), Error(17));
}

TEST(TableLoopFields, FieldsOfTheWalkedTableAreNamedThroughTheLoopVariable) {
  ScriptModule module;
  // The handler is compiled but not run, so the field names are checked without any document.
  EXPECT_TRUE(module.Compile("on Codes(s)\n"
                             "  foreach a in account s\n"
                             "    return a.Code + a.description\n"
                             "  endfor\n"
                             "end\n"))
      << module.message;
  ScriptModule unknown;
  EXPECT_FALSE(unknown.Compile("on Codes(s)\n"
                               "  foreach a in account s\n"
                               "    return a.NoSuchField\n"
                               "  endfor\n"
                               "end\n"));
  // The message names the loop variable together with the field, and counts script lines from 1.
  EXPECT_EQ(unknown.message, "Unknown identifier \"a.NoSuchField\" at line 3");
  ScriptModule notTable;
  // The variable of a text loop has no fields, so the same a.Code that compiles in an account loop
  // is refused here.
  EXPECT_FALSE(notTable.Compile("on Items(t)\n"
                                "  foreach a in text t\n"
                                "    return a.Code\n"
                                "  endfor\n"
                                "end\n"));
}


// Points the temporary folder at a fresh folder for the test's downloads.
class TemporaryFolderScope {
 public:
  TemporaryFolderScope() {
    const char* previous = std::getenv("TMPDIR");
    // The text is copied before setenv, which may invalidate the pointer getenv returned. had_
    // keeps a variable that was unset apart from one set to an empty text, so that each can be
    // restored as it was.
    if (previous != nullptr) saved_ = previous;
    had_ = previous != nullptr;
    setenv("TMPDIR", folder_.Root().c_str(), 1);
  }
  // The variable is put back before folder_ is destroyed, as members go after the destructor body;
  // TMPDIR thus never names a folder that has already been destroyed.
  ~TemporaryFolderScope() {
    if (had_) {
      setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  // A leftover folder counts as well as a leftover file, so a download must take its enclosing
  // folder with it.
  bool Empty() const { return std::filesystem::is_empty(folder_.Root()); }
  const std::string& Root() const { return folder_.Root(); }

 private:
  TempFolder folder_{"tmp"};
  std::string saved_;
  bool had_ = false;
};

TEST_F(LoopDomainTest, UrlLinesAreReadFromAPrivateDownloadThatIsRemovedAfter) {
  TemporaryFolderScope temporary;
  // The replies stand in the order of the three requests below. The body of the 404 must not turn
  // up as a line of text.
  LoopbackServer server({{200, "one\ntwo\n"}, {200, "first\nsecond\n"}, {404, "gone"}});
  ASSERT_TRUE(server.Running());
  EXPECT_EQ(module.Call("Lines", {TextValue(server.Url("/list.txt"))}), Text("one|two|"));
  EXPECT_TRUE(temporary.Empty());
  // Leaving the loop early by a return disposes of the download too.
  EXPECT_EQ(module.Call("FirstLine", {TextValue(server.Url("/other.txt"))}), Text("first"));
  EXPECT_TRUE(temporary.Empty());
  // A failed download makes no pass and says why in the log.
  EXPECT_EQ(module.Call("Lines", {TextValue(server.Url("/missing.txt"))}), Text(""));
  EXPECT_NE(GetLastErrorFromLog().find("download of " + server.Url("/missing.txt") + " failed"),
            std::string::npos);
  EXPECT_TRUE(temporary.Empty());
}

// Runs the test with the folder as the working folder, so that relative paths lead there.
class WorkingFolderScope {
 public:
  // The working folder belongs to the whole process, so the old one is saved before the change.
  explicit WorkingFolderScope(const std::string& folder)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolderScope() { std::filesystem::current_path(saved_); }
  // A copy would restore the folder a second time when destroyed, perhaps while the original is
  // still in use.
  WorkingFolderScope(const WorkingFolderScope&) = delete;
  WorkingFolderScope& operator=(const WorkingFolderScope&) = delete;

 private:
  std::filesystem::path saved_;
};

// A script without file access reads the lines of http and https URLs only: a text that
// merely starts like one is refused, not opened as a local path.
TEST_F(LoopDomainTest, RestrictedScriptsReadOnlyRealWebAddresses) {
  TemporaryFolderScope temporary;
  TempFolder folder;
  // These files really exist under names that begin like a URL, so the errors below come from the
  // refusal and not from a missing file.
  std::string secret = folder.MakeFile("httpx/secret.txt", "local secret\n");
  folder.MakeFile("http:/x", "local x\n");
  // Declared after folder and so destroyed first: the process leaves the folder before it goes
  // away.
  WorkingFolderScope working(folder.Root());
  LoopbackServer server({{200, "served\nlines\n"}});
  ASSERT_TRUE(server.Running());
  module.compiler->restricted = true;
  // Refused are local paths, file URLs, a single slash, a missing host, a missing colon and a
  // scheme in capitals.
  for (const std::string& refused :
       {std::string("httpx/secret.txt"), "file://" + secret, std::string("/etc/passwd"),
        std::string("http:/x"), std::string("http://"), std::string("https//x"),
        std::string("HTTP://127.0.0.1/"), secret}) {
    EXPECT_EQ(module.Call("Lines", {TextValue(refused)}), Error(24)) << refused;
  }
  // The same restricted module still reads a complete http URL, so the refusals do not come from
  // blocking every text file loop.
  EXPECT_EQ(module.Call("Lines", {TextValue(server.Url("/list.txt"))}), Text("served|lines|"));
  EXPECT_TRUE(temporary.Empty());
}

// Plain http is fetched only from this machine. The address refused here is this machine
// under a name that is not a loopback one, so a fault would still send nothing elsewhere.
TEST(PrivateDownload, PlainHttpIsFetchedOnlyFromThisMachine) {
  TemporaryFolderScope temporary;
  LoopbackServer server({{200, "body"}});
  ASSERT_TRUE(server.Running());
  std::string url = server.Url("/x");
  std::string path;
  std::string elsewhere = "http://0.0.0.0" + url.substr(url.rfind(':'));
  EXPECT_EQ(DownloadURLToPrivateFile(elsewhere, &path), CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_TRUE(path.empty());
  EXPECT_TRUE(temporary.Empty());
  // The host is a loopback address this time, so it is the scheme that is refused.
  EXPECT_EQ(DownloadURLToPrivateFile("ftp://127.0.0.1/x", &path), CURLE_UNSUPPORTED_PROTOCOL);
  // Refused before any name is looked up.
  EXPECT_EQ(DownloadURLToPrivateFile("http://127.quillstack.invalid/x", &path),
            CURLE_UNSUPPORTED_PROTOCOL);
  // Zero is curl's success code. From here on the caller has to remove the file.
  ASSERT_EQ(DownloadURLToPrivateFile(url, &path), 0);
  RemovePrivateDownload(path);
}

TEST(PrivateDownload, FileIsCreatedOnlyForItsOwner) {
  TemporaryFolderScope temporary;
  LoopbackServer server({{200, "body"}});
  ASSERT_TRUE(server.Running());
  std::string path;
  ASSERT_EQ(DownloadURLToPrivateFile(server.Url("/x"), &path), 0);
  namespace fs = std::filesystem;
  // The file sits in a folder of its own below the temporary one, hence two steps up to the root.
  EXPECT_EQ(fs::path(path).parent_path().parent_path(), fs::path(temporary.Root()));
  // The mask leaves just the read, write and execute bits of owner, group and others, so the
  // comparison also proves that group and others have none. The folder keeps the execute bit
  // because its owner needs it to reach the file.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(fs::path(path).parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
  RemovePrivateDownload(path);
  EXPECT_TRUE(temporary.Empty());
}

TEST(LoopDomainFunctions, NextItemLeavesTheRestWithoutLeadingSpaces) {
  OwnedValue text, item;
  text.value = TextValue("a,  b,c");
  // The text is both input and output: "a,  b,c" gives the item "a" and is itself cut down to
  // "b,c".
  EXPECT_TRUE(GetNextDelimitedItemFromText(text.get(), item.get(), ',', true));
  EXPECT_EQ(TextOf(item.get()), "a");
  EXPECT_EQ(TextOf(text.get()), "b,c");
  EXPECT_TRUE(GetNextDelimitedItemFromText(text.get(), item.get(), ',', false));
  EXPECT_EQ(TextOf(item.get()), "b");
  // The last item has no delimiter after it, yet the call still succeeds and leaves an empty text;
  // only the following call reports the end.
  EXPECT_TRUE(GetNextDelimitedItemFromText(text.get(), item.get(), ',', false));
  EXPECT_EQ(TextOf(item.get()), "c");
  EXPECT_EQ(TextOf(text.get()), "");
  EXPECT_FALSE(GetNextDelimitedItemFromText(text.get(), item.get(), ',', false));
}

TEST(LoopDomainFunctions, AdvancingSomethingThatIsNoLoopIsATypeError) {
  ParserScope scope;
  OwnedValue argument, result;
  argument.value = NumberValue(1);
  tParamList list;
  list.params.push_back(argument.get());
  // The function has no result to test, so the failure is read from the parser's error field.
  FnLoopNext(scope.parser, &list, result.get());
  EXPECT_EQ(scope.parser->error, 17);
}

}  // namespace
}  // namespace qs_test
