// The canvas's drawing mode over cairo and pango. Font sizes are absolute: one point is one
// pixel of the surface, as on the screens the layouts were made for.
#include "framework/views/canvas.h"
#include "framework/views/canvas_private.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <pango/pangocairo.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/bytes/saturate.h"
#include "foundation/text/textencoding.h"
#include "foundation/text/xmlwriter.h"
#include "framework/forms/fontdialog.h"
#include "framework/views/picture.h"
#include "platform/memory.h"
#include "platform/textlayout.h"

// Carries out drawing calls in one of two ways: with writer_ set they are recorded as XML
// elements, otherwise cairo paints them on context_. Pen, colours and origin live in members and
// reach cairo just before painting, so they can be set before a context exists. Output starts with
// one of the spool calls and ends with its counterpart; recorded and PDF pages are bracketed by
// BeginPage and EndPage. PDF and PNG files are written under a temporary name and renamed once
// whole. The canvas owns its writer and its surface.
std::string gPDFCreator = "Quillstack";

namespace {

using canvas_detail::ColourComponent;

double ColourFraction(uint16_t component) { return component / 65535.0; }

// Takes a colour through the same conversion as SetForeColor followed by GetForeColor, so
// SameColour treats two colours as equal when they would read back equal.
RGBColor EightBitColour(const RGBColor& c) {
  return {ColourComponent(ColourFraction(c.red)), ColourComponent(ColourFraction(c.green)),
          ColourComponent(ColourFraction(c.blue))};
}

}  // namespace

MCanvas::MCanvas() {
  CanvasCreateFont(gSystemFontName, 11, 0);
}

// An open shadow layer: its offsets and blur, and the area it may paint.
struct MCanvas::ShadowLayer {
  // The layer this one was opened inside. The layers form a stack with the innermost in shadows_.
  ShadowLayer* outer;
  double h, v, blur;
  double left, top, right, bottom;  // the grown area, origin-relative
};

MCanvas::~MCanvas() {
  while (shadows_) {
    ShadowLayer* outer = shadows_->outer;
    delete shadows_;
    shadows_ = outer;
  }
  // EndPDF frees the context and the surface and clears both members, so the lines below then find
  // nothing left to destroy.
  if (pdf_) EndPDF(false);
  delete writer_;
  if (ownsContext_ && context_) cairo_destroy(context_);
  if (surface_) cairo_surface_destroy(surface_);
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
  fontStateDirty_ = false;
  // Opaque black is recorded as 0xFF000000, which differs from 0, so setting it first is still
  // written out. A white background equals its start value and is not.
  recordedFore_ = 0;
  recordedBack_ = 0xFFFFFF;
}

void MCanvas::SetOrigin(int32_t h, int32_t v) {
  if (!IsHQRendering()) return;
  // The origin is subtracted from later coordinates: with the origin at (100, 50), a line to (120,
  // 80) ends at (20, 30).
  originH_ = h;
  originV_ = v;
}

// ---- Colours and pen ----

bool SameColour(const RGBColor& a, const RGBColor& b) {
  return EightBitColour(a) == EightBitColour(b);
}

namespace {

uint32_t HighBytes(const RGBColor& c) {
  // Keeps the upper byte of each component: red 0xFFFF, green 0x8000 and blue 0 give 0xFF8000.
  return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
}

}  // namespace

void MCanvas::RecordColourState(const char* name, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "#%08x", unsigned(value));
  writer_->Attribute(name, text);
  writer_->Write("state");
}

void MCanvas::SetForeColor(const RGBColor* c, float alpha) {
  if (writer_) {
    // Alpha is clamped to 0 to 1 before it is scaled, and goes into the top byte, so opaque red is
    // 0xFFFF0000. A value equal to the last one recorded writes nothing.
    uint32_t value = uint32_t(SaturatingCast<uint8_t>(std::clamp(alpha, 0.0f, 1.0f) * 255)) << 24 |
                     HighBytes(*c);
    if (value != recordedFore_) {
      recordedFore_ = value;
      RecordColourState("fg", value);
    }
  }
  // Kept while recording too, so that a colour read back and set again is the one recorded.
  fore_[0] = ColourFraction(c->red);
  fore_[1] = ColourFraction(c->green);
  fore_[2] = ColourFraction(c->blue);
  fore_[3] = alpha;
  fontColour_ = EightBitColour(*c);
}

void MCanvas::GetForeColor(RGBColor* c) {
  if (!IsHQRendering()) return;
  *c = {ColourComponent(fore_[0]), ColourComponent(fore_[1]), ColourComponent(fore_[2])};
}

void MCanvas::SetBackColor(const RGBColor* c) {
  if (writer_) {
    uint32_t value = HighBytes(*c);
    if (value != recordedBack_) {
      recordedBack_ = value;
      RecordColourState("bg", 0xFF000000u | value);
    }
  }
  back_[0] = ColourFraction(c->red);
  back_[1] = ColourFraction(c->green);
  back_[2] = ColourFraction(c->blue);
  back_[3] = 1;
}

void MCanvas::GetBackColor(RGBColor* c) {
  if (!IsHQRendering()) return;
  *c = {ColourComponent(back_[0]), ColourComponent(back_[1]), ColourComponent(back_[2])};
}

void MCanvas::PenWidth(float width) {
  // Only a changed width is recorded, which keeps repeated calls from filling the document with
  // state elements.
  if (writer_ && double(width) != penWidth_) {
    writer_->Attribute("penWidth", width);
    writer_->Write("state");
  }
  penWidth_ = width;
}

void MCanvas::SetLineStyle(uint8_t dotted, uint8_t dashed, int16_t cap, int16_t join) {
  bool changed = dotted != dotted_ || dashed != dashed_ || cap != cap_ || join != join_;
  if (writer_ && changed) {
    writer_->Attribute("penstyle", dotted ? "dotted" : dashed ? "dashed" : "solid");
    writer_->Attribute("cap", int(cap));
    writer_->Write("state");
  }
  dotted_ = dotted;
  dashed_ = dashed;
  cap_ = cap;
  join_ = join;
}

// The fore colour, the pen width and, for lines, the dash pattern, cap and join.
void MCanvas::ApplyPen(bool withLineStyle) {
  cairo_set_source_rgba(context_, fore_[0], fore_[1], fore_[2], fore_[3]);
  cairo_set_line_width(context_, penWidth_);
  if (!withLineStyle) return;
  double w = penWidth_;
  if (dotted_ || dashed_) {
    // Dots are as long as the pen is wide, with equal gaps. Dashes are three widths long with a
    // gap of one width, but at least 3 and 1.
    double dash[2] = {w, w};
    if (!dotted_) dash[0] = std::max(3.0, 3 * w), dash[1] = std::max(1.0, w);
    // Round and square caps lengthen a dash by half the pen width at each end, so the dash is cut
    // by a whole width. A dashed line of width 1 goes from 3 on, 1 off to 2 on, 1.5 off.
    if (cap_ != 0) dash[0] -= w, dash[1] += w / 2;
    // cairo rejects negative dash lengths and then stops drawing on the context.
    dash[0] = std::max(dash[0], 0.0);
    cairo_set_dash(context_, dash, 2, lineOffset_);
  } else {
    // The context keeps its dash pattern from one call to the next, so a solid line has to clear
    // it.
    cairo_set_dash(context_, nullptr, 0, 0);
  }
  cairo_set_line_cap(context_, cap_ == 1   ? CAIRO_LINE_CAP_ROUND
                               : cap_ == 2 ? CAIRO_LINE_CAP_SQUARE
                                           : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(context_, join_ == 1   ? CAIRO_LINE_JOIN_ROUND
                                : join_ == 2 ? CAIRO_LINE_JOIN_BEVEL
                                             : CAIRO_LINE_JOIN_MITER);
}

// ---- Rectangles ----

void MCanvas::RecordRect(const LongRect* r) {
  writer_->Attribute("l", int(r->left - originH_));
  writer_->Attribute("t", int(r->top - originV_));
  writer_->Attribute("r", int(r->right - originH_));
  writer_->Attribute("b", int(r->bottom - originV_));
}

void MCanvas::FrameRect(const LongRect* r) {
  if (writer_) {
    RecordRect(r);
    writer_->Attribute("stroke", "yes");
    return writer_->Write("rect");
  }
  if (!context_) return;
  // With lineOffset_ at 0.5, a pen of width 1 fills whole pixels. A frame from 10 to 20 is stroked
  // from 10.5 to 20.5 and reaches into pixel 20; with exactPixelFrames it ends at 19.5 and stays
  // inside the rectangle.
  double shrink = exactPixelFrames ? 1 : 0;
  ApplyPen(true);
  cairo_rectangle(context_, r->left - originH_ + lineOffset_, r->top - originV_ + lineOffset_,
                  double(r->right - r->left) - shrink, double(r->bottom - r->top) - shrink);
  cairo_stroke(context_);
}

void MCanvas::FillSolidRect(const LongRect* r) {
  if (writer_) {
    RecordRect(r);
    writer_->Attribute("fill", "yes");
    return writer_->Write("rect");
  }
  if (!context_) return;
  // With exactPixelFrames the fill begins on the pixel edge, so a fill from 10 to 20 covers pixels
  // 10 to 19 whole.
  double offset = exactPixelFrames ? 0 : lineOffset_;
  ApplyPen(false);
  cairo_rectangle(context_, r->left - originH_ + offset, r->top - originV_ + offset,
                  r->right - r->left, r->bottom - r->top);
  cairo_fill(context_);
}

void MCanvas::EraseRect(const LongRect* r) {
  // Erasing leaves no trace in a recording.
  if (writer_ || !context_) return;
  cairo_set_source_rgba(context_, back_[0], back_[1], back_[2], back_[3]);
  cairo_rectangle(context_, r->left - originH_, r->top - originV_, r->right - r->left,
                  r->bottom - r->top);
  cairo_fill(context_);
}

void MCanvas::ClipRect(const LongRect*) {}

void MCanvas::ClipContext(const LongRect* r) {
  if (writer_ || !context_) return;
  cairo_rectangle(context_, r->left - originH_, r->top - originV_, r->right - r->left,
                  r->bottom - r->top);
  // cairo_clip narrows the clip already in force, and nothing here undoes it. The wider area comes
  // back only when a state saved earlier is restored.
  cairo_clip(context_);
}

void MCanvas::DrawFocusRect(const LongRect* r) {
  if (writer_ || !context_) return;
  cairo_save(context_);
  cairo_set_source_rgba(context_, 0, 0.5, 1, 0.7);
  // The stroke runs 3 units outside the rectangle and is 3 wide, so it covers from 1.5 to 4.5
  // units out. The save and restore around it keep its colour, width and solid line from leaking
  // into later drawing.
  cairo_set_line_width(context_, 3);
  cairo_set_dash(context_, nullptr, 0, 0);
  cairo_rectangle(context_, r->left - 3, r->top - 3, r->right - r->left + 6,
                  r->bottom - r->top + 6);
  cairo_stroke(context_);
  cairo_restore(context_);
}

namespace {

// Quarter circles of the radius at the corners, or the plain rectangle for radius 0; a
// radius larger than half a side rounds that side whole.
void RoundRectPath(cairo_t* cr, double l, double t, double w, double h, double radius) {
  // A radius of 10 on a box 30 wide and 12 high becomes 6, so the arcs on the short sides meet
  // without overlapping. A negative radius counts as 0.
  double r = std::max(0.0, std::min({radius, w / 2, h / 2}));
  if (r <= 0) return cairo_rectangle(cr, l, t, w, h);
  // Starts a part of the path with no current point; without it the first arc would be joined by a
  // line to wherever the path stood.
  cairo_new_sub_path(cr);
  cairo_arc(cr, l + w - r, t + r, r, -M_PI / 2, 0);
  cairo_arc(cr, l + w - r, t + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, l + r, t + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, l + r, t + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

}  // namespace

void MCanvas::StrokeRoundRect(const LongRect* r, int16_t radius, bool fill) {
  if (writer_) {
    RecordRect(r);
    writer_->Attribute("radius", int(radius));
    writer_->Attribute(fill ? "fill" : "stroke", "yes");
    return writer_->Write("roundrect");
  }
  if (!context_) return;
  double shrink = !fill && exactPixelFrames ? 1 : 0;
  ApplyPen(!fill);
  RoundRectPath(context_, r->left - originH_ + lineOffset_, r->top - originV_ + lineOffset_,
                double(r->right - r->left) - shrink, double(r->bottom - r->top) - shrink,
                radius);
  fill ? cairo_fill(context_) : cairo_stroke(context_);
}

void MCanvas::FrameRoundRect(const LongRect* r, int16_t radius) {
  StrokeRoundRect(r, radius, false);
}

void MCanvas::FillRoundRect(const LongRect* r, int16_t radius) {
  StrokeRoundRect(r, radius, true);
}

void MCanvas::Segment(const LongRect* r, double start, double finish) {
  if (writer_) {
    RecordRect(r);
    writer_->Attribute("start", float(start));
    writer_->Attribute("finish", float(finish));
    writer_->Attribute("stroke", "yes");
    writer_->Attribute("fill", "yes");
    return writer_->Write("segment");
  }
  if (!context_) return;
  double cx = (r->left + r->right) / 2.0 - originH_ + lineOffset_;
  double cy = (r->top + r->bottom) / 2.0 - originV_ + lineOffset_;
  cairo_new_path(context_);
  cairo_move_to(context_, cx, cy);
  // The radius is half the width alone, so the height only places the centre. The angles are in
  // radians and, with v growing downwards, run clockwise from the right.
  cairo_arc(context_, cx, cy, (r->right - r->left) / 2.0, start, finish);
  cairo_close_path(context_);
  ApplyPen(true);
  // The path is kept after the fill so that the same wedge can be outlined, in opaque black
  // whatever the fore colour is.
  cairo_fill_preserve(context_);
  cairo_set_source_rgba(context_, 0, 0, 0, 1);
  cairo_stroke(context_);
}

// ---- Lines ----

void MCanvas::MoveTo(int32_t h, int32_t v) {
  if (writer_) {
    writer_->Attribute("h", int(h - originH_));
    writer_->Attribute("v", int(v - originV_));
    return writer_->Write("moveto");
  }
  if (!context_) return;
  cairo_new_path(context_);
  cairo_move_to(context_, h - originH_ + lineOffset_, v - originV_ + lineOffset_);
}

void MCanvas::LineTo(int32_t h, int32_t v) {
  if (writer_) {
    writer_->Attribute("h", int(h - originH_));
    writer_->Attribute("v", int(v - originV_));
    return writer_->Write("lineto");
  }
  if (!context_) return;
  double x = h - originH_ + lineOffset_, y = v - originV_ + lineOffset_;
  // Without a MoveTo before it, the line starts at its own end point and has no length.
  if (!cairo_has_current_point(context_)) cairo_move_to(context_, x, y);
  cairo_line_to(context_, x, y);
  // Stroking each segment at once empties the path, so successive segments are separate lines:
  // they get end caps, not joins, and a dash pattern starts anew on each.
  EndPath();
  cairo_move_to(context_, x, y);  // the next LineTo goes on from here
}

void MCanvas::EndPath() {
  if (writer_ || !context_) return;
  ApplyPen(true);
  cairo_stroke(context_);
}

// Arrow heads are drawn in origin-relative coordinates; a line of no length has no
// direction and gets no head (and its tip is the point itself).
void MCanvas::ArrowHeadAt(double fromH, double fromV, double toH, double toV, double* tipH,
                          double* tipV) {
  *tipH = toH;
  *tipV = toV;
  double dh = toH - fromH, dv = toV - fromV, n = std::hypot(dh, dv);
  // The first test fails for a NaN as well as for zero, so nothing below divides by a useless
  // length.
  if (!(n > 0) || !std::isfinite(n)) return;
  // The head grows with the pen but is at least 7 long. For a line from (0, 0) to (100, 0) with
  // pen width 1, the tip returned is about (93.2, 0), the middle of the head's back edge.
  double length = std::max(7.0, 2.2 * penWidth_);
  *tipH = toH - dh * length / (n * 1.0296385288238525);
  *tipV = toV - dv * length / (n * 1.0296385288238525);
  // Half the back edge, at right angles to the line. In the example above it is (0, 3.5), so the
  // head is 7 wide.
  double ph = -dv * length / (2 * n), pv = dh * length / (2 * n);
  // Checked only after the tip is worked out, so the caller gets it even when nothing is painted.
  if (!context_ || writer_) return;
  double o = lineOffset_;
  cairo_new_path(context_);
  cairo_move_to(context_, toH + o, toV + o);
  cairo_line_to(context_, *tipH + ph + o, *tipV + pv + o);
  cairo_line_to(context_, *tipH - ph + o, *tipV - pv + o);
  cairo_close_path(context_);
  ApplyPen(false);
  cairo_fill(context_);
}

void MCanvas::ArrowHead(LongPoint from, LongPoint to, FloatPoint* tip) {
  double h = 0, v = 0;
  ArrowHeadAt(from.h - originH_, from.v - originV_, to.h - originH_, to.v - originV_, &h, &v);
  // The tip was computed relative to the origin; adding the origin back puts it in the caller's
  // coordinates.
  if (tip) *tip = {float(h + originH_), float(v + originV_)};
}

void MCanvas::DrawLine(LongPoint a, LongPoint b, uint8_t arrowAtB, uint8_t arrowAtA) {
  double ah = a.h - originH_, av = a.v - originV_, bh = b.h - originH_, bv = b.v - originV_;
  if (writer_) {
    writer_->Attribute("l", int(ah));
    writer_->Attribute("t", int(av));
    writer_->Attribute("r", int(bh));
    writer_->Attribute("b", int(bv));
    // The end a single head sits on, so that a replay puts it back there.
    if (arrowAtB && arrowAtA)
      writer_->Attribute("arrow", "both");
    else if (arrowAtB)
      writer_->Attribute("arrow", "end");
    else if (arrowAtA)
      writer_->Attribute("arrow", "start");
    return writer_->Write("line");
  }
  if (!context_) return;
  double toH = bh, toV = bv, fromH = ah, fromV = av;
  // The line is shortened to the back edge of the head, since a thick line drawn to the point
  // itself would show beside it. Both heads take their direction from the full, unshortened line.
  if (arrowAtB) ArrowHeadAt(ah, av, bh, bv, &toH, &toV);
  if (arrowAtA) ArrowHeadAt(bh, bv, ah, av, &fromH, &fromV);
  cairo_new_path(context_);
  cairo_move_to(context_, fromH + lineOffset_, fromV + lineOffset_);
  cairo_line_to(context_, toH + lineOffset_, toV + lineOffset_);
  ApplyPen(true);
  cairo_stroke(context_);
}

// ---- Images ----

namespace {

void WriteHexElement(XMLWriter* writer, const char* name, Handle data) {
  static const char kDigits[] = "0123456789abcdef";
  // Reads through the handle without a check, so callers make sure first that it holds data. Each
  // byte becomes two digits: 0x3F is written as "3f".
  const auto* bytes = reinterpret_cast<const uint8_t*>(*data);
  size_t length = size_t(std::max<Size>(GetHandleSize(data), 0));
  std::string hex(length * 2, '0');
  for (size_t i = 0; i < length; ++i) {
    hex[2 * i] = kDigits[bytes[i] >> 4];
    hex[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  writer->WriteASCII(name, hex.data(), int(std::min<size_t>(hex.size(), INT32_MAX)));
}

size_t HandleLength(Handle data) {
  // A null handle, an emptied one and a negative size all count as length 0, so callers need a
  // single test.
  return data && *data ? size_t(std::max<Size>(GetHandleSize(data), 0)) : 0;
}

}  // namespace

void MCanvas::DrawSurface(cairo_surface_t* surface, double x, double y, double w, double h,
                          double alpha, bool smooth) {
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  // A zero size would give a scale of 0, which cairo cannot invert and treats as a lasting error
  // on the context.
  if (width <= 0 || height <= 0 || !(w > 0) || !(h > 0)) return;
  cairo_save(context_);
  cairo_rectangle(context_, x, y, w, h);
  // The clip limits the paint call below, which otherwise covers everything, to the target
  // rectangle.
  cairo_clip(context_);
  cairo_translate(context_, x, y);
  // From here one unit is one image pixel: an image 200 wide drawn 100 wide gets a scale of 0.5.
  cairo_scale(context_, w / width, h / height);
  cairo_set_source_surface(context_, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(context_),
                           smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_paint_with_alpha(context_, alpha);
  cairo_restore(context_);
}

void MCanvas::DrawImage(Handle data, const LongRect* r, int page, PNGImage** cache,
                        uint8_t noInterpolation) {
  size_t length = HandleLength(data);
  // A recording keeps the original bytes, not decoded pixels. An image with no data is left out,
  // even if the cache holds one.
  if (writer_) {
    if (!length) return;
    RecordRect(r);
    bool pdf = IsPDFPicture(data);
    if (pdf) writer_->Attribute("pdfpage", page);
    return WriteHexElement(writer_, pdf ? "pdf" : "image", data);
  }
  if (!context_) return;
  double x = r->left - originH_, y = r->top - originV_;
  double w = r->right - r->left, h = r->bottom - r->top;
  // PDF data goes to DrawPicture before any raster decoding is tried.
  if (length && IsPDFPicture(data)) return DrawPicture(data, r, page);
  const auto* bytes = length ? reinterpret_cast<const uint8_t*>(*data) : nullptr;
  cairo_surface_t* surface = nullptr;
  if (bytes) {
    // Data given is decoded on each call, even with a filled cache; the cache is drawn only when
    // there is no data.
    surface = DecodeRasterImageData(bytes, length);
  } else if (cache && *cache) {
    surface = (*cache)->GetImage();
    // Gives this call a reference of its own, so the destroy at the end is right for a cached
    // surface as well as for a decoded one.
    if (surface) cairo_surface_reference(surface);
  }
  if (!surface) return;
  bool smooth = !(noInterpolation && IsPNG(bytes, length));
  DrawSurface(surface, x, y, w, h, fore_[3], smooth);
  // Fills an empty cache only. The new image takes a second reference, and the one held here is
  // released below.
  if (bytes && cache && !*cache) *cache = new PNGImage(cairo_surface_reference(surface));
  cairo_surface_destroy(surface);
}

void MCanvas::DrawPicture(Handle picture, const LongRect* r, int page) {
  size_t length = HandleLength(picture);
  if (!length) return;
  if (writer_) {
    RecordRect(r);
    bool pdf = IsPDFPicture(picture);
    if (pdf) writer_->Attribute("pdfpage", page);
    return WriteHexElement(writer_, pdf ? "pdf" : "qdpic", picture);
  }
  if (!context_) return;
  if (IsPDFPicture(picture)) {
    // The page kept in proportion, on the canvas's origin.
    LongRect placed = {r->top - originV_, r->left - originH_, r->bottom - originV_, r->right - originH_};
    return SafeDrawPictureInContext(picture, &placed, context_, page);
  }
  DrawImageDataInRect(context_, reinterpret_cast<const uint8_t*>(*picture), length,
                      r->left - originH_, r->top - originV_, r->right - r->left,
                      r->bottom - r->top);
}

void MCanvas::DrawPNG(PNGImage* image, const LongRect* r, float alpha, uint8_t highlight,
                      const RGBColor* tint, float tintAlpha) {
  if (!context_ || !image) return;
  cairo_surface_t* surface = image->GetImage();
  if (!surface) return;
  double x = r->left - originH_, y = r->top - originV_;
  double w = r->right - r->left, h = r->bottom - r->top;
  // Painted first, so that the tints come to lie over the image.
  DrawSurface(surface, x, y, w, h, alpha, true);
  if (!highlight && !tint) return;
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  if (width <= 0 || height <= 0 || !(w > 0) || !(h > 0)) return;
  // Tints lie on the image's own shape: its alpha is the mask.
  auto fillMasked = [&](double red, double green, double blue, double a) {
    cairo_save(context_);
    cairo_translate(context_, x, y);
    // The mask is measured in image pixels, so it needs the same scaling as the image to cover it
    // exactly.
    cairo_scale(context_, w / width, h / height);
    cairo_set_source_rgba(context_, red, green, blue, a);
    cairo_mask_surface(context_, surface, 0, 0);
    cairo_restore(context_);
  };
  if (tint) {
    double red = ColourFraction(tint->red), green = ColourFraction(tint->green),
           blue = ColourFraction(tint->blue);
    // A highlighted tint is laid on twice, once at 0.4 and once at tintAlpha. A highlight without
    // a tint darkens the image with black at a quarter.
    if (highlight) fillMasked(red, green, blue, 0.4);
    fillMasked(red, green, blue, tintAlpha);
  } else {
    fillMasked(0, 0, 0, 0.25);
  }
}

// ---- Shadow layers ----

namespace {

// Three box blurs, near enough a Gaussian, over an 8-bit alpha image in place.
void BlurAlpha(cairo_surface_t* mask, int radius) {
  if (radius <= 0) return;
  // cairo requires a flush before its pixels are touched directly, and the mark_dirty call after
  // the changes.
  cairo_surface_flush(mask);
  int width = cairo_image_surface_get_width(mask), height = cairo_image_surface_get_height(mask);
  int stride = cairo_image_surface_get_stride(mask);
  unsigned char* pixels = cairo_image_surface_get_data(mask);
  std::vector<unsigned char> line(size_t(std::max(width, height)));
  auto pass = [&](unsigned char* first, int count, int step) {
    // The row or column is copied first because the results overwrite it while the running sum
    // still needs the old values.
    for (int i = 0; i < count; ++i) line[size_t(i)] = first[i * step];
    int sum = 0, span = 2 * radius + 1;
    for (int i = -radius; i <= radius; ++i) sum += i >= 0 && i < count ? line[size_t(i)] : 0;
    for (int i = 0; i < count; ++i) {
      // The sum always covers the window around i and counts pixels beyond the ends as 0. With
      // radius 1, the row 0, 90, 0 becomes 30, 30, 30.
      first[i * step] = static_cast<unsigned char>(sum / span);
      int out = i - radius, in = i + radius + 1;
      if (out >= 0) sum -= line[size_t(out)];
      // The window moves one place: the pixel leaving it is taken off and the one entering is
      // added, so the cost does not depend on the radius.
      if (in < count) sum += line[size_t(in)];
    }
  };
  for (int round = 0; round < 3; ++round) {
    // Rows are walked with step 1 and columns with step stride, which may be larger than the
    // width.
    for (int y = 0; y < height; ++y) pass(pixels + size_t(y) * size_t(stride), width, 1);
    for (int x = 0; x < width; ++x) pass(pixels + x, height, stride);
  }
  cairo_surface_mark_dirty(mask);
}

}  // namespace

void MCanvas::BeginShadowLayer(float h, float v, float blur, const LongRect* area) {
  LongRect grown = area ? *area : LongRect{};
  int32_t b = SaturatingInt32(blur);
  double left = double(grown.left) - originH_ - b, top = double(grown.top) - originV_ - b;
  double right = std::trunc(double(grown.right) - originH_ + b + h);
  double bottom = std::trunc(double(grown.bottom) - originV_ + b - v);
  if (writer_) {
    writer_->Attribute("sh_hoff", h);
    writer_->Attribute("sh_voff", v);
    writer_->Attribute("sh_size", blur);
    writer_->Attribute("l", SaturatingInt32(left));
    writer_->Attribute("t", SaturatingInt32(top));
    writer_->Attribute("r", SaturatingInt32(right));
    writer_->Attribute("b", SaturatingInt32(bottom));
    writer_->Begin("transparencylayer");
    // What is drawn inside records its pen, colour and font afresh.
    penWidth_ = -1;
    RGBColor black{};
    SetForeColor(&black, 1);
    fontSize_ = 0.5;
    return;
  }
  if (!context_) return;
  // Pushed on the stack, so layers can be nested; each needs its own EndShadowLayer.
  shadows_ = new ShadowLayer{shadows_, h, v, blur, left, top, right, bottom};
  // This save is matched by the restore at the end of EndShadowLayer, which also removes the clip
  // set below.
  cairo_save(context_);
  // An empty area sets no clip, and the layer may then paint wherever its surroundings could.
  if (right > left && bottom > top) {
    cairo_rectangle(context_, left, top, right - left, bottom - top);
    cairo_clip(context_);
  }
  // Drawing is collected in a group from here, so that its combined shape, not each single item,
  // throws the shadow.
  cairo_push_group(context_);
}

void MCanvas::EndShadowLayer() {
  if (writer_) return writer_->End("transparencylayer");
  if (!context_ || !shadows_) return;
  // Copied before the delete, because the offsets and blur are needed until the end.
  ShadowLayer layer = *shadows_;
  delete shadows_;
  shadows_ = layer.outer;
  cairo_pattern_t* group = cairo_pop_group(context_);
  // The shadow: the layer's alpha in device pixels over the clip area, blurred, painted black
  // at a third, offset (h, -v) under the layer.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Measured after the group is popped, so the extents are those of the clip set in
  // BeginShadowLayer.
  cairo_clip_extents(context_, &x0, &y0, &x1, &y1);
  cairo_user_to_device(context_, &x0, &y0);
  cairo_user_to_device(context_, &x1, &y1);
  // A transformation that mirrors an axis swaps the corners; they are put back in order so the
  // sizes come out positive.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  double sx = 1, sy = 1;
  cairo_user_to_device_distance(context_, &sx, &sy);
  // Room for the blur to run out on each side. A blur of 4 at a scale of 2 pads by 24 pixels,
  // while the three passes of radius 4 spread at most 12.
  int pad = int(std::ceil(std::fabs(layer.blur * sx))) * 3;
  int dx = int(std::floor(x0)) - pad, dy = int(std::floor(y0)) - pad;
  int width = int(std::ceil(x1)) + pad - dx, height = int(std::ceil(y1)) + pad - dy;
  constexpr int kMostShadowSide = 8192;
  // A layer larger than this on either side gets no shadow, but is itself still painted below.
  if (width > 0 && height > 0 && width <= kMostShadowSide && height <= kMostShadowSide) {
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* painter = cairo_create(mask);
    cairo_matrix_t matrix;
    cairo_get_matrix(context_, &matrix);
    // The shift is applied after the canvas's own matrix, so the group lands where it would on the
    // page, moved by (-dx, -dy) into the mask.
    cairo_translate(painter, -dx, -dy);
    cairo_transform(painter, &matrix);
    cairo_set_source(painter, group);
    cairo_paint(painter);
    cairo_destroy(painter);
    BlurAlpha(mask, int(std::lround(std::fabs(layer.blur * sx) / 2)));
    cairo_save(context_);
    // The mask is already in device pixels, so the canvas's transformation must not be applied to
    // it again. The offsets are scaled by sx and sy for the same reason.
    cairo_identity_matrix(context_);
    cairo_set_source_rgba(context_, 0, 0, 0, 1.0 / 3);
    cairo_mask_surface(context_, mask, dx + layer.h * sx, dy - layer.v * sy);
    cairo_restore(context_);
    cairo_surface_destroy(mask);
  }
  // The layer goes on after its shadow, so that it covers it.
  cairo_set_source(context_, group);
  cairo_paint(context_);
  cairo_pattern_destroy(group);
  cairo_restore(context_);
}

// ---- Recording ----

void MCanvas::BeginSpool(const LongRect* paper, const LongRect* page, XMLWriter* writer) {
  // The canvas takes over the writer it is given and deletes it in EndSpool, in AbandonSpool or
  // here when another recording begins.
  delete writer_;
  writer_ = writer;
  writer_->Begin("document");
  for (auto [name, r] : {std::pair{"paperrect", paper}, std::pair{"pagerect", page}}) {
    writer_->Attribute("left", int(r->left));
    writer_->Attribute("top", int(r->top));
    writer_->Attribute("right", int(r->right));
    writer_->Attribute("bottom", int(r->bottom));
    writer_->Write(name);
  }
}

void MCanvas::BeginPage() {
  if (writer_) {
    ++pageCounter_;
    writer_->Attribute("pageNum", int(pageCounter_));
    writer_->Attribute("decimal_sep", int(static_cast<unsigned char>(gDecimalSeparator)));
    return writer_->Begin("page");
  }
  if (!pdfMode_ || !context_) return;
  cairo_save(context_);
  // The shift comes before the scale, so the margin is not scaled: paper starting at -18 and a
  // page at 0 move the drawing 18 points in.
  cairo_translate(context_, pdfPage_.left - pdfPaper_.left, pdfPage_.top - pdfPaper_.top);
  cairo_scale(context_, pdfScale_, pdfScale_);
}

void MCanvas::EndPage() {
  if (writer_) return writer_->End("page");
  if (!pdfMode_ || !context_) return;
  // Undoes the save in BeginPage before the page is finished, so that the next page starts from
  // the untransformed state.
  cairo_restore(context_);
  cairo_show_page(context_);
}

void MCanvas::RecordFontState() {
  writer_->Attribute("font", fontName_.c_str());
  writer_->Attribute("size", int(fontSize_));
  writer_->Attribute("style", int(fontStyle_));
  writer_->Attribute("leading", int(extraLineSpacing_));
  writer_->Write("state");
  // Called after the write, so the same font state is not put before each following text.
  FontStateWritten();
}

namespace {

char AlignLetter(char align) {
  if (align == -1) return 'R';
  if (align == 0) return 'L';
  if (align == 1) return 'C';
  // Other values pass through unchanged, among them 'D', for which RecordText adds the number
  // format.
  return align;
}

}  // namespace

bool MCanvas::RecordText(const char* text, int16_t length, const LongRect* rect, char align) {
  // False tells the caller that nothing is being recorded and the text is still to be drawn; the
  // decimal hint is then left in place.
  if (!writer_) return false;
  ConstStringPtr hint = gDecimalPointHint;
  gDecimalPointHint = nullptr;  // a template places one text only
  // True although nothing is written: an empty text is dealt with and must not be drawn either.
  // The hint has been used up by then.
  if (length <= 0 || !text) return true;
  // A length of 1 means one character, which in UTF-8 may take more bytes: for a two-byte letter
  // the length becomes 2, so the sequence is not cut in half.
  if (length == 1) length = int16_t(UTF8SequenceLength(text));
  if (FontStateDirty()) RecordFontState();
  char letter[2] = {AlignLetter(align), 0};
  RecordRect(rect);
  writer_->Attribute("align", letter);
  writer_->Attribute("leading", int(extraLineSpacing_));
  if (letter[0] == 'D' && hint && hint[0] > 0) writer_->Attribute("format", hint);
  writer_->Write("text", text, length);
  return true;
}

bool MCanvas::RecordWrappedText(const char* text, int32_t length, const LongRect* rect,
                                char align) {
  if (!writer_) return false;
  if (length <= 0 || !text) return true;
  if (FontStateDirty()) RecordFontState();
  char letter[2] = {AlignLetter(align), 0};
  RecordRect(rect);
  writer_->Attribute("align", letter);
  // The line height is recorded with wrapped text, whose lines are not placed one by one in the
  // recording.
  writer_->Attribute("lineheight", int(GetLineHeight()));
  writer_->Attribute("leading", int(extraLineSpacing_));
  writer_->Write("wrapped_text", text, length);
  return true;
}

// ---- PDF files ----

// The file being written: a private temporary beside the target, renamed over it only
// when the whole document was written.
struct MCanvas::PDFOutput {
  int fd = -1;
  std::string temporary;
  std::string target;
  // Set by the first write that fails. Later writes are then refused, and EndPDF discards the
  // file.
  bool failed = false;
};

namespace {

cairo_status_t WriteToPDFFile(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<MCanvas::PDFOutput*>(closure);
  while (length > 0 && !out->failed) {
    ssize_t written = write(out->fd, data, length);
    // write may be interrupted or may take only part of the data, so the loop goes on with the
    // rest until all is written or an error comes.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      out->failed = true;
      break;
    }
    data += written;
    length -= unsigned(written);
  }
  return out->failed ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

// A new file beside the path, created only if no file has its name, readable by the user alone.
int CreateTemporaryBeside(const std::string& target, std::string& name) {
  size_t slash = target.rfind('/');
  // The same folder keeps both names on one file system, which rename needs. "/a/b.pdf" gives a
  // name such as "/a/.b.pdf.1f2e3d4c.tmp", and a bare name uses the current folder.
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
    name = folder + "/." + leaf + "." + suffix + ".tmp";
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Only a name already taken is worth another try. Other errors, such as a folder that cannot
    // be written, are returned at once.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool MCanvas::BeginPDFSpool(const LongRect* paper, const LongRect* page, float scale,
                            CFileSpec* file) {
  // A PDF still open is given up, and its target file keeps its former content.
  if (pdf_) EndPDF(false);
  std::string target = file ? file->GetNativePathString() : std::string();
  auto* out = new PDFOutput;
  out->target = target;
  out->fd = target.empty() ? -1 : CreateTemporaryBeside(target, out->temporary);
  if (out->fd < 0) {
    ConsoleOutput("[ERROR] failed to create pdf file %s", target.c_str());
    delete out;
    return false;
  }
  pdfPaper_ = *paper;
  pdfPage_ = *page;
  // Zero, negative, infinite and NaN scales all become 1, since cairo_scale needs a usable factor.
  pdfScale_ = scale > 0 && std::isfinite(scale) ? scale : 1;
  double width = std::max(1, paper->right - paper->left);
  double height = std::max(1, paper->bottom - paper->top);
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(WriteToPDFFile, out, width, height);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, gPDFCreator.c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    ConsoleOutput("[ERROR] failed to create pdf file %s", target.c_str());
    // The surface goes first: destroying it finishes the document and may still write through out,
    // so the file and out must outlive it.
    cairo_surface_destroy(surface);
    close(out->fd);
    unlink(out->temporary.c_str());
    delete out;
    return false;
  }
  // The old context and surface are released only once the new one is known to work, so a failed
  // start leaves them usable.
  if (ownsContext_ && context_) cairo_destroy(context_);
  if (surface_) cairo_surface_destroy(surface_);
  pdf_ = out;
  surface_ = surface;
  context_ = cairo_create(surface);
  ownsContext_ = true;
  pdfMode_ = 1;
  return true;
}

// Finishes the document; the temporary replaces the target when kept and whole, and is
// removed otherwise. True when the target now holds the new document.
void MCanvas::EndPDF(bool keep) {
  PDFOutput* out = pdf_;
  pdf_ = nullptr;
  // The context holds a reference to the surface and is dropped before the document is finished.
  if (context_ && ownsContext_) cairo_destroy(context_);
  context_ = nullptr;
  ownsContext_ = false;
  // Finishing writes the rest of the document through WriteToPDFFile, so the state is checked only
  // afterwards and the file is still open here.
  cairo_surface_finish(surface_);
  bool whole = cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS && !out->failed;
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  pdfMode_ = 0;
  if (keep && whole) {
    // The finished file gets the permissions a new file of the user's would have.
    mode_t mask = umask(0);
    umask(mask);
    // The temporary was made with 0600; a mask of 022 turns that into 0644. The fsync puts the
    // data on disk before the rename can replace the old file.
    whole = fchmod(out->fd, 0666 & ~mask) == 0 && fsync(out->fd) == 0;
  }
  // close stands first so that it runs even when whole is already false; a late write error can
  // show up in it.
  whole = close(out->fd) == 0 && whole;
  // rename replaces the target in one step, so a reader finds either the old document or the
  // complete new one.
  bool renamed = keep && whole && rename(out->temporary.c_str(), out->target.c_str()) == 0;
  if (!renamed) unlink(out->temporary.c_str());
  if (keep && !renamed)
    ConsoleOutput("[ERROR] the pdf file %s could not be written", out->target.c_str());
  out->failed = !renamed;
  delete out;
  pdfWritten_ = renamed;
}

bool MCanvas::EndSpool() {
  // A recording takes precedence: when a PDF is open too, this call ends the recording and the
  // next one ends the PDF.
  if (writer_) {
    writer_->End("document");
    delete writer_;
    writer_ = nullptr;
    return true;
  }
  if (!pdf_) return false;
  EndPDF(true);
  return pdfWritten_;
}

void MCanvas::AbandonSpool() {
  if (pdf_) EndPDF(false);
  // Deleted without ending the "document" element, unlike in EndSpool.
  delete writer_;
  writer_ = nullptr;
}

// ---- PNG images ----

MCanvas* MCanvas::CreatePNGRenderingCanvas(int32_t width, int32_t height, uint8_t colour) {
  auto* canvas = new MCanvas;
  // Lines lie on whole coordinates here, not on half pixels as on other canvases.
  canvas->lineOffset_ = 0;
  canvas->colourBitmap_ = colour;
  cairo_surface_t* surface = cairo_image_surface_create(
      colour ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, std::max(width, 1), std::max(height, 1));
  // The caller gets a canvas even when the bitmap could not be made. With no context, drawing
  // calls return early, and EndPNGRenderingToHandle gives null.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return canvas;  // draws nothing; its PNG is none
  }
  canvas->surface_ = surface;
  canvas->context_ = cairo_create(surface);
  canvas->ownsContext_ = true;
  if (!colour) {
    // Black and white stay black and white: no grey edges.
    cairo_set_source_rgb(canvas->context_, 0, 0, 0);
    cairo_paint(canvas->context_);
    cairo_set_antialias(canvas->context_, CAIRO_ANTIALIAS_NONE);
  }
  return canvas;
}

namespace {

void AppendPNGBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Handle>(png_get_io_ptr(png));
  // png_error does not return: it jumps to the setjmp in GreyPNG, which frees what was built so
  // far.
  if (PtrAndHand(data, out, Size(length)) != noErr) png_error(png, "out of memory");
}

// An 8-bit grey PNG without alpha of an RGB24 surface: its green channel, grey in grey out.
Handle GreyPNG(cairo_surface_t* surface) {
  int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  // Made before setjmp, so a jump back there skips no destructor and the row is still freed on
  // return.
  std::vector<png_byte> row(static_cast<size_t>(width));
  Handle out = NewHandle(0);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!out || !png || !info) {
    png_destroy_write_struct(&png, &info);
    DisposeHandle(out);
    return nullptr;
  }
  // Reached a second time, with a nonzero result, when libpng reports an error. The pointers used
  // here are not changed after setjmp, so their values still hold.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    DisposeHandle(out);
    return nullptr;
  }
  png_set_write_fn(png, out, AppendPNGBytes, nullptr);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Grey images are barcodes and text whose rows mostly repeat the row above: the up
  // filter turns them to zeros, which run-length coding packs many times faster than
  // adaptive filters and the default deflate search.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const auto* p = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * size_t(stride));
    for (int x = 0; x < width; ++x) {
      uint32_t c = p[x];
      // A weighted brightness, rounded by the 500: pure red gives (255 * 299 + 500) / 1000 = 76,
      // while a grey of 128 stays 128 because the weights add up to 1000.
      row[size_t(x)] = png_byte((((c >> 16) & 255) * 299 + ((c >> 8) & 255) * 587 +
                                 (c & 255) * 114 + 500) / 1000);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

cairo_status_t AppendToHandle(void* closure, const unsigned char* data, unsigned int length) {
  return PtrAndHand(data, static_cast<Handle>(closure), Size(length)) == noErr
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool MCanvas::BeginPNGSpool(const LongRect* page) {
  if (!page) return false;
  const int32_t width = std::max(1, page->right - page->left);
  const int32_t height = std::max(1, page->bottom - page->top);
  // Whatever the canvas was drawing on is dropped first, an unfinished PDF included. If the new
  // bitmap then fails, the canvas has nothing to draw on.
  if (pdf_) EndPDF(false);
  if (ownsContext_ && context_) cairo_destroy(context_);
  if (surface_) cairo_surface_destroy(surface_);
  context_ = nullptr;
  ownsContext_ = false;
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return false;
  }
  colourBitmap_ = 1;
  context_ = cairo_create(surface_);
  ownsContext_ = true;
  // A new ARGB surface is transparent; painting it white gives the page an opaque background.
  cairo_set_source_rgb(context_, 1, 1, 1);
  cairo_paint(context_);
  // Moves the page's top left corner to pixel (0, 0): a page from 100 to 300 fills the 200 pixels
  // of the bitmap.
  cairo_translate(context_, -page->left, -page->top);
  return true;
}

bool MCanvas::EndPNGSpool(const char* path) {
  // Taken before the path is looked at, so the drawing ends and its surface is released even when
  // no file can be written.
  Handle png = EndPNGRenderingToHandle();
  if (!png || !path || !*path) {
    if (png) DisposeHandle(png);
    return false;
  }
  std::string temporary;
  int fd = CreateTemporaryBeside(path, temporary);
  bool whole = fd >= 0;
  const Size length = GetHandleSize(png);
  for (Size done = 0; whole && done < length;) {
    // write may take only part of the data, so done advances by what was really written.
    ssize_t n = write(fd, *png + done, size_t(length - done));
    if (n <= 0) whole = false;
    else done += Size(n);
  }
  // The data is forced to disk before the rename, and an error here or in close keeps the old file
  // in place.
  if (fd >= 0 && fsync(fd) != 0) whole = false;
  if (fd >= 0 && close(fd) != 0) whole = false;
  DisposeHandle(png);
  if (whole && rename(temporary.c_str(), path) != 0) whole = false;
  if (!whole && !temporary.empty()) unlink(temporary.c_str());
  return whole;
}

Handle MCanvas::EndPNGRenderingToHandle() {
  // Refused during a PDF, whose surface has no pixels to encode and is still needed by EndPDF.
  if (!surface_ || pdf_) return nullptr;
  if (context_ && ownsContext_) cairo_destroy(context_);
  context_ = nullptr;
  ownsContext_ = false;
  // Pending drawing has to reach the pixels before GreyPNG reads them directly.
  cairo_surface_flush(surface_);
  Handle png = nullptr;
  if (colourBitmap_) {
    png = NewHandle(0);
    if (png && cairo_surface_write_to_png_stream(surface_, AppendToHandle, png) !=
                   CAIRO_STATUS_SUCCESS) {
      DisposeHandle(png);
      png = nullptr;
    }
  } else {
    png = GreyPNG(surface_);
  }
  cairo_surface_destroy(surface_);
  // Ends the rendering, so a second call returns null. The handle returned is the caller's to
  // dispose of.
  surface_ = nullptr;
  return png;
}
