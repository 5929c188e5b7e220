// A program killed while it writes a script's properties file: the file is the old one or
// the new one, whole, never a mixture or a part.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <algorithm>
#include <vector>

#include "host_support.h"

namespace qs_host_test {
namespace {

using PropsCrash = HostTest;

TEST_F(PropsCrash, AKilledSaveLeavesTheOldFileOrTheNewOneWhole) {
  const std::string home = folder.MakeFolder("crash-home");
  std::mt19937 random(7);
  int seen = 0;
  for (int round = 0; round < 6; ++round) {
    std::string helper = QS_PROPSCRASH_HELPER;
    char* argv[] = {helper.data(), const_cast<char*>(home.c_str()), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ), 0);
    usleep(useconds_t(300'000 + random() % 700'000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the helper ended by itself: " << status;
    std::filesystem::path file;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
      if (entry.path().filename() == "Crash.properties") file = entry.path();
    if (file.empty()) continue;
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Forty whole lines, each of the same letter: all of one save.
    const char letter = text.size() > 40 ? text[text.find('"') + 1] : '?';
    EXPECT_TRUE(letter == 'A' || letter == 'B') << round;
    std::vector<std::string> lines, whole;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      ASSERT_NE(end, std::string::npos) << "a line cut short, round " << round;
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    for (int i = 0; i < 40; ++i)
      whole.push_back("persistent local property p" + std::to_string(i) + " = \"" + std::string(200, letter) + "\"");
    std::sort(lines.begin(), lines.end());
    std::sort(whole.begin(), whole.end());
    EXPECT_TRUE(lines == whole) << "round " << round << ": " << lines.size() << " lines";
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace qs_host_test
