// Seeds and shrinking for the receivables' property tests: every seed is printed so that
// QS_PROPERTY_SEED repeats it, and a failing run is cut to the fewest steps that still fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace qs_test {

// QS_PROPERTY_SEED's seed alone, else count fresh ones.
inline std::vector<uint32_t> PropertySeeds(int count) {
  std::vector<uint32_t> seeds;
  if (const char* fixed = std::getenv("QS_PROPERTY_SEED"))
    seeds.push_back(uint32_t(std::strtoul(fixed, nullptr, 10)));
  else
    for (int i = 0; i < count; ++i) seeds.push_back(std::random_device{}());
  return seeds;
}

// The fault after that many steps of the seed (empty when sound), the steps traced.
using PropertyRun = std::function<std::string(uint32_t seed, int steps, std::string* trace)>;

// Runs the seed's steps and fails the test with the shortest failing run; answers the
// trace of the full run.
inline std::string CheckPropertySeed(uint32_t seed, int steps, const PropertyRun& run) {
  std::cout << "[ property ] seed " << seed << " (QS_PROPERTY_SEED=" << seed << " repeats it)" << std::endl;
  std::string trace;
  std::string fault = run(seed, steps, &trace);
  std::cout << "[ property ] steps:" << trace << std::endl;
  const std::string full = trace;
  if (fault.empty()) return full;
  for (int fewer = steps - 1; fewer >= 1; --fewer) {
    std::string again;
    const std::string still = run(seed, fewer, &again);
    if (still.empty()) break;
    steps = fewer;
    fault = still;
    trace = again;
  }
  ADD_FAILURE() << "seed " << seed << " with " << steps << " steps: " << fault << trace;
  return full;
}

}  // namespace qs_test
