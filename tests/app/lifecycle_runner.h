// Runs the helper program that drives the shell's document life and is killed at a named
// point (tests/helpers/lifecyclecrash.cpp), and reports how it ended.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace qs_test {

struct HelperRun {
  int signal = 0;      // the signal that ended it, 0 when it exited
  int status = -1;     // its exit status
  int completed = 0;   // the last operation it reported complete
};

inline HelperRun RunHelper(const std::string& document, int operations, int saveAfter, const std::string& point) {
  HelperRun run;
  std::string ops = std::to_string(operations), save = std::to_string(saveAfter);
  std::vector<char*> argv = {const_cast<char*>(QS_LIFECYCLECRASH_HELPER), const_cast<char*>(document.c_str()),
                             ops.data(), save.data(), const_cast<char*>(point.c_str()), nullptr};
  int out[2];
  if (pipe(out) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t child = 0;
  int spawned = posix_spawn(&child, QS_LIFECYCLECRASH_HELPER, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
  close(out[0]);
  if (spawned != 0) return run;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return run;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(text);
  for (int n; lines >> n;) run.completed = n;
  return run;
}

}  // namespace qs_test
