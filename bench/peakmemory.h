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
