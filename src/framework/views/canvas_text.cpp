// The canvas's fonts and text: fonts made by name, measuring and single-line and wrapped
// text, laid out with pango.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>

#include "foundation/log.h"
#include "foundation/numformat.h"
#include "foundation/textencoding.h"
#include "framework/forms/fontdialog.h"
#include "framework/views/canvas.h"
#include "framework/views/canvas_private.h"
#include "platform/textlayout.h"

const char* gSystemFontName = "DejaVu Sans";

namespace {

// Measuring needs a pango context even when the canvas has none to draw into.
PangoContext* MeasuringContext() {
  static PangoContext* context =
      pango_font_map_create_context(pango_cairo_font_map_get_default());
  return context;
}

// One layout for every text measured and one for every text drawn, brought up to date with
// the context drawn into (main thread only).
PangoLayout* MeasuringLayout() {
  static PangoLayout* layout = pango_layout_new(MeasuringContext());
  return layout;
}

PangoLayout* DrawingLayout(cairo_t* context) {
  static PangoLayout* kept = nullptr;
  return platform::LayoutForContext(kept, context);
}

// A font as canvases ask for it, with the metrics pango gives it: pango works metrics out by
// laying a sample text out, so they are kept. Programs ask for a few dozen fonts at most.
struct KeptFont {
  std::string name;
  float size;
  int16_t style;
  PangoFontDescription* description;  // canvases point to it
  double ascent;
  float descent;
};

const KeptFont& FontFor(const char* name, float size, int16_t style) {
  static std::deque<KeptFont> kept;  // main thread only; entries never move
  for (const KeptFont& font : kept)
    if (font.size == size && font.style == style && font.name == name) return font;
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, name);
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  if (style > 0 && (style & 1)) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  if (style > 0 && (style & 2)) pango_font_description_set_style(font, PANGO_STYLE_ITALIC);
  PangoFontMetrics* metrics = pango_context_get_metrics(MeasuringContext(), font, nullptr);
  double ascent = double(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
  auto descent = float(double(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE);
  pango_font_metrics_unref(metrics);
  return kept.push_back({name, size, style, font, ascent, descent}), kept.back();
}

}  // namespace

void MCanvas::CanvasCreateFont(ConstStringPtr name, float size, int16_t style) {
  std::string family(reinterpret_cast<const char*>(name) + 1, name[0]);
  CanvasCreateFont(family.c_str(), std::fabs(size), style);
}

void MCanvas::CanvasCreateFont(int family, float size, int16_t style) {
  std::string name = FindFontNameFromFamilyNumber(int16_t(family));
  CanvasCreateFont(name.empty() ? gSystemFontName : name.c_str(), size, style);
}

void MCanvas::CanvasCreateFont(const char* name, float size, int16_t style) {
  if (size == 0) {
    ConsoleOutput("[ERROR] should not be asking for zero font size");
    size = 10;
  }
  // A face named for its slant or weight already has it.
  if (std::strstr(name, "Italic") || std::strstr(name, "Obliq")) style &= ~2;
  if (std::strstr(name, "Bold")) style &= ~1;
  if (extraLineSpacing_ != previousExtraLineSpacing_) ComputeLineHeight();
  RGBColor colour{canvas_detail::ColourComponent(fore_[0]), canvas_detail::ColourComponent(fore_[1]), canvas_detail::ColourComponent(fore_[2])};
  if (font_ && std::strcmp(name, fontName_) == 0 && size == fontSize_ && style == fontStyle_ &&
      colour == fontColour_)
    return;
  if (style == -1) ConsoleOutput("[ERROR] bad macStyle");
  const KeptFont& font = FontFor(name, size, style);
  ascent_ = font.ascent;
  descent_ = font.descent;
  fontLeading_ = 0;  // pango reports no separate leading
  font_ = font.description;
  std::snprintf(fontName_, sizeof fontName_, "%s", name);
  fontSize_ = size;
  fontStyle_ = style;
  fontColour_ = colour;
  ComputeLineHeight();
}

void MCanvas::ComputeLineHeight() {
  double leading = UsesFontLeading() ? fontLeading_ : 0;
  lineHeight_ = int16_t(std::trunc(ascent_ + descent_ + leading + extraLineSpacing_ + 0.5));
  if (lineHeight_ == 0) lineHeight_ = 14;
  previousExtraLineSpacing_ = extraLineSpacing_;
}

int16_t MCanvas::GetLineHeight() {
  if (extraLineSpacing_ != previousExtraLineSpacing_) ComputeLineHeight();
  return lineHeight_;
}

int32_t MCanvas::TextWidth(const char* text, int16_t length) {
  if (!text || length <= 0) return 0;
  if (!font_) CanvasCreateFont(gSystemFontName, 11, 0);
  PangoLayout* layout = MeasuringLayout();
  platform::SetLayoutText(layout, font_, text, length);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  return w;
}

void MCanvas::WriteText(const char* text, int16_t length, const LongRect* rect, char align) {
  if (!context_ || length <= 0) return;
  // One byte asked for: the whole character that begins with it.
  if (length == 1) length = int16_t(UTF8SequenceLength(text));
  if (!font_) {
    ConsoleOutput("[ERROR] no current font");
    CanvasCreateFont(gSystemFontName, 11, 0);
  }
  double left = rect->left - originH_ + 2, right = rect->right - originH_ - 2;
  double top = rect->top - originV_, bottom = rect->bottom - originV_;
  PangoLayout* layout = DrawingLayout(context_);
  platform::SetLayoutText(layout, font_, text, length);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  double x = left;
  if (align == 'C' || align == 'c' || align == 1) {
    x = ((left + right) - w) / 2;
  } else if (align == 'R' || align == -1) {
    right -= 3;
    x = right - w - 1;
  } else if (align == 'D') {
    // Decimal points line up where the amount format's decimals begin.
    right -= 3;
    ConstStringPtr hint = DecimalPointHintForFormat(1);
    int32_t decimals = hint ? TextWidth(reinterpret_cast<const char*>(hint) + 1, hint[0]) : 0;
    int32_t whole = TextWidth(text, FindDecimalPointOffset(text, length));
    x = right - 1 - decimals - whole;
  }
  x = std::max(x, left);
  if (right - left >= 21 && w >= right - left + 4) {
    pango_layout_set_width(layout, int((right - left + 4) * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
  }
  double baseline = std::trunc((top + bottom) / 2) + ascent_ / 2 - 1;
  double layoutBaseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  cairo_save(context_);
  cairo_rectangle(context_, left - 2, top, right + 3 - (left - 2), bottom - top);
  cairo_clip(context_);
  cairo_set_source_rgba(context_, fore_[0], fore_[1], fore_[2], fore_[3]);
  cairo_move_to(context_, x, baseline - layoutBaseline);
  pango_cairo_show_layout(context_, layout);
  cairo_restore(context_);
}

namespace {

// The layout given the text wrapped at the width, carriage returns as line breaks.
void WrapText(PangoLayout* layout, const PangoFontDescription* font, const char* text,
              int32_t length, double width, char align) {
  std::string lines(text, size_t(std::max(length, 0)));
  std::replace(lines.begin(), lines.end(), '\r', '\n');
  platform::SetLayoutText(layout, font, lines.data(), int(lines.size()));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_width(layout, int(std::max(width, 1.0) * PANGO_SCALE));
  if (align == 'C' || align == 'c' || align == 1)
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  else if (align == 'R' || align == -1)
    pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
}

}  // namespace

void MCanvas::TextBox(const char* text, int32_t length, const LongRect* rect, char align) {
  if (!context_ || length <= 0) return;
  if (!font_) CanvasCreateFont(gSystemFontName, 11, 0);
  double left = rect->left - originH_, top = rect->top - originV_;
  double width = rect->right - rect->left, height = rect->bottom - rect->top;
  PangoLayout* layout = DrawingLayout(context_);
  WrapText(layout, font_, text, length, width, align);
  cairo_save(context_);
  cairo_rectangle(context_, left, top, width, height);
  cairo_clip(context_);
  cairo_set_source_rgba(context_, fore_[0], fore_[1], fore_[2], fore_[3]);
  cairo_move_to(context_, left, top);
  pango_cairo_show_layout(context_, layout);
  cairo_restore(context_);
}

double MCanvas::MeasureTextHeight(const char* text, int32_t length, double width) {
  if (length <= 0) return 0;
  if (!font_) CanvasCreateFont(gSystemFontName, 11, 0);
  PangoLayout* layout = MeasuringLayout();
  WrapText(layout, font_, text, length, width, 'L');
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  return h;
}
