// What the canvas's drawing and text sources share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace canvas_detail {

// Colours are kept at 8-bit precision, widened by repeating the byte, so that a colour read
// back and set again is the same colour and two colours compare by what is drawn.
inline uint16_t ColourComponent(double f) {
  auto byte = uint16_t(std::lround(std::clamp(f, 0.0, 1.0) * 255));
  return uint16_t(byte << 8 | byte);
}

}  // namespace canvas_detail
