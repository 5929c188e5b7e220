// Showing the log: the log file's address goes to the desktop's application for it, and no
// command line is built from its path, whatever the path holds.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/files/filespec.h"
#include "scripthost/desktop_recorder.h"
#include "scripthost/openlog.h"

namespace {

TEST(OpenLog, HandsTheLogsAddressToTheDefaultApplicationWithoutAShell) {
  qs_test::DesktopRecorder desktop;
  ASSERT_TRUE(desktop.Made());
  // Quotes and a command substitution a shell would run.
  std::string log = desktop.Path("Quillstack \"Lumo\" $(touch pwned).log");
  std::ofstream(log) << "[ERROR] something\n";
  // GIO reads its desktop database once: the child that opens the log is the first to ask.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (const auto& [name, value] : desktop.Environment()) setenv(name.c_str(), value.c_str(), 1);
    if (chdir(desktop.Path("").c_str()) != 0) _exit(1);
    CFileSpec file;
    file.Specify(log.c_str());
    OpenLog(&file);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::vector<std::string> opened = desktop.Opened();
  EXPECT_EQ(opened.size(), 1u);
  if (!opened.empty()) EXPECT_EQ(qs_test::DesktopRecorder::FileOf(opened[0]), log);
  EXPECT_TRUE(desktop.Trapped().empty());
  EXPECT_FALSE(std::filesystem::exists(desktop.Path("pwned")));
}

TEST(OpenLog, AFileWithoutAnAbsolutePathHasNoAddress) {
  EXPECT_EQ(LogFileURI(""), "");
  EXPECT_EQ(LogFileURI("relative.log"), "");
  EXPECT_EQ(LogFileURI("/a b/c.log"), "file:///a%20b/c.log");
}

}  // namespace
