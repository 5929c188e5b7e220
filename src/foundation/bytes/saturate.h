// Floating-point values into integers without undefined behaviour: out-of-range values stop
// at the type's limits and NaN gives 0, for coordinates and sizes read from documents and
// computed from them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Truncated toward zero, as a C conversion would be when the value fits.
template <class Int>
constexpr Int SaturatingCast(double value) {
  if (std::isnan(value)) return 0;
  if (value <= double(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  if (value >= double(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  return Int(value);
}

inline int32_t SaturatingInt32(double value) { return SaturatingCast<int32_t>(value); }
