// Conversions between the framework's data and what the drawing layer takes: P-strings,
// UTF-8 handles and C strings as text (Mac Roman when they are not UTF-8, so that older
// documents still show), text measured with pango, 16-bit RGB colours as cairo's
// components, rounded rectangles as cairo paths, and named icons drawn tinted into an
// image surface.
#pragma once

#include <string>

#include "platform/mactypes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
struct RGBColor;

// Logs "invalid UTF8 pstr" with the converted text when it had to convert.
std::string StringWithPascalString(ConstStringPtr text);
std::string StringWithUTF8Handle(Handle text);  // no log
// Logs "invalid UTF8 string" when it had to convert.
std::string StringWithUTF8StringFallingBackToMacRoman(const char* text);

struct TextSize {
  double width = 0;
  double height = 0;
};
// The size the text takes laid out within the width (height unbounded) in the font, a
// pango font description such as "DejaVu Sans 12".
TextSize SizeWithWidth(const std::string& text, double width, const std::string& font);
// The width of the text on one line.
double WidthWithFont(const std::string& text, const std::string& font);

struct ColourComponents {
  double red = 0, green = 0, blue = 0, alpha = 1;
};
ColourComponents ColourWithRGBRec(const RGBColor& colour);

// Appends the rounded rectangle to the current path: nothing for an empty rectangle, the
// plain rectangle for a radius of 0 or less, the radius at most half the shorter side.
void AppendRoundedRect(cairo_t* cr, double x, double y, double width, double height,
                       double radius);

// A new width × height surface with the named image drawn into it, scaled, in the
// colour given (its shape taken from the image's alpha) or as it is without one. Null
// when there is no such image.
cairo_surface_t* IconSurface(const char* name, int width, int height, const RGBColor* tint);
