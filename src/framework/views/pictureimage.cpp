// Decoding image data with gdk-pixbuf and poppler, within the size limits; plain grey PNG
// images, as the canvas writes barcodes, with libpng directly.
#include "framework/views/pictureimage.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/poppler.h"

namespace {

// The length of the magic is passed in rather than measured, so it may hold any byte. Null or
// shorter data simply does not match, which lets callers test a buffer before checking anything
// else about it.
bool PictureStartsWith(const uint8_t* bytes, size_t length, const char* magic, size_t magicLength) {
  return bytes && length >= magicLength && std::memcmp(bytes, magic, magicLength) == 0;
}

// Takes 64-bit sizes so that a header's full 32-bit values arrive unchanged. The sides are tested
// before the product, which therefore cannot overflow. 16384 by 4096 is exactly the 67108864
// pixels allowed; one row more is refused.
bool SizeAllowed(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMostImageSide && height <= kMostImageSide &&
         width * height <= kMostImagePixels;
}

// Reads count bytes, highest first: 01 02 gives 258. The caller makes sure that the bytes exist
// and that count is at most 4, since more would push the first ones out of the value.
uint32_t BigEndian(const uint8_t* at, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | at[i];
  return value;
}

// Walks a JPEG's segments to the start of its scan: the frame size from the first
// start-of-frame segment, and where the scan's data begins (0 when it was not reached).
bool JPEGSize(const uint8_t* bytes, size_t length, int64_t* width, int64_t* height,
              size_t* scan = nullptr) {
  bool framed = false;
  // Skips the two-byte start marker FF D8, which both callers have already matched.
  size_t at = 2;
  // Marker and length field take four bytes, so both can be read inside the loop without further
  // checks.
  while (at + 4 <= length) {
    if (bytes[at] != 0xFF) return framed;
    uint8_t marker = bytes[at + 1];
    // Any number of FF bytes may precede a marker. Stepping by one keeps the last of them as the
    // marker's own prefix.
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker, so a value below 2 is damage, and
    // the next segment starts at 2 plus the length.
    size_t segment = BigEndian(bytes + at + 2, 2);
    if (segment < 2 || marker == 0xD9) return framed;
    // C4, C8 and CC lie in the start-of-frame range but are a Huffman table, a reserved code and
    // arithmetic coding conditions, so they carry no frame size.
    bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && !framed) {
      // Length, precision, height and width take 7 bytes after the marker, and the last byte read
      // is at + 8.
      if (segment < 7 || at + 9 > length) return false;
      *height = BigEndian(bytes + at + 5, 2);
      *width = BigEndian(bytes + at + 7, 2);
      framed = true;
      // A caller that wants only the size is done here; the walk goes on only to find the scan.
      if (!scan) return true;
    }
    if (marker == 0xDA) {
      // This may point past the data when the scan header is cut off. ReachesItsEnd then searches
      // nothing and reports the image as incomplete.
      if (scan) *scan = at + 2 + segment;
      return framed;
    }
    at += 2 + segment;
  }
  return framed;
}

// Whether the data runs to the image's end: gdk-pixbuf shows a cut-off PNG or JPEG as far
// as it goes, and such data is damaged.
bool ReachesItsEnd(const uint8_t* bytes, size_t length) {
  if (PictureStartsWith(bytes, length, "\x89PNG", 4)) {
    // Starts after the 8-byte signature. A chunk is length, type, data and checksum, 12 bytes
    // besides its data, so an IHDR with 13 bytes of data moves the position from 8 to 33.
    for (size_t at = 8; at + 12 <= length;) {
      uint32_t chunk = BigEndian(bytes + at, 4);
      if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) return true;
      // The loop condition keeps this subtraction from wrapping. Comparing this way round also
      // avoids adding a huge chunk length to the position.
      if (chunk > length - at - 12) return false;
      at += 12 + size_t(chunk);
    }
    return false;
  }
  if (PictureStartsWith(bytes, length, "\xFF\xD8", 2)) {
    int64_t w = 0, h = 0;
    size_t scan = 0;
    if (!JPEGSize(bytes, length, &w, &h, &scan) || scan == 0) return false;
    // Stuffing makes FF D9 in the scan's data the end of the image and nothing else.
    for (size_t at = length - 1; at > scan; --at)
      if (bytes[at] == 0xD9 && bytes[at - 1] == 0xFF) return true;
    return false;
  }
  // Other formats are not checked here; whether they are complete is left to the loader's own
  // result.
  return true;
}

// The read position of ReadPNGBytes. It only borrows the bytes, which must outlive the decoding.
struct PNGSource {
  const uint8_t* at;
  size_t left;
};

// Damaged data is no news here: the general road reports it.
void QuietPNGError(png_structp png, png_const_charp) {
  // libpng requires that an error handler does not return. The jump lands at the setjmp in
  // DecodeGreyPNG, which frees everything.
  png_longjmp(png, 1);
}
void QuietPNGWarning(png_structp, png_const_charp) {}

void ReadPNGBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<PNGSource*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below never runs past the end of the data.
  if (length > source->left) png_error(png, "cut short");
  std::memcpy(data, source->at, length);
  source->at += length;
  source->left -= length;
}

// An 8-bit grey PNG without transparency (the canvas writes barcodes so) read with libpng
// straight into an opaque surface: a third of the work of going through gdk-pixbuf's RGB
// pixels. Null for every other kind of PNG and for damaged data, which then takes the
// general road.
cairo_surface_t* DecodeGreyPNG(const uint8_t* bytes, size_t length, int width, int height) {
  // IHDR's bit depth, colour type and interlace method, checked again by libpng below.
  if (length < 29 || bytes[24] != 8 || bytes[25] != PNG_COLOR_TYPE_GRAY || bytes[28] != 0)
    return nullptr;
  // The surface and the row are made before setjmp, so that an error's jump finds the surface to
  // destroy and does not skip the row's destructor.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  std::vector<png_byte> row(static_cast<size_t>(width));
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietPNGError, QuietPNGWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // One exit serves both failed allocation and every later libpng error, because the jump comes
  // back into this condition with a nonzero value. The png test stands before setjmp since
  // png_jmpbuf needs a valid pointer.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || !png || !info ||
      setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    cairo_surface_destroy(surface);
    return nullptr;
  }
  PNGSource source{bytes, length};
  png_set_read_fn(png, &source, ReadPNGBytes);
  png_read_info(png, info);
  // The surface and the row were sized from the caller's width and height, so libpng must agree
  // with them before a row is written. Transparency is known only now, after the chunks ahead of
  // the pixels have been read.
  if (png_get_image_width(png, info) != png_uint_32(width) ||
      png_get_image_height(png, info) != png_uint_32(height) || png_get_bit_depth(png, info) != 8 ||
      png_get_color_type(png, info) != PNG_COLOR_TYPE_GRAY ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
      png_get_valid(png, info, PNG_INFO_tRNS))
    png_error(png, "not plain grey");
  // cairo asks for a flush before its pixels are touched directly, and for the dirty mark after
  // it.
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    png_read_row(png, row.data(), nullptr);
    auto* q = reinterpret_cast<uint32_t*>(pixels + size_t(y) * size_t(stride));
    // The multiplication copies the grey into red, green and blue: 0x80 becomes 0xFF808080.
    for (int x = 0; x < width; ++x) q[x] = 0xFF000000u | uint32_t(row[size_t(x)]) * 0x010101u;
  }
  // Reads the remaining chunks to the end. An error here still jumps to the exit above, so the
  // surface is not yet given out.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Other formats: the loader reports the size it read from the header; it is asked for a
// one-pixel image so that it allocates next to nothing before it is closed.
bool LoaderSize(const uint8_t* bytes, size_t length, int64_t* width, int64_t* height) {
  struct Seen {
    int width = 0, height = 0;
    bool done = false;
  } seen;
  // The handler writes into seen on this stack frame, so the loader must be closed and released
  // before the function returns.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* self, gint w, gint h, Seen* into) {
                     into->width = w;
                     into->height = h;
                     into->done = true;
                     gdk_pixbuf_loader_set_size(self, 1, 1);
                   }),
                   &seen);
  constexpr size_t kChunk = 4096;
  // Feeding small pieces stops the work soon after the header. A write that fails once the size
  // was seen does not matter, as only done decides the result.
  for (size_t at = 0; at < length && !seen.done;) {
    size_t part = std::min(kChunk, length - at);
    if (!gdk_pixbuf_loader_write(loader, bytes + at, part, nullptr)) break;
    at += part;
  }
  // A loader must be closed before its last reference goes. The error of an image left unfinished
  // is expected here and ignored.
  gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  *width = seen.width;
  *height = seen.height;
  return seen.done;
}

}  // namespace

// Picks the header reader by the first bytes and writes width and height only on success. A PDF
// has no pixel size, so it stays unread and gives false.
bool ReadImageSize(const uint8_t* bytes, size_t length, int* width, int* height) {
  if (!bytes || length == 0 || length > kMostImageBytes) return false;
  int64_t w = 0, h = 0;
  bool read = false;
  if (PictureStartsWith(bytes, length, "\x89PNG", 4)) {
    // The first chunk has its type at 12, its width at 16 and its height at 20, so 24 bytes are
    // enough.
    read = length >= 24 && std::memcmp(bytes + 12, "IHDR", 4) == 0;
    if (read) {
      w = BigEndian(bytes + 16, 4);
      h = BigEndian(bytes + 20, 4);
    }
  } else if (PictureStartsWith(bytes, length, "\xFF\xD8", 2)) {
    read = JPEGSize(bytes, length, &w, &h);
  } else if (PictureStartsWith(bytes, length, "GIF", 3)) {
    read = length >= 10;
    if (read) {
      // GIF stores its sizes lowest byte first, unlike PNG and JPEG: 40 01 in hex is 320.
      w = bytes[6] | bytes[7] << 8;
      h = bytes[8] | bytes[9] << 8;
    }
  } else if (!PictureStartsWith(bytes, length, "%PDF", 4)) {
    read = LoaderSize(bytes, length, &w, &h);
  }
  if (!read || !SizeAllowed(w, h)) return false;
  *width = int(w);
  *height = int(h);
  return true;
}

// Checks the header's size and the data's end before a loader exists, then decodes in a single
// write. The result carries a reference of its own.
GdkPixbuf* DecodeImagePixels(const uint8_t* bytes, size_t length) {
  int width = 0, height = 0;
  if (!ReadImageSize(bytes, length, &width, &height) || !ReachesItsEnd(bytes, length))
    return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool refused = false;
  // A header the loader reads differently from the one checked is refused all the same.
  g_signal_connect(loader, "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* self, gint w, gint h, bool* refuse) {
                     if (!SizeAllowed(w, h)) {
                       *refuse = true;
                       // A handler cannot stop the loader, so the image is shrunk to one pixel to
                       // keep the allocation small, and the flag discards it afterwards.
                       gdk_pixbuf_loader_set_size(self, 1, 1);
                     }
                   }),
                   &refused);
  bool written = gdk_pixbuf_loader_write(loader, bytes, length, nullptr);
  // Closing finishes the decoding and can still report damage, so both results count. It is called
  // even after a failed write.
  bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf =
      written && closed && !refused ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // SurfaceOfPixbuf reads 8-bit samples in at least three channels. The pixbuf still belongs to
  // the loader, so dropping the pointer leaks nothing.
  if (pixbuf &&
      (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) < 3))
    pixbuf = nullptr;
  // Keeps the pixbuf alive when the loader, which holds the other reference, is released.
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

int CountPDFPages(const uint8_t* bytes, size_t length) {
  if (!PictureStartsWith(bytes, length, "%PDF", 4) || length > kMostImageBytes) return 0;
  const platform::Poppler* poppler = platform::LoadPoppler();
  if (!poppler) return 0;
  // g_bytes_new copies the data, so the document does not depend on the caller's buffer.
  GBytes* data = g_bytes_new(bytes, length);
  PopplerDocument* document = poppler->document_new_from_bytes(data, nullptr, nullptr);
  g_bytes_unref(data);
  if (!document) return 0;
  int pages = std::max(poppler->document_get_n_pages(document), 0);
  g_object_unref(document);
  return pages;
}

cairo_surface_t* SurfaceOfPixbuf(GdkPixbuf* pixbuf) {
  int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return nullptr;
  cairo_surface_t* surface =
      cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
  // cairo reports failure through the surface's status and not by a null pointer, and even a
  // failed surface is to be destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  const guchar* from = gdk_pixbuf_read_pixels(pixbuf);
  int fromStride = gdk_pixbuf_get_rowstride(pixbuf);
  unsigned char* to = cairo_image_surface_get_data(surface);
  int toStride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    // Rows may be padded, so each starts from its stride. The size_t product cannot overflow as an
    // int would on large images.
    const guchar* p = from + size_t(y) * size_t(fromStride);
    auto* q = reinterpret_cast<uint32_t*>(to + size_t(y) * size_t(toStride));
    for (int x = 0; x < width; ++x, p += channels) {
      uint32_t a = alpha ? p[3] : 255;
      // cairo wants colours multiplied by alpha. Adding 127 rounds the division: 200 at alpha 128
      // gives 25727 / 255, stored as 100.
      uint32_t r = (p[0] * a + 127) / 255, g = (p[1] * a + 127) / 255, b = (p[2] * a + 127) / 255;
      q[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

GdkPixbuf* PixbufOfSurface(cairo_surface_t* surface) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return nullptr;
  cairo_surface_flush(surface);
  int width = cairo_image_surface_get_width(surface),
      height = cairo_image_surface_get_height(surface);
  if (width < 1 || height < 1) return nullptr;
  bool alpha = format == CAIRO_FORMAT_ARGB32;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  if (!pixbuf) return nullptr;
  const unsigned char* from = cairo_image_surface_get_data(surface);
  int fromStride = cairo_image_surface_get_stride(surface);
  guchar* to = gdk_pixbuf_get_pixels(pixbuf);
  int toStride = gdk_pixbuf_get_rowstride(pixbuf);
  int channels = alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    auto* p = reinterpret_cast<const uint32_t*>(from + size_t(y) * size_t(fromStride));
    guchar* q = to + size_t(y) * size_t(toStride);
    for (int x = 0; x < width; ++x, q += channels) {
      // The top byte of an RGB24 pixel is undefined, so alpha is read only from ARGB32.
      uint32_t pixel = p[x], a = alpha ? pixel >> 24 : 255;
      // Divides the alpha out again with rounding: 100 at alpha 128 gives 25564 / 128, so 199. The
      // 200 that SurfaceOfPixbuf stored as 100 comes back one lower. Alpha 0 would divide by zero
      // and gives black; the cap holds colours larger than their alpha.
      auto channel = [&](int shift) {
        uint32_t c = pixel >> shift & 0xFF;
        return guchar(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a));
      };
      q[0] = channel(16);
      q[1] = channel(8);
      q[2] = channel(0);
      if (alpha) q[3] = guchar(a);
    }
  }
  return pixbuf;
}

// The image owns one reference to each pointer that is set. Decode fills either the raster or the
// document with its page, and also deletes half-filled images through here.
PictureImage::~PictureImage() {
  if (raster) cairo_surface_destroy(raster);
  if (page) g_object_unref(page);
  if (document) g_object_unref(document);
}

void PictureImage::Draw(cairo_t* context, double x, double y, double w, double h) const {
  if (width <= 0 || height <= 0 || w <= 0 || h <= 0) return;
  cairo_save(context);
  cairo_rectangle(context, x, y, w, h);
  cairo_clip(context);
  cairo_translate(context, x, y);
  // Each axis has its own scale, so a 200 by 100 image in a 100 by 100 rectangle is drawn at 0.5
  // across and 1 down.
  cairo_scale(context, w / width, h / height);
  if (raster) {
    cairo_set_source_surface(context, raster, 0, 0);
    cairo_paint(context);
  } else if (page) {
    cairo_set_source_rgb(context, 1, 1, 1);  // a PDF page is paper
    cairo_paint(context);
    platform::LoadPoppler()->page_render(page, context);  // loaded: it made the page
  }
  cairo_restore(context);
}

void PictureImage::DrawFitted(cairo_t* context, double x, double y, double w, double h) const {
  // Written as !(w > 0) so that a NaN is refused too.
  if (width <= 0 || height <= 0 || !(w > 0) || !(h > 0)) return;
  // The smaller ratio makes both sides fit: 200 by 100 in a 100 by 100 square gets 0.5, covers 100
  // by 50 and starts 25 down.
  double scale = std::min(w / width, h / height);
  cairo_save(context);
  cairo_rectangle(context, x, y, w, h);
  cairo_clip(context);
  cairo_translate(context, x + (w - width * scale) / 2, y + (h - height * scale) / 2);
  cairo_scale(context, scale, scale);
  if (raster) {
    cairo_set_source_surface(context, raster, 0, 0);
    // The filter belongs to the source pattern, so it can be set only after the surface has become
    // the source.
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_BEST);
    cairo_paint(context);
  } else if (page) {
    platform::LoadPoppler()->page_render(page, context);
  }
  cairo_restore(context);
}

PictureImage* PictureImage::Decode(const uint8_t* bytes, size_t length, int pageNumber) {
  if (!bytes || length == 0 || length > kMostImageBytes) return nullptr;
  if (PictureStartsWith(bytes, length, "%PDF", 4)) {
    const platform::Poppler* poppler = platform::LoadPoppler();
    if (!poppler) return nullptr;
    GBytes* data = g_bytes_new(bytes, length);  // poppler reads its own copy
    PopplerDocument* document = poppler->document_new_from_bytes(data, nullptr, nullptr);
    g_bytes_unref(data);
    if (!document) return nullptr;
    auto* image = new PictureImage;
    image->document = document;
    // A page number out of range leaves page null, and the test below then refuses the data.
    if (pageNumber >= 1 && pageNumber <= poppler->document_get_n_pages(document))
      image->page = poppler->document_get_page(document, pageNumber - 1);
    if (image->page) {
      poppler->page_get_size(image->page, &image->width, &image->height);
      PopplerRectangle box{};
      poppler->page_get_crop_box(image->page, &box);
      // A box's corners may come in either order, so the smaller coordinate is its origin.
      image->boxLeft = std::min(box.x1, box.x2);
      image->boxTop = std::min(box.y1, box.y2);
    }
    // The sizes are the file's own claims. NaN, infinity and huge values are stopped here because
    // the drawing methods divide by width and height.
    auto sane = [](double v) { return std::isfinite(v) && std::fabs(v) <= 100000; };
    if (!image->page || !sane(image->width) || !sane(image->height) || image->width < 1 ||
        image->height < 1 || !sane(image->boxLeft) || !sane(image->boxTop)) {
      delete image;
      return nullptr;
    }
    return image;
  }
  cairo_surface_t* surface = nullptr;
  int width = 0, height = 0;
  // Plain grey PNGs go the short way. Null from DecodeGreyPNG is not a failure yet, as the general
  // decoder below tries the same data again.
  if (PictureStartsWith(bytes, length, "\x89PNG", 4) &&
      ReadImageSize(bytes, length, &width, &height) && ReachesItsEnd(bytes, length))
    surface = DecodeGreyPNG(bytes, length, width, height);
  if (!surface) {
    GdkPixbuf* pixbuf = DecodeImagePixels(bytes, length);
    if (!pixbuf) return nullptr;
    surface = SurfaceOfPixbuf(pixbuf);
    g_object_unref(pixbuf);
  }
  if (!surface) return nullptr;
  auto* image = new PictureImage;
  image->raster = surface;
  image->width = cairo_image_surface_get_width(surface);
  image->height = cairo_image_surface_get_height(surface);
  return image;
}
