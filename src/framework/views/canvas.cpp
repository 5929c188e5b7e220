// The canvas's drawing mode over cairo and pango. Font sizes are absolute: one point is one
// pixel of the surface, as on the screens the layouts were made for.
#include "framework/views/canvas.h"
#include "framework/views/canvas_private.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/log.h"

namespace {

using canvas_detail::ColourComponent;

double ColourFraction(uint16_t component) { return component / 65535.0; }

RGBColor EightBitColour(const RGBColor& c) {
  return {ColourComponent(ColourFraction(c.red)), ColourComponent(ColourFraction(c.green)),
          ColourComponent(ColourFraction(c.blue))};
}

}  // namespace

MCanvas::MCanvas() {
  CanvasCreateFont(gSystemFontName, 11, 0);
}

MCanvas::~MCanvas() {
  DestroyCanvas();
}

void MCanvas::DestroyCanvas() {
  font_ = nullptr;
}

void MCanvas::Reset() {
  fore_[0] = fore_[1] = fore_[2] = 0;
  fore_[3] = 1;
  back_[0] = back_[1] = back_[2] = back_[3] = 1;
  fontName_.clear();
  fontSize_ = -1;
  fontStyle_ = -1;
  lineOffset_ = 0.5;
  penWidth_ = 1.0;
  originH_ = originV_ = 0;
}

void MCanvas::SetOrigin(int32_t h, int32_t v) {
  if (!context_) return;
  originH_ = h;
  originV_ = v;
}

void MCanvas::SetForeColor(const RGBColor* c, float alpha) {
  fore_[0] = ColourFraction(c->red);
  fore_[1] = ColourFraction(c->green);
  fore_[2] = ColourFraction(c->blue);
  fore_[3] = alpha;
  fontColour_ = EightBitColour(*c);
}

void MCanvas::GetForeColor(RGBColor* c) {
  if (!context_) return;
  *c = {ColourComponent(fore_[0]), ColourComponent(fore_[1]), ColourComponent(fore_[2])};
}

void MCanvas::SetBackColor(const RGBColor* c) {
  back_[0] = ColourFraction(c->red);
  back_[1] = ColourFraction(c->green);
  back_[2] = ColourFraction(c->blue);
  back_[3] = 1;
}

void MCanvas::GetBackColor(RGBColor* c) {
  if (!context_) return;
  *c = {ColourComponent(back_[0]), ColourComponent(back_[1]), ColourComponent(back_[2])};
}

void MCanvas::PenWidth(float width) {
  penWidth_ = width;
}

void MCanvas::FrameRect(const LongRect* r) {
  if (!context_) return;
  double l = r->left - originH_, t = r->top - originV_;
  cairo_set_source_rgba(context_, fore_[0], fore_[1], fore_[2], fore_[3]);
  cairo_set_line_width(context_, penWidth_);
  cairo_rectangle(context_, l + lineOffset_, t + lineOffset_, r->right - r->left,
                  r->bottom - r->top);
  cairo_stroke(context_);
}

void MCanvas::DrawLine(int32_t h1, int32_t v1, int32_t h2, int32_t v2) {
  if (!context_) return;
  cairo_set_source_rgba(context_, fore_[0], fore_[1], fore_[2], fore_[3]);
  cairo_set_line_width(context_, penWidth_);
  cairo_move_to(context_, h1 - originH_ + lineOffset_, v1 - originV_ + lineOffset_);
  cairo_line_to(context_, h2 - originH_ + lineOffset_, v2 - originV_ + lineOffset_);
  cairo_stroke(context_);
}

namespace {

void RoundRectPath(cairo_t* cr, double l, double t, double w, double h, double radius) {
  double r = std::max(0.0, std::min({radius, w / 2, h / 2}));
  cairo_new_sub_path(cr);
  cairo_arc(cr, l + w - r, t + r, r, -M_PI / 2, 0);
  cairo_arc(cr, l + w - r, t + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, l + r, t + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, l + r, t + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

}  // namespace

void MCanvas::FrameRoundRect(const LongRect* r, double radius) {
  if (!context_) return;
  cairo_set_source_rgba(context_, fore_[0], fore_[1], fore_[2], fore_[3]);
  cairo_set_line_width(context_, penWidth_);
  RoundRectPath(context_, r->left - originH_ + lineOffset_, r->top - originV_ + lineOffset_,
                r->right - r->left, r->bottom - r->top, radius);
  cairo_stroke(context_);
}

void MCanvas::FillRoundRect(const LongRect* r, double radius) {
  if (!context_) return;
  cairo_set_source_rgba(context_, fore_[0], fore_[1], fore_[2], fore_[3]);
  RoundRectPath(context_, r->left - originH_, r->top - originV_, r->right - r->left,
                r->bottom - r->top, radius);
  cairo_fill(context_);
}

void MCanvas::FillSolidRect(const LongRect* r) {
  if (!context_) return;
  double l = r->left - originH_, t = r->top - originV_;
  cairo_set_source_rgba(context_, fore_[0], fore_[1], fore_[2], fore_[3]);
  cairo_rectangle(context_, l + lineOffset_, t + lineOffset_, r->right - r->left,
                  r->bottom - r->top);
  cairo_fill(context_);
}

void MCanvas::EraseRect(const LongRect* r) {
  if (!context_) return;
  cairo_set_source_rgba(context_, back_[0], back_[1], back_[2], back_[3]);
  cairo_rectangle(context_, r->left - originH_, r->top - originV_, r->right - r->left,
                  r->bottom - r->top);
  cairo_fill(context_);
}

void MCanvas::ClipRect(const LongRect* r) {
  if (!context_) return;
  cairo_rectangle(context_, r->left - originH_, r->top - originV_, r->right - r->left,
                  r->bottom - r->top);
  cairo_clip(context_);
}

void MCanvas::DrawFocusRect(const LongRect* r) {
  if (!context_) return;
  cairo_save(context_);
  cairo_set_source_rgba(context_, 0, 0.5, 1, 0.7);
  cairo_set_line_width(context_, 3);
  cairo_rectangle(context_, r->left - 3, r->top - 3, r->right - r->left + 6,
                  r->bottom - r->top + 6);
  cairo_stroke(context_);
  cairo_restore(context_);
}

