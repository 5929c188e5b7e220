// GoogleTest and the standard headers the test sources include most, compiled once for
// every test program (cmake/BuildSpeed.cmake): they are most of what a test source parses.
// Sources still include what they use themselves.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../../cmake/precompiled_std.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <thread>
