// The canvas in drawing mode: rectangles land on the pixels they name, the state resets,
// fonts give line heights, and without a context nothing is drawn.
#include <cmath>
#include <gtest/gtest.h>
#include <cairo.h>

#include <cstring>
#include <vector>

#include "foundation/core/log.h"
#include "framework/views/canvas.h"

namespace {

// Draws through an MCanvas into a small cairo image, then checks the result by reading pixels back
// or by asking the canvas for its state. Every fixture test starts on a 40 by 30 image painted
// white, so a pixel that nothing touched reads 0xFFFFFF. The fixture creates and destroys the
// surface and the context; the canvas is handed the context to draw in. The test of the kept text
// layout works without the fixture and compares whole images, each drawn on a new surface.
class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 30);
    context = cairo_create(surface);
    cairo_set_source_rgb(context, 1, 1, 1);
    cairo_paint(context);
    canvas.SetContext(context);
  }
  void TearDown() override {
    cairo_destroy(context);
    cairo_surface_destroy(surface);
  }
  // Flushes first, since cairo may still hold drawing that has not reached the image memory. A row
  // starts at y times the stride, and an RGB24 pixel takes 4 bytes, of which the mask drops the
  // unused top one.
  uint32_t Pixel(int x, int y) {
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    return *reinterpret_cast<uint32_t*>(data + y * cairo_image_surface_get_stride(surface) + x * 4) &
           0xFFFFFF;
  }

  MCanvas canvas;
  cairo_surface_t* surface = nullptr;
  cairo_t* context = nullptr;
};

TEST_F(CanvasTest, AFramedRectangleStrokesItsOuterPixels) {
  // With antialiasing on, an edge could come out grey and fail the exact comparisons with black
  // and white.
  cairo_set_antialias(context, CAIRO_ANTIALIAS_NONE);
  // The fields run top, left, bottom, right: 10 high and 20 wide. One less on the far edges gives
  // 9 and 19, so pixel (19, 9) is the black corner and (20, 10) stays white.
  LongRect r{0, 0, 10, 20};
  r.bottom -= 1;  // as a border draws it: the far edges one in
  r.right -= 1;
  canvas.FrameRect(&r);
  EXPECT_EQ(Pixel(0, 0), 0u);
  EXPECT_EQ(Pixel(19, 9), 0u);
  EXPECT_EQ(Pixel(5, 5), 0xFFFFFFu);
  EXPECT_EQ(Pixel(20, 10), 0xFFFFFFu);
}

TEST_F(CanvasTest, FillsUseTheForeColourAndErasesTheBackColour) {
  cairo_set_antialias(context, CAIRO_ANTIALIAS_NONE);
  RGBColor red{65535, 0, 0};
  canvas.SetForeColor(&red, 1);
  LongRect r{2, 2, 8, 8};
  canvas.FillSolidRect(&r);
  // Red sits in bits 16 to 23, so the shift leaves it alone; the low 16 bits hold green and blue.
  EXPECT_GT(Pixel(4, 4) >> 16, 0xF0u);
  EXPECT_LT(Pixel(4, 4) & 0xFFFF, 0x1010u);
  RGBColor blue{0, 0, 65535};
  canvas.SetBackColor(&blue);
  LongRect e{20, 20, 25, 25};
  canvas.EraseRect(&e);
  EXPECT_GT(Pixel(22, 22) & 0xFF, 0xF0u);
  RGBColor back;
  // Reads the fore colour after the back colour was set to blue, so a red of 0xFFFF also shows
  // that the two are kept apart.
  canvas.GetForeColor(&back);
  EXPECT_EQ(back.red, 0xFFFF);  // 8-bit precision, widened by repeating the byte

  canvas.PenWidth(3);
  canvas.Reset();
  EXPECT_EQ(canvas.GetPenWidth(), 1.0f);
  EXPECT_EQ(canvas.GetFontSize(), -1);
  EXPECT_EQ(canvas.GetFontStyle(), -1);
  EXPECT_STREQ(canvas.GetFontName(), "");
  canvas.GetForeColor(&back);
  EXPECT_EQ(back.red, 0);
}

TEST_F(CanvasTest, TheLineHeightFollowsTheFontAndTheLeading) {
  canvas.CanvasCreateFont(gSystemFontName, 11, 0);
  int16_t eleven = canvas.GetLineHeight();
  canvas.SetLeading(6);
  EXPECT_EQ(canvas.GetLineHeight(), eleven + 4);
  // Takes the extra leading away again, so that it cannot account for the greater height of the
  // 24-point font.
  canvas.SetLeading(2);
  canvas.CanvasCreateFont(gSystemFontName, 24, 1);
  EXPECT_GT(canvas.GetLineHeight(), eleven);
  EXPECT_EQ(canvas.GetFontStyle(), 1);
  // A face named bold carries the weight itself; size 0 is a caller's mistake.
  canvas.CanvasCreateFont("DejaVu Sans Bold", 0, 1);
  EXPECT_EQ(canvas.GetFontStyle(), 0);
  EXPECT_EQ(canvas.GetFontSize(), 10);
  EXPECT_NE(GetLastErrorFromLog().find("zero font size"), std::string::npos);
  canvas.DestroyCanvas();
  LongRect box{0, 0, 16, 40};
  canvas.WriteText("Hi", 2, &box, 'L');  // makes the system font again first
  EXPECT_NE(GetLastErrorFromLog().find("no current font"), std::string::npos);
}

TEST_F(CanvasTest, AColourSavedAndRestoredStaysTheSame) {
  struct {
    RGBColor set;
    RGBColor read;
  } const cases[] = {
      {{0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF, 0xFFFF}},
      {{0x8080, 0x0101, 0}, {0x8080, 0x0101, 0}},  // every byte-repeated value reads back whole
      {{0xC000, 0x7FFF, 0x0080}, {0xBFBF, 0x7F7F, 0}},  // others at the nearest of 256
      {{0x00FF, 0xFF00, 0x1234}, {0x0101, 0xFEFE, 0x1212}},
  };
  for (const auto& c : cases) {
    RGBColor saved{}, restored{};
    canvas.SetForeColor(&c.set, 1);
    canvas.GetForeColor(&saved);
    // A component goes to the nearest multiple of 257, not to its high byte: 0xC000 is 49152, and
    // 49152 / 257 is about 191.25, so it reads back as 0xBF repeated, not 0xC0.
    EXPECT_EQ(saved, c.read) << c.set.red << " " << c.set.green << " " << c.set.blue;
    // Restoring what was read and reading it again, many times over, changes nothing.
    for (int round = 0; round < 5; ++round) {
      canvas.SetForeColor(&saved, 1);
      canvas.GetForeColor(&restored);
      EXPECT_EQ(restored, saved);
      canvas.SetBackColor(&saved);
      canvas.GetBackColor(&restored);
      EXPECT_EQ(restored, saved);
    }
  }
  // The counter is wider than a byte because a uint8_t would wrap at 255 and the loop would never
  // end. The largest value, 255 * 257 = 65535, just fits a component.
  for (uint16_t byte = 0; byte < 256; ++byte) {
    RGBColor grey{uint16_t(byte * 257), uint16_t(byte * 257), uint16_t(byte * 257)}, read{};
    canvas.SetForeColor(&grey, 1);
    canvas.GetForeColor(&read);
    ASSERT_EQ(read, grey) << byte;
  }
}

TEST_F(CanvasTest, OneByteOfAnAccentedLetterDrawsTheWholeLetter) {
  // Counts the pixels in columns from up to, but not including, to whose blue byte is below half;
  // on black text over white that is the ink.
  auto darkIn = [this](int from, int to) {
    int dark = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = from; x < to; ++x) dark += (Pixel(x, y) & 0xFF) < 0x80;
    return dark;
  };
  canvas.CanvasCreateFont(gSystemFontName, 16, 0);
  // Two boxes of the same size, 20 columns apart, so the same letter must leave the same number of
  // dark pixels in each half.
  LongRect whole{0, 0, 30, 20}, first{0, 20, 30, 40};
  canvas.WriteText("\xC3\xA9", 2, &whole, 'L');
  canvas.WriteText("\xC3\xA9", 1, &first, 'L');
  // Without this check two blank halves would pass as equal.
  EXPECT_GT(darkIn(0, 20), 0);
  EXPECT_EQ(darkIn(0, 20), darkIn(20, 40));
  LongRect lone{0, 0, 30, 40};
  canvas.WriteText("\xC3", 1, &lone, 'L');  // a lone lead byte reads nothing past its end
}

TEST_F(CanvasTest, AFamilyNumberNamesItsFamilyOrTheSystemFont) {
  struct {
    int family;
    const char* name;
  } const cases[] = {{21, "Helvetica"}, {22, "Courier"}, {0, gSystemFontName}, {999, gSystemFontName}};
  for (const auto& c : cases) {
    canvas.CanvasCreateFont(c.family, 12, 0);
    EXPECT_STREQ(canvas.GetFontName(), c.name) << c.family;
  }
}

TEST_F(CanvasTest, WithoutAContextNothingIsDrawn) {
  // The fixture still holds the context and the surface, so the pixels can be read after the
  // canvas has let go of them.
  canvas.SetContext(nullptr);
  LongRect r{0, 0, 30, 40};
  canvas.FillSolidRect(&r);
  canvas.FrameRect(&r);
  canvas.DrawFocusRect(&r);
  canvas.WriteText("text", 4, &r, 'C');
  EXPECT_EQ(Pixel(10, 10), 0xFFFFFFu);
  // Arbitrary starting values: without a context the getter must leave the caller's colour as it
  // was.
  RGBColor untouched{1, 2, 3};
  canvas.GetBackColor(&untouched);
  EXPECT_EQ(untouched.blue, 3);
}

// Canvases lay their texts out in one kept layout: whatever was drawn before (a text cut short
// in the middle, a wrapped box, another context with another transform) leaves no trace.
std::vector<unsigned char> TextPixels(MCanvas& canvas, const char* text, double scale) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 24);
  cairo_t* context = cairo_create(surface);
  cairo_set_source_rgb(context, 1, 1, 1);
  cairo_paint(context);
  cairo_scale(context, scale, scale);
  canvas.SetContext(context);
  canvas.CanvasCreateFont(gSystemFontName, 12, 0);
  LongRect box{0, 0, 24, 120};
  canvas.WriteText(text, int16_t(std::strlen(text)), &box, 'L');
  // The canvas outlives this context, so it has to let go of it before the context is destroyed.
  canvas.SetContext(nullptr);
  cairo_destroy(context);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Copies the pixels out, since the data belongs to the surface and goes with it on the next
  // line.
  std::vector<unsigned char> pixels(data, data + cairo_image_surface_get_stride(surface) * 24);
  cairo_surface_destroy(surface);
  return pixels;
}

TEST(CanvasTextTest, ATextIsDrawnAlikeWhateverWasDrawnBefore) {
  const char* shortText = "Acme 42";
  MCanvas first;
  // The reference image, drawn before any of the texts that could leave a trace.
  const std::vector<unsigned char> expected = TextPixels(first, shortText, 1);
  MCanvas reused;
  // The pixels are ignored here; the call matters for the truncated layout it leaves behind.
  TextPixels(reused, "A name far too long for its column, cut short in the middle", 1);
  EXPECT_EQ(TextPixels(reused, shortText, 1), expected);
  TextPixels(reused, shortText, 2.5);
  EXPECT_EQ(TextPixels(reused, shortText, 1), expected);

  // A wrapped box and a wrapped measure leave one-line widths and draws as they were.
  int32_t width = int32_t(std::ceil(reused.XTextWidth(shortText, 0, 7)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 40);
  cairo_t* context = cairo_create(surface);
  reused.SetContext(context);
  LongRect narrow{0, 0, 40, 20};
  reused.TextBox("wrapped\rtwice over", 18, &narrow, 'C');
  reused.SetContext(nullptr);
  cairo_destroy(context);
  cairo_surface_destroy(surface);
  // Same text, boxes 14 and 504 wide. SizeText writes the height into bottom, so a greater bottom
  // for the tight box proves that the text really wrapped before the width is measured again.
  LongRect tight{0, 0, 0, 14}, wide{0, 0, 0, 504};
  reused.SizeText(shortText, 7, &tight, 'L');
  reused.SizeText(shortText, 7, &wide, 'L');
  EXPECT_GT(tight.bottom, wide.bottom);
  EXPECT_EQ(int32_t(std::ceil(reused.XTextWidth(shortText, 0, 7))), width);
  EXPECT_EQ(TextPixels(reused, shortText, 1), expected);
}

}  // namespace
