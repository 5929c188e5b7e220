// Preview pages: the record of the page shown, the view that draws it and the sidebar's
// divider.
#include "framework/views/preview.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>

#include "framework/views/sidebarstatus.h"

// drawSpool may stay null; Draw tests it and then shows the paper without the page's content.
PreviewHooks gPreviewHooks;
// Raised by IPreviewPane and lowered by Dispose, so the count is right only when each pane goes
// through both once.
int32_t CPreviewPane::instances = 0;

CPreviewRec::~CPreviewRec() { DisposeSpool(); }

// Resets the page range and the zoom only; the spool file and hasPage stay as they are.
void CPreviewRec::ResetDisplay() {
  firstShown = 0;
  lastShown = 0;
  pagesAcross = 1;
  zoomPercent = 100;
}

// Deletes the spool file the record owns. Clearing the path makes a second call harmless, and
// without hasPage Draw no longer asks for the spool.
void CPreviewRec::DisposeSpool() {
  if (!spoolPath.empty()) unlink(spoolPath.c_str());
  spoolPath.clear();
  hasPage = false;
}

// Fills the enclosure's interior, so the enclosure must be set and have its size already. The
// record may be null, and Draw then paints only the surround.
void CPreviewPane::IPreviewPane(CView* enclosure, CBureaucrat* supervisor, CPreviewRec* record) {
  LongRect area;
  enclosure->GetInterior(area);
  IPanorama(enclosure, supervisor, int16_t(area.right - area.left), int16_t(area.bottom - area.top),
            0, 0, sizeELASTIC, sizeELASTIC);
  page = record;
  wantsClicks = 1;
  ++instances;
}

void CPreviewPane::Dispose() {
  // Releases the image while the pane is still whole, since this call also refreshes it.
  SetBackgroundImage(nullptr);
  --instances;
  CPanorama::Dispose();
}

// Takes over the caller's reference. The old image goes first, so passing the same surface again
// needs a reference of its own.
void CPreviewPane::SetBackgroundImage(cairo_surface_t* image) {
  if (background_) cairo_surface_destroy(background_);
  background_ = image;
  Refresh();
}

// Copies the colour; null goes back to white paper.
void CPreviewPane::SetBackgroundColour(const RGBColor* colour) {
  hasColour_ = colour != nullptr;
  if (colour) colour_ = *colour;
  Refresh();
}

void CPreviewPane::SetScale(int16_t code) {
  scaleCode = code;
  Refresh();
}

// The 16 is the margin of 8 that Draw keeps on each side. Paper of 600 by 800 in a pane of 616 by
// 416 gives the smaller of 1 and 0.5. Without usable sizes the scale is 1.
double CPreviewPane::FitScale() {
  if (!page) return 1;
  double pw = page->paperRect.right - page->paperRect.left;
  double ph = page->paperRect.bottom - page->paperRect.top;
  if (pw <= 0 || ph <= 0 || width <= 16 || height <= 16) return 1;
  return std::min((width - 16) / pw, (height - 16) / ph);
}

void CPreviewPane::Draw(const LongRect&) {
  cairo_t* context = GetContext();
  if (!context) return;
  static const RGBColor kSurround{52000, 52000, 53000};
  SetForeColor(&kSurround, 1);
  FillSolidRect(&frame);
  if (!page) return;
  double scale = scaleCode == kFitWholePage ? FitScale() : page->scale / 100.0;
  double pw = (page->paperRect.right - page->paperRect.left) * scale;
  double ph = (page->paperRect.bottom - page->paperRect.top) * scale;
  // Centres the paper, but a page larger than the pane starts at 8 so that its top left corner
  // stays in view.
  double left = std::max(8.0, (width - pw) / 2), top = std::max(8.0, (height - ph) / 2);
  cairo_save(context);
  // The paper's shadow, then the paper in its colour (white by default).
  cairo_set_source_rgba(context, 0, 0, 0, 0.25);
  cairo_rectangle(context, left + 2, top + 3, pw, ph);
  cairo_fill(context);
  if (hasColour_)
    cairo_set_source_rgb(context, colour_.red / 65535.0, colour_.green / 65535.0, colour_.blue / 65535.0);
  else
    cairo_set_source_rgb(context, 1, 1, 1);
  cairo_rectangle(context, left, top, pw, ph);
  // Keeps the path for the clip, which holds the photo and the page's content to the paper.
  cairo_fill_preserve(context);
  cairo_clip(context);
  if (background_) {
    int w = cairo_image_surface_get_width(background_), h = cairo_image_surface_get_height(background_);
    if (w > 0 && h > 0) {
      // The picture covers the paper, cropped to keep its proportions.
      double cover = std::max(pw / w, ph / h);
      // A 1200 by 800 photo on 600 by 800 paper gets cover 1 and starts 300 left of the paper,
      // losing 300 on each side. The inner save keeps this scale away from the spool drawing.
      cairo_save(context);
      cairo_translate(context, left + (pw - w * cover) / 2, top + (ph - h * cover) / 2);
      cairo_scale(context, cover, cover);
      cairo_set_source_surface(context, background_, 0, 0);
      cairo_paint_with_alpha(context, photoAlpha);
      cairo_restore(context);
    }
  }
  if (page->hasPage && gPreviewHooks.drawSpool) {
    cairo_translate(context, left, top);
    cairo_scale(context, scale, scale);
    gPreviewHooks.drawSpool(context, *page);
  }
  cairo_restore(context);
}

void MoveNavbarDivider(CPane* sidebar, CSidebarStatus* strip, CPane* pageArea, int32_t dh) {
  if (!sidebar || !pageArea || dh == 0) return;
  constexpr int32_t kNarrowest = 120;
  // Both sides keep at least 120: a sidebar of 200 turns -100 into -80, and a page area of 300
  // turns 250 into 180. The second limit wins when both cannot hold.
  dh = std::max<int32_t>(dh, kNarrowest - sidebar->width);
  dh = std::min<int32_t>(dh, pageArea->width - kNarrowest);
  if (dh == 0) return;
  sidebar->ChangeSize(LongRect{0, 0, 0, dh}, true);
  if (strip) strip->ChangeSize(LongRect{0, 0, 0, dh}, true);
  pageArea->ChangeSize(LongRect{0, dh, 0, 0}, true);
}

void DoNavbarResize(CPane* sidebar, CSidebarStatus* strip, CPane* pageArea) {
  if (!strip) return;
  LongPoint previous;
  strip->GetMouse(previous);
  // Starts both positions equal, so that the divider does not jump before the mouse has moved.
  strip->lastMouse = previous;
  // The strip keeps its left edge, so its coordinates stay those of the sidebar.
  while (strip->StillDown(nullptr)) {
    MoveNavbarDivider(sidebar, strip, pageArea, strip->lastMouse.h - previous.h);
    previous = strip->lastMouse;
  }
}
