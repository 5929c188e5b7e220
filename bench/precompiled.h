// Google Benchmark and the standard headers the benches include most, compiled once for
// every bench program (bench/CMakeLists.txt): a bench source parses little else of its own.
// Sources still include what they use themselves.
#pragma once

#include <benchmark/benchmark.h>

#include "../cmake/precompiled_std.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
