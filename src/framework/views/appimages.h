// The application's own images, compiled in from resources/images as PNG data and found
// by name.
#pragma once

#include <cstddef>

typedef struct _cairo_surface cairo_surface_t;

struct AppImage {
  const char* name;
  const unsigned char* data;
  size_t size;
};

extern const AppImage kAppImages[];
extern const int kAppImageCount;

// Null when there is no image of that name.
const AppImage* FindAppImage(const char* name);
// The image decoded into a new surface the caller destroys; null when there is none or
// its data does not decode.
cairo_surface_t* AppImageSurface(const char* name);
// The image decoded once for the whole process: a new reference the caller destroys, to a
// surface nobody draws into (panes that only show an image: each window's tools).
cairo_surface_t* SharedAppImageSurface(const char* name);
