// The program of the build run as the README runs it (build/quillstack, no variable pointing
// at the plug-ins): it finds the standard plug-ins folder the build stages beside it, so
// neither --help nor a run that opens the sample company logs anything about plug-ins.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/resources/builtinresources.h"
#include "app/shell/appresources.h"
#include "app/shell/smallhelpers.h"
#include "foundation/files/filespec.h"

extern char** environ;

namespace qs_test {
namespace {

namespace fs = std::filesystem;

class BuiltProgram : public AppFixture {
 protected:
  void TearDown() override {
    InstallAppResources(nullptr, 0);
    AppFixture::TearDown();
  }

  // Runs the program with the arguments in a home of the test's own; its exit status, and
  // what it printed and logged into *said.
  int Run(const std::vector<std::string>& arguments, std::string* said) {
    const std::string home = folder.MakeFolder("home");
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      if (entry.rfind("XDG_", 0) != 0 && entry.rfind("QUILLSTACK_", 0) != 0 && entry.rfind("HOME=", 0) != 0 &&
          entry.rfind("DISPLAY=", 0) != 0)
        env.push_back(entry);
    }
    env.push_back("HOME=" + home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
      env.push_back(std::string(name) + "=" + home + "/" + name);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {QS_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string output = folder.Path("output.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    std::stringstream text;
    text << std::ifstream(output).rdbuf();
    const fs::path logs = home + "/XDG_STATE_HOME/quillstack/Logs";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(logs, ignored)) text << std::ifstream(entry.path()).rdbuf();
    *said = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The lines that mention plug-ins.
  static std::string PluginLines(const std::string& said) {
    std::string found, line;
    std::istringstream lines(said);
    while (std::getline(lines, line))
      if (line.find("plugins") != std::string::npos || line.find("Plug-Ins") != std::string::npos)
        found += line + "\n";
    return found;
  }
};

TEST_F(BuiltProgram, FindsTheStagedStandardPlugInsAndSaysNothingAboutThem) {
  std::string said;
  ASSERT_EQ(Run({"--no-gui", "--help"}, &said), 0) << said;
  EXPECT_EQ(PluginLines(said), "");

  InstallBuiltInResources();
  const std::string sample = folder.Path("Dova Widgets.quillstack");
  CFileSpec destination;
  destination.Specify(sample.c_str());
  ASSERT_EQ(MakeDovaWidgetsFile(&destination), noErr);
  ASSERT_EQ(Run({"--no-gui", sample, "--close"}, &said), 0) << said;
  EXPECT_NE(said.find(sample), std::string::npos) << "the run opened the sample:\n" << said;
  EXPECT_EQ(PluginLines(said), "");
}

}  // namespace
}  // namespace qs_test
