// Photographs made here: smooth gradients with grain, encoded as the tests need them.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace qs_test {

// Smooth gradients with `noise` of deterministic grain in the first `band` rows (all rows
// when band is negative): grain makes PNG large and JPEG much less so.
inline GdkPixbuf* Photo(int width, int height, int noise, int band = -1, bool alpha = false) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    bool grainy = band < 0 || y < band;
    for (int x = 0; x < width; ++x) {
      guchar* at = pixels + size_t(y) * stride + size_t(x) * channels;
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        int v = 96 + (c == 0 ? x * 64 / width : c == 1 ? y * 64 / height : 32);
        if (grainy && noise) v += int(seed >> 24) % (2 * noise + 1) - noise;
        at[c] = guchar(std::clamp(v, 0, 255));
      }
      if (alpha) at[3] = guchar(64 + x % 128);
    }
  }
  return pixbuf;
}

inline std::string Encoded(GdkPixbuf* pixbuf, const char* type) {
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr));
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

inline std::string EncodedPhoto(const char* type, int width, int height, int noise, int band = -1,
                         bool alpha = false) {
  GdkPixbuf* pixbuf = Photo(width, height, noise, band, alpha);
  std::string bytes = Encoded(pixbuf, type);
  g_object_unref(pixbuf);
  return bytes;
}

}  // namespace qs_test
