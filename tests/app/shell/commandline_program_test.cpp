// The real program on the command line, without windows, as scripts run it: a command line
// it cannot read, actions that fail and limits of the machine each end the run with a
// message on stderr and a non-zero status, never a hang, a signal or a changed document.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/program_runner.h"
#include "support/tempfolder.h"

namespace {

using qs_test::ProgramRun;
using qs_test::RunProgram;
using qs_test::SetImmutable;

class CommandLineProgram : public testing::Test {
 protected:
  ProgramRun Run(const std::vector<std::string>& arguments, qs_test::ProgramLimits limits = {}) {
    return RunProgram(arguments, folder.Root(), limits);
  }
  // A document made by the program itself and closed.
  std::string MakeDocument(const std::string& name) {
    std::string path = folder.Path(name);
    ProgramRun made = Run({"--no-gui", "--new", path, "--close"});
    EXPECT_EQ(made.status, 0) << made.err;
    return path;
  }

  qs_test::TempFolder folder{"program"};
};

struct Case {
  std::vector<std::string> arguments;
  int status;
  const char* message;  // a part of what stderr says
};

void Expect(const ProgramRun& run, const Case& c) {
  SCOPED_TRACE(testing::PrintToString(c.arguments));
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
}

TEST_F(CommandLineProgram, AnOptionItCannotReadIsAUsageErrorNamingIt) {
  const Case cases[] = {
      {{"--no-gui", "--frobnicate"}, 2, "unknown option --frobnicate"},
      {{"--no-gui", "-x"}, 2, "unknown option -x"},
      {{"--no-gui", "--frobnicate=3", "--command", "1"}, 2, "unknown option --frobnicate"},
      {{"--no-gui", "--eval"}, 2, "option --eval needs a value"},
      {{"--no-gui", "--new"}, 2, "option --new needs a value"},
      {{"--no-gui", "--period"}, 2, "option --period needs a value"},
      {{"--no-gui", "--post"}, 2, "option --post needs a value"},
      {{"--no-gui", "--new", ""}, 1, "--new needs the path"},
  };
  for (const Case& c : cases) Expect(Run(c.arguments), c);
  // Help is still help, and the long-standing options are still taken.
  ProgramRun help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--no-gui"), std::string::npos);
  EXPECT_NE(help.out.find("--post EXPR"), std::string::npos);
  EXPECT_EQ(Run({"--no-gui", "--user", "ann", "--readonly", "--command", "1"}).status, 0);
}

TEST_F(CommandLineProgram, APeriodOfNoDateOrAQueryWithoutDocumentFails) {
  std::string document = MakeDocument("Books.qsd");
  const Case cases[] = {
      {{"--no-gui", document, "--period", "garbage", "--close"}, 1, "\"garbage\" is not a date"},
      {{"--no-gui", document, "--period", "", "--close"}, 1, "is not a date"},
      {{"--no-gui", document, "--period", std::string(300, '1'), "--close"}, 1, "the date is too long"},
      // Days no calendar has, in whichever order the locale writes day and month, are
      // refused rather than rolled over into the next month.
      {{"--no-gui", document, "--period", "31/2/2024", "--close"}, 1, "\"31/2/2024\" is not a date"},
      {{"--no-gui", document, "--period", "30/02/2024", "--close"}, 1, "\"30/02/2024\" is not a date"},
      {{"--no-gui", document, "--period", "0/0/2024", "--close"}, 1, "\"0/0/2024\" is not a date"},
      {{"--no-gui", document, "--period", "2024-02-30", "--close"}, 1, "\"2024-02-30\" is not a date"},
      {{"--no-gui", document, "--period", "20241301", "--close"}, 1, "\"20241301\" is not a date"},
      {{"--no-gui", "--eval", "CurrentPeriod()"}, 1, "no document is open"},
  };
  for (const Case& c : cases) Expect(Run(c.arguments), c);
  // A real date still answers its period's offset, and a plain formula its value.
  ProgramRun good = Run({"--no-gui", document, "--period", "1/1/2024", "--close"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_FALSE(good.out.empty());
  // A year of one or two digits is a year of the two-digit window: 1/1/0 is 1 January 2000.
  ProgramRun shortYear = Run({"--no-gui", document, "--period", "1/1/0", "--close"});
  EXPECT_EQ(shortYear.status, 0) << shortYear.err;
  EXPECT_EQ(shortYear.out, Run({"--no-gui", document, "--period", "1/1/2000", "--close"}).out);
  ProgramRun sum = Run({"--no-gui", "--eval", "1+1"});
  EXPECT_EQ(sum.status, 0) << sum.err;
  EXPECT_EQ(sum.out, "2\n");
}

// A run that reads the document and changes nothing leaves its file as it was, bytes and
// time; saving is for changes, or for a save asked for.
TEST_F(CommandLineProgram, ARunThatChangesNothingLeavesTheFileAsItWas) {
  const std::string document = MakeDocument("Unchanged.qsd");
  const qs_test::BackdatedFile file(document);
  ASSERT_TRUE(file.Backdated());
  for (const std::vector<std::string>& run :
       {std::vector<std::string>{"--no-gui", document, "--eval", "1+1"},
        std::vector<std::string>{"--no-gui", document, "--period", "1/1/2024", "--close"},
        std::vector<std::string>{"--no-gui", document, "--eval", "CurrentPeriod()", "--quit"}}) {
    SCOPED_TRACE(testing::PrintToString(run));
    ProgramRun done = Run(run);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(file.TimeAsItWas());
    EXPECT_TRUE(file.BytesAsTheyWere());
    EXPECT_TRUE(std::filesystem::is_empty(folder.Root() + "/.quillstack-temp") ||
                !std::filesystem::exists(folder.Root() + "/.quillstack-temp"));
  }
  ProgramRun saved = Run({"--no-gui", document, "--save"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_FALSE(file.TimeAsItWas());
}

TEST_F(CommandLineProgram, NewNeverReplacesWhatIsAtItsPath) {
  std::string document = MakeDocument("Books.qsd");
  std::string plain = folder.MakeFile("notes.txt", "my notes");
  std::string link = folder.Path("link.qsd");
  std::filesystem::create_symlink(plain, link);
  for (const std::string& path : {document, plain, link}) {
    std::string before = qs_test::ReadWholeFile(path);
    Expect(Run({"--no-gui", "--new", path, "--close"}),
           {{"--new", path}, 1, "a file of that name is already there"});
    EXPECT_EQ(qs_test::ReadWholeFile(path), before) << path;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // Nothing of the refused document is left beside them.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
    EXPECT_EQ(entry.path().filename().string().rfind(".qs-new-", 0), std::string::npos) << entry.path();
}

TEST_F(CommandLineProgram, AFileThatIsNotADocumentIsNamedInItsAlert) {
  std::string plain = folder.MakeFile("notes.txt", "my notes");
  ProgramRun run = Run({"--no-gui", plain, "--close"});
  EXPECT_NE(run.status, 0);
  // Not the version number the program set as a parameter while starting.
  EXPECT_NE(run.err.find("Sorry, the document \"notes.txt\" can not be opened."), std::string::npos)
      << run.err;
  EXPECT_EQ(qs_test::ReadWholeFile(plain), "my notes");
}

TEST_F(CommandLineProgram, SavingADocumentOpenReadOnlySaysWhy) {
  std::string document = MakeDocument("Books.qsd");
  if (!SetImmutable(document, true)) GTEST_SKIP() << "no immutable files here";
  ProgramRun run = Run({"--no-gui", document, "--save", "--close"});
  SetImmutable(document, false);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Books.qsd cannot be saved: it is open read-only (Operation not permitted)"),
            std::string::npos)
      << run.err;
}

TEST_F(CommandLineProgram, ANewDocumentInAFolderThatMayNotBeWrittenSaysWhy) {
  std::string locked = folder.Path("locked");
  std::filesystem::create_directory(locked);
  if (!SetImmutable(locked, true)) GTEST_SKIP() << "no immutable folders here";
  std::string document = locked + "/Books.qsd";
  ProgramRun run = Run({"--no-gui", "--new", document, "--close"});
  SetImmutable(locked, false);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("cannot make the document " + document + ": Permission denied"), std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(document));
}

TEST_F(CommandLineProgram, AFileSizeLimitFailsTheWriteRatherThanKillingTheProgram) {
  std::string document = folder.Path("Big.qsd");
  ProgramRun run = Run({"--no-gui", "--new", document, "--close"}, {60, 32 * 1024});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0) << "SIGXFSZ ends the process without a word";
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("cannot make the document"), std::string::npos) << run.err;
  // No document short of records is left in its place, nor any piece of one.
  EXPECT_FALSE(std::filesystem::exists(document));
  for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
    EXPECT_EQ(entry.path().filename().string().rfind(".qs-new-", 0), std::string::npos) << entry.path();
}

TEST_F(CommandLineProgram, AFileThatWillNotOpenLeavesTheDocumentOpenForTheNextAction) {
  std::string books = MakeDocument("Books.qsd");
  std::string ledger = MakeDocument("Ledger.qsd");
  std::string plain = folder.MakeFile("notes.txt", "my notes");
  std::string garbled = folder.MakeFile("Garbled.qsd", "not a document at all");
  for (const std::string& path : {plain, garbled, folder.Path("Missing.qsd")}) {
    ProgramRun run = Run({"--no-gui", books, path, "--save", "--close"});
    const std::string message = "cannot open " + path;
    Expect(run, {{books, path}, 1, message.c_str()});
    // Only the refused open failed: the save and close found the first document open.
    EXPECT_EQ(run.err.find("no document is open"), std::string::npos) << run.err;
  }
  // One that opens takes the first one's place.
  ProgramRun run = Run({"--no-gui", books, ledger, "--save", "--close"});
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
