// Pictures as rows of 0xRRGGBB at a pixel a point: read from a pixbuf, from what the X
// server shows of a widget or from a PDF page poppler renders, saved as PNG for people to
// look at, and compared once anti-aliasing is evened out.
#pragma once

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <poppler.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace qs_gui {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline Picture FromPixbuf(GdkPixbuf* pixbuf) {
  Picture p;
  if (!pixbuf) return p;
  p.width = gdk_pixbuf_get_width(pixbuf);
  p.height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* base = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const guchar* q = base + y * stride + x * channels;
      p.pixels.push_back(uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2]);
    }
  return p;
}

inline bool SavePicture(const Picture& picture, const std::string& path) {
  std::vector<guchar> rgb;
  for (uint32_t p : picture.pixels) {
    rgb.push_back(guchar(p >> 16));
    rgb.push_back(guchar(p >> 8));
    rgb.push_back(guchar(p));
  }
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, picture.width,
                               picture.height, picture.width * 3, nullptr, nullptr);
  bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved;
}

// Width by height of the widget from (x, y) of it, as the X server shows it.
inline Picture FromScreen(GtkWidget* widget, int width, int height, int x = 0, int y = 0) {
  if (!widget) return {};
  if (!gtk_widget_get_has_window(widget)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    x += allocation.x;
    y += allocation.y;
  }
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(widget), x, y, width, height);
  Picture p = FromPixbuf(shot);
  if (shot) g_object_unref(shot);
  return p;
}

// Page 1 of a PDF file rendered by poppler over white at one pixel a point; empty when the
// file does not read.
inline Picture FromPDFPage(const std::string& path) {
  Picture p;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  PopplerDocument* document = uri ? poppler_document_new_from_file(uri, nullptr, nullptr) : nullptr;
  g_free(uri);
  if (!document) return p;
  PopplerPage* page = poppler_document_get_page(document, 0);
  double width = 0, height = 0;
  if (page) poppler_page_get_size(page, &width, &height);
  if (page && width >= 1 && height >= 1) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    poppler_page_render(page, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    p.width = int(width);
    p.height = int(height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        p.pixels.push_back(*reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) &
                           0xFFFFFF);
    cairo_surface_destroy(surface);
  }
  if (page) g_object_unref(page);
  g_object_unref(document);
  return p;
}

inline int Grey(uint32_t p) {
  return int((p >> 16 & 0xFF) * 299 + (p >> 8 & 0xFF) * 587 + (p & 0xFF) * 114) / 1000;
}

// How far apart two pictures are once anti-aliasing is evened out: each picture's grey
// averaged over 3 × 3 pixels, b moved by (dx, dy); the share (per thousand) of points
// whose averages differ by more than a quarter of the range.
inline int DisagreementPerMille(const Picture& a, const Picture& b, int dx = 0, int dy = 0) {
  auto blurred = [](const Picture& p, int x, int y) {
    int sum = 0;
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i)
        sum += Grey(p.At(std::clamp(x + i, 0, p.width - 1), std::clamp(y + j, 0, p.height - 1)));
    return sum / 9;
  };
  int differing = 0, all = 0;
  for (int y = 4; y < a.height - 4; ++y)
    for (int x = 4; x < a.width - 4; ++x, ++all)
      differing += std::abs(blurred(a, x, y) - blurred(b, x + dx, y + dy)) > 64;
  return all ? differing * 1000 / all : 1000;
}

}  // namespace qs_gui
