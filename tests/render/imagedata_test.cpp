// Image data over images made here: signatures, PDF pages and frames, bitmap contexts,
// decoded images, the choice of encoding and the shrinking of large images, and damaged
// or hostile data, which decodes to nothing and draws nothing.
#include "render/imagedata.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "framework/views/imagedata.h"
#include "platform/memory.h"
#include "support/errorlog.h"
#include "support/pstr.h"
#include "support/tempfolder.h"

namespace imagedata_test {

// Makes small images and PDFs in memory, passes them as handles to the image functions and checks
// the results by decoding them again or reading pixels. The builders come first: photographs with
// a chosen amount of grain, PDFs from cairo or written by hand, and a bare PNG header. Data owns
// the handles that go in and the new ones that come out, and Decode judges encoded results through
// gdk-pixbuf. The tests then go from recognising data through drawing, decoding and re-encoding to
// shrinking. The last one feeds broken data to the same functions.
constexpr OSType kPDF = MakeFourCC("PDF "), kPNG = MakeFourCC("PNG "), kJPEG = MakeFourCC("JPEG");

// ---- fixtures ----

// Smooth gradients with `noise` of deterministic grain in the first `band` rows (all rows
// when band is negative): grain makes PNG large and JPEG much less so.
GdkPixbuf* Photo(int width, int height, int noise, int band = -1, bool alpha = false) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  // The fixed seed gives the same pixels on each call, so a test can encode a photo again and
  // compare it byte for byte with the first.
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    bool grainy = band < 0 || y < band;
    for (int x = 0; x < width; ++x) {
      // Rows may be padded, so a row is found by the stride and not by width times channels.
      guchar* at = pixels + size_t(y) * stride + size_t(x) * channels;
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        // The ground lies between 96 and 159. In an image 600 wide, x = 300 gives red 96 + 300 *
        // 64 / 600 = 128.
        int v = 96 + (c == 0 ? x * 64 / width : c == 1 ? y * 64 / height : 32);
        // The top byte is used because the low bits of such a generator repeat after short
        // periods. With noise 64 the remainder is 0 to 128, so the grain runs from -64 to 64.
        if (grainy && noise) v += int(seed >> 24) % (2 * noise + 1) - noise;
        at[c] = guchar(std::clamp(v, 0, 255));
      }
      // From 64 to 191, so no pixel is fully opaque and the alpha channel carries real content.
      if (alpha) at[3] = guchar(64 + x % 128);
    }
  }
  return pixbuf;
}

// The pixbuf stays the caller's; the buffer gdk-pixbuf allocates is copied and freed here.
std::string Encoded(GdkPixbuf* pixbuf, const char* type) {
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr));
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

std::string EncodedPhoto(const char* type, int width, int height, int noise, int band = -1,
                         bool alpha = false) {
  GdkPixbuf* pixbuf = Photo(width, height, noise, band, alpha);
  std::string bytes = Encoded(pixbuf, type);
  g_object_unref(pixbuf);
  return bytes;
}

// A handle that disposes itself.
struct Data {
  Handle h = nullptr;
  explicit Data(const std::string& bytes) { PtrToHand(bytes.data(), &h, Size(bytes.size())); }
  // Takes over a handle that a function returned. It may be null, as when no re-encoding was
  // handed out.
  explicit Data(Handle taken) : h(taken) {}
  // Two copies would dispose of the same handle twice.
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;
  ~Data() { DisposeHandle(h); }
  // A null handle gives an empty string, which Decode reports as 0 × 0 with no format, so a
  // missing result fails the comparisons without a crash.
  std::string Bytes() const {
    return h ? std::string(*h, size_t(GetHandleSize(h))) : std::string();
  }
};

struct Decoded {
  int width = 0, height = 0;
  bool alpha = false;
  std::string format;
};

// Errors are not reported: data that yields no pixbuf leaves the fields at their defaults.
Decoded Decode(const std::string& bytes) {
  Decoded decoded;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                          nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  // The pixbuf belongs to the loader and goes with it, so everything needed is copied out before
  // the unref. The format name is a separate copy and is freed by itself.
  if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
    decoded.width = gdk_pixbuf_get_width(pixbuf);
    decoded.height = gdk_pixbuf_get_height(pixbuf);
    decoded.alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    gchar* name = gdk_pixbuf_format_get_name(gdk_pixbuf_loader_get_format(loader));
    decoded.format = name;
    g_free(name);
  }
  g_object_unref(loader);
  return decoded;
}

// Cairo hands the PDF over in pieces; the closure is the string that collects them.
cairo_status_t AppendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A PDF drawn by cairo: one page per size, each filled red.
std::string RedPages(const std::vector<std::pair<double, double>>& sizes) {
  std::string bytes;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(AppendTo, &bytes, sizes[0].first, sizes[0].second);
  cairo_t* context = cairo_create(surface);
  for (auto [w, h] : sizes) {
    // Cairo takes a page's size only before anything is drawn on it, so the size is set at the
    // head of each round.
    cairo_pdf_surface_set_size(surface, w, h);
    cairo_set_source_rgb(context, 1, 0, 0);
    cairo_paint(context);
    cairo_show_page(context);
  }
  cairo_destroy(context);
  // Finishing writes the end of the PDF into the string, which is incomplete until then.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return bytes;
}

// A one-page PDF written out by hand, with its cross-reference table.
std::string PageWithBoxes(const char* pageEntries) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      std::string("<< /Type /Page /Parent 2 0 R ") + pageEntries + " >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The cross-reference table must give the byte at which each object starts, so the position is
    // noted just before the object is appended.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  // Four entries: the free object 0, then the three objects above.
  pdf += "xref\n0 4\n0000000000 65535 f \n";
  char line[32];
  for (size_t offset : offsets) {
    // Each entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, the letter, a
    // space and the newline. The space before the newline counts.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A PNG whose header claims the size; no pixels follow.
std::string PNGHeader(uint32_t width, uint32_t height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  // The length is given because the text begins with zero bytes, which would end a plain C string.
  // The 0x0d announces 13 bytes: 8 for width and height, 5 for the rest.
  png += std::string("\0\0\0\x0dIHDR", 8);
  // PNG numbers have their high byte first: 100000 is written as 00 01 86 A0.
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) png += char(v >> shift & 0xFF);
  png += std::string("\x08\x02\0\0\0", 5);
  png += std::string(4, '\0');  // crc
  return png;
}

// For 32-bit surfaces only: the pixel is one word with alpha in the top byte, then red, green and
// blue. The flush makes pending drawing visible in memory.
uint32_t PixelAt(cairo_t* context, int x, int y) {
  cairo_surface_t* surface = cairo_get_target(context);
  cairo_surface_flush(surface);
  const unsigned char* row =
      cairo_image_surface_get_data(surface) + size_t(y) * cairo_image_surface_get_stride(surface);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

// A new bitmap context starts out cleared, so all zero bytes mean that nothing was drawn on it.
bool AllZero(cairo_t* context) {
  cairo_surface_t* surface = cairo_get_target(context);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  size_t size =
      size_t(cairo_image_surface_get_stride(surface)) * cairo_image_surface_get_height(surface);
  return std::all_of(data, data + size, [](unsigned char b) { return b == 0; });
}

bool SameRect(const LongRect& a, const LongRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// ---- recognition and PDF pages ----

TEST(ImageDataTest, KindsAreToldByTheirFirstBytesNeverReadingPastTheData) {
  struct Case {
    std::string bytes;
    bool pdf, png, jpeg, gif;
    int pages;
  } cases[] = {
      {"%PD", false, false, false, false, 1},
      {"%PDF", true, false, false, false, 0},  // the signature of a PDF that does not load
      {"\xFF\xD8", false, false, true, false, 1},
      {"\xFF", false, false, false, false, 1},
      {"\x89PNG", false, true, false, false, 1},
      {"\x89PN", false, false, false, false, 1},
      {"GIF89a", false, false, false, true, 1},
      {"GI", false, false, false, false, 1},
      {"", false, false, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Data data(c.bytes);
    // The bytes of a handle of exactly that size: a read past them shows under the sanitizers.
    auto* bytes = reinterpret_cast<const uint8_t*>(*data.h);
    size_t length = c.bytes.size();
    EXPECT_EQ(c.pdf, IsPDFPicture(data.h));
    EXPECT_EQ(c.png, IsPNG(bytes, length));
    EXPECT_EQ(c.jpeg, IsJPEG(bytes, length));
    EXPECT_EQ(c.gif, IsGIF(bytes, length));
    // Data that is no PDF counts as one page, even when empty; a PDF that does not load and a null
    // handle count as none.
    EXPECT_EQ(c.pages, GetPDFPageCount(data.h));
  }
  EXPECT_FALSE(IsPDFPicture(nullptr));
  EXPECT_FALSE(IsPNG(nullptr, 8));
  EXPECT_EQ(0, GetPDFPageCount(nullptr));
  Data threePages(RedPages({{612, 792}, {595, 842}, {200, 100}}));
  EXPECT_EQ(3, GetPDFPageCount(threePages.h));
}

// The top of a frame is the lower y of the box, since PDF measures upwards. A quarter turn keeps
// that corner and swaps the sides: the crop box [10 20 210 120] is 200 × 100, so Rotate 90 gives
// bottom 20 + 200 = 220 and right 10 + 100 = 110.
TEST(ImageDataTest, APageFrameIsItsCropBoxTurnedWithThePage) {
  struct Case {
    const char* entries;
    LongRect frame;  // top, left, bottom, right
  } cases[] = {
      {"/MediaBox [0 0 300 200]", {0, 0, 200, 300}},
      {"/MediaBox [0 0 300 200] /CropBox [10 20 210 120]", {20, 10, 120, 210}},
      {"/MediaBox [0 0 300 200] /CropBox [10 20 210 120] /Rotate 90", {20, 10, 220, 110}},
      {"/MediaBox [0 0 300 200] /Rotate 180", {0, 0, 200, 300}},
      {"/MediaBox [0 0 300 200] /Rotate 270", {0, 0, 300, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    Data data(PageWithBoxes(c.entries));
    // Values no page here has, so a frame left unfilled would show.
    LongRect frame{-1, -1, -1, -1};
    EXPECT_TRUE(GetPDFFrame(data.h, &frame, 1));
    EXPECT_TRUE(SameRect(c.frame, frame));
    int16_t width = 0, height = 0;
    // The bounds give only the size, already turned; the corner's position is lost.
    ASSERT_EQ(0, QTGetBounds(data.h, &width, &height));
    EXPECT_EQ(c.frame.right - c.frame.left, width);
    EXPECT_EQ(c.frame.bottom - c.frame.top, height);
    LongRect pictureFrame{};
    GetPictureFrame(data.h, &pictureFrame);
    EXPECT_TRUE(SameRect(c.frame, pictureFrame));
  }
  // Pages by number; one that is not there has no frame.
  Data pages(RedPages({{612, 792}, {595, 842}}));
  LongRect frame{};
  EXPECT_TRUE(GetPDFFrame(pages.h, &frame, 2));
  EXPECT_TRUE(SameRect(LongRect{0, 0, 842, 595}, frame));
  // Pages count from 1. The frame still holds page 2 when the loop starts, so a failed call has to
  // clear it.
  for (int page : {0, 3, -1}) {
    EXPECT_FALSE(GetPDFFrame(pages.h, &frame, page));
    EXPECT_TRUE(SameRect(LongRect{}, frame));
  }
}

TEST(ImageDataTest, APageIsDrawnFittedAndCentredInTheRectangle) {
  Data pages(RedPages({{100, 100}, {200, 100}}));
  cairo_t* context = CreateColourBitmapContext(100, 100);
  const LongRect rect{0, 0, 100, 100};
  // Page 2, twice as wide as high: a band 50 high across the middle; above it nothing.
  SafeDrawPictureInContext(pages.h, &rect, context, 2);
  EXPECT_EQ(0xFFFF0000u, PixelAt(context, 50, 50));
  // Page 2 is 200 × 100 and is halved to 100 × 50, which leaves 25 rows free above and below. Row
  // 27 lies just inside the band; rows 10 and 90 lie outside.
  EXPECT_EQ(0xFFFF0000u, PixelAt(context, 1, 27));
  EXPECT_EQ(0u, PixelAt(context, 50, 10));
  EXPECT_EQ(0u, PixelAt(context, 50, 90));
  EXPECT_TRUE(SameRect(LongRect{0, 0, 100, 100}, rect));
  cairo_destroy(context);

  // Only PDF data draws, and only pages it has.
  Data png(EncodedPhoto("png", 10, 10, 0));
  // PNG data, a page past the end, and page 0.
  for (auto [data, page] : {std::pair{png.h, 1}, {pages.h, 3}, {pages.h, 0}}) {
    cairo_t* untouched = CreateColourBitmapContext(20, 20);
    SafeDrawPictureInContext(data, &rect, untouched, page);
    EXPECT_TRUE(AllZero(untouched));
    cairo_destroy(untouched);
  }
}

// ---- bitmaps and decoded images ----

TEST(ImageDataTest, BitmapContextsAreWrittenAsPNGTopLeftFirst) {
  cairo_t* colour = CreateColourBitmapContext(40, 30);
  ASSERT_NE(nullptr, colour);
  // Only the top left corner is painted, so an image written upside down would fail the check of
  // pixel 0, 0.
  cairo_set_source_rgb(colour, 0, 0, 1);
  cairo_rectangle(colour, 0, 0, 10, 5);
  cairo_fill(colour);
  Data png(BitmapContextToPNG(colour));
  cairo_destroy(colour);
  ASSERT_NE(nullptr, png.h);
  Decoded decoded = Decode(png.Bytes());
  EXPECT_EQ(40, decoded.width);
  EXPECT_EQ(30, decoded.height);
  PNGImage image(png.h);
  ASSERT_NE(nullptr, image.GetImage());
  // PixelAt wants a context, so one is opened on the decoded surface; the surface itself stays
  // with the image.
  cairo_t* reading = cairo_create(image.GetImage());
  EXPECT_EQ(0xFF0000FFu, PixelAt(reading, 0, 0));
  EXPECT_EQ(0u, PixelAt(reading, 39, 29) >> 24);  // the rest stays transparent
  cairo_destroy(reading);

  // Grey: 8-bit grey without alpha, black where nothing is drawn, and no anti-aliasing.
  cairo_t* grey = CreateGrayBitmapContext(50, 50);
  ASSERT_NE(nullptr, grey);
  cairo_set_source_rgb(grey, 1, 1, 1);
  cairo_move_to(grey, 0, 3);
  cairo_line_to(grey, 50, 40);
  cairo_set_line_width(grey, 3);
  cairo_stroke(grey);
  // 6.3 is a little more than a full turn of 2π, so the circle closes.
  cairo_arc(grey, 25, 25, 9, 0, 6.3);
  cairo_fill(grey);
  Data greyPNG(BitmapContextToPNG(grey));
  cairo_destroy(grey);
  std::string bytes = greyPNG.Bytes();
  // Byte 24 follows the 8-byte signature, the 8 bytes of chunk length and type, and 8 bytes of
  // width and height.
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(8, bytes[24]);  // bit depth
  EXPECT_EQ(0, bytes[25]);  // colour type: grey
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                          nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_NE(nullptr, pixbuf);
  int black = 0, white = 0, other = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) {
      // Gdk-pixbuf expands grey to equal red, green and blue, so the first channel tells the
      // level. A slanted line or circle with smoothed edges would give levels between 0 and 255.
      guchar level = gdk_pixbuf_get_pixels(
          pixbuf)[y * gdk_pixbuf_get_rowstride(pixbuf) + x * gdk_pixbuf_get_n_channels(pixbuf)];
      (level == 0 ? black : level == 255 ? white : other)++;
    }
  g_object_unref(loader);
  EXPECT_GT(black, 0);
  EXPECT_GT(white, 0);
  EXPECT_EQ(0, other);

  EXPECT_EQ(nullptr, CreateColourBitmapContext(0, 10));
  EXPECT_EQ(nullptr, CreateGrayBitmapContext(10, -1));
  EXPECT_EQ(nullptr, BitmapContextToPNG(nullptr));
}

TEST(ImageDataTest, DecodedImagesComeFromNamesFilesAndDataOfJPEGOrPNG) {
  qs_test::TempFolder folder;
  std::string jpeg = EncodedPhoto("jpeg", 30, 20, 4);
  CFileSpec file;
  file.Specify(folder.MakeFile("photo.jpg", jpeg).c_str());
  CFileSpec missing;
  missing.Specify(folder.Path("none.jpg").c_str());
  Data png(EncodedPhoto("png", 12, 7, 0, -1, true)), jpegData(jpeg);
  Data gif(EncodedPhoto("png", 8, 8, 0));
  // Only the signature is overwritten; the rest is still a PNG, so the refusal must come from the
  // first bytes.
  std::memcpy(*gif.h, "GIF89a", 6);  // another kind is not decoded here

  struct Case {
    const char* what;
    std::unique_ptr<PNGImage> image;
    // All zero when the size is not fixed by the test, as for the named resource; then only a
    // width above 0 is asked for.
    LongRect bounds;
  };
  Case cases[] = {
      {"resource", std::make_unique<PNGImage>("301-set-colour-orange"), {}},
      {"file", std::make_unique<PNGImage>(&file), {0, 0, 20, 30}},
      {"PNG data", std::make_unique<PNGImage>(png.h), {0, 0, 7, 12}},
      {"JPEG data", std::make_unique<PNGImage>(jpegData.h), {0, 0, 20, 30}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(nullptr, c.image->GetImage());
    LongRect bounds{};
    c.image->GetBounds(&bounds);
    if (c.bounds.right) EXPECT_TRUE(SameRect(c.bounds, bounds));
    EXPECT_GT(bounds.right, 0);
  }
  // The caller's data stays as it was.
  EXPECT_EQ(EncodedPhoto("png", 12, 7, 0, -1, true), png.Bytes());

  // Must exist before the images that fail, so that it catches their messages.
  qs_test::ErrorLog errors;
  PNGImage none("no-such-image"), unread(&missing), other(gif.h);
  for (PNGImage* image : {&none, &unread, &other}) {
    EXPECT_EQ(nullptr, image->GetImage());
    // Set to ones to show that an image that did not load writes an empty rectangle.
    LongRect bounds{1, 1, 1, 1};
    image->GetBounds(&bounds);
    EXPECT_TRUE(SameRect(LongRect{}, bounds));
  }
  EXPECT_TRUE(errors.Has("failed to load image"));
  EXPECT_EQ(nullptr, LoadPNGImage(qs_test::P("no-such-image").bytes));
  cairo_surface_t* loaded = LoadPNGImage(qs_test::P("301-set-colour-orange").bytes);
  EXPECT_NE(nullptr, loaded);
  // LoadPNGImage hands the surface to its caller, who destroys it.
  cairo_surface_destroy(loaded);
}

TEST(ImageDataTest, SizesAndTypesAreReadFromTheData) {
  Data png(EncodedPhoto("png", 30, 20, 0)), alphaPNG(EncodedPhoto("png", 5, 6, 0, -1, true));
  Data jpeg(EncodedPhoto("jpeg", 17, 9, 0)), gif(EncodedPhoto("png", 4, 4, 0));
  Data bmp(EncodedPhoto("bmp", 21, 11, 0)), pdf(RedPages({{200, 100}}));
  // The BMP is reported with type kJPEG: the type is not a faithful name of the format the data is
  // in.
  struct Case {
    const char* what;
    Handle data;
    int16_t width, height;
    OSType type;
    bool alpha;
  } cases[] = {
      {"png", png.h, 30, 20, kPNG, false},   {"alpha", alphaPNG.h, 5, 6, kPNG, true},
      {"jpeg", jpeg.h, 17, 9, kJPEG, false}, {"bmp", bmp.h, 21, 11, kJPEG, false},
      {"pdf", pdf.h, 200, 100, kPDF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int16_t width = 0, height = 0;
    ASSERT_EQ(0, QTGetBounds(c.data, &width, &height));
    EXPECT_EQ(c.width, width);
    EXPECT_EQ(c.height, height);
    LongRect frame{};
    GetImageSize(c.data, &frame);
    EXPECT_TRUE(SameRect(LongRect{0, 0, c.height, c.width}, frame));
    // Starts nonzero, so an image without alpha passes only if the function really writes 0.
    uint8_t alpha = 2;
    EXPECT_EQ(c.type, QTGetType(c.data, &alpha));
    EXPECT_EQ(c.alpha, alpha != 0);
  }
  // Re-encodings, and a thumbnail whose larger side is the rectangle's larger side.
  Data asJPEG(QTGetJPEG(png.h)), asPNG(QTGetPNG(jpeg.h));
  EXPECT_EQ("jpeg", Decode(asJPEG.Bytes()).format);
  EXPECT_EQ(30, Decode(asJPEG.Bytes()).width);
  EXPECT_EQ("png", Decode(asPNG.Bytes()).format);
  // The rectangle is 15 wide and 4 high. The 30 × 20 image is scaled by 15 / 30 to 15 × 10, so the
  // result may be higher than the rectangle.
  const LongRect size{0, 0, 4, 15};
  Data thumbnail(QTGetSmallerImage(png.h, &size, kPNG));
  Decoded small = Decode(thumbnail.Bytes());
  EXPECT_EQ("png", small.format);
  EXPECT_EQ(15, small.width);
  EXPECT_EQ(10, small.height);
  PNGImage decoded(png.h);
  Data fromImage(CGImageToHandle(decoded.GetImage(), kJPEG));
  EXPECT_EQ("jpeg", Decode(fromImage.Bytes()).format);
  EXPECT_EQ(nullptr, QTGetJPEG(pdf.h));
  EXPECT_EQ(nullptr, CGImageToHandle(nullptr, kPNG));

  Handle forgotten = nullptr;
  PtrToHand("x", &forgotten, 1);
  // Disposes of the handle and sets the caller's variable to null, which is why the second call
  // finds nothing to do.
  ForgetPicture(forgotten);
  EXPECT_EQ(nullptr, forgotten);
  ForgetPicture(forgotten);
}

// ---- choice of encoding and shrinking ----

TEST(ImageDataTest, JPEGIsChosenWhenMarkedlySmallerOrWhenTheDataIsJPEGAlready) {
  // A grainy band of six rows makes PNG about twice JPEG's size; sixty-four rows five times.
  struct Case {
    const char* what;
    std::string bytes;
    OSType best;
  } cases[] = {
      {"png, p about 2j", EncodedPhoto("png", 600, 400, 64, 6), kPNG},
      {"jpeg, p about 2j", EncodedPhoto("jpeg", 600, 400, 64, 6), kJPEG},
      {"png, p about 5j", EncodedPhoto("png", 600, 400, 64, 64), kJPEG},
      {"png, smooth", EncodedPhoto("png", 600, 400, 0), kPNG},
      {"png with alpha", EncodedPhoto("png", 600, 400, 64, -1, true), kPNG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Data data(c.bytes);
    Handle recoded = nullptr;
    EXPECT_EQ(c.best, DeterminBestCompressionType(data.h, &recoded));
    // The re-encoded handle becomes the caller's; Data disposes of it on each way out of the
    // round, also when it is null.
    Data owned(recoded);
    if (std::string(c.what) == "png with alpha") {
      EXPECT_EQ(nullptr, recoded);  // nothing handed out
      continue;
    }
    ASSERT_NE(nullptr, recoded);
    EXPECT_EQ(c.best == kPNG ? "png" : "jpeg", Decode(owned.Bytes()).format);
    // The second argument may be null when only the choice is wanted.
    EXPECT_EQ(c.best, DeterminBestCompressionType(data.h, nullptr));
  }
}

// The photograph of 3000 × 2000 is made once: it takes a while under the sanitizers.
const std::string& Photograph() {
  static const std::string bytes = EncodedPhoto("jpeg", 3000, 2000, 24, 300);
  return bytes;
}

TEST(ImageDataTest, LargeImagesShrinkToWhatTheirTargetNeeds) {
  std::string small = EncodedPhoto("jpeg", 120, 80, 24);
  // The image must fit in 9999 bytes, or the resize would cut it instead of padding it.
  ASSERT_LT(small.size(), 9999u);
  small.resize(9999, '\0');  // trailing bytes after the image's end
  ASSERT_GT(Photograph().size(), 10000u);
  // The expected JPEG sizes come to 275 pixels for 72 units of the target, cut to whole pixels:
  // 144 wide gives 550, and 100 wide gives 381 with 254 rows to keep the shape. The PNG with alpha
  // gets 600 for 72, so 100 gives 833. Only the target's size counts, not its place. The PDF is
  // padded beyond 10000 bytes so that it is refused for its kind, not for being small.
  struct Case {
    const char* what;
    std::string bytes;
    LongRect target;  // top, left, bottom, right; all -1 for none
    bool examined;
    int width, height;  // 0: the data is unchanged
    std::string format;
  } cases[] = {
      {"9999 bytes", small, {0, 0, 100, 100}, false, 0, 0, ""},
      {"photograph for 144 x 96", Photograph(), {0, 0, 96, 144}, true, 550, 366, "jpeg"},
      {"photograph for 100 x 100", Photograph(), {0, 0, 100, 100}, true, 381, 254, "jpeg"},
      {"photograph, target elsewhere", Photograph(), {500, 300, 596, 444}, true, 550, 366, "jpeg"},
      {"photograph without target", Photograph(), {-1, -1, -1, -1}, false, 0, 0, ""},
      {"grainy png",
       EncodedPhoto("png", 600, 400, 64, 64),
       {-1, -1, -1, -1},
       true,
       600,
       400,
       "jpeg"},
      {"png with alpha",
       EncodedPhoto("png", 600, 400, 64, -1, true),
       {-1, -1, -1, -1},
       false,
       0,
       0,
       ""},
      {"large png with alpha",
       EncodedPhoto("png", 1000, 1000, 64, -1, true),
       {0, 0, 100, 100},
       true,
       833,
       833,
       "png"},
      {"empty target", Photograph(), {0, 0, 0, 0}, false, 0, 0, ""},
      {"flat target", Photograph(), {0, 0, 0, 500}, false, 0, 0, ""},
      {"pdf", RedPages({{612, 792}}) + std::string(10000, '\n'), {0, 0, 10, 10}, false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Data data(c.bytes);
    bool none = c.target.top == -1;
    // The handle keeps its place while its contents are replaced, so the result is read from the
    // same data. True means the graphic was examined; without a target it can still be re-encoded
    // at full size, as the grainy PNG is.
    EXPECT_EQ(c.examined, OptimiseGraphic(data.h, none ? nullptr : &c.target));
    if (!c.width) {
      // Unchanged means byte for byte, not just the same picture.
      EXPECT_EQ(c.bytes, data.Bytes());
      continue;
    }
    Decoded result = Decode(data.Bytes());
    EXPECT_EQ(c.format, result.format);
    EXPECT_EQ(c.width, result.width);
    EXPECT_EQ(c.height, result.height);
    EXPECT_LT(data.Bytes().size(), c.bytes.size());
  }
}

// ---- damaged and hostile data ----

TEST(ImageDataTest, DamagedOrHostileDataDecodesToNothingAndDrawsNothing) {
  std::string png = EncodedPhoto("png", 200, 200, 24), jpeg = EncodedPhoto("jpeg", 400, 400, 24);
  std::string giant = PNGHeader(100000, 100000);
  struct Case {
    const char* what;
    std::string bytes;
    bool bounds;  // the header alone still tells the size
  } cases[] = {
      {"truncated png", png.substr(0, png.size() / 3), true},
      {"truncated jpeg", jpeg.substr(0, jpeg.size() / 3), true},
      {"png header only", png.substr(0, 40), true},
      {"100000 x 100000", giant + std::string(20000, '\0'), false},
      {"16000 x 16000", PNGHeader(16000, 16000) + std::string(20000, '\0'), false},
      {"jpeg without frame",
       std::string("\xFF\xD8\xFF\xE0\x00\x02", 6) + std::string(20000, '\xFF'), false},
      {"pdf garbage", "%PDF-1.7\n" + std::string(20000, 'x'), false},
      {"garbage", std::string(20000, '\x07'), false},
      {"empty", "", false},
  };
  qs_test::ErrorLog errors;
  const LongRect rect{0, 0, 20, 20};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Data data(c.bytes);
    PNGImage image(data.h);
    EXPECT_EQ(nullptr, image.GetImage());
    LongRect bounds{1, 1, 1, 1};
    image.GetBounds(&bounds);
    EXPECT_TRUE(SameRect(LongRect{}, bounds));
    cairo_t* context = CreateColourBitmapContext(20, 20);
    SafeDrawPictureInContext(data.h, &rect, context, 1);
    EXPECT_TRUE(AllZero(context));
    cairo_destroy(context);
    EXPECT_EQ(nullptr, QTGetJPEG(data.h));
    EXPECT_EQ(nullptr, QTGetPNG(data.h));
    EXPECT_EQ(nullptr, QTGetSmallerImage(data.h, &rect, kJPEG));
    EXPECT_FALSE(OptimiseGraphic(data.h, &rect));
    // Checked after all the calls that could have rewritten the handle: a failed conversion leaves
    // the data as it was.
    EXPECT_EQ(c.bytes, data.Bytes());
    int16_t width = -7, height = -7;
    // A size can be had from data that does not decode, so success here does not promise an image.
    // On failure the caller's variables keep their values, hence the -7.
    EXPECT_EQ(c.bounds ? 0 : -1, QTGetBounds(data.h, &width, &height));
    if (!c.bounds) EXPECT_EQ(-7, width);
    // Starts at 1 to show that the alpha mark is cleared even for data that cannot be decoded.
    uint8_t alpha = 1;
    QTGetType(data.h, &alpha);
    EXPECT_EQ(0, alpha);
  }
  // No handle at all.
  PNGImage none(static_cast<Handle>(nullptr));
  EXPECT_EQ(nullptr, none.GetImage());
  EXPECT_FALSE(OptimiseGraphic(nullptr, &rect));
  LongRect frame{1, 1, 1, 1};
  GetPictureFrame(nullptr, &frame);
  EXPECT_TRUE(SameRect(LongRect{}, frame));
  // With no data at all the choice falls to PNG.
  EXPECT_EQ(kPNG, DeterminBestCompressionType(nullptr, nullptr));
}

}  // namespace imagedata_test
