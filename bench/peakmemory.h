// The process's resident memory at its peak, for the benches that report it.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

// Megabytes resident at the process's peak (VmHWM of /proc/self/status); 0 when unknown.
inline double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

// Megabytes resident now (VmRSS); 0 when unknown.
inline double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

// Starts the peak afresh from what is resident now, so that a run's own peak can be read.
inline void ResetPeakMegabytes() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The peak resident memory, in kilobytes, of a fresh process of this program started with
// the arguments; 0 when it failed. The child reports its own high-water mark on descriptor
// kPeakReportFd as it ends: the rusage of a spawned child carries the peak of the address
// space it was started from, which is this process's.
inline constexpr int kPeakReportFd = 3;
inline long PeakKilobytesOfRun(std::vector<std::string> arguments) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::vector<char*> argv = {self.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, report[1], kPeakReportFd);
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(report[1]);
  std::string text;
  char buffer[64];
  for (ssize_t got; spawned && (got = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
  close(report[0]);
  int status = 0;
  if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return std::atol(text.c_str());
}

// In a child: its own peak, in kilobytes, to the parent; the child's exit status passed on.
inline int ReportPeak(bool ok) {
  const std::string kilobytes = std::to_string(long(PeakMegabytes() * 1024)) + "\n";
  if (write(kPeakReportFd, kilobytes.data(), kilobytes.size()) != ssize_t(kilobytes.size())) return 1;
  return ok ? 0 : 1;
}
