#include "foundation/core/log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/core/fail.h"
#include "support/fail_capture.h"

namespace fs = std::filesystem;

namespace log_test {
namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string LinePrefix() {
  return LogDateText() + " " + std::to_string(getpid()) + "/" + std::to_string(gettid()) + ":\t";
}

// A fresh folder for log files; the log is pointed back at nothing afterwards.
class LogFile : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(std::getenv("HOME")) /
              testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ClearLastError();
  }
  void TearDown() override {
    RotateLogs("");
    gErrorHook = nullptr;
    fs::remove_all(folder_);
  }
  fs::path Log(const std::string& name = "Quillstack_Lumo.log") const { return folder_ / name; }
  void UseLog() { RotateLogs(Log().c_str()); }

  fs::path folder_;
};

std::vector<std::string> hookMessages;
void CollectHook(const char* message) {
  hookMessages.push_back(message);
}

}  // namespace

TEST(Log, TaggedMessagesBecomeTheLastError) {
  ClearLastError();
  ConsoleOutput("plain %d", 1);
  EXPECT_EQ(GetLastErrorFromLog(), "");
  ConsoleOutput("[ERROR] disk %s", "full");
  EXPECT_EQ(GetLastErrorFromLog(), "disk full");
  ConsoleOutput("[INFO] noted");
  EXPECT_EQ(GetLastErrorFromLog(), "noted");
  ConsoleOutput("[FAIL]  broken (f(), 3)");
  EXPECT_EQ(GetLastErrorFromLog(), " broken (f(), 3)");
  ConsoleOutput("[WARNING] other tag");
  ConsoleOutput("[ERROR]no blank");
  EXPECT_EQ(GetLastErrorFromLog(), " broken (f(), 3)");
  ClearLastError();
  EXPECT_EQ(GetLastErrorFromLog(), "");
}

TEST(Log, ShortFunctionNamesDropOnlyTheParameters) {
  struct Case {
    const char* signature;
    const char* shortened;
  } cases[] = {
      {"void MPSetHandleSize(Handle, Size)", "void MPSetHandleSize()"},
      {"Ptr *NewMasterPointer()", "Ptr *NewMasterPointer()"},
      {"main", "main"},
      {"", ""},
      {"int f(int (*)(int))", "int f()"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shorten_Func_Name(c.signature), c.shortened) << c.signature;
  EXPECT_EQ(Shorten_Func_Name(nullptr), "");
}

TEST(Fail, AssertionLogsAndFails) {
  try {
    QS_FAIL("bad thing");
    FAIL() << "QS_FAIL returned";
  } catch (const qs_test::FailCalled& failure) {
    EXPECT_STREQ(failure.what(), "bad thing");
    EXPECT_NE(failure.function.find("TestBody()"), std::string::npos);
  }
  EXPECT_EQ(GetLastErrorFromLog().substr(0, 11), " bad thing ");
}

TEST_F(LogFile, TaggedMessageWritesOneLineAndEchoesWithCarriageReturn) {
  UseLog();
  testing::internal::CaptureStderr();
  ConsoleOutput("[ERROR] disk %s", "full");
  std::string echoed = testing::internal::GetCapturedStderr();

  EXPECT_EQ(GetLastErrorFromLog(), "disk full");
  EXPECT_EQ(ReadFile(Log()), LinePrefix() + "[ERROR] disk full\n");
  EXPECT_EQ(echoed, LogDateText() + ": [ERROR] disk full\n");
}

TEST_F(LogFile, LinesAppendAndKeepTheirBytes) {
  UseLog();
  ConsoleOutput("first");
  ConsoleOutput("%s",
                "Gr\xC3\xBC\xC3\x9F"
                "e\n");
  ConsoleOutput("%s", "");
  EXPECT_EQ(ReadFile(Log()), LinePrefix() + "first\n" + LinePrefix() +
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e\n\n" +
                                 LinePrefix() + "\n");
}

// A loop over damage that logs one line without end: the first ten are written, the rest
// counted in one line when another line comes.
TEST_F(LogFile, ALineRepeatedAtOnceIsWrittenTenTimesThenCounted) {
  UseLog();
  ConsoleOutput("before");
  for (int i = 0; i < 1000; ++i) ConsoleOutput("[ERROR] the same %d", 7);
  ConsoleOutput("after");
  std::string expected = LinePrefix() + "before\n";
  for (int i = 0; i < 10; ++i) expected += LinePrefix() + "[ERROR] the same 7\n";
  expected += LinePrefix() + "(the line above was repeated 990 more times)\n" + LinePrefix() + "after\n";
  EXPECT_EQ(ReadFile(Log()), expected);
}

// A program that ends inside such a loop still says how often the line came.
TEST_F(LogFile, ARepeatCountIsWrittenWhenTheProgramEnds) {
  UseLog();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < 25; ++i) ConsoleOutput("[ERROR] the same %d", 7);
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string text = ReadFile(Log());
  EXPECT_NE(text.find("(the line above was repeated 15 more times)\n"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("(the line above"), text.find("(the line above")) << text;
}

TEST_F(LogFile, WithoutALogFileMessagesOnlyReachTheStandardError) {
  RotateLogs("");
  EXPECT_EQ(LogFilePath(), "");
  testing::internal::CaptureStderr();
  ConsoleOutput("nowhere");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), LogDateText() + ": nowhere\n");
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(LogFile, UnopenableLogLosesOnlyItsLine) {
  RotateLogs((folder_ / "missing" / "Quillstack_Lumo.log").c_str());
  testing::internal::CaptureStderr();
  ConsoleOutput("[INFO] still echoed");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), LogDateText() + ": [INFO] still echoed\n");
  EXPECT_EQ(GetLastErrorFromLog(), "still echoed");
}

TEST_F(LogFile, ErrorHookSeesOnlyErrorMessages) {
  hookMessages.clear();
  gErrorHook = CollectHook;
  ConsoleOutput("[ERROR] bad %d", 1);
  ConsoleOutput("[FAIL]  worse");
  ConsoleOutput("[INFO] fine");
  ConsoleOutput("plain");
  gErrorHook = nullptr;
  ConsoleOutput("[ERROR] unhooked");
  EXPECT_EQ(hookMessages, std::vector<std::string>{"bad 1"});
}

TEST_F(LogFile, MessageLoggedFromTheHookDoesNotDeadlock) {
  UseLog();
  gErrorHook = [](const char* message) { ConsoleOutput("hook saw %s", message); };
  ConsoleOutput("[ERROR] outer");
  EXPECT_EQ(ReadFile(Log()), LinePrefix() + "hook saw outer\n" + LinePrefix() + "[ERROR] outer\n");
}

TEST_F(LogFile, ThreadsNeverInterleaveTheirLines) {
  UseLog();
  constexpr int kThreads = 4, kLines = 200;
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) ConsoleOutput("thread %d line %d", t, i);
    });
  for (std::thread& thread : threads) thread.join();
  testing::internal::GetCapturedStderr();

  std::istringstream lines(ReadFile(Log()));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_NE(line.find(":\tthread "), std::string::npos) << line;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(LogFile, RotationShiftsEveryOlderLogByOne) {
  WriteFile(Log(), "current");
  WriteFile(Log("Quillstack_Lumo.0.log"), "previous");
  WriteFile(Log("Quillstack_Lumo.8.log"), "oldest");
  RotateLogs(Log().c_str());

  EXPECT_EQ(LogFilePath(), Log().string());
  EXPECT_FALSE(fs::exists(Log()));
  EXPECT_EQ(ReadFile(Log("Quillstack_Lumo.0.log")), "current");
  EXPECT_EQ(ReadFile(Log("Quillstack_Lumo.1.log")), "previous");
  EXPECT_EQ(ReadFile(Log("Quillstack_Lumo.8.log")), "oldest");  // no .7 to replace it

  WriteFile(Log(), "next");
  for (int n = 2; n <= 7; ++n) WriteFile(Log("Quillstack_Lumo." + std::to_string(n) + ".log"), "n");
  WriteFile(Log("Quillstack_Lumo.7.log"), "seventh");
  RotateLogs(Log().c_str());
  EXPECT_EQ(ReadFile(Log("Quillstack_Lumo.8.log")), "seventh");
  EXPECT_EQ(ReadFile(Log("Quillstack_Lumo.0.log")), "next");
  EXPECT_EQ(ReadFile(Log("Quillstack_Lumo.2.log")), "previous");
  EXPECT_FALSE(fs::exists(Log("Quillstack_Lumo.9.log")));
}

TEST_F(LogFile, WithoutACurrentLogNoOlderLogIsRenamed) {
  WriteFile(Log("Quillstack_Lumo.0.log"), "previous");
  WriteFile(Log("Quillstack_Lumo.3.log"), "older");
  RotateLogs(Log().c_str());

  EXPECT_EQ(LogFilePath(), Log().string());
  EXPECT_EQ(ReadFile(Log("Quillstack_Lumo.0.log")), "previous");
  EXPECT_EQ(ReadFile(Log("Quillstack_Lumo.3.log")), "older");
  EXPECT_FALSE(fs::exists(Log("Quillstack_Lumo.1.log")));
  EXPECT_FALSE(fs::exists(Log("Quillstack_Lumo.4.log")));
}

TEST_F(LogFile, StartingTheLogMakesItsFolderAndKeepsTheLastRun) {
  std::string saved = std::getenv("XDG_STATE_HOME");
  setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
  fs::path logs = folder_ / "state" / "quillstack" / "Logs";
  EXPECT_EQ(LogFolderPath(), logs.string());

  InitLogFile();
  ConsoleOutput("first run");
  InitLogFile();
  setenv("XDG_STATE_HOME", saved.c_str(), 1);

  EXPECT_EQ(LogFilePath(), (logs / "Quillstack_Lumo.log").string());
  EXPECT_EQ(ReadFile(logs / "Quillstack_Lumo.log"), "");
  EXPECT_EQ(ReadFile(logs / "Quillstack_Lumo.0.log"), LinePrefix() + "first run\n");
}

TEST_F(LogFile, LogFolderFallsBackToTheHomeFolder) {
  std::string saved = std::getenv("XDG_STATE_HOME");
  unsetenv("XDG_STATE_HOME");
  std::string unset = LogFolderPath();
  setenv("XDG_STATE_HOME", "relative/state", 1);
  std::string relative = LogFolderPath();
  setenv("XDG_STATE_HOME", saved.c_str(), 1);

  std::string expected = std::string(std::getenv("HOME")) + "/.local/state/quillstack/Logs";
  EXPECT_EQ(unset, expected);
  EXPECT_EQ(relative, expected);
}

}  // namespace log_test
