// Re-encoding image data with gdk-pixbuf; decoding goes through the framework's decoder.
#include "render/imagedata.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/views/imagedata.h"
#include "framework/views/pictureimage.h"
#include "platform/memory.h"

namespace {

// Works on encoded image data in handles by decoding it to a pixbuf, which Pixels owns, and
// writing new bytes through Encode. BestEncoding encodes the same pixels as PNG and JPEG and
// weighs the sizes. OptimiseGraphic joins it with Thumbnail and overwrites the caller's own
// handle, whereas the QTGet functions and CGImageToHandle leave their source alone and return a
// new handle. PDF data is recognised first and not decoded to pixels.
constexpr OSType kPDFType = MakeFourCC("PDF "), kPNGType = MakeFourCC("PNG "),
                 kJPEGType = MakeFourCC("JPEG");
// Smaller data is never worth re-encoding.
constexpr Size kLeastOptimisedBytes = 10000;
// Pixels per inch kept at the size shown.
constexpr double kMostJPEGResolution = 275, kMostPNGResolution = 600;

const uint8_t* ImageBytes(Handle h) {
  return h ? reinterpret_cast<const uint8_t*>(*h) : nullptr;
}
// A negative size is raised to 0, since the cast to size_t would turn it into a huge length.
size_t ImageSize(Handle h) {
  return h && *h ? size_t(std::max<Size>(GetHandleSize(h), 0)) : 0;
}

// The first image's pixels, released with the holder.
struct Pixels {
  GdkPixbuf* pixbuf = nullptr;
  explicit Pixels(Handle data)
      : pixbuf(IsPDFPicture(data) ? nullptr
                                  : DecodeImagePixels(ImageBytes(data), ImageSize(data))) {}
  // Takes over the caller's reference without adding one, so the caller must not release the
  // pixbuf itself. Null is allowed.
  explicit Pixels(GdkPixbuf* taken) : pixbuf(taken) {}
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;
  ~Pixels() {
    if (pixbuf) g_object_unref(pixbuf);
  }
};

// A null pixbuf gives null, so callers can pass on a failed decode or thumbnail unchecked.
Handle Encode(GdkPixbuf* pixbuf, OSType type) {
  if (!pixbuf) return nullptr;
  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type == kPNGType ? "png" : "jpeg", nullptr,
                                 nullptr))
    return nullptr;
  Handle encoded = nullptr;
  // The length is tested before the cast to Size, which could not hold more than INT32_MAX.
  if (size == 0 || size > size_t(INT32_MAX) || PtrToHand(buffer, &encoded, Size(size)) != noErr)
    encoded = nullptr;
  // The handle has its own copy, so GLib's buffer is freed whether or not the copy succeeded.
  g_free(buffer);
  return encoded;
}

OSType KindOf(Handle data) {
  if (IsPDFPicture(data)) return kPDFType;
  return IsPNG(ImageBytes(data), ImageSize(data)) ? kPNGType : kJPEGType;
}

// The choice of encoding over pixels already decoded.
OSType BestEncoding(OSType type, GdkPixbuf* pixels, Handle* recoded) {
  // JPEG cannot carry alpha, so such an image is PNG without a trial; recoded is then left
  // untouched and callers must have cleared it.
  if (!pixels || gdk_pixbuf_get_has_alpha(pixels)) return kPNGType;
  Handle png = Encode(pixels, kPNGType), jpeg = Encode(pixels, kJPEGType);
  Size p = GetHandleSize(png), j = GetHandleSize(jpeg);
  // PNG is favoured unless the source is already JPEG. With a 100 KB JPEG and a 200 KB PNG, a JPEG
  // source stays JPEG (200 > 100), but another source becomes PNG (200 is not over 250).
  OSType best = (type == kJPEGType && p > j) || p > 2.5 * j ? kJPEGType : kPNGType;
  Handle& chosen = best == kJPEGType ? jpeg : png;
  if (recoded) {
    *recoded = chosen;
    // chosen refers to png or jpeg, so clearing it keeps the handle just given away from being
    // disposed of below.
    chosen = nullptr;
  }
  DisposeHandle(png);
  DisposeHandle(jpeg);
  return best;
}

// The whole image scaled so that its larger side is the given length.
GdkPixbuf* Thumbnail(GdkPixbuf* pixels, int side) {
  int w = gdk_pixbuf_get_width(pixels), h = gdk_pixbuf_get_height(pixels);
  if (side < 1 || w < 1 || h < 1) return nullptr;
  // 4000 × 3000 with side 1000 gives 1000 × 750. A very thin image can truncate to 0 on its short
  // side, which the next test refuses.
  int tw = w >= h ? side : int(double(w) * side / h);
  int th = w >= h ? int(double(h) * side / w) : side;
  if (tw < 1 || th < 1 || tw > kMostImageSide || th > kMostImageSide) return nullptr;
  return gdk_pixbuf_scale_simple(pixels, tw, th, GDK_INTERP_BILINEAR);
}

// Replaces the handle's bytes; false, the bytes unchanged, when it cannot grow.
bool ReplaceBytes(Handle data, Handle with) {
  Size size = GetHandleSize(with);
  SetHandleSize(data, size);
  if (GetHandleSize(data) != size) return false;
  std::memcpy(*data, *with, size_t(size));
  return true;
}

}  // namespace

int GetPDFPageCount(Handle data) {
  if (!data) return 0;
  if (!IsPDFPicture(data)) return 1;
  return CountPDFPages(ImageBytes(data), ImageSize(data));
}

void ForgetPicture(Handle& data) {
  if (!data) return;
  DisposeHandle(data);
  data = nullptr;
}

void GetImageSize(Handle data, LongRect* frame) {
  int16_t width = 0, height = 0;
  *frame = QTGetBounds(data, &width, &height) == 0 ? LongRect{0, 0, height, width} : LongRect{};
}

OSType QTGetType(Handle data, uint8_t* hasAlpha) {
  OSType type = KindOf(data);
  if (hasAlpha) {
    *hasAlpha = 0;
    // JPEG has no alpha channel, so the cost of decoding is spent on the other kinds alone.
    if (type != kPDFType && !IsJPEG(ImageBytes(data), ImageSize(data))) {
      Pixels pixels(data);
      *hasAlpha = pixels.pixbuf && gdk_pixbuf_get_has_alpha(pixels.pixbuf);
    }
  }
  return type;
}

Handle QTGetJPEG(Handle data) {
  Pixels pixels(data);
  return Encode(pixels.pixbuf, kJPEGType);
}

Handle QTGetPNG(Handle data) {
  Pixels pixels(data);
  return Encode(pixels.pixbuf, kPNGType);
}

Handle CGImageToHandle(cairo_surface_t* image, OSType type) {
  Pixels pixels(PixbufOfSurface(image));
  return Encode(pixels.pixbuf, type);
}

Handle QTGetSmallerImage(Handle data, const LongRect* size, OSType type) {
  if (!size) return nullptr;
  Pixels pixels(data);
  if (!pixels.pixbuf) return nullptr;
  // The subtraction is done in 64 bits because edges far apart could overflow 32. An inverted
  // rectangle clamps to 0, for which Thumbnail gives null.
  int64_t side = std::max(int64_t(size->right) - size->left, int64_t(size->bottom) - size->top);
  Pixels thumbnail(Thumbnail(pixels.pixbuf, int(std::clamp<int64_t>(side, 0, kMostImageSide))));
  return Encode(thumbnail.pixbuf, type);
}

OSType DeterminBestCompressionType(Handle data, Handle* recoded) {
  if (recoded) *recoded = nullptr;
  Pixels pixels(data);
  return BestEncoding(KindOf(data), pixels.pixbuf, recoded);
}

bool OptimiseGraphic(Handle data, const LongRect* target) {
  if (!data || ImageSize(data) == 0 || IsPDFPicture(data) ||
      GetHandleSize(data) < kLeastOptimisedBytes)
    return false;
  LongRect box = target ? *target : LongRect{0, 0, 1024, 1024};
  int16_t w = 0, h = 0;
  if (QTGetBounds(data, &w, &h) != 0 || w < 1 || h < 1) return false;
  double aspect = double(w) / h;
  double bw = double(box.right) - box.left, bh = double(box.bottom) - box.top;
  // Shrinks the box to the image's proportions: 8192 × 4096 in 1024 × 1024 makes it 1024 × 512.
  if (bw > aspect * bh)
    bw = std::trunc(aspect * bh);
  else if (bh > bw / aspect)
    bh = std::trunc(bw / aspect);
  // A target with no area, or fitted to none, needs nothing of the image.
  if (!(bw >= 1) || !(bh >= 1)) return false;
  // Pixels per inch at 72 points to the inch: 8192 / (1024 / 72) is 576 in that example.
  double r = std::min(w / (bw / 72.0), h / (bh / 72.0));

  OSType type = KindOf(data);
  Pixels pixels(data);
  if (!pixels.pixbuf) return false;
  Handle recoded = nullptr;
  OSType best = BestEncoding(type, pixels.pixbuf, &recoded);
  // Data already in the better encoding and within its resolution limit is left alone, even if
  // encoding it again would save bytes.
  if (type == best && ((type == kPNGType && r <= kMostPNGResolution) ||
                       (type == kJPEGType && r <= kMostJPEGResolution))) {
    DisposeHandle(recoded);
    return false;
  }
  // At 576 pixels per inch a JPEG gets 275 / 576, so 8192 × 4096 shrinks to a longer side of 3911.
  // A ratio of 1 or more never enlarges; the full-size encoding is then taken if it is smaller.
  double ratio = (best == kJPEGType ? kMostJPEGResolution : kMostPNGResolution) / r;
  if (ratio < 1) {
    int tw = int(w * ratio), th = int(h * ratio);
    Pixels thumbnail(Thumbnail(pixels.pixbuf, std::max(tw, th)));
    if (Handle smaller = Encode(thumbnail.pixbuf, best)) {
      ReplaceBytes(data, smaller);
      DisposeHandle(smaller);
    }
  } else if (recoded && GetHandleSize(recoded) < GetHandleSize(data)) {
    ReplaceBytes(data, recoded);
  }
  DisposeHandle(recoded);
  return true;
}
