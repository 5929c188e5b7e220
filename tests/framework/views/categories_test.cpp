// Text, colour, path and icon conversions.
#include "framework/views/categories.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "foundation/core/log.h"
#include "platform/cursor.h"

namespace {

TEST(Categories, TextThatIsNotUTF8IsReadAsMacRomanWithOneLogLine) {
  // The length byte 5 covers all that follows. 0xD5 opens a two-byte UTF-8 sequence, but 't' is no
  // continuation byte, so the text fails as UTF-8; Mac Roman reads 0xD5 as the right single
  // quotation mark, U+2019.
  unsigned char pstr[] = {5, 'd', 'o', 'n', 0xD5, 't'};
  ClearLastError();
  EXPECT_EQ(StringWithPascalString(pstr), "don\xE2\x80\x99t");
  EXPECT_EQ(GetLastErrorFromLog(), "invalid UTF8 pstr don\xE2\x80\x99t");
  unsigned char good[] = {3, 'a', 'b', 'c'};
  // Without this the message of the first conversion would still be there, and the check for an
  // empty log below would fail.
  ClearLastError();
  EXPECT_EQ(StringWithPascalString(good), "abc");
  EXPECT_EQ(GetLastErrorFromLog(), "");
  // 0x8E by itself is a stray continuation byte in UTF-8; in Mac Roman it is an e with an acute
  // accent.
  EXPECT_EQ(StringWithUTF8StringFallingBackToMacRoman("caf\x8e"), "caf\xC3\xA9");
  EXPECT_NE(GetLastErrorFromLog().find("invalid UTF8 string"), std::string::npos);
}

TEST(Categories, ColoursScaleTheirComponents) {
  ColourComponents c = ColourWithRGBRec(RGBColor{65535, 0, 32768});
  EXPECT_DOUBLE_EQ(c.red, 1.0);
  EXPECT_DOUBLE_EQ(c.green, 0.0);
  // 32768 / 65535 is about 0.5000076, so an exact comparison with 0.5 would fail.
  EXPECT_NEAR(c.blue, 0.5, 0.0001);
  EXPECT_DOUBLE_EQ(c.alpha, 1.0);
}

TEST(Categories, RoundedRectanglesKeepToTheirRectangle) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
  cairo_t* cr = cairo_create(surface);
  struct Case {
    double width, height, radius;
    bool empty;
  } cases[] = {{0, 10, 3, true}, {40, 20, 0, false}, {40, 20, 50, false}, {40, 20, 4, false}};
  for (const Case& c : cases) {
    cairo_new_path(cr);
    AppendRoundedRect(cr, 10, 10, c.width, c.height, c.radius);
    cairo_path_t* path = cairo_copy_path(cr);
    EXPECT_EQ(path->num_data == 0, c.empty) << c.radius;
    cairo_path_destroy(path);
    // Cairo gives the extents of an empty path as zeros, which would fail against the corner at
    // 10.
    if (c.empty) continue;
    double x1, y1, x2, y2;
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    EXPECT_NEAR(x1, 10, 0.01);
    EXPECT_NEAR(y1, 10, 0.01);
    EXPECT_NEAR(x2, 10 + c.width, 0.01);
    EXPECT_NEAR(y2, 10 + c.height, 0.01);
  }
  // Beyond half the height the short sides are half circles: the middle of a short side
  // is on the path, its corner is not.
  cairo_new_path(cr);
  // The radius is held to half the height, 10, so the left arc is centred on 20, 20. The point 10,
  // 20 lies on it; 10.5, 10.5 is about 13.4 from the centre and falls outside.
  AppendRoundedRect(cr, 10, 10, 40, 20, 50);
  cairo_set_line_width(cr, 0.5);
  EXPECT_TRUE(cairo_in_stroke(cr, 10, 20));
  EXPECT_FALSE(cairo_in_fill(cr, 10.5, 10.5));
  EXPECT_TRUE(cairo_in_fill(cr, 30, 20));
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST(Categories, TextIsMeasuredInThePinnedFont) {
  const std::string font = "DejaVu Sans 12";
  double one = WidthWithFont("Quillstack", font);
  EXPECT_GT(one, 50);
  EXPECT_LT(one, 100);
  EXPECT_NEAR(WidthWithFont("QuillstackQuillstack", font), 2 * one, 1.0);
  TextSize line = SizeWithWidth("Quillstack", 1000, font);
  // The width has room for one word and 5 pixels more, so the three words take three lines.
  TextSize wrapped = SizeWithWidth("Quillstack Quillstack Quillstack", one + 5, font);
  EXPECT_NEAR(line.width, one, 0.5);
  EXPECT_LE(wrapped.width, one + 5);
  EXPECT_NEAR(wrapped.height, 3 * line.height, 1.0);
}

TEST(Categories, IconsAreDrawnTintedIntoASurfaceOfTheSize) {
  EXPECT_EQ(IconSurface("no such image", 16, 16, nullptr), nullptr);
  RGBColor red{65535, 0, 0};
  cairo_surface_t* icon = IconSurface("app_icon", 16, 16, &red);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(icon), 16);
  cairo_surface_flush(icon);
  const unsigned char* data = cairo_image_surface_get_data(icon);
  int stride = cairo_image_surface_get_stride(icon);
  bool anyPainted = false, onlyRed = true;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // An ARGB32 pixel is a native-endian word with alpha in its top byte, then red, green and
      // blue.
      const uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
      if (pixel >> 24) anyPainted = true;
      if ((pixel & 0xFFFF) != 0) onlyRed = false;  // green and blue stay 0
    }
  EXPECT_TRUE(anyPainted);
  EXPECT_TRUE(onlyRed);
  cairo_surface_destroy(icon);
}

}  // namespace
