// Image data for the canvas: signatures, PDF pages, bitmap contexts and decoded images.
#include "framework/views/imagedata.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/views/appimages.h"
#include "framework/views/pictureimage.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

// Tells image data apart by its first bytes, decodes it through PictureImage and hands the result
// on as sizes, drawn PDF pages or cairo surfaces. PDF work goes through DecodePage, which decodes
// the page anew at each call, so no page is kept between calls. The bitmap contexts come from one
// helper, and BitmapContextToPNG later reads a mark on the surface to choose grey or colour
// output. PNGImage and LoadPNGImage take the surface out of a decoded PictureImage by swapping
// pointers.
bool DataStartsWith(const uint8_t* bytes, size_t length, const char* magic, size_t magicLength) {
  return bytes && length >= magicLength && std::memcmp(bytes, magic, magicLength) == 0;
}

// A null handle gives a null pointer, which DataStartsWith tests before it compares, so the
// signature checks need no test of their own.
const uint8_t* DataBytes(Handle h) {
  return h ? reinterpret_cast<const uint8_t*>(*h) : nullptr;
}
size_t DataSize(Handle h) {
  // A negative size counts as 0, since it would turn into a huge number as size_t.
  return h && *h ? size_t(std::max<Size>(GetHandleSize(h), 0)) : 0;
}

// Data without the PDF signature stops here, so a JPEG is not taken for page 1. Null stands for
// both wrong data and a failed decode.
std::unique_ptr<PictureImage> DecodePage(Handle data, int page) {
  if (!IsPDFPicture(data)) return nullptr;
  return std::unique_ptr<PictureImage>(PictureImage::Decode(DataBytes(data), DataSize(data), page));
}

// Marks the surfaces of grey bitmap contexts, which are written as grey PNG.
const cairo_user_data_key_t kGreyBitmap{};

cairo_t* BitmapContext(cairo_format_t format, int width, int height) {
  if (width < 1 || height < 1 || width > kMostImageSide || height > kMostImageSide) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(format, width, height);  // zero-filled
  cairo_t* context = cairo_create(surface);
  cairo_surface_destroy(surface);  // the context holds it
  // cairo_create on a failed surface returns a context in an error state, so this one test covers
  // both calls. Such a context still has to be destroyed.
  if (cairo_status(context) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(context);
    return nullptr;
  }
  return context;
}

// Appended to a buffer that grows geometrically; the handle is made once at the end.
cairo_status_t AppendToBuffer(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// An 8-bit image of the bitmap's luminance: cairo writes it as a grey PNG.
cairo_surface_t* GreyLevels(cairo_surface_t* bitmap) {
  int width = cairo_image_surface_get_width(bitmap),
      height = cairo_image_surface_get_height(bitmap);
  cairo_surface_t* grey = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  // A failed surface is returned as it is: the caller tests the status and destroys the surface
  // either way.
  if (cairo_surface_status(grey) != CAIRO_STATUS_SUCCESS) return grey;
  cairo_surface_flush(grey);
  const unsigned char* from = cairo_image_surface_get_data(bitmap);
  unsigned char* to = cairo_image_surface_get_data(grey);
  // Rows may be padded, so each one is found by its own surface's stride and not by width times
  // pixel size.
  int fromStride = cairo_image_surface_get_stride(bitmap),
      toStride = cairo_image_surface_get_stride(grey);
  for (int y = 0; y < height; ++y) {
    auto* p = reinterpret_cast<const uint32_t*>(from + size_t(y) * size_t(fromStride));
    unsigned char* q = to + size_t(y) * size_t(toStride);
    for (int x = 0; x < width; ++x) {
      // The pixel is read as one native 32-bit number, so these shifts hold for either byte order.
      uint32_t r = p[x] >> 16 & 0xFF, g = p[x] >> 8 & 0xFF, b = p[x] & 0xFF;
      // The weights add up to 1000 and the 500 rounds to nearest: white gives 255500 / 1000 = 255,
      // pure red (76245 + 500) / 1000 = 76.
      q[x] = static_cast<unsigned char>((r * 299 + g * 587 + b * 114 + 500) / 1000);
    }
  }
  // cairo must be told that its pixels were written directly, or it may go on using older
  // contents.
  cairo_surface_mark_dirty(grey);
  return grey;
}

void LogFailedImage() {
  ConsoleOutput("[ERROR] failed to load image");
}

}  // namespace

bool IsPDFPicture(Handle data) {
  return DataStartsWith(DataBytes(data), DataSize(data), "%PDF", 4);
}
bool IsPNG(const uint8_t* bytes, size_t length) {
  return DataStartsWith(bytes, length, "\x89PNG", 4);
}
bool IsJPEG(const uint8_t* bytes, size_t length) {
  return DataStartsWith(bytes, length, "\xFF\xD8", 2);
}
bool IsGIF(const uint8_t* bytes, size_t length) {
  return DataStartsWith(bytes, length, "GIF", 3);
}

bool GetPDFFrame(Handle data, LongRect* frame, int page) {
  *frame = LongRect{};
  std::unique_ptr<PictureImage> image = DecodePage(data, page);
  if (!image) return false;
  // Right and bottom are summed before the conversion, so a fraction would be cut from the edge
  // and not from the size.
  frame->left = int32_t(image->boxLeft);
  frame->top = int32_t(image->boxTop);
  frame->right = int32_t(image->boxLeft + image->width);
  frame->bottom = int32_t(image->boxTop + image->height);
  return true;
}

void SafeDrawPictureInContext(Handle data, const LongRect* rect, cairo_t* context, int page) {
  if (!rect || !context || cairo_status(context) != CAIRO_STATUS_SUCCESS) return;
  std::unique_ptr<PictureImage> image = DecodePage(data, page);
  if (!image) return;
  // The sides are subtracted as double, so edges far apart cannot overflow 32 bits.
  image->DrawFitted(context, rect->left, rect->top, double(rect->right) - rect->left,
                    double(rect->bottom) - rect->top);
}

void GetPictureFrame(Handle data, LongRect* frame) {
  // PDF data takes its own path because QTGetBounds yields only a size and would lose the crop
  // box's origin. LongRect runs top, left, bottom, right, so an image 640 wide and 480 high gives
  // (0, 0, 480, 640).
  if (IsPDFPicture(data)) {
    GetPDFFrame(data, frame, 1);
    return;
  }
  int16_t width = 0, height = 0;
  *frame = QTGetBounds(data, &width, &height) == 0 ? LongRect{0, 0, height, width} : LongRect{};
}

int16_t QTGetBounds(Handle data, int16_t* width, int16_t* height) {
  int w = 0, h = 0;
  if (IsPDFPicture(data)) {
    LongRect frame;
    if (!GetPDFFrame(data, &frame, 1)) return -1;
    w = frame.right - frame.left;
    h = frame.bottom - frame.top;
  } else if (!ReadImageSize(DataBytes(data), DataSize(data), &w, &h)) {
    return -1;
  }
  // The results are 16-bit, so a side over 32767 counts as unreadable instead of wrapping round.
  if (w > INT16_MAX || h > INT16_MAX) return -1;
  *width = int16_t(w);
  *height = int16_t(h);
  return 0;
}

cairo_t* CreateOffscreenBitmap(int width, int height) {
  return BitmapContext(CAIRO_FORMAT_ARGB32, width, height);
}

cairo_t* CreateColourBitmapContext(int width, int height) {
  return BitmapContext(CAIRO_FORMAT_ARGB32, width, height);
}

cairo_t* CreateGrayBitmapContext(int width, int height) {
  // This format has no alpha, so zero-filled pixels start as opaque black. Colours drawn here stay
  // colours until GreyLevels converts them.
  cairo_t* context = BitmapContext(CAIRO_FORMAT_RGB24, width, height);
  if (!context) return nullptr;
  // Only a non-null value matters: the context's address serves as the mark, is not followed, and
  // so needs no destroy function.
  cairo_surface_set_user_data(cairo_get_target(context), &kGreyBitmap, context, nullptr);
  cairo_set_antialias(context, CAIRO_ANTIALIAS_NONE);
  return context;
}

Handle BitmapContextToPNG(cairo_t* context) {
  cairo_surface_t* bitmap = context ? cairo_get_target(context) : nullptr;
  if (!bitmap || cairo_surface_get_type(bitmap) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  cairo_surface_flush(bitmap);
  bool grey = cairo_surface_get_user_data(bitmap, &kGreyBitmap) != nullptr;
  // The extra reference in the colour case gives both branches exactly one to release, so the
  // single destroy below fits either.
  cairo_surface_t* written = grey ? GreyLevels(bitmap) : cairo_surface_reference(bitmap);
  std::string bytes;
  bool ok =
      cairo_surface_status(written) == CAIRO_STATUS_SUCCESS &&
      cairo_surface_write_to_png_stream(written, AppendToBuffer, &bytes) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(written);
  Handle png = nullptr;
  // The length is checked before it is narrowed to Size.
  if (!ok || bytes.size() > size_t(INT32_MAX) ||
      PtrToHand(bytes.data(), &png, Size(bytes.size())) != noErr)
    return nullptr;
  return png;
}

// ---- PNGImage ----

PNGImage::PNGImage(const char* name) {
  Str255 pascal;
  StdToP(name ? name : "", pascal);
  image_ = LoadPNGImage(pascal);
}

PNGImage::PNGImage(CFileSpec* file) {
  if (!file) return;
  bool opened = false;
  Handle data = nullptr;
  if (platform::ReadWholeFile(file->GetNativePathString(), &data, &opened) != noErr) {
    DisposeHandle(data);
    return;
  }
  // Keeping the handle in data_ makes the destructor free it.
  data_ = data;
  InitFromHandle(data_);
}

PNGImage::PNGImage(Handle data) {
  // data_ stays null here, so the destructor leaves the caller's handle alone.
  InitFromHandle(data);
}

PNGImage::PNGImage(cairo_surface_t* image) : image_(image) {}

PNGImage::~PNGImage() {
  if (image_) cairo_surface_destroy(image_);
  DisposeHandle(data_);
}

void PNGImage::InitFromHandle(Handle data) {
  // The old surface goes first, so the method can be called again, and a failed decode leaves no
  // image instead of the previous one.
  if (image_) cairo_surface_destroy(image_);
  image_ = nullptr;
  const uint8_t* bytes = DataBytes(data);
  size_t length = DataSize(data);
  std::unique_ptr<PictureImage> decoded;
  if (IsJPEG(bytes, length) || IsPNG(bytes, length))
    decoded.reset(PictureImage::Decode(bytes, length));
  if (!decoded || !decoded->raster) {
    LogFailedImage();
    return;
  }
  // image_ is null at this point, so the swap leaves the decoded picture without a surface and
  // this object as the sole owner.
  std::swap(image_, decoded->raster);
}

void PNGImage::GetBounds(LongRect* bounds) const {
  *bounds = image_ ? LongRect{0, 0, cairo_image_surface_get_height(image_),
                              cairo_image_surface_get_width(image_)}
                   : LongRect{};
}

cairo_surface_t* LoadPNGImage(ConstStringPtr name) {
  const AppImage* found = name ? FindAppImage(PToStd(name).c_str()) : nullptr;
  std::unique_ptr<PictureImage> decoded;
  // Application images skip the signature test that InitFromHandle makes.
  if (found) decoded.reset(PictureImage::Decode(found->data, found->size));
  if (!decoded || !decoded->raster) {
    LogFailedImage();
    return nullptr;
  }
  cairo_surface_t* image = nullptr;
  std::swap(image, decoded->raster);
  return image;
}
