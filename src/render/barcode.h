// Barcodes as PNG images: Code 128 drawn from the symbol values the Code128 built-in
// encodes (a P-string, value 0 written as 128), EAN-13 drawn straight from its 13 digits,
// and the sizes and places the images take on a canvas.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

struct LongRect;
class MCanvas;

// The rectangle (0, 0, width, height) a Code 128 barcode of the encoded values needs at the
// module width: 11 modules a value and 2 for the stop's end bar, 10 more on each side for
// quiet zones when asked; the height given, or with 0 the larger of 15 % of the width and
// 36. An empty string gives the empty rectangle.
void MeasureBarcode(ConstStringPtr encoded, int moduleWidth, bool quietZones, LongRect* bounds,
                    int16_t height);

// A new handle of grey PNG data of the barcode, 8 pixels a module and 288 high with quiet
// zones; null for fewer than 4 values. An encoding that does not begin with a start value
// gives an image of the message that says so. bounds (when given) receives the image's
// rectangle at one eighth of its pixel size.
Handle CreateBarcodePNG(ConstStringPtr encoded, LongRect* bounds);

// Draws the PNG (when there is a canvas) into the rectangle at a scale chosen from their
// widths, justified 'C' centred, 'R', 'D' or -1 right, else left; pngBounds as
// CreateBarcodePNG gave them. Returns the height used; 0, drawing nothing, without a PNG,
// with empty bounds or in a rectangle without width.
int16_t DrawBarcodePNGWithAppropriateSizeInRect(MCanvas* canvas, Handle png, const LongRect* rect,
                                                const LongRect* pngBounds, char justification);

// A new handle of the 444 × 288 grey PNG of an EAN-13 code from a P-string of its 13
// digits, human-readable digits under the bars; a wrong length, a character that is no
// digit or a wrong check digit gives an image of the message that says so instead. bounds
// (when given) receives (0, 0, 111, 72), a quarter of the pixel size.
Handle CreateEAN13PNG(ConstStringPtr digits, LongRect* bounds);

// The drawing steps of CreateEAN13PNG on a canvas, in units of the canvas.
class EAN13 {
 public:
  explicit EAN13(MCanvas* canvas) : canvas_(canvas) {}

  // Guards and the 13 digits' bars and characters; the message instead when the digits
  // are not a valid code; nothing for an empty string.
  void DrawEan13(ConstStringPtr digits);
  // The digit's character, then its bars at the current place in the parity's code ('L',
  // 'G' or 'R'; any other writes the character only), moving past them.
  void DrawDigit(char parity, char digit);

  static constexpr int16_t kWidthModules = 111;
  static constexpr int16_t kBarModules = 61;
  static constexpr int16_t kGuardExtensionModules = 5;
  static constexpr int16_t kModuleUnits = 4;

 private:
  void WriteMessage(const char* message);
  void Bar(int32_t left, int32_t modules, int32_t heightModules);

  MCanvas* canvas_;
  int16_t x_ = 0;
};
