// Finding and decoding the compiled-in images.
#include "framework/views/appimages.h"

#include <cairo.h>

#include <cstring>

const AppImage* FindAppImage(const char* name) {
  for (int i = 0; i < kAppImageCount; ++i)
    if (std::strcmp(kAppImages[i].name, name) == 0) return &kAppImages[i];
  return nullptr;
}

namespace {

struct Reader {
  const unsigned char* at;
  size_t left;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<Reader*>(closure);
  if (length > reader->left) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->at, length);
  reader->at += length;
  reader->left -= length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

cairo_surface_t* AppImageSurface(const char* name) {
  const AppImage* image = FindAppImage(name);
  if (!image) return nullptr;
  Reader reader{image->data, image->size};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadBytes, &reader);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}
