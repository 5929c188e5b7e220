// Series colours: the palette, the HSL conversion (the CSS one, on byte scales) and the
// stepping of the counter past the palette.
#include "render/seriescolours.h"

#include "foundation/core/waitcursor.h"  // MakeRGBColour
#include "platform/cursor.h"        // RGBColor

uint8_t graphSaturation = 255;
uint8_t graphLightness = 192;

namespace {

constexpr uint8_t kSeriesPaletteSize = 14;
constexpr uint8_t kSeriesPalette[kSeriesPaletteSize][3] = {
    {255, 102, 102}, {51, 102, 255}, {255, 204, 0},   {0, 136, 0},   {153, 51, 255},
    {255, 51, 204},  {0, 51, 153},   {153, 102, 0},   {0, 153, 153}, {255, 102, 0},
    {221, 0, 0},     {0, 238, 0},    {136, 136, 136}, {102, 0, 153},
};
// The hue moves this far a colour; a step that wraps past 255 darkens the next pass.
constexpr uint8_t kSeriesHueStep = 60;
constexpr uint8_t kSeriesPassFade = 16;

double SeriesHueChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (6 * t < 1) return p + (q - p) * 6 * t;
  if (2 * t < 1) return q;
  if (3 * t < 2) return p + (q - p) * (2.0 / 3.0 - t) * 6;
  return p;
}

// The upper byte of the channel on a 16-bit scale.
uint8_t SeriesChannelByte(double c) {
  return uint8_t(uint16_t(c * 65535) >> 8);
}

}  // namespace

void ResetGraphColours() {
  graphSaturation = 255;
  graphLightness = 192;
}

void HSLtoRGB(uint8_t hue, uint8_t saturation, uint8_t lightness, RGBColor* colour) {
  const double h = hue / 255.0, s = saturation / 255.0, l = lightness / 255.0;
  double r = l, g = l, b = l;
  if (s != 0) {
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    r = SeriesHueChannel(p, q, h + 1.0 / 3.0);
    g = SeriesHueChannel(p, q, h);
    b = SeriesHueChannel(p, q, h - 1.0 / 3.0);
  }
  *colour = MakeRGBColour(SeriesChannelByte(r), SeriesChannelByte(g), SeriesChannelByte(b));
}

RGBColor GetNextColour(uint8_t& counter) {
  if (counter < kSeriesPaletteSize) {
    const uint8_t* c = kSeriesPalette[counter++];
    return MakeRGBColour(c[0], c[1], c[2]);
  }
  RGBColor colour;
  HSLtoRGB(counter, graphSaturation, graphLightness, &colour);
  const bool wraps = counter > 255 - kSeriesHueStep;
  counter = uint8_t(counter + kSeriesHueStep);
  if (wraps) {
    graphSaturation = uint8_t(graphSaturation - kSeriesPassFade);
    graphLightness = uint8_t(graphLightness - kSeriesPassFade);
  }
  return colour;
}
