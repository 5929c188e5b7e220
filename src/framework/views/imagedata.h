// Image data: the bytes of a whole image file (PDF, JPEG, PNG, GIF or another format
// gdk-pixbuf reads) in a handle, told apart by its first bytes; what the canvas needs to
// draw it: PDF pages and their frames, decoded images, and bitmap contexts written as PNG.
// A context is a cairo context with y growing downward; an image is a cairo image surface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/core/geometry.h"
#include "platform/mactypes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
class CFileSpec;

// The kind of image data by its signature; false for fewer bytes than the signature.
bool IsPDFPicture(Handle data);
bool IsPNG(const uint8_t* bytes, size_t length);
bool IsJPEG(const uint8_t* bytes, size_t length);
bool IsGIF(const uint8_t* bytes, size_t length);

// The crop box of PDF page n (from 1): left and top its origin, exchanged width and height
// for a page turned by a quarter; false and an empty frame when there is no such page.
bool GetPDFFrame(Handle data, LongRect* frame, int page);
// Draws PDF page n fitted into the rectangle, aspect kept and centred; anything else, or a
// page that does not load, draws nothing.
void SafeDrawPictureInContext(Handle data, const LongRect* rect, cairo_t* context, int page);
// The frame of page 1 for PDF data, else (0, 0, width, height); empty when unreadable.
void GetPictureFrame(Handle data, LongRect* frame);
// 0 with the size (page 1's frame for PDF data); -1, nothing stored, when unreadable.
int16_t QTGetBounds(Handle data, int16_t* width, int16_t* height);

// Bitmap contexts over zero-filled pixels; null when the size is not positive or too large.
// The colour ones are 32-bit premultiplied ARGB; the grey one is written as 8-bit grey
// without alpha and draws without anti-aliasing. cairo_destroy frees context and pixels.
cairo_t* CreateOffscreenBitmap(int width, int height);
cairo_t* CreateColourBitmapContext(int width, int height);
cairo_t* CreateGrayBitmapContext(int width, int height);
// The bitmap as one PNG image in a new handle; null when the context has no bitmap.
Handle BitmapContextToPNG(cairo_t* context);

// A decoded image. Made from data it decodes only JPEG and PNG; every failure logs
// "[ERROR] failed to load image" and leaves no image, which draws nothing.
class PNGImage {
 public:
  // The application's image of that name.
  explicit PNGImage(const char* name);
  // The whole file, kept with the image.
  explicit PNGImage(CFileSpec* file);
  // The caller's data, which stays the caller's.
  explicit PNGImage(Handle data);
  // Takes over the surface.
  explicit PNGImage(cairo_surface_t* image);
  PNGImage(const PNGImage&) = delete;
  PNGImage& operator=(const PNGImage&) = delete;
  ~PNGImage();

  void InitFromHandle(Handle data);
  // (0, 0, height, width) in pixels; empty without an image.
  void GetBounds(LongRect* bounds) const;
  cairo_surface_t* GetImage() const { return image_; }

 private:
  cairo_surface_t* image_ = nullptr;
  Handle data_ = nullptr;
};

// The application's image named by the Pascal string, decoded into a new surface the
// caller destroys; null (logged) when there is none or it does not decode.
cairo_surface_t* LoadPNGImage(ConstStringPtr name);
