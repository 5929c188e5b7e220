// Text, colour, path and icon conversions over pango and cairo.
#include "framework/views/categories.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/core/log.h"
#include "foundation/text/textencoding.h"
#include "framework/views/appimages.h"
#include "platform/cursor.h"
#include "platform/memory.h"

namespace {

// Counts bytes of the converted text; anything shorter is logged whole.
constexpr std::size_t kLogTextLimit = 999;

// The check covers the whole text: a single invalid byte sends all of it through the system
// encoding, valid sequences included. The length is explicit, so no terminating zero is needed.
std::string FromBytes(const void* bytes, int32_t length) {
  if (IsValidUTF8(bytes, length)) return std::string(static_cast<const char*>(bytes), std::size_t(length));
  return ConvertSystemToUTF8Encoding(bytes, length, true);
}

void LogConverted(const char* what, const std::string& text) {
  ConsoleOutput("[ERROR] %s %s", what, text.substr(0, kLogTextLimit).c_str());
}

// The caller owns the layout and must g_object_unref it. The layout holds its own reference to the
// context and copies the description and text, so both can be released here. The context keeps
// pango's default font options rather than the canvas's, so widths need not match XTextWidth.
PangoLayout* NewLayout(const std::string& text, const std::string& font) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  PangoLayout* layout = pango_layout_new(context);
  g_object_unref(context);
  PangoFontDescription* description = pango_font_description_from_string(font.c_str());
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  pango_layout_set_text(layout, text.data(), int(text.size()));
  return layout;
}

}  // namespace

std::string StringWithPascalString(ConstStringPtr text) {
  if (!text) return {};
  std::string converted = FromBytes(text + 1, text[0]);
  // FromBytes does not report whether it converted, so the bytes are tested again.
  if (!IsValidUTF8(text + 1, text[0])) LogConverted("invalid UTF8 pstr", converted);
  return converted;
}

std::string StringWithUTF8Handle(Handle text) {
  Size size = GetHandleSize(text);
  // An empty handle returns before it is dereferenced.
  return size > 0 ? FromBytes(*text, int32_t(size)) : std::string();
}

std::string StringWithUTF8StringFallingBackToMacRoman(const char* text) {
  if (!text) return {};
  int32_t length = int32_t(std::strlen(text));
  std::string converted = FromBytes(text, length);
  if (!IsValidUTF8(text, length)) LogConverted("invalid UTF8 string", converted);
  return converted;
}

TextSize SizeWithWidth(const std::string& text, double width, const std::string& font) {
  PangoLayout* layout = NewLayout(text, font);
  // Pango takes a negative width as no wrapping at all, hence the floor of 0. A width of 100
  // becomes 102400 pango units.
  pango_layout_set_width(layout, int(std::max(0.0, width) * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return {double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
}

// With no layout width set, only line breaks within the text start new lines, and the widest line
// counts.
double WidthWithFont(const std::string& text, const std::string& font) {
  PangoLayout* layout = NewLayout(text, font);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return double(logical.width) / PANGO_SCALE;
}

ColourComponents ColourWithRGBRec(const RGBColor& colour) {
  return {colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1.0};
}

void AppendRoundedRect(cairo_t* cr, double x, double y, double width, double height,
                       double radius) {
  if (width <= 0 || height <= 0) return;
  if (radius <= 0) {
    cairo_rectangle(cr, x, y, width, height);
    return;
  }
  // A 40 by 10 rectangle with radius 8 gets 5, which turns its short sides into half circles.
  double r = std::min(radius, std::min(width, height) / 2);
  double left = x, right = x + width, top = y, bottom = y + height;
  // Without a new sub-path, cairo_arc would first draw a line from the current point to the arc's
  // start.
  cairo_new_sub_path(cr);
  // With y pointing down the angles run clockwise from the top right corner; cairo joins
  // successive arcs with the straight sides, and closing the path adds the last one.
  cairo_arc(cr, right - r, top + r, r, -M_PI / 2, 0);
  cairo_arc(cr, right - r, bottom - r, r, 0, M_PI / 2);
  cairo_arc(cr, left + r, bottom - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, left + r, top + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The caller owns the returned surface and must destroy it.
cairo_surface_t* IconSurface(const char* name, int width, int height, const RGBColor* tint) {
  cairo_surface_t* image = AppImageSurface(name);
  if (!image) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  int w = cairo_image_surface_get_width(image);
  int h = cairo_image_surface_get_height(image);
  // The scale has to precede setting the source, which is fixed to the transform in force at that
  // moment. Each axis scales separately, so proportions may change: 32 by 16 drawn into 16 by 16
  // scales by 0.5 and 1.
  if (w > 0 && h > 0) cairo_scale(cr, double(width) / w, double(height) / h);
  if (tint) {
    ColourComponents c = ColourWithRGBRec(*tint);
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
    cairo_mask_surface(cr, image, 0, 0);
  } else {
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(image);
  return surface;
}
