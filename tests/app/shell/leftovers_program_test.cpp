// The real program killed while its working copy or a new document is on disk leaves those
// files behind; the next run removes them when it starts or opens a document beside them,
// and never touches what a running instance owns.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program_runner.h"
#include "foundation/files/leftovers.h"
#include "support/processes.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;
using qs_test::EndedProcess;
using qs_test::ProgramRun;

constexpr int kAttempts = 20;

// Starts the program and kills it the moment a file named with its process id appears in
// watched; the file's path when it is still there after the kill, else empty.
std::string KillWhenItMakes(const std::vector<std::string>& arguments, const std::string& watched,
                            const std::string& outputs) {
  int notes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (notes < 0 || inotify_add_watch(notes, watched.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    if (notes >= 0) close(notes);
    return {};
  }
  pid_t child = qs_test::SpawnProgram(arguments, outputs + "/stdout", outputs + "/stderr");
  std::string made;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (child > 0 && made.empty() && std::chrono::steady_clock::now() < deadline) {
    pollfd wait{notes, POLLIN, 0};
    poll(&wait, 1, 10);
    alignas(inotify_event) char buffer[4096];
    ssize_t length;
    while (made.empty() && (length = read(notes, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < length;) {
        auto* event = reinterpret_cast<inotify_event*>(buffer + at);
        if (event->len > 0 && LeftoverOwner(event->name) == child) {
          kill(child, SIGKILL);
          made = watched + "/" + event->name;
          break;
        }
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    if (made.empty() && waitpid(child, nullptr, WNOHANG) == child) child = -1;
  }
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  close(notes);
  return !made.empty() && fs::exists(made) ? made : std::string();
}

class LeftoversProgram : public testing::Test {
 protected:
  ProgramRun Run(const std::vector<std::string>& arguments) {
    ProgramRun run = qs_test::RunProgram(arguments, outputs.Root());
    EXPECT_EQ(run.status, 0) << run.err;
    return run;
  }
  // Kills runs until one leaves a file behind in watched.
  std::string LeftByAKilledRun(const std::vector<std::string>& arguments,
                               const std::string& watched) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      std::string left = KillWhenItMakes(arguments, watched, outputs.Root());
      if (!left.empty()) return left;
    }
    ADD_FAILURE() << "no killed run left a file in " << watched;
    return {};
  }
  // A file as a process that has ended would have left it.
  std::string Ended(const std::string& in, const std::string& prefix) {
    return folder.MakeFile(in + prefix + std::to_string(EndedProcess()) + ".Ab12Cd");
  }
  // A file of a running instance: this test's own process, which outlives the runs.
  std::string Live(const std::string& in, const std::string& prefix) {
    return folder.MakeFile(in + prefix + std::to_string(getpid()) + ".Ab12Cd");
  }

  qs_test::TempFolder folder{"leftovers"};
  qs_test::TempFolder outputs{"outputs"};
};

TEST_F(LeftoversProgram, AKilledRunsWorkingCopyGoesAtTheNextOpenAndALiveOnesStays) {
  std::string document = folder.Path("Books.qsd");
  Run({"--no-gui", "--new", document, "--close"});
  const std::string temp = folder.Path(".quillstack-temp");
  ASSERT_TRUE(fs::is_directory(temp));
  std::string left = LeftByAKilledRun({"--no-gui", document, "--close"}, temp);
  ASSERT_FALSE(left.empty());
  std::string live = folder.MakeFile(".quillstack-temp/.Books.qsd." + std::to_string(getpid()) +
                                     ".0a1b2c3d0.temp");

  Run({"--no-gui", document, "--close"});
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(live));
  std::vector<std::string> rest;
  for (const auto& item : fs::directory_iterator(temp)) rest.push_back(item.path().string());
  EXPECT_EQ(rest, std::vector<std::string>{live});
}

TEST_F(LeftoversProgram, AKilledNewRunsDocumentAndStaleProbesGoAtTheNextNewAndOpen) {
  std::string left =
      LeftByAKilledRun({"--no-gui", "--new", folder.Path("First.qsd"), "--close"}, folder.Root());
  ASSERT_FALSE(left.empty());
  std::string staleProbe = Ended("", std::string(kFolderProbePrefix));
  std::string staleNew = Ended("", std::string(kNewDocumentPrefix));
  std::string liveNew = Live("", std::string(kNewDocumentPrefix));
  Run({"--no-gui", "--new", folder.Path("Second.qsd"), "--close"});
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(staleNew));
  EXPECT_FALSE(fs::exists(staleProbe));
  EXPECT_TRUE(fs::exists(liveNew));

  // Opening a document removes them as well.
  std::string liveProbe = Live("", std::string(kFolderProbePrefix));
  staleProbe = Ended("", std::string(kFolderProbePrefix));
  Run({"--no-gui", folder.Path("Second.qsd"), "--close"});
  EXPECT_FALSE(fs::exists(staleProbe));
  EXPECT_TRUE(fs::exists(liveProbe));
  EXPECT_TRUE(fs::exists(liveNew));
}

TEST_F(LeftoversProgram, TheUsersOwnTemporaryFolderIsClearedAtStart) {
  const std::string in = "cache/quillstack/tmp/";
  // Process 1 runs, but it started long after this file was last written: the id was another's.
  std::string reused = folder.MakeFile(in + ".Books.qsd.1.0a1b2c3d0.temp");
  timespec longAgo[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, reused.c_str(), longAgo, 0), 0);
  std::string ended =
      folder.MakeFile(in + ".Books.qsd." + std::to_string(EndedProcess()) + ".0a1b2c3d0.temp");
  std::string live =
      folder.MakeFile(in + ".Books.qsd." + std::to_string(getpid()) + ".0a1b2c3d0.temp");
  const char* before = std::getenv("XDG_CACHE_HOME");
  std::string saved = before ? before : "";
  setenv("XDG_CACHE_HOME", folder.Path("cache").c_str(), 1);
  ProgramRun run = Run({"--no-gui", "--eval", "1+1"});
  if (before)
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(run.out, "2\n");
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_FALSE(fs::exists(reused));
}

}  // namespace
