// The process's resident memory at its peak, for the benches that report it.
#pragma once

#include <fstream>
#include <string>

// Megabytes resident at the process's peak (VmHWM of /proc/self/status); 0 when unknown.
inline double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}
