// Barcodes as a scanner sees them: every Code 128 image made from a table of texts and
// every valid EAN-13 image decodes with zbar to what was encoded, and what cannot be a
// barcode shows its message and scans as nothing. Also the images' sizes and bars, the
// measured rectangle, and the size and place a barcode takes in a rectangle.
#include "render/barcode.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "foundation/core/geometry.h"
#include "framework/views/canvas.h"
#include "framework/views/imagedata.h"
#include "parser/intrinsics/hashfns.h"
#include "platform/memory.h"
#include "render/barcode_support.h"
#include "support/errorlog.h"
#include "support/pstr.h"

namespace barcode_test {

using qs_test::GreyImage;
using qs_test::GreyOfPNG;
using qs_test::P;
using qs_test::ScanBarcodes;

// A handle that disposes itself.
struct PNG {
  Handle h;
  explicit PNG(Handle taken) : h(taken) {}
  PNG(const PNG&) = delete;
  PNG& operator=(const PNG&) = delete;
  ~PNG() { DisposeHandle(h); }
};

// A handle made from bytes, disposed with it.
struct Data {
  Handle h = nullptr;
  explicit Data(const std::string& bytes) { PtrToHand(bytes.data(), &h, Size(bytes.size())); }
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;
  ~Data() { DisposeHandle(h); }
};

// The encoded string as the Code128 built-in returns it: value 0 written as 128.
std::string BuiltInForm(std::string encoded) {
  for (char& c : encoded)
    if (c == 0) c = char(128);
  return encoded;
}

std::string Printable(const std::string& text) {
  std::string shown;
  for (unsigned char c : text)
    shown += c < 32 || c > 126 ? "\\x" + std::to_string(c) : std::string(1, char(c));
  return shown;
}

bool HasInk(const GreyImage& image) {
  for (uint8_t p : image.pixels)
    if (p < 128) return true;
  return false;
}

// The 13 digits of an EAN-13 code with its check digit, from the first 12.
std::string WithCheckDigit(const std::string& twelve) {
  int sum = 0;
  for (size_t i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return twelve + char('0' + (10 - sum % 10) % 10);
}

// ---- Code 128 ----

TEST(Code128Image, EveryTextScansBackAsItself) {
  std::vector<std::pair<std::string, char>> cases;
  // Every printable character, in every set that holds it.
  std::string printable;
  for (int c = 32; c < 127; ++c) printable += char(c);
  for (size_t at = 0; at < printable.size(); at += 40) {
    cases.push_back({printable.substr(at, 40), 0});
    cases.push_back({printable.substr(at, 40), 'B'});
  }
  for (int c = 32; c < 96; c += 32) cases.push_back({printable.substr(size_t(c - 32), 32), 'A'});
  // Every digit pair of set C, and runs of odd and even length in text.
  std::string pairs;
  for (int n = 0; n < 100; ++n) pairs += std::to_string(n / 10) + std::to_string(n % 10);
  cases.push_back({pairs, 0});
  cases.push_back({pairs.substr(0, 80), 'C'});
  for (const char* text : {"1", "12", "123", "1234567", "AB12345CD", "ab1234cd567", "0000"})
    cases.push_back({text, 0});
  cases.push_back({"1234", 'B'});
  cases.push_back({"123", 'C'});
  cases.push_back({"12ab34", 'C'});
  cases.push_back({"a12", 'A'});
  // Control characters, alone and between lower case (a change of set each time).
  std::string controls;
  for (int c = 1; c < 32; ++c) controls += char(c);
  cases.push_back({controls, 0});
  cases.push_back(
      {"a\tb\rc\x1b"
       "d",
       0});
  cases.push_back(
      {"\x7f"
       "x\x7f",
       0});
  // Lengths 1 to 80.
  for (size_t n : {1, 2, 5, 13, 20, 40, 79, 80}) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += char('A' + (i * 7) % 58);
    cases.push_back({text, 0});
  }
  for (const auto& [text, set] : cases) {
    SCOPED_TRACE(Printable(text) + " set " + (set ? std::string(1, set) : "auto"));
    std::string encoded = Code128Encode(text, set);
    ASSERT_FALSE(encoded.empty());
    PNG png(CreateBarcodePNG(P(BuiltInForm(encoded)), nullptr));
    ASSERT_NE(png.h, nullptr);
    std::vector<qs_test::ScannedSymbol> found = ScanBarcodes(png.h);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].type, "CODE-128");
    EXPECT_EQ(Printable(found[0].data), Printable(text));
  }
}

TEST(Code128Image, SizeBoundsAndBarsFollowTheValues) {
  std::string encoded = Code128Encode("123456", 0);  // six values
  ASSERT_EQ(encoded.size(), 6u);
  LongRect bounds{1, 2, 3, 4};
  PNG png(CreateBarcodePNG(P(encoded), &bounds));
  GreyImage image = GreyOfPNG(png.h);
  ASSERT_EQ(image.width, 6 * 88 + 176);
  ASSERT_EQ(image.height, 288);
  EXPECT_TRUE(EqualRect(bounds, LongRect{0, 0, 36, 88}));
  // Quiet zones of 10 modules both sides; start C (2 1 1 2 3 2) from pixel 80; every bar
  // runs the full height.
  for (int y : {0, 143, 287}) {
    for (int x = 0; x < 80; ++x) ASSERT_EQ(image.At(x, y), 255) << x << "," << y;
    for (int x = image.width - 80; x < image.width; ++x) ASSERT_EQ(image.At(x, y), 255) << x;
    for (int x = 80; x < 96; ++x) EXPECT_EQ(image.At(x, y), 0) << x;
    for (int x = 96; x < 104; ++x) EXPECT_EQ(image.At(x, y), 255) << x;
    // The stop's end bar: its last two modules.
    for (int x = image.width - 96; x < image.width - 80; ++x) EXPECT_EQ(image.At(x, y), 0) << x;
  }
}

TEST(Code128Image, ShortOrUnstartedEncodingsGiveNoBarcode) {
  // Under 4 values: no image, bounds untouched.
  LongRect bounds{1, 2, 3, 4};
  for (const std::string& encoded :
       {std::string(), std::string("\x68\x21"), std::string("\x68\x21\x5c")}) {
    EXPECT_EQ(CreateBarcodePNG(P(encoded), &bounds), nullptr);
    EXPECT_TRUE(EqualRect(bounds, LongRect{1, 2, 3, 4}));
  }
  EXPECT_EQ(CreateBarcodePNG(nullptr, nullptr), nullptr);
  // A first value that starts no set: the message, sized as the barcode would be.
  std::string unstarted = BuiltInForm(std::string("\x41\x21\x22\x23\x24\x6a", 6));
  PNG message(CreateBarcodePNG(P(unstarted), &bounds));
  GreyImage image = GreyOfPNG(message.h);
  EXPECT_EQ(image.width, 6 * 88 + 176);
  EXPECT_TRUE(EqualRect(bounds, LongRect{0, 0, 36, 88}));
  EXPECT_TRUE(HasInk(image));
  for (int x = 0; x < image.width; ++x) ASSERT_EQ(image.At(x, 0), 255) << "no bar at " << x;
  EXPECT_TRUE(ScanBarcodes(message.h).empty());
  // Values past the table draw nothing: a start and values 120 and 127 leave no bars.
  PNG past(CreateBarcodePNG(P(std::string("\x68\x78\x7f\x7f")), nullptr));
  GreyImage pastImage = GreyOfPNG(past.h);
  for (int x = 80 + 11 * 8; x < pastImage.width; ++x) ASSERT_EQ(pastImage.At(x, 100), 255) << x;
}

TEST(Code128Image, MeasuredRectangleFollowsTheModuleWidth) {
  std::string four = Code128Encode("12", 0);  // start, 12, check, stop
  ASSERT_EQ(four.size(), 4u);
  struct Case {
    int moduleWidth;
    bool quietZones;
    int16_t height;
    LongRect bounds;
  } cases[] = {
      {1, false, 0, {0, 0, 36, 46}},    // 15 % of 46 is under 36
      {1, true, 0, {0, 0, 36, 66}},     // quiet zones add 20 modules, not height
      {10, false, 0, {0, 0, 69, 460}},  // ceil(0.15 × 460)
      {3, false, 0, {0, 0, 36, 138}},   // 20.7 rounds up to 21, under 36
      {10, true, 50, {0, 0, 50, 660}},  // the height given
      {2, false, 0, {0, 0, 36, 92}},
  };
  for (const Case& c : cases) {
    LongRect bounds{9, 9, 9, 9};
    MeasureBarcode(P(four), c.moduleWidth, c.quietZones, &bounds, c.height);
    EXPECT_TRUE(EqualRect(bounds, c.bounds))
        << c.moduleWidth << " " << c.quietZones << " " << c.height << ": " << bounds.right << " x "
        << bounds.bottom;
  }
  LongRect empty{9, 9, 9, 9};
  MeasureBarcode(P(""), 4, true, &empty, 0);
  EXPECT_TRUE(EqualRect(empty, LongRect{}));
  // A module width from a document that overflows holds at the range's end.
  LongRect huge{};
  MeasureBarcode(P(four), INT_MAX, true, &huge, 0);
  EXPECT_EQ(huge.right, INT32_MAX);
  EXPECT_EQ(huge.bottom, INT32_MAX);
}

// ---- Placing ----

// Keeps the rectangle every image is drawn into.
class PlacingCanvas : public MCanvas {
 public:
  void DrawImage(Handle data, const LongRect* rect, int page, PNGImage**, uint8_t) override {
    drawn.push_back(*rect);
    pages.push_back(page);
    EXPECT_NE(data, nullptr);
  }
  std::vector<LongRect> drawn;
  std::vector<int> pages;
};

TEST(BarcodePlacing, ScaleHeightAndJustificationFollowTheRectangle) {
  LongRect pngBounds{};
  PNG png(CreateBarcodePNG(P(Code128Encode("12", 0)), &pngBounds));
  ASSERT_EQ(pngBounds.right, 66);
  struct Case {
    LongRect rect;
    char justification;
    LongRect drawn;
  } cases[] = {
      // Ratio above 2: scale 2, 96 high before scaling.
      {{10, 20, 400, 170}, 'L', {10, 20, 202, 152}},
      {{10, 20, 400, 170}, 'C', {10, 29, 202, 161}},
      {{10, 20, 400, 170}, 'R', {10, 38, 202, 170}},
      {{10, 20, 400, 170}, 'D', {10, 38, 202, 170}},
      {{10, 20, 400, 170}, char(-1), {10, 38, 202, 170}},
      // Ratio 1 and 1.5: scale 1, 36 high.
      {{0, 0, 100, 66}, 'C', {0, 0, 36, 66}},
      {{0, 0, 100, 99}, 'L', {0, 0, 36, 66}},
      {{0, 0, 100, 99}, 'C', {0, 16, 36, 82}},
      // Exactly 2: scale 2, but the smaller height.
      {{0, 0, 100, 132}, 'L', {0, 0, 72, 132}},
      // Under 1: the ratio.
      {{0, 0, 100, 33}, 'L', {0, 0, 18, 33}},
  };
  for (const Case& c : cases) {
    PlacingCanvas canvas;
    int16_t height = DrawBarcodePNGWithAppropriateSizeInRect(&canvas, png.h, &c.rect, &pngBounds,
                                                             c.justification);
    ASSERT_EQ(canvas.drawn.size(), 1u);
    const LongRect& d = canvas.drawn[0];
    EXPECT_TRUE(EqualRect(d, c.drawn))
        << int(c.justification) << " in " << c.rect.right - c.rect.left << ": " << d.left << ","
        << d.top << " " << d.right << "," << d.bottom;
    EXPECT_EQ(height, c.drawn.bottom - c.drawn.top);
    EXPECT_EQ(canvas.pages[0], 1);
  }
  // No canvas: only the height.
  LongRect wide{0, 0, 100, 150};
  EXPECT_EQ(DrawBarcodePNGWithAppropriateSizeInRect(nullptr, png.h, &wide, &pngBounds, 'C'), 192);
}

TEST(BarcodePlacing, NothingToPlaceDrawsNothing) {
  LongRect pngBounds{};
  PNG png(CreateBarcodePNG(P(Code128Encode("12", 0)), &pngBounds));
  LongRect rect{0, 0, 100, 150};
  const LongRect emptyBounds[] = {{}, {0, 0, 36, 0}, {0, 10, 36, 10}, {0, 66, 36, 0}};
  for (const LongRect& bounds : emptyBounds) {
    PlacingCanvas canvas;
    EXPECT_EQ(DrawBarcodePNGWithAppropriateSizeInRect(&canvas, png.h, &rect, &bounds, 'C'), 0);
    EXPECT_TRUE(canvas.drawn.empty());
  }
  PlacingCanvas canvas;
  for (const LongRect& narrow : {LongRect{0, 50, 100, 50}, LongRect{0, 50, 100, 10}}) {
    EXPECT_EQ(DrawBarcodePNGWithAppropriateSizeInRect(&canvas, png.h, &narrow, &pngBounds, 'C'), 0);
  }
  EXPECT_EQ(DrawBarcodePNGWithAppropriateSizeInRect(&canvas, nullptr, &rect, &pngBounds, 'C'), 0);
  EXPECT_EQ(DrawBarcodePNGWithAppropriateSizeInRect(&canvas, png.h, nullptr, &pngBounds, 'C'), 0);
  EXPECT_TRUE(canvas.drawn.empty());
  // Rectangles at the ends of the range hold there instead of wrapping.
  LongRect far{INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX};
  EXPECT_EQ(DrawBarcodePNGWithAppropriateSizeInRect(&canvas, png.h, &far, &pngBounds, 'R'), 5);
  LongRect vast{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  EXPECT_EQ(DrawBarcodePNGWithAppropriateSizeInRect(&canvas, png.h, &vast, &pngBounds, 'C'), 192);
}

TEST(BarcodePlacing, APlacedBarcodeStillScansOnThePage) {
  MCanvas* page = MCanvas::CreatePNGRenderingCanvas(400, 400, 1);
  LongRect all{0, 0, 400, 400};
  page->EraseRect(&all);
  ASSERT_TRUE(qs_test::DrawSampleBarcodes(page, LongRect{10, 10, 390, 390}, "QS-0042/b",
                                          WithCheckDigit("501234567890")));
  PNG png(page->EndPNGRenderingToHandle());
  delete page;
  std::vector<qs_test::ScannedSymbol> found = ScanBarcodes(png.h);
  ASSERT_EQ(found.size(), 2u);
  std::vector<std::string> read = {found[0].data, found[1].data};
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, (std::vector<std::string>{"5012345678900", "QS-0042/b"}));
}

// ---- EAN-13 ----

TEST(EAN13Image, ValidCodesScanAsTheirDigits) {
  // The weighted sum of 400638133393 is 89: check digit 1. The others take every first
  // digit, and so every parity pattern of the left half.
  std::vector<std::string> codes = {"4006381333931"};
  for (char first = '0'; first <= '9'; ++first)
    codes.push_back(WithCheckDigit(std::string(1, first) + "12345678901"));
  codes.push_back(WithCheckDigit("000000000000"));
  codes.push_back(WithCheckDigit("999999999999"));
  for (const std::string& code : codes) {
    SCOPED_TRACE(code);
    LongRect bounds{};
    PNG png(CreateEAN13PNG(P(code), &bounds));
    GreyImage image = GreyOfPNG(png.h);
    EXPECT_EQ(image.width, 444);
    EXPECT_EQ(image.height, 288);
    EXPECT_TRUE(EqualRect(bounds, LongRect{0, 0, 72, 111}));
    std::vector<qs_test::ScannedSymbol> found = ScanBarcodes(png.h);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].type, "EAN-13");
    EXPECT_EQ(found[0].data, code);
  }
}

TEST(EAN13Image, GuardsRunLongerThanDigitBars) {
  PNG png(CreateEAN13PNG(P("4006381333931"), nullptr));
  GreyImage image = GreyOfPNG(png.h);
  // Left guard at 9 modules (36 px), 66 modules tall; the first digit's bars end at 61.
  for (int x : {36, 39, 44, 47}) {
    EXPECT_EQ(image.At(x, 0), 0) << x;
    EXPECT_EQ(image.At(x, 263), 0) << x;
    EXPECT_EQ(image.At(x, 264), 255) << x;
  }
  EXPECT_EQ(image.At(40, 100), 255);  // the guard's space
  // Digit 2 ('0', L: space 3, bar 2, space 1, bar 1) from 48: its first bar at 60..67.
  EXPECT_EQ(image.At(56, 100), 255);
  EXPECT_EQ(image.At(60, 243), 0);
  EXPECT_EQ(image.At(60, 244), 255);
  // Centre guard at 220 and 228, right guard at 404 and 412.
  for (int x : {220, 228, 404, 412}) EXPECT_EQ(image.At(x, 263), 0) << x;
  // Nothing right of the right guard but the quiet zone.
  for (int x = 416; x < 444; ++x) EXPECT_EQ(image.At(x, 100), 255) << x;
}

TEST(EAN13Image, CodesThatCannotBeShowTheirMessageAndScanAsNothing) {
  const char* codes[] = {"4006381333932", "400638133393", "40063813339x1", "40063813339311",
                         "4006381333 31"};
  for (const char* code : codes) {
    SCOPED_TRACE(code);
    PNG png(CreateEAN13PNG(P(code), nullptr));
    GreyImage image = GreyOfPNG(png.h);
    EXPECT_TRUE(HasInk(image));
    // No guard bar reaches the top.
    for (int x = 0; x < image.width; ++x) ASSERT_EQ(image.At(x, 0), 255) << x;
    EXPECT_TRUE(ScanBarcodes(png.h).empty());
  }
  // An empty code: a blank image.
  PNG blank(CreateEAN13PNG(P(""), nullptr));
  EXPECT_FALSE(HasInk(GreyOfPNG(blank.h)));
}

// The messages themselves, as the canvas writes them.
class TextCanvas : public MCanvas {
 public:
  void TextBox(const char* text, int32_t length, const LongRect*, char) override {
    texts.emplace_back(text, size_t(length));
  }
  void WriteText(const char* text, int16_t length, const LongRect* rect, char align) override {
    texts.emplace_back(text, size_t(length));
    places.push_back(*rect);
    aligns.push_back(align);
  }
  void FillSolidRect(const LongRect* rect) override { bars.push_back(*rect); }
  std::vector<std::string> texts;
  std::vector<LongRect> places;
  std::vector<char> aligns;
  std::vector<LongRect> bars;
};

TEST(EAN13Image, DrawingStepsWriteDigitsUnderTheirBars) {
  struct Case {
    const char* digits;
    std::vector<std::string> texts;
  } cases[] = {
      {"4006381333932", {"EAN13 checksum is incorrect"}},
      {"400638133393", {"EAN13/GTIN codes should be 13 digits"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    TextCanvas canvas;
    EAN13(&canvas).DrawEan13(P(c.digits));
    EXPECT_EQ(canvas.texts, c.texts) << c.digits;
    EXPECT_TRUE(canvas.bars.empty());
  }
  TextCanvas canvas;
  EAN13(&canvas).DrawEan13(P("4006381333931"));
  std::string written;
  for (const std::string& t : canvas.texts) written += t;
  EXPECT_EQ(written, "4006381333931");
  // The first digit left of the guard, each other one from its own bars' left.
  EXPECT_TRUE(EqualRect(canvas.places[0], LongRect{252, 4, 288, 84}));
  EXPECT_TRUE(EqualRect(canvas.places[1], LongRect{252, 48, 288, 96}));
  EXPECT_TRUE(EqualRect(canvas.places[7], LongRect{252, 236, 288, 284}));
  for (char align : canvas.aligns) EXPECT_EQ(align, 'L');
  // 3 guards of 2 bars and 2 bars a digit.
  EXPECT_EQ(canvas.bars.size(), 6u + 12 * 2);
  // A parity that is none writes the digit alone.
  TextCanvas alone;
  EAN13(&alone).DrawDigit('X', '7');
  EXPECT_EQ(alone.texts, std::vector<std::string>{"7"});
  EXPECT_TRUE(alone.bars.empty());
}

// ---- Decoding ----

// The canvas's grey images are decoded by a path of their own: it gives the levels
// gdk-pixbuf gives, and damaged or unusual grey data goes the general way.
std::vector<uint32_t> Pixels(cairo_surface_t* surface) {
  std::vector<uint32_t> pixels;
  cairo_surface_flush(surface);
  int width = cairo_image_surface_get_width(surface),
      stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                         size_t(y) * size_t(stride))[x]);
  return pixels;
}

std::vector<uint32_t> PixbufPixels(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                          nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  std::vector<uint32_t> pixels;
  if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
    int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y)
      for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x) {
        const guchar* p = gdk_pixbuf_read_pixels(pixbuf) + size_t(y) * size_t(stride) +
                          size_t(x) * size_t(channels);
        pixels.push_back(0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
      }
  }
  g_object_unref(loader);
  return pixels;
}

std::string HandleBytes(Handle h) {
  return std::string(*h, size_t(GetHandleSize(h)));
}

// The PNG with a chunk put in after the header, its CRC computed.
std::string WithChunk(const std::string& png, const std::string& type, const std::string& data) {
  std::string chunk = type + data;
  uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.data()),
                                uInt(chunk.size())));
  auto bigEndian = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
  };
  return png.substr(0, 33) + bigEndian(uint32_t(data.size())) + chunk + bigEndian(crc) +
         png.substr(33);
}

TEST(BarcodeDecoding, GreyImagesDecodeToTheLevelsWrittenAndDamageToNothing) {
  MCanvas* canvas = MCanvas::CreatePNGRenderingCanvas(61, 23, 0);
  for (int i = 0; i < 8; ++i) {
    RGBColor level{uint16_t(i * 9000), uint16_t(65535 - i * 8000), uint16_t(i * 3000)};
    canvas->SetForeColor(&level, 1);
    LongRect band{0, i * 8, 23 - i, i * 8 + 8};
    canvas->FillSolidRect(&band);
  }
  PNG png(canvas->EndPNGRenderingToHandle());
  delete canvas;
  std::string bytes = HandleBytes(png.h);
  ASSERT_EQ(bytes[25], 0);  // grey
  PNGImage image(png.h);
  ASSERT_NE(image.GetImage(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_format(image.GetImage()), CAIRO_FORMAT_RGB24);
  EXPECT_EQ(Pixels(image.GetImage()), PixbufPixels(bytes));

  // Transparency makes it another kind of image: decoded with its alpha.
  std::string transparent = WithChunk(bytes, "tRNS", std::string("\0\0", 2));
  Data withAlpha(transparent);
  PNGImage alpha(withAlpha.h);
  ASSERT_NE(alpha.GetImage(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_format(alpha.GetImage()), CAIRO_FORMAT_ARGB32);

  // A damaged image data chunk and a header that lies about the size decode to nothing.
  size_t idat = bytes.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  std::string damaged = bytes;
  damaged[idat + 6] = char(damaged[idat + 6] ^ 0x5A);
  std::string resized = bytes;
  resized[19] = 62;  // width 62, CRC of the header now wrong
  qs_test::ErrorLog errors;
  for (const std::string& bad : {damaged, resized, bytes.substr(0, bytes.size() - 20)}) {
    Data data(bad);
    PNGImage none(data.h);
    EXPECT_EQ(none.GetImage(), nullptr);
  }
  EXPECT_TRUE(errors.Has("failed to load image"));
}

}  // namespace barcode_test
