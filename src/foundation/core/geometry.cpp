// Rectangle and point arithmetic on the 32-bit forms, conversions to and from the 16-bit
// forms, and lengths in points. Sums and products are taken in 64 bits or in doubles and
// then held within the range of the result, so no input can overflow.
#include "foundation/core/geometry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"

namespace {

// Does arithmetic on rectangles held as four separate sides, whose order is not checked, so an
// inverted rectangle passes through with a negative width or height. Moves and scalings change the
// caller's rectangle in place; the compound ones first scale the sides about the origin and then
// place the result by its top-left corner. Lengths go from text to a number in the user's format,
// are multiplied by the points in a unit, and are then rounded and narrowed to 16 bits.
constexpr double kPointsPerInch = 72;
constexpr double kPointsPerCentimetre = 28.346456693;

// Clamps while the value is still 64 bits wide, since narrowing first would already have lost the
// excess.
template <class T>
T Held(int64_t value) {
  return T(
      std::clamp<int64_t>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

int32_t Held32(int64_t value) {
  return Held<int32_t>(value);
}

// Nearest integer, halves away from zero; not a number gives 0.
int32_t Rounded(double value) {
  if (std::isnan(value)) return 0;
  // The limits are tested before lround, because converting a double beyond the range of int32_t
  // would not give a usable number.
  if (value >= double(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (value <= double(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return int32_t(std::lround(value));
}

// Taken in 64 bits because two 32-bit sides can lie up to 4294967295 apart.
int64_t Width(const LongRect& r) {
  return int64_t(r.right) - r.left;
}
int64_t Height(const LongRect& r) {
  return int64_t(r.bottom) - r.top;
}

// Places the rectangle with its top-left at (top, left), size kept.
void PlaceAt(LongRect& rect, int64_t top, int64_t left) {
  // The size must be read before the sides are overwritten. It survives only while the new sides
  // fit in 32 bits; past that, the clamped side shortens the rectangle.
  int64_t width = Width(rect), height = Height(rect);
  rect.top = Held32(top);
  rect.left = Held32(left);
  rect.bottom = Held32(top + height);
  rect.right = Held32(left + width);
}

// Each side is rounded by itself, so equal widths can come out different: at factor 1.5, sides 0
// and 1 become 0 and 2, but 1 and 2 become 2 and 3.
void ScaleSides(LongRect& rect, double factor) {
  rect.top = Rounded(rect.top * factor);
  rect.left = Rounded(rect.left * factor);
  rect.bottom = Rounded(rect.bottom * factor);
  rect.right = Rounded(rect.right * factor);
}

// Lengths in the user's number format: read with format index 9, written with 0 or 1.
double LeadingNumber(const std::string& text) {
  Str255 p;
  StdToP(text, p);
  return NumberFormatter().FmtPtoF(9, p);
}

std::string FormatLength(double value, int16_t formatIndex) {
  Str255 p;
  NumberFormatter().FmtFtoP(formatIndex, value, p);
  return PToStd(p);
}

}  // namespace

void LongSetRect(LongRect& rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  rect = {top, left, bottom, right};
}

void LongSetPt(LongPoint& point, int32_t h, int32_t v) {
  point = {v, h};
}

void Pt2Rect(const LongPoint& a, const LongPoint& b, LongRect& rect) {
  rect = {a.v, a.h, b.v, b.h};
}

void LongOffsetRect(LongRect& rect, int32_t dh, int32_t dv) {
  rect.top = Held32(int64_t(rect.top) + dv);
  rect.left = Held32(int64_t(rect.left) + dh);
  rect.bottom = Held32(int64_t(rect.bottom) + dv);
  rect.right = Held32(int64_t(rect.right) + dh);
}

// Insetting by more than half the size crosses the sides: 0 to 10 inset by 6 becomes 6 to 4.
void LongInsetRect(LongRect& rect, int32_t dh, int32_t dv) {
  rect.top = Held32(int64_t(rect.top) + dv);
  rect.left = Held32(int64_t(rect.left) + dh);
  rect.bottom = Held32(int64_t(rect.bottom) - dv);
  rect.right = Held32(int64_t(rect.right) - dh);
}

bool SectRect(const LongRect& a, const LongRect& b, LongRect& out) {
  // Built in a local so that out can be one of the inputs.
  LongRect s = {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                std::min(a.right, b.right)};
  if (s.top > s.bottom) s.top = s.bottom = 0;
  if (s.left > s.right) s.left = s.right = 0;
  out = s;
  return s.bottom > s.top && s.right > s.left;
}

// Empty rectangles are not skipped: an all-zero one stretches the union to the origin.
void UnionRect(const LongRect& a, const LongRect& b, LongRect& out) {
  out = {std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
         std::max(a.right, b.right)};
}

bool EqualRect(const LongRect& a, const LongRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

bool EmptyRect(const LongRect& rect) {
  return rect.left == rect.right && rect.top == rect.bottom;
}

bool PtInRect(const LongPoint& point, const LongRect& rect) {
  return rect.left <= point.h && point.h <= rect.right && rect.top <= point.v &&
         point.v <= rect.bottom;
}

bool EqualPt(const LongPoint& a, const LongPoint& b) {
  return a.v == b.v && a.h == b.h;
}

void MoveRectTo(LongRect& rect, const LongPoint& point) {
  PlaceAt(rect, point.v, point.h);
}

void CentreRect(LongRect& rect, const LongRect& frame) {
  int64_t centreH = (int64_t(frame.left) + frame.right) / 2;
  int64_t centreV = (int64_t(frame.top) + frame.bottom) / 2;
  PlaceAt(rect, centreV - Height(rect) / 2, centreH - Width(rect) / 2);
}

void ScaleRect(LongRect& rect, double factor) {
  ScaleSides(rect, factor);
}

// Only the heights set the scale. With from at (0, 0) and 100 high, and to at top 50, left 20 and
// 200 high, the factor is 2: a corner at top 10, left 5 scales to 20, 10 and then moves to 70, 30.
void TransformRectSameAs(LongRect& rect, const LongRect& from, const LongRect& to) {
  if (Height(from) == 0) return;
  double s = double(Height(to)) / double(Height(from));
  ScaleSides(rect, s);
  int64_t dh = int64_t(to.left) - Rounded(from.left * s);
  int64_t dv = int64_t(to.top) - Rounded(from.top * s);
  PlaceAt(rect, rect.top + dv, rect.left + dh);
}

void CoverRectRetainingAspect(LongRect& rect, const LongRect& frame) {
  // A side of zero length cannot be scaled to cover anything; the other side decides.
  double factor = 0;
  if (Width(rect) != 0) factor = double(Width(frame)) / double(Width(rect));
  // The larger ratio wins, so the other side may overhang: 100 by 50 over a 200 by 200 frame takes
  // factor 4 and becomes 400 by 200.
  if (Height(rect) != 0) factor = std::max(factor, double(Height(frame)) / double(Height(rect)));
  if (Width(rect) == 0 && Height(rect) == 0) factor = 1;
  ScaleSides(rect, factor);
  CentreRect(rect, frame);
}

void PinRectInRect(const LongRect& bounds, LongRect& rect) {
  // A rectangle wholly outside the bounds is brought to the nearest edge of the bounds
  // themselves, not to the zeroed sides of an overlap it does not have.
  LongRect s;
  if (!SectRect(rect, bounds, s)) s = bounds;
  int64_t dh = 0, dv = 0;
  // With bounds 0 to 100, a rectangle from 90 to 130 overlaps up to 100, so it moves by -30 to 60
  // to 100. The right side is tested first and decides alone when both stick out.
  if (s.right < rect.right) {
    dh = int64_t(s.right) - rect.right;
  } else if (s.left > rect.left) {
    dh = int64_t(s.left) - rect.left;
  }
  if (s.bottom < rect.bottom) {
    dv = int64_t(s.bottom) - rect.bottom;
  } else if (s.top > rect.top) {
    dv = int64_t(s.top) - rect.top;
  }
  PlaceAt(rect, rect.top + dv, rect.left + dh);
  // Clipping matters for a rectangle larger than the bounds, which still sticks out after the
  // move.
  rect.left = std::max(rect.left, bounds.left);
  rect.top = std::max(rect.top, bounds.top);
  rect.right = std::min(rect.right, bounds.right);
  rect.bottom = std::min(rect.bottom, bounds.bottom);
}

LongRect QDtoNativeRect(const QDRect& rect) {
  return {rect.top, rect.left, rect.bottom, rect.right};
}

LongPoint QDtoNativePoint(const QDPoint& point) {
  return {point.v, point.h};
}

// A side beyond 16 bits is pinned, so converting back need not restore the original: 40000 returns
// as 32767.
QDRect NativeToQDRect(const LongRect& rect) {
  return {Held<int16_t>(rect.top), Held<int16_t>(rect.left), Held<int16_t>(rect.bottom),
          Held<int16_t>(rect.right)};
}

QDPoint NativeToQDPoint(const LongPoint& point) {
  return {Held<int16_t>(point.v), Held<int16_t>(point.h)};
}

int16_t StrToPoints(ConstStringPtr text) {
  std::string typed = text ? PToStd(text) : std::string();
  double factor = kPointsPerInch;
  // The first mark letter found decides the unit, and an inch mark simply keeps the default
  // factor. "2.54 cm" gives 72, and null text is read as an empty string.
  size_t mark = typed.find_first_of("cCiIpP\"");
  if (mark != std::string::npos) {
    switch (typed[mark]) {
      case 'c':
      case 'C':
        factor = kPointsPerCentimetre;
        break;
      case 'p':
      case 'P':
        factor = 1;
        break;
      default:
        break;
    }
  }
  return Held<int16_t>(Rounded(LeadingNumber(typed) * factor));
}

void PointsToStr(int16_t unit, int16_t points, StringPtr text) {
  std::string shown;
  if (unit == 1) {
    shown = FormatLength(points, 0) + " pts";
  } else if (unit == 3) {
    // 36 points divided by 72 are shown as 0.50 inches.
    shown = FormatLength(points / kPointsPerInch, 1) + "\"";
  } else {
    shown = FormatLength(points / kPointsPerCentimetre, 1) + " cm";
  }
  StdToP(shown, text);
}
