// A document's script as its 'scpt' resource holds it: the name (P-string), a 16-bit flag
// word whose low byte set means active, a 32-bit big-endian length and the text.
#pragma once

#include <cstdint>
#include <string>

namespace qs_host_test {

inline std::string ScriptResource(const std::string& name, uint16_t flags, const std::string& text) {
  auto bigEndian = [](uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += char((value >> (8 * i)) & 0xFF);
    return out;
  };
  return char(name.size()) + name + bigEndian(flags, 2) + bigEndian(uint32_t(text.size()), 4) + text;
}

}  // namespace qs_host_test
