// The one decoder of image data: raster formats through gdk-pixbuf, PDF pages through
// poppler. Image data comes from documents, files and other programs: sizes are checked
// before any pixel is decoded, and data that does not decode gives nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/files/imagefiles.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PopplerDocument PopplerDocument;
typedef struct _PopplerPage PopplerPage;
typedef struct _GdkPixbuf GdkPixbuf;

// Images larger than this (bytes of data: kMostImageBytes, pixels a side, pixels in all)
// are refused as damaged.
constexpr int kMostImageSide = 16384;
constexpr int64_t kMostImagePixels = int64_t(64) << 20;

// A decoded image: a raster surface, or one page of a PDF drawn as vectors.
struct PictureImage {
  cairo_surface_t* raster = nullptr;
  PopplerDocument* document = nullptr;
  PopplerPage* page = nullptr;
  // In pixels, or points for a page as it is shown (a quarter-turned page is exchanged).
  double width = 0;
  double height = 0;
  // A page's crop box origin, in its own coordinates.
  double boxLeft = 0;
  double boxTop = 0;

  PictureImage() = default;
  PictureImage(const PictureImage&) = delete;
  PictureImage& operator=(const PictureImage&) = delete;
  ~PictureImage();

  // Stretched into the rectangle; a page is drawn on white paper.
  void Draw(cairo_t* context, double x, double y, double w, double h) const;
  // Fitted into the rectangle keeping its aspect and centred; a page draws only its marks.
  void DrawFitted(cairo_t* context, double x, double y, double w, double h) const;

  // Page n (from 1) of PDF data, or a raster image; null when it does not decode.
  static PictureImage* Decode(const uint8_t* bytes, size_t length, int pageNumber = 1);
};

// The pixels of raster image data, within the limits above; null when they do not decode.
// The caller unrefs the pixbuf.
GdkPixbuf* DecodeImagePixels(const uint8_t* bytes, size_t length);
// The pixel size from the image's header alone; false when it cannot be read or exceeds the
// limits.
bool ReadImageSize(const uint8_t* bytes, size_t length, int* width, int* height);
// The number of pages of PDF data; 0 when it does not load.
int CountPDFPages(const uint8_t* bytes, size_t length);
// A raster as a premultiplied cairo surface and back; null when memory fails.
cairo_surface_t* SurfaceOfPixbuf(GdkPixbuf* pixbuf);
GdkPixbuf* PixbufOfSurface(cairo_surface_t* surface);
