// Finding and decoding the compiled-in images.
#include "framework/views/appimages.h"

#include <cairo.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

// Finds compiled-in PNG data by name and decodes it with cairo's stream reader, either into a new
// surface on each call or through a cache for the whole process. The reader moves a cursor over
// the bytes in memory. Either way the caller gets a reference of its own.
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
  // cairo wants exactly the length it asked for or an error, so truncated data fails to decode and
  // is not read past its end.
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

cairo_surface_t* SharedAppImageSurface(const char* name) {
  static std::mutex guard;
  // Kept for the process's life: never destroyed, so the surfaces stay reachable at exit.
  static auto* decoded = new std::unordered_map<std::string, cairo_surface_t*>;  // null: none or undecodable
  std::lock_guard<std::mutex> lock(guard);
  // A failed decode stays in the map as null and is not tried again. The lock is held while
  // decoding, so a second caller waits for the first one's result.
  auto [at, added] = decoded->try_emplace(name, nullptr);
  if (added) at->second = AppImageSurface(name);
  return at->second ? cairo_surface_reference(at->second) : nullptr;
}
