// Rendering, timed beside the libraries it draws and encodes with.
//
// OptimiseGraphic of a 12-megapixel JPEG photograph for a 144 × 96-point target beside
// gdk-pixbuf alone doing the same work: decoding, the PNG and JPEG encodings that choose the
// format, and the scaling to 275 pixels per inch.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/memory.h"
#include "render/imagedata.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
const LongRect kTarget{0, 0, 96, 144};

// Gradients with fine grain, as a camera's photograph has.
const std::string& Photograph() {
  static const std::string bytes = [] {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, kWidth, kHeight);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    uint32_t seed = 1;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) {
          seed = seed * 1664525u + 1013904223u;
          int v = 64 +
                  (c == 0   ? x * 128 / kWidth
                   : c == 1 ? y * 128 / kHeight
                            : 64) +
                  int(seed >> 24) % 17 - 8;
          pixels[size_t(y) * stride + size_t(x) * 3 + c] = guchar(std::clamp(v, 0, 255));
        }
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "90", nullptr);
    std::string encoded(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return encoded;
  }();
  return bytes;
}

void BM_OptimiseGraphic(benchmark::State& state) {
  const std::string& photo = Photograph();
  for (auto _ : state) {
    Handle data = nullptr;
    PtrToHand(photo.data(), &data, Size(photo.size()));
    if (!OptimiseGraphic(data, &kTarget) || GetHandleSize(data) >= Size(photo.size()))
      state.SkipWithError("the photograph was not shrunk");
    DisposeHandle(data);
  }
}
BENCHMARK(BM_OptimiseGraphic)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same steps straight through gdk-pixbuf.
void BM_GdkPixbufAlone(benchmark::State& state) {
  const std::string& photo = Photograph();
  for (auto _ : state) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(photo.data()), photo.size(),
                            nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    gchar* png = nullptr;
    gchar* jpeg = nullptr;
    gsize pngSize = 0, jpegSize = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &png, &pngSize, "png", nullptr, nullptr);
    gdk_pixbuf_save_to_buffer(pixbuf, &jpeg, &jpegSize, "jpeg", nullptr, nullptr);
    double ratio = 275.0 / (kWidth / (kTarget.right / 72.0));
    GdkPixbuf* small = gdk_pixbuf_scale_simple(pixbuf, int(kWidth * ratio), int(kHeight * ratio),
                                               GDK_INTERP_BILINEAR);
    benchmark::DoNotOptimize(pngSize + jpegSize);
    g_object_unref(small);
    g_free(png);
    g_free(jpeg);
    g_object_unref(loader);
  }
}
BENCHMARK(BM_GdkPixbufAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
