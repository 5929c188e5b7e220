// Code 128 and EAN-13 barcodes drawn as grey PNG images without anti-aliasing, so that
// every bar has hard edges at any later scale. A Code 128 image is 8 pixels a module and
// is shown at an eighth of its size; an EAN-13 image is 4 pixels a module, shown at a
// quarter.
#include "render/barcode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/core/geometry.h"
#include "foundation/bytes/saturate.h"
#include "framework/views/canvas.h"

namespace {

// Bar and space widths in modules, bar first, of the Code 128 symbol values 0 to 105 (six
// elements, 11 modules) and the stop, 106 (seven elements, 13 modules).
constexpr const char* kCode128Patterns[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312",  "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122",  "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122",  "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123",  "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",  "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311",  "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411",  "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412",  "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",  "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211",  "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113",  "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};

constexpr int kCode128ModulePixels = 8;
constexpr int kCode128QuietPixels = 10 * kCode128ModulePixels;
constexpr int kCode128ImageHeight = 288;
constexpr int kLeastCode128Values = 4;
constexpr double kCode128BoundsScale = 1.0 / kCode128ModulePixels;

constexpr int kEAN13ImageWidth = EAN13::kWidthModules * EAN13::kModuleUnits;  // 444
constexpr int kEAN13ImageHeight = 288;

// Widths of an EAN-13 digit's four elements in its L code: space, bar, space, bar.
constexpr const char* kEANWidths[10] = {"3211", "2221", "2122", "1411", "1132",
                                        "1231", "1114", "1312", "1213", "3112"};
// Parity of digits 3 to 7 by the first digit (digit 2 is always L).
constexpr const char* kEANParities[10] = {"LLLLL", "LGLGG", "LGGLG", "LGGGL", "GLLGG",
                                          "GGLLG", "GGGLL", "GLGLG", "GLGGL", "GGLGL"};

LongRect Rect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return {SaturatingCast<int32_t>(double(top)), SaturatingCast<int32_t>(double(left)),
          SaturatingCast<int32_t>(double(bottom)), SaturatingCast<int32_t>(double(right))};
}

// The whole image, with a pixel to spare at the left and bottom, in the background colour.
void EraseImage(MCanvas* canvas, int width, int height) {
  LongRect all = Rect(-1, 0, width, height + 1);
  canvas->EraseRect(&all);
}

// Text wrapped in the area, the block of lines centred in it both ways.
void WriteCentred(MCanvas* canvas, const char* text, const LongRect& area) {
  auto length = int32_t(std::strlen(text));
  LongRect block = area;
  canvas->SizeText(text, length, &block, 'C');
  block.bottom = std::min(block.bottom, area.bottom);
  CentreRect(block, area);
  canvas->TextBox(text, length, &block, 'C');
}

}  // namespace

void MeasureBarcode(ConstStringPtr encoded, int moduleWidth, bool quietZones, LongRect* bounds,
                    int16_t height) {
  if (!bounds) return;
  *bounds = LongRect{};
  if (!encoded || encoded[0] == 0) return;
  double width = (double(encoded[0]) * 11 + 2) * moduleWidth;
  double right = quietZones ? width + 20.0 * moduleWidth : width;
  double bottom = height != 0 ? height : std::max(std::ceil(0.15 * width), 36.0);
  bounds->right = SaturatingInt32(right);
  bounds->bottom = SaturatingInt32(bottom);
}

Handle CreateBarcodePNG(ConstStringPtr encoded, LongRect* bounds) {
  int count = encoded ? encoded[0] : 0;
  if (count < kLeastCode128Values) return nullptr;
  int width =
      count * 11 * kCode128ModulePixels + 2 * kCode128QuietPixels + 2 * kCode128ModulePixels;
  MCanvas* canvas = MCanvas::CreatePNGRenderingCanvas(width, kCode128ImageHeight, 0);
  if (bounds) {
    *bounds = Rect(0, 0, width, 0);
    ScaleRect(*bounds, kCode128BoundsScale);
    bounds->bottom = kCode128ImageHeight / kCode128ModulePixels;
  }
  EraseImage(canvas, width, kCode128ImageHeight);
  int first = encoded[1] % 128;
  if (first < 103 || first > 105) {
    canvas->CanvasCreateFont("Arial", 96, 0);
    WriteCentred(canvas, "invalid encoding. Use Code128() function",
                 Rect(0, 0, width, kCode128ImageHeight));
  } else {
    int32_t x = kCode128QuietPixels;
    for (int i = 1; i <= count; ++i) {
      int value = encoded[i] % 128;
      if (value > 106) continue;  // no symbol has it
      bool bar = true;
      for (const char* w = kCode128Patterns[value]; *w; ++w, bar = !bar) {
        int32_t step = (*w - '0') * kCode128ModulePixels;
        if (bar) {
          LongRect r = Rect(x, 0, x + step, kCode128ImageHeight);
          canvas->FillSolidRect(&r);
        }
        x += step;
      }
    }
  }
  Handle png = canvas->EndPNGRenderingToHandle();
  delete canvas;
  return png;
}

int16_t DrawBarcodePNGWithAppropriateSizeInRect(MCanvas* canvas, Handle png, const LongRect* rect,
                                                const LongRect* pngBounds, char justification) {
  if (!png || !*png || !rect || !pngBounds) return 0;
  int64_t boundsWidth = int64_t(pngBounds->right) - pngBounds->left;
  if (boundsWidth <= 0 || int64_t(pngBounds->bottom) - pngBounds->top <= 0) return 0;
  int64_t rectWidth = int64_t(rect->right) - rect->left;
  if (rectWidth <= 0) return 0;  // a scale of 0 or below would draw nothing, or mirrored
  float ratio = float(double(rectWidth) / double(boundsWidth));
  double scale = ratio <= 1 ? ratio : ratio < 2 ? 1 : 2;
  double height = std::max(ratio > 2 ? 96.0 : 36.0, 0.15 * pngBounds->right);
  LongRect target = *pngBounds;
  target.bottom = SaturatingInt32(double(target.top) + double(SaturatingInt32(height)));
  ScaleRect(target, scale);
  LongOffsetRect(target, rect->left, rect->top);
  int64_t spare = int64_t(rect->right) - target.right;
  if (justification == 'C')
    LongOffsetRect(target, SaturatingInt32(double(spare / 2)), 0);
  else if (justification == 'R' || justification == 'D' || justification == char(-1))
    LongOffsetRect(target, SaturatingInt32(double(spare)), 0);
  // Without interpolation bars keep hard edges at every scale: no grey a scanner must guess at.
  if (canvas) canvas->DrawImage(png, &target, 1, nullptr, 1);
  return SaturatingCast<int16_t>(double(int64_t(target.bottom) - target.top));
}

Handle CreateEAN13PNG(ConstStringPtr digits, LongRect* bounds) {
  MCanvas* canvas = MCanvas::CreatePNGRenderingCanvas(kEAN13ImageWidth, kEAN13ImageHeight, 0);
  canvas->CanvasCreateFont(gSystemFontName, 32, 0);
  if (bounds) *bounds = Rect(0, 0, EAN13::kWidthModules, kEAN13ImageHeight / EAN13::kModuleUnits);
  EraseImage(canvas, kEAN13ImageWidth, kEAN13ImageHeight);
  EAN13(canvas).DrawEan13(digits);
  Handle png = canvas->EndPNGRenderingToHandle();
  delete canvas;
  return png;
}

// ---- EAN13 ----

void EAN13::WriteMessage(const char* message) {
  WriteCentred(canvas_, message,
               Rect(0, 0, kWidthModules * kModuleUnits, kBarModules * kModuleUnits));
}

void EAN13::Bar(int32_t left, int32_t modules, int32_t heightModules) {
  LongRect r = Rect(left, 0, left + modules * kModuleUnits, heightModules * kModuleUnits);
  canvas_->FillSolidRect(&r);
}

void EAN13::DrawEan13(ConstStringPtr digits) {
  if (!canvas_ || !digits || digits[0] == 0) return;
  const int m = kModuleUnits;
  bool allDigits = digits[0] == 13;
  for (int i = 1; allDigits && i <= 13; ++i) allDigits = digits[i] >= '0' && digits[i] <= '9';
  if (!allDigits) return WriteMessage("EAN13/GTIN codes should be 13 digits");
  int sum = 0;
  for (int i = 1; i <= 12; ++i) sum += (digits[i] - '0') * (i % 2 == 1 ? 1 : 3);
  if ((10 - sum % 10) % 10 != digits[13] - '0') return WriteMessage("EAN13 checksum is incorrect");

  const int guardModules = kBarModules + kGuardExtensionModules;
  x_ = int16_t(9 * m);
  LongRect first = Rect(x_ - 8 * m, 63 * m, x_ + 12 * m, 72 * m);
  canvas_->WriteText(reinterpret_cast<const char*>(&digits[1]), 1, &first, 'L');
  Bar(x_, 1, guardModules);
  Bar(x_ + 2 * m, 1, guardModules);
  x_ = int16_t(x_ + 3 * m);
  DrawDigit('L', char(digits[2]));
  const char* parities = kEANParities[digits[1] - '0'];
  for (int i = 3; i <= 7; ++i) DrawDigit(parities[i - 3], char(digits[i]));
  x_ = int16_t(x_ + m);
  Bar(x_, 1, guardModules);
  Bar(x_ + 2 * m, 1, guardModules);
  x_ = int16_t(x_ + 4 * m);
  for (int i = 8; i <= 13; ++i) DrawDigit('R', char(digits[i]));
  Bar(x_, 1, guardModules);
  Bar(x_ + 2 * m, 1, guardModules);
  x_ = int16_t(x_ + 3 * m);
}

void EAN13::DrawDigit(char parity, char digit) {
  if (!canvas_) return;
  const int m = kModuleUnits;
  LongRect text = Rect(x_, 63 * m, x_ + 12 * m, 72 * m);
  canvas_->WriteText(&digit, 1, &text, 'L');
  if (digit < '0' || digit > '9' || (parity != 'L' && parity != 'G' && parity != 'R')) return;
  const char* widths = kEANWidths[digit - '0'];
  // Element order by parity: L space first as listed, G space first reversed, R bar first.
  bool bar = parity == 'R';
  for (int i = 0; i < 4; ++i, bar = !bar) {
    int w = widths[parity == 'G' ? 3 - i : i] - '0';
    if (bar) Bar(x_, w, kBarModules);
    x_ = int16_t(x_ + w * m);
  }
}
