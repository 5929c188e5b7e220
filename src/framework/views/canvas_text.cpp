// The canvas's fonts and text, laid out with pango. Measuring and drawing share one set of
// font options (metrics unhinted, glyph positions unrounded, one point one unit), so a text
// measures the same on a screen, a PDF page, a bitmap or in a recording.
#include <cairo.h>
#include <glib.h>
#include <hb-ot.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/textencoding.h"
#include "framework/forms/fontdialog.h"
#include "framework/views/canvas.h"
#include "framework/views/canvas_private.h"
#include "platform/textlayout.h"

const char* gSystemFontName = "DejaVu Sans";
float MCanvas::platformFontScaleCorrectionFactor = 1.0f;

namespace {

void SetSharedFontOptions(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
}

PangoContext* NewTextContext() {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  SetSharedFontOptions(context);
  return context;
}

// Measuring needs no cairo context: fonts work without a display.
PangoContext* MeasuringContext() {
  static PangoContext* context = NewTextContext();
  return context;
}

PangoLayout* MeasuringLayout() {
  static PangoLayout* layout = pango_layout_new(MeasuringContext());
  return layout;
}

// The drawing layout follows the transform and surface of the context drawn into; the
// options set above override the surface's (main thread only).
PangoLayout* DrawingLayout(cairo_t* cr) {
  static PangoContext* context = NewTextContext();
  static PangoLayout* layout = pango_layout_new(context);
  pango_cairo_update_context(cr, context);
  pango_layout_context_changed(layout);
  return layout;
}

std::string Folded(std::string text) {
  for (char& c : text) c = g_ascii_tolower(c);
  return text;
}

// The families fontconfig has, gathered once.
bool FamilyInstalled(const std::string& name) {
  static const std::set<std::string>* families = [] {
    auto* names = new std::set<std::string>;
    PangoFontFamily** list = nullptr;
    int count = 0;
    pango_font_map_list_families(pango_cairo_font_map_get_default(), &list, &count);
    for (int i = 0; i < count; ++i) names->insert(Folded(pango_font_family_get_name(list[i])));
    g_free(list);
    return names;
  }();
  return families->count(Folded(name)) > 0;
}

// A font as canvases ask for it, with the metrics pango and HarfBuzz give it: pango works
// metrics out by laying a sample text out, so they are kept. Programs ask for a few dozen
// fonts at most.
struct KeptFont {
  std::string name;
  float size;
  int16_t style;
  PangoFontDescription* description;  // canvases point to it
  double ascent;
  float descent;
  float lineGap;  // the face's OpenType line gap at the size
};

// A face name such as "Helvetica Bold" is its family with a weight or slant.
PangoFontDescription* DescriptionFor(const std::string& name) {
  if (!FamilyInstalled(name)) {
    PangoFontDescription* parsed = pango_font_description_from_string(name.c_str());
    const char* family = pango_font_description_get_family(parsed);
    const bool styled = pango_font_description_get_weight(parsed) != PANGO_WEIGHT_NORMAL ||
                        pango_font_description_get_style(parsed) != PANGO_STYLE_NORMAL;
    // A trailing number is part of the name ("Code 128"), not a size.
    if (family && *family && styled &&
        !(pango_font_description_get_set_fields(parsed) & PANGO_FONT_MASK_SIZE))
      return parsed;
    pango_font_description_free(parsed);
  }
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, name.c_str());
  return font;
}

float LineGap(PangoFont* font, float size) {
  hb_font_t* shaping = pango_font_get_hb_font(font);
  if (!shaping) return 0;
  hb_face_t* face = hb_font_get_face(shaping);
  unsigned upem = hb_face_get_upem(face);
  hb_font_t* unscaled = hb_font_create(face);  // positions in font units
  hb_position_t gap = 0;
  if (!hb_ot_metrics_get_position(unscaled, HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP, &gap)) gap = 0;
  hb_font_destroy(unscaled);
  return upem ? float(double(gap) * size / upem) : 0;
}

const KeptFont* FontFor(const char* name, float size, int16_t style) {
  static std::deque<KeptFont> kept;  // main thread only; entries never move
  for (const KeptFont& font : kept)
    if (font.size == size && font.style == style && font.name == name) return &font;
  // Names starting with "." are the desktop's interface font.
  std::string family = name[0] == '.' ? std::string(gSystemFontName) : std::string(name);
  PangoFontDescription* font = DescriptionFor(family);
  pango_font_description_set_absolute_size(font, double(size) * PANGO_SCALE);
  if (style > 0 && (style & 1)) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  // fontconfig slants the upright face for a family without an italic one.
  if (style > 0 && (style & 2)) pango_font_description_set_style(font, PANGO_STYLE_ITALIC);
  PangoFont* loaded = pango_context_load_font(MeasuringContext(), font);
  if (!loaded) {
    ConsoleOutput("[ERROR] font creation failed");
    pango_font_description_free(font);
    return nullptr;
  }
  // A family this computer lacks keeps its size in fontconfig's substitute.
  PangoFontDescription* used = pango_font_describe(loaded);
  const char* usedFamily = pango_font_description_get_family(used);
  static std::set<std::string> reported;
  const char* askedFamily = pango_font_description_get_family(font);
  if (askedFamily && usedFamily && Folded(askedFamily) != Folded(usedFamily) &&
      reported.insert(Folded(askedFamily)).second)
    ConsoleOutput("[ERROR] font %s is not installed; %s is used", askedFamily, usedFamily);
  pango_font_description_free(used);
  PangoFontMetrics* metrics = pango_font_get_metrics(loaded, nullptr);
  double ascent = double(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
  auto descent = float(double(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE);
  pango_font_metrics_unref(metrics);
  float gap = LineGap(loaded, size);
  g_object_unref(loaded);
  return &kept.emplace_back(KeptFont{name, size, style, font, ascent, descent, gap});
}

// The text as UTF-8: bytes that are not UTF-8 are read in the system encoding.
std::string CanvasUTF8(const char* text, int32_t length, bool utf8) {
  if (utf8 && IsValidUTF8(text, length)) return std::string(text, size_t(length));
  std::string converted = SystemToUTF8Encoding(text, length);
  if (utf8) {
    std::string shown = SystemToUTF8Encoding(text, std::min(length, 500));
    ConsoleOutput("[ERROR] %s ", ("text " + shown + " was not utf8").c_str());
  }
  return converted;
}

// The layout's text in the font, with tabular digits so that amounts line up, the
// underline of style 4 and the character spacing.
void SetText(PangoLayout* layout, const PangoFontDescription* font, int16_t style,
             double spacing, const std::string& text) {
  platform::SetLayoutText(layout, font, text.data(), int(text.size()));
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_font_features_new("tnum"));
  if (style > 0 && (style & 4))
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (spacing != 0)
    pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(int(spacing * PANGO_SCALE)));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
}

double LogicalWidth(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return double(logical.width) / PANGO_SCALE;
}

// Widths measured before, by font, style, spacing and text: a list repaints the same texts
// frame after frame, and shaping them again was a third of a repaint. Fonts are kept for
// the process (FontFor), so a font's description names it for good; the measuring layout
// is the one layout of the main thread, so a width found once is the width found again.
class WidthMemory {
 public:
  std::string& Key(const PangoFontDescription* font, int16_t style, double spacing, const std::string& text) {
    key.assign(reinterpret_cast<const char*>(&font), sizeof font);
    key.append(reinterpret_cast<const char*>(&style), sizeof style);
    key.append(reinterpret_cast<const char*>(&spacing), sizeof spacing);
    key += text;
    return key;
  }
  const float* Find(const std::string& k) const {
    auto found = widths.find(k);
    return found == widths.end() ? nullptr : &found->second;
  }
  void Keep(const std::string& k, float width) {
    if (widths.size() >= kMostKept) widths.clear();  // a bound, not an order: texts come back
    widths.emplace(k, width);
  }

 private:
  static constexpr size_t kMostKept = 16384;
  std::string key;
  std::unordered_map<std::string, float> widths;
};

WidthMemory& MeasuredWidths() {
  static WidthMemory memory;  // main thread only, as the measuring layout is
  return memory;
}

bool Centred(char align) { return align == 'C' || align == 'c' || align == 1; }
bool RightAligned(char align) { return align == 'R' || align == -1; }

// Wrapped text: carriage returns break lines as line feeds do.
void SetWrappedText(PangoLayout* layout, const PangoFontDescription* font, int16_t style,
                    double spacing, std::string text, double width) {
  std::replace(text.begin(), text.end(), '\r', '\n');
  SetText(layout, font, style, spacing, text);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_width(layout, int(std::max(width, 1.0) * PANGO_SCALE));
}

}  // namespace

void MCanvas::CanvasCreateFont(ConstStringPtr name, float size, int16_t style) {
  std::string family(reinterpret_cast<const char*>(name) + 1, name[0]);
  CanvasCreateFont(family.c_str(), std::fabs(size), style);
}

void MCanvas::CanvasCreateFont(int family, float size, int16_t style) {
  if (size == 0) {
    ConsoleOutput("[ERROR] should not be asking for zero font size");
    size = 10;
  }
  std::string name = FindFontNameFromFamilyNumber(int16_t(family));
  CanvasCreateFont(name.empty() ? gSystemFontName : name.c_str(), size, style);
}

void MCanvas::CanvasCreateFont(const char* name, float size, int16_t style) {
  size *= platformFontScaleCorrectionFactor;
  if (size == 0) {
    ConsoleOutput("[ERROR] should not be asking for zero font size");
    size = 10;
  }
  // A face named for its slant or weight already has it.
  if (std::strstr(name, "Italic") || std::strstr(name, "Obliq")) style &= ~2;
  if (std::strstr(name, "Bold")) style &= ~1;
  if (extraLineSpacing_ != previousExtraLineSpacing_) ComputeLineHeight();
  RGBColor colour{canvas_detail::ColourComponent(fore_[0]),
                  canvas_detail::ColourComponent(fore_[1]),
                  canvas_detail::ColourComponent(fore_[2])};
  if (font_ && fontName_ == name && size == fontSize_ && style == fontStyle_ &&
      colour == fontColour_)
    return;
  if (style == -1) ConsoleOutput("[ERROR] bad macStyle");
  const KeptFont* font = FontFor(name, size, style);
  if (!font) {
    font_ = nullptr;
    return;
  }
  ascent_ = font->ascent;
  descent_ = font->descent;
  fontLeading_ = UsesFontLeading() ? font->lineGap : 0;
  font_ = font->description;
  ComputeLineHeight();
  if (writer_) fontStateDirty_ = true;  // a font made while recording is written before its text
  fontName_ = name;
  fontSize_ = size;
  fontStyle_ = style;
  fontColour_ = colour;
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

void MCanvas::EnsureFont() {
  if (font_) return;
  ConsoleOutput("[ERROR] no current font");
  CanvasCreateFont(gSystemFontName, 11, 0);
}

float MCanvas::XTextWidth(const char* text, int16_t offset, int16_t length) {
  if (!text || length <= 0 || offset < 0) return 0;
  if (!font_) return float(length) * std::max(fontSize_, 0.0f) * 0.5f;
  const std::string utf8 = CanvasUTF8(text + offset, length, textIsUTF8_);
  WidthMemory& memory = MeasuredWidths();
  const std::string& key = memory.Key(font_, fontStyle_, characterSpacing_, utf8);
  if (const float* known = memory.Find(key)) return *known;
  PangoLayout* layout = MeasuringLayout();
  SetText(layout, font_, fontStyle_, characterSpacing_, utf8);
  const auto width = float(LogicalWidth(layout));
  memory.Keep(key, width);
  return width;
}

int32_t MCanvas::StringWidth(ConstStringPtr text) {
  if (!IsHQRendering() || !text) return 0;
  return int32_t(std::ceil(XTextWidth(reinterpret_cast<const char*>(text) + 1, 0, text[0])));
}

void MCanvas::WriteText(const char* text, int16_t length, const LongRect* rect, char align) {
  if (RecordText(text, length, rect, align)) return;
  if (!text || length <= 0) return;
  if (length == 1) length = int16_t(UTF8SequenceLength(text));
  if (context_) DrawTextLine(text, length, *rect, align);
  gDecimalPointHint = nullptr;
}

void MCanvas::WriteTextP(ConstStringPtr text, const LongRect* rect, char align) {
  if (!IsHQRendering() || !text) return;
  uint32_t length = text[0];
  if (length == 255) UTF8TruncatePartial(text + 1, length);
  WriteText(reinterpret_cast<const char*>(text) + 1, int16_t(length), rect, align);
}

namespace {

// The width of a fixed template such as ".00)", rounded up as the canvas's string widths are.
double TemplateWidth(MCanvas& canvas, const char* text) {
  return std::ceil(canvas.XTextWidth(text, 0, int16_t(std::strlen(text))));
}

}  // namespace

void MCanvas::DrawTextLine(const char* text, int16_t length, const LongRect& rect, char align) {
  EnsureFont();
  if (!font_) return;
  double left = rect.left - originH_ + 2, right = rect.right - originH_ - 2;
  double top = rect.top - originV_, bottom = rect.bottom - originV_;
  PangoLayout* layout = DrawingLayout(context_);
  const std::string utf8 = CanvasUTF8(text, length, textIsUTF8_);
  SetText(layout, font_, fontStyle_, characterSpacing_, utf8);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  double w = LogicalWidth(layout);
  PangoEllipsizeMode truncation = endTruncation_ ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_MIDDLE;
  double x = left;
  if (Centred(align)) {
    x = ((left + right) - w) / 2;
    truncation = PANGO_ELLIPSIZE_END;
  } else if (RightAligned(align)) {
    right -= 3;
    x = right - w - 1;
  } else if (align == 'D') {
    right -= 2;
    const int16_t point = FindDecimalPointOffset(text, length);
    double decimal = right;
    ConstStringPtr hint = gDecimalPointHint;
    if (hint && hint[0] > 0) {
      decimal -= XTextWidth(reinterpret_cast<const char*>(hint) + 1, 0, hint[0]);
    } else if (length >= 3 && text[length - 3] == ' ') {
      decimal -= TemplateWidth(*this, ".00 DB");  // an amount with a two-letter suffix
    } else if (text[length - 1] == ')') {
      bool fraction = length >= 4 && text[length - 4] == gDecimalSeparator;
      decimal -= TemplateWidth(*this, fraction ? ".00)" : ")");
    } else if (point > 0 && point < length) {
      decimal -= std::ceil(XTextWidth(text, point, int16_t(length - point)));
    }
    // The whole part's width is where the layout drawn puts the decimal point, so each
    // amount is shaped once.
    double whole = 0;
    if (point >= length) {
      whole = w;
    } else if (point > 0) {
      const size_t index = textIsUTF8_ ? size_t(point) : CanvasUTF8(text, point, false).size();
      PangoRectangle at;
      pango_layout_index_to_pos(layout, int(std::min(index, utf8.size())), &at);
      whole = double(at.x) / PANGO_SCALE;
    }
    x = decimal - whole - 1;
    truncation = endTruncation_ ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_START;
  }
  x = std::max(x, left);
  const double room = right - left;
  if (room >= 21 && w >= room + 4) {
    pango_layout_set_width(layout, int((room + 4) * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, truncation);
    if (truncation == PANGO_ELLIPSIZE_START) x = right - LogicalWidth(layout);
  }
  double baseline = std::trunc((top + bottom) / 2) + ascent_ / 2 - 1;
  cairo_save(context_);
  cairo_rectangle(context_, left - 2, top, (right + 3) - (left - 2), bottom - top);
  cairo_clip(context_);
  cairo_set_source_rgba(context_, fore_[0], fore_[1], fore_[2], fore_[3]);
  cairo_move_to(context_, x, baseline);
  pango_cairo_show_layout_line(context_, pango_layout_get_line_readonly(layout, 0));
  cairo_restore(context_);
}

void MCanvas::TextBox(const char* text, int32_t length, const LongRect* rect, char align) {
  if (RecordWrappedText(text, length, rect, align)) return;
  if (!text || length <= 0) return;
  if (context_) DrawTextBox(text, length, *rect, align);
}

void MCanvas::DrawTextBox(const char* text, int32_t length, const LongRect& rect, char align) {
  EnsureFont();
  if (!font_) return;
  const double left = rect.left - originH_ + 2, right = rect.right - originH_ - 2;
  const double top = rect.top - originV_ + 1, bottom = rect.bottom + 10 - originV_ - 1;
  const double width = right - left;
  if (width <= 2) return;
  // The frame's top lies the extra line spacing above the rectangle's: every line is that
  // spacing taller than its text, which sits at the line's foot.
  double height = bottom - top + extraLineSpacing_;
  const int16_t line = GetLineHeight();
  if (height < line && height > fontSize_) height = line;
  const double frameTop = bottom - height;
  const double pitch = line - fontLeading_;
  if (pitch <= 0) return;
  PangoLayout* layout = DrawingLayout(context_);
  SetWrappedText(layout, font_, fontStyle_, characterSpacing_,
                 CanvasUTF8(text, length, textIsUTF8_), width);
  if (align == 'C' || align == 1)  // 'c' centres single lines only
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  else if (RightAligned(align) || align == 'D')
    pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
  cairo_save(context_);
  cairo_set_source_rgba(context_, fore_[0], fore_[1], fore_[2], fore_[3]);
  PangoLayoutIter* lines = pango_layout_get_iter(layout);
  for (int n = 0;; ++n) {
    if ((n + 1) * pitch > height + 0.001) break;  // the first line that does not fit ends it
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(lines, nullptr, &logical);
    cairo_move_to(context_, left + double(logical.x) / PANGO_SCALE,
                  frameTop + (n + 1) * pitch - descent_);
    pango_cairo_show_layout_line(context_, pango_layout_iter_get_line_readonly(lines));
    if (!pango_layout_iter_next_line(lines)) break;
  }
  pango_layout_iter_free(lines);
  cairo_restore(context_);
}

void MCanvas::SizeText(const char* text, int32_t length, LongRect* rect, char) {
  if (!text || !rect) return;
  if (length <= 0) {
    rect->bottom = rect->top;
    return;
  }
  EnsureFont();
  if (!font_) return;
  PangoLayout* layout = MeasuringLayout();
  SetWrappedText(layout, font_, fontStyle_, characterSpacing_,
                 CanvasUTF8(text, length, textIsUTF8_), rect->right - rect->left - 4);
  rect->bottom = int32_t(std::trunc(rect->top + double(pango_layout_get_line_count(layout)) *
                                                    GetLineHeight()));
}
