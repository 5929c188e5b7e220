// Pane borders: the area a focus border takes round its pane, and how shadow and rounding
// change its kind.
#include "framework/views/paneborder.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: border flags and pen in, outer rectangle out. `what` is printed on
// failure, so it should identify the row by itself.
struct BorderCase {
  const char* what;
  int32_t flags;
  int16_t penH, penV;
  // Rectangles run top, left, bottom, right, so penV moves the first and third numbers and penH
  // the second and fourth.
  LongRect expected;  // of the pane rectangle (10, 10, 20, 30)
};

// The default margin of 1 is always part of the result. For left and right with penH 3, left is 10
// - 1 - 3 = 6 and right 30 + 1 + 3 = 34, while top and bottom move by the margin alone, to 9 and
// 21.
TEST(PaneBorder, TakesTheMarginThenItsSidesRoundThePane) {
  const BorderCase cases[] = {
      {"all four sides: 4 out", kBorderAllSides, 2, 2, {6, 6, 24, 34}},
      {"a frame, whatever the pen", kBorderFrame, 9, 9, {6, 6, 24, 34}},
      {"left and right by the pen", kBorderLeft + kBorderRight, 3, 2, {9, 6, 21, 34}},
      {"top only", kBorderTop, 3, 2, {7, 9, 21, 31}},
      {"rounded: pen plus one", kBorderRounded, 3, 2, {6, 5, 24, 35}},
      {"no sides: the margin alone", 0, 3, 2, {9, 9, 21, 31}},
  };
  for (const BorderCase& c : cases) {
    auto* border = new CPaneBorder;
    border->IPaneBorder(c.flags);
    border->SetPenSize(c.penH, c.penV);
    LongRect rect{10, 10, 20, 30};
    border->CalcBorderRect(rect);
    // EXPECT rather than ASSERT lets a failing case still reach Dispose and the later cases run.
    EXPECT_TRUE(EqualRect(rect, c.expected))
        << c.what << ": " << rect.top << "," << rect.left << "," << rect.bottom << ","
        << rect.right;
    border->Dispose();
  }
}

TEST(PaneBorder, StartsWithItsDefaultsAndAMarginOfOnePixel) {
  auto* border = new CPaneBorder;
  border->IPaneBorder(kBorderAllSides);
  int16_t h, v, h2, v2;
  border->GetPenSize(h, v);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(v, 2);
  border->GetRounding(h, v);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(v, 2);
  border->GetShadow(h, v, h2, v2);
  EXPECT_EQ(h + v + h2 + v2, 4);
  EXPECT_FALSE(border->shadowOn);
  EXPECT_EQ(border->GetPattern(), 1);
  LongRect margin;
  border->GetMargin(margin);
  // Negative top and left with positive bottom and right push the margin outwards.
  EXPECT_TRUE(EqualRect(margin, LongRect{-1, -1, 1, 1}));
  border->SetMargin({0, 0, 0, 0});
  LongRect rect{10, 10, 20, 30};
  border->DrawBorder(rect);  // works the area out only
  border->CalcBorderRect(rect);
  // With no margin the sides alone take 3. This also shows that DrawBorder left rect unchanged, or
  // the growth would count twice.
  EXPECT_TRUE(EqualRect(rect, LongRect{7, 7, 23, 33}));
  border->Dispose();
}

TEST(PaneBorder, AShadowNeedsAllFourSidesAndRoundingEndsIt) {
  auto* border = new CPaneBorder;
  border->IPaneBorder(kBorderLeft);
  border->SetShadow(3, 4, 5, 6);
  EXPECT_EQ(border->GetBorderFlags(), kBorderAllSides);
  EXPECT_TRUE(border->shadowOn);
  border->SetBorderFlags(kBorderAllSides);
  EXPECT_TRUE(border->shadowOn);
  int16_t h1, v1, h2, v2;
  border->GetShadow(h1, v1, h2, v2);
  EXPECT_EQ((std::vector<int>{h1, v1, h2, v2}), (std::vector<int>{3, 4, 5, 6}));
  border->SetRounding(7, 8);
  EXPECT_EQ(border->GetBorderFlags(), kBorderRounded);
  EXPECT_FALSE(border->shadowOn);
  border->GetRounding(h1, v1);
  EXPECT_EQ(h1, 7);
  EXPECT_EQ(v1, 8);
  // Rounding has just ended the shadow, so it is set again; otherwise the last check would pass
  // whatever SetBorderFlags did.
  border->SetShadow(1, 1, 0, 0);
  border->SetBorderFlags(kBorderFrame);
  EXPECT_FALSE(border->shadowOn);
  border->Dispose();
}

}  // namespace
