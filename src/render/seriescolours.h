// The one colour sequence every graph and chart colours its series from: fourteen fixed
// palette colours, then hues stepped around the colour wheel, each pass round the wheel a
// little darker and greyer than the last.
#pragma once

#include <cstdint>

struct RGBColor;

// Shared by every sequence for the life of the process; only the enquiry graph pane puts
// them back (ResetGraphColours) when it starts a new set of series.
extern uint8_t graphSaturation;  // 255 at start
extern uint8_t graphLightness;   // 192 at start
void ResetGraphColours();

// Hue, saturation and lightness on 0-255 scales; each channel keeps 8 bits, widened.
void HSLtoRGB(uint8_t hue, uint8_t saturation, uint8_t lightness, RGBColor* colour);
// The colour at the caller's counter (0 for a sequence's first colour), which advances.
RGBColor GetNextColour(uint8_t& counter);
