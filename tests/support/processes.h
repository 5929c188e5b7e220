// Process ids for tests of what a process leaves behind, and helper programs run to their
// end.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace qs_test {

// The id of a process that has ended and been waited for: it names nobody now.
inline pid_t EndedProcess() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  if (child > 0) waitpid(child, nullptr, 0);
  return child;
}

// Runs the program with the arguments (the first is the program) in this environment and
// waits for it: its wait status, or -1 when it did not start. With an output path its
// standard output goes to that file.
inline int RunToEnd(const std::vector<std::string>& words, const std::string& output = {}) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty())
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

// Runs the program (argv[0] its path) and waits for it: its exit status, -1 when SIGKILL
// ended it, -2 when it could not be run or ended otherwise. With an output path its standard
// output goes to that file.
inline int RunProgramWritingTo(const std::vector<std::string>& argv, const std::string& output) {
  const int status = RunToEnd(argv, output);
  if (status == -1) return -2;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}
inline int RunProgram(const std::vector<std::string>& argv) { return RunProgramWritingTo(argv, {}); }

}  // namespace qs_test
