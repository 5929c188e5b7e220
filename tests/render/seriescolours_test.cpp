// The series colour sequence: the palette, the hues past it, the passes that darken it and
// the shared saturation and lightness that carry from one chart to the next.
#include "render/seriescolours.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/core/waitcursor.h"
#include "platform/cursor.h"

namespace qs_test {
namespace seriescolours_test {
namespace {

class SeriesColours : public ::testing::Test {
 protected:
  void SetUp() override { ResetGraphColours(); }
  void TearDown() override { ResetGraphColours(); }
};

struct StepCase {
  const char* what;
  uint8_t counter;
  uint8_t saturation, lightness;  // before
  RGBColor colour;
  uint8_t next;
  uint8_t saturationAfter, lightnessAfter;
};

const StepCase kSteps[] = {
    {"palette entry 0", 0, 255, 192, MakeRGBColour(255, 102, 102), 1, 255, 192},
    {"the last palette entry", 13, 255, 192, MakeRGBColour(102, 0, 153), 14, 255, 192},
    {"the first hue", 14, 255, 192, MakeRGBColour(255, 171, 129), 74, 255, 192},
    {"a step that wraps lowers both", 196, 255, 192, MakeRGBColour(0, 0, 0), 0, 239, 176},
    {"lightness 0 wraps round to 240", 254, 255, 0, MakeRGBColour(0, 0, 0), 58, 239, 240},
    {"a wrapped counter below 14 takes the palette", 10, 239, 176, MakeRGBColour(221, 0, 0), 11,
     239, 176},
};

TEST_F(SeriesColours, EachCallGivesTheColourAndAdvancesTheCounter) {
  for (const StepCase& c : kSteps) {
    SCOPED_TRACE(c.what);
    graphSaturation = c.saturation;
    graphLightness = c.lightness;
    uint8_t counter = c.counter;
    RGBColor colour = GetNextColour(counter);
    if (c.colour != RGBColor{}) EXPECT_EQ(colour, c.colour);
    EXPECT_EQ(counter, c.next);
    EXPECT_EQ(graphSaturation, c.saturationAfter);
    EXPECT_EQ(graphLightness, c.lightnessAfter);
  }
  // Past 196 the counter wraps to the palette's first entry.
  uint8_t counter = 196;
  GetNextColour(counter);
  EXPECT_EQ(GetNextColour(counter), MakeRGBColour(255, 102, 102));
}

// With the starting saturation and lightness, the five hues of the first pass.
TEST_F(SeriesColours, TheFirstPassStepsTheHueBySixty) {
  const RGBColor expected[] = {MakeRGBColour(255, 171, 129), MakeRGBColour(162, 255, 129),
                               MakeRGBColour(129, 236, 255), MakeRGBColour(200, 129, 255),
                               MakeRGBColour(255, 129, 132)};
  uint8_t counter = 14;
  for (const RGBColor& colour : expected) EXPECT_EQ(GetNextColour(counter), colour);
  EXPECT_EQ(counter, 58);
  EXPECT_EQ(graphSaturation, 239);
  EXPECT_EQ(graphLightness, 176);
}

TEST_F(SeriesColours, TheCounterRunsThroughThePaletteAndThePasses) {
  const uint8_t expected[] = {14, 74,  134, 194, 254, 58, 118, 178, 238,
                              42, 102, 162, 222, 26,  86, 146, 206, 10};
  uint8_t counter = 14;
  int wraps = 0;
  for (uint8_t step : expected) {
    EXPECT_EQ(counter, step);
    uint8_t before = counter;
    GetNextColour(counter);
    wraps += counter < before;
  }
  EXPECT_EQ(counter, 11);  // palette entry 10 taken on the way
  EXPECT_EQ(wraps, 4);
  EXPECT_EQ(graphLightness, 192 - 4 * 16);
}

// Twelve wraps take lightness from 192 to 0; the thirteenth makes it 240.
TEST_F(SeriesColours, TwelveWrapsDarkenToBlackThenWrapTheLightness) {
  for (int wrap = 1; wrap <= 13; ++wrap) {
    uint8_t counter = 200;
    GetNextColour(counter);
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(graphLightness, uint8_t(192 - 16 * wrap)) << wrap;
  }
  EXPECT_EQ(graphLightness, 240);
  EXPECT_EQ(graphSaturation, uint8_t(255 - 13 * 16));
}

// The state is shared: a second chart goes on where the first left off until the graph
// pane resets it.
TEST_F(SeriesColours, ChartsShareTheSaturationAndLightness) {
  uint8_t first = 254;
  GetNextColour(first);
  uint8_t second = 14;
  const RGBColor darker = GetNextColour(second);
  ResetGraphColours();
  second = 14;
  EXPECT_NE(GetNextColour(second), darker);
  EXPECT_EQ(graphSaturation, 255);
  EXPECT_EQ(graphLightness, 192);
}

// Saturation 0 is a grey of the lightness: each channel the upper byte of l × 65535 / 255.
TEST(HSLtoRGB, NoSaturationGivesAGreyOfTheLightness) {
  for (int lightness : {0, 1, 128, 192, 255}) {
    RGBColor colour;
    HSLtoRGB(77, 0, uint8_t(lightness), &colour);
    const uint8_t byte = uint8_t(uint16_t(lightness / 255.0 * 65535) >> 8);
    EXPECT_EQ(colour, MakeRGBColour(byte, byte, byte)) << lightness;
  }
  RGBColor red;
  HSLtoRGB(0, 255, 128, &red);
  EXPECT_EQ(red, MakeRGBColour(255, 1, 1));
}

}  // namespace
}  // namespace seriescolours_test
}  // namespace qs_test
