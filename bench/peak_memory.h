// The process's peak resident memory, which the benches report beside their times.
#pragma once

#include <fstream>
#include <string>

// The resident megabytes at their peak so far (VmHWM of /proc/self/status); 0 when unknown.
inline double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}
