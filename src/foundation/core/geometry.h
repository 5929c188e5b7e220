// The program's own 32-bit rectangle and point, used wherever coordinates may exceed the
// 16-bit range of the platform's QuickDraw-era types (long reports, large canvases), with
// their arithmetic, their conversions to and from the 16-bit forms, and lengths in
// typographic points as the user types and reads them.
//
// Coordinates grow downwards and to the right. Results that would leave the 32-bit range
// are held at its ends, and conversions to 16 bits at the ends of the 16-bit range,
// rather than wrapping round to the far side of the canvas.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

struct LongPoint {
  int32_t v;
  int32_t h;
};

struct LongRect {
  int32_t top;
  int32_t left;
  int32_t bottom;
  int32_t right;
};

// The platform's 16-bit forms, members in the same order.
struct QDPoint {
  int16_t v;
  int16_t h;
};

struct QDRect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

void LongSetRect(LongRect& rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
void LongSetPt(LongPoint& point, int32_t h, int32_t v);
// Top-left a, bottom-right b, not reordered.
void Pt2Rect(const LongPoint& a, const LongPoint& b, LongRect& rect);
void LongOffsetRect(LongRect& rect, int32_t dh, int32_t dv);
// Sides move in by dh and dv; out when negative.
void LongInsetRect(LongRect& rect, int32_t dh, int32_t dv);

// The overlap of a and b; a pair of sides that cross is set to 0. True when the overlap
// has area. out may be a or b.
bool SectRect(const LongRect& a, const LongRect& b, LongRect& out);
void UnionRect(const LongRect& a, const LongRect& b, LongRect& out);
bool EqualRect(const LongRect& a, const LongRect& b);
// Only a rectangle collapsed to a point is empty: a line of zero height is not.
bool EmptyRect(const LongRect& rect);
// Edges included.
bool PtInRect(const LongPoint& point, const LongRect& rect);
bool EqualPt(const LongPoint& a, const LongPoint& b);

// Top-left to the point, size kept.
void MoveRectTo(LongRect& rect, const LongPoint& point);
// Centred on the frame, size kept.
void CentreRect(LongRect& rect, const LongRect& frame);
// Every side multiplied by the factor and rounded.
void ScaleRect(LongRect& rect, double factor);
// Scales by the ratio of the frames' heights and moves as the from frame maps onto the to
// frame. A from frame without height leaves the rectangle as it is.
void TransformRectSameAs(LongRect& rect, const LongRect& from, const LongRect& to);
// Scaled, aspect kept, until it covers the frame, then centred on it.
void CoverRectRetainingAspect(LongRect& rect, const LongRect& frame);
// Moved so that as much of it as possible lies within bounds, then clipped to them.
void PinRectInRect(const LongRect& bounds, LongRect& rect);

LongRect QDtoNativeRect(const QDRect& rect);
LongPoint QDtoNativePoint(const QDPoint& point);
QDRect NativeToQDRect(const LongRect& rect);
QDPoint NativeToQDPoint(const LongPoint& point);

// A length typed with a unit mark ("c" centimetres, "i" or '"' inches, "p" points; none:
// inches) in points, rounded and held within the 16-bit range.
int16_t StrToPoints(ConstStringPtr text);
// unit 1: "10 pts"; unit 3: inches, as 0.50"; any other unit: centimetres, "2.54 cm".
void PointsToStr(int16_t unit, int16_t points, StringPtr text);
