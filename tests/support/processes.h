// Process ids for tests of what a process leaves behind.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

namespace qs_test {

// The id of a process that has ended and been waited for: it names nobody now.
inline pid_t EndedProcess() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  if (child > 0) waitpid(child, nullptr, 0);
  return child;
}

}  // namespace qs_test
