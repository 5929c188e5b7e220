// Pictures as rows of 0xRRGGBB at a pixel a point: read from a pixbuf or from what the X
// server shows of a widget, and saved as PNG for people to look at.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <cstdint>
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

// The widget's top left, width by height, as the X server shows it.
inline Picture FromScreen(GtkWidget* widget, int width, int height) {
  if (!widget) return {};
  int x = 0, y = 0;
  if (!gtk_widget_get_has_window(widget)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    x = allocation.x;
    y = allocation.y;
  }
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(widget), x, y, width, height);
  Picture p = FromPixbuf(shot);
  if (shot) g_object_unref(shot);
  return p;
}

}  // namespace qs_gui
