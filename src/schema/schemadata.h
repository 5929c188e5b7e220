// Building blocks for writing the compiled-in schema tables as plain data, private to the
// schema library: P-string literals and a table-row helper. Everything here is evaluated
// at compile time, so both schemas are complete data before any code runs.
#pragma once

#include <array>
#include <cstddef>

#include "schema/schema.h"

namespace schema_data {

template <std::size_t N>
struct PStringLiteral {
  unsigned char bytes[N]{};
  consteval PStringLiteral(const char (&text)[N]) {
    static_assert(N <= 256, "a P-string holds at most 255 bytes");
    bytes[0] = static_cast<unsigned char>(N - 1);
    for (std::size_t i = 0; i + 1 < N; ++i) bytes[i + 1] = static_cast<unsigned char>(text[i]);
  }
};

// "Code"_p is the P-string "\x04Code", stored once for the whole program.
template <PStringLiteral literal>
consteval ConstStringPtr operator""_p() {
  return literal.bytes;
}

// A table's row in a schema's table list; the field count is the fields array's own.
template <std::size_t N>
constexpr tFileSchema Table(ConstStringPtr name, std::array<tFieldSchema, N>& fields, int16_t keys,
                            uint16_t parent = kNoParent) {
  return {static_cast<int16_t>(N), keys, fields.data(), parent, 0, name};
}

}  // namespace schema_data
