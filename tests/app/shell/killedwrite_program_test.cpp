// The real program killed at any moment of a write that must not replace a document (a new
// document aimed at one that exists, a save that fails) leaves the earlier document with
// every byte it had.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/program_runner.h"
#include "support/tempfolder.h"

namespace {

using qs_test::ReadWholeFile;

// How long after it starts (or goes on) the program is killed; -1: it runs to its end.
constexpr int kKillDelaysMicroseconds[] = {0, 2000, 10000, 50000, 200000, -1};

class KilledWrites : public testing::Test {
 protected:
  std::string MakeDocument(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    qs_test::ProgramRun made = qs_test::RunProgram({"--no-gui", "--new", path, "--close"}, outputs.Root());
    EXPECT_EQ(made.status, 0) << made.err;
    return path;
  }

  // Lets the running program go on for the delay and kills it, or waits for its end;
  // its exit status, -1 when killed.
  static int KillAfter(pid_t child, int delay) {
    int status = 0;
    if (delay >= 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(child, &status, WNOHANG) != child) {
      if (std::chrono::steady_clock::now() > deadline) {
        qs_test::EndProcess(child);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  qs_test::TempFolder folder{"killed"};
  qs_test::TempFolder outputs{"outputs"};
};

TEST_F(KilledWrites, NewAimedAtAnExistingDocumentKilledAnywhereLeavesItAsItWas) {
  const std::string document = MakeDocument(folder.Path("Books.qsd"));
  const std::string before = ReadWholeFile(document);
  for (int delay : kKillDelaysMicroseconds) {
    SCOPED_TRACE(delay);
    pid_t child = qs_test::SpawnProgram({"--no-gui", "--new", document, "--close"}, outputs.Path("stdout"),
                                        outputs.Path("stderr"));
    ASSERT_GT(child, 0);
    int status = KillAfter(child, delay);
    if (delay < 0) {
      EXPECT_EQ(status, 1) << ReadWholeFile(outputs.Path("stderr"));
    }
    EXPECT_EQ(ReadWholeFile(document), before);
  }
}

// What makes the save fail, applied to the program holding the document open, stopped.
struct SaveFailure {
  const char* name;
  bool (*apply)(pid_t program, const std::string& folder);
  void (*undo)(const std::string& folder);
};

const SaveFailure kSaveFailures[] = {
    {"file-size limit",
     [](pid_t program, const std::string&) {
       rlimit limit{4096, 4096};
       return prlimit(program, RLIMIT_FSIZE, &limit, nullptr) == 0;
     },
     [](const std::string&) {}},
    {"folder made read-only",
     [](pid_t, const std::string& folder) { return qs_test::SetImmutable(folder, true); },
     [](const std::string& folder) { qs_test::SetImmutable(folder, false); }},
};

TEST_F(KilledWrites, AFailingSaveKilledAnywhereLeavesTheDocumentAsItWas) {
  // Results printed one a line before the save, to give the kills a run to land in.
  constexpr int kEvals = 30;
  int number = 0;
  for (const SaveFailure& failure : kSaveFailures) {
    for (int delay : kKillDelaysMicroseconds) {
      SCOPED_TRACE(std::string(failure.name) + ", killed after " + std::to_string(delay) + " us");
      // A document of its own each time: no journal of an earlier killed run beside it.
      const std::string place = folder.MakeFolder("case" + std::to_string(++number));
      const std::string document = MakeDocument(place + "/Books.qsd");
      std::vector<std::string> arguments{"--no-gui", document};
      for (int n = 0; n < kEvals; ++n) arguments.insert(arguments.end(), {"--eval", "1+1"});
      arguments.insert(arguments.end(), {"--save", "--close"});
      // Caught before its last result is out, so before the save began: a program a loaded
      // machine let run on into its save could rename the document into place once
      // continued, a save that succeeded before the failure was set.
      const auto beforeTheSave = [&] {
        const std::string printed = ReadWholeFile(outputs.Path("stdout"));
        return std::count(printed.begin(), printed.end(), '\n') < kEvals;
      };
      pid_t child = qs_test::StartHoldingOpen(arguments, document, outputs.Root(), 10, beforeTheSave);
      ASSERT_GT(child, 0) << "the program was never caught holding its document";
      const std::string before = ReadWholeFile(document);
      if (!failure.apply(child, place)) {
        qs_test::EndProcess(child);
        GTEST_SKIP() << failure.name << " cannot be set here";
      }
      kill(child, SIGCONT);
      // Not killed, the run ends by itself, failed, once the save has failed.
      int status = KillAfter(child, delay);
      if (delay < 0) {
        const std::string said = ReadWholeFile(outputs.Path("stderr"));
        EXPECT_EQ(status, 1) << said;
        EXPECT_NE(said.find("Books.qsd could not be"), std::string::npos) << said;
      }
      failure.undo(place);
      EXPECT_EQ(ReadWholeFile(document), before);
    }
  }
}

}  // namespace
