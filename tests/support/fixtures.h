// Fixture files live in tests/fixtures; CTest passes that folder as QS_FIXTURES.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qs_test {

inline std::string FixturePath(const std::string& relative) {
  const char* folder = std::getenv("QS_FIXTURES");
  return std::string(folder ? folder : "tests/fixtures") + "/" + relative;
}

// The whole fixture file, or "" when it cannot be read.
inline std::string ReadFixture(const std::string& relative) {
  std::ifstream file(FixturePath(relative), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace qs_test
