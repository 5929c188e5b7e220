// The program itself killed while it saves a large document: a session of changes that
// ended without a save is replayed by `quillstack --no-gui DOCUMENT --save --close`, which
// is killed with SIGKILL at seeded random moments of its run. Each time the document's file
// is a cleanly closed, sound document, and opening it gives the state after the session's
// last completed operation.
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/shell/shellhelpers.h"
#include "app/app_fixture.h"
#include "database/tablefile.h"
#include "helpers/lifecycle_script.h"
#include "app/lifecycle_runner.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using qs_test::AppFixture;
using Clock = std::chrono::steady_clock;

constexpr int kOperations = 3;
constexpr int kKills = 10;
constexpr auto kBudget = std::chrono::seconds(90);
constexpr uint32_t kBulkRecords = 36000;  // transactions: about 20 MB

// Starts the program on the document with the folder's own settings; its process id.
pid_t StartProgram(const std::string& document, const std::string& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("XDG_", 0) != 0) env.push_back(entry);
  }
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
    env.push_back(std::string(name) + "=" + settings);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = QS_PROGRAM;
  std::vector<std::string> args = {program, "--no-gui", document, "--save", "--close"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? child : -1;
}

int WaitFor(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return status;
}

// A file's type and creator are extended attributes, which a plain copy drops.
void CopyAttributes(const std::string& from, const std::string& to) {
  char names[1024];
  ssize_t length = listxattr(from.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < length; at += ssize_t(std::strlen(names + at)) + 1) {
    char value[256];
    ssize_t size = getxattr(from.c_str(), names + at, value, sizeof value);
    if (size >= 0) setxattr(to.c_str(), names + at, value, size_t(size), 0);
  }
}

class ProgramCrash : public AppFixture {
 protected:
  void TearDown() override {
    if (gIFS != nullptr) CloseOpenDocument();
    AppFixture::TearDown();
  }
  void ExpectClosedAndSound(const std::string& where) { qs_test::ExpectClosedAndSound(DocumentPath(), where); }

  // Copies the document and its journal between the folder and the snapshot; working
  // copies left by a killed run go.
  void CopyFiles(const std::string& from, const std::string& to) {
    std::error_code ignored;
    for (const auto& item : fs::directory_iterator(to, ignored)) {
      std::string name = item.path().filename().string();
      if (name == "Books.qsd" || item.path().extension() == ".sess" || name == ".quillstack-temp")
        fs::remove_all(item.path(), ignored);
    }
    for (const auto& item : fs::directory_iterator(from, ignored)) {
      std::string name = item.path().filename().string();
      if (name == "Books.qsd" || item.path().extension() == ".sess")
      {
        fs::copy_file(item.path(), fs::path(to) / name, fs::copy_options::overwrite_existing);
        CopyAttributes(item.path().string(), (fs::path(to) / name).string());
      }
    }
  }

  // The state opened from the file (replaying what journal there is) is the session's.
  void ExpectTheSession(const std::string& where) {
    ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr) << where;
    qs_test::LifecycleState got = qs_test::LifecycleTake();
    EXPECT_TRUE(got == qs_test::LifecycleExpected(kOperations)) << where << ": " << qs_test::Describe(got);
    ASSERT_EQ(CloseOpenDocument(), noErr) << where;
  }
};

TEST_F(ProgramCrash, KilledAtRandomMomentsOfALargeSaveTheDocumentOpensAsAfterTheLastCompletedOperation) {
  // A large document, saved, then a session of changes the helper leaves unsaved.
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  // Last used by this version: the program's open replays the journal and checks nothing.
  gGlobals.SetText(6, gtext::kLastUsedVersion, (std::string("S/") + kVersionNumber).c_str());
  CLFile* table = gIFS->File(kTransactionFile);
  std::vector<unsigned char> fields = qs_test::ScriptRecordFields(kTransactionFile, 1, 0);
  for (uint32_t n = 1; n <= kBulkRecords; ++n) {
    fields = qs_test::ScriptRecordFields(kTransactionFile, n, 0);
    table->Seek(0);
    ASSERT_EQ(table->Write(fields.data(), kWriteAllocate, false, 0, 0), noErr);
  }
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_GT(fs::file_size(DocumentPath()), uintmax_t(16) << 20);
  ASSERT_EQ(qs_test::RunHelper(DocumentPath(), kOperations, 0, "op:" + std::to_string(kOperations)).completed,
            kOperations);
  const std::string root = folder.Root();
  const std::string snapshot = folder.Path("snapshot");
  const std::string settings = folder.Path("settings");
  fs::create_directories(snapshot);
  fs::create_directories(settings);
  CopyFiles(root, snapshot);

  // A whole run: its length is the span the kills are spread over.
  Clock::time_point began = Clock::now();
  pid_t child = StartProgram(DocumentPath(), settings);
  ASSERT_GT(child, 0);
  int status = WaitFor(child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
  std::printf("a whole run takes %lld us\n", static_cast<long long>(span.count()));
  ExpectClosedAndSound("whole run");
  ExpectTheSession("whole run");

  const char* given = std::getenv("QS_CRASH_SEED");
  const uint32_t seed = given != nullptr ? uint32_t(std::strtoul(given, nullptr, 10)) : 20261214u;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int64_t> moment(0, span.count());
  const Clock::time_point deadline = Clock::now() + kBudget;
  int killed = 0;
  for (int run = 0; run < kKills && Clock::now() < deadline; ++run) {
    const int64_t after = moment(random);
    const std::string where = "seed " + std::to_string(seed) + ", run " + std::to_string(run) + ", killed after " +
                              std::to_string(after) + " us";
    CopyFiles(snapshot, root);
    child = StartProgram(DocumentPath(), settings);
    ASSERT_GT(child, 0) << where;
    std::this_thread::sleep_for(std::chrono::microseconds(after));
    kill(child, SIGKILL);
    status = WaitFor(child);
    if (WIFSIGNALED(status)) ++killed;
    ExpectClosedAndSound(where);
    ExpectTheSession(where);
  }
  EXPECT_GT(killed, 0);
}

}  // namespace
