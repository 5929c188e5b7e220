// Runs the real quillstack executable as a user's shell would, under a time limit and
// optionally a file-size limit, and reports how it ended with what it printed.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tempfolder.h"

extern char** environ;

namespace qs_test {

struct ProgramRun {
  int status = -1;        // the exit status; -1 when it did not exit
  int signal = 0;         // the signal that ended it
  bool timedOut = false;  // killed by the runner when the time was up
  std::string out;
  std::string err;
};

struct ProgramLimits {
  int seconds = 60;
  rlim_t fileSize = RLIM_INFINITY;
};

// Starts the program with its streams going to the two files; its process id, or -1.
// Without a file-size limit it is started with posix_spawn, which does not copy the page
// tables of this sanitized process as a fork does; a limit is set in a forked child.
inline pid_t SpawnProgram(const std::vector<std::string>& arguments, const std::string& outPath,
                          const std::string& errPath, ProgramLimits limits = {}) {
  std::vector<std::string> words{QS_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string pair = *entry;
    if (pair.rfind("DISPLAY=", 0) == 0 || pair.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
#ifdef QS_LSAN_SUPPRESSIONS
    if (pair.rfind("LSAN_OPTIONS=", 0) == 0) continue;
#endif
    environment.push_back(pair);
  }
#ifdef QS_LSAN_SUPPRESSIONS
  environment.push_back("LSAN_OPTIONS=suppressions=" QS_LSAN_SUPPRESSIONS);
#endif
  std::vector<char*> envp;
  for (std::string& pair : environment) envp.push_back(pair.data());
  envp.push_back(nullptr);
  if (limits.fileSize == RLIM_INFINITY) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
  }
  pid_t child = fork();
  if (child == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, 0);
    rlimit limit{limits.fileSize, limits.fileSize};
    setrlimit(RLIMIT_FSIZE, &limit);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

// `outputs` is a folder for the two captured streams.
inline ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::string& outputs,
                             ProgramLimits limits = {}) {
  ProgramRun run;
  const std::string outPath = outputs + "/stdout", errPath = outputs + "/stderr";
  pid_t child = SpawnProgram(arguments, outPath, errPath, limits);
  if (child < 0) return run;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      run.timedOut = true;
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.out = ReadWholeFile(outPath);
  run.err = ReadWholeFile(errPath);
  return run;
}

// Marks a file immutable (or not again); false where the file system or the process may
// not. Immutability binds even the superuser, whom file permissions do not.
inline bool SetImmutable(const std::string& path, bool on) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return done;
}

// Whether the process holds an flock on the file, read from /proc/locks so that looking
// takes no lock that the process could meet.
inline bool HoldsLock(pid_t pid, const std::string& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return false;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line carries "->".
    std::istringstream fields(line);
    std::string number, kind, mode, access, owner, id;
    if (!(fields >> number >> kind >> mode >> access >> owner >> id) || kind != "FLOCK") continue;
    if (owner != std::to_string(pid)) continue;
    size_t colon = id.rfind(':');
    if (colon != std::string::npos && id.substr(colon + 1) == std::to_string(file.st_ino)) return true;
  }
  return false;
}

// Whether the process holds a session journal in the folder under its lock.
inline bool HoldsAJournalIn(pid_t pid, const std::string& folder) {
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(folder, failed))
    if (entry.path().extension() == ".sess" && HoldsLock(pid, entry.path().string())) return true;
  return false;
}

// The program started with the arguments and stopped (SIGSTOP) at a moment when it holds
// the document open: the document and its journal locked, and `inTime` (asked while it is
// stopped) holds, for a test that needs it caught before a later step began. It holds them,
// stopped, until it is continued or killed. -1 when no run was caught so (each run is given
// several tries).
inline pid_t StartHoldingOpen(const std::vector<std::string>& arguments, const std::string& document,
                              const std::string& outputs, int attempts = 10,
                              const std::function<bool()>& inTime = {}) {
  const std::string folder = std::filesystem::path(document).parent_path().string();
  for (int attempt = 0; attempt < attempts; ++attempt) {
    pid_t child = SpawnProgram(arguments, outputs + "/stdout", outputs + "/stderr");
    if (child < 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (HoldsLock(child, document) && HoldsAJournalIn(child, folder)) {
        kill(child, SIGSTOP);
        int status = 0;
        waitpid(child, &status, WUNTRACED);
        if (WIFSTOPPED(status) && HoldsLock(child, document) && HoldsAJournalIn(child, folder) &&
            (!inTime || inTime()))
          return child;
        break;
      }
      if (waitpid(child, nullptr, WNOHANG) == child) {
        child = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }
  return -1;
}

// Ends a process started by a test and waits for it; stopped ones too.
inline void EndProcess(pid_t child) {
  if (child <= 0) return;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace qs_test
