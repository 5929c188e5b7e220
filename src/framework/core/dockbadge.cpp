// The document's name on the application's icon. Linux has no Dock tile: the badged icon
// becomes the icon new windows show, drawn with cairo and pango.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "framework/views/appimages.h"
#include "framework/views/canvas.h"
#include "framework/views/window.h"
#include "platform/nativeview.h"

namespace {

// Draws the first word of the document's name over the application's icon and hands the result to
// the platform as PNG bytes. TileBadgeWithFileName drives it all: it either restores the plain
// icon or composes badge and text on a cairo surface, which PNGData encodes by way of this write
// callback. The plain icon's bytes are cached apart from the drawing, so closing a document can
// bring them back unchanged.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::vector<uint8_t>*>(closure)->insert(
      static_cast<std::vector<uint8_t>*>(closure)->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

std::vector<uint8_t> PNGData(cairo_surface_t* surface) {
  std::vector<uint8_t> png;
  cairo_surface_write_to_png_stream(surface, AppendBytes, &png);
  return png;
}

// The plain icon, kept the first time.
const std::vector<uint8_t>& PlainIcon() {
  // Built on the first call only; if the image is not found, the empty vector is what stays
  // cached.
  static const std::vector<uint8_t> icon = [] {
    const AppImage* image = FindAppImage("app_icon");
    return image ? std::vector<uint8_t>(image->data, image->data + image->size)
                 : std::vector<uint8_t>();
  }();
  return icon;
}

}  // namespace

std::string BadgeWordOf(const std::string& name) {
  std::string word = name;
  // The length test keeps a bare "The " from being erased to nothing. "The Smith Books.qs" becomes
  // "Smith Books.qs", then "Smith" at the space; "Acme.qs" is cut at the dot to "Acme".
  if (word.size() >= 5 && word.compare(0, 4, "The ") == 0) word.erase(0, 4);
  size_t start = word.find_first_not_of(' ');
  // A name of spaces only has no first letter, so all of it is erased and the badge carries no
  // text.
  word.erase(0, start == std::string::npos ? word.size() : start);
  word = word.substr(0, word.find(' '));
  return word.substr(0, word.find('.'));
}

void TileBadgeWithFileName(bool, ConstStringPtr name) {
  const std::vector<uint8_t>& plain = PlainIcon();
  // The name is a Pascal string: byte 0 holds the length and the text starts at byte 1.
  std::string text(reinterpret_cast<const char*>(name) + 1, name[0]);
  if (text.compare(0, 7, "<no doc") == 0) {  // the pattern "<no doc@": no document open
    platform::SetDefaultWindowIcon(plain);
    return;
  }
  cairo_surface_t* icon = AppImageSurface("app_icon");
  if (!icon) return;
  cairo_t* cr = cairo_create(icon);
  if (cairo_surface_t* badge = AppImageSurface("name_badge")) {
    cairo_set_source_surface(cr, badge, 0, 78);
    cairo_paint(cr);
    // The paint is done and the context keeps its own reference to its source, so this one can be
    // released here.
    cairo_surface_destroy(badge);
  }
  std::string word = BadgeWordOf(text);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, gSystemFontName);
  pango_font_description_set_absolute_size(font, 24 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, word.c_str(), -1);
  // The text box runs from x = 8 to x = 120. Centring and the ellipsis both depend on this width
  // being set.
  pango_layout_set_width(layout, (120 - 8) * PANGO_SCALE);
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // Centres the text between y = 87 and y = 118: a layout 21 pixels high starts at 87 + (31 - 21)
  // / 2 = 92.
  cairo_move_to(cr, 8, 87 + (118 - 87 - h) / 2.0);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  platform::SetDefaultWindowIcon(PNGData(icon));
  cairo_surface_destroy(icon);
}
