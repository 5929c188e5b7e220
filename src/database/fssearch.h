// The relational operators and search modes of selection searches.
#pragma once

#include <cstdint>

enum tRelop : int16_t {
  kRelLess = 256,
  kRelGreater = 257,
  kRelEqual = 258,
  kRelNotEqual = 259,
  kRelLessEqual = 260,
  kRelGreaterEqual = 261,
  kRelRange = 262,  // inclusive, the bounds in either order
  kRelBits = 263,   // a set bit in common
};

// The kind of a search, and the flags that may be added to it.
enum : int16_t {
  kSearchNew = 0,
  kSearchNarrow = 1,
  kSearchExtend = 2,
  kSearchRemove = 3,
  kSearchScanFlag = 0x0200,  // scan even an indexed field, text compared as patterns
  kSearchBusyFlag = 0x0400,  // the selection is busy while it searches
};

// A field of another table, for a relational search: the table in bits 16 to 30.
constexpr int32_t RelatedField(int16_t table, int16_t field) {
  return int32_t(0x80000000u | (uint32_t(uint16_t(table)) << 16) | uint16_t(field));
}
