// Barcodes read back as a scanner reads them: PNG data or a region of a screenshot turned
// into grey pixels and handed to zbar; and a pair of sample barcodes drawn into a rectangle
// of any canvas, for tests that show them in windows. Programs that include this link zbar.
#pragma once

#include <cairo.h>
#include <zbar.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/geometry.h"
#include "framework/views/canvas.h"
#include "parser/intrinsics/hashfns.h"
#include "platform/memory.h"
#include "render/barcode.h"
#include "support/pstr.h"

namespace qs_test {

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // one byte a pixel, rows packed
  uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The green channel of an image surface's region (the whole surface without one).
inline GreyImage GreyOfSurface(cairo_surface_t* surface, const LongRect* region = nullptr) {
  GreyImage grey;
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return grey;
  cairo_surface_flush(surface);
  int width = cairo_image_surface_get_width(surface),
      height = cairo_image_surface_get_height(surface);
  int left = 0, top = 0, right = width, bottom = height;
  if (region) {
    left = std::clamp(region->left, 0, width);
    right = std::clamp(region->right, left, width);
    top = std::clamp(region->top, 0, height);
    bottom = std::clamp(region->bottom, top, height);
  }
  grey.width = right - left;
  grey.height = bottom - top;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = top; y < bottom; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = left; x < right; ++x) grey.pixels.push_back(uint8_t(row[x] >> 8 & 0xFF));
  }
  return grey;
}

inline GreyImage GreyOfPNG(Handle png) {
  struct Reader {
    const unsigned char* at;
    size_t left;
  } reader{png && *png ? reinterpret_cast<const unsigned char*>(*png) : nullptr,
           png && *png ? size_t(GetHandleSize(png)) : 0};
  if (!reader.at) return {};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (length > r->left) return CAIRO_STATUS_READ_ERROR;
        std::copy(r->at, r->at + length, data);
        r->at += length;
        r->left -= length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  GreyImage grey = GreyOfSurface(surface);
  cairo_surface_destroy(surface);
  return grey;
}

struct ScannedSymbol {
  std::string type;  // "CODE-128", "EAN-13", ...
  std::string data;
};

// Every symbol zbar finds in the image.
inline std::vector<ScannedSymbol> ScanBarcodes(const GreyImage& grey) {
  std::vector<ScannedSymbol> found;
  if (grey.width <= 0 || grey.height <= 0) return found;
  using namespace zbar;  // the C interface lives there when included from C++
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
  // An EAN-13 code that starts with 0 is read as itself, not as the UPC-A code it holds.
  zbar_image_scanner_set_config(scanner, ZBAR_UPCA, ZBAR_CFG_ENABLE, 0);
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, unsigned(grey.width), unsigned(grey.height));
  zbar_image_set_data(image, grey.pixels.data(), grey.pixels.size(), nullptr);
  zbar_scan_image(scanner, image);
  for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image); symbol;
       symbol = zbar_symbol_next(symbol)) {
    found.push_back(
        {zbar_get_symbol_name(zbar_symbol_get_type(symbol)),
         std::string(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol))});
  }
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return found;
}

inline std::vector<ScannedSymbol> ScanBarcodes(Handle png) {
  return ScanBarcodes(GreyOfPNG(png));
}

// A Code 128 barcode of the text at the top of the area, placed as forms and reports place
// it, and an EAN-13 one of the digits centred in what is left below it, at twice its bounds
// when that fits. Returns false when either could not be made.
inline bool DrawSampleBarcodes(MCanvas* canvas, const LongRect& area, const std::string& text,
                               const std::string& digits) {
  std::string encoded = Code128Encode(text, 0);
  LongRect code128Bounds{}, eanBounds{};
  Handle code128 = CreateBarcodePNG(P(encoded), &code128Bounds);
  Handle ean = CreateEAN13PNG(P(digits), &eanBounds);
  int32_t used =
      DrawBarcodePNGWithAppropriateSizeInRect(canvas, code128, &area, &code128Bounds, 'C');
  if (ean) {
    LongRect below{area.top + used + 8, area.left, area.bottom, area.right};
    int32_t width = eanBounds.right * 2, height = eanBounds.bottom * 2;
    if (width > below.right - below.left || height > below.bottom - below.top) {
      width = eanBounds.right;
      height = eanBounds.bottom;
    }
    LongRect placed{0, 0, height, width};
    CentreRect(placed, below);
    canvas->DrawImage(ean, &placed, 1, nullptr, 0);
  }
  bool made = code128 && ean;
  DisposeHandle(code128);
  DisposeHandle(ean);
  return made;
}

}  // namespace qs_test
