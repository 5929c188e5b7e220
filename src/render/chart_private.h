// What the chart and its curves share inside the render library: whole canvas units from
// computed geometry (held far off the canvas, never undefined, whatever a document's values
// do to the scale), rectangles by their sides, and the chart's three fixed colours.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "foundation/core/geometry.h"
#include "foundation/bytes/saturate.h"
#include "platform/cursor.h"  // RGBColor

class MCanvas;

namespace chart_detail {

// Far beyond any page, yet within what cairo can place after a device scale of 4 and
// where the canvas's own differences of coordinates cannot overflow: a value off the
// chart's scale (a reference line at 1e300) lands off the canvas, not wrapped onto it.
constexpr double kFarOff = 1 << 21;

inline int32_t Whole(double value) {
  return SaturatingInt32(std::clamp(value, -kFarOff, kFarOff));
}
inline int16_t Short(double value) {
  return SaturatingCast<int16_t>(value);
}

inline LongRect Sides(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return LongRect{top, left, bottom, right};
}

// Sides swapped where they are the wrong way round.
inline void Normalise(LongRect& rect) {
  if (rect.left > rect.right) std::swap(rect.left, rect.right);
  if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
}

inline int32_t Width(const LongRect& rect) {
  return Whole(double(rect.right) - rect.left);
}

constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kLightGrey{0xC000, 0xC000, 0xC000};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

void SetColour(MCanvas* canvas, const RGBColor& colour);
void Line(MCanvas* canvas, int32_t h1, int32_t v1, int32_t h2, int32_t v2);
// One line of text in the rectangle (the canvas's WriteText over a text of any length).
void WriteChartText(MCanvas* canvas, std::string_view text, const LongRect& rect, char align);
// At most 255 bytes, cut at a character's start.
std::string_view LabelText(const char* text);

}  // namespace chart_detail
