// The form template compiler: every fault a source can hold stops it at the right file
// and line, and the real formc program writes its table only when every source is sound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formc/formsource.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "support/fixtures.h"
#include "support/tempfolder.h"

// The environment passed on to formc by posix_spawn. POSIX leaves its declaration to the program,
// and it must stand outside the unnamed namespace, where the name would mean another variable.
extern char** environ;

namespace {

struct BadSource {
  const char* what;
  const char* text;
  int line;
  const char* message;  // a part of the message
};

// Must stay a single line ending in a newline: the expected lines of the cases count on it. Its
// number 42 agrees with the path used in the test, so that no row fails for a mismatch instead of
// its own fault.
constexpr const char* kHeader = "form 42 name=\"f\" rect=0,0,300,200 kind=dialog\n";

std::string WithHeader(const char* items) {
  return std::string(kHeader) + items;
}

TEST(FormCompiler, BadSourcesStopAtTheirLine) {
  const BadSource cases[] = {
      // Keys.
      {"unknown key", "item 1 button rect=0,0,9,9 colour=3\n", 2, "unknown key colour="},
      {"unknown header key", nullptr, 1, "unknown key size= in the form header"},
      {"key the kind has no field for", "item 1 checkbox rect=0,0,9,9 text=\"x\"\n", 2,
       "a checkbox item has no field for text="},
      {"tail key of another kind", "item 1 tabs rect=0,0,9,9 option=1\n", 2,
       "a tabs item has no field for option="},
      {"key given twice", "item 1 button rect=0,0,9,9\n  title=\"a\" title=\"b\"\n", 3,
       "title= is given twice"},
      {"word where a key belongs", "item 1 button rect=0,0,9,9 OK\n", 2,
       "'OK' stands where a key=value belongs"},
      {"item without rect", "item 1 button title=\"x\"\n", 2, "item needs rect=L,T,R,B"},
      {"key without value", "item 1 button rect=0,0,9,9 title=\n", 2, "title= has no value"},
      // Values beyond their fields.
      {"font beyond signed 8 bits", "item 1 button rect=0,0,9,9 font=128\n", 2,
       "font=128 is beyond its field"},
      {"layer beyond 8 bits", "item 1 button rect=0,0,9,9 layer=256\n", 2,
       "layer=256 is beyond its field"},
      {"rect side beyond 16 bits", "item 1 button rect=0,0,40000,9\n", 2,
       "rect= side 40000 is beyond its field"},
      {"rect of three sides", "item 1 button rect=0,0,9\n", 2, "rect= takes four numbers"},
      {"rect ending in a comma", "item 1 button rect=0,0,9,9,\n", 2, "rect= takes four numbers"},
      {"flags beyond 16 bits", "item 1 button rect=0,0,9,9 flags=enabled,65536\n", 2,
       "unknown flag '65536'"},
      {"unknown item flag", "item 1 button rect=0,0,9,9 flags=enabled,hidden\n", 2,
       "unknown flag 'hidden'"},
      {"group beyond 16 bits", "item 1 radio rect=0,0,9,9 group=32768\n", 2,
       "group=32768 is beyond its field"},
      {"format beyond 8 bits", "item 1 text rect=0,0,9,9 format=-1\n", 2,
       "format=-1 is beyond its field"},
      {"border style of two characters", "item 1 border rect=0,0,9,9 bstyle=ab\n", 2,
       "bstyle= takes one single-byte character"},
      {"border option of a two-byte character", "item 1 border rect=0,0,9,9 boption=\"é\"\n", 2,
       "boption= takes one single-byte character"},
      {"sizing beyond 7", "item 1 button rect=0,0,9,9 hsize=8\n", 2, "hsize=8 is beyond its field"},
      {"unknown sizing", "item 1 button rect=0,0,9,9 vsize=middle\n", 2, "unknown vsize=middle"},
      {"unknown field type", "item 1 edit rect=0,0,9,9 type=money\n", 2, "unknown type=money"},
      {"number as text", "item 1 list rect=0,0,9,9 list=\"3\"\n", 2, "list= takes a number"},
      {"text not quoted", "item 1 button rect=0,0,9,9 title=OK\n", 2, "title= takes a quoted text"},
      // Limits of names and texts.
      {"item name of 20 characters", "item 1 button rect=0,0,9,9 name=\"abcdefghijklmnopqrst\"\n",
       2, "name= is over its limit of 19 characters"},
      {"group name of 20 characters",
       "item 1 radio rect=0,0,9,9 groupname=\"ééééééééééééééééééééé\"\n", 2,
       "groupname= is over its limit of 19 characters"},
      {"form name of 33 bytes", nullptr, 1, "name= is over its limit of 32 bytes"},
      {"help of 256 bytes", nullptr, 2, "help= is over its limit of 255 bytes"},
      // Item numbers and kinds.
      {"gap in item numbers", "item 1 button rect=0,0,9,9\nitem 3 button rect=0,0,9,9\n", 3,
       "item 2 comes next, not item 3"},
      {"items starting at 0", "item 0 button rect=0,0,9,9\n", 2, "item 1 comes next, not item 0"},
      {"item without a kind", "item 1 rect=0,0,9,9\n", 2, "item needs its kind"},
      {"unknown item kind", "item 1 icon rect=0,0,9,9\n", 2, "unknown item kind 'icon'"},
      {"unknown window kind", nullptr, 1, "unknown kind=modal"},
      {"unknown form flag", nullptr, 1, "unknown flag 'zoom'"},
      // Records and texts.
      {"second form header", "form 42 rect=0,0,1,1\n", 2, "a second form header"},
      {"record of another word", "# note\n\ntext 1 rect=0,0,9,9\n", 4,
       "'text' stands where form or item belongs"},
      {"text not closed", "item 1 button rect=0,0,9,9 title=\"OK\n", 2, "a text is not closed"},
      {"unknown escape", "item 1 button rect=0,0,9,9 title=\"a\\nb\"\n", 2, "unknown escape \\n"},
      {"short hexadecimal escape", "item 1 button rect=0,0,9,9 title=\"\\x4\"\n", 2,
       "\\x takes two"},
      {"text run into the next key", "item 1 button rect=0,0,9,9 title=\"a\"font=9\n", 2,
       "a blank must follow the text of title="},
      {"fault on a continuation line",
       "item 1 button rect=0,0,9,9\n  # a comment\n  font=9\n  font=300\n", 5,
       "font= is given twice"},
      {"line that is not UTF-8", "item 1 button rect=0,0,9,9 title=\"\xE9t\xE9\"\n", 2,
       "not UTF-8"},
  };
  // Faults in the header, which the table's item texts cannot reach.
  auto headerSource = [](const std::string& what) -> std::string {
    // Rows with a null text are told apart by their what, so renaming such a row means changing it
    // here too. One that matches no test here gets the header with the unknown flag "zoom".
    if (what == "unknown header key") return "form 42 rect=0,0,1,1 size=3\n";
    // 33 bytes, one over the limit of 32.
    if (what == "form name of 33 bytes")
      return "form 42 rect=0,0,1,1 name=\"" + std::string(33, 'n') + "\"\n";
    if (what == "help of 256 bytes")
      return std::string(kHeader) + "item 1 text rect=0,0,9,9 help=\"" + std::string(256, 'h') +
             "\"\n";
    if (what == "unknown window kind") return "form 42 rect=0,0,1,1 kind=modal\n";
    return "form 42 rect=0,0,1,1 flags=closebox,zoom\n";
  };
  for (const BadSource& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.text ? WithHeader(c.text) : headerSource(c.what);
    CompiledForm form;
    FormSourceError error;
    // A source that compiles by mistake ends the test here, since there would be no error to
    // compare.
    ASSERT_FALSE(CompileFormSource("forms/42-bad.txt", text, &form, &error));
    // The path comes back as it was passed in, folder included.
    EXPECT_EQ(error.file, "forms/42-bad.txt");
    EXPECT_EQ(error.line, c.line) << error.Text();
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.Text();
  }
}

TEST(FormCompiler, FileAndHeaderMustAgree) {
  const struct {
    const char* path;
    const char* text;
    int line;
    const char* message;
  } cases[] = {
      {"forms/42.txt", "form 42 rect=0,0,1,1\n", 1, "not named <number>-<name>.txt"},
      {"forms/x-bad.txt", "form 42 rect=0,0,1,1\n", 1, "not named <number>-<name>.txt"},
      {"forms/40000-big.txt", "form 42 rect=0,0,1,1\n", 1, "not named <number>-<name>.txt"},
      {"forms/42-b@d.txt", "form 42 rect=0,0,1,1\n", 1, "not named <number>-<name>.txt"},
      {"forms/43-other.txt", "\n# header\nform 42 rect=0,0,1,1\n", 3,
       "form 42 is in a file numbered 43"},
      {"forms/42-empty.txt", "# nothing\n", 1, "must start with its form header"},
      {"forms/42-items.txt", "item 1 button rect=0,0,9,9\n", 1, "must start with its form header"},
      {"forms/42-zero.txt", "form 0 rect=0,0,1,1\n", 1, "the form number 0 is not 1 to 32767"},
      {"forms/42-cont.txt", "  form 42 rect=0,0,1,1\n", 1,
       "a continuation line has no record above it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CompiledForm form;
    FormSourceError error;
    ASSERT_FALSE(CompileFormSource(c.path, c.text, &form, &error));
    EXPECT_EQ(error.line, c.line) << error.Text();
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.Text();
  }
}

TEST(FormCompiler, QuotingContinuationAndCommentsReadAsWritten) {
  // Mixes a byte order mark, CRLF and plain line ends, and continuation lines begun by blanks or a
  // tab. The # has three readings: after a blank it opens a comment, within quotes it is text, and
  // straight after align= it is the value. The doubled backslashes leave the escapes for the form
  // compiler to read, so \x41 becomes A and \xc3\xa9 the two bytes of é.
  const char* text =
      "\xEF\xBB\xBF# a form\r\n"
      "form 42 name=\"q\" rect=0,0,300,200   # trailing comment\r\n"
      "  kind=document flags=4,closebox\r\n"
      "item 1 text rect=1,2,3,4 text=\"a \\\"b\\\" \\\\ c\\rd\\x41\\xc3\\xa9 # not a comment\"\n"
      "\t align=#\n";
  CompiledForm compiled;
  FormSourceError error;
  ASSERT_TRUE(CompileFormSource("forms/42-q.txt", text, &compiled, &error)) << error.Text();
  FormTemplate form{};
  ASSERT_TRUE(ReadFormTemplate(compiled.bytes.data(), compiled.bytes.size(), &form));
  EXPECT_EQ(form.header.windowKind, kFormDocument);
  // A plain number and a flag name may be mixed in one list; their bits are joined.
  EXPECT_EQ(form.header.flags, kFormResizable | kFormCloseBox);
  // Stops here on a wrong count, because items[0] is read next.
  ASSERT_EQ(form.items.size(), 1u);
  EXPECT_EQ(PToStd(form.items[0].text), "a \"b\" \\ c\rdAé # not a comment");
  EXPECT_EQ(form.items[0].alignment, '#');
  EXPECT_EQ(compiled.line, 2);
}

// --- The real program ---

struct FormcRun {
  // Stays -1 when the program could not be started or did not exit by itself, so it equals none of
  // the exit codes the tests expect.
  int status = -1;
  std::string errors;
};

// Runs formc to its end and gives back its exit code and what it wrote to standard error. The text
// goes through stderr.txt in the folder, which stays there afterwards and is overwritten by the
// next run.
FormcRun RunFormc(const std::vector<std::string>& arguments, const std::string& folder) {
  std::vector<std::string> all = {QS_FORMC};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, so all must not change from here until the program
  // is started. The closing null is how the new program finds the end of its arguments.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string errorsPath = folder + "/stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Takes effect in the child only; the test keeps its own standard error.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  FormcRun run;
  // The error number is returned and not left in errno. Being posix_spawn and not posix_spawnp, it
  // takes argv[0] as a path and does not search PATH.
  int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // Released before the check below, so that a failed start frees it too.
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return run;
  int status = 0;
  // A child ended by a signal has no exit code, and status then keeps its -1.
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  // Read only after the wait, when the child has written all it had to say.
  std::ifstream in(errorsPath);
  run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

TEST(FormCompilerProgram, WritesTheTableOnlyWhenEverySourceIsSound) {
  qs_test::TempFolder folder;
  ASSERT_TRUE(folder.Made());
  std::string good = folder.MakeFile("7-good.txt",
                                     "form 7 name=\"good\" rect=0,0,100,50 kind=dialog\n"
                                     "item 1 default-button rect=10,10,90,30 title=\"OK\"\n");
  std::string output = folder.Path("forms_data.cpp");

  // The first run must succeed: the table it writes is what the failed runs are compared with.
  FormcRun ok = RunFormc({"--output", output, "--table", "kTestForms", good}, folder.Root());
  EXPECT_EQ(ok.status, 0) << ok.errors;
  std::ifstream written(output);
  // The extra parentheses around the first argument keep this from being read as the declaration
  // of a function.
  std::string table((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_NE(table.find("const BuiltInFormTemplate kTestForms[] = {"), std::string::npos);
  // The entry names its source by the bare file name, without the folder, so the table does not
  // depend on where the sources lie.
  EXPECT_NE(table.find("{7, kForm7, sizeof kForm7, \"7-good.txt\"}"), std::string::npos);

  // A fault anywhere stops it with the file and line, and the table stays as it was.
  std::string bad = folder.MakeFile(
      "8-bad.txt", "form 8 rect=0,0,100,50\n\nitem 1 button rect=0,0,9,9 font=999\n");
  // The good source comes first, so a program that wrote its table source by source would already
  // have changed the file when it met the bad one.
  FormcRun stopped = RunFormc({"--output", output, good, bad}, folder.Root());
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.errors.find(bad + ":3: font=999 is beyond its field"), std::string::npos)
      << stopped.errors;
  // Opened afresh, to compare what the file holds now with the text read after the first run.
  std::ifstream again(output);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
            table);

  // Two files of one number.
  std::string twin = folder.MakeFile("7-twin.txt", "# the same number\nform 7 rect=0,0,10,10\n");
  FormcRun twins = RunFormc({"--output", output, good, twin}, folder.Root());
  EXPECT_EQ(twins.status, 1);
  EXPECT_NE(twins.errors.find(twin + ":2: form 7 is also defined at " + good + ":1"),
            std::string::npos)
      << twins.errors;

  // A file that cannot be read has no line to name, so the message gives 0.
  FormcRun missing = RunFormc({"--output", output, folder.Path("9-none.txt")}, folder.Root());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.errors.find("9-none.txt:0: cannot be read"), std::string::npos)
      << missing.errors;

  // Wrong arguments end with 2, apart from the 1 for a faulty or unreadable source.
  EXPECT_EQ(RunFormc({good}, folder.Root()).status, 2);  // no output named
  EXPECT_EQ(RunFormc({"--output", output, "--table", "not a name", good}, folder.Root()).status, 2);

  // No temporary file is left beside the table.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
    files += entry.is_regular_file();
  // 9-none.txt was never made, and each run wrote to the same stderr.txt, so neither raises the
  // count.
  EXPECT_EQ(files, 5);  // three sources, the table and the captured errors
}

}  // namespace
