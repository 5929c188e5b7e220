/*
 * Checks the rectangle and point arithmetic, the conversion between 32-bit and 16-bit coordinates,
 * and the reading and showing of lengths, all against values worked out by hand. Rectangles are
 * written top, left, bottom, right and points vertical first, though some setters take their
 * arguments the other way round. Results that would leave the integer range are expected to stop
 * at its end and not wrap. The tests share no state; the two operators at the top let GoogleTest
 * compare rectangles and print them when a check fails.
 */
#include "foundation/core/geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "foundation/text/pstring.h"

// Found by argument-dependent lookup, so beside LongRect in the global namespace.
static bool operator==(const LongRect& a, const LongRect& b) {
  return EqualRect(a, b);
}

// Prints the sides in the order in which the braces list them, so a failure message can be
// compared directly with the expected value in the source.
static std::ostream& operator<<(std::ostream& out, const LongRect& r) {
  return out << "(" << r.top << ", " << r.left << ", " << r.bottom << ", " << r.right << ")";
}

namespace {

constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();

}  // namespace

TEST(RectangleArithmetic, SettersTakeLeftTopRightBottomAndPointsHorizontalFirst) {
  LongRect r;
  // The arguments are left, top, right, bottom, while the braces on the next line are top, left,
  // bottom, right. That is why 1, 2, 3, 4 comes back as {2, 1, 4, 3}.
  LongSetRect(r, 1, 2, 3, 4);
  EXPECT_EQ(r, (LongRect{2, 1, 4, 3}));
  LongPoint p;
  LongSetPt(p, 7, 9);
  EXPECT_EQ(p.h, 7);
  EXPECT_EQ(p.v, 9);
  Pt2Rect({30, 40}, {10, 20}, r);  // not reordered
  EXPECT_EQ(r, (LongRect{30, 40, 10, 20}));
}

TEST(RectangleArithmetic, OffsetAndInsetMoveSidesAndHoldAtTheRangeEnds) {
  LongRect r = {10, 20, 30, 40};
  // The horizontal distance comes first: 5 is added to left and right, and -5 to top and bottom.
  LongOffsetRect(r, 5, -5);
  EXPECT_EQ(r, (LongRect{5, 25, 25, 45}));
  // A positive inset moves the sides inwards, 2 from left and right and 3 from top and bottom. The
  // negative one below undoes it exactly.
  LongInsetRect(r, 2, 3);
  EXPECT_EQ(r, (LongRect{8, 27, 22, 43}));
  LongInsetRect(r, -2, -3);
  EXPECT_EQ(r, (LongRect{5, 25, 25, 45}));

  // Each side is held at the limit on its own, so the width of 5 shrinks to 0 when both left and
  // right stop at kMax32.
  LongRect far = {0, kMax32 - 5, 10, kMax32};
  LongOffsetRect(far, 100, 0);
  EXPECT_EQ(far, (LongRect{0, kMax32, 10, kMax32}));
  LongRect wide = {kMin32, kMin32, kMax32, kMax32};
  // The sides are already at both ends of the range, so growing by 1 would overflow each of them.
  LongInsetRect(wide, -1, -1);
  EXPECT_EQ(wide, (LongRect{kMin32, kMin32, kMax32, kMax32}));
}

TEST(RectangleArithmetic, SectRectZeroesCrossedSidesAndNeedsArea) {
  struct Case {
    LongRect a, b, out;
    bool overlaps;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, true},
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}, false},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}, false},  // shared edge: no height
      {{0, 0, 10, 10}, {2, 20, 8, 30}, {2, 0, 8, 0}, false},      // beside: sides zeroed
      {{0, 0, 10, 10}, {2, 2, 4, 4}, {2, 2, 4, 4}, true},
      {{kMin32, kMin32, kMax32, kMax32}, {-1, -1, 1, 1}, {-1, -1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    // The odd starting value shows that the result is written even when there is no overlap.
    LongRect out = {99, 99, 99, 99};
    EXPECT_EQ(SectRect(c.a, c.b, out), c.overlaps) << c.a << " " << c.b;
    EXPECT_EQ(out, c.out) << c.a << " " << c.b;
  }
  LongRect a = {0, 0, 10, 10};
  EXPECT_TRUE(SectRect(a, LongRect{5, 5, 20, 20}, a));  // result may replace an argument
  EXPECT_EQ(a, (LongRect{5, 5, 10, 10}));
}

TEST(RectangleArithmetic, UnionEqualityEmptinessAndContainment) {
  LongRect u;
  // Each side is the outermost of the two: the left is -5 from the second rectangle and the bottom
  // is 30, while the top stays 0.
  UnionRect({0, 0, 10, 10}, {20, -5, 30, 5}, u);
  EXPECT_EQ(u, (LongRect{0, -5, 30, 10}));

  EXPECT_TRUE(EqualRect({1, 2, 3, 4}, {1, 2, 3, 4}));
  EXPECT_FALSE(EqualRect({1, 2, 3, 4}, {1, 2, 3, 5}));
  EXPECT_TRUE(EqualPt({1, 2}, {1, 2}));
  EXPECT_FALSE(EqualPt({1, 2}, {2, 1}));

  // Empty means that both height and width are zero; one of them alone is not enough.
  EXPECT_TRUE(EmptyRect({5, 5, 5, 5}));
  EXPECT_FALSE(EmptyRect({0, 0, 0, 5}));  // a line is not empty
  EXPECT_FALSE(EmptyRect({0, 0, 5, 0}));

  const LongRect r = {10, 20, 30, 40};
  EXPECT_TRUE(PtInRect({10, 20}, r));  // edges belong to the rectangle
  EXPECT_TRUE(PtInRect({30, 40}, r));
  EXPECT_TRUE(PtInRect({15, 25}, r));
  EXPECT_FALSE(PtInRect({31, 25}, r));
  EXPECT_FALSE(PtInRect({15, 19}, r));
}

TEST(RectangleArithmetic, MovingAndCentringKeepTheSize) {
  LongRect r = {10, 20, 40, 70};  // 50 wide, 30 high
  // The point is vertical first, so the top goes to 100 and the left to 200, and the 30 by 50 size
  // is added back to give 130 and 250.
  MoveRectTo(r, {100, 200});
  EXPECT_EQ(r, (LongRect{100, 200, 130, 250}));

  // The frame's centre is 50 down and 100 across. Half the height, 15, gives a top of 35, and half
  // the width, 25, gives a left of 75.
  CentreRect(r, {0, 0, 100, 200});
  EXPECT_EQ(r, (LongRect{35, 75, 65, 125}));
  LongRect odd = {0, 0, 5, 5};
  CentreRect(odd, {0, 0, 21, 21});  // centre 10; left = 10 - 5 / 2
  EXPECT_EQ(odd, (LongRect{8, 8, 13, 13}));
  LongRect negative = {0, 0, 4, 4};
  CentreRect(negative, {-11, -11, 0, 0});  // centre -5, truncated towards zero
  EXPECT_EQ(negative, (LongRect{-7, -7, -3, -3}));

  // Sizes beyond the 16-bit range survive a move.
  LongRect big = {0, 0, 100, 70000};
  MoveRectTo(big, {5, 5});
  EXPECT_EQ(big, (LongRect{5, 5, 105, 70005}));
}

TEST(RectangleArithmetic, ScalingRoundsEverySide) {
  LongRect r = {1, 3, 5, 7};
  // The products 1.5, 4.5, 7.5 and 10.5 all end in a half, so each one shows the rounding rule.
  ScaleRect(r, 1.5);
  EXPECT_EQ(r, (LongRect{2, 5, 8, 11}));  // halves away from zero
  LongRect n = {-1, -3, 0, 0};
  ScaleRect(n, 0.5);
  EXPECT_EQ(n, (LongRect{-1, -2, 0, 0}));
  LongRect huge = {0, 0, 10, kMax32};
  // Only the right side passes the limit and is held there; the bottom still becomes 40.
  ScaleRect(huge, 4);
  EXPECT_EQ(huge, (LongRect{0, 0, 40, kMax32}));
}

TEST(RectangleArithmetic, TransformMapsOneFrameOntoAnother) {
  // The to frame is twice the from frame and lies elsewhere: a rectangle at the from
  // frame's top-left lands at the to frame's top-left, twice the size.
  LongRect r = {10, 10, 20, 30};
  // Each side is taken relative to the first frame, scaled, and placed in the second. The bottom
  // is (20 - 10) * 2 + 50 = 70 and the right is (30 - 10) * 2 + 60 = 100.
  TransformRectSameAs(r, {10, 10, 110, 110}, {50, 60, 250, 260});
  EXPECT_EQ(r, (LongRect{50, 60, 70, 100}));

  LongRect unchanged = {1, 2, 3, 4};
  // A frame without height would mean dividing by zero, so the rectangle is left alone in both
  // directions.
  TransformRectSameAs(unchanged, {5, 0, 5, 100}, {0, 0, 100, 100});  // no height to scale by
  EXPECT_EQ(unchanged, (LongRect{1, 2, 3, 4}));
}

TEST(RectangleArithmetic, CoverScalesToTheLargerRatioAndCentres) {
  LongRect r = {0, 0, 10, 20};  // 2:1 onto a square: height decides
  // The ratios are 100 / 10 = 10 for height and 100 / 20 = 5 for width. Using 10 gives a width of
  // 200, which sticks out by 50 on each side once centred.
  CoverRectRetainingAspect(r, {0, 0, 100, 100});
  EXPECT_EQ(r, (LongRect{0, -50, 100, 150}));

  LongRect line = {0, 0, 0, 10};  // no height: the width decides
  CoverRectRetainingAspect(line, {0, 0, 50, 100});
  EXPECT_EQ(line, (LongRect{25, 0, 25, 100}));

  LongRect point = {3, 3, 3, 3};
  // With neither height nor width there is no ratio to use, so the point only moves to the centre.
  CoverRectRetainingAspect(point, {0, 0, 10, 10});
  EXPECT_EQ(point, (LongRect{5, 5, 5, 5}));
}

TEST(RectangleArithmetic, PinRectInRectMovesInsideThenClips) {
  const LongRect bounds = {0, 0, 100, 100};
  struct Case {
    const char* what;
    LongRect rect, pinned;
  };
  // The move keeps the size when the rectangle fits: "wholly below and left" goes up by 250 and
  // right by 80. Only a rectangle larger than the bounds is cut down, and it then fills them.
  const Case cases[] = {
      {"hangs 10 past the right", {0, 60, 50, 110}, {0, 50, 50, 100}},
      {"hangs past the top-left", {-5, -20, 45, 30}, {0, 0, 50, 50}},
      {"inside", {10, 10, 20, 20}, {10, 10, 20, 20}},
      {"larger than the bounds", {-10, -10, 200, 200}, {0, 0, 100, 100}},
      {"wholly to the right", {10, 200, 60, 250}, {10, 50, 60, 100}},
      {"wholly below and left", {300, -80, 350, -30}, {50, 0, 100, 50}},
      {"touching the right edge", {0, 100, 50, 150}, {0, 50, 50, 100}},
      {"far beyond the 16-bit range", {0, 100000, 50, 100050}, {0, 50, 50, 100}},
  };
  for (const Case& c : cases) {
    LongRect r = c.rect;
    PinRectInRect(bounds, r);
    EXPECT_EQ(r, c.pinned) << c.what;
  }
}

TEST(ShortCoordinates, WidenWithSignAndNarrowHeldInRange) {
  const QDRect q = {-1, -32768, 32767, 5};
  const LongRect wide = QDtoNativeRect(q);
  EXPECT_EQ(wide, (LongRect{-1, -32768, 32767, 5}));
  const LongPoint p = QDtoNativePoint({-300, 300});
  EXPECT_EQ(p.v, -300);
  EXPECT_EQ(p.h, 300);

  // Values outside the 16-bit range stop at its ends, so -40000 becomes -32768.
  const QDRect narrow = NativeToQDRect({-40000, 100, 40000, 70000});
  EXPECT_EQ(narrow.top, -32768);
  EXPECT_EQ(narrow.left, 100);
  EXPECT_EQ(narrow.bottom, 32767);
  EXPECT_EQ(narrow.right, 32767);
  // Keeping just the low 16 bits of 65536 would give 0, so this value tells holding from cutting
  // off.
  const QDPoint qp = NativeToQDPoint({65536, -5});
  EXPECT_EQ(qp.v, 32767);
  EXPECT_EQ(qp.h, -5);
}

TEST(Lengths, StrToPointsReadsTheNumberInItsUnit) {
  struct Case {
    const char* text;
    int16_t points;
  };
  // An inch is 72 points and a centimetre 72 / 2.54, so "1 CM" is 28.35 and gives 28. A number
  // without a unit counts as inches, case and the space before the unit do not matter, and text
  // without a number gives 0.
  const Case cases[] = {
      {"2.54 cm", 72},
      {"2.54cm", 72},
      {"1 in", 72},
      {"1\"", 72},
      {"10 pt", 10},
      {"10 PTS", 10},
      {"1", 72},
      {"0.5", 36},
      {"1 CM", 28},
      {"-1 in", -72},
      {"", 0},
      {"cm", 0},
      {"1,000 pt", 1000},
      {"abc", 0},
      {"1000 in", 32767},  // 72000 points: held at the 16-bit limit
      {"-1000 in", -32768},
  };
  for (const Case& c : cases) {
    Str255 text;
    StdToP(c.text, text);
    EXPECT_EQ(StrToPoints(text), c.points) << c.text;
  }
  EXPECT_EQ(StrToPoints(nullptr), 0);
}

TEST(Lengths, PointsToStrShowsPointsInchesOrCentimetres) {
  struct Case {
    int16_t unit, points;
    const char* shown;
  };
  // Here unit 1 shows points, 3 shows inches, and both 2 and 0 show centimetres. For 283 points,
  // 283 / 72 * 2.54 is 9.984, shown as 9.98. Inches and centimetres have two decimals, points have
  // none.
  const Case cases[] = {
      {1, 10, "10 pts"}, {1, 1500, "1,500 pts"}, {1, -3, "-3 pts"},   {3, 36, "0.50\""},
      {3, 72, "1.00\""}, {2, 72, "2.54 cm"},     {0, 283, "9.98 cm"}, {3, 32767, "455.10\""},
  };
  for (const Case& c : cases) {
    Str255 text;
    PointsToStr(c.unit, c.points, text);
    EXPECT_EQ(PToStd(text), c.shown) << c.unit << " " << c.points;
  }
}
