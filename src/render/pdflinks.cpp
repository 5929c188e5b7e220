// Links in PDF output, written as cairo link tags. cairo reads a link's rectangle in the
// page's own coordinates, so the rectangle is taken through the context's transformation
// first; the URL is percent-encoded where the tag's quoting or a URL could not hold a byte.
#include "render/pdflinks.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/views/canvas.h"

namespace {

constexpr std::string_view kSchemes[] = {"http://", "https://", "mailto:"};

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Bytes a URL in a tag may hold as they are; every other byte becomes %XX.
bool PlainURLByte(unsigned char c) {
  if (c <= 32 || c >= 127) return false;
  switch (c) {
    case '\'':
    case '"':
    case '\\':
    case '<':
    case '>':
    case '{':
    case '}':
    case '|':
    case '^':
    case '`':
      return false;
    default:
      return true;
  }
}

std::string EncodedURL(std::string_view url) {
  std::string out;
  for (unsigned char c : url) {
    if (PlainURLByte(c)) {
      out += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", unsigned(c));
      out += hex;
    }
  }
  return out;
}

}  // namespace

bool IsScheme(std::string_view text) {
  for (std::string_view scheme : kSchemes)
    if (StartsWithIgnoringCase(text, scheme)) return true;
  return false;
}

bool IsScheme(ConstStringPtr text) {
  return text && IsScheme(std::string_view(reinterpret_cast<const char*>(text) + 1, text[0]));
}

void AddPDFURL(MCanvas* canvas, const LongRect* rect, std::string_view url) {
  cairo_t* context = canvas ? canvas->GetContext() : nullptr;
  if (!context || !rect || canvas->IsRecording() || !IsScheme(url)) return;
  if (cairo_surface_get_type(cairo_get_target(context)) != CAIRO_SURFACE_TYPE_PDF) return;
  double xs[2] = {double(rect->left), double(rect->right)};
  double ys[2] = {double(rect->top), double(rect->bottom)};
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  for (double x : xs) {
    for (double y : ys) {
      double dx = x, dy = y;
      cairo_user_to_device(context, &dx, &dy);
      left = std::min(left, dx);
      right = std::max(right, dx);
      top = std::min(top, dy);
      bottom = std::max(bottom, dy);
    }
  }
  if (!std::isfinite(left) || !std::isfinite(top) || !(right > left) || !(bottom > top)) return;
  char area[160];
  std::snprintf(area, sizeof area, "rect=[%g %g %g %g] uri='", left, top, right - left,
                bottom - top);
  std::string attributes = area + EncodedURL(url) + "'";
  cairo_tag_begin(context, CAIRO_TAG_LINK, attributes.c_str());
  cairo_tag_end(context, CAIRO_TAG_LINK);
}

void AddPDFURL(MCanvas* canvas, const LongRect* rect, ConstStringPtr url) {
  if (!url) return;
  AddPDFURL(canvas, rect, std::string_view(reinterpret_cast<const char*>(url) + 1, url[0]));
}
